// The kit's label widgets.
//
// QNLabelGroup: labels lined up left to right, each fitted to its text;
// the group widens by each label's width.
// QNLabelBar: a horizontally scrolling row of tag buttons on the
// configured background, 4 points apart; tags take no taps. Main thread.
#pragma once

#include <cfloat>
#include <memory>
#include <vector>

#include "host/foundation/ustring.h"
#include "host/ui/control.h"
#include "host/ui/label.h"
#include "host/ui/scroll_view.h"

class QNLabelGroup : public fnd::Subclass<QNLabelGroup, ui::View> {
public:
    static const fnd::Class& class_info();  // "QNLabelGroup"
    using Subclass::Subclass;

    void addLabel(const std::shared_ptr<ui::Label>& label, float maxWidth = FLT_MAX);
    void addText(const fnd::UString& text, const ui::Font& font, const ui::Color& color);
};

// The group step of every label group: the label fits its width to its
// text (at most maxWidth), takes the group's height where the labels before
// end, the group widens by it and shows it frontmost.
void qn_addLabelToGroup(ui::View& group, const std::shared_ptr<ui::Label>& label, float maxWidth);

class QNLabelBar : public fnd::Subclass<QNLabelBar, ui::ScrollView> {
public:
    static const fnd::Class& class_info();  // "QNLabelBar"
    static constexpr float kTagGap = 4;
    static constexpr float kFontSize = 12;

    QNLabelBar() : QNLabelBar(ui::Rect()) {}
    explicit QNLabelBar(const ui::Rect& frame);

    // A tag as wide as its title in the system font of 12 plus the left
    // inset of the configured insets, as high as configured, at (0, 0).
    static std::shared_ptr<ui::Button> createLabelBtn(const fnd::UString& title);
    // Appends a tag after the others; the content reaches its right end.
    void addLabel(const fnd::UString& title);
    // Every tag out, last first; the content size stays.
    void clearLabels();
    const std::vector<std::shared_ptr<ui::Button>>& labelArray() const { return labelArray_; }

private:
    std::vector<std::shared_ptr<ui::Button>> labelArray_;
};
