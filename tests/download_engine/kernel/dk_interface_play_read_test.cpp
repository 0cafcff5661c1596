// A play read through the kernel interface, against doubles of the play
// cache: this executable links the kernel without its play cache, and the
// doubles below keep each read pending until its task's play is stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "kernel/dk_interface.h"
#include "kernel/vod/dk_vod_data_manager.h"
#include "platform/zs_thread.h"

namespace {

const DK_VOD_REQUEST* g_pending;
DK_VOD_REQUEST g_held;
std::atomic<int> g_reads_taken;

}  // namespace

int dk_vod_read_file_handler(const DK_VOD_REQUEST* read) {
    g_held = *read;
    g_pending = &g_held;
    ++g_reads_taken;
    return 0;
}

int dk_vod_stop_task_handler(uint32_t task_id) {
    if (g_pending && g_pending->task_id == task_id) {
        dk_call_answer(g_pending->message, DK_VOD_ERR_SUPERSEDED);
        g_pending = nullptr;
    }
    return 0;
}

// The rest of the play cache as the kernel reaches it: nothing playing.
int dk_vod_module_init() { return 0; }
int dk_vod_module_uninit() { return 0; }
void dk_vod_set_host(const DK_VOD_HOST*) {}
int dk_vod_end_play(uint32_t, int) { return 0; }
int dk_vod_end_read_handler(uint32_t, uint64_t) { return 0; }
int dk_vod_get_buffer_percent_handler(uint32_t, int32_t*) { return 0; }
int dk_vod_get_download_position_handler(uint32_t, uint64_t*) { return 0; }
int dk_vod_get_bitrate_handler(uint32_t, int32_t*) { return 0; }
int dk_vod_is_download_finished_handler(uint32_t, int32_t*) { return 0; }
int dk_vod_report_handler(uint32_t, const int32_t*) { return 0; }
int dk_vod_set_buffer_time_handler(int32_t) { return 0; }
int dk_vod_set_cache_size_handler(uint32_t) { return 0; }
uint32_t dk_vod_active_count() { return 0; }
int dk_vod_get_buffered(DK_TASK*, zs_range, zs_list*) { return DK_VOD_ERR_NOT_CACHED; }
void dk_vod_take_records(DK_TASK*, zs_list*, zs_list*) {}
void dk_vod_on_block_failed(DK_TASK*, zs_range) {}

TEST(TaskManagerVod, PendingReadLeavesTheCallLockFree) {
    ASSERT_EQ(0, dk_init(nullptr));
    const char url[] = "http://127.0.0.1:1/file.bin";
    const std::string name = "play_read.bin";
    uint32_t id = 0;
    ASSERT_EQ(0, dk_create_new_task_by_url(url, sizeof url - 1, nullptr, 0, nullptr, 0, "/tmp", 4, name.c_str(),
                                           static_cast<uint32_t>(name.size()), &id));
    std::atomic<int> read_result{1};
    char buffer[64];
    std::thread reader([&] { read_result = dk_vod_read_file(id, 0, sizeof buffer, buffer, 0); });
    while (g_reads_taken.load() == 0) zs_sleep(1);
    // The read waits with no time limit; other calls still get through.
    EXPECT_EQ(0, dk_set_max_tasks(6));
    EXPECT_EQ(0, dk_start_task(id));
    EXPECT_EQ(1, read_result.load());
    EXPECT_EQ(0, dk_vod_stop_task(id, 0));
    reader.join();
    EXPECT_EQ(DK_VOD_ERR_SUPERSEDED, read_result.load());
    EXPECT_EQ(0, dk_uninit());
}
