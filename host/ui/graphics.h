// GraphicsContext: the drawing calls of own drawing and image contexts, on
// Cairo, in points with y down (the toolkit's flipped space). Paths, arcs,
// rectangles, gradients, clipping, text and two image drawings:
// draw_image puts an image upright; draw_bitmap draws as the bitmap drawing
// of the graphics layer does, first row at the rectangle's far edge, so it
// shows mirrored unless the caller flipped the context.
//
// ImageContext: an offscreen bitmap of a size in points at a scale (0: the
// main screen's), giving a graphics context and, at any time, the image of
// what was drawn. While it lives it is the current context.
#pragma once

#include <memory>
#include <vector>

#include "host/ui/color.h"
#include "host/ui/geometry.h"
#include "host/ui/image.h"
#include "host/ui/text.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class GraphicsContext {
public:
    explicit GraphicsContext(cairo_t* cr);  // borrows cr
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    cairo_t* cairo() const { return cr_; }

    void save_state();
    void restore_state();
    void translate(float dx, float dy);
    void scale(float sx, float sy);
    void rotate(float radians);
    void concat(const AffineTransform& t);

    void set_fill_color(const Color& c) { fill_ = c; }
    void set_stroke_color(const Color& c) { stroke_ = c; }
    void set_line_width(float w);
    void set_alpha(float a) { alpha_ = a; }

    void begin_path();
    void move_to(Point p);
    void add_line_to(Point p);
    // An arc around center from start to end angle (radians); clockwise as
    // the graphics layer counts it in its unflipped space.
    void add_arc(Point center, float radius, float start, float end, bool clockwise);
    void add_rect(const Rect& r);
    void add_rounded_rect(const Rect& r, float radius);
    void close_path();
    void fill_path();    // uses up the path
    void stroke_path();  // uses up the path
    void fill_rect(const Rect& r);
    void stroke_rect(const Rect& r);
    void clear_rect(const Rect& r);
    void clip();  // to the current path, which it uses up
    void clip_to_rect(const Rect& r);
    // A linear gradient across the current clip, from start to end point;
    // locations in 0..1, one per colour (evenly spread when empty).
    void draw_linear_gradient(const std::vector<Color>& colors, const std::vector<float>& locations, Point start,
                              Point end);
    // A radial gradient across the current clip, from the start circle to the
    // end circle; beyond them the end colours continue.
    void draw_radial_gradient(const std::vector<Color>& colors, const std::vector<float>& locations,
                              Point start_center, float start_radius, Point end_center, float end_radius);

    void draw_text(const fnd::UString& text, const Rect& r, const Font& font, LineBreak mode = LineBreak::word_wrap,
                   TextAlignment alignment = TextAlignment::left);
    void draw_image(const Image& image, const Rect& r);
    void draw_image_at(const Image& image, Point p) { draw_image(image, Rect(p, image.size())); }
    void draw_bitmap(const Image& image, const Rect& r);

private:
    void paint_with_alpha(const Color& c, bool stroke);
    cairo_t* cr_;
    Color fill_ = Color::black();
    Color stroke_ = Color::black();
    float alpha_ = 1;
};

class ImageContext {
public:
    ImageContext(Size size, bool opaque = false, float scale = 0);
    ~ImageContext();
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    GraphicsContext& context() { return *context_; }
    std::shared_ptr<Image> image() const;  // null for an empty size
    bool blank() const;                    // every pixel still fully clear

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
    std::unique_ptr<GraphicsContext> context_;
    float scale_;
};

// The context drawing goes to now (an image context's or own drawing's); null outside.
GraphicsContext* current_context();
// Makes a context current until the matching pop (own drawing uses it).
void push_context(GraphicsContext* context);
void pop_context();

}  // namespace ui
