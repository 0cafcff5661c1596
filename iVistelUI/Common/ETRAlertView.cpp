/*
 * Sends every form of the facade's show call through one function, which picks the overlay or the
 * system alert and fills in that kind's default mask. The system side keeps a single current alert
 * and one click action, and replaces both at each show. Its callbacks first compare the calling
 * alert with the current one, so a late call from a replaced alert cannot disturb its successor.
 * Alerts with a caller's delegate report through forwarder objects that the shared instance owns
 * until they are finished.
 */
#include "iVistelUI/Common/ETRAlertView.h"

#include <algorithm>

#include "iVistelUI/Common/QNETRAlertView.h"
#include "iVistelUI/Common/SystemVersion.h"

// Tells a caller's delegate that its alert has gone, then has done its work.
class QNSystemAlertView::DismissForwarder : public ui::AlertViewDelegate {
public:
    DismissForwarder(std::weak_ptr<ETRAlertViewDelegate> delegate, std::weak_ptr<ui::AlertView> alert)
        : delegate_(std::move(delegate)), alert_(std::move(alert)) {}
    // An alert destroyed without ever reporting its dismissal also counts as finished, so its
    // forwarder does not stay in the list for good.
    bool finished() const { return done_ || alert_.expired(); }
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int index) override {
        if (done_) return;
        // Set before the delegate is called, so a second report of the same dismissal, even one
        // made from inside that call, is ignored.
        done_ = true;
        if (std::shared_ptr<ETRAlertViewDelegate> d = delegate_.lock()) d->alertViewDidDismissWithButtonIndex(alert, index);
    }

private:
    std::weak_ptr<ETRAlertViewDelegate> delegate_;
    std::weak_ptr<ui::AlertView> alert_;
    bool done_ = false;
};

ETRAlertView::Kind ETRAlertView::chosenKind() {
    // The comparison is strict: 6.1 gives the overlay, 7.0 itself the system alert.
    return qn_systemVersionBelow(7.0) ? Kind::overlay : Kind::system;
}

namespace {

// Where every form ends up: the kind chosen now, the short form over that
// kind's own backdrop (none on the system alert, the radial shade on the overlay).
void showChosen(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                std::weak_ptr<ETRAlertViewDelegate> delegate, ETRAlertView::ClickAction clickAction,
                std::optional<int> maskType, const fnd::Value& userInfo,
                std::optional<fnd::UString> cancelButtonTitle, const std::vector<fnd::UString>& otherButtonTitles) {
    // Only the short form leaves the mask type unset, and then the overlay gets 3 and the system
    // alert 0. A mask the caller gives is passed on as it is, including 0.
    if (ETRAlertView::chosenKind() == ETRAlertView::Kind::overlay)
        return QNETRAlertView::sharedView().showWithTitle(std::move(title), std::move(message), std::move(delegate),
                                                          std::move(clickAction), maskType.value_or(3), userInfo,
                                                          std::move(cancelButtonTitle), otherButtonTitles);
    QNSystemAlertView::sharedView().showWithTitle(std::move(title), std::move(message), std::move(delegate),
                                                  std::move(clickAction), maskType.value_or(0), userInfo,
                                                  std::move(cancelButtonTitle), otherButtonTitles);
}

}  // namespace

void ETRAlertView::showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                                 std::optional<fnd::UString> cancelButtonTitle) {
    showChosen(std::move(title), std::move(message), {}, nullptr, std::nullopt, fnd::Value(),
               std::move(cancelButtonTitle), {});
}

void ETRAlertView::showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                                 std::weak_ptr<ETRAlertViewDelegate> delegate, int maskType,
                                 const fnd::Value& userInfo, std::optional<fnd::UString> cancelButtonTitle,
                                 std::vector<fnd::UString> otherButtonTitles) {
    showChosen(std::move(title), std::move(message), std::move(delegate), nullptr, maskType, userInfo,
               std::move(cancelButtonTitle), otherButtonTitles);
}

void ETRAlertView::showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                                 ClickAction clickAction, int maskType, const fnd::Value& userInfo,
                                 std::optional<fnd::UString> cancelButtonTitle,
                                 std::vector<fnd::UString> otherButtonTitles) {
    showChosen(std::move(title), std::move(message), {}, std::move(clickAction), maskType, userInfo,
               std::move(cancelButtonTitle), otherButtonTitles);
}

const fnd::Class& QNSystemAlertView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNSystemAlertView>("QNSystemAlertView");
    return cls;
}

QNSystemAlertView& QNSystemAlertView::sharedView() {
    // The holder is never deleted, so the instance outlives static destruction. It is made through
    // a shared pointer because showWithTitle calls shared_from_this.
    static auto* view = new std::shared_ptr<QNSystemAlertView>(std::make_shared<QNSystemAlertView>());
    return **view;
}

void QNSystemAlertView::showWithTitle(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                                      std::weak_ptr<ETRAlertViewDelegate> delegate,
                                      ETRAlertView::ClickAction clickAction, int, const fnd::Value&,
                                      std::optional<fnd::UString> cancelButtonTitle,
                                      const std::vector<fnd::UString>& otherButtonTitles) {
    // Moving av_ out empties it before the old alert is dismissed, so a callback from that alert
    // no longer matches and is ignored here. The index -1 stands for no button.
    if (std::shared_ptr<ui::AlertView> old = std::move(av_)) old->dismissWithClickedButtonIndex(-1, false);
    std::erase_if(forwarders_, [](const auto& f) { return f->finished(); });
    // The alert is made without a delegate because the forwarder needs the finished alert for its
    // weak pointer.
    av_ = std::make_shared<ui::AlertView>(std::move(title), std::move(message), std::weak_ptr<ui::AlertViewDelegate>(),
                                          std::nullopt, std::vector<fnd::UString>{});
    if (!delegate.expired()) {
        // The alert takes its delegate as a weak pointer, so this list is what keeps the forwarder
        // alive until the dismissal is reported.
        forwarders_.push_back(std::make_shared<DismissForwarder>(std::move(delegate), av_));
        av_->setDelegate(forwarders_.back());
    } else {
        // A delegate that has already died is treated like none given: the shared instance listens
        // itself.
        av_->setDelegate(std::static_pointer_cast<QNSystemAlertView>(shared_from_this()));
    }
    clickAction_ = std::move(clickAction);
    // The cancel title is an ordinary first button: the alert's cancel index stays unset.
    if (cancelButtonTitle && !cancelButtonTitle->empty()) av_->addButtonWithTitle(*cancelButtonTitle);
    for (const fnd::UString& t : otherButtonTitles) av_->addButtonWithTitle(t);
    av_->show();
}

void QNSystemAlertView::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    if (&alert != av_.get() || !clickAction_) return;
    // The action is taken out and the member cleared before the call. The action may show another
    // alert, and clearing afterwards would wipe the new alert's action.
    ETRAlertView::ClickAction action = std::move(clickAction_);
    clickAction_ = nullptr;
    action(index);
}

void QNSystemAlertView::alertViewWillDismissWithButtonIndex(ui::AlertView& alert, int) {
    // If the click action has already shown another alert, av_ is that new one, and the closing
    // alert must leave it and its action alone.
    if (&alert != av_.get()) return;
    // An alert that closes without a click drops its action uncalled.
    clickAction_ = nullptr;
    av_.reset();
}
