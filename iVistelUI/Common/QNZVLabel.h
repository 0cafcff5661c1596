// The app's own labels.
//
// QNZVLabel: a label that fits itself to its text, by the kit's label fits.
// QNZVLabelNoDot: a plain label class for layouts; no behaviour of its own.
// QNZVLabelGroup: labels lined up left to right, each fitted to its text,
// the group widening by each (the kit's group step), kept in order.
// Main thread.
#pragma once

#include <cfloat>
#include <memory>
#include <vector>

#include "host/foundation/ustring.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/view.h"

class QNZVLabel : public fnd::Subclass<QNZVLabel, ui::Label> {
public:
    static const fnd::Class& class_info();  // "QNZVLabel"
    QNZVLabel() : QNZVLabel(ui::Rect()) {}
    explicit QNZVLabel(const ui::Rect& frame) : Subclass(frame) {}

    // The width of the text, at most maxWidth (nil text: 0); origin and height stay.
    void adjustsWidthToFitText(float maxWidth = FLT_MAX);
    // Width and height of the text laid into maxWidth; the origin stays.
    void adjustsSizeToFitText(float maxWidth);
};

class QNZVLabelNoDot : public fnd::Subclass<QNZVLabelNoDot, ui::Label> {
public:
    static const fnd::Class& class_info();  // "QNZVLabelNoDot"
    QNZVLabelNoDot() : QNZVLabelNoDot(ui::Rect()) {}
    explicit QNZVLabelNoDot(const ui::Rect& frame) : Subclass(frame) {}
    explicit QNZVLabelNoDot(const ui::LayoutCoder& coder) : Subclass(ui::Rect()) { (void)coder; }
};

class QNZVLabelGroup : public fnd::Subclass<QNZVLabelGroup, ui::View> {
public:
    static const fnd::Class& class_info();  // "QNZVLabelGroup"
    QNZVLabelGroup() : QNZVLabelGroup(ui::Rect()) {}
    explicit QNZVLabelGroup(const ui::Rect& frame) : Subclass(frame) {}

    const std::vector<std::shared_ptr<QNZVLabel>>& labels() const { return labels_; }
    void addLabel(const std::shared_ptr<QNZVLabel>& label, float maxWidth = FLT_MAX);
    // A new label with that text, font and colour, added.
    void addText(const fnd::UString& text, const ui::Font& font, const ui::Color& color);

private:
    std::vector<std::shared_ptr<QNZVLabel>> labels_;
};
