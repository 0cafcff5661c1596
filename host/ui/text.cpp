/*
 * Measures and draws text with Pango and Cairo in one font face, found through a private
 * Fontconfig setup. A process-wide engine, made at first use, holds the font map and options;
 * calls build short-lived contexts and layouts from it. sizeWithFont and draw_attributed take the
 * same steps: truncation_lines sets the line budget, make_layout shapes the text and
 * lines_that_fit counts the lines to use, so a change to one step moves measuring and drawing
 * together. Pango wants UTF-8 byte offsets and lengths multiplied by PANGO_SCALE, 1024, so
 * callers' UTF-16 indices and float sizes are converted on the way in and out.
 */
#include "host/ui/text.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace ui {
namespace {

const char kFacePath[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
// The same name is written out in kConfig; the two have to change together.
const char kFamily[] = "WenQuanYi Micro Hei";

// The private configuration: every family asked for becomes the one face;
// bold where the face has none is synthesised, italic slanted; no hinting.
const char kConfig[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <match target="pattern">
    <edit name="family" mode="assign" binding="strong"><string>WenQuanYi Micro Hei</string></edit>
  </match>
  <match target="font">
    <test name="weight" compare="less_eq"><const>medium</const></test>
    <test target="pattern" name="weight" compare="more"><const>medium</const></test>
    <edit name="embolden" mode="assign"><bool>true</bool></edit>
    <edit name="weight" mode="assign"><const>bold</const></edit>
  </match>
  <match target="font">
    <test name="slant"><const>roman</const></test>
    <test target="pattern" name="slant" compare="not_eq"><const>roman</const></test>
    <edit name="matrix" mode="assign">
      <times><name>matrix</name><matrix><double>1</double><double>0.2</double><double>0</double><double>1</double></matrix></times>
    </edit>
    <edit name="slant" mode="assign"><const>oblique</const></edit>
  </match>
  <match target="font">
    <edit name="hinting" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
  </match>
</fontconfig>
)";

struct Engine {
    PangoFontMap* map = nullptr;
    cairo_font_options_t* options = nullptr;
};

// Built once, on the first call, and kept for the life of the process: the pointer is never
// deleted, so text can still be measured while other statics are being destroyed.
Engine& engine() {
    static Engine* e = [] {
        auto* en = new Engine();
        // A configuration from FcConfigCreate starts empty, so the system's own font rules and
        // directories play no part; only kConfig and the face added below count.
        FcConfig* config = FcConfigCreate();
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kConfig), FcTrue);
        struct stat st;
        // A missing face is only reported; the engine is still built and callers carry on.
        if (stat(kFacePath, &st) != 0 || !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(kFacePath)))
            std::fprintf(stderr, "ui: the text face %s is missing; texts measure empty\n", kFacePath);
        // Asking for the FreeType backend by name is what makes the PANGO_FC_FONT_MAP cast below
        // valid; the platform's default font map could be of another kind.
        en->map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(en->map), config);
        // The font map took its own reference to the configuration, so this gives up only the
        // local one.
        FcConfigDestroy(config);
        en->options = cairo_font_options_create();
        cairo_font_options_set_hint_style(en->options, CAIRO_HINT_STYLE_NONE);
        // Hinted metrics would round advances and line heights to whole device pixels, and the
        // same text would then measure differently at another scale.
        cairo_font_options_set_hint_metrics(en->options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(en->options, CAIRO_ANTIALIAS_GRAY);
        return en;
    }();
    return *e;
}

// A layout keeps its own reference to its context, so the two may be released in either order.
struct ContextDeleter { void operator()(PangoContext* c) const { g_object_unref(c); } };
struct LayoutDeleter { void operator()(PangoLayout* l) const { g_object_unref(l); } };
struct FontDescDeleter { void operator()(PangoFontDescription* d) const { pango_font_description_free(d); } };
using ContextPtr = std::unique_ptr<PangoContext, ContextDeleter>;
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;
using FontDescPtr = std::unique_ptr<PangoFontDescription, FontDescDeleter>;

// A context with the toolkit's options; bound to cr's transformation when given.
ContextPtr make_context(cairo_t* cr) {
    Engine& e = engine();
    ContextPtr ctx(pango_font_map_create_context(e.map));
    pango_cairo_context_set_font_options(ctx.get(), e.options);
    // Keeps fractional glyph positions, in line with the unhinted metrics; rounding each glyph
    // would make line widths drift from the scaled advances.
    pango_context_set_round_glyph_positions(ctx.get(), FALSE);
    if (cr) pango_cairo_update_context(cr, ctx.get());
    return ctx;
}

FontDescPtr describe(const Font& font) {
    FontDescPtr d(pango_font_description_new());
    pango_font_description_set_family(d.get(), kFamily);
    // An absolute size is in device units and is not scaled by a screen resolution as a point size
    // would be: a size of 17 becomes 17 * 1024 = 17408.
    pango_font_description_set_absolute_size(d.get(), double(font.size) * PANGO_SCALE);
    pango_font_description_set_weight(d.get(), font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d.get(), font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

// The byte offset in UTF-8 of a UTF-16 index (clamped to the text).
size_t byte_offset(const std::string& utf8, size_t units) {
    // The lead byte gives the length of a character; four-byte ones take two UTF-16 units. For a
    // text of characters 1, 2 and 4 bytes long, index 2 gives byte 3. Index 3 falls inside the
    // surrogate pair and gives byte 7, past the whole character, so an offset never splits one.
    size_t i = 0, u = 0;
    while (i < utf8.size() && u < units) {
        unsigned char c = utf8[i];
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        u += len == 4 ? 2 : 1;
        i += len;
    }
    // A sequence cut short at the end of the text could carry i past it, hence the limit.
    return std::min(i, utf8.size());
}

// The inverse of byte_offset, for offsets Pango reports: with characters of 1, 2 and 4 bytes, byte
// 3 gives index 2 and byte 7 gives index 4. An offset inside a character counts that character
// whole, and one past the end gives the full length.
size_t utf16_index(const std::string& utf8, size_t bytes) {
    size_t i = 0, u = 0;
    while (i < utf8.size() && i < bytes) {
        unsigned char c = utf8[i];
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        u += len == 4 ? 2 : 1;
        i += len;
    }
    return u;
}

// Pango colours have 16 bits a channel: 0.5 becomes 32767.5, rounded to 32768. Values outside 0 to
// 1 are clamped first, as they would wrap around in the cast.
guint16 channel(float v) { return guint16(std::lround(std::clamp(v, 0.f, 1.f) * 65535)); }

// Zero, negative, infinite, NaN and enormous values all mean no limit. This also keeps them out of
// the conversion to Pango's int units, which a huge float would overflow.
bool unlimited(float v) { return v <= 0 || !std::isfinite(v) || v >= std::numeric_limits<float>::max() / 2; }

PangoWrapMode wrap_mode(LineBreak mode) {
    // Word wrapping falls back to breaking between characters when a single word is wider than the
    // line.
    return mode == LineBreak::char_wrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR;
}

PangoEllipsizeMode ellipsize_mode(LineBreak mode) {
    switch (mode) {
    case LineBreak::truncate_head: return PANGO_ELLIPSIZE_START;
    case LineBreak::truncate_middle: return PANGO_ELLIPSIZE_MIDDLE;
    case LineBreak::truncate_tail: return PANGO_ELLIPSIZE_END;
    default: return PANGO_ELLIPSIZE_NONE;
    }
}

// A layout of the text with its attributes, laid into width (unlimited when
// 0) with at most max_lines lines (all when 0); truncation is applied when
// the text needs more lines than that.
LayoutPtr make_layout(PangoContext* ctx, const AttributedString& t, float width, int max_lines, bool apply_colors) {
    // Without an ellipsis mode or a finite width, max_lines has no effect here and the layout
    // holds all its lines; callers cut them with lines_that_fit. The text's base colour is not set
    // either: drawing takes it from the Cairo source, and only runs carry colours of their own.
    LayoutPtr layout(pango_layout_new(ctx));
    const std::string& s = t.text.utf8();
    pango_layout_set_text(layout.get(), s.data(), int(s.size()));
    FontDescPtr base = describe(t.font);
    pango_layout_set_font_description(layout.get(), base.get());
    PangoAttrList* attrs = pango_attr_list_new();
    for (const AttributedString::Run& run : t.runs) {
        // Run ranges are in UTF-16 units, but attribute indices are UTF-8 bytes.
        guint start = guint(byte_offset(s, run.range.location));
        guint end = guint(byte_offset(s, run.range.end()));
        if (run.font) {
            FontDescPtr d = describe(*run.font);
            PangoAttribute* a = pango_attr_font_desc_new(d.get());
            a->start_index = start, a->end_index = end;
            // The list takes ownership of the attribute, so it is not freed here. Changing rather
            // than inserting lets a later run replace an earlier one of the same type where they
            // overlap.
            pango_attr_list_change(attrs, a);
        }
        if (run.color && apply_colors) {
            PangoAttribute* a = pango_attr_foreground_new(channel(run.color->red), channel(run.color->green),
                                                          channel(run.color->blue));
            a->start_index = start, a->end_index = end;
            pango_attr_list_change(attrs, a);
            // Pango's foreground colour has no alpha, so opacity goes in as a second attribute
            // over the same range.
            PangoAttribute* al = pango_attr_foreground_alpha_new(channel(run.color->alpha));
            al->start_index = start, al->end_index = end;
            pango_attr_list_change(attrs, al);
        }
    }
    pango_layout_set_attributes(layout.get(), attrs);
    pango_attr_list_unref(attrs);
    if (!unlimited(width)) {
        pango_layout_set_width(layout.get(), int(std::lround(double(width) * PANGO_SCALE)));
        pango_layout_set_wrap(layout.get(), wrap_mode(t.line_break));
        PangoEllipsizeMode ell = ellipsize_mode(t.line_break);
        if (ell != PANGO_ELLIPSIZE_NONE) {
            pango_layout_set_ellipsize(layout.get(), ell);
            // A negative height is a number of lines, not a length, and Pango applies it to each
            // paragraph. Text with line breaks can therefore still exceed max_lines, which is why
            // callers count the lines again. With no maximum, a very large count lets the text
            // wrap on freely.
            pango_layout_set_height(layout.get(), max_lines > 0 ? -max_lines : -1000000);
        }
    }
    switch (t.alignment) {
    case TextAlignment::center: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER); break;
    case TextAlignment::right: pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT); break;
    case TextAlignment::justified: pango_layout_set_justify(layout.get(), TRUE); break;
    default: break;
    }
    return layout;
}

// How many lines of a layout fit in a height (at least one), capped by max_lines.
int lines_that_fit(PangoLayout* layout, float height, int max_lines) {
    int count = pango_layout_get_line_count(layout);
    if (max_lines > 0) count = std::min(count, max_lines);
    if (unlimited(height)) return count;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    int fit = 0;
    do {
        if (fit >= count) break;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        if (fit > 0 && double(logical.y + logical.height) / PANGO_SCALE > double(height) + 1e-3) break;
        ++fit;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    return fit;
}

// The size of the first n lines.
Size lines_size(PangoLayout* layout, int n) {
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    double w = 0, bottom = 0;
    int i = 0;
    do {
        if (i++ >= n) break;
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        PangoRectangle logical, line_rect;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        pango_layout_line_get_extents(line, nullptr, &line_rect);
        w = std::max(w, double(line_rect.width) / PANGO_SCALE);
        bottom = double(logical.y + logical.height) / PANGO_SCALE;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    return Size{float(w), float(bottom)};
}

AttributedString plain(const fnd::UString& text, const Font& font, const Color& color, LineBreak mode,
                       TextAlignment alignment) {
    AttributedString t;
    t.text = text;
    t.font = font;
    t.color = color;
    t.line_break = mode;
    t.alignment = alignment;
    return t;
}

// The line count for a height when truncating: as many as fit.
int truncation_lines(PangoContext* ctx, const AttributedString& t, Size constraint, int max_lines) {
    if (ellipsize_mode(t.line_break) == PANGO_ELLIPSIZE_NONE || unlimited(constraint.width)) return max_lines;
    AttributedString wrapped = t;
    wrapped.line_break = LineBreak::word_wrap;
    LayoutPtr probe = make_layout(ctx, wrapped, constraint.width, 0, false);
    return lines_that_fit(probe.get(), constraint.height, max_lines);
}

}  // namespace

const char* text_face_path() { return kFacePath; }

float line_height(const Font& font) {
    ContextPtr ctx = make_context(nullptr);
    // The letter only gives the layout a line to measure; a width of 0 means unlimited.
    LayoutPtr layout = make_layout(ctx.get(), plain("A", font, Color::black(), LineBreak::clip, TextAlignment::left),
                                   0, 0, false);
    return lines_size(layout.get(), 1).height;
}

Size sizeWithFont(const fnd::UString& text, const Font& font) {
    // The zero constraint means unlimited, so nothing wraps; with a maximum of 1, text after a
    // line break is left out of the size.
    return sizeWithFont(text, font, Size{0, 0}, LineBreak::clip, 1);
}

Size sizeWithFont(const fnd::UString& text, const Font& font, Size constraint, LineBreak mode, int max_lines) {
    // Pango gives even an empty layout one line with a height, so empty text is answered before it
    // gets there.
    if (text.empty()) return Size{};
    AttributedString t = plain(text, font, Color::black(), mode, TextAlignment::left);
    ContextPtr ctx = make_context(nullptr);
    int lines = truncation_lines(ctx.get(), t, constraint, max_lines);
    LayoutPtr layout = make_layout(ctx.get(), t, constraint.width, lines, false);
    Size s = lines_size(layout.get(), lines_that_fit(layout.get(), constraint.height, lines));
    // A line may be wider than the constraint, as when a single glyph does not fit. The height is
    // not capped: a first line taller than the constraint keeps its full height.
    if (!unlimited(constraint.width)) s.width = std::min(s.width, constraint.width);
    return s;
}

FrameFit suggest_frame_size(const AttributedString& text, Size constraint) {
    FrameFit fit;
    if (text.text.empty()) return fit;
    ContextPtr ctx = make_context(nullptr);
    AttributedString wrapped = text;
    // Truncating and clipping modes are measured as plain word wrapping, since the fitted length
    // must count real text and not an ellipsis.
    if (ellipsize_mode(text.line_break) != PANGO_ELLIPSIZE_NONE || text.line_break == LineBreak::clip)
        wrapped.line_break = LineBreak::word_wrap;
    LayoutPtr layout = make_layout(ctx.get(), wrapped, constraint.width, 0, false);
    int n = lines_that_fit(layout.get(), constraint.height, 0);
    // The first line counts only when it fits the height too.
    Size first = lines_size(layout.get(), 1);
    if (!unlimited(constraint.height) && first.height > constraint.height + 1e-3) n = 0;
    if (n == 0) return fit;
    fit.size = lines_size(layout.get(), n);
    if (!unlimited(constraint.width)) fit.size.width = std::min(fit.size.width, constraint.width);
    PangoLayoutLine* last = pango_layout_get_line_readonly(layout.get(), n - 1);
    // The end of the last fitting line is a byte offset, turned back into UTF-16 units; when every
    // line fits, the next line replaces it with the whole length.
    fit.fit_length = utf16_index(text.text.utf8(), size_t(last->start_index + last->length));
    if (n == pango_layout_get_line_count(layout.get())) fit.fit_length = text.text.length();
    return fit;
}

void draw_attributed(cairo_t* cr, const AttributedString& text, const Rect& rect, int max_lines) {
    if (text.text.empty()) return;
    ContextPtr ctx = make_context(cr);
    int lines = truncation_lines(ctx.get(), text, rect.size, max_lines);
    LayoutPtr layout = make_layout(ctx.get(), text, rect.size.width, lines, true);
    int n = lines_that_fit(layout.get(), rect.size.height, lines);
    cairo_save(cr);
    // Glyphs without a colour attribute use this source; runs with a colour override it. The save
    // and restore around the drawing keep it from leaking into the caller's state.
    cairo_set_source_rgba(cr, text.color.red, text.color.green, text.color.blue, text.color.alpha);
    PangoLayoutIter* it = pango_layout_get_iter(layout.get());
    int i = 0;
    do {
        if (i++ >= n) break;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        int baseline = pango_layout_iter_get_baseline(it);
        // Cairo places a line by its baseline, not its top: with the rectangle at y 100 and a
        // baseline 36 below the layout's top, the line goes to 136. The logical x carries the
        // shift that centre or right alignment gives.
        cairo_move_to(cr, rect.origin.x + double(logical.x) / PANGO_SCALE,
                      rect.origin.y + double(baseline) / PANGO_SCALE);
        pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(it));
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    cairo_restore(cr);
}

void draw_attributed_line(cairo_t* cr, const AttributedString& text, Point baseline_origin) {
    if (text.text.empty()) return;
    ContextPtr ctx = make_context(cr);
    LayoutPtr layout = make_layout(ctx.get(), text, 0, 1, true);
    cairo_save(cr);
    cairo_set_source_rgba(cr, text.color.red, text.color.green, text.color.blue, text.color.alpha);
    cairo_move_to(cr, baseline_origin.x, baseline_origin.y);
    pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout.get(), 0));
    cairo_restore(cr);
}

void draw_text(cairo_t* cr, const fnd::UString& text, const Rect& rect, const Font& font, const Color& color,
               LineBreak mode, TextAlignment alignment, int max_lines) {
    draw_attributed(cr, plain(text, font, color, mode, alignment), rect, max_lines);
}

}  // namespace ui

#if defined(__SANITIZE_ADDRESS__)
// The font libraries keep process-wide caches (fontconfig's patterns, Pango's
// font maps, GLib's type system) for the life of the process, and so does
// the desktop bus library the SDL window's video layer loads.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this function up by name and reads one pattern per line, so each entry
    // needs its closing newline.
    return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libpangocairo-1.0.so\n"
           "leak:libcairo.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libharfbuzz.so\nleak:libfreetype.so\n"
           "leak:libdbus-1.so\n";
}
#endif
