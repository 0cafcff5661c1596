#include "kernel/task/dk_task_manager.h"

#include <dirent.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel/dk_interface.h"
#include "kernel/dk_modules.h"
#include "platform/zs_inet.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"

namespace {

std::vector<std::string> g_log;

#define RECORDER(module)                                   \
    int start_##module() {                                 \
        g_log.push_back("start " #module);                 \
        return 0;                                          \
    }                                                      \
    int stop_##module() {                                  \
        g_log.push_back("stop " #module);                  \
        return 0;                                          \
    }
RECORDER(dispatcher)
RECORDER(socket_proxy)
RECORDER(p2p)
RECORDER(reporter)
RECORDER(vod)
#undef RECORDER

int fail_start() {
    g_log.push_back("fail");
    return 9001;
}

int count_threads() {
    DIR* d = opendir("/proc/self/task");
    int n = 0;
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

// The thread count once it equals want, or after a few seconds of waiting
// (threads that were told to end may still be leaving).
int settled_thread_count(int want) {
    int n = count_threads();
    for (int i = 0; i < 500 && n != want; ++i) {
        usleep(10000);
        n = count_threads();
    }
    return n;
}

// Puts recording hooks on five modules and restores the table afterwards.
class ModuleOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        hook("dispatcher", start_dispatcher, stop_dispatcher);
        hook("socket_proxy", start_socket_proxy, stop_socket_proxy);
        hook("p2p", start_p2p, stop_p2p);
        hook("reporter", start_reporter, stop_reporter);
        hook("vod", start_vod, stop_vod);
    }
    void TearDown() override {
        for (auto& [module, saved] : saved_) *module = saved;
    }
    void hook(const char* name, int (*start)(), int (*stop)()) {
        dk_module* module = dk_modules_find(name);
        ASSERT_NE(nullptr, module) << name;
        saved_.emplace_back(module, *module);
        module->start = start;
        module->stop = stop;
    }
    std::vector<std::pair<dk_module*, dk_module>> saved_;
};

}  // namespace

TEST_F(ModuleOrderTest, StartsInOrderAndStopsInReverse) {
    ASSERT_EQ(0, dk_init(nullptr));
    ASSERT_EQ(0, dk_uninit());
    const std::vector<std::string> expected = {"start dispatcher", "start socket_proxy", "start p2p",
                                               "start reporter",   "start vod",          "stop vod",
                                               "stop reporter",    "stop p2p",           "stop socket_proxy",
                                               "stop dispatcher"};
    EXPECT_EQ(expected, g_log);
}

TEST_F(ModuleOrderTest, FailingStartUndoesTheStartedModulesInReverse) {
    // A first round brings up what lives for the whole process (a sanitizer's
    // own background thread, say) before the baseline is taken.
    ASSERT_EQ(0, dk_init(nullptr));
    ASSERT_EQ(0, dk_uninit());
    g_log.clear();
    const int threads = count_threads();
    struct failure {
        const char* module;
        std::vector<std::string> log;
    };
    const failure cases[] = {
        {"http_client",
         {"start dispatcher", "start socket_proxy", "start p2p", "start reporter", "fail", "stop reporter",
          "stop p2p", "stop socket_proxy", "stop dispatcher"}},
        {"http_encap",
         {"start dispatcher", "start socket_proxy", "start p2p", "start reporter", "start vod", "fail", "stop vod",
          "stop reporter", "stop p2p", "stop socket_proxy", "stop dispatcher"}},
        {"data_manager", {"start dispatcher", "fail", "stop dispatcher"}},
    };
    for (const failure& f : cases) {
        SCOPED_TRACE(f.module);
        g_log.clear();
        dk_module* module = dk_modules_find(f.module);
        dk_module saved = *module;
        module->start = fail_start;
        EXPECT_EQ(9001, dk_init(nullptr));
        *module = saved;
        EXPECT_EQ(f.log, g_log);
        EXPECT_EQ(0, dk_is_running());
        EXPECT_EQ(threads, settled_thread_count(threads));
        EXPECT_EQ(-1, dk_start_task(1));
    }
    g_log.clear();
    ASSERT_EQ(0, dk_init(nullptr));  // a later start clears the failure
    EXPECT_EQ(0, dk_set_max_tasks(3));
    EXPECT_EQ(0, dk_uninit());
}

TEST_F(ModuleOrderTest, OptionalModuleFailureIsUndoneWithoutFailingTheStart) {
    dk_module* slabs = dk_modules_find("reserved_slabs");
    dk_module saved = *slabs;
    slabs->start = fail_start;
    slabs->stop = stop_p2p;  // records its undo as "stop p2p"
    EXPECT_EQ(0, dk_init(nullptr));
    *slabs = saved;
    EXPECT_EQ(0, dk_uninit());
    const std::vector<std::string> expected = {"start dispatcher", "start socket_proxy", "start p2p", "start reporter",
                                               "start vod",        "fail",               "stop p2p",  "stop vod",
                                               "stop reporter",    "stop p2p",           "stop socket_proxy",
                                               "stop dispatcher"};
    EXPECT_EQ(expected, g_log);
}

namespace {

const char kUrl[] = "http://127.0.0.1:1/file.bin";

int create_task(int n, uint32_t* id) {
    std::string name = "limit" + std::to_string(n) + ".bin";
    return dk_create_new_task_by_url(kUrl, sizeof kUrl - 1, nullptr, 0, nullptr, 0, "/tmp", 4, name.c_str(),
                                     static_cast<uint32_t>(name.size()), id);
}

class TaskManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, dk_init(nullptr)); }
    void TearDown() override { EXPECT_EQ(0, dk_uninit()); }
};

}  // namespace

TEST_F(TaskManagerTest, TaskLimits) {
    uint32_t id = 0;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(0, create_task(i, &id));
    EXPECT_EQ(DK_ERR_TOO_MANY_TASKS, create_task(5, &id));  // default maximum 5
    ASSERT_EQ(0, dk_set_max_tasks(16));
    for (int i = 5; i < 16; ++i) ASSERT_EQ(0, create_task(i, &id));
    EXPECT_EQ(DK_ERR_TOO_MANY_TASKS, create_task(16, &id));
    for (uint32_t started = 1; started <= 16; ++started) ASSERT_EQ(0, dk_start_task(started));
    DK_TASK_RUNNING_STATUS status;
    EXPECT_EQ(0, dk_get_task_running_status(16, &status));  // every task has a row
    EXPECT_EQ(16u, status.task_id);
}

TEST(TaskManagerSettings, MaximumFromSettingsIsCutTo16) {
    ASSERT_EQ(0, zs_settings_init());
    ASSERT_EQ(0, zs_settings_set_int("system.max_tasks", 40));
    ASSERT_EQ(0, dk_init(nullptr));
    uint32_t id = 0;
    for (int i = 0; i < 16; ++i) ASSERT_EQ(0, create_task(i, &id));
    EXPECT_EQ(DK_ERR_TOO_MANY_TASKS, create_task(16, &id));
    EXPECT_EQ(0, dk_uninit());
}

TEST_F(TaskManagerTest, HostTableKeepsAtMost32Addresses) {
    for (int i = 1; i <= 33; ++i) {
        std::string ip = "10.0.0." + std::to_string(i);
        ASSERT_EQ(0, dk_add_host_ip("files.example", ip.c_str()));
    }
    EXPECT_EQ(1u, dk_host_ip_table_size());
    std::set<uint32_t> picked;
    for (int i = 0; i < 2000; ++i) {
        uint32_t ip = 0;
        ASSERT_EQ(0, dk_host_ip_table_pick("files.example", &ip));
        picked.insert(ip);
    }
    EXPECT_LE(picked.size(), 32u);
    EXPECT_EQ(1u, picked.count(zs_inet_addr("10.0.0.1")));
    EXPECT_EQ(0u, picked.count(zs_inet_addr("10.0.0.33")));  // the 33rd was dropped
    EXPECT_NE(0, dk_add_host_ip(std::string(128, 'h').c_str(), "10.0.0.1"));
    EXPECT_EQ(-1, dk_add_host_ip(nullptr, "10.0.0.1"));
    EXPECT_EQ(0, dk_clear_host_ips());
    uint32_t ip = 0;
    EXPECT_EQ(-1, dk_host_ip_table_pick("files.example", &ip));
}

TEST(TaskManagerSpeed, LimitAndBlockSize) {
    struct row {
        int32_t download, upload;
        int32_t limit, upload_limit;
        uint32_t block;
    };
    const row rows[] = {
        {15, -1, 15360, -1, 8192},
        {16, -1, 16384, -1, 8192},
        {100, -1, 102400, -1, 49152},
        {-1, 20, -1, 20480, 262144},
        {1024, 64, 1048576, 65536, 524288},
    };
    for (const row& r : rows) {
        dk_task_manager_set_speed_limit(r.download, r.upload);
        EXPECT_EQ(r.limit, dk_task_manager_get_download_limit()) << r.download;
        EXPECT_EQ(r.upload_limit, dk_task_manager_get_upload_limit()) << r.upload;
        EXPECT_EQ(r.block, dk_task_manager_get_limit_block_size()) << r.download;
    }
    dk_task_manager_set_speed_limit(-1, -1);
}

// The play side of a task that has no file size yet: nothing to read.
TEST_F(TaskManagerTest, VodCallsBeforeTheFileSizeIsKnown) {
    uint32_t id = 0;
    ASSERT_EQ(0, create_task(0, &id));
    char buffer[16];
    EXPECT_EQ(18532, dk_vod_read_file(id, 0, sizeof buffer, buffer, 10));
    int32_t finished = 7;
    EXPECT_EQ(18537, dk_vod_is_download_finished(id, &finished));
    EXPECT_EQ(0, finished);
    EXPECT_EQ(0, dk_vod_set_buffer_time(20));
}
