// The UI layer's notices on the driver's clock: the cellular question over
// a protocol centre whose download tasks the test counts, with the player
// layer over the recording facade; the Wi-Fi and no-network notices; the
// region page from the application module's region reply on the sample
// service and the repeated region check over scripted interfaces; the
// update prompts and the forced one on a return.
#include <gtest/gtest.h>

#include <optional>

#include "QN/QNCommonKits.h"
#include "QN/QNReachability.h"
#include "QN/QNUI/QNAlertView.h"
#include "QN/QNUI/QNUI.h"
#include "host/foundation/app_life.h"
#include "host/ui/alert_view.h"
#include "iVistelLogic/App/AppConfig.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/app_shell_harness.h"
#include "iVistelUI-HD/recording_player_facade.h"
#include "iVistelUI/Common/QNWebViewController.h"

namespace {

namespace fs = std::filesystem;
using fnd::Value;
using shell_test::kMainFrame;
using shell_test::RecordingFacadeClass;
using shell_test::RecordingPlayerFacade;

// The app's protocol centre with the local module's three task operations
// answered by the test: pauseAllTasks: gives `paused` (nil when unset).
class TaskCentre : public fnd::Subclass<TaskCentre, ZVProtoCenter> {
public:
    // The class description is built once, on the first call, and shared by all instances. The
    // counters belong to the instance passed in as self, so each test's own centre starts from
    // zero.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<TaskCentre, ZVProtoCenter>("TaskCentre", [](auto& ops) {
            ops.def("pauseAllTasks:", [](TaskCentre& self, const Value&) {
                ++self.pauses;
                // Keeps an unset optional apart from a set zero: unset answers nil, 0u answers a
                // number. The cellular test uses both.
                return self.paused ? Value(*self.paused) : Value();
            });
            ops.def("resumeAllTasks:", [](TaskCentre& self, const Value&) { ++self.resumes; });
            ops.def("abandonToResumeAllTasks:", [](TaskCentre& self, const Value&) { ++self.abandons; });
        });
        return cls;
    }
    std::optional<unsigned> paused;
    int pauses = 0, resumes = 0, abandons = 0;
};

// The message and button titles of each alert showing, oldest first.
std::vector<std::string> Alerts() {
    // Joins each alert into one string, with a bar before each title: a message M with buttons A
    // and B gives "M|A|B", and a missing message gives an empty beginning. Alerts that are listed
    // but not visible are skipped, so a comparison with the full vector also proves that nothing
    // else is showing.
    std::vector<std::string> out;
    for (const auto& alert : ui::shownAlerts()) {
        if (!alert->isVisible()) continue;
        std::string text = alert->message() ? alert->message()->utf8() : "";
        for (int i = 0; i < alert->numberOfButtons(); ++i) text += "|" + alert->buttonTitleAtIndex(i)->utf8();
        out.push_back(text);
    }
    return out;
}


// Every cellular alert expected below begins with this text; the cases append their question and
// button titles.
const std::string k3G = "您当前已切换到3G网络，在线播放或下载会产生流量（流量费由所属运营商收取）";

class NoticesTest : public shell_test::ShellTest {
protected:
    // The member initialiser of tasks has run before this body, so the centre is in place before
    // SetUp starts.
    NoticesTest() { centre = tasks; }
    void SetUp() override {
        ShellTest::SetUp();
        facadeClass.emplace();
        // The shell sees the scripted interfaces from here on; a test changes them through
        // wifi->set.
        QNReachability::useInterfaceSource(wifi);
    }
    // Takes things down in the reverse order of their making: alerts first, then the delegate's
    // references to the layers, then the fixture's own player layer, then the recording class, and
    // the base fixture last. The delegate is checked because a test may end before it exists. The
    // interface source, the last reported status and the stored region verdict outlive a fixture,
    // so they are reset to keep one test from steering the next.
    void TearDown() override {
        ui::resetAlertWindow();
        if (delegate) {
            delegate->objPlayerLayer.reset();
            delegate->objAssistLayer.reset();
        }
        playerLayer.reset();
        facadeClass.reset();
        QNReachability::useInterfaceSource(nullptr);
        AssistLayer::resetLastReportedStatus();
        fnd::UserDefaults::standard().remove("QNZVISABROADIP");
        ShellTest::TearDown();
    }
    // At the tabs, with the player and assist layers as the start-up makes them.
    void StartNoticeShell() {
        StartToTabs();
        DrainCountReads();
        playerLayer = PlayerLayer::initWithUILayer(layer);
        // The delegate and the fixture share one player layer, so a movie started by Play is the
        // same one the rest of the shell finds through the delegate.
        delegate->objPlayerLayer = playerLayer;
        delegate->objAssistLayer = AssistLayer::create();
    }
    // Starts a movie whose first parameter is its type; the tests use 1 for a local file and 0 or
    // 5 for online play. The movie counts as playing only after the clock has moved, hence the
    // 0.15 s. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    std::shared_ptr<RecordingPlayerFacade> Play(int type) {
        Value params = Value::array({Value(type), Value(11), Value(2), Value("http://127.0.0.1:9/e.mp4"),
                                     Value("片 第2集"), Value("长描述"), Value("/p.jpg"), Value(5)});
        EXPECT_TRUE(playerLayer->playVideo(params, nullptr, layer->ctrlApp().get(), false));
        driver->advance(0.15);
        EXPECT_TRUE(playerLayer->isPlaying());
        return RecordingPlayerFacade::latest();
    }
    void EndPlay(const std::shared_ptr<RecordingPlayerFacade>& facade) {
        // The facade is null in cases without a movie, and an answer to an alert may already have
        // closed the movie, so the end is sent only while one still plays.
        if (facade && playerLayer->isPlaying()) facade->end(Value());
        driver->settle();
    }
    // Taps a button of the newest alert, and lets it go.
    void Tap(int index) {
        std::vector<std::shared_ptr<ui::AlertView>> shown = ui::shownAlerts();
        // Guards back(), which must not be called on an empty vector. The list runs oldest to
        // newest, so back() is the latest alert.
        ASSERT_FALSE(shown.empty());
        shown.back()->buttonTapped(index);
        driver->settle();
    }
    // Hands the layer a status directly, without touching the interfaces: 0 is no network, 1 Wi-Fi
    // and 2 cellular. The tests use 7 as a status that has no notice.
    void Network(int status) { layer->onNetworkChanged(Value::array({status, ""})); }

    std::shared_ptr<TaskCentre> tasks = std::make_shared<TaskCentre>();
    std::optional<RecordingFacadeClass> facadeClass;
    std::shared_ptr<PlayerLayer> playerLayer;
};

TEST_F(NoticesTest, CellularQuestionFollowsTheOnlineMovieAndThePausedDownloads) {
    StartNoticeShell();
    const std::string online = k3G + "。诺维维视检测到您正在使用在线播放服务，";
    // The expected text depends on two things, an online movie and a task count. Nil, 0 and
    // 4294967295, the largest 32-bit unsigned value, all count as no tasks, so without an online
    // movie they give the plain one-button notice. With type 5 and 7 tasks both parts appear, and
    // the question covers the movie and the downloads together.
    struct Case {
        int playType;  // -1: nothing plays
        std::optional<unsigned> paused;
        std::string alert;
    } cases[] = {
        {-1, std::nullopt, k3G + "|知道了"},
        {-1, 0u, k3G + "|知道了"},
        {-1, 4294967295u, k3G + "|知道了"},
        {-1, 2u, k3G + "。诺维维视检测到您在本地已创建了2个下载任务，是否继续下载？|不继续|继续"},
        {1, 2u, k3G + "。诺维维视检测到您在本地已创建了2个下载任务，是否继续下载？|不继续|继续"},  // a local file
        {0, 4294967295u, online + "是否继续播放？|不继续|继续"},
        {5, 7u, online + "并且本地已有7个下载任务，是否继续数据传输？|不继续|继续"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alert);
        tasks->paused = c.paused;
        std::shared_ptr<RecordingPlayerFacade> facade = c.playType >= 0 ? Play(c.playType) : nullptr;
        // Read after Play, so that the difference covers the network change alone. Exactly one
        // pause is expected even where there turn out to be no tasks.
        const int pausesBefore = tasks->pauses;
        Network(2);
        EXPECT_EQ(tasks->pauses, pausesBefore + 1);
        EXPECT_EQ(Alerts(), std::vector<std::string>{c.alert});
        if (c.playType == -1 && c.paused == 2u) {
            driver->settle();
            Snapshot("shell_cellular_question");
        }
        // Answers the alert so that the next case finds only its own in Alerts().
        Tap(0);
        EndPlay(facade);
    }
}

TEST_F(NoticesTest, CellularAnswersResumeOrForgetTheTasksAndCloseAnOnlineMovie) {
    StartNoticeShell();
    tasks->paused = 3;
    // The answer is the button index: 1 continues and 0 declines. Both rounds have an online movie
    // and 3 paused tasks, so each answer has to deal with both.
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        shell_test::NotificationLog log({"GOT3GNOTIFICATION"});
        Value userInfo;
        // The log records only that the notification came; this second observer copies its user
        // info. The address of userInfo serves as the observer's key, and the observer is removed
        // before userInfo goes out of scope because the callback writes to it by reference.
        fnd::NotificationCenter::default_center().add_observer(
            "GOT3GNOTIFICATION", nullptr, [&](const fnd::Notification& n) { userInfo = n.user_info(); }, &userInfo);
        std::shared_ptr<RecordingPlayerFacade> facade = Play(0);
        // The centre lives through both rounds and its counters keep growing, so each is compared
        // with its value from before the change.
        const int resumes = tasks->resumes, abandons = tasks->abandons;
        Network(2);
        Tap(answer);
        driver->settle();
        fnd::NotificationCenter::default_center().remove_observer(&userInfo);
        if (answer == 1) {
            // Continuing reaches three listeners: the player is told true, the centre resumes its
            // tasks once, and the notification goes out with RESUMETASKKEY true.
            EXPECT_EQ(facade->count("resumePlayerWhen3GNetwork:"), 1u);
            EXPECT_TRUE(facade->last("resumePlayerWhen3GNetwork:").bool_value());
            EXPECT_EQ(tasks->resumes, resumes + 1);
            EXPECT_EQ(tasks->abandons, abandons);
            EXPECT_EQ(log.heard.size(), 1u);
            EXPECT_TRUE(userInfo["RESUMETASKKEY"].bool_value());
            EXPECT_EQ(facade->count("close"), 0u);
        } else {
            // Declining closes the movie and abandons the paused tasks, with no notification.
            EXPECT_EQ(facade->count("close"), 1u);
            EXPECT_EQ(tasks->resumes, resumes);
            EXPECT_EQ(tasks->abandons, abandons + 1);
            EXPECT_TRUE(log.heard.empty());
        }
        EndPlay(facade);
    }
}

TEST_F(NoticesTest, WifiAndNoNetworkNoticesStayQuietDuringALocalPlay) {
    StartNoticeShell();
    const std::string wifiNotice = "当前使用WIFI网络|确定";
    const std::string noneNotice = "当前网络未连接，在线点播功能将不可用，您可以继续浏览本地视频|确定";
    // A local file (type 1) silences both notices, while an online movie (type 0) still gets the
    // Wi-Fi one. Status 7 says nothing even with no movie.
    struct Case {
        int playType;
        int status;
        std::vector<std::string> alerts;
    } cases[] = {
        {-1, 1, {wifiNotice}}, {-1, 0, {noneNotice}}, {1, 1, {}}, {1, 0, {}}, {0, 1, {wifiNotice}}, {-1, 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.playType << " " << c.status);
        std::shared_ptr<RecordingPlayerFacade> facade = c.playType >= 0 ? Play(c.playType) : nullptr;
        Network(c.status);
        EXPECT_EQ(Alerts(), c.alerts);
        // Tap asserts that an alert is showing, so the quiet cases must skip it.
        if (!c.alerts.empty()) Tap(0);
        EndPlay(facade);
    }
    // A lone one-button box with no delegate goes first; one with a delegate stays.
    qn_ui_install();
    ASSERT_TRUE(QNFramework::getObj().initPropertyOfType(QNPropertyMessageBox));
    QNCommonKits::MessageBox(fnd::UString("旧消息"), std::nullopt, 0, nullptr, QNCommonKits::Buttons{"确定"});
    ASSERT_TRUE(QNCommonKits::getCurrentMessageBox());
    // Status 7 raises no notice of its own, so a box that disappears here was removed by the
    // network change itself and not replaced by another alert.
    Network(7);
    EXPECT_FALSE(QNCommonKits::getCurrentMessageBox());
    driver->settle();
    auto keeper = std::make_shared<ui::AlertViewDelegate>();
    QNCommonKits::MessageBox(fnd::UString("旧消息"), std::nullopt, 0, keeper, QNCommonKits::Buttons{"确定"});
    Network(7);
    EXPECT_TRUE(QNCommonKits::getCurrentMessageBox());
    // The box with a delegate survived the change, so the test removes it by hand.
    QNCommonKits::killCurrentMessageBox();
}

TEST_F(NoticesTest, RegionReplyEndsThePosterAndShowsTheRegionPage) {
    test_support::SampleReply denied;
    // Swaps in the reply body for a denied region. It must be set before the shell starts, because
    // the check is sent during start-up.
    denied.body_file = test_support::SampleService::replies_dir() + "/country/ip.js@region=denied";
    service.set_reply("/country/ip.js", denied);
    // Gives the later check something to find: without this file, "host.xml does not exist" would
    // hold even if nothing had been deleted.
    ASSERT_TRUE(test_support::write_file(configDir + "host.xml", "<hosts/>"));
    // With the main frame held back, the end of the poster can only come from the region reply.
    Hold(kMainFrame);
    StartShell();
    // Made by hand because StartNoticeShell would run on to the tabs, while this test needs the
    // start-up still waiting.
    playerLayer = PlayerLayer::initWithUILayer(layer);
    delegate->objPlayerLayer = playerLayer;
    // The region check follows the configuration, which waits for the domains;
    // its reply comes while the main frame is still awaited.
    driver->advance(6);
    ASSERT_TRUE(WaitRequests("/country/ip.js", 1));
    WaitDone("/country/ip.js");
    ASSERT_TRUE(layer->bIsInAbroad());
    const std::string page = Base() + "/region/denied.html";
    EXPECT_EQ(layer->strAbroadURL(), page);
    EXPECT_FALSE(layer->ctrlPoster());
    EXPECT_EQ(layer->currentViewCtrl(), layer->ctrlApp().get());
    EXPECT_TRUE(layer->ctrlApp()->localBtn()->isSelected());
    EXPECT_FALSE(fs::exists(configDir + APP_CONFIG_FILE_NAME));
    EXPECT_FALSE(fs::exists(configDir + "host.xml"));
    // Touches are blocked from the reply until the page is up, so the user cannot act on the tabs
    // in between.
    EXPECT_FALSE(layer->window()->isUserInteractionEnabled());
    // The page 0.7 s later, over the tabs, with no way back.
    driver->advance(0.6);
    // The two steps bracket the 0.7 s delay: nothing at 0.6 s, the page by 0.8 s.
    EXPECT_FALSE(layer->ctrlApp()->presentedViewController());
    driver->advance(0.2);
    driver->settle();
    EXPECT_TRUE(layer->window()->isUserInteractionEnabled());
    // The cast gives null both when nothing is presented and when it is some other controller, so
    // the assertion covers both.
    auto* shown = dynamic_cast<QNWebViewController*>(layer->ctrlApp()->presentedViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->url(), page);
    Snapshot("shell_region_page");
    // Taken away, it comes back when asked again (as after a movie of type 0 ended).
    layer->ctrlApp()->dismissViewControllerAnimated(false);
    driver->settle();
    layer->showAbroadUI();
    driver->settle();
    EXPECT_TRUE(dynamic_cast<QNWebViewController*>(layer->ctrlApp()->presentedViewController()));
}

TEST_F(NoticesTest, FailedRegionChecksRetryWithANetworkOnly) {
    StartNoticeShell();
    const std::string region = "/country/ip.js";
    for (bool network : {true, false}) {
        SCOPED_TRACE(network);
        // Leaves only the loopback interface, which does not count as a network.
        if (!network) wifi->set({{"lo", "127.0.0.1", true, true}});
        driver->runPosted();
        // The start-up's own check must have arrived before the count is taken, or it could be
        // mistaken for the retry.
        WaitRequests(region, 1);
        const size_t before = service.request_count(region);
        // The first flag is the verdict and the second asks for a retry. The retry is due 2 s
        // later: nothing new at 1.9 s, one more request after 2.1 s. With no network, a further 5
        // s still brings none.
        layer->rspCheckAbroadIP(Value::array({false, true}));
        driver->advance(1.9);
        EXPECT_EQ(service.request_count(region), before);
        driver->advance(0.2);
        if (network) {
            EXPECT_TRUE(WaitRequests(region, before + 1));
        } else {
            driver->advance(5);
            EXPECT_EQ(service.request_count(region), before);
        }
        driver->settle();
    }
    // The verdict is kept; during an online play the player screen hears of it.
    shell_test::NotificationLog log({"QNZVCHECKAAROADIPNOTIFICATION"});
    // A verdict is stored whether or not a movie plays, but the notification needs both a true
    // verdict and an online movie. So the first call is silent, the second is heard, and the false
    // one clears the stored value and leaves the count at 1.
    layer->rspCheckAbroadIP(Value::array({true, false}));
    EXPECT_TRUE(fnd::UserDefaults::standard().bool_for_key("QNZVISABROADIP"));
    EXPECT_TRUE(log.heard.empty());
    std::shared_ptr<RecordingPlayerFacade> facade = Play(0);
    layer->rspCheckAbroadIP(Value::array({true, false}));
    EXPECT_EQ(log.heard.size(), 1u);
    layer->rspCheckAbroadIP(Value::array({false, false}));
    EXPECT_FALSE(fnd::UserDefaults::standard().bool_for_key("QNZVISABROADIP"));
    EXPECT_EQ(log.heard.size(), 1u);
    EndPlay(facade);
}

TEST_F(NoticesTest, UpdatePromptsAndTheForcedOneOnReturn) {
    // Gives the path of a file that collects each opened address on a line of its own; it is read
    // at the end of the test.
    const std::string opened = UseRecordingOpener();
    ASSERT_FALSE(opened.empty());
    StartNoticeShell();
    const std::string url = Base() + "/update";
    auto Offer = [&](const char* version, int type) {
        // An offer holds version, type, message and address. Type 0 means no update, 1 and 2 an
        // optional one and 3 a forced one; the handler returns the offer unchanged.
        Value offer = Value::array({version, type, "新版本来了", url});
        EXPECT_EQ(layer->rspGotUpdateVersion(offer), offer);
    };
    // Optional offers: cancel opens nothing, upgrade opens the address.
    for (int type : {1, 2}) {
        Offer("3.7.0", type);
        EXPECT_EQ(Alerts(), std::vector<std::string>{"新版本来了|取消|升级"});
        Tap(0);
        Offer("3.7.0", type);
        Tap(1);
    }
    Offer("3.7.0", 0);
    EXPECT_TRUE(Alerts().empty());
    // No address is kept for type 0, and a return to the app then prompts for nothing.
    EXPECT_EQ(layer->strAppUpdateURL(), "");
    layer->showVersionForceUpdateIfNeed();
    EXPECT_TRUE(Alerts().empty());
    // Forced: shown at once, and again on return while the installed 3.6.1 is older.
    struct Case {
        const char* latest;
        // Versions compare part by part as numbers: 3.10 is newer than 3.6.1 because 10 is greater
        // than 6, although as a decimal it would be smaller. An equal version does not prompt
        // again.
        bool again;
    } cases[] = {{"3.6.2", true}, {"3.10", true}, {"3.6.1", false}, {"3.6.0", false}, {"3.5.9", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latest);
        Offer(c.latest, 3);
        EXPECT_EQ(Alerts(), std::vector<std::string>{"新版本来了|升级"});
        if (std::string(c.latest) == "3.6.2") {
            driver->settle();
            Snapshot("shell_forced_update");
        }
        // A forced prompt has a single button, so index 0 is the upgrade here and opens the
        // address, whereas in the optional prompts it cancels.
        Tap(0);
        layer->showVersionForceUpdateIfNeed();
        EXPECT_EQ(Alerts().size(), c.again ? 1u : 0u);
        if (c.again) Tap(0);
    }
    // The openers must finish before the file is read, or its last lines could still be absent.
    fnd::Application::shared().wait_for_openers();
    // Two optional upgrades, five forced ones and the two shown again.
    std::string expected;
    for (int i = 0; i < 9; ++i) expected += url + "\n";
    EXPECT_EQ(test_support::read_file(opened), expected);
}

}  // namespace
