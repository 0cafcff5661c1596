// The overlay alert on a system below 7.0: the box's geometry and buttons
// for each mix of titles (one table), the index a tap reports and the tag
// taken from the user info; on the clock, the window shown again 0.2 s after
// a show, a show during the fade keeping window and container, the show 2 s
// after the app comes back from the background; touches kept from the screen
// under it; the turn to the status bar's orientation; snapshots of both
// kinds of the facade's alert for people to look at.
#include "iVistelUI/Common/QNETRAlertView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "common_views_fixture.h"
#include "host/foundation/app_life.h"
#include "host/ui/alert_view.h"
#include "host/ui/application.h"
#include "host/ui/device.h"
#include "host/ui/screen_script.h"
#include "host/ui/view_dump.h"
#include "support/checked_snapshot.h"

namespace common_views_test {
namespace {

// Compares origin and size within 0.01 point, because thirds such as 278 / 3 and the frame of a
// turned view come out of float arithmetic. A failure prints both rectangles.
testing::AssertionResult Near(const Rect& got, const Rect& want) {
    bool near = std::abs(got.origin.x - want.origin.x) < 0.01f && std::abs(got.origin.y - want.origin.y) < 0.01f &&
                std::abs(got.size.width - want.size.width) < 0.01f && std::abs(got.size.height - want.size.height) < 0.01f;
    if (near) return testing::AssertionSuccess();
    return testing::AssertionFailure() << ui::to_string(got) << ", want " << ui::to_string(want);
}

// Brings the app to active, announcing it (so every test starts with the
// alert having heard the app become active, whatever ran before).
void announceActive() {
    fnd::Application& app = fnd::Application::shared();
    if (app.state() == fnd::AppState::background) app.handle(fnd::AppEvent::enter_foreground);
    // An app that is already active is resigned first, so that become_active below is a real
    // change of state and not a repeat. Coming from the background, it has to enter the foreground
    // before that.
    if (app.state() == fnd::AppState::active) app.handle(fnd::AppEvent::resign_active);
    app.handle(fnd::AppEvent::become_active);
}

// What the delegate heard: the alert's tag at the call and the index.
class TagRecorder : public ETRAlertViewDelegate {
public:
    void alertViewDidDismissWithButtonIndex(ui::View& alertView, int buttonIndex) override {
        // The tag is copied during the call, since the one shared alert takes a new tag with the
        // next show. The pointer kept beside it serves to compare addresses and owns nothing.
        heard.emplace_back(alertView.tag(), buttonIndex);
        view = &alertView;
    }
    std::vector<std::pair<int, int>> heard;
    ui::View* view = nullptr;
};

class OverlayAlertTest : public CommonViewsTest {
protected:
    void SetUp() override {
        CommonViewsTest::SetUp();
        // The version comes before the first touch of the shared alert, and that touch before
        // announceActive, so the alert exists when the event it has to hear goes out. Tests that
        // switch to 7.0 or 8.0 need not undo it: the next SetUp sets 6.1 again.
        host::set_system_version("6.1");
        QNETRAlertView::sharedView();
        announceActive();
    }
    void TearDown() override {
        // Some tests end with the alert still up or in the middle of its fade. It is closed and
        // the fade run out first; orientation and app state are put back after that, and the base
        // fixture goes last because the driver used here comes from it.
        if (alert().overlayWindowIfMade()) alert().dismissAnimated(true, nullptr);
        driver.settle();
        EXPECT_EQ(alert().overlayWindowIfMade(), nullptr) << "the close lets the window go";
        ui::resetInterfaceOrientation();
        announceActive();
        CommonViewsTest::TearDown();
    }
    static QNETRAlertView& alert() { return QNETRAlertView::sharedView(); }
    static ETRAlertBodyView& box() { return alert().bodyView(); }
    // Shows with a click action that records the index.
    void show(const char* message, std::optional<fnd::UString> cancel, std::vector<fnd::UString> others,
              int maskType = 3) {
        QNETRAlertView::showWithTitle(U("标题"), U(message), [this](int i) { indexes.push_back(i); }, maskType,
                                      fnd::Value(), std::move(cancel), others);
    }
    // Runs the clock past the show's re-show, until all is still.
    void waitShown() {
        // The window stays hidden for kShowDelay, and a hidden window takes no touches, so tests
        // call this before they tap a button. ASSERT_TRUE returns from this helper alone, not from
        // the test that called it.
        driver.advance(QNETRAlertView::kShowDelay + 0.05);
        ASSERT_TRUE(driver.settle());
    }
    // Taps the button as a finger does, at its middle on the screen.
    void tapButton(const ui::Button& b) {
        driver.tap(b.convertPointToView(Point{b.bounds().mid_x(), b.bounds().mid_y()}, nullptr));
    }
    // Whether the button shows the named image in that state (named images are shared).
    static bool shows(const ui::Button& b, unsigned state, const std::string& name) {
        auto image = b.backgroundImageForState(state);
        // Compares the image objects, not their pixels. The null check keeps a button without a
        // background from matching a name that yields no image.
        return image && image == ui::Image::imageNamed(name);
    }
    // The screen with the windows over it, drawn at scale 2 into the snapshot folder, with the dump beside it.
    std::string screenSnapshot(const std::string& name) {
        std::string png = vod_test::CheckedSnapshot(driver.window(), *ui::renderScreen(driver.window(), 2), 2, name, true);
        std::ofstream(ui::snapshotDirectory() + "/" + name + ".txt") << driver.dump();
        return png;
    }
    std::vector<int> indexes;
};

// Walks six mixes of titles and taps each button once, ten shows in all, since a tap closes the
// alert and the next button needs a new one. Frames and images are checked on each show, so
// anything left over from the former box in the shared alert would be noticed.
TEST_F(OverlayAlertTest, TheBoxAndItsButtonsForEachMixOfTitles) {
    std::string manyLines;
    for (int i = 0; i < 60; ++i) manyLines += "一行又一行的说明文字。";
    struct ButtonWant {
        const char* caption;
        // In the coordinates of the button row, which itself starts at x 4 of the box; a button at
        // x -4 therefore begins flush with the box's left edge.
        Rect frame;
        const char* image;
        int reports;
    };
    const float third = 278.f / 3;
    const struct Case {
        const char* name;
        std::string message;
        std::optional<fnd::UString> cancel;
        std::vector<fnd::UString> others;
        float labelHeight;  // < 0: measured, at most 400
        // From left to right: the other titles come first and report their index from 0, the
        // cancel title comes last and reports -1. With 关闭 as cancel and 一, 二 as others, a tap on
        // the third button reports -1, not 2. A lone button gets msg_button_ok; among several the
        // first gets msg_button_cancel and the rest msg_button_ok_1, whatever their role.
        std::vector<ButtonWant> buttons;
    } cases[] = {
        {"one short line", "网络未连接", U("确定"), {}, 80, {{"确定", Rect(-4, 0, 278, 44), "msg_button_ok", -1}}},
        {"a long text", manyLines, U("确定"), {}, -1, {{"确定", Rect(-4, 0, 278, 44), "msg_button_ok", -1}}},
        {"cancel and other", "继续吗？", U("取消"), {U("继续")}, 80,
         {{"继续", Rect(-4, 0, 139, 44), "msg_button_cancel", 0}, {"取消", Rect(135, 0, 139, 44), "msg_button_ok_1", -1}}},
        {"others only", "继续吗？", std::nullopt, {U("不继续"), U("继续")}, 80,
         {{"不继续", Rect(-4, 0, 139, 44), "msg_button_cancel", 0}, {"继续", Rect(135, 0, 139, 44), "msg_button_ok_1", 1}}},
        {"three buttons", "选一个", U("关闭"), {U("一"), U("二")}, 80,
         {{"一", Rect(-4, 0, third, 44), "msg_button_cancel", 0},
          {"二", Rect(third - 4, 0, third, 44), "msg_button_ok_1", 1},
          {"关闭", Rect(2 * third - 4, 0, third, 44), "msg_button_ok_1", -1}}},
        {"an empty cancel title", "提示", U(""), {}, 80, {{"", Rect(-4, 0, 278, 44), "msg_button_ok", -1}}},
    };
    for (const Case& c : cases) {
        for (size_t tapped = 0; tapped < c.buttons.size(); ++tapped) {
            SCOPED_TRACE(testing::Message() << c.name << ", tap " << tapped);
            indexes.clear();
            show(c.message.c_str(), c.cancel, c.others);
            waitShown();
            const ui::Label& label = box().textLabel();
            if (c.labelHeight > 0) {
                EXPECT_TRUE(Near(label.frame(), Rect(6, 6, 266, c.labelHeight)));
            } else {
                EXPECT_GT(label.frame().size.height, 80);
                EXPECT_LE(label.frame().size.height, 400);
                // The text is measured at a width of 238, 28 less than the label's 266, and its
                // height is capped at 400.
                EXPECT_EQ(label.frame().size.height,
                          ui::sizeWithFont(*box().text(), label.font(), Size{238, 400}, ui::LineBreak::word_wrap).height);
            }
            // A label of 80 gives a box of 120. The row starts where the label ends, 6 + 80 = 86,
            // and reaches 130, ten points past the box's edge; its middle at 108, where tapButton
            // aims, still lies inside the box.
            const float height = 40 + label.frame().size.height;
            EXPECT_TRUE(Near(box().frame(), Rect(0, 0, 278, height)));
            EXPECT_TRUE(Near(box().buttonsContainerView()->frame(), Rect(4, label.frame().max_y(), 278, 44)));
            // Centred in the alert view, which lies under the 20-point status bar.
            EXPECT_TRUE(Near(alert().frame(), Rect(0, 20, 320, 460)));
            // For a box of 120, x is (320 - 278) / 2 = 21 and y is (460 - 120) / 2 = 170, counted
            // inside the alert view and so 190 on the screen. The floor matters for a measured
            // label, whose height may leave a fraction.
            EXPECT_TRUE(Near(alert().alertContainerViewIfMade()->frame(),
                             Rect(21, std::floor((460 - height) / 2), 278, height)));
            const auto& all = alert().allButtons();
            ASSERT_EQ(all.size(), c.buttons.size());
            for (size_t i = 0; i < all.size(); ++i) {
                EXPECT_EQ(all[i]->titleForState(ui::ControlStateNormal)->utf8(), c.buttons[i].caption);
                EXPECT_TRUE(Near(all[i]->frame(), c.buttons[i].frame)) << c.buttons[i].caption;
                EXPECT_TRUE(shows(*all[i], ui::ControlStateNormal, c.buttons[i].image));
                EXPECT_TRUE(shows(*all[i], ui::ControlStateHighlighted, std::string(c.buttons[i].image) + "_clicked"));
            }
            tapButton(*all[tapped]);
            // Read before the clock moves, so the click action has to run with the tap itself and
            // not after the fade. The settle that follows lets the window go, and the next round
            // starts without one.
            EXPECT_EQ(indexes, std::vector<int>{c.buttons[tapped].reports});
            ASSERT_TRUE(driver.settle());
            EXPECT_EQ(alert().overlayWindowIfMade(), nullptr);
        }
    }
}

TEST_F(OverlayAlertTest, TheDelegateSeesTheTagOfTheUserInfo) {
    auto delegate = std::make_shared<TagRecorder>();
    const struct {
        fnd::Value userInfo;
        int tag;
    } cases[] = {
        {fnd::Value::dictionary({{"QNETRAlertViewTag", fnd::Value(5)}}), 5},
        {fnd::Value(), 0},
    };
    // The tagged case comes first, so the second one would fail if the shared alert kept the 5 of
    // the show before.
    for (const auto& c : cases) {
        delegate->heard.clear();
        ETRAlertView::showWithTitle(std::nullopt, U("清空搜索历史？"), delegate, 3, c.userInfo, U("确定"), {});
        waitShown();
        tapButton(*alert().allButtons().at(0));
        EXPECT_EQ(delegate->heard, (std::vector<std::pair<int, int>>{{c.tag, -1}}));
        EXPECT_EQ(delegate->view, &alert());
        ASSERT_TRUE(driver.settle());
    }
}

TEST_F(OverlayAlertTest, AShowHidesTheWindowAndShowsItCentredAfterAFifthOfASecond) {
    show("网络未连接，请检查网络后重试！", U("确定"), {});
    driver.runPosted();
    ui::Window* window = alert().overlayWindowIfMade().get();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowLevel(), ui::WindowLevelAlert);
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(ui::Application::shared().keyWindow(), window);
    // Looks at both sides of the moment: at 0.18 s the window is still hidden, and 0.04 s later,
    // at 0.22 s, it is there.
    driver.advance(QNETRAlertView::kShowDelay - 0.02);
    EXPECT_TRUE(window->isHidden());
    driver.advance(0.04);
    EXPECT_FALSE(window->isHidden());
    EXPECT_TRUE(Near(alert().alertContainerViewIfMade()->frame(), Rect(21, 170, 278, 120)));
    ASSERT_TRUE(driver.settle());
    EXPECT_EQ(alert().alpha(), 1);
    EXPECT_TRUE(alert().alertContainerViewIfMade()->transform().is_identity() ||
                std::abs(alert().alertContainerViewIfMade()->transform().a - 1) < 1e-5f);
}

TEST_F(OverlayAlertTest, ASecondShowTakesThePlaceOfTheFirstOrOfItsFade) {
    show("第一个", std::nullopt, {U("好")});
    waitShown();
    // Held as shared pointers so that the old window and container stay alive; a new object then
    // cannot turn up at the same address and pass for the old one.
    std::shared_ptr<ui::Window> window = alert().overlayWindowIfMade();
    std::shared_ptr<ui::View> container = alert().alertContainerViewIfMade();
    // While it is up: new text and buttons in the same box, no pop-in.
    std::vector<int> second;
    QNETRAlertView::showWithTitle(std::nullopt, U("第二个"), [&](int i) { second.push_back(i); }, 0, fnd::Value(),
                                  std::nullopt, {U("取消"), U("确定")});
    EXPECT_EQ(alert().alertContainerViewIfMade(), container);
    EXPECT_TRUE(container->transform().is_identity() || std::abs(container->transform().a - 1) < 1e-5f)
        << "no pop-in while showing";
    waitShown();
    EXPECT_EQ(box().text()->utf8(), "第二个");
    tapButton(*alert().allButtons().at(1));
    EXPECT_TRUE(indexes.empty()) << "the first alert's action is never called";
    EXPECT_EQ(second, std::vector<int>{1});
    // During the fade: the same window and container, shown again at full alpha.
    driver.advance(QNETRAlertView::kFadeOutDuration / 3);
    // What follows is about a fade still running, so the test stops here if the window has already
    // gone.
    ASSERT_EQ(alert().overlayWindowIfMade(), window);
    show("第三个", U("确定"), {});
    waitShown();
    EXPECT_EQ(alert().overlayWindowIfMade(), window);
    EXPECT_EQ(alert().alertContainerViewIfMade(), container);
    EXPECT_EQ(alert().alpha(), 1);
    EXPECT_EQ(box().superview().get(), container.get());
    tapButton(*alert().allButtons().at(0));
    // Had the first alert's action run, a 0 would stand here too, as 好 was one of its other
    // titles; the -1 is the third alert's cancel button.
    EXPECT_EQ(indexes, std::vector<int>{-1});
}

TEST_F(OverlayAlertTest, BackFromTheBackgroundTheAlertShowsTwoSecondsLater) {
    fnd::Application& app = fnd::Application::shared();
    show("下载失败！", U("确定"), {});
    waitShown();
    ui::Window* window = alert().overlayWindowIfMade().get();
    ASSERT_FALSE(window->isHidden());
    app.handle(fnd::AppEvent::resign_active);
    app.handle(fnd::AppEvent::enter_background);
    EXPECT_TRUE(window->isHidden());
    EXPECT_FALSE(alert().hasAppBecome());
    // One shown in the background waits in the hidden window too.
    show("下载失败！", U("确定"), {});
    ASSERT_TRUE(driver.settle());
    EXPECT_TRUE(window->isHidden());
    app.handle(fnd::AppEvent::enter_foreground);
    app.handle(fnd::AppEvent::become_active);
    // The flag turns with the event but the window waits: it is still hidden after 1.95 s and
    // shown after 2.05 s. The test ends with the alert up and leaves the closing to TearDown.
    EXPECT_TRUE(alert().hasAppBecome());
    driver.advance(QNETRAlertView::kBackFromBackgroundDelay - 0.05);
    EXPECT_TRUE(window->isHidden());
    driver.advance(0.1);
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(alert().overlayWindowIfMade().get(), window);
}

TEST_F(OverlayAlertTest, TapsNeverReachTheScreenUnderIt) {
    auto under = std::make_shared<Events>();
    auto button = std::make_shared<ui::Button>(Rect(0, 0, 320, 460));
    host->addSubview(button);
    under->listenTo(*button);
    for (int maskType : {0, 3}) {
        SCOPED_TRACE(maskType);
        show("消息", U("确定"), {}, maskType);
        waitShown();
        // The box covers y 190 to 310 on the screen, so this point and the next miss it. They must
        // not close the alert either: the button tap after them still has to find it and add one
        // -1 for each mask type.
        driver.tap(Point{10, 40});    // above the box
        driver.tap(Point{160, 470});  // below it
        tapButton(*alert().allButtons().at(0));
        ASSERT_TRUE(driver.settle());
    }
    EXPECT_TRUE(under->log.empty());
    EXPECT_EQ(indexes, (std::vector<int>{-1, -1}));
    // The counter-check: without it, an empty log could also mean that the button hears no touches
    // at all.
    driver.tap(Point{10, 40});  // with the alert gone the screen takes it
    EXPECT_EQ(under->log.size(), 1u);
}

TEST_F(OverlayAlertTest, TheViewTurnsWithTheStatusBarInsetByIt) {
    const struct {
        ui::InterfaceOrientation o;
        Rect frame;
    } insets[] = {
        {ui::InterfaceOrientation::portrait, Rect(0, 20, 320, 460)},
        {ui::InterfaceOrientation::portrait_upside_down, Rect(0, 0, 320, 460)},
        {ui::InterfaceOrientation::landscape_left, Rect(20, 0, 300, 480)},
        {ui::InterfaceOrientation::landscape_right, Rect(0, 0, 300, 480)},
    };
    // Plain arithmetic on the window's bounds, with no alert up. The window stays 320 by 480 in
    // all four orientations, so the bar takes its 20 points from the top, the bottom, the left or
    // the right. The origin moves for top and left; for bottom and right just the size shrinks.
    for (const auto& c : insets)
        EXPECT_TRUE(Near(QNETRAlertView::rectInWindowBounds(Rect(0, 0, 320, 480), c.o, 20), c.frame)) << int(c.o);

    show("横过来", U("确定"), {});
    waitShown();
    ui::setStatusBarOrientation(ui::InterfaceOrientation::landscape_left);
    EXPECT_EQ(QNETRAlertView::getStatusBarHeight(), 20) << "the bar's width in landscape";
    ui::AffineTransform t = alert().transform();
    ui::AffineTransform want = ui::AffineTransform::rotation(-std::numbers::pi_v<float> / 2);
    EXPECT_NEAR(t.a, want.a, 1e-5);
    EXPECT_NEAR(t.b, want.b, 1e-5);
    EXPECT_NEAR(t.c, want.c, 1e-5);
    EXPECT_NEAR(t.d, want.d, 1e-5);
    EXPECT_TRUE(Near(alert().frame(), Rect(20, 0, 300, 480)));
    ASSERT_TRUE(driver.settle());
    // The frame, seen from the window, stays 300 by 480, while the quarter turn swaps the sides of
    // the view's own bounds. The box is laid out in these bounds.
    EXPECT_TRUE(Near(alert().bounds(), Rect(0, 0, 480, 300)));
    // The box stays centred on the turned view, and its button still takes the tap.
    ui::View& container = *alert().alertContainerViewIfMade();
    // The middle of 480 by 300: (480 - 278) / 2 = 101 and (300 - 120) / 2 = 90.
    EXPECT_TRUE(Near(container.frame(), Rect(101, 90, 278, 120)));
    tapButton(*alert().allButtons().at(0));
    EXPECT_EQ(indexes, std::vector<int>{-1});

    // From 7.0 on the status bar takes no room.
    host::set_system_version("7.0");
    // The height follows the system version at the time of the call: 20 a moment ago, 0 now, with
    // the orientation still landscape.
    EXPECT_EQ(QNETRAlertView::getStatusBarHeight(), 0);
}

TEST_F(OverlayAlertTest, TheTitleStripFillsItsBounds) {
    auto strip = ETRAlertHeaderView::initWithFrame(Rect(0, 0, 278, 50));
    strip->setText(U("注意"));
    // The strip is in no window, so no layout pass would come by itself and it is asked for
    // directly.
    strip->layoutSubviews();
    EXPECT_TRUE(Near(strip->textLabel().frame(), Rect(14, 5, 250, 45)));
    EXPECT_TRUE(Near(strip->backgroundImageView().frame(), Rect(0, 0, 278, 50)));
    ASSERT_NE(strip->backgroundImageView().image(), nullptr);
    EXPECT_TRUE(strip->backgroundImageView().image()->is_resizable());
    EXPECT_EQ(strip->backgroundImageView().image()->capInsets(), (ui::EdgeInsets{10, 10, 10, 10}));
    EXPECT_EQ(strip->textLabel().text().utf8(), "注意");
}

TEST_F(OverlayAlertTest, TheFacadesTwoAlertsForPeople) {
    auto title = std::make_shared<ui::Label>(Rect(0, 0, 320, 44));
    title->setText(U("搜索历史"));
    title->setTextAlignment(ui::TextAlignment::center);
    host->addSubview(title);
    ETRAlertView::showWithTitle(std::nullopt, U("您确定需要清空搜索历史吗？"), [](int) {}, 3, fnd::Value(), std::nullopt,
                                {U("取消"), U("确定")});
    waitShown();
    EXPECT_NE(driver.dump().find("QNETRAlertView"), std::string::npos);
    EXPECT_FALSE(screenSnapshot("overlay_alert").empty());
    tapButton(*alert().allButtons().at(0));
    ASSERT_TRUE(driver.settle());

    // The overlay has been closed and settled before the version changes, so the null window
    // checked below means that the facade chose the system alert and made no overlay for it.
    host::set_system_version("8.0");
    ETRAlertView::showWithTitle(std::nullopt, U("您确定需要清空搜索历史吗？"), [](int) {}, 0, fnd::Value(), std::nullopt,
                                {U("取消"), U("确定")});
    ASSERT_TRUE(driver.settle());
    EXPECT_EQ(alert().overlayWindowIfMade(), nullptr);
    EXPECT_NE(driver.dump().find("UIAlertView"), std::string::npos);
    EXPECT_FALSE(screenSnapshot("system_alert").empty());
    EXPECT_TRUE(driver.tapText("取消"));
    ASSERT_TRUE(driver.settle());
}

}  // namespace
}  // namespace common_views_test
