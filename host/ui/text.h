// Text: measuring, drawing and attributed frames with Pango on Cairo.
//
// Every font maps to one face, WenQuanYi Micro Hei (Latin and CJK in one
// file), loaded by path into a private fontconfig that sees no other font;
// bold is synthesised and italic slanted. Hinting is off, metrics unhinted
// and glyph positions unrounded, so a text measures the same at any scale on
// every machine, and a CJK ideograph advances exactly one em.
//
// Lengths and ranges count UTF-16 units. Line-break modes: word wrap (a
// word longer than the line breaks between characters), character wrap,
// clip, and truncation at the head, middle or tail of the last visible line.
#pragma once

#include <vector>

#include "host/foundation/ustring.h"
#include "host/ui/color.h"
#include "host/ui/geometry.h"

typedef struct _cairo cairo_t;

namespace ui {

enum class LineBreak { word_wrap, char_wrap, clip, truncate_head, truncate_tail, truncate_middle };
enum class TextAlignment { left, center, right, justified, natural };

// The face file; a missing file is reported once on stderr and texts then measure empty.
const char* text_face_path();

// The height of one line of the font.
float line_height(const Font& font);
// The size of the text on one line, unlimited.
Size sizeWithFont(const fnd::UString& text, const Font& font);
// The size of the text laid into a width (no limit when 0 or infinite), in as
// many lines as fit in the height (and at most max_lines when that is > 0).
Size sizeWithFont(const fnd::UString& text, const Font& font, Size constraint, LineBreak mode,
                  int max_lines = 0);

// A text with ranges of font and colour; the rest uses font and color.
struct AttributedString {
    struct Run {
        fnd::Range range;
        std::optional<Font> font;
        std::optional<Color> color;
    };
    fnd::UString text;
    Font font = Font::system(12);
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::natural;
    LineBreak line_break = LineBreak::word_wrap;
    std::vector<Run> runs;  // later runs win where they overlap

    void set_font(fnd::Range range, const Font& f) { runs.push_back({range, f, std::nullopt}); }
    void set_color(fnd::Range range, const Color& c) { runs.push_back({range, std::nullopt, c}); }
};

// What a frame of the constraint's size takes of a text.
struct FrameFit {
    Size size;              // the size the fitting lines need
    size_t fit_length = 0;  // UTF-16 units of the text, from its start, in lines that fit whole
};
FrameFit suggest_frame_size(const AttributedString& text, Size constraint);

// Draws into cr (user space in points, y down) within rect, from its top,
// with the lines that fit; truncation applies to the last of them.
void draw_attributed(cairo_t* cr, const AttributedString& text, const Rect& rect, int max_lines = 0);
// Draws the text as one line, neither wrapped nor cut, its baseline starting at
// the point (what passes the clip is simply not seen).
void draw_attributed_line(cairo_t* cr, const AttributedString& text, Point baseline_origin);
// The same with one colour and font.
void draw_text(cairo_t* cr, const fnd::UString& text, const Rect& rect, const Font& font, const Color& color,
               LineBreak mode, TextAlignment alignment, int max_lines = 0);

}  // namespace ui
