// The application delegate on the driver over recording modules: the
// start-up road in its order and where a failed module 0 stops it, the
// framework's look, the life cycle as app states (2 from a global queue),
// the log's restart, files and clock links from other apps (before the tab
// container loads, while a movie plays, on a cellular network) and a push
// that came with the launch.
#include "iVistelUI-HD/AppDelegate.h"

#include <signal.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "QN/QNCommonKits.h"
#include "QN/QNFrameworkConfig.h"
#include "QN/QNUI/QNAlertView.h"
#include "QN/QNReachability.h"
#include "QN/qnzv_log.h"
#include "host/foundation/file_url.h"
#include "host/player_env.h"
#include "host/ui/alert_view.h"
#include "host/ui/navigation.h"
#include "host/usage_analytics.h"
#include "iVistelLogic/Report/AdMonitorClients.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/RemoteNotification.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI-HD/VistelUserPreference.h"
#include "iVistelUI-HD/app_shell_harness.h"
#include "iVistelUI-HD/recording_player_facade.h"
#include "iVistelUI/App/PendingPageViewController.h"

namespace {

using fnd::Value;
using shell_test::RecordingFacadeClass;
using shell_test::RecordingPlayerFacade;

// Launches a real AppDelegate per test and checks it from two sides: what module 0 sees halfway
// through the launch, and what the window, player facade and sample service show afterwards. SetUp
// gives the delegate the harness's module table, which the tests that reach the tab container
// need; UseRecordingModules swaps in kTable and must run before Launch. The module factories take
// no test object, so RecordingAppModule reports through g_atZero and takes its result from
// g_moduleZeroFails, both reset in SetUp. Launch also sets layer, on which Tabs, Detail and ToTabs
// depend.
constexpr const char* kBundleId = "org.example.vod";
// Built on the bundle identifier that SetUp writes into Info.plist; a link of the same form that
// names other.app opens no page, as ALinkThatOpensNothing checks.
const std::string kClock = std::string("content://") + kBundleId + "/movies/";

// What the delegate held when module 0 was made, and whether module 0 fails.
struct AtModuleZero {
    // Tells "observed as false" from "never run": the other fields also start as false, so a test
    // checks this one first.
    bool reached = false;
    bool themeLoaded = false, centreInstalled = false, layersMade = false, playerLayerMade = false;
    bool windowShown = false, analyticsStarted = false;
    std::vector<int> audioCalls;
};
AtModuleZero g_atZero;
bool g_moduleZeroFails = false;

std::vector<int> AudioCalls() {
    // The buffer has room for 64 calls, and the n that the host reports become the list. Tests
    // that look at one step clear the record just before it.
    int calls[64];
    int n = host::audio_session_calls(calls, 64);
    return std::vector<int>(calls, calls + n);
}

class RecordingAppModule : public QNWX::IQNModule {
public:
    // Runs inside didFinishLaunchingWithOptions, when some of the delegate's objects may not exist
    // yet. Each pointer is therefore tested before it is followed, and a missing object is
    // recorded as false instead of crashing the launch.
    int initModule() override {
        AppDelegate* app = AppDelegate::shared();
        g_atZero.reached = true;
        g_atZero.themeLoaded = app->objThemeLib && app->objThemeLib->imgNaviBK() == "navi_bk";
        g_atZero.centreInstalled = app->objProtoCenter && QNFramework::getObj().protoCenter() == app->objProtoCenter;
        g_atZero.layersMade = app->objUILayer && app->objLogicLayer && app->objAssistLayer;
        g_atZero.playerLayerMade = app->objPlayerLayer != nullptr;
        g_atZero.windowShown = app->objUILayer && app->objUILayer->window()->isKeyWindow();
        // Compares with 1 rather than testing for non-zero, so a second start before module 0
        // would be noticed as well.
        g_atZero.analyticsStarted = host::usage_analytics_record().starts == 1;
        g_atZero.audioCalls = AudioCalls();
        // Zero means the module loaded; with -1 the delegate gives up, and Launch returns false.
        return g_moduleZeroFails ? -1 : 0;
    }
    int uninitModule() override { return 0; }
};
class QuietModule : public QNWX::IQNModule {
public:
    int initModule() override { return 0; }
    int uninitModule() override { return 0; }
};

const ModuleCenterEntry kModules[] = {
    {MODULE_APP, MakeModuleFactory<RecordingAppModule>, nullptr},
    {MODULE_USER, MakeModuleFactory<QuietModule>, nullptr},
    {MODULE_LOCAL, MakeModuleFactory<QuietModule>, nullptr},
    {MODULE_HISTORY, MakeModuleFactory<QuietModule>, nullptr},
};
const ModuleCenterTable kTable = {kModules, sizeof kModules / sizeof kModules[0], nullptr};

// The app states heard through the protocol centre, with whether each came on the main thread.
class StatesHeard : public fnd::Subclass<StatesHeard> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<StatesHeard>("StatesHeard", [](auto& ops) {
            ops.def("onAppStateChanged:", [](StatesHeard& self, const Value& state) {
                // The handler can run on a global queue's thread while the test reads the list, so
                // both sides take the lock.
                std::lock_guard<std::mutex> lock(self.mu);
                self.heard.emplace_back(state.int_value(), std::this_thread::get_id() == self.mainThread);
                return state;
            });
        });
        return cls;
    }
    // Returns a copy made under the lock, so the caller can compare it while further states
    // arrive.
    std::vector<std::pair<int, bool>> snapshot() {
        std::lock_guard<std::mutex> lock(mu);
        return heard;
    }
    // Taken when the object is constructed, so it must be made on the main thread or the flags in
    // heard mean nothing.
    std::thread::id mainThread = std::this_thread::get_id();
    std::mutex mu;
    std::vector<std::pair<int, bool>> heard;
};

class AppDelegateTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Replaces the bundle's Info.plist before the delegate is launched. The two versions
        // differ on purpose: analytics must report the short one, 3.6, and a mix-up with
        // CFBundleVersion would show as 3.6.1.
        ASSERT_TRUE(test_support::write_file(
            bundle + "/Info.plist",
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>CFBundleIdentifier</key><string>") +
                kBundleId +
                "</string><key>CFBundleVersion</key><string>3.6.1</string>"
                "<key>CFBundleShortVersionString</key><string>3.6</string>"
                "<key>VistelAnalyticsAppKey</key><string>0123456789abcdef01234567</string></dict></plist>\n"));
        // Network status now comes from a scripted interface list, so UseCellular can change it
        // whatever network the host has.
        QNReachability::useInterfaceSource(wifi);
        facadeClass.emplace();
        // These globals and the host's records outlive a test, so values from an earlier one would
        // otherwise pass for this launch's.
        g_atZero = {};
        g_moduleZeroFails = false;
        host::audio_session_clear_calls();
        host::usage_analytics_reset();
        delegate = std::make_shared<AppDelegate>();
        delegate->moduleTable = table;  // the application and poster modules over the service
        ui::setApplicationDelegate(delegate);
    }
    // The recording modules in their place, with the engine's store naming the service.
    void UseRecordingModules() {
        delegate->moduleTable = &kTable;
        // The statistics and ad hosts are the sample service, where StatsWith later finds the
        // launch and life-cycle reports.
        ASSERT_TRUE(StartEngine({"ui.service.stat=" + Base(), "ui.service.ad=" + Base(), "ptl_setting.tcp_port=0",
                                 "ptl_setting.udp_port=0"}));
    }
    void TearDown() override {
        ui::resetAlertWindow();
        // layer is set by Launch, so it is null for a test that stopped earlier.
        if (layer) DrainCountReads();
        // GoogleTest calls TearDown even after a fatal failure in SetUp, when the delegate may not
        // have been made.
        if (delegate) {
            // The player and assist layers go first, while the recording facade class and the
            // scripted interfaces they may use are still in place.
            delegate->objPlayerLayer.reset();
            delegate->objAssistLayer.reset();
        }
        facadeClass.reset();
        QNReachability::useInterfaceSource(nullptr);
        // The last reported status is static: left alone, it would carry over into the next test's
        // network notices.
        AssistLayer::resetLastReportedStatus();
        host::set_audio_session_deactivation_fails(false);
        // Undoes the switch that the log test sets, and closes the file before the base class
        // takes the home down, so the next launch starts without a log.
        fnd::UserDefaults::standard().remove("enable_log");
        qnzv_log_close();
        qnzv_log_enable(false);
        if (delegate) delegate->objLogicLayer.reset();  // the module system goes
        ShellTest::TearDown();
        delegate.reset();
    }
    bool Launch(const Value& options = Value()) {
        // The result is kept and returned last, because the window is driven after a failed launch
        // too: the failure test needs layer to see that the window never became key.
        bool launched = delegate->didFinishLaunchingWithOptions(options);
        layer = delegate->objUILayer;
        driver->drive(layer->window());
        driver->runPosted();
        return launched;
    }
    // The launch poster ends with the main frame: the tab container shows.
    void ToTabs() {
        driver->advance(6);  // the application module asks for the main frame once it has its domains
        // The reply comes over a real connection, so moving the driver's time is not enough; the
        // loop has to turn until the main frame has been served.
        WaitServed(driver->loop(), service, shell_test::kMainFrame);
        AdvanceUntilTabs();
        driver->settle();
        ASSERT_EQ(layer->currentViewCtrl(), layer->ctrlApp().get());
    }
    // Needs the table from SetUp: kTable has no poster module, so do not call UseRecordingModules
    // before this.
    void LaunchToTabs(const Value& options = Value()) {
        ASSERT_TRUE(Launch(options));
        ToTabs();
    }
    iPhoneAppViewController* Tabs() const { return layer->ctrlApp().get(); }
    // The detail page presented over the tab container, or null.
    PendingPageViewController* Detail() const {
        // Looks at what the tab container presents: for a navigation controller its first page,
        // otherwise the controller itself. With nothing presented both casts give null, and so
        // does the result. The awaited class is compared because a PendingPageViewController can
        // wait for another page than the movie detail.
        ui::ViewController* shown = Tabs()->presentedViewController();
        auto* nav = dynamic_cast<ui::NavigationController*>(shown);
        ui::ViewController* top = nav && !nav->viewControllers().empty() ? nav->viewControllers().front().get() : shown;
        auto* page = dynamic_cast<PendingPageViewController*>(top);
        return page && page->awaitedClass() == "MovieDetailViewController" ? page : nullptr;
    }
    std::shared_ptr<RecordingPlayerFacade> PlayFile(const std::string& path) { return OpenFileURL(fnd::file_url(path)); }
    std::shared_ptr<RecordingPlayerFacade> OpenFileURL(const std::string& url) {
        EXPECT_TRUE(delegate->openURL(url, "other.app"));
        // The facade is fetched only after the driver's time has moved on by 0.15, not straight
        // after openURL.
        driver->advance(0.15);
        // openURL returns true for a file that is not played as well, so callers recognise a
        // refusal by madeCount, not by this pointer.
        return RecordingPlayerFacade::latest();
    }
    // The message of the framework's message box shown now; none without one.
    static std::optional<std::string> MessageShown() {
        std::shared_ptr<QNAlertView> box = QNCommonKits::getCurrentMessageBox();
        if (!box || !box->message()) return std::nullopt;
        return box->message()->utf8();
    }
    // The new list replaces the old one, so no Wi-Fi interface is left beside ww0;
    // getNetworkStatus then gives 2.
    void UseCellular() { wifi->set({{"lo", "127.0.0.1", true, true}, {"ww0", "10.64.1.2", true, false}}); }

    // An optional, so that TearDown can end its life at a chosen point: after the player layer has
    // gone and before the base class cleans up.
    std::optional<RecordingFacadeClass> facadeClass;
};

TEST_F(AppDelegateTest, TheStartUpRoadRunsInItsOrder) {
    UseRecordingModules();
    ASSERT_TRUE(Launch());
    // Module 0 came after the theme, the framework and the three layers, before the player layer and the window.
    ASSERT_TRUE(g_atZero.reached);
    EXPECT_TRUE(g_atZero.themeLoaded);
    EXPECT_TRUE(g_atZero.centreInstalled);
    EXPECT_TRUE(g_atZero.layersMade);
    EXPECT_TRUE(g_atZero.analyticsStarted);
    EXPECT_FALSE(g_atZero.playerLayerMade);
    EXPECT_FALSE(g_atZero.windowShown);
    // Compares the whole list, so an extra, missing or swapped audio call before module 0 fails
    // the test.
    EXPECT_EQ((std::vector<int>{host::kAudioSessionCallInit, host::kAudioSessionCallActivate,
                                host::kAudioSessionCallMediaPlayback, host::kAudioSessionCallMixingOff}),
              g_atZero.audioCalls);
    // Then the player layer, the UI with the poster as root, and the launch report.
    ASSERT_NE(nullptr, delegate->objPlayerLayer);
    EXPECT_TRUE(layer->window()->isKeyWindow());
    EXPECT_NE(nullptr, layer->ctrlPoster());
    EXPECT_FALSE(delegate->bIsLaunchWithURL);
    EXPECT_EQ(fnd::invalid_background_task, delegate->bgTaskIdentifier);
    EXPECT_TRUE(ui::shownAlerts().empty());  // on Wi-Fi: no cellular question
    // The report travels over HTTP, so the loop is turned until the service has it.
    ASSERT_TRUE(Until([&] { return StatsWith("u=iphone_launch") > 0; }));

    host::UsageAnalyticsRecord analytics = host::usage_analytics_record();
    EXPECT_TRUE(analytics.log_enabled);
    EXPECT_EQ("3.6", analytics.app_version);
    EXPECT_EQ("0123456789abcdef01234567", analytics.app_key);
    EXPECT_EQ(0, analytics.report_policy);
    EXPECT_EQ("", analytics.channel_id);
    EXPECT_EQ(1, analytics.online_config_updates);
}

TEST_F(AppDelegateTest, AFailedModuleZeroStopsTheLaunchBeforeThePlayerLayerAndTheWindow) {
    UseRecordingModules();
    // Set between SetUp, which clears it, and Launch, which reads it through module 0.
    g_moduleZeroFails = true;
    EXPECT_FALSE(Launch());
    EXPECT_TRUE(g_atZero.reached);
    EXPECT_EQ(nullptr, delegate->objPlayerLayer);
    EXPECT_FALSE(layer->window()->isKeyWindow());
    EXPECT_EQ(0u, StatsWith("u=iphone_launch"));
}

TEST_F(AppDelegateTest, TheFrameworkGetsTheAppsImagesAndAlertInsets) {
    UseRecordingModules();
    // Copied by value before the launch, because the launch changes the insets in the
    // configuration itself.
    _tagSQNValueConfig before = QNFramework::getConfig()->QNVC();
    ASSERT_TRUE(Launch());
    const QNFrameworkConfig& config = *QNFramework::getConfig();
    const std::pair<std::string, std::string> images[] = {
        {config.imgLoadingAnimateLogo, "loading_ani_logo"}, {config.imgLoadingAnimateGray, "loading_ani_gray"},
        {config.imgLoadingAnimateWhite, "loading_ani_white"}, {config.imgCheckButtonChecked, "check_down"},
        {config.imgCheckButtonUnchecked, "check_normal"},    {config.imgAlertBK, "msg_wnd_white_bg"},
        {config.imgNaviBackBtnNormal, "navi_back_normal"},   {config.imgNaviBackBtnDown, "navi_back_pressdown"}};
    for (const auto& [set, name] : images) {
        EXPECT_EQ(name, set);
        const fnd::ResourceBundle& drawn = fnd::ResourceBundle::main();
        // An image counts as drawn if the bundle can load it by name or has a gif of that name.
        EXPECT_TRUE(drawn.image_named(name) || !drawn.path_for(name, "gif").empty()) << name << " is drawn";
    }
    _tagSQNValueConfig after = config.QNVC();
    EXPECT_EQ(73, after.sAlertInsets.top);
    EXPECT_EQ(30, after.sAlertInsets.left);
    EXPECT_EQ(30, after.sAlertInsets.bottom);
    EXPECT_EQ(30, after.sAlertInsets.right);
    // With the old insets put back, one byte comparison covers the remaining fields without naming
    // them, including fields added later.
    after.sAlertInsets = before.sAlertInsets;
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before)) << "the other fields are kept";
    EXPECT_NE(nullptr, QNFramework::getObj().procMsgBox());
    EXPECT_NE(nullptr, QNFramework::getObj().messageBox());
    EXPECT_NE(nullptr, QNFramework::getObj().modalViewControl());
    EXPECT_NE(nullptr, QNFramework::getObj().cTimer());
    EXPECT_NE(nullptr, QNFramework::getObj().reporter());
    EXPECT_EQ(nullptr, QNFramework::getObj().objRegister());
}

TEST_F(AppDelegateTest, LaunchOptionsAndACellularLaunch) {
    UseRecordingModules();
    // Must come before Launch, since the delegate asks its cellular question during the launch.
    UseCellular();
    ASSERT_TRUE(Launch(Value::dictionary({{ui::kLaunchOptionsURLKey, Value("file:///tmp/clip.mkv")}})));
    EXPECT_TRUE(delegate->bIsLaunchWithURL);
    // The cellular question shows right after the window.
    std::vector<std::shared_ptr<ui::AlertView>> shown = ui::shownAlerts();
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(std::string::npos, shown[0]->message()->utf8().find("3G")) << shown[0]->message()->utf8();
}

TEST_F(AppDelegateTest, ATripToTheBackgroundPostsStates1320) {
    UseRecordingModules();
    ASSERT_TRUE(Launch());
    auto heard = std::make_shared<StatesHeard>();
    ASSERT_TRUE(qn_protoRegHandlerOf(*heard, "onAppStateChanged:"));
    host::audio_session_clear_calls();
    struct sigaction before {};
    sigaction(SIGPIPE, nullptr, &before);
    // Puts back the default action, so that an ignored SIGPIPE seen below can only have been set
    // on the way to the background. The earlier action is saved first and restored at the end, as
    // it belongs to the whole process.
    signal(SIGPIPE, SIG_DFL);

    delegate->applicationWillResignActive();
    EXPECT_EQ((std::vector<int>{host::kAudioSessionCallDeactivate}), AudioCalls());
    delegate->applicationDidEnterBackground();
    struct sigaction pipe {};
    sigaction(SIGPIPE, nullptr, &pipe);
    EXPECT_EQ(SIG_IGN, pipe.sa_handler);
    EXPECT_NE(fnd::invalid_background_task, delegate->bgTaskIdentifier);
    EXPECT_EQ(1u, fnd::Application::shared().background_tasks());
    delegate->applicationWillEnterForeground();
    EXPECT_EQ(fnd::invalid_background_task, delegate->bgTaskIdentifier);
    EXPECT_EQ(0u, fnd::Application::shared().background_tasks());
    // State 2 arrives from another thread. Waiting for three states before the app becomes active
    // guarantees that state 0 is heard last and the list below has a fixed order.
    ASSERT_TRUE(Until([&] { return heard->snapshot().size() == 3; }));  // 2 comes from the global queue
    // Clears the earlier deactivation, so that the next comparison sees only the calls made on
    // becoming active.
    host::audio_session_clear_calls();
    delegate->applicationDidBecomeActive();
    EXPECT_EQ((std::vector<int>{host::kAudioSessionCallInit, host::kAudioSessionCallActivate,
                                host::kAudioSessionCallInit, host::kAudioSessionCallActivate,
                                host::kAudioSessionCallMediaPlayback, host::kAudioSessionCallMixingOff}),
              AudioCalls());

    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, true}, {3, true}, {2, false}, {0, true}}), heard->snapshot());
    std::vector<AdTrackingClient::Notice> notices = ReportManager::sharedInstance()->trackingClient().notices();
    EXPECT_EQ((std::vector<AdTrackingClient::Notice>{AdTrackingClient::EnteredBackground,
                                                     AdTrackingClient::EnteredForeground}),
              notices);
    // Two reports on their own connections: either may arrive first.
    ASSERT_TRUE(Until([&] {
        return StatsWith("u7=user_did_become_active") > 0 && StatsWith("u7=user_did_enter_background") > 0;
    }));
    // Once both reports are in, exact counts show that neither had been sent twice by then.
    EXPECT_EQ(1u, StatsWith("u7=user_did_enter_background"));
    EXPECT_EQ(1u, StatsWith("u7=user_did_become_active"));
    // heard is a local object, so its registration ends before it goes out of scope.
    qn_protoUnregHandlerOf(*heard, "onAppStateChanged:");
    sigaction(SIGPIPE, &before, nullptr);
}

TEST_F(AppDelegateTest, WhilePlayingTheAudioSessionStaysAndTheBackgroundTaskCanExpire) {
    UseRecordingModules();
    ASSERT_TRUE(Launch());
    PlayFile("/tmp/clip.mkv");
    ASSERT_TRUE(delegate->objPlayerLayer->isPlaying());
    // Drops the calls from the launch and from opening the file: the four life-cycle callbacks
    // below must add none while the movie plays.
    host::audio_session_clear_calls();
    delegate->applicationWillResignActive();
    delegate->applicationDidEnterBackground();
    delegate->applicationWillEnterForeground();
    delegate->applicationDidBecomeActive();
    EXPECT_TRUE(AudioCalls().empty());

    delegate->applicationDidEnterBackground();
    // Plays the system running out of patience: the expiry must end the task and reset the
    // identifier, with no return to the foreground.
    fnd::Application::shared().expire_background_tasks();
    EXPECT_EQ(fnd::invalid_background_task, delegate->bgTaskIdentifier);
    EXPECT_EQ(0u, fnd::Application::shared().background_tasks());
    // Termination deactivates, and a failure is only logged.
    host::set_audio_session_deactivation_fails(true);
    host::audio_session_clear_calls();
    delegate->applicationWillTerminate();
    // The movie still plays here, so unlike resigning active, termination deactivates the session
    // regardless.
    EXPECT_EQ((std::vector<int>{host::kAudioSessionCallInit, host::kAudioSessionCallDeactivate}), AudioCalls());
    EXPECT_EQ(AdTrackingClient::WillTerminate, ReportManager::sharedInstance()->trackingClient().notices().back());
}

TEST_F(AppDelegateTest, TheLogStartsAfreshOnReturnOnlyAboveTenMebibytes) {
    UseRecordingModules();
    // Must be set before Launch, because the log file is expected to exist as soon as the launch
    // is done.
    VistelUserPreference::setSwitchPreference(true, "enable_log");
    ASSERT_TRUE(Launch());
    const std::string path = qnzv_log_default_path();
    ASSERT_TRUE(std::filesystem::exists(path));
    // Tries both sides of the limit: a file of exactly QNZV_LOG_MAX_FILE_SIZE is kept, and one
    // byte more starts it afresh.
    for (const auto& [size, restarted] : {std::pair<uintmax_t, bool>{QNZV_LOG_MAX_FILE_SIZE, false},
                                          std::pair<uintmax_t, bool>{QNZV_LOG_MAX_FILE_SIZE + 1, true}}) {
        // resize_file extends the file without the test having to log ten mebibytes.
        std::filesystem::resize_file(path, size);
        delegate->applicationWillEnterForeground();
        // A restarted file is shorter than the size just set. A kept one may have grown by newly
        // logged lines, so the test asks for "smaller" instead of "equal".
        EXPECT_EQ(restarted, std::filesystem::file_size(path) < size) << size;
    }
    EXPECT_TRUE(qnzv_log_enabled());
}

// Files other apps hand over -----------------------------------------------------------

TEST_F(AppDelegateTest, AFileIsPlayedAsALocalFileUnlessAMovieIsPlaying) {
    LaunchToTabs();
    shell_test::NotificationLog opened({AppDelegate::kOpenURLNotification});
    std::shared_ptr<RecordingPlayerFacade> facade = PlayFile("/data/movies/片.mkv");
    ASSERT_NE(nullptr, facade);
    // The facade gets the kind 2, the whole path and the last part of the path as the title.
    EXPECT_EQ(Value::array({Value(2), Value("/data/movies/片.mkv"), Value("片.mkv")}), facade->params);
    EXPECT_EQ(1u, opened.heard.size());
    ASSERT_TRUE(delegate->objPlayerLayer->isPlaying());

    EXPECT_TRUE(delegate->openURL("file:///data/movies/other.mkv", "other.app"));
    // Still 1, the facade of the first file: the second URL was accepted by openURL but made no
    // player.
    EXPECT_EQ(1u, RecordingPlayerFacade::madeCount());
    EXPECT_EQ(1u, opened.heard.size()) << "no notification for an ignored file";

    // Its end brings the tab container back.
    facade->end(Value());
    driver->settle();
    EXPECT_FALSE(delegate->objPlayerLayer->isPlaying());
    EXPECT_EQ(layer->currentViewCtrl(), layer->ctrlApp().get());
    EXPECT_EQ(layer->window().get(), Tabs()->view().window());
}

TEST_F(AppDelegateTest, FileURLsAreDecodedIntoPathsAndTheirNames) {
    LaunchToTabs();
    shell_test::NotificationLog opened({AppDelegate::kOpenURLNotification});
    const std::string longest = "/" + std::string(1022, 'a');  // 1023 bytes
    std::string wide = "/";                                     // 1023 bytes too, in a URL of 3070
    // The slash, 340 characters of 3 bytes and "ab" make 1 + 1020 + 2 = 1023 bytes. Escaped, each
    // character takes 9 bytes, so the URL has 7 + 1 + 3060 + 2 = 3070. Being played shows that the
    // limit applies to the decoded path and not to the URL.
    for (int i = 0; i < 340; ++i) wide += "片";
    wide += "ab";
    struct Case {
        std::string url;
        // Borrowed from literals or from longest and wide, which are declared before the cases and
        // so outlive them.
        const char* path;  // null: not played
        std::string name;
    };
    // Six URLs play and five are refused. The backslash case shows that the name is also cut at a
    // Windows separator; the last three have a cut-off escape, one that is not hexadecimal, and
    // one that would put a zero byte into the path.
    const Case cases[] = {
        {"file:///data/a%20b.mkv", "/data/a b.mkv", "a b.mkv"},
        {"file:///data/%E7%89%87%E5%90%8D.mp4", "/data/片名.mp4", "片名.mp4"},
        {"file://localhost/data/clip.mkv", "/data/clip.mkv", "clip.mkv"},
        {fnd::file_url("/C:\\movies\\clip.avi"), "/C:\\movies\\clip.avi", "clip.avi"},
        {fnd::file_url(longest), longest.c_str(), std::string(1022, 'a')},
        {fnd::file_url(wide), wide.c_str(), wide.substr(1)},
        {fnd::file_url(longest + "b"), nullptr, ""},  // 1024 bytes do not fit the path buffer
        {"file://media.example/data/clip.mkv", nullptr, ""},  // another computer's file
        {"file:///data/a%2.mkv", nullptr, ""},
        {"file:///data/a%zz.mkv", nullptr, ""},
        {"file:///data/a%00.mkv", nullptr, ""},
    };
    size_t made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 60));
        std::shared_ptr<RecordingPlayerFacade> facade = OpenFileURL(c.url);
        // madeCount grows over the whole loop, so made carries the total so far: a played file
        // adds one and a refused one leaves it unchanged.
        EXPECT_EQ(c.path ? made + 1 : made, RecordingPlayerFacade::madeCount());
        if (c.path) {
            ++made;
            ASSERT_NE(nullptr, facade);
            EXPECT_EQ(Value::array({Value(2), Value(c.path), Value(c.name)}), facade->params);
            EXPECT_EQ(std::nullopt, MessageShown());
            // Ends the player before the next case, since a file that arrives while a movie plays
            // is ignored.
            facade->end(Value());
            driver->settle();
        } else {
            // Nothing plays; the user is told the film did not load.
            EXPECT_EQ(std::optional<std::string>(AppDelegate::kFileFailedMessage), MessageShown());
            // Takes the box away, or the next played case would find this message and fail.
            QNCommonKits::killCurrentMessageBox();
            driver->settle();
        }
    }
    // The notification is sent for refused files too, so all 11 cases count, unlike a file ignored
    // during playback.
    EXPECT_EQ(std::size(cases), opened.heard.size());
}

// Clock links -------------------------------------------------------------------------

TEST_F(AppDelegateTest, AClockLinkBeforeTheTabsLoadOpensOneTurnAfterTheyHave) {
    ASSERT_TRUE(Launch());
    const std::string link = kClock + "2/1234/x/片名";
    EXPECT_TRUE(delegate->openURL(link, "clock.app"));
    // Until the tab container is there, the link waits in detailUrlInfo; the field is empty again
    // once the page has opened.
    EXPECT_EQ(link, delegate->detailUrlInfo);
    // Starts as true so that the test also fails if the notification never comes and the observer
    // never runs.
    bool shownAtNotice = true;
    int owner = 0;
    fnd::NotificationCenter::default_center().add_observer(
        AppDelegate::kLaunchedNotification, nullptr, [&](const fnd::Notification&) { shownAtNotice = Detail(); },
        &owner);
    ToTabs();
    // The observer captures locals by reference, so it is removed before they go. The address of
    // owner serves only as a unique key for that.
    fnd::NotificationCenter::default_center().remove_observer(&owner);
    driver->settle();
    EXPECT_FALSE(shownAtNotice);
    ASSERT_NE(nullptr, Detail());
    EXPECT_TRUE(delegate->detailUrlInfo.empty());
    EXPECT_TRUE(Tabs()->rcmmdBtn()->isSelected());
    Snapshot("app_delegate_clock_detail");
}

TEST_F(AppDelegateTest, AClockLinkWhilePlayingOpensAfterThePlayerEnded) {
    LaunchToTabs();
    std::shared_ptr<RecordingPlayerFacade> facade = PlayFile("/tmp/clip.mkv");
    ASSERT_TRUE(delegate->objPlayerLayer->isPlaying());
    EXPECT_TRUE(delegate->openURL(kClock + "1/70/x/t", "clock.app"));
    driver->settle();
    EXPECT_EQ(nullptr, Detail());
    // The link asks the player to close just once. The recording facade does not end by itself, so
    // the page stays away until the test calls end below.
    EXPECT_EQ(1u, facade->count("close"));
    facade->end(Value());
    driver->settle();
    EXPECT_NE(nullptr, Detail());
    EXPECT_TRUE(delegate->detailUrlInfo.empty());
}

TEST_F(AppDelegateTest, ALinkThatOpensNothing) {
    LaunchToTabs();
    shell_test::NotificationLog opened({AppDelegate::kOpenURLNotification});
    // In order: a link with too few parts, one with none, one for another bundle, a web address
    // and an empty string.
    for (const std::string& link : {kClock + "70", kClock, std::string("content://other.app/movies/1/70/x/t"),
                                    std::string("http://127.0.0.1/page"), std::string()}) {
        EXPECT_TRUE(delegate->openURL(link, "other.app"));
        driver->settle();
        EXPECT_EQ(nullptr, Detail()) << link;
        EXPECT_TRUE(delegate->detailUrlInfo.empty()) << link;
    }
    // One notification for each of the five links, the empty one included: it tells that a URL
    // came in, not that it was usable.
    EXPECT_EQ(5u, opened.heard.size());
    EXPECT_TRUE(delegate->handleOpenURL("x-app://y"));
}

TEST_F(AppDelegateTest, OnACellularNetworkAClockLinkAsksFirst) {
    LaunchToTabs();
    // Switched only after the launch, so the cellular question of the launch itself does not mix
    // with the one for the link.
    UseCellular();
    ASSERT_EQ(2, delegate->objAssistLayer->getNetworkStatus());
    driver->settle();  // the network notice of the change comes and goes first
    // Button 0 declines and button 1 goes on. The declining round has to come first, because the
    // page opened by the other one stays up and would break the check that no page shows before
    // the answer.
    for (const auto& [button, opens] : {std::pair<int, bool>{0, false}, std::pair<int, bool>{1, true}}) {
        // Clears earlier alerts, so that the last one shown is the question for this round's link.
        ui::resetAlertWindow();
        EXPECT_TRUE(delegate->openURL(kClock + "1/70/x/t", "clock.app"));
        driver->settle();
        EXPECT_EQ(nullptr, Detail());
        std::vector<std::shared_ptr<ui::AlertView>> shown = ui::shownAlerts();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(fnd::UString(AppDelegate::kClockCellularMessage), *shown.back()->message());
        EXPECT_EQ(fnd::UString("继续"), shown.back()->buttonTitleAtIndex(1));
        shown.back()->buttonTapped(button);
        driver->settle();
        EXPECT_EQ(opens, Detail() != nullptr) << button;
        // The stored link is used up by either answer, so a declined one cannot open later.
        EXPECT_TRUE(delegate->detailUrlInfo.empty());
    }
}

TEST_F(AppDelegateTest, APushThatCameWithTheLaunchIsActedOnOnceTheTabsLoad) {
    const Value payload = Value::dictionary({{"messageid", 41}, {"movieId", 1234}, {"movieType", 2}});
    ASSERT_TRUE(Launch(Value::dictionary({{ui::kLaunchOptionsRemoteNotificationKey, payload}})));
    EXPECT_EQ(payload, delegate->objAssistLayer->objRemoteNTF()->dictUserInfo());
    driver->settle();
    // Settling alone must not open the page: the push is held until the tab container has loaded.
    EXPECT_EQ(nullptr, Tabs()->presentedViewController());
    ToTabs();
    EXPECT_NE(nullptr, Detail());
    // The payload is dropped once acted on, so the same push is not handled a second time.
    EXPECT_TRUE(delegate->objAssistLayer->objRemoteNTF()->dictUserInfo().is_nil());
    EXPECT_FALSE(delegate->objAssistLayer->objRemoteNTF()->forceRecieveRemoteNotification());
    ASSERT_TRUE(Until([&] { return StatsWith("u=iphone_notification_message") > 0; }));
}

}  // namespace
