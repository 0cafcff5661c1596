// The cloud client against a loopback stand-in of the service
// (fixtures/fake_cloud.py): the stand-in answers 400 to any command whose
// inflated text or session cookie differs from the text it writes itself, so
// every successful reply also checks the command bytes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "manager/dxe_interface.h"
#include "manager/em_cloud.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

namespace {

using test_support::wait_until;

const char* const kSession =
    "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS";

// What the callbacks received.
struct Seen {
    std::mutex mutex;
    int calls = 0;
    int32_t result = 1;
    uint32_t id = 0;
    std::vector<DXE_FARCEL_TASK_INFO> tasks;
    std::vector<DXE_FARCEL_FILE_INFO> files;
    std::vector<int32_t> shot_results;
    DXE_FARCEL_PLAY_URL_INFO play = {};
    std::vector<DXE_FARCEL_PLAY_FILE> segments;
    int count() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};
Seen* g_seen = nullptr;

int on_tasks(const void* reply) {
    const auto* r = static_cast<const DXE_FARCEL_TASK_LIST*>(reply);
    std::lock_guard<std::mutex> lock(g_seen->mutex);
    g_seen->result = r->_result;
    g_seen->id = r->_request_id;
    g_seen->tasks.assign(r->_task_array, r->_task_array + r->_task_num);
    ++g_seen->calls;
    return 0;
}

int on_files(const void* reply) {
    const auto* r = static_cast<const DXE_FARCEL_FILE_LIST*>(reply);
    std::lock_guard<std::mutex> lock(g_seen->mutex);
    g_seen->result = r->_result;
    g_seen->id = r->_request_id;
    g_seen->files.assign(r->_file_array, r->_file_array + r->_file_num);
    ++g_seen->calls;
    return 0;
}

int on_shot(const void* reply) {
    const auto* r = static_cast<const DXE_FARCEL_SCREENSHOT_RESULT*>(reply);
    std::lock_guard<std::mutex> lock(g_seen->mutex);
    g_seen->shot_results.assign(r->results, r->results + r->count);
    ++g_seen->calls;
    return 0;
}

int on_play(const void* reply) {
    const auto* r = static_cast<const DXE_FARCEL_PLAY_URL_INFO*>(reply);
    std::lock_guard<std::mutex> lock(g_seen->mutex);
    g_seen->play = *r;
    g_seen->result = r->_result;
    g_seen->segments.assign(r->_play_file_array, r->_play_file_array + r->_play_file_num);
    ++g_seen->calls;
    return 0;
}

class Cloud : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen = &seen_;
        dir_ = test_support::make_temp_dir("cloud");
        ASSERT_FALSE(dir_.empty());
        std::string port_file = dir_ + "/port";
        server_ = fork();
        if (server_ == 0) {
            std::string script = std::string(VOD_TEST_DATA_DIR) + "/fake_cloud.py";
            execlp("python3", "python3", script.c_str(), port_file.c_str(), dir_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(server_, 0);
        ASSERT_TRUE(wait_until([&] { return !test_support::read_file(port_file).empty(); }));
        std::string cfg = "ptl_setting.tcp_port=0\nptl_setting.udp_port=0\n"
                          "farcel_setting.server_host=127.0.0.1\nfarcel_setting.server_port=" +
                          test_support::read_file(port_file) + "\nfarcel_setting.redirect_url=http://redirect.test/\n";
        ASSERT_TRUE(test_support::write_file(dir_ + "/dxe.cfg", cfg));
        ASSERT_EQ(dxe_init(dir_.c_str(), static_cast<uint32_t>(dir_.size())), 0);
        ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0);
        ASSERT_TRUE(wait_until([] { return dxe_add_host_ip("host.test", "127.0.0.1") == 0; }));
        ASSERT_EQ(0, dxe_farcel_set_user(1234567890123ull, "42", "a&b<\"x'>", 3, kSession));
    }
    void TearDown() override {
        dxe_uninit();
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
        test_support::remove_tree(dir_);
    }
    void mode(const std::string& text) { ASSERT_TRUE(test_support::write_file(dir_ + "/mode", text)); }
    std::string mismatch() { return test_support::read_file(dir_ + "/mismatch.txt"); }
    // Sends the task list and waits for its callback; the result.
    int32_t task_list() {
        int before = seen_.count();
        DXE_FARCEL_LIST_REQ req = {1, 2, 0, 1500, nullptr, on_tasks};
        uint32_t id = 0;
        EXPECT_EQ(0, dxe_farcel_query_task_list(&req, &id));
        EXPECT_TRUE(wait_until([&] { return seen_.count() > before; }));
        return seen_.result;
    }
    int32_t bt_list(uint32_t* id) {
        int before = seen_.count();
        DXE_FARCEL_BT_LIST_REQ req = {100, 1, 2, 0, 1500, nullptr, on_files};
        EXPECT_EQ(0, dxe_farcel_query_bt_file_list(&req, id));
        EXPECT_TRUE(wait_until([&] { return seen_.count() > before; }));
        return seen_.result;
    }
    Seen seen_;
    std::string dir_;
    pid_t server_ = -1;
};

TEST_F(Cloud, TaskListFillsTheCacheAndTheSpaceInformation) {
    uint64_t total = 0, available = 0;
    EXPECT_EQ(DXE_ERR_FARCEL_NO_SPACE_INFO, dxe_farcel_get_space_info(&total, &available));
    mode("tasks");
    ASSERT_EQ(0, task_list()) << mismatch();
    ASSERT_EQ(2u, seen_.tasks.size());
    const DXE_FARCEL_TASK_INFO& bt = seen_.tasks[0];
    EXPECT_EQ(100u, bt._task_id);
    EXPECT_EQ(3, bt._status);
    EXPECT_STREQ("bt set", bt._name);
    EXPECT_STREQ("txt", bt._file_type);
    EXPECT_EQ(1, bt._left_days);
    EXPECT_STREQ("http://files.test/movie.mkv?fid=9&x=1", bt._url);
    EXPECT_STREQ("Cookie: c=1", bt._cookie);
    const DXE_FARCEL_TASK_INFO& big = seen_.tasks[1];
    EXPECT_STREQ("", big._file_type);
    EXPECT_EQ(0, big._left_days);
    std::string name = big._name;
    EXPECT_LE(name.size(), 511u);
    EXPECT_EQ(".mkv", name.substr(name.size() - 4));

    EXPECT_EQ(0, dxe_farcel_get_space_info(&total, &available));
    EXPECT_EQ(1000u, total);
    EXPECT_EQ(400u, available);
    struct { int filter; uint32_t expect; } filters[] = {{0, 2}, {1, 0}, {2, 2}, {3, 0}, {9, 0}};
    for (auto& f : filters) {
        uint32_t count = 0;
        EXPECT_EQ(0, dxe_farcel_get_task_ids(f.filter, nullptr, &count));
        EXPECT_EQ(f.expect, count) << f.filter;
    }
    uint64_t ids[1] = {};
    uint32_t count = 1;
    EXPECT_EQ(0, dxe_farcel_get_task_ids(0, ids, &count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(100u, ids[0]);
    DXE_FARCEL_TASK_INFO info = {};
    EXPECT_EQ(0, dxe_farcel_get_task_info(200, &info));
    EXPECT_EQ(1, info._left_days);
    EXPECT_EQ(DXE_ERR_NO_SUCH_TASK, dxe_farcel_get_task_info(999, &info));

    EXPECT_EQ(0, dxe_farcel_logout());
    EXPECT_EQ(DXE_ERR_FARCEL_NO_SPACE_INFO, dxe_farcel_get_space_info(&total, &available));
    EXPECT_EQ(-1, dxe_farcel_get_task_ids(0, nullptr, &count));
    DXE_FARCEL_LIST_REQ req = {1, 2, 0, 1500, nullptr, on_tasks};
    EXPECT_EQ(-1, dxe_farcel_query_task_list(&req, nullptr));
}

// Bad replies fail with 107523 and leave the cached list as it was.
TEST_F(Cloud, BadRepliesFailAndKeepTheCache) {
    mode("tasks");
    ASSERT_EQ(0, task_list()) << mismatch();
    for (const char* bad : {"dup", "broken", "wrong_id", "garbage"}) {
        mode(bad);
        EXPECT_EQ(DXE_ERR_FARCEL_BAD_REPLY, task_list()) << bad << mismatch();
        EXPECT_TRUE(seen_.tasks.empty()) << bad;
        uint32_t count = 0;
        EXPECT_EQ(0, dxe_farcel_get_task_ids(0, nullptr, &count));
        EXPECT_EQ(2u, count) << bad;
    }
}

// While a task list is being fetched a second one is refused, and so are
// task ids while the cache is empty.
TEST_F(Cloud, OneTaskListAtATime) {
    mode("tasks_hold");
    DXE_FARCEL_LIST_REQ req = {1, 2, 0, 1500, nullptr, on_tasks};
    uint32_t id = 0;
    ASSERT_EQ(0, dxe_farcel_query_task_list(&req, &id));
    EXPECT_EQ(DXE_ERR_LOADING, dxe_farcel_query_task_list(&req, &id));
    uint32_t count = 0;
    EXPECT_EQ(DXE_ERR_LOADING, dxe_farcel_get_task_ids(0, nullptr, &count));
    ASSERT_TRUE(test_support::write_file(dir_ + "/release", ""));
    ASSERT_TRUE(wait_until([&] { return seen_.count() == 1; }));
    EXPECT_EQ(0, seen_.result) << mismatch();
    EXPECT_EQ(0, dxe_farcel_get_task_ids(0, nullptr, &count));
    EXPECT_EQ(2u, count);
}

// A new user lets go of the running request without calling back; a request
// still running at the engine's stop is freed with it.
TEST_F(Cloud, SetUserCancelsTheRunningRequest) {
    mode("tasks_hold");
    DXE_FARCEL_LIST_REQ req = {1, 2, 0, 1500, nullptr, on_tasks};
    uint32_t first = 0, second = 0;
    ASSERT_EQ(0, dxe_farcel_query_task_list(&req, &first));
    ASSERT_EQ(0, dxe_farcel_set_user(1234567890123ull, "42", "a&b<\"x'>", 3, kSession));
    ASSERT_EQ(0, dxe_farcel_query_task_list(&req, &second));
    ASSERT_TRUE(test_support::write_file(dir_ + "/release", ""));
    ASSERT_TRUE(wait_until([&] { return seen_.count() >= 1; }));
    EXPECT_EQ(second, seen_.id);
    EXPECT_EQ(0, seen_.result) << mismatch();
    ASSERT_EQ(0, unlink((dir_ + "/release").c_str()));
    ASSERT_EQ(0, dxe_farcel_query_task_list(&req, &first));
}

TEST_F(Cloud, BtFileListIsCachedWithItsTask) {
    mode("tasks");
    ASSERT_EQ(0, task_list()) << mismatch();
    mode("bt_noresult");
    uint32_t id = 0;
    EXPECT_EQ(DXE_ERR_FARCEL_BAD_REPLY, bt_list(&id)) << mismatch();
    mode("bt");
    ASSERT_EQ(0, bt_list(&id)) << mismatch();
    ASSERT_EQ(2u, seen_.files.size());
    EXPECT_EQ(300u, seen_.files[0]._file_id);  // ascending ids
    EXPECT_EQ(2, seen_.files[0]._status);      // download_status 5
    EXPECT_EQ(3, seen_.files[1]._status);      // download_status 2
    EXPECT_STREQ("mkv", seen_.files[0]._file_type);
    EXPECT_NE(EM_CLOUD_CACHED_ID, id);
    EXPECT_EQ(0, bt_list(&id));
    EXPECT_EQ(EM_CLOUD_CACHED_ID, id);
    EXPECT_EQ(EM_CLOUD_CACHED_ID, seen_.id);
    DXE_FARCEL_TASK_INFO info = {};
    ASSERT_EQ(0, dxe_farcel_get_task_info(301, &info));
    EXPECT_EQ(6, info._type);
    EXPECT_EQ(1, info._finished_file_num);
    EXPECT_EQ(1, info._left_days);
    DXE_FARCEL_BT_LIST_REQ unknown = {555, 1, 2, 0, 1500, nullptr, on_files};
    EXPECT_EQ(DXE_ERR_NO_SUCH_TASK, dxe_farcel_query_bt_file_list(&unknown, &id));
}

TEST_F(Cloud, ScreenshotsAreStoredUnderTheAskedGcid) {
    std::string shots = dir_ + "/shots";
    ASSERT_EQ(0, mkdir(shots.c_str(), 0755));
    uint8_t gcids[40];
    std::memset(gcids, 0xAB, 20);
    std::memset(gcids + 20, 0xCD, 20);
    std::string first(40, 'A'), second(40, 'C');
    for (size_t i = 0; i < 40; i += 2) first[i + 1] = 'B', second[i + 1] = 'D';
    mode("shot " + first + " " + second);
    DXE_FARCEL_SCREENSHOT_REQ req = {2, gcids, 0, shots.c_str(), 1, nullptr, on_shot};
    uint32_t id = 0;
    ASSERT_EQ(0, dxe_farcel_get_screenshot(&req, &id));
    ASSERT_TRUE(wait_until([&] { return seen_.count() == 1; }));
    EXPECT_EQ((std::vector<int32_t>{0, 0}), seen_.shot_results) << mismatch();
    EXPECT_EQ("JPEG-" + first, test_support::read_file(shots + "/" + first + ".jpg"));
    EXPECT_EQ("JPEG-" + second, test_support::read_file(shots + "/" + second + ".jpg"));

    req.overwrite = 0;
    EXPECT_EQ(DXE_ERR_FARCEL_ALL_PRESENT, dxe_farcel_get_screenshot(&req, &id));
    ASSERT_EQ(0, unlink((shots + "/" + second + ".jpg").c_str()));
    mode("shot " + second);
    ASSERT_EQ(0, dxe_farcel_get_screenshot(&req, &id));
    ASSERT_TRUE(wait_until([&] { return seen_.count() == 2; }));
    EXPECT_EQ((std::vector<int32_t>{0, 0}), seen_.shot_results) << mismatch();
    EXPECT_EQ("JPEG-" + second, test_support::read_file(shots + "/" + second + ".jpg"));

    // A picture named by anything but a gcid sent is not stored.
    req.overwrite = 1;
    req.count = 1;
    std::memcpy(gcids, gcids + 20, 20);
    mode("shot_foreign " + second);
    ASSERT_EQ(0, dxe_farcel_get_screenshot(&req, &id));
    ASSERT_TRUE(wait_until([&] { return seen_.count() == 3; }));
    EXPECT_EQ((std::vector<int32_t>{DXE_ERR_FARCEL_BAD_REPLY}), seen_.shot_results) << mismatch();
    EXPECT_EQ("", test_support::read_file(dir_ + "/../evil.jpg"));
    std::memset(gcids, 0xAB, 20);
    req.count = 2;

    // Two gcids sent where the reply lists one: every open result fails.
    req.overwrite = 1;
    mode("shot_short " + first + " " + second);
    ASSERT_EQ(0, dxe_farcel_get_screenshot(&req, &id));
    ASSERT_TRUE(wait_until([&] { return seen_.count() == 4; }));
    EXPECT_EQ((std::vector<int32_t>{DXE_ERR_FARCEL_COUNT_MISMATCH, DXE_ERR_FARCEL_COUNT_MISMATCH}),
              seen_.shot_results) << mismatch();
}

TEST_F(Cloud, PlayUrlReadsTheElementOfItsKind) {
    struct { int kind; const char* sent; const char* url; } cases[] = {
        {0, "1", "http://n/play_url"}, {4, "4", "http://n/mp4_url"}, {2, "2", "http://n/ts_url"}};
    for (auto& c : cases) {
        mode(std::string("play ") + c.sent);
        DXE_FARCEL_PLAY_URL_REQ req = {};
        req.device_width = 1024;
        req.device_height = 768;
        req.url_kind = c.kind;
        req.file_size = 123456789012ull;
        std::memset(req.cid, 0xCC, 20);
        std::memset(req.gcid, 0xBB, 20);
        req.callback = on_play;
        int before = seen_.count();
        uint32_t id = 0;
        ASSERT_EQ(0, dxe_farcel_query_play_url(&req, &id));
        ASSERT_TRUE(wait_until([&] { return seen_.count() > before; }));
        ASSERT_EQ(0, seen_.result) << c.kind << mismatch();
        EXPECT_STREQ(c.url, seen_.play._normal_url);
        EXPECT_EQ(0u, seen_.play._normal_bit_rate);
        EXPECT_EQ(60u, seen_.play._video_time);
        EXPECT_EQ(88u, seen_.play._high_file_size);
        EXPECT_STREQ("", seen_.play._high_url);
        EXPECT_EQ(0xCC, seen_.play._cid[0]);
        ASSERT_EQ(1u, seen_.segments.size());
        EXPECT_STREQ("http://seg/1", seen_.segments[0]._url);
    }
}

}  // namespace
