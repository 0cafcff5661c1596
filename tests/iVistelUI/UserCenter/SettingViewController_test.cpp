// The settings screen over the real settings module: which rows a user
// sees, the switches' three writes in their order, binding and unbinding
// the microblog accounts over the services' loopback stand-in, and the
// cache clearing behind its confirmation. Snapshots "settings" and
// "settings-member", with their dumps.
#include "iVistelUI/UserCenter/SettingViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QN/QNUI/UIImage+QNUI.h"
#include "host/foundation/date_format.h"
#include "host/ui/alert_view.h"
#include "host/ui/label.h"
#include "host/ui/text_view.h"
#include "iVistelUI/Common/ZVPopPanalController.h"
#include "iVistelUI/UserCenter/SettingShareCell.h"
#include "iVistelUI/UserCenter/SinaLoginViewController.h"
#include "manager/dxe_interface.h"
#include "setting_stack.h"

namespace {

using fnd::Value;
using Page = SettingViewController;

class SettingTest : public setting_test::SettingStackTest {
protected:
    void Open() {
        if (page) nav->popToRootViewControllerAnimated(false);
        page = std::make_shared<Page>();
        nav->pushViewController(page, false);
        driver->settle();
    }
    void TearDown() override {
        page.reset();
        SettingStackTest::TearDown();
    }
    ui::TableView& Table() { return *page->contentTableView; }
    ui::TableViewCell* Cell(int section, int row) { return Table().cellForRowAtIndexPath({section, row}); }
    std::string Title(ui::View* cell, int tag = Page::kTagTitle) {
        auto* label = dynamic_cast<ui::Label*>(cell->viewWithTag(tag));
        return label ? label->text().utf8() : "";
    }
    // Section 0's rows after the header, by title.
    std::vector<std::string> PlayerRows() {
        std::vector<std::string> titles;
        for (int row = 1; row < Table().numberOfRowsInSection(0); ++row) titles.push_back(Title(Cell(0, row)));
        return titles;
    }
    ui::Switch* SwitchOf(ui::TableViewCell* cell) {
        ui::View* container = cell->viewWithTag(Page::kTagContainer);
        if (!container || container->subviews().size() != 1) return nullptr;
        return dynamic_cast<ui::Switch*>(container->subviews().front().get());
    }
    void TapView(ui::View& view) {
        const ui::Rect r = view.convertRectToView(view.bounds(), nullptr);
        driver->tap(ui::Point{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
        driver->settle();
    }
    SettingShareCell* Account(int row) { return dynamic_cast<SettingShareCell*>(Cell(1, row)); }
    // The account button's pictures, caption and frame: bound or not.
    void ExpectBound(int row, bool bound) {
        SCOPED_TRACE(row);
        SettingShareCell* cell = Account(row);
        ASSERT_NE(nullptr, cell);
        ui::Button& button = *cell->imageButton;
        EXPECT_EQ(qn_imageNamed(bound ? "usercenter_share_logout_normal.png" : "usercenter_share_login_normal.png"),
                  button.backgroundImageForState(ui::ControlStateNormal));
        EXPECT_EQ(qn_imageNamed(bound ? "usercenter_share_logout_down.png" : "usercenter_share_login_down.png"),
                  button.backgroundImageForState(ui::ControlStateHighlighted));
        EXPECT_EQ(bound ? "解除绑定" : "绑定", button.titleForState(ui::ControlStateNormal).value_or(fnd::UString("")).utf8());
        EXPECT_EQ(bound ? 211 : 227, button.frame().origin.x);
        EXPECT_EQ(291, button.frame().origin.x + button.frame().size.width);
    }
    std::vector<std::string> Alerts() {
        std::vector<std::string> texts;
        for (const auto& a : ui::shownAlerts())
            texts.push_back((a->title() ? a->title()->utf8() : "") + "|" + (a->message() ? a->message()->utf8() : ""));
        return texts;
    }
    std::string Toast() {
        ui::View* panel = ui::findViewByTag(page->view(), ZVPopPanalController::kTimedPanelTag);
        if (!panel) return "";
        for (ui::View* v : ui::findViewsByClass(*panel, "UILabel"))
            if (auto* l = dynamic_cast<ui::Label*>(v); l && !l->text().empty()) return l->text().utf8();
        return "";
    }

    std::shared_ptr<Page> page;
};

// Section 0 on a fixed clock in Shanghai (now 2023-11-15 06:13): the
// member row needs both a sign-in and a membership valid through its
// expiry day, by the same rule as the user centre's card.
TEST_F(SettingTest, TheMemberRowNeedsASignedInValidMember) {
    fnd::set_device_date_settings(fnd::DateSettings{"zh_CN", "Asia/Shanghai"});
    AtStop([] { fnd::set_device_date_settings(std::nullopt); });
    struct Case {
        bool loaded, signedIn;
        const char* expiry;
        bool member;
    };
    const Case cases[] = {
        {true, true, "20231115", true},    // the expiry day itself
        {true, true, "20991231", true},
        {true, true, "20231114", false},   // yesterday
        {true, true, "0", false},
        {true, true, "", false},
        {true, true, "abc", false},
        {true, false, "20991231", false},  // signed out, a future date left over
        {false, false, "20991231", false}, // the account module not loaded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expiry) + (c.signedIn ? " signed in" : " signed out"));
        settingsCentre->accountLoaded = c.loaded;
        settingsCentre->signedIn = c.signedIn;
        settingsCentre->expiry = c.expiry;
        Open();
        EXPECT_EQ(4, Table().numberOfSections());
        const std::vector<std::string> expected =
            c.member ? std::vector<std::string>{"会员跳广告", "跳过片头", "手势命令"}
                     : std::vector<std::string>{"跳过片头", "手势命令"};
        EXPECT_EQ(expected, PlayerRows());
        EXPECT_EQ(c.member ? 1 : Page::kAbsentRow, page->SETTING_PLAYSETTING_NO_AD_POS);
    }
}

// The rows of a member's screen: headers, heights, the help text, the
// account and action rows; a sign-in elsewhere changes no row until the
// screen is made again.
TEST_F(SettingTest, AMembersScreen) {
    Open();
    ASSERT_FALSE(Snapshot("settings").empty());
    settingsCentre->signedIn = true;
    settingsCentre->expiry = "20991231";
    EXPECT_EQ(3, Table().numberOfRowsInSection(0));
    page->engineDidLogIn(Value());
    EXPECT_EQ(3, Table().numberOfRowsInSection(0));

    Open();
    struct Row {
        int section, row;
        const char* text;  // the header's or the row's title
        float height;
    };
    const Row rows[] = {
        {0, 0, "播放设置", 40}, {0, 1, "会员跳广告", 43}, {0, 2, "跳过片头", 43}, {0, 3, "手势命令", 120},
        {1, 0, "分享设置", 40}, {1, 1, "新浪微博", 43},  {1, 2, "腾讯微博", 43}, {2, 0, "其他", 40},
        {2, 1, "清除缓存", 43},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        ui::TableViewCell* cell = Cell(r.section, r.row);
        ASSERT_NE(nullptr, cell);
        EXPECT_EQ(r.height, Table().rectForRowAtIndexPath({r.section, r.row}).size.height);
        EXPECT_EQ(r.text, r.row == 0 ? Title(cell, Page::kTagHeaderLabel) : Title(cell));
        EXPECT_EQ(160, cell->center().x);
    }
    EXPECT_EQ(54, Table().rectForRowAtIndexPath({3, 0}).size.height);
    auto* help = dynamic_cast<ui::TextView*>(Cell(0, 3)->viewWithTag(Page::kTagHelpText));
    ASSERT_NE(nullptr, help);
    EXPECT_EQ("在播放页可通过单指双击或双指错放画面比例\n在播放页可单指竖向滑动调节音量\n在播放页可单指横向滑动调节播放进度",
              help->text().utf8());
    EXPECT_FALSE(help->isUserInteractionEnabled());
    // Fresh values: every switch on.
    for (int row = 1; row <= 3; ++row) {
        ui::Switch* control = SwitchOf(Cell(0, row));
        ASSERT_NE(nullptr, control) << row;
        EXPECT_TRUE(control->isOn()) << row;
    }
    ASSERT_FALSE(Snapshot("settings-member").empty());

    ASSERT_TRUE(driver->tapText("返回"));
    driver->settle();
    EXPECT_EQ(1u, nav->viewControllers().size());
}

// A switch turned off: the engine's store holds it, the user defaults
// mirror it (the ad skip writes none) before the player layer hears its
// kind; a screen made afresh reads it back, and a reload keeps one switch
// per row. Without the settings module every switch shows off.
TEST_F(SettingTest, ASwitchWritesTheModuleTheDefaultsThenThePlayer) {
    settingsCentre->signedIn = true;
    settingsCentre->expiry = "20991231";
    struct Case {
        int row;
        const char* key;
        int kind;
        std::vector<std::optional<bool>> defaults;  // enable_jump, enable_finger when the player hears
    };
    const Case cases[] = {
        {1, "ui.player.skip.ad", 3, {std::nullopt, std::nullopt}},
        {2, "ui.player.skip.movie.header", 2, {false, std::nullopt}},
        {3, "ui.player.enable_gesture", 0, {false, false}},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        recorder->changes.clear();
        ui::Switch* control = SwitchOf(Cell(0, c.row));
        ASSERT_NE(nullptr, control);
        TapView(*control);
        EXPECT_FALSE(control->isOn());
        int stored = 1;
        ASSERT_EQ(0, dxe_settings_get_bool(c.key, &stored));
        EXPECT_EQ(0, stored);
        // The screen's own word comes last (a write of the defaults also has
        // the app's preference reader push the stored values first).
        ASSERT_FALSE(recorder->changes.empty());
        const setting_test::HeardChange& own = recorder->changes.back();
        EXPECT_EQ(c.kind, own.kind);
        EXPECT_FALSE(own.enabled);
        EXPECT_EQ(c.defaults, own.defaults);
    }
    Table().reloadData();
    driver->settle();
    for (int row = 1; row <= 3; ++row) EXPECT_NE(nullptr, SwitchOf(Cell(0, row))) << "one switch in row " << row;
    Open();
    for (int row = 1; row <= 3; ++row) {
        ui::Switch* control = SwitchOf(Cell(0, row));
        ASSERT_NE(nullptr, control) << row;
        EXPECT_FALSE(control->isOn()) << row;
    }
    // On again: the defaults follow.
    TapView(*SwitchOf(Cell(0, 2)));
    EXPECT_TRUE(fnd::UserDefaults::standard().bool_for_key("enable_jump"));
    EXPECT_EQ(Value(true), qn_protoCallGet("getSkipMovieHeader:", Value()));

    qn_unloadLogicModule(MODULE_SETTING);
    Open();
    for (int row = 1; row <= 3; ++row) EXPECT_FALSE(SwitchOf(Cell(0, row))->isOn()) << row;
}

// Unbinding a bound account changes its button at once and nothing else;
// binding the first service goes through its sign-in page over the window's
// root, and its success reloads the list, now bound; a refused sign-in
// leaves the row as it was; the second service signs in through its manager.
TEST_F(SettingTest, AccountsBindAndUnbind) {
    StoreTencentRecord();
    Open();
    ExpectBound(1, false);
    ExpectBound(2, true);

    TapView(*Account(2)->imageButton);
    ExpectBound(2, false);
    ExpectBound(1, false);
    EXPECT_FALSE(store->get(TCWeiboMananger::kAccessTokenItem).has_value());
    EXPECT_FALSE(TCWeiboMananger::sharedManager().isBoundToApplication());

    for (bool refuse : {true, false}) {
        SCOPED_TRACE(refuse ? "refused" : "granted");
        services.setRefuseSignIn(refuse);
        TapView(*Account(1)->imageButton);
        auto* modal = dynamic_cast<ui::NavigationController*>(nav->presentedViewController());
        ASSERT_NE(nullptr, modal);
        EXPECT_NE(nullptr, dynamic_cast<SinaLoginViewController*>(modal->topViewController()));
        ASSERT_TRUE(WaitSignInPage());
        ASSERT_TRUE(driver->tapLink(*SignInPage(), "授权"));
        ASSERT_TRUE(WaitFor([&] { return nav->presentedViewController() == nullptr; }));
        driver->settle();
        ExpectBound(1, !refuse);
        driver->advance(2.1);  // the refusal's notice goes
    }
    EXPECT_EQ(1u, services.requestsTo("/sina/token").size());
    // The record is kept, never shown.
    EXPECT_EQ(std::string::npos, driver->dump().find("token-sina"));

    TapView(*Account(1)->imageButton);
    ExpectBound(1, false);
    EXPECT_FALSE(SinaWeiboManager::isBoundToApplication());
    EXPECT_EQ(nullptr, nav->presentedViewController());

    // The second service's manager brings its own sign-in page; its success reloads the list.
    TapView(*Account(2)->imageButton);
    ASSERT_TRUE(WaitSignInPage());
    ASSERT_TRUE(driver->tapLink(*SignInPage(), "授权"));
    ASSERT_TRUE(WaitFor([&] { return TCWeiboMananger::sharedManager().isBoundToApplication(); }));
    driver->settle();
    ExpectBound(2, true);
    ExpectBound(1, false);
}

// The cache goes only once the clearing is confirmed, from the row's button
// or the row itself; "取消" changes nothing and shows no toast.
TEST_F(SettingTest, TheCacheClearsOnlyWhenConfirmed) {
    Open();
    const std::string prompt = std::string(Page::kClearPrompt) + "|" + Page::kClearNote;
    auto* button = dynamic_cast<ui::Button*>(Cell(2, 1)->viewWithTag(Page::kTagButton));
    ASSERT_NE(nullptr, button);
    TapView(*button);
    ASSERT_EQ(std::vector<std::string>{prompt}, Alerts());
    ASSERT_TRUE(driver->tapText("取消"));
    driver->advance(1);
    driver->settle();
    EXPECT_TRUE(Alerts().empty());
    EXPECT_EQ(0, settingsCentre->clearings);
    EXPECT_EQ("", Toast());

    ASSERT_TRUE(driver->tapRow(Table(), {2, 1}));
    driver->settle();
    ASSERT_EQ(std::vector<std::string>{prompt}, Alerts());
    EXPECT_FALSE(Table().indexPathForSelectedRow().has_value());
    ASSERT_TRUE(driver->tapText("确定"));
    driver->advance(0.5);
    driver->settle();
    EXPECT_EQ(1, settingsCentre->clearings);
    EXPECT_EQ(Page::kCleared, Toast());
}

}  // namespace
