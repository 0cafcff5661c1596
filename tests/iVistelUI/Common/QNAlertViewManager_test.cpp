// The app's alert queue on the shell's layers (a recording UI layer, the
// app's player layer over the recording player facade): the notice over the
// tab container, the box's geometry for one to three buttons and their
// styles, the stack (a push replaces the box, closing the top rebuilds the
// one below, a dismissal below the top leaves the screen alone and later
// pushes still go below), blocks run once, and the player paused once for
// the whole stack and resumed only by the last close of a pause that worked.
#include "iVistelUI/Common/QNAlertViewManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QN/QNUI/UIImage+QNUI.h"
#include "host/foundation/resources.h"
#include "host/ui/label.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/support/landscape_screen.h"
#include "iVistelUI/support/screen_harness.h"

namespace {

using fnd::UString;

// The landscape screen of the test device (320 x 480) and the box on it.
constexpr float kScreenW = 480, kScreenH = 320;
constexpr float kBoxW = 300, kBoxH = 160;

// Whether the image shows the drawn image of that name (the kit reads it afresh each time).
bool Shows(const std::shared_ptr<const ui::Image>& image, const char* name) {
    std::shared_ptr<ui::Image> drawn = qn_imageNamed(name);
    return image && drawn && image->size() == drawn->size() && image->bitmap().pixels == drawn->bitmap().pixels;
}

class AlertQueueTest : public screen_test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        fnd::ResourceBundle::set_main(QN_RESOURCES_DIR);
        ui::Image::clear_named_cache();
        ui::setRootViewController(window(), uiLayer->ctrlApp());
        driver->settle();
    }
    void TearDown() override {
        QNAlertViewManager::deleteAlertViewManager();
        ScreenTest::TearDown();
    }
    static QNAlertViewManager& manager() { return QNAlertViewManager::sharedAlertViewManager(); }
    // An alert whose block notes "<name> <index>" in heard.
    std::shared_ptr<QNAlertView2> Alert(const std::string& name, std::vector<UString> buttons = {UString("确定")}) {
        return QNAlertView2::alertViewWithTitle(UString("注意"), UString(name), std::move(buttons),
                                                [this, name](int index) { heard.push_back(name + " " + std::to_string(index)); });
    }
    // The message of the box on screen; "" when none shows.
    static std::string Shown() {
        const auto& box = manager().alertView();
        if (!box || !box->superview()) return "";
        for (const auto& sub : box->subviews())
            if (auto label = std::dynamic_pointer_cast<ui::Label>(sub)) return label->text().utf8();
        return "?";
    }
    static std::vector<std::shared_ptr<ui::Button>> Buttons() {
        std::vector<std::shared_ptr<ui::Button>> buttons;
        for (const auto& sub : manager().alertView()->subviews())
            if (auto button = std::dynamic_pointer_cast<ui::Button>(sub)) buttons.push_back(button);
        return buttons;
    }
    // A tap on the box's button i, as the control sends it.
    static void Tap(size_t i) { Buttons().at(i)->sendActionsForControlEvents(ui::ControlEventTouchUpInside); }
    // The messages on the stack, bottom first.
    static std::vector<std::string> Stack() {
        std::vector<std::string> out;
        for (const auto& alert : manager().alertViewQueue()) out.push_back(alert->message()->utf8());
        return out;
    }
    ui::View& appView() { return uiLayer->ctrlApp()->view(); }

    std::vector<std::string> heard;
};

TEST_F(AlertQueueTest, TheNoticeOverTheTabsShowsItsMessageAndOneGreenButton) {
    std::shared_ptr<QNAlertView2> notice = manager().showAlertView(UString("下载任务添加失败！"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->title()->utf8(), "注意");
    EXPECT_EQ(notice->buttons(), std::vector<UString>{UString("确定")});
    driver->settle();
    const auto& box = manager().alertView();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->superview().get(), &appView());
    EXPECT_EQ(manager().blackBG()->superview().get(), &appView());
    EXPECT_EQ(appView().subviews().back(), box) << "the box in front, the backdrop under it";
    EXPECT_EQ(manager().blackBG()->frame(), ui::Rect(0, 0, kScreenW, kScreenH));
    EXPECT_TRUE(manager().blackBG()->isUserInteractionEnabled());
    EXPECT_EQ(box->frame(), ui::Rect((kScreenW - kBoxW) / 2, (kScreenH - kBoxH) / 2, kBoxW, kBoxH));
    EXPECT_EQ(Shown(), "下载任务添加失败！");
    const std::string dump = driver->dump();
    EXPECT_EQ(dump.find("注意"), std::string::npos) << "the title is kept, not shown";
    auto buttons = Buttons();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->frame(), ui::Rect(90, 107, 120, 40));
    EXPECT_EQ(buttons[0]->titleForState(ui::ControlStateNormal)->utf8(), "确定");
    EXPECT_TRUE(Shows(buttons[0]->backgroundImageForState(ui::ControlStateNormal), "msg_wnd_green_nomarl"));
    EXPECT_TRUE(Shows(buttons[0]->backgroundImageForState(ui::ControlStateHighlighted), "msg_wnd_green_hover"));
    ASSERT_TRUE(driver->tapText("确定"));
    driver->settle();
    EXPECT_TRUE(manager().alertViewQueue().empty());
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(manager().blackBG()->superview(), nullptr);
}

TEST_F(AlertQueueTest, ButtonsSitCentredInEqualSlotsWithTheirStyles) {
    const struct {
        std::vector<UString> captions;
        std::vector<std::pair<int, int>> styles;  // (style, index) set before the show
        std::vector<float> centres;
        std::vector<bool> green;
    } cases[] = {
        {{UString("确定")}, {{0, -1}, {0, 1}}, {150}, {true}},
        {{UString("取消"), UString("确定")}, {{0, 0}}, {75, 225}, {false, true}},
        {{UString("一"), UString("二"), UString("三")}, {{5, 2}, {0, 3}}, {50, 150, 250}, {true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.captions.size());
        auto alert = Alert("按钮", c.captions);
        for (auto [style, index] : c.styles) alert->setButtonStyle(style, index);
        alert->show();
        auto buttons = Buttons();
        ASSERT_EQ(buttons.size(), c.captions.size());
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->center().x, c.centres[i]) << i;
            EXPECT_EQ(buttons[i]->frame().origin.y, 107) << i;
            EXPECT_EQ(buttons[i]->frame().size, ui::Size(120, 40)) << i;
            EXPECT_EQ(buttons[i]->tag(), int(i));
            EXPECT_EQ(buttons[i]->titleForState(ui::ControlStateNormal), c.captions[i]);
            EXPECT_TRUE(Shows(buttons[i]->backgroundImageForState(ui::ControlStateNormal),
                              c.green[i] ? "msg_wnd_green_nomarl" : "msg_wnd_gray_nomarl"))
                << i;
        }
        Tap(buttons.size() - 1);
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"按钮 0", "按钮 1", "按钮 2"}));
    // New captions give every button the green style again.
    auto alert = Alert("样式", {UString("a"), UString("b")});
    alert->setButtonStyle(0, 0);
    alert->setButtons({UString("c")});
    EXPECT_EQ(alert->buttonsStyle(), std::vector<int>{QNAlertView2::kStyleGreen});
}

TEST_F(AlertQueueTest, APushReplacesTheBoxAndClosingTheTopRebuildsTheOneBelow) {
    Alert("第一")->show();
    const std::shared_ptr<ui::ImageView> first = manager().alertView();
    Alert("第二")->show();
    EXPECT_EQ(Shown(), "第二");
    EXPECT_EQ(first->superview(), nullptr) << "one box on screen";
    EXPECT_EQ(Stack(), (std::vector<std::string>{"第一", "第二"}));
    Tap(0);
    EXPECT_EQ(heard, std::vector<std::string>{"第二 0"});
    EXPECT_EQ(Shown(), "第一");
    EXPECT_NE(manager().alertView(), first) << "rebuilt";
    manager().dismiss(manager().alertViewQueue().back(), 2);  // the stack's own entry handed in
    EXPECT_EQ(heard, (std::vector<std::string>{"第二 0", "第一 2"}));
    EXPECT_EQ(Shown(), "");
}

TEST_F(AlertQueueTest, ADismissalBelowTheTopLeavesTheScreenAndLaterPushesGoBelow) {
    auto lower = Alert("下面");
    lower->show();
    Alert("上面")->show();
    const std::shared_ptr<ui::ImageView> box = manager().alertView();
    lower->dismiss(1);
    EXPECT_EQ(heard, std::vector<std::string>{"下面 1"}) << "its block runs at once";
    EXPECT_EQ(manager().alertView(), box);
    EXPECT_EQ(Shown(), "上面");
    Alert("后来")->show();
    EXPECT_EQ(Shown(), "上面") << "the push goes below the box on screen";
    EXPECT_EQ(Stack(), (std::vector<std::string>{"后来", "上面"}));
    Tap(0);
    EXPECT_EQ(Shown(), "后来");
    Alert("最新")->show();
    EXPECT_EQ(Shown(), "最新") << "with the top closed, pushes go on top again";
}

TEST_F(AlertQueueTest, AnAlertDismissedTwiceRunsItsBlockOnce) {
    auto top = Alert("上面");
    auto lower = Alert("下面");
    lower->show();
    top->show();
    lower->dismiss(0);
    lower->dismiss(0);
    top->dismiss(1);
    top->dismiss(1);
    EXPECT_EQ(heard, (std::vector<std::string>{"下面 0", "上面 1"}));
    EXPECT_TRUE(manager().alertViewQueue().empty());
    // A second dismissal does not leave pushes stuck below the top.
    top->dismiss(0);
    Alert("新的")->show();
    Alert("更新")->show();
    EXPECT_EQ(Shown(), "更新");
    // A dismissal with nothing stacked, and one from the block itself, change nothing more.
    auto self = Alert("自己");
    self->setBlockAfterDismiss([&](int index) {
        heard.push_back("自己 " + std::to_string(index));
        self->dismiss(index);
    });
    self->show();
    Tap(0);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "自己 0"), 1);
    EXPECT_EQ(Shown(), "更新");
}

TEST_F(AlertQueueTest, OverAVideoThePlayerPausesOnceAndResumesAfterTheLast) {
    SetPlayerPlaying(true);
    auto facade = this->facade();
    ASSERT_NE(facade, nullptr);
    const size_t plays = facade->count("play");
    manager().showAlertView(UString("很抱歉,无法下载该影片!"));
    EXPECT_EQ(manager().alertView()->superview().get(), &facade->screen->view()) << "drawn in the player's screen";
    EXPECT_EQ(facade->count("pause"), 1u);
    EXPECT_TRUE(manager().bIsPausedSuccess());
    manager().showAlertView(UString("下载任务添加失败！"));
    EXPECT_EQ(facade->count("pause"), 1u) << "the pause held is not asked for again";
    Tap(0);
    EXPECT_EQ(Shown(), "很抱歉,无法下载该影片!");
    EXPECT_EQ(manager().alertView()->superview().get(), &facade->screen->view());
    EXPECT_EQ(facade->count("play"), plays) << "closing the upper one keeps the pause";
    Tap(0);
    EXPECT_EQ(facade->count("play"), plays + 1);
    EXPECT_FALSE(manager().bIsPausedSuccess());
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(AlertQueueTest, APauseThatFailedIsNeverResumed) {
    SetPlayerPlaying(true);
    auto facade = this->facade();
    ASSERT_NE(facade, nullptr);
    facade->playing = false;  // the user paused it: the player answers NO
    const size_t plays = facade->count("play");
    manager().showAlertView(UString("下载任务添加失败！"));
    EXPECT_EQ(facade->count("pause"), 1u);
    EXPECT_FALSE(manager().bIsPausedSuccess());
    Tap(0);
    EXPECT_EQ(facade->count("play"), plays);
}

TEST_F(AlertQueueTest, CleanupTakesEverythingOffWithoutRunningBlocks) {
    Alert("一")->show();
    Alert("二")->show();
    manager().cleanupAllViews();
    EXPECT_TRUE(manager().alertViewQueue().empty());
    EXPECT_EQ(manager().alertView(), nullptr);
    EXPECT_EQ(manager().blackBG()->superview(), nullptr);
    EXPECT_TRUE(heard.empty());
    // A new manager after the shared one is let go, its box off screen.
    Alert("三")->show();
    std::weak_ptr<ui::ImageView> box = manager().alertView();
    QNAlertViewManager::deleteAlertViewManager();
    EXPECT_TRUE(box.expired());
    EXPECT_TRUE(manager().alertViewQueue().empty());
}

// For people to look at: two alerts queued over a playing video on a
// screen that stands landscape, as the player's does.
class LandscapeAlertQueueTest : public AlertQueueTest {
protected:
    screen_test::LandscapeScreen landscape{int(kScreenW), int(kScreenH)};
};

TEST_F(LandscapeAlertQueueTest, Snapshot) {
    SetPlayerPlaying(true);
    facade()->screen->view().setBackgroundColor(ui::Color::rgba255(0, 0, 0));  // a player's black
    manager().showAlertView(UString("很抱歉,无法下载该影片!"));
    auto alert = Alert("下载任务添加失败！", {UString("取消"), UString("重试")});
    alert->setButtonStyle(0, 0);
    alert->show();
    driver->settle();
    EXPECT_FALSE(Snapshot("queued_alert").empty());
}

}  // namespace
