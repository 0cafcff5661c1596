// The kit's overlay, driven on the toolkit's tree: the four masks around
// the uncovered rectangle (a table of cases), the fades and the alpha kept
// after an animated hide, no window no showing, a mask tap with and
// without a responder, and the snapshot of the overlay around a text field.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/QNOverlayViewController.h"
#include "host/ui/text_field.h"
#include "qnui_fixture.h"

namespace qnui_test {
namespace {

using ui::Rect;

// Writes each tap into the log with whether the masks were still in a window.
class TapLog : public QNOverlayViewControllerDelegate {
public:
    explicit TapLog(Log* log) : log_(log) {}
    void onOverlayViewTapped(QNOverlayViewController& overlay) override {
        log_->push_back(std::string("tapped ") + (overlay.topView()->superview() ? "shown" : "hidden"));
    }

private:
    Log* log_;
};

class OverlayTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        root = std::make_shared<ui::View>(Rect(0, 0, 320, 480));
        root->setBackgroundColor(ui::Color::rgba255(236, 240, 244));
        driver.window().setRootView(root);
        QNFramework::getObj().setWindow(driver.windowRef());
        overlay = QNOverlayViewController::createObjForMe();
    }
    void TearDown() override {
        QNFramework::getObj().setWindow(nullptr);
        KitTest::TearDown();
    }
    std::vector<ui::View*> masks() const {
        return {overlay->leftView().get(), overlay->topView().get(), overlay->rightView().get(),
                overlay->bottomView().get()};
    }
    // The masks that are in the window, in window order.
    std::vector<ui::View*> in_window() {
        std::vector<ui::View*> found;
        for (const auto& sub : driver.window().subviews())
            for (ui::View* mask : masks())
                if (sub.get() == mask) found.push_back(mask);
        return found;
    }
    std::shared_ptr<ui::View> root;
    std::shared_ptr<QNOverlayViewController> overlay;
};

TEST_F(OverlayTest, TheFourMasksSurroundTheUncoveredRectangle) {
    struct Case {
        Rect R, C;
        Rect top, left, right, bottom;
    };
    const Case cases[] = {
        {Rect(0, 64, 320, 416), Rect(10, 100, 300, 40), Rect(0, 64, 320, 100), Rect(0, 164, 10, 40),
         Rect(310, 164, 10, 40), Rect(0, 204, 320, 416)},
        // Above and left of R: no top or left mask.
        {Rect(0, 64, 320, 416), Rect(-5, -10, 200, 40), Rect(0, 64, 320, 0), Rect(0, 54, 0, 40),
         Rect(195, 54, 125, 40), Rect(0, 94, 320, 416)},
        {Rect(20, 0, 100, 100), Rect(0, 0, 100, 100), Rect(20, 0, 100, 0), Rect(20, 0, 0, 100),
         Rect(120, 0, 0, 100), Rect(20, 100, 100, 100)},
    };
    for (const Case& c : cases) {
        overlay->showInWindowRect(c.R, c.C, false);
        EXPECT_EQ(c.R, overlay->view().frame());
        EXPECT_EQ(c.top, overlay->topView()->frame());
        EXPECT_EQ(c.left, overlay->leftView()->frame());
        EXPECT_EQ(c.right, overlay->rightView()->frame());
        EXPECT_EQ(c.bottom, overlay->bottomView()->frame());
        EXPECT_EQ(masks(), in_window());  // shown again: the same four, once each
        for (ui::View* mask : masks()) EXPECT_FLOAT_EQ(0.5f, mask->alpha());
    }
    // The controller's own view never shows: it sits in the holder.
    EXPECT_EQ(overlay->retainView().get(), overlay->view().superview().get());
    Rect r(0, 0, 50, 20);
    QNOverlayViewController::shiftRectToOrigin(ui::Point{3, -4}, r);
    EXPECT_EQ(Rect(3, -4, 50, 20), r);
}

TEST_F(OverlayTest, MasksFadeToTheAlphaAndKeepItAfterAnAnimatedHide) {
    overlay->setAlpha(0.7f);
    overlay->showInWindowRect(Rect(0, 64, 320, 416), Rect(10, 100, 300, 40), true);
    ASSERT_NE(nullptr, overlay->topView()->layer().animationForKey("opacity"));
    driver.settle();
    for (ui::View* mask : masks()) EXPECT_FLOAT_EQ(0.7f, mask->alpha());
    overlay->hide(true);
    EXPECT_EQ(4u, in_window().size());  // out once the fade is over
    driver.settle();
    EXPECT_TRUE(in_window().empty());
    for (ui::View* mask : masks()) {
        EXPECT_EQ(nullptr, mask->superview());
        EXPECT_FLOAT_EQ(0.7f, mask->alpha());
    }
    // Without the framework's window only frames and alpha change.
    QNFramework::getObj().setWindow(nullptr);
    overlay->showInWindowRect(Rect(0, 0, 320, 480), Rect(10, 10, 20, 20), false);
    EXPECT_EQ(Rect(0, 0, 320, 10), overlay->topView()->frame());
    EXPECT_TRUE(in_window().empty());
    EXPECT_FLOAT_EQ(0.7f, overlay->leftView()->alpha());
}

TEST_F(OverlayTest, AMaskTapEndsTheRespondersEditingAndRemovesTheMasksBeforeTellingTheDelegate) {
    auto field = std::make_shared<ui::TextField>(Rect(10, 164, 300, 40));
    root->addSubview(field);
    auto taps = std::make_shared<TapLog>(&log);
    overlay->setDelegate(taps);
    overlay->showInWindowRect(Rect(0, 0, 320, 480), field->frame(), false);
    driver.settle();

    driver.tap(ui::Point{160, 300});  // no responder: the delegate decides
    EXPECT_EQ(Log{"tapped shown"}, log);
    EXPECT_EQ(4u, in_window().size());

    ASSERT_TRUE(field->becomeFirstResponder());
    overlay->setResponder(field);
    driver.tap(ui::Point{160, 40});
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_TRUE(in_window().empty());
    EXPECT_EQ((Log{"tapped shown", "tapped hidden"}), log);
}

TEST_F(OverlayTest, TheOverlayAroundATextFieldSnapshot) {
    auto field = std::make_shared<ui::TextField>(Rect(10, 164, 300, 40));
    field->setBorderStyle(ui::TextBorderStyle::rounded_rect);
    field->setText(fnd::UString("正在输入的搜索词"));
    root->addSubview(field);
    overlay->showInWindowRect(Rect(0, 64, 320, 416), Rect(10, 100, 300, 40), true);
    driver.settle();
    EXPECT_FALSE(snapshot("qnui_overlay").empty());
}

}  // namespace
}  // namespace qnui_test
