// Video-on-demand reads end to end through the public kernel calls: a player
// thread reads a 50 MB file in 64 KiB pieces at a fixed pace while the file
// downloads from a throttled loopback nginx, seeks forward now and then and
// once far ahead; every byte it gets must be the origin's. A second test
// plays a completed block-slot task, which is served straight from its data
// file through the slot table.
//
// Read latencies are printed, not asserted (the suite runs in parallel under
// the sanitizers). What is asserted about timing is structural: a read of a
// range that was just read is answered from the cache even with a 1 ms wait
// value, which a read that had to wait for data would fail with 18536.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/dk_interface.h"
#include "kernel/vod/dk_vod_data_manager.h"
#include "support/kernel_task.h"
#include "support/test_servers.h"

namespace fs = std::filesystem;
using test_support::NginxOptions;
using test_support::NginxServer;
using clock_type = std::chrono::steady_clock;
using test_support::start_kernel;

namespace {

constexpr uint64_t kPiece = 64 * 1024;

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// One player read: retried on the answers a player retries on (waited past
// its wait value; the task not ready to play yet) until it succeeds or the
// deadline passes. The latency is the whole time until the bytes came.
struct ReadOutcome {
    int rc = -1;
    double ms = 0;
    int attempts = 0;
};

ReadOutcome player_read(uint32_t id, uint64_t position, uint64_t length, uint8_t* buffer, int32_t wait_ms,
                        clock_type::time_point deadline) {
    ReadOutcome out;
    const auto start = clock_type::now();
    for (;;) {
        ++out.attempts;
        out.rc = dk_vod_read_file(id, position, length, buffer, wait_ms);
        const bool again = out.rc == DK_VOD_ERR_WAITED || out.rc == DK_VOD_ERR_NOT_DOWNLOAD ||
                           out.rc == DK_VOD_ERR_EMPTY_READ || out.rc == DK_VOD_ERR_NO_CONTEXT;
        if (!again || clock_type::now() > deadline) break;
        if (out.rc != DK_VOD_ERR_WAITED) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    out.ms = ms_since(start);
    return out;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

class VodEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
        work_ = test_support::make_temp_dir("vode2e");
        root_ = work_ + "/root";
        out_ = work_ + "/out";
        fs::create_directories(root_);
        fs::create_directories(out_);
    }
    void TearDown() override {
        if (dk_is_running()) dk_uninit();
        nginx_.stop();
        if (!work_.empty()) test_support::remove_tree(work_);
    }

    void serve(const std::string& name, const std::string& content, const std::string& limit_rate) {
        ASSERT_TRUE(test_support::write_file(root_ + "/" + name, content));
        NginxOptions options;
        options.root = root_;
        options.limit_rate = limit_rate;
        ASSERT_TRUE(nginx_.start(options)) << nginx_.error();
    }

    // Creates the task with `mirrors` extra sources of the same file (more
    // connections to the throttled origin); 0 on failure.
    uint32_t create(const std::string& url, bool resume, const std::string& name, int mirrors = 0) {
        uint32_t id = 0;
        int rc = test_support::create_task(url, out_, name, resume, &id);
        EXPECT_EQ(0, rc) << url;
        if (rc != 0) return 0;
        std::vector<std::string> sources;
        for (int i = 1; i <= mirrors; ++i) sources.push_back(url + "?pipe=" + std::to_string(i));
        test_support::add_server_sources(id, sources);
        return id;
    }

    // Starts a created task in block-slot storage and waits until the whole
    // file is written.
    void download_in_slots(uint32_t id) {
        ASSERT_EQ(0, dk_set_task_file_mode(id, 1));
        ASSERT_EQ(0, dk_start_task(id));
        DK_TASK_RUNNING_STATUS st{};
        ASSERT_TRUE(test_support::wait_task(id, std::chrono::seconds(30), &st,
                                            [](const auto& s) { return s.file_size != 0 && s.written_bytes == s.file_size; }))
            << st.written_bytes << " of " << st.file_size << " written, state " << st.state;
    }

    std::string work_, root_, out_;
    NginxServer nginx_;
};

TEST_F(VodEndToEnd, PlayerReadsWhileTheFileDownloadsFromAThrottledOrigin) {
    const std::string content = test_support::make_content(50u * 1024 * 1024 + 5555, 21);
    const uint64_t size = content.size();
    // About 3 MB/s over all connections: the player's pace below is faster, so
    // it catches up with the download and has to wait for the window.
    serve("film.bin", content, "512k");
    ASSERT_EQ(0, start_kernel());
    const std::string url = nginx_.url("/film.bin");
    const uint32_t id = create(url, false, "film.bin", 2);
    ASSERT_NE(0u, id);
    ASSERT_EQ(0, dk_start_task(id));
    DK_TASK_RUNNING_STATUS st{};
    ASSERT_TRUE(test_support::wait_task(id, std::chrono::seconds(10), &st, [](const auto& s) { return s.file_size != 0; }));
    ASSERT_EQ(size, st.file_size);

    const auto deadline = clock_type::now() + std::chrono::seconds(45);
    std::vector<uint8_t> buffer(kPiece);
    std::vector<double> latencies, cached_latencies;
    uint64_t bytes_read = 0, mismatches = 0, seeks = 0;
    const auto pace = std::chrono::milliseconds(16);  // 64 KiB per 16 ms: 4 MiB/s of media

    // Reads [from, to) in pieces at the player's pace, seeking `skip` bytes
    // ahead after every `run` bytes played. Returns false on a failed read.
    auto play = [&](uint64_t from, uint64_t to, uint64_t run, uint64_t skip) {
        uint64_t position = from, since_seek = 0;
        auto next = clock_type::now();
        while (position < to) {
            std::this_thread::sleep_until(next);
            next = clock_type::now() + pace;
            const uint64_t length = std::min(kPiece, to - position);
            ReadOutcome r = player_read(id, position, length, buffer.data(), 50, deadline);
            EXPECT_EQ(0, r.rc) << "read at " << position << " after " << r.attempts << " attempts";
            if (r.rc != 0) return false;
            latencies.push_back(r.ms);
            bytes_read += length;
            if (std::memcmp(buffer.data(), content.data() + position, length) != 0) ++mismatches;
            // The same range again: it is cached, so it is answered at once,
            // before a 1 ms wait value could run out.
            if (latencies.size() % 16 == 0) {
                const auto start = clock_type::now();
                std::fill(buffer.begin(), buffer.end(), 0);
                EXPECT_EQ(0, dk_vod_read_file(id, position, length, buffer.data(), 1)) << "cached re-read at " << position;
                cached_latencies.push_back(ms_since(start));
                if (std::memcmp(buffer.data(), content.data() + position, length) != 0) ++mismatches;
            }
            position += length;
            since_seek += length;
            if (skip != 0 && since_seek >= run && position + skip < to) {
                position += skip;
                since_seek = 0;
                ++seeks;
            }
        }
        return true;
    };

    // From the start, seeking 1 MiB ahead every 2 MiB.
    ASSERT_TRUE(play(0, 8u << 20, 2u << 20, 1u << 20));

    // Far ahead, where the download has not got to: the window moves there
    // and that data comes while much of the file is still missing.
    const uint64_t far = 40u << 20;
    uint64_t before = 0;
    ASSERT_EQ(0, dk_vod_get_download_position(id, &before));
    EXPECT_LT(before, far) << "the download already reached the seek target";
    DK_TASK_RUNNING_STATUS at_seek{};
    ReadOutcome jump = player_read(id, far, kPiece, buffer.data(), 50, deadline);
    ASSERT_EQ(0, jump.rc);
    ASSERT_EQ(0, dk_get_task_running_status(id, &at_seek));
    EXPECT_EQ(0, std::memcmp(buffer.data(), content.data() + far, kPiece));
    ++seeks;
    uint64_t after = 0;
    ASSERT_EQ(0, dk_vod_get_download_position(id, &after));
    EXPECT_GE(after, far + kPiece);
    EXPECT_LT(at_seek.received_bytes, size) << "the whole file was there before the seek was served";

    // Then to the end of the file, seeking 1 MiB ahead every 2 MiB.
    ASSERT_TRUE(play(far + kPiece, size, 2u << 20, 1u << 20));
    int32_t finished = 0;
    EXPECT_EQ(0, dk_vod_is_download_finished(id, &finished));
    EXPECT_EQ(1, finished);  // the cache reaches from the last read to the end of the file

    EXPECT_EQ(0u, mismatches);
    EXPECT_GE(seeks, 4u);
    ASSERT_FALSE(cached_latencies.empty());
    // Loose: a cached read is one hop to the kernel thread, nowhere near the
    // time the throttled origin takes for a piece.
    EXPECT_LT(percentile(cached_latencies, 0.5), 500.0);
    std::printf("[vod] %zu reads, %llu bytes, %llu seeks; read latency median %.2f ms, p90 %.2f ms, worst %.2f ms\n",
                latencies.size(), static_cast<unsigned long long>(bytes_read), static_cast<unsigned long long>(seeks),
                percentile(latencies, 0.5), percentile(latencies, 0.9), percentile(latencies, 1.0));
    std::printf("[vod] far seek answered in %.2f ms; %zu cached re-reads: median %.3f ms, worst %.3f ms\n", jump.ms,
                cached_latencies.size(), percentile(cached_latencies, 0.5), percentile(cached_latencies, 1.0));
    std::printf("[vod] at the far seek %llu of %llu bytes were received\n",
                static_cast<unsigned long long>(at_seek.received_bytes), static_cast<unsigned long long>(size));

    EXPECT_EQ(0, dk_vod_stop_task(id, 0));
    test_support::end_task(id);
    EXPECT_EQ(0, dk_uninit());
}

// A read that takes its first bytes, far ahead of a slowly downloading file:
// it is answered with the checked run of units from its position on, long
// before its whole length could come; reads at each answer's end continue it,
// and every byte is the origin's.
TEST_F(VodEndToEnd, ReadOfTheFirstBytesIsAnsweredWithThemWhileTheRestFollows) {
    const std::string content = test_support::make_content(8u * 1024 * 1024 + 999, 24);
    serve("slow.bin", content, "64k");  // 2 MiB take half a minute on the one connection
    ASSERT_EQ(0, start_kernel());
    const uint32_t id = create(nginx_.url("/slow.bin"), false, "slow.bin");
    ASSERT_NE(0u, id);
    ASSERT_EQ(0, dk_start_task(id));
    DK_TASK_RUNNING_STATUS st{};
    ASSERT_TRUE(test_support::wait_task(id, std::chrono::seconds(10), &st, [](const auto& s) { return s.file_size != 0; }));

    const uint64_t unit = zs_get_data_unit_size();
    const uint64_t position = (5u << 20) + 1234, length = 2u << 20;  // not on a unit boundary
    std::vector<uint8_t> buffer(length, 0xEE);
    const auto deadline = clock_type::now() + std::chrono::seconds(30);
    uint64_t got = 0;
    int rc = DK_VOD_ERR_WAITED;
    while (rc == DK_VOD_ERR_WAITED && clock_type::now() < deadline)
        rc = dk_vod_read_part(id, position, length, buffer.data(), 50, &got);
    ASSERT_EQ(0, rc);
    ASSERT_GT(got, 0u);
    EXPECT_LT(got, length) << "the read waited for all its bytes";
    EXPECT_EQ(0u, (position + got) % unit) << "an answer ends where its run of ready units ends";
    EXPECT_EQ(0, std::memcmp(buffer.data(), content.data() + position, got));
    EXPECT_EQ(0xEE, buffer[got]) << "bytes past the answer were written";

    // Further reads at each answer's end take what follows.
    uint64_t done = got;
    while (done < 256 * 1024 && clock_type::now() < deadline) {
        std::vector<uint8_t> piece(length - done, 0);
        uint64_t more = 0;
        rc = dk_vod_read_part(id, position + done, piece.size(), piece.data(), 50, &more);
        if (rc == DK_VOD_ERR_WAITED) continue;
        ASSERT_EQ(0, rc) << "at " << position + done;
        ASSERT_GT(more, 0u);
        EXPECT_EQ(0, std::memcmp(piece.data(), content.data() + position + done, more)) << "at " << position + done;
        done += more;
    }
    EXPECT_GE(done, 256u * 1024);

    EXPECT_EQ(0, dk_vod_stop_task(id, 0));
    test_support::end_task(id);
    EXPECT_EQ(0, dk_uninit());
}

// A block-slot task downloaded to the end, then played by a later kernel run:
// the reads come straight from the slots of its data file, byte-exact, also
// for pieces that cross block boundaries.
TEST_F(VodEndToEnd, CompletedBlockSlotTaskPlaysFromItsDataFile) {
    const std::string content = test_support::make_content(7u * 1024 * 1024 + 3333, 22);
    const uint64_t size = content.size();
    serve("clip.bin", content, "1m");  // connections deliver side by side: blocks fill slots out of order
    const std::string url = nginx_.url("/clip.bin");

    ASSERT_EQ(0, start_kernel());
    uint32_t id = create(url, false, "clip.bin", 2);  // blocks arrive out of order, so slots differ from block indexes
    ASSERT_NE(0u, id);
    ASSERT_NO_FATAL_FAILURE(download_in_slots(id));
    EXPECT_EQ(0, dk_uninit());

    const std::string data_file = out_ + "/clip.bin.rw";
    ASSERT_TRUE(fs::exists(data_file));
    std::printf("[vod] block-slot data file %s the content in order\n",
                test_support::read_file(data_file).substr(0, size) == content ? "holds" : "does not hold");

    ASSERT_EQ(0, start_kernel());
    id = create(url, true, "clip.bin");
    ASSERT_NE(0u, id);
    ASSERT_EQ(0, dk_start_task(id));
    DK_TASK_RUNNING_STATUS st{};
    ASSERT_TRUE(test_support::wait_task(id, std::chrono::seconds(10), &st,
                            [](const auto& s) { return s.file_size != 0 && s.received_bytes == s.file_size; }))
        << st.received_bytes << " of " << st.file_size << " received, state " << st.state;

    const auto deadline = clock_type::now() + std::chrono::seconds(20);
    std::string played(size, '\0');
    for (uint64_t position = 0; position < size; position += kPiece) {
        const uint64_t length = std::min(kPiece, size - position);
        ReadOutcome r = player_read(id, position, length, reinterpret_cast<uint8_t*>(&played[position]), 0, deadline);
        ASSERT_EQ(0, r.rc) << "read at " << position;
    }
    EXPECT_TRUE(played == content);
    // Pieces across block boundaries, and one running past the end of the file
    // (cut there).
    struct Span {
        uint64_t position, length;
    };
    const Span spans[] = {{(1u << 20) - 100, 300}, {(3u << 20) - 1, 2}, {12345, 3u << 20}, {size - 10, 10}};
    for (const Span& s : spans) {
        std::vector<uint8_t> piece(s.length);
        ASSERT_EQ(0, dk_vod_read_file(id, s.position, s.length, piece.data(), 0)) << s.position;
        EXPECT_EQ(0, std::memcmp(piece.data(), content.data() + s.position, s.length)) << s.position;
    }
    std::vector<uint8_t> tail(1000, 0xEE);
    ASSERT_EQ(0, dk_vod_read_file(id, size - 100, tail.size(), tail.data(), 0));
    EXPECT_EQ(0, std::memcmp(tail.data(), content.data() + size - 100, 100));
    EXPECT_EQ(0xEE, tail[100]);
    // The answers of a play served from the data file.
    int32_t bitrate = 0, finished = 0, percent = 0;
    uint64_t position = 0;
    EXPECT_EQ(0, dk_vod_get_bitrate(id, 0, &bitrate));
    EXPECT_EQ(static_cast<int32_t>(DK_VOD_LOCAL_BIT_RATE), bitrate);
    EXPECT_EQ(0, dk_vod_is_download_finished(id, &finished));
    EXPECT_EQ(1, finished);
    EXPECT_EQ(0, dk_vod_get_buffer_percent(id, &percent));
    EXPECT_EQ(100, percent);
    EXPECT_EQ(0, dk_vod_get_download_position(id, &position));
    EXPECT_EQ(size, position);

    EXPECT_EQ(0, dk_vod_stop_task(id, 0));
    EXPECT_EQ(0, dk_uninit());
}

// Completing closes the data file to save it; a block-slot task that completed
// with no play running is played at once, in the same kernel run.
TEST_F(VodEndToEnd, BlockSlotTaskThatCompletedUnplayedPlaysInTheSameRun) {
    const std::string content = test_support::make_content(3u * 1024 * 1024 + 77, 23);
    serve("slot.bin", content, "");
    const std::string url = nginx_.url("/slot.bin");
    ASSERT_EQ(0, start_kernel());
    const uint32_t id = create(url, false, "slot.bin");
    ASSERT_NE(0u, id);
    ASSERT_NO_FATAL_FAILURE(download_in_slots(id));
    std::string played(content.size(), '\0');
    const auto deadline = clock_type::now() + std::chrono::seconds(10);
    ReadOutcome r = player_read(id, 0, content.size(), reinterpret_cast<uint8_t*>(&played[0]), 0, deadline);
    ASSERT_EQ(0, r.rc) << "after " << r.attempts << " attempts";
    EXPECT_TRUE(played == content);
    EXPECT_EQ(0, dk_vod_stop_task(id, 0));
    EXPECT_EQ(0, dk_uninit());
}

}  // namespace
