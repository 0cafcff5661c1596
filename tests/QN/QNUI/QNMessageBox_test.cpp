// The framework's progress box and message boxes on the driver's clock, and
// the snapshots of both boxes for people to look at.
#include "QN/QNUI/QNMessageBox.h"
#include "host/ui/controls.h"
#include "host/ui/label.h"
#include "host/ui/renderer.h"
#include "qnui_fixture.h"
#include "support/checked_snapshot.h"

namespace qnui_test {
namespace {

using ui::Rect;

class BoxTest : public KitTest {
protected:
    static std::shared_ptr<QNAlertView> newest() {
        auto alerts = shown();
        return alerts.empty() ? nullptr : std::dynamic_pointer_cast<QNAlertView>(alerts.back());
    }
    static std::string title_of(const ui::AlertView& alert) { return alert.title().value_or("").utf8(); }

    // The screen as a person sees it: the app's window under the alert window.
    // The alert window over a light app screen (a backdrop under its dimming, for the picture only).
    std::shared_ptr<ui::Bitmap> screen() {
        ui::Window* alerts = ui::shownAlertWindow();
        if (!alerts) return nullptr;
        auto backdrop = std::make_shared<ui::View>(alerts->bounds());
        backdrop->setBackgroundColor(ui::Color::rgba255(236, 240, 244));
        alerts->insertSubviewAtIndex(backdrop, 0);
        auto picture = ui::Renderer::renderWindow(*alerts, 2);
        backdrop->removeFromSuperview();
        return picture;
    }
};

TEST_F(BoxTest, ProgressBoxRestartsItsTimeOutAndThenRaisesTheTimeOutMessage) {
    QNCommonKits::showProcMsgBox(fnd::UString("正在加载"));
    driver.advance(30);
    QNCommonKits::showProcMsgBox(fnd::UString("请稍候"));
    ASSERT_EQ(1u, shown().size());
    EXPECT_EQ("\n请稍候", title_of(*shown()[0]));
    auto box = std::dynamic_pointer_cast<QNProcMsgBox>(QNFramework::getObj().procMsgBox())->box();
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(0, box->numberOfButtons());
    EXPECT_FALSE(box->message().has_value());

    // A large white indicator, spinning, centred 50 points above the bottom edge.
    ui::ActivityIndicatorView* spinner = nullptr;
    for (const auto& sub : box->subviews())
        if (auto* a = dynamic_cast<ui::ActivityIndicatorView*>(sub.get())) spinner = a;
    ASSERT_NE(nullptr, spinner);
    EXPECT_EQ(ui::ActivityIndicatorStyle::white_large, spinner->activityIndicatorViewStyle());
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ((ui::Point{box->frame().size.width / 2, box->frame().size.height - 50}), spinner->center());
    driver.settle();
    EXPECT_FALSE(vod_test::CheckedSnapshot(*ui::shownAlertWindow(), *screen(), 2, "qnui_progress_box").empty());

    driver.advance(40);  // 70 s after the first show, 40 after the second
    EXPECT_TRUE(QNCommonKits::isProcMsgBoxShowing());
    driver.advance(21.5);
    driver.settle();
    EXPECT_FALSE(QNCommonKits::isProcMsgBoxShowing());
    ASSERT_EQ(1u, shown().size());
    auto timeout = newest();
    ASSERT_NE(nullptr, timeout);
    EXPECT_EQ("提示", title_of(*timeout));
    EXPECT_EQ("请求超时！", timeout->message().value_or("").utf8());
    ASSERT_EQ(1, timeout->numberOfButtons());
    EXPECT_EQ("确定", timeout->buttonTitleAtIndex(0)->utf8());
    EXPECT_EQ(timeout, QNCommonKits::getCurrentMessageBox());
}

TEST_F(BoxTest, IdenticalVisibleBoxIsDroppedOtherTagsStack) {
    QNCommonKits::MessageBox(fnd::UString("网络不给力"));
    auto first = QNCommonKits::getCurrentMessageBox();
    QNCommonKits::MessageBox(fnd::UString("网络不给力"));
    EXPECT_EQ(1u, shown().size());
    EXPECT_EQ(first, QNCommonKits::getCurrentMessageBox());

    // Dismissed, the same request shows a new box; the old one is still remembered until then.
    driver.advance(1);
    ASSERT_TRUE(driver.tapText("确定"));
    driver.settle();
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(first, QNCommonKits::getCurrentMessageBox());
    QNCommonKits::MessageBox(fnd::UString("网络不给力"));
    ASSERT_EQ(1u, shown().size());
    EXPECT_NE(first, QNCommonKits::getCurrentMessageBox());

    // Another tag stacks on top; the framework remembers the newest.
    QNCommonKits::MessageBox(fnd::UString("网络不给力"), fnd::UString("提示"), 7, nullptr,
                             QNCommonKits::Buttons{fnd::UString("确定")});
    ASSERT_EQ(2u, shown().size());
    EXPECT_EQ(7, QNCommonKits::getCurrentMessageBox()->tag());
    EXPECT_EQ(shown().back(), QNCommonKits::getCurrentMessageBox());
}

TEST_F(BoxTest, OffsetTimeOutAndKill) {
    QNCommonKits::killCurrentMessageBox();  // no box: nothing happens
    EXPECT_EQ(nullptr, QNCommonKits::getCurrentMessageBox());

    auto delegate = std::make_shared<RecordingDelegate>(&log);
    QNCommonKits::MessageBox(fnd::UString("已添加"), fnd::UString("提示"), 3, delegate,
                             QNCommonKits::Buttons{fnd::UString("取消"), fnd::UString("查看")}, ui::Point{0, -40}, 3);
    auto box = QNCommonKits::getCurrentMessageBox();
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(ui::AffineTransform::translation(0, -40), box->transform());
    EXPECT_EQ(0, box->cancelButtonIndex());
    EXPECT_EQ("查看", box->buttonTitleAtIndex(1)->utf8());
    driver.advance(3.5);
    driver.settle();
    EXPECT_TRUE(shown().empty());  // through the cancel button
    EXPECT_EQ((Log{"show visible=0 timing=1", "willPresent", "didPresent", "asked 0", "dismiss 0", "didDismiss 0"}), log);

    // A killed box goes at once, its delegate told nothing, and is forgotten.
    QNCommonKits::MessageBox(fnd::UString("再来一次"), fnd::UString("提示"), 3, delegate);
    log.clear();
    QNCommonKits::killCurrentMessageBox();
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(nullptr, QNCommonKits::getCurrentMessageBox());
    EXPECT_EQ((Log{"dismiss 0"}), log);
}

TEST_F(BoxTest, CustomViewLiesUnderTheTitleAndPushesTheButtonsDown) {
    auto custom = std::make_shared<ui::View>(Rect(0, 0, 200, 60));
    QNCommonKits::MessageBox(fnd::UString("选择清晰度"), custom, 0, nullptr,
                             QNCommonKits::Buttons{fnd::UString("取消"), fnd::UString("确定")});
    auto box = QNCommonKits::getCurrentMessageBox();
    ASSERT_NE(nullptr, box);
    ASSERT_NE(nullptr, box->titleLabel());
    EXPECT_EQ(nullptr, box->messageLabel());
    EXPECT_EQ(box.get(), custom->superview().get());
    EXPECT_EQ((Rect((ui::AlertView::kWidth - 200) / 2, box->titleLabel()->frame().max_y() + 2, 200, 60)), custom->frame());
    for (const auto& button : box->buttons()) EXPECT_GE(button->frame().origin.y, custom->frame().max_y());
    EXPECT_LE(box->buttons()[0]->frame().max_y(), box->bounds().max_y());
    // The background follows the grown box.
    EXPECT_EQ(box->bounds(), box->backgroundView()->frame());
}

TEST_F(BoxTest, MessageBoxSnapshot) {
    QNCommonKits::MessageBox(fnd::UString("当前网络不可用，\n请检查网络设置后重试。"));
    driver.settle();
    auto box = QNCommonKits::getCurrentMessageBox();
    ASSERT_NE(nullptr, box);
    ASSERT_NE(nullptr, box->messageLabel());
    EXPECT_GT(box->messageLabel()->frame().size.height, 30);  // two lines
    ASSERT_NE(nullptr, box->backgroundView()->image());
    EXPECT_FALSE(vod_test::CheckedSnapshot(*ui::shownAlertWindow(), *screen(), 2, "qnui_message_box").empty());
}

}  // namespace
}  // namespace qnui_test
