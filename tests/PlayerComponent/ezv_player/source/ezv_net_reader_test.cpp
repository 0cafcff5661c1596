// The network reader over a scripted double of the download manager.
#include "source/ezv_net_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/ezv_instance.h"
#include "source/ezv_source.h"
#include "platform/zs_result.h"
#include "PlayerComponent/ezv_player/support/fake_dxe.h"

namespace {

using fake::dxe::State;

// Polls a condition of the double or the reader; false after 10 s.
bool eventually(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

State snapshot() {
    State copy;
    fake::dxe::with([&](State& s) { copy = s; });
    return copy;
}

class NetReader : public ::testing::Test {
protected:
    void SetUp() override {
        fake::dxe::reset();
        ezv_net_init("/tmp");
        ezv_net_set_failure_handler(nullptr, nullptr);
    }
    void TearDown() override {
        fake::dxe::with([](State& s) {  // a held read must not hold up the close
            s.parts_open = -1;
            s.hold_shown = false;
        });
        if (reader_ != nullptr) ezv_net_reader_close(reader_);
    }
    ezv_net_reader* open(const State& state, const char* url = "http://127.0.0.1/a.mp4") {
        fake::dxe::reset(state);
        reader_ = ezv_net_reader_create(url);
        return reader_;
    }
    int read(int wanted, std::vector<uint8_t>* out) {
        out->assign(static_cast<size_t>(wanted), 0);
        int n = wanted;
        int result = ezv_net_reader_read(out->data(), &n, reader_);
        out->resize(static_cast<size_t>(n));
        return result;
    }
    // Waits until the reader holds the bytes up to end for reads (the double's
    // count moves before the reader thread has stored what it fetched).
    bool fetched(uint64_t end) {
        return eventually([this, end] { return ezv_net_reader_get_fetch_pos(reader_) == end; });
    }
    static bool bytes_from(uint64_t offset, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] != fake::dxe::byte_at(offset + i)) return false;
        return true;
    }
    ezv_net_reader* reader_ = nullptr;
};

TEST_F(NetReader, SizeIsOneWhileUnknownAndAnEarlySeekLandsOnZero) {
    State state;
    state.size_known = false;
    ASSERT_NE(open(state), nullptr);
    EXPECT_EQ(ezv_net_reader_get_size(reader_), 1u);
    EXPECT_EQ(ezv_net_reader_seek(500, reader_), 0u);
    fake::dxe::with([](State& s) { s.size_known = true; });
    ASSERT_TRUE(fetched(1000));
    EXPECT_EQ(ezv_net_reader_get_size(reader_), 1000u);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(read(1000, &bytes), 1000);
    EXPECT_TRUE(bytes_from(0, bytes));
}

TEST_F(NetReader, AShortReadIsNotYetUnlessItEndsTheFile) {
    struct Case {
        uint64_t size, downloaded;
        int result;
    } cases[] = {{1000, 40, EZV_NET_NOT_YET}, {40, 40, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        State state;
        state.size = c.size;
        state.downloaded = c.downloaded;
        ASSERT_NE(open(state), nullptr);
        ezv_net_reader_set_chunk_size(reader_, 40);
        ASSERT_TRUE(fetched(40));
        std::vector<uint8_t> bytes;
        EXPECT_EQ(read(100, &bytes), c.result);
        EXPECT_EQ(bytes.size(), 40u);
        EXPECT_TRUE(bytes_from(0, bytes));
        ezv_net_reader_close(reader_);
        reader_ = nullptr;
    }
}

TEST_F(NetReader, RefusedReadsAnswerStoppedUntilASeekServesTheTarget) {
    ASSERT_NE(open(State()), nullptr);
    ASSERT_TRUE(fetched(1000));
    ezv_net_reader_refuse_reads(reader_);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(read(10, &bytes), EZV_NET_STOPPED);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(ezv_net_reader_seek(900, reader_), 900u);
    EXPECT_EQ(ezv_net_reader_get_read_pos(reader_), 900u);
    EXPECT_EQ(read(200, &bytes), 100);
    EXPECT_TRUE(bytes_from(900, bytes));
    EXPECT_EQ(ezv_net_reader_seek(5000, reader_), 1000u);  // clamped to the size
}

TEST_F(NetReader, ADiskFullTwiceAtCreateGivesAPlayOnlyTaskWithSmallRefills) {
    State state;
    state.size = state.downloaded = 1 << 20;
    state.create_results = {DXE_ERR_DISK_FULL, DXE_ERR_DISK_FULL};
    ASSERT_NE(open(state), nullptr);
    ASSERT_TRUE(fetched(1 << 20));
    State seen = snapshot();
    ASSERT_EQ(seen.creates.size(), 3u);
    EXPECT_EQ(seen.clears, 1);
    EXPECT_EQ(seen.creates[1].vod_only, 0u);
    EXPECT_EQ(seen.creates[2].vod_only, 1u);
    for (uint64_t n : seen.read_lengths) EXPECT_EQ(n, 16384u);
    // Complete only once every byte was fetched and read.
    EXPECT_EQ(ezv_net_reader_is_complete(reader_), 0);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(read(1 << 20, &bytes), 1 << 20);
    EXPECT_TRUE(bytes_from(0, bytes));
    EXPECT_EQ(ezv_net_reader_is_complete(reader_), 1);
}

TEST_F(NetReader, ADiskFullReadRecreatesTheTaskAndDropsThatRead) {
    State state;
    state.read_results = {DXE_ERR_DISK_FULL};
    ASSERT_NE(open(state), nullptr);
    ASSERT_TRUE(fetched(1000));
    State seen = snapshot();
    EXPECT_EQ(seen.clears, 1);
    ASSERT_EQ(seen.creates.size(), 2u);
    EXPECT_EQ(ezv_net_reader_get_task_id(reader_), 8u);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(read(1000, &bytes), 1000);
    EXPECT_TRUE(bytes_from(0, bytes));
    ezv_net_reader_close(reader_);
    reader_ = nullptr;
    seen = snapshot();
    std::vector<std::pair<int, int>> records = {{1, 1}, {1, 1}, {1, 2}};
    EXPECT_EQ(seen.stat_records, records);
    EXPECT_EQ(seen.destroys, 1);
}

TEST_F(NetReader, AFailedTaskCallsTheFailureHandlerWithTheReader) {
    static std::atomic<ezv_net_reader*> failed{nullptr};
    State state;
    state.task_state = 4;
    state.read_results = {1025};
    fake::dxe::reset(state);
    ezv_net_set_failure_handler([](ezv_net_reader* r, void* user) {
        if (user == &failed) failed = r;
    }, &failed);
    reader_ = ezv_net_reader_create("http://127.0.0.1/a.mp4");
    ASSERT_NE(reader_, nullptr);
    ASSERT_TRUE(eventually([] { return failed.load() != nullptr; }));
    EXPECT_EQ(failed.load(), reader_);
}

// The engine answers at once for a file shorter than the task's size: the
// reader pauses before it reads again rather than spinning on the failure.
TEST_F(NetReader, AReadThatFailsAtOnceIsNotRepeatedAtOnce) {
    State state;
    state.read_failure = ZS_ERR_END_OF_FILE;
    ASSERT_NE(open(state), nullptr);
    const size_t reads = 4;
    ASSERT_TRUE(eventually([&] { return snapshot().read_times.size() >= reads; }));
    const State seen = snapshot();
    for (size_t i = 1; i < reads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(seen.read_times[i] - seen.read_times[i - 1], std::chrono::milliseconds(5));
    }
}

TEST_F(NetReader, AReportShorterThanEighteenWordsIsRefused) {
    ASSERT_NE(open(State()), nullptr);
    int32_t words[18] = {1, 2, 3};
    EXPECT_EQ(ezv_net_reader_report(reader_, words, 71), 0);
    EXPECT_EQ(snapshot().reports, 0);
    EXPECT_EQ(ezv_net_reader_report(reader_, words, 72), 1);
    EXPECT_EQ(snapshot().reports, 1);
}

TEST_F(NetReader, TheUrlFormsChooseTheTaskKind) {
    const std::string cid(40, 'A');
    struct Case {
        std::string url;
        uint32_t kind, key_kind;
        std::string task_cid;
        uint64_t file_size;
        uint32_t vod_only;
    } cases[] = {
        {"http://vidiradevi:80:1562/" + cid + "_12345.mp4", DXE_TASK_CID_URL, DXE_TASK_CID_URL, cid, 12345, 1},
        {"http://vidiradevi:80:1562/" + cid + "_12x45.mp4", DXE_TASK_CID_URL, DXE_TASK_CID_URL, cid, 0, 1},
        {"http://vidiradevi:80:1562/" + cid + "_12345", DXE_TASK_URL, DXE_TASK_URL, "", 0, 0},
        {"http://cid=ABCDEF", DXE_TASK_CID, DXE_TASK_URL, "ABCDEF", 0, 0},
        {"ABCDEF0123", DXE_TASK_CID, DXE_TASK_URL, "ABCDEF0123", 0, 0},
        {"ftp://127.0.0.1/a.mp4", DXE_TASK_URL, DXE_TASK_URL, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_NE(open(State(), c.url.c_str()), nullptr);
        State seen = snapshot();
        ASSERT_EQ(seen.keys.size(), 1u);
        EXPECT_EQ(seen.keys[0].type, c.key_kind);
        if (c.key_kind == DXE_TASK_CID_URL)
            EXPECT_EQ(std::string(seen.keys[0].cid, 40), cid);
        else
            EXPECT_EQ(seen.key_urls[0], c.url);
        ASSERT_EQ(seen.creates.size(), 1u);
        const fake::dxe::CreateCall& made = seen.creates[0];
        EXPECT_EQ(made.type, c.kind);
        EXPECT_EQ(made.cid, c.task_cid);
        EXPECT_EQ(made.url, c.kind == DXE_TASK_CID ? "" : c.url);
        EXPECT_EQ(made.file_size, c.file_size);
        EXPECT_EQ(made.vod_only, c.vod_only);
        EXPECT_EQ(made.block_align, 1u);
        ezv_net_reader_close(reader_);
        reader_ = nullptr;
    }
}

TEST_F(NetReader, AnExistingTaskIsStartedInsteadOfCreated) {
    State state;
    state.existing_id = 42;
    state.start_results = {DXE_ERR_DISK_FULL, DXE_ERR_WRONG_STATE};
    ASSERT_NE(open(state), nullptr);
    State seen = snapshot();
    EXPECT_EQ(seen.starts, 2);
    EXPECT_EQ(seen.clears, 1);
    EXPECT_TRUE(seen.creates.empty());
    EXPECT_EQ(ezv_net_reader_get_task_id(reader_), 42u);
}

TEST_F(NetReader, AnOpenRecordHandsOverOnlyItsCookie) {
    struct Case {
        const char* cookie;
        int flag;
        std::string extra;
        uint32_t vod_only;
    } cases[] = {{"Cookie: a=1", 1, "Cookie: a=1", 1}, {"a=1", 1, "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cookie);
        fake::dxe::reset();
        ezv_open_record record{};
        std::strcpy(record.url, "http://127.0.0.1/b.mp4");
        std::strcpy(record.cookie, c.cookie);
        record.cookie_flag = c.flag;
        reader_ = ezv_net_reader_create_with_record("http://ezv-record.invalid/1l/4120/b.mp4", &record);
        ASSERT_NE(reader_, nullptr);
        State seen = snapshot();
        ASSERT_EQ(seen.creates.size(), 1u);
        EXPECT_EQ(seen.creates[0].url, "http://127.0.0.1/b.mp4");
        EXPECT_EQ(seen.creates[0].extra, c.extra);
        EXPECT_EQ(seen.creates[0].extra_len, c.extra.size());
        EXPECT_EQ(seen.creates[0].vod_only, c.vod_only);
        ezv_net_reader_close(reader_);
        reader_ = nullptr;
    }
}

TEST_F(NetReader, CloseWhileTheSizeIsUnknownEndsPromptly) {
    State state;
    state.size_known = false;
    ASSERT_NE(open(state), nullptr);
    ezv_net_reader_stop(reader_);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(read(10, &bytes), EZV_NET_STOPPED);
}

// Before the size is known: a failed task ends a read's wait with
// EZV_NET_TASK_FAILED and reaches the failure handler once, and the engine's
// close request (an open that waits has no source to stop yet) stops the reader.
TEST_F(NetReader, TheWaitForTheSizeEndsOnAFailedTaskAndOnTheEnginesCloseRequest) {
    static std::atomic<int> reports{0};
    reports = 0;
    State state;
    state.size_known = false;
    state.task_state = 4;
    fake::dxe::reset(state);
    ezv_net_set_failure_handler([](ezv_net_reader*, void*) { ++reports; }, nullptr);
    reader_ = ezv_net_reader_create("http://127.0.0.1/a.mp4");
    ASSERT_NE(reader_, nullptr);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(read(10, &bytes), EZV_NET_TASK_FAILED);
    EXPECT_TRUE(bytes.empty());
    ASSERT_TRUE(eventually([] { return reports.load() > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(reports.load(), 1) << "one report while it stays failed";

    fake::dxe::with([](State& s) { s.task_state = 1; });
    ezv_store(&ezv_read_abort, 1);
    EXPECT_EQ(read(10, &bytes), EZV_NET_STOPPED);
    EXPECT_EQ(ezv_load(&ezv_read_abort), 0);
    EXPECT_EQ(read(10, &bytes), EZV_NET_STOPPED);
}

// A task the engine does not hold fails the open record's open at once, and
// a read once it is gone (deleted since); a table still loading only ends
// the wait.
TEST_F(NetReader, ATaskTheEngineDoesNotHoldFailsTheRead) {
    const struct {
        int info_result;
        int read_result;
    } cases[] = {{DXE_ERR_NO_SUCH_TASK, EZV_NET_TASK_FAILED}, {DXE_ERR_LOADING, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info_result);
        State state;
        state.size_known = false;
        state.info_result = c.info_result;
        fake::dxe::reset(state);
        ezv_open_record record{};
        record.task_id = 99;
        reader_ = ezv_net_reader_create_with_record("http://ezv-record.invalid/task", &record);
        ASSERT_NE(reader_, nullptr);
        std::vector<uint8_t> bytes;
        EXPECT_EQ(read(10, &bytes), c.read_result);
        EXPECT_TRUE(bytes.empty());
        ezv_net_reader_close(reader_);
        reader_ = nullptr;
    }
    // A named task that does not start ends the open: no task is made from
    // the record's own URL.
    State state;
    state.start_results = {DXE_ERR_NO_SUCH_TASK};
    fake::dxe::reset(state);
    ezv_open_record record{};
    record.task_id = 99;
    EXPECT_EQ(ezv_net_reader_create_with_record("http://ezv-record.invalid/task", &record), nullptr);
    EXPECT_TRUE(snapshot().creates.empty());
}

TEST_F(NetReader, TheReadPositionFollowsTheReadsAndTheSeeks) {
    State state;
    state.size = 600000;
    state.downloaded = 600000;
    ASSERT_NE(open(state), nullptr);
    std::vector<uint8_t> bytes;
    uint64_t got = 0;  // the first reads may meet a ring not filled yet
    ASSERT_TRUE(eventually([&] {
        read(static_cast<int>(100 - got), &bytes);
        got += bytes.size();
        return got == 100;
    }));
    EXPECT_EQ(ezv_net_reader_get_read_pos(reader_), 100u);
    EXPECT_EQ(ezv_net_reader_seek(500000, reader_), 500000u);
    EXPECT_EQ(ezv_net_reader_get_read_pos(reader_), 500000u);
    EXPECT_EQ(read(50, &bytes), 50);
    EXPECT_TRUE(bytes_from(500000, bytes));
    EXPECT_EQ(ezv_net_reader_get_read_pos(reader_), 500050u);
}

// The reads after a seek find the target's chunk whole once it came within
// the seek's wait: the seek does not end with the chunk's first part while the
// rest is on the way, which would leave the caller a ring run dry (the byte
// source then waits out a poll). A chunk that did not come ends the seek with
// the first bytes there. The double answers a first-bytes read with 40,000
// bytes and holds any further one.
TEST_F(NetReader, ASeekEndsWithItsChunkWholeOrWithTheFirstBytesThere) {
    const uint64_t target = 300000, chunk = 131072, part = 40000;
    struct Case {
        uint64_t downloaded;
        int result;  // of a read of the chunk right after the seek
        size_t bytes;
    };
    for (const Case& c : {Case{600000, static_cast<int>(chunk), chunk},
                          Case{target + part, EZV_NET_NOT_YET, part}}) {
        SCOPED_TRACE(c.downloaded);
        State state;
        state.size = 600000;
        state.downloaded = c.downloaded;
        state.part_bytes = part;
        state.parts_open = 1;
        ASSERT_NE(open(state), nullptr);
        ASSERT_TRUE(eventually([this] { return ezv_net_reader_get_size(reader_) == 600000; }));
        EXPECT_EQ(ezv_net_reader_seek(target, reader_), target);
        std::vector<uint8_t> bytes;
        EXPECT_EQ(read(static_cast<int>(chunk), &bytes), c.result);
        EXPECT_EQ(bytes.size(), c.bytes);
        EXPECT_TRUE(bytes_from(target, bytes));
        TearDown();
        reader_ = nullptr;
    }
}

// A seek ends with the first bytes of its chunk, and a read after it is
// answered as soon as its own bytes are in, while the rest of the chunk is
// still on the way; a read that wants more than came waits for the rest
// instead of meeting a ring run dry. The double shows the 70,000 downloaded
// bytes of the chunk's read, then holds the read until released.
TEST_F(NetReader, AReadAfterASeekIsAnsweredWithItsOwnBytesWhileTheChunkComes) {
    const uint64_t target = 300000, there = 70000;
    State state;
    state.size = 600000;
    state.downloaded = target + there;
    state.hold_shown = true;
    ASSERT_NE(open(state), nullptr);
    ASSERT_TRUE(eventually([this] { return ezv_net_reader_get_size(reader_) == 600000; }));
    EXPECT_EQ(ezv_net_reader_seek(target, reader_), target);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(read(65536, &bytes), 65536);
    EXPECT_TRUE(bytes_from(target, bytes));
    EXPECT_TRUE(snapshot().shown_held);  // the chunk's read is still waiting

    // This read takes the 4,464 bytes there and waits; the rest of the chunk then comes.
    std::thread release([this, target, there] {
        ASSERT_TRUE(eventually([&] { return ezv_net_reader_get_read_pos(reader_) == target + there; }));
        fake::dxe::with([](State& s) {
            s.downloaded = s.size;
            s.hold_shown = false;
        });
    });
    EXPECT_EQ(read(60000, &bytes), 60000);
    release.join();
    EXPECT_TRUE(bytes_from(target + 65536, bytes));
    EXPECT_EQ(ezv_net_reader_get_read_pos(reader_), target + 65536 + 60000);
}

}  // namespace
