// The asset-reader stand-in: a section written by the section writer from a
// real H.264 clip decodes to the same bi-planar planes as FFmpeg decoding the
// clip directly (video range and full range), with rows padded to 64 bytes;
// the reader's states for a missing file, an aborted section, a wrong output
// format and a cancel.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "decoder/ezv_mp4_writer.h"
#include "host/asset_reader.h"

namespace {

using Planes = std::vector<uint8_t>;  // luma rows, then interleaved chroma rows, each width bytes

// Gives each test its own directory and two routes from one clip to comparable pictures.
// write_section copies the compressed packets into a section for the reader under test, while
// decode_directly lets FFmpeg decode the same clip as the reference. Both sides end as Planes
// without row padding, so plain vector equality compares them.
class AssetReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/asset_reader_XXXXXX";
        // mkdtemp replaces the X's inside the array, so the array must be writable and dir_ can be
        // taken only after the call.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0); }

    // An H.264 clip in an MP4 file: 30 pictures of 176x144 with a keyframe every 10.
    std::string make_clip(const char* pix_fmt) {
        // The pixel format is part of the name, so the clips of the two ranges can lie side by
        // side in one directory.
        std::string path = dir_ + "/clip_" + pix_fmt + ".mp4";
        // 25 pictures a second for 1.2 seconds give the 30 pictures. With -g 10 the keyframes come
        // at least every 10 pictures, and -bf 0 rules out B-frames, so decoding order is also
        // display order.
        std::string command = std::string("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi ") +
                              "-i testsrc=size=176x144:rate=25:duration=1.2 -pix_fmt " + pix_fmt +
                              " -c:v libx264 -preset ultrafast -g 10 -bf 0 '" + path + "'";
        // An empty path tells the caller that ffmpeg failed or could not be run.
        return system(command.c_str()) == 0 ? path : "";
    }

    // Every picture of the clip as FFmpeg decodes it, laid out as NV12.
    static std::vector<Planes> decode_directly(const std::string& path) {
        std::vector<Planes> out;
        AVFormatContext* f = nullptr;
        if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) return out;
        avformat_find_stream_info(f, nullptr);
        int index = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(f->streams[index]->codecpar->codec_id);
        AVCodecContext* c = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(c, f->streams[index]->codecpar);
        avcodec_open2(c, codec, nullptr);
        AVPacket* p = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // One packet may yield no picture or several, so this takes pictures until the decoder
        // returns non-zero, either because it wants more input or because it is at its end.
        auto take = [&] {
            while (avcodec_receive_frame(c, frame) == 0) {
                Planes planes;
                // linesize can be larger than the width, so rows are copied one by one and the
                // padding is left behind. At 176x144 the luma is 25344 bytes and the chroma 72
                // rows of 88 pairs, 12672 bytes, which makes 38016 for a picture.
                for (int y = 0; y < frame->height; ++y)
                    planes.insert(planes.end(), frame->data[0] + y * frame->linesize[0],
                                  frame->data[0] + y * frame->linesize[0] + frame->width);
                for (int y = 0; y < frame->height / 2; ++y)
                    for (int x = 0; x < frame->width / 2; ++x) {
                        // FFmpeg keeps Cb and Cr in separate planes here; NV12 wants them
                        // alternating with Cb first.
                        planes.push_back(frame->data[1][y * frame->linesize[1] + x]);
                        planes.push_back(frame->data[2][y * frame->linesize[2] + x]);
                    }
                out.push_back(planes);
            }
        };
        while (av_read_frame(f, p) >= 0) {
            if (p->stream_index == index) avcodec_send_packet(c, p);
            av_packet_unref(p);
            take();
        }
        // A null packet puts the decoder into draining. Without it and the take after it, pictures
        // still held back inside the decoder would be missing from the end of the reference.
        avcodec_send_packet(c, nullptr);
        take();
        av_frame_free(&frame);
        av_packet_free(&p);
        avcodec_free_context(&c);
        avformat_close_input(&f);
        return out;
    }

    // Copies the clip's video packets into a section, as the hardware path does.
    static int write_section(const std::string& clip, const std::string& section, bool abort = false) {
        AVFormatContext* f = nullptr;
        if (avformat_open_input(&f, clip.c_str(), nullptr, nullptr) < 0) return -1;
        avformat_find_stream_info(f, nullptr);
        int index = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        AVStream* s = f->streams[index];
        ezv_mp4_writer* w = nullptr;
        int rc = ezv_mp4_writer_create(&w, section.c_str(), 0, s->codecpar->width, s->codecpar->height,
                                       s->codecpar->extradata, s->codecpar->extradata_size);
        AVPacket* p = av_packet_alloc();
        while (rc == 0 && av_read_frame(f, p) >= 0) {
            if (p->stream_index == index) {
                // The writer is given times in milliseconds, so the stream's own time base is
                // rescaled: picture 3 at 25 a second becomes 120.
                AVRational ms = {1, 1000};
                rc = ezv_mp4_writer_add_sample(w, p->data, p->size, (p->flags & AV_PKT_FLAG_KEY) != 0,
                                               av_rescale_q(p->dts, s->time_base, ms),
                                               av_rescale_q(p->pts, s->time_base, ms));
            }
            av_packet_unref(p);
        }
        // Runs after a failed sample too, whenever there is a writer. An earlier error in rc
        // survives a successful finish, and a failed finish gives -1. An aborted section that
        // finishes without error returns 0, so the return value does not tell it from a complete
        // one.
        if (w != nullptr) rc = ezv_mp4_writer_finish(w, abort) == 0 ? rc : -1;
        av_packet_free(&p);
        avformat_close_input(&f);
        return rc;
    }

    std::string dir_;
};

// A picture's planes as they sit in the pixel buffer, width bytes a row.
Planes read_planes(host::PixelBuffer* image, size_t* luma_row_bytes, size_t* chroma_row_bytes) {
    // The base address is null while the buffer is unlocked, so the lock has to come before any
    // pointer is taken.
    image->lock_base_address();
    uint8_t* base = image->base_address();
    const auto* info = reinterpret_cast<const host::PlanarPixelBufferInfoBiPlanar*>(base);
    // The header at the base address stores its fields big-endian, and the plane offsets count
    // from that same base. Bytes 00 00 01 00 read as 256, whatever the host's byte order.
    auto be32 = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; };
    const uint8_t* luma = base + be32(info->luma.offset);
    const uint8_t* chroma = base + be32(info->chroma.offset);
    *luma_row_bytes = be32(info->luma.row_bytes);
    *chroma_row_bytes = be32(info->chroma.row_bytes);
    // The header and the plane accessors are two ways to the same planes and must agree.
    EXPECT_EQ(luma, image->plane_base_address(0));
    EXPECT_EQ(chroma, image->plane_base_address(1));
    Planes planes;
    int w = image->width(), h = image->height();
    for (int y = 0; y < h; ++y) planes.insert(planes.end(), luma + y * *luma_row_bytes, luma + y * *luma_row_bytes + w);
    // A chroma row holds w/2 pairs of two bytes, so it is w bytes wide like a luma row, but there
    // are only h/2 of them.
    for (int y = 0; y < h / 2; ++y)
        planes.insert(planes.end(), chroma + y * *chroma_row_bytes, chroma + y * *chroma_row_bytes + w);
    image->unlock_base_address();
    return planes;
}

TEST_F(AssetReaderTest, ASectionDecodesToTheSamePlanesAsTheSourceDecodedDirectly) {
    struct Range {
        const char* pix_fmt;
        uint32_t format;
    };
    // Each clip is read in the output format of its own range, so sample values can be compared
    // byte for byte with no range conversion between them.
    for (Range r : {Range{"yuv420p", host::kPixelFormat420BiPlanarVideoRange},
                    Range{"yuvj420p", host::kPixelFormat420BiPlanarFullRange}}) {
        SCOPED_TRACE(r.pix_fmt);
        std::string clip = make_clip(r.pix_fmt);
        ASSERT_FALSE(clip.empty());
        std::string section = dir_ + "/t0.m4v";
        ASSERT_EQ(write_section(clip, section), 0);
        std::vector<Planes> expected = decode_directly(clip);
        // Also catches a reference decode that failed, since decode_directly returns an empty list
        // when it cannot open the clip.
        ASSERT_EQ(expected.size(), 30u);

        host::AssetReader reader(section);
        ASSERT_EQ(reader.load_video_tracks(), 1);
        ASSERT_TRUE(reader.add_video_output(r.format));
        reader.set_always_copies_sample_data(false);
        ASSERT_TRUE(reader.start_reading());
        EXPECT_EQ(reader.status(), host::AssetReaderStatus::kReading);
        size_t n = 0;
        while (auto sample = reader.copy_next_sample_buffer()) {
            host::PixelBuffer* image = sample->image_buffer();
            EXPECT_EQ(image->pixel_format(), r.format);
            ASSERT_EQ(image->width(), 176);
            ASSERT_EQ(image->height(), 144);
            // Has to be checked before read_planes, which locks the buffer.
            EXPECT_EQ(image->base_address(), nullptr) << "unlocked";
            size_t luma_rb = 0, chroma_rb = 0;
            Planes planes = read_planes(image, &luma_rb, &chroma_rb);
            EXPECT_EQ(luma_rb % 64, 0u);
            EXPECT_EQ(chroma_rb % 64, 0u);
            EXPECT_GE(luma_rb, 176u);
            // Stops the test before expected[n] could be read past its end, should the reader
            // deliver too many pictures.
            ASSERT_LT(n, expected.size());
            EXPECT_EQ(planes, expected[n]) << "picture " << n;
            // At 25 pictures a second each lasts 40 ms, so picture 29, the last, is due at 1160.
            EXPECT_EQ(sample->presentation_time_ms(), static_cast<int64_t>(n) * 40);
            ++n;
        }
        EXPECT_EQ(n, expected.size()) << "the last sample, counted by no stts run, is decoded too";
        EXPECT_EQ(reader.status(), host::AssetReaderStatus::kCompleted);
        EXPECT_EQ(reader.copy_next_sample_buffer(), nullptr);
        // Both passes use the same section path, so the first pass's file is removed before the
        // second writes its own.
        unlink(section.c_str());
    }
}

// Each reader lives in its own block and is driven into one final state: failed for a missing
// file, failed for an aborted section, cancelled in the middle of reading.
TEST_F(AssetReaderTest, ReportsItsStates) {
    {
        host::AssetReader missing(dir_ + "/none.m4v");
        EXPECT_EQ(missing.load_video_tracks(), 0);
        EXPECT_FALSE(missing.add_video_output(host::kPixelFormat420BiPlanarVideoRange));
        EXPECT_FALSE(missing.start_reading());
        EXPECT_EQ(missing.status(), host::AssetReaderStatus::kFailed);
        EXPECT_FALSE(missing.error().empty());
        EXPECT_EQ(missing.copy_next_sample_buffer(), nullptr);
    }
    std::string clip = make_clip("yuv420p");
    ASSERT_FALSE(clip.empty());
    std::string aborted = dir_ + "/aborted.m4v";
    ASSERT_EQ(write_section(clip, aborted, true), 0);
    {
        host::AssetReader reader(aborted);  // no movie box
        EXPECT_EQ(reader.load_video_tracks(), 0);
        EXPECT_FALSE(reader.start_reading());
        EXPECT_EQ(reader.status(), host::AssetReaderStatus::kFailed);
    }
    std::string section = dir_ + "/t1.m4v";
    ASSERT_EQ(write_section(clip, section), 0);
    {
        host::AssetReader reader(section);
        ASSERT_EQ(reader.load_video_tracks(), 1);
        // A refused format must not spoil the reader: the supported one is accepted right after
        // it.
        EXPECT_FALSE(reader.add_video_output(0x32767579)) << "only the two bi-planar formats";
        ASSERT_TRUE(reader.add_video_output(host::kPixelFormat420BiPlanarVideoRange));
        ASSERT_TRUE(reader.start_reading());
        // The second start is refused, yet the reading already under way goes on, as the next
        // sample shows.
        EXPECT_FALSE(reader.start_reading());
        EXPECT_NE(reader.copy_next_sample_buffer(), nullptr);
        // Only one of the 30 samples has been taken, so the null that follows comes from the
        // cancel and not from the end of the section.
        reader.cancel_reading();
        EXPECT_EQ(reader.status(), host::AssetReaderStatus::kCancelled);
        EXPECT_EQ(reader.copy_next_sample_buffer(), nullptr);
    }
}

}  // namespace
