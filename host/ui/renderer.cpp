/*
 * Draws layer trees with cairo into bitmaps, and writes or compares those bitmaps as PNG
 * snapshots. A render call makes a surface for a new bitmap and scales the context, so the drawing
 * code works in points. draw_layer places a layer and applies opacity, shadow and mask;
 * draw_content handles a running transition; draw_body paints the layer itself and calls
 * draw_layer for each sublayer. Geometry comes from the presentation at the current clock time, so
 * animations are caught midway. The steps share the cairo context, so each restores the state it
 * saves.
 */
#include "host/ui/renderer.h"

#include <cairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/foundation/run_loop.h"
#include "host/ui/application.h"
#include "host/ui/cairo_util.h"
#include "host/ui/device.h"
#include "host/ui/screen.h"

#ifndef UI_DEFAULT_SNAPSHOT_DIR
#define UI_DEFAULT_SNAPSHOT_DIR "snapshots"
#endif

namespace ui {
namespace {

// Where the contents go in a layer of size by gravity, for contents of csize points.
Rect contents_dest(ContentsGravity g, Size size, Size csize) {
    float w = size.width, h = size.height, cw = csize.width, ch = csize.height;
    switch (g) {
    case ContentsGravity::resize: return Rect(0, 0, w, h);
    case ContentsGravity::resize_aspect:
    case ContentsGravity::resize_aspect_fill: {
        // Empty contents would divide by zero below. For 100x50 contents in a 200x200 layer,
        // aspect takes k = min(2, 4) = 2 and gives (0, 50, 200, 100); aspect fill takes k = 4 and
        // gives (-100, 0, 400, 200), overhanging the sides.
        if (cw <= 0 || ch <= 0) return Rect();
        float k = g == ContentsGravity::resize_aspect ? std::min(w / cw, h / ch) : std::max(w / cw, h / ch);
        return Rect((w - cw * k) / 2, (h - ch * k) / 2, cw * k, ch * k);
    }
    default: break;
    }
    // The other gravities keep the contents' size and start centred; an edge then moves one axis,
    // a corner both. Larger contents get negative offsets and overhang.
    float x = (w - cw) / 2, y = (h - ch) / 2;
    switch (g) {
    case ContentsGravity::top: y = 0; break;
    case ContentsGravity::bottom: y = h - ch; break;
    case ContentsGravity::left: x = 0; break;
    case ContentsGravity::right: x = w - cw; break;
    case ContentsGravity::top_left: x = 0, y = 0; break;
    case ContentsGravity::top_right: x = w - cw, y = 0; break;
    case ContentsGravity::bottom_left: x = 0, y = h - ch; break;
    case ContentsGravity::bottom_right: x = w - cw, y = h - ch; break;
    default: break;
    }
    return Rect(x, y, cw, ch);
}

void draw_contents(cairo_t* cr, const Layer& layer, Size size) {
    const std::shared_ptr<const Image>& image = layer.contents();
    if (!image) return;
    const Bitmap& b = image->bitmap();
    Rect unit = layer.contentsRect();
    // contentsRect is in fractions of the bitmap, src in pixels and csize in points: half of a 200
    // pixel wide bitmap at scale 2 is 100 pixels, shown 50 points wide.
    Rect src(unit.origin.x * b.width, unit.origin.y * b.height, unit.size.width * b.width, unit.size.height * b.height);
    float cs = layer.contentsScale();
    Size csize{src.size.width / cs, src.size.height / cs};
    Rect dest = contents_dest(layer.contentsGravity(), size, csize);
    Rect center = layer.contentsCenter();
    // Stretching by caps applies only to the whole image; a cropped one is drawn as a plain part.
    bool whole_src = unit == Rect(0, 0, 1, 1);
    if (whole_src && image->is_resizable()) {
        draw_image_in(cr, *image, dest);
    } else if (whole_src && center != Rect(0, 0, 1, 1)) {
        // The contents centre stretches; the rest keeps its size in points.
        Size is = image->size();
        // The caps are what lies outside the centre, in points: a centre from 0.25 to 0.75 across
        // an image 40 wide leaves 10 on the left and 10 on the right.
        EdgeInsets caps{center.min_y() * is.height, center.min_x() * is.width, (1 - center.max_y()) * is.height,
                        (1 - center.max_x()) * is.width};
        draw_image_in(cr, *image->resizableImageWithCapInsets(caps, ResizingMode::stretch), dest);
    } else {
        draw_bitmap_part(cr, b, src, dest);
    }
}

// Declared ahead because draw_body and draw_layer call each other down the tree.
void draw_layer(cairo_t* cr, Layer& layer, float scale);

double clock_now() {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    // Without a main run loop the time is 0, so rendering still works.
    return loop ? loop->clock().now() : 0;
}

// Background, contents, own drawing, sublayers and border, in the layer's space.
void draw_body(cairo_t* cr, Layer& layer, float scale, const Layer::Presentation& p) {
    Rect box(Point{}, p.bounds.size);
    float radius = layer.cornerRadius();
    if (p.background && !p.background->is_clear()) {
        rounded_rect_path(cr, box, radius);
        set_source_color(cr, *p.background);
        cairo_fill(cr);
    }
    // The clip and the shift below end at the matching restore, so the border, drawn after it, is
    // neither clipped nor moved.
    cairo_save(cr);
    if (layer.masksToBounds()) {
        rounded_rect_path(cr, box, radius);
        cairo_clip(cr);
    }
    draw_contents(cr, layer, p.bounds.size);
    // The view is brought up to date at this scale before its backing image is read; the image's
    // pixels are then fitted to the box in points.
    if (View* view = layer.delegate(); view && view->displayIfNeeded(scale)) {
        if (const auto& backing = layer.backingImage()) draw_bitmap_part(cr, backing->bitmap(),
            Rect(0, 0, float(backing->bitmap().width), float(backing->bitmap().height)), box);
    }
    // Only sublayers follow the bounds origin, which is how scrolling works: with an origin of (0,
    // 100) a sublayer at y 120 shows at y 20.
    cairo_translate(cr, -p.bounds.origin.x, -p.bounds.origin.y);
    // Walks a copy, because drawing calls into views that may change the sublayer list; the copied
    // pointers also keep each layer alive meanwhile.
    for (const auto& sub : std::vector<std::shared_ptr<Layer>>(layer.sublayers())) draw_layer(cr, *sub, scale);
    cairo_restore(cr);
    if (layer.borderWidth() > 0) {
        float bw = layer.borderWidth();
        // Cairo strokes half the width on each side of the path, so the path is inset by half to
        // keep the border inside the box. With width 4 and radius 10 the path has radius 8 and the
        // outer edge 10.
        Rect inner(bw / 2, bw / 2, box.size.width - bw, box.size.height - bw);
        rounded_rect_path(cr, inner, std::max(radius - bw / 2, 0.f));
        cairo_set_line_width(cr, bw);
        set_source_color(cr, layer.borderColor());
        cairo_stroke(cr);
    }
}

// The body, or during a transition the way from how the layer looked to the body.
void draw_content(cairo_t* cr, Layer& layer, float scale, const Layer::Presentation& p, double now) {
    const Animation* tr = layer.transitionInFlight(now);
    if (!tr) {
        draw_body(cr, layer, scale, p);
        return;
    }
    float t = tr->progress(now);
    Size size = p.bounds.size;
    Rect box(Point{}, size);
    const Bitmap& old = tr->transitionFrom->bitmap();
    // The side the new content comes from, right by default. In a push at t = 0.25 on a layer 320
    // wide, the old picture is at x -80 and the new one at 240.
    Point dir{1, 0};
    switch (tr->subtype) {
    case TransitionSubtype::from_left: dir = {-1, 0}; break;
    case TransitionSubtype::from_top: dir = {0, -1}; break;
    case TransitionSubtype::from_bottom: dir = {0, 1}; break;
    default: break;
    }
    auto draw_part = [&](bool old_part, float k, float alpha, cairo_operator_t op) {
        cairo_save(cr);
        cairo_translate(cr, dir.x * k * size.width, dir.y * k * size.height);
        // The part is flattened in a group first, so alpha and operator apply once to the finished
        // picture and not to each shape in it.
        cairo_push_group(cr);
        if (old_part) draw_bitmap_part(cr, old, Rect(0, 0, float(old.width), float(old.height)), box);
        else draw_body(cr, layer, scale, p);
        cairo_pop_group_to_source(cr);
        cairo_set_operator(cr, op);
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    };
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_clip(cr);
    // Collecting both parts in their own group keeps the crossfade's additive step from adding to
    // what already lies behind the layer.
    cairo_push_group(cr);
    switch (tr->transition) {
    case TransitionType::push:
        draw_part(true, -t, 1, CAIRO_OPERATOR_OVER);
        draw_part(false, 1 - t, 1, CAIRO_OPERATOR_OVER);
        break;
    case TransitionType::move_in:
        draw_part(true, 0, 1, CAIRO_OPERATOR_OVER);
        draw_part(false, 1 - t, 1, CAIRO_OPERATOR_OVER);
        break;
    case TransitionType::reveal:
        draw_part(false, 0, 1, CAIRO_OPERATOR_OVER);
        draw_part(true, -t, 1, CAIRO_OPERATOR_OVER);
        break;
    default:  // a crossfade: old x (1 - t) + new x t
        draw_part(true, 0, 1 - t, CAIRO_OPERATOR_OVER);
        // Adding keeps opaque content opaque: at t = 0.25 the alphas 0.75 and 0.25 sum to 1, while
        // painting over would leave about 0.81.
        draw_part(false, 0, t, CAIRO_OPERATOR_ADD);
        break;
    }
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    cairo_restore(cr);
}

void draw_layer(cairo_t* cr, Layer& layer, float scale) {
    // Called before the presentation is read, and for hidden layers too, so what the view changes
    // here counts in this drawing.
    if (View* view = layer.delegate()) view->willDisplay();
    double now = clock_now();
    Layer::Presentation pres = layer.presentation(now);
    if (layer.isHidden() || pres.opacity <= 0) return;
    cairo_save(cr);
    AffineTransform t = pres.transform;
    Point pos = pres.position, anchor = layer.anchorPoint();
    Size size = pres.bounds.size;
    // The position places the anchor point, and the transform acts about it before the shift back
    // to the top left corner. An 80x40 layer at (100, 100) with its anchor in the middle and no
    // transform starts at (60, 80).
    cairo_translate(cr, pos.x, pos.y);
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr, &m);
    cairo_translate(cr, -anchor.x * size.width, -anchor.y * size.height);

    bool shadow = layer.shadowOpacity() > 0;
    // The common case needs no group and so no extra surface.
    if (!shadow && pres.opacity >= 1 && !layer.mask()) {
        draw_content(cr, layer, scale, pres, now);
        cairo_restore(cr);
        return;
    }
    cairo_push_group(cr);
    draw_content(cr, layer, scale, pres, now);
    if (!shadow && !layer.mask()) {
        // Only translucent: the body itself is painted with the opacity (a
        // second group holding just the body would be the same pixels, one
        // more surface of the clip's size).
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, pres.opacity);
        cairo_restore(cr);
        return;
    }
    // Kept as a pattern because it is used twice, as the shadow's stencil and as the body painted
    // over it.
    cairo_pattern_t* body = cairo_pop_group(cr);
    // Shadow and body are joined here so that opacity and mask act on the two as one picture.
    cairo_push_group(cr);
    if (shadow) {
        // The body's alpha, offset, softened by samples on two rings of the blur radius.
        Color c = layer.shadowColor();
        float r = layer.shadowRadius();
        Size off = layer.shadowOffset();
        // A radius of 0 gives one sharp sample. Otherwise there are 17: the centre and eight
        // directions on each of two rings, so radius 8 samples at distances 4 and 8.
        const int rings = r > 0 ? 2 : 0, dirs = 8;
        int samples = 1 + rings * dirs;
        for (int ring = 0; ring <= rings; ++ring)
            for (int d = 0; d < (ring == 0 ? 1 : dirs); ++d) {
                double rr = ring * r / 2, a = d * 2 * M_PI / dirs;
                cairo_save(cr);
                cairo_translate(cr, off.width + rr * std::cos(a), off.height + rr * std::sin(a));
                // Each sample carries an equal share, so where all of them overlap the sum is the
                // shadow's full alpha.
                cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * layer.shadowOpacity() / samples);
                cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
                cairo_mask(cr, body);
                cairo_restore(cr);
            }
    }
    cairo_set_source(cr, body);
    cairo_paint(cr);
    cairo_pattern_destroy(body);
    cairo_pattern_t* whole = cairo_pop_group(cr);
    if (const auto& mask = layer.mask()) {
        // The mask layer is drawn in this layer's space, and only its alpha counts when cairo_mask
        // uses it. As that call takes no opacity, the opacity is painted into a group beforehand.
        cairo_push_group(cr);
        draw_layer(cr, *mask, scale);
        cairo_pattern_t* cut = cairo_pop_group(cr);
        cairo_push_group(cr);
        cairo_set_source(cr, whole);
        cairo_paint_with_alpha(cr, pres.opacity);
        cairo_pop_group_to_source(cr);
        cairo_mask(cr, cut);
        cairo_pattern_destroy(cut);
    } else {
        cairo_set_source(cr, whole);
        cairo_paint_with_alpha(cr, pres.opacity);
    }
    cairo_pattern_destroy(whole);
    cairo_restore(cr);
}

}  // namespace

std::shared_ptr<Bitmap> Renderer::renderLayer(Layer& layer, Size size, float scale) {
    if (scale <= 0) scale = 1;
    // The small allowance stops float error from adding a pixel: 320.0003 gives 320, while 10.5
    // still rounds up to 11.
    auto out = Bitmap::make(int(std::ceil(size.width * scale - 1e-3f)), int(std::ceil(size.height * scale - 1e-3f)));
    cairo_surface_t* surface = bitmap_surface(*out);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    draw_layer(cr, layer, scale);
    cairo_destroy(cr);
    // The flush completes pending drawing into the pixels before the surface is let go and the
    // bitmap returned.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return out;
}

// Skips the layer's own position, transform, opacity, shadow, mask and transition; its sublayers
// are still drawn with theirs.
std::shared_ptr<Bitmap> Renderer::renderLayerContent(Layer& layer, float scale) {
    if (scale <= 0) scale = 1;
    Layer::Presentation p = layer.presentation(clock_now());
    Size size = p.bounds.size;
    auto out = Bitmap::make(int(std::ceil(size.width * scale - 1e-3f)), int(std::ceil(size.height * scale - 1e-3f)));
    cairo_surface_t* surface = bitmap_surface(*out);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    draw_body(cr, layer, scale, p);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return out;
}

std::shared_ptr<Bitmap> Renderer::renderWindow(Window& window, float scale) {
    if (scale <= 0) scale = Screen::main().scale();
    // Layout runs before the size is read and anything is drawn, so the picture shows settled
    // frames.
    window.layoutPass();
    Size size = window.bounds().size;
    auto out = Bitmap::make(int(std::ceil(size.width * scale - 1e-3f)), int(std::ceil(size.height * scale - 1e-3f)));
    cairo_surface_t* surface = bitmap_surface(*out);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    // An opaque black base shows wherever the window is translucent or draws nothing.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // The window layer sits at its frame in the screen.
    draw_layer(cr, window.layer(), scale);
    if (!window.statusBarHidden()) {
        // The band lies along the interface's top edge (in landscape down
        // the upright window's side). The black translucent style lets what
        // lies under the band show through it.
        const Rect band = statusBarBand(size);
        cairo_rectangle(cr, band.origin.x, band.origin.y, band.size.width, band.size.height);
        if (Application::shared().statusBarStyle() == StatusBarStyle::black_translucent)
            cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
        else
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return out;
}

bool writePng(const Bitmap& bitmap, const std::string& path) {
    if (bitmap.width == 0 || bitmap.height == 0) return false;
    cairo_surface_t* surface = bitmap_surface(bitmap);
    bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

std::string snapshotDirectory() {
    const char* env = std::getenv("UI_SNAPSHOT_DIR");
    // An empty variable counts as unset. For "a/b" the loop makes "a", then "a/b"; mkdir results
    // are ignored because existing directories fail too, and a real failure shows when the file is
    // written.
    std::string dir = env && *env ? env : UI_DEFAULT_SNAPSHOT_DIR;
    // Each missing step of the path is made.
    for (size_t at = 1; at <= dir.size(); ++at)
        if (at == dir.size() || dir[at] == '/') ::mkdir(dir.substr(0, at).c_str(), 0755);
    return dir;
}

std::string writeSnapshot(const Bitmap& bitmap, const std::string& name) {
    std::string path = snapshotDirectory() + "/" + name + ".png";
    // An empty result means the file was not written.
    return writePng(bitmap, path) ? path : "";
}

SnapshotComparison compareWithReference(const Bitmap& bitmap, const std::string& reference_path, int tolerance,
                                        double max_share) {
    SnapshotComparison r;
    const char* update = std::getenv("UI_SNAPSHOT_UPDATE");
    // Only the exact value "1" turns on updating, which overwrites the reference and compares
    // nothing.
    if (update && std::strcmp(update, "1") == 0) {
        r.updated = r.matches = writePng(bitmap, reference_path);
        if (!r.matches) r.message = "cannot write " + reference_path;
        return r;
    }
    std::shared_ptr<Image> ref = Image::imageWithContentsOfFile(reference_path);
    if (!ref) {
        r.message = "no reference at " + reference_path + " (UI_SNAPSHOT_UPDATE=1 writes it)";
        return r;
    }
    const Bitmap& b = ref->bitmap();
    // Sizes must agree before the loop, which reads both bitmaps at the same coordinates.
    if (b.width != bitmap.width || b.height != bitmap.height) {
        r.message = "size " + std::to_string(bitmap.width) + "x" + std::to_string(bitmap.height) + " against " +
                    std::to_string(b.width) + "x" + std::to_string(b.height);
        return r;
    }
    size_t differing = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            uint32_t p = bitmap.pixel(x, y), q = b.pixel(x, y);
            // A pixel is judged by its worst channel: differences of 1, 0, 3 and 0 give 3, which
            // counts as differing at tolerance 2. The largest difference is recorded even when
            // within tolerance.
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
            r.largest_difference = std::max(r.largest_difference, worst);
            if (worst > tolerance) ++differing;
        }
    // Working in double avoids integer overflow in the pixel count. In a 100x100 picture 50
    // differing pixels make 0.005, which still passes a max_share of 0.005.
    r.differing_share = double(differing) / (double(b.width) * b.height);
    r.matches = r.differing_share <= max_share;
    if (!r.matches) r.message = std::to_string(differing) + " pixels differ beyond the tolerance";
    return r;
}

}  // namespace ui
