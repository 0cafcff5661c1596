// The player screen's small window in a host page (a phone held upright):
// the window at (0, 20, 320, 180), enlarged to the landscape screen by its
// button and back by turning the phone upright, the layouts the screen
// lays out again (frame by system version and status bar, the loading
// indicator), TV-out on the host's external screens (presses and notices
// settling into one switch, the button by model), all controls at once and
// the host page's pause and resume. Snapshots for people.
#include <cstring>
#include <map>

#include "PlayerComponent/VistelActivityIndicatorView.h"
#include "PlayerComponent/VistelBarViews.h"
#include "PlayerComponent/VistelCloseViewController.h"
#include "host/ui/application.h"
#include "host/ui/navigation.h"
#include "host/ui/screen.h"
#include "player_screen_home.h"

namespace {

using fnd::Value;

// The app's page showing the small window: it turns when the player lets it
// and hands its rotations on, as the detail page does.
class HostPage : public fnd::Subclass<HostPage, ui::ViewController> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<HostPage, ui::ViewController>("SmallWindowHostPage");
        return cls;
    }
    bool shouldAutorotate() const override {
        auto p = player.lock();
        return p && p->playerShouldAutorotate();
    }
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation o, double) override {
        if (auto p = player.lock()) p->playerWillRotateToInterfaceOrientation(int(o));
    }
    std::weak_ptr<VistelPlayerViewController> player;
};

// A navigation container (its bar hidden) handing its turns on to its page,
// as the app's containers do.
class HostNavigation : public fnd::Subclass<HostNavigation, ui::NavigationController> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<HostNavigation, ui::NavigationController>("SmallWindowHostNavigation");
        return cls;
    }
    bool shouldAutorotate() const override { return page && page->shouldAutorotate(); }
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation o, double d) override {
        if (page) page->willRotateToInterfaceOrientation(o, d);
    }
    std::shared_ptr<HostPage> page;
};

// An object answering the adapter's operation names, recording each call.
class AdapterStandIn : public fnd::Subclass<AdapterStandIn> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<AdapterStandIn>("SmallWindowAdapterStandIn", [](auto& ops) {
            for (const char* name : {"setPlayerHMDI:", "playerDetectHmdi:", "forceOutputAudioWhenHmdiConnected:",
                                     "getMovieSize:", "stopPreLoad:", "setPlayerPlay:", "startVodTask:",
                                     "getPlayerMovieTotalTime:", "getPlayerMovieBufferedSize:", "preLoadMovie:"})
                ops.def(name, [name](AdapterStandIn& s, const Value& v) {
                    s.calls.push_back({name, v});
                    auto it = s.answers.find(name);
                    return it == s.answers.end() ? Value() : it->second;
                });
        });
        return cls;
    }
    std::vector<Value> argumentsOf(const std::string& name) const {
        std::vector<Value> out;
        for (const auto& c : calls)
            if (c.first == name) out.push_back(c.second);
        return out;
    }
    std::map<std::string, Value> answers;
    std::vector<std::pair<std::string, Value>> calls;
};

const ui::Rect kSmallFrame{0, 20, 320, 180};
const ui::Rect kFullFrame{0, 0, 480, 320};

class SmallWindow : public player_screen_test::PlayerScreen {
protected:
    bool Landscape() const override { return false; }
    void SetUp() override {
        PlayerScreen::SetUp();
        UsePhone("iPhone4,1");
        AtStop([] {
            host::set_device_info(nullptr);
            ui::Screen::refreshMain();
            ui::disconnectExternalScreens();
            ui::Device::currentDevice().reset();
            ui::resetInterfaceOrientation();
            ui::Application::shared().setStatusBarHidden(false, false);
        });
        page = std::make_shared<HostPage>();
        ui::setRootViewController(window(), page);
        window().makeKeyAndVisible();  // the device's turns reach shown windows
    }
    void TearDown() override {
        CloseScreen();
        ui::setRootViewController(window(), nullptr);
        page.reset();
        PlayerScreen::TearDown();
    }
    // A phone held upright (a 320 x 480 screen) of that machine name.
    void UsePhone(const char* machine) {
        device = host::read_host_device_info();
        std::strcpy(device.model, "iPhone");
        std::strcpy(device.machine, machine);
        device.frame_width = 320;
        device.frame_height = 460;
        device.screen_scale = 2;
        host::set_device_info(&device);
        ui::Screen::refreshMain();
        ui::setWindowScreen(window(), nullptr);
    }
    // The screen made small, as the facade makes it, in the host page at the
    // place the app gives it; with a stand-in for the adapter, returned, when asked.
    std::shared_ptr<AdapterStandIn> ShowSmall(bool small = true, bool standIn = false) {
        Make(small);
        std::shared_ptr<AdapterStandIn> s;
        if (standIn) {
            s = std::make_shared<AdapterStandIn>();
            s->answers["getMovieSize:"] = Value::array({Value(320), Value(180)});
            screen->setPlayerAdapterStandIn(s);
        }
        page->player = screen;
        screen->view().setFrame(small ? kSmallFrame : page->view().bounds());
        page->view().addSubview(screen->viewRef());
        return s;
    }
    void TapView(ui::View& v) {
        const ui::Rect r = v.convertRectToView(v.bounds(), nullptr);
        driver->tap(ui::Point{r.mid_x(), r.mid_y()});
    }
    ui::Rect VideoFrame() { return screen->vistelVideoView->frame(); }
    // The player's own view upright (the window itself stays upright on this
    // host, the turned page in it drawn sideways), with the window's tree.
    void SnapshotUpright(const char* name) {
        window().layoutPass();
        ui::View& v = screen->view();
        const std::string png = ui::writeSnapshot(*ui::Renderer::renderLayer(v.layer(), v.bounds().size, 1), name);
        std::ofstream(png.substr(0, png.size() - 4) + ".txt") << ui::dump(window());
    }

    std::shared_ptr<HostPage> page;
};

TEST_F(SmallWindow, EnlargedItTakesTheLandscapeScreenAndTurnedUprightItComesBack) {
    ShowSmall();
    LoadAndPlay();
    driver->settle();
    EXPECT_EQ(screen->view().frame(), kSmallFrame);
    EXPECT_FALSE(screen->vistelControlView_s->isHidden()) << "the small bars with the load";
    EXPECT_TRUE(screen->vistelControlView->isHidden());
    EXPECT_EQ(screen->perform("isInSmallFullMode").value.bool_value(), false);
    Snapshot("player_small_window");

    // The small bar's button: the phone turns, the page with it, and the screen lays out full.
    ASSERT_TRUE(screen->enlargeButton_s);
    TapView(*screen->enlargeButton_s);
    driver->runPosted();
    EXPECT_EQ(ui::Device::currentDevice().orientation(), ui::DeviceOrientation::landscape_left);
    EXPECT_TRUE(ui::isLandscape(ui::statusBarOrientation()));
    EXPECT_EQ(screen->view().frame(), kFullFrame);
    EXPECT_TRUE(screen->isInFullMode());
    EXPECT_TRUE(screen->perform("isInSmallFullMode").value.bool_value());
    EXPECT_TRUE(screen->perform("isInSmallWidMode").value.bool_value()) << "still the small window's player";
    EXPECT_EQ(VideoFrame(), (ui::Rect{0, 25, 480, 270})) << "16:9 across the whole width";
    EXPECT_EQ(screen->vistelBackgroundView->frame(), (ui::Rect{0, 0, 480, 320}));
    // A tap brings the full bars, laid over the whole width.
    EXPECT_TRUE(screen->controlHidden()) << "a switch hides the bars";
    TapView(*screen->vistelSwipableView);
    driver->advance(0.5);
    driver->settle();
    EXPECT_FALSE(screen->vistelHeaderView->isHidden());
    EXPECT_TRUE(screen->vistelControlView_s->isHidden());
    EXPECT_EQ(screen->vistelControlView->frame(), (ui::Rect{0, 246, 480, 74}));
    ASSERT_TRUE(Wait([&] { return screen->vistelVideoView->glLayer()->shownFrames() >= 6; }));
    SnapshotUpright("player_small_enlarged");

    // Turned upright, the window comes back to its place in the page.
    driver->rotate(ui::DeviceOrientation::portrait);
    driver->runPosted();
    EXPECT_EQ(ui::statusBarOrientation(), ui::InterfaceOrientation::portrait);
    EXPECT_EQ(screen->view().frame(), kSmallFrame);
    EXPECT_FALSE(screen->isInFullMode());
    EXPECT_EQ(VideoFrame(), (ui::Rect{0, 0, 320, 180}));
    TapView(*screen->vistelSwipableView);
    driver->advance(0.5);
    driver->settle();
    EXPECT_FALSE(screen->vistelControlView_s->isHidden());
    EXPECT_TRUE(screen->vistelHeaderView->isHidden());

    // Enlarged by turning the phone, and back by the close button, which only turns it upright.
    driver->rotate(ui::DeviceOrientation::landscape_right);
    driver->runPosted();
    EXPECT_EQ(screen->view().frame(), kFullFrame);
    screen->perform("backToSmallWindow");
    driver->runPosted();
    EXPECT_EQ(screen->view().frame(), kSmallFrame);
    EXPECT_TRUE(screen->isPlaying()) << "the way back closes nothing";
}

// In the app the page lies in a navigation container (its bar hidden) that
// lays it out under the status bar: the page's top moves as the bar shows
// with the player's bars and hides with them. The enlarged window keeps to
// the screen all the while (it was left 20 points off, a strip of the page
// showing along one side).
TEST_F(SmallWindow, EnlargedInAPageThatFollowsTheStatusBarItKeepsToTheScreen) {
    ui::setRootViewController(window(), nullptr);
    auto navigation = std::make_shared<HostNavigation>();
    navigation->setViewControllers({page});
    navigation->page = page;
    navigation->setNavigationBarHidden(true);
    ui::setRootViewController(window(), navigation);
    ShowSmall();
    LoadAndPlay();
    driver->settle();
    ASSERT_TRUE(screen->enlargeButton_s);
    TapView(*screen->enlargeButton_s);
    driver->runPosted();
    driver->settle();
    ASSERT_TRUE(ui::isLandscape(ui::statusBarOrientation()));
    ASSERT_TRUE(screen->isInFullMode());
    const auto onScreen = [&] {
        window().layoutPass();
        return screen->view().convertRectToView(screen->view().bounds(), &navigation->view());
    };
    for (bool barsShown : {true, false, true}) {
        SCOPED_TRACE(barsShown ? "bars shown" : "bars hidden");
        screen->setControlHidden(!barsShown, 0);
        driver->settle();
        EXPECT_EQ(ui::Application::shared().isStatusBarHidden(), !barsShown);
        EXPECT_EQ(onScreen(), kFullFrame);
    }
}

// An enlarged small window whose last episode ended goes back to its page,
// turned upright: at once when the close page was already shown for this
// version, else from the close page's way back (返回列表); the playback does
// not end there (the app was left sideways, its tabs drawn turned).
TEST_F(SmallWindow, EnlargedAtTheEndItComesBackUprightFromTheClosePageOrAtOnce) {
    for (bool pageShown : {false, true}) {
        SCOPED_TRACE(pageShown ? "close page already shown" : "close page");
        ShowSmall(true, true);
        screen->setVideoParams(Value::array({Value(0), Value("http://127.0.0.1:9/m.mp4"), Value("m")}));
        screen->setMovieType(0);
        screen->perform("s_enlargeButtonClicked:");
        driver->runPosted();
        ASSERT_TRUE(screen->isInSmallFullMode());
        screen->perform("finishPlayAllEpisodesInSmallWidMode");
        if (!pageShown) {
            ASSERT_TRUE(screen->closeViewController()) << "the close page, once per version";
            ASSERT_TRUE(ui::isLandscape(ui::statusBarOrientation()));
            auto page = screen->closeViewController();
            page->close();  // its 返回列表
            EXPECT_FALSE(page->view().superview()) << "the page went";
        }
        driver->runPosted();
        driver->advance(0.2);
        EXPECT_EQ(ui::statusBarOrientation(), ui::InterfaceOrientation::portrait);
        EXPECT_EQ(screen->view().frame(), kSmallFrame);
        EXPECT_EQ(host->count("playerVideoEnd:"), 0) << "the playback goes on in the page";
        CloseScreen();
    }
}

TEST_F(SmallWindow, AFullScreenPlayerTurnedUprightKeepsItsLayoutAndTheGuideOrLockHoldsTheTurn) {
    ShowSmall(false);
    screen->resetFrameSizeAndVideoSize(true);
    ASSERT_EQ(screen->view().frame(), (ui::Rect{0, 0, 480, 320}));
    screen->playerWillRotateToInterfaceOrientation(int(ui::InterfaceOrientation::portrait));
    driver->runPosted();
    EXPECT_EQ(screen->view().frame(), (ui::Rect{0, 0, 480, 320}));
    EXPECT_TRUE(screen->isInFullMode());
    EXPECT_TRUE(screen->playerShouldAutorotate());
    screen->onLockChanged();
    EXPECT_FALSE(screen->playerShouldAutorotate()) << "locked";
    screen->onLockChanged();

    CloseScreen();
    fnd::UserDefaults::standard().set_bool(VistelPlayerViewController::kGuideShownKey, false);
    ShowSmall();
    ASSERT_TRUE(screen->guideButton());
    EXPECT_EQ(screen->guideButton()->frame(), (ui::Rect{0, 0, 320, 180})) << "over the whole small window";
    Snapshot("player_small_guide");
    EXPECT_FALSE(screen->playerShouldAutorotate()) << "under the guide";
    driver->rotate(ui::DeviceOrientation::landscape_left);
    driver->runPosted();
    EXPECT_EQ(screen->view().frame(), kSmallFrame) << "the page did not turn";
}

TEST_F(SmallWindow, TheFramesTopFollowsTheSystemVersionAndTheStatusBar) {
    ShowSmall(true, true);
    struct Case {
        const char* version;
        bool barHidden, full;
        float top;
    };
    const Case cases[] = {
        {"8.0", false, false, 20}, {"7.0", true, false, 20},  {"6.1", true, false, 20},
        {"6.1", false, false, 0},  {"8.0", false, true, 0},   {"6.1", false, true, -20},
    };
    for (const Case& c : cases) {
        std::strcpy(device.system_version, c.version);
        host::set_device_info(&device);
        ui::Application::shared().setStatusBarHidden(c.barHidden, false);
        screen->resetFrameSizeAndVideoSize(c.full);
        const ui::Rect f = screen->view().frame();
        EXPECT_EQ(f.origin.y, c.top) << c.version << (c.barHidden ? " bar hidden" : " bar shown") << (c.full ? " full" : "");
        EXPECT_EQ(f.size, c.full ? kFullFrame.size : kSmallFrame.size);
    }
}

TEST_F(SmallWindow, TheLoadingIndicatorSitsByItsTitleAndTheLayout) {
    ShowSmall(true, true);
    screen->showActivityView("");
    auto& indicator = screen->bufferActivityIndicatorView();
    ASSERT_TRUE(indicator);
    struct Case {
        const char* title;
        bool full;
        ui::Point centre;
    };
    const Case cases[] = {
        {"切换至高清", true, {240, 160}},
        {"切换至超清", true, {240, 160}},  // the fourth switch text, like any other
        {"", true, {240, 320 * 211.0f / 384 + 60}},
        {"切换至流畅", false, {160, 130}},
        {"切换至超清 正在缓冲", false, {160, 130}},
        {"", false, {160, 180 * 211.0f / 384 + 40}},
    };
    for (const Case& c : cases) {
        indicator->updateActivityViewText(fnd::UString(c.title));
        screen->resetFrameSizeAndVideoSize(c.full);
        EXPECT_NEAR(indicator->center().x, c.centre.x, 0.01) << c.title << (c.full ? " full" : " small");
        EXPECT_NEAR(indicator->center().y, c.centre.y, 0.01) << c.title << (c.full ? " full" : " small");
    }
}

TEST_F(SmallWindow, TVoutPressesSettleIntoOneSwitchAndTheControlsStayUp) {
    auto standIn = ShowSmall(false, true);
    screen->setControlHidden(true, 0);
    for (double gap : {0.0, 0.1, 0.15}) {
        driver->advance(gap);
        screen->perform("switchHMDI:");
    }
    driver->advance(0.19);
    EXPECT_TRUE(standIn->argumentsOf("setPlayerHMDI:").empty()) << "0.2 s after the last press";
    driver->advance(0.02);
    ASSERT_EQ(standIn->argumentsOf("setPlayerHMDI:").size(), 1u);
    EXPECT_TRUE(standIn->argumentsOf("setPlayerHMDI:")[0].bool_value());
    EXPECT_TRUE(screen->switchedHMDI());
    EXPECT_FALSE(screen->controlHidden()) << "the controls come up";
    EXPECT_EQ(standIn->argumentsOf("forceOutputAudioWhenHmdiConnected:").back().bool_value(), false);
    driver->advance(7);
    EXPECT_FALSE(screen->controlHidden()) << "and stay up while TV-out is on";

    screen->perform("switchHMDI:");
    driver->advance(0.21);
    ASSERT_EQ(standIn->argumentsOf("setPlayerHMDI:").size(), 2u);
    EXPECT_FALSE(standIn->argumentsOf("setPlayerHMDI:")[1].bool_value());
    EXPECT_EQ(standIn->argumentsOf("forceOutputAudioWhenHmdiConnected:").back().bool_value(), true);
    driver->advance(6.1);
    EXPECT_TRUE(screen->controlHidden()) << "off again, the bars hide after 6 s";
}

TEST_F(SmallWindow, TheTVoutButtonByModelWhileAConnectOnAPhoneSwitchesOnAnyway) {
    struct Case {
        const char* machine;
        bool shown;
    };
    for (const Case& c : {Case{"iPhone4,1", true}, Case{"iPod5,1", true}, Case{"iPhone9,1", false},
                          Case{"x86_64", false}, Case{"iPhone2,1", false}}) {
        SCOPED_TRACE(c.machine);
        UsePhone(c.machine);
        auto standIn = ShowSmall(false, true);
        ASSERT_TRUE(screen->hmdiButton);
        EXPECT_TRUE(screen->hmdiButton->isHidden()) << "hidden until a screen comes";
        ui::connectExternalScreen(ui::Size{1280, 720}, 1);
        EXPECT_EQ(!screen->hmdiButton->isHidden(), c.shown);
        driver->advance(0.21);
        EXPECT_TRUE(screen->switchedHMDI()) << "on, 0.2 s after the connect";
        ASSERT_EQ(standIn->argumentsOf("setPlayerHMDI:").size(), 1u);
        ui::disconnectExternalScreens();
        EXPECT_TRUE(screen->hmdiButton->isHidden());
        driver->advance(0.21);
        EXPECT_FALSE(screen->switchedHMDI()) << "off, 0.2 s after the disconnect";
        ASSERT_EQ(standIn->argumentsOf("setPlayerHMDI:").size(), 2u);
        CloseScreen();
    }
}

// Over the real adapter the video view moves into a window on the external
// screen and comes back; on this host the external screen is a stand-in a
// test attaches (nothing is shown on a real display).
TEST_F(SmallWindow, OverTheRealPlayerTheVideoGoesToTheExternalScreenAndBack) {
    ShowSmall(false);
    screen->resetFrameSizeAndVideoSize(true);
    LoadAndPlay();
    auto external = ui::connectExternalScreen(ui::Size{1280, 720}, 1);
    driver->advance(0.21);
    ASSERT_TRUE(screen->switchedHMDI());
    EXPECT_TRUE(screen->vistelVideoView->isTVoutRunning());
    ASSERT_TRUE(screen->vistelVideoView->tvWindow());
    EXPECT_EQ(&ui::windowScreen(*screen->vistelVideoView->tvWindow()), external.get());
    const uint64_t before = screen->vistelVideoView->glLayer()->shownFrames();
    ASSERT_TRUE(Wait([&] { return screen->vistelVideoView->glLayer()->shownFrames() >= before + 3; }))
        << "the pictures go on over there";
    ui::disconnectExternalScreens();
    driver->advance(0.21);
    EXPECT_FALSE(screen->switchedHMDI());
    EXPECT_FALSE(screen->vistelVideoView->isTVoutRunning());
    EXPECT_TRUE(screen->vistelVideoView->isDescendantOfView(&screen->view())) << "back on the device's screen";

    // A screen attached before the player opens: the load switches TV-out on.
    CloseScreen();
    ui::connectExternalScreen(ui::Size{1280, 720}, 1);
    ShowSmall(false);
    screen->resetFrameSizeAndVideoSize(true);
    LoadAndPlay();
    driver->advance(0.21);
    EXPECT_TRUE(screen->switchedHMDI());
    EXPECT_TRUE(screen->vistelVideoView->isTVoutRunning());
}

TEST_F(SmallWindow, AllControlsAtOnceAndTheHostPagesPauseAndResume) {
    ShowSmall();
    LoadAndPlay();
    screen->perform("enableAllControls:", Value(false));
    for (ui::Button* b : {screen->episodeButton.get(), screen->downloadButton.get()}) EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(screen->vistelVolumeView->isUserInteractionEnabled());
    EXPECT_FALSE(screen->vistelControlView->isUserInteractionEnabled());
    screen->perform("enableAllControls:", Value(true));
    for (ui::Button* b : {screen->episodeButton.get(), screen->downloadButton.get()}) EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(screen->vistelControlView->isUserInteractionEnabled());

    screen->s_pausePlayer();
    driver->runPosted();
    EXPECT_FALSE(screen->isPlaying());
    EXPECT_TRUE(screen->isPlayingState());
    EXPECT_FALSE(screen->playButton_s->isHidden());
    screen->perform("updateSDownloadState:", Value());
    EXPECT_TRUE(screen->isPlaying()) << "resumed as it was";
    EXPECT_FALSE(screen->pauseButton_s->isHidden());
    // Paused by the user, the host's resume leaves it paused.
    screen->pause();
    screen->s_pausePlayer();
    screen->s_resumePlayer();
    EXPECT_FALSE(screen->isPlaying());
}

TEST_F(SmallWindow, TheHostsResumeAlsoMarksTheBufferAndPreloadsTheNextItem) {
    auto standIn = ShowSmall(true, true);
    screen->setVideoParams(Value::array({Value(0), Value("http://127.0.0.1:9/m.mp4"), Value("m")}));
    standIn->answers["getPlayerMovieTotalTime:"] = Value(int64_t{600});
    standIn->answers["getPlayerMovieBufferedSize:"] = Value(uint64_t{600});
    screen->vistelProgressSlider_s->setMaximumValue(600);
    screen->s_resumePlayer();
    EXPECT_EQ(screen->vistelProgressSlider_s->bufferValue(), 600) << "the small slider's mark";
    EXPECT_EQ(standIn->argumentsOf("preLoadMovie:").size(), 1u);
}

}  // namespace
