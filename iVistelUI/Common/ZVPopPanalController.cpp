/*
 * Shows a brief message panel over a view and two modal choice panels, and stores the choice
 * panels' check box state. The style fixed at construction selects the layout and, in viewDidLoad,
 * the controls to wire. A timed panel goes from showInView to dismissIfTimeout by way of the main
 * run loop; a choice panel goes from show to a button action, which tells the delegate and then
 * dismisses. Timer and buttons reach the methods by the names defined in class_info, so a renamed
 * action must change in both places.
 */
#include "iVistelUI/Common/ZVPopPanalController.h"

#include "QN/QNUI/QNCheckBox.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/foundation/defaults.h"
#include "host/ui/control.h"
#include "iVistelUI/Common/AppShellHost.h"

namespace {

const char* layoutOf(ZVPopPanalController::Style style) {
    switch (style) {
        case ZVPopPanalController::Style::netAdvice: return "ZVPopPanalNetAdvice";
        case ZVPopPanalController::Style::wifi: return "ZVPopPanalWifi";
        // Leaves the switch for the return below, which also serves as the default layout.
        case ZVPopPanalController::Style::timed: break;
    }
    return "ZVPopPanalController";
}

// The check boxes' captions: light grey on the net-advice panel, mid grey on the Wi-Fi panel.
const ui::Color kNetAdviceCaption = ui::Color::white(0.863f);
const ui::Color kWifiCaption = ui::Color::white(0.6f);

}  // namespace

const fnd::Class& ZVPopPanalController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<ZVPopPanalController, ui::ViewController>("ZVPopPanalController", [](auto& ops) {
            ops.def("dismissIfTimeout:", [](ZVPopPanalController& c) { c.dismissIfTimeout(); });
            ops.def("onOkButtonClicked:", [](ZVPopPanalController& c, const fnd::Value& sender) {
                // A sender that is not a view is ignored, since the handler needs the button's tag
                // and superview.
                if (auto button = sender.object_as<ui::View>()) c.onOkButtonClicked(*button);
            });
            ops.def("onCancelBtnClick:", [](ZVPopPanalController& c) { c.onCancelBtnClick(); });
            ops.def("setMessageLabel:", [](ZVPopPanalController& c, const fnd::Value& v) {
                c.messageLabel_ = v.object_as<ui::Label>();
            });
        });
    return cls;
}

ZVPopPanalController::ZVPopPanalController(Style style) : Subclass(layoutOf(style)), style_(style) {
    // The base class got only the layout's name; the view loads later, so registering here is
    // early enough.
    registerPopPanelLayouts();
}

ZVPopPanalController::~ZVPopPanalController() { stopTimer(); }

std::shared_ptr<ZVPopPanalController> ZVPopPanalController::defautPopPanalWithMessage(const fnd::UString& message,
                                                                                     ui::View* view) {
    auto panel = std::make_shared<ZVPopPanalController>(Style::timed);
    // The tag marks the view as a timed panel, which is how a later showInView on the same host
    // finds and removes it.
    panel->view().setTag(kTimedPanelTag);
    panel->setMessage(message);
    // Must come before showInView, which reads the timeout to start the timer. With a null view
    // the panel is returned unshown and without a timer.
    panel->setTimeout(kTimedPanelTimeout);
    panel->showInView(view);
    return panel;
}

void ZVPopPanalController::showInView(ui::View* host) {
    if (!host) return;
    // Walks its own copy of the list, because removing a subview changes the host's. This panel's
    // own view is spared, so showing it again does not take it out first. A replaced panel's timer
    // is left to run out; its view is then already off the host.
    for (auto subs = host->subviews(); const auto& sub : subs)
        if (sub->tag() == kTimedPanelTag && sub.get() != &view()) sub->removeFromSuperview();
    host->addSubview(viewRef());
    const ui::Rect bounds = host->bounds();
    view().setCenter(ui::Point{bounds.size.width / 2, bounds.size.height / 2});
    // Showing the panel again starts the full time anew; an earlier timer left running would cut
    // the second showing short.
    stopTimer();
    // With no main run loop, or with the default timeout of 0, no timer starts and the panel stays
    // until something else removes it.
    fnd::RunLoop* loop = fnd::RunLoop::main();
    // The timer holds the panel until it fires.
    if (timeout_ > 0 && loop) timer_ = loop->perform_after(shared_from_this(), "dismissIfTimeout:", fnd::Value(), timeout_);
}

void ZVPopPanalController::dismissIfTimeout() {
    // The timer has fired, so its id is dropped and stopTimer will not try to invalidate it.
    timer_ = 0;
    // The check matters because view() would load the view just to remove it.
    if (isViewLoaded()) view().removeFromSuperview();
}

void ZVPopPanalController::stopTimer() {
    if (!timer_) return;
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->invalidate(timer_);
    timer_ = 0;
}

void ZVPopPanalController::setMessage(const fnd::UString& message) {
    view();  // the outlet exists once the view is loaded
    if (messageLabel_) messageLabel_->setText(message);
}

std::shared_ptr<ZVPopPanalController> ZVPopPanalController::initWithNetAdviceStyle() {
    return std::make_shared<ZVPopPanalController>(Style::netAdvice);
}

std::shared_ptr<ZVPopPanalController> ZVPopPanalController::initWithWifiStyle() {
    return std::make_shared<ZVPopPanalController>(Style::wifi);
}

std::shared_ptr<ZVPopPanalController> ZVPopPanalController::showNetAdvicePopPanalWithDelegate(
    std::weak_ptr<ZVPopPanalDelegate> delegate) {
    auto panel = initWithNetAdviceStyle();
    // Set before presenting, so the delegate is in place for the first button press. It is held
    // weakly: the caller must keep it alive to be told.
    panel->setDelegate(std::move(delegate));
    panel->show();
    return panel;
}

std::shared_ptr<ZVPopPanalController> ZVPopPanalController::showWifiPopPanalWithDelegate(
    std::weak_ptr<ZVPopPanalDelegate> delegate) {
    auto panel = initWithWifiStyle();
    panel->setDelegate(std::move(delegate));
    panel->show();
    return panel;
}

void ZVPopPanalController::show() {
    shellPresentFormSheet(std::static_pointer_cast<ui::ViewController>(shared_from_this()), true);
}

// The call names no panel, so which sheet goes is up to the shell.
void ZVPopPanalController::dismiss() { shellDismissFormSheet(true); }

void ZVPopPanalController::viewDidLoad() {
    switch (style_) {
        case Style::netAdvice:
            setUpCheckBox("不再提醒", kNetAdviceCaption, true);
            addAction(kNetAdviceOkTag, "onOkButtonClicked:");
            break;
        case Style::wifi:
            setUpCheckBox("发送截图", kWifiCaption, false);
            addAction(kWifiCancelTag, "onCancelBtnClick:");
            addAction(kWifiOkTag, "onOkButtonClicked:");
            break;
        case Style::timed:
            break;
    }
}

// The net-advice box has the panels' own images and starts checked; the
// Wi-Fi box keeps the kit's images and its unchecked start.
void ZVPopPanalController::setUpCheckBox(const char* caption, const ui::Color& colour, bool netAdvice) {
    // The cast gives null both for a missing view and for one of another type; the panel then
    // works without a check box.
    auto* check = dynamic_cast<QNCheckButton*>(view().viewWithTag(kCheckTag));
    if (!check) return;
    if (netAdvice) {
        check->setImgChecked(qn_imageNamed("zv_popPanal_checked"));
        check->setImgUnchecked(qn_imageNamed("zv_popPanal_unchecked"));
        check->setChecked(true);
    }
    check->titleLabel().setText(fnd::UString(caption));
    check->titleLabel().setTextColor(colour);
}

void ZVPopPanalController::addAction(int tag, const char* action) {
    // Uses shared_from_this, so the panel must already be owned by a shared_ptr when its view
    // loads; the view must not be loaded from the constructor.
    if (auto* button = dynamic_cast<ui::Control*>(view().viewWithTag(tag)))
        button->addTarget(shared_from_this(), action, ui::ControlEventTouchUpInside);
}

void ZVPopPanalController::onOkButtonClicked(const ui::View& button) {
    // The type comes from the pressed button's tag, not from style_: tag 202 gives type 1 and so
    // the Wi-Fi key. Any other tag gives -1, for which nothing is stored.
    const int type = button.tag() == kNetAdviceOkTag ? ZVPopPanalUtility::kNetAdviceType
                     : button.tag() == kWifiOkTag    ? ZVPopPanalUtility::kWifiType
                                                     : -1;
    // The box is looked up beside the button, in its superview; if none is found, OK stores false.
    bool checked = false;
    if (std::shared_ptr<ui::View> panel = button.superview())
        if (auto* check = dynamic_cast<QNCheckButton*>(panel->viewWithTag(kCheckTag))) checked = check->checked();
    // Stored before the delegate is told, so a delegate that asks ZVPopPanalUtility gets the new
    // answer.
    ZVPopPanalUtility::updatePanalShowDefaultsWithValue(checked, type);
    // Keeps the panel alive through dismiss even if the delegate drops the last other reference to
    // it.
    auto self = std::static_pointer_cast<ZVPopPanalController>(shared_from_this());
    if (std::shared_ptr<ZVPopPanalDelegate> d = delegate_.lock()) d->zvPopPanalCtrlClickedButtonAtIndex(*this, 0);
    dismiss();
}

void ZVPopPanalController::onCancelBtnClick() {
    // Holds the panel through the delegate call, as for OK. Nothing is stored here, so a changed
    // check box is forgotten.
    auto self = std::static_pointer_cast<ZVPopPanalController>(shared_from_this());
    if (std::shared_ptr<ZVPopPanalDelegate> d = delegate_.lock()) d->zvPopPanalcancelButtonClick(*this);
    dismiss();
}

// ZVPopPanalUtility

bool ZVPopPanalUtility::isNeedToShowDownloadSuccessPopPanal() {
    // The stored value reads the opposite way to its key's name: true means do not show again. An
    // absent key reads false, so the panel shows at first; since its box starts checked, a plain
    // OK stores true and this then returns false.
    return !fnd::UserDefaults::standard().bool_for_key(kDownloadPanalKey);
}

// Same inverted reading, but this panel's box starts unchecked, so a plain OK stores false and the
// panel is still due next time.
bool ZVPopPanalUtility::isNeedToShowWifiTransferPopPanal() {
    return !fnd::UserDefaults::standard().bool_for_key(kWifiPanalKey);
}

void ZVPopPanalUtility::updatePanalShowDefaultsWithValue(bool value, int type) {
    const char* key = type == kWifiType ? kWifiPanalKey : type == kNetAdviceType ? kDownloadPanalKey : nullptr;
    if (!key) return;
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    defaults.set_bool(key, value);
    defaults.synchronize();
}
