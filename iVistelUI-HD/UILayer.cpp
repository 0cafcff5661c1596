/*
 * Builds the app's window with the launch poster and the tab container, and moves between them.
 * create must be used to get a working layer; appUIBegin then shows the poster and starts the
 * badge polling, and switchToViewCtrl later brings in the tab container. currentViewCtrl_ records
 * which controller is up, and the foreground poster methods compare it with ctrlApp_ to stay out
 * of the launch phase. On a return to the foreground onAppStateChanged requests ads, the poster is
 * presented over the tab container once they are fetched, and a delayed call takes it down.
 * bIsPausedSuccess_ links a form sheet's presentation to its dismissal, so that only a movie
 * paused for the sheet is resumed.
 */
#include "iVistelUI-HD/UILayer.h"

#include "QN/QNFramework.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/QNUI/UIViewController+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/app_life.h"
#include "host/foundation/run_loop.h"
#include "host/ui/application.h"
#include "host/ui/screen.h"
#include "iVistelCommon/poster/PosterViewController.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/AppShellHost+Layers.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/VistelUserPreference.h"
#include "iVistelUI/App/iPhoneAppViewController.h"

namespace {

// The protocol-centre events the layer hears for the whole app.
const char* const kEvents[] = {"onAppStateChanged:", "onNetworkChanged:",        "rspGotAbroadURL:",
                               "rspGotUpdateVersion:", "rspEndPosterLoading:", "rspUpdateLocalTaskNumber:",
                               "rspCheckAbroadIP:"};

// The platform's textured scroll-view background.
ui::Color TexturedBackground() { return ui::Color::rgba255(111, 113, 121); }

// Runs the task in a later turn of the main loop; without a main loop the task is dropped.
void Post(std::function<void()> task) {
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->post(std::move(task));
}

// Maps a type to its transition option. Types other than flip and curl give no transition, so
// switchToViewCtrl's default branch then swaps the views plainly.
unsigned FlipOrCurl(int type, bool forward) {
    if (type == UISwitchAnimationFlip)
        return forward ? ui::AnimationOptionTransitionFlipFromLeft : ui::AnimationOptionTransitionFlipFromRight;
    if (type == UISwitchAnimationCurl)
        return forward ? ui::AnimationOptionTransitionCurlUp : ui::AnimationOptionTransitionCurlDown;
    return ui::AnimationOptionTransitionNone;
}

}  // namespace

// Binds the names used by the protocol centre, the notification centre and perform_after to
// methods. The lookup is by string, so the compiler does not notice a mismatch: each entry of
// kEvents and each delayed call's name must match one here, colon included.
const fnd::Class& UILayer::class_info() {
    static const fnd::Class cls = fnd::Class::make<UILayer>("UILayer", [](auto& ops) {
        ops.def("onAppStateChanged:", &UILayer::onAppStateChanged);
        ops.def("onNetworkChanged:", &UILayer::onNetworkChanged);
        ops.def("rspGotAbroadURL:", &UILayer::rspGotAbroadURL);
        ops.def("rspGotUpdateVersion:", &UILayer::rspGotUpdateVersion);
        ops.def("rspEndPosterLoading:", &UILayer::rspEndPosterLoading);
        ops.def("rspUpdateLocalTaskNumber:", &UILayer::rspUpdateLocalTaskNumber);
        ops.def("rspCheckAbroadIP:", &UILayer::rspCheckAbroadIP);
        ops.def("doDismissLoadingPosterAfterActiveApplication",
                [](UILayer& self) { self.doDismissLoadingPosterAfterActiveApplication(); });
        ops.def("updateMovieBadgeNumberRepeatly", [](UILayer& self) { self.updateMovieBadgeNumberRepeatly(); });
        ops.def("delayUpdateMovieBadgeNumber", [](UILayer& self) { self.delayUpdateMovieBadgeNumber(); });
        ops.def("stopUpdateMovieBadgeNumber", [](UILayer& self) { self.stopUpdateMovieBadgeNumber(); });
        ops.def("stopIdleTimer", [](UILayer& self) { self.stopIdleTimer(); });
    });
    return cls;
}

UILayer::UILayer() {
    installAppShellHost();
    window_ = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    window_->setBackgroundColor(TexturedBackground());
    // The framework gets the window as soon as it exists, before either controller is built.
    QNFramework::getObj().setWindow(window_);
    ctrlPoster_ = PosterViewController::initWithNibName("PosterViewController");
    ctrlApp_ = std::make_shared<iPhoneAppViewController>();
    vistelUserPreference_ = std::make_shared<VistelUserPreference>();
}

// Registration waits for init because the handlers use shared_from_this, which has no owner yet
// inside the constructor. A layer made by the constructor alone hears no events, and registered_
// then tells the destructor to unregister none.
std::shared_ptr<UILayer> UILayer::create() {
    auto layer = std::make_shared<UILayer>();
    layer->init();
    return layer;
}

void UILayer::init() {
    for (const char* event : kEvents) qn_protoRegHandlerOf(*this, event);
    registered_ = true;
}

UILayer::~UILayer() {
    if (registered_)
        for (const char* event : kEvents) qn_protoUnregHandlerOf(*this, event);
    fnd::NotificationCenter::default_center().remove_observer(this);
    // Drops the calls made with this layer as their owner: the region page, the repeated region
    // check and the removal of a view after a push.
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
}

void UILayer::appUIBegin() {
    ui::Application::shared().setStatusBarHidden(false);
    vistelUserPreference_->setupByPreferences();
    ui::setRootViewController(*window_, ctrlPoster_);
    // Has to be set along with the root controller, since switchToViewCtrl finds the view to take
    // out through it.
    currentViewCtrl_ = ctrlPoster_;
    updateMovieBadgeNumberRepeatly();
    fnd::NotificationCenter& centre = fnd::NotificationCenter::default_center();
    // Becoming active restarts the polling through the delayed route, and resigning stops the
    // timer, so the badge is not polled while the app is inactive.
    centre.add_observer(shared_from_this(), "delayUpdateMovieBadgeNumber", fnd::application_did_become_active);
    centre.add_observer(shared_from_this(), "stopUpdateMovieBadgeNumber", fnd::application_will_resign_active);
    window_->makeKeyAndVisible();
}

// Only the tab container becomes the window's root controller here; any other controller just has
// its view added on top of what the window holds.
void UILayer::putOnScreen(const std::shared_ptr<ui::ViewController>& controller) {
    if (controller->is_kind_of(iPhoneAppViewController::class_info()))
        ui::setRootViewController(*window_, controller);
    else
        window_->addSubview(controller->viewRef());
}

void UILayer::takeCurrentViewOut() {
    ui::ViewController* current = currentViewCtrl();
    // Asking for view() could load a view merely to remove it, so an unloaded one is left alone.
    if (current && current->isViewLoaded()) current->view().removeFromSuperview();
}

// Replaces the controller on screen. With nothing shown yet, or without animation, it swaps at
// once whatever the type. The window holds the view, while currentViewCtrl_ is only a weak
// reference, so someone else must own the controller.
void UILayer::switchToViewCtrl(std::shared_ptr<ui::ViewController> controller, bool animated, int animateType,
                               float duration, bool isForward) {
    ui::ViewController* current = currentViewCtrl();
    if (!controller || controller.get() == current) return;  // already shown: taking it out would leave nothing
    if (!current || !animated) {
        takeCurrentViewOut();
        putOnScreen(controller);
        currentViewCtrl_ = controller;
        return;
    }
    switch (animateType) {
    case UISwitchAnimationFade:
        // The old view goes out before currentViewCtrl_ changes, because takeCurrentViewOut looks
        // it up there; the fade is then laid over the finished swap.
        takeCurrentViewOut();
        currentViewCtrl_ = controller;
        putOnScreen(controller);
        qn_applyFadeAnimationWithKey(window_.get(), kFadeKey, duration);
        break;
    case UISwitchAnimationPush: {
        std::shared_ptr<ui::View> old = current->isViewLoaded() ? current->viewRef() : nullptr;
        if (old) {
            old->layer().removeAnimationForKey(kPullKey);
            std::weak_ptr<ui::View> leaving = old;
            // The leaving view stays in the window while the new one slides in and is removed only
            // after the duration. It is held weakly, so the wait does not keep it alive.
            fnd::RunLoop::main()->call_after(duration, [leaving] {
                if (auto v = leaving.lock()) v->removeFromSuperview();
            }, this);
        }
        putOnScreen(controller);
        currentViewCtrl_ = controller;
        ui::Layer& layer = controller->view().layer();
        // A transition still running from an earlier push is cleared first, so that two never
        // overlap on the same layer.
        layer.removeAnimationForKey(kPullKey);
        ui::Animation push;
        push.keyPath = "transition";
        push.transition = ui::TransitionType::push;
        push.subtype = isForward ? ui::TransitionSubtype::from_top : ui::TransitionSubtype::from_bottom;
        push.duration = duration;
        push.curve = ui::TimingCurve::ease_in_out;
        layer.addAnimation(std::move(push), kPullKey);
        break;
    }
    default:
        ui::View::transitionWithView(*window_, duration,
                                     ui::AnimationOptionCurveEaseIn | FlipOrCurl(animateType, isForward), [&] {
                                         takeCurrentViewOut();
                                         putOnScreen(controller);
                                     });
        // Set only after the transition call, since the block above still needs the old controller
        // in currentViewCtrl_.
        currentViewCtrl_ = controller;
        break;
    }
}

bool UILayer::playerIsPlaying() const {
    PlayerLayer* player = appPlayerLayer();
    return player && player->isPlaying();
}

// A sheet over a playing movie must come from the player's own controller; otherwise the tab
// container presents it.
ui::ViewController* UILayer::formSheetPresenter() {
    PlayerLayer* player = appPlayerLayer();
    if (player && player->isPlaying() && player->ctrlPlayer()) return player->ctrlPlayer().get();
    return ctrlApp_.get();
}

void UILayer::presentModalFormSheetWith(std::shared_ptr<ui::ViewController> controller, bool animated) {
    // Chosen before the pause below, so that pausing cannot change which controller presents the
    // sheet.
    ui::ViewController* presenter = formSheetPresenter();
    // Remembers whether the pause worked. If it failed or nothing was playing, the dismissal has
    // no movie to resume on this sheet's account.
    if (playerIsPlaying()) bIsPausedSuccess_ = appPlayerLayer()->pausePlayer();
    if (presenter) qn_presentModalViewControllerWithFormSheet(presenter, std::move(controller), animated);
}

void UILayer::dismissModalFormSheetAnimated(bool animated) {
    ui::ViewController* presenter = formSheetPresenter();
    if (bIsPausedSuccess_) {
        // Cleared before resuming, so a second dismissal does not start a movie the user has
        // paused since.
        bIsPausedSuccess_ = false;
        if (PlayerLayer* player = appPlayerLayer()) player->resumePlayer();
    }
    if (presenter) presenter->dismissModalViewControllerAnimated(animated);
    qnzv_log_info(PAGE_APP, "self:%p dismiss view", static_cast<void*>(this));
}

void UILayer::gotoLocalUIAnimated(bool animated) {
    if (PlayerLayer* player = appPlayerLayer()) player->quitPlayerAnimated(animated);
    dismissModalFormSheetAnimated(animated);
    ctrlApp_->showLocalViewCtrl();
}

// Needs a poster; the callers check for one. The view is detached from the controller too, so
// another holder of the controller does not keep it.
void UILayer::dropPoster() {
    if (ctrlPoster_->isViewLoaded()) ctrlPoster_->view().removeFromSuperview();
    ctrlPoster_->setView(nullptr);
    ctrlPoster_.reset();
}

void UILayer::rspEndPosterLoading(const fnd::Value&) {
    if (!ctrlPoster_) return;
    qnzv_log_info(PAGE_APP, "this:%p start, poster ctrl:%p.", static_cast<void*>(this),
                  static_cast<void*>(ctrlPoster_.get()));
    // This copy keeps the poster alive if ending it resets ctrlPoster_, and lets the test below
    // see whether it has already been removed or replaced.
    std::shared_ptr<PosterViewController> poster = ctrlPoster_;
    poster->endShowingPoster(true);
    // An open ad page defers the end; its dismissal ends the poster and removes it.
    if (ctrlPoster_ == poster && !poster->launchAdShowing()) dropPoster();
}

// Only asks for ads, making a new poster if the last was dropped; showLoadingPosterAfterFetchedAds
// presents it. Nothing happens during a movie or while the launch poster is still the current
// controller.
void UILayer::addLoadingPosterWhenForgroundApplication() {
    if (playerIsPlaying() || currentViewCtrl() != ctrlApp_.get()) return;
    if (!ctrlPoster_) ctrlPoster_ = PosterViewController::initWithNibName("PosterViewController");
    ctrlPoster_->requestLaunchAds();
}

// Returns true only if the poster was presented. It gives way to a movie and to anything the tab
// container already presents.
bool UILayer::showLoadingPosterAfterFetchedAds() {
    if (playerIsPlaying() || !ctrlPoster_) return false;
    if (!ctrlPoster_->canShowBigPoster(false)) return false;
    if (ctrlApp_->presentedViewController()) return false;
    ctrlPoster_->setShowLoadingPosterWhenActivieApp(true);
    ctrlApp_->presentViewController(ctrlPoster_, false);
    return true;
}

void UILayer::dismissLoadingPosterAfterActiveApplication() {
    if (playerIsPlaying() || currentViewCtrl() != ctrlApp_.get() || !ctrlPoster_) return;
    fnd::RunLoop* loop = fnd::RunLoop::main();
    // Cancelling before scheduling leaves one pending dismissal, timed from now by holdSeconds. It
    // also replaces the one set in onAppStateChanged.
    loop->cancel_perform(this, "doDismissLoadingPosterAfterActiveApplication", fnd::Value());
    if (!ctrlPoster_->showLoadingPosterWhenActivieApp()) return;
    loop->perform_after(shared_from_this(), "doDismissLoadingPosterAfterActiveApplication", fnd::Value(),
                        ctrlPoster_->holdSeconds());
    if (ctrlPoster_->hasGotRealAds()) ctrlPoster_->reportLaunchAds(1);
}

void UILayer::doDismissLoadingPosterAfterActiveApplication() {
    if (currentViewCtrl() != ctrlApp_.get() || !ctrlPoster_) return;
    if (!ctrlPoster_->launchAdShowing())
        removeLoadingPoster();
    else
        ctrlPoster_->setEndShowingPoster(true);
}

// Takes down a poster in either of its roles: presented over the tab container after a return, or
// left from launch because an ad page deferred its end.
void UILayer::removeLoadingPoster() {
    if (!ctrlPoster_) return;
    if (ctrlPoster_->hasGotRealAds()) ctrlPoster_->reportLaunchAdsWhenShowEnd(true);
    if (ctrlApp_->presentedViewController() != ctrlPoster_.get()) {
        // The start-up poster whose end an ad page deferred: it has ended now.
        if (currentViewCtrl() == ctrlApp_.get() && !ctrlPoster_->fetchedAdsWhenForground() &&
            !ctrlPoster_->launchAdShowing())
            dropPoster();
        return;
    }
    // The dismissal takes the view off the screen, so only the references are left to clear.
    ctrlApp_->dismissModalViewControllerAnimated(false);
    qnzv_log_info(PAGE_APP, "self:%p dismiss view", static_cast<void*>(this));
    ctrlPoster_->setView(nullptr);
    ctrlPoster_.reset();
}

// Code 3 ends the polling, including an update still waiting to run; code 2 does the work of a
// return to the foreground. Other codes are ignored.
void UILayer::onAppStateChanged(const fnd::Value& state) {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return;
    switch (state.int_value()) {
    case 3:
        loop->cancel_perform(this, "updateMovieBadgeNumberRepeatly", fnd::Value());
        stopUpdateMovieBadgeNumber();
        break;
    case 2: {
        std::weak_ptr<UILayer> weak = std::static_pointer_cast<UILayer>(shared_from_this());
        // The work moves to the main loop, as the event may arrive on another thread. The weak
        // reference allows the layer to end before its turn.
        loop->post([weak] {
            auto self = weak.lock();
            if (!self) return;
            Post([weak] {
                if (auto layer = weak.lock()) layer->showVersionForceUpdateIfNeed();
            });
            self->vistelUserPreference_->setupByPreferences();
            double delay = qn_protoCallGet("getAppInfo", fnd::Value()).at(1).int_value();
            self->addLoadingPosterWhenForgroundApplication();
            // Queued behind the update prompt and after the ads request. With a delay of 3, the
            // poster's dismissal is due 3 seconds after this task runs, unless
            // dismissLoadingPosterAfterActiveApplication sets a new time.
            Post([weak, delay] {
                auto layer = weak.lock();
                if (!layer) return;
                fnd::RunLoop* main = fnd::RunLoop::main();
                main->cancel_perform(layer.get(), "doDismissLoadingPosterAfterActiveApplication", fnd::Value());
                main->perform_after(layer, "doDismissLoadingPosterAfterActiveApplication", fnd::Value(), delay);
            });
            // The badge poll waits 5 seconds; code 3 cancels it if it arrives within that time.
            fnd::RunLoop::main()->perform_after(self, "updateMovieBadgeNumberRepeatly", fnd::Value(), 5);
        });
        break;
    }
    default:
        break;
    }
}

// Only the log switch takes effect here; other keys are ignored.
void UILayer::settingChangedNotification(const std::string& key, bool value) {
    if (key == "enable_log") qnzv_log_enable(value);
}
