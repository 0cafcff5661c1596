/*
 * Draws bitmaps, images, colours and rounded shapes through cairo. The surfaces made here borrow a
 * bitmap's pixels, so those pixels have to stay alive and in place for as long as cairo may read
 * them. draw_image_in picks the cuts and target rectangles, then hands each piece to one of two
 * helpers, one stretching it and one repeating it. Both helpers bracket their changes with save
 * and restore, so the caller's clip, matrix and source come back unchanged, whereas
 * set_source_color and rounded_rect_path leave their result in the context.
 */
#include "host/ui/cairo_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui {

// Cairo takes a mutable pointer even for a surface that is only read, hence the const_cast.
cairo_surface_t* bitmap_surface(const Bitmap& b) {
    return cairo_image_surface_create_for_data(const_cast<uint8_t*>(b.pixels.data()), CAIRO_FORMAT_ARGB32,
                                               b.width, b.height, b.stride);
}

std::shared_ptr<Bitmap> bitmap_from_surface(cairo_surface_t* surface) {
    // Drawing still pending in cairo has to reach memory before the bytes are read.
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    auto b = Bitmap::make(w, h);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    // Rows are copied one by one because the two strides may differ; only the w * 4 bytes of real
    // pixels are taken, not the padding.
    for (int y = 0; y < h; ++y)
        std::memcpy(b->pixels.data() + size_t(y) * b->stride, data + size_t(y) * stride, size_t(w) * 4);
    return b;
}

void draw_bitmap_part(cairo_t* cr, const Bitmap& bitmap, const Rect& src, const Rect& dest) {
    // An empty src would also make the scale below divide by zero.
    if (src.is_empty() || dest.is_empty() || bitmap.width == 0 || bitmap.height == 0) return;
    cairo_surface_t* whole = bitmap_surface(bitmap);
    // A part that is the whole bitmap draws from the bitmap itself: a padded
    // sub-rectangle is copied out on every drawing.
    const bool all = src == Rect(0, 0, float(bitmap.width), float(bitmap.height));
    // Taking a reference gives both branches a surface of their own to release, so the two
    // destroys at the end balance either way.
    cairo_surface_t* part = all ? cairo_surface_reference(whole)
                                : cairo_surface_create_for_rectangle(whole, src.origin.x, src.origin.y,
                                                                     src.size.width, src.size.height);
    cairo_save(cr);
    cairo_translate(cr, dest.origin.x, dest.origin.y);
    // After this one unit is one source pixel: a 20x10 src in a 10x5 dest scales by 0.5, and the
    // 20x10 rectangle filled below covers dest exactly.
    cairo_scale(cr, dest.size.width / src.size.width, dest.size.height / src.size.height);
    cairo_set_source_surface(cr, part, 0, 0);
    // Filtering at the border then samples the edge pixel again instead of transparency, which
    // would leave faint seams between neighbouring pieces.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, src.size.width, src.size.height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(part);
    cairo_surface_destroy(whole);
}

namespace {

// A piece repeated at the image's own scale from the corner of dest.
void tile_bitmap_part(cairo_t* cr, const Bitmap& bitmap, float scale, const Rect& src, const Rect& dest) {
    if (src.is_empty() || dest.is_empty()) return;
    cairo_surface_t* whole = bitmap_surface(bitmap);
    cairo_surface_t* part = cairo_surface_create_for_rectangle(whole, src.origin.x, src.origin.y, src.size.width,
                                                               src.size.height);
    cairo_save(cr);
    // The repeated source has no end, so the clip is what confines the paint to dest.
    cairo_rectangle(cr, dest.origin.x, dest.origin.y, dest.size.width, dest.size.height);
    cairo_clip(cr);
    cairo_translate(cr, dest.origin.x, dest.origin.y);
    // Pixels become points: at scale 2 a 40-pixel piece covers 20 points, and a dest 50 points
    // wide shows two and a half copies.
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, part, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(part);
    cairo_surface_destroy(whole);
}

}  // namespace

void draw_image_in(cairo_t* cr, const Image& image, const Rect& dest, size_t frame) {
    // A frame index past the end draws the last frame.
    const Bitmap& b = *image.frame(std::min(frame, image.frame_count() - 1));
    float s = image.scale();
    EdgeInsets caps = image.capInsets();
    if (!image.is_resizable() || caps == EdgeInsets{}) {
        if (image.is_resizable() && image.resizingMode() == ResizingMode::tile)
            tile_bitmap_part(cr, b, s, Rect(0, 0, float(b.width), float(b.height)), dest);
        else
            draw_bitmap_part(cr, b, Rect(0, 0, float(b.width), float(b.height)), dest);
        return;
    }
    // Columns and rows in points of the image and of dest; corners keep their size.
    Size is = image.size();
    // Four cuts bound three pieces. An image 30 wide with caps of 10 is cut at 0, 10, 20, 30; in a
    // dest from 0 to 100 those land at 0, 10, 90, 100, so only the middle grows.
    float sx[4] = {0, caps.left, is.width - caps.right, is.width};
    float sy[4] = {0, caps.top, is.height - caps.bottom, is.height};
    float dx[4] = {dest.origin.x, dest.origin.x + caps.left, dest.max_x() - caps.right, dest.max_x()};
    float dy[4] = {dest.origin.y, dest.origin.y + caps.top, dest.max_y() - caps.bottom, dest.max_y()};
    // A dest narrower than both caps shares its room between them.
    if (dx[1] > dx[2]) dx[1] = dx[2] = dest.origin.x + dest.size.width * caps.left / std::max(caps.left + caps.right, 1.f);
    // With caps of 15 and 5 in a height of 10, both inner cuts move to 10 * 15 / 20 = 7.5; the
    // middle row gets no height and is skipped as empty.
    if (dy[1] > dy[2]) dy[1] = dy[2] = dest.origin.y + dest.size.height * caps.top / std::max(caps.top + caps.bottom, 1.f);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // The cuts are in points, but the drawing helpers take src in pixels.
            Rect src(sx[col] * s, sy[row] * s, (sx[col + 1] - sx[col]) * s, (sy[row + 1] - sy[row]) * s);
            Rect d(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
            bool middle = row == 1 || col == 1;
            if (middle && image.resizingMode() == ResizingMode::tile)
                tile_bitmap_part(cr, b, s, src, d);
            else
                draw_bitmap_part(cr, b, src, d);
        }
}

void set_source_color(cairo_t* cr, const Color& color) {
    if (!color.pattern) {
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
        return;
    }
    const Image& image = *color.pattern;
    cairo_surface_t* surface = bitmap_surface(image.bitmap());
    // The pixels must outlive the pattern: keep the image with it.
    static cairo_user_data_key_t key;
    // This heap-held reference is deleted by the callback when cairo drops the surface, which may
    // be long after this function returns.
    auto* keep = new std::shared_ptr<const Image>(color.pattern);
    cairo_surface_set_user_data(surface, &key, keep, [](void* p) { delete static_cast<std::shared_ptr<const Image>*>(p); });
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_surface_destroy(surface);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    // A pattern matrix maps user space to pattern space, so it takes the scale and not its
    // inverse: at scale 2, point 10 reads pixel 20.
    cairo_matrix_init_scale(&m, image.scale(), image.scale());
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
}

void rounded_rect_path(cairo_t* cr, const Rect& r, float radius) {
    // The radius is at most half the shorter side: 15 on a 100x20 rectangle becomes 10, giving
    // semicircular ends.
    float rad = std::min(radius, std::min(std::fabs(r.size.width), std::fabs(r.size.height)) / 2);
    if (rad <= 0) {
        cairo_rectangle(cr, r.min_x(), r.min_y(), std::fabs(r.size.width), std::fabs(r.size.height));
        return;
    }
    double x0 = r.min_x(), y0 = r.min_y(), x1 = r.max_x(), y1 = r.max_y();
    // Without a new sub-path, cairo would draw a line from the current point to the first arc.
    cairo_new_sub_path(cr);
    // The arcs run top right, bottom right, bottom left, top left; cairo joins each to the one
    // before with a straight line, which forms the sides.
    cairo_arc(cr, x1 - rad, y0 + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, x1 - rad, y1 - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, x0 + rad, y1 - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + rad, y0 + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

}  // namespace ui
