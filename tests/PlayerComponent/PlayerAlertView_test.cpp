// The player's alert and message box on the driver's clock: the repeat
// test, the self-dismissal through the cancel button, a veto, callbacks
// heard only for dismissals through a button or in code, the custom-view
// box, the delegate cleared while the alert stays; the nine-part stretch
// read from pixels; the toolbar that draws nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PlayerComponent/VistelAlertView.h"
#include "QN/qnzv_log.h"
#include "host/foundation/resources.h"
#include "host/ui/alert_view.h"
#include "host/ui/driver.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/renderer.h"
#include "support/checked_snapshot.h"

namespace {

using ui::Rect;
using Log = std::vector<std::string>;
using Buttons = std::vector<fnd::UString>;

// Turns the delegate calls an alert makes into short text lines in a Log, such as "asked 0" or
// "didDismiss 1". A test can then compare the exact calls, their order and their button indexes
// with a list. The log is held by raw pointer, so it has to outlive each alert and recorder that
// can still call in.
class Recorder : public VistelAlertViewDelegate {
public:
    explicit Recorder(Log* log, bool veto = false) : log_(log), veto_(veto) {}
    void alertViewClickedButtonAtIndex(ui::AlertView&, int i) override { add("clicked", i); }
    void alertViewWillDismissWithButtonIndex(ui::AlertView&, int i) override { add("willDismiss", i); }
    // Adds a second line with the tag, so a test also sees that the alert handed back is the one
    // it tagged: closing an alert tagged 100 by button 0 gives "didDismiss 0", then "tag 100".
    void alertViewDidDismissWithButtonIndex(ui::AlertView& a, int i) override {
        add("didDismiss", i);
        log_->push_back("tag " + std::to_string(a.tag()));
    }
    // Without a veto the answer is nullopt rather than true, which leaves the decision to the
    // alert; the cases below show that the dismissal then goes ahead.
    std::optional<bool> alertViewShouldDismissWithButtonIndex(VistelAlertView&, int i) override {
        add("asked", i);
        return veto_ ? std::optional<bool>(false) : std::nullopt;
    }

private:
    void add(const char* what, int i) { log_->push_back(std::string(what) + " " + std::to_string(i)); }
    Log* log_;
    bool veto_;
};

// The members are public because the case tables hold lambdas that reach them through a
// PlayerAlertTest&; protected members could not be used that way from the test classes derived
// from this one.
class PlayerAlertTest : public ::testing::Test {
public:
    void SetUp() override { fnd::ResourceBundle::set_main(QN_RESOURCES_DIR); }
    // Shown alerts are kept outside the fixture, so one left up would be counted by the next test.
    void TearDown() override { ui::resetAlertWindow(); }
    static size_t shownCount() { return ui::shownAlerts().size(); }
    // Logs the alert's own visible flag beside the toolkit's, because the two can disagree: a
    // dismissal that goes round the alert's override leaves visible=1 with shown=0.
    void state(const VistelAlertView& a) {
        log.push_back("visible=" + std::to_string(a.bIsVisible()) + " timing=" + std::to_string(a.bIsTimingDismiss()) +
                      " shown=" + std::to_string(a.isVisible()));
    }

    ui::Driver driver;
    // Declared before the delegate, which stores its address, so that it is destroyed after it.
    Log log;
    std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>(&log);
    std::shared_ptr<VistelMessageBox> box = std::make_shared<VistelMessageBox>();
};

// MessageBox takes the message before the title, while VistelAlertView::make is given the title
// first, so these two swap places between the tests.
const fnd::UString kFailed("加载影片失败!"), kTip("提示"), kOk("确定");

// Each case opens the same first alert, makes a second call that differs in at most one respect,
// and checks by pointer whether the box now holds another alert.
TEST_F(PlayerAlertTest, ARepeatOfTheCurrentAlertWhileItShowsIsDropped) {
    struct Case {
        const char* name;
        std::function<void(PlayerAlertTest&)> second;
        bool newAlert;
    };
    // Writes to the same log as the fixture's delegate, so the two differ in identity alone.
    auto other = std::make_shared<Recorder>(&log);
    const Case cases[] = {
        {"the same everything", [](PlayerAlertTest& t) { t.box->MessageBox(kFailed, kTip, 100, t.delegate, {kOk}, 0); },
         false},
        {"other button titles",
         [](PlayerAlertTest& t) { t.box->MessageBox(kFailed, kTip, 100, t.delegate, {fnd::UString("取消")}, 0); }, true},
        {"more buttons",
         [](PlayerAlertTest& t) { t.box->MessageBox(kFailed, kTip, 100, t.delegate, {kOk, fnd::UString("重试")}, 0); },
         true},
        {"no buttons", [](PlayerAlertTest& t) { t.box->MessageBox(kFailed, kTip, 100, t.delegate, {}, 0); }, true},
        {"another tag", [](PlayerAlertTest& t) { t.box->MessageBox(kFailed, kTip, 101, t.delegate, {kOk}, 0); }, true},
        {"another delegate", [other](PlayerAlertTest& t) { t.box->MessageBox(kFailed, kTip, 100, other, {kOk}, 0); },
         true},
        {"another title", [](PlayerAlertTest& t) { t.box->MessageBox(kFailed, std::nullopt, 100, t.delegate, {kOk}, 0); },
         true},
        {"another message",
         [](PlayerAlertTest& t) {
             t.box->MessageBox(fnd::UString("本视频仅限中国大陆范围播放!"), kTip, 100, t.delegate, {kOk}, 0);
         },
         true},
        {"the same after the first was closed",
         [](PlayerAlertTest& t) {
             // Closing the first alert before an identical call shows that equal arguments are not
             // enough for a repeat: the earlier alert must still be up.
             t.box->currentAlert()->buttonTapped(0);
             t.driver.settle();
             t.box->MessageBox(kFailed, kTip, 100, t.delegate, {kOk}, 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh box has no current alert, so the first call of a case is not compared with the
        // alert of the case before.
        box = std::make_shared<VistelMessageBox>();
        box->MessageBox(kFailed, kTip, 100, delegate, {kOk}, 0);
        driver.settle();
        // This reference keeps the first alert alive after the box lets go of it. Its flag can
        // still be read, and its address cannot be reused by the second alert, which would spoil
        // the pointer comparison.
        const std::shared_ptr<VistelAlertView> first = box->currentAlert();
        ASSERT_TRUE(first);
        EXPECT_EQ(100, first->tag());
        c.second(*this);
        EXPECT_EQ(c.newAlert, box->currentAlert() != first);
        // A replaced alert is only dropped by the box: it stays up.
        const bool firstClosed = !first->bIsVisible();
        // With another tag the first alert stays up beside the new one, giving 2. A dropped repeat
        // gives 1, and so does a new alert made after the first was closed.
        EXPECT_EQ(c.newAlert && !firstClosed ? 2u : 1u, shownCount());
        ui::resetAlertWindow();
    }
    // Both without a message and without buttons: still a repeat.
    box->MessageBox(std::nullopt, std::nullopt, 0, nullptr, {}, 0);
    auto empty = box->currentAlert();
    box->MessageBox(std::nullopt, std::nullopt, 0, nullptr, {}, 0);
    // Absent texts, a null delegate and an empty button list match their like, so the second call
    // leaves the same alert in place.
    EXPECT_EQ(empty, box->currentAlert());
    EXPECT_EQ(1u, shownCount());
}

// Every case gets a new alert with the cancel button at index 0 and one other button at index 1.
// The whole log is compared, so an extra call fails a case just as a missing one does.
TEST_F(PlayerAlertTest, TimeOutVetoAndDismissalsOutsideTheButtons) {
    struct Case {
        const char* name;
        bool veto;
        std::function<void(PlayerAlertTest&, VistelAlertView&)> run;
        Log want;
    };
    const Case cases[] = {
        // The time-out closes through the cancel button (index 0), not the other one.
        {"3 s later it closes itself by the cancel index", false,
         [](PlayerAlertTest& t, VistelAlertView& a) {
             a.showWithDismissTimeout(3);
             // The two steps straddle the limit: at 2.9 s the timer is still pending, at 3.1 s it
             // has fired. This path logs neither "clicked" nor "willDismiss", unlike a tap.
             t.driver.advance(2.9);
             t.state(a);
             t.driver.advance(0.2);
             t.driver.settle();
             t.state(a);
         },
         {"visible=1 timing=1 shown=1", "asked 0", "didDismiss 0", "tag 100", "visible=0 timing=0 shown=0"}},
        {"a veto keeps the alert up against the time-out and a tap", true,
         [](PlayerAlertTest& t, VistelAlertView& a) {
             a.showWithDismissTimeout(3);
             // Past the 3 s limit the timer is spent (timing=0) although the veto kept the alert
             // up. The tap that follows is reported as clicked before the delegate is asked, and
             // ends there.
             t.driver.advance(3.5);
             t.state(a);
             a.buttonTapped(1);
             t.driver.settle();
             t.state(a);
         },
         {"asked 0", "visible=1 timing=0 shown=1", "clicked 1", "asked 1", "visible=1 timing=0 shown=1"}},
        {"a tap is heard whole and stops the timer", false,
         [](PlayerAlertTest& t, VistelAlertView& a) {
             a.showWithDismissTimeout(5);
             t.driver.advance(1);
             a.buttonTapped(1);
             // Runs well past the 5 s limit, so a timer that survived the tap would have come due
             // before the state is logged.
             t.driver.advance(10);
             t.state(a);
         },
         {"clicked 1", "asked 1", "willDismiss 1", "didDismiss 1", "tag 100", "visible=0 timing=0 shown=0"}},
        // The toolkit's own dismissal, past the alert's: the delegate hears neither end of it.
        {"a dismissal outside the buttons is not forwarded", false,
         [](PlayerAlertTest& t, VistelAlertView& a) {
             a.show();
             t.driver.settle();
             // The qualified name skips virtual dispatch and so the alert's override. The toolkit
             // takes the alert down, but the alert's own flag stays set, hence visible=1 with
             // shown=0.
             a.ui::AlertView::dismissWithClickedButtonIndex(0, false);
             t.driver.settle();
             t.state(a);
         },
         {"visible=1 timing=0 shown=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log belongs to the fixture and would otherwise carry lines over from the case
        // before.
        log.clear();
        auto recorder = std::make_shared<Recorder>(&log, c.veto);
        auto alert = VistelAlertView::make(kTip, kFailed, recorder, kOk, {fnd::UString("重试")});
        alert->setTag(100);
        EXPECT_EQ(recorder, alert->delegate());
        c.run(*this, *alert);
        EXPECT_EQ(c.want, log);
        ui::resetAlertWindow();
    }
}

// Each callback the alert hands on leaves its operation's name in the log.
TEST_F(PlayerAlertTest, ForwardedCallbacksAreLogged) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "player_alert_log";
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / QNZV_LOG_FILE_NAME;
    qnzv_log_enable(true);
    qnzv_log_start(path.c_str());
    qnzv_log_set_flags(QNZV_LOG_TO_FILE | QNZV_LOG_DEBUG_LINES);
    auto alert = VistelAlertView::make(kTip, kFailed, delegate, kOk, {});
    alert->show();
    driver.settle();
    alert->buttonTapped(0);
    driver.settle();
    // Closed before the file is read back, so that the text is complete.
    qnzv_log_close();
    // The switch outlives this test, so it is turned off again for those that run after it.
    qnzv_log_enable(false);
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    std::filesystem::remove_all(dir);
    // Each search starts where the last name was found, so the loop checks the order as well as
    // the presence. After a miss the position is npos, and the remaining names fail too.
    size_t at = 0;
    for (const char* operation : {"willPresentAlertView:", "didPresentAlertView:", "alertView:clickedButtonAtIndex:",
                                  "alertView:willDismissWithButtonIndex:", "alertView:didDismissWithButtonIndex:"}) {
        at = text.str().find(std::string("#QNAlertView# ") + operation, at);
        EXPECT_NE(std::string::npos, at) << operation;
    }
}

// Clearing detaches the delegate but leaves the alert up and current; killing takes the alert down
// and empties the box. Neither lets a call reach the delegate, so the one log stays empty
// throughout.
TEST_F(PlayerAlertTest, KillAndClearTouchOnlyWhatTheySay) {
    box->MessageBox(kFailed, kTip, 100, delegate, {kOk}, 0);
    auto alert = box->currentAlert();
    driver.settle();
    box->clearMessageBox();
    EXPECT_EQ(alert, box->currentAlert());
    EXPECT_TRUE(alert->isVisible());
    EXPECT_FALSE(alert->delegate());
    alert->buttonTapped(0);
    driver.settle();
    EXPECT_TRUE(log.empty());
    // The box still holds the alert after a tap has closed it; being current does not mean being
    // visible.
    EXPECT_EQ(alert, box->currentAlert());

    box->MessageBox(kFailed, kTip, 101, delegate, {kOk}, 0);
    auto second = box->currentAlert();
    driver.settle();
    box->killCurrentMessageBox();
    EXPECT_FALSE(box->currentAlert());
    EXPECT_FALSE(second->isVisible());
    EXPECT_TRUE(log.empty());
}

TEST_F(PlayerAlertTest, TheCustomViewGoesUnderTheTitleAndPushesTheButtonsDown) {
    auto custom = std::make_shared<ui::View>(Rect(0, 0, 200, 50));
    box->MessageBox(kTip, custom, 7, delegate, {kOk, fnd::UString("取消")});
    auto alert = box->currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(7, alert->tag());
    // This overload takes a title and a view, so the alert has no message text.
    EXPECT_FALSE(alert->message());
    ASSERT_TRUE(alert->titleLabel());
    EXPECT_EQ(alert.get(), custom->superview().get());
    // Centred across the alert's width, 2 points below the title, with its own 200 x 50 size kept.
    EXPECT_EQ(Rect((ui::AlertView::kWidth - 200) / 2, alert->titleLabel()->frame().max_y() + 2, 200, 50),
              custom->frame());
    for (const auto& button : alert->buttons()) EXPECT_GE(button->frame().origin.y, custom->frame().max_y());
}

TEST_F(PlayerAlertTest, TheBackgroundIsTheBundlesStretchedIntoTheImageViews) {
    auto alert = VistelAlertView::make(kTip, kFailed, nullptr, kOk, {});
    alert->show();
    driver.settle();
    ui::ImageView* background = alert->backgroundView();
    ASSERT_TRUE(background);
    ASSERT_TRUE(background->image());
    // The image is made 4 points narrower than its view but equally high: a view 284 wide would
    // need an image 280 wide.
    EXPECT_EQ(background->frame().size.width - 4, background->image()->size().width);
    EXPECT_EQ(background->frame().size.height, background->image()->size().height);
}

// A 20 x 20 image, red corners, green edges, a blue centre, stretched with
// insets of 5 to 100 x 40: the corners stay 5 x 5, the centre becomes 90 x 30.
TEST(PlayerAlertImage, NinePartStretchKeepsTheCorners) {
    auto bitmap = ui::Bitmap::make(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // Both flags set make a corner, one an edge, none the centre: (4,4) is red, (5,0)
            // green and (5,5) blue.
            const bool edgeX = x < 5 || x >= 15, edgeY = y < 5 || y >= 15;
            const uint32_t argb = edgeX && edgeY ? 0xffff0000 : edgeX || edgeY ? 0xff00ff00 : 0xff0000ff;
            // Rows are found by stride, which need not equal width times 4, and memcpy writes the
            // 32-bit value without an aliasing or alignment problem.
            std::memcpy(&bitmap->pixels[size_t(y * bitmap->stride + x * 4)], &argb, 4);
        }
    auto source = ui::Image::with_bitmap(bitmap, 1);
    auto stretched = vistel_stretchToImageWithCapInsets(source.get(), ui::EdgeInsets{5, 5, 5, 5}, ui::Size{100, 40});
    ASSERT_TRUE(stretched);
    const ui::Bitmap& out = stretched->bitmap();
    ASSERT_EQ(100, out.width);
    ASSERT_EQ(40, out.height);
    struct Probe {
        int x, y;
        uint32_t argb;
    };
    // The points sit on both sides of each border. The right inset starts at 100 - 5 = 95 and the
    // bottom one at 40 - 5 = 35, so (94,34) is still centre while (95,0) and (0,35) are corners.
    const Probe probes[] = {
        {0, 0, 0xffff0000},   {4, 4, 0xffff0000},   {95, 0, 0xffff0000},  {99, 39, 0xffff0000}, {0, 35, 0xffff0000},
        {5, 0, 0xff00ff00},   {94, 4, 0xff00ff00},  {0, 5, 0xff00ff00},   {99, 34, 0xff00ff00}, {50, 39, 0xff00ff00},
        {5, 5, 0xff0000ff},   {94, 34, 0xff0000ff}, {50, 20, 0xff0000ff},
    };
    for (const Probe& p : probes) EXPECT_EQ(p.argb, out.pixel(p.x, p.y)) << p.x << "," << p.y;
    // A null source gives a null result.
    EXPECT_FALSE(vistel_stretchToImageWithCapInsets(nullptr, ui::EdgeInsets{5, 5, 5, 5}, ui::Size{100, 40}));
}

TEST(PlayerToolbar, DrawsNothingOverTheBarBehind) {
    ui::Driver driver;
    auto behind = std::make_shared<ui::View>(Rect(0, 400, 320, 44));
    behind->setBackgroundColor(ui::Color::rgba255(255, 0, 0));
    auto bar = std::make_shared<VistelToolbar>(Rect(0, 400, 320, 44));
    driver.window().addSubview(behind);
    // Added second with the same frame, so the bar lies on top and anything it painted would hide
    // the red.
    driver.window().addSubview(bar);
    driver.settle();
    auto picture = ui::Renderer::renderWindow(driver.window(), 1);
    ASSERT_TRUE(picture);
    // (160,420) is inside both views, which span x 0 to 320 and y 400 to 444.
    EXPECT_EQ(0xffff0000, picture->pixel(160, 420));
    EXPECT_TRUE(bar->is_kind_of(ui::Toolbar::class_info()));
}

// For people: "加载影片失败!" titled "提示" with its one button, over a light screen.
TEST_F(PlayerAlertTest, Snapshot) {
    box->MessageBox(kFailed, kTip, 100, delegate, {kOk}, 0);
    driver.settle();
    ASSERT_EQ(100, box->currentAlert()->tag());
    ui::Window* alerts = ui::shownAlertWindow();
    ASSERT_TRUE(alerts);
    auto backdrop = std::make_shared<ui::View>(alerts->bounds());
    backdrop->setBackgroundColor(ui::Color::rgba255(236, 240, 244));
    // Index 0 puts the backdrop beneath the alert. It is there for the rendering alone and is
    // removed before the view tree is dumped, so the text file does not list it.
    alerts->insertSubviewAtIndex(backdrop, 0);
    auto picture = ui::Renderer::renderWindow(*alerts, 2);
    backdrop->removeFromSuperview();
    ASSERT_TRUE(picture);
    std::ofstream(ui::snapshotDirectory() + "/message_box.txt") << driver.dump();
    EXPECT_FALSE(vod_test::CheckedSnapshot(*alerts, *picture, 2, "message_box").empty());
}

}  // namespace
