// The alert facade over the system alert: which index the click action gets
// for each mix of cancel and other titles, an empty cancel title adding no
// button, a new alert closing the one showing without its action, and the
// notice manager's titled one-button notice.
#include "iVistelUI/Common/ETRAlertView.h"

#include <gtest/gtest.h>

#include "host/ui/driver.h"
#include "iVistelUI/Common/QNAlertViewManager.h"

namespace {

using fnd::UString;

class AlertFacadeTest : public ::testing::Test {
protected:
    void TearDown() override { ui::resetAlertWindow(); }
    static std::vector<std::string> Buttons(const ui::AlertView& alert) {
        std::vector<std::string> titles;
        for (int i = 0; i < alert.numberOfButtons(); ++i) titles.push_back(alert.buttonTitleAtIndex(i)->utf8());
        return titles;
    }
    ui::Driver driver;
};

TEST_F(AlertFacadeTest, TheClickActionGetsTheSystemAlertsIndex) {
    const struct {
        std::optional<UString> cancel;
        std::vector<UString> others;
        std::vector<std::string> buttons;
        int tapped, received;
    } cases[] = {
        {std::nullopt, {"取消", "确定"}, {"取消", "确定"}, 1, 1},
        {UString("确定"), {}, {"确定"}, 0, 0},
        {UString("关闭"), {"不继续", "继续"}, {"关闭", "不继续", "继续"}, 2, 2},
        {UString(""), {"确定"}, {"确定"}, 0, 0},  // an empty cancel title adds no button
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buttons.size() << " buttons, tap " << c.tapped);
        std::vector<int> got;
        ETRAlertView::showWithTitle(std::nullopt, UString("消息"), [&](int index) { got.push_back(index); }, 0,
                                    fnd::Value(), c.cancel, c.others);
        std::shared_ptr<ui::AlertView> alert = QNSystemAlertView::sharedView().av();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(Buttons(*alert), c.buttons);
        EXPECT_EQ(alert->cancelButtonIndex(), -1) << "the cancel title is an ordinary button";
        alert->buttonTapped(c.tapped);
        EXPECT_EQ(got, std::vector<int>{c.received});
        EXPECT_EQ(QNSystemAlertView::sharedView().av(), nullptr);
        driver.settle();
    }
}

TEST_F(AlertFacadeTest, ANewAlertClosesTheShowingOneWithoutItsAction) {
    int firstCalls = 0, secondIndex = -2;
    ETRAlertView::showWithTitle(UString("一"), UString("第一个"), [&](int) { ++firstCalls; }, 0, fnd::Value(),
                                std::nullopt, {"好"});
    std::shared_ptr<ui::AlertView> first = QNSystemAlertView::sharedView().av();
    ETRAlertView::showWithTitle(std::nullopt, UString("第二个"), [&](int i) { secondIndex = i; }, 0, fnd::Value(),
                                std::nullopt, {"好"});
    EXPECT_FALSE(first->isVisible());
    ASSERT_EQ(ui::shownAlerts().size(), 1u);
    EXPECT_EQ(ui::shownAlerts()[0]->message()->utf8(), "第二个");
    ui::shownAlerts()[0]->buttonTapped(0);
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondIndex, 0);
    // The short form: one button, no action.
    ETRAlertView::showWithTitle(std::nullopt, UString("短"), UString("确定"));
    ASSERT_NE(QNSystemAlertView::sharedView().av(), nullptr);
    EXPECT_EQ(Buttons(*QNSystemAlertView::sharedView().av()), std::vector<std::string>{"确定"});
    QNSystemAlertView::sharedView().av()->buttonTapped(0);
    EXPECT_EQ(secondIndex, 0);
}

TEST_F(AlertFacadeTest, TheNoticeManagersNoticeIsTitledWithOneButton) {
    std::shared_ptr<ui::AlertView> notice =
        QNAlertViewManager::sharedAlertViewManager().showAlertView(UString("下载任务添加失败！"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->title()->utf8(), "注意");
    EXPECT_EQ(notice->message()->utf8(), "下载任务添加失败！");
    EXPECT_EQ(Buttons(*notice), std::vector<std::string>{"确定"});
}

}  // namespace
