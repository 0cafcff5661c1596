#include "kernel/dk_interface.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel/dk_upper_layer.h"
#include "kernel/sources/dk_server_resource.h"
#include "kernel/task/dk_task_manager.h"
#include "platform/zs_memory.h"
#include "platform/zs_platform.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"
#include "support/kernel_loop.h"
#include "support/kernel_task.h"
#include "support/test_servers.h"

namespace {

int count_entries(const char* dir) {
    DIR* d = opendir(dir);
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') ++n;
    }
    closedir(d);
    return n - 1;  // the listing's own descriptor or nothing; compared only with itself
}

// Where the arena carves its next large block: a leaked block moves it.
uintptr_t arena_carve_mark() {
    void* block = nullptr;
    zs_malloc(4000, &block);
    zs_free(block);
    return reinterpret_cast<uintptr_t>(block);
}

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, dk_init(nullptr)); }
    void TearDown() override { EXPECT_EQ(0, dk_uninit()); }
};

const char kUrl[] = "http://127.0.0.1:1/file.bin";

// Where the started tasks put their files: one fresh directory for this process.
const std::string& task_dir() {
    static const struct Dir {
        std::string path = test_support::make_temp_dir("kernel_interface");
        ~Dir() { test_support::remove_tree(path); }
    } dir;
    return dir.path;
}

int create_url_task(const char* name, uint32_t* id) { return test_support::create_task(kUrl, task_dir(), name, false, id); }

}  // namespace

TEST(KernelLifecycle, CallsBeforeInitAnswerMinusOne) {
    uint32_t id = 0;
    EXPECT_EQ(-1, dk_start_task(1));
    EXPECT_EQ(-1, dk_set_max_tasks(3));
    EXPECT_EQ(-1, create_url_task("a.bin", &id));
    EXPECT_EQ(-1, dk_stop_task(1));
    EXPECT_EQ(-1, dk_uninit());
    EXPECT_EQ(0, dk_is_running());
    EXPECT_EQ(0, dk_get_error_state());
    EXPECT_EQ(ZS_ERR_NOT_SUPPORTED, dk_create_new_bt_task());
    EXPECT_STREQ("1.9.1.7", dk_get_version());
}

TEST(KernelLifecycle, SecondInitAnswersAlreadyRunning) {
    ASSERT_EQ(0, dk_init(nullptr));
    EXPECT_EQ(1, dk_is_running());
    EXPECT_EQ(ZS_ERR_ALREADY_RUNNING, dk_init(nullptr));
    EXPECT_EQ(1, dk_is_running());
    EXPECT_EQ(0, dk_uninit());
    EXPECT_EQ(0, dk_is_running());
    ASSERT_EQ(0, dk_init(nullptr));
    EXPECT_EQ(0, dk_set_max_tasks(3));
    EXPECT_EQ(0, dk_uninit());
}

// Fifty start-stop rounds leave no thread and no descriptor behind, and, with
// the platform started beforehand, no arena block either.
TEST(KernelLifecycle, FiftyRoundsLeaveNothingBehind) {
    for (int prior : {0, 1}) {
        SCOPED_TRACE(prior ? "platform started first" : "dk_init starts the platform");
        if (prior) {
            ASSERT_EQ(0, zs_platform_init("log.conf"));
        }
        ASSERT_EQ(0, dk_init(nullptr));  // a first round warms the pools up
        uint32_t id = 0;
        ASSERT_EQ(0, create_url_task("round.bin", &id));
        ASSERT_EQ(0, dk_uninit());
        int threads = count_entries("/proc/self/task");
        int fds = count_entries("/proc/self/fd");
        uintptr_t mark = prior ? arena_carve_mark() : 0;
        for (int round = 0; round < 50; ++round) {
            ASSERT_EQ(0, dk_init(nullptr)) << round;
            ASSERT_EQ(0, create_url_task("round.bin", &id));
            ASSERT_EQ(0, dk_start_task(id));
            ASSERT_EQ(0, dk_uninit()) << round;
            EXPECT_EQ(prior, zs_platform_is_init());
        }
        // A joined thread can still be listed for a moment while the kernel
        // finishes its exit.
        EXPECT_TRUE(test_support::wait_until([&] { return count_entries("/proc/self/task") == threads; }))
            << count_entries("/proc/self/task") << " threads, " << threads << " before";
        EXPECT_EQ(fds, count_entries("/proc/self/fd"));
        if (prior) {
            EXPECT_EQ(mark, arena_carve_mark());
            EXPECT_EQ(0, zs_platform_uninit());
        }
    }
}

TEST(KernelLifecycle, ProxyInfoGoesToTheSettings) {
    DK_PROXY_INFO proxy = {};
    std::strcpy(proxy.host, "proxy.local");
    proxy.port = 3128;
    proxy.type = 2;
    ASSERT_EQ(0, dk_init(&proxy));
    char host[256] = "";
    int port = 0;
    EXPECT_EQ(0, zs_settings_get_str("proxy.host", host));
    EXPECT_STREQ("proxy.local", host);
    EXPECT_EQ(0, zs_settings_get_int("proxy.port", &port));
    EXPECT_EQ(3128, port);
    EXPECT_EQ(0, dk_uninit());
}

// Every argument check with its code; none of these reaches a task.
TEST_F(KernelTest, ArgumentChecks) {
    uint32_t id = 0;
    uint8_t cid[20] = {1};
    uint32_t len = 8;
    char buffer[8];
    DK_TASK_RUNNING_STATUS status;
    std::string url_1024(1024, 'a');
    std::string dir_512 = "/tmp/" + std::string(507, 'd');
    std::string name_504(504, 'n');
    DK_HTTP_TRANSFER_PARAM no_callback = {};
    no_callback.url = kUrl;
    no_callback.url_len = sizeof kUrl - 1;
    auto by_url = [&](const char* url, uint32_t url_len, uint32_t ref_len, const char* dir, uint32_t dir_len,
                      const char* name, uint32_t name_len, uint32_t* out) {
        return dk_create_new_task_by_url(url, url_len, "", ref_len, nullptr, 0, dir, dir_len, name, name_len, out);
    };
    struct check {
        const char* what;
        std::function<int()> call;
        int code;
    };
    const check cases[] = {
        {"url null", [&] { return by_url(nullptr, 5, 0, "/tmp", 4, "", 0, &id); }, DK_ERR_BAD_URL},
        {"url length 0", [&] { return by_url(kUrl, 0, 0, "/tmp", 4, "", 0, &id); }, DK_ERR_BAD_URL},
        {"url length 1024", [&] { return by_url(url_1024.c_str(), 1024, 0, "/tmp", 4, "", 0, &id); }, DK_ERR_BAD_URL},
        {"url empty", [&] { return by_url("", 3, 0, "/tmp", 4, "", 0, &id); }, DK_ERR_BAD_URL},
        {"ref length 1024", [&] { return by_url(kUrl, 10, 1024, "/tmp", 4, "", 0, &id); }, DK_ERR_BAD_PARAM},
        {"dir null", [&] { return by_url(kUrl, 10, 0, nullptr, 4, "", 0, &id); }, DK_ERR_BAD_DIRECTORY},
        {"dir length 512", [&] { return by_url(kUrl, 10, 0, dir_512.c_str(), 512, "", 0, &id); }, DK_ERR_BAD_DIRECTORY},
        {"dir empty", [&] { return by_url(kUrl, 10, 0, "", 4, "", 0, &id); }, DK_ERR_BAD_DIRECTORY},
        {"name length 504", [&] { return by_url(kUrl, 10, 0, "/tmp", 4, name_504.c_str(), 504, &id); }, DK_ERR_BAD_FILE_NAME},
        {"name length differs", [&] { return by_url(kUrl, 10, 0, "/tmp", 4, "abc", 2, &id); }, DK_ERR_BAD_FILE_NAME},
        {"out null", [&] { return by_url(kUrl, 10, 0, "/tmp", 4, "", 0, nullptr); }, DK_ERR_BAD_PARAM},
        {"continue without name", [&] {
             return dk_create_continue_task_by_url(kUrl, 10, nullptr, 0, nullptr, 0, "/tmp", 4, "", 0, &id);
         }, DK_ERR_BAD_FILE_NAME},
        {"cid null", [&] { return dk_create_new_task_by_cid(nullptr, 1, "a", 1, "/tmp", 4, &id); }, DK_ERR_NO_CID},
        {"cid dir empty", [&] { return dk_create_new_task_by_cid(cid, 1, "a", 1, "", 1, &id); }, DK_ERR_BAD_DIRECTORY},
        {"cid name null", [&] { return dk_create_new_task_by_cid(cid, 1, nullptr, 1, "/tmp", 4, &id); }, DK_ERR_BAD_FILE_NAME},
        {"cid name 504", [&] {
             return dk_create_continue_task_by_cid(cid, name_504.c_str(), 504, "/tmp", 4, &id);
         }, DK_ERR_BAD_FILE_NAME},
        {"cid out null", [&] { return dk_create_new_task_by_cid(cid, 1, "a", 1, "/tmp", 4, nullptr); }, DK_ERR_BAD_PARAM},
        {"gcid null", [&] { return dk_create_new_task_by_gcid(cid, 1, nullptr, "a", 1, "/tmp", 4, &id); }, DK_ERR_BAD_PARAM},
        {"gcid size 0", [&] { return dk_create_new_task_by_gcid(cid, 0, cid, "a", 1, "/tmp", 4, &id); }, DK_ERR_BAD_PARAM},
        {"start id 0", [] { return dk_start_task(0); }, DK_ERR_NO_SUCH_TASK},
        {"stop id 0", [] { return dk_stop_task(0); }, DK_ERR_NO_SUCH_TASK},
        {"delete id 0", [] { return dk_delete_task(0); }, DK_ERR_NO_SUCH_TASK},
        {"no disk id 0", [] { return dk_set_task_no_disk(0); }, DK_ERR_NO_SUCH_TASK},
        {"status id 0", [&] { return dk_get_task_running_status(0, &status); }, DK_ERR_NO_SUCH_TASK},
        {"status out null", [] { return dk_get_task_running_status(1, nullptr); }, DK_ERR_BAD_PARAM},
        {"status unknown id", [&] { return dk_get_task_running_status(77, &status); }, DK_ERR_NO_SUCH_TASK},
        {"file name buffer null", [&] { return dk_get_task_file_name(1, nullptr, &len); }, DK_ERR_BAD_PARAM},
        {"file name length null", [&] { return dk_get_task_file_name(1, buffer, nullptr); }, DK_ERR_BAD_PARAM},
        {"cid out null", [] { return dk_get_task_cid(1, nullptr); }, DK_ERR_BAD_PARAM},
        {"resource null", [] { return dk_add_task_resource(1, nullptr); }, DK_ERR_BAD_PARAM},
        {"max tasks 0", [] { return dk_set_max_tasks(0); }, DK_ERR_BAD_PARAM},
        {"max tasks 17", [] { return dk_set_max_tasks(17); }, DK_ERR_BAD_PARAM},
        {"max tasks 16", [] { return dk_set_max_tasks(16); }, 0},
        {"speed 0", [] { return dk_set_limit_speed(0, -1); }, DK_ERR_BAD_PARAM},
        {"connections 2001", [] { return dk_set_max_task_connection(2001); }, DK_ERR_BAD_PARAM},
        {"connections 2000", [] { return dk_set_max_task_connection(2000); }, 0},
        {"vod read id 0", [&] { return dk_vod_read_file(0, 0, 1, buffer, 0); }, DK_ERR_NO_SUCH_TASK},
        {"vod read length 0", [&] { return dk_vod_read_file(1, 0, 0, buffer, 0); }, DK_ERR_BAD_PARAM},
        {"vod read buffer null", [] { return dk_vod_read_file(1, 0, 1, nullptr, 0); }, DK_ERR_BAD_PARAM},
        {"vod percent out null", [] { return dk_vod_get_buffer_percent(1, nullptr); }, DK_ERR_BAD_PARAM},
        {"vod report null", [] { return dk_vod_report(1, nullptr); }, DK_ERR_BAD_PARAM},
        {"stat ui text null", [] { return dk_set_stat_ui_info(nullptr, 1, 1); }, DK_ERR_BAD_PARAM},
        {"http without callback", [&] { return dk_http_get(&no_callback, &id); }, DK_ERR_BAD_PARAM},
        {"http cancel 0", [] { return dk_http_cancel(0); }, DK_ERR_BAD_PARAM},
        {"delete files no dir", [] { return dk_delete_task_files("/nonexistent-dir-kcore", "a"); }, DK_ERR_BAD_PARAM},
        {"delete files bad name", [] { return dk_delete_task_files("/tmp", "a/b"); }, DK_ERR_BAD_PARAM},
    };
    for (const check& c : cases) EXPECT_EQ(c.code, c.call()) << c.what;
}

TEST_F(KernelTest, UrlLengthLimitsPassAtTheirEdge) {
    std::string url = "http://127.0.0.1:1/" + std::string(1023 - 19, 'u');
    ASSERT_EQ(1023u, url.size());
    uint32_t id = 0;
    EXPECT_EQ(0, test_support::create_task(url, task_dir(), "edge.bin", false, &id));
    EXPECT_NE(0u, id);
}

TEST_F(KernelTest, TaskRoadAndStatusRow) {
    uint32_t id = 0;
    ASSERT_EQ(0, create_url_task("road.bin", &id));
    DK_TASK_RUNNING_STATUS status;
    EXPECT_EQ(DK_ERR_NO_SUCH_TASK, dk_get_task_running_status(id, &status));  // no row before the first start
    char name[16];
    uint32_t len = sizeof name;
    EXPECT_EQ(DK_ERR_NOT_STARTED, dk_get_task_file_name(id, name, &len));
    EXPECT_EQ(DK_ERR_NOT_STARTED, dk_stop_task(id));
    ASSERT_EQ(0, dk_start_task(id));
    EXPECT_EQ(DK_ERR_ALREADY_STARTED, dk_start_task(id));
    ASSERT_EQ(0, dk_get_task_running_status(id, &status));
    EXPECT_EQ(id, status.task_id);
    EXPECT_EQ(1u, status.state);
    EXPECT_STREQ("running", dk_task_state_text(status.state));
    EXPECT_LE(std::llabs(int64_t(status.start_time) - int64_t(time(nullptr))), 5);  // a date
    EXPECT_EQ(DK_ERR_NOT_DELETABLE, dk_delete_task(id));
    len = 8;  // exactly the name's length
    EXPECT_EQ(DK_ERR_BUFFER_TOO_SMALL, dk_get_task_file_name(id, name, &len));
    EXPECT_EQ(9u, len);
    EXPECT_EQ(0, dk_get_task_file_name(id, name, &len));
    EXPECT_STREQ("road.bin", name);
    EXPECT_EQ(0, dk_stop_task(id));
    EXPECT_EQ(DK_ERR_NOT_STARTED, dk_stop_task(id));
    EXPECT_EQ(DK_ERR_TASK_DELETED, dk_delete_task(id));
    EXPECT_EQ(DK_ERR_NO_SUCH_TASK, dk_get_task_running_status(id, &status));
    EXPECT_EQ(DK_ERR_NO_TASK, dk_delete_task(id));
}

TEST_F(KernelTest, ResultTextNamesTheKernelsCodes) {
    uint32_t id = 0;
    ASSERT_EQ(0, create_url_task("named.bin", &id));
    EXPECT_STREQ("DK_ERR_NOT_STARTED", zs_result_text(dk_stop_task(id)));
    EXPECT_STREQ("DK_ERR_TASK_DELETED", zs_result_text(dk_delete_task(id)));
    EXPECT_STREQ("DK_ERR_HTTP_BAD_REDIRECT", zs_result_text(DK_ERR_HTTP_BAD_REDIRECT));  // a module's code
    EXPECT_STREQ("ZS_ERR_ALREADY_RUNNING", zs_result_text(dk_init(nullptr)));
    EXPECT_STREQ("unknown", zs_result_text(4098));  // inside the kernel's range, but no code
}

TEST(KernelTaskState, EveryStateHasANameOfItsOwn) {
    std::set<std::string> names;
    for (uint32_t state = DK_TASK_CREATED; state <= DK_TASK_STOPPED; ++state) {
        const char* text = dk_task_state_text(state);
        ASSERT_NE(nullptr, text);
        EXPECT_STRNE("unknown", text) << state;
        EXPECT_NE('\0', text[0]) << state;
        names.insert(text);
    }
    EXPECT_EQ(static_cast<size_t>(DK_TASK_STOPPED - DK_TASK_CREATED + 1), names.size());
    EXPECT_STREQ("unknown", dk_task_state_text(DK_TASK_STOPPED + 1));
    EXPECT_STREQ("unknown", dk_task_state_text(UINT32_MAX));
}

TEST_F(KernelTest, UninitStopsAndDeletesEveryTask) {
    uint32_t ids[3];
    for (uint32_t& id : ids) ASSERT_EQ(0, create_url_task(("left" + std::to_string(&id - ids) + ".bin").c_str(), &id));
    ASSERT_EQ(0, dk_start_task(ids[1]));
    uint32_t all[2];
    uint32_t count = 2;
    EXPECT_EQ(DK_ERR_ARRAY_TOO_SMALL, dk_get_task_ids(all, &count));
    EXPECT_EQ(3u, count);
    EXPECT_EQ(0u, all[0]);
    ASSERT_EQ(0, dk_uninit());
    ASSERT_EQ(0, dk_init(nullptr));
    count = 2;
    EXPECT_EQ(DK_ERR_NO_TASK, dk_get_task_ids(all, &count));
}

// Eight threads drive their own tasks at once; every call is answered and
// the ids given out are all different.
TEST_F(KernelTest, EightThreadsCallAtOnce) {
    ASSERT_EQ(0, dk_set_max_tasks(16));
    std::atomic<int> failures{0};
    std::vector<std::vector<uint32_t>> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures, &seen] {
            for (int round = 0; round < 25; ++round) {
                uint32_t id = 0;
                std::string name = "t" + std::to_string(t) + ".bin";
                if (create_url_task(name.c_str(), &id) != 0) { ++failures; continue; }
                seen[t].push_back(id);
                DK_TASK_RUNNING_STATUS status;
                if (dk_start_task(id) != 0) ++failures;
                int read = dk_get_task_running_status(id, &status);
                if (read != 0 && read != DK_ERR_NO_SUCH_TASK) ++failures;
                if (dk_set_max_task_connection(100) != 0) ++failures;
                if (dk_stop_task(id) != 0) ++failures;
                if (dk_delete_task(id) != DK_ERR_TASK_DELETED) ++failures;
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(0, failures.load());
    std::vector<uint32_t> all;
    for (auto& ids : seen) all.insert(all.end(), ids.begin(), ids.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(200u, all.size());
    EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end()));
}

TEST(KernelHttpField, AnswersIntoTheCallersBuffer) {
    DK_HTTP_RESPONSE_INFO info = {};
    info.status = 206;
    std::strcpy(info.last_modified, "Sat, 01 Jan 2000 00:00:00 GMT");
    info.content_length = 5000000000ull;
    char a[32];
    char b[32];
    EXPECT_EQ(a, dk_http_get_response_field(&info, 0, a, sizeof a));
    EXPECT_EQ(b, dk_http_get_response_field(&info, 4, b, sizeof b));
    EXPECT_STREQ("206", a);  // the second answer did not overwrite the first
    EXPECT_STREQ("5000000000", b);
    EXPECT_STREQ("Sat, 01 Jan 2000 00:00:00 GMT", dk_http_get_response_field(&info, 1, a, sizeof a));
    EXPECT_EQ(nullptr, dk_http_get_response_field(&info, 3, a, sizeof a));  // empty
    EXPECT_EQ(nullptr, dk_http_get_response_field(&info, 5, a, sizeof a));
    EXPECT_EQ(nullptr, dk_http_get_response_field(&info, 1, a, 8));  // does not fit
}

TEST(KernelDeleteFiles, DeletesDataFileAndBlockMap) {
    char dir[] = "/tmp/kcore_delXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    std::string base = std::string(dir) + "/movie.flv";
    for (const char* suffix : {".rw", ".rw.cfg"}) {
        FILE* f = fopen((base + suffix).c_str(), "w");
        ASSERT_NE(nullptr, f);
        fclose(f);
    }
    EXPECT_EQ(0, dk_delete_task_files(dir, "movie.flv"));
    EXPECT_EQ(0, dk_delete_task_files(dir, "nothing-here.flv"));
    test_support::wait_until([&] {
        return access((base + ".rw").c_str(), F_OK) != 0 && access((base + ".rw.cfg").c_str(), F_OK) != 0;
    });
    EXPECT_NE(0, access((base + ".rw").c_str(), F_OK));
    EXPECT_NE(0, access((base + ".rw.cfg").c_str(), F_OK));
    rmdir(dir);
}
