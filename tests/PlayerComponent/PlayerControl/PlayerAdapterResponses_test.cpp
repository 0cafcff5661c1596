// The adapter's return road: stale results dropped, command results dropped
// while closing, the close roads on a real engine (the play record and the
// favourite, the end of the file, the episode and level switches going on
// from the close result, preloading switched on again), the lists after a
// load (episodes sorted only for a descending display type 1 list, titled
// "第%s集", the playing index absent, the favourite state of a short video,
// the local episodes of a downloaded movie and their rescan), the posters of
// the current detail session and the subtitle list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PlayerControl/CPlayerControl.h"
#include "PlayerControl/PlayerAdapter.h"
#include "PlayerControl/PlayerGlue.h"
#include "PlayerControl/VideoRenderTarget.h"
#include "PlayerControl/VistelPlayerPlugin.h"
#include "engine/ezv_player.h"
#include "host/foundation/run_loop.h"
#include "iVistelLogic/Detail/CDetail.h"
#include "iVistelLogic/PlayerHost/IMovieInfoHost.h"
#include "iVistelLogic/Local/CLocal.h"
#include "iVistelLogic/Local/CVodLocal.h"
#include "iVistelLogic/PlayerHost/PlayerAdsRecords.h"
#include "iVistelLogic/PlayerHost/PlayerRecords.h"
#include "adapter_screen.h"
#include "player_control_harness.h"
#include "support/logic_home.h"  // PrintTo

namespace {

using V = fnd::Value;
constexpr int kMovie = 76, kSession = 4;

// The detail module: one session's lists, and per episode its parts' URLs.
class Detail : public IMovieInfoHost {
public:
    int GetVodPlayInfo(DetailVodPlayInfo* play) override {
        if (play->episodeIndex < 0 || static_cast<size_t>(play->episodeIndex) >= episodeUrls.size()) return -1;
        play->movieId = kMovie;
        play->episodeCount = static_cast<int32_t>(episodeUrls.size());
        play->movieTitle = "Movie";
        play->episodeTitle = std::to_string(play->episodeIndex + 1);
        play->playUrls = {episodeUrls[static_cast<size_t>(play->episodeIndex)]};
        return 0;
    }
    DetailInfo* GetDetailInfo(int) override { return &info; }
    std::vector<DetailEpisode>* GetEpisodeList(int) override { return &episodes; }
    std::vector<DetailRelative>* GetRelativeList(int) override { return &related; }
    void ReqEpisodePoster(int, int, IMovieInfoGuest* g) override { guest = g; }
    void ReqRelativePoster(int session, int movieId, IMovieInfoGuest* g) override {
        asked.push_back({session, movieId});
        guest = g;
    }
    std::vector<DetailPlayUrls> episodeUrls;
    std::vector<std::pair<int, int>> asked;
    IMovieInfoGuest* guest = nullptr;
    DetailInfo info;
    std::vector<DetailEpisode> episodes;
    std::vector<DetailRelative> related;
};

// The history module: no records to resume from; what is stored is kept.
class History : public IMovieInfoHost {
public:
    int GetVodPlayRecord(VodPlayRecord*) override { return 1; }
    int AddVodPlayRecord(VodPlayRecord* r) override {
        records.push_back(*r);
        return 0;
    }
    int GetFavorite(FavoriteRecord*) override { return favourite ? 0 : 1; }
    int AddFavorite(FavoriteRecord* r) override {
        favourites.push_back(*r);
        return 0;
    }
    int GetLocalPlayRecord(LocalPlayRecord*) override { return 1; }
    int GetPlayerConfig(PlayerConfigRecord*) override { return 1; }
    bool favourite = false;
    std::vector<VodPlayRecord> records;
    std::vector<FavoriteRecord> favourites;
};

// The local-files module: downloaded episode 12 of movie 77 and the movie's
// finished episodes; every episode's download is done (so preloading has
// nothing to fetch and answers 0 while it is on).
class Local : public IMovieInfoHost {
public:
    int GetLocalVodMovieInfo(LocalVodMovieInfo* m) override {
        if (m->taskId != 12) return -1;
        m->movieId = 77;
        m->episodeIndex = 1;
        m->title = "Local";
        m->playUrls = {{{2, harness::media("tone.mkv")}}};
        return 0;
    }
    std::list<_VISTEL_LOCAL_DOWNLOAD_TASK_INFO>* GetVodLocalEpisodes(int, int* downloading) override {
        *downloading = scanning;
        return new std::list<_VISTEL_LOCAL_DOWNLOAD_TASK_INFO>(episodes.begin(), episodes.end());
    }
    int GetVodLocalFinishedCount(int) override { return finished; }
    int GetVodTaskState(int, int, std::string&) override { return 3; }
    void add(uint32_t position, uint32_t localId) {
        _VISTEL_LOCAL_DOWNLOAD_TASK_INFO e;
        e.movieId = 77;
        e.episodeIndex = position;
        e.taskId = localId;
        e.taskCount = 1;
        e.name = "Local";
        e.episodeTitle = std::to_string(position + 1);
        e.posterPath = "/p/" + std::to_string(localId) + ".jpg";
        episodes.push_back(e);
    }
    std::vector<_VISTEL_LOCAL_DOWNLOAD_TASK_INFO> episodes;
    int scanning = 0, finished = 0;
};

// The ads module: the request is answered by the test.
class Ads : public IMovieInfoHost {
public:
    int ReqBeforeBatchAds(ReqBeforeBatchAdsParams*, IMovieInfoGuest* g) override {
        guest = g;
        return 0;
    }
    IMovieInfoGuest* guest = nullptr;
};

class Responses : public adapter_test::LocalAdapter {
protected:
    CPlayerControl& control() { return *adapter_->playerControl(); }
    void post(const char* name, int engine, int value, intptr_t third = 0) {
        const PostedResult r{engine, value, third};
        ASSERT_EQ(call_owner(adapter_, name, &r, sizeof r), 0) << name;
    }
    // A movie in the player control's record, as the detail or local module
    // left it, without an engine instance.
    _PlayerMovieInfo& record(int32_t playType) {
        call("reqPlayerLoad:", V::array({V(8)}));
        _PlayerMovieInfo& info = *control().GetMovieInfo();
        info.playType = playType;
        return info;
    }
    _PlayerMovieInfo& vod(uint32_t episode) {
        _PlayerMovieInfo& info = record(PLAY_TYPE_VOD);
        info.episodeIndex = episode;
        return info;
    }
    void useHosts() {
        // The handles reach the adapter through the plug-in.
        auto plugin = std::make_shared<VistelPlayerPlugin>();
        plugin->detailHandle = &detail_;
        plugin->historyHandle = &history_;
        plugin->localHandle = &local_;
        call("loadPlugin:", V(plugin));
    }
    int64_t position() { return call("getPlayerCurrentTime:").int64_value(); }
    // Episode `episode` of movie 76 in detail session 4, up to its load result.
    void loadVod(int episode) {
        const int loads = screen_->count("rspLoadResult:");
        call("reqPlayerLoad:", V::array({V(0), V(kMovie), V(episode), V(""), V("Movie"), V(""), V(""), V(kSession)}));
        ASSERT_TRUE(pump([&] { return screen_->count("rspLoadResult:") > loads; }));
        ASSERT_EQ(screen_->last("rspLoadResult:"), V(0L));
    }
    void closeAndWait() {
        const int closes = screen_->count("rspCloseResult:");
        call("setPlayerClose:", V("forceClose"));
        ASSERT_TRUE(pump([&] { return screen_->count("rspCloseResult:") > closes; }));
    }
    void restart() {
        screen_->got.clear();
        history_.records.clear();
        history_.favourites.clear();
    }

    Detail detail_;
    History history_;
    Local local_;
    Ads ads_;
};

TEST_F(Responses, StaleAndClosingResultsAreDropped) {
    useHosts();
    vod(0);
    // No engine instance is current (-1 is none; 7 never existed): nothing
    // reaches the screen, and a close result stores no play record.
    post("rspPlayResult:", 7, 0);
    post("rspPlayType:", 7, 1);
    post("rspLoadResult:", 7, 0);
    post("rspEOFResult:", 7, 0);
    post("rspCloseResult:", 7, 0);
    EXPECT_TRUE(screen_->got.empty());
    EXPECT_TRUE(history_.records.empty());

    // Results of the current instance (-1 while none is open): command
    // results only while the media player is not closing; the buffering
    // state and the play type also while it closes.
    struct Case {
        const char* name;
        bool whileClosing;
    };
    const Case cases[] = {{"rspPlayResult:", false},           {"rspPauseResult:", false},
                          {"rspSeekResult:", false},           {"rspStopResult:", false},
                          {"rspPlayerBufferringState:", true}, {"rspPlayType:", true}};
    for (bool closing : {false, true}) {
        if (closing) call("reqPlayerClose:");  // the media player closes, with nothing open
        for (const Case& c : cases) {
            screen_->got.clear();
            post(c.name, -1, 1);
            EXPECT_EQ(screen_->last(c.name), !closing || c.whileClosing ? V(1L) : V("<none>"))
                << c.name << (closing ? " while closing" : "");
        }
    }
}

// A load result, of the instance now current: 0 is forwarded and followed by
// the lists and the play-record tick; a failure is forwarded and nothing
// more; while the screen shows its failed-open alert nothing at all. The
// load time-out is killed in every case.
TEST_F(Responses, LoadResultRoads) {
    useHosts();
    struct Case {
        bool alert;
        int result;
        bool forwarded, lists;
    };
    for (const Case& c : {Case{false, 0, true, true}, Case{false, 5, true, false}, Case{true, 0, false, false}}) {
        vod(0);
        screen_->got.clear();
        screen_->alert = c.alert;
        adapter_->cTimer().killTimer(CPlayerControl::kPlayRecordTimerId);
        adapter_->cTimer().setTimer(CPlayerControl::kLoadTimeoutTimerId, 35, false, +[](unsigned int, void*) {}, nullptr);
        post("rspLoadResult:", -1, c.result);  // -1: no instance is open, and that is current
        EXPECT_EQ(screen_->last("rspLoadResult:"), c.forwarded ? V(static_cast<long>(c.result)) : V("<none>"))
            << c.result << (c.alert ? " alert" : "");
        EXPECT_EQ(screen_->count("setVodDetailsAndRelatives:relatives:params:"), c.lists ? 1 : 0) << c.result;
        EXPECT_EQ(adapter_->cTimer().hasTimer(CPlayerControl::kPlayRecordTimerId), c.lists) << c.result;
        EXPECT_FALSE(adapter_->cTimer().hasTimer(CPlayerControl::kLoadTimeoutTimerId)) << c.result;
    }
}

// The final close of a VOD movie: rspCloseResult: 0, the play record of the
// copy taken at the close (the position; 0 and finished at the end) and the
// favourite updated only while the movie is one; preloading, switched off by
// "preLoadMovie:", is on again. A second close while the first runs adds
// nothing.
TEST_F(Responses, TheFinalCloseStoresThePlayRecordAndTheFavourite) {
    useHosts();
    detail_.episodeUrls = {{{2, harness::media("tone.mkv")}}};  // one episode of 5 s
    struct Case {
        const char* name;
        bool favourite, toTheEnd, closeTwice;
    };
    for (const Case& c : {Case{"closed while playing", true, false, false}, Case{"not a favourite", false, false, false},
                          Case{"played to the end", true, true, false}, Case{"closed twice", true, false, true}}) {
        SCOPED_TRACE(c.name);
        restart();
        history_.favourite = c.favourite;
        loadVod(0);
        EXPECT_EQ(screen_->last("setVodFavoriteState:"), V(c.favourite ? 2u : 1u));
        call("preLoadMovie:");
        ASSERT_EQ(control().PreLoadMovie(), -1) << "preloading is off";
        if (c.toTheEnd) {
            call("setPlayerSeek:", V(4));
            // The end of the last episode, not in the small window, exits the player.
            ASSERT_TRUE(pump([&] { return screen_->count("rspCloseResult:") == 1; }));
        } else {
            ASSERT_TRUE(pump([&] { return position() >= 2; }));
            call("setPlayerClose:", V("forceClose"));
            if (c.closeTwice) call("setPlayerClose:", V("forceClose"));
            ASSERT_TRUE(pump([&] { return screen_->count("rspCloseResult:") == 1; }));
            pump([] { return false; }, 0.2);  // nothing more may come
        }
        EXPECT_EQ(screen_->count("rspCloseResult:"), 1);
        EXPECT_EQ(screen_->last("rspCloseResult:"), V(0L));
        EXPECT_EQ(screen_->count("rspEOFResult:"), 0);
        EXPECT_EQ(control().GetCurrentEzvObject(), -1);
        EXPECT_FALSE(adapter_->cTimer().hasTimer(CPlayerControl::kPlayRecordTimerId));
        EXPECT_EQ(control().PreLoadMovie(), 0) << "preloading is on again";

        ASSERT_EQ(history_.records.size(), 1u);
        const VodPlayRecord& r = history_.records[0];
        EXPECT_EQ(r.movieId, kMovie);
        EXPECT_EQ(r.episodeIndex, 0);
        EXPECT_EQ(r.finished, c.toTheEnd);
        if (c.toTheEnd) {
            EXPECT_EQ(r.playSecond, 0);
        } else {
            EXPECT_GE(r.playSecond, 2);
            EXPECT_LE(r.playSecond, 4);
        }
        EXPECT_EQ(r.lengthSeconds, 5);
        ASSERT_EQ(history_.favourites.size(), c.favourite ? 1u : 0u);
        if (c.favourite) {
            EXPECT_EQ(history_.favourites[0].movieId, kMovie);
            EXPECT_EQ(history_.favourites[0].playSecond, r.playSecond);
            EXPECT_EQ(history_.favourites[0].finished, r.finished);
        }
    }
}

// An ad before the movie that never opens: while it is the instance the
// lists say that ads play and that the movie's lists are still to come; the
// load time-out closes it, and its close result stores no record and opens
// the movie, whose lists then follow.
TEST_F(Responses, AnAdThatTimesOutGivesWayToTheMovie) {
    useHosts();
    auto plugin = std::make_shared<VistelPlayerPlugin>();
    plugin->adsHandle = &ads_;
    call("loadPlugin:", V(plugin));
    call("skipAdvertisement:", V(false));
    detail_.episodeUrls = {{{2, harness::media("tone.mkv")}}};
    history_.favourite = true;
    call("reqPlayerLoad:", V::array({V(0), V(kMovie), V(0), V(""), V("Movie"), V(""), V(""), V(kSession)}));
    ASSERT_NE(ads_.guest, nullptr);
    ReqBeforeBatchAdsParams answer;
    answer.count = 1;
    answer.totalLength = answer.entries[0].adLen = 15;
    answer.entries[0].playUrl = "http://127.0.0.1:9/ad.mp4";  // the test's reader serves no media
    ads_.guest->RspBeforeBatchAds(&answer);
    ASSERT_TRUE(pump([&] { return screen_->count("rspPlayType:") == 1; }));
    EXPECT_EQ(screen_->last("rspPlayType:"), V(1L));
    ASSERT_EQ(call("getCurrentPlayAds:"), V(true));
    const int ad = control().GetCurrentEzvObject();
    ASSERT_NE(ad, -1);

    call("handleDetailEpisodesAndRelativesInfo");
    EXPECT_TRUE(screen_->last("setVodDetailInfo:").is_nil());
    EXPECT_EQ(screen_->last("setVodDetailsAndRelatives:relatives:params:"),
              V::array({V(), V(), V::array({V(4294967295u), V(true), V(true)})}));
    EXPECT_EQ(screen_->last("setVodFavoriteState:"), V(0u));

    post("loadMovieTimeoutProc:", ad, 1);
    ASSERT_TRUE(pump([&] { return screen_->count("rspPlayType:") == 2 && screen_->last("rspLoadResult:") == V(0L); }));
    EXPECT_EQ(screen_->last("rspPlayType:"), V(0L));
    EXPECT_EQ(screen_->count("rspEOFResult:"), 1) << "the ad's close";
    EXPECT_EQ(screen_->count("rspCloseResult:"), 0);
    EXPECT_TRUE(history_.records.empty()) << "an ad stores no play record";
    EXPECT_NE(control().GetCurrentEzvObject(), ad);
    EXPECT_EQ(call("getCurrentPlayAds:"), V(false));
    const V params = screen_->last("setVodDetailsAndRelatives:relatives:params:").at(2);
    EXPECT_EQ(params, V::array({V(4294967295u), V(false), V(false)}));
    EXPECT_EQ(screen_->last("setVodFavoriteState:"), V(2u));
    closeAndWait();
    EXPECT_EQ(history_.records.size(), 1u);
}

// A level or an episode switch closes the engine; its close result stores
// the record of what played, tells the screen rspEOFResult: (not
// rspCloseResult:) and opens the new source, which plays. A stale close
// result arriving meanwhile neither stores nor continues anything.
TEST_F(Responses, SwitchesGoOnFromTheirCloseResult) {
    useHosts();
    const std::string tone = harness::media("tone.mkv");
    detail_.episodeUrls = {{{1, tone}, {2, tone}}, {{2, tone}}};
    struct Case {
        const char* name;
        const char* command;
        V param;
        uint32_t episode, level;
        bool ended;  // the record: 0 and finished
    };
    // The level switch first: no copy of the movie information was taken before it.
    for (const Case& c : {Case{"level", "setPlayerMovieLevel:", V(1), 0, 1, false},
                          Case{"episode", "setPlayerEspisode:", V::array({V(true), V(1)}), 1, 2, false},
                          Case{"end of an episode with a next one", "setPlayerSeek:", V(4), 1, 2, true}}) {
        SCOPED_TRACE(c.name);
        restart();
        loadVod(0);
        ASSERT_EQ(call("getCurrentDisplayLevel:"), V(2u));
        ASSERT_TRUE(pump([&] { return position() >= 1; }));
        const int first = control().GetCurrentEzvObject();
        call(c.command, c.param);
        post("rspCloseResult:", first + 1000, 0);  // of no instance now open
        ASSERT_TRUE(pump([&] { return screen_->count("rspLoadResult:") == 2; }, 20));
        EXPECT_EQ(screen_->last("rspLoadResult:"), V(0L));
        EXPECT_EQ(screen_->count("rspEOFResult:"), 1);
        EXPECT_EQ(screen_->last("rspEOFResult:"), V(0L));
        EXPECT_EQ(screen_->count("rspCloseResult:"), 0);
        EXPECT_NE(control().GetCurrentEzvObject(), first);
        EXPECT_EQ(control().GetMovieInfo()->episodeIndex, c.episode);
        EXPECT_EQ(call("getCurrentDisplayLevel:"), V(c.level));
        EXPECT_EQ(screen_->last("updateMovieTitle:subTitle:"),
                  V::array({V("Movie"), V("第" + std::to_string(c.episode + 1) + "集")}));
        ASSERT_EQ(history_.records.size(), 1u);
        EXPECT_EQ(history_.records[0].movieId, kMovie);
        EXPECT_EQ(history_.records[0].episodeIndex, 0);
        if (c.ended) {
            EXPECT_EQ(history_.records[0].playSecond, 0);
        } else {
            EXPECT_GE(history_.records[0].playSecond, 1);
        }
        EXPECT_EQ(history_.records[0].finished, c.ended);
        EXPECT_TRUE(pump([&] { return engineState() == EZV_STATE_PLAYING; }, 10)) << engineState();
        closeAndWait();
    }
}

TEST_F(Responses, EpisodeListsAfterALoad) {
    useHosts();
    // One related movie, a video (type 102): its episode data address is of that type.
    DetailRelative other;
    other.movieId = 123456;
    other.contentType = 102;
    other.title = "Other";
    other.posterUrl = "/p/o.jpg";
    other.score = 8.5;
    detail_.related.push_back(other);
    struct Case {
        int displayType;
        std::vector<int> indexes, sent;
    };
    for (const Case& c : {Case{1, {3, 2, 1}, {1, 2, 3}}, Case{0, {3, 2, 1}, {3, 2, 1}}, Case{1, {1, 3, 2}, {1, 3, 2}}}) {
        vod(2);
        detail_.info.displayType = c.displayType;
        detail_.episodes.clear();
        for (int i : c.indexes) {
            DetailEpisode e;
            e.index = i;
            e.title = std::to_string(i);
            detail_.episodes.push_back(e);
        }
        call("handleDetailEpisodesAndRelativesInfo");
        const V sent = screen_->last("setVodDetailsAndRelatives:relatives:params:");
        ASSERT_EQ(sent.at(0).count(), c.indexes.size());
        for (size_t i = 0; i < c.sent.size(); ++i) {
            EXPECT_EQ(sent.at(0).at(i).at(0), V(c.sent[i])) << c.displayType << " item " << i;
            EXPECT_EQ(sent.at(0).at(i).at(1), V("第" + std::to_string(c.sent[i]) + "集"));
        }
        EXPECT_EQ(sent.at(2).at(0), V(2u));
        EXPECT_EQ(sent.at(2).at(2), V(false));
        ASSERT_EQ(sent.at(1).count(), 1u);
        const V item = sent.at(1).at(0);
        ASSERT_EQ(item.count(), 5u);
        EXPECT_EQ(item.at(0), V(123456));
        EXPECT_EQ(item.at(1), V("Other"));
        EXPECT_EQ(item.at(2), V("/p/o.jpg"));
        const std::string url = item.at(3).text(), tail = "/mobile/sub_video_detail/123/123456.json";
        EXPECT_TRUE(url.size() > tail.size() && url.compare(url.size() - tail.size(), tail.size(), tail) == 0) << url;
        EXPECT_EQ(item.at(4), V(8.5f));
    }
    // A playing index the list lacks; a second call sends only the index.
    vod(9);
    call("handleDetailEpisodesAndRelativesInfo");
    EXPECT_EQ(screen_->last("setVodDetailsAndRelatives:relatives:params:").at(2).at(0), V(4294967295u));
    call("handleDetailEpisodesAndRelativesInfo");
    EXPECT_EQ(screen_->last("setVodDetailsAndRelatives:relatives:params:"),
              V::array({V(), V(), V::array({V(9u), V(false), V(false), V(true)})}));
    // A short video (type 103): favourite state 0 without asking.
    vod(2);
    detail_.info.contentType = 103;
    call("handleDetailEpisodesAndRelativesInfo");
    EXPECT_EQ(screen_->last("setVodFavoriteState:"), V(0u));
    EXPECT_EQ(screen_->last("setVodDetailInfo:").at(15), V(true));
}

// The detail module asks for a related poster by movie id: the entry's id at
// the screen's index; an index past the list asks nothing.
TEST_F(Responses, RelatedPosterIsAskedByTheEntrysMovieId) {
    useHosts();
    vod(0).detailSessionId = 4;
    for (int id : {501, 502, 503}) {
        DetailRelative r;
        r.movieId = id;
        detail_.related.push_back(r);
    }
    call("reqRelativePoster:", V(1));
    call("reqRelativePoster:", V(3));
    call("reqRelativePoster:", V(-1));
    ASSERT_EQ(detail_.asked.size(), 1u);
    EXPECT_EQ(detail_.asked[0], std::make_pair(4, 502));
}

// A poster answer of the detail module reaches the screen for the current
// detail session only; a related movie's comes back with its index in the
// related list, and not at all once the movie is no longer listed.
TEST_F(Responses, PostersOfTheCurrentDetailSession) {
    useHosts();
    vod(0).detailSessionId = kSession;
    for (int id : {501, 502, 503}) {
        DetailRelative r;
        r.movieId = id;
        detail_.related.push_back(r);
    }
    call("reqEpisodePoster:", V(2));
    ASSERT_NE(detail_.guest, nullptr);
    struct Case {
        const char* name;
        int session, episodeIndex, movieId, result;
        V sent;
    };
    const V none("<none>");
    for (const Case& c : {Case{"RspEpisodePoster:", kSession, 2, 0, 0, V::array({V(kSession), V(0), V(2), V("/p/x.jpg")})},
                          Case{"RspEpisodePoster:", kSession, 5, 0, -1, V::array({V(kSession), V(-1), V(5), V("/p/x.jpg")})},
                          Case{"RspEpisodePoster:", 3, 2, 0, 0, none},
                          Case{"RspRelativePoster:", kSession, 0, 502, 0, V::array({V(kSession), V(0), V(1), V("/p/x.jpg")})},
                          Case{"RspRelativePoster:", 3, 0, 502, 0, none},
                          Case{"RspRelativePoster:", kSession, 0, 999, 0, none}}) {
        screen_->got.clear();
        DetailReqParams answer;
        answer.sessionId = c.session;
        answer.episodeIndex = c.episodeIndex;
        answer.movieId = c.movieId;
        answer.result = c.result;
        answer.filePath = "/p/x.jpg";
        if (std::string(c.name) == "RspEpisodePoster:")
            detail_.guest->RspEpisodePoster(&answer);
        else
            detail_.guest->RspRelativePoster(&answer);
        EXPECT_EQ(screen_->last(c.name), c.sent) << c.name << " session " << c.session << " movie " << c.movieId;
    }
}

// A downloaded movie (play type 1) loaded: the screen gets its local
// episodes with the playing one's position, favourite state 0 and the side
// panel call, and none of the online lists. While the list was still being
// completed, a rescan sends it again only when the number of finished
// downloads changed.
TEST_F(Responses, LocalEpisodesAfterALoadAndTheirRescan) {
    useHosts();
    local_.add(0, 11);
    local_.add(1, 12);
    local_.add(2, 13);
    local_.scanning = 1;
    const int loads = screen_->count("rspLoadResult:");
    call("reqPlayerLoad:", V::array({V(1), V(12u), V("Local")}));
    ASSERT_TRUE(pump([&] { return screen_->count("rspLoadResult:") > loads; }));
    ASSERT_EQ(screen_->last("rspLoadResult:"), V(0L));
    const V sent = screen_->last("setLocalVodDetails:aIndex:");
    ASSERT_EQ(sent.count(), 2u);
    ASSERT_EQ(sent.at(0).count(), 3u);
    EXPECT_EQ(sent.at(0).at(1), V::array({V(77u), V(1u), V(12u), V(1u), V("Local"), V("2"), V("/p/12.jpg")}));
    EXPECT_EQ(sent.at(1), V(1u));
    EXPECT_EQ(screen_->last("setVodFavoriteState:"), V(0u));
    EXPECT_EQ(screen_->count("handleSideOptionViewForLocalPlaying"), 1);
    EXPECT_EQ(screen_->count("setVodDetailInfo:"), 0);
    EXPECT_EQ(screen_->count("setVodDetailsAndRelatives:relatives:params:"), 0);

    struct Rescan {
        int finished;
        size_t listed;  // 0: nothing is sent
    };
    local_.finished = 3;
    for (const Rescan& r : {Rescan{3, 0}, Rescan{4, 4}, Rescan{4, 0}}) {
        screen_->got.clear();
        if (r.finished > local_.finished) local_.add(3, 14);
        local_.finished = r.finished;
        call("handleScanLocalVodNum");
        EXPECT_EQ(screen_->count("setLocalVodDetails:aIndex:"), r.listed ? 1 : 0) << r.finished;
        if (r.listed) {
            EXPECT_EQ(screen_->last("setLocalVodDetails:aIndex:").at(0).count(), r.listed);
        }
    }
    closeAndWait();
}

// The playing episode's position: -1 when its local id is not in the list;
// an empty list is sent as nil.
TEST_F(Responses, LocalEpisodeIndex) {
    useHosts();
    struct Case {
        uint32_t localId;
        bool listed;
        uint32_t index;
    };
    for (const Case& c : {Case{13, true, 2}, Case{99, true, 4294967295u}, Case{12, false, 4294967295u}}) {
        local_.episodes.clear();
        if (c.listed)
            for (uint32_t i = 0; i < 3; ++i) local_.add(i, 11 + i);
        _PlayerMovieInfo& info = record(PLAY_TYPE_VOD_LOCAL);
        info.movieId = 77;
        info.localId = c.localId;
        call("handleDetailEpisodesAndRelativesInfo");
        const V sent = screen_->last("setLocalVodDetails:aIndex:");
        if (c.listed) {
            EXPECT_EQ(sent.at(0).count(), 3u) << c.localId;
        } else {
            EXPECT_TRUE(sent.at(0).is_nil()) << c.localId;
        }
        EXPECT_EQ(sent.at(1), V(c.index)) << c.localId;
    }
}

TEST_F(Responses, EpisodeTitleRule) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{"12", "第12集"}, Case{"3.5", "第3.5集"}, Case{"12a", "12a"}, Case{"", ""},
                          Case{"大结局", "大结局"}})
        EXPECT_EQ(player_episode_title(c.in), c.out) << c.in;
}

TEST_F(Responses, SubtitleListIsTakenAndFreed) {
    auto* list = new FoundSubtitleList();
    list->count = 2;
    std::snprintf(list->entries[0], sizeof list->entries[0], "%s", "a.srt");
    std::snprintf(list->entries[1], sizeof list->entries[1], "%s", "b.ass");
    // Stale: dropped, and the list is still freed (the leak check sees it).
    post("setPlayerSubtitleInfo:", 7, 1, reinterpret_cast<intptr_t>(list));
    EXPECT_TRUE(screen_->got.empty());
    // Current (-1, no instance open): the choice, "无字幕", then the names in order.
    auto* found = new FoundSubtitleList();
    found->count = 2;
    std::snprintf(found->entries[0], sizeof found->entries[0], "%s", "a.srt");
    std::snprintf(found->entries[1], sizeof found->entries[1], "%s", "b.ass");
    post("setPlayerSubtitleInfo:", -1, 2, reinterpret_cast<intptr_t>(found));
    EXPECT_EQ(screen_->last("setPlayerSubtitleInfo:"), V::array({V(2u), V("无字幕"), V("a.srt"), V("b.ass")}));
}

}  // namespace
