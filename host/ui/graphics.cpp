/*
 * Draws paths, gradients, text and images through a cairo context, and keeps a stack of contexts
 * whose top is the current one. Path calls build up cairo's current path, which filling, stroking
 * or clipping then uses up. The context's own alpha is multiplied in as each thing is painted. An
 * ImageContext makes a pixel surface, puts a context for it on the stack for as long as it lives,
 * and hands the result out as an image.
 */
#include "host/ui/graphics.h"

#include <cairo.h>

#include <cmath>

#include "host/ui/cairo_util.h"
#include "host/ui/screen.h"

namespace ui {

GraphicsContext::GraphicsContext(cairo_t* cr) : cr_(cr) {}

void GraphicsContext::save_state() { cairo_save(cr_); }
void GraphicsContext::restore_state() { cairo_restore(cr_); }
void GraphicsContext::translate(float dx, float dy) { cairo_translate(cr_, dx, dy); }
void GraphicsContext::scale(float sx, float sy) { cairo_scale(cr_, sx, sy); }
void GraphicsContext::rotate(float radians) { cairo_rotate(cr_, radians); }

// The new transform applies to coordinates before those already set, so the latest call is the
// innermost.
void GraphicsContext::concat(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

void GraphicsContext::set_line_width(float w) { cairo_set_line_width(cr_, w); }
void GraphicsContext::begin_path() { cairo_new_path(cr_); }
void GraphicsContext::move_to(Point p) { cairo_move_to(cr_, p.x, p.y); }
void GraphicsContext::add_line_to(Point p) { cairo_line_to(cr_, p.x, p.y); }

// If the path has a current point, cairo joins it to the arc's start with a straight line. Angles
// are in radians.
void GraphicsContext::add_arc(Point c, float radius, float start, float end, bool clockwise) {
    // The unflipped space's clockwise is the flipped space's decreasing angle.
    if (clockwise)
        cairo_arc_negative(cr_, c.x, c.y, radius, start, end);
    else
        cairo_arc(cr_, c.x, c.y, radius, start, end);
}

void GraphicsContext::add_rect(const Rect& r) { cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height); }
void GraphicsContext::add_rounded_rect(const Rect& r, float radius) { rounded_rect_path(cr_, r, radius); }
void GraphicsContext::close_path() { cairo_close_path(cr_); }

// Works on a copy, so the stored colour keeps its own alpha: 0.5 in a context at 0.5 paints at
// 0.25, each time. Cairo's fill and stroke clear the path, so it must be built again to be used
// twice.
void GraphicsContext::paint_with_alpha(const Color& c, bool stroke) {
    Color col = c;
    if (!col.pattern) col.alpha *= alpha_;
    set_source_color(cr_, col);
    if (stroke)
        cairo_stroke(cr_);
    else
        cairo_fill(cr_);
}

void GraphicsContext::fill_path() { paint_with_alpha(fill_, false); }
void GraphicsContext::stroke_path() { paint_with_alpha(stroke_, true); }

// Starts a new path, so one the caller was building is lost.
void GraphicsContext::fill_rect(const Rect& r) {
    cairo_new_path(cr_);
    add_rect(r);
    fill_path();
}

void GraphicsContext::stroke_rect(const Rect& r) {
    cairo_new_path(cr_);
    add_rect(r);
    stroke_path();
}

// The clear operator makes the pixels transparent instead of painting on them; the save and
// restore keep it from affecting later drawing.
void GraphicsContext::clear_rect(const Rect& r) {
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(cr_);
    add_rect(r);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

// Clips only narrow: the new one is intersected with the old, and a wider area comes back only
// with restore_state.
void GraphicsContext::clip() { cairo_clip(cr_); }

void GraphicsContext::clip_to_rect(const Rect& r) {
    cairo_new_path(cr_);
    add_rect(r);
    cairo_clip(cr_);
}

namespace {

// The colours as the pattern's stops; locations in 0..1, evenly spread when missing.
void add_stops(cairo_pattern_t* p, const std::vector<Color>& colors, const std::vector<float>& locations, float alpha) {
    for (size_t i = 0; i < colors.size(); ++i) {
        // Three colours without locations land at 0, 0.5 and 1. A single colour goes to 0, as the
        // even spread would divide by zero.
        double at = i < locations.size() ? locations[i] : colors.size() == 1 ? 0 : double(i) / (colors.size() - 1);
        const Color& c = colors[i];
        cairo_pattern_add_color_stop_rgba(p, at, c.red, c.green, c.blue, c.alpha * alpha);
    }
}

// Takes over the pattern and destroys it. It paints all of the current clip, so a gradient meant
// for one shape needs that shape clipped first.
void paint_pattern(cairo_t* cr, cairo_pattern_t* p) {
    cairo_save(cr);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(p);
}

}  // namespace

void GraphicsContext::draw_linear_gradient(const std::vector<Color>& colors, const std::vector<float>& locations,
                                           Point start, Point end) {
    if (colors.empty()) return;
    // Beyond start and end cairo carries on the colours of the ends, by default for gradients.
    cairo_pattern_t* p = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    add_stops(p, colors, locations, alpha_);
    paint_pattern(cr_, p);
}

void GraphicsContext::draw_radial_gradient(const std::vector<Color>& colors, const std::vector<float>& locations,
                                           Point start_center, float start_radius, Point end_center, float end_radius) {
    if (colors.empty()) return;
    cairo_pattern_t* p =
        cairo_pattern_create_radial(start_center.x, start_center.y, start_radius, end_center.x, end_center.y, end_radius);
    add_stops(p, colors, locations, alpha_);
    paint_pattern(cr_, p);
}

void GraphicsContext::draw_text(const fnd::UString& text, const Rect& r, const Font& font, LineBreak mode,
                                TextAlignment alignment) {
    Color c = fill_;
    c.alpha *= alpha_;
    ui::draw_text(cr_, text, r, font, c, mode, alignment);
}

void GraphicsContext::draw_image(const Image& image, const Rect& r) {
    // Drawn into a group first, then laid down once with the context's alpha, so that the alpha
    // applies to the finished picture. Popping the group also restores the state saved by the
    // push.
    cairo_push_group(cr_);
    draw_image_in(cr_, image, r);
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, alpha_);
}

void GraphicsContext::draw_bitmap(const Image& image, const Rect& r) {
    cairo_save(cr_);
    // The bitmap's first row goes to the rectangle's far edge (its max y here).
    cairo_translate(cr_, 0, r.min_y() + r.max_y());
    // With the translation this mirrors y inside the rectangle: for y from 10 to 40, 10 becomes 50
    // - 10 = 40 and 40 becomes 10. The translation has to come first, or it would be flipped too.
    cairo_scale(cr_, 1, -1);
    const Bitmap& b = image.bitmap();
    cairo_push_group(cr_);
    draw_bitmap_part(cr_, b, Rect(0, 0, float(b.width), float(b.height)), r);
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, alpha_);
    cairo_restore(cr_);
}

namespace {
// The stack holds plain pointers and owns nothing; a context must be popped before it goes away.
std::vector<GraphicsContext*>& context_stack() {
    static std::vector<GraphicsContext*> stack;
    return stack;
}
}  // namespace

GraphicsContext* current_context() { return context_stack().empty() ? nullptr : context_stack().back(); }
void push_context(GraphicsContext* context) { context_stack().push_back(context); }
void pop_context() {
    if (!context_stack().empty()) context_stack().pop_back();
}

ImageContext::ImageContext(Size size, bool opaque, float scale) {
    scale_ = scale > 0 ? scale : Screen::main().scale();
    // Rounds up so that part of a pixel still gets a whole one, less a thousandth so that float
    // noise adds none: 99.9 gives 100, and so does 100.0004. A negative size becomes 0.
    int w = std::max(0, int(std::ceil(size.width * scale_ - 1e-3f)));
    int h = std::max(0, int(std::ceil(size.height * scale_ - 1e-3f)));
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cr_ = cairo_create(surface_);
    // From here on callers draw in points, whatever the scale.
    cairo_scale(cr_, scale_, scale_);
    if (opaque) {
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_paint(cr_);
    }
    context_ = std::make_unique<GraphicsContext>(cr_);
    push_context(context_.get());
}

// Pops whatever is on top, so image contexts must end in the reverse order of their making, with
// pushes and pops balanced in between. The wrapper goes before the cairo context it draws with.
ImageContext::~ImageContext() {
    pop_context();
    context_.reset();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

bool ImageContext::blank() const {
    // Pending drawing must reach the memory before the pixels are read directly.
    cairo_surface_flush(surface_);
    const int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const uint8_t* data = cairo_image_surface_get_data(surface_);
    // Row by row, each row's pixels or-ed together (a loop the compiler widens).
    for (int y = 0; y < h; ++y) {
        // Rows are found by the stride, which may be longer than the width. Transparent pixels are
        // 0, but opaque black has its alpha bits set and so doesn't count as blank. A surface
        // without pixels does.
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        uint32_t any = 0;
        for (int x = 0; x < w; ++x) any |= row[x];
        if (any != 0) return false;
    }
    return true;
}

std::shared_ptr<Image> ImageContext::image() const {
    // A size of zero either way gives null, so callers must check.
    if (cairo_image_surface_get_width(surface_) == 0 || cairo_image_surface_get_height(surface_) == 0) return nullptr;
    return Image::with_bitmap(bitmap_from_surface(surface_), scale_);
}

}  // namespace ui
