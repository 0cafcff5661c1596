/*
 * Runs a stack of view controllers shown between a navigation bar and a toolbar. The stack is the
 * controller's child list: a push, pop or replacement changes that list first, then rebuilds the
 * bar's items from it and the toolbar's from the new top, and last calls show(). That opens a
 * Transition, which finish_transition() closes at once or when the slide ends; a new stack change
 * closes a running one before it starts. Back taps come the other way: the bar asks its delegate,
 * and the controller pops its own stack and refuses the bar's pop.
 */
#include "host/ui/navigation.h"

#include <algorithm>
#include <cmath>

#include "host/foundation/run_loop.h"
#include "host/ui/application.h"
#include "host/ui/screen.h"
#include "host/ui/text.h"

namespace ui {
namespace {

const char* system_title(BarButtonSystemItem item) {
    switch (item) {
    case BarButtonSystemItem::done: return "Done";
    case BarButtonSystemItem::cancel: return "Cancel";
    case BarButtonSystemItem::edit: return "Edit";
    case BarButtonSystemItem::save: return "Save";
    case BarButtonSystemItem::add: return "+";
    case BarButtonSystemItem::flexible_space:
    case BarButtonSystemItem::fixed_space: return "";
    }
    return "";
}

// Used both to measure a title in fit() and to draw it, so the button's width matches its text.
const Font kBarButtonFont = Font::bold_system(12);
const Color kBarColor = Color::rgba255(72, 98, 134);

// A bar's button: 30 points high, 10 points either side of its title (or its own width).
class BarButton : public fnd::Subclass<BarButton, Button> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<BarButton, Button>("UINavigationButton");
        return cls;
    }
    using Subclass::Subclass;
    // A width above 0 wins over the measured title. The result is at least 30 wide: a title
    // measuring 8 asks for 28 and gets 30. The origin stays, so the bar has to lay out again if
    // neighbours should move.
    void fit(float width) {
        float w = width > 0 ? width : sizeWithFont(currentTitle().value_or(fnd::UString()), kBarButtonFont).width + 20;
        setFrame(Rect(frame().origin, Size{std::max(w, 30.f), 30}));
    }
};

std::shared_ptr<BarButton> make_bar_button(const fnd::UString& title, float width) {
    auto b = std::make_shared<BarButton>(Rect(0, 0, 50, 30), ButtonType::custom);
    b->setTitle(title, ControlStateNormal);
    b->setTitleColor(Color::white(), ControlStateNormal);
    b->setBackgroundColor(Color::rgba255(52, 75, 110));
    b->titleLabel().setFont(kBarButtonFont);
    // Comes after setTitle, because fit() measures the current title; the 50-point frame above is
    // a placeholder.
    b->fit(width);
    return b;
}

// Rounds y to a whole point: a view 30 high in a height of 44 lands at y 7.
void place_centred_y(View& v, float x, float height) {
    Rect f = v.frame();
    v.setFrame(Rect(x, std::round((height - f.size.height) / 2), f.size.width, f.size.height));
}

}  // namespace

// BarButtonItem

const fnd::Class& BarButtonItem::class_info() {
    static const fnd::Class cls = fnd::Class::make<BarButtonItem>("UIBarButtonItem", [](auto& ops) {
        // The button's target is the item itself, so sendAction() reads the target, action and
        // enabled state as they are at the tap, not as they were when the button was made.
        ops.def("barButtonTapped:", [](BarButtonItem& item) { item.sendAction(); });
    });
    return cls;
}

BarButtonItem::BarButtonItem(BarButtonSystemItem item, const fnd::Ref& target, std::string action)
    : title_(fnd::UString(system_title(item))), style_(item == BarButtonSystemItem::done ? BarButtonItemStyle::done : BarButtonItemStyle::bordered),
      system_(item), target_(target), action_(std::move(action)) {}

void BarButtonItem::setTitle(std::optional<fnd::UString> title) {
    title_ = std::move(title);
    sync_button();
}

void BarButtonItem::setCustomView(std::shared_ptr<View> view) {
    custom_view_ = std::move(view);
    if (button_ && button_->superview()) button_->superview()->setNeedsLayout();
}

void BarButtonItem::setEnabled(bool e) {
    enabled_ = e;
    sync_button();
}

// A custom view comes first, then nothing for a space, then a button made on first use and kept,
// so the bars can call this again during layout and get the same view. Making the button needs the
// item to be held by a shared_ptr.
std::shared_ptr<View> BarButtonItem::barView() {
    if (custom_view_) return custom_view_;
    if (isSpace()) return nullptr;
    if (!button_) {
        button_ = make_bar_button(title_.value_or(fnd::UString()), width_);
        button_->addTarget(shared_from_this(), "barButtonTapped:", ControlEventTouchUpInside);
        // Carries over the enabled state, which make_bar_button() does not take.
        sync_button();
    }
    return button_;
}

// True when something performed the action. A live target gets it directly; with none set, or one
// that has died, the application is asked to find a receiver. self keeps the item alive while the
// action runs, since that may replace the bar's items.
bool BarButtonItem::sendAction() {
    if (action_.empty() || !enabled_) return false;
    fnd::Ref self = shared_from_this();
    auto target = target_.lock();
    if (target) return target->perform(action_, fnd::Value(self)).implemented();
    return Application::shared().sendAction(action_, nullptr, self);
}

void BarButtonItem::sync_button() {
    // Nothing is lost without a button: barView() reads the title, width and enabled state when it
    // makes one.
    if (!button_) return;
    button_->setTitle(title_.value_or(fnd::UString()), ControlStateNormal);
    button_->setEnabled(enabled_);
    static_cast<BarButton&>(*button_).fit(width_);
    // The fitted width may have changed, which shifts the views beside it.
    if (auto sv = button_->superview()) sv->setNeedsLayout();
}

// NavigationItem

const fnd::Class& NavigationItem::class_info() {
    static const fnd::Class cls = fnd::Class::make<NavigationItem>("UINavigationItem");
    return cls;
}

// bar_ is set while the item is in a bar's list and cleared when it leaves, so a change to an item
// outside a bar redraws nothing.
void NavigationItem::changed() {
    if (auto bar = bar_.lock()) bar->refresh();
}

// NavigationBar

const fnd::Class& NavigationBar::class_info() {
    static const fnd::Class cls = fnd::Class::make<NavigationBar, View>("UINavigationBar", [](auto& ops) {
        ops.def("backButtonTapped:", [](NavigationBar& bar) { bar.backButtonTapped(); });
    });
    return cls;
}

NavigationBar::NavigationBar(const Rect& frame) : Subclass(frame) {
    setBackgroundColor(kBarColor);
    setAutoresizingMask(FlexibleWidth);
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool) {
    // The old items let go before the new ones are tied to the bar. In the other order an item
    // present in both lists would end up without its bar, and its later changes would not show.
    for (const auto& item : items_) item->bar_.reset();
    items_ = std::move(items);
    auto self = std::static_pointer_cast<NavigationBar>(shared_from_this());
    for (const auto& item : items_) item->bar_ = self;
    refresh();
}

void NavigationBar::pushNavigationItem(std::shared_ptr<NavigationItem> item, bool) {
    if (!item) return;
    item->bar_ = std::static_pointer_cast<NavigationBar>(shared_from_this());
    items_.push_back(std::move(item));
    refresh();
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItemAnimated(bool) {
    if (items_.empty()) return nullptr;
    auto item = items_.back();
    items_.pop_back();
    // Cut off before the refresh, so later changes to the popped item no longer redraw this bar.
    item->bar_.reset();
    refresh();
    return item;
}

// Takes the title of the back item's own back button, even an empty one, then the back item's
// title unless empty, then "Back". An item titled "Inbox" without a back button item gives
// "Inbox".
std::optional<fnd::UString> NavigationBar::backButtonTitle() const {
    NavigationItem* back = backItem();
    if (!back) return std::nullopt;
    if (back->backBarButtonItem() && back->backBarButtonItem()->title()) return back->backBarButtonItem()->title();
    if (back->title() && !back->title()->empty()) return back->title();
    return fnd::UString("Back");
}

void NavigationBar::backButtonTapped() {
    auto top = items_.empty() ? nullptr : items_.back();
    if (!top) return;
    auto d = delegate();
    // A delegate that answers false may already have changed the items itself, as
    // NavigationController does; popping here as well would take off two levels. top is a shared
    // copy, so the item outlives such a change during the call.
    if (!d || d->navigationBarShouldPopItem(*this, *top)) popNavigationItemAnimated(true);
}

// Rebuilds the bar from the top item alone. shown_ lists what the last refresh added, so subviews
// put in by others stay. A left button item takes the place of the back button.
void NavigationBar::refresh() {
    for (const auto& v : shown_) v->removeFromSuperview();
    shown_.clear();
    // Cleared before the early return: with no items left, layoutSubviews() must not place views
    // that have been removed.
    left_view_ = right_view_ = title_view_ = nullptr;
    back_button_ = nullptr;
    NavigationItem* top = topItem();
    if (!top) return;
    if (top->leftBarButtonItem()) {
        left_view_ = top->leftBarButtonItem()->barView();
    } else if (backItem() && !top->hidesBackButton()) {
        // The title can be dereferenced because backItem() was just found non-null, the one case
        // where it would be empty.
        auto b = make_bar_button(*backButtonTitle(), 0);
        b->setBackgroundColor(Color::rgba255(40, 60, 92));
        b->addTarget(shared_from_this(), "backButtonTapped:", ControlEventTouchUpInside);
        back_button_ = b;
        left_view_ = b;
    }
    if (top->rightBarButtonItem()) right_view_ = top->rightBarButtonItem()->barView();
    if (top->titleView()) {
        title_view_ = top->titleView();
    } else {
        // The label is made once and reused by later refreshes. Its first frame does not matter,
        // as layoutSubviews() measures the text.
        if (!title_label_) {
            title_label_ = std::make_shared<Label>(Rect(0, 0, 10, 30));
            title_label_->setFont(Font::bold_system(20));
            title_label_->setTextColor(Color::white());
            title_label_->setBackgroundColor(Color::clear());
            title_label_->setTextAlignment(TextAlignment::center);
            title_label_->setLineBreakMode(LineBreak::truncate_tail);
        }
        title_label_->setText(top->title());
        title_view_ = title_label_;
    }
    // The right view is added last, so it draws over the title should they overlap.
    for (const auto& v : {left_view_, title_view_, right_view_})
        if (v) addSubview(v), shown_.push_back(v);
    setNeedsLayout();
}

// Places the sides first, then fits the title between them. In a bar 320 wide with a left view of
// 60 and no right view, left_end is 70 and right_start 315. A title 200 wide would centre at x 60,
// under the left view's margin, so it is moved to 70.
void NavigationBar::layoutSubviews() {
    float w = bounds().size.width, h = bounds().size.height;
    float left_end = 5, right_start = w - 5;
    if (left_view_) {
        place_centred_y(*left_view_, 5, h);
        left_end = left_view_->frame().max_x() + 5;
    }
    if (right_view_) {
        place_centred_y(*right_view_, w - 5 - right_view_->frame().size.width, h);
        right_start = right_view_->frame().origin.x - 5;
    }
    if (!title_view_) return;
    Size size = title_view_->frame().size;
    // The bar's own label is measured anew on each pass; a title view from the item keeps its
    // size, except that its width is cut to the room left.
    if (title_view_ == title_label_)
        size = Size{std::ceil(sizeWithFont(title_label_->text(), title_label_->font()).width), 30};
    // Centred on the bar where the sides leave room, else between them.
    float room = std::max(0.f, right_start - left_end);
    size.width = std::min(size.width, room);
    // When the sides meet, right_start minus the width can fall below left_end; the max keeps the
    // bounds in order, without which clamp is undefined.
    float x = std::clamp(std::round((w - size.width) / 2), left_end, std::max(left_end, right_start - size.width));
    title_view_->setFrame(Rect(x, std::round((h - size.height) / 2), size.width, size.height));
}

// Toolbar

const fnd::Class& Toolbar::class_info() {
    static const fnd::Class cls = fnd::Class::make<Toolbar, View>("UIToolbar");
    return cls;
}

Toolbar::Toolbar(const Rect& frame) : Subclass(frame) {
    setBackgroundColor(kBarColor);
    // The flexible top margin keeps the toolbar at the bottom edge when its superview grows or
    // shrinks.
    setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    // Old views leave before the new ones are added, so the view of an item in both lists is added
    // again and stays.
    for (const auto& v : shown_) v->removeFromSuperview();
    shown_.clear();
    items_ = std::move(items);
    for (const auto& item : items_)
        if (auto v = item->barView()) addSubview(v), shown_.push_back(v);
    setNeedsLayout();
}

// The first pass sums the set widths and the gaps, the second places the views. For 320 points
// with a button of 50, a flexible space and another button of 50, used is 100 + 4 * 10 = 140 and
// the space gets 180. The buttons land at x 10 and 260, leaving 10 points at the right end.
void Toolbar::layoutSubviews() {
    constexpr float kGap = 10;
    float w = bounds().size.width, h = bounds().size.height;
    float used = 0;
    int flexible = 0;
    for (const auto& item : items_) {
        if (item->systemItem() == BarButtonSystemItem::flexible_space) ++flexible;
        else if (item->isSpace()) used += item->width();
        else if (auto v = item->barView()) used += v->frame().size.width;
    }
    used += kGap * float(items_.size() + 1);
    // Without flexible spaces there is nothing to divide by. When the items are too wide the share
    // is 0 and they run on past the right edge.
    float share = flexible ? std::max(0.f, w - used) / float(flexible) : 0;
    float x = kGap;
    for (const auto& item : items_) {
        if (item->systemItem() == BarButtonSystemItem::flexible_space) {
            x += share + kGap;
        } else if (item->isSpace()) {
            x += item->width() + kGap;
        } else if (auto v = item->barView()) {
            place_centred_y(*v, x, h);
            x += v->frame().size.width + kGap;
        }
    }
}

// NavigationController

const fnd::Class& NavigationController::class_info() {
    static const fnd::Class cls = fnd::Class::make<NavigationController, ViewController>("UINavigationController");
    return cls;
}

std::shared_ptr<NavigationController> NavigationController::withRoot(std::shared_ptr<ViewController> root) {
    auto nav = std::make_shared<NavigationController>();
    // A null root leaves the stack empty.
    if (root) nav->setViewControllers({std::move(root)});
    return nav;
}

ViewController* NavigationController::topViewController() const {
    const auto& stack = childViewControllers();
    return stack.empty() ? nullptr : stack.back().get();
}

// A controller presented by this one comes first, then one presented by the top page, then the
// page itself; null when the stack is empty and nothing is presented.
ViewController* NavigationController::visibleViewController() const {
    ViewController* top = topViewController();
    if (presentedViewController()) return presentedViewController();
    return top && top->presentedViewController() ? top->presentedViewController() : top;
}

// Makes the bar on first use, so even a call that just reads a setting creates it. If bar_class_
// makes something that is not a NavigationBar, the cast gives null and a plain bar is used.
NavigationBar& NavigationController::navigationBar() {
    if (!bar_) {
        if (bar_class_) bar_ = std::dynamic_pointer_cast<NavigationBar>(bar_class_->create());
        if (!bar_) bar_ = std::make_shared<NavigationBar>();
        bar_->setFrame(Rect(0, 0, Screen::main().bounds().size.width, NavigationBar::kHeight));
        bar_->setDelegate(std::static_pointer_cast<NavigationController>(shared_from_this()));
        // Needs bar_ in place, since it returns early without one. It brings in the stack built up
        // before the bar existed.
        sync_bar_items();
    }
    return *bar_;
}

Toolbar& NavigationController::toolbar() {
    if (!toolbar_) {
        toolbar_ = std::make_shared<Toolbar>(Rect(0, 0, Screen::main().bounds().size.width, Toolbar::kHeight));
        toolbar_->setHidden(toolbar_hidden_);
    }
    return *toolbar_;
}

void NavigationController::loadView() {
    // The container view keeps this closure and the controller keeps the view; a strong reference
    // here would close the circle and neither would be freed.
    auto self = std::weak_ptr<ViewController>(selfRef());
    auto v = std::make_shared<LayoutContainerView>(Screen::main().bounds(), [self] {
        if (auto c = self.lock()) static_cast<NavigationController&>(*c).layout();
    });
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setView(v);
    if (ViewController* top = topViewController()) {
        // contentFrame() measures view(), so this has to follow setView().
        top->view().setFrame(contentFrame());
        v->addSubview(top->viewRef());
    }
    // These two calls create the bars if they do not exist yet. Added after the page, both lie
    // over it, with the navigation bar topmost.
    toolbar();
    navigationBar();
    v->addSubview(toolbar_);
    v->addSubview(bar_);
}

// The area left for a page, in this view's coordinates. With a status bar inset of 20 it starts at
// 20 under a hidden bar and at 20 + kHeight under a visible one. A full-screen page in a 460-point
// view that begins 20 below the screen's top gets y -20 and, without a toolbar, height 480.
Rect NavigationController::contentFrame() {
    View& v = view();
    float w = v.bounds().size.width, h = v.bounds().size.height;
    ViewController* shown = topViewController();
    // A full-screen page under a hidden bar takes the whole screen: when this
    // view itself begins below the status bar (a modal stack kept under it),
    // the page reaches up over the status bar's band to the screen's top.
    float top = bar_hidden_ ? (shown && shown->wantsFullScreenLayout() ? -gapBelowScreenTop(v) : statusBarInset(v))
                            : statusBarInset(v) + NavigationBar::kHeight;
    float bottom = toolbar_hidden_ ? h : h - Toolbar::kHeight;
    // A view shorter than its bars gives height 0, not a negative one.
    return Rect(0, top, w, std::max(0.f, bottom - top));
}

void NavigationController::layout() {
    View& v = view();
    float w = v.bounds().size.width, h = v.bounds().size.height;
    float inset = statusBarInset(v);
    // A hidden bar rests just above the inset with its bottom edge on it, and a hidden toolbar
    // starts at the view's bottom edge, so a change of either flag has a place to slide from or
    // to.
    if (bar_) bar_->setFrame(Rect(0, bar_hidden_ ? inset - NavigationBar::kHeight : inset, w, NavigationBar::kHeight));
    if (toolbar_) toolbar_->setFrame(Rect(0, toolbar_hidden_ ? h : h - Toolbar::kHeight, w, Toolbar::kHeight));
    if (transition_) return;  // the slide places the views
    // A page that is not in this container is left alone, and one already in place is not set
    // again, so a pass that changes nothing does not touch it.
    if (ViewController* top = topViewController(); top && top->isViewLoaded() && top->view().superview().get() == &v)
        if (top->view().frame() != contentFrame()) top->view().setFrame(contentFrame());
}

// Pages lower in the stack are not on show, so just the top one is named.
std::vector<ViewController*> NavigationController::appearanceChildren() const {
    if (ViewController* top = topViewController()) return {top};
    return {};
}

void NavigationController::sync_bar_items() {
    // Skipping is harmless: navigationBar() calls this again once it has made the bar.
    if (!bar_) return;
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (const auto& c : childViewControllers())
        items.push_back(std::static_pointer_cast<NavigationItem>(c->navigationItem().shared_from_this()));
    bar_->setItems(std::move(items));
}

bool NavigationController::navigationBarShouldPopItem(NavigationBar&, NavigationItem&) {
    popViewControllerAnimated(true);
    return false;  // the pop set the bar's items
}

// A controller already in the stack is ignored, so no page appears in it twice.
void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller) return;
    const auto& stack = childViewControllers();
    if (std::find(stack.begin(), stack.end(), controller) != stack.end()) return;
    finish_transition();
    // Read while the old top is still the last child; after the next line that place belongs to
    // the new controller.
    std::shared_ptr<ViewController> from = stack.empty() ? nullptr : stack.back();
    addChildViewController(controller);
    controller->didMoveToParentViewController(this);
    sync_bar_items();
    refreshToolbar();
    show(std::move(from), std::move(controller), animated, true);
}

// The root stays: a stack of one returns null. With A, B, C it pops to B and returns C.
std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    const auto& stack = childViewControllers();
    if (stack.size() < 2) return nullptr;
    auto popped = popToViewController(stack[stack.size() - 2].get(), animated);
    return popped.empty() ? nullptr : popped.back();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* controller,
                                                                                         bool animated) {
    // A copy, because removing the popped controllers changes the child list while the iterators
    // into this one are still in use.
    auto stack = childViewControllers();
    auto it = std::find_if(stack.begin(), stack.end(), [&](const auto& c) { return c.get() == controller; });
    // Nothing is popped when the controller is not in the stack or is already on top.
    if (it == stack.end() || it + 1 == stack.end()) return {};
    finish_transition();
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack.end());
    for (const auto& c : popped) {
        c->willMoveToParentViewController(nullptr);
        c->removeFromParentViewController();
    }
    sync_bar_items();
    refreshToolbar();
    // From A, B, C, D back to B, both C and D are popped but just D slides away.
    show(popped.back(), *it, animated, false);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    const auto& stack = childViewControllers();
    if (stack.empty()) return {};
    return popToViewController(stack.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    finish_transition();
    auto old = childViewControllers();
    std::shared_ptr<ViewController> from = old.empty() ? nullptr : old.back();
    std::shared_ptr<ViewController> to = controllers.empty() ? nullptr : controllers.back();
    // Decides the slide's direction: going from A, B to A, C counts as a push because C is new,
    // while A, B to A slides back. If the top page stays the same, the bars are renewed and
    // nothing slides.
    bool forward = std::find(old.begin(), old.end(), to) == old.end();
    replaceChildren(std::move(controllers));
    sync_bar_items();
    refreshToolbar();
    if (from != to) show(from, to, animated, forward);
}

// Sends the begin calls, puts the new page in the container, then either finishes at once or
// starts the slide. Animation needs a container on show and a page at both ends; otherwise the
// change is immediate.
void NavigationController::show(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, bool animated,
                                bool forward) {
    if (!isViewLoaded()) return;  // the views come with the view
    View& container = view();
    bool shown = isAppearing();
    animated = animated && shown && from && to;
    auto t = std::make_unique<Transition>();
    t->serial = ++serial_;
    t->from = from;
    t->to = to;
    // Remembered for finish_transition(), so the end calls match the begin calls made here even if
    // the container appears or disappears during the slide.
    t->shown = shown;
    t->animated = animated;
    if (shown) {
        if (from) from->beginAppearanceTransition(false, animated);
        if (to) to->beginAppearanceTransition(true, animated);
        if (auto d = delegate(); d && to) d->navigationControllerWillShowViewController(*this, *to, animated);
    }
    Rect content = contentFrame();
    if (to) {
        View& tv = to->view();
        tv.setFrame(content);
        // A pushed page goes above the old one but below the toolbar and bar. A page returned to
        // goes beneath the old one, which then slides off it.
        if (forward || !from || !from->isViewLoaded() || from->view().superview().get() != &container) {
            if (toolbar_ && toolbar_->superview().get() == &container) container.insertSubviewBelowSubview(to->viewRef(), toolbar_.get());
            else container.addSubview(to->viewRef());
        } else {
            container.insertSubviewBelowSubview(to->viewRef(), &from->view());
        }
    }
    // The immediate path needs this too: finish_transition() is what removes the old page and
    // sends the end calls.
    transition_ = std::move(t);
    if (!animated) {
        finish_transition();
        return;
    }
    float w = content.size.width;
    View& tv = to->view();
    View& fv = from->view();
    Point tc = tv.center(), fc = fv.center();
    // With a width of 320 a pushed page starts 320 to the right while the old one leaves 320 to
    // the left; a pop mirrors both.
    tv.setCenter(Point{tc.x + (forward ? w : -w), tc.y});
    uint64_t serial = transition_->serial;
    std::weak_ptr<ViewController> weak = selfRef();
    // The first block refers to locals by reference and so relies on being run before this
    // function returns. The completion block holds copies: a weak pointer and the serial.
    View::animateWithDuration(kSlideDuration, 0, AnimationOptionCurveEaseInOut, [&] {
        tv.setCenter(tc);
        fv.setCenter(Point{fc.x + (forward ? -w : w), fc.y});
    }, [weak, serial](bool) {
        auto self = std::static_pointer_cast<NavigationController>(weak.lock());
        // If another push or pop cut this slide short, transition_ is empty or carries a newer
        // serial, and this late completion must not end the newer slide.
        if (self && self->transition_ && self->transition_->serial == serial) self->finish_transition();
    });
}

void NavigationController::finish_transition() {
    if (!transition_) return;
    // Taken out first, because removing the animations below may run their completion, which calls
    // back here; it then finds no transition and stops.
    std::unique_ptr<Transition> t = std::move(transition_);
    if (t->from && t->from->isViewLoaded() && t->from != t->to) {
        View& fv = t->from->view();
        fv.layer().removeAllAnimations();
        fv.removeFromSuperview();
        // The slide left the old page one width to the side; this puts it back for the next time
        // it is shown.
        fv.setFrame(contentFrame());
    }
    if (t->to && t->to->isViewLoaded()) {
        t->to->view().layer().removeAllAnimations();
        // Also catches up with bar or size changes during the slide, when layout() leaves the
        // pages alone.
        t->to->view().setFrame(contentFrame());
    }
    if (t->shown) {
        if (t->from) t->from->endAppearanceTransition();
        if (t->to) t->to->endAppearanceTransition();
        // Told last, with the page in its final frame and both end calls made.
        if (auto d = delegate(); d && t->to) d->navigationControllerDidShowViewController(*this, *t->to, t->animated);
    }
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    if (hidden == bar_hidden_) return;
    bar_hidden_ = hidden;
    // The bar itself is hidden once it is off screen, and shown before it slides in.
    if (!hidden) navigationBar().setHidden(false);
    relayoutForBars(animated);
    // Without animation or a window there is no slide to watch, so the bar is hidden at once.
    if (hidden && !(animated && isViewLoaded() && view().window())) navigationBar().setHidden(true);
    else if (hidden) {
        std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
        if (fnd::RunLoop* loop = fnd::RunLoop::main())
            loop->call_after(kBarHideDuration, [weak] {
                // The flag is checked again because the bar may have been asked back before the
                // delay ran out; hiding it then would undo that.
                if (auto self = weak.lock(); self && self->bar_hidden_) self->navigationBar().setHidden(true);
            }, this);
    }
}

void NavigationController::setToolbarHidden(bool hidden, bool animated) {
    if (hidden == toolbar_hidden_) return;
    toolbar_hidden_ = hidden;
    // Unlike the navigation bar, the toolbar is hidden or shown at once, before the animation, so
    // on hiding it is the page's growth that is seen.
    toolbar().setHidden(hidden);
    relayoutForBars(animated);
}

void NavigationController::relayoutForBars(bool animated) {
    if (!isViewLoaded()) return;
    auto apply = [this] {
        layout();
        // layout() leaves the page alone while a transition is open, so its frame is set here as
        // well.
        if (ViewController* top = topViewController(); top && top->isViewLoaded()) top->view().setFrame(contentFrame());
    };
    if (animated && view().window()) {
        View::animateWithDuration(kBarHideDuration, apply);
    } else {
        apply();
    }
}

// Reads the top page's items at the time of the call; an empty stack clears the toolbar. The
// toolbar is created here even while hidden, so its items are ready when it is shown.
void NavigationController::refreshToolbar() {
    ViewController* top = topViewController();
    toolbar().setItems(top ? top->toolbarItems() : std::vector<std::shared_ptr<BarButtonItem>>{});
}

}  // namespace ui
