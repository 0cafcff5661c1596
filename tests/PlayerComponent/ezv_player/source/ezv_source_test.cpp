// Byte sources over a scripted network reader and real files: which URLs are
// network sources, record URLs by token, the waiting read with its buffering
// start, closing and suspend, the failure hook, the handle operations, and
// the source list under concurrent open, close and find.
#include "source/ezv_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlayerComponent/ezv_player/support/fake_net_reader.h"

namespace {

using std::chrono::milliseconds;

// Atomic because ClosingTheInstanceEndsAWaitingRead sets it on the test thread while a read on
// another thread may be asking closing_check. SetUp puts it back to 0, so a test that leaves it at
// 1 does not stop the sources of the next one.
std::atomic<int> g_closing{0};
int closing_check(const char*) { return g_closing.load(); }

// Counts the buffering starts a source reports, and lets the test wait for them.
struct BlockIns {
    // Guards count and last, since the buffering start may be reported from the thread that is
    // inside the read.
    std::mutex mutex;
    std::condition_variable cond;
    int count = 0;
    void* last = nullptr;
    // Tests the count rather than the notification, so a buffering start that came before the wait
    // is not missed. False after 20 s turns a read that never blocks into a failed assertion
    // instead of a hang.
    bool wait(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::seconds(20), [&] { return count >= n; });
    }
    int seen() {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
};
// on_block_in has no argument leading to the fixture, so it reaches the running test's counter
// through this pointer, which SetUp sets before a source is opened.
BlockIns* g_block_ins = nullptr;

void on_block_in(void* source, int* seconds) {
    EXPECT_EQ(seconds, nullptr);
    std::lock_guard<std::mutex> lock(g_block_ins->mutex);
    g_block_ins->count++;
    g_block_ins->last = source;
    g_block_ins->cond.notify_all();
}

// The offset is the position in the whole stream, so the second chunk of 64 is checked against
// byte_at(64) onwards. An empty vector passes, which is why callers also check the count the read
// returned.
bool pattern_at(const std::vector<uint8_t>& bytes, uint64_t offset) {
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != fake::net::byte_at(offset + i)) return false;
    return true;
}

// Writes the token in decimal with a literal l behind it, then the size of the record structure:
// token 42 gives a path of /42l/, the size and a closing slash. KindsOfUrl spoils the token part
// of this form to get refusals.
std::string record_url(uint64_t token) {
    char url[256];
    snprintf(url, sizeof(url), "http://%s/%" PRIu64 "l/%zu/", EZV_RECORD_HOST, token, sizeof(ezv_open_record));
    return url;
}

// The fixture owns the one source in source_ and closes it in TearDown. A test that closes source_
// itself has to assign a new one afterwards, or TearDown closes the same handle a second time.
class SourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_closing = 0;
        g_block_ins = &block_ins_;
        // The check is installed for all sources, not for one, and has to be in place before a
        // test opens its source, because opening already asks whether the instance is closing.
        ezv_source_set_abort_check(closing_check);
        fake::net::set_script(fake::net::Script{});
    }
    void TearDown() override {
        // The source is closed while the check is still installed. Tests that never set source_
        // arrive here with null, which the close accepts.
        ezv_source_close(source_);
        ezv_source_set_abort_check(nullptr);
    }

    // A network source whose reads run through the script.
    void* open_network(const fake::net::Script& script, const char* url = "http://origin.invalid/movie.flv") {
        // Scripts are set globally, so this comes before the open that creates the reader.
        fake::net::set_script(script);
        source_ = ezv_source_open(url);
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_NE(source_, nullptr);
        ezv_source_set_block_in_handler(source_, on_block_in, nullptr);
        return source_;
    }

    static fake::net::Script half_then_rest() {
        fake::net::Script script;
        // A read of 65536 bytes finds only 32768 at first and gets the rest on its second turn, so
        // it has to wait exactly once.
        script.arrivals = {32768, 65536};
        return script;
    }

    BlockIns block_ins_;
    void* source_ = nullptr;
};

TEST_F(SourceTest, KindsOfUrl) {
    ezv_open_record record = {};
    snprintf(record.url, sizeof(record.url), "http://origin.invalid/movie.flv");
    record.task_id = 7;
    uint64_t live = ezv_source_register_record(&record);
    // The same record registered twice gives two tokens. Removing the second must leave the first
    // usable, which the case for live checks with task 7.
    uint64_t removed = ezv_source_register_record(&record);
    ezv_source_unregister_record(removed);
    // Exclusive or with a nonzero constant can never give live back, so this token is sure to
    // differ from the registered one.
    uint64_t made_up = live ^ 0x5a5a5a5a5a5aULL;

    struct Case {
        std::string url;
        bool opens;       // a source comes back
        bool reader;      // a network reader was created for it
        int record_task;  // the task of the record the reader got, -1 none
    };
    // Only /a/b.mp4 counts as a file here. A second slash, a missing leading slash or a colon is
    // each enough to make the URL a network source. The last four name the record host with a
    // token that was removed, never given out, followed by the wrong letter, or too large for 64
    // bits, and they must fail without creating a reader.
    const Case cases[] = {
        {"/a/b.mp4", false, false, -1},  // a file source: no such file
        {"//a", true, true, -1},
        {"a/b", true, true, -1},
        {"/a:b", true, true, -1},
        {"x://y", true, true, -1},
        {"http://origin.invalid/movie.flv", true, true, -1},
        {record_url(live), true, true, 7},
        {record_url(removed), false, false, -1},
        {record_url(made_up), false, false, -1},
        {"http://" EZV_RECORD_HOST "/12x/3/", false, false, -1},
        {"http://" EZV_RECORD_HOST "/99999999999999999999999l/3/", false, false, -1},
    };
    for (const Case& c : cases) {
        // The number of readers grows through the whole loop, so each case compares the
        // difference. That also shows that a refused URL did not create a reader and drop it
        // again.
        int before = fake::net::created();
        void* source = ezv_source_open(c.url.c_str());
        EXPECT_EQ(source != nullptr, c.opens) << c.url;
        EXPECT_EQ(fake::net::created() - before, c.reader ? 1 : 0) << c.url;
        if (c.reader) {
            EXPECT_EQ(fake::net::last()->url, c.url);
            EXPECT_EQ(fake::net::last()->record.task_id, c.record_task) << c.url;
        }
        if (source != nullptr) {
            EXPECT_EQ(ezv_source_find(c.url.c_str()), source) << c.url;
        }
        // Refused cases pass null here. The find below then has to come back empty for every case,
        // opened or not.
        ezv_source_close(source);
        EXPECT_EQ(ezv_source_find(c.url.c_str()), nullptr) << c.url;
    }
    ezv_source_unregister_record(live);
}

TEST_F(SourceTest, FileSource) {
    char path[] = "/tmp/ezv_source_test_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "0123456789abcdef";
    // Writes 16 of the 17 bytes in the array, leaving out the terminating zero, so the sizes and
    // positions below are all 16.
    ASSERT_EQ(write(fd, text, 16), 16);
    close(fd);
    source_ = ezv_source_open(path);
    ASSERT_NE(source_, nullptr);
    uint8_t buffer[8] = {};
    EXPECT_EQ(ezv_source_seek(10, source_), 10);
    // From position 10 only 6 of the 16 bytes remain, so a request for 8 returns 6 and leaves the
    // position at 16.
    EXPECT_EQ(ezv_source_read(buffer, 8, source_), 6);
    EXPECT_EQ(memcmp(buffer, "abcdef", 6), 0);
    EXPECT_EQ(ezv_source_get_read_pos(source_), 16);
    EXPECT_EQ(ezv_source_get_size(source_), 16u);
    EXPECT_EQ(ezv_source_get_read_pos(source_), 16);  // the size query moves nothing
    // The end of the file answers 0, which keeps it apart from the negative answers of a failed
    // read.
    EXPECT_EQ(ezv_source_read(buffer, 8, source_), 0);
    EXPECT_EQ(ezv_source_seek(-1, source_), -1);
    // A file answers as a complete download.
    EXPECT_EQ(ezv_source_get_download_pos(source_), 16);
    EXPECT_EQ(ezv_source_get_rate(source_), 16384);
    EXPECT_EQ(ezv_source_get_bitrate(source_), 0);
    EXPECT_EQ(ezv_source_get_block_percent(source_), 100);
    EXPECT_EQ(ezv_source_is_complete(source_), 1);
    EXPECT_EQ(ezv_source_get_task_id(source_), 0);
    EXPECT_EQ(ezv_source_set_chunk_size(source_, 16384), -1);
    EXPECT_EQ(ezv_source_report(source_, nullptr, 0), 1);
    // Nobody resumes this source, so if the pause did hold a file back, the read below would never
    // return.
    ezv_source_pause(source_);  // nothing to park
    EXPECT_EQ(ezv_source_seek(0, source_), 0);
    EXPECT_EQ(ezv_source_read(buffer, 4, source_), 4);
    unlink(path);
}

// The owner's thread asks for the size while the control thread reads: the
// reads go on where they were.
TEST_F(SourceTest, FileQueriesDoNotMoveAReadingStream) {
    char path[] = "/tmp/ezv_source_test_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> bytes(1 << 20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = fake::net::byte_at(i);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    source_ = ezv_source_open(path);
    ASSERT_NE(source_, nullptr);
    std::atomic<bool> done{false};
    // Asks for size and download position without a break while the main thread makes 16384 reads
    // of 64 bytes. A query that moved the shared file position, even briefly, could make one of
    // those reads start at the wrong place.
    std::thread owner([&] {
        while (!done) {
            EXPECT_EQ(ezv_source_get_download_pos(source_), 1 << 20);
            EXPECT_EQ(ezv_source_get_size(source_), 1u << 20);
        }
    });
    std::vector<uint8_t> chunk(64);
    uint64_t offset = 0;
    bool in_order = true;
    while (in_order && offset < bytes.size()) {
        ASSERT_EQ(ezv_source_read(chunk.data(), 64, source_), 64);
        in_order = pattern_at(chunk, offset);
        offset += 64;
    }
    done = true;
    owner.join();
    // The offset has already moved on when the loop stops, so a bad chunk starting at 128 is
    // reported as 192.
    EXPECT_TRUE(in_order) << "at " << offset;
    unlink(path);
}

TEST_F(SourceTest, AReadWaitsForTheRestOfItsRange) {
    open_network(half_then_rest());
    std::vector<uint8_t> buffer(65536);
    EXPECT_EQ(ezv_source_read(buffer.data(), 65536, source_), 65536);
    EXPECT_TRUE(pattern_at(buffer, 0));
    EXPECT_EQ(block_ins_.seen(), 1);
    EXPECT_EQ(block_ins_.last, source_);
    // One reader call for the first half and one for the rest: the waiting read asks again only
    // for what is missing.
    EXPECT_EQ(fake::net::last()->reads, 2);
    EXPECT_EQ(ezv_source_failed_code(source_), 0);
}

TEST_F(SourceTest, ClosingTheInstanceEndsAWaitingRead) {
    fake::net::Script starving;
    starving.arrivals = {32768};
    open_network(starving);
    std::vector<uint8_t> buffer(65536);
    auto read = std::async(std::launch::async, [&] { return ezv_source_read(buffer.data(), 65536, source_); });
    // Waiting for the buffering start makes sure that the read is already starving when the flag
    // is set. Without it the flag could be seen before the read had begun to wait, and the waiting
    // path would go untested.
    ASSERT_TRUE(block_ins_.wait(1));
    g_closing = 1;
    // The 32768 bytes that did arrive are not reported as a short read; the interrupted read
    // answers -1 as a whole.
    EXPECT_EQ(read.get(), -1);
    EXPECT_GE(fake::net::last()->stops, 1);
    EXPECT_EQ(ezv_source_failed_code(source_), -1);
    ezv_source_close(source_);

    // A source opened for a closing instance is stopped at once.
    source_ = ezv_source_open("http://origin.invalid/movie.flv");
    ASSERT_NE(source_, nullptr);
    EXPECT_EQ(fake::net::last()->stops, 1);
    EXPECT_EQ(ezv_source_read(buffer.data(), 16, source_), -1);
}

TEST_F(SourceTest, SuspendParksAWaitingReadUntilResume) {
    open_network(half_then_rest());
    ezv_source_pause(source_);
    EXPECT_EQ(fake::net::last()->pauses, 1);
    std::vector<uint8_t> buffer(65536);
    auto read = std::async(std::launch::async, [&] { return ezv_source_read(buffer.data(), 65536, source_); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fake::net::last()->reads < 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // The first reader call has been made and brought half of the range, so from here on the read
    // is held by the pause and not merely late to start.
    ASSERT_EQ(fake::net::last()->reads, 1);
    // Three polls' time: parked, the read neither reports buffering nor asks again.
    EXPECT_EQ(read.wait_for(milliseconds(300)), std::future_status::timeout);
    EXPECT_EQ(block_ins_.seen(), 0);
    EXPECT_EQ(fake::net::last()->reads, 1);
    ezv_source_resume(source_);
    EXPECT_EQ(read.get(), 65536);
    EXPECT_TRUE(pattern_at(buffer, 0));
    // The wait for the second half is reported once, and only after the resume, since the count
    // was still 0 while parked.
    EXPECT_EQ(block_ins_.seen(), 1);
    EXPECT_EQ(fake::net::last()->resumes, 1);
}

// A resume that comes before the read reaches its pause point is not lost.
TEST_F(SourceTest, AResumeBeforeThePausePointIsKept) {
    open_network(half_then_rest());
    ezv_source_pause(source_);
    ezv_source_resume(source_);
    std::vector<uint8_t> buffer(65536);
    // Everything runs on one thread, so a read that parked here would have nobody left to wake it.
    EXPECT_EQ(ezv_source_read(buffer.data(), 65536, source_), 65536);
}

TEST_F(SourceTest, ReadFailuresReachTheControlThread) {
    fake::net::Script failed;
    failed.answer = EZV_NET_TASK_FAILED;
    open_network(failed);
    uint8_t buffer[16];
    // A failed task answers -2, while refused, stopped and closing reads answer -1. The failure
    // code repeats the answer, so another thread can tell the cases apart.
    EXPECT_EQ(ezv_source_read(buffer, 16, source_), -2);
    EXPECT_EQ(ezv_source_failed_code(source_), -2);
    ezv_source_close(source_);

    open_network(fake::net::Script{});
    ezv_source_refuse_reads(source_);
    EXPECT_EQ(ezv_source_read(buffer, 16, source_), -1);
    EXPECT_EQ(ezv_source_failed_code(source_), -1);
    ezv_source_accept_reads(source_);
    EXPECT_EQ(ezv_source_read(buffer, 16, source_), 16);
    // The failure code does not stick: once reads are accepted again and one succeeds, it is back
    // to 0.
    EXPECT_EQ(ezv_source_failed_code(source_), 0);
}

struct Failures {
    std::atomic<int> count{0};
    std::atomic<void*> last{nullptr};
};

TEST_F(SourceTest, AFailedTaskReachesTheHandlerOnceWithItsSource) {
    Failures failures;
    // A lambda without captures converts to a plain function pointer, so the counters have to
    // travel through the argument.
    ezv_source_set_failure_handler([](void* source, void* arg) {
        Failures* f = static_cast<Failures*>(arg);
        f->count++;
        f->last = source;
    }, &failures);
    // Opened first, and its reader kept at once, because the next open changes what last()
    // returns. With two sources open, the handler must be given the one whose reader failed.
    void* other = ezv_source_open("http://origin.invalid/other.flv");
    fake::net::Reader* other_reader = fake::net::last();
    open_network(fake::net::Script{});
    fake::net::fail_task(fake::net::last());
    EXPECT_EQ(failures.count, 1);
    EXPECT_EQ(failures.last, source_);
    // A reader whose source has closed belongs to nobody.
    ezv_source_close(other);
    fake::net::fail_task(other_reader);
    EXPECT_EQ(failures.count, 1);
    // The handler holds a pointer to the local failures, so it is removed before that goes out of
    // scope.
    ezv_source_set_failure_handler(nullptr, nullptr);
}

TEST_F(SourceTest, HandleOperationsReachTheReader) {
    open_network(fake::net::Script{});
    fake::net::Reader* r = fake::net::last();
    r->downloaded = 5000;
    // The reader counts bits per second and the source answers in bytes: 800000 / 8 = 100000.
    r->bitrate = 800000;
    r->rate = 1234;
    r->block_percent = 42;
    r->task_id = 99;
    EXPECT_EQ(ezv_source_get_download_pos(source_), 5000);
    EXPECT_EQ(ezv_source_get_bitrate(source_), 100000);  // bytes per second
    EXPECT_EQ(ezv_source_get_rate(source_), 1234);
    EXPECT_EQ(ezv_source_get_block_percent(source_), 42);
    EXPECT_EQ(ezv_source_get_task_id(source_), 99);
    EXPECT_EQ(ezv_source_is_complete(source_), 0);
    r->complete = 1;
    EXPECT_EQ(ezv_source_is_complete(source_), 1);
    EXPECT_EQ(ezv_source_get_size(source_), 1u << 20);
    EXPECT_EQ(ezv_source_seek(2000, source_), 2000);
    EXPECT_EQ(ezv_source_get_read_pos(source_), 2000);
    // The target lies far beyond the end, and the answer is the position actually reached, the
    // size of 1048576 bytes.
    EXPECT_EQ(ezv_source_seek(int64_t{1} << 40, source_), 1 << 20);  // clamped by the reader
    EXPECT_EQ(ezv_source_set_chunk_size(source_, 16384), 0);
    EXPECT_EQ(r->chunk_size, 16384);
    ezv_source_set_active(source_, 0);
    EXPECT_EQ(r->active, 0);
    ezv_source_block_in(source_, 5);
    EXPECT_EQ(r->block_in_seconds, 5);
    ezv_source_mark_buffering(source_);
    EXPECT_EQ(r->marks, 1);
    uint32_t report[18] = {};
    EXPECT_EQ(ezv_source_report(source_, report, sizeof(report)), 1);
    // The full report is 18 words of 4 bytes, 72 in all. With 68 bytes, one word short, it is
    // refused with 0.
    EXPECT_EQ(ezv_source_report(source_, report, 68), 0);
    ezv_source_stop(source_);
    uint8_t buffer[4];
    EXPECT_EQ(ezv_source_read(buffer, 4, source_), -1);

    // No source: nothing happens and every answer is 0.
    EXPECT_EQ(ezv_source_read(buffer, 4, nullptr), 0);
    EXPECT_EQ(ezv_source_seek(10, nullptr), 0);
    EXPECT_EQ(ezv_source_get_size(nullptr), 0u);
    EXPECT_EQ(ezv_source_get_download_pos(nullptr), 0);
    EXPECT_EQ(ezv_source_get_rate(nullptr), 0);
    EXPECT_EQ(ezv_source_get_block_percent(nullptr), 0);
    EXPECT_EQ(ezv_source_is_complete(nullptr), 0);
    EXPECT_EQ(ezv_source_set_chunk_size(nullptr, 1), 0);
    EXPECT_EQ(ezv_source_report(nullptr, report, sizeof(report)), 0);
    EXPECT_EQ(ezv_source_failed_code(nullptr), 0);
    ezv_source_pause(nullptr);
    ezv_source_resume(nullptr);
    ezv_source_close(nullptr);
}

TEST_F(SourceTest, TheDecoderGetsTheFiveOperations) {
    // Left uninitialised, so a null in unused shows that the fill writes that slot as well.
    ezv_source_ops ops;
    ezv_source_fill_ops(&ops);
    EXPECT_EQ(ops.open, ezv_source_open);
    EXPECT_EQ(ops.close, ezv_source_close);
    EXPECT_EQ(ops.unused, nullptr);
    EXPECT_EQ(ops.read, ezv_source_read);
    EXPECT_EQ(ops.seek, ezv_source_seek);
    EXPECT_EQ(ops.get_size, ezv_source_get_size);
}

// The owner's thread finds sources while the control thread opens and
// closes them, and asks a source it found that may have closed since.
TEST_F(SourceTest, FindWhileOtherThreadsOpenAndClose) {
    const char* kept_url = "http://origin.invalid/kept.flv";
    source_ = ezv_source_open(kept_url);
    ASSERT_NE(source_, nullptr);
    std::atomic<bool> done{false};
    std::thread churn([&] {
        // Each turn opens and closes its own source, so the list changes 1000 times while the
        // other thread searches it.
        for (int i = 0; i < 500; ++i) ezv_source_close(ezv_source_open("http://origin.invalid/churn.flv"));
        done = true;
    });
    int misses = 0;
    while (!done) {
        // Adds 1 whenever the search fails to return the kept source, which stays open throughout
        // and must be found whatever happens to its neighbours.
        misses += ezv_source_find(kept_url) != source_;
        void* found = ezv_source_find("http://origin.invalid/churn.flv");
        int64_t downloaded = ezv_source_get_download_pos(found);  // 0 once it has closed
        // The handle may have gone stale between the find and the query. Either the closed answer
        // 0 or the reader's full 1048576 is right; another value would come from a source caught
        // halfway.
        EXPECT_TRUE(downloaded == 0 || downloaded == 1 << 20) << downloaded;
        // These answers depend on timing and are not checked; the calls only have to cope with a
        // source that has closed.
        ezv_source_is_complete(found);
        ezv_source_get_rate(found);
    }
    churn.join();
    EXPECT_EQ(misses, 0);
    EXPECT_EQ(ezv_source_find("http://origin.invalid/churn.flv"), nullptr);
}

}  // namespace
