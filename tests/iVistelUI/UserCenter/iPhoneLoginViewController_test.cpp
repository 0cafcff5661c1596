// The login form on the toolkit's driver: the screen harness's scripted
// protocol centre answering the account operations, the build's artwork and
// theme, a phone of 320 x 480 points, the framework's modal presenter
// showing the form over a root page, and a delegate that records outcomes.
// MemberLoginTest puts the app's own protocol centre with the application
// and account modules in the scripted centre's place, the account module
// signing in at the fake member server.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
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
#include "host/foundation/secret_store.h"
#include "host/ui/image.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelLogic/User/user_harness.h"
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
    // What answers the form's operations, set up before the form opens.
    virtual void StartServices() {}

    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(UsePhoneScreen(QN_RESOURCES_DIR));
        AtStop([] { qn_releaseGlobalClassObject(ReportManager::class_info()); });
        fnd::Application& app = fnd::Application::shared();
        if (app.state() == fnd::AppState::background) app.handle(fnd::AppEvent::enter_foreground);
        if (app.state() == fnd::AppState::active) app.handle(fnd::AppEvent::resign_active);
        app.handle(fnd::AppEvent::become_active);
        ASSERT_NO_FATAL_FAILURE(StartServices());

        rootPage = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>();
        nav->pushViewController(rootPage, false);
        ui::setRootViewController(window(), nav);
        driver->settle();
        login = iPhoneLoginViewController::create();
        login->setDelegate(recorder);
        modal()->presentModalViewController(login, "", false, rootPage, false);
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

    std::shared_ptr<ui::ViewController> rootPage;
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

// The application module's bundle (its version, its main frame, the build's
// artwork), the engine's store sending every member request to the fake and
// the service's bases to a port where nothing listens, the digests in a
// secret store of the test's home, and both modules loaded on the driver's loop.
class MemberLoginTest : public LoginTest {
protected:
    static constexpr char kPassword[] = "correct horse";
    // Whether the store and the secret store start with alice remembered for automatic sign-in.
    virtual bool RemembersAlice() const { return false; }

    void StartServices() override {
        const std::string bundle = root + "/app";
        std::filesystem::create_directories(bundle + "/Resource");
        std::filesystem::copy_file(std::string(VOD_SOURCE_DIR) + "/iVistelLogic/Resource/main_frame.xml",
                                   bundle + "/Resource/main_frame.xml");
        std::ofstream(bundle + "/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleVersion</key><string>3.6.1</string></dict></plist>\n";
        for (const auto& art : std::filesystem::directory_iterator(QN_RESOURCES_DIR))
            if (art.is_regular_file())
                std::filesystem::create_symlink(art.path(), bundle + "/" + art.path().filename().string());
        fnd::ResourceBundle::set_main(bundle);
        ui::Image::clear_named_cache();

        ASSERT_TRUE(member.start());
        const std::string configDir = root + "/Documents/.config/";
        std::filesystem::create_directories(configDir);
        std::ofstream cfg(configDir + "dxe.cfg");
        const std::string nowhere = "http://127.0.0.1:" + std::to_string(test_support::free_port());
        for (const char* key : {"ui.service.config", "ui.service.version", "ui.service.picture", "ui.service.region"})
            cfg << key << "=" << nowhere << "\n";
        cfg << member.settings() << "ptl_setting.tcp_port=0\nptl_setting.udp_port=0\n";

        secrets = std::make_unique<fnd::SecretStore>(root + "/test-secrets.plist");
        CUser::UseSecretStore(secrets.get());
        AtStop([] { CUser::UseSecretStore(nullptr); });
        if (RemembersAlice()) {
            cfg << USER_ACCOUNT_KEY << "=alice\n" << USER_REMEMBER_KEY << "=1\n" << USER_AUTO_LOGIN_KEY << "=1\n";
            char digest[33] = {};
            dxe_member_md5_hex(kPassword, static_cast<uint32_t>(std::strlen(kPassword)), digest);
            ASSERT_TRUE(secrets->set(std::string(USER_SECRET_PREFIX) + "alice", digest));
        }
        cfg.close();
        StartClient(driver->loop());
        InstallCentre();
        delegate->objProtoCenter = logic_test::LogicHome::centre;
        qn_protoRegHandlerOf(*listener, "rspLoginResult:");
        AtStop([this] { qn_protoUnregHandlerOf(*listener, "rspLoginResult:"); });
        CreateModules(user_test::kTable);
        QNWX::CQNModuleManager& manager = QNWX::CQNModuleManager::GetInstance();
        ASSERT_EQ(manager.LoadModule(MODULE_APP), 0);
        ASSERT_EQ(manager.LoadModule(MODULE_USER), 0);
    }
    void WaitForOutcome() {
        driver->loop().run_until([&] { return !recorder->outcomes.empty(); });
        driver->settle();
    }

    user_test::MemberFake member;
    std::unique_ptr<fnd::SecretStore> secrets;
    std::shared_ptr<user_test::Listener> listener = std::make_shared<user_test::Listener>();  // every login answer
};

class RememberedLoginTest : public MemberLoginTest {
protected:
    bool RemembersAlice() const override { return true; }
};

// A good login reaches the member server; the module's success tells the
// delegate, the account is signed in, and the form goes after 1 s.
TEST_F(MemberLoginTest, AGoodLoginReachesTheMemberServerAndClosesTheForm) {
    EXPECT_EQ(login->txtfAccount->text().utf8(), "");  // nothing remembered yet
    Fill("alice", kPassword);
    Press();
    EXPECT_TRUE(Overlay());
    WaitForOutcome();
    EXPECT_EQ(member.logins(), std::vector<std::string>{"alice"});
    EXPECT_EQ(recorder->outcomes, (std::vector<std::pair<bool, int>>{{true, 200}}));
    EXPECT_TRUE(login->isLogined());
    EXPECT_EQ(qn_protoCallGet("isLogined:", Value()), Value::array({Value(1), Value("alice")}));
    driver->advance(1.0);
    driver->settle();
    EXPECT_EQ(modal()->registeredCount(), 0u);
}

// A refusal shows the module's text for the server's code, keeps the form
// open and signs nobody in.
TEST_F(MemberLoginTest, ARefusedLoginShowsTheModuleMessage) {
    member.failNextLogin(3);
    Fill("alice", "wrong");
    Press();
    WaitForOutcome();
    EXPECT_EQ(member.logins(), std::vector<std::string>{"alice"});
    EXPECT_TRUE(Shows("密码不正确"));
    EXPECT_FALSE(Shows("登陆失败"));
    EXPECT_FALSE(Overlay());
    EXPECT_EQ(recorder->outcomes, (std::vector<std::pair<bool, int>>{{false, 200}}));
    EXPECT_FALSE(login->isLogined());
    EXPECT_EQ(qn_protoCallGet("isLogined:", Value()), Value::array({Value(0), Value("")}));
    Dismiss();
    EXPECT_EQ(modal()->registeredCount(), 1u);
}

// The server holds its answer past the form's 30 s: "登录失败！"; once it
// answers, the late success still reaches the delegate and closes the form.
TEST_F(MemberLoginTest, AHeldAnswerTimesOutAndItsLateSuccessStillCounts) {
    member.holdLogins();
    Fill("alice", kPassword);
    Press();
    member.waitForLogins(1);
    driver->advance(iPhoneLoginViewController::kLoginTimeout);
    driver->settle();
    EXPECT_TRUE(Shows("登录失败！"));
    EXPECT_TRUE(recorder->outcomes.empty());
    Dismiss();

    member.releaseLogins();
    WaitForOutcome();
    EXPECT_EQ(recorder->outcomes, (std::vector<std::pair<bool, int>>{{true, 200}}));
    EXPECT_TRUE(login->isLogined());
    driver->advance(1.0);
    driver->settle();
    EXPECT_EQ(modal()->registeredCount(), 0u);
}

// At start the module signs the remembered account in by itself; its
// answer leaves the idle form alone: no outcome, the form stays open.
TEST_F(RememberedLoginTest, TheAutomaticSignInLeavesTheIdleFormAlone) {
    EXPECT_EQ(login->txtfAccount->text().utf8(), "alice");
    driver->loop().run_until([&] { return !listener->results.empty(); });
    EXPECT_EQ(listener->results[0].at(1), Value(0));
    driver->advance(1.0);
    driver->settle();
    EXPECT_EQ(member.logins(), std::vector<std::string>{"alice"});
    EXPECT_EQ(qn_protoCallGet("isLogined:", Value()), Value::array({Value(1), Value("alice")}));
    EXPECT_TRUE(recorder->outcomes.empty());
    EXPECT_FALSE(login->isLogined());
    EXPECT_FALSE(Overlay());
    EXPECT_EQ(modal()->registeredCount(), 1u);
}

}  // namespace
