/*
 * Runs the page for one computer's shared files: it embeds a table controller made for that host
 * and lays a picture over it when there are no files. Loading the view builds the list and signs
 * the page up for network changes and the return to the foreground; both arrive by action name
 * through the table in class_info. A network status of 0 or 2 refreshes the computer list further
 * down the navigation stack and leaves the page. The host has to be set before the view loads,
 * since loading reads it.
 */
#include "iVistelUI/Share/ShareFileListController.h"

#include <utility>

#include "QN/QNFramework.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/foundation/app_life.h"
#include "host/foundation/notification_center.h"
#include "host/ui/control.h"
#include "host/ui/layout.h"
#include "host/ui/navigation.h"
#include "host/ui/table_view.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI/Share/ShareFileListTableViewController.h"
#include "iVistelUI/Share/iPhoneShareViewController.h"

using fnd::Value;

namespace {

constexpr int kSharePageType = 3;
constexpr float kNoFileWidth = 140, kNoFileHeight = 122, kNoFileRise = 60;

}  // namespace

// Built on the first call and shared afterwards. Each action name passed to a registration or a
// control below needs its entry here, spelled the same.
const fnd::Class& ShareFileListController::class_info() {
    using Page = ShareFileListController;
    static const fnd::Class cls = fnd::Class::make<Page, ui::ViewController>("ShareFileListController", [](auto& ops) {
        ops.def("setComputerNamelabel:", [](Page& p, const Value& v) { p.computerNamelabel = v.object_as<ui::Label>(); });
        ops.def("setContainerView:", [](Page& p, const Value& v) { p.containerView = v.object_as<ui::View>(); });
        ops.def("backButtonClicked:", [](Page& p) { p.backButtonClicked(); });
        ops.def("onNetworkChanged:", &Page::onNetworkChanged);
        ops.def("applicationWillEnterForeground:", [](Page& p) { p.applicationWillEnterForeground(); });
    });
    return cls;
}

// Sets the host before handing the page out, so viewDidLoad finds it for the name label and the
// list.
std::shared_ptr<ShareFileListController> ShareFileListController::create(std::shared_ptr<ShareHostData> host) {
    auto page = std::make_shared<ShareFileListController>();
    page->setHost(std::move(host));
    return page;
}

ShareFileListController::ShareFileListController() : Subclass("ShareFileListController") {
    // Runs for each page made, ahead of any loading of its view.
    registerShareFileLayouts();
    // Its layout draws its own band under the status bar: the page begins at the screen's top.
    setWantsFullScreenLayout(true);
}

ShareFileListController::~ShareFileListController() {
    // The flag is set in viewDidLoad, so a page whose view never loaded has nothing to take back.
    if (registered_) qn_protoUnregHandlerOf(*this, "onNetworkChanged:");
    fnd::NotificationCenter::default_center().remove_observer(this);
}

// Can run again after viewDidUnload. The list controller was dropped there and is built anew,
// while the picture is kept and reused.
void ShareFileListController::viewDidLoad() {
    if (ui::NavigationController* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
    qn_protoRegHandlerOf(*this, "onNetworkChanged:");
    registered_ = true;
    if (computerNamelabel && host_) computerNamelabel->setText(fnd::UString(host_->hostName));
    // The cast gives null when no control carries the tag; the button then simply gets no action.
    if (auto* back = dynamic_cast<ui::Control*>(view().viewWithTag(kBackButtonTag)))
        back->addTarget(shared_from_this(), "backButtonClicked:", ui::ControlEventTouchUpInside);
    if (!_shareFileListTableViewController) {
        _shareFileListTableViewController = std::make_shared<ShareFileListTableViewController>(host_);
        // Set before the list's view is first asked for, so the parent is known by the time that
        // view loads. shared_from_this needs a page held by a shared_ptr, as create() makes it.
        _shareFileListTableViewController->setParent(std::static_pointer_cast<ShareFileListController>(shared_from_this()));
        ui::View& list = _shareFileListTableViewController->view();
        // The container only lends its frame: the list becomes a child of the page's view, so both
        // must use the same coordinates.
        if (containerView) list.setFrame(containerView->frame());
        list.setBackgroundColor(ui::Color::clear());
        ui::TableView& table = _shareFileListTableViewController->tableView();
        table.setBackgroundColor(ui::Color::clear());
        table.setBackgroundView(nullptr);
        table.setSeparatorColor(ui::Color::clear());
        view().addSubview(_shareFileListTableViewController->viewRef());
    }
    if (!noFileImageView) {
        noFileImageView = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kNoFileWidth, kNoFileHeight));
        noFileImageView->setImage(qn_imageNamed("share_no_file.png"));
        if (containerView) {
            ui::Point centre = containerView->center();
            // Moves the picture up from the container's middle: a centre of (160, 240) becomes
            // (160, 180). It isn't shown yet; addNoFileImg puts it in the view.
            centre.y -= kNoFileRise;
            noFileImageView->setCenter(centre);
        }
    }
    fnd::NotificationCenter::default_center().add_observer(shared_from_this(), "applicationWillEnterForeground:",
                                                           fnd::application_will_enter_foreground);
}

void ShareFileListController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    ReportManager::sharedInstance()->reportPV(kSharePageType, Value::array({Value("share_fileList")}), Value());
}

void ShareFileListController::viewDidUnload() {
    _shareFileListTableViewController.reset();
    // Only the foreground observer goes here; the network registration lasts until the destructor.
    fnd::NotificationCenter::default_center().remove_observer(this, fnd::application_will_enter_foreground, nullptr);
}

void ShareFileListController::backButtonClicked() {
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Takes the picture out first and puts it back only for an empty list, so repeated calls leave at
// most one. The member keeps the picture alive in between.
void ShareFileListController::addNoFileImg(bool hasFiles) {
    if (!_shareFileListTableViewController) return;
    ui::View& list = _shareFileListTableViewController->view();
    list.setHidden(false);
    if (noFileImageView) noFileImageView->removeFromSuperview();
    if (!hasFiles && noFileImageView && isViewLoaded()) view().insertSubviewAboveSubview(noFileImageView, &list);
}

void ShareFileListController::backRefreshFailed() {
    ui::NavigationController* navigation = navigationController();
    if (!navigation) return;
    for (const std::shared_ptr<ui::ViewController>& controller : navigation->viewControllers())
        if (auto share = std::dynamic_pointer_cast<iPhoneShareViewController>(controller)) share->refreshComputerList();
    // Pops last, so the stack isn't changed by it while the loop walks through it, and the page
    // touches none of its members after leaving.
    navigation->popViewControllerAnimated(true);
}

fnd::Value ShareFileListController::onNetworkChanged(const fnd::Value& event) {
    const int status = event.at(0).int_value();
    // Other values, 1 for example, leave the page as it is. The event is handed back unchanged in
    // either case.
    if (status == 0 || status == 2) backRefreshFailed();
    return event;
}

void ShareFileListController::applicationWillEnterForeground() {
    // isViewLoaded comes first because view() would otherwise load the view. Without a window the
    // page isn't on screen and does nothing.
    if (!isViewLoaded() || !view().window()) return;
    // Returning to the foreground doesn't make the system send viewWillAppear, so it is called by
    // hand for the page and its list. The page view is therefore reported again on each such
    // return.
    viewWillAppear(false);
    if (_shareFileListTableViewController && _shareFileListTableViewController->isViewLoaded())
        _shareFileListTableViewController->viewWillAppear(false);
}
