// The task list's load and its handlers over the real kernel: one create
// is accepted while the list is not loaded yet and is carried out under the
// id it answered, a second is refused for now, a carried-out create that
// fails is told to the host, and tasks are found again by URL after a
// restart of the engine.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "manager/dxe_interface.h"
#include "manager/em_engine.h"
#include "manager/tasks/dt_task_extra.h"
#include "manager/tasks/dt_task_list.h"
#include "manager_test_support.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

namespace {

using test_support::wait_until;

std::atomic<uint32_t> g_failed_id{0};
std::atomic<uint32_t> g_failed_code{0};

class Tasks : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("tasks");
        ASSERT_FALSE(dir_.empty());
        g_failed_id = 0;
        g_failed_code = 0;
    }
    void TearDown() override {
        if (em_engine_is_init()) dxe_uninit();
        test_support::remove_tree(dir_);
    }
    void init() {
        ASSERT_TRUE(test_support::write_file(dir_ + "/dxe.cfg", "ptl_setting.tcp_port=0\nptl_setting.udp_port=0\n"
                                                                "system.tick_interval_ms=20\nsystem.download_path=" +
                                                                    dir_ + "\n"));
        ASSERT_EQ(dxe_init(dir_.c_str(), static_cast<uint32_t>(dir_.size())), 0);
    }
    void start_network() { ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0); }
    // A paused URL task (nothing is fetched) in dir.
    DXE_CREATE_TASK request(const std::string& url, const std::string& name, const std::string& dir) {
        url_ = url;
        name_ = name;
        dir_arg_ = dir;
        DXE_CREATE_TASK req = {};
        req.type = DXE_TASK_URL;
        req.url = url_.c_str();
        req.url_len = static_cast<uint32_t>(url_.size());
        req.name = name_.c_str();
        req.name_len = static_cast<uint32_t>(name_.size());
        req.dir = dir_arg_.c_str();
        req.dir_len = static_cast<uint32_t>(dir_arg_.size());
        req.create_paused = 1;
        return req;
    }
    uint32_t find(const std::string& url) {
        DXE_TASK_KEY key = {};
        key.type = DXE_TASK_URL;
        key.url = url.c_str();
        key.url_len = static_cast<uint32_t>(url.size());
        uint32_t id = 0;
        int result = dxe_get_task_id_by_url(&key, &id);
        return result == 0 ? id : 0;
    }
    std::string dir_, url_, name_, dir_arg_;
};

// Right after the start the list may still be loading: the first create
// is accepted at once either way and names its task once the list is there;
// a second one is refused for now or made, never given the same id.
TEST_F(Tasks, TheFirstCreateAfterTheStartIsAcceptedAndNamesItsTaskAfterTheLoad) {
    init();
    DXE_CREATE_TASK first = request("http://127.0.0.1:1/a.mp4", "a.mp4", dir_);
    uint32_t id = 0;
    ASSERT_EQ(dxe_create_task(&first, &id), 0);
    EXPECT_NE(id, 0u);
    DXE_CREATE_TASK second = request("http://127.0.0.1:1/b.mp4", "b.mp4", dir_);
    uint32_t other = 0;
    int result = dxe_create_task(&second, &other);
    if (result == DXE_ERR_LOADING) {
        ASSERT_TRUE(wait_until([&] { return (result = dxe_create_task(&second, &other)) != DXE_ERR_LOADING; }));
    }
    ASSERT_EQ(result, 0);
    EXPECT_GT(other, id);
    uint32_t count = 0;
    ASSERT_EQ(dxe_get_task_id_by_state(DXE_STATE_PAUSED, nullptr, &count), DXE_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 2u);
    DXE_TASK_INFO info;
    ASSERT_EQ(dxe_get_task_info(id, &info), 0);
    EXPECT_EQ(info.state, static_cast<uint32_t>(DXE_STATE_PAUSED));
    EXPECT_STREQ(info.name, "a.mp4");
    ASSERT_EQ(dxe_get_task_info(other, &info), 0);
    EXPECT_STREQ(info.name, "b.mp4");
}

// A create accepted while the list loads and failing when it is carried
// out is told to the task notifier; made after the load it fails at once.
TEST_F(Tasks, ACreateWhoseDirectoryWentAwayFailsOrIsToldToTheHost) {
    init();
    ASSERT_EQ(dxe_set_task_notify([](uint32_t id, const DXE_TASK_INFO* info) {
                  if (info->state == DXE_STATE_FAILED) {
                      g_failed_code = info->fail_code;
                      g_failed_id = id;
                  }
                  return 0;
              }),
              0);
    std::string sub = dir_ + "/gone";
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    DXE_CREATE_TASK req = request("http://127.0.0.1:1/c.mp4", "c.mp4", sub);
    uint32_t id = 0;
    ASSERT_EQ(::rmdir(sub.c_str()), 0);
    int result = dxe_create_task(&req, &id);
    if (result == 0) {
        ASSERT_TRUE(wait_until([] { return g_failed_id.load() != 0; }));
        EXPECT_EQ(g_failed_id.load(), id);
        EXPECT_EQ(g_failed_code.load(), static_cast<uint32_t>(DXE_ERR_BAD_PATH));
        DXE_TASK_INFO info;
        EXPECT_EQ(dxe_get_task_info(id, &info), DXE_ERR_NO_SUCH_TASK);
    } else {
        EXPECT_EQ(result, DXE_ERR_BAD_PATH);
    }
}

TEST_F(Tasks, TasksAreFoundByTheirUrlAgainAfterARestartAndTheUrlCallsCheckTheType) {
    init();
    start_network();
    const std::string url = "http://127.0.0.1:1/dir/movie.mp4";
    DXE_CREATE_TASK req = request(url, "movie.mp4", dir_);
    uint32_t id = 0;
    ASSERT_TRUE(wait_until([&] { return dxe_create_task(&req, &id) != DXE_ERR_LOADING; }));
    ASSERT_TRUE(wait_until([&] { return find(url) != 0; }));
    EXPECT_EQ(find(url), id);
    EXPECT_EQ(find("http://127.0.0.1:1/dir/other.mp4"), 0u);
    const char* got = dxe_get_task_url(id);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), url);
    EXPECT_EQ(dxe_set_task_url(id, "http://127.0.0.1:1/x.mp4"), DXE_ERR_BAD_TASK_TYPE);
    EXPECT_EQ(dxe_get_task_url(id + 100), nullptr);
    DXE_TASK_KEY bad = {};
    bad.type = DXE_TASK_CID;
    std::memset(bad.cid, 'Z', sizeof bad.cid);
    uint32_t none = 0;
    EXPECT_EQ(dxe_get_task_id_by_url(&bad, &none), DXE_ERR_BAD_LINK_HASH);
    const std::string mirror = "http://127.0.0.1:2/elsewhere/movie.mp4";
    EXPECT_EQ(dxe_add_task_source(id, mirror.c_str(), static_cast<uint32_t>(mirror.size())), 0);
    EXPECT_EQ(dxe_add_task_source(id, mirror.c_str(), static_cast<uint32_t>(mirror.size())), 0);
    EXPECT_EQ(dxe_add_task_source(id, mirror.c_str(), 0), DXE_ERR_BAD_URL);
    EXPECT_EQ(dxe_add_task_source(id + 100, mirror.c_str(), static_cast<uint32_t>(mirror.size())),
              DXE_ERR_NO_SUCH_TASK);

    // The disk reserve is made once the list is loaded: 1 MiB of zeros.
    struct stat st;
    const std::string reserve = dir_ + "/dxe_disk_cache_file.dat";
    ASSERT_TRUE(wait_until([&] { return ::stat(reserve.c_str(), &st) == 0 && st.st_size == 1048576; }));
    EXPECT_EQ(test_support::read_file(reserve), std::string(1048576, '\0'));

    ASSERT_EQ(dxe_uninit(), 0);
    init();
    start_network();
    uint32_t count = 0;
    ASSERT_EQ(dxe_get_task_id_by_state(DXE_STATE_PAUSED, nullptr, &count), DXE_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(find(url), id);
    got = dxe_get_task_url(id);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), url);
    // The mirror came back with the task, once.
    std::string sources;
    ASSERT_EQ(manager_test::on_manager([&] {
                  DT_TASK* task = dt_find_task(id);
                  uint8_t block[4096];
                  uint32_t length = sizeof block;
                  if (task == nullptr || dt_read_extra(task, block, &length) != 0) return -1;
                  uint32_t count = dt_extra_resource_count(block, length);
                  for (uint32_t n = 0; n < count; ++n) {
                      DK_TASK_RESOURCE_INFO info;
                      if (dt_extra_resource(block, length, n, &info) == 0)
                          sources += std::string(info.url, info.url_length) + "\n";
                  }
                  return 0;
              }),
              0);
    EXPECT_EQ(sources, mirror + "\n");
}

}  // namespace
