/*
 * Draws a row of tab buttons and swaps the selected controller's view above it. A tap goes from
 * button to bar to controller, which may ask its own delegate before select changes the views. Bar
 * and controller each hold their own weak selection, and the controller sets the bar's again after
 * each change or tap. Items point weakly back to their bar, so a changed item redraws the buttons.
 */
#include "host/ui/tab_bar.h"

#include <algorithm>
#include <cmath>

#include "host/ui/screen.h"
#include "host/ui/text.h"

namespace ui {
namespace {

const Color kSelectedTint = Color::rgba255(0, 150, 255);

// One tab's button. It keeps no reference to its item: show copies the item's state in, and must
// run again whenever the item or the selection changes.
class TabBarButton : public fnd::Subclass<TabBarButton, Control> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<TabBarButton, Control>("UITabBarButton");
        return cls;
    }
    explicit TabBarButton(const Rect& frame) : Subclass(frame) {}

    void show(const TabBarItem& item, bool selected) {
        // The image and label are made on the first show and reused after that; until then
        // layoutSubviews has nothing to place.
        if (!image_) {
            image_ = std::make_shared<ImageView>(Rect(0, 0, 30, 30));
            image_->setUserInteractionEnabled(false);
            addSubview(image_);
            label_ = std::make_shared<Label>(Rect());
            label_->setFont(Font::bold_system(10));
            label_->setTextAlignment(TextAlignment::center);
            label_->setBackgroundColor(Color::clear());
            addSubview(label_);
        }
        image_->setImage(item.image());
        label_->setText(item.title());
        label_->setTextColor(selected ? kSelectedTint : Color::white(0.6f));
        setBackgroundColor(selected ? std::optional<Color>(Color::white(1, 0.12f)) : std::nullopt);
        setSelected(selected);
        setEnabled(item.isEnabled());
        // Tests whether a badge value is present, not what it says. The badge view exists only
        // while there is one.
        if (item.badgeValue()) {
            if (!badge_) {
                badge_ = std::make_shared<BadgeView>(Rect());
                badge_->setBackgroundColor(Color::rgba(0.85f, 0, 0));
                badge_->label = std::make_shared<Label>(Rect());
                badge_->label->setFont(Font::bold_system(12));
                badge_->label->setTextColor(Color::white());
                badge_->label->setBackgroundColor(Color::clear());
                badge_->label->setTextAlignment(TextAlignment::center);
                badge_->addSubview(badge_->label);
                addSubview(badge_);
            }
            badge_->label->setText(fnd::UString(*item.badgeValue()));
        } else if (badge_) {
            badge_->removeFromSuperview();
            badge_ = nullptr;
        }
        // The badge's width follows its text, so new content needs a new layout.
        setNeedsLayout();
    }

    void layoutSubviews() override {
        float w = bounds().size.width, h = bounds().size.height;
        if (image_) image_->setFrame(Rect(std::round((w - 30) / 2), 3, 30, 30));
        if (label_) label_->setFrame(Rect(0, h - 14, w, 12));
        if (badge_) {
            // In a button 76 wide the image sits at x 23 and the badge at x 44, over the image's
            // right part. Text 11.2 wide gives a badge of 12 + 10 = 22; short text gets the
            // minimum of 18, which equals the height.
            float bw = std::max(18.f, std::ceil(sizeWithFont(badge_->label->text(), badge_->label->font()).width) + 10);
            badge_->setFrame(Rect(std::round(w / 2 + 6), 1, bw, 18));
            badge_->label->setFrame(Rect(0, 0, bw, 18));
        }
    }

private:
    class BadgeView : public fnd::Subclass<BadgeView, View> {
    public:
        static const fnd::Class& class_info() {
            static const fnd::Class cls = fnd::Class::make<BadgeView, View>("_UIBadgeView");
            return cls;
        }
        using Subclass::Subclass;
        std::shared_ptr<Label> label;
    };
    std::shared_ptr<ImageView> image_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<BadgeView> badge_;
};

}  // namespace

const fnd::Class& TabBarItem::class_info() {
    static const fnd::Class cls = fnd::Class::make<TabBarItem>("UITabBarItem");
    return cls;
}

namespace {
bool item_setters_enabled = true;
}  // namespace

TabBarItem::TabBarItem(std::optional<fnd::UString> title, std::shared_ptr<const Image> image, int tag) : tag_(tag) {
    // The tag is already set by the initialiser list, so only title and image are dropped. They
    // are not kept for later: switching the setters on again does not bring them back.
    if (!item_setters_enabled) return;
    title_ = std::move(title);
    image_ = std::move(image);
}

void TabBarItem::setTitleAndImageSettersEnabled(bool enabled) { item_setters_enabled = enabled; }
bool TabBarItem::titleAndImageSettersEnabled() { return item_setters_enabled; }

void TabBarItem::setTitle(std::optional<fnd::UString> t) {
    if (!item_setters_enabled) return;
    title_ = std::move(t);
    changed();
}

void TabBarItem::setImage(std::shared_ptr<const Image> i) {
    if (!item_setters_enabled) return;
    image_ = std::move(i);
    changed();
}

void TabBarItem::changed() {
    // An item outside a bar has nothing to refresh. Otherwise all the bar's buttons are shown
    // again, not just this item's.
    if (auto bar = bar_.lock()) bar->refresh_buttons();
}

const fnd::Class& TabBar::class_info() {
    static const fnd::Class cls = fnd::Class::make<TabBar, View>("UITabBar", [](auto& ops) {
        ops.def("tabButtonTapped:", [](TabBar& bar, const fnd::Value& sender) {
            auto button = sender.object_as<View>();
            // The button's position in buttons_ is the item's index, so both lists must keep the
            // same order. A sender that is not a current button is ignored.
            auto it = std::find(bar.buttons_.begin(), bar.buttons_.end(), button);
            if (it != bar.buttons_.end()) bar.itemTapped(size_t(it - bar.buttons_.begin()));
        });
    });
    return cls;
}

TabBar::TabBar(const Rect& frame) : Subclass(frame) {
    setBackgroundColor(Color::white(0.1f));
    setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items, bool) {
    // Old items are unlinked before new ones are linked, so an item in both lists ends up pointing
    // at this bar.
    for (const auto& i : items_) i->bar_.reset();
    items_ = std::move(items);
    auto self = std::static_pointer_cast<TabBar>(shared_from_this());
    for (const auto& i : items_) i->bar_ = self;
    // The selection survives when its item is still in the new list. This is settled before
    // rebuild, which reads it to highlight a button.
    if (auto sel = selected_.lock(); sel && std::find(items_.begin(), items_.end(), sel) == items_.end()) selected_.reset();
    rebuild();
}

void TabBar::setSelectedItem(TabBarItem* item) {
    // Null or an item from elsewhere clears the selection. The delegate is not told; only
    // itemTapped does that.
    auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& i) { return i.get() == item; });
    selected_ = it == items_.end() ? std::weak_ptr<TabBarItem>() : std::weak_ptr<TabBarItem>(*it);
    refresh_buttons();
}

void TabBar::itemTapped(size_t index) {
    if (index >= items_.size() || !items_[index]->isEnabled()) return;
    // A shared copy keeps the item alive even if the delegate replaces the bar's items. Tapping
    // the item already selected tells the delegate again.
    auto item = items_[index];
    setSelectedItem(item.get());
    if (auto d = delegate()) d->tabBarDidSelectItem(*this, *item);
}

void TabBar::rebuild() {
    for (const auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    for (size_t k = 0; k < items_.size(); ++k) {
        auto b = std::make_shared<TabBarButton>(Rect());
        b->addTarget(shared_from_this(), "tabButtonTapped:", ControlEventTouchUpInside);
        addSubview(b);
        buttons_.push_back(b);
    }
    refresh_buttons();
    setNeedsLayout();
}

void TabBar::refresh_buttons() {
    TabBarItem* sel = selectedItem();
    for (size_t k = 0; k < buttons_.size() && k < items_.size(); ++k)
        static_cast<TabBarButton&>(*buttons_[k]).show(*items_[k], items_[k].get() == sel);
}

void TabBar::layoutSubviews() {
    if (buttons_.empty()) return;
    // The early return above keeps this from dividing by zero. Rounding the slot edges, not the
    // widths, leaves no drift: three items in 320 give edges 0, 107, 213 and 320, so the buttons
    // are 103, 102 and 103 wide with gaps of 4.
    float slot = bounds().size.width / float(buttons_.size());
    for (size_t k = 0; k < buttons_.size(); ++k)
        buttons_[k]->setFrame(Rect(std::round(slot * float(k)) + 2, 1, std::round(slot * float(k + 1)) - std::round(slot * float(k)) - 4, kHeight - 1));
}

// TabBarController

const fnd::Class& TabBarController::class_info() {
    static const fnd::Class cls = fnd::Class::make<TabBarController, ViewController>("UITabBarController");
    return cls;
}

TabBar& TabBarController::tabBar() {
    if (!bar_) {
        Rect s = Screen::main().bounds();
        // If the class makes something that is not a TabBar, the cast gives null and the plain bar
        // below is used.
        if (bar_class_) bar_ = std::dynamic_pointer_cast<TabBar>(bar_class_->create());
        if (!bar_) bar_ = std::make_shared<TabBar>();
        bar_->setFrame(Rect(0, s.size.height - TabBar::kHeight, s.size.width, TabBar::kHeight));
        bar_->setDelegate(std::static_pointer_cast<TabBarController>(shared_from_this()));
        // Must follow the assignment of bar_, since sync_items does nothing without a bar.
        sync_items();
    }
    return *bar_;
}

void TabBarController::sync_items() {
    if (!bar_) return;
    std::vector<std::shared_ptr<TabBarItem>> items;
    for (const auto& c : childViewControllers())
        items.push_back(std::static_pointer_cast<TabBarItem>(c->tabBarItem().shared_from_this()));
    bar_->setItems(std::move(items));
    if (auto sel = selected_.lock()) bar_->setSelectedItem(&sel->tabBarItem());
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    auto selected = selected_.lock();
    // Worked out before the list is moved into replaceChildren, after which it can no longer be
    // searched.
    bool keeps = selected && std::find(controllers.begin(), controllers.end(), selected) != controllers.end();
    replaceChildren(std::move(controllers));
    sync_items();
    const auto& tabs = childViewControllers();
    if (!keeps) {
        if (selected && selected->isViewLoaded()) selected->view().removeFromSuperview();
        // Cleared first so that select sees no previous controller and goes through with the first
        // tab. With an empty list nothing stays selected.
        selected_.reset();
        if (!tabs.empty()) select(tabs.front());
    }
}

size_t TabBarController::selectedIndex() const {
    auto sel = selected_.lock();
    const auto& tabs = childViewControllers();
    auto it = std::find(tabs.begin(), tabs.end(), sel);
    return it == tabs.end() ? kNoSelection : size_t(it - tabs.begin());
}

void TabBarController::setSelectedIndex(size_t index) {
    const auto& tabs = childViewControllers();
    // An index out of range, kNoSelection included, leaves the selection as it is.
    if (index < tabs.size()) select(tabs[index]);
}

void TabBarController::setSelectedViewController(ViewController* controller) {
    const auto& tabs = childViewControllers();
    auto it = std::find_if(tabs.begin(), tabs.end(), [&](const auto& c) { return c.get() == controller; });
    if (it != tabs.end()) select(*it);
}

// Does the actual switch for every way of selecting. The bar is updated even when the controller
// stays the same. Before the container view is loaded only the choice is recorded, and loadView
// puts the view in later.
void TabBarController::select(const std::shared_ptr<ViewController>& to) {
    auto from = selected_.lock();
    if (bar_) bar_->setSelectedItem(&to->tabBarItem());
    if (from == to) return;
    selected_ = to;
    if (!isViewLoaded()) return;
    // Read once, so that each begin call below gets its matching end call. The begin calls come
    // before the views are swapped, the end calls after.
    bool shown = isAppearing();
    if (shown) {
        if (from) from->beginAppearanceTransition(false, false);
        to->beginAppearanceTransition(true, false);
    }
    if (from && from->isViewLoaded()) from->view().removeFromSuperview();
    to->view().setFrame(contentFrame());
    // Below the bar, so the bar stays on top where the two might overlap.
    view().insertSubviewBelowSubview(to->viewRef(), bar_.get());
    if (shown) {
        if (from) from->endAppearanceTransition();
        to->endAppearanceTransition();
    }
}

// By now the bar has already highlighted the tapped item. If tab 0 is selected, tab 2 is tapped
// and the delegate refuses, the selection stays at 0 and the last bar update moves the highlight
// back.
void TabBarController::tabBarDidSelectItem(TabBar&, TabBarItem& item) {
    const auto& tabs = childViewControllers();
    auto it = std::find_if(tabs.begin(), tabs.end(), [&](const auto& c) { return &c->tabBarItem() == &item; });
    if (it == tabs.end()) return;
    // Holds the controller through the delegate calls, which may change the tabs.
    std::shared_ptr<ViewController> chosen = *it;
    auto d = delegate();
    bool allowed = !d || d->tabBarControllerShouldSelectViewController(*this, *chosen);
    if (allowed) setSelectedViewController(chosen.get());
    // The bar shows what is selected now, whatever the choice led to.
    auto sel = selected_.lock();
    if (bar_) bar_->setSelectedItem(sel ? &sel->tabBarItem() : nullptr);
    if (allowed && d) d->tabBarControllerDidSelectViewController(*this, *chosen);
}

void TabBarController::loadView() {
    // The container view's callback holds the controller weakly, since the controller owns that
    // view and a strong reference would form a cycle.
    auto self = std::weak_ptr<ViewController>(selfRef());
    auto v = std::make_shared<LayoutContainerView>(Screen::main().bounds(), [self] {
        if (auto c = self.lock()) static_cast<TabBarController&>(*c).layout();
    });
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // Set before anything below asks for view(): contentFrame reads its bounds. The bar is added
    // before the selected view, which is inserted relative to it.
    setView(v);
    tabBar();
    v->addSubview(bar_);
    if (auto sel = selected_.lock()) {
        sel->view().setFrame(contentFrame());
        v->insertSubviewBelowSubview(sel->viewRef(), bar_.get());
    }
}

Rect TabBarController::contentFrame() {
    Rect b = view().bounds();
    // At a height of 480 the content gets 431 and the bar the last 49. A container shorter than
    // the bar gives height 0, not a negative one.
    return Rect(0, 0, b.size.width, std::max(0.f, b.size.height - TabBar::kHeight));
}

void TabBarController::layout() {
    Rect b = view().bounds();
    if (bar_) bar_->setFrame(Rect(0, b.size.height - TabBar::kHeight, b.size.width, TabBar::kHeight));
    // Resizes the selected view only while it sits directly in this container; one moved to
    // another parent keeps its frame.
    if (auto sel = selected_.lock(); sel && sel->isViewLoaded() && sel->view().superview().get() == &view())
        if (sel->view().frame() != contentFrame()) sel->view().setFrame(contentFrame());
}

std::vector<ViewController*> TabBarController::appearanceChildren() const {
    // Only the selected controller is listed, as the other tabs' views are not in the container.
    if (auto sel = selected_.lock()) return {sel.get()};
    return {};
}

}  // namespace ui
