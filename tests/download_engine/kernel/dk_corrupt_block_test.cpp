// A received piece changed in memory before its block is hashed: the block
// fails against the task's block hash list, is fetched again, and the task
// ends with the right file. A hook of the data receiver flips one byte of the
// first piece that reaches into the chosen block, once; nginx serves the file
// and logs what it sent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/data/dk_data_manager.h"
#include "kernel/data/dk_data_receiver.h"
#include "kernel/dk_interface.h"
#include "kernel/task/dk_task.h"
#include "kernel/task/dk_task_manager.h"
#include "platform/zs_digest.h"
#include "support/kernel_loop.h"
#include "support/kernel_task.h"
#include "support/test_servers.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBlock = 256 * 1024;
constexpr uint32_t kSpoiledBlock = 3;

std::atomic<int> g_spoiled{0};
uint32_t g_unit = 0;

// Flips a byte in the middle of the first piece that reaches into the chosen block.
void spoil_once(DK_RANGE_DATA_BUFFER* record) {
    const uint64_t start = uint64_t(record->range.index) * g_unit;
    const uint64_t end = start + record->data_length;
    const uint64_t target = uint64_t(kSpoiledBlock) * kBlock + kBlock / 2;
    if (g_spoiled.load() != 0 || record->buffer == nullptr || target < start || target >= end) return;
    record->buffer[target - start] ^= 0x5A;
    g_spoiled = 1;
}

// Block digests from the reference SHA-1 (not the one the kernel uses).
std::vector<uint8_t> block_hashes(const std::string& content) {
    std::vector<uint8_t> out;
    for (size_t at = 0; at < content.size(); at += kBlock) {
        const size_t n = std::min<size_t>(kBlock, content.size() - at);
        zs_sha1_ref_ctx ctx;
        zs_sha1_ref_init(&ctx);
        zs_sha1_ref_update(&ctx, reinterpret_cast<const uint8_t*>(content.data() + at), static_cast<uint32_t>(n));
        uint8_t digest[20];
        zs_sha1_ref_final(&ctx, digest);
        out.insert(out.end(), digest, digest + 20);
    }
    return out;
}

// Body bytes nginx sent, from a combined-format access log.
uint64_t served(const std::string& log) {
    std::istringstream in(test_support::read_file(log));
    std::string line;
    uint64_t sum = 0;
    while (std::getline(in, line)) {
        size_t q1 = line.find('"');
        size_t q2 = q1 == std::string::npos ? q1 : line.find('"', q1 + 1);
        if (q2 == std::string::npos) continue;
        std::istringstream tail(line.substr(q2 + 1));
        unsigned status = 0;
        unsigned long long bytes = 0;
        tail >> status >> bytes;
        sum += bytes;
    }
    return sum;
}

TEST(CorruptBlock, ABlockSpoiledInMemoryIsCaughtAndFetchedAgain) {
    if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
    const std::string work = test_support::make_temp_dir("corrupt");
    const std::string root = work + "/root", out = work + "/out", log = work + "/access.log";
    fs::create_directories(root);
    fs::create_directories(out);
    const std::string content = test_support::make_content(9u * kBlock + 777, 21);
    ASSERT_TRUE(test_support::write_file(root + "/spoiled.bin", content));
    test_support::NginxOptions options;
    options.root = root;
    options.extra_server = "    access_log " + log + ";\n";
    test_support::NginxServer nginx;
    ASSERT_TRUE(nginx.start(options)) << nginx.error();

    ASSERT_EQ(0, test_support::start_kernel());
    g_unit = zs_get_data_unit_size();
    g_spoiled = 0;
    uint32_t id = 0;
    ASSERT_EQ(0, test_support::create_task(nginx.url("/spoiled.bin"), out, "spoiled.bin", false, &id));
    const std::vector<uint8_t> hashes = block_hashes(content);
    int set_rc = -1;
    test_support::on_kernel([&] {
        DK_TASK* task = nullptr;
        if (dk_task_manager_find_task(id, &task) != 0 || task == nullptr) return;
        set_rc = dk_data_manager_set_hash_list(task->data_manager, 1, hashes.data(),
                                               static_cast<uint32_t>(hashes.size() / 20), kBlock, content.size());
        dk_data_receiver_set_receive_hook(spoil_once);
    });
    ASSERT_EQ(0, set_rc);
    ASSERT_EQ(0, dk_start_task(id));
    test_support::TaskStatus last{};
    const bool ended = test_support::wait_task(id, std::chrono::seconds(60), &last, test_support::task_ended);
    test_support::end_task(id);
    test_support::on_kernel([] { dk_data_receiver_set_receive_hook(nullptr); });
    EXPECT_EQ(0, dk_uninit());
    nginx.stop();

    ASSERT_TRUE(ended) << "state " << last.state << ", " << last.written_bytes << " bytes written";
    EXPECT_TRUE(test_support::task_finished(last)) << "error " << last.error_code;
    EXPECT_EQ(1, g_spoiled.load()) << "no piece reached the chosen block";
    const std::string got = test_support::read_file(out + "/spoiled.bin");
    ASSERT_EQ(content.size(), got.size());
    size_t first_wrong = 0;
    while (first_wrong < got.size() && got[first_wrong] == content[first_wrong]) ++first_wrong;
    EXPECT_EQ(content.size(), first_wrong) << "the file differs from byte " << first_wrong;
    // The spoiled block came twice.
    EXPECT_GE(served(log), content.size() + kBlock) << "served " << served(log) << " of " << content.size();
    test_support::remove_tree(work);
}

}  // namespace
