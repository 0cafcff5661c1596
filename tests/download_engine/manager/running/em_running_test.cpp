// The refresh of running tasks and the scheduler over scripted kernel
// status rows: which received counts are believed, a task whose bytes
// reach its size finishes, a full disk fails it, failures with code 130
// start again when the setting asks for it, and kind-6 tasks run beside a
// download one at a time.
#include <gtest/gtest.h>

#include <string>

#include "manager/dxe_interface.h"
#include "manager/em_engine.h"
#include "scripted_kernel.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

namespace {

using test_support::wait_until;

constexpr uint64_t kMB = 1024 * 1024;
// The two content ids differ, so two kind-6 tasks in one test do not name the same content.
const char kCid[] = "0123456789ABCDEF0123456789ABCDEF01234567";
const char kOtherCid[] = "89ABCDEF0123456789ABCDEF0123456789ABCDEF";

// Each test runs the whole engine in its own directory and calls init itself, because the settings
// differ. Tasks go in through the public dxe calls, the test edits the kernel's status rows, and
// the results are read back through the public calls once a tick has taken them over.
class Running : public ::testing::Test {
protected:
    // The scripted kernel outlives a single test, so rows, creation count and free space left by
    // the previous one are reset before the engine starts. The free space of 2^30 KB is 1 TiB, far
    // above the limit that fails a task.
    void SetUp() override {
        dir_ = test_support::make_temp_dir("running");
        ASSERT_FALSE(dir_.empty());
        ScriptedKernel& k = scripted();
        std::lock_guard<std::mutex> lock(k.mutex);
        k.rows.clear();
        k.creations = 0;
        k.free_kb = 1ull << 30;
    }
    // A test may end before init succeeded, hence the check. The engine stops before its
    // directory, with the configuration in it, is removed.
    void TearDown() override {
        if (em_engine_is_init()) dxe_uninit();
        test_support::remove_tree(dir_);
    }
    // The 20 ms tick keeps the waits short. Text in extra is appended as it is, so each setting in
    // it needs its own newline. A failed ASSERT leaves only this helper, not the calling test.
    void init(const std::string& extra = "") {
        ASSERT_TRUE(test_support::write_file(dir_ + "/dxe.cfg", "system.tick_interval_ms=20\nsystem.download_path=" +
                                                                    dir_ + "\n" + extra));
        ASSERT_EQ(dxe_init(dir_.c_str(), static_cast<uint32_t>(dir_.size())), 0);
        ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0);
    }
    // The address is only a label, since the scripted kernel transfers nothing. A task with a cid
    // also states a size of 100 MB; without one the size is 0. With in_dir false no directory is
    // passed and the configured download path applies.
    uint32_t create(uint32_t type, const std::string& name, const char* cid = nullptr, bool in_dir = true) {
        std::string url = "http://127.0.0.1:1/" + name;
        DXE_CREATE_TASK req = {};
        req.type = type;
        req.url = url.c_str();
        req.url_len = static_cast<uint32_t>(url.size());
        req.name = name.c_str();
        req.name_len = static_cast<uint32_t>(name.size());
        if (in_dir) {
            req.dir = dir_.c_str();
            req.dir_len = static_cast<uint32_t>(dir_.size());
        }
        req.cid = cid;
        req.file_size = cid != nullptr ? 100 * kMB : 0;
        uint32_t id = 0;
        // The create is repeated while the engine is still loading. Any other answer, an error
        // included, ends the wait, so the check of the id below is what catches a refused task.
        EXPECT_TRUE(wait_until([&] { return dxe_create_task(&req, &id) != DXE_ERR_LOADING; }));
        EXPECT_NE(id, 0u);
        return id;
    }
    // The info is uninitialised until the call succeeds, so a failure gives 99 instead of reading
    // it.
    uint32_t state(uint32_t id) {
        DXE_TASK_INFO info;
        return dxe_get_task_info(id, &info) == 0 ? info.state : 99;
    }
    // Whether the call succeeds is the answer; the status itself is not looked at.
    bool running(uint32_t id) {
        DXE_RUNNING_STATUS status;
        return dxe_get_task_running_info(id, &status) == 0;
    }
    // Scripts the row and waits until a refresh took it (its speed is the mark).
    DXE_RUNNING_STATUS refresh(uint32_t task, uint32_t kernel_id, uint64_t size, uint64_t received, uint32_t mark) {
        {
            // The three fields change under one lock, and the inner scope ends before the wait,
            // which would otherwise keep the rows locked for as long as it runs.
            std::lock_guard<std::mutex> lock(scripted().mutex);
            DK_TASK_RUNNING_STATUS& row = scripted().rows[kernel_id];
            row.file_size = size;
            row.received_bytes = received;
            row.speed = mark;
        }
        DXE_RUNNING_STATUS status = {};
        // The mark must differ from the speed of the previous refresh, or the wait would accept
        // the old status and the caller would check stale counts.
        EXPECT_TRUE(wait_until([&] { return dxe_get_task_running_info(task, &status) == 0 && status.speed == mark; }));
        return status;
    }
    std::string dir_;
};

TEST_F(Running, ReceivedCountsAreBelievedByTheRulesAndReachingTheSizeFinishes) {
    init();
    uint32_t id = create(DXE_TASK_URL, "a.mp4");
    ASSERT_TRUE(wait_until([&] { return running(id); }));
    // The kernel numbers its tasks separately from the engine, and the id can be asked for only
    // once the task has been started.
    uint32_t kernel_id = scripted().last_id();
    // The steps build on each other, so their order matters: after 10 MB a report of 9 leaves 10,
    // 7 is taken as a real loss, 0 leaves 7, and 8 counts as progress only because 7 was accepted
    // before.
    struct step {
        uint64_t received;
        uint64_t expected;
        const char* what;
    } steps[] = {
        {10 * kMB, 10 * kMB, "more is taken"},
        {9 * kMB, 10 * kMB, "1 MB less is kept"},
        {7 * kMB, 7 * kMB, "3 MB less is believed"},
        {0, 7 * kMB, "0 is ignored"},
        {8 * kMB, 8 * kMB, "more again"},
    };
    uint32_t mark = 1;
    for (const step& s : steps) {
        DXE_RUNNING_STATUS status = refresh(id, kernel_id, 100 * kMB, s.received, mark++);
        EXPECT_EQ(status.downloaded, s.expected) << s.what;
        EXPECT_EQ(status.file_size, 100 * kMB) << s.what;
        EXPECT_EQ(status.state, static_cast<uint32_t>(DXE_STATE_RUNNING)) << s.what;
    }
    // The last accepted count was 8 MB of 100, which leaves 92 MB pending.
    EXPECT_EQ(dxe_get_pending_download_size(), 92 * kMB);
    // The kernel still says running, but every byte is there.
    scripted().set_row(kernel_id, 100 * kMB, 100 * kMB, DK_TASK_RUNNING);
    ASSERT_TRUE(wait_until([&] { return state(id) == DXE_STATE_FINISHED; }));
    EXPECT_FALSE(running(id));
    EXPECT_EQ(dxe_get_pending_download_size(), 0u);
}

TEST_F(Running, FreeSpaceBelow100MBFailsTheRunningTaskWithCode112) {
    init();
    uint32_t id = create(DXE_TASK_URL, "b.mp4");
    ASSERT_TRUE(wait_until([&] { return running(id); }));
    uint32_t kernel_id = scripted().last_id();
    scripted().free_kb = 900 * 1024;  // enough, checked every second
    // Fixes the received count at 5 MB while 900 MB are free, so the count kept by the failed task
    // can be checked below.
    refresh(id, kernel_id, 100 * kMB, 5 * kMB, 1);
    EXPECT_EQ(state(id), static_cast<uint32_t>(DXE_STATE_RUNNING));
    // The value is in KB: 99 * 1024 is 99 MB, just under the limit of 100 MB.
    scripted().free_kb = 99 * 1024;
    ASSERT_TRUE(wait_until([&] { return state(id) == DXE_STATE_FAILED; }));
    DXE_TASK_INFO info;
    ASSERT_EQ(dxe_get_task_info(id, &info), 0);
    EXPECT_EQ(info.fail_code, 112u);
    EXPECT_EQ(info.downloaded, 5 * kMB);
    EXPECT_FALSE(running(id));
}

class AutoRestart : public Running, public ::testing::WithParamInterface<bool> {};

// The creation count tells a restart from a task that merely kept running, because each start
// makes another kernel task.
TEST_P(AutoRestart, AFailureWithCode130StartsAgainOnlyWhenAsked) {
    bool on = GetParam();
    init(std::string("ui.failed_auto_restart=") + (on ? "1" : "0") + "\n");
    uint32_t id = create(DXE_TASK_URL, "c.mp4");
    ASSERT_TRUE(wait_until([&] { return running(id); }));
    scripted().set_row(scripted().last_id(), 100 * kMB, kMB, DK_TASK_FAILED, 130);
    if (on) {
        // Started again once; a second failure arms another pass.
        ASSERT_TRUE(wait_until([&] { return scripted().creations.load() == 2 && running(id); }));
        // The restart made a new kernel task, so the last id is asked for again; the row of the
        // first one no longer drives this task.
        scripted().set_row(scripted().last_id(), 100 * kMB, kMB, DK_TASK_FAILED, 130);
        ASSERT_TRUE(wait_until([&] { return scripted().creations.load() == 3 && running(id); }));
    } else {
        ASSERT_TRUE(wait_until([&] { return state(id) == DXE_STATE_FAILED; }));
        // A later task runs, so the scheduler went past the failed one.
        uint32_t later = create(DXE_TASK_URL, "d.mp4");
        ASSERT_TRUE(wait_until([&] { return running(later); }));
        // One creation for each of the two tasks; a restart of the failed one would have made it
        // three.
        EXPECT_EQ(scripted().creations.load(), 2);
        EXPECT_EQ(state(id), static_cast<uint32_t>(DXE_STATE_FAILED));
        DXE_TASK_INFO info;
        ASSERT_EQ(dxe_get_task_info(id, &info), 0);
        EXPECT_EQ(info.fail_code, 130u);
    }
}

INSTANTIATE_TEST_SUITE_P(Setting, AutoRestart, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "On" : "Off"; });

// The limit of 3 leaves a place free while two tasks run, so the waiting ones are held back by the
// rule of one per kind and not by the limit.
TEST_F(Running, AKindSixTaskRunsBesideADownloadAndASecondOneWaits) {
    init("system.max_running_tasks=3\n");
    uint32_t download = create(DXE_TASK_URL, "e.mp4");
    uint32_t waiting = create(DXE_TASK_URL, "f.mp4");
    uint32_t first = create(DXE_TASK_CID_URL, "g.mp4", kCid);
    uint32_t second = create(DXE_TASK_CID_URL, "h.mp4", kOtherCid);
    // Waiting for both starts first gives the scheduler its chance; checked earlier, the other two
    // might be waiting only because nothing had started yet.
    ASSERT_TRUE(wait_until([&] { return running(download) && running(first); }));
    EXPECT_EQ(state(waiting), static_cast<uint32_t>(DXE_STATE_WAITING));
    EXPECT_EQ(state(second), static_cast<uint32_t>(DXE_STATE_WAITING));
    // The first kind-6 task ends: the second takes its place, the download still runs alone.
    ASSERT_EQ(dxe_stop_task(first), 0);
    ASSERT_TRUE(wait_until([&] { return running(second); }));
    // A task stopped by the caller is paused, not waiting, so it does not compete with the second
    // one for the place.
    EXPECT_EQ(state(first), static_cast<uint32_t>(DXE_STATE_PAUSED));
    EXPECT_EQ(state(waiting), static_cast<uint32_t>(DXE_STATE_WAITING));
    ASSERT_EQ(dxe_stop_task(download), 0);
    ASSERT_TRUE(wait_until([&] { return running(waiting); }));
}

TEST_F(Running, IdsByStateCountVisibleTasksAndAnswerTooSmallWithoutRoom) {
    init();
    uint32_t a = create(DXE_TASK_URL, "i.mp4");
    uint32_t b = create(DXE_TASK_URL, "j.mp4", nullptr, false);  // into the download folder of dxe.cfg
    DXE_TASK_INFO info;
    ASSERT_EQ(dxe_get_task_info(b, &info), 0);
    EXPECT_EQ(std::string(info.path), dir_ + "/");
    ASSERT_TRUE(wait_until([&] { return running(a); }));
    uint32_t count = 0;
    // Without a buffer the call still reports how many ids there are, so a caller can ask for the
    // count first and then make room.
    EXPECT_EQ(dxe_get_task_id_by_state(DXE_STATE_WAITING, nullptr, &count), DXE_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 1u);
    uint32_t ids[2] = {};
    // The count goes in as the capacity, 2, and comes back as the number of ids found, 1.
    count = 2;
    EXPECT_EQ(dxe_get_task_id_by_state(DXE_STATE_WAITING, ids, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(ids[0], b);
    count = 0;
    // No task has failed, so no room is needed and a missing buffer is a success.
    EXPECT_EQ(dxe_get_task_id_by_state(DXE_STATE_FAILED, nullptr, &count), 0);
    EXPECT_EQ(count, 0u);
}

}  // namespace

namespace {

TEST_F(Running, AnEd2kTaskFailsWithNotSupportedAndALowerLimitSendsRunningTasksBackToWaiting) {
    init("system.max_running_tasks=2\n");
    std::string link = "ed2k://|file|k.mp4|1048576|0123456789ABCDEF0123456789ABCDEF|/";
    DXE_CREATE_TASK req = {};
    req.type = DXE_TASK_LINK;
    req.url = link.c_str();
    req.url_len = static_cast<uint32_t>(link.size());
    req.dir = dir_.c_str();
    req.dir_len = static_cast<uint32_t>(dir_.size());
    uint32_t ed2k = 0;
    ASSERT_TRUE(wait_until([&] { return dxe_create_task(&req, &ed2k) != DXE_ERR_LOADING; }));
    ASSERT_NE(ed2k, 0u);
    ASSERT_TRUE(wait_until([&] { return state(ed2k) == DXE_STATE_FAILED; }));
    DXE_TASK_INFO info;
    ASSERT_EQ(dxe_get_task_info(ed2k, &info), 0);
    EXPECT_EQ(info.fail_code, 2058u);
    // The task failed without any kernel task being created for it.
    EXPECT_EQ(scripted().creations.load(), 0);

    uint32_t download = create(DXE_TASK_URL, "l.mp4");
    uint32_t cid_url = create(DXE_TASK_CID_URL, "m.mp4", kCid);
    ASSERT_TRUE(wait_until([&] { return running(download) && running(cid_url); }));
    // Taken as a base, because the starts so far are already counted and only the one after the
    // lower limit is of interest.
    int created = scripted().creations.load();
    ASSERT_EQ(dxe_set_max_running_tasks(1), 0);
    // Running tasks go back to waiting from the queue's tail while the count
    // is at the limit; the scheduler then starts the head again, alone.
    ASSERT_TRUE(wait_until([&] {
        // With two running and a limit of 1, the tail goes back at a count of 2 and the head at a
        // count of 1. The head then starts anew, which is exactly one more creation. Had only the
        // tail been stopped, the download would be running with the count unchanged.
        return scripted().creations.load() == created + 1 && running(download) &&
               state(cid_url) == DXE_STATE_WAITING;
    }));
}

}  // namespace
