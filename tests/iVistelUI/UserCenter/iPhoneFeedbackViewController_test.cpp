// The feedback form on the toolkit's driver, posting to the sample service
// on loopback (the feedback host setting names it): the form's fields as
// the service receives them, decoded by Python's own form parser; the
// prompts; the outcome of a 2xx reply, an error status and a refused
// connection; one post per tap.
#include "iVistelUI/UserCenter/iPhoneFeedbackViewController.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "host/ui/navigation.h"
#include "iVistelUI/UserCenter/app_stack.h"
#include "support/sample_service.h"

namespace {

using Page = iPhoneFeedbackViewController;
constexpr const char* kSave = "/help/save.php";

// The body's fields as Python's urllib.parse.parse_qs reads them, one
// "key<TAB>value" line each ("<ABSENT>" for a field left out).
std::map<std::string, std::string> Decoded(const std::string& body) {
    std::string hex;
    for (unsigned char c : body) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    const std::string command =
        "python3 -c \"import sys, urllib.parse as u; q = u.parse_qs(bytes.fromhex(sys.argv[1]).decode(), "
        "keep_blank_values=True, strict_parsing=True); [print(k + chr(9) + v[0].encode().hex()) for k, v in q.items()]\" " +
        hex;
    std::map<std::string, std::string> fields;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return fields;
    char line[8192];
    while (fgets(line, sizeof line, pipe)) {
        std::string text(line);
        const size_t tab = text.find('\t');
        if (tab == std::string::npos) continue;
        std::string value, digits = text.substr(tab + 1);
        for (size_t i = 0; i + 1 < digits.size() && digits[i] != '\n'; i += 2)
            value += char(std::stoi(digits.substr(i, 2), nullptr, 16));
        fields[text.substr(0, tab)] = value;
    }
    pclose(pipe);
    return fields;
}

class FeedbackTest : public screen_test::AppStackTest {
protected:
    void SetUp() override {
        AppStackTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(UsePhoneScreen(QN_RESOURCES_DIR));
        ASSERT_TRUE(service.start()) << service.error();
        ASSERT_TRUE(StartEngine({"ptl_setting.tcp_port=0", "ptl_setting.udp_port=0",
                                 std::string("ui.service.feedback=127.0.0.1:") + std::to_string(service.port())}));
        ASSERT_NO_FATAL_FAILURE(MakeStack());
        page = std::make_shared<Page>();
        nav->pushViewController(page, false);
        driver->settle();
    }
    void TearDown() override {
        page.reset();
        service.stop();
        AppStackTest::TearDown();
    }

    void TapOn(ui::View& view) {
        const ui::Rect b = view.bounds();
        driver->tap(view.convertPointToView(ui::Point{b.size.width / 2, b.size.height / 2}, nullptr));
        driver->settle();
    }
    void Submit() { TapOn(*page->btnSubmit); }
    bool Shows(const std::string& text) { return driver->dump().find(text) != std::string::npos; }
    // Waits for the nth post to reach the service, then for its outcome on the screen.
    void WaitOutcome(size_t nth, const std::string& text) {
        while (service.request_count(kSave) < nth) usleep(1000);  // the post on its way
        driver->loop().run_until([&] { return Shows(text); });
    }
    void WaitAlert(const std::string& text) { driver->loop().run_until([&] { return Shows(text); }); }
    void DismissAlert() {
        ASSERT_TRUE(driver->tapText("确定"));
        driver->settle();
    }

    test_support::SampleService service;
    std::shared_ptr<Page> page;
};

// Typed text with the form's separators arrives unchanged, the QQ field
// untouched arrives empty, with the fixed type and platform. A 2xx reply
// shows the thanks and the inputs keep their texts.
TEST_F(FeedbackTest, ThePostCarriesTheFormUnchanged) {
    EXPECT_EQ("意见反馈", page->title()->utf8());
    EXPECT_EQ(Page::kDescribePrompt, page->txtfDescribe->text().utf8());
    TapOn(*page->txtfDescribe);
    EXPECT_EQ("", page->txtfDescribe->text().utf8());
    ASSERT_TRUE(driver->type("a&b=c+d%e 中文"));
    EXPECT_FALSE(Snapshot("feedback").empty());
    Submit();
    WaitOutcome(1, "提交成功，谢谢！");
    const test_support::SampleRequest post = service.requests().back();
    EXPECT_EQ("POST", post.method);
    EXPECT_EQ("application/x-www-form-urlencoded", post.header("Content-Type"));
    const std::map<std::string, std::string> expected = {
        {"type", "2"}, {"qq", ""}, {"content", "a&b=c+d%e 中文"}, {"ext4", "iphone"}};
    EXPECT_EQ(expected, Decoded(post.body)) << post.body;
    EXPECT_EQ("a&b=c+d%e 中文", page->txtfDescribe->text().utf8());
    EXPECT_EQ(Page::kQQPrompt, page->txtfQQ->text().utf8());
}

// No opinion, the prompt untouched or the prompt's text typed in: the
// reminder, and nothing sent.
TEST_F(FeedbackTest, AnOpinionIsRequired) {
    for (const std::string& typed : {std::string("untouched"), std::string(""), std::string(Page::kDescribePrompt)}) {
        if (typed != "untouched") {
            TapOn(*page->txtfDescribe);
            page->txtfDescribe->setText(fnd::UString());
            if (!typed.empty()) {
                ASSERT_TRUE(driver->type(typed));
            }
        }
        Submit();
        EXPECT_TRUE(Shows("您还没写意见哦，请填写完再提交！谢谢。")) << typed;
        ASSERT_NO_FATAL_FAILURE(DismissAlert());
    }
    EXPECT_EQ(0u, service.request_count(kSave));
}

// Return in the opinion moves on to the QQ field, its prompt gone, without
// starting a line. Only a 2xx reply counts as sent: an error status and a
// refused connection show the failure. Two taps send two posts with two
// outcomes.
TEST_F(FeedbackTest, OnlyA2xxReplyCountsAsSent) {
    TapOn(*page->txtfDescribe);
    ASSERT_TRUE(driver->type("好用"));
    ASSERT_TRUE(driver->pressReturn());
    driver->settle();
    EXPECT_EQ("好用", page->txtfDescribe->text().utf8());
    ASSERT_TRUE(page->txtfQQ->isFirstResponder());
    EXPECT_EQ("", page->txtfQQ->text().utf8());
    ASSERT_TRUE(driver->type("10086"));
    ASSERT_TRUE(driver->pressReturn());
    driver->settle();
    EXPECT_FALSE(page->txtfQQ->isFirstResponder());
    Submit();
    WaitOutcome(1, "提交成功，谢谢！");
    driver->advance(5);
    Submit();
    WaitOutcome(2, "提交成功，谢谢！");
    EXPECT_EQ("10086", Decoded(service.requests().back().body)["qq"]);

    driver->advance(5);
    test_support::SampleReply failing;
    failing.status = 500;
    service.set_reply(kSave, failing);
    Submit();
    WaitOutcome(3, "抱歉，提交失败！");
    ASSERT_NO_FATAL_FAILURE(DismissAlert());
    EXPECT_FALSE(Shows("提交成功"));

    service.stop();
    Submit();
    WaitAlert("抱歉，提交失败！");
    ASSERT_NO_FATAL_FAILURE(DismissAlert());
    EXPECT_EQ("好用", page->txtfDescribe->text().utf8());
}

}  // namespace
