// The alert facade over the system alert: the kind chosen by the system
// version, which index the click action gets for each mix of cancel and
// other titles, an empty cancel title adding no button, a new alert closing
// the one showing without its action, a caller's delegate told the closing
// button once the alert has gone (and the shared instance told nothing).
#include "iVistelUI/Common/ETRAlertView.h"

#include <gtest/gtest.h>

#include "host/device_info.h"
#include "host/ui/driver.h"

namespace {

using fnd::UString;

class AlertFacadeTest : public ::testing::Test {
protected:
    void TearDown() override {
        ui::resetAlertWindow();
        host::set_system_version(nullptr);
    }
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

TEST_F(AlertFacadeTest, TheSystemVersionChoosesTheKindOnEveryCall) {
    const struct {
        const char* version;
        ETRAlertView::Kind kind;
    } cases[] = {
        {"7.0", ETRAlertView::Kind::system},  {"7", ETRAlertView::Kind::system},
        {"8.0", ETRAlertView::Kind::system},  {"10.3.1", ETRAlertView::Kind::system},
        {"6.1", ETRAlertView::Kind::overlay}, {"6.1.3", ETRAlertView::Kind::overlay},
        {"6.9.9", ETRAlertView::Kind::overlay}, {"x", ETRAlertView::Kind::overlay},
    };
    for (const auto& c : cases) {
        host::set_system_version(c.version);
        EXPECT_EQ(ETRAlertView::chosenKind(), c.kind) << c.version;
    }
    // Set to "", the setting goes back to "8.0"; facts that carry an empty text read as 0.
    host::set_system_version("");
    EXPECT_EQ(ETRAlertView::chosenKind(), ETRAlertView::Kind::system);
    host::DeviceInfo facts = host::read_host_device_info();
    facts.system_version[0] = '\0';
    host::set_device_info(&facts);
    EXPECT_EQ(ETRAlertView::chosenKind(), ETRAlertView::Kind::overlay);
    host::set_device_info(nullptr);
    EXPECT_EQ(ETRAlertView::chosenKind(), ETRAlertView::Kind::system);
}

class RecordingDelegate : public ETRAlertViewDelegate {
public:
    void alertViewDidDismissWithButtonIndex(ui::View& alertView, int buttonIndex) override {
        calls.emplace_back(&alertView, buttonIndex);
    }
    std::vector<std::pair<ui::View*, int>> calls;
};

TEST_F(AlertFacadeTest, ACallersDelegateHearsTheClosingButtonAfterTheFade) {
    auto delegate = std::make_shared<RecordingDelegate>();
    ETRAlertView::showWithTitle(UString("提示"), UString("您确定需要清空搜索历史吗？"), delegate, 3, fnd::Value(),
                                UString("确定"), {"取消"});
    std::shared_ptr<ui::AlertView> alert = QNSystemAlertView::sharedView().av();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(Buttons(*alert), (std::vector<std::string>{"确定", "取消"}));
    EXPECT_NE(alert->delegate().get(), &QNSystemAlertView::sharedView()) << "the caller's delegate takes the report";
    alert->buttonTapped(1);
    EXPECT_TRUE(delegate->calls.empty()) << "told only once the alert has gone";
    driver.advance(ui::AlertView::kFadeDuration + 0.05);
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0], std::make_pair(static_cast<ui::View*>(alert.get()), 1));
    // The shared instance heard nothing: it keeps the alert until its next show.
    EXPECT_EQ(QNSystemAlertView::sharedView().av(), alert);

    // The next show lets it go; the closed alert's delegate is not told again.
    ETRAlertView::showWithTitle(std::nullopt, UString("下一个"), UString("确定"));
    driver.settle();
    EXPECT_EQ(delegate->calls.size(), 1u);
    EXPECT_NE(QNSystemAlertView::sharedView().av(), alert);
    ASSERT_EQ(ui::shownAlerts().size(), 1u);
    EXPECT_EQ(ui::shownAlerts()[0]->message()->utf8(), "下一个");
    EXPECT_EQ(ui::shownAlerts()[0]->delegate().get(), &QNSystemAlertView::sharedView());
}

TEST_F(AlertFacadeTest, ADelegatesAlertClosedByTheNextShowReportsMinusOne) {
    auto delegate = std::make_shared<RecordingDelegate>();
    ETRAlertView::showWithTitle(std::nullopt, UString("第一个"), delegate, 3, fnd::Value(), std::nullopt,
                                {"取消", "确定"});
    int secondIndex = -2;
    ETRAlertView::showWithTitle(std::nullopt, UString("第二个"), [&](int i) { secondIndex = i; }, 0, fnd::Value(),
                                std::nullopt, {"好"});
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].second, -1);
    ui::shownAlerts().at(0)->buttonTapped(0);
    driver.settle();
    EXPECT_EQ(secondIndex, 0);
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(AlertFacadeTest, ADelegateGoneBeforeTheTapIsNotCalled) {
    auto delegate = std::make_shared<RecordingDelegate>();
    std::weak_ptr<RecordingDelegate> watch = delegate;
    ETRAlertView::showWithTitle(std::nullopt, UString("消息"), delegate, 3, fnd::Value(), UString("确定"), {});
    delegate.reset();
    EXPECT_TRUE(watch.expired()) << "the alert does not keep its delegate";
    QNSystemAlertView::sharedView().av()->buttonTapped(0);
    EXPECT_TRUE(driver.settle());
    EXPECT_TRUE(ui::shownAlerts().empty());
}

}  // namespace
