// The alert facade: the kind chosen by the system version, which index the
// click action and the delegate get for each mix of cancel and other titles
// on both kinds (an empty cancel title adding no button to the system alert
// and an empty-captioned one to the overlay alert), a new alert closing the
// one showing without its action, and a caller's delegate told the closing
// button once the system alert has gone (and the shared instance told nothing).
#include "iVistelUI/Common/ETRAlertView.h"

#include <gtest/gtest.h>

#include "host/device_info.h"
#include "host/ui/driver.h"
#include "iVistelUI/Common/QNETRAlertView.h"

namespace {

using fnd::UString;

// Shows alerts through the facade, taps a button on the alert that appears and checks which index
// comes back through the click action or the delegate. The alerts sit in shared instances and the
// system version is a global setting, so TearDown clears both for the next test. Fades pass only
// when the driver is advanced. On the system alert a click action runs within the tap itself,
// while a delegate hears of a tap only after the fade.
class AlertFacadeTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Only an overlay whose window exists has a fade to wait out; the extra 0.05 s carries the
        // clock past its end.
        if (QNETRAlertView::sharedView().overlayWindowIfMade()) {
            QNETRAlertView::dismiss();
            driver.advance(QNETRAlertView::kFadeOutDuration + 0.05);
        }
        driver.settle();
        ui::resetAlertWindow();
        // A test can end with the version at 6.1, which would send the next test's alerts to the
        // overlay kind.
        host::set_system_version(nullptr);
    }
    // Reads the titles in index order, so a title's place in the result is the number buttonTapped
    // takes for it.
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
        // The position tapped and the index the action must get; they agree in every case because
        // the system alert counts the cancel title along with the others.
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
        // The action holds a reference to got, so the alert has to be tapped within the same
        // round, while got still exists.
        ETRAlertView::showWithTitle(std::nullopt, UString("消息"), [&](int index) { got.push_back(index); }, 0,
                                    fnd::Value(), c.cancel, c.others);
        // This copy keeps the alert alive after the shared instance lets go of it during the tap.
        std::shared_ptr<ui::AlertView> alert = QNSystemAlertView::sharedView().av();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(Buttons(*alert), c.buttons);
        EXPECT_EQ(alert->cancelButtonIndex(), -1) << "the cancel title is an ordinary button";
        alert->buttonTapped(c.tapped);
        EXPECT_EQ(got, std::vector<int>{c.received});
        // With a click action the shared instance drops its alert within the tap, before any fade;
        // with a caller's delegate it keeps it.
        EXPECT_EQ(QNSystemAlertView::sharedView().av(), nullptr);
        driver.settle();
    }
}

TEST_F(AlertFacadeTest, TheNumberingOnBothKinds) {
    struct Shown {
        const char* caption;
        int index;
    };
    const struct {
        const char* name;
        std::optional<UString> cancel;
        std::vector<UString> others;
        // The system alert puts the cancel title first and counts it, so "不继续" reports 1 there.
        // The overlay puts cancel last and reports -1 for it, so the same title reports 0. An
        // empty cancel title is left out of the system alert but still makes a last button on the
        // overlay.
        std::vector<Shown> system, overlay;  // the buttons in the order shown, with the index each reports
    } cases[] = {
        {"others only", std::nullopt, {"取消", "确定"}, {{"取消", 0}, {"确定", 1}}, {{"取消", 0}, {"确定", 1}}},
        {"cancel and others", UString("关闭"), {"不继续", "继续"},
         {{"关闭", 0}, {"不继续", 1}, {"继续", 2}}, {{"不继续", 0}, {"继续", 1}, {"关闭", -1}}},
        {"cancel only", UString("确定"), {}, {{"确定", 0}}, {{"确定", -1}}},
        {"an empty cancel title", UString(""), {"好"}, {{"好", 0}}, {{"好", 0}, {"", -1}}},
    };
    struct Heard : ETRAlertViewDelegate {
        void alertViewDidDismissWithButtonIndex(ui::View&, int buttonIndex) override { indexes.push_back(buttonIndex); }
        std::vector<int> indexes;
    };
    QNETRAlertView& overlay = QNETRAlertView::sharedView();
    // One version for each kind, so every case runs on both.
    for (const char* version : {"8.0", "6.1"}) {
        host::set_system_version(version);
        const bool system = ETRAlertView::chosenKind() == ETRAlertView::Kind::system;
        for (const auto& c : cases) {
            const std::vector<Shown>& want = system ? c.system : c.overlay;
            // Counts places in the order shown, not reported indexes: on the overlay with cancel
            // and others, place 2 is "关闭" and must report -1.
            for (size_t tapped = 0; tapped < want.size(); ++tapped) {
                for (bool byDelegate : {false, true}) {
                    SCOPED_TRACE(testing::Message() << version << ", " << c.name << ", tap " << tapped
                                                    << (byDelegate ? ", delegate" : ", click action"));
                    std::vector<int> got;
                    // Held here for the whole round, because the alert does not keep its delegate
                    // alive.
                    auto delegate = std::make_shared<Heard>();
                    if (byDelegate)
                        ETRAlertView::showWithTitle(std::nullopt, UString("消息"), delegate, 3, fnd::Value(), c.cancel,
                                                    c.others);
                    else
                        ETRAlertView::showWithTitle(std::nullopt, UString("消息"), [&](int i) { got.push_back(i); }, 0,
                                                    fnd::Value(), c.cancel, c.others);
                    std::vector<std::string> captions;
                    if (system) {
                        ASSERT_NE(QNSystemAlertView::sharedView().av(), nullptr);
                        captions = Buttons(*QNSystemAlertView::sharedView().av());
                    } else {
                        // The overlay is not a system alert, so the toolkit's list of shown alerts
                        // must stay empty.
                        EXPECT_TRUE(ui::shownAlerts().empty());
                        for (const auto& b : overlay.allButtons())
                            captions.push_back(b->titleForState(ui::ControlStateNormal)->utf8());
                    }
                    std::vector<std::string> wantCaptions;
                    for (const Shown& s : want) wantCaptions.push_back(s.caption);
                    EXPECT_EQ(captions, wantCaptions);
                    if (system) QNSystemAlertView::sharedView().av()->buttonTapped(int(tapped));
                    else overlay.alertButtonPressed(*overlay.allButtons().at(tapped));
                    // Past either fade (the overlay's window may be hidden: the app is not active here).
                    driver.advance(ui::AlertView::kFadeDuration + 0.05);
                    driver.settle();
                    // Compares the whole list, so a missing report and a doubled one both fail,
                    // not just a wrong index.
                    EXPECT_EQ(byDelegate ? delegate->indexes : got, std::vector<int>{want[tapped].index});
                    // Neither kind may be left showing, or the next round would begin by closing
                    // it.
                    EXPECT_EQ(overlay.overlayWindowIfMade(), nullptr);
                    EXPECT_TRUE(ui::shownAlerts().empty());
                }
            }
        }
    }
}

TEST_F(AlertFacadeTest, ANewAlertClosesTheShowingOneWithoutItsAction) {
    // -2 is an index no button reports, so it stands for "not called"; -1 would not do, since it
    // is a real report.
    int firstCalls = 0, secondIndex = -2;
    ETRAlertView::showWithTitle(UString("一"), UString("第一个"), [&](int) { ++firstCalls; }, 0, fnd::Value(),
                                std::nullopt, {"好"});
    std::shared_ptr<ui::AlertView> first = QNSystemAlertView::sharedView().av();
    ETRAlertView::showWithTitle(std::nullopt, UString("第二个"), [&](int i) { secondIndex = i; }, 0, fnd::Value(),
                                std::nullopt, {"好"});
    // The first alert is closed inside the second show call; the driver has not been advanced in
    // between.
    EXPECT_FALSE(first->isVisible());
    ASSERT_EQ(ui::shownAlerts().size(), 1u);
    EXPECT_EQ(ui::shownAlerts()[0]->message()->utf8(), "第二个");
    ui::shownAlerts()[0]->buttonTapped(0);
    // Looked at after the second alert's tap, so neither the replacement nor that tap may have run
    // the first action.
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
    // The cases lie on both sides of 7. "10.3.1" would sort before "7" as text, so the number has
    // to be compared; "6.9.9" must not round up, and "x", which holds no number, falls to the
    // overlay.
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
        // No alert is shown here: the kind follows the version set just before the call, so it
        // cannot be remembered from an earlier one.
        host::set_system_version(c.version);
        EXPECT_EQ(ETRAlertView::chosenKind(), c.kind) << c.version;
    }
    // Set to "", the setting goes back to "8.0"; facts that carry an empty text read as 0.
    host::set_system_version("");
    EXPECT_EQ(ETRAlertView::chosenKind(), ETRAlertView::Kind::system);
    // Starts from the host's real facts so that the version is the only one that differs.
    host::DeviceInfo facts = host::read_host_device_info();
    facts.system_version[0] = '\0';
    host::set_device_info(&facts);
    EXPECT_EQ(ETRAlertView::chosenKind(), ETRAlertView::Kind::overlay);
    // Has to be undone here, as TearDown resets only the version setting and not the whole set of
    // facts.
    host::set_device_info(nullptr);
    EXPECT_EQ(ETRAlertView::chosenKind(), ETRAlertView::Kind::system);
}

// Keeps the alert's address beside the index, so a test can tell which alert reported; the address
// is only compared, never followed.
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
    // The alert reports to a single delegate. With the caller's in that place the shared instance
    // is not told of the close, which is why it still holds the alert further down.
    EXPECT_NE(alert->delegate().get(), &QNSystemAlertView::sharedView()) << "the caller's delegate takes the report";
    alert->buttonTapped(1);
    EXPECT_TRUE(delegate->calls.empty()) << "told only once the alert has gone";
    driver.advance(ui::AlertView::kFadeDuration + 0.05);
    ASSERT_EQ(delegate->calls.size(), 1u);
    // The cast gives the pair the recorded type and compares the address of the alert's View part,
    // which is what the delegate was handed.
    EXPECT_EQ(delegate->calls[0], std::make_pair(static_cast<ui::View*>(alert.get()), 1));
    // The shared instance heard nothing: it keeps the alert until its next show.
    EXPECT_EQ(QNSystemAlertView::sharedView().av(), alert);

    // The next show lets it go; the closed alert's delegate is not told again.
    ETRAlertView::showWithTitle(std::nullopt, UString("下一个"), UString("确定"));
    driver.settle();
    EXPECT_EQ(delegate->calls.size(), 1u);
    // The old alert is still held by this test, so a new one cannot have been given the same
    // address.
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
    // The report arrives during the second show call, with no time passed on the driver, unlike
    // the report of a tap.
    ASSERT_EQ(delegate->calls.size(), 1u);
    // No button closed this alert, so it reports -1 and not 0, which would read as a tap on "取消".
    EXPECT_EQ(delegate->calls[0].second, -1);
    ui::shownAlerts().at(0)->buttonTapped(0);
    driver.settle();
    EXPECT_EQ(secondIndex, 0);
    // The closed alert must not report again once the remaining work has run.
    EXPECT_EQ(delegate->calls.size(), 1u);
}

TEST_F(AlertFacadeTest, ADelegateGoneBeforeTheTapIsNotCalled) {
    auto delegate = std::make_shared<RecordingDelegate>();
    std::weak_ptr<RecordingDelegate> watch = delegate;
    ETRAlertView::showWithTitle(std::nullopt, UString("消息"), delegate, 3, fnd::Value(), UString("确定"), {});
    // Drops the only strong reference while the alert is still showing; the weak one then tells
    // whether the alert had kept another.
    delegate.reset();
    EXPECT_TRUE(watch.expired()) << "the alert does not keep its delegate";
    // The tap must still close the alert although there is nobody left to tell.
    QNSystemAlertView::sharedView().av()->buttonTapped(0);
    EXPECT_TRUE(driver.settle());
    EXPECT_TRUE(ui::shownAlerts().empty());
}

}  // namespace
