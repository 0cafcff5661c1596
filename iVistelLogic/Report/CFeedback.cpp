/*
 * Turns the user's feedback into an escaped form, wraps it in base64 and posts it through the data
 * proxy, then reads the XML reply into a record that travels with the request as its owner.
 * SubmitFeedback answers at once when nothing could be sent. Otherwise ReqDownloadDoneProc answers
 * a failed transfer, and XmlDoneProc a reply that was read. Each path posts one answer and
 * destroys the record once, and a change must keep both.
 */
#include "iVistelLogic/Report/CFeedback.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "QN/QNFramework.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/QNUrlBuilder.h"
#include "platform/zs_encoding.h"
#include "platform/zs_inet.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_platform.h"

namespace {

// Pointer-sized, because XmlNodeProc hands the number on in a void* and XmlAttrProc turns it back.
// NODE_OTHER is 0, the same as a null pointer.
enum FeedbackNode : intptr_t { NODE_OTHER = 0, NODE_RETURN_VALUE = 1, NODE_RESULT = 2, NODE_RESPNO = 3 };

constexpr int kFeedbackFailed = -1;

// A value that cannot end, add or split a field.
std::string FormValue(const std::string& text) {
    // One pass over the source characters, so the "%" of an escape is never escaped again:
    // "a&b=50%" becomes "a%26b%3D50%25".
    std::string out;
    for (char c : text) {
        switch (c) {
        case '%': out += "%25"; break;
        case '&': out += "%26"; break;
        case '=': out += "%3D"; break;
        case '+': out += "%2B"; break;
        default: out += c;
        }
    }
    return out;
}

void AppendFormField(std::string& form, const char* name, const std::string& value, bool last) {
    if (!value.empty()) form += std::string(name) + "=" + FormValue(value);
    if (!last) form += "&";
}

void PostAnswer(int value) {
    auto answer = std::make_unique<int32_t>(value);
    qn_protoCallRsp_C("rspEndRequestResult:", answer);  // not posted: freed here
}

std::string ReplaceAll(std::string text, const std::string& pattern, const std::string& with) {
    // The search goes on behind the inserted text, so "+" to "%2B" ends even if the replacement
    // holds the pattern. The pattern must not be empty, or the loop would not end.
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + with.size()))
        text.replace(at, pattern.size(), with);
    return text;
}

}  // namespace

// Unregisters here as well as in uninitModule, so that the proxy does not keep a pointer to a
// destroyed module.
CFeedback::~CFeedback() { CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_FEEDBACK); }

int CFeedback::initModule() { return CDataProxy::GetInstance()->RegisterCallBackTarget(MODULE_FEEDBACK, this); }

int CFeedback::uninitModule() {
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_FEEDBACK);
    return 0;
}

bool CFeedback::buildFeedbackForm(const FeedbackForm& form, std::string& out) {
    char peerId[17] = {};
    zs_get_peerid(peerId, sizeof peerId);
    char ip[32] = {};
    zs_inet_ntoa(zs_get_local_ip(), ip, sizeof ip);
    const char* os = CQNLogicKits::getOSVersion();
    std::string text;
    AppendFormField(text, "request", "userreport", false);
    AppendFormField(text, "qq", form.qq, false);
    AppendFormField(text, "mail", form.mail, false);
    AppendFormField(text, "desc", form.description, false);
    AppendFormField(text, "vistelversion", GetAppVersionText(), false);
    AppendFormField(text, "osversion", os ? os : "", false);
    AppendFormField(text, "peerid", peerId, false);
    AppendFormField(text, "ip", ip, false);
    AppendFormField(text, "type", std::to_string(form.type), true);
    out.clear();
    // The limit counts the escaped form before base64, so an "&" in the description costs three
    // bytes. Exactly 1024 bytes pass and 1025 are refused, with out left empty.
    if (text.size() > FEEDBACK_FORM_LIMIT) return false;
    out = text;
    return true;
}

std::string CFeedback::encodeFeedbackBody(const std::string& form) {
    // Four characters for every three bytes begun, plus the ending zero: a form of 10 bytes needs
    // 4 * 4 + 1 = 17.
    std::vector<char> base64(4 * ((form.size() + 2) / 3) + 1, '\0');
    if (zs_base64_encode(reinterpret_cast<const uint8_t*>(form.data()), static_cast<uint32_t>(form.size()),
                         base64.data()) != 0)
        return std::string();
    // A bare "+" in a form body would be read as a space and spoil the base64 text.
    std::string body = "c=" + ReplaceAll(base64.data(), "+", "%2B");
    return ReplaceAll(body, "&", "%26");
}

void CFeedback::SubmitFeedback(const FeedbackForm& form) {
    std::string text;
    std::string body;
    std::string host = QNLogicSetting("ui.service.feedback");
    // The order matters: the body is encoded only from a form that was built, and all three checks
    // come before the record is allocated, so this exit has nothing to free.
    if (!buildFeedbackForm(form, text) || (body = encodeFeedbackBody(text)).empty() || host.empty()) {
        PostAnswer(kFeedbackFailed);
        return;
    }
    auto* owner = new RESP_CUSTOMER_INFO_RESULT();
    ReqCommitParams params{.url = host + "/accordServer",
                           .tag = 0,
                           .owner = owner,
                           .body = body,
                           .moduleId = MODULE_FEEDBACK,
                           .isXml = true};
    // A request id of 0 means the request was not taken, so the record is destroyed and the
    // failure answered here.
    if (CDataProxy::GetInstance()->AddCommitRequest(params) == 0) {
        owner->Destroy();
        PostAnswer(kFeedbackFailed);
    }
}

void CFeedback::ReqDownloadDoneProc(unsigned, int, ReqActionParamsType* request, int result) {
    // For these two results XmlDoneProc posts the answer and frees the owner; doing it here too
    // would answer twice.
    if (result == 0 || result == 304) return;  // the XML reading answers
    if (request && request->owner) {
        request->owner->Destroy();
        // Cleared so that nobody who sees the request later destroys the record a second time.
        request->owner = nullptr;
    }
    PostAnswer(kFeedbackFailed);
}

int CFeedback::XmlNodeProc(int, Destructable*, void*, void*, int, const char* name, void** outA, void**) {
    std::string element = name ? name : "";
    FeedbackNode node = element == "MemberRegisterReturnValue" ? NODE_RETURN_VALUE
                        : element == "Result"                  ? NODE_RESULT
                        : element == "Respno"                  ? NODE_RESPNO
                                                               : NODE_OTHER;
    if (outA) *outA = reinterpret_cast<void*>(node);
    return 0;
}

int CFeedback::XmlAttrProc(int, Destructable* owner, void* nodeA, void*, int, const char*, const char* value) {
    auto* record = dynamic_cast<RESP_CUSTOMER_INFO_RESULT*>(owner);
    if (!record || !value) return 0;
    intptr_t node = reinterpret_cast<intptr_t>(nodeA);
    if (node == NODE_RESPNO) record->respno = value;
    // Text that is not a number reads as 0, which XmlDoneProc answers as a failure.
    if (node == NODE_RESULT) record->result = static_cast<int>(std::strtol(value, nullptr, 10));
    return 0;
}

int CFeedback::XmlDoneProc(int, Destructable* owner, int) {
    auto* record = dynamic_cast<RESP_CUSTOMER_INFO_RESULT*>(owner);
    int result = record ? record->result : 0;
    std::printf("feedback result:%d respno:%s\n", result, record ? record->respno.c_str() : "");
    // The meaning turns round here: the service's non-zero is success, while the posted 0 is.
    // Result "1" posts 0; a reply without Result leaves the record's 0 and posts -1.
    PostAnswer(result != 0 ? 0 : kFeedbackFailed);
    if (owner) owner->Destroy();
    return 0;
}
