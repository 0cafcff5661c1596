/*
 * Stacks screens in a navigation controller that locks itself during animated transitions, and
 * builds the bar and the buttons that go with it. A push or pop passes the lock check, goes to the
 * base class, and then the left item and the title hot-spot are brought into line with the new top
 * screen. The lock is bIsAnimating, which the show events set and clear, so it works while the
 * controller is its own platform delegate. Button factories run in a fixed order: font, title and
 * icon first, then the action, then the width, because the width is measured from what the button
 * already holds. The layout has to be registered before a controller can be made from it.
 */
#include "QN/QNUI/QNNavigationController.h"

#include <algorithm>
#include <cstdlib>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNFrameworkConfig.h"
#include "QN/QNUI/QNUIValues.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIScrollView+QNUI.h"
#include "host/ui/control.h"
#include "host/ui/device.h"
#include "host/ui/graphics.h"
#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/screen.h"
#include "host/ui/scroll_view.h"
#include "host/ui/text.h"

namespace {

// The title selector serves twice: it is the hot-spot's action on the navigation controller, and
// the operation offered to the top screen. The string in class_info has to stay equal to it, or
// the tap no longer finds its method.
constexpr const char* kLayoutName = "QNNavigationBar";
constexpr const char* kTitleTapped = "onNaviTitleViewTapped:";
constexpr const char* kWillPop = "controller:willPopFromNavigationController:";

_tagSQNValueConfig values() { return QNFramework::getConfig()->QNVC(); }

// An empty name means "no image configured" and gives null without a lookup, so callers can pass
// configuration strings straight through.
std::shared_ptr<ui::Image> named(const std::string& name) {
    return name.empty() ? nullptr : ui::Image::imageNamed(name);
}

// The caps are cut to whole points, so a configured 12.7 stretches with a cap of 12.
std::shared_ptr<ui::Image> stretchable(const std::string& name, float left_cap, float top_cap) {
    std::shared_ptr<ui::Image> image = named(name);
    return image ? image->stretchableImageWithLeftCapWidth(int(left_cap), int(top_cap)) : nullptr;
}

bool is_empty(const std::optional<fnd::UString>& title) { return !title || title->utf8().empty(); }

// Null for a null item and for one whose custom view is not itself a button, such as the container
// from createImgButtonForMe. The retitling and width functions rely on this to leave those items
// alone.
ui::Button* button_of(ui::BarButtonItem* item) {
    return item ? dynamic_cast<ui::Button*>(item->customView().get()) : nullptr;
}

// A kit bar button of 50 points by the configured height: font, title and
// its colour, the normal and highlighted backgrounds stretched with the caps.
std::shared_ptr<ui::Button> make_bar_button(const fnd::UString& title, const std::string& normal,
                                            const std::string& down, float left_cap, float top_cap) {
    std::shared_ptr<QNFrameworkConfig> config = QNFramework::getConfig();
    // The width of 50 is provisional; the factories fit it to the title once the item exists.
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 50, config->QNVC().fNaviBtnDefHeight));
    // The font has to be on the label before any width is fitted, since the measurement reads it
    // from there. Without a configured font or colour the button keeps its defaults.
    if (config->fontNaviButton) button->titleLabel().setFont(qn_uiValue(*config->fontNaviButton));
    button->setTitle(title, ui::ControlStateNormal);
    if (config->clrNaviBtnText) button->setTitleColor(qn_uiValue(*config->clrNaviBtnText), ui::ControlStateNormal);
    button->setBackgroundImage(stretchable(normal, left_cap, top_cap), ui::ControlStateNormal);
    button->setBackgroundImage(stretchable(down, left_cap, top_cap), ui::ControlStateHighlighted);
    return button;
}

float text_width(const std::optional<fnd::UString>& text, const ui::Font& font) {
    return text ? ui::sizeWithFont(*text, font).width : 0;
}

void set_width(ui::View& view, float w) {
    ui::Rect f = view.frame();
    f.size.width = w;
    view.setFrame(f);
}

// Sends the operation to the controller when it answers it.
void tell_controller(ui::ViewController* controller, const char* selector, const fnd::Value& argument) {
    // Screens take part by answering the selector, so one that does not is skipped rather than
    // called.
    if (controller && controller->responds_to(selector)) controller->perform(selector, argument);
}

}  // namespace

// QNNavigationController

const fnd::Class& QNNavigationController::class_info() {
    // Built on the first call and shared afterwards. The names given here are what target-actions
    // are sent by, so "backBtnPressed:" has to match the string in createBackButton.
    static const fnd::Class cls =
        fnd::Class::make<QNNavigationController, ui::NavigationController>("QNNavigationController", [](auto& ops) {
            ops.def("onNaviTitleViewTapped:", [](QNNavigationController& nav) { nav.onNaviTitleViewTapped(); });
            ops.def("backBtnPressed:", [](QNNavigationController& nav) { nav.backBtnPressed(); });
        });
    return cls;
}

// fakeTitleView_ stays null on this path, which turns updateFakeTitleView into a no-op.
QNNavigationController::QNNavigationController() : Subclass(QNNavigationBar::class_info()) {}

// The hot-spot has no size and no target yet. The target needs shared_from_this(), which cannot be
// used inside a constructor, so becomeOwnDelegate attaches it later.
QNNavigationController::QNNavigationController(const ui::LayoutCoder& coder, const fnd::Class& bar_class)
    : Subclass(coder, bar_class), fakeTitleView_(std::make_shared<ui::Button>(ui::Rect())) {}

// Call it once a shared_ptr owns the controller, because shared_from_this() fails before that. The
// platform delegate is passed as a weak pointer, so the controller does not keep itself alive
// through it.
void QNNavigationController::becomeOwnDelegate() {
    auto self = std::static_pointer_cast<QNNavigationController>(shared_from_this());
    if (fakeTitleView_) fakeTitleView_->addTarget(self, kTitleTapped, ui::ControlEventTouchDown);
    bIsAnimating = false;
    ui::NavigationController::setDelegate(std::weak_ptr<ui::NavigationControllerDelegate>(self));
}

// The given delegate is held weakly, so its owner must keep it alive. This controller stays
// between it and the platform in order to see the show events. Null removes the platform delegate
// too, and those events then stop updating bIsAnimating; setInternalDelegate(nullptr) leaves the
// platform side as it is.
void QNNavigationController::setDelegate(const std::shared_ptr<QNNavigationControllerDelegate>& d) {
    internal_ = d;
    if (d) ui::NavigationController::setDelegate(
        std::weak_ptr<ui::NavigationControllerDelegate>(std::static_pointer_cast<QNNavigationController>(shared_from_this())));
    else ui::NavigationController::setDelegate({});
}

void QNNavigationController::navigationControllerWillShowViewController(ui::NavigationController& nav,
                                                                       ui::ViewController& vc, bool animated) {
    // The lock is set before the delegate hears of the transition, so a push or pop made from its
    // callback is already refused when the show is animated. An unanimated show leaves the flag as
    // it was.
    if (animated) bIsAnimating = true;
    if (auto d = internal_.lock()) d->navigationControllerWillShowViewController(nav, vc, animated);
}

void QNNavigationController::navigationControllerDidShowViewController(ui::NavigationController& nav,
                                                                      ui::ViewController& vc, bool animated) {
    // The lock is released before the delegate is told, so the delegate may push or pop from this
    // callback.
    bIsAnimating = false;
    if (auto d = internal_.lock()) d->navigationControllerDidShowViewController(nav, vc, animated);
}

std::shared_ptr<ui::BarButtonItem> QNNavigationController::createBackButton(const fnd::UString& title) {
    return QNNavigationBar::createBackButtonForMe(title, shared_from_this(), "backBtnPressed:");
}

void QNNavigationController::setBackButtonTitle(const fnd::UString& title, ui::BarButtonItem* item) {
    QNNavigationBar::setBackButtonTitle(title, item);
}

// Reads the bar's back item, so it gives the previous screen's title only after the new screen is
// on the stack; pushViewController calls it in that order.
fnd::UString QNNavigationController::backTitle() {
    ui::NavigationItem* back = navigationBar().backItem();
    if (!back || is_empty(back->title())) return fnd::UString("返回");
    return *back->title();
}

void QNNavigationController::pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) {
    // A refused push is dropped, not queued: a second tap during an animated transition has no
    // effect.
    if (bIsAnimating || !controller) return;
    // A controller still in another stack makes that stack pop first, unanimated. If that stack is
    // also a QNNavigationController and this controller was its top, the pop clears the left item,
    // so a new back button aimed at this stack is made below.
    if (ui::NavigationController* other = controller->navigationController(); other && other != this)
        other->popViewControllerAnimated(false);
    ui::NavigationController::pushViewController(controller, animated);
    ui::NavigationItem& item = controller->navigationItem();
    // An existing left item keeps its button and action and only gets the new title. Otherwise the
    // count decides, taken after the base push: the first screen makes it 1 and gets no back
    // button, the second makes it 2 and gets one.
    if (item.leftBarButtonItem()) {
        setBackButtonTitle(backTitle(), item.leftBarButtonItem().get());
    } else if (viewControllers().size() > 1) {
        item.setLeftBarButtonItem(createBackButton(backTitle()));
    }
    // Comes after the left item is settled, because the hot-spot's left edge is measured from that
    // button.
    updateFakeTitleView(topViewController());
}

std::shared_ptr<ui::ViewController> QNNavigationController::popViewControllerAnimated(bool animated) {
    // Null here means the pop was refused during a transition, and the will-pop notices are not
    // sent.
    if (bIsAnimating) return nullptr;
    if (ui::ViewController* top = topViewController()) {
        auto self = std::static_pointer_cast<QNNavigationController>(shared_from_this());
        // The screen and the delegate are told while the screen is still on the stack, so they can
        // still look at its place there.
        tell_controller(top, kWillPop, fnd::Value::array({fnd::Value(top->shared_from_this()), fnd::Value(self)}));
        if (auto d = internal_.lock()) d->controllerWillPopFromNavigationController(*top, *this);
    }
    std::shared_ptr<ui::ViewController> popped = ui::NavigationController::popViewControllerAnimated(animated);
    updateFakeTitleView(topViewController());
    // A back button targets the stack that made it. Clearing the item lets the next push, perhaps
    // onto another stack, build a button with the right target and title instead of retitling the
    // old one. A left item set by the screen itself is cleared as well.
    if (popped) popped->navigationItem().setLeftBarButtonItem(nullptr);
    return popped;
}

std::vector<std::shared_ptr<ui::ViewController>> QNNavigationController::popToRootViewControllerAnimated(bool animated) {
    if (bIsAnimating) return {};
    auto popped = ui::NavigationController::popToRootViewControllerAnimated(animated);
    updateFakeTitleView(topViewController());
    return popped;
}

// Lays the hot-spot between the bar's buttons. In a bar 320 by 44, a left button at x 5 and 60
// wide puts its start at 5 + 60 + 10 = 75; a right button at x 260 makes it 260 - 75 - 20 = 165
// wide; the height becomes 39. Items without a custom view are not counted, and without a right
// one the width stays the bar's.
void QNNavigationController::updateFakeTitleView(ui::ViewController* top) {
    if (!fakeTitleView_ || !top) return;
    ui::NavigationBar& bar = navigationBar();
    ui::Rect r = bar.bounds();
    ui::NavigationItem& item = top->navigationItem();
    if (item.leftBarButtonItem() && item.leftBarButtonItem()->customView()) {
        ui::Rect f = item.leftBarButtonItem()->customView()->frame();
        r.origin.x = f.origin.x + f.size.width + 10;
    }
    if (item.rightBarButtonItem() && item.rightBarButtonItem()->customView())
        r.size.width = item.rightBarButtonItem()->customView()->frame().origin.x - r.origin.x - 20;
    r.size.height -= 5;
    fakeTitleView_->setFrame(r);
    // Added on the first update only; later updates just move it.
    if (!fakeTitleView_->superview()) bar.addSubview(fakeTitleView_);
    // Kept behind the bar's other subviews, so that where they overlap the buttons get the touch.
    bar.sendSubviewToBack(fakeTitleView_.get());
}

void QNNavigationController::onNaviTitleViewTapped() {
    ui::ViewController* top = topViewController();
    if (!top) return;
    // The test is on the screen's own view; a scroll view nested further down is not found and
    // does not scroll. The screen and the delegate are told in either case.
    if (auto scroll = dynamic_cast<ui::ScrollView*>(&top->view())) qn_scrollToTopAnimated(scroll, true);
    auto self = std::static_pointer_cast<QNNavigationController>(shared_from_this());
    tell_controller(top, kTitleTapped, fnd::Value(self));
    if (auto d = internal_.lock()) d->onNaviTitleViewTapped(*this);
}

// The top screen decides about rotation, and the base class answers only for an empty stack.
// supportedInterfaceOrientations follows the same rule, so the two answers come from the same
// place.
bool QNNavigationController::shouldAutorotate() const {
    ui::ViewController* top = topViewController();
    return top ? top->shouldAutorotate() : ui::NavigationController::shouldAutorotate();
}

unsigned QNNavigationController::supportedInterfaceOrientations() const {
    ui::ViewController* top = topViewController();
    return top ? top->supportedInterfaceOrientations() : ui::NavigationController::supportedInterfaceOrientations();
}

// This and the next two turn events go to the top screen alone; the base class's versions are not
// called, and an empty stack ignores the turn.
void QNNavigationController::willRotateToInterfaceOrientation(ui::InterfaceOrientation o, double duration) {
    if (ui::ViewController* top = topViewController()) top->willRotateToInterfaceOrientation(o, duration);
}

void QNNavigationController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation o, double duration) {
    if (ui::ViewController* top = topViewController()) top->willAnimateRotationToInterfaceOrientation(o, duration);
}

void QNNavigationController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) {
    if (ui::ViewController* top = topViewController()) top->didRotateFromInterfaceOrientation(from);
}

// QNNavigationController2

namespace {

bool system_from_7() {
    // Compares as a number, not as text: "7.1.2" reads as 7.1 and "10.3" as 10.3, both at least 7.
    // Text without a leading number reads as 0 and counts as older.
    return std::strtof(QNCommonKits::getIOSVersion().c_str(), nullptr) >= 7;
}

// On a 320 by 480 screen this is x 0, y 20, 320 wide and 460 high.
ui::Rect below_status_bar() {
    ui::Rect s = ui::Screen::main().bounds();
    return ui::Rect(s.origin.x, 20, s.size.width, s.size.height - 20);
}

}  // namespace

const fnd::Class& QNNavigationController2::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<QNNavigationController2, QNNavigationController>("QNNavigationController2");
    return cls;
}

QNNavigationController2::~QNNavigationController2() {
    // The observers are held weakly and dropped with this controller.
}

void QNNavigationController2::viewDidLoad() {
    QNNavigationController::viewDidLoad();
    // observing_ keeps a second load from registering the observers twice. Below version 7 nothing
    // is observed and the frame is left to the base class.
    if (!system_from_7() || observing_) return;
    observing_ = true;
    // The closures are stored with the bar and the view, which belong to this controller; a shared
    // pointer in them would form a cycle and keep it alive.
    std::weak_ptr<QNNavigationController2> weak = std::static_pointer_cast<QNNavigationController2>(shared_from_this());
    navigationBar().addObserver(shared_from_this(), "hidden", [weak](ui::View&, const std::string&, const ui::Observed&,
                                                                     const ui::Observed& now) {
        auto self = weak.lock();
        // Acts when the bar becomes hidden and ignores its return.
        if (!self || !std::get<bool>(now)) return;
        ui::View& view = self->view();
        // The background starts 20 points above the view's top edge, so with clipping on the strip
        // behind the status bar would be cut off. The view sits at y 20, which makes -20 in its
        // coordinates the top of the screen.
        view.setClipsToBounds(false);
        ui::Rect s = ui::Screen::main().bounds();
        auto background = std::make_shared<ui::ImageView>(ui::Image::imageNamed("app_bg_640_960.png"));
        background->setFrame(ui::Rect(s.origin.x, -20, s.size.width, s.size.height));
        view.insertSubviewAtIndex(background, 0);
        view.setFrame(below_status_bar());
    });
    view().addObserver(shared_from_this(), "bounds", [weak](ui::View& view, const std::string&, const ui::Observed&,
                                                            const ui::Observed&) {
        if (!weak.lock() || ui::Device::currentDevice().orientation() != ui::DeviceOrientation::portrait) return;
        // The comparison ends the recursion: setFrame can change the bounds and call this observer
        // again, and the second time the frame already matches.
        if (view.frame() != below_status_bar()) view.setFrame(below_status_bar());
    });
}

// QNNavigationBar

const fnd::Class& QNNavigationBar::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNNavigationBar, ui::NavigationBar>("QNNavigationBar");
    return cls;
}

QNNavigationBar::QNNavigationBar() {
    // The image and its caps are read once, when the bar is made; a later change of configuration
    // does not reach this bar, while barHeight() is read anew on each call. No configured image
    // leaves imgBK_ null, and drawRect then uses the base drawing.
    _tagSQNValueConfig v = values();
    imgBK_ = stretchable(QNFramework::getConfig()->imgNaviBK, v.fNaviBKLeftCap, v.fNaviBKTopCap);
}

void QNNavigationBar::drawRect(ui::GraphicsContext& context, const ui::Rect& rect) {
    if (!imgBK_) return ui::NavigationBar::drawRect(context, rect);
    // The stretchable image at the drawn size, its caps kept.
    if (!drawn_ || drawn_->size() != rect.size) drawn_ = qn_stretchableImageAtSize(imgBK_.get(), rect.size);
    // The translation and negative scale turn the y axis over around the bar's height: with 44, y
    // 0 lands on 44 and y 44 on 0, so a full-height rect covers the same area. Restoring the state
    // keeps the flip out of later drawing.
    context.save_state();
    context.translate(0, barHeight());
    context.scale(1, -1);
    if (drawn_) context.draw_bitmap(*drawn_, rect);
    context.restore_state();
}

// The proposed size is ignored: the bar keeps its current width and takes the configured height.
ui::Size QNNavigationBar::sizeThatFits(ui::Size) const { return ui::Size{frame().size.width, barHeight()}; }

// A subclass that overrides this changes both the fitted size and the axis flip in drawRect, which
// have to agree.
float QNNavigationBar::barHeight() const { return values().fNaviDefHeight; }

std::shared_ptr<QNNavigationController2> QNNavigationBar::createControllerWithRootViewController(
    std::shared_ptr<ui::ViewController> root) {
    // This constructor makes no hot-spot and sets no platform delegate, so bIsAnimating is not
    // maintained until setDelegate or becomeOwnDelegate is called. The root goes in through
    // setViewControllers rather than a push, and a null root leaves the stack empty.
    auto nav = std::make_shared<QNNavigationController2>(QNNavigationBar::class_info());
    if (root) nav->setViewControllers({std::move(root)});
    return nav;
}

std::shared_ptr<QNNavigationController> QNNavigationBar::createControllerForMe() {
    // Needs qn_registerNavigationBarLayout to have run. The result is null when nothing loads or
    // when the first object is of another class, so callers have to check it.
    std::optional<std::vector<fnd::Ref>> objects = ui::loadLayout(kLayoutName, nullptr);
    if (!objects || objects->empty()) return nullptr;
    return std::dynamic_pointer_cast<QNNavigationController>(objects->front());
}

std::shared_ptr<ui::BarButtonItem> QNNavigationBar::createBackButtonForMe(const std::optional<fnd::UString>& title,
                                                                          const fnd::Ref& target,
                                                                          const std::string& action) {
    if (is_empty(title)) return nullptr;
    std::shared_ptr<QNFrameworkConfig> config = QNFramework::getConfig();
    _tagSQNValueConfig v = config->QNVC();
    std::shared_ptr<ui::Button> button = make_bar_button(*title, config->imgNaviBackBtnNormal, config->imgNaviBackBtnDown,
                                                         v.fNaviBackBtnLeftCap, v.fNaviBackBtnTopCap);
    button->addTarget(target, action, ui::ControlEventTouchUpInside);
    auto item = std::make_shared<ui::BarButtonItem>(button);
    // Works through the item, as it finds the button by the custom view; the title and font are
    // already set and can be measured.
    adjustBackItemWidth(item.get());
    return item;
}

void QNNavigationBar::setBackButtonTitle(const fnd::UString& title, ui::BarButtonItem* item) {
    ui::Button* button = button_of(item);
    if (!button) return;
    // The title goes first, since the refit measures the button's new text.
    qn_setBarButtonTitle(*button, title);
    adjustBackItemWidth(item);
}

void QNNavigationBar::adjustBackItemWidth(ui::BarButtonItem* item) {
    ui::Button* button = button_of(item);
    if (!button) return;
    _tagSQNValueConfig v = values();
    qn_fitBackButtonWidth(*button, text_width(button->titleForState(ui::ControlStateNormal), button->titleLabel().font()),
                          v.fNaviBackBtnLeftCap, v.fNaviBackBtnMaxWidth);
}

std::shared_ptr<ui::BarButtonItem> QNNavigationBar::createBarButtonForMe(const std::optional<fnd::UString>& title,
                                                                         const std::string& iconNor,
                                                                         const std::string& iconDown,
                                                                         const std::string& iconDisabled,
                                                                         const fnd::Ref& target,
                                                                         const std::string& action) {
    if (is_empty(title)) return nullptr;
    std::shared_ptr<QNFrameworkConfig> config = QNFramework::getConfig();
    _tagSQNValueConfig v = config->QNVC();
    std::shared_ptr<ui::Button> button =
        make_bar_button(*title, config->imgNaviBtnNormal, config->imgNaviBtnDown, v.fNaviBtnLeftCap, v.fNaviBtnTopCap);
    // The normal icon governs the other two: without it the highlighted and disabled names are
    // ignored. Icons are set before adjustBarItemWidth, which reserves room for one only if the
    // button already has it.
    if (!iconNor.empty()) {
        button->setImage(named(iconNor), ui::ControlStateNormal);
        if (!iconDown.empty()) button->setImage(named(iconDown), ui::ControlStateHighlighted);
        if (!iconDisabled.empty()) button->setImage(named(iconDisabled), ui::ControlStateDisabled);
    }
    button->addTarget(target, action, ui::ControlEventTouchUpInside);
    auto item = std::make_shared<ui::BarButtonItem>(button);
    adjustBarItemWidth(item.get());
    return item;
}

void QNNavigationBar::adjustBarItemWidth(ui::BarButtonItem* item) {
    ui::Button* button = button_of(item);
    if (!button) return;
    _tagSQNValueConfig v = values();
    // The height passed is the configured default, not the button's own frame height; it
    // determines the room kept for an icon.
    qn_fitBarButtonWidth(*button, text_width(button->currentTitle(), button->titleLabel().font()), v.fNaviBtnDefHeight,
                         v.fNaviBtnLeftCap, v.fNaviBtnMaxWidth);
}

std::shared_ptr<ui::BarButtonItem> QNNavigationBar::createImgButtonForMe(const std::string& imgNor,
                                                                         const std::string& imgDown,
                                                                         const std::string& imgDisabled, ui::Size imgSize,
                                                                         ui::Size btnSize, const fnd::Ref& target,
                                                                         const std::string& action) {
    // Centres the image-sized button in the container: a 20 by 20 image in 44 by 44 gets the frame
    // (12, 12, 20, 20). The action belongs to the inner button, while the item holds the plain
    // container.
    auto button = std::make_shared<ui::Button>(ui::Rect((btnSize.width - imgSize.width) / 2,
                                                        (btnSize.height - imgSize.height) / 2, imgSize.width,
                                                        imgSize.height));
    button->setBackgroundImage(named(imgNor), ui::ControlStateNormal);
    if (!imgDown.empty()) button->setBackgroundImage(named(imgDown), ui::ControlStateHighlighted);
    if (!imgDisabled.empty()) button->setBackgroundImage(named(imgDisabled), ui::ControlStateDisabled);
    button->addTarget(target, action, ui::ControlEventTouchUpInside);
    auto container = std::make_shared<ui::View>(ui::Rect(0, 0, btnSize.width, btnSize.height));
    container->addSubview(button);
    return std::make_shared<ui::BarButtonItem>(container);
}

void QNNavigationBar::setBarButtonTitle(const fnd::UString& title, const std::string& iconNor,
                                        const std::string& iconDown, ui::BarButtonItem* item) {
    ui::Button* button = button_of(item);
    if (!button) return;
    qn_setBarButtonTitle(*button, title, iconNor, iconDown);
    adjustBarItemWidth(item);
}

void qn_setBarButtonTitle(ui::Button& button, const fnd::UString& title, const std::string& iconNor,
                          const std::string& iconDown) {
    // Writing each of these states replaces a title set earlier for just one of them, which would
    // otherwise reappear in that state.
    for (unsigned state : {ui::ControlStateNormal, ui::ControlStateHighlighted, ui::ControlStateDisabled,
                           ui::ControlStateSelected})
        button.setTitle(title, state);
    // Without a normal icon the present images stay, so retitling a button keeps its icon;
    // iconDown is then ignored.
    if (iconNor.empty()) return;
    std::shared_ptr<ui::Image> normal = named(iconNor);
    for (unsigned state : {ui::ControlStateNormal, ui::ControlStateDisabled, ui::ControlStateSelected})
        button.setImage(normal, state);
    button.setImage(iconDown.empty() ? normal : named(iconDown), ui::ControlStateHighlighted);
}

// With a cap of 15 and a maximum of 100, a title of 30 gives 30 + 12 = 42; that is under half the
// maximum, so 3 more make 45, with a left inset of 3 + 1.35 = 4.35. A title of 60 gives 72 and an
// inset of 5.16. A title of 120 gives 132, is held to 100, shrinks its font and starts at 12.
void qn_fitBackButtonWidth(ui::Button& button, float titleWidth, float leftCap, float maxWidth) {
    const float L = leftCap, M = maxWidth;
    ui::Label& label = button.titleLabel();
    float w = titleWidth + 4 * L / 5;
    label.setNumberOfLines(1);
    if (w > M) {
        w = M;
        label.setAdjustsFontSizeToFitWidth(true);
        button.setTitleEdgeInsets(ui::EdgeInsets{0, L - 3, 0, 0});
    } else {
        if (w < M / 2) w += L / 5;
        button.setTitleEdgeInsets(ui::EdgeInsets{0, L / 5 + 3 * w / M, 0, 0});
    }
    set_width(button, w);
}

// With height 44, cap 15 and maximum 100, an icon and a title of 40 give 28 + 40 + 20 = 88.
// Without an icon the padding shrinks as the title grows: 25 gets 30 and becomes 55, while 50 gets
// 15 and becomes 65.
void qn_fitBarButtonWidth(ui::Button& button, float titleWidth, float buttonHeight, float leftCap, float maxWidth) {
    const float H = buttonHeight, L = leftCap, M = maxWidth, t = titleWidth;
    ui::Label& label = button.titleLabel();
    const bool i = button.currentImage() != nullptr;
    // The icon's side is the height less 8 points above and below, so 44 leaves 28.
    const float p = i ? H - 16 : 0;
    // Without a title the share of the caps is 0 (the width divides by the title's).
    const float q = i ? 20 : (t > 0 ? (M / t) * L * 0.5f : 0);
    float w = p + t + q;
    label.setNumberOfLines(1);
    if (w > M) {
        w = M;
        label.setAdjustsFontSizeToFitWidth(true);
        if (i) {
            // The right inset takes what is left after 12 points and the icon, which keeps the
            // icon square: at width 100 and side 28 it is 60, leaving 100 - 12 - 60 = 28.
            button.setImageEdgeInsets(ui::EdgeInsets{8, 12, 8, w - 12 - p});
            button.setTitleEdgeInsets(ui::EdgeInsets{0, -5, 0, 3});
        } else {
            button.setTitleEdgeInsets(ui::EdgeInsets{0, L, 0, L});
        }
    } else if (i) {
        // The same square from the fitted width: for a title of 40, 88 - 8 - 52 = 28.
        button.setImageEdgeInsets(ui::EdgeInsets{8, 8, 8, t + 12});
        button.setTitleEdgeInsets(ui::EdgeInsets{0, -6, 0, 6});
    }
    set_width(button, w);
}

// The match is exact and case-sensitive. A new bar class with its own back button needs a row
// here, and callers must test for null before calling the result.
QNBackButtonFactory qn_backButtonFactoryOfClass(std::string_view name) {
    static const std::pair<std::string_view, QNBackButtonFactory> factories[] = {
        {"QNNavigationBar", &QNNavigationBar::createBackButtonForMe},
    };
    for (const auto& [n, f] : factories)
        if (n == name) return f;
    return nullptr;
}

void qn_registerNavigationBarLayout() {
    ui::registerLayout(kLayoutName, [](ui::LayoutLoader& loader) {
        auto nav = loader.make<QNNavigationController>(QNNavigationBar::class_info());
        // Done here because the controller now has its shared owner, which becomeOwnDelegate
        // requires. createControllerForMe takes the first top-level object, so the controller has
        // to be added before any other.
        nav->becomeOwnDelegate();
        loader.addTopLevel(nav);
    });
}
