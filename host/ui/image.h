// Image: decoded pixels with a scale. PNG, JPEG and GIF decode to
// premultiplied 32-bit pixels (Cairo's ARGB32, native byte order); a GIF keeps
// every frame with its delay. The size in points is pixels / scale. A file
// that does not decode whole (truncated, corrupt, unknown format) gives no
// image.
//
// Named lookup goes through the main resource bundle, "name@2x" (scale 2)
// before "name", and caches; by path, a name ending in "@2x" means scale 2.
// Stretchable images keep a left and a top cap and stretch the one point
// after each; resizable ones keep cap insets and tile or stretch the middle.
// Images never change once made; the variants share the pixels. Named
// lookup and its cache belong to the main thread; decoding may run anywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/foundation/object.h"
#include "host/ui/geometry.h"

namespace ui {

// Premultiplied ARGB32 pixels, rows of stride bytes.
struct Bitmap {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> pixels;

    static std::shared_ptr<Bitmap> make(int width, int height);  // cleared to transparent
    uint32_t pixel(int x, int y) const;  // 0xAARRGGBB, premultiplied; 0 outside
};

enum class ResizingMode { tile, stretch };

class Image : public fnd::Subclass<Image> {
public:
    static const fnd::Class& class_info();  // "UIImage"

    // The bundle's image of that name (".png" added when it has none), cached.
    static std::shared_ptr<Image> imageNamed(std::string_view name);
    static void clear_named_cache();
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);
    static std::shared_ptr<Image> imageWithData(const std::vector<uint8_t>& data, float scale = 1);
    static std::shared_ptr<Image> with_bitmap(std::shared_ptr<const Bitmap> bitmap, float scale = 1);
    // Frames shown for the given delays (seconds each).
    static std::shared_ptr<Image> animated(std::vector<std::shared_ptr<const Bitmap>> frames,
                                           std::vector<double> delays, float scale = 1);

    Size size() const;  // in points
    float scale() const { return scale_; }
    const Bitmap& bitmap() const { return *frames_[0]; }  // the first frame
    const std::shared_ptr<const Bitmap>& bitmap_ref() const { return frames_[0]; }
    size_t frame_count() const { return frames_.size(); }
    const std::shared_ptr<const Bitmap>& frame(size_t i) const { return frames_[i]; }
    const std::vector<double>& delays() const { return delays_; }  // empty for a still image
    double duration() const;  // the sum of the delays

    // A stretchable copy: left and top caps in points (0: that axis stretches whole).
    std::shared_ptr<Image> stretchableImageWithLeftCapWidth(int left_cap, int top_cap) const;
    int leftCapWidth() const { return left_cap_; }
    int topCapHeight() const { return top_cap_; }
    // A resizable copy with cap insets in points.
    std::shared_ptr<Image> resizableImageWithCapInsets(EdgeInsets insets, ResizingMode mode = ResizingMode::tile) const;
    // The caps drawing keeps (zero for a plain image), and how the middle fills.
    EdgeInsets capInsets() const { return caps_; }
    bool is_resizable() const { return resizable_; }
    ResizingMode resizingMode() const { return mode_; }
    // The part of the first frame in a pixel rectangle (cut to the bitmap),
    // at scale 1; none when nothing is left.
    std::shared_ptr<Image> cropped(const Rect& pixels) const;

    std::string description() const override;

private:
    std::shared_ptr<Image> clone() const;

    std::vector<std::shared_ptr<const Bitmap>> frames_;
    std::vector<double> delays_;
    float scale_ = 1;
    int left_cap_ = 0, top_cap_ = 0;
    EdgeInsets caps_;
    bool resizable_ = false;
    ResizingMode mode_ = ResizingMode::stretch;
};

// Decoders, by the data's signature; null when the data does not decode whole.
std::shared_ptr<Image> decode_png(const uint8_t* data, size_t size, float scale);
std::shared_ptr<Image> decode_jpeg(const uint8_t* data, size_t size, float scale);
std::shared_ptr<Image> decode_gif(const uint8_t* data, size_t size, float scale);

}  // namespace ui
