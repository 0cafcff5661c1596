// The player control turning play requests into sources through the real
// modules: every playable type opens its own clip (told by the colour of the
// pictures), the online movie's stored record decides the episode, part and
// position, the display level is chosen and switched, parts and episodes
// follow one another, and failed loads answer at once.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <sstream>

#include "control_home.h"

namespace {

using control_test::ControlHome;
using control_test::Episode;

int LimitInForce() {
    int kbps = 0;
    EXPECT_EQ(dxe_get_download_limit_in_force(&kbps), 0);
    return kbps;
}

class PlayerControlPlay : public ControlHome {
protected:
    // Movie 70: five episodes, two of them in two parts.
    std::string Series() {
        return ServeList(70, {{{{{1, "/c/blue.mkv"}, {2, "/c/red.mkv"}, {3, "/c/lime.mkv"}}}},
                              {{{{2, "/c/yellow.mkv"}}, {{2, "/c/cyan.mkv"}}}},
                              {{{{2, "/c/magenta.mkv"}}}, 12},
                              {{{{2, "/c/white.mkv"}}}},
                              {{{{2, "/c/gray.mkv"}}, {{2, "/c/black.mkv"}}}}});
    }
    void Record(int movie, int episode, int part, int second, bool finished, int level = 0) {
        VodPlayRecord record;
        record.movieId = movie;
        record.episodeIndex = episode;
        record.partIndex = part;
        record.playSecond = second;
        record.lengthSeconds = 40;
        record.finished = finished;
        record.displayLevel = level;
        record.title = "影片";
        ASSERT_EQ(History()->AddVodPlayRecord(&record), 0);
    }
    void Prefer(int level) {
        PlayerConfigRecord config;
        config.key = 1;
        config.value = level;
        ASSERT_EQ(History()->SetPlayerConfig(&config), 0);
    }
    int64_t Position() {
        int64_t position = 0;
        control->GetCurrentTime(&position);
        return position;
    }
    // A switch the controller starts: the close, then the new source's colour.
    std::string Switch(const std::function<int()>& start) {
        const int loads = owner.count("rspLoadResult:");
        EXPECT_EQ(start(), 0);
        const PostedResult opened = WaitPost("rspLoadResult:", loads + 1);
        EXPECT_EQ(opened.value, 0);
        // The last instance has closed by now: later pictures are the new source's.
        return opened.value == 0 ? Shown(view.frames()) : "";
    }
};

TEST_F(PlayerControlPlay, EveryPlayableTypeOpensItsOwnSourceWithTheSpeedLimitOfItsKind) {
    const std::string series = Series();
    const uint32_t localEpisode = DownloadEpisode(71, 0, {"/c/orange.mkv"});
    ASSERT_NE(localEpisode, 0u);
    const uint32_t task = DownloadTask("/c/white.mkv");
    const uint32_t webTask = DownloadTask("/c/yellow.mkv");
    const std::string base = nginx.url("");
    const std::string credentials = "http://viewer:s3cret@127.0.0.1:" + std::to_string(nginx.port());

    struct Case {
        int type;
        PlayerLoadRequest request;
        const char* colour;
        uint32_t level;
        int limit;
    };
    std::vector<Case> cases;
    cases.push_back({0, Online(70, 0, series), "red", 2, 500});
    cases.push_back({11, Online(70, 0, series, PLAY_TYPE_VOD2), "red", 2, 500});
    PlayerLoadRequest local = Request(PLAY_TYPE_VOD_LOCAL);
    local.vodLocal.localId = localEpisode;
    cases.push_back({1, local, "orange", 2, 500});
    PlayerLoadRequest file = Request(PLAY_TYPE_LOCAL_FILE);
    Text(file.localFile.path, control_test::clip("cyan"));
    Text(file.localFile.name, "cyan.mkv");
    cases.push_back({2, file, "cyan", 2, 500});
    cases.push_back({3, Link(PLAY_TYPE_SHARE_FILE, credentials + "/share/magenta.mkv"), "magenta", 2, -1});
    PlayerLoadRequest taskLocal = Request(PLAY_TYPE_TASK_LOCAL);
    taskLocal.task.taskId = static_cast<int32_t>(task);
    cases.push_back({4, taskLocal, "white", 2, 500});
    cases.push_back({5, Link(PLAY_TYPE_CAROUSEL_CHART, base + "/c/blue.mkv"), "blue", 2, 500});
    PlayerLoadRequest farcel = Request(PLAY_TYPE_FARCEL);
    Text(farcel.farcel.url, base + "/farcel/red.mkv");
    Text(farcel.farcel.url2, base + "/farcel/lime.mkv");
    Text(farcel.farcel.cookie, "Cookie: sid=farcel6");  // nginx refuses the folder without it
    cases.push_back({6, farcel, "lime", 3, 500});
    cases.push_back({7, Link(PLAY_TYPE_FARCEL_HELP, base + "/c/gray.mkv"), "gray", 2, 500});
    cases.push_back({9, Link(PLAY_TYPE_WEB, base + "/c/black.mkv"), "black", 2, 500});
    PlayerLoadRequest webLocal = Request(PLAY_TYPE_WEB_LOCAL);
    webLocal.task.taskId = static_cast<int32_t>(webTask);
    cases.push_back({10, webLocal, "yellow", 2, 500});

    for (const Case& c : cases) {
        SCOPED_TRACE("play type " + std::to_string(c.type));
        NewControl();
        EXPECT_EQ(LimitInForce(), -1);
        int result = -9;
        EXPECT_EQ(LoadAndShow(c.request, &result), c.colour);
        EXPECT_EQ(result, 0);
        const _PlayerMovieInfo* info = control->GetMovieInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->requestedPlayType, c.type);
        EXPECT_EQ(info->playType, c.type == PLAY_TYPE_VOD2 ? PLAY_TYPE_VOD : c.type);
        EXPECT_EQ(info->displayLevel, c.level);
        EXPECT_EQ(control->GetPlayPhase(), CPlayerControl::PHASE_MOVIE);
        EXPECT_EQ(LimitInForce(), c.limit);
        EndControl();
        EXPECT_EQ(LimitInForce(), -1);  // the session's limit ends with the player
    }
    // The limit was never stored (the store keeps its default).
    std::ifstream cfg(root + "/engine/dxe.cfg");
    std::stringstream text;
    text << cfg.rdbuf();
    EXPECT_EQ(text.str().find("download_limit_speed=500"), std::string::npos) << text.str();
}

TEST_F(PlayerControlPlay, TheStoredRecordChoosesEpisodePartAndPosition) {
    const std::string series = Series();
    // The history keeps one record a movie.
    Record(70, 3, 0, 20, true);  // episode 3 of 5 seen to its end: 4 follows
    NewControl();
    EXPECT_EQ(LoadAndShow(Online(70, 3, series)), "gray");
    EXPECT_EQ(control->GetMovieInfo()->episodeIndex, 4u);
    EXPECT_EQ(control->GetMovieInfo()->partIndex, 0u);
    EXPECT_EQ(control->GetMovieInfo()->resumeSecond, 0u);
    CloseAndWait();
    Record(70, 4, 1, 30, true);  // the last one seen to its end: from its start
    EXPECT_EQ(LoadAndShow(Online(70, 4, series)), "gray");
    EXPECT_EQ(control->GetMovieInfo()->episodeIndex, 4u);
    EXPECT_EQ(control->GetMovieInfo()->partIndex, 0u);
    EXPECT_EQ(control->GetMovieInfo()->resumeSecond, 0u);
    CloseAndWait();
    Record(70, 1, 1, 30, false);  // part 1 at 30 s
    EXPECT_EQ(LoadAndShow(Online(70, 1, series)), "cyan");
    EXPECT_EQ(control->GetMovieInfo()->partIndex, 1u);
    EXPECT_TRUE(Pump([&] { return Position() >= 30; }, 20)) << Position();
    CloseAndWait();
    // Without a record, skipping the opening starts at the trailer time.
    control->SetSkipMovieHeader(true);
    EXPECT_EQ(LoadAndShow(Online(70, 2, series)), "magenta");
    EXPECT_EQ(control->GetTrailerTime(), 12);
    EXPECT_TRUE(Pump([&] { return Position() >= 12; }, 20)) << Position();
    EXPECT_LT(Position(), 20);
}

// The detail module as the player sees it, but marking every episode to be
// held: the controller then never steps on to the next episode.
class HoldingDetail : public IMovieInfoHost, public IMovieInfoGuest {
public:
    explicit HoldingDetail(IMovieInfoHost* detail) : m_detail(detail) {}
    int GetVodPlayInfo(DetailVodPlayInfo* info) override {
        const int result = m_detail->GetVodPlayInfo(info);
        info->number = 1;
        return result;
    }
    int ReqVodMovieInfo(DetailVodMovieInfo* request, IMovieInfoGuest* guest) override {
        m_guest = guest;
        return m_detail->ReqVodMovieInfo(request, this);
    }
    int NewDetailSessionId(int* id) override { return m_detail->NewDetailSessionId(id); }
    void ClearMovieInfoGuest() override { m_detail->ClearMovieInfoGuest(); }
    int CheckGuestId(int id) override { return m_guest != nullptr ? m_guest->CheckGuestId(id) : 0; }
    void RspVodMovieInfoFromDetail(DetailVodMovieInfo* answer) override {
        answer->nextEpisode = 1;
        m_guest->RspVodMovieInfoFromDetail(answer);
    }
    void RspEpisodePoster(DetailReqParams*) override {}
    void RspRelativePoster(DetailReqParams*) override {}
    void RspBeforeBatchAds(ReqBeforeBatchAdsParams*) override {}

private:
    IMovieInfoHost* m_detail;
    IMovieInfoGuest* m_guest = nullptr;
};

TEST_F(PlayerControlPlay, AHeldEpisodeStaysAfterItsEnd) {
    const std::string series = Series();
    Record(70, 3, 0, 20, true);
    HoldingDetail holding(plugin.detailHandle);
    NewControl();
    control->SetDetailHost(&holding);
    EXPECT_EQ(LoadAndShow(Online(70, 3, series)), "white");
    EXPECT_EQ(control->GetMovieInfo()->episodeIndex, 3u);
    EXPECT_EQ(control->GetMovieInfo()->nextEpisodeHold, 1);
    EndControl();  // before the stand-in goes
}

TEST_F(PlayerControlPlay, TheLevelFollowsDeviceRecordPreferenceAndDownload) {
    // Level 1 blue, 2 red, 3 lime, 4 yellow.
    const std::map<int, std::string> byLevel = {{1, "/c/blue.mkv"}, {2, "/c/red.mkv"}, {3, "/c/lime.mkv"},
                                                {4, "/c/yellow.mkv"}};
    struct Row {
        const char* machine;
        std::vector<int> levels;
        int record, preferred;
        bool downloadedLevel3;
        uint32_t expected;
    };
    const Row rows[] = {
        {"iPhone5,1", {1, 2, 3, 4}, 0, 0, false, 2},  // the default
        {"iPhone5,1", {1, 2, 3, 4}, 4, 0, false, 4},  // the record's level
        {"iPhone3,1", {1, 2, 3, 4}, 4, 0, false, 3},  // the device stops at 3
        {"iPhone5,1", {1, 2, 3, 4}, 0, 3, false, 3},  // the preferred level
        {"iPhone2,1", {1, 2, 3, 4}, 0, 3, false, 2},  // a device of level 2 only
        {"iPhone5,1", {1, 2, 3, 4}, 0, 1, true, 3},   // the download beats the preference
        {"iPhone2,1", {1, 2, 3, 4}, 0, 0, true, 2},   // a download the device cannot play
        {"iPhone5,1", {1, 4}, 0, 0, false, 4},        // no level 2: the highest playable
        {"iPhone3,1", {1, 4}, 0, 0, false, 1},        // never a level the device lacks
        {"x86_64", {3}, 2, 0, false, 3},              // the one level there is
    };
    int movie = 80;
    for (const Row& row : rows) {
        ++movie;
        SCOPED_TRACE("movie " + std::to_string(movie));
        control_test::Part part;
        for (int level : row.levels) part[level] = byLevel.at(level);
        const std::string list = ServeList(movie, {{{part}}});
        if (row.record != 0) Record(movie, 0, 0, 0, false, row.record);
        Prefer(row.preferred);
        if (row.downloadedLevel3) {
            ASSERT_NE(DownloadEpisode(movie, 0, {byLevel.at(3)}), 0u);
        }
        SetMachine(row.machine);
        NewControl();
        const std::string shown = LoadAndShow(Online(movie, 0, list));
        EXPECT_EQ(control->GetCurrentDisplayLevel(), row.expected);
        const std::string& path = byLevel.at(static_cast<int>(row.expected));
        EXPECT_EQ(shown, path.substr(3, path.size() - 7));  // "/c/<colour>.mkv"
        EndControl();
    }
}

TEST_F(PlayerControlPlay, ALevelSwitchReopensNearTheSameSecondAndIsPreferredNextTime) {
    SetMachine("iPhone5,1");
    const std::string list = ServeList(90, {{{{{1, "/c/blue.mkv"}, {2, "/c/red.mkv"}, {3, "/c/lime.mkv"}}}}});
    NewControl();
    ASSERT_EQ(LoadAndShow(Online(90, 0, list)), "red");
    ASSERT_TRUE(Pump([&] { return Position() >= 3; }, 20));
    EXPECT_EQ(control->SetMovieDisplayLevel(2), -1);  // the current level
    EXPECT_EQ(control->SetMovieDisplayLevel(4), -1);  // a level the part lacks
    EXPECT_FALSE(control->IsSwitchPending());
    EXPECT_FALSE(control->IsMediaPlayerClosed());
    const int64_t before = Position();
    EXPECT_EQ(Switch([&] { return control->SetMovieDisplayLevel(3); }), "lime");
    EXPECT_FALSE(control->IsSwitchPending());
    EXPECT_TRUE(Pump([&] { return Position() >= before; }, 20)) << Position() << " after " << before;
    EXPECT_LT(Position(), before + 5);
    int flags[4] = {0, 0, 0, 0};
    control->GetMovieDisplayLevelInfo(flags);
    EXPECT_EQ(std::vector<int>(flags, flags + 4), (std::vector<int>{1, 1, 1, 0}));

    PlayerConfigRecord config;
    config.key = 1;
    ASSERT_EQ(History()->GetPlayerConfig(&config), 0);
    EXPECT_EQ(config.value, 3);
    const std::string other = ServeList(91, {{{{{1, "/c/blue.mkv"}, {2, "/c/red.mkv"}, {3, "/c/lime.mkv"}}}}});
    NewControl();
    EXPECT_EQ(LoadAndShow(Online(91, 0, other)), "lime");
}

TEST_F(PlayerControlPlay, PartsAndEpisodesFollowOneAnother) {
    const std::string series = Series();
    NewControl();
    ASSERT_EQ(LoadAndShow(Online(70, 0, series)), "red");
    ASSERT_TRUE(Pump([&] { return Position() >= 2; }, 20));
    EXPECT_FALSE(control->HasPreviousEpisode());
    EXPECT_TRUE(control->HasNextEpisode());
    // The current episode by its index only goes back to its start.
    const int loads = owner.count("rspLoadResult:");
    const int seeks = owner.count("rspSeekResult:");
    EXPECT_EQ(control->PlayMovieIndex(1, 0), 0);
    EXPECT_NE(WaitPost("rspSeekResult:", seeks + 1).engineId, -2);
    EXPECT_LT(Position(), 2);
    EXPECT_EQ(owner.count("rspLoadResult:"), loads);
    EXPECT_FALSE(control->IsMediaPlayerClosed());

    const uint32_t next = static_cast<uint32_t>(-1);
    EXPECT_EQ(Switch([&] { return control->PlayMovieIndex(1, next); }), "yellow");  // episode 1, part 0
    EXPECT_EQ(Switch([&] { return control->PlayMovieIndex(1, next); }), "cyan");    // its part 1
    EXPECT_EQ(Switch([&] { return control->PlayMovieIndex(1, next); }), "magenta"); // episode 2
    EXPECT_EQ(control->GetMovieInfo()->episodeIndex, 2u);
    EXPECT_EQ(Switch([&] { return control->PlayMovieIndex(0, next); }), "yellow");  // episode 1 from part 0
    EXPECT_EQ(control->GetMovieInfo()->partIndex, 0u);
    EXPECT_EQ(Switch([&] { return control->PlayMovieIndex(1, 4); }), "gray");      // episode 4 by index
    EXPECT_EQ(Switch([&] { return control->PlayMovieIndex(1, next); }), "black");  // its last part
    EXPECT_FALSE(control->HasNextEpisode());
    EXPECT_EQ(Switch([&] { return control->PlayMovieIndex(1, 0); }), "red");
    // Nothing before the first part of the first episode: the same source again.
    EXPECT_EQ(Switch([&] { return control->PlayMovieIndex(0, next); }), "red");
    EXPECT_EQ(control->GetMovieInfo()->episodeIndex, 0u);
    EXPECT_EQ(control->GetMovieInfo()->episodeListUrl, series);  // kept across the switches
}

// The ads module's answer is kept; with ads skipped (as after Init) the movie
// opens on it, and without an ads host at once.
TEST_F(PlayerControlPlay, TheAdAnswerIsKeptAndTheMovieOpensWhenNoAdPlays) {
    const std::string list = ServeList(2, {{{{{2, "/c/red.mkv"}}}}});
    NewControl();
    const uint32_t counter = CPlayerControl::AdsLoadCounter();
    PlayerLoadRequest request = Online(2, 0, list);
    request.vod.adSpan = 40;  // above 30: every load
    EXPECT_EQ(LoadAndShow(request), "red");
    EXPECT_EQ(CPlayerControl::AdsSpan(), 1u);
    EXPECT_EQ(CPlayerControl::AdsLoadCounter(), counter + 1);
    const ReqBeforeBatchAdsParams* ads = control->GetAdsParams();
    ASSERT_NE(ads, nullptr);
    EXPECT_EQ(ads->result, 0);
    EXPECT_EQ(ads->count, 2);
    EXPECT_EQ(ads->currentIndex, 0);
    EXPECT_EQ(ads->totalLength, 30);
    EXPECT_EQ(ads->remainLength, 30);
    EXPECT_EQ(ads->entries[1].adId, 702);
    EXPECT_EQ(ads->entries[1].playUrl, "http://ads.test/702.mp4");
    EXPECT_EQ(control->GetMovieInfo()->adMediaUrl, "");  // no ad was taken
    EXPECT_EQ(control->GetPlayPhase(), CPlayerControl::PHASE_MOVIE);
    CloseAndWait();

    control->SetAdsHost(nullptr);
    EXPECT_EQ(LoadAndShow(Online(2, 0, list)), "red");
    EXPECT_EQ(CPlayerControl::AdsSpan(), 1u);  // set once
    EXPECT_EQ(CPlayerControl::AdsLoadCounter(), counter + 2);
}

// The task behind a playing source goes on as a download; leaving the player
// closes the engine and removes the detail session the controller opened.
TEST_F(PlayerControlPlay, StartVodTaskKeepsTheDownloadAndExitRemovesTheOwnSession) {
    const std::string list = ServeList(73, {{{{{2, "/c/red.mkv"}}}}});
    NewControl();
    ASSERT_EQ(LoadAndShow(Online(73, 0, list)), "red");
    const int session = static_cast<int>(control->GetMovieInfo()->detailSessionId);
    ASSERT_NE(session, 0);
    ASSERT_NE(plugin.detailHandle->GetDetailInfo(session), nullptr);
    EXPECT_EQ(control->StartVodTask(1), 0);
    DXE_TASK_KEY key{};
    const std::string url = nginx.url("/c/red.mkv");
    key.type = DXE_TASK_URL;
    key.url = url.c_str();
    key.url_len = static_cast<uint32_t>(url.size());
    uint32_t task = 0;
    ASSERT_EQ(dxe_get_task_id_by_url(&key, &task), 0);
    EXPECT_TRUE(test_support::wait_until([&] {
        DXE_TASK_INFO info;
        return dxe_get_task_info(task, &info) == 0 && info.state == DXE_STATE_FINISHED;
    }, 60));

    const int engine = control->GetCurrentEzvObject();
    const int closes = owner.count("rspCloseResult:");
    EXPECT_EQ(control->ExitPlayer(0), 0);
    EXPECT_EQ(control->IsClosingEngine(engine), 1);
    EXPECT_EQ(plugin.detailHandle->GetDetailInfo(session), nullptr);
    EXPECT_EQ(WaitPost("rspCloseResult:", closes + 1).engineId, engine);
    EXPECT_EQ(control->ExitPlayer(1), -1);  // nothing left to close
}

TEST_F(PlayerControlPlay, AFailedDetailAnswerOrNoListAnswersMinusOneWithoutATimeOut) {
    NewControl();
    auto timeouts = [&] {
        int n = 0;
        for (const auto& t : owner.timer_calls()) n += t.id == CPlayerControl::kLoadTimeoutTimerId;
        return n;
    };
    // No episode-list URL and no session.
    EXPECT_EQ(control->Load(nullptr), -1);
    const PlayerLoadRequest noList = Online(60, 0, "");
    ASSERT_EQ(control->Load(&noList), 0);
    EXPECT_EQ(owner.count("rspLoadResult:"), 1);  // posted before Load returned
    EXPECT_EQ(owner.wait("rspLoadResult:", 1, 0).value, -1);
    // The detail module cannot read the list.
    const PlayerLoadRequest missing = Online(60, 0, service.url("/player/missing.json"));
    ASSERT_EQ(control->Load(&missing), 0);
    EXPECT_EQ(WaitPost("rspLoadResult:", 2).value, -1);
    EXPECT_EQ(timeouts(), 0);
    // Types 8 and above 11 start nothing.
    for (int type : {8, 12}) {
        const PlayerLoadRequest unknown = Request(type);
        EXPECT_EQ(control->Load(&unknown), 0);
        EXPECT_EQ(control->GetMovieInfo()->playType, type);
    }
    Pump([] { return false; }, 0.2);
    EXPECT_EQ(owner.count("rspLoadResult:"), 2);
    EXPECT_EQ(owner.count("rspPlayType:"), 0);
    EXPECT_EQ(timeouts(), 0);
    EXPECT_EQ(control->GetCurrentEzvObject(), -1);
}

}  // namespace
