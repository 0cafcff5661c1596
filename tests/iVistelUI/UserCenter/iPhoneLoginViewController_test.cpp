// The login form on the toolkit's driver: the screen harness's scripted
// protocol centre answering the account operations, the build's artwork and
// theme, a phone of 320 x 480 points, the framework's modal presenter
// showing the form over a root page, and a delegate that records outcomes.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "QN/QNFramework.h"
#include "QN/QNUI/QNModalViewControl.h"
#include "QN/QNUI/QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/device_info.h"
#include "host/foundation/app_life.h"
#include "host/ui/navigation.h"
#include "host/ui/screen.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI/UserCenter/iPhoneLoginViewController.h"
#include "iVistelUI/support/screen_harness.h"

namespace {

using fnd::Value;

class RecordingDelegate : public LoginViewControllerDelegate {
public:
    void onLoginFinished(bool success, int tag) override { outcomes.emplace_back(success, tag); }
    std::vector<std::pair<bool, int>> outcomes;
};

Value Answer(int result, const char* message = "") {
    return Value::array({Value(static_cast<unsigned long long>(4294967301ull)), Value(result), Value(message)});
}

class LoginTest : public screen_test::ScreenTest {
protected:
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        return {{"getPresetAccountInfo:", Value::array({Value("老王"), Value(""), Value(true), Value(true)})},
                {"reqLogin:", Value(true)}};
    }
    std::vector<std::string> CentreResponses() const override { return {iPhoneLoginViewController::kResultResponse}; }

    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(UsePhoneScreen(QN_RESOURCES_DIR));
        AtStop([] { qn_releaseGlobalClassObject(ReportManager::class_info()); });
        fnd::Application& app = fnd::Application::shared();
        if (app.state() == fnd::AppState::background) app.handle(fnd::AppEvent::enter_foreground);
        if (app.state() == fnd::AppState::active) app.handle(fnd::AppEvent::resign_active);
        app.handle(fnd::AppEvent::become_active);

        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>();
        nav->pushViewController(root, false);
        ui::setRootViewController(window(), nav);
        driver->settle();
        login = iPhoneLoginViewController::create();
        login->setDelegate(recorder);
        modal()->presentModalViewController(login, "", false, root, false);
        driver->settle();
    }
    void TearDown() override {
        modal()->dismissAllModalViewControllerAnimated(false);
        driver->settle();
        login.reset();
        ScreenTest::TearDown();
    }

    std::shared_ptr<QNModalViewControl> modal() {
        return std::dynamic_pointer_cast<QNModalViewControl>(QNFramework::getObj().modalViewControl());
    }
    bool Shows(const std::string& text) { return driver->dump().find(text) != std::string::npos; }
    // Closes the alert showing now with its one button.
    void Dismiss() {
        ASSERT_TRUE(driver->tapText("确定"));
        driver->settle();
    }
    void Fill(const char* account, const char* password) {
        login->txtfAccount->setText(fnd::UString(account));
        login->txtfPassword->setText(fnd::UString(password));
    }
    void Press() {
        login->loginButtonPressed();
        driver->settle();
    }
    void Respond(const Value& answer) {
        ASSERT_TRUE(centre->respond(iPhoneLoginViewController::kResultResponse, answer));
        driver->runPosted();
    }
    bool Overlay() { return login->view().viewWithTag(kQNLoadingViewTag) != nullptr; }

    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<iPhoneLoginViewController> login;
    std::shared_ptr<RecordingDelegate> recorder = std::make_shared<RecordingDelegate>();
};

// The form opens with the remembered name, an empty password field, the
// password hint only, the keyboard on the name, and (on a short screen)
// moved up.
TEST_F(LoginTest, OpensWithTheRememberedNameAndMovesUpOnAShortScreen) {
    EXPECT_EQ(login->txtfAccount->text().utf8(), "老王");
    EXPECT_EQ(login->txtfPassword->text().utf8(), "");
    EXPECT_EQ(login->accountLabel->text().utf8(), "");
    EXPECT_EQ(login->passwordLabel->text().utf8(), "请输入您的密码");
    EXPECT_TRUE(login->txtfAccount->isFirstResponder());
    EXPECT_EQ(login->title().value_or(fnd::UString("")).utf8(), "用户登录");
    for (const ui::View* v : {static_cast<ui::View*>(login->txtfAccount.get()), static_cast<ui::View*>(login->accountLabel.get()),
                              static_cast<ui::View*>(login->accountInputFrame.get())})
        EXPECT_EQ(v->frame().origin.y, 18);
    EXPECT_EQ(login->txtfPassword->frame().origin.y, 68);
    EXPECT_EQ(login->btnLogin->frame().origin.y, 126);
    EXPECT_EQ(login->infoLabel->frame().origin.y, 173);
    EXPECT_FALSE(Snapshot("login").empty());

    // Typing follows the hints; clearing the name brings its hint back.
    ASSERT_TRUE(driver->pressReturn());
    EXPECT_TRUE(login->txtfPassword->isFirstResponder());
    ASSERT_TRUE(driver->type("x"));
    EXPECT_EQ(login->passwordLabel->text().utf8(), "");
    login->txtfAccount->becomeFirstResponder();
    for (int i = 0; i < 2; ++i) driver->deleteBackward();
    EXPECT_EQ(login->accountLabel->text().utf8(), "请输入您的用户名");
}

// An empty field alerts, takes the keyboard and sends nothing; return in
// the password field presses the button.
TEST_F(LoginTest, EmptyFieldsAlertAndSendNothing) {
    struct Case {
        const char* account;
        const char* password;
        const char* message;
        bool accountTakesKeyboard;
    };
    const Case cases[] = {{"", "", "账号不能为空！", true}, {"", "pw", "账号不能为空！", true}, {"老王", "", "密码不能为空！", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Fill(c.account, c.password);
        login->txtfPassword->becomeFirstResponder();
        ASSERT_TRUE(driver->pressReturn());
        driver->settle();
        EXPECT_TRUE(Shows(c.message));
        EXPECT_EQ(login->txtfAccount->isFirstResponder(), c.accountTakesKeyboard);
        EXPECT_EQ(login->txtfPassword->isFirstResponder(), !c.accountTakesKeyboard);
        Dismiss();
    }
    EXPECT_TRUE(centre->callsOf("reqLogin:").empty());
    EXPECT_FALSE(Overlay());
}

// A press sends the texts as typed (spaces too) with automatic sign-in;
// a failure shows the module's message, or the fallback when it has none,
// and tells the delegate.
TEST_F(LoginTest, AFailureShowsTheModuleMessageOrTheFallback) {
    Fill("老王", "  ");
    Press();
    ASSERT_EQ(centre->callsOf("reqLogin:").size(), 1u);
    EXPECT_EQ(centre->callsOf("reqLogin:")[0], Value::array({Value("老王"), Value("  "), Value(false), Value(true)}));
    EXPECT_TRUE(Overlay());
    EXPECT_TRUE(login->isWaiting());

    const std::pair<const char*, const char*> cases[] = {{"用户名或密码错误", "用户名或密码错误"}, {"", "登陆失败"}};
    bool first = true;
    for (const auto& [message, shown] : cases) {
        SCOPED_TRACE(shown);
        if (!first) Press();
        first = false;
        Respond(Answer(1, message));
        driver->settle();
        EXPECT_TRUE(Shows(shown));
        EXPECT_FALSE(Overlay());
        EXPECT_FALSE(login->isWaiting());
        Dismiss();
    }
    EXPECT_EQ(recorder->outcomes, (std::vector<std::pair<bool, int>>{{false, 200}, {false, 200}}));
    EXPECT_EQ(login->txtfAccount->text().utf8(), "老王");
    EXPECT_FALSE(login->isLogined());
}

// No answer in 30 s: "登录失败！"; the request stays open and its late
// success still reaches the delegate and dismisses the form after 1 s.
TEST_F(LoginTest, ATimeOutAlertsAndALateSuccessStillCounts) {
    login->setLoginButtonTag(iPhoneLoginViewController::kCloudSpaceTag);
    Fill("老王", "secret");
    Press();
    driver->advance(iPhoneLoginViewController::kLoginTimeout - 0.5);
    EXPECT_FALSE(Shows("登录失败！"));
    driver->advance(0.5);
    driver->settle();
    EXPECT_TRUE(Shows("登录失败！"));
    EXPECT_FALSE(login->isWaiting());
    EXPECT_FALSE(Overlay());
    Dismiss();

    Respond(Answer(0));
    EXPECT_EQ(recorder->outcomes, (std::vector<std::pair<bool, int>>{{true, 300}}));
    EXPECT_TRUE(login->isLogined());
    EXPECT_EQ(modal()->registeredCount(), 1u);
    driver->advance(1.0);
    driver->settle();
    EXPECT_EQ(modal()->registeredCount(), 0u);
    EXPECT_FALSE(Shows("secret"));
}

// Answers the form did not ask for change nothing (the automatic sign-in at
// start-up answers on the same name); result 2 only stops the timer; short
// answers are dropped.
TEST_F(LoginTest, OnlyItsOwnAnswersCountAndResultTwoOnlyStopsTheTimer) {
    Respond(Answer(0));
    Respond(Answer(1, "x"));
    driver->settle();
    EXPECT_TRUE(recorder->outcomes.empty());
    EXPECT_FALSE(login->isLogined());
    EXPECT_FALSE(Shows("确定"));

    Fill("老王", "pw");
    Press();
    Respond(Value::array({Value(1), Value(0)}));
    EXPECT_TRUE(login->isWaiting());
    Respond(Answer(2));
    EXPECT_FALSE(login->isWaiting());
    EXPECT_TRUE(Overlay());
    driver->advance(iPhoneLoginViewController::kLoginTimeout - 1);
    EXPECT_FALSE(Shows("登录失败！"));
    EXPECT_TRUE(recorder->outcomes.empty());
    EXPECT_FALSE(login->isLogined());
}

// A success while the application is inactive waits for it to become
// active and then dismisses at once.
TEST_F(LoginTest, ASuccessWhileInactiveDismissesOnBecomingActive) {
    Fill("老王", "pw");
    Press();
    fnd::Application::shared().handle(fnd::AppEvent::resign_active);
    Respond(Answer(0));
    EXPECT_EQ(recorder->outcomes, (std::vector<std::pair<bool, int>>{{true, 200}}));
    driver->advance(5);
    driver->settle();
    EXPECT_EQ(modal()->registeredCount(), 1u);
    fnd::Application::shared().handle(fnd::AppEvent::become_active);
    driver->settle();
    EXPECT_EQ(modal()->registeredCount(), 0u);
}

}  // namespace
