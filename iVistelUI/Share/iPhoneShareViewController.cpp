/*
 * Shows the page of computers on the local network that share video, around a list controller
 * which holds the hosts and does the searching. create() links the two and registers the network
 * event, and viewDidLoad places the list's view and wires the controls. Refreshes start when a
 * stale page appears, when the network changes to status 1 and when the app becomes active, and
 * they go through refreshComputerList. Progress comes back through setRefreshingState and
 * showImgTip, which leave the page untouched until the list's view is loaded or a control is
 * bound. Status 1 is the one that permits searching and adding.
 */
#include "iVistelUI/Share/iPhoneShareViewController.h"

#include <fstream>
#include <iterator>
#include <string>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIScrollView+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/app_life.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/resources.h"
#include "host/ui/gesture.h"
#include "host/ui/navigation.h"
#include "host/ui/screen.h"
#include "host/ui/web_view.h"
#include "host/usage_analytics.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Share/ShareKits.h"
#include "iVistelUI/Share/ShareFileListController.h"
#include "iVistelUI/Share/iPhoneShareTableViewController.h"

using fnd::Value;
using share_kits::ThemeName;

namespace {

constexpr int kSharePageType = 3;
constexpr const char* kAnalyticsPage = "PageShare";
constexpr const char* kNoWifi = "当前网络不可用，无法添加电脑，请连接到WiFi网络后重试";

// Size of a tip and its distance from the page's top. The left edge is not stored, since it
// depends on the page's width.
struct TipFrame {
    float width, height, top;
};
constexpr TipFrame kNoNetworkTip = {121, 158, 85};
constexpr TipFrame kNoDeviceTip = {192, 166, 115};
constexpr TipFrame kSearchingFrame = {231, 210, 60};

// A frame centred in a page of that width, needY above its top.
ui::Rect Centred(const TipFrame& tip, float pageWidth, int needY) {
    // On a 320 point wide page kNoNetworkTip gets x = (320 - 121) / 2 = 99.5. Its y is 85 with
    // needY 0 and 45 with needY -40.
    return ui::Rect((pageWidth - tip.width) / 2, needY + tip.top, tip.width, tip.height);
}

std::shared_ptr<ui::ImageView> TipImage(const std::string& image, const TipFrame& tip, float pageWidth, int needY) {
    auto view = std::make_shared<ui::ImageView>(Centred(tip, pageWidth, needY));
    view->setImage(qn_imageNamed(image));
    view->setClipsToBounds(true);
    return view;
}

}  // namespace

// Controls, gestures, notifications and protocol events reach the page by these strings, so a name
// used in viewDidLoad or create() needs its entry here. The setters receive the views bound by the
// layout.
const fnd::Class& iPhoneShareViewController::class_info() {
    using Page = iPhoneShareViewController;
    static const fnd::Class cls = fnd::Class::make<Page, ui::ViewController>("iPhoneShareViewController", [](auto& ops) {
        ops.def("setTableContainerView:", [](Page& p, const Value& v) { p.tableContainerView = v.object_as<ui::View>(); });
        ops.def("setAddButton:", [](Page& p, const Value& v) { p.addButton = v.object_as<ui::Button>(); });
        ops.def("setNoNetWorkImageView:", [](Page& p, const Value& v) { p.noNetWorkImageView = v.object_as<ui::View>(); });
        ops.def("setSearchAni:", [](Page& p, const Value& v) { p.searchAni = v.object_as<ShareSearchAniUIView>(); });
        ops.def("backButtonClicked:", [](Page& p) { p.backButtonClicked(); });
        ops.def("addButtonClicked:", [](Page& p) { p.addButtonClicked(); });
        ops.def("tapTitleBar:", [](Page& p) { p.tapTitleBar(); });
        // Bound by member pointer, not through a lambda like the others, because its return value
        // has to reach the caller.
        ops.def("onNetworkChanged:", &Page::onNetworkChanged);
        ops.def("shareApplicationDidBecomeActive:", [](Page& p) { p.shareApplicationDidBecomeActive(); });
    });
    return cls;
}

// The links to the list need a shared_ptr to the page, which does not exist yet inside the
// constructor. A page made without create() has no parent set on its list and no network handler.
std::shared_ptr<iPhoneShareViewController> iPhoneShareViewController::create() {
    auto page = std::make_shared<iPhoneShareViewController>();
    page->shareTableViewController_->setParent(page);
    page->shareTableViewController_->registeredResponseEvents();
    qn_protoRegHandlerOf(*page, "onNetworkChanged:");
    // Tells the destructor that there is a handler to take back.
    page->registered_ = true;
    return page;
}

// The update date starts at now, so a new page does not count as stale when it first appears.
iPhoneShareViewController::iPhoneShareViewController()
    : Subclass("iPhoneShareViewController"),
      shareTableViewController_(std::make_shared<iPhoneShareTableViewController>()),
      lastUpdateDate_(fnd::date_now()) {
    registerShareHostLayouts();
    // Its layout draws its own band under the status bar: the page begins at the screen's top.
    setWantsFullScreenLayout(true);
}

iPhoneShareViewController::~iPhoneShareViewController() {
    if (registered_) qn_protoUnregHandlerOf(*this, "onNetworkChanged:");
    fnd::NotificationCenter::default_center().remove_observer(this);
}

// Null until the list's view exists. Asking for view() directly would load it as a side effect, so
// callers test this pointer first.
ui::View* iPhoneShareViewController::listView() const {
    return shareTableViewController_->isViewLoaded() ? &shareTableViewController_->view() : nullptr;
}

void iPhoneShareViewController::viewDidLoad() {
    setTitle(fnd::UString(kTitle));
    if (ui::NavigationController* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
    // Screens up to 480 points high move the tips up by 40: the no-device tip goes from 115 to 75.
    // This is set before the tips are built, because their frames take it in.
    _needY = ui::Screen::main().bounds().size.height > 480 ? 0 : -40;
    const float width = view().bounds().size.width;
    if (!noNetworkTipView) noNetworkTipView = TipImage("shared_network_unavailable", kNoNetworkTip, width, _needY);
    if (!noDeviceTipView)
        noDeviceTipView = TipImage(ThemeName(&ThemeLib::imgNoDeviceTip, "video_lib_wnd_no_device_tips"), kNoDeviceTip,
                                   width, _needY);
    fnd::NotificationCenter::default_center().add_observer(shared_from_this(), "shareApplicationDidBecomeActive:",
                                                           fnd::application_did_become_active);
    const fnd::Ref self = shared_from_this();
    // Controls are looked up by tag or outlet, and one that the layout lacks is simply left
    // without an action.
    if (auto* back = dynamic_cast<ui::Control*>(view().viewWithTag(kBackButtonTag)))
        back->addTarget(self, "backButtonClicked:", ui::ControlEventTouchUpInside);
    if (addButton) addButton->addTarget(self, "addButtonClicked:", ui::ControlEventTouchUpInside);
    if (ui::View* bar = view().viewWithTag(kTitleBarTag))
        bar->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(self, "tapTitleBar:"));

    // Set before view() is touched below, so that the list's own load already finds the flag on.
    shareTableViewController_->setBNeedRefresh(true);
    ui::View& list = shareTableViewController_->view();  // runs the list's own view load
    // The container only lends its frame: the list becomes a child of the page's view, not of the
    // container.
    if (tableContainerView) list.setFrame(tableContainerView->frame());
    list.setBackgroundColor(ui::Color::clear());
    ui::TableView& table = shareTableViewController_->tableView();
    table.setBackgroundColor(ui::Color::clear());
    table.setBackgroundView(nullptr);
    table.setSeparatorColor(ui::Color::clear());
    view().addSubview(shareTableViewController_->viewRef());
}

// Dropping the tips makes the next viewDidLoad build them again for the width it finds then.
void iPhoneShareViewController::viewDidUnload() {
    noNetworkTipView.reset();
    noDeviceTipView.reset();
}

void iPhoneShareViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // A search already under way gets its display restored: tips are cleared first, then the
    // animation returns only if no host has been found so far.
    if (_isRefreshing) {
        showImgTip(kTipNone);
        if (shareTableViewController_->shareHostListCount() == 0) showImgTip(kTipSearching);
    }
    // The age is in seconds and must exceed the limit. A running search is left alone instead of
    // being started twice.
    if (fnd::date_now().seconds - lastUpdateDate_.seconds > iPhoneShareTableViewController::kSearchAgainAfter &&
        !_isRefreshing)
        refreshComputerList();
    ReportManager::sharedInstance()->reportPV(kSharePageType, Value::array({Value("share_computerList")}), Value());
    host::usage_analytics_begin_page(kAnalyticsPage);
}

void iPhoneShareViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    host::usage_analytics_end_page(kAnalyticsPage);
}

// Shows at most one of the tips and the animation: whatever was not asked for goes first. Only the
// two picture states return a view, so null also comes back for kTipSearching, for kTipNone and
// before the list is loaded.
std::shared_ptr<ui::View> iPhoneShareViewController::showImgTip(int state) {
    ui::View* list = listView();
    if (!list) return nullptr;
    const bool noDevice = state == kTipNoDevice, noNetwork = state == kTipNoNetwork;
    if (!noDevice && noDeviceTipView) QNCommonKits::removeImageTip(noDeviceTipView.get());
    if (!noNetwork && noNetworkTipView) QNCommonKits::removeImageTip(noNetworkTipView.get());
    showSearchAnimation(state == kTipSearching);
    if (noDevice) return QNCommonKits::appendImageTip(noDeviceTipView, list);
    if (noNetwork) return QNCommonKits::appendImageTip(noNetworkTipView, list);
    return nullptr;
}

// The web view is built at the first request to show it and stays in the list under its tag. Later
// calls only toggle its visibility, so the picture is read once per list view.
void iPhoneShareViewController::showSearchAnimation(bool show) {
    ui::View* list = listView();
    if (!list) return;
    ui::View* animation = list->viewWithTag(kSearchAnimationTag);
    if (!animation && show) {
        auto web = std::make_shared<ui::WebView>(Centred(kSearchingFrame, view().bounds().size.width, _needY));
        web->setTag(kSearchAnimationTag);
        web->setBackgroundColor(ui::Color::clear());
        // Touches pass through to the list underneath.
        web->setUserInteractionEnabled(false);
        web->setScalesPageToFit(true);
        const std::string path = fnd::ResourceBundle::main().path_for("share_searching_gif", "gif");
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened gives empty data, not an error, and the web view is added
        // all the same.
        const std::string gif{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        web->loadData(gif, "image/gif", "", "");
        list->addSubview(web);
        animation = web.get();
    }
    if (animation) animation->setHidden(!show);
}

// Adding a computer is blocked while a search runs. The flag also steers viewWillAppear.
void iPhoneShareViewController::setRefreshingState(bool refreshing) {
    _isRefreshing = refreshing;
    if (addButton) addButton->setEnabled(!refreshing);
}

void iPhoneShareViewController::refreshComputerList() {
    shareTableViewController_->setBNeedRefresh(true);
    shareTableViewController_->refreshHostList();
}

void iPhoneShareViewController::addButtonClicked() {
    if (share_kits::NetworkStatus() != 1) {
        ETRAlertView::showWithTitle(std::nullopt, fnd::UString(kNoWifi), fnd::UString("确定"));
        return;
    }
    // The values are told apart by position alone, so their order must be kept.
    shareTableViewController_->addHostByParam(Value::array({Value(iPhoneShareTableViewController::kAddMessage),
                                                            Value(false), Value(true), Value("添加"),
                                                            Value(iPhoneShareTableViewController::kAddPurpose)}));
}

void iPhoneShareViewController::backButtonClicked() {
    // Stopped before the pop, so that no search goes on for a page being left.
    shareTableViewController_->stopHostSearch();
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void iPhoneShareViewController::tapTitleBar() {
    // The loaded test comes first, and an empty list has nothing to scroll.
    if (!shareTableViewController_->isViewLoaded() || shareTableViewController_->hostListData().empty()) return;
    qn_scrollToTopAnimated(&shareTableViewController_->tableView(), true);
}

void iPhoneShareViewController::forwardHostFileListCtrl(const std::shared_ptr<ShareHostData>& host) {
    if (!host || !host->connectable()) return;
    ui::NavigationController* navigation = navigationController();
    // Opens a file list only while this page is on top. A second tap during the push, or a host
    // reported after the user has moved on, does not stack another page.
    if (!navigation || navigation->topViewController() != this) return;
    QNZV_LOG(PAGE_SHARE, "open the file list of %s", Value(host->hostIp));
    navigation->pushViewController(ShareFileListController::create(host), true);
}

// Every event starts by showing the list and removing the picture, so repeated events do not pile
// up. Status 0 or 2 then swaps them, 1 searches again, and other values leave the plain list. The
// event is returned unchanged.
fnd::Value iPhoneShareViewController::onNetworkChanged(const fnd::Value& event) {
    const int status = event.at(0).int_value();
    if (ui::View* list = listView()) list->setHidden(false);
    if (noNetWorkImageView) noNetWorkImageView->removeFromSuperview();
    if (status == 0 || status == 2) {
        if (ui::View* list = listView()) list->setHidden(true);
        if (noNetWorkImageView && isViewLoaded()) view().addSubview(noNetWorkImageView);
    } else if (status == 1) {
        refreshComputerList();
    }
    return event;
}

void iPhoneShareViewController::shareApplicationDidBecomeActive() {
    if (share_kits::NetworkStatus() != 1) return;
    ui::NavigationController* navigation = navigationController();
    ui::ViewController* top = navigation ? navigation->topViewController() : nullptr;
    // With a file list on top the user is browsing one host, so the search is left out. Without a
    // navigation controller top is null and the refresh goes ahead.
    if (top && top->object_class().name() == "ShareFileListController") return;
    refreshComputerList();
}
