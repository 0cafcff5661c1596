/*
 * Holds thin widgets that keep their own images, text, insets and timing and pass them to the
 * kit's shared drawing and toast functions. A toast should have its text and duration set before
 * showAbove, which hands over the duration together with a callback that fits the label through
 * layoutText.
 */
#include "iVistelUI/Common/QNZVToast.h"

#include "QN/QNUI/QNActivityIndicatorView.h"
#include "QN/QNUI/QNProgressView.h"
#include "QN/QNUI/UIImage+QNUI.h"

std::shared_ptr<ui::Image> imageNamed_ZV(std::string_view name) { return qn_imageNamed(name); }

// QNZVProgressView

const fnd::Class& QNZVProgressView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNZVProgressView, ui::View>("QNZVProgressView");
    return cls;
}

QNZVProgressView::QNZVProgressView(const ui::Rect& frame) : Subclass(frame) { setBackgroundColor(ui::Color::clear()); }

void QNZVProgressView::setProgress(float p) {
    // Caps from above only: 1.2 is stored as 1, while -0.5 stays as it is.
    progress_ = p > 1 ? 1 : p;
    setNeedsDisplay();
}

void QNZVProgressView::drawRect(ui::GraphicsContext& context, const ui::Rect&) {
    qn_drawProgressBar(context, trackImage_.get(), progressImage_.get(), cap_, frame().size, progress_);
}

// QNZVToast

const fnd::Class& QNZVToast::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNZVToast, ui::ImageView>("QNZVToast", [](auto& ops) {
        // Registered under its name so that the operation can be invoked by name as well as by a
        // direct call.
        ops.def("disappear:", [](QNZVToast& toast) { toast.disappear(); });
    });
    return cls;
}

void QNZVToast::setText(const std::optional<fnd::UString>& text) {
    // The label is built once and reused, so later texts keep its styling and no second label is
    // added.
    if (!textLabel_) {
        textLabel_ = std::make_shared<QNZVLabel>();
        textLabel_->setTextColor(ui::Color::white());
        textLabel_->setBackgroundColor(ui::Color::clear());
        textLabel_->setNumberOfLines(0);
        textLabel_->setTextAlignment(ui::TextAlignment::center);
        addSubview(textLabel_);
    }
    textLabel_->setText(text);
    text_ = text;
}

void QNZVToast::layoutText() { qn_layoutToastText(*this, textLabel_.get(), textInsets_, frame().size); }

void QNZVToast::showAbove(ui::View* view, ui::Point location) {
    qn_showToastAbove(*this, view, location, duration_, [this] { layoutText(); });
}

void QNZVToast::disappear() { qn_disappearToast(*this); }
