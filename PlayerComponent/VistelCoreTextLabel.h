// VistelCoreTextLabel: the movie title of the player's bars: the title, a
// space and the subtitle on one line, all in the label's text colour, the
// space and subtitle 8 points smaller, centred in mode 1 and left-aligned
// otherwise, the middle cut with an ellipsis when too long. With
// adjustsFontSizeToFitWidth the label's font size is fitted to the bounds
// in 0.5-point steps (down until the line fits or the size is no longer
// above the minimum, or up while it still fits). Nothing is drawn while both
// texts are empty; the drawn line becomes the label's text. Main thread only.
#pragma once

#include "iVistelUI/Common/QNCoreTextButton.h"

class VistelCoreTextLabel : public fnd::Subclass<VistelCoreTextLabel, QNSingleLineTwoLabel> {
public:
    static const fnd::Class& class_info();  // "VistelCoreTextLabel"
    static constexpr float kSubtitleShrink = 8;
    static constexpr int kModeCentred = 1;

    VistelCoreTextLabel() : VistelCoreTextLabel(ui::Rect()) {}
    explicit VistelCoreTextLabel(const ui::Rect& frame) : Subclass(frame) {}
    explicit VistelCoreTextLabel(const ui::LayoutCoder& coder) : VistelCoreTextLabel(ui::Rect()) { (void)coder; }

    // The title setters store and redraw (the kit label's); setMode only stores.
    void setTitle(const fnd::UString& title, const fnd::UString& subTitle, int mode) {
        mode_ = mode;
        QNSingleLineTwoLabel::setTitle(title, subTitle);
    }
    using QNSingleLineTwoLabel::setTitle;
    int mode() const { return mode_; }
    void setMode(int mode) { mode_ = mode; }

    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) override;

private:
    int mode_ = 0;
};
