// The play cache over a real data manager (file manager double of
// dataside_harness.h) with a test clock, recorded timers and a fake task
// side; local-file mode over the real file manager on a temp dir.
#include "kernel/vod/dk_vod_data_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "download_engine/kernel/dataside_harness.h"
#include "kernel/vod/dk_media_header.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"
#include "support/kernel_loop.h"

using namespace dataside;
using test_support::on_kernel;

namespace {

// --- the fake task side -------------------------------------------------

struct FakeTask {
    // Copied out afresh on every task_info call, so a test can change speed or failed in the
    // middle of a play and the next query sees it.
    DK_VOD_TASK_INFO info{};
    // Stays -1 until set_cdn_use is first called, which tells "never called" apart from "switched
    // off" (0).
    int cdn_use = -1;
    std::vector<int> paused;                            // every set_others_paused
    std::vector<std::array<int32_t, DK_PLAY_STAT_WORDS>> reports;
    uint32_t last_play_end = 0;
};

// Everything the host callbacks touch. Time stands still unless a test adds to ms or s, and no
// timer fires by itself, so a test decides exactly what has happened before each check.
struct Host {
    std::map<uint32_t, FakeTask*> tasks;
    // The two clocks are independent. The tests add to ms to make a read's wait run out, and to s
    // to give buffering and plays a length in seconds.
    uint32_t ms = 1000;
    uint32_t s = 1700000000;
    uint32_t next_timer = 1;
    struct Timer {
        uint32_t device;
        void* user;
    };
    // Timers started and not yet cancelled, by the id given out. Being absent here is how a test
    // sees that a timer was cancelled.
    std::map<uint32_t, Timer> timers;
    // Answers in the order they were given, each kept by the address of its message. Entries stay
    // until a test clears them.
    std::vector<std::pair<DK_CALL_MESSAGE*, int>> answers;
    std::vector<DK_CALL_MESSAGE*> shows;
};

// The lambdas in test_host capture nothing, so that they can be stored as plain function pointers,
// and reach their state through this pointer. It must be set before the module makes its first
// host call.
Host* h = nullptr;

// The cast holds because the only DK_TASK pointers in circulation are those made by find_task
// below, which are really FakeTask objects.
FakeTask* fake_task(DK_TASK* t) { return reinterpret_cast<FakeTask*>(t); }

DK_VOD_HOST test_host() {
    DK_VOD_HOST host{};
    // An unregistered id yields 4107 and leaves *out untouched.
    host.find_task = [](uint32_t id, DK_TASK** out) {
        auto it = h->tasks.find(id);
        if (it == h->tasks.end()) return 4107;
        *out = reinterpret_cast<DK_TASK*>(it->second);
        return 0;
    };
    host.task_info = [](DK_TASK* t, DK_VOD_TASK_INFO* out) {
        *out = fake_task(t)->info;
        return 0;
    };
    host.set_cdn_use = [](DK_TASK* t, int on) { fake_task(t)->cdn_use = on; };
    host.set_others_paused = [](DK_TASK* t, int pause) { fake_task(t)->paused.push_back(pause); };
    host.set_last_play_end = [](DK_TASK* t, uint32_t s) { fake_task(t)->last_play_end = s; };
    // The words are copied, so a report can still be checked after the caller's array has gone.
    host.report_play_stat = [](DK_TASK* t, const int32_t* stat) {
        std::array<int32_t, DK_PLAY_STAT_WORDS> a;
        std::copy(stat, stat + DK_PLAY_STAT_WORDS, a.begin());
        fake_task(t)->reports.push_back(a);
        return 0;
    };
    host.now_ms = [] { return h->ms; };
    host.now_s = [] { return h->s; };
    // The first two arguments are dropped: only the device and user are kept, which is all that is
    // needed to fire the timer by hand through dk_vod_on_timer. Ids start at 1, so 0 is not handed
    // out first.
    host.start_timer = [](uint32_t, int16_t, uint32_t device, void* user, uint32_t* out) {
        *out = h->next_timer++;
        h->timers[*out] = Host::Timer{device, user};
        return 0;
    };
    // Cancelling an id that is no longer in the map also returns 0.
    host.cancel_timer = [](uint32_t id) {
        h->timers.erase(id);
        return 0;
    };
    host.answer = [](DK_CALL_MESSAGE* m, int rc) { h->answers.emplace_back(m, rc); };
    host.show = [](DK_CALL_MESSAGE* m) { h->shows.push_back(m); };
    return host;
}

// A read as the interface hands it over, with its own message and buffer.
struct Read {
    // The address of this member identifies the read in Host::answers and Host::shows. The request
    // also points into this object, so a Read has to stay where it was built for as long as it is
    // pending; a copy would still point at the original.
    DK_CALL_MESSAGE message{};
    std::vector<uint8_t> buffer;
    DK_VOD_REQUEST request{};
    // The 0xEE filling makes bytes that no answer wrote recognisable, as in the check behind the
    // end of a file.
    Read(uint32_t task_id, uint64_t position, uint64_t length, int32_t wait_ms = 0) : buffer(length, 0xEE) {
        request = DK_VOD_REQUEST{&message, task_id, position, length, buffer.data(), wait_ms};
    }
    // The answer given so far, or -12345 while none.
    int answer() const {
        // The loop runs to the end, so with several answers the last one counts. Tests that care
        // about a second answer check answers() as well.
        int result = -12345;
        for (auto& a : h->answers)
            if (a.first == &message) result = a.second;
        return result;
    }
    size_t answers() const {
        size_t n = 0;
        for (auto& a : h->answers) n += a.first == &message;
        return n;
    }
    size_t shows() const { return static_cast<size_t>(std::count(h->shows.begin(), h->shows.end(), &message)); }
};

constexpr uint32_t kTask = 7;

// Builds one play-ready task for each test: a real data manager on the file manager double,
// registered under kTask. A test then calls start() for the file, deliver() for its data and
// step() or settle() to let time pass.
class VodTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = Host();
        // Has to come before dk_vod_module_init, since the callbacks installed for the module
        // dereference h.
        h = &host_;
        ASSERT_EQ(0, zs_range_create_pools());
        ASSERT_EQ(0, dk_data_manager_module_init());
        DK_DATA_IO io = fake_io();
        dk_data_set_io(&io);
        // Static, so the address given to dk_data_manager_init remains valid after SetUp returns.
        // The contents are assigned anew for each test.
        static DK_DATA_MANAGER_HOOKS hooks;
        hooks = fake_hooks();
        DK_RESOURCE_OPS ops = fake_resource_ops();
        dk_correct_set_resource_ops(&ops);
        // The file manager double and the loop are shared between tests, so files and queued work
        // left by an earlier one are dropped before a manager is created.
        fm() = FakeFm();
        loop().queue.clear();
        dm_ = new DK_DATA_MANAGER;
        dk_data_manager_init(dm_, nullptr, &hooks);
        dk_data_manager_set_origin_resource(dm_, as_res(&origin_));
        DK_VOD_HOST host = test_host();
        dk_vod_set_host(&host);
        ASSERT_EQ(0, dk_vod_module_init());
        task_.info.task_id = kTask;
        task_.info.task_key[0] = 0x42;
        task_.info.data_manager = dm_;
        task_.info.download_task = 1;
        task_.info.speed = 50000;
        // From here on find_task resolves kTask. The entry points at a fixture member, so changes
        // to task_.info take effect at once.
        host_.tasks[kTask] = &task_;
    }
    // The order matters: the play cache goes first, while its data manager exists; the manager is
    // stopped and the queued work run before it is deleted, as that work may still refer to it. h
    // is cleared last, so host calls made during the teardown still find their state.
    void TearDown() override {
        dk_vod_module_uninit();
        dk_data_manager_stop(dm_);
        loop().run_all();
        delete dm_;
        dk_data_manager_module_uninit();
        dk_vod_set_host(nullptr);
        h = nullptr;
    }

    // Must run before deliver(), which cuts its units out of content_. A test that needs special
    // bytes patches content_ between the two calls.
    void start(const char* name, uint64_t size) {
        content_ = make_content(size, 7);
        ASSERT_EQ(0, dk_data_manager_set_names(dm_, name, dir_.path.c_str(), "http://127.0.0.1/m", nullptr));
        ASSERT_EQ(0, dk_data_manager_set_file_size(dm_, size));
    }
    // Delivers units [first, end) as a pipe would, one unit at a time.
    void deliver(uint32_t first, uint32_t end) {
        // The last unit may be short. With a size of 200 units and 123 bytes, unit 200 starts at
        // 200 * unit() and n becomes 123, while blen still describes the whole buffer.
        const uint64_t size = content_.size();
        for (uint32_t u = first; u < end; ++u) {
            uint8_t* buf = nullptr;
            // Passed by address, so the allocation can change it; the resulting value is what
            // put_data receives as the buffer length.
            uint32_t blen = unit();
            ASSERT_EQ(0, dk_data_manager_alloc_buffer(dm_, &buf, &blen));
            uint64_t pos = uint64_t(u) * unit();
            uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(unit(), size - pos));
            std::memcpy(buf, content_.data() + pos, n);
            ASSERT_EQ(0, dk_data_manager_put_data(dm_, zs_range{u, 1}, &buf, n, blen, as_res(&origin_)));
            // Running the queue after each unit finishes the work it set off before the next unit
            // arrives.
            loop().run_all();
        }
    }
    // A missing context is recorded as a failure but does not stop the test; the null pointer is
    // then returned.
    DK_VOD_CONTEXT* ctx() {
        DK_VOD_CONTEXT* c = nullptr;
        EXPECT_EQ(0, dk_vod_find_context(kTask, 1, &c));
        return c;
    }
    // Fires the step timer (and lets file reads complete) n times.
    void step(int n = 1) {
        // Only step timers fire here; a pending wait timer is left alone, so a test can tell a
        // read ended by a step from one ended by its own timer. The loop walks a copy of the map
        // because a timer's handler may start or cancel timers, which would disturb iteration over
        // the original.
        for (int i = 0; i < n; ++i) {
            for (auto& [id, t] : std::map<uint32_t, Host::Timer>(host_.timers))
                if (t.device == DK_VOD_STEP_DEVICE) dk_vod_on_timer(t.device, t.user);
            loop().run_all();
        }
    }
    // Steps until the data-file reads have stopped filling the cache.
    void settle() {
        // No unit count equals this start value, so the first round cannot look settled; at least
        // two steps run while a context exists.
        uint64_t before = ~0ull;
        // The bound keeps a cache that goes on changing from hanging the test.
        for (int i = 0; i < 200; ++i) {
            step();
            DK_VOD_CONTEXT* c = nullptr;
            if (dk_vod_find_context(kTask, 1, &c) != 0) return;
            uint64_t now = list_units(&c->cached);
            // An equal count alone is not enough: reads still in flight would add units later, so
            // the list of units being read must be empty as well.
            if (now == before && list_units(&c->reading) == 0) return;
            before = now;
        }
    }
    bool bytes_match(const Read& r) {
        // A read reaching past the end of the file is compared only up to that end; what lies
        // behind it in the buffer is left to the caller to check.
        uint64_t end = std::min<uint64_t>(r.request.position + r.request.length, content_.size());
        return std::equal(content_.begin() + r.request.position, content_.begin() + end, r.buffer.begin());
    }
    uint64_t list_units(const zs_range_list* l) { return zs_range_list_get_total_num(l); }

    Host host_;
    TempDir dir_;
    DK_DATA_MANAGER* dm_ = nullptr;
    FakeRes origin_;
    FakeTask task_;
    std::vector<uint8_t> content_;
};

// --- sizing ----------------------------------------------------------------

TEST(VodSizing, BytesPerSecondWindowBudgetAndDownloadRange) {
    // This test does without the fixture, so it creates the range pools itself.
    ASSERT_EQ(0, zs_range_create_pools());
    const uint64_t u = zs_get_data_unit_size();
    // Bits become bytes: 800000 / 8 = 100000. A rate of 1 bit would divide down to 0, yet the
    // result is 1, so it can serve as a divisor.
    EXPECT_EQ(100000u, dk_vod_bytes_per_second(800000, 1));
    EXPECT_EQ(1u, dk_vod_bytes_per_second(1, 1));
    // Without a bit rate the file size decides: up to and including 209715200 bytes the result is
    // 65536, one byte more and it is 262144.
    EXPECT_EQ(65536u, dk_vod_bytes_per_second(0, 209715200));
    EXPECT_EQ(262144u, dk_vod_bytes_per_second(0, 209715201));

    const uint64_t cache = 1280 * u;
    // With units of 8192 bytes, 60 s at 65536 bytes per second are 480 units; the 2 header units
    // come off, which leaves 478. That is below the 1270 units the cache offers after 10 are held
    // back.
    EXPECT_EQ(65536u * 60 - 2 * u, dk_vod_window_budget(65536, cache, 2 * u));   // 60 s of media
    // 60 s at 262144 bytes per second would be 1920 units, more than the 1270 available, so the
    // result is 1270 less the one header unit.
    EXPECT_EQ(cache - 10 * u - u, dk_vod_window_budget(262144, cache, u));        // the cache bounds it
    // A header as large as the file counts at most half: the window stays positive.
    EXPECT_EQ((cache - 10 * u) / 2 + (cache - 10 * u) % 2, dk_vod_window_budget(262144, cache, 50ull << 20));
    // A cache of 5 units is smaller than the 10 held back. The result is 0 instead of an unsigned
    // difference wrapped round to a huge number.
    EXPECT_EQ(0u, dk_vod_window_budget(262144, 5 * u, 0));

    // All rows use a rate of 1000 bytes per second and a cache of 20000 bytes, so a cached_end of
    // 36000 with play at 0 means 36 s ahead. In the first block row the start drops from 10000 to
    // 8192 and the length grows by the same 1808, so the end stays at 45000. In the last row 36100
    // - 32768 = 3332 is less than a block and is raised to 4096.
    struct Case {
        uint64_t play, cached_end, window_end;
        uint32_t buffer_time;
        int play_only;
        uint32_t block;
        uint64_t want_pos, want_len;
    } cases[] = {
        {0, 0, 1u << 30, 10, 0, 0, 0, 35 * 1000},                       // nothing ahead: 35 s
        {0, 36000, 50000, 10, 0, 0, 36000, 14000},                      // plenty ahead: up to the window end
        {0, 36000, 30000, 10, 0, 0, 36000, 0},                          // past the window end
        {0, 36000, 1u << 30, 40, 0, 0, 36000, 35000},                   // less than the buffer time: 35 s
        {0, 0, 1u << 30, 10, 1, 0, 0, 20000},                           // play-only: at most the cache
        {0, 10000, 1u << 30, 10, 0, 4096, 8192, 35000 + 1808},          // block start, whole blocks
        {0, 36000, 36100, 10, 0, 4096, 32768, 4096},                    // at least one block
    };
    for (const Case& c : cases) {
        DK_VOD_SPAN s = dk_vod_download_range(c.play, c.cached_end, c.window_end, 1000, c.buffer_time, 20000,
                                              c.play_only, c.block);
        EXPECT_EQ(c.want_pos, s.position) << c.cached_end << " " << c.window_end;
        EXPECT_EQ(c.want_len, s.length) << c.cached_end << " " << c.window_end;
    }
}

// --- cache region ----------------------------------------------------------

TEST_F(VodTest, CacheBlocksBySizeClassNeverLoseRoom) {
    // Has to precede the first read: the size is fixed once the region has been made.
    ASSERT_EQ(0, dk_vod_set_cache_size_handler(2097152));  // 256 units
    start("movie.bin", 100ull * unit());
    deliver(0, 1);
    Read r(kTask, 50ull * unit(), 100);
    // Unit 50 was not delivered, so the read stays pending and keeps the play bound for the next
    // check.
    ASSERT_EQ(0, dk_vod_read_file_handler(&r.request));  // makes the region
    ASSERT_TRUE(dk_vod_cache_exists());
    EXPECT_EQ(0u, r.answers());
    // The call reports success without changing the size. After the play has ended the region
    // still exists, and the same call then returns DK_VOD_ERR_CACHE_EXISTS.
    EXPECT_EQ(0, dk_vod_set_cache_size_handler(4194304)) << "ignored while a play is bound";
    dk_vod_end_play(kTask, 0);
    EXPECT_EQ(DK_VOD_ERR_SUPERSEDED, r.answer());
    EXPECT_EQ(DK_VOD_ERR_CACHE_EXISTS, dk_vod_set_cache_size_handler(4194304));
    // Units still handed out after the play ended. The room for the blocks below is counted from
    // here, so the test does not depend on this being zero.
    const uint32_t base = dk_vod_cache_units_out();
    uint8_t* b = nullptr;
    uint32_t len = 0;
    // Both ends of the permitted length are refused with the same code: an empty block, and one a
    // single byte over 10 units.
    EXPECT_EQ(DK_ERR_BUFFER_SIZE, dk_vod_cache_alloc(0, &b, &len));
    EXPECT_EQ(DK_ERR_BUFFER_SIZE, dk_vod_cache_alloc(10 * unit() + 1, &b, &len));
    // Fill the region with 3-unit blocks, free them all, and do it again: freed
    // blocks are reused, the region never runs dry.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::pair<uint8_t*, uint32_t>> got;
        int rc = 0;
        while ((rc = dk_vod_cache_alloc(2 * unit() + 1, &b, &len)) == 0) got.emplace_back(b, len);
        // Either code may mark the full region; other codes would mean that the loop ended for
        // another reason.
        EXPECT_TRUE(rc == DK_ERR_BUFFER_LIMIT || rc == ZS_ERR_NO_MEMORY) << rc;
        // One byte over 2 units takes a 3-unit block, so with base 0 there are 256 / 3 = 85 blocks
        // and one unit left over. The same count in each round shows that freeing gives back all
        // the room.
        EXPECT_EQ(static_cast<size_t>((256 - base) / 3), got.size()) << "round " << round;
        for (auto& [p, l] : got) {
            EXPECT_EQ(3 * unit(), l);
            dk_vod_cache_free(p, l);
        }
        EXPECT_EQ(base, dk_vod_cache_units_out());
    }
}

// --- reads -----------------------------------------------------------------

TEST_F(VodTest, CachedReadAnswersAtOnceAndStartUpBufferingIsTimed) {
    start("movie.bin", 200ull * unit() + 123);
    deliver(0, 101);
    // The final unit, with its 123 bytes, arrives apart from the rest, so the file has a gap at
    // units 101 to 199.
    deliver(200, 201);
    // A read at 0 starts the start-up buffering; it ends once the header is
    // cached, three seconds later.
    Read first(kTask, 0, 1000);
    ASSERT_EQ(0, dk_vod_read_file_handler(&first.request));
    EXPECT_EQ(1u, dm_->vod_range_mode);
    EXPECT_EQ(1, task_.cdn_use);
    EXPECT_EQ(uint32_t(DK_VOD_BUFFER_STARTUP), ctx()->buffering_kind);
    // Moved before settle() lets the buffering end, so the three seconds fall inside the start-up
    // time checked below.
    host_.s += 3;
    settle();  // the written data is read back into the cache
    EXPECT_EQ(0, first.answer());
    EXPECT_TRUE(bytes_match(first));
    EXPECT_EQ(uint32_t(DK_VOD_BUFFER_NONE), ctx()->buffering_kind);
    EXPECT_EQ(3u, ctx()->startup_time);
    EXPECT_EQ(DK_MEDIA_DEFAULT_BIT_RATE, ctx()->bit_rate);

    // Bytes 5000 to 29575 lie in units 0 to 3, so the answer is put together from four units, the
    // first and last of them partial.
    Read cached(kTask, 5000, 3 * unit());  // across units
    ASSERT_EQ(0, dk_vod_read_file_handler(&cached.request));
    EXPECT_EQ(0, cached.answer()) << "cached bytes are answered in the same call";
    EXPECT_TRUE(bytes_match(cached));
    int32_t value = 0;
    EXPECT_EQ(0, dk_vod_get_bitrate_handler(kTask, &value));
    EXPECT_EQ(int32_t(DK_MEDIA_DEFAULT_BIT_RATE), value);
    EXPECT_EQ(0, dk_vod_is_download_finished_handler(kTask, &value));
    EXPECT_EQ(0, value) << "units 101..199 are missing";

    // The tail read is cut at the end of the file.
    Read tail(kTask, 200ull * unit(), 4096);
    ASSERT_EQ(0, dk_vod_read_file_handler(&tail.request));
    EXPECT_EQ(0, tail.answer());
    EXPECT_TRUE(bytes_match(tail));
    // Byte 123 is the first one behind the end of the file. It still has its filling, so the copy
    // stopped at the file size and not at the requested length.
    EXPECT_EQ(0xEE, tail.buffer[123]);
}

TEST_F(VodTest, PendingReadsSupersededTimedOutOrAnsweredWhenDataArrives) {
    start("movie.bin", 400ull * unit());
    deliver(0, 4);
    Read a(kTask, 200ull * unit(), 100);
    ASSERT_EQ(0, dk_vod_read_file_handler(&a.request));
    EXPECT_EQ(0u, a.answers());
    // The refusal does not stick: the same request is accepted again by the next call.
    EXPECT_EQ(DK_VOD_ERR_SAME_READ, dk_vod_read_file_handler(&a.request)) << "the same call again";
    ASSERT_EQ(0, dk_vod_read_file_handler(&a.request));
    // Asks for the same bytes as the first read but carries its own message, so it counts as a new
    // read and replaces the old one instead of being refused.
    Read b(kTask, 200ull * unit(), 100);
    ASSERT_EQ(0, dk_vod_read_file_handler(&b.request));
    EXPECT_EQ(DK_VOD_ERR_SUPERSEDED, a.answer());
    EXPECT_EQ(0u, b.answers());

    // Wait value 0: no limit, however long it takes; then the data comes.
    host_.ms += 100000;
    step(3);
    EXPECT_EQ(0u, b.answers());
    deliver(200, 201);
    step(2);
    EXPECT_EQ(0, b.answer());
    EXPECT_TRUE(bytes_match(b));
    EXPECT_EQ(1u, b.answers());

    // With a wait value the read ends after it: through its own timer, or a step.
    Read c(kTask, 300ull * unit(), 100, 20);
    ASSERT_EQ(0, dk_vod_read_file_handler(&c.request));
    bool wait_timer = false;
    for (auto& [id, t] : host_.timers) wait_timer |= t.device == DK_VOD_WAIT_DEVICE;
    EXPECT_TRUE(wait_timer);
    // One millisecond over the wait of 20. The wait timer is not fired here, so it is the step
    // that notices the expired wait, and it must cancel the timer too.
    host_.ms += 21;
    step();
    EXPECT_EQ(DK_VOD_ERR_WAITED, c.answer());
    for (auto& [id, t] : host_.timers) EXPECT_NE(uint32_t(DK_VOD_WAIT_DEVICE), t.device) << "cancelled";

    Read d(kTask, 301ull * unit(), 100, 50);
    ASSERT_EQ(0, dk_vod_read_file_handler(&d.request));
    // The clock is not moved this time: the firing of the wait timer alone ends the read. The map
    // is copied because the handler may cancel timers while the loop runs.
    for (auto& [id, t] : std::map<uint32_t, Host::Timer>(host_.timers))
        if (t.device == DK_VOD_WAIT_DEVICE) dk_vod_on_timer(t.device, t.user);
    EXPECT_EQ(DK_VOD_ERR_WAITED, d.answer());
    EXPECT_EQ(1u, d.answers());

    // The end of the play answers a read still waiting.
    Read e(kTask, 302ull * unit(), 100);
    ASSERT_EQ(0, dk_vod_read_file_handler(&e.request));
    dk_vod_stop_task_handler(kTask);
    EXPECT_EQ(DK_VOD_ERR_SUPERSEDED, e.answer());
    EXPECT_EQ(1, task_.cdn_use);
    // Ending the play also takes the data manager out of the range mode that the first read
    // switched on.
    EXPECT_EQ(0u, dm_->vod_range_mode);
}

// A read that shows its bytes: when the run of ready units from its position
// grows, the run is copied into the buffer and the caller woken while the read
// waits on; the answer copies only the bytes not shown yet, since the
// caller may be taking the shown ones meanwhile.
TEST_F(VodTest, AShownReadCopiesItsRunAsItGrowsAndAnswersWithTheRest) {
    start("movie.bin", 400ull * unit());
    deliver(0, 4);
    std::atomic<uint64_t> shown{0};
    // Starts 100 bytes into unit 200 and is three units long, so it ends 100 bytes into unit 203
    // and needs four units.
    Read r(kTask, 200ull * unit() + 100, 3ull * unit());  // units 200..203
    r.request.shown = &shown;
    ASSERT_EQ(0, dk_vod_read_file_handler(&r.request));
    // Unit 201 alone does not help: a run has to begin at the read's own position, and unit 200 is
    // still missing.
    deliver(201, 202);
    step();
    EXPECT_EQ(0u, r.shows()) << "nothing from the position on";
    EXPECT_EQ(0u, shown.load());

    deliver(200, 201);
    step();
    // When unit 200 arrives it joins the waiting unit 201, so the run jumps from nothing to 2 *
    // 8192 - 100 = 16284 bytes and is shown once, not once per unit.
    const uint64_t run = 2ull * unit() - 100;
    EXPECT_EQ(1u, r.shows());
    EXPECT_EQ(run, shown.load());
    EXPECT_EQ(0u, r.answers());
    EXPECT_TRUE(std::equal(r.buffer.begin(), r.buffer.begin() + run, content_.begin() + r.request.position));
    // Overwriting the shown bytes makes a second copy visible: if the answer wrote them again, the
    // 0xAB pattern would be gone.
    std::fill(r.buffer.begin(), r.buffer.begin() + run, 0xAB);

    deliver(202, 204);
    step();
    EXPECT_EQ(0, r.answer());
    // The step that completes the read answers it and does not show the last part separately.
    EXPECT_EQ(1u, r.shows());
    EXPECT_TRUE(std::all_of(r.buffer.begin(), r.buffer.begin() + run, [](uint8_t b) { return b == 0xAB; }));
    EXPECT_TRUE(std::equal(r.buffer.begin() + run, r.buffer.end(), content_.begin() + r.request.position + run));
}

TEST_F(VodTest, SeekForwardMovesTheWindowAndTheDownloadRanges) {
    const uint32_t total = 5120;  // 40 MiB
    start("movie.bin", uint64_t(total) * unit());
    deliver(0, 21);
    Read r(kTask, 0, unit());
    ASSERT_EQ(0, dk_vod_read_file_handler(&r.request));
    settle();  // header known: 262144 bytes per second
    ASSERT_EQ(0, r.answer());
    DK_VOD_CONTEXT* c = ctx();
    EXPECT_EQ(0u, c->window.index);
    EXPECT_EQ(21u, list_units(&c->cached));
    // 21 units cached of a first range of 35 s: not enough progress to move it.
    EXPECT_EQ(0u, c->applied_window.index);
    ASSERT_NE(nullptr, dm_->correct.priority.first);
    EXPECT_EQ(21u, dm_->correct.priority.first->index) << "what of it is still missing";

    // Reading on from where the last read ended is no seek.
    Read next(kTask, unit(), unit());
    ASSERT_EQ(0, dk_vod_read_file_handler(&next.request));
    EXPECT_EQ(0, next.answer());
    EXPECT_EQ(0u, c->seek_count);
    // The play position is the start of the latest read, not its end.
    EXPECT_EQ(uint64_t(unit()), c->play_position);

    deliver(3000, 3011);
    // The offset of 17 makes the two-unit read touch units 3000 to 3002, all of them among the
    // eleven just delivered.
    Read seek(kTask, 3000ull * unit() + 17, 2 * unit());
    ASSERT_EQ(0, dk_vod_read_file_handler(&seek.request));
    EXPECT_EQ(1u, c->seek_count);
    EXPECT_EQ(uint32_t(DK_VOD_BUFFER_SEEK), c->buffering_kind);
    settle();
    EXPECT_EQ(0, seek.answer());
    EXPECT_TRUE(bytes_match(seek));
    EXPECT_EQ(3000u, c->window.index);
    EXPECT_EQ(3000u, c->applied_window.index);
    EXPECT_EQ(3000u, dm_->correct.priority.first->index) << "the data manager fetches from the seek position";
    // A range is a first index and a count, so this means units 1 to 20; unit 0 is left out of the
    // check.
    zs_range old_data = {1, 20};
    EXPECT_FALSE(zs_range_list_is_overlap(&c->cached, &old_data)) << "blocks behind the window are dropped";
    // Each cached unit accounts for one unit taken from the region, so the dropped blocks really
    // were given back.
    EXPECT_EQ(list_units(&c->cached), dk_vod_cache_units_out());

    // Buffering of the seek ends with 10 s of media ahead; its seconds are counted.
    host_.s += 4;
    deliver(3011, 3000 + 330);
    settle();
    EXPECT_EQ(uint32_t(DK_VOD_BUFFER_NONE), c->buffering_kind);
    EXPECT_EQ(4u, c->seek_total);
}

TEST_F(VodTest, BufferPercentAndDownloadPosition) {
    start("movie.bin", 2000ull * unit());
    int32_t percent = -1;
    EXPECT_EQ(0, dk_vod_get_buffer_percent_handler(kTask, &percent));
    EXPECT_EQ(0, percent) << "no play yet";
    EXPECT_EQ(0u, dk_vod_active_count());
    deliver(0, 64);
    Read r(kTask, 0, 100);
    ASSERT_EQ(0, dk_vod_read_file_handler(&r.request));
    settle();
    // 64 units ahead of 10 s at 262144 bytes per second.
    EXPECT_EQ(0, dk_vod_get_buffer_percent_handler(kTask, &percent));
    // 64 units are 524288 bytes out of 2621440, which makes 20 percent. With the buffer time
    // doubled to 20 s further down, the same data makes 10.
    EXPECT_EQ(int32_t(64 * unit() * 100 / (262144 * 10)), percent);
    uint64_t position = 0;
    EXPECT_EQ(0, dk_vod_get_download_position_handler(kTask, &position));
    EXPECT_EQ(64ull * unit(), position);
    EXPECT_EQ(1u, dk_vod_active_count());
    dk_vod_set_buffer_time_handler(5);  // ignored
    dk_vod_set_buffer_time_handler(20);
    EXPECT_EQ(0, dk_vod_get_buffer_percent_handler(kTask, &percent));
    EXPECT_EQ(int32_t(64 * unit() * 100 / (262144 * 20)), percent);

    // The flag is read with each query: while it is set the task counts as gone, and once it is
    // cleared the play goes on to its normal end.
    task_.info.failed = 1;
    EXPECT_EQ(DK_VOD_ERR_TASK_GONE, dk_vod_get_buffer_percent_handler(kTask, &percent));
    task_.info.failed = 0;
    dk_vod_end_play(kTask, 1);
    EXPECT_EQ(0u, dk_vod_active_count());
}

TEST_F(VodTest, OtherTasksPausedWhileLittleLiesAhead) {
    start("movie.bin", 4000ull * unit());
    // 40 units are only 1.25 s of media at 262144 bytes per second, so together with the slow
    // speed set next the play is short of data.
    deliver(0, 40);
    task_.info.speed = 300000;  // below 1.5 x 262144
    Read r(kTask, 0, 100);
    ASSERT_EQ(0, dk_vod_read_file_handler(&r.request));
    step(2);
    ASSERT_FALSE(task_.paused.empty());
    EXPECT_EQ(1, task_.paused.back());
    EXPECT_EQ(1u, ctx()->others_paused);
    EXPECT_EQ(1, task_.cdn_use);
    // Remembering the number of calls, not just the last value, shows whether the steps below
    // repeat the same order to the task.
    const size_t calls = task_.paused.size();
    step(3);
    EXPECT_EQ(calls, task_.paused.size()) << "an unchanged decision is not re-applied every step";

    // Fast enough: the others run again, content-delivery use goes off.
    task_.info.speed = 2000000;
    step();
    EXPECT_EQ(0, task_.paused.back());
    EXPECT_EQ(0, task_.cdn_use);
    EXPECT_EQ(1u, ctx()->cdn_stops);

    // Slow again, but more than 70 s of media received ahead: no pause.
    task_.info.speed = 300000;
    // 70 s at 262144 bytes per second are 2240 units. With 2300 received there are almost 72 s
    // ahead, which outweighs the low speed.
    deliver(40, 2300);
    step();
    EXPECT_EQ(0u, ctx()->others_paused);
}

TEST_F(VodTest, StallOfSixtySecondsCountsInTheSecondBucketAndIsReported) {
    start("movie.bin", 100ull * unit());
    deliver(0, 50);
    Read r0(kTask, 0, unit());
    ASSERT_EQ(0, dk_vod_read_file_handler(&r0.request));
    settle();
    ASSERT_EQ(0, r0.answer());
    // Reads unit after unit, so the play reaches the first missing unit, 50, without a seek. A
    // jump there would be classed as seek buffering and not as a stall.
    for (uint32_t u = 1; u < 50; ++u) {
        // Each turn builds a new Read, possibly at the same address as the last one. Without
        // clearing, an old answer could be taken for the new read's.
        host_.answers.clear();
        Read r(kTask, uint64_t(u) * unit(), unit());
        ASSERT_EQ(0, dk_vod_read_file_handler(&r.request));
        ASSERT_EQ(0, r.answer()) << u;
    }
    EXPECT_EQ(0u, ctx()->seek_count);
    Read wait(kTask, 50ull * unit(), unit());
    ASSERT_EQ(0, dk_vod_read_file_handler(&wait.request));
    // Only the millisecond clock moves, just past 30 s; the next step then classes the pending
    // wait as a stall.
    host_.ms += 30001;
    step();
    EXPECT_EQ(uint32_t(DK_VOD_BUFFER_STALL), ctx()->buffering_kind);
    EXPECT_EQ(1u, ctx()->stall_count);
    // The stall's length comes from the seconds clock, so this alone makes it 60 s. It has to move
    // before the data arrives and ends the stall.
    host_.s += 60;
    deliver(50, 100);
    settle();
    EXPECT_EQ(0, wait.answer());
    EXPECT_TRUE(bytes_match(wait));
    DK_VOD_CONTEXT* c = ctx();
    EXPECT_EQ(60u, c->stall_total);
    EXPECT_EQ(60u, c->longest_stall);
    EXPECT_EQ(60u, c->shortest_stall);
    // A stall of exactly 60 s falls in the bucket with index 1.
    EXPECT_EQ(1u, c->stall_histogram[1]);

    // The play lasted 60 s of stall and these 40 s, which gives the 100 in word 0 of the report.
    host_.s += 40;
    dk_vod_end_play(kTask, 0);
    ASSERT_EQ(1u, task_.reports.size());
    const auto& s = task_.reports[0];
    EXPECT_EQ(100, s[0]) << "play duration";
    EXPECT_EQ(1, s[2]);
    // A single stall is the total, the longest and the shortest at once, so words 3 to 5 all hold
    // 60.
    EXPECT_EQ(60, s[3]);
    EXPECT_EQ(60, s[4]);
    EXPECT_EQ(60, s[5]);
    EXPECT_EQ(int32_t(DK_MEDIA_DEFAULT_BIT_RATE), s[6]);
    EXPECT_EQ(60, s[7]);
    EXPECT_EQ(1, s[11]);
    EXPECT_EQ(host_.s, task_.last_play_end);
    DK_VOD_CONTEXT* none = nullptr;
    EXPECT_EQ(DK_VOD_ERR_NO_CONTEXT, dk_vod_find_context(kTask, 0, &none)) << "the cache was dropped";
}

// The player reports its play start as a date; the play lasted as long as
// that date lies before today's, whatever the interval clock reads.
TEST_F(VodTest, APlayStartReportedAsADateGivesThePlayDuration) {
    // A static constant can be used in the clock lambda below without a capture, so the lambda
    // remains usable as a plain function.
    static constexpr uint32_t kDate = 1798000000;
    zs_set_wall_clock([](uint32_t* out) {
        *out = kDate;
        return 0;
    });
    // The wall clock is global. Resetting it in a destructor also covers an ASSERT that leaves the
    // test early, so later tests do not run with the fixed date.
    struct Restore {
        ~Restore() { zs_set_wall_clock(nullptr); }
    } restore;
    start("movie.bin", 10ull * unit());
    deliver(0, 10);
    Read r0(kTask, 0, unit());
    ASSERT_EQ(0, dk_vod_read_file_handler(&r0.request));
    int32_t report[DK_VOD_REPORT_WORDS] = {};
    // Word 1 of the player's record carries the start, 90 s before the fixed wall clock. The
    // interval clock stands at 1700000000, nearly 98 million seconds away from that date, so
    // mixing the two clocks could not give 90.
    report[1] = static_cast<int32_t>(kDate - 90);
    ASSERT_EQ(0, dk_vod_report_handler(kTask, report));
    dk_vod_end_play(kTask, 0);
    ASSERT_EQ(1u, task_.reports.size());
    EXPECT_EQ(90, task_.reports[0][0]) << "play duration";
}

// A RealMedia header whose index starts at 0: the header ranges would cover
// the whole file.
std::vector<uint8_t> rm_header(uint32_t avg_bit_rate, uint32_t index_offset) {
    std::vector<uint8_t> b;
    // Highest byte first: 800000 is 0x000C3500 and is stored as 00 0C 35 00.
    auto be32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto be16 = [&](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    };
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    tag(".RMF"), be32(18), be16(0), be32(0), be32(4);
    // The size field counts the whole chunk: 10 bytes of tag, size and version, seven 32-bit
    // values, then two more and two 16-bit ones make 50.
    tag("PROP"), be32(50), be16(0);
    // The maximum and the average rate get the same value, so the expected bit rate does not
    // depend on which of them the parser takes.
    be32(avg_bit_rate), be32(avg_bit_rate), be32(1000), be32(1000), be32(100), be32(60000), be32(0);
    be32(index_offset), be32(200), be16(1), be16(0);
    tag("DATA"), be32(18), be16(0), be32(100);
    return b;
}

TEST_F(VodTest, HeaderRangesAreCappedSoTheWindowKeepsItsRoom) {
    const uint32_t total = 5120;
    start("movie.rm", uint64_t(total) * unit());
    std::vector<uint8_t> head = rm_header(800000, 0);
    // Between start(), which fills content_, and deliver(), which copies from it; at any other
    // point the header would be overwritten or arrive too late.
    std::copy(head.begin(), head.end(), content_.begin());
    deliver(0, 30);
    Read r(kTask, 0, 100);
    ASSERT_EQ(0, dk_vod_read_file_handler(&r.request));
    settle();
    DK_VOD_CONTEXT* c = ctx();
    ASSERT_EQ(800000u, c->bit_rate);
    // 800000 bits are 100000 bytes per second, so 60 s make a budget of 6000000 bytes, less than
    // the cache. The header may take half of it, which is at most 366 whole units.
    const uint64_t budget = dk_vod_window_budget(100000, 1280ull * unit(), 0);
    const uint64_t header_units = list_units(&c->header);
    EXPECT_GT(header_units, 0u);
    EXPECT_LE(header_units * unit(), budget / 2);
    EXPECT_GT(c->window.num, 0u);
    // Header and window share one cache of 1280 units, so their sum must fit in it.
    EXPECT_LE(header_units + c->window.num, 1280u);
    EXPECT_EQ(0u, c->header.first->index);
    // The data manager is asked for the missing header units too.
    EXPECT_EQ(30u, dm_->correct.priority.first->index);
    EXPECT_LE(list_units(&dm_->correct.priority), header_units + c->window.num);
}

TEST_F(VodTest, WrittenDataIsReadBackFromTheDataFile) {
    start("movie.bin", 400ull * unit());
    deliver(0, 300);
    // Everything went to the data file: the cache reads it back, ten units at a time.
    dk_data_receiver_write_policy(&dm_->receiver, 1);
    loop().run_all();
    ASSERT_TRUE(dk_data_manager_is_range_written(dm_, zs_range{0, 300}));
    ASSERT_EQ(0u, zs_list_size(&dm_->receiver.records));
    Read r(kTask, 40ull * unit() + 5, 3 * unit());
    ASSERT_EQ(0, dk_vod_read_file_handler(&r.request));
    // A file read completes when the loop runs, so the answer cannot come within this call.
    EXPECT_EQ(0u, r.answers());
    EXPECT_LE(list_units(&ctx()->reading), uint64_t(DK_VOD_MAX_READING_UNITS));
    settle();
    EXPECT_EQ(0, r.answer());
    EXPECT_TRUE(bytes_match(r));
}

// Data-file reads go on past an answered read, between steps: each one done
// hands its place to the window's next written unit, so the player's next
// reads find their units cached.
TEST_F(VodTest, WrittenWindowUnitsAreReadOnAsFileReadsComplete) {
    start("movie.bin", 400ull * unit());
    deliver(0, 300);
    dk_data_receiver_write_policy(&dm_->receiver, 1);
    loop().run_all();
    ASSERT_EQ(0u, zs_list_size(&dm_->receiver.records));
    Read r(kTask, 40ull * unit(), 3 * unit());
    ASSERT_EQ(0, dk_vod_read_file_handler(&r.request));
    // Plain step() is avoided on purpose: the window must fill from the completion of one file
    // read to the next, without the step timer.
    loop().run_all();  // the file reads complete; no step runs
    ASSERT_EQ(0, r.answer());
    EXPECT_TRUE(bytes_match(r));
    // Units 43 to 242, all behind the three units the read asked for.
    const zs_range ahead = {43, 200};
    EXPECT_TRUE(zs_range_list_is_include_range(&ctx()->cached, &ahead));
    EXPECT_EQ(0u, list_units(&ctx()->reading));
    // Units 43 to 58, inside the range just found cached, so nothing has to be fetched.
    Read next(kTask, 43ull * unit(), 16 * unit());
    ASSERT_EQ(0, dk_vod_read_file_handler(&next.request));
    EXPECT_EQ(0, next.answer()) << "answered from the cache in the same call";
    EXPECT_TRUE(bytes_match(next));
}

// A seek into data already on disk: the file reads in flight go to the read's
// own units, not to the old window's, whose units would take every place, and
// each one done makes room for the read's next unit.
TEST_F(VodTest, ASeekIntoWrittenDataReadsItsOwnUnitsFromTheFileFirst) {
    start("movie.bin", 5120ull * unit());
    deliver(0, 300);
    deliver(3000, 3020);
    dk_data_receiver_write_policy(&dm_->receiver, 1);
    loop().run_all();
    ASSERT_TRUE(dk_data_manager_is_range_written(dm_, zs_range{3000, 20}));
    ASSERT_EQ(0u, zs_list_size(&dm_->receiver.records));
    // Opens the play at the start of the file, so the window there has hundreds of written units
    // that compete for the places of file reads when the seek comes.
    Read start_read(kTask, 0, unit());
    ASSERT_EQ(0, dk_vod_read_file_handler(&start_read.request));
    step();
    ASSERT_EQ(0, start_read.answer());

    Read seek(kTask, 3000ull * unit() + 17, 16 * unit());  // 17 units: more than the reads in flight
    ASSERT_EQ(0, dk_vod_read_file_handler(&seek.request));
    zs_range_list asked;
    zs_range_list_init(&asked);
    // The source comes first and the destination second. In-flight and cached units are joined,
    // because a unit whose read has already completed has left the first list for the second.
    zs_range_list_copy(&ctx()->reading, &asked);
    zs_range_list_add_range_list(&asked, &ctx()->cached);
    const zs_range own = {3000, DK_VOD_MAX_READING_UNITS};
    EXPECT_TRUE(zs_range_list_is_include_range(&asked, &own)) << "the seek's units are read at once";
    zs_range_list_clear(&asked);
    EXPECT_LE(list_units(&ctx()->reading), uint64_t(DK_VOD_MAX_READING_UNITS));
    loop().run_all();
    EXPECT_EQ(0, seek.answer()) << "answered by the file reads, before any further step";
    EXPECT_TRUE(bytes_match(seek));
}

// --- local-file mode over the real file manager ---------------------------

std::mutex g_mu;
// Signalled by the file manager callbacks below; g_mu guards the FmEvents counters they change.
std::condition_variable g_cv;

struct FmEvents {
    int opens = 0, writes = 0, closes = 0;
    // The open callback overwrites this, while the write callback ORs its result in, so one failed
    // write among several stays visible to a single check at the end.
    int last = 0;
};

void fm_done(DK_FM_FILE*, void* owner, int rc) {
    std::lock_guard<std::mutex> lock(g_mu);
    static_cast<FmEvents*>(owner)->opens++;
    static_cast<FmEvents*>(owner)->last = rc;
    g_cv.notify_all();
}
void fm_closed(DK_FM_FILE*, void* owner, int) {
    std::lock_guard<std::mutex> lock(g_mu);
    static_cast<FmEvents*>(owner)->closes++;
    g_cv.notify_all();
}
// The callback owns the records of the batch and frees each of them, whether or not the write
// succeeded. It frees only n->data, so the step to n->next still works; the list is a ring that
// ends at its own head.
void fm_written(DK_FM_FILE*, void* user, zs_list* batch, int rc) {
    for (zs_list_node* n = batch->head.next; n != &batch->head; n = n->next)
        dk_range_data_buffer_free(static_cast<DK_RANGE_DATA_BUFFER*>(n->data));
    std::lock_guard<std::mutex> lock(g_mu);
    static_cast<FmEvents*>(user)->writes++;
    static_cast<FmEvents*>(user)->last |= rc;
    g_cv.notify_all();
}

// The predicate runs with g_mu held and may therefore read FmEvents directly. A missing callback
// makes this return false after 60 s, so the caller's ASSERT fails instead of the test hanging.
bool wait_until(std::function<bool()> pred) {
    std::unique_lock<std::mutex> lock(g_mu);
    return g_cv.wait_for(lock, std::chrono::seconds(60), pred);
}

TEST(VodLocalFile, CompleteBlockSlotTaskIsServedFromItsDataFile) {
    ASSERT_EQ(0, zs_memory_init());
    ASSERT_EQ(0, zs_settings_init());
    ASSERT_EQ(0, zs_range_init());
    ASSERT_EQ(0, zs_async_frame_start(nullptr, nullptr, nullptr, nullptr));
    // File manager calls are made through on_kernel throughout this test, from here to the uninit
    // at its end. The test body itself waits for callbacks with wait_until.
    on_kernel([] {
        EXPECT_EQ(0, dk_data_buffer_init());
        EXPECT_EQ(0, dk_file_manager_init());
    });
    TempDir dir;
    const uint32_t u = zs_get_data_unit_size();
    const uint32_t block = 2 * u;
    // 5 * 16384 + 777 = 82697 bytes; block 5 holds just the 777.
    const uint64_t size = 5ull * block + 777;  // six blocks, the last one short
    std::vector<uint8_t> content = make_content(size, 3);
    FmEvents ev;
    DK_FM_FILE* f = nullptr;
    // Opening finishes later: the call only has to be accepted, and the actual result arrives
    // through fm_done in ev.last.
    on_kernel([&] {
        EXPECT_EQ(0, dk_file_manager_open("movie.bin.rw", dir.path.c_str(), size, &ev, fm_done, &f,
                                          DK_FM_MODE_BLOCK_SLOTS));
    });
    ASSERT_TRUE(wait_until([&] { return ev.opens == 1; }));
    ASSERT_EQ(0, ev.last);
    on_kernel([&] { EXPECT_EQ(0, dk_file_manager_set_size(f, size, block)); });
    // Blocks written out of order, so slots and blocks differ; block 4 stays without slot.
    const uint32_t order[] = {5, 2, 0, 3, 1};
    for (uint32_t b : order) {
        on_kernel([&] {
            DK_RANGE_DATA_BUFFER* rec = nullptr;
            ASSERT_EQ(0, dk_range_data_buffer_alloc(&rec));
            uint64_t pos = uint64_t(b) * block;
            uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(block, size - pos));
            uint32_t len = block;
            ASSERT_EQ(0, dk_data_buffer_alloc(&len, &rec->buffer));
            // A block is two units, so block b starts at unit b * 2. The count is rounded up: 777
            // bytes take one unit, a full block two.
            rec->range = zs_range{b * 2, (n + u - 1) / u};
            rec->data_length = n;
            rec->buffer_length = len;
            std::memcpy(rec->buffer, content.data() + pos, n);
            zs_list list;
            zs_list_init(&list);
            zs_list_push(&list, rec);
            EXPECT_EQ(0, dk_file_manager_write(f, &list, fm_written, &ev));
        });
    }
    ASSERT_TRUE(wait_until([&] { return ev.writes == 5; }));
    ASSERT_EQ(0, ev.last);

    Host host;
    h = &host;
    FakeTask task;
    // The parentheses zero the fields. No dk_data_manager_init follows: only the open file and its
    // size are filled in for the local reads.
    DK_DATA_MANAGER* dm = new DK_DATA_MANAGER();
    dm->receiver.file = f;
    dm->file.file_size = size;
    task.info.task_id = kTask;
    task.info.data_manager = dm;
    task.info.download_task = 1;
    task.info.file_size = size;
    // As many bytes received as the file has: the task presents itself as complete, although block
    // 4 has no slot.
    task.info.received_bytes = size;
    host.tasks[kTask] = &task;

    // A want of 0 means that the handler returns 0 and the message gets a zero answer. Other
    // values are returned by the handler, and the message gets no answer at all. Of the 1000 bytes
    // asked for at offset 700 in block 5 only 77 exist, and bytes_match-style cutting is done by
    // hand below.
    struct Span {
        uint64_t position, length;
        int want;
    } spans[] = {
        {0, size, DK_FM_ERR_CLOSING},            // reaches block 4
        {0, 4ull * block, 0},                     // blocks 0..3 through four slots
        {block - 1, 2, 0},                        // across a block boundary
        {5ull * block + 700, 1000, 0},            // cut at the end of the file
        {4ull * block + 5, 10, DK_FM_ERR_CLOSING},
        {size, 10, DK_VOD_ERR_EMPTY_READ},
    };
    on_kernel([&] {
        DK_VOD_HOST vh = test_host();
        dk_vod_set_host(&vh);
        ASSERT_EQ(0, dk_vod_module_init());
        std::string out;
        for (const Span& s : spans) {
            // The Read in each turn may reuse the address of the previous one, so old answers have
            // to go first.
            h->answers.clear();
            Read r(kTask, s.position, s.length);
            // A read that meets a block without slot prints its details to standard output; the
            // text of all spans is gathered and searched after the loop.
            testing::internal::CaptureStdout();
            int rc = dk_vod_read_file_handler(&r.request);
            out += testing::internal::GetCapturedStdout();
            if (s.want != 0) {
                EXPECT_EQ(s.want, rc) << s.position;
                EXPECT_EQ(0u, r.answers());
                continue;
            }
            EXPECT_EQ(0, rc);
            EXPECT_EQ(0, r.answer()) << s.position;
            uint64_t end = std::min<uint64_t>(s.position + s.length, size);
            EXPECT_TRUE(std::equal(content.begin() + s.position, content.begin() + end, r.buffer.begin()))
                << s.position;
        }
        // Six blocks in all, five with a slot, and block 4 is the one that was missed.
        EXPECT_NE(std::string::npos, out.find("total_index_num=6,valid_index_num=5,block_index=4,")) << out;
        // This line stems from the first span, which wants block 4 whole: offset 0 and 16384
        // bytes. The later read of 10 bytes starts 5 bytes into the block.
        EXPECT_NE(std::string::npos, out.find("block_offset=0,data_length=16384")) << out;

        int32_t v = 0;
        uint64_t pos = 0;
        EXPECT_EQ(0, dk_vod_get_bitrate_handler(kTask, &v));
        EXPECT_EQ(int32_t(DK_VOD_LOCAL_BIT_RATE), v);
        EXPECT_EQ(0, dk_vod_get_buffer_percent_handler(kTask, &v));
        EXPECT_EQ(100, v);
        EXPECT_EQ(0, dk_vod_get_download_position_handler(kTask, &pos));
        EXPECT_EQ(size, pos);
        EXPECT_FALSE(dk_vod_cache_exists()) << "local reads need no play cache";

        // The player's record is kept whole and reported in the play-statistics order.
        int32_t report[DK_VOD_REPORT_WORDS];
        // Each word gets a value that names its own index, so the expected array shows which word
        // went where: 107 in third place is word 7 of the player's record.
        for (int i = 0; i < DK_VOD_REPORT_WORDS; ++i) report[i] = 100 + i;
        EXPECT_EQ(0, dk_vod_report_handler(kTask, report));
        dk_vod_end_play(kTask, 1);
        ASSERT_EQ(1u, task.reports.size());
        const std::array<int32_t, DK_PLAY_STAT_WORDS> want = {100, 102, 107, 0,   0,   0,   0,   108, 104,
                                                              103, 111, 112, 113, 114, 115, 116, 0,   0};
        EXPECT_EQ(want, task.reports[0]);
        EXPECT_EQ(host.s, task.last_play_end);
        dk_vod_module_uninit();
        dk_vod_set_host(nullptr);
    });
    // The file is closed and the callback awaited before dm, which holds the pointer to it, is
    // deleted.
    on_kernel([&] { EXPECT_EQ(0, dk_file_manager_close(f, fm_closed, &ev)); });
    ASSERT_TRUE(wait_until([&] { return ev.closes == 1; }));
    delete dm;
    h = nullptr;
    // The reverse of the setup: the file manager goes before the data buffers, both on the kernel
    // side, and the frame that runs them is stopped last.
    on_kernel([] {
        dk_file_manager_uninit();
        dk_data_buffer_uninit();
    });
    zs_async_frame_stop();
}

}  // namespace
