// Cairo helpers shared by images, graphics contexts and the renderer
// (internal to host/ui).
#pragma once

#include <cairo.h>

#include "host/ui/color.h"
#include "host/ui/image.h"

namespace ui {

// A surface over the bitmap's pixels (not copied); destroy it after use.
cairo_surface_t* bitmap_surface(const Bitmap& bitmap);
// A bitmap copied from an image surface.
std::shared_ptr<Bitmap> bitmap_from_surface(cairo_surface_t* surface);
// The pixel rectangle src of the bitmap scaled into dest (user units).
void draw_bitmap_part(cairo_t* cr, const Bitmap& bitmap, const Rect& src, const Rect& dest);
// An image upright in dest: whole, or in nine parts when it has caps; frame picks a GIF frame.
void draw_image_in(cairo_t* cr, const Image& image, const Rect& dest, size_t frame = 0);
// The colour (or its image pattern, tiled from the user-space origin) as cr's source.
void set_source_color(cairo_t* cr, const Color& color);
// A rectangle path with corners of that radius (0: square).
void rounded_rect_path(cairo_t* cr, const Rect& r, float radius);

}  // namespace ui
