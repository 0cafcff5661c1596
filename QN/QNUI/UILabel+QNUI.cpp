/*
 * Measures a label's text with its own font and line-break mode, then resizes the frame from its
 * unchanged origin. Measured sizes are rounded up to whole points and widths capped at the
 * caller's limit.
 */
#include "QN/QNUI/UILabel+QNUI.h"

#include <cmath>

#include "host/ui/label.h"
#include "host/ui/text.h"

namespace {

// A width the text layout takes as "no limit" (0) when it is beyond any screen.
float layout_width(float width) { return width >= 1e6f ? 0 : width; }

constexpr float kUnlimitedHeight = 1e6f;

}  // namespace

void qn_adjustsWidthToFitText(ui::Label* label, float maxWidth) {
    if (!label) return;
    ui::Rect frame = label->frame();
    float fitted = 0;
    if (label->hasText() && !label->text().empty()) {
        ui::Font font = label->font();
        ui::Size s = ui::sizeWithFont(label->text(), font, ui::Size{layout_width(maxWidth), ui::line_height(font)},
                                      label->lineBreakMode(), 1);
        // Rounding up keeps the last glyph from being cut: 52.3 becomes 53, or 50 under a limit of
        // 50. The cap uses maxWidth itself, not the 0 that layout_width may have passed on.
        fitted = std::min(std::ceil(s.width), maxWidth);
    }
    label->setFrame(ui::Rect(frame.origin, ui::Size{fitted, frame.size.height}));
}

void qn_adjustsSizeToFitText(ui::Label* label, float width) {
    if (!label) return;
    ui::Size fitted;
    if (label->hasText() && !label->text().empty()) {
        ui::Size s = ui::sizeWithFont(label->text(), label->font(), ui::Size{layout_width(width), kUnlimitedHeight},
                                      label->lineBreakMode());
        // The height has no cap, so a narrow width makes the label taller.
        fitted = ui::Size{std::min(std::ceil(s.width), width), std::ceil(s.height)};
    }
    label->setFrame(ui::Rect(label->frame().origin, fitted));
}
