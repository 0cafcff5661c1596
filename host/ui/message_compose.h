// MessageComposeViewController: the text-message composer a screen
// presents modally to let the user send a text. Its view is a 44-point bar
// under the status bar with 取消 (left) and 发送 (right) over an editable
// text view holding the body. This host has no text-message service: 发送
// tells the delegate the message failed, 取消 that it was cancelled. The
// composer never dismisses itself; its delegate (not owned) does.
#pragma once

#include <memory>

#include "host/foundation/ustring.h"
#include "host/ui/view_controller.h"

namespace ui {

class Button;
class TextView;
class MessageComposeViewController;

enum class MessageComposeResult { cancelled = 0, sent = 1, failed = 2 };

class MessageComposeViewControllerDelegate {
public:
    virtual ~MessageComposeViewControllerDelegate() = default;
    virtual void messageComposeViewControllerDidFinishWithResult(MessageComposeViewController& controller,
                                                                 MessageComposeResult result) = 0;
};

class MessageComposeViewController : public fnd::Subclass<MessageComposeViewController, ViewController> {
public:
    static const fnd::Class& class_info();  // "MFMessageComposeViewController", the bar's actions
    static constexpr float kBarHeight = 44;

    // The body: as set before the view loads, as edited after.
    fnd::UString body() const;
    void setBody(fnd::UString body);
    const std::weak_ptr<MessageComposeViewControllerDelegate>& messageComposeDelegate() const { return delegate_; }
    void setMessageComposeDelegate(std::weak_ptr<MessageComposeViewControllerDelegate> d) { delegate_ = std::move(d); }

    void loadView() override;
    // The bar's buttons.
    void cancel();
    void send();
    Button* cancelButton() const { return cancel_.get(); }
    Button* sendButton() const { return send_.get(); }
    TextView* bodyView() const { return body_view_.get(); }

private:
    void finish(MessageComposeResult result);

    fnd::UString body_;
    std::weak_ptr<MessageComposeViewControllerDelegate> delegate_;
    std::shared_ptr<Button> cancel_, send_;
    std::shared_ptr<TextView> body_view_;
};

}  // namespace ui
