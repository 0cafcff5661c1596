// The player's use of download tasks over a scripted kernel: a read of a
// waiting hidden VOD task makes room and starts it, the next read goes to
// the kernel; a finished task answers for its file and is read from it; a
// paused one refuses; a play-only task is refused while another plays; the
// VOD options check their values; the disk reserve follows the free space.
// Also the task's content id and the compaction of the task store with the
// list loaded again from it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "manager/dxe_interface.h"
#include "manager/em_engine.h"
#include "manager/em_tasks.h"
#include "manager/em_vod.h"
#include "manager/tasks/dt_task_list.h"
#include "manager/tasks/dt_task_store.h"
#include "manager_test_support.h"
#include "platform/zs_result.h"
#include "scripted_kernel.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

namespace {

using test_support::wait_until;

constexpr uint64_t kMB = 1024 * 1024;
const char kCid[] = "0123456789ABCDEF0123456789ABCDEF01234567";

class VodPlay : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("vodplay");
        ASSERT_FALSE(dir_.empty());
        cache_ = dir_ + "/cache";
        ASSERT_EQ(::mkdir(cache_.c_str(), 0755), 0);
        ScriptedKernel& k = scripted();
        std::lock_guard<std::mutex> lock(k.mutex);
        k.rows.clear();
        k.creations = 0;
        k.vod_reads = 0;
        k.vod_stops = 0;
        k.free_kb = 1ull << 30;
    }
    void TearDown() override {
        if (em_engine_is_init()) dxe_uninit();
        test_support::remove_tree(dir_);
    }
    void init(const std::string& extra = "", bool network = true) {
        ASSERT_TRUE(test_support::write_file(dir_ + "/dxe.cfg", "system.tick_interval_ms=20\nsystem.download_path=" +
                                                                    dir_ + "\n" + extra));
        ASSERT_EQ(dxe_init(dir_.c_str(), static_cast<uint32_t>(dir_.size())), 0);
        ASSERT_EQ(dxe_set_vod_cache_path(cache_.c_str(), static_cast<uint32_t>(cache_.size())), 0);
        if (!network) return;
        ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0);
        uint32_t count = 0;
        ASSERT_TRUE(wait_until([&] { return dxe_get_task_id_by_state(0, nullptr, &count) != DXE_ERR_LOADING; }));
    }
    uint32_t create(uint32_t type, const std::string& name, bool paused = false) {
        std::string url = "http://127.0.0.1:1/" + name;
        DXE_CREATE_TASK req = {};
        req.type = type;
        req.url = url.c_str();
        req.url_len = static_cast<uint32_t>(url.size());
        req.name = name.c_str();
        req.name_len = static_cast<uint32_t>(name.size());
        req.dir = dir_.c_str();
        req.dir_len = static_cast<uint32_t>(dir_.size());
        req.cid = type == DXE_TASK_CID_URL ? kCid : nullptr;
        req.file_size = type == DXE_TASK_CID_URL ? 100 * kMB : 0;
        req.create_paused = paused ? 1 : 0;
        uint32_t id = 0;
        EXPECT_EQ(dxe_create_task(&req, &id), 0) << name;
        return id;
    }
    uint32_t create_vod(const std::string& name, uint32_t vod_only, int expected = 0) {
        std::string url = "http://127.0.0.1:1/" + name;
        DXE_CREATE_VOD_TASK req = {};
        req.type = DXE_TASK_URL;
        req.url = url.c_str();
        req.url_len = static_cast<uint32_t>(url.size());
        req.vod_only = vod_only;
        uint32_t id = 0;
        EXPECT_EQ(dxe_create_vod_task(&req, &id), expected) << name;
        return id;
    }
    bool running(uint32_t id) {
        DXE_RUNNING_STATUS status;
        return dxe_get_task_running_info(id, &status) == 0;
    }
    uint32_t state(uint32_t id) {
        DXE_TASK_INFO info;
        return dxe_get_task_info(id, &info) == 0 ? info.state : 99;
    }
    std::string dir_, cache_;
};

TEST_F(VodPlay, AReadOfAWaitingHiddenTaskMakesRoomAndStartsItTheNextReadGoesToTheKernel) {
    init("system.max_running_tasks=1\n");
    uint32_t download = create(DXE_TASK_URL, "a.mp4");
    ASSERT_TRUE(wait_until([&] { return running(download); }));
    uint32_t hidden = create_vod("b.mp4", 0);
    ASSERT_GT(hidden, DXE_HIDDEN_VOD_BASE);
    ASSERT_LT(hidden, DXE_VOD_TASK_BASE);
    EXPECT_FALSE(running(hidden)) << "the running limit holds it back";

    char buffer[64];
    EXPECT_EQ(dxe_vod_read_file(hidden, 0, sizeof buffer, buffer, 10), DXE_ERR_VOD_PENDING);
    EXPECT_TRUE(running(hidden));
    EXPECT_FALSE(running(download)) << "the download gave way";
    EXPECT_EQ(scripted().vod_reads.load(), 0);
    EXPECT_EQ(dxe_vod_read_file(hidden, 0, sizeof buffer, buffer, 10), DXE_ERR_VOD_PENDING);
    EXPECT_EQ(scripted().vod_reads.load(), 1);
    int percent = 0;
    EXPECT_EQ(dxe_vod_get_buffer_percent(hidden, &percent), 0);
    EXPECT_EQ(percent, 37);
    uint32_t bitrate = 0;
    EXPECT_EQ(dxe_vod_get_bitrate(hidden, 1, &bitrate), 0);
    EXPECT_EQ(bitrate, 800000u);
    // The size is not known yet: nothing is said against a far start.
    EXPECT_EQ(dxe_vod_read_file(hidden, 90 * kMB, sizeof buffer, buffer, 10), DXE_ERR_VOD_PENDING);
    // Once it is, a start beyond it is a bad argument.
    scripted().set_row(scripted().last_id(), 10 * kMB, kMB);
    ASSERT_TRUE(wait_until([&] {
        DXE_RUNNING_STATUS status;
        return dxe_get_task_running_info(hidden, &status) == 0 && status.file_size == 10 * kMB;
    }));
    EXPECT_EQ(dxe_vod_read_file(hidden, 11 * kMB, sizeof buffer, buffer, 10), DXE_ERR_INVALID_ARG);

    // While it plays, a play-only task is refused.
    create_vod("c.mp4", 2, DXE_ERR_PLAY_TASK_RUNNING);
    // The play ends: the hidden task stops and the download runs again.
    ASSERT_EQ(dxe_destroy_vod_task(hidden), 0);
    ASSERT_TRUE(wait_until([&] { return state(hidden) == DXE_STATE_PAUSED && running(download); }));
    EXPECT_EQ(dxe_vod_get_buffer_percent(hidden, &percent), DXE_ERR_WRONG_STATE);
    // The same file played again: the same task, waiting for the reads.
    EXPECT_EQ(create_vod("b.mp4", 0), hidden);
    EXPECT_NE(state(hidden), static_cast<uint32_t>(DXE_STATE_PAUSED));
}

// A player waits for the size before its first read: the task information
// takes it from the kernel's status row at once, not at the next tick.
TEST_F(VodPlay, TheTaskInformationGivesTheSizeAsSoonAsTheKernelHasIt) {
    init("system.tick_interval_ms=1000\n");
    uint32_t hidden = create_vod("b.mp4", 0);
    char buffer[64];
    EXPECT_EQ(dxe_vod_read_file(hidden, 0, sizeof buffer, buffer, 10), DXE_ERR_VOD_PENDING);
    ASSERT_TRUE(running(hidden));
    DXE_TASK_INFO info;
    ASSERT_EQ(dxe_get_task_info(hidden, &info), 0);
    EXPECT_EQ(info.file_size, 0u);
    scripted().set_row(scripted().last_id(), 10 * kMB, kMB);
    ASSERT_EQ(dxe_get_task_info(hidden, &info), 0);
    EXPECT_EQ(info.file_size, 10 * kMB);
    DXE_RUNNING_STATUS status;
    ASSERT_EQ(dxe_get_task_running_info(hidden, &status), 0);
    EXPECT_EQ(status.file_size, 10 * kMB) << "the running status says the same";
}

TEST_F(VodPlay, AFinishedTaskAnswersForItsFileAndIsReadFromItAPausedOneRefuses) {
    init();
    const std::string content = test_support::make_content(5000, 3);
    ASSERT_TRUE(test_support::write_file(dir_ + "/k.mp4", content));
    uint32_t id = create(DXE_TASK_CID_URL, "k.mp4");
    ASSERT_TRUE(wait_until([&] { return running(id); }));
    scripted().set_row(scripted().last_id(), 100 * kMB, 100 * kMB, DK_TASK_FINISHED);
    ASSERT_TRUE(wait_until([&] { return !running(id) && state(id) == DXE_STATE_FINISHED; }));

    uint32_t bitrate = 0;
    EXPECT_EQ(dxe_vod_get_bitrate(id, 0, &bitrate), 0);
    EXPECT_EQ(bitrate, 524288u);
    int percent = 0, finished = 0;
    EXPECT_EQ(dxe_vod_get_buffer_percent(id, &percent), 0);
    EXPECT_EQ(percent, 100);
    EXPECT_EQ(dxe_vod_is_download_finished(id, &finished), 0);
    EXPECT_EQ(finished, 1);
    uint64_t position = 0;
    EXPECT_EQ(dxe_vod_get_download_position(id, &position), 0);
    EXPECT_EQ(position, 100 * kMB);
    DXE_VOD_REPORT report = {};
    report.held = 7;
    EXPECT_EQ(dxe_vod_report(id, &report), 0);
    EXPECT_EQ(report.held, 0);
    EXPECT_EQ(dxe_vod_report(id, nullptr), DXE_ERR_INVALID_ARG);

    char buffer[100];
    ASSERT_EQ(dxe_vod_read_file(id, 10, sizeof buffer, buffer, 10), 0);
    EXPECT_EQ(std::string(buffer, sizeof buffer), content.substr(10, sizeof buffer));
    ASSERT_EQ(dxe_vod_read_file(id, 4000, sizeof buffer, buffer, 10), 0) << "the open file is read again";
    EXPECT_EQ(std::string(buffer, sizeof buffer), content.substr(4000, sizeof buffer));
    // The file on disk is shorter than the size of the task: a range to its
    // last byte reads whole, one past it is no success.
    ASSERT_EQ(dxe_vod_read_file(id, 4900, sizeof buffer, buffer, 10), 0);
    EXPECT_EQ(std::string(buffer, sizeof buffer), content.substr(4900, sizeof buffer));
    EXPECT_EQ(dxe_vod_read_file(id, 4950, sizeof buffer, buffer, 10), ZS_ERR_END_OF_FILE);
    EXPECT_EQ(dxe_vod_read_file(id, 6000, sizeof buffer, buffer, 10), ZS_ERR_END_OF_FILE);
    EXPECT_EQ(scripted().vod_reads.load(), 0);
    dxe_destroy_vod_task(id);

    uint32_t paused = create(DXE_TASK_URL, "p.mp4", true);
    EXPECT_EQ(dxe_vod_read_file(paused, 0, sizeof buffer, buffer, 10), DXE_ERR_WRONG_STATE);
    EXPECT_EQ(dxe_vod_get_download_position(paused, &position), DXE_ERR_WRONG_STATE);
    EXPECT_EQ(dxe_vod_read_file(paused + 1000, 0, sizeof buffer, buffer, 10), DXE_ERR_NO_SUCH_TASK);
    EXPECT_EQ(dxe_vod_read_file(DXE_VOD_TASK_BASE + 5, 0, sizeof buffer, buffer, 10), DXE_ERR_NO_SUCH_TASK);
}

// A kernel answer settled on the reader's own thread is the answer the
// manager thread gives for it, for both kinds of id and every kernel code;
// only a VOD task's "nothing to read" answers (which ask the kernel for the
// size) are left to the manager, and the play bookkeeping is due exactly for
// a download task's data or "not yet".
TEST_F(VodPlay, AReadAnswerSettledOffTheManagerThreadIsTheManagersOwn) {
    init();
    const uint32_t play_id = create(DXE_TASK_URL, "s.mp4");
    const uint32_t vod_id = DXE_VOD_TASK_BASE + 5;  // no such VOD task: the mapping alone
    const int codes[] = {0, DK_VOD_ERR_WAITED, DK_VOD_ERR_NOT_DOWNLOAD, DK_VOD_ERR_NO_CONTEXT,
                         DK_VOD_ERR_EMPTY_READ, DK_VOD_ERR_SUPERSEDED, DK_VOD_ERR_SAME_READ,
                         DK_VOD_ERR_TASK_GONE, ZS_ERR_END_OF_FILE};
    for (uint32_t id : {play_id, vod_id}) {
        for (int size_known : {0, 1}) {
            for (int code : codes) {
                SCOPED_TRACE("id " + std::to_string(id) + " size known " + std::to_string(size_known) + " code " +
                             std::to_string(code));
                const EM_VOD_READ read = {1, 1, 0, 10, size_known};
                int here = -1;
                const int how = em_vod_read_settle(id, &read, code, &here);
                const bool asks_size = id == vod_id && (code == DK_VOD_ERR_EMPTY_READ || code == DK_VOD_ERR_NOT_DOWNLOAD);
                if (asks_size) {
                    EXPECT_EQ(how, EM_VOD_UNSETTLED);
                    continue;
                }
                int managers = -1;
                ASSERT_EQ(manager_test::on_manager([&] {
                              managers = em_vod_read_done(id, &read, code);
                              return 0;
                          }),
                          0);
                EXPECT_EQ(here, managers);
                const bool played = id == play_id && (here == 0 || here == DXE_ERR_VOD_PENDING);
                EXPECT_EQ(how, played ? EM_VOD_SETTLED_PLAY : EM_VOD_SETTLED);
            }
        }
    }
}

// Before the network is up a VOD task is refused, and so is every call on
// one; the task information knows the id is unknown first.
TEST_F(VodPlay, VodTaskCallsNeedTheNetwork) {
    init("", false);
    char buffer[16];
    const uint32_t vod = DXE_VOD_TASK_BASE + 3;
    EXPECT_EQ(dxe_vod_read_file(vod, 0, sizeof buffer, buffer, 10), DXE_ERR_NETWORK_NOT_READY);
    EXPECT_EQ(dxe_destroy_vod_task(vod), DXE_ERR_NETWORK_NOT_READY);
    DXE_TASK_INFO info;
    EXPECT_EQ(dxe_get_task_info(vod, &info), DXE_ERR_NO_SUCH_TASK);
    // The create starts the network, which is not up at once.
    create_vod("v.mp4", 1, DXE_ERR_NETWORK_NOT_READY);
}

TEST_F(VodPlay, TheOptionsCheckTheirValuesAndAreKept) {
    init();
    // A new cache directory takes the hidden VOD tasks along.
    uint32_t hidden = create_vod("h.mp4", 0);
    const std::string moved = dir_ + "/moved";
    ASSERT_EQ(::mkdir(moved.c_str(), 0755), 0);
    ASSERT_EQ(dxe_set_vod_cache_path(moved.c_str(), static_cast<uint32_t>(moved.size())), 0);
    std::string path;
    ASSERT_EQ(manager_test::on_manager([&] {
                  const char* stored = dt_get_path(dt_find_task(hidden));
                  path = stored != nullptr ? stored : "";
                  return 0;
              }),
              0);
    EXPECT_EQ(path, moved);
    EXPECT_EQ(dxe_set_vod_buffer_time(0), DXE_ERR_INVALID_ARG);
    EXPECT_EQ(dxe_set_vod_buffer_time(-5), DXE_ERR_INVALID_ARG);
    EXPECT_EQ(dxe_set_vod_buffer_size(-1), DXE_ERR_INVALID_ARG);
    EXPECT_EQ(dxe_set_vod_buffer_time(30), 0);
    EXPECT_EQ(dxe_set_vod_buffer_size(5120), 0);
    uint32_t value = 0;
    ASSERT_EQ(dxe_settings_get_int("system.vod_buffer_time", &value), 0);
    EXPECT_EQ(value, 30u);
    ASSERT_EQ(dxe_settings_get_int("system.vod_buffer_size", &value), 0);
    EXPECT_EQ(value, 5120u);
    // The download folder is never the cache, whose tasks go with their files.
    EXPECT_EQ(dxe_set_vod_cache_path(dir_.c_str(), static_cast<uint32_t>(dir_.size())), DXE_ERR_BAD_PATH);
    EXPECT_EQ(dxe_clear_vod_cache(), 0);
}

// The disk reserve: a start on a nearly full volume gives it back, or fails
// without one; with room, the loaded list makes it again.
TEST_F(VodPlay, ANearlyFullVolumeTakesTheReserveBackOrRefusesTheStart) {
    ASSERT_TRUE(test_support::write_file(dir_ + "/dxe.cfg", "system.tick_interval_ms=20\n"));
    const std::string reserve = dir_ + "/dxe_disk_cache_file.dat";
    scripted().free_kb = 1024;
    EXPECT_EQ(dxe_init(dir_.c_str(), static_cast<uint32_t>(dir_.size())), 28);
    ASSERT_TRUE(test_support::write_file(reserve, std::string(1048576, '\0')));
    ASSERT_EQ(dxe_init(dir_.c_str(), static_cast<uint32_t>(dir_.size())), 0);
    struct stat st;
    EXPECT_NE(::stat(reserve.c_str(), &st), 0);
    ASSERT_EQ(dxe_uninit(), 0);
    scripted().free_kb = 1ull << 30;
    init();
    ASSERT_TRUE(wait_until([&] { return ::stat(reserve.c_str(), &st) == 0 && st.st_size == 1048576; }));
}

TEST_F(VodPlay, TheContentIdOfATaskComesFromItsKeyOrIsUnknown) {
    init();
    uint32_t with_cid = create(DXE_TASK_CID_URL, "m.mp4", true);
    uint32_t without = create(DXE_TASK_URL, "n.mp4", true);
    std::string hex;
    auto cid_of = [&](uint32_t id) {
        char out[DXE_HEX_ID_LEN + 1] = {};
        int result = manager_test::on_manager([&] { return em_task_cid_hex(dt_find_task(id), out); });
        hex = out;
        return result;
    };
    EXPECT_EQ(cid_of(with_cid), 0);
    EXPECT_EQ(hex, kCid);
    EXPECT_EQ(cid_of(without), DXE_ERR_BAD_CID);
}

TEST_F(VodPlay, ACompactionKeepsTheLiveTasksAndDropsTheDeletedRecords) {
    init();
    std::vector<uint32_t> gone;
    for (int i = 0; i < 60; ++i) gone.push_back(create(DXE_TASK_URL, "gone" + std::to_string(i) + ".mp4", true));
    uint32_t kept = create(DXE_TASK_URL, "kept.mp4", true);
    for (uint32_t id : gone) ASSERT_EQ(dxe_delete_task(id, 0), 0);
    ASSERT_EQ(dxe_uninit(), 0);
    init();
    const std::string store = dir_ + "/" DT_STORE_FILE_NAME;
    struct stat before, after;
    ASSERT_EQ(::stat(store.c_str(), &before), 0);
    EXPECT_EQ(manager_test::on_manager([] { return dt_store_compaction_wanted(); }), 1);
    ASSERT_EQ(manager_test::on_manager([] { return em_tasks_compact(); }), 0);
    ASSERT_EQ(::stat(store.c_str(), &after), 0);
    EXPECT_LT(after.st_size, before.st_size);
    EXPECT_EQ(manager_test::on_manager([] { return dt_store_compaction_wanted(); }), 0);
    DXE_TASK_INFO info;
    ASSERT_EQ(dxe_get_task_info(kept, &info), 0);
    EXPECT_STREQ(info.name, "kept.mp4");
    EXPECT_EQ(dxe_get_task_info(gone[0], &info), DXE_ERR_NO_SUCH_TASK);
    // The list goes on from the compacted store, also after a restart.
    ASSERT_EQ(dxe_uninit(), 0);
    init();
    uint32_t count = 0;
    ASSERT_EQ(dxe_get_task_id_by_state(DXE_STATE_PAUSED, nullptr, &count), DXE_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 1u);
    EXPECT_GT(create(DXE_TASK_URL, "new.mp4", true), kept);
}

}  // namespace
