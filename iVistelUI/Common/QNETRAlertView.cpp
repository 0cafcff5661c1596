/*
 * Shows an alert in a window of its own at alert level, through one shared view reused from show
 * to show. A show attaches the view to the window if needed, replaces text, buttons and callbacks,
 * centres the box and pops it in. The box works out its own height in layoutSubviews, and the
 * alert observes that frame to centre it again. A button press reports an index and fades the
 * alert out; the end of the fade drops window and container, so the next show builds new ones.
 * Entering the background hides the window, and becoming active shows it again after a delay.
 */
#include "iVistelUI/Common/QNETRAlertView.h"

#include <algorithm>
#include <cmath>

#include "QN/qnzv_log.h"
#include "host/foundation/app_life.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/run_loop.h"
#include "host/ui/application.h"
#include "host/ui/graphics.h"
#include "host/ui/navigation.h"
#include "host/ui/screen.h"
#include "host/ui/text.h"
#include "iVistelUI/Common/SystemVersion.h"
#include "iVistelUI/Common/UIImage+Utilities.h"

namespace {

// From this system version on, the box gets a toolbar behind it and the status bar takes nothing
// off the alert's area; below it there is no toolbar and the bar's height is subtracted.
constexpr double kTranslucentBoxVersion = 7.0;
// The minimum applies to the label's frame, the maximum to the space in which the message is
// measured.
constexpr float kTextInset = 6, kTextWidth = 266, kMinTextHeight = 80, kMaxTextHeight = 400;
constexpr float kRowInset = 4;      // the button row sits 4 points in, its buttons 4 points out again
constexpr float kBoxFootInset = 10;  // the box ends this far above the row's foot
constexpr int kAllOrientations = 30;
// The entry of userInfo whose integer becomes the alert's tag just before the delegate is called.
const char* const kTagKey = "QNETRAlertViewTag";

bool appActive() { return fnd::Application::shared().state() == fnd::AppState::active; }

std::shared_ptr<const ui::Image> image(const char* name) { return ui::Image::imageNamed(name); }

// The pressed look comes from a second image named after the first: "msg_button_ok" goes with
// "msg_button_ok_clicked".
void setButtonImages(ui::Button& button, const char* name) {
    button.setBackgroundImage(image(name), ui::ControlStateNormal);
    button.setBackgroundImage(image((std::string(name) + "_clicked").c_str()), ui::ControlStateHighlighted);
}

// A frame set as the toolkit sets it on a turned or scaled view: the centre
// goes to the frame's, the bounds take the frame's size turned back.
void setFrameUnderTransform(ui::View& view, const ui::Rect& frame) {
    if (view.transform().is_identity()) return view.setFrame(frame);
    // Under a quarter turn a frame of 320 by 480 comes back as 480 by 320, with one side negative
    // because the inverse turns the size like a vector; hence the absolute values. Setting the
    // bounds keeps their origin, and the centre is in the superview's coordinates, so it needs no
    // turning.
    ui::Size back = view.transform().inverted().apply(frame.size);
    view.setBounds(ui::Rect(view.bounds().origin, ui::Size{std::abs(back.width), std::abs(back.height)}));
    view.setCenter(ui::Point{frame.mid_x(), frame.mid_y()});
}

}  // namespace

// ETRAlertBodyView

const fnd::Class& ETRAlertBodyView::class_info() {
    static const fnd::Class cls = fnd::Class::make<ETRAlertBodyView, ui::View>("ETRAlertBodyView");
    return cls;
}

// Create the box through here: the constructor alone leaves textLabel_ and the image view null,
// and setText and layoutSubviews use them without a check.
std::shared_ptr<ETRAlertBodyView> ETRAlertBodyView::initWithFrame(const ui::Rect& frame) {
    auto view = std::make_shared<ETRAlertBodyView>(frame);
    view->setUp();
    return view;
}

void ETRAlertBodyView::setUp() {
    setBackgroundColor(ui::Color::clear());
    if (!qn_systemVersionBelow(kTranslucentBoxVersion)) {
        backgroundView_ = std::make_shared<ui::Toolbar>(bounds());
        backgroundView_->setBackgroundColor(ui::Color::white(1, 0.75f));  // the bar's tint
        insertSubviewAtIndex(backgroundView_, 0);
    }
    backgroundImageView_ = std::make_shared<ui::ImageView>(bounds());
    // If the panel image cannot be loaded, the image view stays in place without a picture.
    if (auto panel = ui::Image::imageNamed("msg_wnd_white_bg"))
        backgroundImageView_->setImage(panel->stretchableImageWithLeftCapWidth(0, 100));
    addSubview(backgroundImageView_);
    textLabel_ = std::make_shared<ui::Label>(ui::Rect());
    textLabel_->setBackgroundColor(ui::Color::clear());
    textLabel_->setFont(ui::Font::system(16));
    textLabel_->setTextColor(ui::Color::rgba(0, 0, 0, 1));
    textLabel_->setTextAlignment(ui::TextAlignment::center);
    textLabel_->setNumberOfLines(0);
    textLabel_->setLineBreakMode(ui::LineBreak::word_wrap);
    addSubview(textLabel_);
}

// Created on first use. layoutSubviews comes through here with or without buttons, so the
// container exists by the time the box height is read from it.
ui::View& ETRAlertBodyView::buttonsContainer() {
    if (!buttonsContainerView_) {
        buttonsContainerView_ = std::make_shared<ui::View>(ui::Rect());
        buttonsContainerView_->setBackgroundColor(ui::Color::clear());
        addSubview(buttonsContainerView_);
    }
    return *buttonsContainerView_;
}

void ETRAlertBodyView::setText(std::optional<fnd::UString> text) {
    if (text == text_) return;
    text_ = std::move(text);
    textLabel_->setText(text_);
}

// Compared by pointer: the alert keeps one cancel button, so a second show that only changes its
// caption ends at the first line. Null takes the button away.
void ETRAlertBodyView::setCancelButton(std::shared_ptr<ui::Button> button) {
    if (button == cancelButton_) return;
    if (cancelButton_ && cancelButton_->superview()) cancelButton_->removeFromSuperview();
    cancelButton_ = std::move(button);
    if (cancelButton_) buttonsContainer().addSubview(cancelButton_);
    setNeedsLayout();
}

// Two lists are equal when they hold the same button objects in the same order, so clearing an
// already empty list asks for no layout.
void ETRAlertBodyView::setOtherButtons(std::vector<std::shared_ptr<ui::Button>> buttons) {
    if (buttons == otherButtons_) return;
    for (const auto& b : otherButtons_)
        if (b->superview()) b->removeFromSuperview();
    otherButtons_ = std::move(buttons);
    for (const auto& b : otherButtons_) buttonsContainer().addSubview(b);
    setNeedsLayout();
}

// The cancel button goes last, which keeps the others at the positions of their titles. With the
// titles "A" and "B" and a cancel button, A is 0, B is 1 and cancel takes slot 2, at the right end
// of the row.
std::vector<std::shared_ptr<ui::Button>> ETRAlertBodyView::allButtons() const {
    std::vector<std::shared_ptr<ui::Button>> all = otherButtons_;
    if (cancelButton_) all.push_back(cancelButton_);
    return all;
}

// Works from the top down: message, button row, then the height of the box itself. The message is
// measured in the box width less 40, which is 238 for a box of 278. A message measuring 50 gets
// the minimum of 80, so its label ends at 86; without buttons the empty row lies at 116 and the
// box becomes 106 high.
void ETRAlertBodyView::layoutSubviews() {
    const float w = bounds().size.width;
    ui::Size measured = text_ ? ui::sizeWithFont(*text_, textLabel_->font(), ui::Size{w - 40, kMaxTextHeight},
                                                 ui::LineBreak::word_wrap)
                              : ui::Size{};
    textLabel_->setFrame(ui::Rect(kTextInset, kTextInset, kTextWidth, std::max(measured.height, kMinTextHeight)));
    const float labelBottom = textLabel_->frame().max_y();
    std::vector<std::shared_ptr<ui::Button>> all = allButtons();
    if (!all.empty()) {
        // The row is shared in equal slots: one button fills it, two halve it
        // (the left one in the cancel images, the right one in the second
        // pair), and three or more split it alike, the first on the left.
        const float slot = kButtonRowWidth / float(all.size());
        for (size_t i = 0; i < all.size(); ++i) {
            // The subtracted inset cancels the container's own offset, so the first button starts
            // at the left edge of the box.
            all[i]->setFrame(ui::Rect(slot * float(i) - kRowInset, 0, slot, kButtonHeight));
            // The images depend on how many buttons there are and on the position, so they are set
            // here at each layout and replace the one given when the button was made.
            setButtonImages(*all[i], all.size() == 1 ? "msg_button_ok" : i == 0 ? "msg_button_cancel" : "msg_button_ok_1");
        }
        buttonsContainer().setFrame(ui::Rect(kRowInset, labelBottom, kButtonRowWidth, kButtonHeight));
    } else {
        buttonsContainer().setFrame(ui::Rect(0, labelBottom + 30, w - 40, 0));
    }
    backgroundImageView_->setFrame(bounds());
    if (backgroundView_) backgroundView_->setFrame(bounds());
    ui::Rect box = frame();
    box.size.height = buttonsContainerView_->frame().max_y() - kBoxFootInset;
    QNZV_LOG(PAGE_APP, "box layout %@ -> %@", fnd::Value(ui::to_string(frame())), fnd::Value(ui::to_string(box)));
    // Setting the frame also tells the alert to centre the box again. The second pass is needed
    // because the backgrounds were just sized to the old bounds. It ends there: the height follows
    // from width, text and buttons and not from the old height, so the next pass finds the frame
    // unchanged.
    if (box != frame()) {
        setFrame(box);
        setNeedsLayout();
    }
}

// ETRAlertHeaderView

const fnd::Class& ETRAlertHeaderView::class_info() {
    static const fnd::Class cls = fnd::Class::make<ETRAlertHeaderView, ui::View>("ETRAlertHeaderView");
    return cls;
}

std::shared_ptr<ETRAlertHeaderView> ETRAlertHeaderView::initWithFrame(const ui::Rect& frame) {
    auto view = std::make_shared<ETRAlertHeaderView>(frame);
    view->setUp();
    return view;
}

void ETRAlertHeaderView::setUp() {
    backgroundImageView_ = std::make_shared<ui::ImageView>(bounds());
    // The outer 10 points on each side keep their size when the image is stretched to the header.
    backgroundImageView_->setImage(stretchableImageWithCapInsets(image("ETRAlertViewAssets.bundle/header-background"),
                                                                 ui::EdgeInsets{10, 10, 10, 10}));
    addSubview(backgroundImageView_);
    textLabel_ = std::make_shared<ui::Label>(ui::Rect());
    textLabel_->setBackgroundColor(ui::Color::clear());
    textLabel_->setFont(ui::Font::bold_system(20));
    textLabel_->setTextColor(ui::Color::white(0, 0.8f));
    textLabel_->setShadowColor(ui::Color::white(1, 0.2f));
    textLabel_->setShadowOffset(ui::Size{0, 1});
    textLabel_->setTextAlignment(ui::TextAlignment::center);
    textLabel_->setAdjustsFontSizeToFitWidth(true);
    addSubview(textLabel_);
}

void ETRAlertHeaderView::setText(std::optional<fnd::UString> text) {
    if (text == text_) return;
    text_ = std::move(text);
    textLabel_->setText(text_);
}

void ETRAlertHeaderView::layoutSubviews() {
    ui::Size s = bounds().size;
    // The margin is 14 points on either side, so a header 278 wide leaves 250 for the text. A
    // longer text is set smaller by the label.
    textLabel_->setFrame(ui::Rect(14, 5, s.width - 28, s.height - 5));
    backgroundImageView_->setFrame(bounds());
}

// QNETRAlertView

namespace {

// Set by the first show of the run.
bool g_shownOnce = false;

}  // namespace

const fnd::Class& QNETRAlertView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNETRAlertView, ui::View>("QNETRAlertView", [](auto& ops) {
        // The buttons name their action by this string in addTarget, so the two spellings must
        // agree. A sender that is not a button is ignored.
        ops.def("alertButtonPressed:", [](QNETRAlertView& alert, const fnd::Value& sender) {
            if (auto button = sender.object_as<ui::Button>()) alert.alertButtonPressed(*button);
        });
    });
    return cls;
}

// setUp runs after make_shared because it calls shared_from_this, which needs an owning pointer.
// The pointer is held on the heap and not deleted, so the alert is not torn down with the other
// statics at exit.
QNETRAlertView& QNETRAlertView::sharedView() {
    static auto* view = [] {
        auto* made = new std::shared_ptr<QNETRAlertView>(std::make_shared<QNETRAlertView>(ui::Screen::main().bounds()));
        (*made)->setUp();
        return made;
    }();
    return **view;
}

// Both the observers and the delayed calls were registered with this as their owner, which is the
// key for taking them back here.
QNETRAlertView::~QNETRAlertView() {
    fnd::NotificationCenter::default_center().remove_observer(this);
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
}

void QNETRAlertView::setUp() {
    setUserInteractionEnabled(true);
    setBackgroundColor(ui::Color::clear());
    setAlpha(0);
    setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    clickBlockerView_ = std::make_shared<ui::View>(bounds());
    clickBlockerView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    clickBlockerView_->setUserInteractionEnabled(false);
    clickBlockerView_->setBackgroundColor(ui::Color::clear());
    addSubview(clickBlockerView_);
    // The body view belongs to the alert, so a strong pointer in its observer would be a cycle
    // that keeps both alive. The notification handlers below use the same weak pointer.
    std::weak_ptr<QNETRAlertView> weak = std::static_pointer_cast<QNETRAlertView>(shared_from_this());
    bodyView().addObserver(shared_from_this(), "frame", [weak](ui::View&, const std::string&, const ui::Observed&,
                                                               const ui::Observed&) {
        if (auto self = weak.lock()) self->centerAlertContainer();
    });
    supportedInterfaceOrientations_ = kAllOrientations;
    fnd::NotificationCenter& centre = fnd::NotificationCenter::default_center();
    auto on = [&](const char* name, void (QNETRAlertView::*handler)()) {
        centre.add_observer(name, nullptr, [weak, handler](const fnd::Notification&) {
            if (auto self = weak.lock()) ((*self).*handler)();
        }, this);
    };
    on(ui::kStatusBarOrientationDidChange, &QNETRAlertView::statusBarFrameOrOrientationChanged);
    on(ui::kStatusBarFrameDidChange, &QNETRAlertView::statusBarFrameOrOrientationChanged);
    on(fnd::application_did_become_active, &QNETRAlertView::appBecomeActiveChanged);
    on(fnd::application_did_enter_background, &QNETRAlertView::appEnterBackgroundChanged);
}

// The height given here is provisional, since layoutSubviews computes the real one, and centring
// moves the origin to 0, 0. The width of 278 stays and decides how the message wraps.
ETRAlertBodyView& QNETRAlertView::bodyView() {
    if (!bodyView_) bodyView_ = ETRAlertBodyView::initWithFrame(ui::Rect(0, 50, 278, 232));
    return *bodyView_;
}

// Makes a new button at each call. cancelButton keeps the one it gets, while a show asks for a
// fresh one per title.
std::shared_ptr<ui::Button> QNETRAlertView::otherButton() const {
    auto button = ui::Button::buttonWithType(ui::ButtonType::custom);
    setButtonImages(*button, "msg_button_ok");
    button->setTitleColor(ui::Color::white(0, 0.6f), ui::ControlStateNormal);
    button->setTitleShadowColor(ui::Color::white(1, 0.3f), ui::ControlStateNormal);
    button->titleLabel().setFont(ui::Font::bold_system(18));
    button->titleLabel().setShadowOffset(ui::Size{0, 1});
    return button;
}

// The same object serves from show to show, and alertButtonPressed recognises the cancel button by
// its address.
const std::shared_ptr<ui::Button>& QNETRAlertView::cancelButton() {
    if (!cancelButton_) cancelButton_ = otherButton();
    return cancelButton_;
}

// Calling this creates the window if there is none. Code that only wants to know whether an alert
// is up tests overlayWindow_ directly, because the end of a dismissal resets it.
ui::Window& QNETRAlertView::overlayWindow() {
    if (!overlayWindow_) {
        overlayWindow_ = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        overlayWindow_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        overlayWindow_->setBackgroundColor(ui::Color::clear());
        overlayWindow_->setUserInteractionEnabled(true);
        overlayWindow_->setWindowLevel(ui::WindowLevelAlert);
    }
    return *overlayWindow_;
}

// Also dropped at the end of a dismissal, so the next show gets a container with a fresh
// transform. The flexible margins on all four sides keep it centred when the alert is resized.
ui::View& QNETRAlertView::alertContainerView() {
    if (!alertContainerView_) {
        alertContainerView_ = std::make_shared<ui::View>(ui::Rect());
        alertContainerView_->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin |
                                                 ui::FlexibleTopMargin | ui::FlexibleBottomMargin);
        addSubview(alertContainerView_);
    }
    return *alertContainerView_;
}

// The short form has neither delegate nor action and uses mask 3, the radial shade.
void QNETRAlertView::showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                                   std::optional<fnd::UString> cancelButtonTitle) {
    sharedView().showWithTitle(std::move(title), std::move(message), {}, nullptr, 3, fnd::Value(),
                               std::move(cancelButtonTitle), {});
}

void QNETRAlertView::showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                                   std::weak_ptr<ETRAlertViewDelegate> delegate, int maskType,
                                   const fnd::Value& userInfo, std::optional<fnd::UString> cancelButtonTitle,
                                   const std::vector<fnd::UString>& otherButtonTitles) {
    sharedView().showWithTitle(std::move(title), std::move(message), std::move(delegate), nullptr, maskType, userInfo,
                               std::move(cancelButtonTitle), otherButtonTitles);
}

// Passes an empty delegate, so the action is the one to receive the index.
void QNETRAlertView::showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                                   ETRAlertView::ClickAction clickAction, int maskType, const fnd::Value& userInfo,
                                   std::optional<fnd::UString> cancelButtonTitle,
                                   const std::vector<fnd::UString>& otherButtonTitles) {
    sharedView().showWithTitle(std::move(title), std::move(message), {}, std::move(clickAction), maskType, userInfo,
                               std::move(cancelButtonTitle), otherButtonTitles);
}

void QNETRAlertView::initAlertView() {
    QNETRAlertView& alert = sharedView();
    alert.showWithTitle(std::nullopt, std::nullopt, {}, nullptr, 3, fnd::Value(), fnd::UString(""), {});
    alert.overlayWindow().setHidden(true);
}

void QNETRAlertView::dismiss() { sharedView().dismissAnimated(true, nullptr); }

void QNETRAlertView::showWithTitle(std::optional<fnd::UString>, std::optional<fnd::UString> message,
                                   std::weak_ptr<ETRAlertViewDelegate> delegate, ETRAlertView::ClickAction clickAction,
                                   int maskType, const fnd::Value& userInfo,
                                   std::optional<fnd::UString> cancelButtonTitle,
                                   const std::vector<fnd::UString>& otherButtonTitles) {
    auto self = std::static_pointer_cast<QNETRAlertView>(shared_from_this());
    // No superview means that no alert is up or fading. Otherwise the new contents go into the
    // window already there.
    if (!superview()) {
        // The shared view still has the turn of its last show, which is cleared before the
        // window's orientation is applied below.
        setTransform(ui::AffineTransform());
        // Any value other than 1 lets the pop-in further down run; an alert already fully shown
        // stays at 1 and changes without animation.
        setAlpha(0.8f);
        ui::Window& window = overlayWindow();
        window.addSubview(self);
        window.setHidden(true);
        ui::Application::shared().makeKeyWindow(window);
    }
    maskType_ = maskType;
    // A show over an open alert replaces its delegate and action without calling them.
    delegate_ = std::move(delegate);
    userInfo_ = userInfo;
    clickAction_ = std::move(clickAction);
    ETRAlertBodyView& box = bodyView();
    box.setText(std::move(message));
    // Having no title means having no cancel button, so the one of an earlier show is taken out of
    // the box.
    if (cancelButtonTitle) {
        cancelButton()->setTitle(*cancelButtonTitle, ui::ControlStateNormal);
        box.setCancelButton(cancelButton());
    } else {
        box.setCancelButton(nullptr);
    }
    std::vector<std::shared_ptr<ui::Button>> others;
    for (const fnd::UString& t : otherButtonTitles) {
        others.push_back(otherButton());
        others.back()->setTitle(t, ui::ControlStateNormal);
    }
    box.setOtherButtons(others);
    // Kept for alertButtonPressed, which turns a button into its position in this list.
    allButtons_ = box.allButtons();
    for (const auto& b : allButtons_) b->addTarget(self, "alertButtonPressed:", ui::ControlEventTouchUpInside);
    // The body outlives a dismissal but its container does not, so it is added again. This has to
    // come before the centring, which does nothing while there is no container.
    alertContainerView().addSubview(bodyView_);
    centerAlertContainer();
    // A new window stays hidden while the app is not active; appBecomeActiveChanged then brings it
    // up.
    if (appActive()) overlayWindow_->setHidden(false);
    // The view is in a window by now, so this also turns it to the current orientation and sets
    // its frame.
    setSupportedInterfaceOrientations(kAllOrientations);
    if (appActive()) overlayWindow_->setHidden(false);
    if (alpha() != 1) {
        ui::View& container = *alertContainerView_;
        // Scaled by kPopInScale now and by its reciprocal inside the animation, so the two cancel
        // out and the container ends at the scale it had before.
        container.setTransform(container.transform().concat(ui::AffineTransform::scaling(kPopInScale, kPopInScale)));
        ui::View::animateWithDuration(kPopInDuration, 0,
                                      ui::AnimationOptionAllowUserInteraction | ui::AnimationOptionBeginFromCurrentState,
                                      [&] {
                                          container.setTransform(container.transform().concat(
                                              ui::AffineTransform::scaling(1 / kPopInScale, 1 / kPopInScale)));
                                          setAlpha(1);
                                      });
    }
    // The shade is painted in drawRect from maskType_, which may differ from that of the previous
    // show.
    setNeedsDisplay();
    const bool first = !g_shownOnce;
    g_shownOnce = true;
    // On the first show of the run, or once the app has become active since it was last in the
    // background, the window is hidden again and delay brings it back with the box centred anew.
    if (appActive() && (hasAppBecome_ || first)) {
        overlayWindow_->setHidden(true);
        delay(kShowDelay);
    }
    QNZV_LOG(PAGE_APP, "show container %@ window hidden %d", fnd::Value(ui::to_string(alertContainerView_->frame())),
             fnd::Value(int(overlayWindow_->isHidden())));
}

// Hides the window, centres the box and shows the window again after the given time. If the alert
// has been dismissed meanwhile, the window is gone and the call does nothing.
void QNETRAlertView::delay(double seconds) {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return;
    std::weak_ptr<QNETRAlertView> weak = std::static_pointer_cast<QNETRAlertView>(shared_from_this());
    loop->call_after(seconds, [weak] {
        auto self = weak.lock();
        if (!self || !self->overlayWindow_) return;
        self->overlayWindow_->setHidden(true);
        // The alert's own bounds are used because they are turned with it, while the window's
        // frame is not.
        self->centerAlertContainer(self->bounds());
        self->overlayWindow_->setHidden(false);
        QNZV_LOG(PAGE_APP, "window shown again, container %@", fnd::Value(ui::to_string(self->alertContainerView_->frame())));
    }, this);
}

void QNETRAlertView::centerAlertContainer() {
    if (overlayWindow_) centerAlertContainer(overlayWindow_->frame());
}

void QNETRAlertView::centerAlertContainer(const ui::Rect& rect) {
    if (!bodyView_ || !alertContainerView_) return;
    // The container takes the size of the box and the position on the screen, and the box sits at
    // 0, 0 inside it. Rounding down keeps the origin on whole points: a box 278 wide in 375 would
    // start at 48.5 and is put at 48.
    ui::Size box = bodyView_->frame().size;
    ui::Rect at(0, 0, box.width, box.height);
    // Setting the frame calls the observer, which comes back into this method; the comparison ends
    // that round at the second entry.
    if (bodyView_->frame() != at) bodyView_->setFrame(at);
    // The container may be scaled by the pop-in at this moment, so its frame cannot be set
    // directly.
    setFrameUnderTransform(*alertContainerView_,
                           ui::Rect(std::floor((rect.size.width - box.width) / 2),
                                    std::floor((rect.size.height - box.height) / 2), box.width, box.height));
}

void QNETRAlertView::layoutSubviews() { centerAlertContainer(bounds()); }

// Masks 1 and 2 are even half-transparent black and white; values outside 1 to 3 paint nothing.
void QNETRAlertView::drawRect(ui::GraphicsContext& context, const ui::Rect&) {
    const ui::Rect b = bounds();
    switch (maskType_) {
    case 1:
        context.set_fill_color(ui::Color::white(0, 0.5f));
        context.fill_rect(b);
        break;
    case 2:
        context.set_fill_color(ui::Color::white(1, 0.5f));
        context.fill_rect(b);
        break;
    case 3: {
        ui::Point centre{b.size.width / 2, b.size.height / 2};
        // Clear in the middle and darkening outwards, with 0.75 reached at the shorter side's
        // length from the centre. In 320 by 480 that radius is 320, and the corners, about 288
        // away, come to roughly nine tenths of it.
        context.draw_radial_gradient({ui::Color::rgba(0, 0, 0, 0), ui::Color::rgba(0, 0, 0, 0.75f)}, {0, 1}, centre, 0,
                                     centre, std::min(b.size.width, b.size.height));
        break;
    }
    default: break;
    }
}

void QNETRAlertView::alertButtonPressed(ui::Button& button) {
    auto keep = shared_from_this();
    // The cancel button reports -1, as does a button not in the list. Others report their place
    // among the titles, from 0.
    int index = -1;
    if (&button != cancelButton_.get()) {
        auto it = std::find_if(allButtons_.begin(), allButtons_.end(), [&](const auto& b) { return b.get() == &button; });
        index = it == allButtons_.end() ? -1 : int(it - allButtons_.begin());
    }
    if (auto d = delegate_.lock()) {
        // One view serves all alerts, so the tag is set before the call to let the delegate tell
        // them apart.
        setTag(userInfo_[kTagKey].int_value());
        d->alertViewDidDismissWithButtonIndex(*this, index);
    }
    if (clickAction_) clickAction_(index);
    // The callbacks run before the fade starts, so the alert is still complete while they execute.
    dismissAnimated(true, nullptr);
}

void QNETRAlertView::dismissAnimated(bool, std::function<void()>) {
    std::weak_ptr<QNETRAlertView> weak = std::static_pointer_cast<QNETRAlertView>(shared_from_this());
    ui::View::animateWithDuration(kFadeOutDuration, 0, ui::AnimationOptionLayoutSubviews | ui::AnimationOptionAllowUserInteraction,
                                  [&] { setAlpha(0); }, [weak](bool) {
        auto self = weak.lock();
        // A show during the fade sets alpha to 1 again and reuses the window; the clean-up must
        // then leave the new contents alone.
        if (!self || self->alpha() != 0) return;
        ETRAlertBodyView& box = self->bodyView();
        box.setCancelButton(nullptr);
        box.setOtherButtons({});
        if (self->alertContainerView_) self->alertContainerView_->removeFromSuperview();
        self->alertContainerView_.reset();
        self->clickAction_ = nullptr;
        // Without a superview the next show knows that it has to attach the view to a new window.
        self->removeFromSuperview();
        self->overlayWindow_.reset();
        QNZV_LOG(PAGE_APP, "alert closed");
    });
}

float QNETRAlertView::getStatusBarHeight() {
    if (!qn_systemVersionBelow(kTranslucentBoxVersion)) return 0;
    ui::Rect bar = ui::Application::shared().statusBarFrame();
    // In landscape the bar's thin side is the width of its frame, which older systems give in the
    // coordinates of the upright screen.
    return ui::isLandscape(ui::statusBarOrientation()) ? bar.size.width : bar.size.height;
}

// Takes the bar's height h off the side where the bar lies. For 320 by 480 and h of 20, portrait
// gives 320 by 460 at 0, 20 and landscape_left 300 by 480 at 20, 0. The other two shrink in the
// same way but keep the origin, since there the bar is at the far edge.
ui::Rect QNETRAlertView::rectInWindowBounds(const ui::Rect& bounds, ui::InterfaceOrientation s, float h) {
    ui::Rect r = bounds;
    if (s == ui::InterfaceOrientation::landscape_left) r.origin.x += h;
    if (s == ui::InterfaceOrientation::portrait) r.origin.y += h;
    if (ui::isLandscape(s)) r.size.width -= h;
    if (s == ui::InterfaceOrientation::portrait || s == ui::InterfaceOrientation::portrait_upside_down) r.size.height -= h;
    return r;
}

// The status bar's orientation wins if the mask allows it; otherwise the first allowed one in the
// order below is taken. An empty mask ends at portrait_upside_down.
ui::InterfaceOrientation QNETRAlertView::desiredOrientation() const {
    const unsigned mask = supportedInterfaceOrientations_;
    ui::InterfaceOrientation bar = ui::statusBarOrientation();
    if (mask & ui::orientationMask(bar)) return bar;
    if (mask & ui::InterfaceOrientationMaskPortrait) return ui::InterfaceOrientation::portrait;
    if (mask & ui::InterfaceOrientationMaskLandscapeLeft) return ui::InterfaceOrientation::landscape_left;
    if (mask & ui::InterfaceOrientationMaskLandscapeRight) return ui::InterfaceOrientation::landscape_right;
    return ui::InterfaceOrientation::portrait_upside_down;
}

void QNETRAlertView::setSupportedInterfaceOrientations(unsigned mask) {
    supportedInterfaceOrientations_ = mask;
    // Outside a window there is nothing to measure against, so the mask is just stored.
    if (window()) rotateAccordingToStatusBarOrientationAndSupportedOrientations();
}

void QNETRAlertView::rotateAccordingToStatusBarOrientationAndSupportedOrientations() {
    // Quarter turns written out: a rotation through the float angle leaves a
    // trace of cosine that would shave a point off the centring.
    ui::AffineTransform turn;
    switch (desiredOrientation()) {
    case ui::InterfaceOrientation::portrait_upside_down: turn = {-1, 0, 0, -1, 0, 0}; break;  // pi
    case ui::InterfaceOrientation::landscape_right: turn = {0, 1, -1, 0, 0, 0}; break;        // pi / 2
    case ui::InterfaceOrientation::landscape_left: turn = {0, -1, 1, 0, 0, 0}; break;         // -pi / 2
    case ui::InterfaceOrientation::portrait: break;
    }
    if (ui::Window* w = window())
        setIfNotEqualTransform(turn, rectInWindowBounds(w->bounds(), ui::statusBarOrientation(), getStatusBarHeight()));
}

void QNETRAlertView::setIfNotEqualTransform(const ui::AffineTransform& transform, const ui::Rect& frame) {
    // The transform must be set before the frame, because the bounds are worked out by turning the
    // frame's size back through the current transform. Equal values are skipped to avoid needless
    // layouts.
    if (transform != this->transform()) setTransform(transform);
    if (frame != this->frame()) setFrameUnderTransform(*this, frame);
    QNZV_LOG(PAGE_APP, "alert moved to %@", fnd::Value(ui::to_string(this->frame())));
}

void QNETRAlertView::appEnterBackgroundChanged() {
    if (overlayWindow_) overlayWindow_->setHidden(true);
    // Until the app is active again, a show no longer takes the delayed path, unless it is the
    // first of the run.
    hasAppBecome_ = false;
}

void QNETRAlertView::appBecomeActiveChanged() {
    hasAppBecome_ = true;
    // The window exists from a show until the end of its dismissal, so returning to the app
    // without an alert brings nothing up.
    if (overlayWindow_) delay(kBackFromBackgroundDelay);
}

void QNETRAlertView::statusBarFrameOrOrientationChanged() {
    // A hidden window is not turned here; a show applies the orientation itself once the view is
    // attached.
    if (overlayWindow_ && !overlayWindow_->isHidden()) rotateAccordingToStatusBarOrientationAndSupportedOrientations();
}
