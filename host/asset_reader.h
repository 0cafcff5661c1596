// The platform's asset reader as the hardware H.264 path uses it: an asset
// for a file, a reader with one track output for its first video track, and
// decoded pictures handed out one sample buffer at a time. Here the file is
// opened with libavformat and decoded with FFmpeg's H.264 decoder; each
// picture becomes a bi-planar 4:2:0 pixel buffer (a luma plane, then one
// plane of interleaved Cb and Cr) whose rows are padded to a multiple of 64
// bytes. A locked pixel buffer's base address holds the bi-planar
// description (big-endian offsets from the base address and row bytes),
// followed by the planes.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace host {

// Track-output pixel formats.
constexpr uint32_t kPixelFormat420BiPlanarFullRange = 875704422;   // '420f'
constexpr uint32_t kPixelFormat420BiPlanarVideoRange = 875704438;  // '420v'
constexpr int kPixelRowAlignment = 64;

enum class AssetReaderStatus { kUnknown = 0, kReading = 1, kCompleted = 2, kFailed = 3, kCancelled = 4 };

// The description at a locked bi-planar pixel buffer's base address; every
// field big-endian.
struct PlanarComponentInfo {
    uint8_t offset[4];     // signed, from the base address
    uint8_t row_bytes[4];  // unsigned
};
struct PlanarPixelBufferInfoBiPlanar {
    PlanarComponentInfo luma;
    PlanarComponentInfo chroma;
};

class PixelBuffer {
public:
    PixelBuffer(int width, int height, uint32_t pixel_format);
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t pixel_format() const { return pixel_format_; }
    // The base address is valid only while the buffer is locked.
    void lock_base_address() { ++locks_; }
    void unlock_base_address() { if (locks_ > 0) --locks_; }
    uint8_t* base_address() { return locks_ > 0 ? storage_.data() : nullptr; }
    // Plane 0 luma, 1 chroma; null while unlocked.
    uint8_t* plane_base_address(int plane);
    size_t plane_row_bytes(int plane) const;
    size_t plane_height(int plane) const;

private:
    int width_, height_;
    uint32_t pixel_format_;
    int locks_ = 0;
    size_t luma_row_bytes_, chroma_row_bytes_;
    size_t luma_offset_, chroma_offset_;
    std::vector<uint8_t> storage_;
};

class SampleBuffer {
public:
    SampleBuffer(std::unique_ptr<PixelBuffer> image, int64_t presentation_time_ms)
        : image_(std::move(image)), presentation_time_ms_(presentation_time_ms) {}
    PixelBuffer* image_buffer() { return image_.get(); }
    int64_t presentation_time_ms() const { return presentation_time_ms_; }

private:
    std::unique_ptr<PixelBuffer> image_;
    int64_t presentation_time_ms_;
};

// One reader over one file's first video track. Status moves unknown ->
// reading (start_reading) -> completed (all pictures handed out) or failed;
// cancel_reading ends it as cancelled.
class AssetReader {
public:
    // The asset for the file; nothing is read yet.
    explicit AssetReader(const std::string& path);
    ~AssetReader();
    AssetReader(const AssetReader&) = delete;
    AssetReader& operator=(const AssetReader&) = delete;

    // Opens the file and lists its tracks: video tracks of the asset, 0 when
    // it cannot be read as a movie.
    int load_video_tracks();
    // The track output for the first video track with a '420f' or '420v'
    // pixel format; false without a video track, for another format, or once
    // reading has started.
    bool add_video_output(uint32_t pixel_format);
    // Sample data is always handed out as a copy here; kept for the caller's
    // setting.
    void set_always_copies_sample_data(bool copies) { copies_ = copies; }
    // Starts decoding; false (status failed, with an error text) when the
    // track's decoder cannot start.
    bool start_reading();
    AssetReaderStatus status() const { return status_; }
    const std::string& error() const { return error_; }
    // The next picture in presentation order; null when there is none (status
    // completed), on a decode failure (status failed), or when not reading.
    std::unique_ptr<SampleBuffer> copy_next_sample_buffer();
    void cancel_reading();

private:
    struct Media;
    void fail(const std::string& text);
    std::unique_ptr<SampleBuffer> take_picture();

    std::string path_;
    std::unique_ptr<Media> media_;
    AssetReaderStatus status_ = AssetReaderStatus::kUnknown;
    std::string error_;
    uint32_t output_format_ = 0;
    bool copies_ = true;
};

}  // namespace host
