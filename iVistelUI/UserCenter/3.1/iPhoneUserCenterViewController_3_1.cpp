/*
 * Draws the user centre as a table of five sections: member card, jump entries, the user's lists,
 * service rows, and a foot with the logout button and a spacer. The member fields are copies of
 * what the account module answers to protocol calls; code that changes them calls reload(), and
 * the cells are filled again from the copies. Input arrives as module answers (the rsp methods),
 * as the login page's onLoginFinished, and as tagged views sent to settingSwitchClicked. Handlers
 * and the scroll observer are set up in viewDidLoad and taken back in viewDidUnload or, failing
 * that, in the destructor.
 */
#include "iVistelUI/UserCenter/3.1/iPhoneUserCenterViewController_3_1.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIScrollView+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/dispatch.h"
#include "host/foundation/resources.h"
#include "host/ui/device.h"
#include "host/ui/graphics.h"
#include "host/ui/layout.h"
#include "host/ui/navigation.h"
#include "host/ui/text.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/UITableView+IOS7DeleteTableView.h"
#include "iVistelUI/Farcel/iPhoneFarcelViewController.h"
#include "iVistelUI/History/iPhoneHistoryViewController.h"
#include "iVistelUI/MyFavorite/iPhoneMyFavoriteViewController.h"
#include "iVistelUI/MyOrder/iPhoneMyOrderViewController.h"
#include "iVistelUI/Share/iPhoneShareViewController.h"
#include "iVistelUI/UserCenter/MemberExpiry.h"
#include "iVistelUI/UserCenter/SettingSwitchCell.h"
#include "iVistelUI/UserCenter/SettingViewController.h"
#include "iVistelUI/UserCenter/WebPageViewController.h"
#include "iVistelUI/UserCenter/iPhoneFeedbackViewController.h"
#include "iVistelUI/UserCenter/iPhoneHelpViewController.h"
#include "iVistelUI/Wifi/WifiViewController.h"

using fnd::UString;
using fnd::Value;
using Self = iPhoneUserCenterViewController_3_1;

namespace {

constexpr const char* kDefaultAvatar = "usercenter_user_img_default.png";
constexpr const char* kDefaultBackground = "usercenter_background_default.png";
// Section 0 uses the card height, 1 the entries height, 2 and 3 the row and header heights.
constexpr float kCardHeight = 227, kEntriesHeight = 140, kRowHeight = 50, kHeaderHeight = 20;
constexpr float kLogoutHeight = 90, kSpacerHeight = 54;
// Codes found at index 1 of a login answer. Other codes are ignored by rspLoginResult.
constexpr int kResultLoggedIn = 0, kResultAvatarFetched = 2;
const ui::Color kDaysGrey = ui::Color::rgba255(181, 181, 181);
const ui::Color kDaysOrange = ui::Color::rgba255(236, 150, 0);

// One row of sections 2 and 3. The same table gives the row count, the drawing and the tap action,
// so a row added to it needs no other change here.
struct InfoRow {
    const char* label;
    const char* icon;
    void (Self::*open)();
};
// Sections 2 and 3: the user's lists, then the service rows.
const InfoRow kListRows[] = {
    {"播放记录", "usercenter_history.png", &Self::enterPlayerHistory},
    {"我的收藏", "usercenter_favirate_normal.png", &Self::enterFavoriate},
};
// Order here is order on screen, because the row number indexes the array directly.
const InfoRow kServiceRows[] = {
    {"设置", "usercenter_setting_normal.png", &Self::enterSetting},
    {"用户反馈", "usercenter_feedback_normal.png", &Self::enterFeedBack},
    {"版权信息", "usercenter_versioninfo_normal.png", &Self::enterVerisonInfo},
    {"免责声明", "usercenter_commit_normal.png", &Self::enterCommit},
};

// May be null, so callers check it, and the layer they want from it, before use.
AppDelegate* App() { return AppDelegate::shared(); }

// An answer of the account module; nil while the module is not loaded.
bool IsArray(const Value& v) { return v.type() == Value::Type::array; }

// A missing delegate or assist layer reads as 0, which the callers treat as no network. The value
// 2 leads to the cellular message in enterWebTrans.
int NetworkStatus() {
    AppDelegate* app = App();
    return app && app->objAssistLayer ? app->objAssistLayer->getNetworkStatus() : 0;
}

std::shared_ptr<ui::ViewController> TabContainer() {
    AppDelegate* app = App();
    return app && app->objUILayer ? app->objUILayer->ctrlApp() : nullptr;
}

// Returns nothing, which lets callers write "return Alert(...)" to show the message and leave in
// one statement.
void Alert(const char* message, std::optional<UString> title = std::nullopt) {
    ETRAlertView::showWithTitle(std::move(title), UString(message), UString("确定"));
}

// The picture of a file, none when it does not read as one.
std::shared_ptr<ui::Image> PictureAt(const std::string& path) {
    return path.empty() ? nullptr : ui::Image::imageWithContentsOfFile(path);
}

// A white ellipse filling size: the mask that shows a picture as a circle.
std::shared_ptr<ui::Image> EllipseMask(ui::Size size) {
    // An empty size has no bitmap to draw into, so there is no mask.
    if (size.width <= 0 || size.height <= 0) return nullptr;
    ui::ImageContext image(size);
    ui::GraphicsContext& c = image.context();
    c.save_state();
    // Draws a unit circle in scaled coordinates. For a size of 80 x 60 the origin moves to (40,
    // 30) and the scale is 40 by 30, which gives an ellipse 80 wide and 60 high.
    c.translate(size.width / 2, size.height / 2);
    c.scale(size.width / 2, size.height / 2);
    c.begin_path();
    c.add_arc(ui::Point{0, 0}, 1, 0, float(2 * std::numbers::pi), false);
    // The points were transformed when they were added, and the path is not part of the saved
    // state, so restoring before the fill keeps the shape.
    c.restore_state();
    c.set_fill_color(ui::Color::white());
    c.fill_path();
    return image.image();
}

std::shared_ptr<ui::Layer> PictureLayer(const ui::Rect& bounds, std::shared_ptr<const ui::Image> picture) {
    auto layer = std::make_shared<ui::Layer>();
    layer->setFrame(bounds);
    layer->setContents(std::move(picture));
    // The picture is stretched to the bounds, without keeping its proportions.
    layer->setContentsGravity(ui::ContentsGravity::resize);
    return layer;
}

// The three labels "还有", n, "天到期" side by side in one container.
std::shared_ptr<ui::View> DaysLine(int days) {
    // The width is unknown until the labels are measured, so it starts at 0 and is set after the
    // loop.
    auto line = std::make_shared<ui::View>(ui::Rect(0, 0, 0, 21));
    line->setTag(Self::kTagDaysLine);
    line->setBackgroundColor(ui::Color::clear());
    float x = 0;
    const std::pair<std::string, ui::Color> parts[] = {
        {"还有", kDaysGrey}, {std::to_string(days), kDaysOrange}, {"天到期", kDaysGrey}};
    for (const auto& [text, colour] : parts) {
        const ui::Font font = ui::Font::system(12);
        const float width = ui::sizeWithFont(UString(text), font).width + 2;
        auto label = std::make_shared<ui::Label>(ui::Rect(x, 0, width, 21));
        label->setFont(font);
        label->setTextColor(colour);
        label->setBackgroundColor(ui::Color::clear());
        label->setText(UString(text));
        line->addSubview(label);
        x += width;
    }
    line->setFrame(ui::Rect(0, 0, x, 21));
    return line;
}

}  // namespace

// ---- The member cards

const fnd::Class& UserCenterLoginCell::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<UserCenterLoginCell, ui::TableViewCell>("UserCenterLoginCell", [](auto& ops) {
            // The tap brings no sender that could serve as a button, so only the login button's
            // action passes one on.
            ops.def("avatarButtonClicked:", [](UserCenterLoginCell& self) { self.avatarButtonClicked(); });
            ops.def("loginButtonClicked:",
                    [](UserCenterLoginCell& self, const Value& sender) { self.loginButtonClicked(sender.object()); });
        });
    return cls;
}

// Image views ignore touches by default, so interaction must be switched on for the tap to arrive.
// The recognizer needs a shared reference to the cell, which is why this cannot run in the
// constructor.
void UserCenterLoginCell::_init() {
    if (!userUserImageView) return;
    userUserImageView->setUserInteractionEnabled(true);
    userUserImageView->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>(shared_from_this(), "avatarButtonClicked:"));
}

// Makes up a button carrying the login tag, so that a tap on the avatar takes the same route as
// the login button: the receiver looks only at the tag.
void UserCenterLoginCell::avatarButtonClicked() {
    auto button = std::make_shared<ui::Button>(ui::Rect(), ui::ButtonType::custom);
    button->setTag(kLoginTag);
    send(button);
}

void UserCenterLoginCell::loginButtonClicked(const fnd::Ref& sender) { send(sender); }

// The cell knows its page only by the action's name. Without a controller, or with one that lacks
// the action, the tap does nothing.
void UserCenterLoginCell::send(const fnd::Ref& button) {
    if (myViewController && myViewController->responds_to("settingSwitchClicked:"))
        myViewController->perform("settingSwitchClicked:", Value(button));
}

// This is the card of a signed-in member: configureLoginCell picks it when _isLogin is true.
const fnd::Class& UserCenterLogoutCell::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<UserCenterLogoutCell, ui::TableViewCell>("UserCenterLogoutCell");
    return cls;
}

// ---- The screen

const fnd::Class& iPhoneUserCenterViewController_3_1::class_info() {
    static const fnd::Class cls = fnd::Class::make<Self, ui::ViewController>(Self::kLayoutName, [](auto& ops) {
        // Accepts the message and does nothing.
        ops.def("init", [](Self&) {});
        ops.def("setTableView:", [](Self& self, const Value& v) { self._tableView = v.object_as<ui::TableView>(); });
        ops.def("settingSwitchClicked:", [](Self& self, const Value& sender) { self.settingSwitchClicked(sender); });
        ops.def("userLogin:", [](Self& self) { self.userLogin(); });
        ops.def("onLogoutBtnClicked:", [](Self& self) { self.onLogoutBtnClicked(); });
        ops.def("settingBtnClicked:", [](Self& self) { self.settingBtnClicked(); });
        // Registered with and without the colon, so callers that pass a sender and callers that do
        // not both reach it.
        ops.def("enterMovieUpdate", [](Self& self) { self.enterMovieUpdate(); });
        ops.def("enterMovieUpdate:", [](Self& self) { self.enterMovieUpdate(); });
        ops.def("rspLoginResult:", [](Self& self, const Value& answer) { self.rspLoginResult(answer); });
        ops.def("rspUserBackgroundPoster:", [](Self& self, const Value& path) { self.rspUserBackgroundPoster(path); });
    });
    return cls;
}

iPhoneUserCenterViewController_3_1::iPhoneUserCenterViewController_3_1() : Subclass(kLayoutName) {
    // The comma expression runs the registration when the first page is constructed and not again
    // for later ones; the bool only gives the static something to hold.
    static const bool layouts = (registerUserCenterLayouts(), true);
    (void)layouts;
}

iPhoneUserCenterViewController_3_1::~iPhoneUserCenterViewController_3_1() {
    // The observer is held weakly, so it is removed only if the tab container is still alive.
    // After viewDidUnload both this and the handler removal below are skipped, as the fields were
    // reset there.
    if (auto tabs = tabsObserver_.lock(); tabs && _tableView) qn_removeObserver(_tableView.get(), tabs.get(), "contentOffset");
    if (!registered_) return;
    qn_protoUnregHandlerOf(*this, "rspLoginResult:");
    qn_protoUnregHandlerOf(*this, "rspUserBackgroundPoster:");
}

// Works only while a shared_ptr owns the page, hence not in the constructor or destructor.
std::shared_ptr<Self> iPhoneUserCenterViewController_3_1::self() {
    return std::static_pointer_cast<Self>(shared_from_this());
}

// ---- Life cycle

void iPhoneUserCenterViewController_3_1::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (_tableView) {
        _tableView->setDataSource(self());
        _tableView->setDelegate(self());
        _tableView->setBackgroundColor(ui::Color::clear());
        _tableView->setSeparatorColor(ui::Color::clear());
        _tableView->setAutoresizesSubviews(true);
        // Bouncing starts off; scrollViewDidScroll turns it on further down the list.
        _tableView->setBounces(false);
        // The tab container follows the list's scrolling (the tab bar's room at its end).
        AppDelegate* app = AppDelegate::shared();
        if (app && app->objUILayer && app->objUILayer->ctrlApp()) {
            fnd::Ref tabs = app->objUILayer->ctrlApp();
            qn_addObserver(_tableView.get(), tabs, "contentOffset");
            // Remembered so that the same object can be removed later, but weakly, so the page
            // does not keep the tab container alive.
            tabsObserver_ = tabs;
        }
    }
    // Loaded before the calls below, which register for its answers and query it.
    qn_loadLogicModule(kModuleUser);
    registered_ = qn_protoRegHandlerOf(*this, "rspLoginResult:") && qn_protoRegHandlerOf(*this, "rspUserBackgroundPoster:");
    // The starting value; later pictures arrive through rspUserBackgroundPoster.
    _userPosterPath = qn_protoCallGet("getUserBackgroundPoster:", Value()).text();
}

void iPhoneUserCenterViewController_3_1::viewDidUnload() {
    if (registered_) {
        qn_protoUnregHandlerOf(*this, "rspLoginResult:");
        qn_protoUnregHandlerOf(*this, "rspUserBackgroundPoster:");
        registered_ = false;
    }
    // Has to come before the table is released, since removing the observer needs the table.
    if (auto tabs = tabsObserver_.lock(); tabs && _tableView) qn_removeObserver(_tableView.get(), tabs.get(), "contentOffset");
    tabsObserver_.reset();
    _tableView.reset();
    ui::ViewController::viewDidUnload();
}

void iPhoneUserCenterViewController_3_1::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Asked at each appearance, so a login or logout made on another page shows up here. A nil
    // answer keeps the flags as they were.
    const Value login = qn_protoCallGet("isLogined:", Value());
    if (IsArray(login)) {
        // Any non-zero answer counts as signed in, but only exactly 1 fetches the member's data.
        _isLogin = _isFarcelLogin = login.at(0).int_value() != 0;
        if (login.at(0).int_value() == 1) onLoginSuccess();
    }
    reload();
    ReportManager::sharedInstance()->reportPV(kPageType, Value(), Value());
}

void iPhoneUserCenterViewController_3_1::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    // Done without animation while out of sight, so the page is at its top when it comes back.
    if (_tableView) _tableView->setContentOffset(ui::Point{0, 0}, false);
}

void iPhoneUserCenterViewController_3_1::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // Bouncing is allowed only beyond kBounceOffset: the list can spring at its end but not when
    // pulled down at the top.
    scrollView.setBounces(scrollView.contentOffset().y > kBounceOffset);
}

void iPhoneUserCenterViewController_3_1::reload() {
    // Answers may arrive after viewDidUnload has dropped the table; the fields are then kept for
    // the next load.
    if (_tableView) _tableView->reloadData();
}

// ---- The member state

void iPhoneUserCenterViewController_3_1::onLoginSuccess() {
    // The answer is read by position: picture file, name, nickname, rank, expiry date. If it is
    // not an array nothing changes, not even _isLogin.
    const Value info = qn_protoCallGet("getMemberInfo:", Value());
    if (!IsArray(info)) return;
    _picFileName = info.at(0).text();
    _name = info.at(1).text();
    _nickName = info.at(2).text();
    const int rank = info.at(3).int_value();
    if (rank > 0) {
        std::shared_ptr<const ThemeLib> theme = App() ? App()->objThemeLib : nullptr;
        // Without a theme, rank 3 gives the image name "vip_3".
        _strVipLevelImage = (theme ? theme->imgVipLevelPrefix() : std::string("vip_")) + std::to_string(rank);
    }
    _expireDate = info.at(4).text();
    _isLogin = true;
    reload();
}

void iPhoneUserCenterViewController_3_1::rspLoginResult(const Value& answer) {
    const int result = answer.at(1).int_value();
    if (result == kResultLoggedIn) {
        // Skipped when the member is already shown, for example after onLoginFinished has fetched
        // the same data.
        if (!_isLogin) onLoginSuccess();
    } else if (result == kResultAvatarFetched) {
        // Only the picture's path is taken over; the other fields stay as the login left them.
        const Value info = qn_protoCallGet("getMemberInfo:", Value());
        if (!IsArray(info)) return;
        _picFileName = info.at(0).text();
        reload();
    }
}

void iPhoneUserCenterViewController_3_1::rspUserBackgroundPoster(const Value& path) {
    QNZV_LOG(PAGE_USERCENTER, "user centre background picture: %@", path);
    // No path keeps the current picture. A path that does not read as a picture is stored, and the
    // card falls back to the default when drawn.
    if (path.is_nil()) return;
    _userPosterPath = path.text();
    reload();
}

// A failed login changes nothing and leaves the login page open. The tag is compared with the two
// values that pushLogin is given: the cloud one continues to the page the user was heading for,
// the default one just refreshes the card.
void iPhoneUserCenterViewController_3_1::onLoginFinished(bool success, int tag) {
    if (!success) return;
    // Popped first and without animation, so the next page is pushed onto the root and not on top
    // of the login page.
    if (ui::NavigationController* nav = navigationController()) nav->popToRootViewControllerAnimated(false);
    if (tag == iPhoneLoginViewController::kCloudSpaceTag) {
        onLoginSuccess();
        push(std::make_shared<iPhoneFarcelViewController>());
    } else if (tag == iPhoneLoginViewController::kDefaultTag) {
        onLoginSuccess();
    }
}

// ---- Actions

void iPhoneUserCenterViewController_3_1::settingSwitchClicked(const Value& sender) {
    auto view = sender.object_as<ui::View>();
    if (!view) return;
    // One action serves several buttons, told apart by their tag. Unknown tags are ignored.
    switch (view->tag()) {
        case kEntryFarcel: enterFarcel(); break;
        case kEntryShare: enterShare(); break;
        case kEntryWifi: enterWebTrans(); break;
        case kEntryLogin: userLogin(); break;
        default: break;
    }
}

void iPhoneUserCenterViewController_3_1::userLogin() {
    // The avatar and the login button both end here, and a member who is already signed in is not
    // asked again.
    if (_isLogin) return;
    if (NetworkStatus() == 0) return Alert(kNoNetwork, UString(""));
    pushLogin(iPhoneLoginViewController::kDefaultTag);
}

// The tag records why the login was requested, and the page itself is the delegate that hears the
// outcome. Without a theme the layout name passed is empty.
void iPhoneUserCenterViewController_3_1::pushLogin(int tag) {
    std::shared_ptr<const ThemeLib> theme = App() ? App()->objThemeLib : nullptr;
    auto login = iPhoneLoginViewController::create(theme ? theme->xibLoginView() : std::string());
    login->setDelegate(self());
    login->setLoginButtonTag(tag);
    push(login);
}

void iPhoneUserCenterViewController_3_1::onLogoutBtnClicked() {
    // The alert's callback may run after the page is gone; the weak reference neither keeps the
    // page alive nor touches a dead one.
    std::weak_ptr<Self> weak = self();
    ETRAlertView::showWithTitle(
        std::nullopt, UString(kLogoutPrompt),
        [weak](int index) {
            auto page = weak.lock();
            // Buttons count from 0: index 0 is "回去再看看" and cancels, index 1 is "是的" and logs out.
            if (!page || index != 1) return;
            qn_protoCallReq("logout:", Value());
            // Cleared at once, without waiting for an answer to the request, so the reload below
            // already draws the signed-out card.
            page->_isLogin = false;
            qn_protoCallGet("setPlayerAD:", Value(true));
            if (AppDelegate* app = App(); app && app->objPlayerLayer)
                app->objPlayerLayer->onPlayerSettingsChanged(PlayerSettingSkipAds, true);
            page->reload();
            // The table has just lost its logout row, so it jumps to the top, where the card has
            // changed.
            if (page->_tableView) qn_scrollToTopAnimated(page->_tableView.get(), false);
        },
        0, Value(), std::nullopt, {UString("回去再看看"), UString("是的")});
}

// ---- Entries

void iPhoneUserCenterViewController_3_1::push(std::shared_ptr<ui::ViewController> page) {
    // Without a navigation controller the new page is simply released.
    if (ui::NavigationController* nav = navigationController()) nav->pushViewController(std::move(page), true);
}

void iPhoneUserCenterViewController_3_1::enterPlayerHistory() { push(iPhoneHistoryViewController::create()); }

void iPhoneUserCenterViewController_3_1::enterFavoriate() { push(iPhoneMyFavoriteViewController::create()); }

void iPhoneUserCenterViewController_3_1::enterMovieUpdate() { push(iPhoneMyOrderViewController::create()); }

void iPhoneUserCenterViewController_3_1::enterSetting() { push(std::make_shared<SettingViewController>()); }

void iPhoneUserCenterViewController_3_1::enterFeedBack() {
    // Feedback needs a connection, so status 0 stops here with a message.
    if (NetworkStatus() == 0) return Alert(kNoNetwork, UString(""));
    std::shared_ptr<const ThemeLib> theme = App() ? App()->objThemeLib : nullptr;
    push(std::make_shared<iPhoneFeedbackViewController>(theme ? theme->xibFeedbackView()
                                                              : std::string(iPhoneFeedbackViewController::kLayoutName)));
}

namespace {

// The web page of a local page file of the bundle's help folder.
std::shared_ptr<ui::ViewController> HelpPage(const char* title, const char* file) {
    std::shared_ptr<const ThemeLib> theme = App() ? App()->objThemeLib : nullptr;
    auto page = std::make_shared<WebPageViewController>(theme ? theme->xibWebPageView() : std::string());
    page->setShowLoading(false);
    page->setTitle(UString(title));
    page->setRootURL(iPhoneHelpViewController::helpPageURL(file));
    // The first page shown is the root itself.
    page->setUrl(page->rootURL());
    return page;
}

}  // namespace

void iPhoneUserCenterViewController_3_1::enterVerisonInfo() { push(HelpPage("版权信息", "version_feature.html")); }

void iPhoneUserCenterViewController_3_1::enterCommit() { push(HelpPage("免责声明", "disclaimer.htm")); }

void iPhoneUserCenterViewController_3_1::enterShare() { push(iPhoneShareViewController::create()); }

void iPhoneUserCenterViewController_3_1::enterFarcel() {
    qn_loadLogicModule(kModuleCloud);
    const Value login = qn_protoCallGet("isLogined:", Value());
    // Asked again here because the state may have changed since the page appeared. If the answer
    // is nil, the flag from the last check decides.
    if (IsArray(login)) _isFarcelLogin = login.at(0).int_value() != 0;
    if (_isFarcelLogin) return push(std::make_shared<iPhoneFarcelViewController>());
    // The network matters only for logging in: a signed-in user passes even while offline.
    if (NetworkStatus() == 0) return Alert(kNoNetwork, UString(""));
    pushLogin(iPhoneLoginViewController::kCloudSpaceTag);
}

void iPhoneUserCenterViewController_3_1::enterWebTrans() {
    // Status 0 and status 2 each have their own message; any other value opens the page. It is
    // presented modally over the tab container, not pushed.
    const int status = NetworkStatus();
    if (status == 0) return Alert(kWifiNoNetwork);
    if (status == 2) return Alert(kWifiCellular);
    QNCommonKits::presentModalViewController1(std::make_shared<WifiViewController>(), "", false, TabContainer(), true);
}

// ---- The table

int iPhoneUserCenterViewController_3_1::numberOfSectionsInTableView(ui::TableView&) { return 5; }

// Must agree with the height and cell methods below. Section 4 has the logout row and the spacer
// when signed in, otherwise only the spacer.
int iPhoneUserCenterViewController_3_1::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    switch (section) {
        case 0: case 1: return 1;
        case 2: return int(std::size(kListRows));
        case 3: return int(std::size(kServiceRows));
        case 4: return _isLogin ? 2 : 1;
        default: return 0;
    }
}

std::optional<float> iPhoneUserCenterViewController_3_1::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                         ui::IndexPath path) {
    switch (path.section) {
        case 0: return kCardHeight;
        case 1: return kEntriesHeight;
        case 2: case 3: return kRowHeight;
        // Only row 0 of a signed-in member is the logout row. With the two 20 point headers the
        // table adds up to 761 points signed out (227 + 140 + 100 + 200 + 40 + 54) and 851 signed
        // in, with 90 more for logout.
        default: return _isLogin && path.row == 0 ? kLogoutHeight : kSpacerHeight;
    }
}

std::optional<float> iPhoneUserCenterViewController_3_1::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    // Sections without a gap above them answer 0 explicitly and do not leave the value empty.
    return section == 2 || section == 3 ? kHeaderHeight : 0;
}

std::shared_ptr<ui::View> iPhoneUserCenterViewController_3_1::tableViewViewForHeaderInSection(ui::TableView& table,
                                                                                             int) {
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, table.bounds().size.width, kHeaderHeight));
    header->setBackgroundColor(ui::Color::clear());
    return header;
}

std::shared_ptr<ui::TableViewCell> iPhoneUserCenterViewController_3_1::tableViewCellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath path) {
    std::shared_ptr<ui::TableViewCell> cell;
    switch (path.section) {
        case 0: cell = configureLoginCell(table); break;
        case 1: cell = configureJumpOtherModleCell(table); break;
        case 2: case 3: cell = configureInfoCell(table, path); break;
        default: cell = configureLogoutSection(table, path.row); break;
    }
    // The entries and the info rows get a grey highlight view. The card and the foot rows have
    // none.
    if (path.section >= 1 && path.section <= 3) {
        auto selected = std::make_shared<ui::View>(cell->frame());
        selected->setBackgroundColor(ui::Color::rgba255(216, 216, 216));
        cell->setSelectedBackgroundView(selected);
    }
    // Layout cells have a fixed width, so they are centred in wider tables: a 320 point cell in a
    // 375 point table gets centre 187.5 and starts at 27.5.
    ui::Point centre = cell->center();
    centre.x = table.bounds().size.width / 2;
    cell->setCenter(centre);
    cell->setBackgroundColor(ui::Color::clear());
    return cell;
}

void iPhoneUserCenterViewController_3_1::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    // Deselected first, so the highlight is already fading when the new page slides in.
    table.deselectRowAtIndexPath(path, true);
    // As an unsigned number a negative row becomes huge and fails the bounds checks below.
    const size_t row = size_t(path.row);
    if (path.section == 2 && row < std::size(kListRows)) (this->*kListRows[row].open)();
    else if (path.section == 3 && row < std::size(kServiceRows)) (this->*kServiceRows[row].open)();
}

// ---- Cells

std::shared_ptr<ui::TableViewCell> iPhoneUserCenterViewController_3_1::cellOfLayout(ui::TableView& table,
                                                                                  const char* identifier) {
    // Tries a reusable cell, then the layout, then a plain cell, so the result is never null.
    // Callers that need a special cell class must still cast and check.
    if (auto cell = table.dequeueReusableCellWithIdentifier(identifier)) return cell;
    std::optional<std::vector<fnd::Ref>> objects = ui::loadLayout(identifier, shared_from_this());
    // The cell has to be the last top-level object of its layout, since only that one is looked
    // at.
    if (objects && !objects->empty())
        if (auto cell = std::dynamic_pointer_cast<ui::TableViewCell>(objects->back())) return cell;
    return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, identifier);
}

std::shared_ptr<ui::TableViewCell> iPhoneUserCenterViewController_3_1::configureLoginCell(ui::TableView& table) {
    if (!_isLogin) {
        auto cell = std::dynamic_pointer_cast<UserCenterLoginCell>(cellOfLayout(table, kLoginCellId));
        // The cast fails when cellOfLayout fell back to a plain cell. A blank cell is returned
        // then, so the table still gets one.
        if (!cell) return std::make_shared<ui::TableViewCell>();
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
        if (cell->userUserImageView) cell->userUserImageView->setImage(qn_imageNamed(kDefaultAvatar));
        showSignedOutBackground(cell);
        cell->myViewController = self();
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<UserCenterLogoutCell>(cellOfLayout(table, kLogoutCellId));
    if (!cell) return std::make_shared<ui::TableViewCell>();
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
    // A reused card may still carry the days line of its last use; without this the lines would
    // pile up.
    if (cell->userLeftDaysLabel)
        if (ui::View* old = cell->userLeftDaysLabel->viewWithTag(kTagDaysLine)) old->removeFromSuperview();
    if (ui::ImageView* avatar = cell->userUserImageView.get()) {
        // Goes through a copy, because removing a layer changes the list being walked.
        for (const auto& layer : std::vector<std::shared_ptr<ui::Layer>>(avatar->layer().sublayers()))
            layer->removeFromSuperlayer();
        std::shared_ptr<ui::Image> picture = PictureAt(_picFileName);
        if (picture) {
            const ui::Rect bounds = avatar->bounds();
            // The view's own image is cleared and two layers take its place: the default avatar
            // below, and the member's picture above it, cut to a circle. The default shows
            // wherever the upper layer is transparent.
            avatar->setImage(nullptr);
            avatar->layer().addSublayer(PictureLayer(bounds, qn_imageNamed(kDefaultAvatar)));
            auto member = PictureLayer(bounds, picture);
            member->setMasksToBounds(true);
            // A mask is placed in its layer's own coordinates, hence the origin of 0, 0 whatever
            // the avatar's bounds say.
            member->setMask(PictureLayer(ui::Rect(ui::Point{0, 0}, bounds.size), EllipseMask(bounds.size)));
            avatar->layer().addSublayer(member);
        } else {
            avatar->setImage(qn_imageNamed(kDefaultAvatar));
        }
    }
    if (cell->userBackgroundImageView) {
        // Read right here on the calling thread, unlike the signed-out card, which leaves it to a
        // worker.
        std::shared_ptr<ui::Image> poster = PictureAt(_userPosterPath);
        cell->userBackgroundImageView->setImage(poster ? poster : qn_imageNamed(kDefaultBackground));
    }
    // These views are found by tag, and one that the layout lacks is skipped.
    if (auto* name = dynamic_cast<ui::Label*>(cell->viewWithTag(kTagName))) name->setText(UString(_name));
    if (auto* vip = dynamic_cast<ui::ImageView*>(cell->viewWithTag(kTagVip))) vip->setImage(qn_imageNamed(_strVipLevelImage));
    if (auto* spare = dynamic_cast<ui::Label*>(cell->viewWithTag(kTagSpare))) spare->setText(UString(""));
    showValidity(*cell);
    return cell;
}

// The validity line and the VIP picture of the member card.
void iPhoneUserCenterViewController_3_1::showValidity(UserCenterLogoutCell& cell) {
    auto* validity = dynamic_cast<ui::Label*>(cell.viewWithTag(kTagValidity));
    ui::View* vip = cell.viewWithTag(kTagVip);
    // Three outcomes: never opened, valid until a date, or expired. Only the valid one has a days
    // line.
    const MemberExpiry expiry = qn_memberExpiry(_expireDate, fnd::date_now());
    std::string text;
    if (!expiry.opened) {
        text = "会员有效期: 未开通";
    } else if (expiry.valid) {
        // Month and day are not padded, so 5 March 2030 reads 2030-3-5.
        text = "会员有效期: " + std::to_string(expiry.year) + "-" + std::to_string(expiry.month) + "-" +
               std::to_string(expiry.day);
        if (cell.userLeftDaysLabel) {
            std::shared_ptr<ui::View> line = DaysLine(expiry.daysLeft);
            const float width = line->frame().size.width;
            line->setFrame(ui::Rect((cell.userLeftDaysLabel->bounds().size.width - width) / 2, 0, width, 21));
            cell.userLeftDaysLabel->addSubview(line);
        }
    } else {
        text = "会员有效期: 已过期";
    }
    if (validity) validity->setText(UString(text));
    // Set both ways on each call, since a reused card may come with the picture hidden.
    if (vip) vip->setHidden(!expiry.valid);
}

// The signed-out card's background: the service's picture when its file
// reads, read off the main thread; else the default one with its mask.
void iPhoneUserCenterViewController_3_1::showSignedOutBackground(const std::shared_ptr<UserCenterLoginCell>& cell) {
    // Copied before the jump to another thread, because the member can be changed on the main
    // thread while the worker reads.
    const std::string path = _userPosterPath;
    std::shared_ptr<Self> page = self();
    // The page and the cell move on to the main queue, so they are let go there, never on the worker.
    fnd::dispatch_global(fnd::Priority::normal, [page, cell, path]() mutable {
        std::shared_ptr<ui::Image> poster = PictureAt(path);
        fnd::dispatch_main_async([page = std::move(page), cell = std::move(cell), poster = std::move(poster)] {
            // The two mask views exclude each other: maskView goes with the service's picture,
            // maskImageView with the default one.
            const bool fallback = !poster;
            if (cell->userBackgroundImageView)
                cell->userBackgroundImageView->setImage(fallback ? qn_imageNamed(kDefaultBackground) : poster);
            if (cell->maskView) cell->maskView->setHidden(fallback);
            if (cell->maskImageView) cell->maskImageView->setHidden(!fallback);
        });
    });
}

std::shared_ptr<ui::TableViewCell> iPhoneUserCenterViewController_3_1::configureJumpOtherModleCell(ui::TableView& table) {
    std::shared_ptr<ui::TableViewCell> cell = cellOfLayout(table, kEntriesCellId);
    // The cell needs the page to pass its taps on. A plain fallback cell fails the cast and stays
    // without actions.
    if (auto* entries = dynamic_cast<SettingSwitchCell*>(cell.get())) entries->myViewController = self();
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
    return cell;
}

std::shared_ptr<ui::TableViewCell> iPhoneUserCenterViewController_3_1::configureInfoCell(ui::TableView& table,
                                                                                       ui::IndexPath path) {
    std::shared_ptr<ui::TableViewCell> cell = cellOfLayout(table, kInfoCellId);
    // The row is not checked here; it relies on the counts given by
    // tableViewNumberOfRowsInSection, which come from the same arrays.
    const InfoRow& row = path.section == 2 ? kListRows[path.row] : kServiceRows[path.row];
    if (auto* label = dynamic_cast<ui::Label*>(cell->viewWithTag(kTagInfoLabel))) label->setText(UString(row.label));
    if (auto* icon = dynamic_cast<ui::ImageView*>(cell->viewWithTag(kTagInfoIcon))) icon->setImage(ui::Image::imageNamed(row.icon));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::gray);
    return cell;
}

std::shared_ptr<ui::TableViewCell> iPhoneUserCenterViewController_3_1::configureLogoutSection(ui::TableView& table,
                                                                                            int row) {
    // The same test as in the height method, so the button always gets the 90 point row and the
    // spacer the 54 point one.
    if (_isLogin && row == 0) {
        std::shared_ptr<ui::TableViewCell> cell = cellOfLayout(table, kLogoutButtonCellId);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
        return cell;
    }
    auto spacer = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "");
    // The width of 320 is only a start, as the caller centres the cell in the table.
    spacer->setFrame(ui::Rect(0, 0, 320, kSpacerHeight));
    spacer->setBackgroundColor(ui::Color::clear());
    spacer->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
    return spacer;
}

// Makes the page available by its class name. The layouts are registered here as well, since this
// can run before any page has been constructed.
void registerUserCenterScreen() {
    registerUserCenterLayouts();
    ui::registerClassByName(iPhoneUserCenterViewController_3_1::class_info());
}
