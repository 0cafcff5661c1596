// The user-centre tab on the toolkit's driver: the screen harness's scripted
// protocol centre stands in for the account module (sign-in state, member
// info, logout) and the settings module, the build's artwork and theme draw
// it, the host's interface stand-in gives Wi-Fi, cellular or no network,
// and a recording player layer keeps what the screen tells the player.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QN/QNFramework.h"
#include "QN/QNReachability.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIScrollView+QNUI.h"
#include "host/foundation/date_format.h"
#include "host/foundation/reachability.h"
#include "host/ui/alert_view.h"
#include "host/ui/navigation.h"
#include "host/ui/view_dump.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/UserCenter/3.1/iPhoneUserCenterViewController_3_1.h"
#include "iVistelUI/UserCenter/MemberExpiry.h"
#include "iVistelUI/UserCenter/WebPageViewController.h"
#include "iVistelUI/support/screen_harness.h"
#include "iVistelUI/support/tab_stack.h"

namespace {

namespace fs = std::filesystem;
using fnd::Value;
using Page = iPhoneUserCenterViewController_3_1;

// What the screen tells the player layer.
class RecordingPlayerLayer : public fnd::Subclass<RecordingPlayerLayer, PlayerLayer> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<RecordingPlayerLayer, PlayerLayer>("RecordingPlayerLayer");
        return cls;
    }
    void onPlayerSettingsChanged(int kind, bool enabled) override { changes.push_back({kind, enabled}); }
    std::vector<std::pair<int, bool>> changes;
};

enum class Network { none, wifi, cellular };

class UserCenterTest : public screen_test::ScreenTest {
protected:
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        return {{"isLogined:", Value()},       {"getMemberInfo:", Value()}, {"logout:", Value()},
                {"setPlayerAD:", Value()},     {"getUserBackgroundPoster:", Value()},
                {"startWifiServer:", Value(0)}};
    }
    std::vector<std::string> CentreResponses() const override { return {"rspLoginResult:", "rspUserBackgroundPoster:"}; }

    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(UsePhoneScreen(QN_RESOURCES_DIR));
        ASSERT_TRUE(QNFramework::getObj().initPropertyOfType(QNPropertyMessageBox));
        AtStop([] { qn_releaseGlobalClassObject(ReportManager::class_info()); });
        fnd::set_device_date_settings(fnd::DateSettings{"zh_CN", "Asia/Shanghai"});
        AtStop([] { fnd::set_device_date_settings(std::nullopt); });
        SetNetwork(Network::wifi);
        QNReachability::useInterfaceSource(interfaces);
        AtStop([] { QNReachability::useInterfaceSource(nullptr); });
        delegate->objAssistLayer = AssistLayer::create();
        // Without a tab container the modal screens come over the window's root.
        uiLayer->setCtrlApp(nullptr);
        QNFramework::getObj().setWindow(uiLayer->window());
        AtStop([] { QNFramework::getObj().setWindow(nullptr); });
        recorder = std::make_shared<RecordingPlayerLayer>();
        delegate->objPlayerLayer = recorder;
        centre->setAnswer("isLogined:", [this](const Value&) {
            return Value::array({Value(signedIn ? 1 : 0), Value(signedIn ? "member" : "")});
        });
        centre->setAnswer("getMemberInfo:", [this](const Value&) {
            return Value::array({Value(avatar), Value("诺维会员"), Value("nick"), Value(rank), Value(expiry)});
        });
        centre->setAnswer("logout:", [this](const Value&) {
            signedIn = false;
            return Value();
        });
        centre->setAnswer("getUserBackgroundPoster:", [this](const Value&) { return Value(posterPath); });
    }
    void TearDown() override {
        ui::setRootViewController(window(), nullptr);
        driver->advance(1);
        nav.reset();
        page.reset();
        delegate->objAssistLayer.reset();
        delegate->objPlayerLayer = player;
        ScreenTest::TearDown();
    }

    void SetNetwork(Network network) {
        if (network == Network::none) interfaces->set({{"lo", "127.0.0.1", true, true}});
        else if (network == Network::wifi)
            interfaces->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
        else interfaces->set({{"lo", "127.0.0.1", true, true}, {"rmnet0", "10.64.0.7", true, false}});
        driver->settle();
    }
    void Open() {
        page = std::make_shared<Page>();
        nav = screen_test::MakeTabStack(window(), page);
        Settle();
    }
    // Settles the screen, waiting for the card's background, read off the main thread.
    void Settle() {
        driver->settle();
        for (int i = 0; i < 2000 && !BackgroundShown(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            driver->runPosted();
        }
        driver->settle();
    }
    bool BackgroundShown() {
        auto* cell = dynamic_cast<UserCenterLoginCell*>(Cell({0, 0}));
        return !cell || (cell->userBackgroundImageView && cell->userBackgroundImageView->image());
    }
    ui::TableViewCell* Cell(ui::IndexPath path) { return page->_tableView->cellForRowAtIndexPath(path); }
    UserCenterLogoutCell* MemberCard() { return dynamic_cast<UserCenterLogoutCell*>(Cell({0, 0})); }
    std::string Text(ui::View* cell, int tag) { return dynamic_cast<ui::Label*>(cell->viewWithTag(tag))->text().utf8(); }
    std::string TopClass() { return nav->topViewController()->object_class().name(); }
    void TapRow(int section, int row) {
        ASSERT_TRUE(driver->tapRow(*page->_tableView, {section, row}));
        Settle();
    }
    void TapEntry(int tag) {
        ui::View* entries = Cell({1, 0});
        ASSERT_NE(nullptr, entries);
        ui::Button* button = nullptr;  // the cloud entry's tag 0 is every view's own, so no viewWithTag
        for (const auto& view : dynamic_cast<ui::TableViewCell*>(entries)->contentView().subviews())
            if (auto* b = dynamic_cast<ui::Button*>(view.get()); b && b->tag() == tag) button = b;
        ASSERT_NE(nullptr, button);
        button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        Settle();
    }
    std::vector<std::string> AlertMessages() {
        std::vector<std::string> texts;
        for (const auto& a : ui::shownAlerts()) texts.push_back(a->message() ? a->message()->utf8() : "");
        return texts;
    }
    void CloseAlerts(int index = 0) {
        for (const auto& a : ui::shownAlerts()) a->dismissWithClickedButtonIndex(index, false);
        driver->advance(1);
        Settle();
    }
    void SignInFromCard() {
        signedIn = true;
        page->onLoginFinished(true, iPhoneLoginViewController::kDefaultTag);
        Settle();
    }
    // The sample of the service's background picture, as the app module keeps its download.
    std::string DownloadedPoster() {
        const std::string path = root + "/user_poster.jpg";
        fs::copy_file(QN_RESOURCES_DIR "/usercenter_sample_poster@2x.jpg", path, fs::copy_options::overwrite_existing);
        return path;
    }

    bool signedIn = false;
    std::string avatar;
    int rank = 3;
    std::string expiry = "0";
    std::string posterPath;
    std::shared_ptr<fnd::ScriptedInterfaces> interfaces = std::make_shared<fnd::ScriptedInterfaces>();
    std::shared_ptr<RecordingPlayerLayer> recorder;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<Page> page;
};

// Signed out: the sign-in card with the default avatar and background (its
// light band shown), one spacer at the end; the service's background picture,
// once downloaded, replaces the default one and turns the veil on.
TEST_F(UserCenterTest, SignedOutCardTakesTheDownloadedBackground) {
    Open();
    auto* card = dynamic_cast<UserCenterLoginCell*>(Cell({0, 0}));
    ASSERT_NE(nullptr, card);
    EXPECT_EQ(qn_imageNamed("usercenter_user_img_default.png"), card->userUserImageView->image());
    EXPECT_EQ(qn_imageNamed("usercenter_background_default.png"), card->userBackgroundImageView->image());
    EXPECT_FALSE(card->maskImageView->isHidden());
    EXPECT_TRUE(card->maskView->isHidden());
    EXPECT_EQ(5, page->_tableView->numberOfSections());
    EXPECT_EQ(1, page->_tableView->numberOfRowsInSection(4));
    EXPECT_EQ("播放记录", Text(Cell({2, 0}), Page::kTagInfoLabel));
    EXPECT_EQ(1u, centre->callsOf("isLogined:").size());
    EXPECT_FALSE(Snapshot("usercenter-out").empty());

    const std::string path = DownloadedPoster();
    ASSERT_TRUE(centre->respond("rspUserBackgroundPoster:", Value(path)));
    Settle();
    card = dynamic_cast<UserCenterLoginCell*>(Cell({0, 0}));
    for (int i = 0; i < 2000 && card->userBackgroundImageView->image() == qn_imageNamed("usercenter_background_default.png");
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        driver->runPosted();
    }
    EXPECT_EQ(path, page->userPosterPath());
    ASSERT_NE(nullptr, card->userBackgroundImageView->image());
    EXPECT_NE(qn_imageNamed("usercenter_background_default.png"), card->userBackgroundImageView->image());
    EXPECT_FALSE(card->maskView->isHidden());
    EXPECT_TRUE(card->maskImageView->isHidden());
}

// The card's login button (tag 201) pushes the login form with tag 200; its
// success pops to the root and the member card shows the name and "vip_3";
// the avatar fetched later comes as a circle over the default one.
TEST_F(UserCenterTest, SignInFromTheCardShowsTheMember) {
    expiry = "20991231";
    Open();
    auto* login = dynamic_cast<ui::Button*>(Cell({0, 0})->viewWithTag(UserCenterLoginCell::kLoginTag));
    ASSERT_NE(nullptr, login);
    login->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    Settle();
    auto* form = dynamic_cast<iPhoneLoginViewController*>(nav->topViewController());
    ASSERT_NE(nullptr, form);
    EXPECT_EQ(iPhoneLoginViewController::kDefaultTag, form->loginButtonTag());
    screen_test::ExpectTitleAndWayBack(*driver, *nav, window(), "用户登录");
    login = dynamic_cast<ui::Button*>(Cell({0, 0})->viewWithTag(UserCenterLoginCell::kLoginTag));
    ASSERT_NE(nullptr, login);
    login->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    Settle();

    SignInFromCard();
    EXPECT_EQ(page.get(), nav->topViewController());
    EXPECT_TRUE(page->isLogin());
    UserCenterLogoutCell* card = MemberCard();
    ASSERT_NE(nullptr, card);
    EXPECT_EQ("诺维会员", Text(card, Page::kTagName));
    EXPECT_EQ("vip_3", page->vipLevelImage());
    auto vip = dynamic_cast<ui::ImageView*>(card->viewWithTag(Page::kTagVip))->image();
    ASSERT_NE(nullptr, vip);
    EXPECT_EQ(qn_imageNamed("vip_3")->size(), vip->size());
    EXPECT_EQ(2, page->_tableView->numberOfRowsInSection(4));
    EXPECT_TRUE(card->userUserImageView->layer().sublayers().empty());

    avatar = root + "/avatar.png";
    fs::copy_file(QN_RESOURCES_DIR "/vip_3@2x.png", avatar, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(centre->respond("rspLoginResult:", Value::array({Value(7), Value(2), Value("")})));
    Settle();
    card = MemberCard();
    const auto& layers = card->userUserImageView->layer().sublayers();
    ASSERT_EQ(2u, layers.size());
    EXPECT_EQ(qn_imageNamed("usercenter_user_img_default.png"), layers[0]->contents());
    EXPECT_NE(nullptr, layers[1]->mask());
    EXPECT_FALSE(Snapshot("usercenter-member").empty());

    // Signed in already: the card's sign-in does nothing.
    page->userLogin();
    Settle();
    EXPECT_EQ(page.get(), nav->topViewController());
}

// The automatic sign-in's answer while the view is loaded shows the member;
// a failed one changes nothing.
TEST_F(UserCenterTest, LoginAnswersFromTheAccountModule) {
    expiry = "20991231";
    Open();
    signedIn = true;
    ASSERT_TRUE(centre->respond("rspLoginResult:", Value::array({Value(7), Value(1), Value("")})));
    Settle();
    EXPECT_FALSE(page->isLogin());
    ASSERT_TRUE(centre->respond("rspLoginResult:", Value::array({Value(7), Value(0), Value("")})));
    Settle();
    EXPECT_TRUE(page->isLogin());
    EXPECT_NE(nullptr, MemberCard());
}

// The validity line on a fixed clock in Shanghai (now 2023-11-15 06:13):
// never opened, expired yesterday, valid today (0 days), in days, and a
// reused card whose membership became valid again shows the VIP picture.
// The settings' member row reads the same rule.
TEST_F(UserCenterTest, ValidityFollowsTheExpiryDay) {
    struct Case {
        const char* expiry;
        double now;  // seconds after the harness's wall base
        const char* validity;
        bool vip;
        const char* days;  // the remaining-days line; null when none
    };
    const double kFirstMarch2015 = -274817600;  // 2015-03-01 12:00 in Shanghai
    const Case cases[] = {
        {"0", 0, "会员有效期: 未开通", false, nullptr},
        {"abc", 0, "会员有效期: 未开通", false, nullptr},
        {"20231114", 0, "会员有效期: 已过期", false, nullptr},
        {"20231115", 0, "会员有效期: 2023-11-15", true, "还有0天到期"},
        {"20231114", 0, "会员有效期: 已过期", false, nullptr},
        {"20231125", 0, "会员有效期: 2023-11-25", true, "还有9天到期"},
        {"20150307", kFirstMarch2015, "会员有效期: 2015-3-7", true, "还有5天到期"},
    };
    signedIn = true;
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expiry);
        expiry = c.expiry;
        fnd::set_date_source([this, &c] { return fnd::Date{screen_test::kWallBase + c.now + driver->now()}; });
        page->onLoginSuccess();
        Settle();
        UserCenterLogoutCell* card = MemberCard();
        ASSERT_NE(nullptr, card);
        EXPECT_EQ(c.validity, Text(card, Page::kTagValidity));
        EXPECT_EQ(c.vip, !card->viewWithTag(Page::kTagVip)->isHidden());
        ui::View* line = card->userLeftDaysLabel->viewWithTag(Page::kTagDaysLine);
        ASSERT_EQ(c.days != nullptr, line != nullptr);
        if (line) {
            std::string text;
            for (const auto& part : line->subviews()) text += dynamic_cast<ui::Label*>(part.get())->text().utf8();
            EXPECT_EQ(c.days, text);
            EXPECT_EQ(1u, card->userLeftDaysLabel->subviews().size());
        }
        EXPECT_EQ(c.vip, qn_memberExpiry(c.expiry, fnd::date_now()).valid);
    }
    fnd::set_date_source([this] { return fnd::Date{screen_test::kWallBase + driver->now()}; });
}

// Each row and entry opens its screen on the tab's stack, with its title
// and a "返回" that brings the user centre back; Wi-Fi transfer comes
// modally.
TEST_F(UserCenterTest, EntriesOpenTheirScreens) {
    signedIn = true;
    expiry = "20991231";
    Open();
    struct Case {
        int section, row;  // a row, or the entries cell (section 1) with row as the button's tag
        const char* pageClass;
        const char* file;  // the web page's file
        const char* title;
    };
    const Case cases[] = {
        {2, 0, "iPhoneHistoryViewController", nullptr, "播放记录"},
        {2, 1, "iPhoneMyFavoriteViewController", nullptr, "播放记录"},
        {3, 0, "SettingViewController", nullptr, "设置"},
        {3, 1, "iPhoneFeedbackViewController", nullptr, "意见反馈"},
        {3, 2, "WebPageViewController", "/Resource/app_help/version_feature.html", "版权信息"},
        {3, 3, "WebPageViewController", "/Resource/app_help/disclaimer.htm", "免责声明"},
        {1, Page::kEntryFarcel, "iPhoneFarcelViewController", nullptr, "离线空间"},
        {1, Page::kEntryShare, "iPhoneShareViewController", nullptr, "诺维共享"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageClass + std::string(" ") + (c.file ? c.file : ""));
        if (c.section == 1) TapEntry(c.row);
        else TapRow(c.section, c.row);
        EXPECT_EQ(c.pageClass, TopClass());
        if (auto* web = dynamic_cast<WebPageViewController*>(nav->topViewController())) {
            EXPECT_EQ("file://" QN_RESOURCES_DIR + std::string(c.file), web->url());
            EXPECT_EQ(web->url(), web->rootURL());
        }
        screen_test::ExpectTitleAndWayBack(*driver, *nav, window(), c.title);
        nav->popToRootViewControllerAnimated(false);
        Settle();
    }
    // The title bar's subscriptions.
    ASSERT_TRUE(driver->tapText("我的订阅"));
    Settle();
    EXPECT_EQ("iPhoneMyOrderViewController", TopClass());
    nav->popToRootViewControllerAnimated(false);
    Settle();

    EXPECT_EQ(nullptr, nav->presentedViewController());
    TapEntry(Page::kEntryWifi);
    auto* modal = dynamic_cast<ui::NavigationController*>(nav->presentedViewController());
    ASSERT_NE(nullptr, modal);
    EXPECT_EQ("WifiViewController", std::string(modal->topViewController()->object_class().name()));
    EXPECT_EQ(page.get(), nav->topViewController());
}

// The list registers the tab container for its offset by name when its view
// loads: the container follows its scrolling (the offset it last saw).
TEST_F(UserCenterTest, TheTabContainerFollowsTheList) {
    auto tabs = std::make_shared<iPhoneAppViewController>();
    uiLayer->setCtrlApp(tabs);
    Open();
    uiLayer->setCtrlApp(nullptr);
    ui::TableView& list = *page->_tableView;
    list.setContentOffset(ui::Point{0, 40}, false);
    EXPECT_FLOAT_EQ(40, lastOffsetY(&list));
    list.setContentOffset(ui::Point{0, 10}, false);
    EXPECT_FLOAT_EQ(10, lastOffsetY(&list));
}

// The pages that draw their own band under the status bar begin at the
// screen's top, pushed (the computers on the network) or presented (the
// Wi-Fi transfer, in the framework's modal stack kept below the status bar):
// their title bars sit right under the status bar, not 20 points lower.
TEST_F(UserCenterTest, PagesWithTheirOwnStatusBandBeginAtTheScreensTop) {
    Open();
    const struct Case {
        int entry;
        const char* pageClass;
        const char* title;
        bool presented;
    } cases[] = {{Page::kEntryShare, "iPhoneShareViewController", "诺维共享", false},
                 {Page::kEntryWifi, "WifiViewController", "电脑文件传输", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageClass);
        TapEntry(c.entry);
        auto* modal = dynamic_cast<ui::NavigationController*>(nav->presentedViewController());
        ui::ViewController* shown = c.presented ? (modal ? modal->topViewController() : nullptr) : nav->topViewController();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(c.pageClass, std::string(shown->object_class().name()));
        const ui::Rect place = shown->view().convertRectToView(shown->view().bounds(), nullptr);
        EXPECT_FLOAT_EQ(place.min_x(), 0);
        EXPECT_FLOAT_EQ(place.min_y(), 0) << "the page's own band lies behind the status bar";
        EXPECT_EQ(place.max_y(), window().bounds().size.height) << "and the page reaches the screen's foot";
        std::vector<ui::View*> titles = ui::findViewsByText(shown->view(), c.title);
        ASSERT_EQ(titles.size(), 1u);
        EXPECT_FLOAT_EQ(titles[0]->convertRectToView(titles[0]->bounds(), nullptr).min_y(), ui::Window::kStatusBarHeight);
        if (c.presented) {
            nav->dismissViewControllerAnimated(false, nullptr);
        } else {
            nav->popToRootViewControllerAnimated(false);
        }
        Settle();
    }
}

// Without Wi-Fi the entries that need a network refuse with their messages
// and open nothing.
TEST_F(UserCenterTest, EntriesWithoutTheNetworkRefuse) {
    struct Case {
        Network network;
        int section, tag;  // section 1: the entry's tag; section 0: the card's login; 3: the feedback row
        const char* message;
    };
    const Case cases[] = {
        {Network::cellular, 1, Page::kEntryWifi, Page::kWifiCellular},
        {Network::none, 1, Page::kEntryWifi, Page::kWifiNoNetwork},
        {Network::none, 1, Page::kEntryFarcel, Page::kNoNetwork},
        {Network::none, 0, UserCenterLoginCell::kLoginTag, Page::kNoNetwork},
        {Network::none, 3, 1, Page::kNoNetwork},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SetNetwork(c.network);
        if (c.section == 1) {
            TapEntry(c.tag);
        } else if (c.section == 0) {
            dynamic_cast<ui::Button*>(Cell({0, 0})->viewWithTag(c.tag))->sendActionsForControlEvents(
                ui::ControlEventTouchUpInside);
            Settle();
        } else {
            TapRow(c.section, c.tag);
        }
        EXPECT_EQ(std::vector<std::string>{c.message}, AlertMessages());
        EXPECT_EQ(page.get(), nav->topViewController());
        EXPECT_EQ(nullptr, nav->presentedViewController());
        CloseAlerts();
    }
}

// The cloud entry signed out asks for a login with tag 300; its success
// returns to the root and opens the cloud space.
TEST_F(UserCenterTest, CloudSpaceSignedOutSignsInFirst) {
    Open();
    TapEntry(Page::kEntryFarcel);
    ASSERT_TRUE(dynamic_cast<iPhoneLoginViewController*>(nav->topViewController()));
    screen_test::ExpectTitleAndWayBack(*driver, *nav, window(), "用户登录");
    TapEntry(Page::kEntryFarcel);
    auto* form = dynamic_cast<iPhoneLoginViewController*>(nav->topViewController());
    ASSERT_NE(nullptr, form);
    EXPECT_EQ(iPhoneLoginViewController::kCloudSpaceTag, form->loginButtonTag());
    EXPECT_FALSE(Snapshot("usercenter-login-form").empty());
    page->onLoginFinished(false, iPhoneLoginViewController::kCloudSpaceTag);
    Settle();
    EXPECT_EQ(form, nav->topViewController());

    signedIn = true;
    page->onLoginFinished(true, iPhoneLoginViewController::kCloudSpaceTag);
    Settle();
    ASSERT_EQ(2u, nav->viewControllers().size());
    EXPECT_EQ(page, nav->viewControllers()[0]);
    EXPECT_EQ("iPhoneFarcelViewController", TopClass());
    EXPECT_TRUE(page->isLogin());
}

// The logout button asks first: "回去再看看" changes nothing; "是的" signs
// out, sets the member ad skip on, tells the player layer (kind 3) and
// shrinks the last section to its spacer.
TEST_F(UserCenterTest, LogoutAsksThenSignsOut) {
    signedIn = true;
    expiry = "20991231";
    Open();
    ASSERT_EQ(2, page->_tableView->numberOfRowsInSection(4));
    auto tapLogout = [&] {
        ASSERT_TRUE(driver->tapRow(*page->_tableView, {4, 0}));  // the button fills the row's middle
        Settle();
        ASSERT_EQ(std::vector<std::string>{Page::kLogoutPrompt}, AlertMessages());
    };
    tapLogout();
    ASSERT_TRUE(driver->tapText("回去再看看"));
    driver->advance(1);
    Settle();
    EXPECT_TRUE(page->isLogin());
    EXPECT_TRUE(centre->callsOf("logout:").empty());
    EXPECT_TRUE(recorder->changes.empty());
    EXPECT_EQ(2, page->_tableView->numberOfRowsInSection(4));

    tapLogout();
    ASSERT_TRUE(driver->tapText("是的"));
    driver->advance(1);
    Settle();
    EXPECT_FALSE(page->isLogin());
    EXPECT_EQ(1u, centre->callsOf("logout:").size());
    ASSERT_EQ(1u, centre->callsOf("setPlayerAD:").size());
    EXPECT_TRUE(centre->callsOf("setPlayerAD:")[0].bool_value());
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{3, true}}), recorder->changes);
    EXPECT_EQ(1, page->_tableView->numberOfRowsInSection(4));
    EXPECT_NE(nullptr, dynamic_cast<UserCenterLoginCell*>(Cell({0, 0})));
    EXPECT_EQ(0, page->_tableView->contentOffset().y);
}

// The table bounces only beyond 60 points down, so never at its top.
TEST_F(UserCenterTest, BouncesOnlyBeyondSixtyPoints) {
    Open();
    for (auto [offset, bounces] : {std::pair{30.f, false}, {80.f, true}, {0.f, false}}) {
        page->_tableView->setContentOffset(ui::Point{0, offset}, false);
        EXPECT_EQ(bounces, page->_tableView->bounces()) << offset;
    }
}

}  // namespace
