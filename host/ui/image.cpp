/*
 * Decodes PNG, JPEG and GIF bytes into premultiplied 32-bit bitmaps and wraps them in images with
 * a scale. A named image is looked up in a cache of whole images, then loaded as a file; a file is
 * looked up in a table of decoded pixels, and only then read and decoded by its leading bytes. The
 * named cache keeps its images alive, while the file table holds weak references and lets pixels
 * go with their last user. Images share their bitmaps as const, so the variants made from clone
 * copy no pixels; cropped makes pixels of its own.
 */
#include "host/ui/image.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "host/foundation/resources.h"
#include "host/ui/cairo_util.h"

namespace ui {

// Gives a bitmap whose pixels are all 0, which is fully clear. Negative sizes count as 0, and the
// stride is asked for at least one pixel so that it stays positive for an empty width. Cairo sets
// the row length: 3 pixels take 12 bytes.
std::shared_ptr<Bitmap> Bitmap::make(int width, int height) {
    auto b = std::make_shared<Bitmap>();
    b->width = std::max(width, 0);
    b->height = std::max(height, 0);
    b->stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, std::max(b->width, 1));
    b->pixels.assign(size_t(b->stride) * size_t(b->height), 0);
    return b;
}

// Coordinates outside the bitmap read as clear. The word is copied out with memcpy because the
// pixels are stored as plain bytes.
uint32_t Bitmap::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    uint32_t v;
    std::memcpy(&v, pixels.data() + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
    return v;
}

namespace {

// Stores one pixel in Cairo's ARGB32 form, where the colour parts are multiplied by alpha,
// rounding down: red 200 at alpha 128 is kept as 100. x and y are not checked, so callers must
// keep them inside the bitmap.
void put(Bitmap& b, int x, int y, uint8_t r, uint8_t g, uint8_t bl, uint8_t a) {
    uint32_t v = (uint32_t(a) << 24) | (uint32_t(r * a / 255) << 16) | (uint32_t(g * a / 255) << 8) |
                 uint32_t(bl * a / 255);
    std::memcpy(b.pixels.data() + size_t(y) * size_t(b.stride) + size_t(x) * 4, &v, 4);
}

// A size that a decoder may allocate: at most 16384 a side and 64 M pixels.
bool sane_size(long w, long h) { return w > 0 && h > 0 && w <= 16384 && h <= 16384 && w * h <= (64l << 20); }

bool ends_with(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::shared_ptr<Image> decode_png(const uint8_t* data, size_t size, float scale) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, size)) return nullptr;
    // The size is known from the header alone, so an oversized picture is refused before memory is
    // taken for it. 16384 by 4096 is exactly 64 M pixels and still passes.
    if (!sane_size(long(img.width), long(img.height))) {
        png_image_free(&img);
        return nullptr;
    }
    // Has libpng convert whatever the file holds to four bytes a pixel. The row stride of 0 passed
    // below means rows without padding, which the index arithmetic of the copy relies on. Alpha
    // comes unmultiplied, and put multiplies it in.
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&img);
        return nullptr;
    }
    auto b = Bitmap::make(int(img.width), int(img.height));
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) {
            const uint8_t* p = rgba.data() + (size_t(y) * b->width + x) * 4;
            put(*b, x, y, p[0], p[1], p[2], p[3]);
        }
    return Image::with_bitmap(b, scale);
}

namespace {

// libjpeg knows only mgr and hands back a pointer to it, which the two callbacks cast to the whole
// struct. That works only while mgr is the first member.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    bool damaged = false;
};

// libjpeg expects its error handler not to return, so this jumps back to the setjmp in
// decode_jpeg.
void jpeg_fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
// A warning (a premature end, bad data) means the picture is not whole.
void jpeg_message(j_common_ptr cinfo, int level) {
    // Negative levels are warnings; the others are trace messages, which are ignored. Nothing is
    // printed.
    if (level < 0) reinterpret_cast<JpegError*>(cinfo->err)->damaged = true;
}

}  // namespace

std::shared_ptr<Image> decode_jpeg(const uint8_t* data, size_t size, float scale) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.emit_message = jpeg_message;
    // Everything the decoding fills is made before the jump point, so that a
    // jump back from an error skips no destructor.
    std::shared_ptr<Bitmap> b;
    std::vector<uint8_t> row;
    // A fatal error in the libjpeg calls below comes back here with a value other than 0, and the
    // decode ends with null.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
        !sane_size(long(cinfo.image_width), long(cinfo.image_height))) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    // Must be set after the header is read, which chooses a default, and before decompression
    // starts. It makes a greyscale file come out as three bytes a pixel too, which the row buffer
    // and the copy count on.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    b = Bitmap::make(int(cinfo.output_width), int(cinfo.output_height));
    row.resize(size_t(cinfo.output_width) * 3);
    // libjpeg advances output_scanline as it delivers rows, so y is taken before the read. A
    // warning ends the loop early, as the picture will be thrown away.
    while (cinfo.output_scanline < cinfo.output_height && !err.damaged) {
        int y = int(cinfo.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (int x = 0; x < b->width; ++x) put(*b, x, y, row[x * 3], row[x * 3 + 1], row[x * 3 + 2], 255);
    }
    // Finishing is an error while rows are still unread, so a damaged picture is only destroyed.
    // The flag is tested again below because finishing can itself raise a warning.
    if (!err.damaged) jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (err.damaged) return nullptr;
    return Image::with_bitmap(b, scale);
}

namespace {

struct GifSource {
    const uint8_t* data;
    size_t size, at = 0;
};

// Feeds giflib from memory. At the end of the data it returns fewer bytes than asked for, which
// giflib takes as a read error, so a cut-off file does not decode.
int gif_read(GifFileType* gif, GifByteType* out, int n) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    size_t take = std::min(size_t(std::max(n, 0)), src->size - src->at);
    std::memcpy(out, src->data + src->at, take);
    src->at += take;
    return int(take);
}

}  // namespace

std::shared_ptr<Image> decode_gif(const uint8_t* data, size_t size, float scale) {
    GifSource src{data, size};
    int error = 0;
    GifFileType* gif = DGifOpen(&src, gif_read, &error);
    if (!gif) return nullptr;
    // Closes the decoder on every way out of the function. src is declared earlier and so outlives
    // it.
    struct Closer { GifFileType* g; ~Closer() { int e; DGifCloseFile(g, &e); } } closer{gif};
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || !sane_size(gif->SWidth, gif->SHeight)) return nullptr;
    int w = gif->SWidth, h = gif->SHeight;
    // Frames may cover only part of the screen and build on what is already there. The canvas
    // carries that state from frame to frame, and each stored frame is a full copy of it.
    auto canvas = Bitmap::make(w, h);
    std::vector<std::shared_ptr<const Bitmap>> frames;
    std::vector<double> delays;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& img = gif->SavedImages[i];
        GraphicsControlBlock gcb;
        // A frame need not have a control block, and the call below then leaves gcb alone, so
        // these defaults must be set first.
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.DelayTime = 0;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        // A frame's own colour table goes before the one shared by the file.
        const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
        if (!map) return nullptr;
        // Saved before this frame is drawn, for the disposal that puts the earlier canvas back.
        Bitmap before = *canvas;
        const GifImageDesc& d = img.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                int cx = d.Left + x, cy = d.Top + y;
                int index = img.RasterBits[size_t(y) * d.Width + x];
                // Pixels off the screen, transparent ones and indexes beyond the colour table
                // leave the canvas as it was.
                if (cx >= w || cy >= h || index == gcb.TransparentColor || index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                put(*canvas, cx, cy, c.Red, c.Green, c.Blue, 255);
            }
        // The copy is taken before disposal, which concerns only what the next frame is drawn
        // over.
        frames.push_back(std::make_shared<Bitmap>(*canvas));
        // Delays of 0 or 10 ms play at 100 ms, as pages have come to expect.
        delays.push_back(gcb.DelayTime <= 1 ? 0.1 : gcb.DelayTime / 100.0);
        // Clears just the frame's own rectangle, cut to the screen, to transparent.
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = std::max(d.Top, 0); y < std::min(d.Top + d.Height, h); ++y)
                for (int x = std::max(d.Left, 0); x < std::min(d.Left + d.Width, w); ++x)
                    std::memset(canvas->pixels.data() + size_t(y) * canvas->stride + size_t(x) * 4, 0, 4);
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            *canvas = before;
        }
    }
    // A single frame becomes a still image, and its delay is dropped.
    if (frames.size() == 1) return Image::with_bitmap(frames[0], scale);
    return Image::animated(std::move(frames), std::move(delays), scale);
}

const fnd::Class& Image::class_info() {
    static const fnd::Class cls = fnd::Class::make<Image>("UIImage");
    return cls;
}

namespace {

// Never destroyed, so it can still be used while the process exits. The transparent comparison
// lets a string_view be looked up without making a string.
std::map<std::string, std::shared_ptr<Image>, std::less<>>& named_cache() {
    static auto* cache = new std::map<std::string, std::shared_ptr<Image>, std::less<>>();
    return *cache;
}

// Chooses the decoder by the first bytes, so a wrong file extension does no harm. Each length is
// checked before the bytes are compared; data of another kind gives null.
std::shared_ptr<Image> decode_any(const std::vector<uint8_t>& data, float scale) {
    static const uint8_t png_sig[] = {0x89, 'P', 'N', 'G'};
    if (data.size() >= 4 && std::memcmp(data.data(), png_sig, 4) == 0) return decode_png(data.data(), data.size(), scale);
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return decode_jpeg(data.data(), data.size(), scale);
    if (data.size() >= 6 && std::memcmp(data.data(), "GIF8", 4) == 0) return decode_gif(data.data(), data.size(), scale);
    return nullptr;
}

// The pictures of files read, shared while some image holds them: a file
// read again (each cell of a long list from its own model) gives a new image
// over the same pixels, decoded once, unless the file changed (another
// inode, size or modification time). Entries whose pixels are gone are
// swept as the table grows.
struct DecodedFile {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    // Weak, so the table alone keeps no pixels in memory.
    std::vector<std::weak_ptr<const Bitmap>> frames;
    std::vector<double> delays;
    float scale = 1;

    bool same_file(const struct stat& st) const {
        return device == st.st_dev && inode == st.st_ino && size == st.st_size &&
               modified.tv_sec == st.st_mtim.tv_sec && modified.tv_nsec == st.st_mtim.tv_nsec;
    }
};

class DecodedFiles {
public:
    // Locking a frame also holds it until the new image owns it. If even one frame is gone the
    // whole entry is useless, and null makes the caller decode again. Empty delays mark a still
    // image.
    std::shared_ptr<Image> find(const std::string& path, const struct stat& st) {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = files_.find(path);
        if (it == files_.end() || !it->second.same_file(st)) return nullptr;
        std::vector<std::shared_ptr<const Bitmap>> frames;
        for (const auto& weak : it->second.frames) {
            frames.push_back(weak.lock());
            if (!frames.back()) return nullptr;
        }
        if (it->second.delays.empty()) return Image::with_bitmap(frames.front(), it->second.scale);
        return Image::animated(std::move(frames), it->second.delays, it->second.scale);
    }

    // Records a decoded image under its path, replacing an older entry. The entry is filled before
    // the lock is taken, to hold it only for the table itself.
    void keep(const std::string& path, const struct stat& st, const Image& image) {
        DecodedFile entry;
        entry.device = st.st_dev;
        entry.inode = st.st_ino;
        entry.size = st.st_size;
        entry.modified = st.st_mtim;
        for (size_t i = 0; i < image.frame_count(); ++i) entry.frames.push_back(image.frame(i));
        entry.delays = image.delays();
        entry.scale = image.scale();
        std::lock_guard<std::mutex> hold(lock_);
        files_[path] = std::move(entry);
        if (files_.size() < sweep_at_) return;
        // The entry just added survives, since the caller's image still holds its frames.
        std::erase_if(files_, [](const auto& kv) {
            const auto& frames = kv.second.frames;
            return std::any_of(frames.begin(), frames.end(), [](const auto& f) { return f.expired(); });
        });
        // The limit follows what survived, so sweeps stay rare: 100 entries left put the next one
        // at 200, 10 left put it at 64.
        sweep_at_ = std::max<size_t>(64, files_.size() * 2);
    }

private:
    std::mutex lock_;
    std::map<std::string, DecodedFile> files_;
    size_t sweep_at_ = 64;
};

DecodedFiles& decoded_files() {
    static DecodedFiles* files = new DecodedFiles;  // lives as long as the process
    return *files;
}

}  // namespace

// Repeated calls give the same image object until the cache is cleared. A failure is not stored,
// so the name is looked up afresh next time.
std::shared_ptr<Image> Image::imageNamed(std::string_view name) {
    auto& cache = named_cache();
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    std::optional<fnd::ImageInfo> info = fnd::ResourceBundle::main().image_named(name);
    if (!info) return nullptr;
    // The file's name says its scale, as the bundle's lookup does.
    std::shared_ptr<Image> image = imageWithContentsOfFile(info->path);
    if (image) cache.emplace(std::string(name), image);
    return image;
}

void Image::clear_named_cache() { named_cache().clear(); }

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path) {
    struct stat st;
    // Only a file's bytes are a picture: a folder (a path whose name was empty) or a device is none.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    // st was taken before the file is read and is also what keep records, so a later change of
    // size or time makes the entry stop matching.
    if (std::shared_ptr<Image> shared = decoded_files().find(path, st)) return shared;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string stem = path;
    size_t slash = stem.find_last_of('/');
    size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.resize(dot);
    std::shared_ptr<Image> image = decode_any(data, ends_with(stem, "@2x") ? 2 : 1);
    if (image) decoded_files().keep(path, st, *image);
    return image;
}

std::shared_ptr<Image> Image::imageWithData(const std::vector<uint8_t>& data, float scale) {
    return decode_any(data, scale);
}

// A scale of 0 or less becomes 1, because size divides by it.
std::shared_ptr<Image> Image::with_bitmap(std::shared_ptr<const Bitmap> bitmap, float scale) {
    if (!bitmap) return nullptr;
    auto image = std::make_shared<Image>();
    image->frames_.push_back(std::move(bitmap));
    image->scale_ = scale > 0 ? scale : 1;
    return image;
}

// Each frame needs its own delay, in seconds, so lists of different lengths are refused with null.
std::shared_ptr<Image> Image::animated(std::vector<std::shared_ptr<const Bitmap>> frames, std::vector<double> delays,
                                       float scale) {
    if (frames.empty() || delays.size() != frames.size()) return nullptr;
    auto image = with_bitmap(frames[0], scale);
    image->frames_ = std::move(frames);
    image->delays_ = std::move(delays);
    return image;
}

// In points: 200 pixels at scale 2 are 100. Reads the first frame, so the image must have one.
Size Image::size() const { return Size{frames_[0]->width / scale_, frames_[0]->height / scale_}; }

double Image::duration() const {
    double d = 0;
    for (double x : delays_) d += x;
    return d;
}

// A new image over the same bitmaps. The resizing methods change the copy, never the image they
// are called on.
std::shared_ptr<Image> Image::clone() const {
    auto image = std::make_shared<Image>();
    image->frames_ = frames_;
    image->delays_ = delays_;
    image->scale_ = scale_;
    image->left_cap_ = left_cap_;
    image->top_cap_ = top_cap_;
    image->caps_ = caps_;
    image->resizable_ = resizable_;
    image->mode_ = mode_;
    return image;
}

// Leaves a middle strip of one point to stretch: with a width of 20 and a left cap of 9, the right
// cap is 20 - 9 - 1 = 10. A cap of 0 sets no insets on that axis, and a cap wider than the image
// gives a far cap of 0.
std::shared_ptr<Image> Image::stretchableImageWithLeftCapWidth(int left_cap, int top_cap) const {
    auto image = clone();
    image->left_cap_ = std::max(left_cap, 0);
    image->top_cap_ = std::max(top_cap, 0);
    Size s = size();
    // The clone may bring insets from an earlier call, and an axis without a cap must not keep
    // them.
    image->caps_ = EdgeInsets{};
    if (image->left_cap_ > 0) {
        image->caps_.left = float(image->left_cap_);
        image->caps_.right = std::max(s.width - image->caps_.left - 1, 0.f);
    }
    if (image->top_cap_ > 0) {
        image->caps_.top = float(image->top_cap_);
        image->caps_.bottom = std::max(s.height - image->caps_.top - 1, 0.f);
    }
    image->resizable_ = true;
    image->mode_ = ResizingMode::stretch;
    return image;
}

std::shared_ptr<Image> Image::resizableImageWithCapInsets(EdgeInsets insets, ResizingMode mode) const {
    auto image = clone();
    image->caps_ = insets;
    image->resizable_ = true;
    image->mode_ = mode;
    return image;
}

// Takes pixels, not points, and copies from the first frame only. The result has scale 1 and none
// of the caps.
std::shared_ptr<Image> Image::cropped(const Rect& pixels) const {
    const Bitmap& src = *frames_[0];
    // Cutting to the bitmap keeps the row copies below inside the source: 20 pixels from x = 90 in
    // a 100 pixel wide image leave 10. With nothing left the result is null.
    Rect cut = intersect_rect(Rect(std::floor(pixels.min_x()), std::floor(pixels.min_y()),
                                   std::ceil(pixels.size.width), std::ceil(pixels.size.height)),
                              Rect(0, 0, float(src.width), float(src.height)));
    if (cut.is_empty()) return nullptr;
    auto b = Bitmap::make(int(cut.size.width), int(cut.size.height));
    for (int y = 0; y < b->height; ++y)
        std::memcpy(b->pixels.data() + size_t(y) * b->stride,
                    src.pixels.data() + size_t(y + int(cut.origin.y)) * src.stride + size_t(cut.origin.x) * 4,
                    size_t(b->width) * 4);
    return with_bitmap(b, 1);
}

// Gives the size in points, so 200 by 100 pixels at scale 2 read "<UIImage 100x50 @2x>".
std::string Image::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "<UIImage %gx%g @%gx%s>", double(size().width), double(size().height),
                  double(scale_), frames_.size() > 1 ? " animated" : "");
    return buf;
}

}  // namespace ui
