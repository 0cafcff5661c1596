// The player screen's observers and its network handling, on the screens'
// harness (its clock is the test's). The figures the real adapter cannot
// give on demand (rates, buffered seconds) come from a stand-in answering the
// adapter's operation names and recording every call; the network is a
// scripted interface list under the screen's reachability watcher.
#include <cstring>
#include <map>

#include "PlayerComponent/VistelActivityIndicatorView.h"
#include "QN/QNReachability.h"
#include "host/foundation/app_life.h"
#include "host/foundation/reachability.h"
#include "host/player_env.h"
#include "player_screen_home.h"

namespace {

using fnd::Value;

// Plays the player's adapter: each listed operation is recorded, and its answer comes from the
// answers map, which a test may change between clock steps. The sequence test compares the
// recorded names in order, so adding a name here can lengthen the lists it expects.
class AdapterStandIn : public fnd::Subclass<AdapterStandIn>, public player_screen_test::RecordedCalls {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<AdapterStandIn>("AdapterStandIn", [](auto& ops) {
            record<AdapterStandIn>(ops, {"getPlayerBufferedPercent:", "getPlayerDownloadRate:",
                                         "getMovieIsDownloaded:", "getPlayerMovieTotalTime:",
                                         "getPlayerMovieBufferedSize:", "getPlayerCurrentTime:", "preLoadMovie:",
                                         "setPreLoadMovie:", "startVodTask:", "stopPreLoad:", "setPlayerPlay:",
                                         "reqPlayerLoad:"});
        });
        return cls;
    }
};

// Doubles as the "no network" case: with only this entry left, the tests expect the screen to
// report itself disconnected.
const std::vector<fnd::NetworkInterface> kLoopback = {{"lo", "127.0.0.1", true, true}};
// Builds each scripted list as loopback plus one more interface. The constants below call it
// during their own initialisation, so kLoopback has to stay defined above them.
std::vector<fnd::NetworkInterface> With(fnd::NetworkInterface extra) {
    auto list = kLoopback;
    list.push_back(std::move(extra));
    return list;
}
// The screen reports this list as status 1 and the cellular one as status 2.
const auto kWifi = With({"wlan0", "192.168.7.2", true, false});
const auto kCellular = With({"ww0", "10.64.1.2", true, false});
// Differs from kCellular only in the address, so the interface list changes while the status stays
// 2.
const auto kCellularMoved = With({"ww0", "10.64.1.9", true, false});

// An online movie (type 0) on a stand-in adapter; the interfaces scripted
// from the screen's making on.
class Network : public player_screen_test::PlayerScreen {
protected:
    // The Wi-Fi list is in place before the watcher is given the source, so a screen made later
    // finds a network from its first look. Both the source and the application state are shared by
    // the process, hence the two clean-ups registered with AtStop.
    void SetUp() override {
        PlayerScreen::SetUp();
        interfaces = std::make_shared<fnd::ScriptedInterfaces>();
        interfaces->set(kWifi);
        QNReachability::useInterfaceSource(interfaces);
        AtStop([] { QNReachability::useInterfaceSource(nullptr); });
        // Wi-Fi resumes only an active application.
        auto& app = fnd::Application::shared();
        app.reset_launch_state();
        app.handle(fnd::AppEvent::finish_launching);
        // Launching may already have left the application active, so the second event is sent only
        // when it is still needed.
        if (app.state() != fnd::AppState::active) app.handle(fnd::AppEvent::become_active);
        ASSERT_EQ(app.state(), fnd::AppState::active);
        AtStop([] { fnd::Application::shared().reset_launch_state(); });
    }
    // Makes a screen that is not shown yet and hands its new adapter back through the parameter. A
    // test whose first tick needs an answer sets it between this call and Show(). Each call
    // replaces the adapter, so answers and recorded calls from an earlier screen do not carry
    // over.
    std::shared_ptr<VistelPlayerViewController> MakeOnline(std::shared_ptr<AdapterStandIn>& standIn) {
        auto s = VistelPlayerViewController::make(false);
        s->setDelegate(host);
        s->setVideoParams(Value::array({Value(0), Value("http://127.0.0.1:9/m.mp4"), Value("m")}));
        standIn = std::make_shared<AdapterStandIn>();
        s->setPlayerAdapterStandIn(standIn);
        return s;
    }
    // Common start of most tests: a shown screen whose last status is Wi-Fi. As a repeated status
    // is discarded, this fixed start is what makes a following change to cellular count as a
    // change.
    void MakeAndShow() {
        screen = MakeOnline(standIn);
        Show();
        // The process-wide last status is now Wi-Fi, whatever earlier screens saw.
        screen->handleNetworkChange();
        ASSERT_EQ(VistelPlayerViewController::lastNetworkStatus(), 1);
    }
    void LoadedAndPlaying() {
        screen->rspLoadResult(Value(0));
        screen->doPlay();
        ASSERT_TRUE(screen->isPlaying());
    }
    // The screen hears of a new list through posted work, so the queue is run here; expectations
    // right after a bare set() would still see the old state.
    void Reach(const std::vector<fnd::NetworkInterface>& list) {
        interfaces->set(list);
        driver->runPosted();
    }
    // Having the picture is not enough: it must also sit directly in this screen's view.
    bool PictureShown() {
        auto& picture = screen->networkDisconnectImageView();
        return picture && picture->superview().get() == &screen->view();
    }
    // Has to run before the screen is made. The device figures are set first, then the main screen
    // is refreshed from them, and last the window is attached to that screen again.
    void UsePad() {
        device = host::read_host_device_info();
        std::strcpy(device.model, "iPad");
        device.frame_width = 1024;
        device.frame_height = 748;
        host::set_device_info(&device);
        ui::Screen::refreshMain();
        ui::setWindowScreen(window(), nullptr);
    }

    std::shared_ptr<fnd::ScriptedInterfaces> interfaces;
    // The same object the current screen uses as its adapter, so answers set here reach the
    // screen's next query.
    std::shared_ptr<AdapterStandIn> standIn;
};

TEST_F(Network, OnAPadTheSpeedObserverShowsTheRateAtOnceAndEverySecond) {
    UsePad();
    screen = MakeOnline(standIn);
    // Set before Show(), because the observer's first tick reads the rate as the screen appears.
    standIn->answers["getPlayerDownloadRate:"] = Value(1023);
    Show();
    ASSERT_TRUE(screen->speedLabel);
    EXPECT_EQ(screen->speedLabel->text().utf8(), "1023KB/s") << "the first tick comes at once";
    EXPECT_FALSE(screen->speedLabel->isHidden());
    struct Case {
        int rate;
        const char* text;
    };
    // The rate is in KB/s and turns to MB/s at 1024: 1536 / 1024 gives 1.5. Each text differs from
    // the one before it, which the check at 0.9 s relies on to prove that the label has not been
    // updated early.
    for (const Case& c : {Case{1024, "1.0MB/s"}, Case{1536, "1.5MB/s"}, Case{1023, "1023KB/s"}}) {
        standIn->answers["getPlayerDownloadRate:"] = Value(c.rate);
        driver->advance(0.9);
        EXPECT_NE(screen->speedLabel->text().utf8(), c.text) << "before the second";
        driver->advance(0.1);
        EXPECT_EQ(screen->speedLabel->text().utf8(), c.text) << c.rate;
    }
    // A downloaded movie hides the rate on a pad; a local type stops the observer.
    standIn->answers["getMovieIsDownloaded:"] = Value(true);
    driver->advance(1);
    EXPECT_TRUE(screen->speedLabel->isHidden());
    screen->setMovieType(2);
    // One more second gives the observer a tick on which to notice the new type and stop.
    driver->advance(1);
    EXPECT_FALSE(screen->isObserverRunning(VistelPlayerViewController::kTimerSpeed));
}

// The loading indicator comes 0.3 s after the load request and goes with
// the play result; a movie that loaded and played within those 0.3 s (a
// near service) gets none: it stayed over the playing video.
TEST_F(Network, TheLoadingIndicatorComesOnlyWhileTheMovieIsStillLoading) {
    // The second pass gets a fresh screen and adapter, so the slow load's indicator cannot be
    // mistaken for one in the fast case.
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "played within 0.3 s" : "slow load");
        CloseScreen();
        MakeAndShow();
        if (fast) {
            screen->rspLoadResult(Value(0));
            screen->rspPlayResult(Value(0));
        }
        // Goes just past the delay, so the delayed showing has had its chance to run in both
        // cases.
        driver->advance(VistelPlayerViewController::kLoadingIndicatorDelay + 0.01);
        if (fast) {
            EXPECT_FALSE(screen->bufferActivityIndicatorView()) << "nothing over the playing video";
            continue;
        }
        ASSERT_TRUE(screen->bufferActivityIndicatorView());
        EXPECT_EQ(screen->bufferActivityIndicatorView()->getTitle().utf8(), "视频加载中");
        screen->rspLoadResult(Value(0));
        screen->rspPlayResult(Value(0));
        EXPECT_FALSE(screen->bufferActivityIndicatorView()) << "the play result takes it away";
    }
}

TEST_F(Network, TheBufferObserverFollowsBufferingAndTheBackground) {
    MakeAndShow();
    LoadedAndPlaying();
    standIn->answers["getPlayerBufferedPercent:"] = Value(37);
    // State 1 starts buffering and state 0 ends it. The first tick comes with the call itself, so
    // the title already holds 37% and the count is 1 before the clock moves.
    screen->rspPlayerBufferringState(Value(1));
    ASSERT_TRUE(screen->bufferActivityIndicatorView());
    EXPECT_EQ(screen->bufferActivityIndicatorView()->getTitle().utf8(), "37% 正在缓冲");
    EXPECT_EQ(screen->bufferCounts(), 1);
    standIn->answers["getPlayerBufferedPercent:"] = Value(64);
    driver->advance(1);
    EXPECT_EQ(screen->bufferActivityIndicatorView()->getTitle().utf8(), "64% 正在缓冲");
    EXPECT_EQ(screen->bufferCounts(), 2);

    // The background stops the running observers and the return starts them again.
    auto& centre = fnd::NotificationCenter::default_center();
    centre.post(fnd::application_did_enter_background);
    EXPECT_FALSE(screen->isObserverRunning(VistelPlayerViewController::kTimerBuffer));
    // The flags are a bit mask of the observers that are wanted, separate from those now running.
    // They keep their bits in the background, which tells the screen what to start again on
    // return.
    EXPECT_TRUE(screen->timerFlags() & VistelPlayerViewController::kTimerBuffer);
    EXPECT_TRUE(screen->timerFlags() & VistelPlayerViewController::kTimerDownload);
    centre.post(fnd::application_will_enter_foreground);
    centre.post(fnd::application_did_become_active);
    EXPECT_TRUE(screen->isObserverRunning(VistelPlayerViewController::kTimerBuffer));
    EXPECT_TRUE(screen->isObserverRunning(VistelPlayerViewController::kTimerDownload));

    screen->rspPlayerBufferringState(Value(0));
    EXPECT_FALSE(screen->isObserverRunning(VistelPlayerViewController::kTimerBuffer));
    driver->advance(2);
    // Two ticks came before the background; the third is the immediate one of the restarted
    // observer. The two seconds after the end of buffering add none.
    EXPECT_EQ(screen->bufferCounts(), 3) << "no tick after the end of buffering";
}

// The audio session is set up again by a delayed call after the return. The clock stops at 1.1 s
// and at 1.3 s, on either side of the 1.2 s, and the count is compared with its value before, as
// the harness may have set up a session already.
TEST_F(Network, BackInTheForegroundOtherAudioStopsAfterOnePointTwoSeconds) {
    MakeAndShow();
    const int before = host::audio_session_setup_count();
    auto& centre = fnd::NotificationCenter::default_center();
    centre.post(fnd::application_did_enter_background);
    centre.post(fnd::application_will_enter_foreground);
    centre.post(fnd::application_did_become_active);
    driver->advance(1.1);
    EXPECT_EQ(host::audio_session_setup_count(), before);
    driver->advance(0.2);
    ASSERT_EQ(host::audio_session_setup_count(), before + 1);
    // One place more than the seven steps expected, so an extra step would show in the returned
    // count.
    int steps[8] = {};
    ASSERT_EQ(host::audio_session_last_steps(steps, 8), 7);
    EXPECT_EQ(steps[5], host::kAudioSessionMediaPlayback) << "media playback is the category left";
    driver->advance(2);
    EXPECT_EQ(host::audio_session_setup_count(), before + 1) << "one-shot";
}

// Each step gives the adapter a buffered size and runs the preview once. The next item is
// preloaded when the buffer reaches the total of 600 and the network is not cellular; 300 of 600
// is too little.
TEST_F(Network, TheBufferMarkAndThePreloadOfTheNextItem) {
    MakeAndShow();
    standIn->answers["getPlayerMovieTotalTime:"] = Value(int64_t{600});
    screen->vistelProgressSlider->setMaximumValue(600);
    struct Step {
        const std::vector<fnd::NetworkInterface>* network;  // null: as it is
        uint64_t buffered;
        // The mark expected after the step, on the screen and on the slider alike. It carries over
        // from step to step, which is how the reading of 0 can still expect 300.
        int64_t mark;
        bool preloads;
    };
    const Step steps[] = {
        {nullptr, 300, 300, false},
        {nullptr, 0, 300, false},  // a reading of 0 keeps the mark
        {nullptr, 600, 600, true},
        {&kCellular, 600, 600, false},  // not over the cellular network
        {&kWifi, 600, 600, true},
    };
    for (const Step& s : steps) {
        if (s.network) Reach(*s.network);
        standIn->answers["getPlayerMovieBufferedSize:"] = Value(s.buffered);
        // Counted after Reach(), since a change to Wi-Fi can itself ask for a preload; only the
        // explicit call below is to be measured.
        const int before = standIn->count("preLoadMovie:");
        screen->startPreviewDownload();
        EXPECT_EQ(screen->movieBufferedSize(), s.mark) << s.buffered;
        EXPECT_EQ(screen->vistelProgressSlider->bufferValue(), s.mark);
        EXPECT_EQ(standIn->count("preLoadMovie:") > before, s.preloads) << s.buffered << " 3G " << screen->is3G();
    }
    // Nothing during an ad, nothing without a length.
    const size_t calls = standIn->calls.size();
    screen->rspPlayType(Value(1));
    screen->startPreviewDownload();
    // During an ad the preview returns before it asks the adapter anything, so even the number of
    // calls stays the same.
    EXPECT_EQ(standIn->calls.size(), calls);
    screen->rspPlayType(Value(0));
    standIn->answers["getPlayerMovieTotalTime:"] = Value(int64_t{0});
    standIn->answers["getPlayerMovieBufferedSize:"] = Value(uint64_t{50});
    screen->startPreviewDownload();
    // With a total of 0 the reading of 50 is not taken, and the mark keeps the 600 of the last
    // step.
    EXPECT_EQ(screen->movieBufferedSize(), 600);
}

// The steps run on one screen and build on each other: "to Wi-Fi" can resume only because "to
// cellular" paused. Reordering them or adding one changes what the later rows must expect.
TEST_F(Network, NetworkChangesPauseStopAndResume) {
    MakeAndShow();
    LoadedAndPlaying();
    standIn->answers["getPlayerMovieTotalTime:"] = Value(int64_t{600});
    // Equal to the total, so the movie counts as fully buffered and each change to Wi-Fi ends with
    // preLoadMovie:.
    standIn->answers["getPlayerMovieBufferedSize:"] = Value(uint64_t{600});
    struct Step {
        const char* what;
        // Never null in this table, unlike in the preview test; the loop dereferences it without a
        // check.
        const std::vector<fnd::NetworkInterface>* network;
        bool resigned;  // the app resigned active while playing
        bool buffering;
        // The screen's state after the step. Losing the network while buffering leaves playing
        // true and shows the picture, whereas a change to cellular sets playing to false without a
        // picture.
        bool is3G, disconnected, playing, picture;
        std::vector<const char*> called;  // the adapter calls this change made
    };
    const std::vector<fnd::NetworkInterface> none = kLoopback;
    const Step steps[] = {
        {"to cellular", &kCellular, false, false, true, false, false, false,
         {"setPlayerPlay:", "startVodTask:", "stopPreLoad:"}},
        {"same status, new address", &kCellularMoved, false, false, true, false, false, false, {}},
        {"to Wi-Fi", &kWifi, false, false, false, false, true, false,
         {"setPlayerPlay:", "startVodTask:", "getPlayerMovieTotalTime:", "getPlayerMovieBufferedSize:", "preLoadMovie:"}},
        {"none while buffering", &none, false, true, false, true, true, true,
         {"getPlayerMovieBufferedSize:", "getPlayerCurrentTime:"}},
        {"back to Wi-Fi", &kWifi, false, false, false, false, true, false,
         {"setPlayerPlay:", "startVodTask:", "getPlayerMovieTotalTime:", "getPlayerMovieBufferedSize:", "preLoadMovie:"}},
        {"cellular after a resign while playing", &kCellular, true, false, true, false, false, false,
         {"startVodTask:", "stopPreLoad:"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.buffering) screen->rspPlayerBufferringState(Value(1));
        if (s.resigned) fnd::NotificationCenter::default_center().post(fnd::application_will_resign_active);
        // Cleared after the buffering and resign events, so that their own adapter calls are left
        // out. In the last step the change itself therefore shows no setPlayerPlay:.
        standIn->calls.clear();
        Reach(*s.network);
        EXPECT_EQ(screen->is3G(), s.is3G);
        EXPECT_EQ(screen->isNetworkDisconnect(), s.disconnected);
        // Holds at every step, because agreement comes only from the user's answer and no step
        // gives one.
        EXPECT_FALSE(screen->isAgree3G());
        EXPECT_EQ(screen->isPlaying(), s.playing);
        EXPECT_EQ(PictureShown(), s.picture);
        std::vector<std::string> called, expected(s.called.begin(), s.called.end());
        // The buffered percentage is polled by the buffering observer and is not a reaction to the
        // network, so it is left out before the order is compared.
        for (const auto& c : standIn->calls)
            if (c.first != "getPlayerBufferedPercent:") called.push_back(c.first);
        EXPECT_EQ(called, expected);
        // Ends buffering again so that the next step starts without its observer and indicator.
        if (s.buffering) screen->rspPlayerBufferringState(Value(0));
    }
}

// The answer arrives through the operation name with a boolean. A refusal leaves the movie paused
// and turns preloading off; agreement resumes play and runs the preview.
TEST_F(Network, TheUsersAnswerToTheCellularQuestion) {
    MakeAndShow();
    LoadedAndPlaying();
    standIn->answers["getPlayerMovieTotalTime:"] = Value(int64_t{600});
    // Below the total of 600, and different from the mark's earlier value, so finding 200
    // afterwards shows that the preview took this reading.
    standIn->answers["getPlayerMovieBufferedSize:"] = Value(uint64_t{200});
    Reach(kCellular);
    ASSERT_FALSE(screen->isPlaying());
    screen->perform("doPlayWhen3G:", Value(false));
    EXPECT_FALSE(screen->isPlaying());
    EXPECT_FALSE(screen->isAgree3G());
    EXPECT_EQ(standIn->last("setPreLoadMovie:").bool_value(), false);
    EXPECT_EQ(standIn->count("setPreLoadMovie:"), 1);

    screen->perform("doPlayWhen3G:", Value(true));
    EXPECT_TRUE(screen->isPlaying());
    EXPECT_TRUE(screen->isAgree3G());
    EXPECT_EQ(screen->movieBufferedSize(), 200) << "the preview ran";
    EXPECT_EQ(standIn->count("setPreLoadMovie:"), 1) << "preloading stays as the refusal left it";
}

TEST_F(Network, TheNoNetworkPictureWhilePlaybackNearsTheBufferedEnd) {
    MakeAndShow();
    LoadedAndPlaying();
    driver->settle();  // the bars up, the loading indicator's delayed showing run
    Reach(kLoopback);
    ASSERT_TRUE(screen->isNetworkDisconnect());
    struct Case {
        int64_t current;
        uint64_t buffered;
        bool force, playing, shows;
    };
    // The picture shows when fewer than 20 seconds are buffered ahead of the current time: 119 -
    // 100 = 19 shows it, 120 - 100 = 20 does not. Not playing, or a current time of 0, suppresses
    // it, while force shows it even with 300 seconds ahead. The last case has to be one that
    // shows, as the layout checks below use its picture.
    const Case cases[] = {
        {100, 119, false, true, true},   // 19 s ahead
        {100, 120, false, true, false},  // 20 s ahead
        {100, 119, false, false, false}, // paused
        {0, 10, false, true, false},     // not started
        {100, 400, true, true, true},    // forced
    };
    for (const Case& c : cases) {
        // Play or pause is set before the answers and the call, because the playing state is part
        // of the condition under test.
        if (c.playing)
            screen->doPlay();
        else
            screen->doPause();
        standIn->answers["getPlayerCurrentTime:"] = Value(c.current);
        standIn->answers["getPlayerMovieBufferedSize:"] = Value(c.buffered);
        screen->handleNetWorkError(c.force);
        EXPECT_EQ(PictureShown(), c.shows) << c.current << " / " << c.buffered << (c.force ? " forced" : "");
    }
    // The picture: 256 x 69 at the centre of the landscape screen, its text right of the symbol.
    auto picture = screen->networkDisconnectImageView();
    ASSERT_TRUE(picture);
    // On a 480 x 320 screen, (480 - 256) / 2 = 112 and (320 - 69) / 2 = 125.5.
    EXPECT_EQ(picture->frame(), (ui::Rect{112, 125.5f, 256, 69}));
    ASSERT_EQ(picture->subviews().size(), 1u);
    auto label = std::dynamic_pointer_cast<ui::Label>(picture->subviews()[0]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text().utf8(), "网络不可用，请检查网络");
    EXPECT_EQ(label->frame(), (ui::Rect{64, 0, 256, 69}));
    driver->settle();
    Snapshot("player_no_network");

    // A change to Wi-Fi takes it away.
    Reach(kWifi);
    EXPECT_FALSE(PictureShown());
    // The screen lets go of the picture rather than just hiding it. The local pointer above still
    // holds the old view, so the member itself is asked.
    EXPECT_EQ(screen->networkDisconnectImageView(), nullptr);
}

// The last status belongs to the class and outlives a screen. A second screen opened on the same
// cellular network therefore treats its first report as a repeat and goes on playing, where the
// first screen was paused.
TEST_F(Network, ARepeatedStatusIsDiscardedByTheNextScreenToo) {
    MakeAndShow();
    LoadedAndPlaying();
    Reach(kCellular);
    ASSERT_EQ(VistelPlayerViewController::lastNetworkStatus(), 2);
    // The first screen closed and gone: only the second hears the next change.
    std::weak_ptr<VistelPlayerViewController> first = screen;
    screen->doClose();
    CloseScreen();
    ASSERT_TRUE(first.expired());

    interfaces->set(kCellular);
    // MakeAndShow() would not do here: it expects the last status to be Wi-Fi, and this test needs
    // the 2 left by the first screen.
    screen = MakeOnline(standIn);
    Show();
    LoadedAndPlaying();
    // Loading and playing have made adapter calls of their own; from here the list can only hold
    // what the network report causes.
    standIn->calls.clear();
    screen->handleNetworkChange();
    EXPECT_TRUE(screen->isPlaying());
    EXPECT_TRUE(standIn->calls.empty()) << "discarded";
    // Status 1 differs from the stored 2, so this change is taken, which shows that the second
    // screen is listening.
    Reach(kWifi);
    EXPECT_EQ(VistelPlayerViewController::lastNetworkStatus(), 1);
    EXPECT_FALSE(screen->is3G());
}

}  // namespace
