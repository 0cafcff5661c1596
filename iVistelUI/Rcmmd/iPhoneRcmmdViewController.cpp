/*
 * Loads the recommendations on request and turns a good reply into a table inside the container,
 * or into an alert or a picture when the load fails. Pulls, Wi-Fi coming up and the alert's retry
 * meet in refresh(), whose request is answered in rspRefreshRcmmd. The state keeps a second
 * request from starting while one is out, and forceUpdated_ marks a load begun by a pull, whose
 * header must be closed through notifyRefreshFinished. init() has to run once a shared_ptr owns
 * the page, because it registers the reply handlers and takes weak references for the callbacks.
 */
#include "iVistelUI/Rcmmd/iPhoneRcmmdViewController.h"

#include "QN/QNFramework.h"
#include "QN/QNUI/UIScrollView+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/app_life.h"
#include "host/foundation/date_format.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/run_loop.h"
#include "host/ui/navigation.h"
#include "host/usage_analytics.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Search/iPhoneSearchViewControllerList.h"

void registerRcmmdLayouts();

namespace {

using fnd::Value;

// These two names serve both the class table and the handler registration; if the two uses
// differed, a reply would not find its method.
constexpr const char* kRefreshResponse = "rspRefreshRcmmd:";
constexpr const char* kNetworkResponse = "onNetworkChanged:";
constexpr const char* kHistoryPageClass = "iPhoneHistoryViewController";
constexpr const char* kAnalyticsPage = "PageHome";
constexpr const char* kPageViewId = "Recommend_Page";
constexpr int kRcmmdModule = 2;
// Points by which the picture's centre sits above the middle of the view.
constexpr float kNetworkImageLift = 50;

}  // namespace

const fnd::Class& iPhoneRcmmdViewController::class_info() {
    using Self = iPhoneRcmmdViewController;
    // Built on the first call and kept. Replies, layout actions and other pages reach the methods
    // by these strings, so renaming a C++ method is harmless while changing a string cuts off its
    // callers.
    static const fnd::Class cls = fnd::Class::make<Self, QNNetViewController>("iPhoneRcmmdViewController", [](auto& ops) {
        ops.def("init", [](Self& self) { self.init(); });
        ops.def(kRefreshResponse, &Self::rspRefreshRcmmd);
        ops.def(kNetworkResponse, &Self::onNetworkChanged);
        ops.def("beginBigPosterRolling", [](Self& self) { self.beginBigPosterRolling(); });
        ops.def("stopBigPosterRolling", [](Self& self) { self.stopBigPosterRolling(); });
        ops.def("refreshByDragging", [](Self& self) { return Value(self.refreshByDragging()); });
        ops.def("tapGuideViewController:", [](Self& self) { self.tapGuideViewController(); });
        ops.def("searchClicked:", [](Self& self) { self.searchClicked(); });
        ops.def("historyClicked:", [](Self& self) { self.historyClicked(); });
        ops.def("tapTitleBar:", [](Self& self) { self.tapTitleBar(); });
        // The container and the picture come in through these named setters, so the rest of the
        // code tests both for null before use.
        ops.def("setContainerView:", [](Self& self, const Value& v) { self.containerView_ = v.object_as<ui::View>(); });
        ops.def("setNetworkImageView:", [](Self& self, const Value& v) {
            self.networkImageView_ = v.object_as<ui::ImageView>();
        });
    });
    return cls;
}

// Layouts are registered here for each page made and also in registerRcmmdScreen, so the
// registration has to bear being repeated.
iPhoneRcmmdViewController::iPhoneRcmmdViewController() : Subclass(std::string(kLayoutName)) { registerRcmmdLayouts(); }

iPhoneRcmmdViewController::~iPhoneRcmmdViewController() {
    // Delayed loads are keyed by this pointer, so they are cancelled even for a page on which
    // init() never ran.
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
    // The handlers and notification observers below exist only after init().
    if (!initialised_) return;
    if (isViewLoaded()) {
        qn_hideLoadingView(&view());
        view().removeObserver(this, "frame");
    }
    fnd::NotificationCenter::default_center().remove_observer(this);
    qn_protoUnregHandlerOf(*this, kRefreshResponse);
    qn_protoUnregHandlerOf(*this, kNetworkResponse);
}

// Kept apart from the constructor because shared_from_this() needs an owning shared_ptr, which
// does not exist yet while the object is being constructed. A second call returns at once, so
// handlers and observers are not registered twice.
void iPhoneRcmmdViewController::init() {
    if (initialised_) return;
    initialised_ = true;
    setState(QNNetStateNothing);
    _timestamp = fnd::date_now().seconds;
    qn_protoRegHandlerOf(*this, kRefreshResponse);
    qn_protoRegHandlerOf(*this, kNetworkResponse);
    // The callbacks hold the page weakly: a strong reference kept by the notification centre would
    // stop the destructor, which removes the observers, from ever running.
    std::weak_ptr<iPhoneRcmmdViewController> weak =
        std::static_pointer_cast<iPhoneRcmmdViewController>(shared_from_this());
    auto& centre = fnd::NotificationCenter::default_center();
    centre.add_observer(
        rcmmd::kAddWindowNotification, nullptr,
        [weak](const fnd::Notification& note) {
            if (auto self = weak.lock()) self->addWindowNotification(note);
        },
        this);
    // Rolling resumes and pauses with the app. Before the view is loaded both notices are ignored,
    // and the begin and stop methods check the table in the same way.
    centre.add_observer(
        fnd::application_did_become_active, nullptr,
        [weak](const fnd::Notification&) {
            if (auto self = weak.lock(); self && self->isViewLoaded()) self->beginBigPosterRolling();
        },
        this);
    centre.add_observer(
        fnd::application_will_resign_active, nullptr,
        [weak](const fnd::Notification&) {
            if (auto self = weak.lock(); self && self->isViewLoaded()) self->stopBigPosterRolling();
        },
        this);
    setRefreshInterval(kRefreshInterval);
}

// -- view

void iPhoneRcmmdViewController::viewDidLoad() {
    std::weak_ptr<iPhoneRcmmdViewController> weak =
        std::static_pointer_cast<iPhoneRcmmdViewController>(shared_from_this());
    // Every change of the root view's frame places the picture again; the destructor takes this
    // observer off.
    view().addObserver(shared_from_this(), "frame", [weak](ui::View&, const std::string&, const ui::Observed&, const ui::Observed&) {
        if (auto self = weak.lock()) self->layoutRootView();
    });
    qn_loadLogicModule(kRcmmdModule);
    QNNetViewController::viewDidLoad();
    // The picture is visible only with status 0 and no loaded table. With status 0 and a table
    // already loaded, the old content stays in view instead.
    if (networkImageView_)
        networkImageView_->setHidden(rcmmd::networkStatus() != 0 ||
                                     (tableViewController_ && tableViewController_->isViewLoaded()));
    layoutRootView();
}

void iPhoneRcmmdViewController::layoutRootView() {
    if (!networkImageView_ || !isViewLoaded()) return;
    const ui::Rect bounds = view().bounds();
    // Keeps the horizontal centre and moves only the vertical one: a view 480 points high puts it
    // at 480 / 2 - 50 = 190.
    networkImageView_->setCenter(ui::Point{networkImageView_->center().x, bounds.size.height / 2 - kNetworkImageLift});
}

void iPhoneRcmmdViewController::viewWillUnload() {
    QNNetViewController::viewWillUnload();
    // A state left at QNNetStateRefreshing would make refresh() answer true without sending a
    // request, so it is cleared along with the view.
    setState(QNNetStateNothing);
}

void iPhoneRcmmdViewController::viewWillAppear(bool animated) {
    QNNetViewController::viewWillAppear(animated);
    host::usage_analytics_begin_page(kAnalyticsPage);
}

void iPhoneRcmmdViewController::viewDidDisappear(bool animated) {
    QNNetViewController::viewDidDisappear(animated);
    host::usage_analytics_end_page(kAnalyticsPage);
}

unsigned iPhoneRcmmdViewController::supportedInterfaceOrientations() const { return ui::InterfaceOrientationMaskPortrait; }

// isViewLoaded() is tested first so that asking about the window does not touch a view that is not
// there.
bool iPhoneRcmmdViewController::inWindow() { return isViewLoaded() && view().window() != nullptr; }

void iPhoneRcmmdViewController::addWindowNotification(const fnd::Notification& note) {
    // The notice is posted for other views too; qnViewAppeared picks out the one about this page's
    // root view.
    if (!isViewLoaded() || !qnViewAppeared(note, &view())) return;
    refreshIfNeed();
    // Coming back from a detail page is not counted as a new page view. The flag is used up here,
    // so the next appearance is reported again. The reload check above runs in both cases.
    if (tableViewController_ && tableViewController_->hasShowDetailPage()) {
        tableViewController_->setHasShowDetailPage(false);
        return;
    }
    ReportManager::sharedInstance()->reportPV(rcmmd::kPageTypeHome, Value::array({Value(kPageViewId)}), Value());
}

// -- posters

void iPhoneRcmmdViewController::beginBigPosterRolling() {
    if (tableViewController_ && tableViewController_->isViewLoaded()) tableViewController_->setPostersRolling(true);
}

void iPhoneRcmmdViewController::stopBigPosterRolling() {
    if (tableViewController_ && tableViewController_->isViewLoaded()) tableViewController_->setPostersRolling(false);
}

// -- loading

void iPhoneRcmmdViewController::showLoading(bool show) {
    if (!isViewLoaded()) return;
    if (show) qn_showLoadingViewWithTarget(&view(), nullptr, kLoadingTimeout);
    else qn_hideLoadingView(&view());
}

// Answers true when a request is sent or already under way, false when there is no network or the
// page is outside a window. Both false paths end a waiting pull, since no reply will come to close
// it.
bool iPhoneRcmmdViewController::refresh() {
    auto closePull = [this] {
        forceUpdated_ = false;
        if (tableViewController_) tableViewController_->notifyRefreshFinished();
    };
    if (rcmmd::networkStatus() == 0) {
        if (forceUpdated_) closePull();
        return false;
    }
    if (!inWindow()) {
        closePull();
        return false;
    }
    // The reply to the running request will also close a pull that arrived in the meantime,
    // because forceUpdated_ stays set.
    if (state() == QNNetStateRefreshing) return true;
    // Set before the request goes out, so that a reply delivered during the call is not
    // overwritten by the refreshing state.
    setState(QNNetStateRefreshing);
    // A pull shows its progress in the table's own header, so the loading view is left out for it.
    if (!forceUpdated_) showLoading(true);
    qn_protoCallReq("reqRefreshRcmmd:", Value());
    return true;
}

// Accepts a pull only with a network and in the loaded or idle state, then starts the load a
// moment later, after this call has returned its answer to the table.
bool iPhoneRcmmdViewController::refreshByDragging() {
    if (rcmmd::networkStatus() != 0 && (state() == QNNetStateLoaded || state() == QNNetStateNothing)) {
        _timestamp = fnd::date_now().seconds;
        // Drops a load still waiting, such as the one after Wi-Fi came up, so that the pull does
        // not cause two.
        if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
        refreshAfter(kPullDelay);
        forceUpdated_ = true;
    } else {
        forceUpdated_ = false;
    }
    return forceUpdated_;
}

// Keyed by this pointer, which lets a pull and the destructor cancel the call. Without a main loop
// no load is scheduled.
void iPhoneRcmmdViewController::refreshAfter(double seconds) {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return;
    std::weak_ptr<iPhoneRcmmdViewController> weak =
        std::static_pointer_cast<iPhoneRcmmdViewController>(shared_from_this());
    loop->call_after(
        seconds,
        [weak] {
            if (auto self = weak.lock()) self->refresh();
        },
        this);
}

Value iPhoneRcmmdViewController::rspRefreshRcmmd(const Value& result) {
    // The pull is closed before the result is looked at, so it ends on success and on failure
    // alike.
    if (forceUpdated_) {
        forceUpdated_ = false;
        if (tableViewController_) tableViewController_->notifyRefreshFinished();
    }
    // Zero means success. On failure the state returns to idle so that a retry can pass refresh(),
    // and the user is told only while the page is in a window.
    if (result.int_value() != 0) {
        setState(QNNetStateNothing);
        if (inWindow()) showFailure();
    } else {
        // The reply carries no content; the blocks are read from the logic module, and their
        // number becomes the table's channel count.
        const int blocks = int(qn_protoCallGet("getRcmmdInfos:", Value()).items().size());
        if (blocks >= 1) {
            // The table is made on the first good reply and reused afterwards; later replies only
            // give it a new count.
            if (!tableViewController_) {
                tableViewController_ = RecommendTableController::initWithMovieType(0);
                tableViewController_->setMyViewController(shared_from_this());
            }
            // Comes before view() is asked for below, so the blocks are in place when the table's
            // view is first used.
            tableViewController_->setChannelCounts(blocks);
            if (containerView_) {
                ui::View& table = tableViewController_->view();
                containerView_->addSubview(tableViewController_->viewRef());
                table.setFrame(containerView_->bounds());
                containerView_->setClipsToBounds(false);
            }
            setState(QNNetStateLoaded);
            tableViewController_->setUpdateDate();
        } else {
            // Nothing to show: the next appearance asks again.
            setState(QNNetStateNothing);
        }
    }
    showLoading(false);
    return Value();
}

// Three outcomes: with a network, an alert offering a retry; without one but with a table loaded,
// an alert leading to the local pages; with neither, the picture.
void iPhoneRcmmdViewController::showFailure() {
    std::weak_ptr<iPhoneRcmmdViewController> weak =
        std::static_pointer_cast<iPhoneRcmmdViewController>(shared_from_this());
    if (rcmmd::networkStatus() != 0) {
        ETRAlertView::showWithTitle(
            std::nullopt, fnd::UString(kBusy),
            [weak](int button) {
                // Buttons count from 0 in the order given, so 1 is the retry and 0, cancel, does
                // nothing.
                if (auto self = weak.lock(); self && button == 1) self->refresh();
            },
            0, Value(), std::nullopt, {fnd::UString("取消"), fnd::UString("重试")});
        return;
    }
    if (tableViewController_ && tableViewController_->isViewLoaded()) {
        if (networkImageView_) networkImageView_->setHidden(true);
        ETRAlertView::showWithTitle(
            std::nullopt, fnd::UString(kNoNetwork),
            [](int button) {
                AppDelegate* app = AppDelegate::shared();
                if (button == 0 && app && app->objUILayer) app->objUILayer->gotoLocalUIAnimated(true);
            },
            0, Value(), std::nullopt, {fnd::UString("确定")});
        return;
    }
    if (networkImageView_) networkImageView_->setHidden(false);
}

Value iPhoneRcmmdViewController::onNetworkChanged(const Value& status) {
    // Once content is loaded, network changes neither hide it nor reload it.
    if (tableViewController_ && tableViewController_->isViewLoaded()) return Value();
    // The status comes as the first element of an array. 1 removes the picture and loads after
    // half a second, 0 shows the picture, and other values, cellular's 2 among them, change
    // nothing.
    switch (status.at(0).int_value()) {
        case 1:
            if (networkImageView_) networkImageView_->setHidden(true);
            refreshAfter(kWifiDelay);
            break;
        case 0:
            if (networkImageView_) networkImageView_->setHidden(false);
            break;
        default:
            break;
    }
    return Value();
}

// -- the guide and the title bar

void iPhoneRcmmdViewController::showGuide() {
    // One guide at a time: a second call while one is up does nothing.
    if (rcmmdGuideViewController_ || !isViewLoaded()) return;
    rcmmdGuideViewController_ = std::make_shared<RcmmdGuideViewController>();
    rcmmdGuideViewController_->setMyParentViewController(shared_from_this());
    ui::View& guide = rcmmdGuideViewController_->view();
    guide.setFrame(view().bounds());
    view().addSubview(rcmmdGuideViewController_->viewRef());
}

void iPhoneRcmmdViewController::tapGuideViewController() {
    // A repeated tap finds the guide already gone and is ignored.
    if (!rcmmdGuideViewController_) return;
    if (rcmmdGuideViewController_->isViewLoaded()) rcmmdGuideViewController_->view().removeFromSuperview();
    rcmmdGuideViewController_.reset();
}

void iPhoneRcmmdViewController::searchClicked() {
    if (ui::NavigationController* nav = navigationController())
        nav->pushViewController(iPhoneSearchViewControllerList::create(), true);
}

void iPhoneRcmmdViewController::historyClicked() {
    // The page is made from its class name, so this code needs no header of it; without a
    // navigation controller the tap has no effect.
    if (ui::NavigationController* nav = navigationController()) nav->pushViewController(makePageOfClass(kHistoryPageClass), true);
}

void iPhoneRcmmdViewController::tapTitleBar() {
    if (tableViewController_) qn_scrollToTopAnimated(&tableViewController_->tableView(), true);
}

void registerRcmmdScreen() {
    registerRcmmdLayouts();
    ui::registerClassByName(iPhoneRcmmdViewController::class_info());
}
