// The tab bar and its controller.
//
// TabBar: 49 points high at the bottom; one button of class
// "UITabBarButton" per item, side by side in equal slots, each with the
// item's image, title and badge. A tap selects the item and tells the
// delegate (tabBarDidSelectItem, the bar's did-select-item).
//
// TabBarItem: an application-wide switch makes the title and image
// setters (and the made item's title and image) inert, so that bars show
// only what callers lay over their buttons.
//
// TabBarController: its controllers as children, one tab each (the
// controller's tab-bar item); the bar (of the class given at creation,
// else a plain one) at the bottom, the selected controller's view filling
// the space above it. Selection by index or controller; a user's tab
// choice asks the delegate whether to select, selects through
// setSelectedViewController (which subclasses may take over) and tells the
// delegate after. A switch on screen gives the old and the new controller
// their appearance calls, not animated.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/ui/control.h"
#include "host/ui/view_controller.h"

namespace ui {

class TabBar;

class TabBarItem : public fnd::Subclass<TabBarItem> {
public:
    static const fnd::Class& class_info();  // "UITabBarItem"

    TabBarItem() = default;
    TabBarItem(std::optional<fnd::UString> title, std::shared_ptr<const Image> image, int tag);

    // Off: every item's title and image setters do nothing, for the whole program.
    static void setTitleAndImageSettersEnabled(bool enabled);
    static bool titleAndImageSettersEnabled();

    const std::optional<fnd::UString>& title() const { return title_; }
    void setTitle(std::optional<fnd::UString> t);
    const std::shared_ptr<const Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const Image> i);
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    const std::optional<std::string>& badgeValue() const { return badge_; }
    void setBadgeValue(std::optional<std::string> b) { badge_ = std::move(b), changed(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e, changed(); }

private:
    friend class TabBar;
    void changed();
    std::optional<fnd::UString> title_;
    std::shared_ptr<const Image> image_;
    int tag_ = 0;
    std::optional<std::string> badge_;
    bool enabled_ = true;
    std::weak_ptr<TabBar> bar_;
};

class TabBarDelegate {
public:
    virtual ~TabBarDelegate() = default;
    virtual void tabBarDidSelectItem(TabBar& bar, TabBarItem& item) { (void)bar, (void)item; }
};

class TabBar : public fnd::Subclass<TabBar, View> {
public:
    static const fnd::Class& class_info();  // "UITabBar"
    static constexpr float kHeight = 49;

    TabBar() : TabBar(Rect()) {}
    explicit TabBar(const Rect& frame);

    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<TabBarItem>> items, bool animated = false);
    TabBarItem* selectedItem() const { return selected_.lock().get(); }
    void setSelectedItem(TabBarItem* item);
    void setDelegate(std::weak_ptr<TabBarDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<TabBarDelegate> delegate() const { return delegate_.lock(); }
    // A tap on the item's button: selects it and tells the delegate.
    void itemTapped(size_t index);

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override { return Size{size.width, kHeight}; }

private:
    friend class TabBarItem;
    void rebuild();
    void refresh_buttons();
    std::vector<std::shared_ptr<TabBarItem>> items_;
    std::vector<std::shared_ptr<View>> buttons_;
    std::weak_ptr<TabBarItem> selected_;
    std::weak_ptr<TabBarDelegate> delegate_;
};

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(TabBarController& tbc, ViewController& vc) {
        (void)tbc, (void)vc;
        return true;
    }
    virtual void tabBarControllerDidSelectViewController(TabBarController& tbc, ViewController& vc) { (void)tbc, (void)vc; }
};

class TabBarController : public fnd::Subclass<TabBarController, ViewController>, public TabBarDelegate {
public:
    static const fnd::Class& class_info();  // "UITabBarController"
    static constexpr size_t kNoSelection = size_t(-1);

    TabBarController() = default;
    explicit TabBarController(const LayoutCoder& coder) : Subclass(coder) {}
    // Its bar an instance of bar_class (a TabBar or a class derived from it).
    explicit TabBarController(const fnd::Class& bar_class) : bar_class_(&bar_class) {}
    TabBarController(const LayoutCoder& coder, const fnd::Class& bar_class) : Subclass(coder), bar_class_(&bar_class) {}

    std::vector<std::shared_ptr<ViewController>> viewControllers() const { return childViewControllers(); }
    // The first becomes selected when none is (or the selected one left).
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    size_t selectedIndex() const;
    virtual void setSelectedIndex(size_t index);
    ViewController* selectedViewController() const { return selected_.lock().get(); }
    // Does nothing when the controller is not one of the tabs. A user's tab choice comes here too.
    virtual void setSelectedViewController(ViewController* controller);
    TabBar& tabBar();
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }

    void loadView() override;
    std::vector<ViewController*> appearanceChildren() const override;
    void tabBarDidSelectItem(TabBar& bar, TabBarItem& item) override;
    // Where the selected controller's view goes.
    Rect contentFrame();

private:
    void select(const std::shared_ptr<ViewController>& to);
    void layout();
    void sync_items();

    const fnd::Class* bar_class_ = nullptr;
    std::shared_ptr<TabBar> bar_;
    std::weak_ptr<ViewController> selected_;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
};

}  // namespace ui
