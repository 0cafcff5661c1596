// The player screen's controls over the real adapter and engine with
// ffmpeg-made clips, driven by the driver's fingers on a landscape phone:
// the gestures (taps, pans for seeking and volume, lock, the small window),
// the bars' auto-hide on the clock, the video view's size by mode and
// picture, the level button, the volume's images and state indicators, the
// scrubber's drag and the loading indicator's texts; the top bar's episode
// and download entries and the bottom panel's profile group, the pop-up
// volume, the prompt area's fading, the ad pages (while paused, and a tapped
// ad's), the header skip and the episode steps. Snapshots for people.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "PlayerComponent/Controller/VistelPlayerViewController.h"
#include "PlayerComponent/PanPopupViewController.h"
#include "PlayerComponent/VistelActivityIndicatorView.h"
#include "PlayerComponent/VistelBarViews.h"
#include "PlayerComponent/VistelCoreTextLabel.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "PlayerComponent/VistelVideoTypeViewController.h"
#include "PlayerComponent/VistelAdWebPage.h"
#include "PlayerComponent/VistelPauseAdsViewController.h"
#include "QN/QNReachability.h"
#include "QN/QNTextUtil.h"
#include "download_engine/manager/dxe_interface.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/reachability.h"
#include "host/ui/application.h"
#include "iVistelLogic/Ads/CAds.h"
#include "player_screen_home.h"
#include "support/test_servers.h"

namespace {

using fnd::Value;
using player_screen_test::MakeClip;

// A test picture at one frame a second: five minutes, and two hours.
const std::string& ShortClip() {
    // A function-local static makes the clip once, on first use, and the tests that need it share
    // the file. If the clip cannot be made the path may be empty, which Loaded checks first.
    static const std::string path = MakeClip("five_minutes.mkv", "160x90", 1, 300);
    return path;
}
const std::string& LongClip() {
    // 7200 seconds at one frame a second keeps a two-hour movie small enough to make for a test.
    static const std::string path = MakeClip("two_hours.mkv", "160x90", 1, 7200);
    return path;
}

// The same picture (both there, equal pixels).
bool SameImage(const std::shared_ptr<const ui::Image>& a, const std::shared_ptr<const ui::Image>& b) {
    // A missing picture never counts as equal, not even to another missing one. A wrong image name
    // therefore fails the comparison instead of passing as null against null.
    return a && b && a->bitmap().width == b->bitmap().width && a->bitmap().pixels == b->bitmap().pixels;
}

// The centre of a view in the window's space.
ui::Point CentreOf(const ui::View& v) {
    // The middle is taken in the view's own space and then converted; a null target stands for the
    // window, the space in which the driver's fingers touch.
    const ui::Rect b = v.bounds();
    return v.convertPointToView(ui::Point{b.mid_x(), b.mid_y()}, nullptr);
}

// Fixture for the tests of the controls. Loaded brings a real clip to a known state, Pan moves a
// finger on the driver's clock, and Position asks the engine's side where the movie is, so a test
// can compare what the controls show with what the player did.
class Controls : public player_screen_test::PlayerScreen {
protected:
    // The clip loaded and paused (its position stays), or playing; the bars shown.
    void Loaded(const std::string& clip, bool small = false, bool paused = true) {
        // An ASSERT in a helper returns from the helper only; the test itself goes on with the
        // failure recorded. The clip is checked here so that an empty path is reported as such and
        // not as a load that never ends.
        ASSERT_FALSE(clip.empty());
        Make(small, clip);
        Show();
        ASSERT_TRUE(Wait([&] { return screen->isLoadFileSuccess(); })) << "no load result";
        // A load result alone is not enough: the seek and label tests work from the duration, so
        // it must be known too.
        ASSERT_TRUE(Wait([&] { return screen->duration() > 0; }));
        // The pause is the default because a playing clip would move on between reading a position
        // and comparing it. The posted work is run so that the pause has taken effect on return.
        if (!paused) return;
        screen->doPause();
        driver->runPosted();
    }
    // Whole seconds as the adapter reports them, not the slider's value. After a seek it may lag
    // behind the controls, so tests wait for it.
    int64_t Position() { return screen->playerAdapter()->perform("getPlayerCurrentTime:").value.int64_value(); }
    // One finger from start by steps of step points, seconds apart; each move after the first reports a change.
    void Pan(ui::Point start, ui::Point step, int moves, double seconds = 0.05) {
        // Step and interval together set the speed: 16 points every 0.05 s is 320 points a second,
        // and 60 points is 1200. The finger covers step times moves in all, so callers choose
        // starts that keep it on the 480 x 320 screen.
        ui::TouchSet finger = driver->touchDown({start});
        ui::Point at = start;
        for (int i = 0; i < moves; ++i) {
            driver->advance(seconds);
            at = ui::Point{at.x + step.x, at.y + step.y};
            driver->touchMove(finger, {at});
        }
        // Time also passes before the finger is lifted, so the release is not at the same instant
        // as the last move.
        driver->advance(seconds);
        driver->touchUp(finger);
    }
    // The middle of the landscape phone's 480 x 320, clear of the bars' buttons.
    ui::Point Middle() const { return ui::Point{240, 160}; }
};

// The distance covered is the sum of separate reports, each a whole number of seconds, so the
// expected values follow from the number of reports and not from the total path.
TEST_F(Controls, PanSeeksByTheFingerOrByOneSecondAReportWithinTheMovie) {
    struct Case {
        const char* what;
        const std::string& (*clip)();
        ui::Point start, step;
        int moves;
        int64_t moved;  // from the position; -1: to 0
    };
    // Sixteen moves give 15 reports of 16 points. For 300 s a report is 16 x 300 / 1024 = 4.69,
    // taken as 5 s, so 15 x 5 = 75. For the long movie it is 16 x 480 / 1024 = 7.5, taken as 8 s,
    // so 120. The flick's 5 moves give 4 reports of 1 s. The last goes back 75 s from near the
    // start and stops at 0.
    const Case cases[] = {
        {"1024 points span a 5-minute movie", ShortClip, {150, 160}, {16, 0}, 16, 75},
        {"and 480 s of a 2-hour one", LongClip, {150, 160}, {16, 0}, 16, 120},
        {"a fast flick: 1 s a report", LongClip, {150, 160}, {60, 0}, 5, 4},
        {"clamped at the start", ShortClip, {400, 160}, {-16, 0}, 16, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded(c.clip());
        // Read after the load has paused, so the difference afterwards comes from the pan alone.
        const int64_t from = Position();
        Pan(c.start, c.step, c.moves);
        const int64_t expected = c.moved < 0 ? 0 : from + c.moved;
        // Slider, popup and time label must agree as soon as the finger is up; the engine follows
        // later, which is why its position is waited for.
        EXPECT_EQ(screen->vistelProgressSlider->value(), expected);
        ASSERT_NE(screen->panPopupViewController(), nullptr) << "the popup stays 2 s";
        EXPECT_EQ(int64_t(screen->panPopupViewController()->value()), expected);
        EXPECT_EQ(screen->speedLabel->text().utf8(), VistelPlayerViewController::_formatTime(double(expected)))
            << "the bar's time shows the popup's";
        ASSERT_TRUE(Wait([&] { return Position() == expected; })) << Position();
        // Just past the popup's 2 s. The check for a popup above had to come before the clock
        // moves on.
        driver->advance(2.1);
        EXPECT_EQ(screen->panPopupViewController(), nullptr);
        // Each case loads its own clip, so the screen is closed before the next one is made.
        CloseScreen();
    }
}

TEST_F(Controls, UprightPansSetTheVolumeAndDiagonalOnesNothing) {
    Loaded(ShortClip());
    // The argument is subtracted from the volume, so -1 raises it by a whole range, and the result
    // is held at 1.0. That makes the start the same whatever an earlier test left.
    screen->doChangeVolume(-1);  // full
    ASSERT_FLOAT_EQ(screen->currentVolume(), 1.0f);
    Pan({200, 80}, {0, 10}, 3);  // 30 points down
    // Down is quieter: 30 points take off 0.3, from 1.0 to 0.7. The tolerance allows for the
    // rounding of repeated float steps.
    EXPECT_NEAR(screen->currentVolume(), 0.7f, 1e-4);
    // 180 points would take off far more than the 0.7 that is left, so the volume must stop at 0
    // and not go negative.
    Pan({200, 80}, {0, 20}, 9);  // clamped
    EXPECT_FLOAT_EQ(screen->currentVolume(), 0.0f);
    const int64_t from = Position();
    // Equal steps across and down favour neither direction. The volume is already 0 here, so the
    // popup and the position are what show that no seek began.
    Pan({150, 80}, {12, 12}, 8);
    EXPECT_EQ(screen->panPopupViewController(), nullptr);
    EXPECT_FLOAT_EQ(screen->currentVolume(), 0.0f);
    EXPECT_EQ(Position(), from);
    screen->doChangeVolume(-1);  // the player's volume outlives the screen
}

// A single tap cannot act at once, since a second one may follow. Each check therefore comes half
// a second after the touch, when the wait for a double tap is over.
TEST_F(Controls, TapsToggleTheBarsButADoubleTapOnlyResizes) {
    Loaded(player_screen_test::Clip(), false, false);
    // The clip plays here, and some frames must have reached the screen before the picture's size
    // mode means anything.
    ASSERT_TRUE(Wait([&] { return screen->vistelVideoView->glLayer()->shownFrames() >= 3; }));
    ASSERT_FALSE(screen->controlHidden());
    driver->tap(Middle());
    driver->advance(0.5);  // the single tap waited for the double
    EXPECT_TRUE(screen->controlHidden());
    // The flag changes at once, but the header is hidden only when its animation has ended, so the
    // view is checked after settling.
    driver->settle();
    EXPECT_TRUE(screen->vistelHeaderView->isHidden());
    driver->tap(Middle());
    driver->advance(0.5);
    EXPECT_FALSE(screen->controlHidden());
    driver->settle();
    Snapshot("player_controls");

    ASSERT_EQ(screen->movieMode(), 1);
    // Mode 1 becomes 2 while the bars stay up: the two taps are taken as one double tap, and
    // neither also counts as a single one.
    driver->doubleTap(Middle());
    driver->advance(0.5);
    EXPECT_FALSE(screen->controlHidden()) << "no single tap";
    EXPECT_EQ(screen->movieMode(), 2);

    // While buffering with the bars up a tap does nothing.
    screen->rspPlayerBufferringState(Value(1));
    ASSERT_NE(screen->bufferActivityIndicatorView(), nullptr);
    driver->tap(Middle());
    driver->advance(0.5);
    EXPECT_FALSE(screen->controlHidden());
}

// The clip does not exist, so the load fails and the screen never gets a movie. The failure box is
// the sign that the attempt is over.
TEST_F(Controls, BeforeTheFirstLoadATapDoesNothing) {
    Make(false, harness::temp_dir() + "/no_such_clip.mkv");
    Show();
    ASSERT_TRUE(Wait([&] { return screen->isOpenMovieFailedAlertViewShow(); }));
    ASSERT_TRUE(driver->tapText("确定"));  // the box would take the touches
    driver->settle();
    // Whether the bars are up after a failed load is not the point, so the state is remembered and
    // only compared.
    const bool hidden = screen->controlHidden();
    driver->tap(Middle());
    driver->advance(0.5);
    EXPECT_EQ(screen->controlHidden(), hidden);
}

// The lock is set by a real tap on its button, then a pan, a double tap and single taps are tried
// against it. Unlocking goes through the handler directly.
TEST_F(Controls, LockedOnlyTheLockButtonAnswers) {
    Loaded(ShortClip());
    driver->tap(CentreOf(*screen->lockButton));
    driver->settle();
    ASSERT_TRUE(screen->isLock());
    EXPECT_FALSE(screen->enableGesture());
    EXPECT_TRUE(screen->vistelHeaderView->isHidden()) << "locking hides the bars";
    EXPECT_FALSE(screen->lockButton->isHidden());
    EXPECT_TRUE(screen->lockButton->isSelected());
    const int64_t from = Position();
    // The same pan moves an unlocked five-minute movie by 75 s, so an unchanged position shows
    // that the lock stopped it.
    Pan({150, 160}, {16, 0}, 16);
    EXPECT_EQ(screen->panPopupViewController(), nullptr);
    driver->doubleTap(Middle());
    driver->advance(0.5);
    EXPECT_EQ(screen->movieMode(), 1);
    EXPECT_EQ(Position(), from);
    // A tap shows or hides the lock button alone.
    driver->tap(Middle());
    // Again the wait for a possible double tap; the settling after it lets the button's own
    // animation finish before its hidden flag is read.
    driver->advance(0.5);
    driver->settle();
    EXPECT_TRUE(screen->lockButton->isHidden());
    driver->tap(Middle());
    driver->advance(0.5);
    driver->settle();
    EXPECT_FALSE(screen->lockButton->isHidden());
    EXPECT_TRUE(screen->vistelHeaderView->isHidden());
    // Unlocked, the whole bars again.
    screen->onLockChanged();
    driver->settle();
    EXPECT_FALSE(screen->vistelHeaderView->isHidden());
    EXPECT_TRUE(screen->enableGesture());
}

// The same gestures change the mode in the full layout; here it must still be 1 after both.
TEST_F(Controls, InTheSmallWindowDoubleTapAndPinchAreInert) {
    Loaded(ShortClip(), true);
    driver->doubleTap(Middle());
    driver->advance(0.5);
    driver->pinch(Middle(), 40, 120);
    EXPECT_EQ(screen->movieMode(), 1);
}

// The two numbers are the fingers' distances at start and end. Their ratio decides: 60 to 120
// spreads and selects mode 2, 120 to 60 closes and goes back to mode 1.
TEST_F(Controls, PinchingOutFillsAndInFitsAgain) {
    Loaded(ShortClip());
    driver->pinch(Middle(), 60, 120);
    EXPECT_EQ(screen->movieMode(), 2);
    driver->pinch(Middle(), 120, 60);
    EXPECT_EQ(screen->movieMode(), 1);
}

// Runs on the driver's clock, so the limit is checked from both sides: still shown at 5.9 s and
// hidden at 6.1 s.
TEST_F(Controls, TheBarsHideSixSecondsAfterPlayUnlessPausedOrTouched) {
    Loaded(ShortClip());
    screen->play();
    driver->advance(5.9);
    EXPECT_FALSE(screen->controlHidden());
    driver->advance(0.2);
    EXPECT_TRUE(screen->controlHidden());

    // Shown by a tap, then paused: they stay.
    driver->tap(Middle());
    driver->advance(0.5);
    ASSERT_FALSE(screen->controlHidden());
    screen->pause();
    // Longer than the six seconds, so a timer left running from before the pause would have hidden
    // the bars by now.
    driver->advance(7);
    EXPECT_FALSE(screen->controlHidden());

    // A touch on a bar's button starts the count again.
    screen->play();
    driver->advance(4);
    // The tap comes 4 s into the count. At 5.8 s after it, 9.8 s after play, the bars are still
    // up, so the count began again; at 6.2 s after it they are gone.
    driver->tap(CentreOf(*screen->movieModeButton));
    driver->advance(5.8);
    EXPECT_FALSE(screen->controlHidden());
    driver->advance(0.4);
    EXPECT_TRUE(screen->controlHidden());
}

// The bars' buttons answer while the bars slide in (an animating view
// takes a touch only when its animation allows it).
TEST_F(Controls, ABarsButtonTappedWhileTheBarsSlideInActs) {
    // The full layout and the small window each have their own pause button. A pointer to member
    // lets one loop body read the right one from whichever screen is current.
    struct Case {
        bool small;
        std::shared_ptr<ui::Button> VistelPlayerViewController::*pause;
    };
    for (const Case& c : {Case{false, &VistelPlayerViewController::pauseButton},
                          Case{true, &VistelPlayerViewController::pauseButton_s}}) {
        SCOPED_TRACE(c.small ? "small window" : "full layout");
        Loaded(ShortClip(), c.small, false);
        ASSERT_TRUE(Wait([&] { return screen->vistelVideoView->glLayer()->shownFrames() >= 1; }));
        // Hidden with a zero duration and settled first, so that the slide below starts from fully
        // hidden bars.
        screen->setControlHidden(true, 0);
        driver->settle();
        // The tap is judged by the playing state, which must be true beforehand or the check after
        // it would prove nothing.
        ASSERT_TRUE(screen->isPlaying());
        screen->setControlHidden(false);
        driver->advance(0.1);  // a third of the way in
        // The centre is taken at this moment of the slide and the tap follows at once, with no
        // settling between, or the animation would be over.
        driver->tap(CentreOf(*((*screen).*c.pause)));
        driver->runPosted();
        EXPECT_FALSE(screen->isPlaying()) << "the pause button took the tap";
        CloseScreen();
    }
}

// The top bar's row (close button, title) lies under the status bar's band,
// which shows with the bars; the titles are drawn white on the dark bars.
TEST_F(Controls, TheTopBarsRowLiesUnderTheStatusBandAndItsTitleIsWhite) {
    Loaded(ShortClip(), false, false);
    // Two parts, a movie name and an episode name, give the labels real text for the check and the
    // snapshot.
    screen->updateMovieTitle(Value::array({Value("熊猫一家"), Value("第1集")}));
    screen->setControlHidden(false, 0);
    driver->settle();
    ASSERT_FALSE(ui::Application::shared().isStatusBarHidden()) << "the band shows with the bars";
    const float band = ui::Window::kStatusBarHeight;
    // The button and the label have different types, so both are cast to the common base to share
    // one list.
    for (ui::View* v : {static_cast<ui::View*>(screen->closeButton.get()), static_cast<ui::View*>(screen->vistelMovieTitle.get())}) {
        // Converted into the screen's view, the space in which the header's own frame is given, so
        // the edges can be compared directly.
        const ui::Rect r = v->convertRectToView(v->bounds(), &screen->view());
        EXPECT_GE(r.origin.y, band) << (v == screen->closeButton.get() ? "close button" : "title") << " clear of the band";
        EXPECT_LE(r.max_y(), screen->vistelHeaderView->frame().max_y()) << "within the bar";
    }
    for (VistelCoreTextLabel* title : {screen->vistelMovieTitle.get(), screen->vistelMovieTitle_s.get()})
        EXPECT_EQ(title->textColor(), ui::Color::white());
    Snapshot("player_top_bar");
}

// The large pause picture stays in the middle of the small window, clear of
// its bar's enlarge button.
TEST_F(Controls, InTheSmallWindowThePausePictureIsCentredClearOfTheEnlargeButton) {
    // The tap at the end enlarges the window and may turn the phone. Device and orientation are
    // shared by the process, so they are put back even if an assertion ends the test early.
    AtStop([] {
        ui::Device::currentDevice().reset();
        ui::resetInterfaceOrientation();
    });
    Loaded(ShortClip(), true);
    // The size a small window has in its host. The picture's frame is in this view's space, so the
    // origin of 20 does not enter the expected value: (320 - 80) / 2 = 120 and (180 - 80) / 2 =
    // 50.
    screen->view().setFrame(ui::Rect(0, 20, 320, 180));
    screen->setControlHidden(false, 0);
    driver->settle();
    ASSERT_FALSE(screen->pauseImageView->isHidden());
    const ui::Rect picture = screen->pauseImageView->frame();
    EXPECT_EQ(picture, (ui::Rect{120, 50, 80, 80}));
    ui::View& enlarge = *screen->enlargeButton_s;
    // Converted into the same space as the picture's frame; an intersection of rectangles from
    // different spaces would mean nothing.
    const ui::Rect button = enlarge.convertRectToView(enlarge.bounds(), &screen->view());
    EXPECT_TRUE(ui::intersect_rect(picture, button).is_empty()) << "the picture lies over the enlarge button";
    Snapshot("player_small_paused");
    // The enlarge button it covered takes its tap again.
    driver->tap(CentreOf(enlarge));
    driver->runPosted();
    EXPECT_TRUE(screen->isInFullMode());
}

// Two shapes are used because they are limited by different sides of the 480 x 320 screen: the
// wide one fits by its width, the squarer one by its height.
TEST_F(Controls, TheVideoViewsSizeByModeAndPicture) {
    struct Case {
        std::string size;
        ui::Size fit, filled;
    };
    // For 192 x 108, fitting gives 480 x 270, and filling gives 320 x 16 / 9 = 568.9, rounded to
    // 569. For 64 x 48, fitting gives 320 x 4 / 3 = 426.7, rounded to 427, and filling gives 480 x
    // 360. Filling runs past the screen on one side and keeps the picture's shape.
    const Case cases[] = {{"192x108", {480, 270}, {569, 320}}, {"64x48", {427, 320}, {480, 360}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Loaded(MakeClip("size_" + c.size + ".mkv", c.size, 1, 5));
        EXPECT_EQ(screen->vistelVideoView->bounds().size, c.fit);
        EXPECT_EQ(screen->vistelVideoView->center(), (ui::Point{240, 160}));
        // Calls the handler directly, as the gesture itself is covered elsewhere; it switches from
        // fitting to filling.
        screen->handleDoubleTap();
        EXPECT_EQ(screen->vistelVideoView->bounds().size, c.filled);
        CloseScreen();
    }
    // No picture size: the whole area.
    Make(false, harness::temp_dir() + "/no_such_clip.mkv");
    Show();
    ASSERT_TRUE(Wait([&] { return screen->isOpenMovieFailedAlertViewShow(); }));
    // The load has failed, so the size is asked for explicitly. With no picture to divide by, the
    // layout must fall back to the area.
    screen->setVistelVideoViewSize();
    EXPECT_EQ(screen->vistelVideoView->bounds().size, (ui::Size{480, 320}));
}

TEST_F(Controls, TheLevelButtonAndItsPicker) {
    Loaded(ShortClip());
    const int level = screen->playerAdapter()->perform("getCurrentDisplayLevel:").value.int_value();
    // Levels count from 1 and titles from 0. The clamp gives a level outside 1 to 4 the nearest
    // title: level 0 shows the first, level 5 the last.
    EXPECT_EQ(*screen->movieLevelButton->titleForState(ui::ControlStateNormal),
              VistelVideoTypeViewController::buttonTitles()[size_t(std::clamp(level - 1, 0, 3))]);
    screen->rspPlayType(Value(1));
    screen->updateMovieLevelButton();
    EXPECT_EQ(screen->movieLevelButton->titleForState(ui::ControlStateNormal)->utf8(), "标清") << "during an ad";
    // Ends the ad state before the picker is opened, so that the picker works on the movie.
    screen->rspPlayType(Value(0));

    screen->switchMovieType(screen->movieLevelButton.get());
    ASSERT_NE(screen->videoTypeViewController(), nullptr);
    EXPECT_EQ(screen->videoTypeViewController()->levelButtonFrame(), screen->movieLevelButton->frame());
    driver->settle();
    // The rows shown stand right over the button that opened them.
    ui::View* rows = nullptr;
    // The picker has one content view for each level, and which of them is shown depends on the
    // movie. The loop takes the visible one instead of assuming its number.
    for (int n = 1; n <= VistelVideoTypeViewController::kLevels; ++n)
        if (ui::View* c = screen->videoTypeViewController()->contentView(n); c && !c->isHidden()) rows = c;
    ASSERT_NE(rows, nullptr);
    // Button and rows have different parents, so both rectangles are brought into the window's
    // space before they are compared.
    const ui::Rect button = screen->movieLevelButton->convertRectToView(screen->movieLevelButton->bounds(), nullptr);
    const ui::Rect shown = rows->convertRectToView(rows->bounds(), nullptr);
    EXPECT_NEAR(shown.mid_x(), button.mid_x(), 1) << "centred over the button";
    EXPECT_LE(shown.max_y(), button.min_y());
    EXPECT_LT(button.min_y() - shown.max_y(), 40) << "not floating away from it";
    Snapshot("player_level_picker");
    // Level 4 chosen: the switch begins with its text.
    screen->tableViewSelectRow(*screen->videoTypeViewController(), 4);
    EXPECT_EQ(screen->videoTypeViewController(), nullptr);
    EXPECT_TRUE(screen->controlHidden());
    ASSERT_NE(screen->bufferActivityIndicatorView(), nullptr);
    EXPECT_NE(screen->bufferActivityIndicatorView()->getTitle().utf8().find("切换至超清"), std::string::npos);
    EXPECT_FALSE(screen->isScrubberRunning());
}

TEST_F(Controls, VolumeImagesMuteAndTheStateIndicators) {
    Loaded(ShortClip());
    struct Case {
        float volume;
        const char* image;
        bool muteShown;
    };
    // The values lie on both sides of the limits: 0.6 still has the louder picture and 0.59 the
    // lower one, which holds down to 0.01. Only an exact 0 gives the muted picture and its
    // indicator.
    const Case cases[] = {{0.6f, "volume_wnd_btn_2_normal", false}, {0.59f, "volume_wnd_btn_1_normal", false},
                          {0.01f, "volume_wnd_btn_1_normal", false}, {0, "volume_wnd_btn_0_normal", true}};
    for (const Case& c : cases) {
        // Passing the current volume less the wanted one lands on the wanted one, as the argument
        // is subtracted: from 1.0 to 0.6 it is 0.4.
        screen->doChangeVolume(screen->currentVolume() - c.volume);
        EXPECT_TRUE(SameImage(screen->muteVolumeButton->imageForState(ui::ControlStateNormal), vistel_bundleImage(c.image)))
            << c.volume;
        EXPECT_EQ(screen->muteImageView->isHidden(), !c.muteShown) << c.volume;
    }
    // Muted and paused: both indicators in the toolbar, from the tablet's right edge.
    EXPECT_EQ(screen->stateToolbar->frame().size.width, 142);
    EXPECT_EQ(screen->stateToolbar->frame().origin.x, 882);
    EXPECT_EQ(screen->stateToolbar->subviews().size(), 2u);

    // From 0, subtracting -0.8 gives 0.8, a value other than full, so that the restoring below
    // cannot be mistaken for a reset to the maximum.
    screen->doChangeVolume(-0.8f);
    ASSERT_FLOAT_EQ(screen->currentVolume(), 0.8f);
    screen->mute();
    EXPECT_FLOAT_EQ(screen->currentVolume(), 0.0f);
    EXPECT_FALSE(screen->muteImageView->isHidden());
    EXPECT_EQ(screen->percentVolumeLabel->text().utf8(), "0%");
    driver->settle();
    Snapshot("player_muted");
    // The same call mutes and unmutes. The volume from before the mute has to be remembered, since
    // the current one is 0 by then.
    screen->mute();
    EXPECT_FLOAT_EQ(screen->currentVolume(), 0.8f);
    EXPECT_EQ(screen->vistelVolumeSliderH->value(), 80);

    // The system volume's notice moves the screen's volume along.
    fnd::NotificationCenter::default_center().post(VistelPlayerViewController::kSystemVolumeNotification, nullptr,
                                                   Value::dictionary({{VistelPlayerViewController::kSystemVolumeKey, Value(0.3)}}));
    // The notice carries a fraction, while the horizontal slider counts in percent: 0.3 becomes
    // 30.
    EXPECT_NEAR(screen->currentVolume(), 0.3f, 1e-6);
    EXPECT_EQ(screen->vistelVolumeSliderH->value(), 30);
}

TEST_F(Controls, TheScrubberTicksStopsWhileDraggedAndTheLabels) {
    // The fraction is cut and not rounded: 3725.9 s is 1 h, 2 min and 5 s, although 5.9 is nearer
    // to 6.
    EXPECT_EQ(VistelPlayerViewController::_formatTime(3725.9), "01:02:05");
    Loaded(ShortClip());
    EXPECT_EQ(screen->timeLabel->text().utf8(), "00:05:00") << "the phone shows the total";
    ASSERT_TRUE(screen->isScrubberRunning());
    screen->setControlHidden(false, 0);
    // The drag is played through the slider's delegate calls, began, changed and ended, in the
    // order a finger would cause them.
    screen->vistelSliderTouchesBegan(*screen->vistelProgressSlider);
    EXPECT_FALSE(screen->isScrubberRunning());
    screen->vistelSliderValueChanged(*screen->vistelProgressSlider, 42);
    ASSERT_TRUE(Wait([&] { return Position() == 42; }));
    // Puts the slider at a value the engine is not at. A tick would set it back to 42, so a 7 that
    // survives 1.5 s shows that the timer is stopped.
    screen->vistelProgressSlider->setValue(7);
    driver->advance(1.5);
    EXPECT_EQ(screen->vistelProgressSlider->value(), 7) << "no tick while dragged";
    screen->vistelSliderTouchesEnded(*screen->vistelProgressSlider);
    EXPECT_TRUE(screen->isScrubberRunning());
    // No time passes between the end of the drag and this check, so the restarted timer must have
    // updated the slider by itself first.
    EXPECT_EQ(screen->vistelProgressSlider->value(), 42) << "fired at once";
    EXPECT_EQ(screen->speedLabel->text().utf8(), "00:00:42") << "and the elapsed time";
}

TEST_F(Controls, TheLoadingIndicatorsTexts) {
    Loaded(ShortClip());
    struct Case {
        std::string given, shown;
    };
    // Three kinds of text: an empty one gets the default, a percentage gets the buffering words
    // after it, and other text is shown as it is.
    const Case cases[] = {{"", "视频加载中"}, {"00%", "00% 正在缓冲"}, {"切换至高清", "切换至高清"}};
    for (const Case& c : cases) {
        // The cases follow each other without hiding the indicator, so a new text must also
        // replace the one on show.
        screen->showActivityView(c.given);
        ASSERT_NE(screen->bufferActivityIndicatorView(), nullptr);
        EXPECT_EQ(screen->bufferActivityIndicatorView()->getTitle().utf8(), c.shown);
        EXPECT_EQ(screen->bufferActivityIndicatorView()->center(), (ui::Point{240, 160}));
    }
    screen->showActivityView("");
    driver->settle();
    Snapshot("player_loading");
    screen->hideActivityView();
    EXPECT_EQ(screen->bufferActivityIndicatorView(), nullptr);
}

TEST_F(Controls, APanMidwayShowsThePopup) {
    Loaded(LongClip());
    // The moves are written out here instead of using Pan, because Pan lifts the finger and the
    // snapshot is to show the gesture while it is still going on.
    ui::TouchSet finger = driver->touchDown({{150, 160}});
    ui::Point at{150, 160};
    for (int i = 0; i < 8; ++i) {
        driver->advance(0.05);
        at.x += 16;
        driver->touchMove(finger, {at});
    }
    ASSERT_NE(screen->panPopupViewController(), nullptr);
    driver->settle(0.5);
    Snapshot("player_pan_seek");
    driver->touchUp(finger);
}

TEST_F(Controls, TheDownloadEntrySitsLeftOfTheEpisodeEntryUnlessItIsAlone) {
    Loaded(ShortClip());
    // Taken once, before the cases, as the fixed point that the download view's position is
    // measured from.
    const float episodeX = screen->episodeView->frame().origin.x;
    struct Case {
        bool episodeHidden, downloadHidden, ad;
        float shift;  // the download view's x against the episode view's
        bool episodeShown, downloadShown;
    };
    // The download entry takes the episode entry's place only when it is the one entry shown, as
    // in the first case. In the others it stays 71 points to the left, hidden or not. The last
    // case has the same flags as the first, but the ad hides both entries and the shift stays.
    const Case cases[] = {
        {true, false, false, 0, false, true},
        {false, false, false, -71, true, true},
        {false, true, false, -71, true, false},
        {true, true, false, -71, false, false},
        {true, false, true, -71, false, false},  // an ad hides both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.episodeHidden) + std::to_string(c.downloadHidden) + std::to_string(c.ad));
        // The ad state is set before the buttons are laid out, because the layout reads it.
        screen->rspPlayType(Value(c.ad ? 1 : 0));
        screen->setButtonHiddenOfEpisode(c.episodeHidden, c.downloadHidden);
        EXPECT_EQ(screen->downloadView->frame().origin.x, episodeX + c.shift);
        EXPECT_EQ(screen->downloadView->frame().origin.y, screen->episodeView->frame().origin.y);
        EXPECT_EQ(!screen->episodeButton->isHidden(), c.episodeShown);
        EXPECT_EQ(!screen->episodeArrow->isHidden(), c.episodeShown);
        EXPECT_EQ(!screen->downloadButton->isHidden(), c.downloadShown);
    }
    screen->rspPlayType(Value(0));

    // The download button takes touches only for a movie that may be downloaded.
    screen->setCanBeDownload(0x100);  // the low byte counts
    screen->setButtonHiddenOfEpisode(false, false);
    EXPECT_FALSE(screen->downloadButton->isEnabled());
    // 0x100 above has a low byte of 0 and means no, 1 means yes. The flag alone does not change
    // the button; the call after it applies it.
    screen->setCanBeDownload(1);
    screen->setButtonHiddenOfEpisode(false, false);
    EXPECT_TRUE(screen->downloadButton->isEnabled());
    // The side panel's display type 3 leaves the download arrow alone.
    screen->setDisplayType(3);
    screen->setButtonHiddenOfEpisode(false, true);
    EXPECT_TRUE(screen->downloadButton->isHidden());
    EXPECT_FALSE(screen->downloadArrow->isHidden());
    screen->setDisplayType(0);

    // Selected entries show the selected arrow until the bars hide.
    screen->setEpisodeButtonSelected(true);
    screen->setDownloadButtonSelected(true);
    EXPECT_TRUE(screen->episodeButton->isSelected());
    EXPECT_TRUE(SameImage(screen->episodeArrow->image(), vistel_bundleImage("icon_function_more_selected")));
    // Hiding the bars clears the selection of both entries, so they come back unselected when the
    // bars are next shown.
    screen->setControlHidden(true);
    EXPECT_FALSE(screen->episodeButton->isSelected());
    EXPECT_FALSE(screen->downloadButton->isSelected());
    EXPECT_TRUE(SameImage(screen->downloadArrow->image(), vistel_bundleImage("icon_function_more_normal")));
}

TEST_F(Controls, WithoutTheProfileGroupTheSoundGroupTakesItsPlaceAndThePanelNarrows) {
    Loaded(ShortClip());
    // The group's frame can be read although the group is hidden; it is the place the sound group
    // should have moved to.
    const ui::Rect profile = screen->profileButtonContainer->frame();
    // A local file (as loaded): no profile group, the panel 65 points narrower and still centred.
    EXPECT_TRUE(screen->profileButtonContainer->isHidden());
    EXPECT_EQ(screen->soundButtonContainer->frame(), profile);
    // Centred on 480: (480 - 210) / 2 = 135. With the 65 points of the group added the width is
    // 275 and the origin (480 - 275) / 2 = 102.5.
    EXPECT_EQ(screen->controlPanel->frame(), (ui::Rect{135, 24, 210, 50}));
    EXPECT_TRUE(screen->movieLevelButton->isHidden());
    // An online movie: the profile group with the definition button, the sound group after it.
    screen->setMovieType(0);
    screen->setButtonsHide();
    EXPECT_FALSE(screen->profileButtonContainer->isHidden());
    EXPECT_FALSE(screen->movieLevelButton->isHidden());
    EXPECT_EQ(screen->soundButtonContainer->frame(), (ui::Rect{210, 0, 65, 50}));
    EXPECT_EQ(screen->controlPanel->frame(), (ui::Rect{102.5f, 24, 275, 50}));
    // The panel's buttons answer where they are shown.
    EXPECT_TRUE(screen->controlPanel->bounds().contains(
        screen->volumeButton->convertPointToView(ui::Point{22, 22}, screen->controlPanel.get())));
}

TEST_F(Controls, ThePopUpVolumeKeepsWholePercents) {
    Loaded(ShortClip());
    driver->settle();  // the bars that came up with the load are in place
    ASSERT_TRUE(screen->volumeSlider->isHidden());
    driver->tap(CentreOf(*screen->volumeButton));
    driver->settle();
    ASSERT_FALSE(screen->volumeSlider->isHidden());
    // Over its button.
    const ui::Rect popup = screen->volumeSlider->convertRectToView(screen->volumeSlider->bounds(), nullptr);
    // The popup and the button are compared in the window's space, where the popup's lower edge
    // must lie at or above the button's middle.
    const ui::Point button = CentreOf(*screen->volumeButton);
    EXPECT_NEAR(popup.mid_x(), button.x, 0.5);
    EXPECT_LE(popup.origin.y + popup.size.height, button.y);
    ui::Slider* slider = nullptr;
    // The slider is found by its type among the popup's children, since the popup offers no access
    // to it here.
    for (const auto& sub : screen->volumeSlider->subviews())
        if (auto* s = dynamic_cast<ui::Slider*>(sub.get())) slider = s;
    ASSERT_NE(slider, nullptr);
    EXPECT_FLOAT_EQ(slider->value(), screen->currentVolume());
    Snapshot("player_volume_popup");

    struct Case {
        float given, kept;
        bool muteShown;
    };
    // Values are rounded to the nearest hundredth: 0.456 becomes 0.46, and 0.004 becomes exactly
    // 0, which then counts as muted.
    const Case cases[] = {{0.456f, 0.46f, false}, {0.004f, 0.0f, true}, {1.0f, 1.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        slider->setValue(c.given);
        // The event is sent by hand, as a finger's drag would cause it; it is what makes the
        // screen read the slider.
        slider->sendActionsForControlEvents(ui::ControlEventValueChanged);
        EXPECT_FLOAT_EQ(screen->currentVolume(), c.kept);
        EXPECT_FLOAT_EQ(slider->value(), c.kept) << "set back";
        // The volume has to reach the player too, not just the screen's own value. Its number
        // arrives as a double, hence the tolerance.
        EXPECT_NEAR(screen->playerAdapter()->perform("getPlayerVolume:").value.double_value(), c.kept, 1e-6);
        EXPECT_EQ(screen->muteImageView->isHidden(), !c.muteShown);
        if (c.kept == 0) EXPECT_EQ(screen->stateToolbar->subviews().size(), 2u) << "mute and pause";
    }
    // A step shows on the other sliders: the small window's cuts the volume to a whole number.
    screen->decreaseVolume();
    EXPECT_EQ(screen->vistelVolumeSliderH->value(), 90);
    EXPECT_EQ(screen->vistelVolumeSlider->value(), 0);
    screen->increaseVolume();
    EXPECT_EQ(screen->vistelVolumeSlider->value(), 1);
    // Its button closes it; so does hiding the bars.
    driver->tap(CentreOf(*screen->volumeButton));
    EXPECT_TRUE(screen->volumeSlider->isHidden());
    // Opened again through the handler, so that the second way of closing starts from an open
    // popup.
    screen->onVolumeButtonClick();
    ASSERT_FALSE(screen->volumeSlider->isHidden());
    screen->setControlHidden(true);
    EXPECT_TRUE(screen->volumeSlider->isHidden());
    screen->doChangeVolume(0.2f);  // 0.8: the player's volume outlives the screen
}

TEST_F(Controls, ThePromptAreaFadesOverASecondThenHides) {
    Loaded(ShortClip());
    ui::View& hub = *screen->vistelHubPromptView;
    const int tags[] = {VistelPlayerViewController::kHubDownloadTag, VistelPlayerViewController::kHubFavouredTag,
                        VistelPlayerViewController::kHubUnfavouredTag};
    // The prompts are hidden by default, so the test puts hub and marks in the shown, opaque state
    // that the fade is to start from.
    hub.setHidden(false);
    for (int tag : tags) {
        ASSERT_NE(hub.viewWithTag(tag), nullptr) << tag;
        hub.viewWithTag(tag)->setHidden(false);
        hub.viewWithTag(tag)->setAlpha(1);
    }
    ASSERT_NE(hub.viewWithTag(VistelPlayerViewController::kHubDownloadLabelTag), nullptr);
    // As the prompts schedule it.
    fnd::RunLoop::main()->perform_after(screen, VistelPlayerViewController::kHubAutoHide, Value(), 3.0);
    // Three seconds of delay and 0.9 of the one-second fade. The alpha reads 0 already, as an
    // animated property holds its final value from the start, and the hub is hidden only when the
    // animation has ended.
    driver->advance(3.0 + 0.9);
    EXPECT_FALSE(hub.isHidden()) << "still fading";
    for (int tag : tags) EXPECT_FLOAT_EQ(hub.viewWithTag(tag)->alpha(), 0) << tag;
    // Now 4.1 s in all, just past the end of the fade at 4.0 s.
    driver->advance(0.2);
    EXPECT_TRUE(hub.isHidden());
    for (int tag : tags) EXPECT_TRUE(hub.viewWithTag(tag)->isHidden()) << tag;
}

// The skip stays in force after it has been used: the tick sends a position before the header's
// end forward again, while one beyond it is left alone.
TEST_F(Controls, AfterTheHeaderSkipASeekBackIntoTheHeaderIsUndoneByTheNextTick) {
    Loaded(ShortClip());
    // Written straight into the live movie info the screen reads, since the clip itself has no
    // header; it ends at 30 s.
    screen->playerAdapter()->playerControl()->GetMovieInfo()->trailerTime = 30;
    screen->setControlHidden(false, 0);
    // One second lets the tick run, and it is the tick that compares the position with the
    // header's end and shows the button.
    driver->advance(1.0);
    EXPECT_FALSE(screen->skipHeaderButton->isHidden()) << "before the header's end";
    screen->doSkipHeader();
    EXPECT_TRUE(screen->skipHeaderButton->isHidden());
    ASSERT_TRUE(Wait([&] { return Position() == 30; }));
    screen->vistelSliderValueChanged(*screen->vistelProgressSlider, 10);
    // The seek to 10 must have arrived before the clock moves on. Otherwise the 30 waited for
    // below could be the old position.
    ASSERT_TRUE(Wait([&] { return Position() == 10; }));
    driver->advance(1.0);
    EXPECT_TRUE(Wait([&] { return Position() == 30; })) << Position();
    // Past the header a seek stays.
    screen->vistelSliderValueChanged(*screen->vistelProgressSlider, 100);
    ASSERT_TRUE(Wait([&] { return Position() == 100; }));
    // Gives the tick the same chance to move the position as before.
    driver->advance(1.0);
    EXPECT_EQ(Position(), 100);
}

// The adapter reports the next part of the movie (a second clip) and no
// previous one: only next acts, and plays that part.
TEST_F(Controls, PreviousAndNextActOnlyWhenTheAdapterReportsThatEpisode) {
    // 20 s against the first clip's 300 s: the duration alone tells which part is loaded.
    const std::string second = MakeClip("second_part.mkv", "160x90", 1, 20);
    ASSERT_FALSE(second.empty());
    Loaded(ShortClip());
    // A reference to the adapter's own info, so the changes below take effect at once and
    // partIndex can be watched as the screen moves on.
    _PlayerMovieInfo& info = *screen->playerAdapter()->playerControl()->GetMovieInfo();
    info.playType = PLAY_TYPE_VOD_LOCAL;
    info.prevLocalId = 0;
    info.nextLocalId = 0;
    info.partUrls.push_back({{2, second}});
    // The argument names the direction, true for next and false for previous. The call sets that
    // button's enabled state and returns whether there is such an episode.
    EXPECT_TRUE(screen->setPreviousNextAdvanceButton(true));
    EXPECT_FALSE(screen->setPreviousNextAdvanceButton(false));
    EXPECT_TRUE(screen->nextEpisodeButton->isEnabled());
    EXPECT_FALSE(screen->previousEpisodeButton->isEnabled());

    // The value is kept to show that a previous item that does not exist leaves the engine as it
    // was, along with the part index and the duration.
    const int engine = Engine();
    screen->advanceToPreviousItem();
    driver->runPosted();
    EXPECT_EQ(Engine(), engine);
    EXPECT_EQ(info.partIndex, 0u);
    EXPECT_EQ(screen->duration(), 300);

    screen->advanceToNextItem();
    // The step shows the playing state's button at once, before the new part has loaded.
    EXPECT_FALSE(screen->pauseButton->isHidden());
    EXPECT_EQ(info.partIndex, 1u);
    ASSERT_TRUE(Wait([&] { return screen->duration() == 20; })) << screen->duration();
    EXPECT_TRUE(screen->isLoadFileSuccess());
    // Now the first part is the previous one and none follows.
    EXPECT_TRUE(screen->previousEpisodeButton->isEnabled());
    EXPECT_FALSE(screen->nextEpisodeButton->isEnabled());
}

// Ad pages over a loopback ad service: the page asked for while paused, and
// the page of a tapped ad.
class AdPages : public Controls {
protected:
    // The order matters: the server gets its port on start, and the settings can be written only
    // after the engine is initialised, so the ad host's address comes last.
    void SetUp() override {
        Controls::SetUp();
        // A loopback interface and a second one that is up make the network count as reachable,
        // whatever the machine running the test is connected to.
        network->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
        QNReachability::useInterfaceSource(network);
        AtStop([] { QNReachability::useInterfaceSource(nullptr); });
        // Every request is answered with a page that repeats its path. The length is computed from
        // the body, so the browser knows where the reply ends.
        server.set_handler([](const test_support::SeenRequest& r, test_support::ScriptedReply* reply) {
            const std::string body = "<html><body><p>ad " + r.path + "</p></body></html>";
            reply->bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body;
            return true;
        });
        ASSERT_TRUE(server.start());
        engineDir = test_support::make_temp_dir("player_ads_engine");
        ASSERT_EQ(dxe_init(engineDir.c_str(), uint32_t(engineDir.size())), 0);
        // The directory is captured by value, so the clean-up does not depend on the member. The
        // engine is shut down before its directory is removed.
        AtStop([dir = engineDir] {
            dxe_uninit();
            test_support::remove_tree(dir);
        });
        ASSERT_EQ(dxe_settings_set_str(ADS_AD_LIST_HOST_KEY, ("127.0.0.1:" + std::to_string(server.port())).c_str()), 0);
    }
    // Shared with the reachability code, so a test can change the interfaces later by calling set
    // on the same object.
    std::shared_ptr<fnd::ScriptedInterfaces> network = std::make_shared<fnd::ScriptedInterfaces>();
    test_support::FaultServer server;
    std::string engineDir;
};

TEST_F(AdPages, ThePauseTimePageOnlyForAnOnlineMovieWithTheNetworkUpAndNoAd) {
    struct Case {
        const char* what;
        unsigned type;
        bool networkUp, skipAds, ad;
        bool page;
    };
    // The first case meets all conditions; each of the others breaks exactly one of them, so a
    // page that appears there points to the condition that was missed.
    const Case cases[] = {
        {"an online movie", 0, true, false, false, true},
        {"a local file", 2, true, false, false, false},
        {"no network", 0, false, false, false, false},
        {"ads skipped", 0, true, true, false, false},
        {"an ad playing", 0, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the loopback interface is left, and that does not count as a network.
        if (!c.networkUp) network->set({{"lo", "127.0.0.1", true, true}});
        Loaded(ShortClip());
        screen->setMovieType(c.type);
        // Setting 3 turns the ads off.
        if (c.skipAds) screen->doConfigureSettings(3, true);
        if (c.ad) screen->rspPlayType(Value(1));
        // The server lives through all the cases, so requests are counted from here and not from
        // zero.
        const size_t asked = server.request_count();
        screen->addAdsPauseViewController();
        ASSERT_EQ(screen->adsPauseViewController() != nullptr, c.page);
        if (c.page) {
            auto page = screen->adsPauseViewController();
            EXPECT_EQ(page->view().superview().get(), &screen->view());
            // The two values come from the adapter and are URL-encoded, as they are put into a
            // query; the server must see exactly this path.
            const Value params = screen->playerAdapter()->perform("getPauseAdsParams:").value;
            const std::string query = "/adlistrequest?positionid=1649&ipadpause=1&pid=" +
                                      qn_urlEncodedString(params.at(0).text()) +
                                      "&movieid=" + qn_urlEncodedString(params.at(1).text());
            EXPECT_EQ(page->url(), server.url(query));
            // The page loads on its own time, so it is given a longer limit before the number of
            // requests is checked.
            ASSERT_TRUE(Wait([&] { return page->pageCount() == 1; }, 30));
            ASSERT_EQ(server.request_count(), asked + 1);
            EXPECT_EQ(server.requests().back().path, query);
            // The pause button takes it away.
            screen->pause();
            EXPECT_EQ(screen->adsPauseViewController(), nullptr);
            EXPECT_EQ(page->view().superview(), nullptr);
        } else {
            // No page must also mean no request: the ad service is not asked first and its answer
            // dropped.
            EXPECT_EQ(server.request_count(), asked);
        }
        // Undoes what the case may have changed, the ad state, setting 3 and the interfaces, so
        // that the next one starts from the same conditions.
        screen->rspPlayType(Value(0));
        screen->doConfigureSettings(3, false);
        CloseScreen();
        network->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
    }
}

// The tap pauses the ad whatever the link is. The link then decides the rest: a web address opens
// a page and leaves the bars alone, any other one lets the tap toggle the bars as usual.
TEST_F(AdPages, ATappedAdOpensItsPageOnlyForAWebLink) {
    Loaded(ShortClip(), false, false);
    ASSERT_TRUE(Wait([&] { return screen->vistelVideoView->glLayer()->shownFrames() >= 3; }));
    driver->settle();
    _PlayerMovieInfo& info = *screen->playerAdapter()->playerControl()->GetMovieInfo();
    // The movie plays as an ad would.
    screen->rspPlayType(Value(1));
    // Reports a successful start, after which the screen treats the clip as a playing ad.
    screen->rspPlayResult(Value(0));
    ASSERT_TRUE(screen->isPlaying());
    struct Case {
        std::string link;
        bool opened;
    };
    const Case cases[] = {{"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {server.url("/landing"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        info.adLinkKind = 1;
        info.adLinkUrl = c.link;
        // The bars' state differs from case to case, because the earlier ones toggle them, so it
        // is read anew each time.
        const bool hidden = screen->controlHidden();
        driver->tap(Middle());
        driver->advance(0.5);
        EXPECT_FALSE(screen->isPlaying()) << "the ad pauses";
        ASSERT_EQ(screen->adsViewController() != nullptr, c.opened);
        if (!c.opened) {
            EXPECT_NE(screen->controlHidden(), hidden) << "the tap toggles the bars";
            // The tap paused the ad and there is no page whose closing would resume it, so it is
            // started again for the next case.
            screen->doPlay();
            continue;
        }
        EXPECT_EQ(screen->controlHidden(), hidden) << "no toggle";
        auto page = screen->adsViewController();
        EXPECT_EQ(page->url(), c.link);
        EXPECT_EQ(page->view().superview().get(), &screen->view());
        // The request count is part of the condition because a browser that has not begun to load
        // is not loading either; without it the wait could end too early.
        ASSERT_TRUE(Wait([&] { return server.request_count() > 0 && page->browser() && !page->browser()->isLoading(); }, 30));
        EXPECT_EQ(server.requests().back().path, "/landing");
        // Closed: the page goes and the ad plays on.
        page->onCloseBtnClick();
        EXPECT_EQ(screen->adsViewController(), nullptr);
        EXPECT_EQ(page->view().superview(), nullptr);
        EXPECT_TRUE(screen->isPlaying());
    }
    screen->rspPlayType(Value(0));
}

}  // namespace
