/*
 * Runs a view controller's life: it loads the view on first use, tracks appearance, links parents
 * and children, and presents one controller over another. A presentation starts at the topmost
 * parent of the controller asked, which becomes the host. A shared record then carries it through
 * the motion to finish_present, and later through a dismissal to finish_dismiss. The host owns the
 * presented controller, and the link back is weak. Each appearance change is a begin call paired
 * with an end call, and both are passed down to children whose views lie inside this one's. Window
 * roots are kept in a list beside the windows.
 */
#include "host/ui/view_controller.h"

#include <algorithm>

#include "host/ui/device.h"
#include "host/ui/navigation.h"
#include "host/ui/screen.h"
#include "host/ui/tab_bar.h"

namespace ui {

// One presentation, kept by the presented controller from the present to the end of the dismissal.
struct ViewController::Presentation {
    // Both ends are weak because the host owns the presented controller, which owns this record; a
    // strong link here would close a cycle.
    std::weak_ptr<ViewController> host;
    std::weak_ptr<ViewController> presented_controller;
    // The style and transition are copied when presenting, so a change on the controller
    // afterwards does not make the dismissal undo a different layout.
    ModalPresentationStyle style = ModalPresentationStyle::full_screen;
    ModalTransitionStyle transition = ModalTransitionStyle::cover_vertical;
    std::weak_ptr<View> host_superview;  // where the host's view was (full screen)
    // Index of the host's view among its siblings, so that the dismissal puts it back at the same
    // depth.
    size_t host_index = 0;
    std::shared_ptr<View> dimming, container;  // a form sheet's
    std::function<void()> completion;
    bool presented = false;  // the presentation's end has run
    bool dismissed = false;  // the dismissal's end has run
};

namespace {

// Allocated once and not destroyed, so the list still exists while other static objects are torn
// down at exit. The entries are weak: being listed does not keep a controller alive.
std::vector<std::weak_ptr<ViewController>>& loaded_registry() {
    static auto* list = new std::vector<std::weak_ptr<ViewController>>();
    return *list;
}

// Ties a window to its root controller. The entry owns the controller, while the window is held
// weakly so that the entry does not keep it alive.
struct RootEntry {
    std::weak_ptr<Window> window;
    std::shared_ptr<ViewController> controller;
};

// Each call first drops the entries of windows that are gone, which also releases their
// controllers. That pruning can move elements, so an iterator into the list does not outlast
// another call.
std::vector<RootEntry>& root_entries() {
    static auto* list = new std::vector<RootEntry>();
    std::erase_if(*list, [](const RootEntry& e) { return e.window.expired(); });
    return *list;
}

// A form sheet's parts, by the names dumps show.
class DimmingView : public fnd::Subclass<DimmingView, View> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<DimmingView, View>("UIDimmingView");
        return cls;
    }
    using Subclass::Subclass;
};

class FormSheetView : public fnd::Subclass<FormSheetView, View> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<FormSheetView, View>("UIFormSheetView");
        return cls;
    }
    using Subclass::Subclass;
};

class FormSheetDecorationView : public fnd::Subclass<FormSheetDecorationView, View> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<FormSheetDecorationView, View>("UIFormSheetDecorationView");
        return cls;
    }
    using Subclass::Subclass;
};

// A form sheet is 540 x 620 points where that fits, else the window less margins, centred.
Rect form_sheet_frame(const Rect& window) {
    // In a 768 x 1024 window the sheet keeps 540 x 620 and lands at (114, 202). In a 320 x 480
    // window it shrinks to 280 x 400 at (20, 40), which leaves 20 points at each side and 40 above
    // and below.
    float w = std::min(540.f, window.size.width - 40), h = std::min(620.f, window.size.height - 80);
    return Rect(window.mid_x() - w / 2, window.mid_y() - h / 2, w, h);
}

// Runs the block in a view animation of the presentation's length, or at once; then done.
void animate_or_not(bool animated, const std::function<void()>& block, std::function<void()> done) {
    // Without animation both the block and done have run by the time this returns, so a caller
    // must have its state ready before the call.
    if (!animated) {
        block();
        done();
        return;
    }
    // The block is run inside this call, which is why callers may capture their locals by
    // reference; done is kept until the animation stops, so it must own what it uses. The finished
    // flag is ignored: an interrupted animation still completes the presentation or dismissal.
    View::animateWithDuration(ViewController::kPresentationDuration, 0, AnimationOptionCurveEaseInOut, block,
                              [done = std::move(done)](bool) { done(); });
}

// Moves a rectangle down by the window's height, so that one lying inside the window ends fully
// beneath it. With y 202 in a window 1024 high at the origin, the result is y 1226.
Rect below(const Rect& r, const Rect& window) { return Rect(r.origin.x, window.size.height + (r.origin.y - window.origin.y), r.size.width, r.size.height); }

}  // namespace

const fnd::Class& ViewController::class_info() {
    static const fnd::Class cls = fnd::Class::make<ViewController, Responder>("UIViewController", [](auto& ops) {
        ops.def("setView:", [](ViewController& c, const fnd::Value& v) { c.setView(v.object_as<View>()); });
        // Goes through viewRef, so asking for the view by message loads it just as a direct call
        // does.
        ops.def("view", [](ViewController& c) { return fnd::Value(c.viewRef()); });
    });
    return cls;
}

ViewController::~ViewController() {
    // The view can outlive its controller when others hold it, so its responder link is cleared
    // here.
    if (view_) view_->setControllerResponder({});
}

// Gives the view, loading it on first use. Three sources are tried in turn: the named layout,
// loadView, then a plain view of the screen's size, so a finished load leaves a view even when an
// override of loadView sets none.
const std::shared_ptr<View>& ViewController::viewRef() {
    // A call made while loading returns what is there so far, possibly null, instead of starting a
    // second load.
    if (view_ || loading_) return view_;
    loading_ = true;
    // Null when no shared_ptr owns the controller; the load still goes on, but the controller is
    // not registered.
    fnd::Ref self = weak_from_this().lock();
    if (!layout_name_.empty()) loadLayout(layout_name_, self);
    if (!view_) loadView();
    if (!view_) setView(std::make_shared<View>(Screen::main().bounds()));
    loading_ = false;
    if (self) loaded_registry().push_back(std::static_pointer_cast<ViewController>(self));
    // Runs once the view is set and the loading flag is down, so the hook can ask for the view and
    // get it without loading again.
    viewDidLoad();
    return view_;
}

// Keeps the responder link in step with ownership: the former view forgets this controller before
// the new one learns of it. Null unloads the view, and the next viewRef loads afresh.
void ViewController::setView(std::shared_ptr<View> view) {
    if (view_ == view) return;
    if (view_) view_->setControllerResponder({});
    view_ = std::move(view);
    if (view_) view_->setControllerResponder(std::static_pointer_cast<Responder>(weak_from_this().lock()));
}

void ViewController::loadView() {
    auto v = std::make_shared<View>(Screen::main().bounds());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setView(std::move(v));
}

// Starts a change of appearance, to be closed by endAppearanceTransition. A call for the direction
// already taken does nothing, so a repeated begin does not send the will hooks twice.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing == isAppearing()) return;
    // Remembered because the end call takes no argument, yet the did hooks must report the same
    // value.
    appearance_animated_ = animated;
    if (appearing) {
        // The view is loaded before the state changes, so viewDidLoad comes ahead of
        // viewWillAppear.
        viewRef();
        appearance_ = Appearance::appearing;
        viewWillAppear(animated);
    } else {
        appearance_ = Appearance::disappearing;
        viewWillDisappear(animated);
    }
    for (ViewController* child : appearanceChildren()) child->beginAppearanceTransition(appearing, animated);
}

// Settles whichever transition is open. The state is set before the hook runs, so the hook sees
// the final one. With no transition open it returns early and the children are not told either.
void ViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::appearing) {
        appearance_ = Appearance::appeared;
        viewDidAppear(appearance_animated_);
    } else if (appearance_ == Appearance::disappearing) {
        appearance_ = Appearance::disappeared;
        viewDidDisappear(appearance_animated_);
    } else {
        return;
    }
    for (ViewController* child : appearanceChildren()) child->endAppearanceTransition();
}

// Children that take part in this controller's appearance: those with a loaded view inside this
// one's. A child kept aside, such as one whose view is not in the tree, gets no hooks and is not
// made to load.
std::vector<ViewController*> ViewController::appearanceChildren() const {
    std::vector<ViewController*> out;
    for (const auto& c : children_)
        if (c->isViewLoaded() && view_ && c->view_->isDescendantOfView(view_.get())) out.push_back(c.get());
    return out;
}

void ViewController::setTitle(std::optional<fnd::UString> title) {
    // Stored before the item is asked for, because a navigation item made by this very call starts
    // from title_.
    title_ = title;
    navigationItem().setTitle(std::move(title));
}

NavigationItem& ViewController::navigationItem() {
    // Made on first use, with the title held at that moment.
    if (!navigation_item_) navigation_item_ = std::make_shared<NavigationItem>(title_);
    return *navigation_item_;
}

TabBarItem& ViewController::tabBarItem() {
    if (!tab_bar_item_) tab_bar_item_ = std::make_shared<TabBarItem>(title_, nullptr, 0);
    return *tab_bar_item_;
}

void ViewController::setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
    toolbar_items_ = std::move(items);
    // The bar shows the top controller's items, so a controller lower in the stack just stores its
    // own.
    if (NavigationController* nav = navigationController(); nav && nav->topViewController() == this) nav->refreshToolbar();
}

// Takes ownership of the child, leaving any former parent first so that it has one parent at a
// time. Null, itself and a child already here are ignored, the last keeping its place in the
// order. The did-move hook is not sent from here, unlike in replaceChildren.
void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    if (!child || child.get() == this) return;
    if (child->parentViewController() == this) return;
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    child->parent_ = selfRef();
    children_.push_back(std::move(child));
}

void ViewController::removeFromParentViewController() {
    auto parent = parent_.lock();
    if (!parent) return;
    // The parent's list may hold the last reference; this one keeps the controller alive through
    // the erase and the hook after it.
    auto keep = selfRef();
    parent_.reset();
    std::erase(parent->children_, keep);
    didMoveToParentViewController(nullptr);
}

// Makes the list exactly the given one, in its order. Those leaving get both move hooks, those
// coming get them too, and those staying get none. From A, B to B, C: A leaves, C comes and B
// hears nothing.
void ViewController::replaceChildren(std::vector<std::shared_ptr<ViewController>> children) {
    // A copy, because removeFromParentViewController erases from children_ while the loop runs.
    auto keep = children_;
    for (const auto& c : keep)
        if (std::find(children.begin(), children.end(), c) == children.end()) {
            c->willMoveToParentViewController(nullptr);
            c->removeFromParentViewController();
        }
    std::vector<std::shared_ptr<ViewController>> coming;
    for (const auto& c : children)
        if (c->parentViewController() != this) {
            c->removeFromParentViewController();
            c->willMoveToParentViewController(this);
            c->parent_ = selfRef();
            coming.push_back(c);
        }
    children_ = std::move(children);
    // Sent after the new list is in place, so a hook that looks at its parent finds the complete
    // set.
    for (const auto& c : coming) c->didMoveToParentViewController(this);
}

NavigationController* ViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller does not find itself, just one
    // that it is nested in.
    for (ViewController* p = parentViewController(); p; p = p->parentViewController())
        if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* p = parentViewController(); p; p = p->parentViewController())
        if (auto* tab = dynamic_cast<TabBarController*>(p)) return tab;
    return nullptr;
}

// The link sits on the controller that was presented, so a child deeper in that tree finds it by
// climbing its parents.
ViewController* ViewController::presentingViewController() const {
    for (const ViewController* p = this; p; p = p->parentViewController())
        if (auto presenting = p->presenting_.lock()) return presenting.get();
    return nullptr;
}

// Puts controller over the whole tree this one belongs to. False means that nothing was changed
// and completion will not run; true means it runs when the motion ends, or before the return when
// not animated.
bool ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    if (!controller || controller.get() == this || controller->presenting_.lock()) return false;
    // The host: this controller's topmost parent, which must be on screen and present nothing yet.
    ViewController* host = this;
    while (host->parentViewController()) host = host->parentViewController();
    // The loaded check comes first so that asking for the window does not itself load the host's
    // view.
    Window* window = host->isViewLoaded() ? host->view_->window() : nullptr;
    // One presentation at a time for each host, and none while the host is itself in motion. By
    // the time a presentation's completion runs its flag is down, so a chained presentation can
    // start there.
    if (!window || host->presented_ || host->being_presented_ || host->being_dismissed_) return false;

    auto p = std::make_shared<Presentation>();
    p->host = host->selfRef();
    p->presented_controller = controller;
    // Every style other than form sheet is carried out as full screen.
    p->style = controller->presentation_style_ == ModalPresentationStyle::form_sheet ? ModalPresentationStyle::form_sheet
                                                                                    : ModalPresentationStyle::full_screen;
    p->transition = controller->transition_style_;
    p->completion = std::move(completion);
    host->presented_ = controller;
    controller->presenting_ = host->selfRef();
    controller->presentation_ = p;
    controller->being_presented_ = true;

    // May load the view. The links are already set, so viewDidLoad can ask for
    // presentingViewController.
    View& presented_view = controller->view();
    Rect bounds = window->bounds();
    if (p->style == ModalPresentationStyle::full_screen) {
        View& host_view = host->view();
        p->host_superview = host_view.superview();
        if (auto sv = host_view.superview()) {
            const auto& subs = sv->subviews();
            p->host_index = size_t(std::find_if(subs.begin(), subs.end(), [&](const auto& s) { return s.get() == &host_view; }) - subs.begin());
        }
        // The presented view takes the host's place and turn.
        presented_view.setTransform(AffineTransform());
        // Set while the transform is the identity, since the frame is worked out through it. The
        // host's bounds size, centre and transform then follow, so a host of 480 x 320 turned a
        // quarter in a 320 x 480 window gives the presented view that same size and turn.
        presented_view.setFrame(bounds);
        presented_view.setBounds(Rect(Point{}, host_view.bounds().size));
        presented_view.setCenter(host_view.center());
        presented_view.setTransform(host_view.transform());
        // The host's view stays in the window until finish_present, so it is still seen beneath
        // the arriving one during the motion.
        host->beginAppearanceTransition(false, animated);
        controller->beginAppearanceTransition(true, animated);
        // Holds the record by value, so it lives until the motion ends.
        auto done = [p] { finish_present(p); };
        if (animated && p->transition == ModalTransitionStyle::flip_horizontal) {
            View::transitionWithView(*window, kPresentationDuration, AnimationOptionTransitionFlipFromLeft,
                                     [&] { window->addSubview(controller->viewRef()); }, [done](bool) { done(); });
            return true;
        }
        window->addSubview(controller->viewRef());
        // The resting place. Cover vertical starts one window height lower: a centre at y 240 in a
        // 480-point window starts at 720 and moves up.
        Point center = presented_view.center();
        if (animated && p->transition == ModalTransitionStyle::cross_dissolve) presented_view.setAlpha(0);
        if (animated && p->transition == ModalTransitionStyle::cover_vertical)
            presented_view.setCenter(Point{center.x, center.y + bounds.size.height});
        animate_or_not(animated, [&] {
            presented_view.setAlpha(1);
            presented_view.setCenter(center);
        }, done);
        return true;
    }
    // Form sheet: the dimming view, then the container with its decoration and the presented view.
    p->dimming = std::make_shared<DimmingView>(bounds);
    p->dimming->setBackgroundColor(Color::black().with_alpha(0.4f));
    Rect sheet = form_sheet_frame(bounds);
    p->container = std::make_shared<FormSheetView>(sheet);
    auto decoration = std::make_shared<FormSheetDecorationView>(Rect(Point{}, sheet.size));
    decoration->setBackgroundColor(Color::white(0.2f));
    p->container->addSubview(decoration);
    presented_view.setTransform(AffineTransform());
    presented_view.setFrame(Rect(Point{}, sheet.size));
    p->container->addSubview(controller->viewRef());
    window->addSubview(p->dimming);
    window->addSubview(p->container);
    // The host gets no appearance calls here: its view stays in place, seen around the sheet and
    // through the dimming.
    controller->beginAppearanceTransition(true, animated);
    if (animated) {
        // The starting values are set outside the animation block, so just the way from them to
        // the final ones is animated.
        p->dimming->setAlpha(0);
        if (p->transition == ModalTransitionStyle::cross_dissolve) p->container->setAlpha(0);
        else p->container->setFrame(below(sheet, bounds));
    }
    animate_or_not(animated, [&] {
        p->dimming->setAlpha(1);
        p->container->setAlpha(1);
        p->container->setFrame(sheet);
    }, [p] { finish_present(p); });
    return true;
}

// Ends a presentation. It can be reached twice, from the motion's end and from a dismissal that
// cuts the motion short, and the flag makes the second call do nothing.
void ViewController::finish_present(const std::shared_ptr<Presentation>& p) {
    if (p->presented) return;
    p->presented = true;
    auto host = p->host.lock();
    auto presented = p->presented_controller.lock();
    if (!presented) return;
    presented->being_presented_ = false;
    if (host && p->style == ModalPresentationStyle::full_screen) {
        // With the covering view at rest the host's view can go. It is left alone when the host no
        // longer presents this controller.
        if (host->isViewLoaded() && host->presented_ == presented) host->view_->removeFromSuperview();
        host->endAppearanceTransition();
    }
    presented->endAppearanceTransition();
    // Moved out of the record, because a dismissal stores its own completion in the same slot.
    if (auto completion = std::move(p->completion)) completion();
}

// Called on a controller that presents, it removes what that one presents; called on the presented
// controller or a child of it, it removes the presented one itself. False when there is nothing to
// dismiss or a dismissal is already running.
bool ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    // The presenter: this controller or the nearest parent presenting, else the one this presentation came from.
    ViewController* host = nullptr;
    for (ViewController* c = this; c && !host; c = c->parentViewController())
        if (c->presented_) host = c;
    if (!host) host = presentingViewController();
    if (!host || !host->presented_) return false;
    std::shared_ptr<ViewController> presented = host->presented_;
    if (presented->being_dismissed_) return false;
    // What the presented one presents goes first, at once.
    if (presented->presented_) presented->dismissViewControllerAnimated(false);
    std::shared_ptr<Presentation> p = presented->presentation_;
    // Must come before the next line, or the presentation's own completion would be overwritten.
    // It also closes the open appearance transition before the opposite one begins.
    finish_present(p);  // a dismissal during the presentation's motion ends it first
    p->completion = std::move(completion);
    presented->being_dismissed_ = true;
    Window* window = presented->isViewLoaded() ? presented->view_->window() : nullptr;
    auto done = [p] { finish_dismiss(p); };
    presented->beginAppearanceTransition(false, animated);
    if (p->style == ModalPresentationStyle::full_screen) {
        auto sv = p->host_superview.lock();
        auto host_view = host->viewRef();
        if (sv) {
            // When the host is still the window's root controller but the window's root view is
            // another, the root view is set back before the view takes its old index.
            if (auto* w = dynamic_cast<Window*>(sv.get()); w && rootViewController(*w) == host && w->rootView() != host_view)
                w->setRootView(host_view);
            // The host's view returns at its old depth, under the presented view that was added on
            // top, so the departing view uncovers it.
            sv->insertSubviewAtIndex(host_view, p->host_index);
        }
        host->beginAppearanceTransition(true, animated);
        View& presented_view = presented->view();
        if (animated && window && p->transition == ModalTransitionStyle::flip_horizontal) {
            // The view is hidden here rather than removed; finish_dismiss takes it out and shows
            // it again for later use.
            View::transitionWithView(*window, kPresentationDuration, AnimationOptionTransitionFlipFromRight,
                                     [&] { presented_view.setHidden(true); }, [done](bool) { done(); });
            return true;
        }
        Point center = presented_view.center();
        float height = window ? window->bounds().size.height : presented_view.bounds().size.height;
        // With no window there is nothing to see move, so the change is made at once and the
        // dismissal ends within this call.
        animate_or_not(animated && window, [&] {
            if (p->transition == ModalTransitionStyle::cross_dissolve) presented_view.setAlpha(0);
            else presented_view.setCenter(Point{center.x, center.y + height});
        }, done);
        return true;
    }
    Rect bounds = window ? window->bounds() : Rect();
    animate_or_not(animated && window, [&] {
        p->dimming->setAlpha(0);
        if (p->transition == ModalTransitionStyle::cross_dissolve) p->container->setAlpha(0);
        else p->container->setFrame(below(p->container->frame(), bounds));
    }, done);
    return true;
}

// Undoes a presentation once, however often it is called.
void ViewController::finish_dismiss(const std::shared_ptr<Presentation>& p) {
    if (p->dismissed) return;
    p->dismissed = true;
    auto host = p->host.lock();
    auto presented = p->presented_controller.lock();
    if (!presented) return;
    if (presented->isViewLoaded()) {
        presented->view_->removeFromSuperview();
        // The motion may have left the view hidden or transparent; both are reset so the
        // controller can be presented again.
        presented->view_->setHidden(false);
        presented->view_->setAlpha(1);
    }
    if (p->dimming) p->dimming->removeFromSuperview();
    if (p->container) p->container->removeFromSuperview();
    presented->being_dismissed_ = false;
    // The links are cleared before any hook or completion runs, so that code finds the host free
    // to present again. The local reference keeps the presented controller alive after the host
    // lets go of it.
    presented->presenting_.reset();
    presented->presentation_.reset();
    if (host && host->presented_ == presented) host->presented_.reset();
    presented->endAppearanceTransition();
    if (host && p->style == ModalPresentationStyle::full_screen) {
        // Matches the begin call made for full screen; a form sheet's host never started a
        // transition.
        host->endAppearanceTransition();
        if (host->isViewLoaded() && host->view_->window()) fitStatusBarToTopController(*host->view_->window());
    }
    if (auto completion = std::move(p->completion)) completion();
}

// Drops a loaded view that is in no window; one in a window is kept. The will hook still has the
// view, the did hook finds none, and the next viewRef loads again with a new viewDidLoad.
void ViewController::didReceiveMemoryWarning() {
    if (!view_ || view_->window()) return;
    viewWillUnload();
    setView(nullptr);
    viewDidUnload();
}

// The chain runs from the view to its controller and on to the view's superview. An unloaded view
// ends it, and asking does not load one.
Responder* ViewController::nextResponder() const {
    if (!view_) return nullptr;
    if (auto sv = view_->superview()) return sv.get();
    return nullptr;
}

// Returns owning references to the controllers that have a view now, dropping entries for the dead
// and the unloaded on the way.
std::vector<std::shared_ptr<ViewController>> ViewController::loadedControllers() {
    auto& list = loaded_registry();
    std::vector<std::shared_ptr<ViewController>> out;
    std::erase_if(list, [&](const std::weak_ptr<ViewController>& w) {
        auto c = w.lock();
        if (!c || !c->isViewLoaded()) return true;
        // A controller that unloaded and loaded again can be registered twice; the result lists it
        // once.
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(std::move(c));
        return false;
    });
    return out;
}

const fnd::Class& LayoutContainerView::class_info() {
    static const fnd::Class cls = fnd::Class::make<LayoutContainerView, View>("UILayoutContainerView");
    return cls;
}

// How much of the status bar band covers the view, measured from the view's top in the window. A
// top at 0 gives 20, at 8 gives 12, at 20 or lower 0; one above the window's edge is held to 20.
float statusBarInset(const View& view) {
    Window* window = view.window();
    if (!window || window->statusBarHidden()) return 0;
    float top = view.convertPointToView(Point{}, nullptr).y;
    return std::clamp(Window::kStatusBarHeight - top, 0.f, Window::kStatusBarHeight);
}

// Distance from the window's top to the view, held to the range 0 to 20: a top at 12 gives 12, at
// 64 gives 20.
float gapBelowScreenTop(const View& view) {
    if (!view.window()) return 0;
    // The top of its place in the window, whichever way the view is turned.
    float top = view.convertRectToView(view.bounds(), nullptr).min_y();
    return std::clamp(top, 0.f, Window::kStatusBarHeight);
}

// Swaps the window's root controller without animation; null leaves the window with none. Both
// begin calls come before the root view changes and both end calls after it, so the did hooks run
// with the new view in place.
void setRootViewController(Window& window, std::shared_ptr<ViewController> controller) {
    auto& entries = root_entries();
    auto it = std::find_if(entries.begin(), entries.end(), [&](const RootEntry& e) { return e.window.lock().get() == &window; });
    // Keeps the outgoing controller alive after its entry is erased, until its end call has run.
    std::shared_ptr<ViewController> old = it != entries.end() ? it->controller : nullptr;
    if (old == controller) return;
    if (old) old->beginAppearanceTransition(false, false);
    if (it != entries.end()) entries.erase(it);
    // Registered before its appearance begins, so rootViewController already answers with it
    // during viewDidLoad and viewWillAppear.
    if (controller) entries.push_back(RootEntry{std::static_pointer_cast<Window>(window.shared_from_this()), controller});
    if (controller) controller->beginAppearanceTransition(true, false);
    window.setRootView(controller ? controller->viewRef() : nullptr);
    if (old) old->endAppearanceTransition();
    if (controller) controller->endAppearanceTransition();
}

ViewController* rootViewController(const Window& window) {
    for (const RootEntry& e : root_entries())
        if (e.window.lock().get() == &window) return e.controller.get();
    return nullptr;
}

// Climbs the chain of presentations and keeps the last controller that covers the screen. A form
// sheet is passed over but not a stop: if the root presents a sheet and the sheet presents a
// full-screen controller, that last one is returned.
ViewController* topFullScreenController(const Window& window) {
    ViewController* top = rootViewController(window);
    for (ViewController* p = top; p && p->presentedViewController(); p = p->presentedViewController())
        if (p->presentedViewController()->modalPresentationStyle() != ModalPresentationStyle::form_sheet)
            top = p->presentedViewController();
    return top;
}

}  // namespace ui
