// A size announced from outside is bounded before anything is sized for it:
// an origin that claims 450 TB is refused (DK_ERR_FILE_TOO_BIG) and fails its
// task (DK_DM_STATE_FILE_TOO_BIG) without the task ever holding memory for
// such a file; a caller's size is refused the same way.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <thread>

#include "kernel/data/dk_data_manager.h"
#include "kernel/data/dk_file_info.h"
#include "kernel/dk_interface.h"
#include "platform/zs_settings.h"
#include "support/test_servers.h"

namespace {

// Drives the kernel through its public calls, once per way a size can come in: an HTTP reply in
// two header forms, and a caller's argument. The fixture starts the kernel on a fresh directory
// for each test and shuts it down before that directory is removed. Memory is judged by how far
// the peak resident size of the whole process grows between the moment before the task is created
// and the moment after it has failed.
uint64_t peak_rss() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, so 51200 becomes 52428800 bytes. It is a high-water mark, so
    // memory that was touched and already freed still counts.
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

class UntrustedSize : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("bigsize") + "/";
        zs_settings_init();
        ASSERT_EQ(0, dk_init(nullptr));
    }
    void TearDown() override {
        EXPECT_EQ(0, dk_uninit());
        test_support::remove_tree(dir_);
    }
    std::string dir_;
};

// The size as a whole-file length, and as the total of a range.
class UntrustedOrigin : public UntrustedSize, public ::testing::WithParamInterface<const char*> {};

TEST_P(UntrustedOrigin, AnOriginAnnouncing450TerabytesFailsTheTaskInBoundedMemory) {
    test_support::FaultServer origin;
    const std::string head = GetParam();
    origin.set_handler([head](const test_support::SeenRequest&, test_support::ScriptedReply* reply) {
        // The parameter ends in CRLF, so more headers can follow it. In the 206 case these 65536
        // bytes match both Content-Length and the range 0-65535, leaving only the total after the
        // slash out of bounds; in the 200 case the body stops far short of the announced length.
        reply->bytes = head + "Content-Type: application/octet-stream\r\n\r\n" + std::string(65536, 'x');
        reply->close = true;
        return true;
    });
    ASSERT_TRUE(origin.start());
    const std::string url = origin.url("/huge.bin");
    const std::string name = "huge.bin";
    const uint64_t before = peak_rss();
    uint32_t id = 0;
    ASSERT_EQ(0, dk_create_new_task_by_url(url.data(), static_cast<uint32_t>(url.size()), nullptr, 0, nullptr, 0,
                                           dir_.data(), static_cast<uint32_t>(dir_.size()), name.data(),
                                           static_cast<uint32_t>(name.size()), &id));
    ASSERT_EQ(0, dk_start_task(id));
    DK_TASK_RUNNING_STATUS st{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (dk_get_task_running_status(id, &st) == 0 && (st.state == 3 || st.state == 4)) break;
    }
    // Stopped and deleted before the checks, because a failed ASSERT_EQ leaves the test at once;
    // st keeps the last status polled.
    dk_stop_task(id);
    dk_delete_task(id);
    ASSERT_EQ(4u, st.state) << "the task did not fail";
    EXPECT_EQ(static_cast<uint32_t>(DK_DM_STATE_FILE_TOO_BIG), st.error_code);
    EXPECT_EQ(0u, st.file_size);
    // Taken at its word the size would have sized a hash list of about 4 GB.
    EXPECT_LT(peak_rss() - before, 128u << 20);
}

INSTANTIATE_TEST_SUITE_P(Replies, UntrustedOrigin,
                         ::testing::Values("HTTP/1.1 200 OK\r\nContent-Length: 450000000000000\r\n",
                                           "HTTP/1.1 206 Partial Content\r\nContent-Length: 65536\r\n"
                                           "Content-Range: bytes 0-65535/450000000000000\r\n"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "ContentLength" : "ContentRangeTotal");
                         });

TEST_F(UntrustedSize, ACallersSizeAboveTheBoundIsRefused) {
    const uint8_t cid[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    const std::string name = "huge.bin";
    uint32_t id = 0;
    EXPECT_EQ(DK_ERR_FILE_TOO_BIG, dk_create_new_task_by_cid(cid, 450000000000000ull, name.data(),
                                                             static_cast<uint32_t>(name.size()), dir_.data(),
                                                             static_cast<uint32_t>(dir_.size()), &id));
    // 4ull << 40 is 4398046511104 bytes (4 TiB) and must be accepted, so a bound set too low fails
    // here as surely as a missing one fails above.
    EXPECT_EQ(0, dk_create_new_task_by_cid(cid, 4ull << 40, name.data(), static_cast<uint32_t>(name.size()),
                                           dir_.data(), static_cast<uint32_t>(dir_.size()), &id));
    dk_delete_task(id);
}

}  // namespace
