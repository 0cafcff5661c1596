// The player's overlays on the screens' harness, the screen landscape
// 480 x 320: the vertical tab strip's geometry and selection, the stacked
// alert panels as sequences, the ad countdown on the clock, the landing
// page and the pause-time page over the sample service (and the pause page's
// states as a table of web-view events), the end-of-film page with its
// reports; snapshots for people.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlayerComponent/Controller/PlayerReportCallbacks.h"
#include "PlayerComponent/VistelAdWebPage.h"
#include "PlayerComponent/VistelAdsPromptView.h"
#include "PlayerComponent/VistelAlertView2.h"
#include "PlayerComponent/VistelCloseViewController.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "PlayerComponent/VistelPauseAdsViewController.h"
#include "PlayerComponent/VistelSegmentedControlV.h"
#include "host/ui/label.h"
#include "host/ui/view_dump.h"
#include "iVistelUI/support/landscape_screen.h"
#include "iVistelUI/support/screen_harness.h"
#include "support/sample_service.h"

namespace {

using ui::Point;
using ui::Rect;
using Log = std::vector<std::string>;

std::string Text(const ui::Label& label) { return label.text().utf8(); }

// The player screen as the overlays' delegate and a strip's target: writes what it hears.
class PlayerScreen : public fnd::Subclass<PlayerScreen>, public VistelViewControllerDelegate {
public:
    // The two close and store operations are registered with empty bodies: they only make the
    // object answer to those names, while the log lines come from the virtual overrides below. The
    // strip knows its target by name alone, so "changed:" and "touched:" write their lines here.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<PlayerScreen>("OverlayPlayerScreen", [](auto& ops) {
            ops.def("viewControllerDidClose:", [](PlayerScreen&) {});
            ops.def("viewControllerDidGotoAppStore:", [](PlayerScreen&) {});
            ops.def("changed:", [](PlayerScreen& s) { s.log.push_back("changed"); });
            ops.def("touched:", [](PlayerScreen& s) { s.log.push_back("touched"); });
        });
        return cls;
    }
    // The sender's class name goes into the line, so a test proves which overlay spoke as well as
    // that one did.
    void viewControllerDidClose(fnd::Object& sender) override {
        log.push_back(std::string("close ") + sender.object_class().name());
    }
    void viewControllerDidGotoAppStore(ui::ViewController& sender) override {
        log.push_back(std::string("store ") + sender.object_class().name());
    }
    Log log;
};

// A delegate that lists neither operation.
class DeafScreen : public fnd::Subclass<DeafScreen>, public VistelViewControllerDelegate {
public:
    // Registers no operation, although the C++ interface is there. A sender that asks by name
    // first will leave it alone; one that calls the virtual directly runs into the failure below.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<DeafScreen>("OverlayDeafScreen");
        return cls;
    }
    void viewControllerDidClose(fnd::Object&) override { ADD_FAILURE() << "a deaf delegate was told"; }
};

// The click report is a plain function and can capture nothing, so its log is shared state outside
// the fixture. SetUp empties it before each test.
Log& Clicks() {
    static Log clicks;
    return clicks;
}
// Puts "ids " in front when either id is present. A test that expects the bare
// "eof_dialog_close_button" thereby also checks that both ids were nil.
bool RecordClick(const fnd::Value& ids, const fnd::Value& movieId, const fnd::Value& clickId) {
    Clicks().push_back((ids.is_nil() && movieId.is_nil() ? "" : "ids ") + clickId.text());
    return true;
}

class OverlayTest : public screen_test::ScreenTest {
protected:
    void SetUp() override {
        fnd::ResourceBundle::set_main(QN_RESOURCES_DIR);
        // Named images are cached across tests; emptying the cache makes each test load its
        // pictures from the bundle set just above.
        ui::Image::clear_named_cache();
        ScreenTest::SetUp();
        // Needs the window, which the base class's SetUp provides, so it cannot move above that
        // call.
        backdrop = std::make_shared<ui::View>(window().bounds());
        backdrop->setBackgroundColor(ui::Color::rgba255(10, 12, 16));
        window().addSubview(backdrop);
        // The alert manager is one shared object. Dropping it here and again in TearDown keeps one
        // test's queue and container view out of the next.
        VistelAlertViewManager::deleteAlertViewManager();
        PlayerReportCallbacks callbacks;
        callbacks.click_report = RecordClick;
        set_player_report_callbacks(&callbacks);
        Clicks().clear();
    }
    void TearDown() override {
        VistelAlertViewManager::deleteAlertViewManager();
        service.stop();
        ScreenTest::TearDown();
    }

    // Runs the main loop until done answers true; a watchdog ends the wait after 10 s.
    bool WaitFor(const std::function<bool()>& done) {
        // The main loop runs on this thread and the time limit on a second one. These three locals
        // are how the two agree, and the second thread holds them by reference.
        std::mutex mu;
        std::condition_variable cv;
        bool over = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(mu);
            // wait_for answers false only if ten seconds pass with over still unset; then the loop
            // is stopped from outside and run_until can return.
            if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return over; })) driver->loop().stop();
        });
        driver->loop().run_until(done);
        {
            // Setting the flag under the lock closes the gap between the watchdog's check of it
            // and its going to sleep; without the lock the notification could fall into that gap
            // and cost the full ten seconds.
            std::lock_guard<std::mutex> lock(mu);
            over = true;
        }
        cv.notify_one();
        // Joined before the function returns, because the watchdog still refers to mu, cv and over
        // on this stack.
        watchdog.join();
        driver->runPosted();
        // Asked again rather than assumed: after a time-out the condition is still false, and the
        // caller's ASSERT_TRUE then fails instead of going on with a half-loaded page.
        return done();
    }
    void StartService() { ASSERT_TRUE(service.start()) << service.error(); }
    // The target is written relative to the service's base, which the service fills in, so a test
    // names paths only. It must be set before the page that asks for the path is loaded.
    void Redirect(const std::string& from, const std::string& to) {
        test_support::SampleReply reply;
        reply.status = 302;
        reply.location = "$SERVICE_BASE" + to;
        service.set_reply(from, reply);
    }

    screen_test::LandscapeScreen landscape{480, 300};  // the application frame under the status bar
    std::shared_ptr<ui::View> backdrop;
    std::shared_ptr<PlayerScreen> screen = std::make_shared<PlayerScreen>();
    test_support::SampleService service;
};

// The vertical tab strip

struct StripCase {
    const char* name;
    // A maxVisible of 0 means no limit: the control then keeps the height it was made with.
    int segments, maxVisible;
    float arrowGap;
    // Tops and divider centres are in the scroll view's coordinates, so they do not depend on the
    // arrow gap.
    std::vector<float> tops;       // segment tops
    std::vector<float> dividers;   // divider centres
    float content, height;         // content height, the control's height
    bool arrows;                   // the arrows are in the control
};

// Builds a strip with segments 40 high and margins of 10, so one starts every 50 points. Its place
// at (20, 40) in the host is away from the origin, which makes tests convert points before
// tapping.
std::shared_ptr<VistelSegmentedControlV> MakeStrip(ui::View& host, int n, int maxVisible, float gap) {
    auto strip = std::make_shared<VistelSegmentedControlV>(Rect(20, 40, 100, 200));
    host.addSubview(strip);
    strip->setSegmentHeight(40);
    strip->setSegmentMargin(10);
    strip->setArrowGap(gap);
    strip->setMaxVisibleSegmnetNumber(maxVisible);
    strip->setAnimatedSlided(true);
    strip->setTitleColor(ui::Color::white());
    strip->setSelectedTitleColor(ui::Color::rgba255(0, 194, 255));
    strip->setDivisionImage(vistel_bundleImage("vertical_tab_division"));
    strip->setUpArrow(vistel_bundleImage("vertical_tab_arrow_up"));
    strip->setDownArrow(vistel_bundleImage("vertical_tab_arrow_down"));
    strip->setSlidedImage(vistel_bundleImage("vertical_tab_highlight"));
    strip->setNumberOfSegments(n);
    static const char* const titles[] = {"剧集", "相关", "下载", "收藏", "分享"};
    // Titles can be given only once the segments exist, hence after setNumberOfSegments. Beyond
    // five segments the titles repeat.
    for (int i = 0; i < n; ++i) strip->setImage(nullptr, nullptr, fnd::UString(titles[i % 5]), unsigned(i));
    // Callers read frames as soon as this returns, without running the driver, so the layout has
    // to be asked for here.
    strip->requestLayout();
    return strip;
}

TEST_F(OverlayTest, VerticalStripGeometry) {
    // With a pitch of 50, tops are 50 * i and dividers sit in the middle of the 10-point gap, at
    // 50 * i + 45. Content is 5 * 40 + 4 * 10 = 240 for five segments and 140 for three. Showing
    // two needs 2 * 40 + 10 = 90, plus an arrow gap of 12 at each end: 114. A limit above the
    // number of segments shrinks the control to its content and leaves no room for arrows.
    const StripCase cases[] = {
        {"three, no limit", 3, 0, 0, {0, 50, 100}, {45, 95}, 140, 200, false},
        {"two of five", 5, 2, 12, {0, 50, 100, 150, 200}, {45, 95, 145, 195}, 240, 114, true},
        {"five of three", 3, 5, 12, {0, 50, 100}, {45, 95}, 140, 140, false},
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto strip = MakeStrip(*backdrop, c.segments, c.maxVisible, c.arrowGap);
        ASSERT_EQ(strip->segments().size(), c.tops.size());
        for (size_t i = 0; i < c.tops.size(); ++i) {
            EXPECT_EQ(strip->segments()[i]->frame(), Rect(0, c.tops[i], 100, 40)) << i;
            EXPECT_EQ(strip->segments()[i]->superview().get(), &strip->scrollView());
        }
        ASSERT_EQ(strip->divisions().size(), c.dividers.size());
        for (size_t i = 0; i < c.dividers.size(); ++i) EXPECT_EQ(strip->divisions()[i]->center(), Point(50, c.dividers[i]));
        EXPECT_EQ(strip->scrollView().contentSize().height, c.content);
        EXPECT_EQ(strip->frame().size.height, c.height);
        // The arrow views exist in every case; what changes is whether they are children of the
        // control.
        EXPECT_EQ(strip->upArrowView()->superview().get() == strip.get(), c.arrows);
        EXPECT_EQ(strip->downArrowView()->superview().get() == strip.get(), c.arrows);
        if (c.arrows) {
            EXPECT_EQ(strip->scrollView().frame(), Rect(0, c.arrowGap, 100, c.height - 2 * c.arrowGap));
            EXPECT_EQ(strip->upArrowView()->frame().origin.y, 0);
            EXPECT_EQ(strip->downArrowView()->frame().origin.y + strip->downArrowView()->frame().size.height, c.height);
            // At the top only the way down shows; at the end only the way up.
            EXPECT_TRUE(strip->upArrowView()->isHidden());
            EXPECT_FALSE(strip->downArrowView()->isHidden());
            // The furthest offset is the content less the visible part: 240 - (114 - 24) = 150.
            // Moving there by code must switch the arrows just as a drag would.
            strip->scrollView().setContentOffset(Point(0, c.content - (c.height - 2 * c.arrowGap)), false);
            EXPECT_FALSE(strip->upArrowView()->isHidden());
            EXPECT_TRUE(strip->downArrowView()->isHidden());
        }
        // All the strips share one backdrop and one position, so each leaves before the next is
        // made.
        strip->removeFromSuperview();
    }
}

TEST_F(OverlayTest, VerticalStripTallTitleGrowsItsSegment) {
    auto strip = std::make_shared<VistelSegmentedControlV>(Rect(20, 20, 100, 200));
    backdrop->addSubview(strip);
    // Lets each segment take its own height; the 20 set next is then a minimum and not a fixed
    // size.
    strip->setSegmentSizeIsEqual(false);
    strip->setSegmentHeight(20);
    strip->setFontSize(30);
    strip->setNumberOfSegments(2);
    std::shared_ptr<ui::Image> board = vistel_bundleImage("vertical_tab_highlight");
    ASSERT_TRUE(board);
    strip->setImage(board, board, fnd::UString("高"), 0);
    strip->setImage(board, board, fnd::UString("低"), 1);
    // Only the second title is made small enough to fit into 20 points, so the two segments take
    // the two different paths through the layout.
    strip->segmentAtIndex(1)->titleLabel().setFont(ui::Font::system(8));
    strip->requestLayout();

    // The expected height is the measured text plus 3 points above and below.
    const float tall = ui::sizeWithFont(fnd::UString("高"), ui::Font::system(30)).height + 2 * 3;
    // Guards the test itself: if the text fitted into 20 points, the checks below would pass
    // without any growth.
    ASSERT_GT(tall, 20);
    EXPECT_EQ(strip->segmentAtIndex(0)->frame(), Rect(0, 0, 100, tall));
    // A title that fits keeps the least height.
    EXPECT_EQ(strip->segmentAtIndex(1)->frame(), Rect(0, tall, 100, 20));
    // Background pictures narrower than twice the segment are stretched to twice its size.
    // (The stretch is whole pixels at scale 2.)
    const ui::Size stretched = strip->segmentAtIndex(0)->backgroundImageForState(ui::ControlStateNormal)->size();
    // Twice the segment's width of 100. The height follows the segment too, so the tall one gets 2
    // * tall and the other 2 * 20 = 40.
    EXPECT_EQ(stretched.width, 200);
    EXPECT_NEAR(stretched.height, 2 * tall, 0.5);
    EXPECT_EQ(strip->segmentAtIndex(1)->backgroundImageForState(ui::ControlStateSelected)->size(), ui::Size(200, 40));
}

TEST_F(OverlayTest, VerticalStripSelection) {
    auto strip = MakeStrip(*backdrop, 3, 0, 0);
    strip->addTarget(screen, "changed:", ui::ControlEventValueChanged);
    strip->addTarget(screen, "touched:", ui::ControlEventTouchUpInside);
    ui::ImageView& highlight = *strip->slidedImageView();
    EXPECT_TRUE(highlight.isHidden());
    EXPECT_EQ(highlight.superview().get(), &strip->scrollView());
    // First among the subviews means drawn at the back, so the highlight lies under the titles.
    EXPECT_EQ(strip->scrollView().subviews().front().get(), &highlight);

    // The first selection puts the highlight there at once.
    strip->setSelectedSegmentIndex(1);
    // A selection made by code also sends the value-changed event, not only one made by a tap.
    EXPECT_EQ(screen->log, Log({"changed"}));
    EXPECT_FALSE(highlight.isHidden());
    EXPECT_EQ(highlight.frame(), Rect(0, 50, 100, 40));
    EXPECT_TRUE(highlight.layer().animationKeys().empty());
    EXPECT_TRUE(strip->segmentAtIndex(1)->isSelected());

    // A tap on another segment slides it there in 0.3 s.
    driver->tap(strip->convertPointToView(Point(50, 120), nullptr));
    EXPECT_EQ(strip->selectedSegmentIndex(), 2);
    // A tap that moves the selection is heard as "changed" alone; "touched" stays away until the
    // selected segment is tapped again.
    EXPECT_EQ(screen->log, Log({"changed", "changed"}));
    EXPECT_FALSE(strip->segmentAtIndex(1)->isSelected());
    // The frame is already the final one while the animation still runs, so the slide has to be
    // read from the layer's animation.
    EXPECT_EQ(highlight.frame(), Rect(0, 100, 100, 40));
    ASSERT_FALSE(highlight.layer().animationKeys().empty());
    EXPECT_DOUBLE_EQ(highlight.layer().animationForKey(highlight.layer().animationKeys().front())->duration, 0.3);
    // Lets the slide run out, or the later check for no animation would find this one.
    driver->settle();

    // Tapping the selected one again: touch-up-inside only, the highlight still.
    driver->tap(strip->convertPointToView(Point(50, 120), nullptr));
    EXPECT_EQ(screen->log, Log({"changed", "changed", "touched"}));
    EXPECT_EQ(highlight.frame(), Rect(0, 100, 100, 40));
    EXPECT_TRUE(highlight.layer().animationKeys().empty());
    EXPECT_FALSE(strip->segmentAtIndex(2)->isHighlighted());

    // No selection hides it.
    strip->setSelectedSegmentIndex(-1);
    // An index of -1 stands for no selection. The title search below uses the same value for not
    // found: "收藏" is the fourth title and this strip has only three.
    EXPECT_TRUE(highlight.isHidden());
    EXPECT_EQ(strip->indexOfSegmentForTitle(fnd::UString("下载")), 2);
    EXPECT_EQ(strip->indexOfSegmentForTitle(fnd::UString("收藏")), -1);
}

TEST_F(OverlayTest, VerticalStripSnapshot) {
    auto strip = MakeStrip(*backdrop, 5, 3, 12);
    strip->setSelectedSegmentIndex(2);
    // Scrolled part way: both ways show.
    strip->scrollView().setContentOffset(Point(0, 50), false);
    driver->settle();
    EXPECT_FALSE(strip->upArrowView()->isHidden());
    EXPECT_FALSE(strip->downArrowView()->isHidden());
    EXPECT_FALSE(Snapshot("vertical_strip").empty());
}

// The stacked alert panels

struct AlertFixture {
    Log blocks;
    // The name serves as the panel's message and as the prefix of its log line, so "B 1" means
    // that B was dismissed with button 1. The block keeps a pointer to this fixture, which must
    // outlive every call of it.
    std::shared_ptr<VistelAlertView2> Make(const std::string& name, std::vector<fnd::UString> buttons = {fnd::UString("确定")}) {
        return VistelAlertView2::alertViewWithTitle(fnd::UString("注意"), fnd::UString(name), std::move(buttons),
                                                    [this, name](int i) { blocks.push_back(name + " " + std::to_string(i)); });
    }
};

// The message of the panel on screen in view, "" when none is there.
std::string OnScreen(ui::View& view) {
    // Looks only at direct children, first for the manager's one shared panel view and then for
    // that panel's first label, which holds the message. A label put in front of it would break
    // every stacking check below.
    for (const auto& sub : view.subviews())
        if (sub.get() == VistelAlertViewManager::sharedAlertViewManager().alertView().get())
            for (const auto& part : sub->subviews())
                if (auto* label = dynamic_cast<ui::Label*>(part.get())) return Text(*label);
    return "";
}

TEST_F(OverlayTest, AlertPanelsStack) {
    AlertFixture f;
    VistelAlertViewManager& manager = VistelAlertViewManager::sharedAlertViewManager();
    auto a = f.Make("A"), b = f.Make("B");
    a->show(backdrop.get());
    b->show(backdrop.get());
    EXPECT_EQ(OnScreen(*backdrop), "B");
    EXPECT_EQ(manager.blackBG()->superview().get(), backdrop.get());
    // The argument is handed to the block as the button index, whether or not such a button
    // exists: these panels have one button, and the log still reads "B 1".
    b->dismiss(1);
    EXPECT_EQ(f.blocks, Log({"B 1"}));
    EXPECT_EQ(OnScreen(*backdrop), "A");

    // Taking one off below the top leaves the screen; a new one goes under the top.
    auto c = f.Make("C"), d = f.Make("D");
    b->show(backdrop.get());
    c->show(backdrop.get());
    a->dismiss(0);
    EXPECT_EQ(f.blocks, Log({"B 1", "A 0"}));
    EXPECT_EQ(OnScreen(*backdrop), "C");
    d->show(backdrop.get());
    EXPECT_EQ(OnScreen(*backdrop), "C");
    ASSERT_EQ(manager.alertViewQueue().size(), 3u);
    // B, C and D are left, with D in the middle slot: being shown last did not bring it to the
    // screen while C held it.
    EXPECT_EQ(manager.alertViewQueue()[1], d);
    // A second dismissal of one already gone runs nothing.
    a->dismiss(0);
    EXPECT_EQ(f.blocks.size(), 2u);
    // The top's button, tapped: the alert under it shows.
    ASSERT_TRUE(driver->tapText("确定"));
    // A tap takes the same way as dismiss(), with the button's own index, here 0 for the only one.
    EXPECT_EQ(f.blocks.back(), "C 0");
    EXPECT_EQ(OnScreen(*backdrop), "D");

    // Cleaning up: nothing on screen, nothing queued, no block runs.
    manager.cleanupAllViews();
    EXPECT_EQ(OnScreen(*backdrop), "");
    EXPECT_EQ(manager.blackBG()->superview().get(), nullptr);
    EXPECT_TRUE(manager.alertViewQueue().empty());
    EXPECT_EQ(f.blocks.size(), 3u);
}

TEST_F(OverlayTest, AlertPanelLooksAndContainer) {
    AlertFixture f;
    VistelAlertViewManager& manager = VistelAlertViewManager::sharedAlertViewManager();
    auto two = f.Make("两个按钮", {fnd::UString("取消"), fnd::UString("确定")});
    two->setButtonStyle(3, 0);
    two->setButtonStyle(3, 2);  // the count: nothing
    two->setButtonStyle(3, -1);
    // Only index 0 was in range, so the second button keeps the default style 2. The indexes 2 and
    // -1 are refused without growing or changing the list.
    EXPECT_EQ(two->buttonsStyle(), std::vector<int>({3, 2}));
    two->show(backdrop.get());

    ui::ImageView& panel = *manager.alertView();
    // Centred on the 480 x 320 backdrop: (480 - 300) / 2 = 90 and (320 - 160) / 2 = 80.
    EXPECT_EQ(panel.frame(), Rect(90, 80, 300, 160));
    std::vector<ui::Button*> buttons;
    for (const auto& v : panel.subviews())
        if (auto* button = dynamic_cast<ui::Button*>(v.get())) buttons.push_back(button);
    ASSERT_EQ(buttons.size(), 2u);
    // Two buttons sit at a quarter and three quarters of the 300-point panel. With a width of 120
    // they cover 15 to 135 and 165 to 285.
    EXPECT_EQ(buttons[0]->center().x, 75);
    EXPECT_EQ(buttons[1]->center().x, 225);
    EXPECT_EQ(buttons[0]->frame().origin.y, 107);
    EXPECT_EQ(buttons[0]->frame().size, ui::Size(120, 40));
    // Grey for style 3, green for 2, each from the player's bundle.
    const auto centre = [](const ui::Image& image) {
        return image.bitmap().pixel(image.bitmap().width / 2, image.bitmap().height / 2);
    };
    EXPECT_EQ(centre(*buttons[0]->backgroundImageForState(ui::ControlStateNormal)),
              centre(*vistel_bundleImage("msg_wnd_gray_nomarl")));
    EXPECT_EQ(centre(*buttons[1]->backgroundImageForState(ui::ControlStateNormal)),
              centre(*vistel_bundleImage("msg_wnd_green_nomarl")));
    EXPECT_EQ(centre(*buttons[1]->backgroundImageForState(ui::ControlStateHighlighted)),
              centre(*vistel_bundleImage("msg_wnd_green_hover")));
    // Without this, two pictures of equal centre colour would let the style checks above pass for
    // the wrong button.
    EXPECT_NE(centre(*vistel_bundleImage("msg_wnd_gray_nomarl")), centre(*vistel_bundleImage("msg_wnd_green_nomarl")));
    driver->settle();
    EXPECT_FALSE(Snapshot("alert_panels").empty());

    // Shown into another view later: still in the first.
    auto other = std::make_shared<ui::View>(Rect(0, 0, 100, 100));
    window().addSubview(other);
    // The first panel is still up, so the manager keeps its container and the view passed here is
    // not used. The new message still takes the screen.
    std::shared_ptr<VistelAlertView2> note = manager.showAlertView(other.get(), fnd::UString("网络不可用"));
    EXPECT_EQ(note->title()->utf8(), "注意");
    EXPECT_EQ(OnScreen(*backdrop), "网络不可用");
    EXPECT_EQ(OnScreen(*other), "");
    EXPECT_EQ(manager.inView(), backdrop);
}

// The ad countdown

struct CountdownCase {
    const char* name;
    int ads, current, total;
    // The length also sets how long the clock runs: n texts mean n - 1 seconds.
    std::vector<std::string> shown;  // at once, then one a second
    bool closes;
};

TEST_F(OverlayTest, CountdownOnTheClock) {
    // The label shows the total for all ads, but the count lasts only as long as the current one.
    // For "first of two" it goes from 12 down by five to 7 and waits there for the next ad. Only
    // the row whose total starts at 0 ends in a close.
    const CountdownCase cases[] = {
        {"one ad", 1, 3, 3, {"3", "2", "1", "0"}, false},
        {"first of two", 2, 5, 12, {"12", "11", "10", "9", "8", "7"}, false},
        {"total below the ad", 1, 3, 0, {"0"}, true},
    };
    for (const CountdownCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One screen listens for all the rows, so its log must be emptied to belong to the row at
        // hand.
        screen->log.clear();
        auto prompt = VistelAdsPromptView::initWithFrame(Rect(400, 30, 40, 20));
        prompt->setDelegate(screen);
        prompt->setTitleLabelFont(ui::Font::system(13));
        backdrop->addSubview(prompt);
        prompt->updateTimeLabel(c.ads, c.current, c.total);
        Log shown{Text(prompt->leftTimeLabel())};
        for (size_t i = 1; i < c.shown.size(); ++i) {
            driver->advance(1.0);
            shown.push_back(Text(prompt->leftTimeLabel()));
        }
        EXPECT_EQ(shown, Log(c.shown.begin(), c.shown.end()));
        if (c.closes) {
            // At a total of 0 the count still runs for one more tick before it ends.
            EXPECT_TRUE(prompt->isCounting());
            driver->advance(1.0);
            EXPECT_FALSE(prompt->isCounting());
            driver->advance(0.25);
            // The close is put off after that last tick: not yet told at 0.25 s, told by 0.30 s.
            EXPECT_TRUE(screen->log.empty());
            driver->advance(0.05);
            EXPECT_EQ(screen->log, Log({"close VistelAdsPromptView"}));
        }
        EXPECT_FALSE(prompt->isCounting());
        // Three more seconds prove that no timer is left: the text stays at its last value.
        driver->advance(3);
        EXPECT_EQ(Text(prompt->leftTimeLabel()), c.shown.back());
        if (!c.closes) EXPECT_TRUE(screen->log.empty());
        prompt->removeFromSuperview();
    }
}

TEST_F(OverlayTest, CountdownNextAdAndPause) {
    auto prompt = VistelAdsPromptView::initWithFrame(Rect(400, 30, 40, 20));
    prompt->setDelegate(screen);
    backdrop->addSubview(prompt);
    prompt->updateTimeLabel(2, 2, 5);
    driver->advance(2);
    // Two seconds use up the current ad, so the total goes from 5 to 3 and counting stops,
    // although one more ad is to come.
    EXPECT_EQ(Text(prompt->leftTimeLabel()), "3");
    EXPECT_FALSE(prompt->isCounting());
    // The second ad starts the count again from its own numbers.
    prompt->updateTimeLabel(1, 3, 3);
    EXPECT_EQ(Text(prompt->leftTimeLabel()), "3");
    EXPECT_EQ(prompt->remainingAdsCount(), 1);
    driver->advance(1);
    EXPECT_EQ(Text(prompt->leftTimeLabel()), "2");
    // Ten paused seconds move nothing.
    prompt->setBPause(true);
    driver->advance(10);
    EXPECT_EQ(Text(prompt->leftTimeLabel()), "2");
    EXPECT_EQ(prompt->count(), 1);
    // A pause holds the numbers but keeps the countdown counted as running, so isCounting() cannot
    // be used to find out whether it is paused.
    EXPECT_TRUE(prompt->isCounting());
    prompt->setBPause(false);
    driver->advance(1);
    // One second after the pause gives one step, from 2 to 1; the ten paused seconds are not
    // caught up.
    EXPECT_EQ(Text(prompt->leftTimeLabel()), "1");
    // A countdown let go takes its timer and its pending close with it.
    prompt->updateTimeLabel(1, 0, -1);
    prompt->removeFromSuperview();
    std::weak_ptr<VistelAdsPromptView> gone = prompt;
    prompt.reset();
    // The test held the last strong reference, so expiry shows that neither the timer nor the
    // delayed close keeps the view alive.
    EXPECT_TRUE(gone.expired());
    driver->advance(2);
    EXPECT_TRUE(screen->log.empty());
}

TEST_F(OverlayTest, CountdownSnapshot) {
    auto frame = std::make_shared<ui::View>(Rect(380, 26, 60, 28));
    frame->setBackgroundColor(ui::Color::rgba255(0, 0, 0, 0.6f));
    frame->layer().setCornerRadius(4);
    backdrop->addSubview(frame);
    auto prompt = VistelAdsPromptView::initWithFrame(frame->bounds());
    prompt->setTitleLabelFont(ui::Font::system(13));
    prompt->updateSize();
    frame->addSubview(prompt);
    prompt->updateTimeLabel(2, 5, 12);
    // Half a second is less than the first tick, so the picture shows the starting number, 12.
    driver->settle(0.5);
    EXPECT_EQ(Text(prompt->leftTimeLabel()), "12");
    EXPECT_FALSE(Snapshot("ad_countdown").empty());
}

// The landing page over the sample service

TEST_F(OverlayTest, LandingPageOverTheService) {
    StartService();
    test_support::SampleReply held;
    // A held reply keeps the page loading for as long as the test needs to look at the indicator;
    // otherwise a fast local answer could remove it first.
    held.hold = true;
    service.set_reply("/player/ad_landing.html", held);
    auto page = VistelVideoAdsViewController::init();
    // The address and the delegate are set before viewRef() below, which creates the view and with
    // it starts the load.
    page->setUrl(service.url("/player/ad_landing.html"));
    page->setVistelDelegate(screen);
    backdrop->addSubview(page->viewRef());
    // The 480 x 320 screen less 20 points on every side.
    EXPECT_EQ(page->view().frame(), Rect(20, 20, 440, 280));
    ASSERT_TRUE(page->activityIndicatorView());
    EXPECT_TRUE(page->activityIndicatorView()->loadingView()) << "the bundle's grey animation";
    EXPECT_FALSE(ui::findViewsByText(page->view(), "加载中").empty());
    EXPECT_TRUE(page->backButton()->isHidden());
    EXPECT_TRUE(page->frameBKImageView()->image());
    // Waits until the service has seen the request, so that the picture shows a page truly under
    // way and not one that never asked.
    ASSERT_TRUE(WaitFor([&] { return service.request_count("/player/ad_landing.html") == 1; }));
    driver->settle(0.5);
    EXPECT_FALSE(Snapshot("ad_landing").empty());

    // Dropping the replies releases the held one, and the service then answers with its own page.
    service.clear_replies();
    ASSERT_TRUE(WaitFor([&] { return !page->browser()->isLoading(); }));
    driver->settle();
    EXPECT_EQ(page->activityIndicatorView(), nullptr);
    EXPECT_TRUE(ui::findViewsByText(page->view(), "加载中").empty());
    EXPECT_TRUE(page->backButton()->isHidden());

    // A link followed: the page can go back, and back again it cannot. The
    // linked page's reply is held, so the indicator is seen while it loads.
    service.set_reply("/player/ad_landing_more.html", held);
    ASSERT_TRUE(driver->tapLink(*page->browser(), "了解更多"));
    EXPECT_TRUE(page->activityIndicatorView());
    ASSERT_TRUE(WaitFor([&] { return service.request_count("/player/ad_landing_more.html") == 1; }));
    EXPECT_TRUE(page->activityIndicatorView());
    service.clear_replies();
    ASSERT_TRUE(WaitFor([&] { return !page->browser()->isLoading(); }));
    // The back button follows the browser's history: hidden on the first page, shown after one
    // link, and hidden again once the first page is back.
    EXPECT_FALSE(page->backButton()->isHidden());
    driver->settle();
    // The point is given inside the button and converted to the window, so the tap stays right if
    // the page's layout moves the button.
    driver->tap(page->backButton()->convertPointToView(Point(15, 15), nullptr));
    ASSERT_TRUE(WaitFor([&] { return !page->browser()->isLoading(); }));
    EXPECT_EQ(page->browser()->request().url, service.url("/player/ad_landing.html"));
    EXPECT_TRUE(page->backButton()->isHidden());
    // Loading, following links and going back are the page's own affair; the player hears nothing
    // until the page closes.
    EXPECT_TRUE(screen->log.empty());

    // Closing takes the page off and tells the player.
    driver->settle();
    driver->tap(page->closeButton()->convertPointToView(Point(15, 15), nullptr));
    EXPECT_EQ(page->view().superview().get(), nullptr);
    EXPECT_EQ(screen->log, Log({"close VistelVideoAdsViewController"}));
    EXPECT_EQ(page->supportedInterfaceOrientations(), unsigned(ui::InterfaceOrientationMaskLandscape));
}

// The end-of-film page

TEST_F(OverlayTest, EndPageClosesAndReports) {
    auto page = VistelCloseViewController::init();
    page->setDelegate(screen);
    backdrop->addSubview(page->viewRef());
    EXPECT_EQ(page->view().object_class().name(), std::string("VistelCloseView"));
    EXPECT_EQ(page->backgroundView()->layer().cornerRadius(), 5);
    driver->settle();
    EXPECT_FALSE(Snapshot("end_of_film").empty());

    // Twice: one word to the player, two reports.
    ASSERT_TRUE(driver->tapText("返回列表"));
    EXPECT_EQ(page->view().superview().get(), nullptr);
    // The first close lets go of the delegate but leaves the report in place. A second call is
    // therefore silent to the player and still counted as a click.
    page->close();
    EXPECT_EQ(screen->log, Log({"close VistelCloseViewController"}));
    EXPECT_EQ(Clicks(), Log({"eof_dialog_close_button", "eof_dialog_close_button"}));

    // The store button tells and reports, and keeps the delegate.
    auto store = VistelCloseViewController::init();
    store->setDelegate(screen);
    backdrop->addSubview(store->viewRef());
    // Unlike close(), this keeps the delegate, which is why the close() that follows is still told
    // to the player and the log ends with a store line and a close line.
    store->gotoAppStore();
    EXPECT_EQ(store->view().superview().get(), nullptr);
    store->close();
    EXPECT_EQ(screen->log, Log({"close VistelCloseViewController", "store VistelCloseViewController",
                                "close VistelCloseViewController"}));
    // Two closes of the first page, then the store click at index 2 and this page's close at index
    // 3.
    EXPECT_EQ(Clicks().size(), 4u);
    EXPECT_EQ(Clicks()[2], "eof_dialog_goto_appstore_button");

    // A delegate that answers neither operation is not told.
    auto deaf = VistelCloseViewController::init();
    auto deafScreen = std::make_shared<DeafScreen>();
    deaf->setDelegate(deafScreen);
    deaf->close();
    // The click is reported even though the delegate was passed over: the report does not depend
    // on anyone listening.
    EXPECT_EQ(Clicks().size(), 5u);
}

TEST_F(OverlayTest, EndPageTimerCountsDownAndCloses) {
    auto page = VistelCloseViewController::init();
    page->setDelegate(screen);
    backdrop->addSubview(page->viewRef());
    Log titles;
    for (int tick = 1; tick <= 10; ++tick) {
        // Calls the tick directly, with no clock involved, so each pass is exactly one step: tick
        // 1 gives 9 and tick 10 gives 0.
        page->timerProc();
        titles.push_back(page->closeButton()->titleForState(ui::ControlStateNormal)->utf8());
        // Both states carry the same text, so the number does not jump back while a finger rests
        // on the button.
        EXPECT_EQ(page->closeButton()->titleForState(ui::ControlStateHighlighted), page->closeButton()->titleForState(ui::ControlStateNormal));
    }
    EXPECT_EQ(titles.front(), "返回列表(9)");
    EXPECT_EQ(titles[1], "返回列表(8)");
    EXPECT_EQ(titles.back(), "返回列表(0)");
    // Reaching 0 does not close the page; the user sees the zero for one tick, and the eleventh
    // call closes it by the same path as the button, report included.
    EXPECT_EQ(page->view().superview().get(), backdrop.get());
    EXPECT_TRUE(screen->log.empty());
    page->timerProc();
    EXPECT_EQ(page->view().superview().get(), nullptr);
    EXPECT_EQ(screen->log, Log({"close VistelCloseViewController"}));
    EXPECT_EQ(Clicks(), Log({"eof_dialog_close_button"}));

    // A running timer ticks on the clock; a nil delegate stops it, as does a close.
    auto timed = VistelCloseViewController::init();
    timed->setDelegate(screen);
    // Asking for the view creates it, so the ticks have a button to write on. It is not put on the
    // screen.
    timed->view();
    timed->startCloseTimer(1);
    driver->advance(2);
    EXPECT_EQ(timed->repeatCount(), 2u);
    timed->setDelegate({});
    EXPECT_FALSE(timed->isCloseTimerRunning());
    // The count staying at 2 shows that the timer is really gone, beyond what the running flag
    // says.
    driver->advance(2);
    EXPECT_EQ(timed->repeatCount(), 2u);
    // Started again without a delegate, so that the stop seen next comes from close() and not from
    // the delegate being cleared.
    timed->startCloseTimer(1);
    timed->close();
    EXPECT_FALSE(timed->isCloseTimerRunning());
}

// The pause-time ad page

struct PauseCase {
    const char* name;
    const char* events;  // a: a request asked, f: a load finished, x: a load failed, t: a tap
    // Shown and removed are not opposites: a page still in the view but hidden is neither, as with
    // a tap before any page.
    bool shown, removed;
    int told;
    Rect frame;
    float mask;
};

TEST_F(OverlayTest, PausePageStates) {
    // The start frame is centred on the 480 x 320 screen. The enlarged one is bigger than the
    // screen.
    const Rect start(60, 40, 360, 240), big(32, 64, 960, 640);
    // Every case begins with the ad request asked for (the page's own load).
    const PauseCase cases[] = {
        {"one request: no ad", "f", false, true, 0, start, 0},
        {"more requests: shown", "af", true, false, 0, start, 0},
        {"a tap enlarges and masks", "aaft", true, false, 0, big, 1},
        {"the next page fades the mask", "aftaf", true, false, 0, big, 0},
        {"a tap before any page", "at", false, false, 0, start, 0},
        {"a tap after the second page", "afaft", true, false, 0, start, 0},
        {"failing at two requests", "afx", false, true, 1, start, 0},
        {"failing at four requests", "aaafx", true, false, 0, start, 0},
        {"failing before any page", "ax", false, false, 0, start, 0},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        screen->log.clear();
        auto page = VistelPauseAdsViewController::init();
        page->setUrl("about:blank");
        page->setVistelDelegate(screen);
        backdrop->addSubview(page->viewRef());
        EXPECT_TRUE(page->view().isHidden());
        EXPECT_EQ(page->requestCount(), 1);
        // The table plays the web view's part from here.
        ui::WebView& web = *page->browser();
        // Cuts the page off from its real browser. Events from loading about:blank would otherwise
        // mix with the table's and shift the request count.
        web.setDelegate({});
        web.stopLoading();
        for (const char* e = c.events; *e; ++e) {
            switch (*e) {
            // The answer is not used: the call matters for the count it raises.
            case 'a': page->webViewShouldStartLoadWithRequest(web, ui::URLRequest::requestWithURL("http://127.0.0.1/"),
                                                              ui::WebViewNavigationType::other); break;
            case 'f': page->webViewDidFinishLoad(web); break;
            case 'x': page->webViewDidFailLoadWithError(web, ui::WebError{}); break;
            // Goes straight to the handler, so the table tests the page's state and not the
            // recognition of touches.
            case 't': page->handleSingleTapTest(); break;
            }
        }
        const bool inView = page->view().superview().get() != nullptr;
        EXPECT_EQ(inView && !page->view().isHidden(), c.shown);
        EXPECT_EQ(!inView, c.removed);
        EXPECT_EQ(int(screen->log.size()), c.told);
        EXPECT_EQ(page->view().frame(), c.frame);
        // This is the value the alpha ends at. In "aftaf" it is already 0 although the fade has
        // only begun.
        EXPECT_EQ(page->maskView()->alpha(), c.mask);
        EXPECT_TRUE(page->backButton()->isHidden());
        if (c.frame == big) {
            EXPECT_EQ(page->maskView()->frame(), Rect(0, 0, 960, 640));
            // After enlarging, the close button is moved to the new right edge: 960 - 30 = 930.
            EXPECT_EQ(page->closeButton()->frame(), Rect(930, 0, 30, 30));
        }
        page->view().removeFromSuperview();
        // Lets a running fade finish before the next row starts with a page of its own.
        driver->settle();
    }
}

TEST_F(OverlayTest, PausePageOverTheService) {
    StartService();
    // Nothing but the ad request: the page goes without a word.
    auto none = VistelPauseAdsViewController::init();
    none->setUrl(service.url("/player/pause_none.html"));
    none->setVistelDelegate(screen);
    backdrop->addSubview(none->viewRef());
    // The counter is watched, not the view, because a page that takes itself off would otherwise
    // look the same as one not yet loaded.
    ASSERT_TRUE(WaitFor([&] { return none->pageCount() == 1; }));
    EXPECT_EQ(none->view().superview().get(), nullptr);
    EXPECT_TRUE(screen->log.empty());

    // An ad behind two redirects shows, each hop asked about.
    Redirect("/player/pause_request", "/player/pause_hop");
    Redirect("/player/pause_hop", "/player/pause_ad.html");
    auto page = VistelPauseAdsViewController::init();
    page->setUrl(service.url("/player/pause_request"));
    page->setVistelDelegate(screen);
    backdrop->addSubview(page->viewRef());
    ASSERT_TRUE(WaitFor([&] { return page->pageCount() == 1; }));
    // The first address, the hop and the ad page: each redirect is asked about like a request of
    // its own, and this is what tells an ad from the "none" page with its single request.
    EXPECT_EQ(page->requestCount(), 3);
    EXPECT_FALSE(page->view().isHidden());
    EXPECT_EQ(page->view().superview().get(), backdrop.get());
    driver->settle();
    EXPECT_FALSE(Snapshot("pause_ad").empty());

    // A tap on its link enlarges it under the mask; the next page fades the mask in 1.0 s.
    // (The page grows in the turn after the touch, before the next page can come.)
    ASSERT_TRUE(driver->tapLink(*page->browser(), "点击查看"));
    ASSERT_TRUE(WaitFor([&] { return page->pageCount() == 2; }));
    // The followed link adds one to the three requests before it.
    EXPECT_EQ(page->requestCount(), 4);
    EXPECT_EQ(page->view().frame(), Rect(32, 64, 960, 640));
    EXPECT_EQ(page->maskView()->frame(), Rect(0, 0, 960, 640));
    EXPECT_EQ(page->maskView()->alpha(), 0);
    ui::Layer& mask = page->maskView()->layer();
    ASSERT_EQ(mask.animationKeys().size(), 1u);
    const ui::Animation& fade = *mask.animationForKey(mask.animationKeys().front());
    EXPECT_DOUBLE_EQ(fade.duration, 1.0);
    // The layer's alpha is already 0, so the visible fade depends on the animation starting from
    // 1; without that value the mask would vanish at once.
    EXPECT_EQ(fade.fromValue, ui::AnimatedValue(1.0f));
    driver->advance(0.5);
    EXPECT_FALSE(mask.animationKeys().empty());
    driver->settle();
    EXPECT_FALSE(Snapshot("pause_ad_enlarged").empty());
    EXPECT_EQ(page->browser()->request().url, service.url("/player/ad_target.html"));
    EXPECT_TRUE(screen->log.empty());
}

TEST_F(OverlayTest, PausePageCloseButtonIsNotTheTap) {
    StartService();
    // One redirect makes two requests, the fewest with which the page shows itself and has a close
    // button to tap.
    Redirect("/player/pause_request", "/player/pause_ad.html");
    auto page = VistelPauseAdsViewController::init();
    page->setUrl(service.url("/player/pause_request"));
    page->setVistelDelegate(screen);
    backdrop->addSubview(page->viewRef());
    ASSERT_TRUE(WaitFor([&] { return page->pageCount() == 1; }));
    driver->settle();
    // The close button's tap goes to the button alone: the page does not grow first.
    const Rect start = page->view().frame();
    driver->tap(page->closeButton()->convertPointToView(Point(15, 15), nullptr));
    EXPECT_EQ(page->view().superview().get(), nullptr);
    // Checked after the page is off: a tap that had also reached the page's recognizer would have
    // left the enlarged frame and a visible mask behind.
    EXPECT_EQ(page->view().frame(), start);
    EXPECT_EQ(page->maskView()->alpha(), 0);
    EXPECT_EQ(screen->log, Log({"close VistelPauseAdsViewController"}));
    EXPECT_TRUE(page->gestureRecognizerShouldRecognizeSimultaneously(*page->tapRecognizer(), *page->tapRecognizer()));
    // The recognizer only listens in. Were it to cancel touches, the tap that enlarges the page
    // could not also follow the link under the finger.
    EXPECT_FALSE(page->tapRecognizer()->cancelsTouchesInView());
}

}  // namespace
