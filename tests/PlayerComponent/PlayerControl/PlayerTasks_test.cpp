// The preload and ad task calls over the real download manager, downloading
// from a loopback nginx into the test's own directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "PlayerControl/PlayerSupport.h"
#include "manager/dxe_interface.h"
#include "manager/em_engine.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

namespace {

using test_support::wait_until;

// Runs the task calls against a live engine and server that are built anew for each test. SetUp
// has a strict order: directories, server and its files, the engine's configuration, the engine
// itself, then a wait until its task list is loaded. The tests start, stop or resume by URL and
// then poll the engine through State, because state changes arrive some time after a call returns.
class PlayerTasks : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip leaves SetUp here and the test body is not run, but TearDown still is. That is
        // why TearDown checks for a running engine and a non-empty root.
        if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
        root_ = test_support::make_temp_dir("player-tasks");
        const std::string downloads = root_ + "/downloads";
        ASSERT_EQ(::mkdir(downloads.c_str(), 0755), 0);
        test_support::NginxOptions options;
        // The limit keeps a download going long enough to be seen running: 8 MiB at 256 KiB a
        // second takes about 32 seconds on one connection.
        options.extra_server = "location /slow/ { limit_rate 256k; }\n";
        ASSERT_TRUE(nginx_.start(options)) << nginx_.error();
        ::mkdir((nginx_.root() + "/slow").c_str(), 0755);
        ASSERT_TRUE(test_support::write_file(nginx_.root() + "/slow/movie.mp4",
                                             test_support::make_content(8 * 1024 * 1024, 3)));
        ASSERT_TRUE(test_support::write_file(nginx_.root() + "/slow/ad.mp4",
                                             test_support::make_content(4 * 1024 * 1024, 4)));
        const std::string engine = root_ + "/engine";
        ASSERT_EQ(::mkdir(engine.c_str(), 0755), 0);
        const std::string cfg = "ptl_setting.tcp_port=0\nptl_setting.udp_port=0\nsystem.tick_interval_ms=50\n"
                                "ui.failed_auto_restart=0\nsystem.download_path=" +
                                downloads + "\n";
        // Written before dxe_init, which is given the directory this file lies in.
        ASSERT_TRUE(test_support::write_file(engine + "/dxe.cfg", cfg));
        ASSERT_EQ(dxe_init(engine.c_str(), static_cast<uint32_t>(engine.size())), 0);
        ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0);
        const std::string cache = root_ + "/vod_cache/";
        ASSERT_EQ(::mkdir(cache.c_str(), 0755), 0);
        ASSERT_EQ(dxe_set_vod_cache_path(cache.c_str(), static_cast<uint32_t>(cache.size())), 0);
        // Any answer other than "loading" ends the wait, so the tests don't act on a half-loaded
        // task list.
        ASSERT_TRUE(wait_until([] {
            uint32_t count = 0;
            return dxe_get_task_id_by_state(DXE_STATE_WAITING, nullptr, &count) != DXE_ERR_LOADING;
        }));
    }
    void TearDown() override {
        // The engine goes down first, while the server and the directories it downloads into still
        // exist.
        if (em_engine_is_init()) dxe_uninit();
        nginx_.stop();
        if (!root_.empty()) test_support::remove_tree(root_);
    }

    // A failed query gives 99 and leaves the unset info unread, so a poll simply goes on.
    static uint32_t State(uint32_t id) {
        DXE_TASK_INFO info;
        return dxe_get_task_info(id, &info) == 0 ? info.state : 99;
    }
    // Gives the id of the task that holds this URL, not a number of tasks; 0 means none was found.
    static uint32_t CountOf(const std::string& url) {
        DXE_TASK_KEY key{};
        key.type = DXE_TASK_URL;
        key.url = url.c_str();
        key.url_len = static_cast<uint32_t>(url.size());
        uint32_t id = 0;
        return dxe_get_task_id_by_url(&key, &id) == 0 ? id : 0;
    }

    std::string root_;
    test_support::NginxServer nginx_;
};

TEST_F(PlayerTasks, ANewUrlMakesAVodTaskAndASecondCallStartsIt) {
    const std::string url = nginx_.url("/slow/movie.mp4");
    // The run answers 102436 when the new task is queued or running already.
    auto started = [](int result) { return result == 0 || result == DXE_ERR_WRONG_STATE; };
    uint32_t first = 0;
    ASSERT_PRED1(started, preload_start_task(url.c_str(), &first));
    ASSERT_NE(first, 0u);
    EXPECT_EQ(CountOf(url), first);
    EXPECT_TRUE(wait_until([&] { return State(first) == DXE_STATE_RUNNING; }));
    // The task must be paused before the second call, so that reaching the running state again
    // proves a restart.
    ASSERT_EQ(preload_stop_task(first), 0);
    EXPECT_TRUE(wait_until([&] { return State(first) == DXE_STATE_PAUSED; }));
    uint32_t second = 0;
    EXPECT_PRED1(started, preload_start_task(url.c_str(), &second));
    EXPECT_EQ(second, first);  // the same task, started again
    EXPECT_TRUE(wait_until([&] { return State(first) == DXE_STATE_RUNNING; }));
}

TEST_F(PlayerTasks, AnAdTaskStartsPausedAndAPausedTaskIsResumedAndRun) {
    const std::string url = nginx_.url("/slow/ad.mp4");
    uint32_t ad = 0;
    ASSERT_EQ(ad_create_task(url.c_str(), &ad), 0);
    ASSERT_NE(ad, 0u);
    EXPECT_EQ(State(ad), DXE_STATE_PAUSED);
    uint32_t resumed = 0;
    // The result is 1 whether or not a task was found, so the id is what tells the two cases
    // apart.
    EXPECT_EQ(preload_resume_task(url.c_str(), &resumed), 1);
    EXPECT_EQ(resumed, ad);
    // Finished counts too, since the download may end between two polls.
    EXPECT_TRUE(wait_until([&] { return State(ad) == DXE_STATE_RUNNING || State(ad) == DXE_STATE_FINISHED; }));
    // An unknown URL resumes nothing and leaves the id alone.
    uint32_t none = 77;
    EXPECT_EQ(preload_resume_task(nginx_.url("/slow/none.mp4").c_str(), &none), 1);
    EXPECT_EQ(none, 77u);
}

TEST_F(PlayerTasks, ThePeerIdIsKeptOnceTheEngineHasOne) {
    std::string id;
    get_cached_peer_id(&id);
    EXPECT_EQ(id.size(), 16u);
    std::string again;
    get_cached_peer_id(&again);
    EXPECT_EQ(again, id);
}

}  // namespace
