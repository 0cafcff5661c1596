// The times the app stores are dates: each kind of record made now (a play
// record, a favourite, a search, the download engine's task record, a local
// download's record in "local_task_info.dat") keeps a time within a few
// seconds of time() when it is read back after the module or the engine
// started again. The history module and the engine run for real on one
// temporary home; the download comes from a loopback nginx.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/Local/CVodLocal.h"
#include "iVistelLogic/Local/LocalTaskInfo.h"
#include "manager/dxe_interface.h"
#include "support/kernel_loop.h"
#include "support/logic_home.h"
#include "support/test_servers.h"

namespace {

using test_support::wait_until;

uint32_t Le32(const std::string& bytes, size_t at) {
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

class RecordTimes : public ::testing::Test, protected logic_test::LogicHome {
protected:
    void SetUp() override {
        if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(MakeRoot("record-times"));
        ASSERT_TRUE(InitKits());
        std::filesystem::create_directories(root + "/Library/Caches/tmp/");
        config_ = root + "/.config/";
        std::filesystem::create_directories(config_ + LOCAL_DOWNLOAD_DIR);
        AtStop([this] { nginx_.stop(); });
        ASSERT_TRUE(nginx_.start({})) << nginx_.error();
        ASSERT_TRUE(test_support::write_file(nginx_.root() + "/clip.mp4", test_support::make_content(256 * 1024, 7)));
        ASSERT_TRUE(Start());
        AtStop([this] { CloseHistory(); });
    }
    void TearDown() override { StopHome(); }

    bool Start() {
        if (!StartEngine({"ptl_setting.tcp_port=0", "ptl_setting.udp_port=0", "system.tick_interval_ms=50",
                          "ui.failed_auto_restart=0", "system.download_path=" + config_ + LOCAL_DOWNLOAD_DIR}))
            return false;
        if (dxe_set_iap_id(static_cast<uint32_t>(-1)) != 0) return false;
        // The engine loads its task list before it takes requests.
        return wait_until([] {
            uint32_t count = 0;
            return dxe_get_task_id_by_state(DXE_STATE_WAITING, nullptr, &count) != DXE_ERR_LOADING;
        });
    }
    // The engine stopped and started again on the same directory.
    bool RestartEngine() {
        dxe_uninit();
        return Start();
    }
    // A new history module on the database; the old one is closed first.
    CHistory& OpenHistory() {
        CloseHistory();
        history_ = std::make_unique<CHistory>();
        EXPECT_EQ(history_->initModule(), 0);
        return *history_;
    }
    void CloseHistory() {
        if (history_) EXPECT_EQ(history_->uninitModule(), 0);
        history_.reset();
    }
    std::string Sql(const std::string& statement) const {
        const std::string db = root + "/Library/Caches/tmp/" + HISTORY_DB_FILE;
        std::string out;
        FILE* pipe = popen(("sqlite3 -readonly '" + db + "' \"" + statement + "\" 2>&1").c_str(), "r");
        if (!pipe) return out;
        char chunk[256];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
        pclose(pipe);
        return out;
    }

    // Episode 1 of the movie, from one URL of the server.
    _LOCAL_VOD_TASK_PARAM Episode(int movie, const std::string& path) const {
        _LOCAL_VOD_TASK_PARAM request;
        request.movieId = movie;
        request.episodeIndex = 1;
        request.urlCount = 1;
        request.name = "Movie " + std::to_string(movie);
        request.urls.push_back(nginx_.url(path));
        return request;
    }

    std::string config_;
    test_support::NginxServer nginx_;
    std::unique_ptr<CHistory> history_;
};

// Each kind makes its record and answers the stored time as read back, in
// seconds since 1970 (or, for the tree file's 32-bit millisecond stamps,
// the distance from now in seconds, added to now).
TEST_F(RecordTimes, EveryKindOfRecordMadeNowKeepsTodaysDate) {
    struct Kind {
        const char* name;
        std::function<int64_t()> makeAndReadBack;
    };
    const Kind kinds[] = {
        {"play record",
         [this]() -> int64_t {
             _HISTORY_VOD_RECORD record;
             record.movie_id = 77;
             record.episode_index = 1;
             record.play_second = 60;
             record.play_state = HISTORY_PLAY_WATCHING;
             record.title = "电影";
             EXPECT_EQ(OpenHistory().AddVodRecord(&record), 0);
             std::list<int64_t> ids;
             EXPECT_EQ(OpenHistory().GetPlayHistoryList(&ids), 0);
             _HISTORY_PLAY_INFO info;
             EXPECT_EQ(ids.size(), 1u);
             EXPECT_EQ(history_->GetPlayHistoryInfo(ids.empty() ? 0 : ids.front(), &info), 0);
             return info.time;
         }},
        {"favourite",
         [this]() -> int64_t {
             _HISTORY_FAVORITE_ITEM item;
             item.movieId = 78;
             item.movieType = 2;
             item.episodeIndex = 0;
             item.episodeTotal = 40;
             item.episodeCount = 12;
             item.displayType = 1;
             item.playSecond = 30;
             item.displayLevel = 2;
             item.title = "收藏";
             EXPECT_EQ(OpenHistory().AddPlayCollectionItem(&item), 0);
             const HistoryRecordKey key{78, -1};
             _HISTORY_FAVORITE_RECORD row;
             EXPECT_EQ(OpenHistory().GetFavoriteByMovieId(&key, &row), 0);
             return row.time;
         }},
        {"search history",
         [this]() -> int64_t {
             _HISTORY_SEARCH_RECORD search;
             search.film_name = "片名";
             EXPECT_EQ(OpenHistory().AddSearchHistory(&search), 0);
             CloseHistory();
             return std::atoll(Sql("select time from search_history_table").c_str());
         }},
        {"task record",
         [this]() -> int64_t {
             CVodLocal vod(config_);
             EXPECT_EQ(vod.AddDownloadTask(Episode(79, "/clip.mp4")), 0);
             std::vector<_LOCAL_DOWNLOAD_TASK_INFO> episodes;
             vod.GetEpisodeList(79, episodes);
             if (episodes.size() != 1) return 0;
             const uint32_t id = episodes[0].taskId;
             EXPECT_TRUE(wait_until([id] {
                 DXE_TASK_INFO info;
                 return dxe_get_task_info(id, &info) == 0 && info.state == DXE_STATE_FINISHED;
             }));
             EXPECT_TRUE(RestartEngine());
             DXE_TASK_INFO info;
             EXPECT_EQ(dxe_get_task_info(id, &info), 0);
             EXPECT_LE(info.start_time, info.finish_time);
             EXPECT_LE(std::llabs(int64_t(info.finish_time) - int64_t(time(nullptr))), 5);
             return info.start_time;
         }},
        {"local task record",
         [this]() -> int64_t {
             CVodLocal vod(config_);
             EXPECT_EQ(vod.AddDownloadTask(Episode(80, "/clip.mp4?other")), 0);
             // The record's live node in the file: its creation stamp lies at
             // offset 64 of its record.
             const std::string file = test_support::read_file(vod.RecordFile());
             uint32_t created = 0;
             for (size_t at = 76; at + 92 <= file.size(); at += 8 + Le32(file, at + 4)) {
                 const bool live = file[at] == 1 && file[at + 1] == 0;
                 const uint32_t dataLength = Le32(file, at + 36);
                 const uint32_t nameLength = Le32(file, at + 40);
                 if (live && file.compare(at + 92 + dataLength, nameLength, LOCAL_NODE_VOD) == 0)
                     created = Le32(file, at + 64);
             }
             EXPECT_NE(created, 0u) << "no record node in the file";
             // The stamp is the date in milliseconds, cut to 32 bits.
             struct timespec now;
             clock_gettime(CLOCK_REALTIME, &now);
             const uint32_t nowMs = static_cast<uint32_t>(int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
             return int64_t(now.tv_sec) + static_cast<int32_t>(created - nowMs) / 1000;
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const int64_t before = time(nullptr);
        const int64_t stored = kind.makeAndReadBack();
        const int64_t after = time(nullptr);
        EXPECT_GE(stored, before - 2);
        EXPECT_LE(stored, after + 2);
    }
}

}  // namespace
