// ViewController: owns one view, loaded lazily: from the layout registered
// under the controller's layout name (see layout.h), else loadView makes a
// plain view the size of the main screen. A memory warning unloads the view
// when it is in no window (viewWillUnload, the view dropped, viewDidUnload);
// the next access loads it again.
//
// Appearance: containers drive beginAppearanceTransition and
// endAppearanceTransition (will-appear / will-disappear at the begin,
// did-... at the end, with the transition's animated flag); a controller
// already appearing or appeared hears no second will-appear, and the calls
// go on to appearanceChildren() (all children whose views are below the
// controller's view, unless a container says otherwise). The window's root
// controller appears when it is set; push and pop slide for 0.35 s; a tab
// switch is not animated; a presentation moves for 0.3 s.
//
// Presentation: a controller presents from its topmost parent (a
// controller presented itself is its own topmost parent, so presentations
// stack by presenting from the presented one).
// Full screen: the presented view covers the window, and at the end the
// presenter's view leaves the window (it comes back on dismissal); the
// presenter disappears while the presented appears. Form sheet: a dimming
// view over the window and a centred container (decoration first, then the
// presented view); the presenter stays and hears nothing. Transitions:
// cover vertical (from below), cross dissolve, flip horizontal. A
// presentation from a controller whose topmost parent is in no window, or
// already presents one, is refused.
//
// Rotation: the window's top full-screen controller is asked
// (shouldAutorotate and supportedInterfaceOrientations), see device.h.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/ustring.h"
#include "host/ui/device.h"
#include "host/ui/layout.h"
#include "host/ui/view.h"

namespace ui {

class NavigationController;
class NavigationItem;
class BarButtonItem;
class TabBarController;
class TabBarItem;

enum class ModalPresentationStyle { full_screen, page_sheet, form_sheet, current_context };
enum class ModalTransitionStyle { cover_vertical, flip_horizontal, cross_dissolve };

class ViewController : public fnd::Subclass<ViewController, Responder> {
public:
    static const fnd::Class& class_info();  // "UIViewController"

    ViewController() = default;
    explicit ViewController(std::string layout_name) : layout_name_(std::move(layout_name)) {}
    // A controller that is itself an object of a layout.
    explicit ViewController(const LayoutCoder& coder) { (void)coder; }
    ~ViewController() override;

    static constexpr double kPresentationDuration = 0.3;

    const std::string& layoutName() const { return layout_name_; }

    // The view, loaded on first access.
    View& view() { return *viewRef(); }
    const std::shared_ptr<View>& viewRef();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);
    // Makes the view when no layout gave one; subclasses make their own.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillUnload() {}
    virtual void viewDidUnload() {}

    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // On screen or on its way there.
    bool isAppearing() const { return appearance_ == Appearance::appearing || appearance_ == Appearance::appeared; }
    virtual std::vector<ViewController*> appearanceChildren() const;

    // Under a hidden navigation bar the view reaches up under the status bar too.
    bool wantsFullScreenLayout() const { return wants_full_screen_; }
    void setWantsFullScreenLayout(bool w) { wants_full_screen_ = w; }

    // The title; it is the navigation item's title too.
    const std::optional<fnd::UString>& title() const { return title_; }
    virtual void setTitle(std::optional<fnd::UString> title);
    NavigationItem& navigationItem();
    TabBarItem& tabBarItem();
    const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const { return toolbar_items_; }
    void setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items);

    // The family.
    ViewController* parentViewController() const { return parent_.lock().get(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(std::shared_ptr<ViewController> child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
    virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }
    // The nearest container of that kind above this controller; null when none.
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    // Presentation.
    ModalPresentationStyle modalPresentationStyle() const { return presentation_style_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { presentation_style_ = s; }
    ModalTransitionStyle modalTransitionStyle() const { return transition_style_; }
    void setModalTransitionStyle(ModalTransitionStyle s) { transition_style_ = s; }
    ViewController* presentingViewController() const;
    ViewController* presentedViewController() const { return presented_.get(); }
    ViewController* modalViewController() const { return presentedViewController(); }
    // False when refused (see above); the completion runs once the presented view is in place.
    bool presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = nullptr);
    // Dismisses what this controller presents, or (when it presents nothing)
    // the presentation it is in; false when there is none.
    bool dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
    bool presentModalViewController(std::shared_ptr<ViewController> controller, bool animated) {
        return presentViewController(std::move(controller), animated);
    }
    bool dismissModalViewControllerAnimated(bool animated) { return dismissViewControllerAnimated(animated); }
    bool isBeingPresented() const { return being_presented_; }
    bool isBeingDismissed() const { return being_dismissed_; }

    // Unloads the view when it is in no window.
    virtual void didReceiveMemoryWarning();

    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const { return InterfaceOrientationMaskAllButUpsideDown; }
    InterfaceOrientation interfaceOrientation() const { return statusBarOrientation(); }
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation o, double duration) { (void)o, (void)duration; }
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation o, double duration) { (void)o, (void)duration; }
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation from) { (void)from; }

    // The view's superview (the window for a root view).
    Responder* nextResponder() const override;

    // Every controller with a view loaded now (for memory warnings).
    static std::vector<std::shared_ptr<ViewController>> loadedControllers();

protected:
    // Containers: the children become these, in this order (those leaving and coming hear of their move).
    void replaceChildren(std::vector<std::shared_ptr<ViewController>> children);
    std::shared_ptr<ViewController> selfRef() { return std::static_pointer_cast<ViewController>(shared_from_this()); }

private:
    enum class Appearance { disappeared, appearing, appeared, disappearing };
    struct Presentation;
    static void finish_present(const std::shared_ptr<Presentation>& p);
    static void finish_dismiss(const std::shared_ptr<Presentation>& p);

    std::string layout_name_;
    bool wants_full_screen_ = false;
    std::shared_ptr<View> view_;
    bool loading_ = false;
    Appearance appearance_ = Appearance::disappeared;
    bool appearance_animated_ = false;
    std::optional<fnd::UString> title_;
    std::shared_ptr<NavigationItem> navigation_item_;
    std::shared_ptr<TabBarItem> tab_bar_item_;
    std::vector<std::shared_ptr<BarButtonItem>> toolbar_items_;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    ModalPresentationStyle presentation_style_ = ModalPresentationStyle::full_screen;
    ModalTransitionStyle transition_style_ = ModalTransitionStyle::cover_vertical;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::shared_ptr<Presentation> presentation_;  // of this controller as the presented one
    bool being_presented_ = false;
    bool being_dismissed_ = false;
};

// A container controller's view: its layout is the controller's.
class LayoutContainerView : public fnd::Subclass<LayoutContainerView, View> {
public:
    static const fnd::Class& class_info();  // "UILayoutContainerView"
    LayoutContainerView(const Rect& frame, std::function<void()> layout) : Subclass(frame), layout_(std::move(layout)) {}
    void layoutSubviews() override { if (layout_) layout_(); }

private:
    std::function<void()> layout_;
};

// How far a container's top bar moves down for the status bar: 20 points
// less the view's height in the window, while the status bar shows.
float statusBarInset(const View& view);
// How far the view's top lies below the window's top, within the status
// bar's 20 points (whether the bar shows or not): what a full-screen page
// inside it reaches up by.
float gapBelowScreenTop(const View& view);

// The window's root controller: its view becomes the root view, and the
// controller appears (the one before disappears). The window holds it.
void setRootViewController(Window& window, std::shared_ptr<ViewController> controller);
ViewController* rootViewController(const Window& window);
// The last full-screen controller presented over the root (the root when none).
ViewController* topFullScreenController(const Window& window);

}  // namespace ui
