// Bars and the navigation stack.
//
// BarButtonItem: a title (with a style), a system item or a custom view,
// and an action sent to its target (up the responder chain without one)
// with the item as sender. A bar shows the custom view as it is, or a
// button the item makes for its title.
//
// NavigationItem: what the bar shows for one controller: title or title
// view, left and right items, and the back item the next screen's back
// button takes its title from.
//
// NavigationBar: 44 points high, a stack of items. It shows the top item:
// its left item, else (unless hidden) a back button titled with the back
// item's back-item title, else its title, else "Back"; the title view or
// the title, centred; the right item. The back button asks the delegate
// whether to pop.
//
// Toolbar: 44 points, items left to right, flexible spaces sharing what is left.
//
// NavigationController: the stack as its children; the bar (of the class
// given at creation, else a plain one) at the top (20
// points down under the status bar), the top controller's view below it,
// and an optional toolbar at the bottom. Push, pop, pop to a controller or
// the root and setting the stack change the stack at once; while the
// controller is on screen the old and new top hear their appearance calls
// and the delegate hears will-show, and with animation the views slide for
// 0.35 s before the did-calls. A change during a slide finishes the slide first.
// Hiding the bar hides the bar view once it is off screen.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/ustring.h"
#include "host/ui/control.h"
#include "host/ui/view_controller.h"

namespace ui {

class NavigationBar;

enum class BarButtonItemStyle { plain, bordered, done };
enum class BarButtonSystemItem { done, cancel, edit, save, add, flexible_space, fixed_space };

class BarButtonItem : public fnd::Subclass<BarButtonItem> {
public:
    static const fnd::Class& class_info();  // "UIBarButtonItem"

    BarButtonItem() = default;
    BarButtonItem(std::optional<fnd::UString> title, BarButtonItemStyle style, const fnd::Ref& target, std::string action)
        : title_(std::move(title)), style_(style), target_(target), action_(std::move(action)) {}
    explicit BarButtonItem(std::shared_ptr<View> custom_view) : custom_view_(std::move(custom_view)) {}
    BarButtonItem(BarButtonSystemItem item, const fnd::Ref& target, std::string action);

    const std::optional<fnd::UString>& title() const { return title_; }
    void setTitle(std::optional<fnd::UString> title);
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle s) { style_ = s; }
    std::optional<BarButtonSystemItem> systemItem() const { return system_; }
    bool isSpace() const { return system_ == BarButtonSystemItem::flexible_space || system_ == BarButtonSystemItem::fixed_space; }
    const std::shared_ptr<View>& customView() const { return custom_view_; }
    void setCustomView(std::shared_ptr<View> view);
    fnd::Ref target() const { return target_.lock(); }
    void setTarget(const fnd::Ref& target) { target_ = target; }
    const std::string& action() const { return action_; }
    void setAction(std::string action) { action_ = std::move(action); }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    // A fixed space's width, or a made button's (0: sized to its title).
    float width() const { return width_; }
    void setWidth(float w) { width_ = w; }

    // What a bar shows: the custom view, else a button made once for the title; none for spaces.
    std::shared_ptr<View> barView();
    // Sends the action as a tap does; false when nobody took it.
    bool sendAction();

private:
    void sync_button();

    std::optional<fnd::UString> title_;
    BarButtonItemStyle style_ = BarButtonItemStyle::plain;
    std::optional<BarButtonSystemItem> system_;
    std::shared_ptr<View> custom_view_;
    std::shared_ptr<Button> button_;
    fnd::WeakRef target_;
    std::string action_;
    int tag_ = 0;
    bool enabled_ = true;
    float width_ = 0;
};

class NavigationItem : public fnd::Subclass<NavigationItem> {
public:
    static const fnd::Class& class_info();  // "UINavigationItem"

    NavigationItem() = default;
    explicit NavigationItem(std::optional<fnd::UString> title) : title_(std::move(title)) {}

    const std::optional<fnd::UString>& title() const { return title_; }
    void setTitle(std::optional<fnd::UString> title) { title_ = std::move(title), changed(); }
    const std::shared_ptr<View>& titleView() const { return title_view_; }
    void setTitleView(std::shared_ptr<View> v) { title_view_ = std::move(v), changed(); }
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false) { (void)animated, left_ = std::move(item), changed(); }
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false) { (void)animated, right_ = std::move(item), changed(); }
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) { back_ = std::move(item), changed(); }
    bool hidesBackButton() const { return hides_back_; }
    void setHidesBackButton(bool h, bool animated = false) { (void)animated, hides_back_ = h, changed(); }

private:
    friend class NavigationBar;
    void changed();
    std::optional<fnd::UString> title_;
    std::shared_ptr<View> title_view_;
    std::shared_ptr<BarButtonItem> left_, right_, back_;
    bool hides_back_ = false;
    std::weak_ptr<NavigationBar> bar_;
};

class NavigationBarDelegate {
public:
    virtual ~NavigationBarDelegate() = default;
    // The back button was tapped: true lets the bar pop the item itself.
    virtual bool navigationBarShouldPopItem(NavigationBar& bar, NavigationItem& item) { (void)bar, (void)item; return true; }
};

class NavigationBar : public fnd::Subclass<NavigationBar, View> {
public:
    static const fnd::Class& class_info();  // "UINavigationBar"
    static constexpr float kHeight = 44;

    NavigationBar() : NavigationBar(Rect()) {}
    explicit NavigationBar(const Rect& frame);

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
    void pushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated = false);
    std::shared_ptr<NavigationItem> popNavigationItemAnimated(bool animated = false);
    NavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back().get(); }
    NavigationItem* backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2].get(); }
    void setDelegate(std::weak_ptr<NavigationBarDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<NavigationBarDelegate> delegate() const { return delegate_.lock(); }

    // The title the back button shows now; none when there is no back item.
    std::optional<fnd::UString> backButtonTitle() const;
    // The back button shown now; null when none.
    Button* backButton() const { return back_button_.get(); }
    void backButtonTapped();

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override { return Size{size.width, kHeight}; }

private:
    friend class NavigationItem;
    void refresh();
    std::vector<std::shared_ptr<NavigationItem>> items_;
    std::weak_ptr<NavigationBarDelegate> delegate_;
    std::shared_ptr<Button> back_button_;
    std::shared_ptr<Label> title_label_;
    std::vector<std::shared_ptr<View>> shown_;  // the parts shown now
    std::shared_ptr<View> left_view_, right_view_, title_view_;
};

class Toolbar : public fnd::Subclass<Toolbar, View> {
public:
    static const fnd::Class& class_info();  // "UIToolbar"
    static constexpr float kHeight = 44;

    Toolbar() : Toolbar(Rect()) {}
    explicit Toolbar(const Rect& frame);

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override { return Size{size.width, kHeight}; }

private:
    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<std::shared_ptr<View>> shown_;
};

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(NavigationController& nav, ViewController& vc, bool animated) {
        (void)nav, (void)vc, (void)animated;
    }
    virtual void navigationControllerDidShowViewController(NavigationController& nav, ViewController& vc, bool animated) {
        (void)nav, (void)vc, (void)animated;
    }
};

class NavigationController : public fnd::Subclass<NavigationController, ViewController>, public NavigationBarDelegate {
public:
    static const fnd::Class& class_info();  // "UINavigationController"
    static constexpr double kSlideDuration = 0.35;
    static constexpr double kBarHideDuration = 0.2;

    NavigationController() = default;
    explicit NavigationController(const LayoutCoder& coder) : Subclass(coder) {}
    // Its bar an instance of bar_class (a NavigationBar or a class derived from it).
    explicit NavigationController(const fnd::Class& bar_class) : bar_class_(&bar_class) {}
    NavigationController(const LayoutCoder& coder, const fnd::Class& bar_class) : Subclass(coder), bar_class_(&bar_class) {}
    // Sets the root once the controller is owned: make_shared, then setViewControllers.
    static std::shared_ptr<NavigationController> withRoot(std::shared_ptr<ViewController> root);

    std::vector<std::shared_ptr<ViewController>> viewControllers() const { return childViewControllers(); }
    ViewController* topViewController() const;
    // What shows: the top controller, or what it presents.
    ViewController* visibleViewController() const;

    virtual void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    // The controllers taken off; empty when the controller is not in the stack or is on top.
    virtual std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* controller, bool animated);
    virtual std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);

    NavigationBar& navigationBar();
    bool isNavigationBarHidden() const { return bar_hidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    Toolbar& toolbar();
    bool isToolbarHidden() const { return toolbar_hidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);
    // Shows the top controller's toolbar items.
    void refreshToolbar();

    void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    // A slide is running.
    bool isTransitioning() const { return transition_ != nullptr; }

    void loadView() override;
    std::vector<ViewController*> appearanceChildren() const override;
    bool navigationBarShouldPopItem(NavigationBar& bar, NavigationItem& item) override;
    // Where the top controller's view goes.
    Rect contentFrame();

private:
    // Lays the bars and the top controller's view out again after a bar
    // was shown or hidden, over the bars' hiding time when animated.
    void relayoutForBars(bool animated);

    struct Transition {
        uint64_t serial = 0;
        std::shared_ptr<ViewController> from, to;
        bool shown = false;  // the controller is on screen: appearance calls and the delegate
        bool animated = false;
    };
    void show(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, bool animated, bool forward);
    void finish_transition();
    void layout();
    void sync_bar_items();

    const fnd::Class* bar_class_ = nullptr;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<Toolbar> toolbar_;
    bool bar_hidden_ = false;
    bool toolbar_hidden_ = true;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
    std::unique_ptr<Transition> transition_;
    uint64_t serial_ = 0;
};

}  // namespace ui
