/*
 * Both views hand their texts, font and a LineStyle to compose_line, which builds one attributed
 * string of title, space and subtitle, fits it when asked and returns it for drawing. The string
 * is rebuilt at each drawing and kept in drawnLine_. The fitted size is written back through the
 * font reference, so the next drawing starts from it. In the button's style title and subtitle
 * have separate sizes while measuring; in the label's style the whole line is measured at the
 * title's size and the subtitle is made smaller afterwards.
 */
#include "iVistelUI/Common/QNCoreTextButton.h"

#include "host/ui/graphics.h"

namespace {

constexpr float kFitStep = 0.5f;
constexpr float kSelectedAlpha = 0.6f;

ui::Color with_alpha(ui::Color c, float a) {
    c.alpha = a;
    return c;
}

// How one of the two views sets its line.
struct LineStyle {
    ui::TextAlignment alignment;
    ui::LineBreak line_break;
    ui::Color title_colour, subtitle_colour;
    bool button;            // the button's ranges and sizes, else the label's
    float subtitle_delta;   // the label's: points below the title's size
    float minimum;          // the smallest size when shrinking
};

// The title range and, for the button with a subtitle, the subtitle range at s.
void set_sizes(ui::AttributedString& line, const LineStyle& style, size_t T, size_t S, const ui::Font& font, float s) {
    const size_t L = line.text.length();
    line.set_font(fnd::Range{0, style.button ? T : L}, font.with_size(s));
    // With the title "abc" and the subtitle "de", T is 3, S is 2 and L is 6, so this range {3, 3}
    // takes the joining space along with the subtitle. Without a subtitle no space is added, and a
    // range of S + 1 would run past the end of the text.
    if (style.button && S > 0) line.set_font(fnd::Range{T, S + 1}, font.with_size(s - QNCoreTextButton::kFittedSubtitleShrink));
}

// The fitted size: 0.5-point steps down until the whole line fits (or the
// smallest size), or up while it still fits.
float fit_size(ui::AttributedString& line, const LineStyle& style, size_t T, size_t S, const ui::Font& font, ui::Size bounds) {
    const size_t L = line.text.length();
    float s = font.size;
    // The direction is 0 for the first measurement, which is taken at the unchanged size and
    // decides whether to go up or down. Starting at 16, a line that still fits at 17 but not at
    // 17.5 is tried at 16, 16.5, 17 and 17.5, and 17 is returned.
    int d = 0;
    for (;;) {
        s += kFitStep * float(d);
        set_sizes(line, style, T, S, font, s);
        const size_t F = ui::suggest_frame_size(line, bounds).fit_length;
        if (d == 0) {
            d = F < L ? -1 : 1;
        } else if (d > 0) {
            // The line still carries the size that failed, so the caller has to set the returned
            // size once more.
            if (F < L) return s - kFitStep;
        } else if (F == L || s <= style.minimum) {
            return s;
        }
    }
}

// The two-part line of a view, or none when both texts are empty; with
// fitting the view's font takes the fitted size.
std::optional<ui::AttributedString> compose_line(const fnd::UString& title, const fnd::UString& subtitle, ui::Font& font,
                                                 bool fit, const LineStyle& style, ui::Size bounds) {
    // This also keeps an empty line away from fit_size: with L at 0 it would fit at any size and
    // the growing would never end.
    if (title.empty() && subtitle.empty()) return std::nullopt;
    ui::AttributedString line;
    line.text = subtitle.empty() ? title : fnd::UString(title.utf8() + " " + subtitle.utf8());
    const size_t L = line.text.length(), T = title.length(), S = subtitle.length();
    const ui::Font title_font = ui::Font::named(font.name, font.size);
    line.font = title_font;
    line.color = style.title_colour;
    line.alignment = style.alignment;
    line.line_break = style.line_break;
    const fnd::Range title_range{0, style.button ? T : L};
    line.set_color(title_range, style.title_colour);
    line.set_font(title_range, title_font);
    if (style.button && S > 0) {
        line.set_color(fnd::Range{T, S + 1}, style.subtitle_colour);
        line.set_font(fnd::Range{T, S + 1}, title_font.with_size(font.size - QNCoreTextButton::kSubtitleShrink));
    }
    if (fit) {
        const float s = fit_size(line, style, T, S, title_font, bounds);
        // From a stored 17 that fits, the next drawing tries 17 and 17.5 and comes back to 17, so
        // a size that fits holds while texts and bounds stay the same.
        font = font.with_size(s);
        set_sizes(line, style, T, S, title_font, s);
    }
    if (!style.button) {
        // The size is taken from the font after fitting, so the subtitle follows the title: fitted
        // to 14 with a delta of 3, it is set at 11. L - T covers the space and the subtitle, and
        // is 0 without a subtitle.
        line.set_font(fnd::Range{T, L - T}, title_font.with_size(font.size - style.subtitle_delta));
        line.set_color(fnd::Range{T, L - T}, style.subtitle_colour);
    }
    return line;
}

void fill_background(ui::GraphicsContext& context, const ui::View& view) {
    const ui::Rect b = view.bounds();
    // Cleared first, so that a translucent or missing background does not let the previous drawing
    // show through.
    context.clear_rect(b);
    if (const std::optional<ui::Color>& bg = view.backgroundColor()) {
        context.set_fill_color(*bg);
        context.fill_rect(b);
    }
}

}  // namespace

// QNCoreTextButton

const fnd::Class& QNCoreTextButton::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNCoreTextButton, ui::Control>("QNCoreTextButton");
    return cls;
}

// The selected colours are derived from the two plain ones, which works because the class declares
// those first. A later setTextColor or setSubtextColor leaves the selected colours as they are.
QNCoreTextButton::QNCoreTextButton(const ui::Rect& frame)
    : Subclass(frame),
      textColor_(ui::Color::rgba255(44, 161, 241)),
      subtextColor_(ui::Color::rgba255(120, 184, 227)),
      textSelectedColor_(with_alpha(textColor_, kSelectedAlpha)),
      subtextSelectedColor_(with_alpha(subtextColor_, kSelectedAlpha)) {}

void QNCoreTextButton::setTitle(const fnd::UString& title, const fnd::UString& subTitle) {
    title_ = title;
    subTitle_ = subTitle;
    setNeedsDisplay();
}

void QNCoreTextButton::setSelected(bool selected) {
    ui::Control::setSelected(selected);
    setNeedsDisplay();
}

void QNCoreTextButton::touchesBegan(const ui::TouchSet& touches, const ui::Event* event) {
    setSelected(true);
    ui::Control::touchesBegan(touches, event);
}

void QNCoreTextButton::touchesEnded(const ui::TouchSet& touches, const ui::Event* event) {
    setSelected(false);
    ui::Control::touchesEnded(touches, event);
}

void QNCoreTextButton::touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) {
    setSelected(false);
    ui::Control::touchesCancelled(touches, event);
}

void QNCoreTextButton::drawRect(ui::GraphicsContext& context, const ui::Rect&) {
    const bool held = isSelected();
    const LineStyle style{ui::TextAlignment::center, ui::LineBreak::truncate_middle,
                          held ? textSelectedColor_ : textColor_, held ? subtextSelectedColor_ : subtextColor_,
                          true, 0, float(minimumFontSize_)};
    drawnLine_ = compose_line(title_, subTitle_, font_, adjustsFontSizeToFitWidth_, style, bounds().size);
    // With nothing to draw, drawnLine_ is now none, while text_ keeps the line of the last drawing
    // and the background is not painted.
    if (!drawnLine_) return;
    text_ = drawnLine_->text;
    fill_background(context, *this);
    ui::Rect r = bounds();
    r.origin.y += kLineTop;
    ui::draw_attributed(context.cairo(), *drawnLine_, r);
}

// QNSingleLineTwoLabel

const fnd::Class& QNSingleLineTwoLabel::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNSingleLineTwoLabel, ui::Label>("QNSingleLineTwoLabel");
    return cls;
}

QNSingleLineTwoLabel::QNSingleLineTwoLabel(const ui::Rect& frame) : Subclass(frame) {}

namespace {

// Mode 0 and values above 4 both end in the default, left.
ui::TextAlignment alignment_of(uint8_t mode) {
    switch (mode) {
        case 1: return ui::TextAlignment::right;
        case 2: return ui::TextAlignment::center;
        case 3: return ui::TextAlignment::justified;
        case 4: return ui::TextAlignment::natural;
        default: return ui::TextAlignment::left;
    }
}

}  // namespace

void QNSingleLineTwoLabel::drawRect(ui::GraphicsContext& context, const ui::Rect&) {
    drawLine(context, alignment_of(textAlignmentMode_), ui::LineBreak::truncate_tail, titleColor_, subtitleColor_,
             float(subFontSizeDelta_));
}

void QNSingleLineTwoLabel::drawLine(ui::GraphicsContext& context, ui::TextAlignment alignment, ui::LineBreak lineBreak,
                                    const ui::Color& titleColour, const ui::Color& subtitleColour, float subtitleDelta) {
    const LineStyle style{alignment, lineBreak, titleColour, subtitleColour, false, subtitleDelta, minimumFontSize()};
    // A copy, because compose_line writes the fitted size into it; comparing it with the label's
    // own font afterwards tells whether setFont is needed. Once the size has settled nothing is
    // set and no further drawing is asked for. Missing texts are passed on as empty ones.
    ui::Font font = this->font();
    drawnLine_ = compose_line(title_.value_or(fnd::UString()), subTitle_.value_or(fnd::UString()), font,
                              adjustsFontSizeToFitWidth(), style, bounds().size);
    if (!drawnLine_) return;
    // Set only when changed: each setter asks for another drawing.
    if (font != this->font()) setFont(font);
    if (!hasText() || text() != drawnLine_->text) setText(drawnLine_->text);
    fill_background(context, *this);
    ui::draw_attributed(context.cairo(), *drawnLine_, bounds());
}
