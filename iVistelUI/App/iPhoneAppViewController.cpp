/*
 * Runs the tab container, from creating the pages to switching between them and resizing their
 * lists. appInit makes the pages and wraps the four tabs in navigation controllers; it has to come
 * before the view loads, because viewDidLoad goes on to show one of them. Tab clicks and
 * resumeLastUIState both end in switchToPageCtrl, which compares the request with
 * _selectedPageCtrl and either pops the current tab's stack or swaps the views in the container.
 * Scroll offsets arrive separately, by key path, and drive the shortening and restoring of a
 * list's frame.
 */
#include "iVistelUI/App/iPhoneAppViewController.h"

#include "QN/QNCommonKits.h"
#include "QN/QNReporter.h"
#include "QN/QNUI/UIScrollView+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/notification_center.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/Common/IZVNavigationController.h"
#include "iVistelUI/Common/SystemVersion.h"

namespace {

// The page type of the tab bar's clicks.
constexpr int kTabBarPageType = 15;

// Counts as not abroad while there is no UI layer.
bool DeviceAbroad() {
    UILayer* layer = appUILayer();
    return layer && layer->bIsInAbroad();
}

// A null nav still posts, with no object. A non-null one must be owned by a shared_ptr, since
// shared_from_this is used.
void Post(const char* name, ui::ViewController* nav) {
    fnd::NotificationCenter::default_center().post(name, nav ? nav->shared_from_this() : nullptr);
}

// Hidden at 0 or less, "99+" from 100 on, else the number.
void ShowBadge(ui::Button* badge, int number) {
    // The badge is null until its outlet is set, so numbers may arrive before the view exists.
    if (!badge) return;
    if (number >= 100) {
        badge->setHidden(false);
        badge->setTitle(fnd::UString("99+"), ui::ControlStateNormal);
    } else if (number <= 0) {
        badge->setHidden(true);
    } else {
        badge->setHidden(false);
        badge->setTitle(fnd::UString(std::to_string(number)), ui::ControlStateNormal);
    }
}

}  // namespace

const fnd::Class& iPhoneAppViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<iPhoneAppViewController, ui::ViewController>("iPhoneAppViewController", [](auto& ops) {
            ops.def("onTabbarBtnClick:", [](iPhoneAppViewController& self, const fnd::Value& sender) {
                self.onTabbarBtnClick(sender.object_as<ui::Button>().get());
            });
            ops.def("setTabbarHidden:", [](iPhoneAppViewController& self, const fnd::Value& hidden) {
                self.setTabbarHidden(hidden.bool_value());
            });
            ops.def("onCopyrightBtnClick:", [](iPhoneAppViewController& self, const fnd::Value& sender) {
                self.onCopyrightBtnClick(sender.object_as<ui::Button>().get());
            });
            // Lists register the container by name for their "contentOffset":
            // [key path, the list, {"new": ...}].
            ops.def("observeValueForKeyPath:ofObject:change:context:",
                    [](iPhoneAppViewController& self, const fnd::Value& v) {
                        self.observeValueForKeyPath(v.at(0).text(), v.at(1).object_as<ui::ScrollView>().get());
                    });
            // Makes one setter per outlet from a pointer to member; the type to convert the
            // incoming object to is taken from that member's shared_ptr.
            auto outlet = [&ops](const char* name, auto member) {
                ops.def(name, [member](iPhoneAppViewController& self, const fnd::Value& v) {
                    using Target = typename std::remove_reference_t<decltype(self.*member)>::element_type;
                    self.*member = v.object_as<Target>();
                });
            };
            outlet("setRcmmdBtn:", &iPhoneAppViewController::_rcmmdBtn);
            outlet("setChannelBtn:", &iPhoneAppViewController::_channelBtn);
            outlet("setUserCenterBtn:", &iPhoneAppViewController::_userCenterBtn);
            outlet("setLocalBtn:", &iPhoneAppViewController::_localBtn);
            outlet("setVBottomFrame:", &iPhoneAppViewController::_vBottomFrame);
            outlet("setLocalBadge:", &iPhoneAppViewController::_localBadge);
            outlet("setShareBadge:", &iPhoneAppViewController::_shareBadge);
            outlet("setContainer:", &iPhoneAppViewController::_container);
            outlet("setTabbar:", &iPhoneAppViewController::_tabbar);
        });
    return cls;
}

iPhoneAppViewController::iPhoneAppViewController() : Subclass("iPhoneAppViewController") {
    // The static's initialiser runs once per process, so later containers skip the registration;
    // the comma expression only gives it a value to store.
    static const bool registered = (registerAppViewControllerLayout(), true);
    (void)registered;
}

// Rebuilds all pages, dropping the earlier navigation controllers first. The history page gets no
// navigation controller, so navigationOf finds nothing for it.
void iPhoneAppViewController::appInit() {
    _pages.clear();
    _rcmmdCtrl = makePageOfClass(kRcmmdPageClass);
    _channelCtrl = makePageOfClass(kChannelPageClass);
    _localCtrl = makePageOfClass(kLocalPageClass);
    _userCenterCtrl = makePageOfClass(kUserCenterPageClass);
    for (const auto& page : {_rcmmdCtrl, _channelCtrl, _localCtrl, _userCenterCtrl})
        _pages.push_back(IZVNavigationController::initWithRootViewController(page));
    _historyCtrl = makePageOfClass(kHistoryPageClass);
    if (_historyCtrl->responds_to("updateServerHistoryRecord")) _historyCtrl->perform("updateServerHistoryRecord");
    // Only marks the local page as wanted; nothing is on screen yet. resumeLastUIState turns the
    // mark into a real switch once the buttons and container exist.
    if (DeviceAbroad()) _selectedPageCtrl = _localCtrl;
}

void iPhoneAppViewController::viewDidLoad() {
    qn_applyDefaultShadow(_localBadge.get());
    qn_applyDefaultShadow(_shareBadge.get());
    // Applies the numbers stored before the outlets were connected; the setters keep the number
    // even when there is no badge to draw it on.
    setLocalBadgeNumber(_localBadgeNumber);
    setShareBadgeNumber(_shareBadgeNumber);
    resumeLastUIState();
    fnd::NotificationCenter::default_center().post("IZVApplicationAlreayLanched");
}

void iPhoneAppViewController::resumeLastUIState() {
    // The preselection is taken out of _selectedPageCtrl before the click is replayed. Left in
    // place, switchToPageCtrl would take the page for the one already shown, go into its
    // pop-to-root branch and never add the view to the container.
    if (std::shared_ptr<ui::ViewController> preselected = std::move(_selectedPageCtrl)) {
        _selectedPageCtrl = nullptr;
        const std::pair<const std::shared_ptr<ui::ViewController>*, ui::Button*> tabs[] = {
            {&_rcmmdCtrl, _rcmmdBtn.get()},
            {&_channelCtrl, _channelBtn.get()},
            {&_localCtrl, _localBtn.get()},
            {&_userCenterCtrl, _userCenterBtn.get()}};
        for (const auto& [page, button] : tabs)
            if (*page == preselected) return onTabbarBtnClick(button);
        // A preselected page that is none of the four tabs shows nothing and leaves the selection
        // empty.
        return;
    }
    if (!DeviceAbroad()) {
        if (_rcmmdBtn) _rcmmdBtn->setSelected(true);
        switchToPageCtrl(_rcmmdCtrl, _bEnableSwitchAnimation);
        return;
    }
    QNCommonKits::MessageBox(fnd::UString(kAbroadMessage));
}

void iPhoneAppViewController::onTabbarBtnClick(ui::Button* sender) {
    // Refused before any button changes, so the current tab stays highlighted and no click is
    // reported.
    if (DeviceAbroad() && sender && sender == _rcmmdBtn.get()) {
        QNCommonKits::MessageBox(fnd::UString(kAbroadMessage));
        return;
    }
    for (ui::Button* button : {_rcmmdBtn.get(), _channelBtn.get(), _userCenterBtn.get(), _localBtn.get()})
        if (button) button->setSelected(false);
    if (sender) sender->setSelected(true);
    const struct {
        ui::Button* button;
        const std::shared_ptr<ui::ViewController>* page;
        const char* clickId;
    } tabs[] = {{_rcmmdBtn.get(), &_rcmmdCtrl, "recommend_button"},
                {_channelBtn.get(), &_channelCtrl, "channel_button"},
                {_userCenterBtn.get(), &_userCenterCtrl, "usercenter_button"},
                {_localBtn.get(), &_localCtrl, "local_button"}};
    for (const auto& tab : tabs) {
        // An unconnected outlet is null too, so a null sender would match its row without this
        // test.
        if (!sender || tab.button != sender) continue;
        switchToPageCtrl(*tab.page, _bEnableSwitchAnimation);
        // Reported for a tap on the tab already shown as well, since switchToPageCtrl returns here
        // either way.
        ReportManager::sharedInstance()->reportClick(kTabBarPageType, fnd::Value(), fnd::Value(),
                                                     fnd::Value(tab.clickId));
        break;
    }
    qn_applyFadeAnimationWithKey(_vBottomFrame.get(), UILayer::kFadeKey);
}

void iPhoneAppViewController::showLocalViewCtrl() { onTabbarBtnClick(_localBtn.get()); }

// Matches the bottom of each stack, not its top, so a tab is still found while other screens are
// pushed over its root. The result is owned by _pages and must not be kept across appInit.
IZVNavigationController* iPhoneAppViewController::navigationOf(const ui::ViewController* page) const {
    if (!page) return nullptr;
    for (const auto& nav : _pages) {
        std::vector<std::shared_ptr<ui::ViewController>> stack = nav->viewControllers();
        if (!stack.empty() && stack.front().get() == page) return nav.get();
    }
    return nullptr;
}

// The null test matters: navigationOf also gives null for a page without a stack, and two nulls
// would compare equal.
bool iPhoneAppViewController::keepsStack(const IZVNavigationController* nav) const {
    return nav && (nav == navigationOf(_localCtrl.get()) || nav == navigationOf(_userCenterCtrl.get()));
}

// Asking for the page already selected means "back to its root"; any other page replaces the
// current one. A null page changes nothing.
void iPhoneAppViewController::switchToPageCtrl(const std::shared_ptr<ui::ViewController>& page, bool animated) {
    if (!page) return;
    if (page == _selectedPageCtrl) {
        IZVNavigationController* nav = navigationOf(page.get());
        if (!nav) return;
        std::vector<std::shared_ptr<ui::ViewController>> stack = nav->viewControllers();
        if (stack.empty() || stack.front().get() == nav->topViewController()) return;
        // Sent before the pop and even if the page then refuses it, whereas "izvddfan" follows
        // only when screens were really popped.
        Post("IZVViewWillDisappearFromAppNotification", nav);
        if (popToRootViewControllerIfNeed(page.get(), true)) Post("izvddfan", nav);
        return;
    }
    // The new selection is stored before the old page leaves, because without animation leavePage
    // pops and posts at once, and whoever is called then already sees the new page as selected.
    std::shared_ptr<ui::ViewController> old = std::move(_selectedPageCtrl);
    _selectedPageCtrl = page;
    leavePage(old, animated);

    IZVNavigationController* nav = navigationOf(page.get());
    // The selection stands even when there is no stack or container to show it in.
    if (!nav || !_container) return;
    std::shared_ptr<ui::View> view = nav->viewRef();
    if (!qn_systemVersionBelow(7.0) && !view->subviews().empty()) view->subviews().front()->setClipsToBounds(false);
    view->setFrame(_container->bounds());
    Post("izvvwaian", nav);
    // The page's stack appears with its view, so its pushes show as on screen.
    nav->beginAppearanceTransition(true, animated);
    if (animated) {
        view->setAlpha(0);
        _container->addSubview(view);
        ui::View::animateWithDuration(kPageFadeDuration, [view] { view->setAlpha(1); });
    } else {
        // An earlier animated leave may have left this view at alpha 0, so it is reset even
        // without a fade.
        view->setAlpha(1);
        _container->addSubview(view);
    }
    // Follows at once; with animation the transition is closed without waiting for the fade's
    // completion.
    nav->endAppearanceTransition();
}

// The old page's view leaves the container (faded when animated); its stack
// is popped to the root afterwards, but for the local and user-centre tabs.
void iPhoneAppViewController::leavePage(const std::shared_ptr<ui::ViewController>& old, bool animated) {
    // On the first switch old is null, navigationOf returns null, and there is nothing to remove.
    IZVNavigationController* nav = navigationOf(old.get());
    if (!nav || !nav->isViewLoaded()) return;
    std::shared_ptr<ui::View> view = nav->viewRef();
    bool keep = keepsStack(nav);
    std::weak_ptr<iPhoneAppViewController> weak = std::static_pointer_cast<iPhoneAppViewController>(shared_from_this());
    std::weak_ptr<ui::ViewController> leaving = old;
    // Runs after the fade, when the container or page may be gone, so both are held weakly. The
    // view is held strongly and is removed in any case.
    auto gone = [weak, leaving, view, keep](bool) {
        auto self = weak.lock();
        auto page = leaving.lock();
        // Looked up again instead of captured, as appInit may have replaced the navigation
        // controllers during the fade.
        IZVNavigationController* leavingNav = self && page ? self->navigationOf(page.get()) : nullptr;
        if (leavingNav) leavingNav->beginAppearanceTransition(false, false);
        view->removeFromSuperview();
        if (leavingNav) leavingNav->endAppearanceTransition();
        if (keep || !self || !page) return;
        IZVNavigationController* nav = self->navigationOf(page.get());
        self->popToRootViewControllerIfNeed(page.get(), false);
        Post("izvddfan", nav);
    };
    if (animated)
        ui::View::animateWithDuration(kPageFadeDuration, [view] { view->setAlpha(0); }, gone);
    else
        gone(true);
}

// A page can veto the pop by answering false to "shouldPopToRootViewController:"; one without that
// method is popped. True means that at least one screen was popped, so a stack already at its root
// gives false.
bool iPhoneAppViewController::popToRootViewControllerIfNeed(ui::ViewController* page, bool animated) {
    if (!page) return false;
    if (page->responds_to("shouldPopToRootViewController:") &&
        !page->perform("shouldPopToRootViewController:", fnd::Value(shared_from_this())).value.bool_value())
        return false;
    IZVNavigationController* nav = navigationOf(page);
    return nav && !nav->popToRootViewControllerAnimated(animated).empty();
}

void iPhoneAppViewController::setLocalBadgeNumber(int number) {
    _localBadgeNumber = number;
    ShowBadge(_localBadge.get(), number);
}

void iPhoneAppViewController::setShareBadgeNumber(int number) {
    _shareBadgeNumber = number;
    ShowBadge(_shareBadge.get(), number);
}

// Acts on _tabbar, while setTabbarHidden acts on _vBottomFrame and records the state in
// _tabbarHidden. Hiding gives the container the whole view; the animation flag is ignored.
void iPhoneAppViewController::setTabBarHidden(bool hidden, bool) {
    if (!_tabbar) return;
    _tabbar->setHidden(hidden);
    if (hidden && _container) _container->setFrame(view().bounds());
}

void iPhoneAppViewController::setTabbarHidden(bool hidden) {
    _tabbarHidden = hidden;
    if (_vBottomFrame) _vBottomFrame->setHidden(hidden);
}

// The offset 54 points short of the list's end: content of 1000 in bounds of 400 ends at 600, so
// this gives 546. It is negative when the content is shorter than the bounds plus the span.
float iPhoneAppViewController::pullingOffset(const ui::ScrollView* scrollView) const {
    if (!scrollView) return -kPullingSpan;
    return scrollView->contentSize().height - scrollView->bounds().size.height - kPullingSpan;
}

// Shortens a list dragged near its end and restores it on the way back. hasScrollOffsetY marks a
// list as shortened, so each change happens once per round.
void iPhoneAppViewController::observeValueForKeyPath(const std::string& keyPath, ui::ScrollView* s) {
    if (keyPath != "contentOffset" || !s || !hasObserverFinished(s)) return;
    // Lowered while the work below runs, because setting the frame can change the offset and call
    // back in here; the nested call then returns at the test above.
    setHasObserverFinished(s, false);
    float y = s->contentOffset().y;
    float h = s->frame().size.height;
    float c = s->contentSize().height;
    setLastOffsetY(s, y);
    if (y >= pullingOffset(s) && direction(s) == 1) {
        if (y > maxHeight(s) && !hasScrollOffsetY(s) && s->isDragging() && !endsAboveTabBar(*s)) {
            setHasScrollOffsetY(s, true);
            // The full frame is saved only once. The new height is taken from it, not from the
            // current frame, so repeated rounds do not add up: 460 becomes 406 each time.
            if (orginRect(s).is_empty()) setOrginRect(s, s->frame());
            ui::Rect shortened(s->frame().origin.x, s->frame().origin.y, s->frame().size.width,
                               orginRect(s).size.height - kPullingSpan);
            ui::View::animateWithDuration(0.4, [s, shortened] { s->setFrame(shortened); });
        }
    } else if (direction(s) == 0 && y + h <= c && hasScrollOffsetY(s) && !s->isDecelerating()) {
        // Reached when the visible bottom is back within the content: with a height of 406 and
        // content of 1000, at an offset of 594 or less. A list still decelerating waits for a
        // later offset change.
        setMaxHeight(s, 0);
        // With no saved frame the current one is used, so the list is never given an empty frame.
        if (orginRect(s).is_empty()) setOrginRect(s, s->frame());
        s->setFrame(orginRect(s));
        setHasScrollOffsetY(s, false);
    }
    setHasObserverFinished(s, true);
}

bool iPhoneAppViewController::endsAboveTabBar(const ui::ScrollView& scrollView) const {
    // Both edges are compared in window coordinates, which only means something within one window.
    // The separate null test keeps two views without a window from passing as equal.
    if (!_tabbar || _tabbar->isHidden() || !_tabbar->window() || _tabbar->window() != scrollView.window()) return false;
    const float listBottom = scrollView.convertRectToView(scrollView.bounds(), nullptr).max_y();
    // Touching counts as above: a list ending at 426 over a bar starting at 426 gives true.
    return listBottom <= _tabbar->convertRectToView(_tabbar->bounds(), nullptr).min_y();
}

// The closure holds the container weakly, so a list that keeps it does not keep the container
// alive; once that is gone, calls do nothing. A view that is not a scroll view becomes null and is
// turned away by observeValueForKeyPath. The container must already be owned by a shared_ptr.
ui::ObserverCall iPhoneAppViewController::contentOffsetObserver() {
    std::weak_ptr<iPhoneAppViewController> weak = std::static_pointer_cast<iPhoneAppViewController>(shared_from_this());
    return [weak](ui::View& view, const std::string& key, const ui::Observed&, const ui::Observed&) {
        if (auto self = weak.lock()) self->observeValueForKeyPath(key, dynamic_cast<ui::ScrollView*>(&view));
    };
}

// Only reports the click; the sender is not used.
void iPhoneAppViewController::onCopyrightBtnClick(ui::Button*) {
    qn_reportQNActionParam(*this, "0", fnd::Value("版本信息"));
}
