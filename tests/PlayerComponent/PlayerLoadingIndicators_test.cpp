// The player's loading indicators on the driver's clock: the frame of one
// made without one, the time-out (none, once, re-armed by a second start),
// frozen touches, the side-by-side pair's places, the loading view made
// from a GIF file or, without one, a white spinner.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PlayerComponent/VistelActivityIndicatorView.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "PlayerComponent/Controller/NSBundle+Extension.h"
#include "host/foundation/resources.h"
#include "host/ui/control.h"
#include "host/ui/controls.h"
#include "host/ui/driver.h"
#include "host/ui/renderer.h"
#include "host/ui/text.h"
#include "support/checked_snapshot.h"

namespace {

using ui::Rect;

// Hears the player's indicators only, as a player page does.
class TimeoutListener : public QNActivityIndicatorDelegate {
public:
    // Samples hasPendingTimeout() inside the callback, since a look after it returns could not
    // tell whether the timer was dropped before or after the delegate heard. The downcast holds
    // because the listener is handed only to VistelActivityIndicatorView objects here.
    void activityIndicatorLoadingTimeout(ui::View& indicator, double timeout) override {
        heard.push_back(timeout);
        pendingWhenTold = static_cast<VistelActivityIndicatorView&>(indicator).hasPendingTimeout();
    }
    std::vector<double> heard;
    // Starts true so that the later EXPECT_FALSE passes only if the callback really ran and found
    // no timer pending.
    bool pendingWhenTold = true;
};

// Counts the taps of a button.
class Taps : public fnd::Subclass<Taps> {
public:
    // The button reaches its target by operation name, so "tapped:" has to be registered here
    // under the same spelling that the test passes to addTarget.
    static const fnd::Class& class_info() {
        static const fnd::Class cls =
            fnd::Class::make<Taps>("IndicatorTestTaps", [](auto& ops) { ops.def("tapped:", [](Taps& t) { ++t.count; }); });
        return cls;
    }
    int count = 0;
};

struct IndicatorFixture {
    ui::Driver driver;
    std::shared_ptr<TimeoutListener> listener = std::make_shared<TimeoutListener>();
    // The main bundle is set when the fixture is built. Each test therefore makes its fixture
    // first, before an indicator or gifPath() looks for a resource.
    IndicatorFixture() { fnd::ResourceBundle::set_main(QN_RESOURCES_DIR); }
    std::string gifPath() const { return myResourcesBundle()->path_for("loading_ani_gray", "gif"); }
};

TEST(PlayerLoadingIndicator, AnEmptyFrameGives110By111WithBackgroundAndLabelOverIt) {
    IndicatorFixture f;
    auto indicator = VistelActivityIndicatorView::make();
    EXPECT_EQ(Rect(0, 0, 110, 111), indicator->frame());
    EXPECT_EQ(Rect(0, 0, 110, 111), indicator->backgroundImageView().frame());
    EXPECT_EQ(Rect(0, 0, 110, 111), indicator->progressLabel().frame());
    EXPECT_EQ(ui::TextAlignment::center, indicator->progressLabel().textAlignment());
    EXPECT_EQ(1, indicator->style());
    EXPECT_TRUE(indicator->transitionEnabled());
    EXPECT_EQ(0, indicator->timeout());
    EXPECT_FALSE(indicator->loadingView());
    // A frame away from the origin keeps the background over the indicator itself.
    auto placed = VistelActivityIndicatorView::make(Rect(40, 50, 200, 40));
    // The background lives in the indicator's own coordinates: of (40, 50, 200, 40) only the size
    // carries over, and the origin becomes (0, 0).
    EXPECT_EQ(Rect(0, 0, 200, 40), placed->backgroundImageView().frame());
}

TEST(PlayerLoadingIndicator, TimeOutOnTheClock) {
    struct Case {
        const char* name;
        double timeout;
        bool restartAt3;
        // Both looks count from the first start, also in the case that starts again at 3 s. They
        // stand 0.1 s either side of the expected time-out, or well apart when none is due.
        double firstLook, secondLook;  // seconds after the first start
        bool shownAtFirst;
        std::vector<double> heard;
    };
    // In the last case the first start's timer would end at 5 s and the second's at 3 + 5 = 8 s.
    // Looks at 7.9 and 8.1 find one report only if the second start cancelled the first timer.
    const Case cases[] = {
        {"0: no timer, it stays until stop", 0, false, 20, 40, true, {}},
        {"5: gone and told 5.0 after five seconds", 5, false, 4.9, 5.1, true, {5.0}},
        {"a second start leaves only its own timer", 5, true, 7.9, 8.1, true, {5.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IndicatorFixture f;
        auto indicator = VistelActivityIndicatorView::make(Rect(), f.listener, c.timeout);
        f.driver.window().addSubview(indicator);
        indicator->start();
        if (c.restartAt3) {
            f.driver.advance(3);
            indicator->start();
            // The clock already stands at 3, so only the rest is added: 7.9 - 3 = 4.9 seconds.
            f.driver.advance(c.firstLook - 3);
        } else {
            f.driver.advance(c.firstLook);
        }
        EXPECT_EQ(c.shownAtFirst, indicator->superview() != nullptr);
        EXPECT_TRUE(f.listener->heard.empty());
        f.driver.advance(c.secondLook - c.firstLook);
        EXPECT_EQ(c.heard, f.listener->heard);
        if (!c.heard.empty()) {
            EXPECT_FALSE(f.listener->pendingWhenTold);  // stopped before the delegate hears it
        }
        // Transitions are on by default, so the indicator may still be on its way out when the
        // delegate hears. The superview is read only after things have settled.
        f.driver.settle();
        EXPECT_EQ(c.heard.empty(), indicator->superview() != nullptr);
        // Holds in every case, so an indicator that has timed out does not keep a faded alpha and
        // can be shown again.
        EXPECT_EQ(1.0f, indicator->alpha());
        // Twenty seconds is four times the longest time-out in the table, enough for a repeating
        // timer or a leftover one to show itself.
        f.driver.advance(20);
        EXPECT_EQ(c.heard, f.listener->heard);  // told once
    }
}

TEST(PlayerLoadingIndicator, FrozenKeepsTapsOffTheViewBeneathUntilStop) {
    IndicatorFixture f;
    auto host = std::make_shared<ui::View>(Rect(0, 0, 320, 480));
    auto button = std::make_shared<ui::Button>(Rect(10, 400, 100, 40));
    auto taps = std::make_shared<Taps>();
    button->addTarget(taps, "tapped:", ui::ControlEventTouchUpInside);
    host->addSubview(button);
    f.driver.window().addSubview(host);
    auto indicator = VistelActivityIndicatorView::make(Rect(100, 100, 110, 111));
    // Without the transition stop() takes the view off at once, which lets the superview be
    // checked below with no settling in between.
    indicator->setTransitionEnabled(false);
    host->addSubview(indicator);
    indicator->setFrozen(true);
    indicator->start();
    // The point is the button's centre, 10 + 50 and 400 + 20. The indicator ends at (210, 211) and
    // does not cover it, so it is the frozen state that blocks the tap, not an overlap.
    f.driver.tap({60, 420});
    EXPECT_EQ(0, taps->count);
    indicator->stop();
    EXPECT_FALSE(indicator->superview());
    f.driver.tap({60, 420});
    EXPECT_EQ(1, taps->count);
}

TEST(PlayerLoadingIndicator, ThePairIsCentredSideBySide) {
    IndicatorFixture f;
    auto pair = VistelActivityIndicatorView::make<VistelActivityIndicatorView2>(Rect(0, 0, 200, 40));
    auto spinner = std::make_shared<ui::View>(Rect(0, 0, 20, 20));
    pair->setLoadingView(spinner);
    EXPECT_EQ(ui::TextAlignment::left, pair->progressLabel().textAlignment());
    EXPECT_EQ(24, pair->progressLabel().frame().origin.x);
    EXPECT_EQ((ui::Point{0, 20}), spinner->center());
    // A font at which the text is 100 points wide (glyph advances scale with the size).
    const fnd::UString text("视频加载中");
    const float at12 = ui::sizeWithFont(text, ui::Font::system(12)).width;
    // The width is the divisor in the next step, so a zero must end the test here.
    ASSERT_GT(at12, 0);
    // Width grows in proportion to font size. If the text were 60 points wide at 12, the size
    // would be 12 * 100 / 60 = 20 and the width 100.
    pair->setFont(ui::Font::system(12 * 100 / at12));
    pair->updateActivityViewText(text);
    // Spinner 20, gap 6 and text 100 make 126, which leaves 200 - 126 = 74, or 37 on each side.
    // The label then starts at 37 + 20 + 6 = 63. The tolerance absorbs rounding in the scaled
    // font.
    EXPECT_NEAR(37, spinner->frame().origin.x, 0.01);
    EXPECT_NEAR(63, pair->progressLabel().frame().origin.x, 0.01);
    EXPECT_EQ(10, spinner->frame().origin.y);
    EXPECT_EQ("视频加载中", pair->getTitle().utf8());
    // Last among the subviews means drawn on top, so neither background nor label can cover the
    // spinner.
    EXPECT_EQ(pair->subviews().back(), spinner);
}

TEST(PlayerLoadingIndicator, LoadingViewFromAGifElseAWhiteSpinner) {
    IndicatorFixture f;
    const std::string gif = f.gifPath();
    ASSERT_FALSE(gif.empty());
    auto animated = VistelActivityIndicatorView::make(Rect(0, 0, 100, 100), nullptr, 0, gif);
    auto view = std::dynamic_pointer_cast<ui::ImageView>(animated->loadingView());
    ASSERT_TRUE(view);
    // A 54-point square centred in 100 points: (100 - 54) / 2 = 23.
    EXPECT_EQ(Rect(23, 23, 54, 54), view->frame());
    EXPECT_EQ(1.5, view->speed());
    // More than one frame shows that the file was decoded as an animation and not as a still
    // picture.
    EXPECT_GT(view->image()->frame_count(), 1u);

    const std::string tiny = ::testing::TempDir() + "/tiny.gif";
    // The temporary stream closes at the end of this statement, so the three bytes are on disk
    // before an indicator opens the file. They are too few for a GIF image, which gives a file
    // that exists but cannot be decoded.
    std::ofstream(tiny) << "GIF";
    for (const std::string& path : {std::string("/nonexistent/loading.gif"), tiny}) {
        SCOPED_TRACE(path);
        auto plain = VistelActivityIndicatorView::make(Rect(0, 0, 100, 100), nullptr, 0, path);
        // A failed load leaves no view behind at first; the spinner appears only with start().
        EXPECT_FALSE(plain->loadingView());
        f.driver.window().addSubview(plain);
        plain->start();
        auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(plain->loadingView());
        ASSERT_TRUE(spinner);
        EXPECT_EQ(ui::ActivityIndicatorStyle::white, spinner->activityIndicatorViewStyle());
        EXPECT_TRUE(spinner->isAnimating());
        EXPECT_EQ((ui::Point{50, 50}), spinner->center());
        plain->setTransitionEnabled(false);
        plain->stop();
    }
    std::remove(tiny.c_str());
}

// For people: the GIF kind with "加载中" on its background, and the pair with "视频加载中", over a video-grey screen.
TEST(PlayerLoadingIndicator, Snapshot) {
    IndicatorFixture f;
    f.driver.window().setBackgroundColor(ui::Color::rgba255(120, 128, 140));
    auto gif = VistelActivityIndicatorView::make(Rect(110, 100, 100, 100), nullptr, 0, f.gifPath());
    gif->setBackgroundWithImage(vistel_bundleImage("buffer_bar_no_logo_back"));
    gif->setFont(ui::Font::system(13));
    gif->progressLabel().setFrame(Rect(0, 70, 100, 24));
    gif->updateActivityViewText(fnd::UString("加载中"));
    // Centred at 40, the 54-point animation spans 13 to 67 and clears the label, which begins at
    // 70. At its default centre of 50 it would run to 77, into the text.
    gif->loadingView()->setCenter(ui::Point{50, 40});
    f.driver.window().addSubview(gif);
    gif->start();
    auto pair = VistelActivityIndicatorView::make<VistelActivityIndicatorView2>(Rect(60, 260, 200, 40));
    pair->setFont(ui::Font::system(15));
    f.driver.window().addSubview(pair);
    pair->start();
    pair->updateActivityViewText(fnd::UString("视频加载中"));
    f.driver.settle();
    auto picture = ui::Renderer::renderWindow(f.driver.window(), 2);
    ASSERT_TRUE(picture);
    std::ofstream(ui::snapshotDirectory() + "/loading_indicators.txt") << f.driver.dump();
    EXPECT_FALSE(vod_test::CheckedSnapshot(f.driver.window(), *picture, 2, "loading_indicators").empty());
}

}  // namespace
