// File manager through the real kernel frame and file workers on a temp dir.
#include "kernel/data/dk_file_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/data/dk_data_receiver.h"
#include "kernel/data/dk_file_info.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_memory.h"
#include "platform/zs_range.h"
#include "platform/zs_settings.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

namespace fs = std::filesystem;

namespace {

std::mutex g_mu;
std::condition_variable g_cv;
thread_local bool t_on_kernel = false;  // the buffer pool is the kernel thread's alone

// Runs fn on the kernel thread, marked as the pool's owner, and waits for it.
void on_kernel(const std::function<void()>& fn) {
    test_support::on_kernel([&] {
        t_on_kernel = true;
        fn();
    });
}

// Waits (generously) until pred holds; pred reads state under g_mu.
bool wait_for(std::function<bool()> pred) {
    std::unique_lock<std::mutex> lock(g_mu);
    return g_cv.wait_for(lock, std::chrono::seconds(60), pred);
}

void notify() { g_cv.notify_all(); }

struct Events {
    std::vector<int> opens, closes, resizes, writes, reads;
    std::vector<uint32_t> read_bytes;
    std::vector<uint32_t> gathers;  // per reported batch: the parts of the write that carried it
};

void open_cb(DK_FM_FILE*, void* owner, int rc) {
    std::lock_guard<std::mutex> lock(g_mu);
    static_cast<Events*>(owner)->opens.push_back(rc);
    notify();
}
void close_cb(DK_FM_FILE*, void* owner, int rc) {
    std::lock_guard<std::mutex> lock(g_mu);
    static_cast<Events*>(owner)->closes.push_back(rc);
    notify();
}
void resize_cb(DK_FM_FILE*, void* owner, int rc) {
    std::lock_guard<std::mutex> lock(g_mu);
    static_cast<Events*>(owner)->resizes.push_back(rc);
    notify();
}
void write_cb(DK_FM_FILE* f, void* user, zs_list* batch, int rc) {
    // The records go back to their pool here, as the data side does.
    for (zs_list_node* n = batch->head.next; n != &batch->head; n = n->next) {
        DK_RANGE_DATA_BUFFER* r = static_cast<DK_RANGE_DATA_BUFFER*>(n->data);
        EXPECT_EQ(r->buffer, nullptr);  // buffers are returned by the file manager
        dk_range_data_buffer_free(r);
    }
    std::lock_guard<std::mutex> lock(g_mu);
    static_cast<Events*>(user)->writes.push_back(rc);
    static_cast<Events*>(user)->gathers.push_back(f->gather_count);
    notify();
}
void read_cb(DK_FM_FILE*, void* user, DK_RANGE_DATA_BUFFER*, int rc, uint32_t bytes) {
    std::lock_guard<std::mutex> lock(g_mu);
    static_cast<Events*>(user)->reads.push_back(rc);
    static_cast<Events*>(user)->read_bytes.push_back(bytes);
    notify();
}

const uint32_t kUnit = 8192;

uint8_t pattern(uint64_t pos, uint32_t salt) { return static_cast<uint8_t>((pos * 131 + salt * 7 + (pos >> 9)) & 0xFF); }

// A pool record for units [index, index + units) holding the file's bytes.
DK_RANGE_DATA_BUFFER* make_record(uint32_t index, uint32_t units, uint32_t data_length, uint32_t salt = 0) {
    DK_RANGE_DATA_BUFFER* r = nullptr;
    if (!t_on_kernel) {
        on_kernel([&] { r = make_record(index, units, data_length, salt); });
        return r;
    }
    EXPECT_EQ(dk_range_data_buffer_alloc(&r), 0);
    r->range = zs_range{index, units};
    r->data_length = data_length;
    uint32_t len = units * kUnit;
    if (units > 5) {
        // Larger than a pool buffer: only read targets are this big.
        r->buffer = static_cast<uint8_t*>(std::calloc(len, 1));
    } else {
        EXPECT_EQ(dk_data_buffer_alloc(&len, &r->buffer), 0);
    }
    r->buffer_length = len;
    for (uint32_t i = 0; i < data_length; ++i) r->buffer[i] = pattern(uint64_t(index) * kUnit + i, salt);
    return r;
}

// Frees a read target made by make_record.
void free_record(DK_RANGE_DATA_BUFFER* r) {
    if (r->range.num > 5) {
        std::free(r->buffer);
        r->buffer = nullptr;
    }
    dk_range_data_buffer_free(r);
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FileManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(zs_memory_init(), 0);
        ASSERT_EQ(zs_settings_init(), 0);
        ASSERT_EQ(zs_range_init(), 0);
        ASSERT_EQ(zs_async_frame_start(nullptr, nullptr, nullptr, nullptr), 0);
        on_kernel([] {
            EXPECT_EQ(dk_data_buffer_init(), 0);
            EXPECT_EQ(dk_file_manager_init(), 0);
        });
        ASSERT_EQ(zs_get_data_unit_size(), kUnit);
    }
    static void TearDownTestSuite() {
        on_kernel([] {
            dk_file_manager_uninit();
            dk_data_buffer_uninit();
        });
        zs_async_frame_stop();
    }
    void SetUp() override {
        dir_ = test_support::make_temp_dir("file_manager");
        ASSERT_FALSE(dir_.empty());
        dir_ += "/";
    }
    void TearDown() override { test_support::remove_tree(dir_); }

    DK_FM_FILE* open(const char* name, uint64_t size, uint32_t mode, int expect = 0) {
        DK_FM_FILE* f = nullptr;
        on_kernel([&] { EXPECT_EQ(dk_file_manager_open(name, dir_.c_str(), size, &ev_, open_cb, &f, mode), 0); });
        EXPECT_TRUE(wait_for([&] { return ev_.opens.size() == 1; }));
        EXPECT_EQ(ev_.opens[0], expect);
        return f;
    }
    void write(DK_FM_FILE* f, std::vector<DK_RANGE_DATA_BUFFER*> records, int expect_rc = 0) {
        on_kernel([&] {
            zs_list list;
            zs_list_init(&list);
            for (auto* r : records) zs_list_push(&list, r);
            EXPECT_EQ(dk_file_manager_write(f, &list, write_cb, &ev_), expect_rc);
            EXPECT_EQ(list.size, expect_rc == 0 ? 0u : records.size());
            for (zs_list_node* n = list.head.next; n != &list.head; n = n->next)
                dk_range_data_buffer_free(static_cast<DK_RANGE_DATA_BUFFER*>(n->data));
            zs_list_clear(&list);
        });
    }
    bool wait_writes(size_t n) {
        return wait_for([&] { return ev_.writes.size() >= n; });
    }
    void close(DK_FM_FILE* f) {
        size_t before = ev_.closes.size();
        on_kernel([&] { EXPECT_EQ(dk_file_manager_close(f, close_cb, &ev_), 0); });
        EXPECT_TRUE(wait_for([&] { return ev_.closes.size() == before + 1; }));
        EXPECT_EQ(ev_.closes.back(), 0);
    }
    std::vector<uint8_t> expected(uint64_t size, uint32_t salt = 0) {
        std::vector<uint8_t> v(size);
        for (uint64_t i = 0; i < size; ++i) v[i] = pattern(i, salt);
        return v;
    }

    std::string dir_;
    Events ev_;
};

TEST_F(FileManagerTest, PlainWritesLandAndReadBack) {
    const uint64_t size = 5 * kUnit + 1000;  // the last unit is partial
    DK_FM_FILE* f = open("plain.rw", size, DK_FM_MODE_PLAIN);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fs::file_size(dir_ + "plain.rw"), size);  // grown to the size by the open
    write(f, {make_record(5, 1, 1000), make_record(2, 2, 2 * kUnit)});
    write(f, {make_record(0, 1, kUnit), make_record(4, 1, kUnit)});
    write(f, {make_record(1, 1, kUnit)});
    ASSERT_TRUE(wait_writes(3));
    EXPECT_EQ(ev_.writes, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(file_bytes(dir_ + "plain.rw"), expected(size));

    // Asynchronous and synchronous reads across units, including the short end.
    DK_RANGE_DATA_BUFFER* r = make_record(1, 5, 4 * kUnit + 1000, 99);
    on_kernel([&] { EXPECT_EQ(dk_file_manager_read(f, r, read_cb, &ev_), 0); });
    ASSERT_TRUE(wait_for([&] { return ev_.reads.size() == 1; }));
    EXPECT_EQ(ev_.reads[0], 0);
    EXPECT_EQ(ev_.read_bytes[0], 4 * kUnit + 1000);
    std::vector<uint8_t> want = expected(size);
    EXPECT_EQ(0, std::memcmp(r->buffer, want.data() + kUnit, 4 * kUnit + 1000));
    std::memset(r->buffer, 0, r->buffer_length);
    on_kernel([&] { EXPECT_EQ(dk_file_manager_sync_read(f, r), 0); });
    EXPECT_EQ(0, std::memcmp(r->buffer, want.data() + kUnit, 4 * kUnit + 1000));
    // A read past the end moves fewer bytes than asked: reported after its attempts.
    r->range = zs_range{5, 1};
    r->data_length = kUnit;
    on_kernel([&] { EXPECT_NE(dk_file_manager_read(f, r, read_cb, &ev_), 1); });
    ASSERT_TRUE(wait_for([&] { return ev_.reads.size() == 2; }));
    EXPECT_NE(ev_.reads[1], 0);
    on_kernel([&] { dk_range_data_buffer_free(r); });
    close(f);
}

TEST_F(FileManagerTest, AdjacentPlainWritesMerge) {
    DK_FM_FILE* f = open("merge.rw", 0, DK_FM_MODE_PLAIN);
    ASSERT_NE(f, nullptr);
    struct Case {
        std::vector<std::pair<uint32_t, uint32_t>> records;  // first unit, units
        uint32_t merged_units;                               // span of the first write posted
    };
    const Case cases[] = {
        {{{0, 1}, {1, 1}, {2, 2}}, 4},          // adjacent records merge into one write
        {{{10, 1}, {12, 1}, {13, 1}}, 0},       // a gap after the head: head written alone
        {{{20, 2}, {20, 1}, {22, 1}}, 3},       // a record inside the span is dropped
        {{{30, 1}, {31, 1}, {32, 1}, {33, 1}, {34, 1}, {35, 1}, {36, 1}, {37, 1}, {38, 1}, {39, 1}}, 8},  // at most 8
        {{{50, 1}, {49, 1}, {51, 1}}, 0},       // a record reaching before the head ends the merge
    };
    size_t batches = 0;
    for (const Case& c : cases) {
        std::vector<DK_RANGE_DATA_BUFFER*> records;
        for (auto [index, units] : c.records) records.push_back(make_record(index, units, units * kUnit));
        on_kernel([&] {
            zs_list list;
            zs_list_init(&list);
            for (auto* r : records) zs_list_push(&list, r);
            ASSERT_EQ(dk_file_manager_write(f, &list, write_cb, &ev_), 0);
            // The first write is in flight now; its region is counted until it lands.
            EXPECT_EQ(dk_file_manager_merge_memory(), c.merged_units * kUnit);
        });
        ASSERT_TRUE(wait_writes(++batches));
        EXPECT_EQ(ev_.writes.back(), 0);
        on_kernel([&] { EXPECT_EQ(dk_file_manager_merge_memory(), 0u); });
    }
    std::vector<uint8_t> data = file_bytes(dir_ + "merge.rw");
    std::vector<uint8_t> want = expected(52 * kUnit);
    for (uint32_t u : {0u, 1u, 2u, 3u, 10u, 12u, 13u, 20u, 21u, 22u, 30u, 35u, 39u, 49u, 50u, 51u})
        EXPECT_EQ(0, std::memcmp(data.data() + u * kUnit, want.data() + u * kUnit, kUnit)) << "unit " << u;
    // Units nobody wrote stay zero.
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 11 * kUnit, data.begin() + 12 * kUnit), std::vector<uint8_t>(kUnit, 0));
    close(f);
}

// The records of one batch go to the file workers as one gathered operation,
// each at its own offset, whether or not they follow each other.
TEST_F(FileManagerTest, OneBatchIsOneGatheredWrite) {
    DK_FM_FILE* f = open("gather.rw", 10 * kUnit, DK_FM_MODE_PLAIN);
    ASSERT_NE(f, nullptr);
    on_kernel([&] {
        zs_list list;
        zs_list_init(&list);
        for (auto [index, units] : {std::pair{0u, 5u}, {7u, 1u}, {8u, 2u}})
            zs_list_push(&list, make_record(index, units, units * kUnit));
        ASSERT_EQ(dk_file_manager_write(f, &list, write_cb, &ev_), 0);
        EXPECT_EQ(f->gather_count, 3u);  // in flight: all three
    });
    ASSERT_TRUE(wait_writes(1));
    EXPECT_EQ(ev_.writes.back(), 0);
    std::vector<uint8_t> data = file_bytes(dir_ + "gather.rw");
    std::vector<uint8_t> want = expected(10 * kUnit);
    std::fill(want.begin() + 5 * kUnit, want.begin() + 7 * kUnit, 0);  // the gap
    EXPECT_EQ(data, want);
    close(f);
}

// A write callback that, like the data receiver's, hands the file its next
// batch (unit 7) the first time it runs.
void write_cb_then_write(DK_FM_FILE* f, void* user, zs_list* batch, int rc) {
    write_cb(f, user, batch, rc);
    zs_list list;
    zs_list_init(&list);
    zs_list_push(&list, make_record(7, 1, kUnit, 4));
    EXPECT_EQ(dk_file_manager_write(f, &list, write_cb, user), 0);
}

// Batches queued behind the write in flight go together in the next write,
// in queue order (a later batch's units overwrite an earlier one's), each
// reported in order, also when a report queues the next batch; a batch that
// would not fit whole waits for the next write.
TEST_F(FileManagerTest, QueuedBatchesGoInOneWrite) {
    DK_FM_FILE* f = open("batches.rw", 200 * kUnit, DK_FM_MODE_PLAIN);
    ASSERT_NE(f, nullptr);
    // Each batch: one-unit records, (unit, salt) each; the second batch's
    // report writes unit 7 when asked.
    auto write_batches = [&](const std::vector<std::vector<std::pair<uint32_t, uint32_t>>>& batches,
                             bool second_writes = false) {
        for (size_t i = 0; i < batches.size(); ++i) {
            zs_list list;
            zs_list_init(&list);
            for (auto [unit, salt] : batches[i]) zs_list_push(&list, make_record(unit, 1, kUnit, salt));
            auto cb = second_writes && i == 1 ? write_cb_then_write : write_cb;
            ASSERT_EQ(dk_file_manager_write(f, &list, cb, &ev_), 0);
        }
    };
    on_kernel([&] { write_batches({{{0, 0}}, {{2, 0}}, {{0, 1}, {5, 1}}, {{5, 2}}}, true); });
    ASSERT_TRUE(wait_writes(5));
    EXPECT_EQ(ev_.writes, std::vector<int>(5, 0));
    // The first alone, then one write of four; the second batch's report
    // started unit 7's write (alone), which was in flight from then on.
    EXPECT_EQ(ev_.gathers, (std::vector<uint32_t>{0, 4, 0, 0, 0}));
    std::vector<uint8_t> data = file_bytes(dir_ + "batches.rw");
    for (auto [unit, salt] : {std::pair{0u, 1u}, {2u, 0u}, {5u, 2u}, {7u, 4u}})
        for (uint32_t i = 0; i < kUnit; i += 509)
            ASSERT_EQ(data[unit * kUnit + i], pattern(uint64_t(unit) * kUnit + i, salt)) << "unit " << unit;

    // 40 and 40 writes behind the one in flight: the second batch would go
    // past the part limit, so it is the write after.
    ev_ = Events{};
    on_kernel([&] {
        std::vector<std::pair<uint32_t, uint32_t>> first, second;
        for (uint32_t i = 0; i < 40; ++i) first.push_back({10 + 2 * i, 3}), second.push_back({11 + 2 * i, 3});
        write_batches({{{0, 3}}, first, second});
    });
    ASSERT_TRUE(wait_writes(3));
    EXPECT_EQ(ev_.writes, std::vector<int>(3, 0));
    EXPECT_EQ(ev_.gathers, (std::vector<uint32_t>{0, 40, 40}));
    data = file_bytes(dir_ + "batches.rw");
    EXPECT_EQ(0, std::memcmp(data.data() + 10 * kUnit, expected(90 * kUnit, 3).data() + 10 * kUnit, 80 * kUnit));
    close(f);
}

// Writes land in queue order and batches complete in order, because only one
// write is in flight per file although three workers could run them at once.
TEST_F(FileManagerTest, OneWriteInFlightKeepsOrder) {
    for (uint32_t mode : {DK_FM_MODE_PLAIN, DK_FM_MODE_BLOCK_SLOTS}) {
        ev_ = Events{};
        std::string name = "order" + std::to_string(mode) + ".rw";
        DK_FM_FILE* f = open(name.c_str(), 4 * kUnit, mode);
        ASSERT_NE(f, nullptr);
        if (mode) on_kernel([&] { EXPECT_EQ(dk_file_manager_set_size(f, 4 * kUnit, 2 * kUnit), 0); });
        const uint32_t rounds = 24;
        std::vector<void*> tags;
        for (uint32_t i = 0; i < rounds; ++i) write(f, {make_record(i % 2, 1, kUnit, i), make_record(3, 1, kUnit, i)});
        ASSERT_TRUE(wait_writes(rounds));
        EXPECT_EQ(ev_.writes, std::vector<int>(rounds, 0));
        DK_RANGE_DATA_BUFFER* r = make_record(0, 4, 4 * kUnit);
        on_kernel([&] {
            EXPECT_EQ(f->write_busy + f->write_pump, 0u);
            EXPECT_EQ(dk_file_manager_sync_read(f, r), 0);
        });
        // Last writer wins for every unit.
        for (uint32_t u : {0u, 1u, 3u}) {
            uint32_t salt = u == 3 ? rounds - 1 : (u == 0 ? rounds - 2 : rounds - 1);
            for (uint32_t i = 0; i < kUnit; i += 997)
                ASSERT_EQ(r->buffer[u * kUnit + i], pattern(uint64_t(u) * kUnit + i, salt)) << mode << " unit " << u;
        }
        on_kernel([&] { dk_range_data_buffer_free(r); });
        close(f);
    }
}

// A descriptor that cannot take writes: the write is tried three times, then
// the batch fails with the system's error and the rest of the batch goes.
TEST_F(FileManagerTest, FailedWritesRetriedThenReported) {
    DK_FM_FILE* f = open("fail.rw", 0, DK_FM_MODE_PLAIN);
    ASSERT_NE(f, nullptr);
    int good = -1;
    int ro = ::open((dir_ + "fail.rw").c_str(), O_RDONLY);
    ASSERT_GT(ro, 0);
    on_kernel([&] {
        good = f->fd;
        f->fd = ro;
    });
    write(f, {make_record(0, 1, kUnit), make_record(5, 1, kUnit)});
    ASSERT_TRUE(wait_writes(1));
    EXPECT_EQ(ev_.writes[0], EBADF);
    on_kernel([&] {
        EXPECT_EQ(f->failed_attempts, 3u);
        EXPECT_EQ(f->plain_writes.size, 0u);  // the batch's second write went with it
        f->fd = good;
    });
    write(f, {make_record(1, 1, kUnit)});
    ASSERT_TRUE(wait_writes(2));
    EXPECT_EQ(ev_.writes[1], 0);
    ::close(ro);
    close(f);

    // A full device in block-slot mode is reported at once.
    ev_ = Events{};
    f = open("full.rw", 0, DK_FM_MODE_BLOCK_SLOTS);
    int full = ::open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    on_kernel([&] {
        EXPECT_EQ(dk_file_manager_set_size(f, 4 * kUnit, 2 * kUnit), 0);
        good = f->fd;
        f->fd = full;
    });
    write(f, {make_record(0, 1, kUnit)});
    ASSERT_TRUE(wait_writes(1));
    EXPECT_EQ(ev_.writes[0], 28);
    on_kernel([&] {
        EXPECT_EQ(f->failed_attempts, 1u);
        f->fd = good;
    });
    ::close(full);
    close(f);
}

// An attempt that runs into its time limit counts as a failure like any other.
TEST_F(FileManagerTest, TimeLimitsCountAsFailedAttempts) {
    DK_FM_FILE* f = open("slow.rw", 0, DK_FM_MODE_PLAIN);
    ASSERT_NE(f, nullptr);
    on_kernel([&] {
        // A limit of 0 ms: the frame gives up on every attempt before it starts.
        zs_settings_set_int("file_manager.rw_file_timeout", 0);
        dk_file_manager_read_settings();
    });
    write(f, {make_record(0, 1, kUnit)});
    ASSERT_TRUE(wait_writes(1));
    EXPECT_EQ(ev_.writes[0], -1);
    on_kernel([&] {
        EXPECT_EQ(f->failed_attempts, 3u);
        zs_settings_set_int("file_manager.rw_file_timeout", 15000);
        dk_file_manager_read_settings();
    });
    close(f);
    // An open past its limit reaches the owner with the time-out.
    ev_ = Events{};
    on_kernel([&] {
        zs_settings_set_int("file_manager.open_file_timeout", 0);
        dk_file_manager_read_settings();
    });
    f = open("slow2.rw", 0, DK_FM_MODE_PLAIN, -1);
    on_kernel([&] {
        zs_settings_set_str("file_manager.open_file_timeout", "4294967295");
        dk_file_manager_read_settings();
        EXPECT_EQ(dk_file_manager_is_opened(f), 0);
    });
    close(f);
}

// Blocks written out of order take slots in the order of first writing; the
// file reads back byte-exact through the slot table.
TEST_F(FileManagerTest, BlockSlotsOutOfOrderReadBackExact) {
    const uint32_t block = 2 * kUnit;
    const uint64_t size = 3 * block + 5000;  // four blocks, the last one short
    DK_FM_FILE* f = open("slots.rw", size, DK_FM_MODE_BLOCK_SLOTS);
    ASSERT_NE(f, nullptr);
    // Before the size is known nothing is taken.
    write(f, {make_record(0, 1, kUnit)}, DK_FM_ERR_CLOSING);
    on_kernel([&] { EXPECT_EQ(dk_file_manager_set_size(f, size, block), 0); });
    EXPECT_EQ(fs::file_size(dir_ + "slots.rw"), 0u);  // grows only as slots are written

    // Block 3 (short, with bytes past the end that must be cut), then a record
    // across blocks 1 and 2, then block 0, then a second write into block 3.
    write(f, {make_record(6, 1, kUnit)});
    write(f, {make_record(2, 3, 3 * kUnit)});
    write(f, {make_record(0, 2, 2 * kUnit), make_record(5, 1, kUnit)});
    write(f, {make_record(6, 1, 5000)});
    ASSERT_TRUE(wait_writes(4));
    EXPECT_EQ(ev_.writes, (std::vector<int>{0, 0, 0, 0}));
    on_kernel([&] {
        DK_SLOT_TABLE* t = dk_file_manager_get_slot_table(f);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->count, 4u);
        EXPECT_EQ(t->used, 4u);
        const uint32_t want[] = {3, 1, 2, 0};
        for (uint32_t s = 0; s < 4; ++s) {
            EXPECT_EQ(t->entries[s].block_index, want[s]);
            EXPECT_EQ(t->entries[s].used, 1u);
        }
    });
    // Slot 0 holds the short last block, cut at 5000 bytes; slots 1..3 follow.
    EXPECT_EQ(fs::file_size(dir_ + "slots.rw"), 4ull * block);
    std::vector<uint8_t> data = file_bytes(dir_ + "slots.rw");
    std::vector<uint8_t> want = expected(size);
    EXPECT_EQ(0, std::memcmp(data.data(), want.data() + 3 * block, 5000));
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 5000, data.begin() + block), std::vector<uint8_t>(block - 5000, 0));

    // The whole file in one read, through four slots in a different order.
    DK_RANGE_DATA_BUFFER* r = make_record(0, 7, static_cast<uint32_t>(size), 5);
    on_kernel([&] { EXPECT_EQ(dk_file_manager_read(f, r, read_cb, &ev_), 0); });
    ASSERT_TRUE(wait_for([&] { return ev_.reads.size() == 1; }));
    EXPECT_EQ(ev_.reads[0], 0);
    EXPECT_EQ(ev_.read_bytes[0], size);
    EXPECT_EQ(0, std::memcmp(r->buffer, want.data(), size));
    std::memset(r->buffer, 0, r->buffer_length);
    on_kernel([&] { EXPECT_EQ(dk_file_manager_sync_read(f, r), 0); });
    EXPECT_EQ(0, std::memcmp(r->buffer, want.data(), size));
    on_kernel([&] { free_record(r); });
    close(f);
}

TEST_F(FileManagerTest, BlockWithoutSlotReadsFailAndLaterReadsRun) {
    const uint32_t block = 2 * kUnit;
    DK_FM_FILE* f = open("holes.rw", 0, DK_FM_MODE_BLOCK_SLOTS);
    on_kernel([&] { EXPECT_EQ(dk_file_manager_set_size(f, 4 * block, block), 0); });
    write(f, {make_record(4, 2, block)});  // block 2 only
    ASSERT_TRUE(wait_writes(1));
    DK_RANGE_DATA_BUFFER* hole = make_record(0, 1, kUnit);
    DK_RANGE_DATA_BUFFER* ok = make_record(5, 1, kUnit, 3);
    on_kernel([&] {
        EXPECT_EQ(dk_file_manager_read(f, hole, read_cb, &ev_), 0);
        EXPECT_EQ(dk_file_manager_read(f, ok, read_cb, &ev_), 0);
    });
    ASSERT_TRUE(wait_for([&] { return ev_.reads.size() == 2; }));
    EXPECT_EQ(ev_.reads, (std::vector<int>{DK_FM_ERR_CLOSING, 0}));
    EXPECT_EQ(0, std::memcmp(ok->buffer, expected(6 * kUnit).data() + 5 * kUnit, kUnit));
    on_kernel([&] {
        EXPECT_EQ(dk_file_manager_sync_read(f, hole), DK_FM_ERR_CLOSING);
        dk_range_data_buffer_free(hole);
        dk_range_data_buffer_free(ok);
    });
    close(f);
}

TEST(FileManagerSlots, AssignAndFind) {
    DK_SLOT_ENTRY entries[3] = {};
    DK_SLOT_TABLE t{3, 0, UINT32_MAX, UINT32_MAX, entries};
    uint32_t slot = 99;
    EXPECT_EQ(dk_file_manager_find_slot(&t, 7, &slot), 0);
    EXPECT_EQ(dk_file_manager_assign_slot(&t, 0, 7), 0);
    EXPECT_EQ(dk_file_manager_assign_slot(&t, 1, 3), 0);
    EXPECT_EQ(dk_file_manager_assign_slot(&t, 2, 7), DK_FM_ERR_SLOT_FULL);  // block 7 has slot 0
    EXPECT_EQ(dk_file_manager_find_slot(&t, 7, &slot), 1);
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(dk_file_manager_find_slot(&t, 3, &slot), 1);
    EXPECT_EQ(slot, 1u);
    EXPECT_EQ(dk_file_manager_assign_slot(&t, 2, 9), 0);
    EXPECT_EQ(dk_file_manager_assign_slot(&t, 3, 10), DK_FM_ERR_SLOT_FULL);  // table full
    EXPECT_EQ(t.used, 3u);
}

// Closing drops the queued writes of a large file (their batch ends with
// 6247) but still writes those of a small one.
TEST_F(FileManagerTest, CloseDropsQueuedWritesOfLargeFiles) {
    for (uint64_t size : {uint64_t(1) << 20, uint64_t(10485760)}) {
        ev_ = Events{};
        std::string name = "close" + std::to_string(size) + ".rw";
        DK_FM_FILE* f = open(name.c_str(), 0, DK_FM_MODE_PLAIN);
        on_kernel([&] {
            dk_file_manager_set_size(f, size, 0);
            zs_list list;
            zs_list_init(&list);
            zs_list_push(&list, make_record(0, 1, kUnit));
            EXPECT_EQ(dk_file_manager_write(f, &list, write_cb, &ev_), 0);
            zs_list_push(&list, make_record(4, 1, kUnit));  // another batch: queued behind the first
            EXPECT_EQ(dk_file_manager_write(f, &list, write_cb, &ev_), 0);
            EXPECT_EQ(dk_file_manager_close(f, close_cb, &ev_), 0);
            EXPECT_EQ(dk_file_manager_close(f, close_cb, &ev_), DK_FM_ERR_CLOSING);
        });
        ASSERT_TRUE(wait_for([&] { return ev_.closes.size() == 1; }));
        EXPECT_EQ(ev_.writes, (std::vector<int>{DK_FM_ERR_WRITE_CANCELLED, DK_FM_ERR_WRITE_CANCELLED}));
        EXPECT_EQ(ev_.closes[0], 0);
        std::vector<uint8_t> data = file_bytes(dir_ + name);
        const bool small = size < 10485760;
        ASSERT_EQ(data.size(), small ? 5 * kUnit : kUnit);
        EXPECT_EQ(0, std::memcmp(data.data(), expected(kUnit).data(), kUnit));  // the write in flight lands
    }
}

// A shrinking resize deletes the file and opens it again at the new size;
// queued reads and writes are cancelled.
TEST_F(FileManagerTest, ResizeCancelsQueuedWork) {
    DK_FM_FILE* f = open("resize.rw", 8 * kUnit, DK_FM_MODE_PLAIN);
    ASSERT_EQ(fs::file_size(dir_ + "resize.rw"), 8 * kUnit);
    DK_RANGE_DATA_BUFFER* r1 = make_record(0, 1, kUnit);
    DK_RANGE_DATA_BUFFER* r2 = make_record(1, 1, kUnit);
    on_kernel([&] {
        zs_list list;
        zs_list_init(&list);
        zs_list_push(&list, make_record(0, 1, kUnit));
        EXPECT_EQ(dk_file_manager_write(f, &list, write_cb, &ev_), 0);  // in flight
        zs_list_push(&list, make_record(4, 1, kUnit));
        EXPECT_EQ(dk_file_manager_write(f, &list, write_cb, &ev_), 0);  // queued
        EXPECT_EQ(dk_file_manager_read(f, r1, read_cb, &ev_), 0);
        EXPECT_EQ(dk_file_manager_read(f, r2, read_cb, &ev_), 0);
        EXPECT_EQ(dk_file_manager_resize(f, 2 * kUnit, &ev_, resize_cb), 0);
    });
    ASSERT_TRUE(wait_for([&] { return ev_.resizes.size() == 1 && ev_.reads.size() == 2; }));
    EXPECT_EQ(ev_.resizes[0], 0);
    EXPECT_EQ(ev_.writes, (std::vector<int>{0, DK_FM_ERR_WRITE_CANCELLED}));
    EXPECT_EQ(ev_.reads[1], DK_FM_ERR_READ_CANCELLED);  // the first may have been in flight
    EXPECT_EQ(fs::file_size(dir_ + "resize.rw"), 2 * kUnit);
    on_kernel([&] {
        EXPECT_EQ(f->file_size, 2 * kUnit);
        dk_range_data_buffer_free(r1);
        dk_range_data_buffer_free(r2);
    });
    close(f);
}

// The slot table lives in the file info, is saved in its block map and, after
// a load, maps the data file the data receiver reopens as before.
TEST_F(FileManagerTest, SlotTableSurvivesSaveAndLoad) {
    struct Owner {
        int opened = -100, closed = -100;
    } owner;
    DK_FILE_INFO_CALLBACKS cbs{};
    cbs.on_file_open = [](void* u, DK_FILE_INFO*, int rc) {
        std::lock_guard<std::mutex> lock(g_mu);
        static_cast<Owner*>(u)->opened = rc;
        notify();
    };
    cbs.on_file_closed = [](void* u, DK_FILE_INFO*, int rc) {
        std::lock_guard<std::mutex> lock(g_mu);
        static_cast<Owner*>(u)->closed = rc;
        notify();
    };
    const uint64_t size = 3 * 262144 + 100;  // four 256 KiB blocks
    DK_FILE_INFO* fi = new DK_FILE_INFO;
    DK_DATA_RECEIVER* rx = new DK_DATA_RECEIVER;
    on_kernel([&] {
        DK_DATA_IO io = dk_data_io_default();
        dk_data_set_io(&io);
        dk_file_info_init(fi, &owner);
        dk_file_info_set_callbacks(fi, &cbs);
        ASSERT_EQ(dk_file_info_set_names(fi, nullptr, dir_.c_str()), 0);
        ASSERT_EQ(dk_file_info_set_name(fi, "movie.mp4.rw"), 0);
        ASSERT_EQ(dk_file_info_set_file_mode(fi, 1), 0);
        ASSERT_EQ(dk_file_info_set_file_size(fi, size), 0);
        dk_data_receiver_init(rx, fi);
        ASSERT_EQ(dk_data_receiver_open_file(rx), 0);
    });
    ASSERT_TRUE(wait_for([&] { return owner.opened != -100; }));
    ASSERT_EQ(owner.opened, 0);
    write(rx->file, {make_record(3 * 32, 1, 100)});      // last block first
    write(rx->file, {make_record(1 * 32 + 5, 2, 2 * kUnit)});
    ASSERT_TRUE(wait_writes(2));
    EXPECT_TRUE(fs::exists(dir_ + "movie.mp4.rw.cfg"));  // saved when the open completed
    on_kernel([&] {
        EXPECT_EQ(fi->slots.used, 2u);
        dk_data_receiver_close_file(rx);
    });
    ASSERT_TRUE(wait_for([&] { return owner.closed != -100; }));
    EXPECT_EQ(owner.closed, 0);

    DK_FILE_INFO* again = new DK_FILE_INFO;
    DK_DATA_RECEIVER* rx2 = new DK_DATA_RECEIVER;
    owner = Owner{};
    on_kernel([&] {
        dk_file_info_init(again, &owner);
        dk_file_info_set_callbacks(again, &cbs);
        ASSERT_EQ(dk_file_info_continue(again, (dir_ + "movie.mp4.rw.cfg").c_str()), 0);
        ASSERT_EQ(again->slots.count, 4u);
        ASSERT_EQ(again->slots.used, 2u);
        EXPECT_EQ(again->slots.entries[0].block_index, 3u);
        EXPECT_EQ(again->slots.entries[1].block_index, 1u);
        dk_data_receiver_init(rx2, again);
        ASSERT_EQ(dk_data_receiver_open_file(rx2), 0);
    });
    ASSERT_TRUE(wait_for([&] { return owner.opened != -100; }));
    ASSERT_EQ(owner.opened, 0);
    DK_RANGE_DATA_BUFFER* r = make_record(1 * 32 + 5, 2, 2 * kUnit, 1);
    on_kernel([&] {
        EXPECT_EQ(dk_file_manager_get_slot_table(rx2->file), &again->slots);
        EXPECT_EQ(again->slots.used, 2u);  // the open kept the loaded table
        EXPECT_EQ(dk_file_manager_sync_read(rx2->file, r), 0);
    });
    std::vector<uint8_t> want = expected(size);
    EXPECT_EQ(0, std::memcmp(r->buffer, want.data() + (32 + 5) * kUnit, 2 * kUnit));
    on_kernel([&] {
        dk_range_data_buffer_free(r);
        dk_data_receiver_close_file(rx2);
    });
    ASSERT_TRUE(wait_for([&] { return owner.closed != -100; }));
    on_kernel([&] {
        dk_data_receiver_uninit(rx);
        dk_data_receiver_uninit(rx2);
        dk_file_info_uninit(fi);
        dk_file_info_uninit(again);
    });
    delete rx;
    delete rx2;
    delete fi;
    delete again;
}

}  // namespace
