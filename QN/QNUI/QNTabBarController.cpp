/*
 * Puts picture and label overlays on the platform tab bar's buttons, and draws the bar itself from
 * a configured background image. Controllers are collected first with their image names;
 * refreshView then hands them to the platform and builds one overlay per button, so later
 * additions or removals show after another refreshView. Selecting a tab swaps the pictures of the
 * new and the previously selected tab, while a tap on the bar adds a fade to the tapped tab and
 * the last faded one. The controller lists and the overlay lists are matched by index, and the two
 * remembered indices are shared by all controllers.
 */
#include "QN/QNUI/QNTabBarController.h"

#include <algorithm>

#include "QN/QNFramework.h"
#include "QN/QNFrameworkConfig.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/ui/graphics.h"
#include "host/ui/kinds.h"
#include "host/ui/navigation.h"

namespace {

constexpr const char* kLayoutName = "QNTabBar";
constexpr const char* kFadeKey = "FadeAnimation";

// Shared by every tab bar controller of the program.
size_t last_faded_index = 0;
size_t last_selected_index = 0;

// An empty name gives a null image without a lookup, so a tab or the bar can go without a picture.
std::shared_ptr<ui::Image> named(const std::string& name) {
    return name.empty() ? nullptr : ui::Image::imageNamed(name);
}

bool has_text(const std::optional<fnd::UString>& text) { return text && !text->utf8().empty(); }

// The controller's title, else the root's of a navigation controller; none otherwise.
std::optional<fnd::UString> tab_title(ui::ViewController& controller) {
    // A title that is set but empty counts as none, so a navigation controller still falls through
    // to its root's title.
    if (has_text(controller.title())) return controller.title();
    if (auto nav = dynamic_cast<ui::NavigationController*>(&controller); nav && !nav->viewControllers().empty())
        return nav->viewControllers().front()->title();
    return std::nullopt;
}

}  // namespace

// QNTabBarController

const fnd::Class& QNTabBarController::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNTabBarController, ui::TabBarController>("QNTabBarController");
    return cls;
}

size_t QNTabBarController::lastFadedIndex() { return last_faded_index; }
size_t QNTabBarController::lastSelectedIndex() { return last_selected_index; }
void QNTabBarController::setLastFadedIndex(size_t index) { last_faded_index = index; }
void QNTabBarController::setLastSelectedIndex(size_t index) { last_selected_index = index; }

int QNTabBarController::indexOf(const ui::ViewController* controller) const {
    auto it = std::find_if(_marCtrls.begin(), _marCtrls.end(), [&](const auto& c) { return c.get() == controller; });
    return it == _marCtrls.end() ? -1 : int(it - _marCtrls.begin());
}

// Adding a controller that is already listed keeps its position, replaces its two image names and
// answers the existing index. A new one goes to the end of all three lists, which must stay the
// same length because one index reads them all.
int QNTabBarController::addViewController(const std::shared_ptr<ui::ViewController>& controller,
                                          const std::string& imgUnselected, const std::string& imgSelected) {
    if (int i = indexOf(controller.get()); i >= 0) {
        setViewController(controller.get(), imgUnselected, imgSelected);
        return i;
    }
    _marCtrls.push_back(controller);
    _marUnselImages.push_back(imgUnselected);
    _marSelImages.push_back(imgSelected);
    return int(_marCtrls.size()) - 1;
}

// Later controllers move down by one, so indices handed out by addViewController for them no
// longer hold. An unlisted controller is ignored.
void QNTabBarController::removeViewController(const ui::ViewController* controller) {
    int i = indexOf(controller);
    if (i < 0) return;
    _marCtrls.erase(_marCtrls.begin() + i);
    _marUnselImages.erase(_marUnselImages.begin() + i);
    _marSelImages.erase(_marSelImages.begin() + i);
}

void QNTabBarController::setViewController(const ui::ViewController* controller, const std::string& imgUnselected,
                                           const std::string& imgSelected) {
    int i = indexOf(controller);
    if (i < 0) return;
    _marUnselImages[size_t(i)] = imgUnselected;
    _marSelImages[size_t(i)] = imgSelected;
}

void QNTabBarController::refreshView() {
    setViewControllers(_marCtrls, false);
    // The buttons hold the overlays as subviews too, so clearing the lists alone would leave old
    // pictures under the new ones.
    for (const auto& v : _marCustomViews) v->removeFromSuperview();
    for (const auto& l : _marLabels) l->removeFromSuperview();
    _marCustomViews.clear();
    _marLabels.clear();
    // Also keeps the width division below from dividing by zero.
    if (_marCtrls.empty()) return;

    ui::TabBar& bar = tabBar();
    bar.layoutIfNeeded();  // the buttons take their places
    // Whole points per tab, the fraction dropped: a bar 320 wide with 3 tabs gives 106.
    const float W = float(int(bar.frame().size.width / float(_marCtrls.size())));
    const float B = float(int(bar.frame().size.height));
    ui::ViewController* selected = selectedViewController();
    size_t k = 0;
    for (const auto& button : bar.subviews()) {
        // The bar may hold other subviews, such as its background; k advances on tab buttons
        // alone, so it stays in step with the controllers.
        if (!ui::isMemberOfClassNamed(*button, "UITabBarButton")) continue;
        if (k >= _marCtrls.size()) break;
        ui::Rect b = button->bounds();
        // The picture is centred across the button and shares its bottom edge, spilling over the
        // top when the bar is taller. With W 106, B 49 and a button of 102 x 48 at the origin, it
        // starts at (-2, -1).
        auto image_view = std::make_shared<ui::ImageView>(
            ui::Rect(b.origin.x - (W - b.size.width) / 2, b.origin.y - (B - b.size.height), W, B));
        _marCustomViews.push_back(image_view);
        // With no selection yet, the first tab is drawn as the selected one.
        bool is_selected = selected ? _marCtrls[k].get() == selected : k == 0;
        image_view->setImage(named(is_selected ? _marSelImages[k] : _marUnselImages[k]));
        button->addSubview(image_view);
        if (sampleLabel_) {
            auto label = std::make_shared<ui::Label>(ui::Rect());
            label->setBackgroundColor(ui::Color::clear());
            label->setTextAlignment(ui::TextAlignment::center);
            label->setText(tab_title(*_marCtrls[k]));
            applyStyleOnLabel(*label, is_selected);
            _marLabels.push_back(label);
            button->addSubview(label);
        }
        ++k;
    }
}

ui::ImageView* QNTabBarController::getItemView(int index) const {
    if (index < 0 || size_t(index) >= _marCustomViews.size()) return nullptr;
    return _marCustomViews[size_t(index)].get();
}

// An index without an overlay is ignored. This matters for the shared last selected index, which
// may come from a controller with more tabs.
void QNTabBarController::showTab(size_t index, bool selected) {
    if (index >= _marCustomViews.size()) return;
    _marCustomViews[index]->setImage(named(selected ? _marSelImages[index] : _marUnselImages[index]));
    if (sampleLabel_ && index < _marLabels.size()) applyStyleOnLabel(*_marLabels[index], selected);
}

// Does nothing for an unlisted controller or before refreshView has built the overlays; the
// platform's selection is then left alone as well.
void QNTabBarController::setSelectedViewController(ui::ViewController* controller) {
    int found = indexOf(controller);
    if (found < 0 || _marCustomViews.empty()) return;
    size_t i = size_t(found);
    showTab(i, true);
    // Skipped when the same tab is selected again, since it would undo the selected picture just
    // set.
    if (last_selected_index != i) showTab(last_selected_index, false);
    last_selected_index = i;
    ui::TabBarController::setSelectedViewController(controller);
}

// Goes through setSelectedViewController so that the pictures change too; an index past the end is
// ignored.
void QNTabBarController::setSelectedIndex(size_t index) {
    if (index < _marCtrls.size()) setSelectedViewController(_marCtrls[index].get());
}

void QNTabBarController::tabBarDidSelectItem(ui::TabBar& bar, ui::TabBarItem& item) {
    ui::TabBarController::tabBarDidSelectItem(bar, item);
    const auto& items = bar.items();
    // The item's position in the bar is taken as the overlay's index; an item that is not found,
    // or has no overlay, gets no fade.
    auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.get() == &item; });
    size_t j = size_t(it - items.begin());
    if (it == items.end() || j >= _marCustomViews.size()) return;
    qn_applyFadeAnimationWithKey(_marCustomViews[j].get(), kFadeKey);
    if (last_faded_index < _marCustomViews.size())
        qn_applyFadeAnimationWithKey(_marCustomViews[last_faded_index].get(), kFadeKey);
    last_faded_index = j;
}

// Copies frame, text colour and font from a sample label. The selected sample is optional and
// falls back to the plain one, but without the plain sample there is no styling at all.
void QNTabBarController::applyStyleOnLabel(ui::Label& label, bool selected) const {
    if (!sampleLabel_) return;
    const ui::Label& sample = selected && sampleLabelSelected_ ? *sampleLabelSelected_ : *sampleLabel_;
    label.setFrame(sample.frame());
    label.setTextColor(sample.textColor());
    label.setFont(sample.font());
}

void QNTabBarController::viewWillAppear(bool animated) {
    ui::TabBarController::viewWillAppear(animated);
    const auto tabs = viewControllers();
    ui::ViewController* selected = selectedViewController();
    // With fewer than two tabs there is no other tab to switch to.
    if (tabs.size() < 2 || !selected) return;
    // The platform redraws its selection: away to another tab and back, past the kit's own step.
    ui::ViewController* other = tabs.back().get() == selected ? tabs.front().get() : tabs.back().get();
    // The qualified calls bypass this class's override, so the pictures and the last selected
    // index stay as they are during the round trip. With three tabs and the third selected, it
    // goes to the first and back.
    ui::TabBarController::setSelectedViewController(other);
    ui::TabBarController::setSelectedViewController(selected);
}

// QNTabBar

const fnd::Class& QNTabBar::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNTabBar, ui::TabBar>("QNTabBar");
    return cls;
}

QNTabBar::QNTabBar() {
    _tagSQNValueConfig v = QNFramework::getConfig()->QNVC();
    // Without a configured image imgBK_ stays null, and drawRect leaves the drawing to the
    // platform.
    if (std::shared_ptr<ui::Image> image = named(QNFramework::getConfig()->imgTabBarBK))
        imgBK_ = image->stretchableImageWithLeftCapWidth(int(v.fTabBarBKLeftCap), int(v.fTabBarBKTopCap));
}

void QNTabBar::drawRect(ui::GraphicsContext& context, const ui::Rect& rect) {
    if (!imgBK_) return ui::TabBar::drawRect(context, rect);
    // The stretched background is kept between draws and made again when the size asked for
    // changes.
    if (!drawn_ || drawn_->size() != rect.size) drawn_ = qn_stretchableImageAtSize(imgBK_.get(), rect.size);
    context.save_state();
    // Turns the vertical axis over for the bitmap: y becomes height - y, so at a height of 49 the
    // point 0 lands on 49 and 49 on 0. The translation must come before the scale, and restoring
    // the state keeps the flip from later drawing.
    context.translate(0, QNFramework::getConfig()->QNVC().fTabBarDefHeight);
    context.scale(1, -1);
    if (drawn_) context.draw_bitmap(*drawn_, rect);
    context.restore_state();
}

// The proposed size is ignored: the width stays as it is and the height comes from the
// configuration.
ui::Size QNTabBar::sizeThatFits(ui::Size) const {
    return ui::Size{frame().size.width, QNFramework::getConfig()->QNVC().fTabBarDefHeight};
}

std::shared_ptr<QNTabBarController> QNTabBar::createControllerForMe() {
    // Loads by the name that qn_registerTabBarLayout registers. The controller must be the first
    // top-level object; an absent or empty layout, or a first object of another class, gives null.
    std::optional<std::vector<fnd::Ref>> objects = ui::loadLayout(kLayoutName, nullptr);
    if (!objects || objects->empty()) return nullptr;
    return std::dynamic_pointer_cast<QNTabBarController>(objects->front());
}

void qn_registerTabBarLayout() {
    ui::registerLayout(kLayoutName, [](ui::LayoutLoader& loader) {
        loader.addTopLevel(loader.make<QNTabBarController>(QNTabBar::class_info()));
    });
}
