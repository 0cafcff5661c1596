// The UI layer: switching the shown controller by transition type, animated
// or not (what is recorded on the layers and when the old view leaves), form
// sheets over the tab container or a playing movie, and QNImageView's fit.
#include "iVistelUI-HD/UILayer.h"

#include <gtest/gtest.h>

#include "iVistelUI-HD/QNImageView.h"
#include "iVistelUI-HD/app_shell_harness.h"

namespace {

using fnd::Value;
using shell_test::ShellTest;

class UILayerTest : public ShellTest {};

// Each round puts a plain controller up without animation, switches from it to a second one, and
// reads what the switch left on the window's layer and on the new view's layer. Four of the seven
// cases leave the window without an animation: type 2, which animates the new view instead, type
// 7, and both unanimated switches.
TEST_F(UILayerTest, SwitchesByTypeAnimatedOrNot) {
    StartToTabs();
    const struct {
        int type;
        bool animated;
        const char* windowKey;  // the animation the window carries, "" none
        bool pushed;            // the new view slides in under "UI_PULL"
        bool oldLeavesAtOnce;
    } cases[] = {
        {0, true, "transition", false, true}, {1, true, "transition", false, true},
        {2, true, "", true, false},           {3, true, UILayer::kFadeKey, false, true},
        {7, true, "", false, true},           {2, false, "", false, true},
        {3, false, "", false, true},
    };
    // Holds the round's controller past the end of the loop body. Otherwise it would be destroyed
    // while still current, and the next round's switch has to take its view off the window.
    std::shared_ptr<ui::ViewController> shown;  // the layer does not keep its current controller
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << (c.animated ? " animated" : ""));
        // Lets whatever the previous round started run out, so that only this round's switches are
        // measured.
        driver->settle();
        auto from = std::make_shared<ui::ViewController>();
        layer->switchToViewCtrl(from, false, 0, 0, true);
        ASSERT_EQ(from->view().superview().get(), layer->window().get());
        // Clears the window's layer so that the keys read below can come only from the switch
        // under test.
        layer->window()->layer().removeAllAnimations();
        auto to = std::make_shared<ui::ViewController>();
        layer->switchToViewCtrl(to, c.animated, c.type, 0.4f, true);
        EXPECT_EQ(layer->currentViewCtrl(), to.get());
        EXPECT_EQ(to->view().superview().get(), layer->window().get());
        std::vector<std::string> keys = layer->window()->layer().animationKeys();
        if (*c.windowKey) {
            // The whole list is compared, so a second animation beside the expected one fails too.
            ASSERT_EQ(keys, std::vector<std::string>{c.windowKey});
            EXPECT_FLOAT_EQ(layer->window()->layer().animationForKey(c.windowKey)->duration, 0.4f);
        } else {
            EXPECT_TRUE(keys.empty());
        }
        const ui::Animation* push = to->view().layer().animationForKey(UILayer::kPullKey);
        EXPECT_EQ(push != nullptr, c.pushed);
        if (push) {
            EXPECT_EQ(push->transition, ui::TransitionType::push);
            EXPECT_EQ(push->subtype, ui::TransitionSubtype::from_top);
        }
        // Only the push keeps the old view in the window, since both views are seen while one
        // slides over the other.
        EXPECT_EQ(from->view().superview() == nullptr, c.oldLeavesAtOnce);
        // Just past the 0.4 s given to the switch, so a pushed-out view must have left by now; in
        // the other cases it was already gone.
        driver->advance(0.41);
        EXPECT_EQ(from->view().superview(), nullptr);
        // A null controller is ignored even with an animated type: the current one stays.
        layer->switchToViewCtrl(nullptr, true, 3, 0.4f, true);  // nothing
        EXPECT_EQ(layer->currentViewCtrl(), to.get());
        shown = to;
    }
    // Backwards, the push comes from the bottom.
    auto back = std::make_shared<ui::ViewController>();
    layer->switchToViewCtrl(back, true, 2, 0.3f, false);
    const ui::Animation* push = back->view().layer().animationForKey(UILayer::kPullKey);
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->subtype, ui::TransitionSubtype::from_bottom);
}

// Without a movie the sheet goes over the tab container and pausePlayer is not called. With one it
// goes over the player's screen, and the answer of pausePlayer decides whether the dismissal
// resumes.
TEST_F(UILayerTest, FormSheetPausesAPlayingMovieAndResumesOnlyWhatItPaused) {
    StartToTabs();
    auto sheet = std::make_shared<ui::ViewController>();
    layer->presentModalFormSheetWith(sheet, false);
    driver->settle();
    EXPECT_EQ(layer->ctrlApp()->presentedViewController(), sheet.get());
    layer->dismissModalFormSheetAnimated(false);
    driver->settle();
    EXPECT_EQ(layer->ctrlApp()->presentedViewController(), nullptr);
    EXPECT_EQ(player->pauses, 0);

    for (bool paused : {true, false}) {
        SCOPED_TRACE(paused);
        // Also makes ctrlPlayer() answer the screen, which is null while nothing plays.
        player->playing = true;
        player->pauseSucceeds = paused;
        player->pauses = player->resumes = 0;
        layer->ctrlApp()->presentViewController(player->screen, false);
        driver->settle();
        auto over = std::make_shared<ui::ViewController>();
        layer->presentModalFormSheetWith(over, false);
        driver->settle();
        EXPECT_EQ(player->screen->presentedViewController(), over.get());
        EXPECT_EQ(player->pauses, 1);
        layer->dismissModalFormSheetAnimated(false);
        driver->settle();
        EXPECT_EQ(player->screen->presentedViewController(), nullptr);
        // A pause that answered false was not the sheet's doing, so nothing is resumed: one resume
        // in the first round, none in the second.
        EXPECT_EQ(player->resumes, paused ? 1 : 0);
        player->playing = false;
        layer->ctrlApp()->dismissModalViewControllerAnimated(false);
        driver->settle();
    }
}

// The recording player reports that it plays, so the state change must leave both the poster and
// the current controller as they were.
TEST_F(UILayerTest, ForegroundWhilePlayingAddsNoPoster) {
    StartToTabs();
    player->playing = true;
    layer->onAppStateChanged(Value(2));
    driver->runPosted();
    EXPECT_EQ(layer->ctrlPoster(), nullptr);
    layer->rspEndPosterLoading(Value());  // no poster: nothing
    EXPECT_EQ(layer->currentViewCtrl(), layer->ctrlApp().get());
}

TEST(QNImageViewTest, ShowsTheWholeImageCentred) {
    auto bitmap = [](int w, int h) { return ui::Image::with_bitmap(ui::Bitmap::make(w, h), 1); };
    const struct {
        int w, h;  // the image, 0 for none
        ui::Rect inner;
    } cases[] = {
        {200, 100, ui::Rect(0, 25, 100, 50)},  // wider: the full width
        {50, 100, ui::Rect(25, 0, 50, 100)},   // taller: the full height
        {100, 100, ui::Rect(0, 0, 100, 100)},
        {0, 0, ui::Rect()},
    };
    for (const auto& c : cases) {
        // The origin (10, 10) is there to show that the inner frame is in the view's own
        // coordinates: no expected frame contains it.
        auto view = std::make_shared<QNImageView>(ui::Rect(10, 10, 100, 100));
        std::shared_ptr<const ui::Image> image = c.w ? bitmap(c.w, c.h) : nullptr;
        view->setImage(image);
        ASSERT_NE(view->innerView(), nullptr);
        // For 200x100 in 100x100 the scale is the smaller of 0.5 and 1, giving 100x50 with (100 -
        // 50) / 2 = 25 left above. Without an image the inner view still exists, with an empty
        // frame.
        EXPECT_EQ(view->innerView()->frame(), c.inner) << c.w << "x" << c.h;
        EXPECT_EQ(view->image(), image);
    }
}

}  // namespace
