/*
 * Draws the two-part title through the kit label's line drawing, with the mode deciding the
 * alignment alone; the rectangle asked for is ignored.
 */
#include "PlayerComponent/VistelCoreTextLabel.h"

const fnd::Class& VistelCoreTextLabel::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelCoreTextLabel, QNSingleLineTwoLabel>("VistelCoreTextLabel");
    return cls;
}

void VistelCoreTextLabel::drawRect(ui::GraphicsContext& context, const ui::Rect&) {
    drawLine(context, mode_ == kModeCentred ? ui::TextAlignment::center : ui::TextAlignment::left,
             ui::LineBreak::truncate_middle, textColor(), textColor(), kSubtitleShrink);
}
