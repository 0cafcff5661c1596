// The asset reader on libavformat and FFmpeg's decoders: the movie demuxer
// over the file protocol only, the first video track decoded in order, each
// picture laid out as a bi-planar 4:2:0 pixel buffer.
#include "host/asset_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace host {
namespace {

// Rounds up to the next multiple of 64: 1 gives 64, 64 stays 64 and 65 gives 128.
size_t padded(size_t bytes) {
    return (bytes + kPixelRowAlignment - 1) / kPixelRowAlignment * kPixelRowAlignment;
}

void put_be32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

}  // namespace

PixelBuffer::PixelBuffer(int width, int height, uint32_t pixel_format)
    : width_(width), height_(height), pixel_format_(pixel_format) {
    luma_row_bytes_ = padded(static_cast<size_t>(width));
    // Two luma columns share one Cb and Cr pair, so an odd width rounds up: width 5 needs 3 pairs,
    // 6 bytes, before padding.
    chroma_row_bytes_ = padded(static_cast<size_t>((width + 1) / 2 * 2));
    // The description comes first and is padded like a row, so luma starts at byte 64. For 100x50
    // the rows are 128 bytes, chroma starts at 64 + 128 * 50 = 6464, and 25 chroma rows bring the
    // storage to 9664 bytes.
    luma_offset_ = padded(sizeof(PlanarPixelBufferInfoBiPlanar));
    chroma_offset_ = luma_offset_ + luma_row_bytes_ * static_cast<size_t>(height);
    storage_.assign(chroma_offset_ + chroma_row_bytes_ * plane_height(1), 0);
    PlanarPixelBufferInfoBiPlanar info;
    put_be32(info.luma.offset, static_cast<uint32_t>(luma_offset_));
    put_be32(info.luma.row_bytes, static_cast<uint32_t>(luma_row_bytes_));
    put_be32(info.chroma.offset, static_cast<uint32_t>(chroma_offset_));
    put_be32(info.chroma.row_bytes, static_cast<uint32_t>(chroma_row_bytes_));
    std::memcpy(storage_.data(), &info, sizeof(info));
}

uint8_t* PixelBuffer::plane_base_address(int plane) {
    if (locks_ == 0 || plane < 0 || plane > 1) return nullptr;
    return storage_.data() + (plane == 0 ? luma_offset_ : chroma_offset_);
}

size_t PixelBuffer::plane_row_bytes(int plane) const {
    return plane == 0 ? luma_row_bytes_ : plane == 1 ? chroma_row_bytes_ : 0;
}

size_t PixelBuffer::plane_height(int plane) const {
    return plane == 0 ? static_cast<size_t>(height_) : plane == 1 ? static_cast<size_t>((height_ + 1) / 2) : 0;
}

// Owns what FFmpeg allocated for one file. The free calls accept null, so a Media given up halfway
// through opening can still be destroyed; stream belongs to format and is not freed on its own.
struct AssetReader::Media {
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    bool draining = false;

    ~Media() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

AssetReader::AssetReader(const std::string& path) : path_(path) {}

// Defined here because unique_ptr can only destroy Media where its full type is known.
AssetReader::~AssetReader() = default;

// Frees media_, so a pointer into it, such as a frame or a Media*, is dead after this call and the
// caller must return without using it.
void AssetReader::fail(const std::string& text) {
    status_ = AssetReaderStatus::kFailed;
    error_ = text;
    media_.reset();
}

// The Media stays local until both the open and the stream scan succeed, so a failure leaves
// media_ null and a later call tries again. Once media_ is set, a call only counts the tracks.
int AssetReader::load_video_tracks() {
    if (media_ == nullptr) {
        auto media = std::make_unique<Media>();
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2", 0);
        int opened = avformat_open_input(&media->format, path_.c_str(), nullptr, &options);
        // avformat_open_input leaves the entries it did not use in the dictionary, so it is freed
        // on success and failure alike.
        av_dict_free(&options);
        if (opened < 0 || avformat_find_stream_info(media->format, nullptr) < 0) return 0;
        media_ = std::move(media);
    }
    int tracks = 0;
    for (unsigned i = 0; i < media_->format->nb_streams; ++i)
        if (media_->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) ++tracks;
    return tracks;
}

bool AssetReader::add_video_output(uint32_t pixel_format) {
    // Needs a successful load_video_tracks first, and accepts one output only: a second call finds
    // stream set and returns false.
    if (status_ != AssetReaderStatus::kUnknown || media_ == nullptr || media_->stream != nullptr) return false;
    if (pixel_format != kPixelFormat420BiPlanarFullRange && pixel_format != kPixelFormat420BiPlanarVideoRange)
        return false;
    for (unsigned i = 0; i < media_->format->nb_streams; ++i) {
        AVStream* s = media_->format->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            media_->stream = s;
            output_format_ = pixel_format;
            return true;
        }
    }
    return false;
}

bool AssetReader::start_reading() {
    // A repeated start returns false and leaves the status alone, while a start without an output
    // moves it to failed.
    if (status_ != AssetReaderStatus::kUnknown) return false;
    if (media_ == nullptr || media_->stream == nullptr) {
        fail("no track output");
        return false;
    }
    const AVCodec* decoder = avcodec_find_decoder(media_->stream->codecpar->codec_id);
    if (decoder == nullptr || (media_->codec = avcodec_alloc_context3(decoder)) == nullptr ||
        avcodec_parameters_to_context(media_->codec, media_->stream->codecpar) < 0) {
        fail("no decoder for the track");
        return false;
    }
    media_->codec->pkt_timebase = media_->stream->time_base;
    if (avcodec_open2(media_->codec, decoder, nullptr) < 0 || (media_->packet = av_packet_alloc()) == nullptr ||
        (media_->frame = av_frame_alloc()) == nullptr) {
        fail("the track's decoder cannot start");
        return false;
    }
    for (unsigned i = 0; i < media_->format->nb_streams; ++i)
        if (media_->format->streams[i] != media_->stream) media_->format->streams[i]->discard = AVDISCARD_ALL;
    status_ = AssetReaderStatus::kReading;
    return true;
}

// The decoded picture in media_->frame as a sample buffer.
std::unique_ptr<SampleBuffer> AssetReader::take_picture() {
    // media_->frame is reused for each picture, so both ways out unreference it; the new buffer
    // holds its own copy of the samples.
    AVFrame* f = media_->frame;
    auto image = std::make_unique<PixelBuffer>(f->width, f->height, output_format_);
    image->lock_base_address();
    uint8_t* luma = image->plane_base_address(0);
    uint8_t* chroma = image->plane_base_address(1);
    size_t luma_pitch = image->plane_row_bytes(0), chroma_pitch = image->plane_row_bytes(1);
    int chroma_w = (f->width + 1) / 2, chroma_h = (f->height + 1) / 2;
    if (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P) {
        // The decoder's own samples, the chroma planes interleaved: no range change.
        for (int y = 0; y < f->height; ++y) std::memcpy(luma + y * luma_pitch, f->data[0] + y * f->linesize[0], f->width);
        // linesize may be larger than the plane's width, so rows are walked one by one. Cb 10, 20
        // and Cr 30, 40 become 10, 30, 20, 40.
        for (int y = 0; y < chroma_h; ++y) {
            const uint8_t* u = f->data[1] + y * f->linesize[1];
            const uint8_t* v = f->data[2] + y * f->linesize[2];
            uint8_t* out = chroma + y * chroma_pitch;
            for (int x = 0; x < chroma_w; ++x) {
                out[2 * x] = u[x];
                out[2 * x + 1] = v[x];
            }
        }
    } else {
        // Reuses the scaler while size and format stay the same, else frees it and makes another,
        // so the result must replace the stored pointer.
        media_->scaler = sws_getCachedContext(media_->scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                              f->width, f->height, AV_PIX_FMT_NV12, SWS_BICUBIC, nullptr, nullptr,
                                              nullptr);
        if (media_->scaler == nullptr) {
            image->unlock_base_address();
            av_frame_unref(f);
            fail("the picture cannot be converted");
            return nullptr;
        }
        uint8_t* planes[4] = {luma, chroma, nullptr, nullptr};
        int pitches[4] = {static_cast<int>(luma_pitch), static_cast<int>(chroma_pitch), 0, 0};
        sws_scale(media_->scaler, f->data, f->linesize, 0, f->height, planes, pitches);
    }
    image->unlock_base_address();
    // Read before the unref below, which resets the frame's fields. A timestamp of 3003 in units
    // of 1/90000 s becomes 33 ms; a picture without one gets 0.
    int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    int64_t ms = ts != AV_NOPTS_VALUE ? av_rescale_q(ts, media_->stream->time_base, AVRational{1, 1000}) : 0;
    av_frame_unref(f);
    return std::make_unique<SampleBuffer>(std::move(image), ms);
}

std::unique_ptr<SampleBuffer> AssetReader::copy_next_sample_buffer() {
    if (status_ != AssetReaderStatus::kReading) return nullptr;
    Media* m = media_.get();
    // Asks for a picture first and feeds a packet only on EAGAIN, since one packet may give no
    // picture or several.
    for (;;) {
        int got = avcodec_receive_frame(m->codec, m->frame);
        if (got == 0) return take_picture();
        if (got == AVERROR_EOF) {
            status_ = AssetReaderStatus::kCompleted;
            media_.reset();
            return nullptr;
        }
        if (got != AVERROR(EAGAIN)) {
            fail("the track cannot be decoded");
            return nullptr;
        }
        // After the null packet the decoder has to end with EOF; another request for input would
        // keep this loop going without end.
        if (m->draining) {
            fail("the decoder stopped");
            return nullptr;
        }
        int read = av_read_frame(m->format, m->packet);
        if (read < 0) {
            // The end of the file: the decoder gives what it holds.
            avcodec_send_packet(m->codec, nullptr);
            m->draining = true;
            continue;
        }
        if (m->packet->stream_index == m->stream->index) {
            // A damaged packet is skipped, as a hardware decoder drops it.
            avcodec_send_packet(m->codec, m->packet);
        }
        // av_read_frame hands over a reference each time, so it is released for skipped streams
        // too.
        av_packet_unref(m->packet);
    }
}

void AssetReader::cancel_reading() {
    // A completed or failed reader keeps its status and error text; after a cancel,
    // copy_next_sample_buffer returns null.
    if (status_ == AssetReaderStatus::kReading || status_ == AssetReaderStatus::kUnknown) {
        status_ = AssetReaderStatus::kCancelled;
        media_.reset();
    }
}

}  // namespace host
