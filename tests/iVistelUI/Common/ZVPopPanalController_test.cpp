// The pop panels on the shell's layers (a recording UI layer that keeps the
// form sheets it is asked for) and a scripted protocol centre answering the
// disk space: timed panels replacing each other on one view and leaving on
// the clock, the choice panels' check boxes remembered in the user defaults
// (and on disk), the large panel's height and button row, the download
// style's disk bar and text, and the shared date texts under pinned device
// settings.
#include "iVistelUI/Common/ZVPopPanalController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QN/QNTextUtil.h"
#include "QN/QNUI/QNCheckBox.h"
#include "QN/QNUI/UIViewController+QNUI.h"
#include "host/foundation/date_format.h"
#include "host/foundation/defaults.h"
#include "host/foundation/resources.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/NSDate+Extension.h"
#include "iVistelUI/Common/QNPopPanelController.h"
#include "iVistelUI/support/landscape_screen.h"
#include "iVistelUI/support/screen_harness.h"

namespace {

using fnd::UString;
using fnd::Value;

// The type is 64 bits wide because sizes such as 100 * kGB do not fit in 32.
constexpr uint64_t kGB = uint64_t{1} << 30;

// What the panels tell their delegate, in order.
class Heard : public ZVPopPanalDelegate, public QNPopPanelDelegate {
public:
    // The two delegate interfaces write different words, "clicked" and "panel", so the log shows
    // which kind of panel spoke as well as the order.
    void zvPopPanalCtrlClickedButtonAtIndex(ZVPopPanalController&, int index) override {
        said.push_back("clicked " + std::to_string(index));
    }
    void zvPopPanalcancelButtonClick(ZVPopPanalController&) override { said.push_back("cancel"); }
    void qnPopPanelCtrlClickedButtonAtIndex(QNPopPanelController&, int index) override {
        said.push_back("panel " + std::to_string(index));
    }
    void cancelButtonClick(QNPopPanelController&) override { said.push_back("panel cancel"); }
    std::vector<std::string> said;
};

class PopPanelTest : public screen_test::ScreenTest {
protected:
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        // Both disk questions have an answer of 0 from the start, so a panel may ask before a test
        // has set its own figures with setAnswer.
        return {{"getRemainSpaceSize:", Value(uint64_t{0})}, {"getTotalSpaceSize:", Value(uint64_t{0})}};
    }
    void SetUp() override {
        // The base set-up comes first because the lines below use the window, the UI layer and the
        // driver. The named image cache is emptied after the bundle is set, so that pictures are
        // looked up in this bundle.
        ScreenTest::SetUp();
        fnd::ResourceBundle::set_main(QN_RESOURCES_DIR);
        ui::Image::clear_named_cache();
        ClearPanelKeys();
        ui::setRootViewController(window(), uiLayer->ctrlApp());
        driver->settle();
    }
    void TearDown() override {
        // The keys outlive a test, in memory and on disk, so they are cleared on the way out as
        // well as on the way in.
        ClearPanelKeys();
        ScreenTest::TearDown();
    }
    static void ClearPanelKeys() {
        for (const char* key : {ZVPopPanalUtility::kDownloadPanalKey, ZVPopPanalUtility::kWifiPanalKey})
            fnd::UserDefaults::standard().remove(key);
        // Removing the keys changes the defaults in memory; synchronising carries the removal to
        // the file that Stored reads.
        fnd::UserDefaults::standard().synchronize();
    }
    // What the defaults file on disk holds under the key.
    static Value Stored(const char* key) {
        // A second defaults object is opened on the same path, so the value comes from the file.
        // Asking the standard one would also succeed for a value that was never written out.
        return fnd::UserDefaults(fnd::UserDefaults::standard().path()).object_for_key(key);
    }
    static void Press(ZVPopPanalController& panel, int tag) {
        auto* button = dynamic_cast<ui::Control*>(panel.view().viewWithTag(tag));
        // The cast gives null both for a missing tag and for a view that is not a control. A
        // failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_NE(button, nullptr) << tag;
        button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    }
    static QNCheckButton* Check(ZVPopPanalController& panel) {
        // Null is returned when the panel has no check button under the tag, so a caller that is
        // not sure of the style has to test the result.
        return dynamic_cast<QNCheckButton*>(panel.view().viewWithTag(ZVPopPanalController::kCheckTag));
    }
    // The tab container's view, where a snapshot's form sheet goes.
    void PresentForSnapshot(const std::shared_ptr<ui::ViewController>& panel) {
        ASSERT_TRUE(qn_presentModalViewControllerWithFormSheet(uiLayer->ctrlApp().get(), panel, false));
        driver->settle();
    }
};

TEST_F(PopPanelTest, ATimedPanelReplacesTheOneOnItsViewAndEachStaysTwoSeconds) {
    auto host = std::make_shared<ui::View>(ui::Rect(0, 100, 320, 200));
    window().addSubview(host);
    // Weak pointers are kept so that the test does not hold the panels alive itself. Whether one
    // has expired then tells whether its timer has let it go.
    std::weak_ptr<ZVPopPanalController> first =
        ZVPopPanalController::defautPopPanalWithMessage(UString("添加任务成功！"), host.get());
    ASSERT_FALSE(first.expired()) << "its timer holds it";
    ASSERT_EQ(host->subviews().size(), 1u);
    EXPECT_EQ(host->subviews()[0]->tag(), ZVPopPanalController::kTimedPanelTag);
    // The centre is in the host's own coordinates: 320 / 2 = 160 and 200 / 2 = 100, without the
    // host's offset of 100 in the window.
    EXPECT_EQ(host->subviews()[0]->center(), ui::Point(160, 100));
    EXPECT_EQ(first.lock()->messageLabel()->text().utf8(), "添加任务成功！");
    EXPECT_FALSE(first.lock()->message().has_value()) << "the text goes into the label only";
    driver->advance(1);
    std::weak_ptr<ZVPopPanalController> second =
        ZVPopPanalController::defautPopPanalWithMessage(UString("订阅成功"), host.get());
    ASSERT_EQ(host->subviews().size(), 1u) << "the first is gone at once";
    EXPECT_EQ(host->subviews()[0].get(), &second.lock()->view());
    // The clock now stands at 2.05 seconds. The first panel was due at 2, but the second was shown
    // at 1 and stays until 3; if the first one's timer took down whatever panel is on the view,
    // the second would go now.
    driver->advance(1.05);  // the first one's time is up
    EXPECT_TRUE(first.expired());
    ASSERT_EQ(host->subviews().size(), 1u) << "the second keeps its own two seconds";
    // This brings the clock to 2.95, just before the second panel's end, and the next step to
    // 3.05, just after it.
    driver->advance(0.9);
    EXPECT_EQ(host->subviews().size(), 1u);
    driver->advance(0.1);
    EXPECT_TRUE(host->subviews().empty());
    EXPECT_TRUE(second.expired());
    // Without a timeout the panel stays.
    auto lasting = std::make_shared<ZVPopPanalController>();
    lasting->setMessage(UString("消息发送成功"));
    lasting->showInView(host.get());
    EXPECT_FALSE(lasting->hasTimer());
    driver->advance(10);
    EXPECT_EQ(host->subviews().size(), 1u);
}

TEST_F(PopPanelTest, TheNetAdvicePanelsCheckBoxDecidesWhetherItShowsAgain) {
    // The stored value is the state of the "do not remind" box, so it is the opposite of askAgain:
    // a box left ticked stores true and the panel is not shown again.
    const struct {
        bool clear;  // the box cleared before OK
        bool stored, askAgain;
    } cases[] = {{false, true, false}, {true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clear);
        ClearPanelKeys();
        // A missing key counts as a panel that still has to be shown. Clearing the keys first
        // keeps the first case's stored true from deciding the second.
        ASSERT_TRUE(ZVPopPanalUtility::isNeedToShowDownloadSuccessPopPanal());
        auto heard = std::make_shared<Heard>();
        auto panel = ZVPopPanalController::showNetAdvicePopPanalWithDelegate(heard);
        ASSERT_FALSE(uiLayer->formSheets.empty());
        EXPECT_EQ(uiLayer->formSheets.back(), panel);
        QNCheckButton* check = Check(*panel);
        ASSERT_NE(check, nullptr);
        EXPECT_TRUE(check->checked());
        EXPECT_EQ(check->titleLabel().text().utf8(), "不再提醒");
        // The box starts ticked, so one click clears it.
        if (c.clear) check->clicked();
        // The count of dismissals runs on through both cases, so the press is measured against the
        // value just before it.
        const int dismissals = uiLayer->formSheetDismissals;
        Press(*panel, ZVPopPanalController::kNetAdviceOkTag);
        EXPECT_EQ(heard->said, std::vector<std::string>{"clicked 0"});
        EXPECT_EQ(uiLayer->formSheetDismissals, dismissals + 1);
        EXPECT_EQ(Stored(ZVPopPanalUtility::kDownloadPanalKey), Value(c.stored)) << "written to disk at once";
        EXPECT_EQ(ZVPopPanalUtility::isNeedToShowDownloadSuccessPopPanal(), c.askAgain);
        EXPECT_TRUE(ZVPopPanalUtility::isNeedToShowWifiTransferPopPanal()) << "the other panel's key untouched";
    }
}

TEST_F(PopPanelTest, TheWifiPanelsButtonsAndAnUnknownTypeChangeNothing) {
    auto heard = std::make_shared<Heard>();
    auto panel = ZVPopPanalController::initWithWifiStyle();
    panel->setDelegate(heard);
    EXPECT_EQ(Check(*panel)->titleLabel().text().utf8(), "发送截图");
    EXPECT_FALSE(Check(*panel)->checked());
    Press(*panel, ZVPopPanalController::kWifiCancelTag);
    EXPECT_EQ(heard->said, std::vector<std::string>{"cancel"});
    EXPECT_EQ(uiLayer->formSheetDismissals, 1);
    // Cancel closes the panel without marking it as seen; only the OK button below does that, and
    // only for what the box says at that moment.
    EXPECT_TRUE(ZVPopPanalUtility::isNeedToShowWifiTransferPopPanal());
    // This box starts empty, unlike the net advice one, so a click ticks it and OK then stores
    // that the panel need not be shown.
    Check(*panel)->clicked();
    Press(*panel, ZVPopPanalController::kWifiOkTag);
    EXPECT_EQ(heard->said, (std::vector<std::string>{"cancel", "clicked 0"}));
    EXPECT_FALSE(ZVPopPanalUtility::isNeedToShowWifiTransferPopPanal());
    EXPECT_TRUE(ZVPopPanalUtility::isNeedToShowDownloadSuccessPopPanal());
    // 2 stands for neither panel. Had the call written false to the Wi-Fi key, that panel would be
    // due again, so the next check would notice it.
    ZVPopPanalUtility::updatePanalShowDefaultsWithValue(false, 2);
    EXPECT_FALSE(ZVPopPanalUtility::isNeedToShowWifiTransferPopPanal());
    // A panel whose delegate is gone still closes.
    heard.reset();
    Press(*panel, ZVPopPanalController::kWifiCancelTag);
    // The three dismissals are the first cancel, the OK and this last cancel, which had no
    // delegate to tell.
    EXPECT_EQ(uiLayer->formSheetDismissals, 3);
    EXPECT_TRUE(panel->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::landscape_left));
    EXPECT_FALSE(panel->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::portrait));
}

TEST_F(PopPanelTest, ThePanelGrowsWithItsContentAndCentresItsButtonRow) {
    const struct {
        float contentHeight, panelHeight;
        bool beforeLoad;  // content and titles set before the view loads
    } cases[] = {{100, 287, true}, {139, 287, false}, {140, 287, false}, {200, 347, true}};
    // The height is the content plus 67 above it and 80 for the button row and its margins, but at
    // least 287. So 200 gives 347 and 140 exactly 287, while 100 would give 247 and is raised to
    // 287.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentHeight);
        auto panel = std::make_shared<QNPopPanelController>();
        auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 400, c.contentHeight));
        const std::vector<UString> titles = {UString("一"), UString("二"), UString("三")};
        // Content and titles may come before or after the view is loaded. Both orders must lead to
        // the same frames, so whichever step comes last has to do the layout.
        if (c.beforeLoad) {
            panel->setContentView(content);
            panel->setButtonTitles(titles);
            panel->view();
        } else {
            panel->view();
            panel->setContentView(content);
            panel->setButtonTitles(titles);
        }
        EXPECT_EQ(panel->view().frame().size.height, c.panelHeight);
        // The content is centred in a width of 546: (546 - 400) / 2 = 73. Its own size is kept,
        // even when the panel is taller than it needs.
        EXPECT_EQ(content->frame(), ui::Rect(73, 67, 400, c.contentHeight));
        ASSERT_EQ(panel->buttons().size(), 3u);
        // Three buttons of 120 with gaps of 50 take 460 points, so the row starts at (546 - 460) /
        // 2 = 43 and each button is 170 further on.
        const float xs[] = {43, 213, 383};
        for (size_t i = 0; i < 3; ++i) {
            // The row follows the content's real height and not the raised minimum: content of 100
            // puts the buttons at 67 + 100 + 20 = 187.
            EXPECT_EQ(panel->buttons()[i]->frame(), ui::Rect(xs[i], 67 + c.contentHeight + 20, 120, 40)) << i;
            EXPECT_EQ(panel->buttons()[i]->tag(), 100 + int(i));
            EXPECT_EQ(panel->buttons()[i]->superview().get(), &panel->view());
        }
    }
}

TEST_F(PopPanelTest, AButtonTellsTheDelegateOrClosesThePanel) {
    auto heard = std::make_shared<Heard>();
    auto panel = std::make_shared<QNPopPanelController>();
    panel->setButtonTitles({UString("下载"), UString("取消")});
    panel->view();
    panel->setDelegate(heard);
    panel->buttons()[1]->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(heard->said, std::vector<std::string>{"panel 1"});
    // With a delegate, a title button only reports its index and leaves the closing to the
    // delegate. The cancel button below does both, reporting and closing.
    EXPECT_EQ(uiLayer->formSheetDismissals, 0) << "the panel stays up for its delegate";
    panel->cancelBtn()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(heard->said, (std::vector<std::string>{"panel 1", "panel cancel"}));
    EXPECT_EQ(uiLayer->formSheetDismissals, 1);
    // With nobody to report to, the same kind of button closes the panel itself, so that it cannot
    // stay up for good.
    panel->setDelegate({});
    panel->buttons()[0]->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(uiLayer->formSheetDismissals, 2);
}

TEST_F(PopPanelTest, ThePlainTextPanelsArePresentedWithTheirTitles) {
    for (bool red : {false, true}) {
        SCOPED_TRACE(red);
        auto panel = red ? QNPopPanelController::alertDownloadText2(UString("下载任务已存在"))
                         : QNPopPanelController::alertDownloadText(UString("下载任务已存在"));
        ASSERT_FALSE(uiLayer->formSheets.empty());
        // The factory presents the panel itself, so it is already the last form sheet before the
        // test touches its view.
        EXPECT_EQ(uiLayer->formSheets.back(), panel);
        panel->view();
        EXPECT_EQ(panel->titleLabel()->text().utf8(), "下载影片");
        EXPECT_EQ(panel->titleEnLabel()->text().utf8(), "Save Video");
        EXPECT_TRUE(panel->cancelBtn()->isHidden());
        EXPECT_EQ(panel->plainLabel()->text().utf8(), "下载任务已存在");
        // The label is 546 - 20 - 20 = 506 wide and 140 high, the most that fits the smallest
        // panel: 67 + 140 + 80 = 287, as checked below.
        EXPECT_EQ(panel->plainLabel()->frame(), ui::Rect(20, 67, 506, 140));
        EXPECT_EQ(panel->plainLabel()->textColor(), red ? ui::Color::rgba(0.85f, 0.22f, 0.22f) : ui::Color::dark_gray());
        ASSERT_EQ(panel->buttons().size(), 1u);
        EXPECT_EQ(panel->buttons()[0]->titleForState(ui::ControlStateNormal)->utf8(), "确定");
        EXPECT_EQ(panel->view().frame().size.height, 287);
    }
}

// The first length is the used share, (100 - 40) / 100 = 0.6, and the second adds the file, 0.6 +
// 10 / 100 = 0.7. Too large a file gives 0.95 + 0.1, held at 1. A total of 0 must not be divided
// by and gives 0 for both. Free space above the total counts as nothing used, where a plain
// unsigned subtraction would wrap round.
TEST_F(PopPanelTest, TheDiskBarShowsUsedAndNeededSpaceWithinItsLength) {
    const struct {
        const char* what;
        uint64_t free, total, size;
        float first, second;
    } cases[] = {
        {"room left", 40 * kGB, 100 * kGB, 10 * kGB, 0.6f, 0.7f},
        {"more than there is", 5 * kGB, 100 * kGB, 10 * kGB, 0.95f, 1},
        {"no total", 0, 0, 10 * kGB, 0, 0},
        {"free above total", 120 * kGB, 100 * kGB, 10 * kGB, 0, 0.1f},
    };
    auto panel = QNPopPanelController::initWithDownloadStyle();
    panel->view();
    ASSERT_NE(panel->downloadDiskView(), nullptr);
    EXPECT_EQ(panel->downloadDiskView()->subviews().size(), 9u) << "the nine pieces";
    EXPECT_EQ(panel->titleLabel()->text().utf8(), "下载影片");
    EXPECT_FALSE(panel->cancelBtn()->isHidden());
    panel->setDownloadTitle(UString("老友 第1集"));
    EXPECT_EQ(panel->downloadTitleLabel()->text().utf8(), "老友 第1集");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both answers must be in place before setDownloadSize, which is what makes the panel work
        // out its bar and text anew. One panel goes through all the cases, so nothing of an
        // earlier one may remain.
        centre->setAnswer("getRemainSpaceSize:", Value(c.free));
        centre->setAnswer("getTotalSpaceSize:", Value(c.total));
        panel->setDownloadSize(c.size);
        EXPECT_FLOAT_EQ(panel->downloadDiskView()->progress(), c.first);
        EXPECT_FLOAT_EQ(panel->downloadDiskView()->secondProgress(), c.second);
        // The sizes are formatted with the same helper the test calls, so this checks how the
        // sentence is put together and which figure goes where, not the number format.
        EXPECT_EQ(panel->downloadDiskLabel()->text().utf8(),
                  "下载该片需要" + qn_stringWithFileSize(c.size) + "空间(剩余" + qn_stringWithFileSize(c.free) + "可用)");
    }
}

TEST_F(PopPanelTest, DateTextsReadTheSameUnderEveryLocaleAndCalendar) {
    // Asia/Shanghai, 8 hours ahead: 10:00 there is 02:00 UTC.
    const double kJan21 = 1421805600;
    // A 12-hour clock and the Japanese calendar, with its era years, can both change how a date
    // pattern is read when the device's settings are followed. The same texts are expected under
    // each.
    const char* const locales[] = {"zh_CN", "en_US@hours=h12", "ja_JP@calendar=japanese"};
    // The largest unit decides the form: seconds appear only below an hour, and days bring hours
    // and minutes with them even when these are 0. From 2015-01-21 to 2016-02-01 is one year to
    // 2016-01-21 and 11 days more. From 29 February 2016 one year ends on 28 February 2017, so no
    // days are left over. An unreadable date gives 0 seconds, and an empty first text means now.
    const struct {
        const char* to;
        const char* from;
        const char* text;
    } spans[] = {
        {"2015-01-21 10:00:59", "2015-01-21 10:00:00", "59秒"},
        {"2015-01-21 10:02:03", "2015-01-21 10:00:00", "2分3秒"},
        {"2015-01-21 11:05:00", "2015-01-21 10:00:00", "1小时5分"},
        {"2015-01-23 13:04:00", "2015-01-21 10:00:00", "2天3小时4分"},
        {"2016-02-01 10:00:00", "2015-01-21 10:00:00", "1年11天0小时0分"},
        {"2016-02-28 10:00:00", "2016-02-29 10:00:00", "0秒"},  // backwards: only the seconds count
        {"2017-02-28 10:00:00", "2016-02-29 10:00:00", "1年0天0小时0分"},
        {"2015-01-21 10:00:00", "2015-01-21 10:00:05", "-5秒"},
        {"2015-01-21 10:00:00", "2015-01-21 10:00:00", "0秒"},
        {"2015-01-21 10:00:00", "21/01/2015", "0秒"},
        {"", "2023-11-15 06:28:55", "1分5秒"},  // now: 06:30:00 there
    };
    for (const char* locale : locales) {
        SCOPED_TRACE(locale);
        // The settings are changed before any date is read, so that the parsing and the texts in
        // this round both use the locale under test.
        fnd::set_device_date_settings(fnd::DateSettings{locale, "Asia/Shanghai"});
        // The quotation marks are part of the text, and the date must be read in spite of them.
        // The same form without its seconds is refused below.
        std::optional<fnd::Date> date = qn_dateFromString("\"2015-01-21 10:00:00\"");
        ASSERT_TRUE(date.has_value());
        EXPECT_EQ(date->seconds, kJan21);
        EXPECT_FALSE(qn_dateFromString("2015-01-21 10:00").has_value());
        for (const auto& span : spans) EXPECT_EQ(leftDaysFrom(span.to, span.from), span.text) << span.to << " " << span.from;
        // A missing date gives 0 seconds here, unlike the empty text in the table above, which is
        // taken as the current time.
        EXPECT_EQ(leftDaysFromDate(std::nullopt, date), "0秒");
        EXPECT_EQ(qn_stringFromCurrentDate(), "11-15");
    }
    // The settings hold for the whole process, so they are put back for the tests that follow.
    fnd::set_device_date_settings(std::nullopt);
}

// For people to look at: the panels as form sheets over the tab container
// on a wide landscape screen, as they show over the player.
class LandscapePopPanelTest : public PopPanelTest {
protected:
    // As a member it is built with the fixture, so the screen already has its landscape size when
    // SetUp puts up the root view.
    screen_test::LandscapeScreen landscape{568, 320};
};

TEST_F(LandscapePopPanelTest, Snapshots) {
    auto advice = ZVPopPanalController::initWithNetAdviceStyle();
    PresentForSnapshot(advice);
    // Only an empty result fails; how the panel looks is left to the person who opens the picture.
    EXPECT_FALSE(Snapshot("net_advice_panel").empty());
    // The first panel is taken down, and the screen settled, so that it does not show in the
    // second picture.
    uiLayer->ctrlApp()->dismissModalViewControllerAnimated(false);
    driver->settle();
    centre->setAnswer("getRemainSpaceSize:", Value(40 * kGB));
    centre->setAnswer("getTotalSpaceSize:", Value(100 * kGB));
    auto download = QNPopPanelController::initWithDownloadStyle();
    // The title and size are given before the panel is presented, the other way round from the
    // disk bar test. The answers above are set earlier still, as the size call asks for them; the
    // bar should stand at 0.6 and 0.7.
    download->setDownloadTitle(UString("老友 第1集"));
    download->setDownloadSize(10 * kGB);
    PresentForSnapshot(download);
    EXPECT_FALSE(Snapshot("download_panel").empty());
}

}  // namespace
