// VOD plays through the public calls over the real kernel. A 50 MB file is
// read in 1 MB pieces while it downloads from a throttled loopback nginx,
// the first read made before the file's size is known (it waits), and what
// the player got matches the file's SHA-1: once as a VOD task without a file
// and once as a hidden VOD task in the VOD cache directory, which is played
// again and then given back with its files by dxe_clear_vod_cache. Shared
// VOD tasks, the "%7C" spelling of their URL, the lookup by URL and the end
// of the VOD tasks with their kernel are checked over a small file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "manager/dxe_interface.h"
#include "manager/tasks/dt_task_list.h"
#include "platform/zs_network.h"
#include "manager_test_support.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"
#include "support/vod_manager.h"

namespace {

using clock_type = std::chrono::steady_clock;
using test_support::wait_until;

constexpr uint64_t kPiece = 1024 * 1024;

class Vod : public test_support::LoopbackVod {
protected:
    Vod() : LoopbackVod("vod") {}

    // The engine with its network up and the task list loaded.
    void start_engine() {
        ASSERT_NO_FATAL_FAILURE(test_support::start_vod_manager(dir_, cache_));
        uint32_t count = 0;
        ASSERT_TRUE(wait_until([&] { return dxe_get_task_id_by_state(DXE_STATE_WAITING, nullptr, &count) != DXE_ERR_LOADING; }));
    }

    DXE_CREATE_VOD_TASK request(const std::string& url, uint32_t vod_only) {
        url_ = url;
        DXE_CREATE_VOD_TASK req = {};
        req.type = DXE_TASK_URL;
        req.url = url_.c_str();
        req.url_len = static_cast<uint32_t>(url_.size());
        req.vod_only = vod_only;
        return req;
    }

    // A player's read: again while the data is not there yet, until a deadline.
    static int player_read(uint32_t id, uint64_t position, uint64_t length, char* buffer,
                           clock_type::time_point deadline) {
        for (;;) {
            int result = dxe_vod_read_file(id, position, length, buffer, 50);
            if (result != DXE_ERR_VOD_PENDING || clock_type::now() > deadline) return result;
        }
    }

    // Plays the whole file from its first byte; its SHA-1, or "" after a failed read.
    std::string play(uint32_t id, uint64_t size, uint64_t* downloaded_at_first_read) {
        std::vector<char> piece(kPiece);
        // Made at once after the create, before the size is known: it waits for the data.
        int result = dxe_vod_read_file(id, 0, kPiece, piece.data(), 0);
        EXPECT_EQ(result, 0);
        if (result != 0) return "";
        DXE_RUNNING_STATUS status;
        *downloaded_at_first_read = dxe_get_task_running_info(id, &status) == 0 ? status.downloaded : size;
        std::string got(piece.data(), kPiece);
        const auto deadline = clock_type::now() + std::chrono::seconds(test_support::kWaitSeconds);
        for (uint64_t position = kPiece; position < size; position += kPiece) {
            uint64_t length = std::min(kPiece, size - position);
            result = player_read(id, position, length, piece.data(), deadline);
            EXPECT_EQ(result, 0) << "read at " << position;
            if (result != 0) return "";
            got.append(piece.data(), length);
        }
        return test_support::sha1_hex(got);
    }

    std::string url_;
};

// Table of the two kinds of play.
struct PlayKind {
    const char* name;
    uint32_t vod_only;
};

class VodPlay : public Vod, public ::testing::WithParamInterface<PlayKind> {};

TEST_P(VodPlay, AFiftyMegabyteFileReadInMegabytePiecesWhileItDownloadsMatchesItsSha1) {
    const std::string content = test_support::make_content(50u * 1024 * 1024 + 4321, 28);
    const uint64_t size = content.size();
    serve_file("film.mp4", content, "4m");
    start_engine();
    DXE_CREATE_VOD_TASK req = request(nginx_.url("/film.mp4"), GetParam().vod_only);
    uint32_t id = 0;
    ASSERT_EQ(dxe_create_vod_task(&req, &id), 0);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(id > DXE_VOD_TASK_BASE, GetParam().vod_only == 1) << std::hex << id;

    uint64_t downloaded = 0;
    EXPECT_EQ(play(id, size, &downloaded), test_support::sha1_hex(content));
    EXPECT_LT(downloaded, size) << "the file was there before the first read";

    int percent = -1;
    EXPECT_EQ(dxe_vod_get_buffer_percent(id, &percent), 0);
    uint64_t position = 0;
    EXPECT_EQ(dxe_vod_get_download_position(id, &position), 0);
    DXE_TASK_INFO info;
    ASSERT_EQ(dxe_get_task_info(id, &info), 0);
    EXPECT_EQ(info.file_size, size);

    if (GetParam().vod_only == 1) {
        EXPECT_EQ(info.play_only, 1u);
        ASSERT_EQ(dxe_destroy_vod_task(id), 0);
        EXPECT_EQ(dxe_get_task_info(id, &info), DXE_ERR_NO_SUCH_TASK);
        return;
    }
    // The play ends and with it the hidden task's run.
    ASSERT_EQ(dxe_destroy_vod_task(id), 0);
    auto state = [&] {
        return manager_test::on_manager([&] {
            DT_TASK* task = dt_find_task(id);
            return task != nullptr ? static_cast<int>(dt_get_state(task)) : -1;
        });
    };
    ASSERT_TRUE(wait_until([&] { return state() == DT_STATE_PAUSED || state() == DT_STATE_FINISHED; }));
    // Played again: the same task, which runs again for the player.
    uint32_t again = 0;
    ASSERT_EQ(dxe_create_vod_task(&req, &again), 0);
    EXPECT_EQ(again, id);
    std::vector<char> piece(kPiece);
    const auto deadline = clock_type::now() + std::chrono::seconds(test_support::kWaitSeconds);
    ASSERT_EQ(player_read(id, 7 * kPiece, kPiece, piece.data(), deadline), 0);
    EXPECT_EQ(std::memcmp(piece.data(), content.data() + 7 * kPiece, kPiece), 0);
    // Hidden: not listed; after the play the cache gives it back with its file.
    uint32_t ids[4];
    uint32_t count = 4;
    ASSERT_EQ(dxe_get_task_id_by_state(DXE_STATE_FINISHED, ids, &count), 0);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(dxe_destroy_vod_task(id), 0);
    ASSERT_TRUE(wait_until([&] { return state() != DT_STATE_RUNNING && state() != DT_STATE_WAITING; }));
    ASSERT_EQ(dxe_clear_vod_cache(), 0);
    EXPECT_EQ(dxe_get_task_info(id, &info), DXE_ERR_NO_SUCH_TASK);
    // The files go on a thread of their own.
    for (const char* suffix : {"", ".rw", ".rw.cfg"}) {
        const std::string file = cache_ + "/film.mp4" + suffix;
        struct stat st;
        EXPECT_TRUE(wait_until([&] { return ::stat(file.c_str(), &st) != 0; })) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, VodPlay,
                         ::testing::Values(PlayKind{"VodTaskWithoutFile", 1}, PlayKind{"HiddenVodTask", 0}),
                         [](const ::testing::TestParamInfo<PlayKind>& info) { return info.param.name; });

TEST_F(Vod, OneVodTaskServesEveryCreateOfItsUrlUntilTheLastDestroy) {
    const std::string content = test_support::make_content(300000, 5);
    serve_file("clip.mp4", content, "");
    start_engine();
    const std::string encoded = nginx_.url("/clip.mp4?a%7Cb");
    DXE_CREATE_VOD_TASK req = request(encoded, 1);
    uint32_t first = 0, second = 0;
    ASSERT_EQ(dxe_create_vod_task(&req, &first), 0);
    const std::string base = nginx_.url("/clip.mp4?a|b");
    req = request(base, 1);
    ASSERT_EQ(dxe_create_vod_task(&req, &second), 0);
    EXPECT_EQ(first, second);

    DXE_TASK_KEY key = {};
    key.type = DXE_TASK_URL;
    key.url = base.c_str();
    key.url_len = static_cast<uint32_t>(base.size());
    uint32_t found = 0;
    EXPECT_EQ(dxe_get_task_id_by_url(&key, &found), 0);
    EXPECT_EQ(found, first);

    std::vector<char> buffer(content.size());
    const auto deadline = clock_type::now() + std::chrono::seconds(test_support::kWaitSeconds);
    ASSERT_EQ(player_read(first, 0, content.size(), buffer.data(), deadline), 0);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), content);
    DXE_RUNNING_STATUS status;
    EXPECT_TRUE(wait_until([&] {
        return dxe_get_task_running_info(first, &status) == 0 && status.file_size == content.size();
    }));

    ASSERT_EQ(dxe_destroy_vod_task(first), 0);
    DXE_TASK_INFO info;
    EXPECT_EQ(dxe_get_task_info(first, &info), 0) << "one user is left";
    ASSERT_EQ(dxe_destroy_vod_task(first), 0);
    EXPECT_EQ(dxe_get_task_info(first, &info), DXE_ERR_NO_SUCH_TASK);
    EXPECT_EQ(dxe_destroy_vod_task(first), DXE_ERR_NO_SUCH_TASK);
    EXPECT_EQ(dxe_get_task_id_by_url(&key, &found), DXE_ERR_TASK_NOT_FOUND);
}

// A hidden VOD task read to its end has its whole file on disk: earlier
// ranges are read again at once, while the play goes on (the kernel has
// closed its data file by then) and in a later play of the finished task.
TEST_F(Vod, ACompleteHiddenTaskServesEarlierRangesFromItsFile) {
    const std::string content = test_support::make_content(3u * 1024 * 1024 + 777, 31);
    serve_file("again.mp4", content, "");
    start_engine();
    DXE_CREATE_VOD_TASK req = request(nginx_.url("/again.mp4"), 0);
    uint32_t id = 0;
    ASSERT_EQ(dxe_create_vod_task(&req, &id), 0);
    uint64_t downloaded = 0;
    ASSERT_EQ(play(id, content.size(), &downloaded), test_support::sha1_hex(content));
    auto state = [&] {
        return manager_test::on_manager([&] {
            DT_TASK* task = dt_find_task(id);
            return task != nullptr ? static_cast<int>(dt_get_state(task)) : -1;
        });
    };
    std::vector<char> piece(kPiece);
    auto read_again = [&](const char* when) {
        for (uint64_t position : {uint64_t{0}, 2 * kPiece, uint64_t{12345}}) {
            const auto deadline = clock_type::now() + std::chrono::seconds(10);
            ASSERT_EQ(player_read(id, position, kPiece, piece.data(), deadline), 0) << when << " at " << position;
            EXPECT_EQ(std::memcmp(piece.data(), content.data() + position, kPiece), 0) << when << " at " << position;
        }
    };
    read_again("in the play");
    ASSERT_EQ(dxe_destroy_vod_task(id), 0);
    ASSERT_TRUE(wait_until([&] { return state() == DT_STATE_FINISHED; }));
    uint32_t again = 0;
    ASSERT_EQ(dxe_create_vod_task(&req, &again), 0);
    ASSERT_EQ(again, id);
    read_again("played again");
    EXPECT_EQ(state(), DT_STATE_FINISHED);
    int percent = 0;
    EXPECT_EQ(dxe_vod_get_buffer_percent(id, &percent), 0);
    EXPECT_EQ(percent, 100);
    EXPECT_EQ(dxe_destroy_vod_task(id), 0);
}

// The network goes and comes back: the kernel is stopped and started again,
// and the VOD tasks of the old kernel are gone with it; a new one plays.
TEST_F(Vod, AKernelRestartEndsTheVodTasksOfTheOldKernel) {
    const std::string content = test_support::make_content(200000, 9);
    serve_file("short.mp4", content, "");
    start_engine();
    DXE_CREATE_VOD_TASK req = request(nginx_.url("/short.mp4"), 1);
    uint32_t old_id = 0;
    ASSERT_EQ(dxe_create_vod_task(&req, &old_id), 0);
    std::vector<char> buffer(content.size());
    auto deadline = clock_type::now() + std::chrono::seconds(test_support::kWaitSeconds);
    ASSERT_EQ(player_read(old_id, 0, content.size(), buffer.data(), deadline), 0);

    zs_uninit_network();
    DXE_TASK_INFO info;
    ASSERT_TRUE(wait_until([&] { return dxe_get_task_info(old_id, &info) == DXE_ERR_NO_SUCH_TASK; }));
    ASSERT_TRUE(wait_until([] { return dxe_get_network_status() == DXE_NET_CONNECTED; }));
    uint32_t new_id = 0;
    ASSERT_TRUE(wait_until([&] { return dxe_create_vod_task(&req, &new_id) == 0; }));
    deadline = clock_type::now() + std::chrono::seconds(test_support::kWaitSeconds);
    ASSERT_EQ(player_read(new_id, 0, content.size(), buffer.data(), deadline), 0);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), content);
    EXPECT_EQ(dxe_destroy_vod_task(new_id), 0);
}

}  // namespace
