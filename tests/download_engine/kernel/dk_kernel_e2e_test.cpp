// End to end through the public kernel calls: a task created by URL and
// started downloads a 20 MB file from scripted HTTP pipes, driven by the real
// dispatcher and connection manager, into the real data manager, file manager
// and kernel frame. The pipes hand back data in random order; the file's
// SHA-1 must match in both storage modes, and a download stopped half-way
// (kernel shut down) and continued from its block map fetches only what is
// missing.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "download_engine/kernel/fake_pipe.h"
#include "kernel/data/dk_block_map.h"
#include "kernel/data/dk_data_receiver.h"
#include "kernel/data/dk_file_info.h"
#include "kernel/dk_interface.h"
#include "kernel/task/dk_task.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_range.h"
#include "support/kernel_loop.h"
#include "support/kernel_task.h"
#include "support/test_servers.h"

namespace fs = std::filesystem;

namespace {

using test_support::on_kernel;

constexpr uint64_t kFileSize = 20ull * 1024 * 1024 + 12345;  // not a whole number of units
constexpr uint32_t kChunkUnits = 4;                          // units per delivered piece (the pool's buffers hold 1..5)
const char kUrl[] = "http://127.0.0.1:1/movie.bin";

// The file's byte at position p: a fixed pseudo-random stream.
uint8_t byte_at(uint64_t p) {
    uint64_t x = (p >> 3) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return static_cast<uint8_t>(x >> ((p & 7) * 8));
}

std::string sha1_hex(const std::vector<uint8_t>& data) {
    uint8_t md[SHA_DIGEST_LENGTH];
    SHA1(data.data(), data.size(), md);
    char hex[2 * SHA_DIGEST_LENGTH + 1];
    for (int i = 0; i < SHA_DIGEST_LENGTH; ++i) std::snprintf(hex + 2 * i, 3, "%02x", md[i]);
    return hex;
}

std::vector<uint8_t> expected_content() {
    std::vector<uint8_t> data(kFileSize);
    for (uint64_t p = 0; p < kFileSize; ++p) data[p] = byte_at(p);
    return data;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// HTTP pipes that serve the file: the scripted pipes of fake_pipe.h, with
// the ranges the dispatcher hands them kept and served piece by piece in
// random order, on the kernel thread, one step at a time.
class ServingPipes {
public:
    ServingPipes() : base_(dk_pipe_ops_get(DK_PIPE_HTTP)) {
        self() = this;
        ops_ = *base_;
        ops_.change_ranges = change_ranges;
        ops_.update_speed = update_speed;
        dk_pipe_ops_register(DK_PIPE_HTTP, &ops_);
    }
    ~ServingPipes() {
        dk_pipe_ops_register(DK_PIPE_HTTP, base_);
        self() = nullptr;
    }

    std::atomic<uint64_t> served{0};  // bytes handed to the data manager

    // One step on the kernel thread: connect new pipes, serve a few random
    // pieces of every pipe's ranges, and ask for more work when one ran dry.
    void step() {
        std::vector<FakePipe*> live;
        for (auto& p : pipes_->pipes)
            if (!p->closed && p->head.type == DK_PIPE_HTTP) live.push_back(p.get());
        std::shuffle(live.begin(), live.end(), rng_);

        for (FakePipe* p : live) {
            DK_DATA_PIPE* pipe = &p->head;
            if (pipe->state == DK_PIPE_STATE_CONNECTING) {
                // Connected: as the HTTP pipe does, the server's file size goes
                // to the owner and the whole file becomes the pipe's available
                // ranges (the dispatcher gives a pipe only what its source has).
                pipe->state = DK_PIPE_STATE_DOWNLOADING;
                dk_data_pipe_set_file_size(pipe, kFileSize);
                zs_range all = {0, static_cast<uint32_t>(zs_bytes_to_units(kFileSize))};
                dk_data_pipe_clear_available_ranges(pipe);
                dk_data_pipe_add_available_range(pipe, &all);
            }
            if (pipe->state != DK_PIPE_STATE_DOWNLOADING) continue;
            for (int piece = 0; piece < 4 && serve_one(pipe); ++piece) {
            }
            if (pipe->download.size == 0 && !p->closed) dk_data_pipe_request_ranges(pipe);
        }
    }

private:
    static ServingPipes*& self() {
        static ServingPipes* current = nullptr;
        return current;
    }

    // A random piece of the pipe's ranges → delivered; false when it has none
    // or no buffer is free now.
    bool serve_one(DK_DATA_PIPE* pipe) {
        const uint64_t unit = zs_get_data_unit_size();
        const uint64_t units_in_file = (kFileSize + unit - 1) / unit;
        // A range may reach to the end of the file (a count of all ones).
        std::vector<zs_range> pieces;
        for (zs_range_node* n = pipe->download.first; n; n = n->next) {
            uint64_t last = std::min<uint64_t>(static_cast<uint64_t>(n->index) + n->num, units_in_file);
            for (uint64_t u = n->index; u < last; u += kChunkUnits) {
                uint64_t end = std::min<uint64_t>(u + kChunkUnits, last);
                pieces.push_back(zs_range{static_cast<uint32_t>(u), static_cast<uint32_t>(end - u)});
            }
            if (n->index >= units_in_file) pieces.push_back(zs_range{n->index, n->num});
        }
        if (pieces.empty()) return false;
        zs_range r = pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(rng_)];
        if (r.index >= units_in_file) {
            dk_data_pipe_delete_download_range(pipe, &r);
            return true;
        }
        r.num = static_cast<uint32_t>(std::min<uint64_t>(r.num, units_in_file - r.index));
        uint64_t first = r.index * unit;
        uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(r.num * unit, kFileSize - first));
        uint8_t* buffer = nullptr;
        uint32_t buffer_length = r.num * static_cast<uint32_t>(unit);
        if (dk_data_pipe_alloc_buffer(pipe, &buffer, &buffer_length) != 0 || !buffer) return false;
        for (uint32_t i = 0; i < length; ++i) buffer[i] = byte_at(first + i);
        dk_data_pipe_delete_download_range(pipe, &r);
        served += length;
        bytes_[pipe] += length;
        dk_data_pipe_put_data(pipe, &r, &buffer, length, buffer_length, pipe->resource);
        if (buffer) dk_data_pipe_free_buffer(pipe, &buffer, buffer_length);
        return true;
    }

    static int change_ranges(DK_DATA_PIPE* pipe, const zs_range* range, int) {
        dk_data_pipe_clear_download_ranges(pipe);
        return dk_data_pipe_add_download_range(pipe, range);
    }
    static int update_speed(DK_DATA_PIPE* pipe) {
        ServingPipes* s = self();
        pipe->speed = s ? static_cast<uint32_t>(s->bytes_[pipe]) : 0;
        if (s) s->bytes_[pipe] = 0;
        return 0;
    }

    FakePipes* pipes_ = FakePipes::instance();
    const DK_PIPE_OPS* base_;
    DK_PIPE_OPS ops_{};
    std::mt19937 rng_{20240611};
    std::map<DK_DATA_PIPE*, uint64_t> bytes_;
};

// The data file's close held back on the kernel thread, as a slow disk would
// do it: the file manager's answer reaches the data side only after a timer.
class SlowClose {
public:
    static constexpr uint32_t kDelayMs = 500;

    void install() {  // kernel thread
        self() = this;
        base_ = *dk_data_io();
        DK_DATA_IO io = base_;
        io.close = close;
        dk_data_set_io(&io);
    }
    void uninstall() {  // kernel stopped
        dk_data_set_io(&base_);
        self() = nullptr;
    }

    int started = 0;   // closes handed to the file manager
    int answered = 0;  // their answers passed on to the data side

private:
    struct Pending {
        DK_FM_FILE* file;
        dk_fm_open_callback callback;
        void* owner;
        int result;
    };

    static SlowClose*& self() {
        static SlowClose* current = nullptr;
        return current;
    }
    static int close(DK_FM_FILE* file, dk_fm_open_callback callback, void* owner) {
        SlowClose* s = self();
        s->pending_.push_back(std::make_unique<Pending>(Pending{file, callback, owner, 0}));
        int rc = s->base_.close(file, closed, s->pending_.back().get());
        if (rc == 0) s->started++;
        return rc;
    }
    static void closed(DK_FM_FILE*, void* arg, int result) {
        auto* p = static_cast<Pending*>(arg);
        p->result = result;
        uint32_t id = 0;
        if (zs_start_timer(later, 1, kDelayMs, 0, p, &id) != 0) later_now(p);
    }
    static int later(zs_device_op* op, int result, int, uint32_t, uint32_t) {
        if (result != ZS_RESULT_CANCEL) later_now(static_cast<Pending*>(op->user_data));
        return 0;
    }
    static void later_now(Pending* p) {
        self()->answered++;
        p->callback(p->file, p->owner, p->result);
    }

    DK_DATA_IO base_{};
    std::vector<std::unique_ptr<Pending>> pending_;
};

class KernelE2E : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("kernel_e2e");
        ASSERT_FALSE(dir_.empty());
        dir_ += "/";
        start_kernel();
    }
    void TearDown() override {
        stop_kernel();
        test_support::remove_tree(dir_);
    }

    void start_kernel() {
        ASSERT_EQ(0, dk_init(nullptr));
        on_kernel([&] {
            fakes_ = std::make_unique<FakePipes>();
            serving_ = std::make_unique<ServingPipes>();
        });
    }
    void stop_kernel() {
        if (!dk_is_running()) return;
        EXPECT_EQ(0, dk_uninit());
        serving_.reset();
        fakes_.reset();
    }

    int create(bool continuing, uint32_t* id) { return test_support::create_task(kUrl, dir_, "movie.bin", continuing, id); }

    DK_TASK_RUNNING_STATUS status(uint32_t id) {
        DK_TASK_RUNNING_STATUS s{};
        test_support::wait_task(id, std::chrono::seconds(1), &s, [](const DK_TASK_RUNNING_STATUS&) { return true; });
        return s;
    }

    // Steps the pipes until done() holds, for at most a generous while.
    bool serve_until(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while (std::chrono::steady_clock::now() < limit) {
            on_kernel([&] { serving_->step(); });
            if (done()) return true;
            usleep(2000);
        }
        return false;
    }

    // The file in its logical order: as it stands, or from its block slots.
    std::vector<uint8_t> logical_content(const std::string& data_path, const std::string& cfg_path) {
        std::vector<uint8_t> raw = read_file(data_path);
        if (GetParam() == 0) return raw;
        std::vector<uint8_t> out(kFileSize);
        DK_FILE_INFO fi;
        dk_file_info_init(&fi, nullptr);
        EXPECT_EQ(1, dk_file_info_load_cfg(&fi, cfg_path.c_str()));
        const uint64_t block = fi.block_size;
        EXPECT_EQ(fi.block_count, fi.slots.used);
        for (uint32_t s = 0; s < fi.slots.used; ++s) {
            uint64_t to = fi.slots.entries[s].block_index * block;
            uint64_t n = std::min<uint64_t>(block, kFileSize - to);
            EXPECT_LE(s * block + n, raw.size());
            if (s * block + n <= raw.size()) std::memcpy(out.data() + to, raw.data() + s * block, n);
        }
        dk_file_info_uninit(&fi);
        return out;
    }

    std::string dir_;
    std::unique_ptr<FakePipes> fakes_;
    std::unique_ptr<ServingPipes> serving_;
};

TEST_P(KernelE2E, RandomOrderDeliveryGivesTheWholeFile) {
    uint32_t id = 0;
    ASSERT_EQ(0, create(false, &id));
    ASSERT_EQ(0, dk_set_task_file_mode(id, GetParam()));
    ASSERT_EQ(0, dk_start_task(id));
    bool complete = serve_until([&] {
        DK_TASK_RUNNING_STATUS s = status(id);
        return s.state == DK_TASK_FINISHED || s.state == DK_TASK_FAILED ||
               (GetParam() == 1 && s.written_bytes == kFileSize && s.received_bytes == kFileSize);
    });
    DK_TASK_RUNNING_STATUS s = status(id);
    ASSERT_TRUE(complete) << "written " << s.written_bytes << " received " << s.received_bytes;
    ASSERT_NE(static_cast<uint32_t>(DK_TASK_FAILED), s.state) << s.error_code;
    EXPECT_EQ(kFileSize, s.file_size);
    EXPECT_GE(serving_->served.load(), kFileSize);
    ASSERT_EQ(0, dk_stop_task(id));
    ASSERT_EQ(DK_ERR_TASK_DELETED, dk_delete_task(id));
    std::vector<uint8_t> content;
    if (GetParam() == 0) {
        EXPECT_EQ(static_cast<uint32_t>(DK_TASK_FINISHED), s.state);
        EXPECT_FALSE(fs::exists(dir_ + "movie.bin.rw.cfg"));
        content = logical_content(dir_ + "movie.bin", "");
    } else {
        // A block-slot file keeps its name and its map, which says where each block lies.
        stop_kernel();
        ASSERT_EQ(0, dk_init(nullptr));
        content = logical_content(dir_ + "movie.bin.rw", dir_ + "movie.bin.rw.cfg");
    }
    ASSERT_EQ(kFileSize, content.size());
    EXPECT_EQ(sha1_hex(expected_content()), sha1_hex(content));
}

TEST_P(KernelE2E, ContinuedTaskFetchesOnlyWhatIsMissing) {
    uint32_t id = 0;
    ASSERT_EQ(0, create(false, &id));
    ASSERT_EQ(0, dk_set_task_file_mode(id, GetParam()));
    ASSERT_EQ(0, dk_start_task(id));
    ASSERT_TRUE(serve_until([&] { return serving_->served.load() >= kFileSize / 2; }));
    // No more data comes; the status row (refreshed each second) catches up
    // with what the file workers wrote.
    DK_TASK_RUNNING_STATUS row{};
    test_support::wait_task(id, std::chrono::seconds(30), &row,
                            [](const DK_TASK_RUNNING_STATUS& s) { return s.written_bytes >= kFileSize / 4; });
    const uint64_t written = row.written_bytes;
    ASSERT_GE(written, kFileSize / 4);
    ASSERT_LT(written, kFileSize);
    // The kernel goes down half-way; only the block map remembers the download.
    ASSERT_EQ(0, dk_stop_task(id));
    ASSERT_EQ(DK_ERR_TASK_DELETED, dk_delete_task(id));
    stop_kernel();
    ASSERT_TRUE(fs::exists(dir_ + "movie.bin.rw.cfg"));
    ASSERT_TRUE(fs::exists(dir_ + "movie.bin.rw"));

    start_kernel();
    ASSERT_EQ(0, create(true, &id));
    ASSERT_EQ(0, dk_start_task(id));
    EXPECT_TRUE(serve_until([&] {
        DK_TASK_RUNNING_STATUS s = status(id);
        return s.state == DK_TASK_FINISHED || s.state == DK_TASK_FAILED ||
               (GetParam() == 1 && s.written_bytes == kFileSize && s.received_bytes == kFileSize);
    }));
    DK_TASK_RUNNING_STATUS s = status(id);
    ASSERT_NE(static_cast<uint32_t>(DK_TASK_FAILED), s.state) << s.error_code;
    // What was written before the stop (at least the figure read then) is not fetched again.
    EXPECT_LE(serving_->served.load(), kFileSize - written + kFileSize / 20);
    ASSERT_EQ(0, dk_stop_task(id));
    ASSERT_EQ(DK_ERR_TASK_DELETED, dk_delete_task(id));
    std::vector<uint8_t> content;
    if (GetParam() == 0) {
        content = logical_content(dir_ + "movie.bin", "");
    } else {
        stop_kernel();
        ASSERT_EQ(0, dk_init(nullptr));
        content = logical_content(dir_ + "movie.bin.rw", dir_ + "movie.bin.rw.cfg");
    }
    ASSERT_EQ(kFileSize, content.size());
    EXPECT_EQ(sha1_hex(expected_content()), sha1_hex(content));
}

// A deleted task keeps its record and data manager until its file close
// comes back; the kernel, shut down right after the delete, waits for that
// close instead of stopping its thread under it (which left both behind).
TEST_P(KernelE2E, UninitRightAfterDeleteWaitsForTheFileClose) {
    uint32_t id = 0;
    ASSERT_EQ(0, create(false, &id));
    ASSERT_EQ(0, dk_set_task_file_mode(id, GetParam()));
    ASSERT_EQ(0, dk_start_task(id));
    ASSERT_TRUE(serve_until([&] { return serving_->served.load() >= kFileSize / 8; }));
    SlowClose slow;
    on_kernel([&] { slow.install(); });
    ASSERT_EQ(0, dk_stop_task(id));
    ASSERT_EQ(DK_ERR_TASK_DELETED, dk_delete_task(id));
    stop_kernel();
    slow.uninstall();
    EXPECT_EQ(1, slow.started);  // the data file was open
    EXPECT_EQ(slow.started, slow.answered);
    EXPECT_EQ(0u, dk_task_records_in_use());
    EXPECT_TRUE(fs::exists(dir_ + "movie.bin.rw.cfg"));
}

INSTANTIATE_TEST_SUITE_P(StorageModes, KernelE2E, ::testing::Values(0u, 1u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return info.param == 0 ? std::string("PlainFile") : std::string("BlockSlots");
                         });

}  // namespace
