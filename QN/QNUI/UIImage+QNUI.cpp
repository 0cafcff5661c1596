/*
 * Loads images by name and redraws or cuts them at a requested size. The nine-part stretch does
 * the main work, and qn_stretchableImageAtSize only turns an image's caps into insets for it.
 * Source rectangles are counted in bitmap pixels and destinations in points, with the image's
 * scale converting between them.
 */
#include "QN/QNUI/UIImage+QNUI.h"

#include <cmath>
#include <string>

#include "QN/UIDevice+QN.h"
#include "host/foundation/resources.h"
#include "host/ui/cairo_util.h"
#include "host/ui/graphics.h"
#include "host/ui/screen.h"

std::shared_ptr<ui::Image> qn_imageNamed(std::string_view name) {
    const fnd::ResourceBundle& bundle = fnd::ResourceBundle::main();
    std::string path;
    if (ui::Screen::main().scale() >= 2) path = bundle.path_for(std::string(name) + "@2x", "png");
    if (path.empty()) path = bundle.path_for(name, "png");
    // An empty path means no such file was found. A file that yields no image also falls through
    // to the cached lookup.
    if (!path.empty())
        if (auto image = ui::Image::imageWithContentsOfFile(path)) return image;
    return ui::Image::imageNamed(name);
}

std::shared_ptr<ui::Image> qn_autoLayoutImageNamed(std::string_view name, std::string_view type) {
    // With name "bg" and type "png" this gives "bg-568h.png" on the taller phone and "bg.png"
    // elsewhere.
    std::string full = std::string(name) + (UIDeviceQN::isIphone5() ? "-568h." : ".") + std::string(type);
    return ui::Image::imageNamed(full);
}

std::shared_ptr<ui::Image> qn_createEmptyImageOfSize(ui::Size size) {
    ui::ImageContext context(size);
    return context.image();
}

std::shared_ptr<ui::Image> qn_stretchToImageWithCapInsets(const ui::Image* image, ui::EdgeInsets insets,
                                                          ui::Size newSize) {
    if (!image) return nullptr;
    const ui::Bitmap& bitmap = image->bitmap();
    float s = image->scale();
    float W = float(bitmap.width), H = float(bitmap.height);  // the source in pixels
    // Insets in source pixels: 5 points at scale 2 are 10 pixels. The point values are kept below
    // for the destination.
    float t = insets.top * s, l = insets.left * s, b = insets.bottom * s, r = insets.right * s;
    float w = newSize.width, h = newSize.height;  // the result in points
    float it = insets.top, il = insets.left, ib = insets.bottom, ir = insets.right;
    // The result takes the source's scale, so corners are copied pixel for pixel without
    // resampling.
    ui::ImageContext context(newSize, false, s);
    cairo_t* cr = context.context().cairo();
    // A piece of the source (pixels) to a place of the result (points);
    // nothing when either is empty.
    auto piece = [&](ui::Rect src, ui::Rect dest) {
        if (src.size.width <= 0 || src.size.height <= 0 || dest.size.width <= 0 || dest.size.height <= 0) return;
        ui::draw_bitmap_part(cr, bitmap, src, dest);
    };
    if (il > 0 && it > 0) piece(ui::Rect(0, 0, l, t), ui::Rect(0, 0, il, it));
    if (ir > 0 && it > 0) piece(ui::Rect(W - r, 0, r, t), ui::Rect(w - ir, 0, ir, it));
    if (il > 0 && ib > 0) piece(ui::Rect(0, H - b, l, b), ui::Rect(0, h - ib, il, ib));
    if (ir > 0 && ib > 0) piece(ui::Rect(W - r, H - b, r, b), ui::Rect(w - ir, h - ib, ir, ib));
    // What the corners leave for the stretched parts: 100 points wide with insets of 5 leaves 90.
    // If the insets use up the whole size this is zero or less, and piece drops those parts.
    float mid_w = w - il - ir, mid_h = h - it - ib;
    if (it > 0) piece(ui::Rect(l, 0, W - l - r, t), ui::Rect(il, 0, mid_w, it));
    if (il > 0) piece(ui::Rect(0, t, l, H - t - b), ui::Rect(0, it, il, mid_h));
    if (ir > 0) piece(ui::Rect(W - r, t, r, H - t - b), ui::Rect(w - ir, it, ir, mid_h));
    if (ib > 0) piece(ui::Rect(l, H - b, W - l - r, b), ui::Rect(il, h - ib, mid_w, ib));
    // Needs no inset test: where an inset is zero, the centre simply reaches that edge.
    piece(ui::Rect(l, t, W - l - r, H - t - b), ui::Rect(il, it, mid_w, mid_h));
    return context.image();
}

std::shared_ptr<ui::Image> qn_stretchableImageAtSize(const ui::Image* image, ui::Size newSize) {
    if (!image) return nullptr;
    ui::Size s = image->size();
    float left = float(image->leftCapWidth()), top = float(image->topCapHeight());
    // The one point after a cap stretches and the rest is the opposite inset: width 20 with a left
    // cap of 9 gives a right inset of 10. A cap of 0 makes both insets on that axis 0, so the
    // whole axis stretches.
    ui::EdgeInsets caps{top, left, top > 0 ? s.height - top - 1 : 0, left > 0 ? s.width - left - 1 : 0};
    return qn_stretchToImageWithCapInsets(image, caps, newSize);
}

std::shared_ptr<ui::Image> qn_adjustImageOfSize(const ui::Image* image, ui::Size size) {
    if (!image || size.width <= 0 || size.height <= 0) return nullptr;
    // A 250-point-wide image asked for 100 x 40 has factor 2, so the top-left 200 x 80 is cut.
    // Only the widths decide the factor; the check above rules out dividing by zero.
    float factor = std::floor(image->size().width / size.width);
    if (factor >= 2) size = ui::Size{size.width * factor, size.height * factor};
    float s = image->scale();
    std::shared_ptr<ui::Image> part = image->cropped(ui::Rect(0, 0, size.width * s, size.height * s));
    // The cut was made in pixels, so the bitmap is wrapped again with the source's scale to keep
    // its size in points.
    return part ? ui::Image::with_bitmap(part->bitmap_ref(), s) : nullptr;
}
