// The kit's tab bar controller and tab bar.
//
// QNTabBarController keeps two image names per child controller (the
// unselected and the selected look). refreshView hands the controllers to
// the platform and lays over every tab button an image view covering the
// button's whole slot and, with a sample label, a label titled after the
// controller and styled after the sample label of its state. Selection
// through setSelectedViewController swaps images and label styles; a
// user's tab choice also fades the new tab's image view and the one faded
// last. The last faded and the last selected index are shared by every
// controller of the program.
// QNTabBar: drawn from the configured stretchable background at the
// configured height. Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/tab_bar.h"

class QNTabBarController : public fnd::Subclass<QNTabBarController, ui::TabBarController> {
public:
    static const fnd::Class& class_info();  // "QNTabBarController"

    // From a layout; the bar an instance of bar_class.
    QNTabBarController(const ui::LayoutCoder& coder, const fnd::Class& bar_class) : Subclass(coder, bar_class) {}

    // Appends the controller with its names and answers its index; a listed
    // one keeps its place, takes the names and answers its index.
    int addViewController(const std::shared_ptr<ui::ViewController>& controller, const std::string& imgUnselected,
                          const std::string& imgSelected);
    void removeViewController(const ui::ViewController* controller);
    // Nothing for a controller not in the list.
    void setViewController(const ui::ViewController* controller, const std::string& imgUnselected,
                           const std::string& imgSelected);
    void refreshView();
    // Null outside the image views.
    ui::ImageView* getItemView(int index) const;

    // Nothing before the first refresh or for a controller not in the list.
    void setSelectedViewController(ui::ViewController* controller) override;
    void setSelectedIndex(size_t index) override;
    void tabBarDidSelectItem(ui::TabBar& bar, ui::TabBarItem& item) override;
    void applyStyleOnLabel(ui::Label& label, bool selected) const;
    void viewWillAppear(bool animated) override;

    const std::shared_ptr<ui::Label>& sampleLabel() const { return sampleLabel_; }
    void setSampleLabel(std::shared_ptr<ui::Label> label) { sampleLabel_ = std::move(label); }
    const std::shared_ptr<ui::Label>& sampleLabelSelected() const { return sampleLabelSelected_; }
    void setSampleLabelSelected(std::shared_ptr<ui::Label> label) { sampleLabelSelected_ = std::move(label); }

    const std::vector<std::shared_ptr<ui::ViewController>>& controllers() const { return _marCtrls; }
    const std::vector<std::shared_ptr<ui::ImageView>>& customViews() const { return _marCustomViews; }
    const std::vector<std::shared_ptr<ui::Label>>& labels() const { return _marLabels; }

    // The two indexes every tab bar controller shares (0 at start).
    static size_t lastFadedIndex();
    static size_t lastSelectedIndex();
    static void setLastFadedIndex(size_t index);
    static void setLastSelectedIndex(size_t index);

private:
    int indexOf(const ui::ViewController* controller) const;
    // The tab's image view and label in the look of that state.
    void showTab(size_t index, bool selected);

    std::vector<std::shared_ptr<ui::ViewController>> _marCtrls;
    std::vector<std::string> _marUnselImages, _marSelImages;
    std::vector<std::shared_ptr<ui::ImageView>> _marCustomViews;
    std::vector<std::shared_ptr<ui::Label>> _marLabels;
    std::shared_ptr<ui::Label> sampleLabel_, sampleLabelSelected_;
};

class QNTabBar : public fnd::Subclass<QNTabBar, ui::TabBar> {
public:
    static const fnd::Class& class_info();  // "QNTabBar"
    QNTabBar();

    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) override;
    ui::Size sizeThatFits(ui::Size size) const override;
    const std::shared_ptr<ui::Image>& imgBK() const { return imgBK_; }

    // The first object of the layout "QNTabBar": a controller with a QNTabBar.
    static std::shared_ptr<QNTabBarController> createControllerForMe();

private:
    std::shared_ptr<ui::Image> imgBK_;
    std::shared_ptr<ui::Image> drawn_;  // imgBK stretched to the size last drawn
};

// The layout "QNTabBar": a QNTabBarController with a QNTabBar.
void qn_registerTabBarLayout();
