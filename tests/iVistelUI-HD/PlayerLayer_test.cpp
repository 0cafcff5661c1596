// The player layer over a recording player facade and the app's modules on
// the sample service (its abroad region reply for the abroad rows), on the
// driver's virtual clock: play requests of every type at home and abroad,
// the small window and a build without a player; the playing flag's delayed
// start; the end of playback; pauses under kit alerts; the player's download
// button; a form sheet over the player; the report callbacks and the return
// to the active state.
#include "iVistelUI-HD/PlayerLayer.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "PlayerComponent/Controller/PlayerReportCallbacks.h"
#include "PlayerControl/VistelPlayerPlugin.h"
#include "QN/QNCommonKits.h"
#include "QN/QNServiceHosts.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/QNAlertView.h"
#include "QN/QNUI/QNUI.h"
#include "host/ui/alert_view.h"
#include "host/ui/application.h"
#include "iVistelLogic/PlayerHost/PlayerLayerState.h"
#include "iVistelUI/Common/QNAlertViewManager.h"
#include "iVistelUI-HD/app_shell_harness.h"
#include "iVistelUI-HD/recording_player_facade.h"

namespace {

using fnd::Value;
using shell_test::RecordingFacadeClass;
using shell_test::RecordingPlayerFacade;

// The screen that asks for playback: keeps what the player layer tells it.
class PlayTarget : public fnd::Subclass<PlayTarget> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<PlayTarget>("PlayTarget", [](auto& ops) {
            ops.def("onPlayVideoEnd:", [](PlayTarget& self, const Value& params) { self.ends.push_back(params); });
            ops.def("playerAlreadyEnded", [](PlayTarget& self) { ++self.alreadyEnded; });
        });
        return cls;
    }
    std::vector<Value> ends;
    int alreadyEnded = 0;
};

// How often the protocol centre answered these responses.
class Heard : public fnd::Subclass<Heard> {
public:
    static constexpr const char* kNames[] = {"rspCheckAbroadIP:", "rspDetailEpisodes:"};
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Heard>("Heard", [](auto& ops) {
            for (const char* name : kNames)
                ops.def(name, [name = std::string(name)](Heard& self, const Value&) { ++self.counts[name]; });
        });
        return cls;
    }
    int count(const std::string& name) { return counts[name]; }
    std::map<std::string, int> counts;
};

// The texts of the alerts showing, oldest first, then of the alert queue's
// stack, bottom first: title (or "-") and message.
std::vector<std::string> ShownAlertTexts() {
    std::vector<std::string> texts;
    auto text = [](const auto& alert) {
        return (alert->title() ? alert->title()->utf8() : "-") + "|" + (alert->message() ? alert->message()->utf8() : "");
    };
    for (const auto& alert : ui::shownAlerts()) texts.push_back(text(alert));
    for (const auto& alert : QNAlertViewManager::sharedAlertViewManager().alertViewQueue()) texts.push_back(text(alert));
    return texts;
}

// Taps the first button of every alert showing, newest first, and closes
// the alert queue's stack from the top.
void CloseAlerts() {
    std::vector<std::shared_ptr<ui::AlertView>> shown = ui::shownAlerts();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) (*it)->buttonTapped(0);
    QNAlertViewManager& queue = QNAlertViewManager::sharedAlertViewManager();
    while (!queue.alertViewQueue().empty()) queue.dismiss(queue.alertViewQueue().back(), 0);
}

class PlayerLayerTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        UseSystemModulesOn("8.0");
        facadeClass.emplace();
        for (const char* name : Heard::kNames) qn_protoRegHandlerOf(*heard, name);
        AtStop([this] {
            for (const char* name : Heard::kNames) qn_protoUnregHandlerOf(*heard, name);
        });
    }
    void TearDown() override {
        ui::resetAlertWindow();
        if (delegate) delegate->objPlayerLayer.reset();
        playerLayer.reset();
        facadeClass.reset();
        ui::resetInterfaceOrientation();
        ShellTest::TearDown();
    }
    // The shell at its tabs with the modules the start-up loads, then the
    // player layer made as the start-up makes it.
    void StartPlayerShell() {
        StartToTabs();
        DrainCountReads();  // the first poll's read looks the local module up on a worker
        for (int module : {MODULE_USER, MODULE_LOCAL, MODULE_HISTORY, MODULE_REPORT, MODULE_SETTING, MODULE_DETAIL})
            ASSERT_TRUE(qn_loadLogicModule(module)) << module;
        // The configuration's pre-roll span (3 in the sample) in place of the built-in 1.
        ASSERT_TRUE(Until([] { return qn_protoCallGet("getPlayAdsParams:", Value()).at(0).int_value() != 1; }));
        playerLayer = PlayerLayer::initWithUILayer(layer);
        delegate->objPlayerLayer = playerLayer;
    }
    ui::ViewController* Tabs() const { return layer->ctrlApp().get(); }
    bool Play(const Value& params) { return playerLayer->playVideo(params, target, Tabs(), false); }
    // Played, past the delayed start.
    std::shared_ptr<RecordingPlayerFacade> Playing(const Value& params) {
        EXPECT_TRUE(Play(params));
        driver->advance(0.15);
        EXPECT_TRUE(playerLayer->isPlaying());
        return RecordingPlayerFacade::latest();
    }
    void GoAbroad() {
        test_support::SampleReply reply;
        reply.body_file = test_support::SampleService::replies_dir() + "/country/ip.js@region=abroad";
        service.set_reply("/country/ip.js", reply);
        // The start-up's check answered first: one under way takes no second.
        ASSERT_TRUE(Until([&] { return heard->count("rspCheckAbroadIP:") > 0; }));
        const int answered = heard->count("rspCheckAbroadIP:");
        qn_protoCallReq("requestCheckAbroadIP:", Value());
        ASSERT_TRUE(Until([&] { return heard->count("rspCheckAbroadIP:") > answered; }));
        ASSERT_TRUE(qn_protoCallGet("getIsAboardIp:", Value()).bool_value());
    }

    std::optional<RecordingFacadeClass> facadeClass;
    std::shared_ptr<PlayerLayer> playerLayer;
    std::shared_ptr<PlayTarget> target = std::make_shared<PlayTarget>();
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
};

// A request of that type with the type-0 layout (the movie id 11).
Value Request(int type) {
    return Value::array({Value(type), Value(11), Value(2), Value("http://127.0.0.1:9/e.mp4"), Value("片 第2集"),
                         Value("长描述"), Value("/p.jpg"), Value(5)});
}

TEST_F(PlayerLayerTest, PlayRequestsOfEveryTypeAtHomeAndAbroad) {
    StartPlayerShell();
    for (bool abroad : {false, true}) {
        if (abroad) GoAbroad();
        for (int type = 0; type <= 12; ++type) {
            SCOPED_TRACE(testing::Message() << "type " << type << (abroad ? " abroad" : " at home"));
            const bool refused = abroad && (type == 0 || type == 6 || type == 9 || type == 11);
            const size_t facadesBefore = RecordingPlayerFacade::madeCount();
            EXPECT_EQ(Play(Request(type)), !refused);
            const Value adsParam = qn_protoCallGet("getPlayAdsParams:", Value()).at(0);
            ASSERT_FALSE(adsParam.is_nil());
            driver->advance(0.15);
            if (refused) {
                EXPECT_EQ(RecordingPlayerFacade::madeCount(), facadesBefore);
                EXPECT_EQ(ShownAlertTexts(), std::vector<std::string>{"-|本视频仅限中国大陆范围播放"});
                ASSERT_EQ(ui::shownAlerts().size(), 1u);
                EXPECT_EQ(ui::shownAlerts()[0]->buttonTitleAtIndex(0)->utf8(), "确定");
                EXPECT_FALSE(playerLayer->isPlaying());
                EXPECT_FALSE(isPlayerLayerPlaying());
                CloseAlerts();
                driver->settle();
                EXPECT_TRUE(target->ends.empty());
                continue;
            }
            EXPECT_TRUE(ShownAlertTexts().empty());
            ASSERT_EQ(RecordingPlayerFacade::madeCount(), facadesBefore + 1);
            std::shared_ptr<RecordingPlayerFacade> facade = RecordingPlayerFacade::latest();
            ASSERT_NE(facade, nullptr);
            // The VOD request gains the pre-roll ads parameter; the others pass as they are.
            Value::Array expected = Request(type).items();
            if (type == 0) expected.push_back(adsParam);
            EXPECT_EQ(facade->params, Value::array(expected));
            EXPECT_EQ(facade->delegate.lock(), playerLayer);
            // Four settings in order, then the five module handles, before the screen shows.
            std::vector<std::string> names = facade->names();
            ASSERT_GE(names.size(), 7u);
            EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7),
                      (std::vector<std::string>{"initWithParams:", "setDelegate:", "configureSettings:enable:",
                                                "configureSettings:enable:", "configureSettings:enable:",
                                                "configureSettings:enable:", "loadPlugin:"}));
            for (int kind = 0; kind < 4; ++kind) EXPECT_EQ(facade->calls[2 + kind].arg.at(0), Value(kind));
            auto plugin = facade->last("loadPlugin:").object_as<VistelPlayerPlugin>();
            ASSERT_NE(plugin, nullptr);
            EXPECT_NE(plugin->localHandle, nullptr);
            EXPECT_NE(plugin->historyHandle, nullptr);
            EXPECT_NE(plugin->detailHandle, nullptr);
            EXPECT_NE(plugin->adsHandle, nullptr);
            EXPECT_NE(plugin->reportHandle, nullptr);
            // Full screen, over the tabs, in landscape.
            EXPECT_EQ(Tabs()->presentedViewController(), facade->screen.get());
            EXPECT_EQ(ui::statusBarOrientation(), ui::InterfaceOrientation::landscape_right);
            EXPECT_TRUE(playerLayer->isPlaying());
            EXPECT_EQ(playerLayer->isPlayingOnlineVideo(), type == 0 || type == 5 || type == 6 || type == 9 ||
                                                               type == 11);
            ui::resetInterfaceOrientation();
            facade->end(Value());
            driver->settle();
            EXPECT_EQ(Tabs()->presentedViewController(), nullptr);
            ASSERT_EQ(target->ends.size(), 1u);
            target->ends.clear();
        }
    }
}

TEST_F(PlayerLayerTest, SmallWindowAndABuildWithoutAPlayer) {
    StartPlayerShell();
    Value::Array small = Request(0).items();
    small.insert(small.begin() + 3, Value(PlayerLayer::kSmallPlayerMarker));
    ASSERT_TRUE(Play(Value::array(small)));
    std::shared_ptr<RecordingPlayerFacade> facade = RecordingPlayerFacade::latest();
    ASSERT_NE(facade, nullptr);
    EXPECT_TRUE(facade->small);
    EXPECT_TRUE(playerLayer->isSmallWindow());
    // Embedded in the presenter's view, in front, below the status bar; nothing presented.
    EXPECT_EQ(facade->screen->view().superview().get(), &Tabs()->view());
    EXPECT_EQ(Tabs()->view().subviews().back().get(), &facade->screen->view());
    EXPECT_EQ(facade->screen->view().frame(), ui::Rect(0, 20, 320, 180));
    EXPECT_EQ(Tabs()->presentedViewController(), nullptr);
    EXPECT_EQ(ui::statusBarOrientation(), ui::InterfaceOrientation::portrait);
    // The caller's array lost the marker, as the facade takes it out.
    EXPECT_EQ(playerLayer->callBackVideoParams().count(), Request(0).count() + 1);
    driver->advance(0.15);
    playerLayer->onAppStateChanged(Value(0));  // back in the app the small window keeps its frame
    driver->settle();
    EXPECT_EQ(facade->screen->view().frame(), ui::Rect(0, 20, 320, 180));
    EXPECT_EQ(Tabs()->presentedViewController(), nullptr);
    playerLayer->removePlayer();
    EXPECT_EQ(facade->count("close"), 1u);
    facade->end(Value());
    driver->settle();

    // Without a player class nothing plays and nothing is said.
    facadeClass.reset();
    EXPECT_FALSE(Play(Request(1)));
    driver->advance(0.15);
    EXPECT_FALSE(playerLayer->isPlaying());
    EXPECT_TRUE(ShownAlertTexts().empty());
    EXPECT_EQ(Tabs()->presentedViewController(), nullptr);
    EXPECT_EQ(playerLayer->ctrlPlayer(), nullptr);
}

TEST_F(PlayerLayerTest, PlayingOnlyFromTheDelayedStartUntilTheEnd) {
    StartPlayerShell();
    ASSERT_TRUE(Play(Request(1)));
    driver->advance(0.09);
    EXPECT_FALSE(playerLayer->isPlaying());
    EXPECT_FALSE(isPlayerLayerPlaying());
    EXPECT_FALSE(playerLayer->pausePlayer());  // nothing plays yet
    driver->advance(0.02);
    EXPECT_TRUE(playerLayer->isPlaying());
    EXPECT_TRUE(isPlayerLayerPlaying());
    RecordingPlayerFacade::latest()->end(Value());
    EXPECT_FALSE(playerLayer->isPlaying());
    EXPECT_FALSE(isPlayerLayerPlaying());

    // An end inside the delay leaves the layer idle; a playback started after
    // it is not set playing by the first one's delayed start.
    ASSERT_TRUE(Play(Request(1)));
    driver->advance(0.05);
    RecordingPlayerFacade::latest()->end(Value());
    driver->advance(0.01);
    ASSERT_TRUE(Play(Request(1)));
    driver->advance(0.06);  // the first one's start falls due here
    EXPECT_FALSE(playerLayer->isPlaying());
    EXPECT_FALSE(isPlayerLayerPlaying());
    driver->advance(0.05);
    EXPECT_TRUE(playerLayer->isPlaying());
    RecordingPlayerFacade::latest()->end(Value());
    driver->advance(1);
    EXPECT_FALSE(playerLayer->isPlaying());
    EXPECT_FALSE(isPlayerLayerPlaying());
}

TEST_F(PlayerLayerTest, TheEndCallsBackClosesAndTellsWhoWaits) {
    StartPlayerShell();
    std::vector<Value> seen;
    fnd::NotificationCenter::default_center().add_observer(
        PlayerLayer::kMovieSeenNotification, nullptr,
        [&](const fnd::Notification& n) { seen.push_back(n.user_info()); }, this);
    const struct {
        int type;
        Value info;
        Value appended;
        bool movieSeen;
    } cases[] = {
        {0, Value(), Value(false), true},
        {0, Value::array({Value(7)}), Value::array({Value(7)}), true},
        {1, Value(), Value(false), false},
        {5, Value("info"), Value("info"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.info.description());
        seen.clear();
        target->ends.clear();
        target->alreadyEnded = 0;
        playerLayer->setForceQuitTarget(target);
        std::shared_ptr<RecordingPlayerFacade> facade = Playing(Request(c.type));
        ASSERT_NE(facade, nullptr);
        const Value adsParam = qn_protoCallGet("getPlayAdsParams:", Value()).at(0);
        driver->settle();
        ASSERT_EQ(Tabs()->presentedViewController(), facade->screen.get());
        facade->end(c.info);
        Value::Array expected = Request(c.type).items();
        if (c.type == 0) expected.push_back(adsParam);
        expected.push_back(c.appended);
        ASSERT_EQ(target->ends.size(), 1u);
        EXPECT_EQ(target->ends[0], Value::array(expected));
        EXPECT_EQ(seen, c.movieSeen ? std::vector<Value>{Value(11)} : std::vector<Value>{});
        EXPECT_EQ(playerLayer->ctrlPresenter(), nullptr);
        EXPECT_EQ(target->alreadyEnded, 0) << "on the next turn, not during the end";
        driver->runPosted();
        EXPECT_EQ(target->alreadyEnded, 1);
        driver->settle();
        EXPECT_EQ(Tabs()->presentedViewController(), nullptr);
        // The screen that asked is forgotten: a second end tells it nothing.
        facade->tell("playerVideoEnd:", Value());
        EXPECT_EQ(target->ends.size(), 1u);
        driver->runPosted();
    }
    fnd::NotificationCenter::default_center().remove_observer(this);
}

TEST_F(PlayerLayerTest, KitAlertsPauseAndResumeOnlyWhatTheLayerPaused) {
    StartPlayerShell();
    std::shared_ptr<RecordingPlayerFacade> facade = Playing(Request(1));
    ASSERT_NE(facade, nullptr);
    auto kitAlert = [] { return QNAlertView::make(std::nullopt, fnd::UString("消息"), nullptr, fnd::UString("确定"), {}); };

    // A kit alert pauses after 0.1 s; its dismissal resumes 0.1 s later.
    auto alert = kitAlert();
    alert->show();
    driver->advance(0.09);
    EXPECT_EQ(facade->count("pause"), 0u);
    driver->advance(0.02);
    EXPECT_EQ(facade->count("pause"), 1u);
    EXPECT_TRUE(playerLayer->bIsPausedSuccess());
    EXPECT_TRUE(playerLayer->pausePlayer()) << "held paused: YES without asking the player";
    EXPECT_EQ(facade->count("pause"), 1u);
    auto second = kitAlert();  // an alert over it while held paused asks nothing more
    second->show();
    driver->advance(0.2);
    EXPECT_EQ(facade->count("pause"), 1u);
    second->buttonTapped(0);
    EXPECT_FALSE(playerLayer->bIsPausedSuccess());
    driver->advance(0.09);
    EXPECT_EQ(facade->count("play"), 0u);
    driver->advance(0.02);
    EXPECT_EQ(facade->count("play"), 1u);
    alert->buttonTapped(0);  // not paused by the layer any more: no second resume
    driver->advance(0.2);
    EXPECT_EQ(facade->count("play"), 1u);

    // A timed alert never pauses.
    auto timed = kitAlert();
    timed->showWithDismissTimeout(1);
    driver->advance(1.5);
    EXPECT_EQ(facade->count("pause"), 1u);
    EXPECT_EQ(facade->count("play"), 1u);

    // A pause that did not work is not undone.
    facade->playing = false;
    auto unpaused = kitAlert();
    unpaused->show();
    driver->advance(0.2);
    EXPECT_EQ(facade->count("pause"), 2u);
    EXPECT_FALSE(playerLayer->bIsPausedSuccess());
    unpaused->buttonTapped(0);
    driver->advance(0.2);
    EXPECT_EQ(facade->count("play"), 1u);

    // While the progress box shows, a dismissal resumes nothing.
    qn_ui_install();
    ASSERT_TRUE(QNFramework::getObj().initPropertyOfType(QNPropertyProcMsgBox));
    facade->playing = true;
    auto underBox = kitAlert();
    underBox->show();
    driver->advance(0.2);
    EXPECT_TRUE(playerLayer->bIsPausedSuccess());
    QNCommonKits::showProcMsgBox(fnd::UString("请稍候"));
    underBox->buttonTapped(0);
    driver->advance(0.2);
    EXPECT_EQ(facade->count("play"), 1u);
    EXPECT_TRUE(playerLayer->bIsPausedSuccess());
    QNCommonKits::hideProcMsgBox();
    driver->settle();
}

TEST_F(PlayerLayerTest, AFormSheetOverThePlayerPausesItAndResumesWhatPaused) {
    StartPlayerShell();
    for (bool pauseWorks : {true, false}) {
        SCOPED_TRACE(pauseWorks);
        std::shared_ptr<RecordingPlayerFacade> facade = Playing(Request(1));
        ASSERT_NE(facade, nullptr);
        driver->settle();
        facade->playing = pauseWorks;
        auto sheet = std::make_shared<ui::ViewController>();
        layer->presentModalFormSheetWith(sheet, false);
        driver->settle();
        EXPECT_EQ(facade->screen->presentedViewController(), sheet.get());
        EXPECT_EQ(facade->count("pause"), 1u);
        layer->dismissModalFormSheetAnimated(false);
        driver->settle();
        EXPECT_EQ(facade->screen->presentedViewController(), nullptr);
        EXPECT_EQ(facade->count("play"), pauseWorks ? 1u : 0u);
        facade->end(Value());
        driver->settle();
    }
}

TEST_F(PlayerLayerTest, ReportCallbacksGoToTheReportManager) {
    StartPlayerShell();
    const PlayerReportCallbacks& callbacks = player_report_callbacks();
    ASSERT_TRUE(callbacks.click_report && callbacks.action_report && callbacks.movie_play_report);
    EXPECT_TRUE(callbacks.click_report(Value(), Value("11"), Value("player_download_click")));
    EXPECT_TRUE(Until([&] { return StatsWith("player_download_click") == 1; }));
    EXPECT_TRUE(callbacks.movie_play_report(0, Value("11"), Value("5001"), 2, Value("61"), Value("3"), Value("4")));
    EXPECT_TRUE(Until([&] { return StatsWith("iphone_vod") == 1; }));
}

TEST_F(PlayerLayerTest, BackToTheActiveStateTheHiddenPlayerShowsAgain) {
    StartPlayerShell();
    std::shared_ptr<RecordingPlayerFacade> facade = Playing(Request(1));
    ASSERT_NE(facade, nullptr);
    driver->settle();
    Tabs()->dismissModalViewControllerAnimated(false);  // taken down behind the layer's back
    driver->settle();
    facade->screen->view().setFrame(ui::Rect(0, 0, 100, 100));
    facade->screen->view().setHidden(true);
    playerLayer->onAppStateChanged(Value(1));  // only the active state counts
    EXPECT_EQ(Tabs()->presentedViewController(), nullptr);
    playerLayer->onAppStateChanged(Value(0));
    driver->settle();
    EXPECT_EQ(Tabs()->presentedViewController(), facade->screen.get());
    EXPECT_FALSE(facade->screen->view().isHidden());
    EXPECT_EQ(facade->screen->view().bounds().size, ui::Screen::main().bounds().size);
    facade->end(Value());
    driver->settle();
}

// The player's download button over the detail module's session of movie
// 200, whose episode list is the test's own: episode 1 on the service,
// episode 2 without a URL, episode 3 a content URL of 2^50 bytes, episode 4
// a URL the engine refuses.
class PlayerDownloadTest : public PlayerLayerTest {
protected:
    void OpenDetailSession() {
        test_support::SampleReply episodes;
        episodes.body_file = service.state_dir() + "/episodes.json";
        episodes.content_type = "application/json";
        const std::string hex40a(40, 'a'), hex40b(40, 'b');
        ASSERT_TRUE(test_support::write_file(
            episodes.body_file,
            R"({"id": 200, "type": 2, "title": "老友", "can_be_downloaded": 1, "episodes": [)"
            R"({"index": 1, "title": "第1集", "vid": 7001, "parts": [{"index": 0, "id": "5001", "urls": [)"
            R"({"profile": 2, "url": "$SERVICE_BASE/media/200-1.mp4"}]}]},)"
            R"({"index": 2, "title": "第2集", "vid": 7002, "parts": []},)"
            R"({"index": 3, "title": "第3集", "vid": 7003, "parts": [{"index": 0, "id": "5003", "urls": [)"
            R"({"profile": 2, "url": "$SERVICE_BASE/part/)" + hex40a + "/" + hex40b +
                R"(/4000000000000/0/big.mp4"}]}]},)"
                R"({"index": 4, "title": "第4集", "vid": 7004, "parts": [{"index": 0, "id": "5004", "urls": [)"
                R"({"profile": 2, "url": "nowhere"}]}]}]})"));
        service.set_reply("/api.php", episodes);
        QNServiceHosts hosts;
        hosts.api_host = hosts.data_host = "127.0.0.1:" + std::to_string(service.port());
        hosts.picture_host = hosts.movie_picture_host = hosts.api_host;  // the play record's poster
        QNSetServiceHosts(hosts);
        AtStop([] { QNSetServiceHosts({}); });
        Hold("/media/200-1.mp4");
        ASSERT_TRUE(qn_loadLogicModule(MODULE_DETAIL));
        qn_protoCallReq("reqDetailInfos:",
                        Value::array({Value(kSession), Value(service.url("/detail/200/detail.json?v=1")), Value(1)}));
        ASSERT_TRUE(Until([&] { return heard->count("rspDetailEpisodes:") > 0; }));
        ASSERT_EQ(qn_protoCallGet("getEpisodeDownloadParams:", Value::array({Value(kSession), Value(1), Value(2)})).count(),
                  3u);

    }
    // The player's download array: session, movie, episode, definition, poster, in a folder, movie type.
    static Value Click(int episode) {
        return Value::array({Value(kSession), Value(200), Value(episode), Value(2), Value("/p/200.jpg"),
                             Value(true), Value(2)});
    }
    static constexpr int kSession = 3;
};

TEST_F(PlayerDownloadTest, TheDownloadButtonByWhatTheModulesAnswer) {
    StartPlayerShell();
    OpenDetailSession();
    std::shared_ptr<RecordingPlayerFacade> facade = Playing(Request(0));
    ASSERT_NE(facade, nullptr);
    facade->screen->view().setBackgroundColor(ui::Color::rgba255(0, 0, 0));  // a player's black
    const std::string cannot = "注意|很抱歉,无法下载该影片!";
    const Value click1 = Click(1);
    const struct {
        const char* what;
        Value click;
        std::string alert;  // "" none; "space" the space alert
        Value started;      // what the player is told; nil nothing
    } cases[] = {
        {"six elements", Value::array(Value::Array(click1.items().begin(), click1.items().begin() + 6)), "", Value()},
        {"unknown session", Value::array({Value(99), Value(200), Value(1), Value(2), Value(""), Value(false), Value(2)}),
         cannot, Value()},
        {"no URL", Click(2), cannot, Value()},
        {"too little space", Click(3), "space", Value()},
        {"refused task", Click(4), "注意|下载任务添加失败！", Value()},
        {"created", Click(1), "", Value(true)},
        {"already a task", Click(1), "", Value(false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t told = facade->count("startDownloadMovie:");
        facade->tell("playerDownloadButtonClick:", c.click);
        std::vector<std::string> alerts = ShownAlertTexts();
        if (c.alert == "space") {
            ASSERT_EQ(alerts.size(), 1u);
            const std::string head = "-|下载需要" + qn_stringWithFileSize(uint64_t{1} << 50) + "空间，剩余空间只有";
            const std::string tail = "不能进行下载！";
            EXPECT_EQ(alerts[0].rfind(head, 0), 0u) << alerts[0];
            ASSERT_GT(alerts[0].size(), head.size() + tail.size());
            EXPECT_EQ(alerts[0].substr(alerts[0].size() - tail.size()), tail);
            const std::string free = alerts[0].substr(head.size(), alerts[0].size() - head.size() - tail.size());
            EXPECT_EQ(free.back(), 'B') << free;  // a size in bytes' units
            driver->settle();
            EXPECT_FALSE(Snapshot("player_space_alert").empty());
        } else {
            EXPECT_EQ(alerts, c.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.alert});
        }
        if (c.started.is_nil()) {
            EXPECT_EQ(facade->count("startDownloadMovie:"), told);
        } else {
            EXPECT_EQ(facade->count("startDownloadMovie:"), told + 1);
            EXPECT_EQ(facade->last("startDownloadMovie:"), c.started);
        }
        CloseAlerts();
        driver->settle();
    }
    // The created task's eight parameters, kept until the player closes.
    const Value expected = Value::array({Value(200), Value(1), Value("老友"), Value("第1集"), Value("/p/200.jpg"),
                                         Value::array({Value(service.url("/media/200-1.mp4"))}), Value(true), Value(2)});
    EXPECT_EQ(playerLayer->downloadParams(), expected);
    EXPECT_EQ(qn_protoCallGet("getVODMovieDownloadInfo:", Value::array({Value(200), Value(1)})).at(0), Value(true));
    EXPECT_TRUE(playerLayer->isPlaying()) << "no download outcome stops the playback";
    facade->end(Value());
    EXPECT_TRUE(playerLayer->downloadParams().is_nil());
}

TEST_F(PlayerLayerTest, TheAbroadRefusalOverTheTabs) {
    StartPlayerShell();
    GoAbroad();
    EXPECT_FALSE(Play(Request(0)));
    driver->settle();
    ASSERT_EQ(ShownAlertTexts(), std::vector<std::string>{"-|本视频仅限中国大陆范围播放"});
    EXPECT_FALSE(Snapshot("player_abroad_refusal").empty());
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::black_opaque);
    CloseAlerts();
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::standard);
    EXPECT_EQ(RecordingPlayerFacade::madeCount(), 0u);
}

}  // namespace
