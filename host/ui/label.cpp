/*
 * Measures, places and draws the label's text. fittedFont chooses the size, textRectForBounds
 * measures with it, and drawRect uses both, so placement and drawing agree. sizeThatFits measures
 * with the full-size font instead.
 */
#include "host/ui/label.h"

#include <cmath>

#include "host/ui/graphics.h"

namespace ui {

const fnd::Class& Label::class_info() {
    static const fnd::Class cls = fnd::Class::make<Label, View>("UILabel");
    return cls;
}

Label::Label(const Rect& frame) : Subclass(frame) {
    setBackgroundColor(Color::white());
    setUserInteractionEnabled(false);
    setContentMode(ContentMode::redraw);
}

void Label::setText(std::optional<fnd::UString> text) {
    has_text_ = text.has_value();
    // No text and empty text both store an empty string; has_text_ alone tells them apart.
    text_ = text ? std::move(*text) : fnd::UString();
    setNeedsDisplay();
}

Font Label::fittedFont() const {
    if (!adjusts_ || lines_ != 1 || text_.empty()) return font_;
    float width = bounds().size.width;
    // From 17 with a minimum of 16, the sizes tried are 17, 16.5 and 16; it stays at 16 even when
    // the text is still too wide.
    Font f = font_;
    while (f.size - 0.5f >= minimum_size_ && sizeWithFont(text_, f).width > width) f.size -= 0.5f;
    return f;
}

Rect Label::textRectForBounds(const Rect& b) const {
    Size s = sizeWithFont(text_, fittedFont(), b.size, line_break_, lines_);
    return Rect(b.origin.x, b.origin.y + (b.size.height - s.height) / 2, b.size.width, s.height);
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return Size{};
    // One line is measured without a width limit, so the answer can be wider than the size
    // offered.
    if (lines_ == 1) return sizeWithFont(text_, font_);
    return sizeWithFont(text_, font_, Size{size.width, 0}, line_break_, lines_);
}

void Label::drawRect(GraphicsContext& context, const Rect&) {
    if (text_.empty()) return;
    Rect r = textRectForBounds(bounds());
    r.origin.x -= bounds().origin.x;
    r.origin.y -= bounds().origin.y;
    Font f = fittedFont();
    Color color = highlighted_ && highlighted_color_ ? *highlighted_color_ : text_color_;
    if (!enabled_) color = color.with_alpha(color.alpha * 0.44f);
    // Drawn first so that the text covers it; the dimming of a disabled label does not reach the
    // shadow.
    if (shadow_color_) {
        Rect sr = r;
        sr.origin.x += shadow_offset_.width;
        sr.origin.y += shadow_offset_.height;
        draw_text(context.cairo(), text_, sr, f, *shadow_color_, line_break_, alignment_, lines_);
    }
    draw_text(context.cairo(), text_, r, f, color, line_break_, alignment_, lines_);
}

std::string Label::dumpDetails() const { return has_text_ ? "text=\"" + text_.utf8() + "\"" : ""; }

std::optional<std::string> Label::findableText() const {
    if (!has_text_) return std::nullopt;
    return text_.utf8();
}

}  // namespace ui
