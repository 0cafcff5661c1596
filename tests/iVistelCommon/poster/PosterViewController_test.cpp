// The launch poster on the driver, with the application and poster modules
// over the sample service: the end of the start-up poster with the main
// frame first, with its clock first, and asked twice.
#include "iVistelCommon/poster/PosterViewController.h"

#include <gtest/gtest.h>

#include "iVistelUI-HD/app_shell_harness.h"
#include "iVistelUI/App/PendingPageViewController.h"

namespace {

using fnd::Value;
using shell_test::ShellTest;

class PosterTest : public ShellTest {
protected:
    PosterViewController* Poster() const { return layer->ctrlPoster().get(); }
    bool OnTabs() const { return layer->currentViewCtrl() == layer->ctrlApp().get(); }
};

TEST_F(PosterTest, MainFrameFirstEndsThePosterAndShowsTheTabs) {
    Hold(shell_test::kMainFrame);
    StartShell();
    ASSERT_NE(Poster(), nullptr);
    EXPECT_EQ(layer->currentViewCtrl(), Poster());
    EXPECT_EQ(ui::rootViewController(*layer->window()), Poster());
    EXPECT_FALSE(layer->ctrlApp()->rcmmdCtrl());  // no pages before the end
    driver->advance(6);
    service.set_reply(shell_test::kMainFrame, {});
    WaitDone(shell_test::kMainFrame);
    AdvanceUntilTabs();
    EXPECT_TRUE(OnTabs());
    EXPECT_EQ(layer->ctrlPoster(), nullptr);
    EXPECT_EQ(ui::rootViewController(*layer->window()), layer->ctrlApp().get());
    auto* pending = dynamic_cast<PendingPageViewController*>(layer->ctrlApp()->rcmmdCtrl().get());
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->awaitedClass(), kRcmmdPageClass);
    // The window fades to the tabs for half a second.
    const ui::Animation* fade = layer->window()->layer().animationForKey(UILayer::kFadeKey);
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->duration, 0.5);
}

TEST_F(PosterTest, ClockFirstFallsBackToTheBuiltInMainFrame) {
    Hold(shell_test::kMainFrame);
    StartShell();
    double wait = qn_protoCallGet("getPosterInfo:", Value()).at(5).int_value();
    ASSERT_EQ(Poster()->nPosterMaxShowingTime(), wait);
    driver->advance(5);  // the application module starts the clock once it has its domains
    double started = driver->now();
    driver->advance(wait - 0.01);
    EXPECT_FALSE(OnTabs());
    driver->advance(0.02);
    driver->runPosted();
    EXPECT_TRUE(OnTabs()) << "started at " << started;
    EXPECT_EQ(layer->ctrlPoster(), nullptr);
}

TEST_F(PosterTest, EndedTwiceBuildsThePagesAndSwitchesOnce) {
    Hold(shell_test::kMainFrame);
    StartShell();
    std::shared_ptr<PosterViewController> poster = layer->ctrlPoster();
    poster->endShowingPoster(false);
    std::shared_ptr<ui::ViewController> first = layer->ctrlApp()->rcmmdCtrl();
    ASSERT_TRUE(first);
    EXPECT_TRUE(OnTabs());
    layer->switchToViewCtrl(poster, false, 0, 0, true);  // the poster back on screen
    poster->endShowingPoster(false);
    EXPECT_EQ(layer->ctrlApp()->rcmmdCtrl(), first);
    EXPECT_EQ(layer->currentViewCtrl(), poster.get());
}

}  // namespace
