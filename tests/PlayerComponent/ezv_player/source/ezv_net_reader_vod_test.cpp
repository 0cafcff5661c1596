// The network reader over the real download manager: a video-on-demand task
// of a file on a throttled loopback nginx is read to its end through the
// reader's ring, byte for byte; a close in the middle of a stall returns
// promptly; a seek away from the bytes being fetched is served by a request
// that starts at the seek's unit (the origin's log of the ranges asked for),
// and random seeks read the file's own bytes.
#include "source/ezv_net_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "manager/dxe_interface.h"
#include "support/test_servers.h"
#include "support/vod_manager.h"

namespace {

using clock_type = std::chrono::steady_clock;

class VodReader : public test_support::LoopbackVod {
protected:
    VodReader() : LoopbackVod("netreader") {}

    void serve(const std::string& content, const std::string& limit_rate) {
        ASSERT_NO_FATAL_FAILURE(serve_file("movie.mp4", content, limit_rate));
        ASSERT_NO_FATAL_FAILURE(test_support::start_vod_manager(dir_, cache_));
        ASSERT_EQ(ezv_net_init(dir_.c_str()), 1);
    }
};

// Reads length bytes at the reader's position, waiting while they are not
// downloaded yet; what came, short only on a failure or after 60 s.
std::string read_bytes(ezv_net_reader* reader, size_t length) {
    std::string got;
    std::vector<uint8_t> buffer(length);
    const auto until = clock_type::now() + std::chrono::seconds(60);
    while (got.size() < length && clock_type::now() < until) {
        int n = static_cast<int>(length - got.size());
        int result = ezv_net_reader_read(buffer.data(), &n, reader);
        if (result < 0 && result != EZV_NET_NOT_YET) break;
        got.append(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(n));
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
}

TEST_F(VodReader, AThrottledFileIsReadToItsEndByteForByte) {
    const std::string content = test_support::make_content(1536 * 1024, 5);
    serve(content, "300k");
    const std::string url = nginx_.url("/movie.mp4");
    ezv_net_reader* reader = ezv_net_reader_create(url.c_str());
    ASSERT_NE(reader, nullptr);
    EXPECT_NE(ezv_net_reader_get_task_id(reader), 0u);
    std::string got;
    std::vector<uint8_t> buffer(65536);
    int not_yet = 0;
    auto until = clock_type::now() + std::chrono::seconds(60);
    while (got.size() < content.size() && clock_type::now() < until) {
        int n = static_cast<int>(buffer.size());
        int result = ezv_net_reader_read(buffer.data(), &n, reader);
        ASSERT_TRUE(result >= 0 || result == EZV_NET_NOT_YET) << result;
        got.append(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(n));
        if (result == EZV_NET_NOT_YET) {
            ++not_yet;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    EXPECT_EQ(ezv_net_reader_get_size(reader), content.size());
    ASSERT_EQ(got.size(), content.size());
    EXPECT_TRUE(got == content);
    EXPECT_GT(not_yet, 0);  // the origin is slower than the reads
    int n = 16;
    EXPECT_EQ(ezv_net_reader_read(buffer.data(), &n, reader), 0);
    EXPECT_EQ(n, 0);
    ezv_net_reader_close(reader);
}

TEST_F(VodReader, CloseDuringAStallEndsPromptly) {
    serve(test_support::make_content(8 * 1024 * 1024, 6), "100k");
    const std::string url = nginx_.url("/movie.mp4");
    ezv_net_reader* reader = ezv_net_reader_create(url.c_str());
    ASSERT_NE(reader, nullptr);
    std::vector<uint8_t> buffer(1 << 20);
    int n = static_cast<int>(buffer.size());
    auto until = clock_type::now() + std::chrono::seconds(30);
    int result = 0;
    do {  // until the ring ran dry
        n = static_cast<int>(buffer.size());
        result = ezv_net_reader_read(buffer.data(), &n, reader);
    } while (result != EZV_NET_NOT_YET && clock_type::now() < until);
    ASSERT_EQ(result, EZV_NET_NOT_YET);
    auto start = clock_type::now();
    ezv_net_reader_close(reader);
    EXPECT_LT(clock_type::now() - start, std::chrono::seconds(3));
}

// First byte asked for by a request's "Range: bytes=a-" header; -1 without one.
int64_t range_start(const test_support::SeenRequest& request) {
    unsigned long long start = 0;
    if (std::sscanf(request.header("Range").c_str(), "bytes=%llu-", &start) != 1) return -1;
    return static_cast<int64_t>(start);
}

// A seek away from the bytes the one pipe is fetching: forward, far past the
// play window; backward, before the pipe into a window that still holds it.
// Left on its old range, the pipe would stream it to the end of the window
// first (seconds at 300 KB/s) and ask for the seek's bytes only then. The
// first request after the seek starts at the seek's unit, and the bytes read
// are the file's.
TEST_F(VodReader, ASeekAwayFromTheBusyPipeIsFetchedByARequestAtItsUnit) {
    const std::string content = test_support::make_content(16 * 1024 * 1024, 7);
    ASSERT_NO_FATAL_FAILURE(test_support::start_vod_manager(dir_, cache_));
    ASSERT_EQ(ezv_net_init(dir_.c_str()), 1);
    struct Case {
        uint64_t play_from, seek_to;
    };
    for (const Case c : {Case{0, 12 * 1024 * 1024 + 12345}, Case{8 * 1024 * 1024, 7 * 1024 * 1024 + 777}}) {
        SCOPED_TRACE(c.seek_to);
        test_support::FaultServer origin;  // one per case: a task of its own
        origin.set_content(content);
        origin.set_rate(300 * 1024);
        ASSERT_TRUE(origin.start());
        const std::string url = origin.url("/file");
        ezv_net_reader* reader = ezv_net_reader_create(url.c_str());
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(test_support::wait_until([&] { return ezv_net_reader_get_size(reader) == content.size(); }));
        if (c.play_from != 0) EXPECT_EQ(ezv_net_reader_seek(c.play_from, reader), c.play_from);
        EXPECT_TRUE(read_bytes(reader, 131072) == content.substr(c.play_from, 131072));
        const size_t before = origin.request_count();
        EXPECT_EQ(ezv_net_reader_seek(c.seek_to, reader), c.seek_to);
        EXPECT_TRUE(read_bytes(reader, 65536) == content.substr(c.seek_to, 65536));
        const std::vector<test_support::SeenRequest> seen = origin.requests();
        ASSERT_GT(seen.size(), before);
        EXPECT_EQ(range_start(seen[before]), static_cast<int64_t>(c.seek_to / 8192 * 8192)) << seen[before].head;
        ezv_net_reader_close(reader);
        origin.stop();
    }
    dxe_uninit();
}

TEST_F(VodReader, TwoHundredRandomSeeksReadTheFilesOwnBytes) {
    const std::string content = test_support::make_content(8 * 1024 * 1024, 8);
    serve(content, "300k");
    const std::string url = nginx_.url("/movie.mp4");
    ezv_net_reader* reader = ezv_net_reader_create(url.c_str());
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(test_support::wait_until([&] { return ezv_net_reader_get_size(reader) == content.size(); }));
    std::mt19937 random(84);
    for (int i = 0; i < 200; ++i) {
        const size_t length = 1 + random() % 65536;
        const uint64_t offset = random() % (content.size() - length);
        ASSERT_EQ(ezv_net_reader_seek(offset, reader), offset);
        ASSERT_TRUE(read_bytes(reader, length) == content.substr(offset, length))
            << "seek " << i << " to " << offset << ", " << length << " bytes";
    }
    ezv_net_reader_close(reader);
}

}  // namespace
