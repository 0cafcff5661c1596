// What the player control keeps around playback through the real history,
// local-files and detail modules: play records per type on the close result
// and on the 60 s tick, the favourite, the subtitle chosen from a found
// list, and the record written on entering the background.
#include <gtest/gtest.h>

#include "PlayerControl/MediaPlayer.h"
#include "PlayerControl/UserPropertyList.h"
#include "control_home.h"

namespace {

using control_test::ControlHome;

class PlayerControlRecords : public ControlHome {
protected:
    void SetUp() override {
        ControlHome::SetUp();
        owner.write_records = true;
    }
    int64_t Position() {
        int64_t position = 0;
        control->GetCurrentTime(&position);
        return position;
    }
    // Plays the request for about seconds, then closes it.
    void PlayFor(const PlayerLoadRequest& request, int seconds, const char* colour) {
        ASSERT_EQ(LoadAndShow(request), colour);
        ASSERT_TRUE(Pump([&] { return Position() >= seconds; }, 30));
        CloseAndWait();
    }
    std::string OutsideFile(const std::string& colour) {
        const std::string path = root + "/files/" + colour + ".mkv";
        std::filesystem::create_directories(root + "/files");
        std::filesystem::copy_file(control_test::clip(colour), path, std::filesystem::copy_options::skip_existing);
        return path;
    }
    PlayerLoadRequest File(const std::string& path) {
        PlayerLoadRequest request = Request(PLAY_TYPE_LOCAL_FILE);
        Text(request.localFile.path, path);
        Text(request.localFile.name, "clip.mkv");
        return request;
    }
};

constexpr uint32_t kNoneOption = static_cast<uint32_t>(-1);

bool About(int second, int expected) { return second >= expected && second <= expected + 2; }

TEST_F(PlayerControlRecords, ACloseAfterThreeSecondsStoresAboutThreeSecondsForEachKind) {
    const std::string online = ServeList(76, {{{{{2, "/c/red.mkv"}}}}});
    const uint32_t localEpisode = DownloadEpisode(77, 0, {"/c/orange.mkv"});
    const uint32_t task = DownloadTask("/c/white.mkv");
    const uint32_t webTask = DownloadTask("/c/yellow.mkv");
    const std::string file = OutsideFile("cyan");
    NewControl();

    PlayFor(Online(76, 0, online), 3, "red");
    VodPlayRecord vod;
    vod.movieId = 76;
    ASSERT_EQ(History()->GetVodPlayRecord(&vod), 0);
    EXPECT_TRUE(About(vod.playSecond, 3)) << vod.playSecond;
    EXPECT_FALSE(vod.finished);
    EXPECT_EQ(vod.displayLevel, 2);

    PlayerLoadRequest local = Request(PLAY_TYPE_VOD_LOCAL);
    local.vodLocal.localId = localEpisode;
    PlayFor(local, 3, "orange");
    LocalPlayRecord localRecord;
    localRecord.movieId = 77;
    ASSERT_EQ(History()->GetLocalPlayRecord(&localRecord), 0);
    EXPECT_TRUE(About(localRecord.playSecond, 3)) << localRecord.playSecond;

    PlayFor(File(file), 3, "cyan");
    FilePlayRecord fileRecord;
    fileRecord.filePath = file;
    ASSERT_EQ(History()->GetFilePlayRecord(&fileRecord), 0);
    EXPECT_TRUE(About(fileRecord.playSecond, 3)) << fileRecord.playSecond;
    // The next load of the file resumes there.
    ASSERT_EQ(LoadAndShow(File(file)), "cyan");
    EXPECT_EQ(control->GetMovieInfo()->resumeSecond, static_cast<uint32_t>(fileRecord.playSecond));
    EXPECT_TRUE(Pump([&] { return Position() >= fileRecord.playSecond; }, 20));
    CloseAndWait();

    PlayerLoadRequest taskLocal = Request(PLAY_TYPE_TASK_LOCAL);
    taskLocal.task.taskId = static_cast<int32_t>(task);
    PlayFor(taskLocal, 3, "white");
    FilePlayRecord taskRecord;
    taskRecord.filePath = control->GetMovieInfo()->filePath;
    ASSERT_EQ(History()->GetTaskPlayRecord(&taskRecord), 0);
    EXPECT_TRUE(About(taskRecord.playSecond, 3)) << taskRecord.playSecond;

    PlayerLoadRequest webLocal = Request(PLAY_TYPE_WEB_LOCAL);
    webLocal.task.taskId = static_cast<int32_t>(webTask);
    PlayFor(webLocal, 3, "yellow");
    WebLocalPlayRecord webRecord;
    webRecord.taskId = webTask;
    ASSERT_EQ(History()->GetWebLocalPlayRecord(&webRecord), 0);
    EXPECT_TRUE(About(webRecord.playSecond, 3)) << webRecord.playSecond;
}

TEST_F(PlayerControlRecords, AnEndStoresFinishedAndTheSeriesMovesOnTheTickWritesOnlyAPosition) {
    const std::string series = ServeList(78, {{{{{2, "/c/short_orange.mkv"}}}}, {{{{2, "/c/red.mkv"}}}}});
    NewControl();
    ASSERT_EQ(LoadAndShow(Online(78, 0, series)), "orange");
    const int eofs = owner.count("rspEOFResult:");
    WaitPost("rspEOFResult:", eofs + 1);
    CloseAndWait();
    VodPlayRecord record;
    record.movieId = 78;
    ASSERT_EQ(History()->GetVodPlayRecord(&record), 0);
    EXPECT_TRUE(record.finished);
    EXPECT_EQ(record.playSecond, 0);
    EXPECT_EQ(LoadAndShow(Online(78, 0, series)), "red");  // the next episode
    EXPECT_EQ(control->GetMovieInfo()->episodeIndex, 1u);
    CloseAndWait();

    // The tick at position 0 writes nothing; later it writes the position.
    const std::string single = ServeList(79, {{{{{2, "/c/blue.mkv"}}}}});
    owner.play_on_load = false;
    const int loads = owner.count("rspLoadResult:");
    const PlayerLoadRequest paused = Online(79, 0, single);
    ASSERT_EQ(control->Load(&paused), 0);
    ASSERT_EQ(WaitPost("rspLoadResult:", loads + 1).value, 0);
    CPlayerControl::PlayRecordTimerProc(CPlayerControl::kPlayRecordTimerId, control.get());
    VodPlayRecord none;
    none.movieId = 79;
    EXPECT_NE(History()->GetVodPlayRecord(&none), 0);
    control->Play();
    ASSERT_TRUE(Pump([&] { return Position() >= 2; }, 20));
    CPlayerControl::PlayRecordTimerProc(CPlayerControl::kPlayRecordTimerId, control.get());
    VodPlayRecord ticked;
    ticked.movieId = 79;
    ASSERT_EQ(History()->GetVodPlayRecord(&ticked), 0);
    EXPECT_TRUE(About(ticked.playSecond, 2)) << ticked.playSecond;
    EXPECT_FALSE(ticked.finished);
}

TEST_F(PlayerControlRecords, AContainerFileIsReadNeverWrittenAndAnUnlistedEpisodeKeepsItsRecord) {
    const std::string inside = control_test::clip("magenta");  // under the app container
    FilePlayRecord stored;
    stored.filePath = inside;
    stored.playSecond = 20;
    ASSERT_EQ(History()->AddFilePlayRecord(&stored), 0);
    NewControl();
    ASSERT_EQ(LoadAndShow(File(inside)), "magenta");
    EXPECT_EQ(control->GetMovieInfo()->resumeSecond, 20u);
    ASSERT_TRUE(Pump([&] { return Position() >= 21; }, 20));
    CloseAndWait();
    FilePlayRecord read;
    read.filePath = inside;
    ASSERT_EQ(History()->GetFilePlayRecord(&read), 0);
    EXPECT_EQ(read.playSecond, 20);

    // The detail session is gone when the record is written: the episode
    // flag cannot be read, and the record is written all the same.
    const std::string list = ServeList(80, {{{{{2, "/c/red.mkv"}}}}});
    ASSERT_EQ(LoadAndShow(Online(80, 0, list)), "red");
    ASSERT_TRUE(Pump([&] { return Position() >= 2; }, 20));
    plugin.detailHandle->RemoveDetailSession(static_cast<int>(control->GetMovieInfo()->detailSessionId));
    CloseAndWait();
    VodPlayRecord record;
    record.movieId = 80;
    ASSERT_EQ(History()->GetVodPlayRecord(&record), 0);
    EXPECT_TRUE(About(record.playSecond, 2)) << record.playSecond;
}

TEST_F(PlayerControlRecords, AFavouriteIsRewrittenOnCloseAndDeletedOnlyAsAFavourite) {
    _HISTORY_FAVORITE_RECORD favourite;  // as the detail page adds it
    favourite.movie_id = 81;
    favourite.play_state = 1;
    favourite.title = "影片";
    ASSERT_EQ(History()->AddFavoriteRecord(&favourite), 0);
    const std::string list = ServeList(81, {{{{{2, "/c/red.mkv"}}}}});
    NewControl();
    ASSERT_EQ(LoadAndShow(Online(81, 0, list)), "red");
    control->QueryFavorite(81);
    EXPECT_EQ(control->GetFavoriteState(), 2);
    ASSERT_TRUE(Pump([&] { return Position() >= 3; }, 20));
    CloseAndWait();
    FavoriteRecord read;
    read.movieId = 81;
    ASSERT_EQ(History()->GetFavorite(&read), 0);
    EXPECT_TRUE(About(read.playSecond, 3)) << read.playSecond;

    control->SetFavoriteState(1);
    EXPECT_EQ(control->DeleteFavorite(81), -1);
    EXPECT_EQ(History()->GetFavorite(&read), 0);
    control->SetFavoriteState(2);
    EXPECT_EQ(control->DeleteFavorite(81), 0);
    EXPECT_NE(History()->GetFavorite(&read), 0);
    control->QueryFavorite(81);
    EXPECT_EQ(control->GetFavoriteState(), 1);
}

TEST_F(PlayerControlRecords, TheSubtitleToLoadFollowsTheRecordOrTheListsWish) {
    const std::string file = OutsideFile("gray");
    const std::string documents = std::string(CQNLogicKits::getDocumentsDir()) + "/";
    const std::string third = documents + "subs/film.srt";
    FilePlayRecord stored;
    stored.filePath = file;
    stored.subtitleOption = 3;
    stored.subtitlePath = third;
    ASSERT_EQ(History()->AddFilePlayRecord(&stored), 0);
    NewControl();
    ASSERT_EQ(LoadAndShow(File(file)), "gray");
    _PlayerMovieInfo* info = control->GetMovieInfo();
    ASSERT_EQ(info->subtitleOption, 3u);
    ASSERT_EQ(info->subtitlePath, third);  // read back from the record

    auto list = std::make_unique<FoundSubtitleList>();
    auto fill = [&](std::vector<std::string> entries, int embedded, uint8_t flags) {
        std::memset(list.get(), 0, sizeof *list);
        for (size_t i = 0; i < entries.size(); ++i)
            std::snprintf(list->entries[i], sizeof list->entries[i], "%s", entries[i].c_str());
        list->count = static_cast<int>(entries.size());
        list->embedded_count = embedded;
        list->flags = flags;
    };
    struct Case {
        const char* name;
        uint32_t option;
        std::string path;
        std::vector<std::string> entries;
        int embedded;
        uint8_t flags;
        int localKey;  // -1 absent
        int expected;
    };
    const Case cases[] = {
        {"recorded path equal to entry 3", 3, third, {"English", documents + "a.srt", third}, 1, 0, -1, 3},
        {"an embedded title", 1, "English", {"English", documents + "a.srt"}, 1, 0, -1, 0},
        {"nothing recorded, no key, the flag bit", kNoneOption, "", {documents + "a.srt"}, 0, 1, -1, 1},
        {"nothing recorded, key 0", kNoneOption, "", {documents + "a.srt"}, 0, 1, 0, 0},
        {"a basename match", 1, documents + "old/film.srt", {"A", "B", "film.srt"}, 3, 0, -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.localKey < 0)
            std::filesystem::remove(std::string(CQNLogicKits::getCacheDir()) + "iVistelSetting.xml");
        else
            user_property_set_int(c.localKey, "SubTitleLoadThroughLocalKey", "iVistelSetting.xml");
        info->subtitleOption = c.option;
        info->subtitlePath = c.path;
        fill(c.entries, c.embedded, c.flags);
        EXPECT_EQ(control->ChooseSubtitle(list.get()), c.expected);
    }
}

uint32_t TaskOf(const std::string& url) {
    DXE_TASK_KEY key{};
    key.type = DXE_TASK_URL;
    key.url = url.c_str();
    key.url_len = static_cast<uint32_t>(url.size());
    uint32_t id = 0;
    return dxe_get_task_id_by_url(&key, &id) == 0 ? id : 0;
}

TEST_F(PlayerControlRecords, PreloadFetchesTheNextEpisodeAtTheCurrentLevel) {
    const std::string series = ServeList(83, {{{{{2, "/c/red.mkv"}}}}, {{{{2, "/c/lime.mkv"}}}},
                                              {{{{1, "/c/black.mkv"}, {2, "/c/blue.mkv"}}}}});
    NewControl();
    ASSERT_EQ(LoadAndShow(Online(83, 1, series)), "lime");  // the last part of episode 1 of 3
    const std::string next = nginx.url("/c/blue.mkv");
    EXPECT_EQ(TaskOf(next), 0u);
    EXPECT_EQ(control->PreLoadMovie(), 0);
    const uint32_t task = TaskOf(next);
    ASSERT_NE(task, 0u);  // episode 2 at level 2, not its level 1
    EXPECT_EQ(TaskOf(nginx.url("/c/black.mkv")), 0u);
    control->SetPreLoadEnabled(false);
    EXPECT_EQ(control->PreLoadMovie(), -1);
    control->SetPreLoadEnabled(true);
    CloseAndWait();  // the close stops the preload
    EXPECT_TRUE(test_support::wait_until([&] {
        DXE_TASK_INFO info;
        return dxe_get_task_info(task, &info) == 0 &&
               (info.state == DXE_STATE_PAUSED || info.state == DXE_STATE_FINISHED);
    }));

    // The next episode downloaded already: nothing to fetch.
    const std::string downloaded = ServeList(84, {{{{{2, "/c/red.mkv"}}}}, {{{{2, "/c/gray.mkv"}}}}});
    ASSERT_NE(DownloadEpisode(84, 1, {"/c/gray.mkv"}), 0u);
    ASSERT_EQ(LoadAndShow(Online(84, 0, downloaded)), "red");
    EXPECT_EQ(control->PreLoadMovie(), 0);
    CloseAndWait();
    // The next episode without a URL at the current level.
    const std::string missing = ServeList(85, {{{{{2, "/c/red.mkv"}}}}, {{{{1, "/c/magenta.mkv"}}}}});
    ASSERT_EQ(LoadAndShow(Online(85, 0, missing)), "red");
    EXPECT_EQ(control->PreLoadMovie(), -1);
    EXPECT_EQ(TaskOf(nginx.url("/c/magenta.mkv")), 0u);
}

// Episode downloads the user paused, whose server holds every request (so
// they never end): the preload resumes the next episode's and answers -1;
// the current episode's own paused download is left to the user and the
// next episode is fetched.
TEST_F(PlayerControlRecords, PreloadResumesTheNextEpisodesPausedDownloadNotTheCurrentOnes) {
    control_test::HeldServer held;
    ASSERT_TRUE(held.start());
    auto pausedDownload = [&](int movie, int episode) {
        _LOCAL_VOD_TASK_PARAM request;
        request.movieId = movie;
        request.episodeIndex = episode;
        request.urlCount = 1;
        request.name = "影片";
        request.episodeTitle = "第" + std::to_string(episode) + "集";
        request.urls.push_back(held.url("/dl/" + std::to_string(movie) + "_" + std::to_string(episode) + ".mkv"));
        ASSERT_EQ(Local()->AddLocalTask(5, &request), 0);
        Local()->ChangeLocalTaskStatus(5, static_cast<uint32_t>(movie), static_cast<uint32_t>(episode), 0);
        std::string url;
        ASSERT_TRUE(test_support::wait_until([&] { return Local()->GetVodTaskState(movie, episode, url) == 5; }));
    };
    auto state = [&](int movie, int episode) {
        std::string url;
        return Local()->GetVodTaskState(movie, episode, url);
    };
    const std::vector<control_test::Episode> three = {
        {{{{2, "/c/red.mkv"}}}}, {{{{2, "/c/lime.mkv"}}}}, {{{{2, "/c/blue.mkv"}}}}};

    // The next episode's download paused: resumed, and nothing more to preload.
    const std::string first = ServeList(86, three);
    pausedDownload(86, 2);
    NewControl();
    ASSERT_EQ(LoadAndShow(Online(86, 1, first)), "lime");
    EXPECT_EQ(control->PreLoadMovie(), -1);
    EXPECT_NE(state(86, 2), 5);
    EXPECT_EQ(TaskOf(nginx.url("/c/blue.mkv")), 0u);
    CloseAndWait();

    // The current episode's download paused: it stays paused; the next episode is fetched.
    const std::string second = ServeList(87, three);
    pausedDownload(87, 1);
    ASSERT_EQ(LoadAndShow(Online(87, 1, second)), "lime");
    EXPECT_EQ(TaskOf(nginx.url("/c/blue.mkv")), 0u);
    EXPECT_EQ(control->PreLoadMovie(), 0);
    EXPECT_NE(TaskOf(nginx.url("/c/blue.mkv")), 0u);
    EXPECT_EQ(state(87, 1), 5);
}

TEST_F(PlayerControlRecords, TheBackgroundWritesTheRecordAndStopsPicturesUntilTheForeground) {
    const std::string list = ServeList(82, {{{{{2, "/c/red.mkv"}}}}});
    NewControl();
    ASSERT_EQ(LoadAndShow(Online(82, 0, list)), "red");
    ASSERT_TRUE(Pump([&] { return Position() >= 2; }, 20));
    const size_t kills = owner.timers_killed().size();
    control->DidEnterBackground();
    VodPlayRecord record;
    record.movieId = 82;
    ASSERT_EQ(History()->GetVodPlayRecord(&record), 0);
    EXPECT_TRUE(About(record.playSecond, 2)) << record.playSecond;
    const std::vector<unsigned> killed = owner.timers_killed();
    EXPECT_TRUE(std::find(killed.begin() + kills, killed.end(), unsigned{CPlayerControl::kSubtitleTimerId}) !=
                killed.end());
    const int frames = view.frames();
    Pump([] { return false; }, 0.5);
    EXPECT_EQ(view.frames(), frames);  // nothing drawn away
    control->WillEnterForeground();
    control->Play();  // the screen plays on
    EXPECT_TRUE(Pump([&] { return view.frames() > frames; }, 10));
}

}  // namespace
