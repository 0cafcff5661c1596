/*
 * Fits labels to their text through the kit's functions and lines them up in a group. Text given
 * as a plain string becomes a label first and then takes the same path as a ready-made one.
 */
#include "iVistelUI/Common/QNZVLabel.h"

#include "QN/QNUI/QNLabelBar.h"
#include "QN/QNUI/UILabel+QNUI.h"

const fnd::Class& QNZVLabel::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNZVLabel, ui::Label>("QNZVLabel");
    return cls;
}

void QNZVLabel::adjustsWidthToFitText(float maxWidth) { qn_adjustsWidthToFitText(this, maxWidth); }

void QNZVLabel::adjustsSizeToFitText(float maxWidth) { qn_adjustsSizeToFitText(this, maxWidth); }

const fnd::Class& QNZVLabelNoDot::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNZVLabelNoDot, ui::Label>("QNZVLabelNoDot");
    return cls;
}

const fnd::Class& QNZVLabelGroup::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNZVLabelGroup, ui::View>("QNZVLabelGroup");
    return cls;
}

void QNZVLabelGroup::addLabel(const std::shared_ptr<QNZVLabel>& label, float maxWidth) {
    // A null label is dropped before the kit or the list sees it; the list shares ownership of the
    // others.
    if (!label) return;
    qn_addLabelToGroup(*this, label, maxWidth);
    labels_.push_back(label);
}

void QNZVLabelGroup::addText(const fnd::UString& text, const ui::Font& font, const ui::Color& color) {
    // Text and font go in before addLabel, because the fit there measures them.
    auto label = std::make_shared<QNZVLabel>();
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    addLabel(label);
}
