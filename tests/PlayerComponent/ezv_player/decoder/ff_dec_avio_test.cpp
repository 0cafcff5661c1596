// Network URLs reach the demuxer as byte sources through a read-only AVIO
// context: the read and seek mapping, the size query, refused schemes, and
// an MP4 demuxed byte for byte from a source over its file.
#include "decoder/ff_dec_avio.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoder/ff_dec.h"
#include "engine/ezv_platform.h"
#include "PlayerComponent/ezv_player/support/media_fixtures.h"

namespace {

// One byte source over a memory file; reads may be scripted first.
struct Source {
    std::vector<uint8_t> data;
    int64_t position = 0;
    std::deque<int> answers;        // read answers before the data: -2, -1, 0
    std::vector<int64_t> seeks;     // the seek hook's targets
    std::vector<std::string> opens;
    int closes = 0;
    bool open_fails = false;
};
Source g_source;

void* open_source(const char* url) {
    g_source.opens.push_back(url);
    g_source.position = 0;  // a new source reads from the start
    return g_source.open_fails ? nullptr : &g_source;
}
void close_source(void*) { ++g_source.closes; }
int read_source(uint8_t* buffer, int size, void*) {
    if (!g_source.answers.empty()) {
        int answer = g_source.answers.front();
        g_source.answers.pop_front();
        return answer;
    }
    int64_t left = static_cast<int64_t>(g_source.data.size()) - g_source.position;
    int n = left < size ? static_cast<int>(left) : size;
    if (n <= 0) return 0;
    std::memcpy(buffer, g_source.data.data() + g_source.position, static_cast<size_t>(n));
    g_source.position += n;
    return n;
}
int64_t seek_source(int64_t offset, void*) {
    g_source.seeks.push_back(offset);
    int64_t size = static_cast<int64_t>(g_source.data.size());
    g_source.position = offset < size ? offset : size;
    return g_source.position;
}
uint64_t size_source(void*) { return g_source.data.size(); }

const ezv_source_ops kOps = {open_source, close_source, nullptr, read_source, seek_source, size_source};

class Avio : public ::testing::Test {
protected:
    void SetUp() override {
        g_source = Source();
        for (int i = 0; i < 1000; ++i) g_source.data.push_back(static_cast<uint8_t>(i * 3));
        ff_dec_init(&kOps);
    }
};

TEST_F(Avio, SeeksAreRelativeToTheConnectionAndTheSizeQueryMovesNothing) {
    AVIOContext* io = ff_avio_open("http://127.0.0.1/a.mp4");
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->write_flag, 0);
    // The connection's own seek, as the demuxer's I/O layer calls it.
    EXPECT_EQ(io->seek(io->opaque, -100, SEEK_END), 900);
    EXPECT_EQ(g_source.seeks.back(), 900);
    EXPECT_EQ(io->seek(io->opaque, 0, AVSEEK_SIZE), 1000);
    EXPECT_EQ(g_source.seeks.size(), 1u);
    EXPECT_EQ(io->seek(io->opaque, -50, SEEK_CUR), 850);
    EXPECT_EQ(io->seek(io->opaque, 10, SEEK_SET), 10);
    ff_avio_close(&io);
    // Through the I/O layer: reads count from where the seek landed.
    io = ff_avio_open("http://127.0.0.1/a.mp4");
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(avio_seek(io, 900, SEEK_SET), 900);
    uint8_t byte = 0;
    EXPECT_EQ(avio_read(io, &byte, 1), 1);
    EXPECT_EQ(byte, static_cast<uint8_t>(900 * 3));
    EXPECT_EQ(avio_size(io), 1000);
    EXPECT_EQ(avio_tell(io), 901);
    ff_avio_close(&io);
    EXPECT_EQ(io, nullptr);
    EXPECT_EQ(g_source.closes, 2);
}

TEST_F(Avio, TryAgainIsRetriedInsideTheReadAndTheOtherAnswersEndTheData) {
    struct Case {
        std::deque<int> answers;
        int result;
    } cases[] = {{{-2, -2, -2}, 16}, {{-1}, AVERROR_EOF}, {{0}, AVERROR_EOF}, {{-7}, AVERROR_EOF},
                 {{-2, -1}, AVERROR_EOF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.size());
        g_source.answers = c.answers;
        g_source.position = 0;
        AVIOContext* io = ff_avio_open("https://127.0.0.1/a.mp4");
        ASSERT_NE(io, nullptr);
        uint8_t buffer[16];
        EXPECT_EQ(io->read_packet(io->opaque, buffer, sizeof buffer), c.result);
        ff_avio_close(&io);
    }
}

TEST_F(Avio, OnlyHttpAndHttpsOpenAndASourceThatCannotOpenGives518) {
    g_source.open_fails = true;
    for (const char* url : {"http://127.0.0.1/a.mp4", "rtmp://127.0.0.1/a", "tcp://127.0.0.1:1/", "concat:a|b",
                            "data:video/mp4;base64,AAAA"}) {
        SCOPED_TRACE(url);
        ff_dec_context* ctx = ff_dec_create(0, url, nullptr);
        ASSERT_NE(ctx, nullptr);
        int error = 0;
        EXPECT_EQ(ff_dec_open(ctx, &error), 0);
        EXPECT_EQ(error, EZV_ERR_OPEN_INPUT);
        ff_dec_destroy(ctx);
    }
    ASSERT_EQ(g_source.opens.size(), 1u);  // only the http URL asked for a byte source
    EXPECT_EQ(g_source.closes, 0);
}

TEST_F(Avio, AnMp4DemuxesFromTheByteSource) {
    std::string path = media::fixture("h264_aac.mp4");
    ASSERT_FALSE(path.empty());
    std::ifstream file(path, std::ios::binary);
    g_source.data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    ff_dec_context* ctx = ff_dec_create(0, "http://127.0.0.1/h264_aac.mp4", nullptr);
    int error = 0;
    ASSERT_EQ(ff_dec_open(ctx, &error), 1) << error;
    EXPECT_NE(ctx->video_stream, nullptr);
    EXPECT_NE(ctx->audio_stream, nullptr);
    EXPECT_EQ(ff_dec_get_duration(ctx), 5);
    EXPECT_EQ(ctx->file_size, static_cast<int64_t>(g_source.data.size()));
    ezv_queue* queues[3] = {ezv_queue_create(1000), ezv_queue_create(1000), ezv_queue_create(1000)};
    int packets = 0;
    while (ff_dec_read_packet(ctx, queues[0], queues[1], queues[2]) == 0 && packets < 100000) {
        for (ezv_queue* q : queues) {
            void* p;
            while ((p = ezv_queue_pop(q)) != nullptr) {
                ff_dec_free_packet(p);
                ++packets;
            }
        }
        if (g_source.position == static_cast<int64_t>(g_source.data.size()) && packets > 100) break;
    }
    EXPECT_GT(packets, 100);
    for (ezv_queue* q : queues) ezv_queue_destroy(q);
    ff_dec_destroy(ctx);
    EXPECT_EQ(g_source.closes, 1);
}

// The keyframe index of an FLV that comes over the network is read through
// the byte source before the demuxer: the same index as of the local file.
TEST_F(Avio, AnFlvKeyframeIndexIsReadThroughTheByteSource) {
    std::string path = media::fixture("keyframes.flv");
    ASSERT_FALSE(path.empty());
    std::ifstream file(path, std::ios::binary);
    g_source.data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    ff_flv_index local{};
    ASSERT_EQ(ff_flv_read_index(path.c_str(), &local), 1);

    AVIOContext* io = ff_avio_open("http://127.0.0.1/keyframes.flv");
    ASSERT_NE(io, nullptr);
    ff_flv_index remote{};
    EXPECT_EQ(ff_avio_read_flv_index(io, &remote), 1);
    ASSERT_EQ(remote.count, local.count);
    for (int i = 0; i < local.count; ++i) {
        EXPECT_EQ(remote.times[i], local.times[i]) << i;
        EXPECT_EQ(remote.positions[i], local.positions[i]) << i;
    }
    EXPECT_EQ(avio_tell(io), 0) << "the demuxer starts at the beginning";
    ff_flv_index_free(&remote);
    ff_avio_close(&io);

    // Through the back-end: a network FLV seeks by its index.
    ff_dec_context* ctx = ff_dec_create(0, "http://127.0.0.1/keyframes.flv", nullptr);
    int error = 0;
    ASSERT_EQ(ff_dec_open(ctx, &error), 1) << error;
    EXPECT_EQ(ctx->is_flv, 1);
    EXPECT_EQ(ctx->keyframes.count, local.count);
    ff_dec_destroy(ctx);
    ff_flv_index_free(&local);

    // Not an FLV: no index, and the position is back at the start.
    g_source.data.assign(1000, 7);
    io = ff_avio_open("http://127.0.0.1/a.bin");
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(ff_avio_read_flv_index(io, &remote), 0);
    EXPECT_EQ(remote.count, 0);
    EXPECT_EQ(avio_tell(io), 0);
    ff_avio_close(&io);
}

}  // namespace
