// CFeedback: logic module 11, the user's feedback to the service.
//
// SubmitFeedback builds the form
//   request=userreport&qq=..&mail=..&desc=..&vistelversion=..&osversion=..&peerid=..&ip=..&type=..
// (an empty value leaves its name out, the "&" stays; every value is
// form-encoded: "%", "&", "=" and "+" as %XX, so no text can add or cut a
// field), refuses a form above FEEDBACK_FORM_LIMIT bytes, and POSTs
// "c=" + base64(form) with every "+" written as "%2B" to "/accordServer" on
// the feedback host (setting "ui.service.feedback"), the reply read as XML:
//   <MemberRegisterReturnValue><Result x="1"/><Respno x="..."/></...>
// (the last attribute of each element counts). The answer is
// "rspEndRequestResult:" with a heap int32 the receiver frees: 0 when Result
// is non-zero, -1 when it is 0 or missing, the reply is not XML, the POST
// failed, or the form could not be built or sent (then at once).
// Main thread only.
#pragma once

#include <string>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"

#define FEEDBACK_FORM_LIMIT 1024

struct FeedbackForm {
    int type = 0;
    std::string description;
    std::string qq;
    std::string mail;
};

class RESP_CUSTOMER_INFO_RESULT : public Destructable {
public:
    int result = 0;
    std::string respno;
};

class CFeedback : public IDataProxyCallBackTarget, public QNWX::IQNModule {
public:
    ~CFeedback() override;
    int initModule() override;
    int uninitModule() override;

    void SubmitFeedback(const FeedbackForm& form);
    void reqSubmitFeedback(const FeedbackForm& form) { SubmitFeedback(form); }

    // The form text, or "" (with false) when it outgrows FEEDBACK_FORM_LIMIT.
    static bool buildFeedbackForm(const FeedbackForm& form, std::string& out);
    // "c=" + base64 of the form, "+" as "%2B".
    static std::string encodeFeedbackBody(const std::string& form);

    void ReqDownloadDoneProc(unsigned requestId, int tag, ReqActionParamsType* request, int result) override;
    int XmlNodeProc(int tag, Destructable* owner, void* parentA, void* parentB, int depth, const char* name,
                    void** outA, void** outB) override;
    int XmlAttrProc(int tag, Destructable* owner, void* nodeA, void* nodeB, int depth, const char* name,
                    const char* value) override;
    int XmlDoneProc(int tag, Destructable* owner, int result) override;
};
