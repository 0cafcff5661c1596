// The scheduler over the real kernel, downloading from a loopback nginx:
// downloads run one after the other in queue order whatever the running
// limit, a finished task is the plain file under its name, a stop pauses
// and a resume finishes, a failed task can be resumed, and deletion with
// files removes only the task's own files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "manager/dxe_interface.h"
#include "manager/em_engine.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

namespace {

using test_support::read_file;
using test_support::wait_until;

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

class Scheduler : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
        dir_ = test_support::make_temp_dir("sched");
        downloads_ = dir_ + "/downloads";
        ASSERT_EQ(::mkdir(downloads_.c_str(), 0755), 0);
        test_support::NginxOptions options;
        options.limit_rate = "400k";
        ASSERT_TRUE(nginx_.start(options)) << nginx_.error();
    }
    void TearDown() override {
        if (em_engine_is_init()) dxe_uninit();
        nginx_.stop();
        if (!dir_.empty()) test_support::remove_tree(dir_);
    }
    void init(int max_running, const std::string& extra = "") {
        std::string cfg = "ptl_setting.tcp_port=0\nptl_setting.udp_port=0\nsystem.tick_interval_ms=50\n"
                          "system.download_path=" + downloads_ + "\nsystem.max_running_tasks=" +
                          std::to_string(max_running) + "\n" + extra;
        ASSERT_TRUE(test_support::write_file(dir_ + "/dxe.cfg", cfg));
        ASSERT_EQ(dxe_init(dir_.c_str(), static_cast<uint32_t>(dir_.size())), 0);
        ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0);
    }
    // Serves size bytes as name; the content.
    std::string serve(const std::string& name, size_t size, uint32_t seed) {
        std::string content = test_support::make_content(size, seed);
        EXPECT_TRUE(test_support::write_file(nginx_.root() + "/" + name, content));
        return content;
    }
    uint32_t create(const std::string& path, const std::string& name) {
        std::string url = nginx_.url(path);
        DXE_CREATE_TASK req = {};
        req.type = DXE_TASK_URL;
        req.url = url.c_str();
        req.url_len = static_cast<uint32_t>(url.size());
        req.name = name.c_str();
        req.name_len = static_cast<uint32_t>(name.size());
        req.dir = downloads_.c_str();
        req.dir_len = static_cast<uint32_t>(downloads_.size());
        uint32_t id = 0;
        EXPECT_TRUE(wait_until([&] { return dxe_create_task(&req, &id) != DXE_ERR_LOADING; }));
        EXPECT_NE(id, 0u);
        return id;
    }
    uint32_t state(uint32_t id) {
        DXE_TASK_INFO info;
        return dxe_get_task_info(id, &info) == 0 ? info.state : 99;
    }
    std::string dir_, downloads_;
    test_support::NginxServer nginx_;
};

TEST_F(Scheduler, DownloadsRunOneAfterTheOtherInQueueOrderAndFinishAsThePlainFile) {
    init(3);
    std::vector<std::string> contents;
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 3; ++i) {
        std::string name = "movie" + std::to_string(i) + ".mp4";
        contents.push_back(serve(name, 300000 + 1000 * i, i + 1));
        ids.push_back(create("/" + name, name));
    }
    // Whatever the limit of 3, one download runs at a time, and they start in queue order.
    std::vector<uint32_t> finish_order;
    ASSERT_TRUE(wait_until([&] {
        // The running ones in one look of the manager (states read one by one
        // could see a task finish and the next start between two reads).
        uint32_t running[4] = {};
        uint32_t count = 4;
        EXPECT_EQ(dxe_get_task_id_by_state(DXE_STATE_RUNNING, running, &count), 0);
        EXPECT_LE(count, 1u);
        for (uint32_t id : ids) {
            uint32_t s = state(id);
            EXPECT_NE(s, static_cast<uint32_t>(DXE_STATE_FAILED)) << id;
            if (s == DXE_STATE_FINISHED &&
                std::find(finish_order.begin(), finish_order.end(), id) == finish_order.end())
                finish_order.push_back(id);
        }
        return finish_order.size() == ids.size();
    }));
    EXPECT_EQ(finish_order, ids);
    for (size_t i = 0; i < ids.size(); ++i) {
        std::string path = downloads_ + "/movie" + std::to_string(i) + ".mp4";
        EXPECT_EQ(test_support::sha1_hex(read_file(path)), test_support::sha1_hex(contents[i])) << path;
        EXPECT_FALSE(exists(path + ".rw"));
        EXPECT_FALSE(exists(path + ".rw.cfg"));
        DXE_TASK_INFO info;
        ASSERT_EQ(dxe_get_task_info(ids[i], &info), 0);
        EXPECT_EQ(info.downloaded, contents[i].size());
        EXPECT_EQ(std::string(info.path), downloads_ + "/");
    }
    uint32_t count = 0;
    EXPECT_EQ(dxe_get_task_id_by_state(DXE_STATE_FINISHED, nullptr, &count), DXE_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(dxe_get_pending_download_size(), 0u);
}

std::atomic<int> g_finished_notices{0};

TEST_F(Scheduler, TheHostIsToldOfTheFinishAndTheStatusIsReadWhileRunning) {
    init(1);
    g_finished_notices = 0;
    ASSERT_EQ(dxe_set_task_notify([](uint32_t, const DXE_TASK_INFO* info) {
                  if (info->state == DXE_STATE_FINISHED) ++g_finished_notices;
                  return 0;
              }),
              0);
    std::string content = serve("clip.mp4", 800000, 7);
    uint32_t id = create("/clip.mp4", "clip.mp4");
    DXE_RUNNING_STATUS status;
    ASSERT_TRUE(wait_until([&] { return dxe_get_task_running_info(id, &status) == 0 && status.downloaded > 0; }));
    EXPECT_EQ(status.type, static_cast<uint32_t>(DXE_TASK_URL));
    EXPECT_EQ(status.state, static_cast<uint32_t>(DXE_STATE_RUNNING));
    EXPECT_EQ(status.file_size, content.size());
    ASSERT_TRUE(wait_until([&] { return g_finished_notices.load() == 1; }));
    EXPECT_EQ(dxe_get_task_running_info(id, &status), DXE_ERR_NO_SUCH_TASK);  // the slot is free again
    EXPECT_EQ(test_support::sha1_hex(read_file(downloads_ + "/clip.mp4")), test_support::sha1_hex(content));
}

TEST_F(Scheduler, AStoppedTaskIsPausedWithItsPartialFileAndDeletingItWithFilesRemovesOnlyItsFiles) {
    init(2);
    serve("big.mp4", 4000000, 3);
    ASSERT_TRUE(test_support::write_file(downloads_ + "/keep.txt", "mine"));
    uint32_t id = create("/big.mp4", "big.mp4");
    DXE_RUNNING_STATUS status;
    ASSERT_TRUE(wait_until([&] { return dxe_get_task_running_info(id, &status) == 0 && status.downloaded > 0; }));
    ASSERT_EQ(dxe_stop_task(id), 0);
    ASSERT_TRUE(wait_until([&] { return state(id) == DXE_STATE_PAUSED; }));
    EXPECT_EQ(dxe_stop_task(id), DXE_ERR_WRONG_STATE);
    EXPECT_TRUE(exists(downloads_ + "/big.mp4.rw"));
    EXPECT_GT(dxe_get_pending_download_size(), 0u);

    ASSERT_EQ(dxe_delete_task(id, 1), 0);
    EXPECT_EQ(state(id), 99u);  // gone
    ASSERT_TRUE(wait_until([&] { return !exists(downloads_ + "/big.mp4.rw") && !exists(downloads_ + "/big.mp4.rw.cfg"); }));
    EXPECT_EQ(read_file(downloads_ + "/keep.txt"), "mine");
}

TEST_F(Scheduler, DeletingAFinishedTaskWithFilesRemovesItsFileAndWithoutKeepsIt) {
    init(1);
    std::string a = serve("a.mp4", 200000, 4);
    std::string b = serve("b.mp4", 200000, 5);
    uint32_t first = create("/a.mp4", "a.mp4");
    uint32_t second = create("/b.mp4", "b.mp4");
    ASSERT_TRUE(wait_until([&] { return state(first) == DXE_STATE_FINISHED && state(second) == DXE_STATE_FINISHED; }));
    ASSERT_EQ(dxe_delete_task(first, 1), 0);
    ASSERT_EQ(dxe_delete_task(second, 0), 0);
    ASSERT_TRUE(wait_until([&] { return !exists(downloads_ + "/a.mp4"); }));
    EXPECT_EQ(test_support::sha1_hex(read_file(downloads_ + "/b.mp4")), test_support::sha1_hex(b));
    uint32_t count = 4;
    uint32_t ids[4];
    EXPECT_EQ(dxe_get_task_id_by_state(DXE_STATE_FINISHED, ids, &count), 0);
    EXPECT_EQ(count, 0u);
}

TEST_F(Scheduler, AFailedTaskStaysFailedAndResumesOnceTheSourceIsThere) {
    init(1, "ui.failed_auto_restart=0\n");
    uint32_t id = create("/later.mp4", "later.mp4");
    ASSERT_TRUE(wait_until([&] { return state(id) == DXE_STATE_FAILED; }));
    DXE_TASK_INFO info;
    ASSERT_EQ(dxe_get_task_info(id, &info), 0);
    EXPECT_NE(info.fail_code, 0u);
    std::string content = serve("later.mp4", 150000, 9);
    ASSERT_EQ(dxe_resume_task(id), 0);
    ASSERT_TRUE(wait_until([&] { return state(id) == DXE_STATE_FINISHED; }));
    EXPECT_EQ(test_support::sha1_hex(read_file(downloads_ + "/later.mp4")), test_support::sha1_hex(content));
}

TEST_F(Scheduler, ATaskRunningAtTheStopContinuesAfterTheNextStartAndFinishes) {
    init(1, "system.task_auto_start=1\n");
    std::string content = serve("long.mp4", 3000000, 11);
    uint32_t id = create("/long.mp4", "long.mp4");
    DXE_RUNNING_STATUS status;
    ASSERT_TRUE(wait_until([&] { return dxe_get_task_running_info(id, &status) == 0 && status.downloaded > 0; }));
    ASSERT_EQ(dxe_uninit(), 0);
    EXPECT_TRUE(exists(downloads_ + "/long.mp4.rw"));

    ASSERT_EQ(dxe_init(dir_.c_str(), static_cast<uint32_t>(dir_.size())), 0);
    ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0);
    ASSERT_TRUE(wait_until([&] { return state(id) == DXE_STATE_FINISHED; }));
    EXPECT_EQ(test_support::sha1_hex(read_file(downloads_ + "/long.mp4")), test_support::sha1_hex(content));
}

}  // namespace
