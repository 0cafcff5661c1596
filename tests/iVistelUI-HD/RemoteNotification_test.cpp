// The push handler, with tokens and payloads handed in as the application
// delegate would (the host has no push service): what its making records on
// the application, when the token is reported, the report's URL and its
// outcome on the sample service's token server, and a push opened while the
// app is active, in the background or while a movie plays.
#include "iVistelUI-HD/RemoteNotification.h"

#include <gtest/gtest.h>

#include <optional>

#include "QN/QNReachability.h"
#include "QN/QNUI/QNUI.h"
#include "host/foundation/app_life.h"
#include "host/ui/application.h"
#include "host/ui/navigation.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/app_shell_harness.h"
#include "iVistelUI/App/PendingPageViewController.h"

namespace {

using fnd::Value;

// A 32-byte token as the platform describes it.
const char* const kToken = "<0a1b2c3d 4e5f6071 8293a4b5 c6d7e8f9 0a1b2c3d 4e5f6071 8293a4b5 c6d7e8f9>";
const char* const kTokenHex = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
const char* const kReportPath = "/report_token";

class RemoteNotificationTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ui::Application::shared().resetNotifications();
        ClearStored();
        std::ofstream cfg(configDir + "dxe.cfg", std::ios::app);
        cfg << RemoteNotification::kServerSetting << "=127.0.0.1:" << service.port() << "\n";
        RemoteNotification::useHttpClient(client.get());
    }
    // The application module, which starts the engine that reads the settings.
    void StartEngine() {
        CModuleCenter::CreateInstance(*table);
        ASSERT_EQ(QNWX::CQNModuleManager::GetInstance().LoadModule(MODULE_APP), 0);
    }
    void TearDown() override {
        handler.reset();
        RemoteNotification::useHttpClient(nullptr);
        ClearStored();
        ui::Application::shared().resetNotifications();
        ShellTest::TearDown();
    }
    static void ClearStored() {
        for (const char* key : {RemoteNotification::kDeviceTokenKey, RemoteNotification::kLastRegisteredKey,
                                RemoteNotification::kRegisteredKey, RemoteNotification::kAppVersionKey})
            fnd::UserDefaults::standard().remove(key);
    }
    // A completed report as an earlier process left it.
    static void StoreReport(const std::string& version, std::optional<double> secondsFromNow) {
        fnd::UserDefaults& d = fnd::UserDefaults::standard();
        d.set_bool(RemoteNotification::kRegisteredKey, true);
        d.set_string(RemoteNotification::kAppVersionKey, version);
        if (secondsFromNow)
            d.set_object(RemoteNotification::kLastRegisteredKey, Value(fnd::Date{fnd::date_now().seconds + *secondsFromNow}));
    }
    // Hands the token in and waits for the report's outcome; whether a report went out.
    bool Register() {
        const size_t before = service.request_count(kReportPath);
        handler->didRegisterForRemoteNotificationsWithDeviceToken(kToken);
        if (!handler->theConncetion()) return false;
        EXPECT_TRUE(WaitRequests(kReportPath, before + 1));
        EXPECT_TRUE(Until([&] { return handler->theConncetion() == 0; }));
        return true;
    }
    std::shared_ptr<RemoteNotification> handler;
};

TEST_F(RemoteNotificationTest, MakingItRegistersAndClearsTheBadgeAndTheDeliveredList) {
    ui::Application& app = ui::Application::shared();
    for (int badge : {0, 5}) {
        SCOPED_TRACE(badge);
        app.resetNotifications();
        app.setApplicationIconBadgeNumber(badge);
        app.deliveredNotifications().push_back(Value::dictionary({{"movieId", 7}}));
        QNReachability::useInterfaceSource(wifi);
        std::shared_ptr<AssistLayer> assist = AssistLayer::create();
        QNReachability::useInterfaceSource(nullptr);
        ASSERT_TRUE(assist->objRemoteNTF());
        EXPECT_EQ(assist->objRemoteNTF()->strAccountName(), "iVistel");
        EXPECT_EQ(app.registeredNotificationTypes(), 7);
        EXPECT_EQ(app.remoteRegistrations(), 1);
        EXPECT_EQ(app.localNotificationCancellations(), 1);
        EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
        EXPECT_TRUE(app.deliveredNotifications().empty());
    }
}

TEST_F(RemoteNotificationTest, ReportsWhenNoneCompletedTheVersionChangedOrADayLiesBetween) {
    const double hour = 3600;
    struct Case {
        bool stored;
        std::string version;
        std::optional<double> last;
        bool report;
    } cases[] = {
        {false, "", std::nullopt, true},
        {true, "3.6.1", -23 * hour, false},
        {true, "3.6.1", 23 * hour, false},
        {true, "3.6.1", -25 * hour, true},
        {true, "3.6.1", 25 * hour, true},    // a date more than a day ahead (a clock put back)
        {true, "3.6.1", std::nullopt, true},
        {true, "3.5.9", -1 * hour, true},    // a new version
        {true, "", -1 * hour, true},
    };
    StartEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << (c.last ? *c.last / hour : 0));
        ClearStored();
        if (c.stored) StoreReport(c.version, c.last);
        handler = RemoteNotification::create();
        EXPECT_EQ(handler->getShouldRegisterDeviceToken(), c.report);
        EXPECT_EQ(Register(), c.report);
        // Once a process: neither the token again nor an activation reports a second time.
        EXPECT_FALSE(handler->getShouldRegisterDeviceToken());
        EXPECT_FALSE(Register());
    }
}

TEST_F(RemoteNotificationTest, TheReportCarriesVersionAndTokenAndOnlyASuccessCompletesIt) {
    StartEngine();
    EXPECT_EQ(RemoteNotification::reportUrl(kToken, "3.5.1"),
              Base() + "/report_token?appname=iPhone&version=305&devicetoken=" + kTokenHex);
    for (auto [bundle, text] : {std::pair{"3.5.1", "305"}, {"3.12", "312"}, {"3.5", "305"}, {"4", "4"}})
        EXPECT_EQ(RemoteNotification::versionText(bundle), text) << bundle;
    EXPECT_EQ(RemoteNotification::tokenText("<0a1b 2c>"), "0a1b2c");

    // A refused report stores nothing and is not tried again in this process.
    test_support::SampleReply refused;
    refused.status = 500;
    service.set_reply(kReportPath, refused);
    handler = RemoteNotification::create();
    ASSERT_TRUE(Register());
    EXPECT_EQ(fnd::UserDefaults::standard().string_for_key(RemoteNotification::kDeviceTokenKey), kToken);
    EXPECT_FALSE(fnd::UserDefaults::standard().bool_for_key(RemoteNotification::kRegisteredKey));
    EXPECT_TRUE(fnd::UserDefaults::standard().object_for_key(RemoteNotification::kLastRegisteredKey).is_nil());
    handler->applicationDidBecomeActive(Value());
    EXPECT_EQ(handler->theConncetion(), 0u);

    // The next process reports the stored token when it becomes active.
    service.set_reply(kReportPath, {});
    handler = RemoteNotification::create();
    const size_t before = service.request_count(kReportPath);
    handler->applicationDidBecomeActive(Value());
    ASSERT_TRUE(WaitRequests(kReportPath, before + 1));
    ASSERT_TRUE(Until([&] { return handler->theConncetion() == 0; }));
    std::vector<std::string> sent = Targets(service, kReportPath);
    EXPECT_EQ(sent.back(), std::string(kReportPath) + "?appname=iPhone&version=306&devicetoken=" + kTokenHex);
    EXPECT_TRUE(fnd::UserDefaults::standard().bool_for_key(RemoteNotification::kRegisteredKey));
    EXPECT_EQ(fnd::UserDefaults::standard().string_for_key(RemoteNotification::kAppVersionKey), "3.6.1");
    EXPECT_EQ(fnd::UserDefaults::standard().object_for_key(RemoteNotification::kLastRegisteredKey).date(),
              fnd::date_now());
}

TEST_F(RemoteNotificationTest, EmptyServerSettingIsAFailedLoad) {
    std::string kept, line;
    for (std::ifstream in(configDir + "dxe.cfg"); std::getline(in, line);)
        if (line.rfind(RemoteNotification::kServerSetting, 0) != 0) kept += line + "\n";
    ASSERT_TRUE(test_support::write_file(configDir + "dxe.cfg", kept + RemoteNotification::kServerSetting + "=\n"));
    StartEngine();
    EXPECT_EQ(RemoteNotification::reportUrl(kToken, "3.6.1"), "");
    handler = RemoteNotification::create();
    handler->didRegisterForRemoteNotificationsWithDeviceToken(kToken);
    EXPECT_TRUE(handler->bRegistering());
    ASSERT_TRUE(Until([&] { return handler->theConncetion() == 0; }));
    EXPECT_FALSE(fnd::UserDefaults::standard().bool_for_key(RemoteNotification::kRegisteredKey));
}

TEST_F(RemoteNotificationTest, OpenedPushShowsTheDetailPageOverTheRecommendationTab) {
    qn_ui_install();
    ASSERT_TRUE(QNFramework::getObj().initPropertyOfType(QNPropertyModalViewControl));
    StartToTabs();
    DrainCountReads();
    handler = RemoteNotification::create();
    iPhoneAppViewController* tabs = layer->ctrlApp().get();
    fnd::Application& app = fnd::Application::shared();
    const Value payload = Value::dictionary({{"messageid", 41}, {"movieId", 1234}, {"movieType", 2}});
    auto Detail = [&]() -> PendingPageViewController* {
        ui::ViewController* shown = tabs->presentedViewController();
        auto* nav = dynamic_cast<ui::NavigationController*>(shown);
        ui::ViewController* top = nav && !nav->viewControllers().empty() ? nav->viewControllers().front().get() : shown;
        return dynamic_cast<PendingPageViewController*>(top);
    };

    // Active: nothing opens.
    ASSERT_TRUE(app.handle(fnd::AppEvent::become_active));
    tabs->onTabbarBtnClick(tabs->localBtn());
    handler->setDictUserInfo(payload);
    handler->didReceiveRemoteNotification();
    driver->settle();
    EXPECT_FALSE(tabs->presentedViewController());
    EXPECT_FALSE(tabs->rcmmdBtn()->isSelected());

    // In the background: the recommendation tab, then the detail page, then the report.
    ASSERT_TRUE(app.handle(fnd::AppEvent::resign_active));
    ASSERT_TRUE(app.handle(fnd::AppEvent::enter_background));
    handler->didReceiveRemoteNotification();
    EXPECT_FALSE(tabs->presentedViewController());  // on the next turn
    driver->settle();
    EXPECT_TRUE(tabs->rcmmdBtn()->isSelected());
    ASSERT_TRUE(Detail());
    EXPECT_EQ(Detail()->awaitedClass(), "MovieDetailViewController");
    EXPECT_TRUE(handler->dictUserInfo().is_nil());
    ASSERT_TRUE(Until([&] { return StatsWith("u=iphone_notification_message") > 0; }));
    EXPECT_EQ(StatsWith("u2=41&u3=1234"), 1u);
    Snapshot("shell_push_detail");

    // While a movie plays: the player closes first, the page comes once it has ended.
    ui::ViewController* first = tabs->presentedViewController();
    player->playing = true;
    handler->setDictUserInfo(payload);
    handler->didReceiveRemoteNotification();
    driver->settle();
    EXPECT_EQ(tabs->presentedViewController(), first);  // nothing until the player has ended
    player->playing = false;
    handler->playerAlreadyEnded();
    driver->settle();
    EXPECT_NE(tabs->presentedViewController(), first);
    EXPECT_TRUE(Detail());
    EXPECT_TRUE(handler->dictUserInfo().is_nil());
    ASSERT_TRUE(app.handle(fnd::AppEvent::enter_foreground));
}

}  // namespace
