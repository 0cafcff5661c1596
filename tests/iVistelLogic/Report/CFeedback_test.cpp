// The feedback module against the sample service: the posted body decoded by
// an independent base64 reader, the answers of the service's XML replies, and
// the forms and failures that answer -1 at once.
#include "iVistelLogic/Report/CFeedback.h"

#include <gtest/gtest.h>

#include <string>

#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/report_harness.h"
#include "platform/zs_inet.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_platform.h"

namespace {

using fnd::Value;
using report_test::ReportLaunch;

const char* const kEndpoint = "/accordServer";

class Feedback : public ReportLaunch {
protected:
    void SetUp() override {
        ReportLaunch::SetUp();
        UseReportService();
        ASSERT_TRUE(LaunchModules());
        ASSERT_EQ(QNWX::CQNModuleManager::GetInstance().LoadModule(MODULE_FEEDBACK), 0);
    }
    // Submits through the protocol centre and waits for the answer.
    Value Submit(int type, const std::string& desc, const std::string& qq, const std::string& mail) {
        size_t before = listener->count("rspEndRequestResult:");
        qn_protoCallReq("reqSubmitFeedback:", Value::array({Value(type), Value(desc), Value(qq), Value(mail)}));
        WaitListened("rspEndRequestResult:", before + 1);
        return listener->heard.back().second;
    }
    // The form the module should have built, of the device's own facts.
    std::string Form(const std::string& fields, int type) const {
        char peer[17] = {};
        zs_get_peerid(peer, sizeof peer);
        char ip[32] = {};
        zs_inet_ntoa(zs_get_local_ip(), ip, sizeof ip);
        return "request=userreport&" + fields + "&vistelversion=3.6.1&osversion=" + CQNLogicKits::getOSVersion() +
               "&peerid=" + peer + "&ip=" + ip + "&type=" + std::to_string(type);
    }
};

// The body's form: "%2B" undone, then Python's base64 reader.
std::string DecodeBody(const std::string& body) {
    if (body.rfind("c=", 0) != 0) return "not a c= body: " + body;
    return report_test::Run(
        "python3 -c \"import base64,sys; sys.stdout.buffer.write(base64.b64decode(sys.argv[1].replace('%2B', '+'), "
        "validate=True))\" '" + body.substr(2) + "'");
}

TEST_F(Feedback, TheBodyIsTheFormInBase64AndValuesCannotForgeFields) {
    EXPECT_EQ(Submit(2, "画面卡顿 a+b&type=9 100%", "", ""), Value(0));
    EXPECT_EQ(Submit(1, "ok", "12345", "me@example.com"), Value(0));
    auto posts = RequestsOf(kEndpoint);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(DecodeBody(posts[0].body), Form("&&desc=画面卡顿 a%2Bb%26type%3D9 100%25", 2));
    EXPECT_EQ(DecodeBody(posts[1].body), Form("qq=12345&mail=me@example.com&desc=ok", 1));
    EXPECT_EQ(posts[0].body.find('+'), std::string::npos);
}

TEST_F(Feedback, TheReplysResultDecidesTheAnswer) {
    struct Case {
        const char* reply;
        int answer;
    };
    const Case cases[] = {
        {"feedback/result1.xml", 0},
        {"feedback/result0.xml", -1},
        {"feedback/none.xml", -1},
        {"feedback/not_xml.txt", -1},
    };
    for (const Case& c : cases) {
        Serve(kEndpoint, c.reply);
        EXPECT_EQ(Submit(3, "x", "", ""), Value(c.answer)) << c.reply;
    }
    EXPECT_EQ(service.request_count(kEndpoint), 4u);
    Serve(kEndpoint, "feedback/result1.xml", 500);
    EXPECT_EQ(Submit(3, "x", "", ""), Value(-1));
}

TEST_F(Feedback, AnOversizedFormOrNoServiceAnswersMinusOne) {
    EXPECT_EQ(Submit(1, std::string(2000, 'd'), "", ""), Value(-1));
    EXPECT_EQ(service.request_count(kEndpoint), 0u);  // answered at once, nothing sent
    service.stop();
    EXPECT_EQ(Submit(1, "x", "", ""), Value(-1));
}

}  // namespace
