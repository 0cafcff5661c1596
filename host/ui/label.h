// Label: one text in one font and colour, centred vertically in its bounds,
// with an optional shadow, an alignment, a line-break mode and a number of
// lines (0: as many as fit). With adjustsFontSizeToFitWidth a one-line
// label draws at the largest size, in 0.5-point steps down from its font's,
// at which the text fits its width, never below minimumFontSize.
#pragma once

#include <string>

#include "host/foundation/ustring.h"
#include "host/ui/text.h"
#include "host/ui/view.h"

namespace ui {

class Label : public fnd::Subclass<Label, View> {
public:
    static const fnd::Class& class_info();  // "UILabel"

    Label() : Label(Rect()) {}
    explicit Label(const Rect& frame);

    const fnd::UString& text() const { return text_; }
    bool hasText() const { return has_text_; }
    void setText(std::optional<fnd::UString> text);  // none: no text
    const Font& font() const { return font_; }
    void setFont(const Font& f) { font_ = f, setNeedsDisplay(); }
    const Color& textColor() const { return text_color_; }
    void setTextColor(const Color& c) { text_color_ = c, setNeedsDisplay(); }
    const std::optional<Color>& highlightedTextColor() const { return highlighted_color_; }
    void setHighlightedTextColor(std::optional<Color> c) { highlighted_color_ = std::move(c), setNeedsDisplay(); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h, setNeedsDisplay(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e, setNeedsDisplay(); }
    const std::optional<Color>& shadowColor() const { return shadow_color_; }
    void setShadowColor(std::optional<Color> c) { shadow_color_ = std::move(c), setNeedsDisplay(); }
    Size shadowOffset() const { return shadow_offset_; }
    void setShadowOffset(Size s) { shadow_offset_ = s, setNeedsDisplay(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a, setNeedsDisplay(); }
    LineBreak lineBreakMode() const { return line_break_; }
    // A mode set by the caller is the truncation its layout asks for; the
    // toolkit's own parts set their default without asking for one.
    void setLineBreakMode(LineBreak m) { line_break_ = m, line_break_asked_ = true, setNeedsDisplay(); }
    void setDefaultLineBreakMode(LineBreak m) { line_break_ = m, setNeedsDisplay(); }
    bool lineBreakModeAsked() const { return line_break_asked_; }
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int n) { lines_ = n < 0 ? 0 : n, setNeedsDisplay(); }
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    void setAdjustsFontSizeToFitWidth(bool a) { adjusts_ = a, setNeedsDisplay(); }
    float minimumFontSize() const { return minimum_size_; }
    void setMinimumFontSize(float s) { minimum_size_ = s, setNeedsDisplay(); }

    // The font the text draws with now (fitted when asked to).
    Font fittedFont() const;
    // Where the text goes in bounds: full width, its measured height, centred
    // vertically (a label kind that places its text otherwise overrides it).
    virtual Rect textRectForBounds(const Rect& bounds) const;

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string dumpDetails() const override;
    std::optional<std::string> findableText() const override;

private:
    fnd::UString text_;
    bool has_text_ = false;
    Font font_ = Font::system(17);
    Color text_color_ = Color::black();
    std::optional<Color> highlighted_color_;
    bool highlighted_ = false;
    bool enabled_ = true;
    std::optional<Color> shadow_color_;
    Size shadow_offset_{0, -1};
    TextAlignment alignment_ = TextAlignment::left;
    LineBreak line_break_ = LineBreak::truncate_tail;
    bool line_break_asked_ = false;
    int lines_ = 1;
    bool adjusts_ = false;
    float minimum_size_ = 0;
};

}  // namespace ui
