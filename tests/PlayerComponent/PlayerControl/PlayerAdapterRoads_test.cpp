// The adapter's roads after a load, driven as the screen drives them
// (adapter_home.h): each episode's end moving on, online and downloaded;
// pause, seek and the app's states; a favourite; the last played episode.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>

#include "adapter_home.h"

namespace {

using V = fnd::Value;

class AdapterRoads : public adapter_test::AdapterHome {};

// The end of each episode: the next one follows as a fresh load, the end of
// the last closes the player; each stored as seen to its end.
TEST_F(AdapterRoads, EachEpisodesEndMovesOnAndTheLastOnesEndCloses) {
    MakeClip("brief_orange", "orange", 2, false);
    MakeClip("brief_white", "white", 2, false);
    const std::string list = ServeList(73, {{{{{2, "/c/brief_orange.mkv"}}}}, {{{{2, "/c/brief_white.mkv"}}}}});
    NewAdapter();
    ASSERT_EQ(Load(Vod(0, 73, 0, list)), V(0L));
    EXPECT_EQ(Colour(), "orange");
    EXPECT_EQ(WaitScreen("rspEOFResult:", 1), V(0L));
    EXPECT_EQ(WaitScreen("rspLoadResult:", 2), V(0L));
    EXPECT_EQ(Colour(), "white");
    EXPECT_EQ(adapter_->playerControl()->GetMovieInfo()->episodeIndex, 1u);
    VodPlayRecord record = Stored(73);
    EXPECT_EQ(record.episodeIndex, 0);
    EXPECT_TRUE(record.finished);
    EXPECT_EQ(record.playSecond, 0);

    EXPECT_EQ(WaitScreen("rspCloseResult:", 1), V(0L));
    EXPECT_EQ(screen_->count("rspLoadResult:"), 2);
    EXPECT_EQ(adapter_->playerControl()->GetCurrentEzvObject(), -1);
    EXPECT_FALSE(adapter_->cTimer().hasTimer(CPlayerControl::kPlayRecordTimerId));
    record = Stored(73);
    EXPECT_EQ(record.episodeIndex, 1);
    EXPECT_TRUE(record.finished);
}

// Pause, play and seek answer through the adapter; the background stores the
// position and stops the pictures and the record tick, the foreground plays
// on (the engine does so for media of a minute or more).
TEST_F(AdapterRoads, PauseSeekAndTheAppsStatesThroughTheAdapter) {
    MakeClip("long_red", "red", 70, false);
    const std::string list = ServeList(75, {{{{{2, "/c/long_red.mkv"}}}}});
    NewAdapter();
    ASSERT_EQ(Load(Vod(0, 75, 0, list)), V(0L));
    ExpectPlaying();
    Call("setPlayerPlay:", V(false));
    EXPECT_EQ(WaitScreen("rspPauseResult:", 1), V(0L));
    EXPECT_TRUE(Pump([&] { return EngineState() == EZV_STATE_PAUSED; }, 10)) << "state " << EngineState();
    Call("setPlayerPlay:", V(true));
    EXPECT_EQ(WaitScreen("rspPlayResult:", 1), V(0L));
    Call("setPlayerSeek:", V(20L));
    EXPECT_EQ(WaitScreen("rspSeekResult:", 1), V(0L));
    EXPECT_TRUE(Pump([&] { return Position() >= 20; }, 10)) << Position();
    EXPECT_LT(Position(), 25);
    ExpectPlaying();

    Call("zvApplicationDidEnterBackground");
    EXPECT_FALSE(adapter_->cTimer().hasTimer(CPlayerControl::kPlayRecordTimerId));
    const VodPlayRecord record = Stored(75);
    EXPECT_GE(record.playSecond, 20);
    EXPECT_LT(record.playSecond, 25);
    // Suspended: no pictures come while the app is away (a picture on its way may still land).
    const int frames = view_->frames();
    EXPECT_FALSE(Pump([&] { return view_->frames() > frames + 3; }, 1));
    Call("zvApplicationWillEnterForeground");
    EXPECT_TRUE(adapter_->cTimer().hasTimer(CPlayerControl::kPlayRecordTimerId));
    EXPECT_TRUE(Pump([&] { return view_->frames() > frames + 3; }, 10));
    ExpectPlaying();
}

// A favourite of the favourites screen, kept at its second episode: the
// player tells it is one, stores the position it reached at the close, and
// removes it on the screen's word; the next load tells it is none.
TEST_F(AdapterRoads, AFavouriteIsToldKeepsItsPositionAndIsRemoved) {
    const std::string list = ServeList(76, {{{{{2, "/c/red.mkv"}}}}, {{{{2, "/c/lime.mkv"}}}}});
    FavoriteRecord favourite;
    favourite.movieId = 76;
    favourite.episodeIndex = 1;
    favourite.playSecond = 1;
    favourite.title = "影片";
    ASSERT_EQ(History()->AddPlayCollectionItem(&favourite), 0);
    auto stored = [&](FavoriteRecord* out) {
        *out = FavoriteRecord();
        out->movieId = 76;
        out->episodeIndex = -1;  // whichever episode it is kept at
        return History()->GetFavorite(out) == 0;
    };

    NewAdapter();
    ASSERT_EQ(Load(Vod(0, 76, 1, list)), V(0L));
    EXPECT_EQ(Colour(), "lime");
    EXPECT_EQ(WaitScreen("setVodFavoriteState:", 1), V(2u));
    ASSERT_TRUE(Pump([&] { return Position() >= 3; }, 20));
    EndAdapter();
    ASSERT_TRUE(stored(&favourite));
    EXPECT_EQ(favourite.episodeIndex, 1);
    EXPECT_GE(favourite.playSecond, 3);

    NewAdapter();
    ASSERT_EQ(Load(Vod(0, 76, 0, list)), V(0L));  // another episode of the same movie
    EXPECT_EQ(WaitScreen("setVodFavoriteState:", 1), V(2u));
    Call("addOrDeleteVodFavoriteToHistory:", V::array({V(false), V(76)}));
    EXPECT_FALSE(stored(&favourite));
    EndAdapter();

    NewAdapter();
    ASSERT_EQ(Load(Vod(0, 76, 0, list)), V(0L));
    EXPECT_EQ(WaitScreen("setVodFavoriteState:", 1), V(1u));
}

// The screen's episode -1 asks for the last played episode: type 0 finds it
// in the history and resumes there.
TEST_F(AdapterRoads, EpisodeMinusOneResumesTheLastPlayedEpisode) {
    const std::string list = ServeList(77, {{{{{2, "/c/red.mkv"}}}}, {{{{2, "/c/lime.mkv"}}}},
                                            {{{{2, "/c/blue.mkv"}}}}});
    VodPlayRecord record;
    record.movieId = 77;
    record.episodeIndex = 2;
    record.playSecond = 5;
    record.lengthSeconds = 40;
    record.title = "影片";
    ASSERT_EQ(History()->AddVodPlayRecord(&record), 0);
    NewAdapter();
    ASSERT_EQ(Load(Vod(0, 77, -1, list)), V(0L));
    EXPECT_EQ(Colour(), "blue");
    EXPECT_EQ(adapter_->playerControl()->GetMovieInfo()->episodeIndex, 2u);
    EXPECT_TRUE(Pump([&] { return Position() >= 5; }, 20)) << Position();
    EndAdapter();

    // Type 11 passes -1 on: no episode has that index, and the load fails.
    NewAdapter();
    const V failed = Load(Vod(11, 77, -1, list));
    EXPECT_TRUE(failed.is_number() && failed.int_value() != 0) << failed.description();
    EXPECT_EQ(screen_->count("setVodDetailInfo:"), 0);
}

// A downloaded series (type 1): its episodes are listed for the screen with
// the playing one, the end of one plays the next downloaded episode, the end
// of the last closes; the record is the local one.
TEST_F(AdapterRoads, ADownloadedSeriesPlaysOnToItsLastEpisode) {
    MakeClip("brief_orange", "orange", 2, false);
    MakeClip("brief_white", "white", 2, false);
    const uint32_t first = DownloadEpisode(78, 0, {"/c/brief_orange.mkv"});
    const uint32_t second = DownloadEpisode(78, 1, {"/c/brief_white.mkv"});
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    NewAdapter();
    ASSERT_EQ(Load(V::array({V(1), V(first), V("影片")})), V(0L));
    EXPECT_EQ(Colour(), "orange");
    const V listed = WaitScreen("setLocalVodDetails:aIndex:", 1);
    EXPECT_EQ(listed.at(0).count(), 2u);
    EXPECT_EQ(listed.at(1), V(0u));
    EXPECT_EQ(WaitScreen("rspEOFResult:", 1), V(0L));
    EXPECT_EQ(WaitScreen("rspLoadResult:", 2), V(0L));
    EXPECT_EQ(Colour(), "white");
    EXPECT_EQ(adapter_->playerControl()->GetMovieInfo()->localId, second);
    EXPECT_EQ(WaitScreen("rspCloseResult:", 1), V(0L));
    EXPECT_EQ(screen_->count("rspLoadResult:"), 2);
    LocalPlayRecord record;
    record.movieId = 78;
    record.episodeIndex = 1;
    ASSERT_EQ(History()->GetLocalPlayRecord(&record), 0);
    EXPECT_TRUE(record.finished);
}

// tools/player_play on the home a session left: the downloaded episode the
// local-files module holds plays through the tool's own set-up (type 1).
TEST_F(AdapterRoads, TheToolPlaysAnEpisodeDownloadedInTheHomeItIsGiven) {
#ifndef PLAYER_PLAY_PATH
    GTEST_SKIP() << "tools/player_play is not built";
#else
    const uint32_t episode = DownloadEpisode(79, 0, {"/c/orange.mkv"});
    ASSERT_NE(episode, 0u);
    const std::string home = root;
    ShutDown();
    const std::string command = "'" PLAYER_PLAY_PATH "' --dir '" + home + "' --seconds 2 1 " +
                                std::to_string(episode) + " 影片 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char line[4096];
    while (::fgets(line, sizeof line, pipe) != nullptr) out += line;
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    for (const char* expected : {"\nrspLoadResult: 0\n", "\nrspPlayType: 0\n", "\nrspCloseResult: 0\n"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\nposition [1-9][0-9]* s\n"))) << "the position moved\n" << out;
#endif
}

}  // namespace
