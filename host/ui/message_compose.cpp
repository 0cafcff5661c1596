/*
 * Builds a composer screen and turns its two bar buttons into a result for the delegate. The
 * buttons send "cancel:" and "send:" back to the controller through its class's operations, and
 * both end in finish(). The text lives in body_ until the view loads; from then on the text view
 * holds the current one.
 */
#include "host/ui/message_compose.h"

#include "host/ui/control.h"
#include "host/ui/screen.h"
#include "host/ui/text_view.h"

namespace ui {

namespace {

constexpr float kStatusBar = 20;
constexpr float kButtonWidth = 60;

std::shared_ptr<Button> BarButton(const Rect& frame, const char* title) {
    auto button = std::make_shared<Button>(frame);
    button->setTitle(fnd::UString(title), ControlStateNormal);
    button->setTitleColor(Color::rgba255(0, 122, 255), ControlStateNormal);
    button->setTitleColor(Color::rgba255(0, 122, 255, 0.4f), ControlStateHighlighted);
    button->titleLabel().setFont(Font::system(17));
    return button;
}

}  // namespace

const fnd::Class& MessageComposeViewController::class_info() {
    static const fnd::Class cls = fnd::Class::make<MessageComposeViewController, ViewController>(
        "MFMessageComposeViewController", [](auto& ops) {
            // These names must match the strings loadView() gives to addTarget.
            ops.def("cancel:", [](MessageComposeViewController& c) { c.cancel(); });
            ops.def("send:", [](MessageComposeViewController& c) { c.send(); });
        });
    return cls;
}

// Once the text view exists body_ may be stale, since typing changes the text view alone.
fnd::UString MessageComposeViewController::body() const { return body_view_ ? body_view_->text() : body_; }

void MessageComposeViewController::setBody(fnd::UString body) {
    body_ = std::move(body);
    if (body_view_) body_view_->setText(body_);
}

// On a 320 by 480 screen the bar spans y 20 to 64, 发送 starts at x 252 and the text view is 416
// high.
void MessageComposeViewController::loadView() {
    const Size screen = Screen::main().bounds().size;
    auto root = std::make_shared<View>(Rect(0, 0, screen.width, screen.height));
    root->setBackgroundColor(Color::white());
    auto bar = std::make_shared<View>(Rect(0, kStatusBar, screen.width, kBarHeight));
    bar->setBackgroundColor(Color::rgba255(247, 247, 247));
    root->addSubview(bar);
    cancel_ = BarButton(Rect(8, 0, kButtonWidth, kBarHeight), "取消");
    cancel_->addTarget(fnd::Ref(shared_from_this()), "cancel:", ControlEventTouchUpInside);
    bar->addSubview(cancel_);
    send_ = BarButton(Rect(screen.width - kButtonWidth - 8, 0, kButtonWidth, kBarHeight), "发送");
    send_->addTarget(fnd::Ref(shared_from_this()), "send:", ControlEventTouchUpInside);
    bar->addSubview(send_);
    const float top = kStatusBar + kBarHeight;
    body_view_ = std::make_shared<TextView>(Rect(0, top, screen.width, screen.height - top));
    body_view_->setFont(Font::system(16));
    body_view_->setText(body_);
    root->addSubview(body_view_);
    setView(root);
}

void MessageComposeViewController::cancel() { finish(MessageComposeResult::cancelled); }

// No text-message service here: every send fails.
void MessageComposeViewController::send() { finish(MessageComposeResult::failed); }

void MessageComposeViewController::finish(MessageComposeResult result) {
    // The delegate may drop the last reference to the composer while it handles the result; keep
    // holds it until the call returns. With the delegate gone, nothing happens.
    auto keep = shared_from_this();
    if (std::shared_ptr<MessageComposeViewControllerDelegate> d = delegate_.lock())
        d->messageComposeViewControllerDidFinishWithResult(*this, result);
}

}  // namespace ui
