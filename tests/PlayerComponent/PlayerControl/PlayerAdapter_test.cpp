// The adapter's command side: the generic call, every command before the
// player control exists, with it and after its UnInit, the play request
// built from the screen's array, the close without an engine, the level
// flags, the download and pause-ad answers and the play-record timer.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "PlayerControl/CPlayerControl.h"
#include "PlayerControl/PlayerAdapter.h"
#include "PlayerControl/VideoRenderTarget.h"
#include "PlayerControl/VistelPlayerPlugin.h"
#include "QN/QNServiceHosts.h"
#include "host/device_info.h"
#include "host/foundation/run_loop.h"
#include "iVistelLogic/IMovieInfoHost.h"
#include "iVistelLogic/PlayerRecords.h"
#include "player_control_harness.h"

namespace {

using V = fnd::Value;

// The screen: records every message it gets.
class Screen : public fnd::Subclass<Screen> {
public:
    // Builds the class once, on first use, and gives it one handler for each of four message
    // names. The name is captured by value, so each handler files its own name next to the value
    // it received.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Screen>("Screen", [](auto& ops) {
            for (const char* name : {"rspCloseResult:", "rspLoadResult:", "rspEOFResult:", "rspPlayType:"})
                ops.def(name, [name](Screen& s, const V& v) { s.got.push_back({name, v}); });
        });
        return cls;
    }
    // Messages in order of arrival. Nothing clears the list, so the tests compare running totals,
    // and an unchanged size means that no recorded message came.
    std::vector<std::pair<std::string, V>> got;
};

// A history module with at most one VOD play record.
class History : public IMovieInfoHost {
public:
    // Counts the question and keeps the episode asked for before the answer overwrites it. Without
    // a record it returns -1 and leaves the caller's record as it was; with one, a question for -1
    // and episode 3 comes back as 3.
    int GetVodPlayRecord(_PlayerVodRecord* record) override {
        ++asked;
        askedEpisode = record->episodeIndex;
        if (!hasRecord) return -1;
        record->episodeIndex = episode;
        return 0;
    }
    // While this is false the lookup fails, whatever episode holds.
    bool hasRecord = false;
    int episode = 0, asked = 0, askedEpisode = 0;
};

// Each test starts with a new adapter connected to a new screen, but with no player control: that
// exists only after init(), so a test can also look at the state before it.
class Adapter : public ::testing::Test {
protected:
    void SetUp() override {
        harness::use_temp_player_env();
        // The loop is made the main one before the adapter exists. TearDown goes the other way
        // round: it lets go of the adapter while the main loop is still set, and only then clears
        // it.
        fnd::RunLoop::set_main(&loop_);
        adapter_ = std::make_shared<PlayerAdapter>();
        screen_ = std::make_shared<Screen>();
        ASSERT_TRUE(connectToPlayerAdapter(screen_, adapter_));
    }
    void TearDown() override {
        adapter_.reset();
        fnd::RunLoop::set_main(nullptr);
    }
    // Sends a command by name, as the screen does, and hands back the adapter's answer. Without a
    // parameter a nil value is sent, which some commands tell apart from a false one.
    V call(const char* name, const V& param = V()) { return playerAdapterCallFunc(screen_.get(), name, param, adapter_); }
    // InitPlayer: is expected to answer -1 even though the control exists afterwards, so the value
    // is no sign of failure here. A failed assertion leaves only this helper, not the test that
    // called it.
    void init() { ASSERT_EQ(call("InitPlayer:"), V(-1)); }

    fnd::RunLoop loop_;
    std::shared_ptr<PlayerAdapter> adapter_;
    std::shared_ptr<Screen> screen_;
};

// Nil covers several cases alike: a command with nothing to return, one that is not there, and a
// call whose caller, name or adapter is null. A caller cannot tell them apart by the answer.
TEST_F(Adapter, GenericCallAnswersNilForWhatIsMissingOrReturnsNothing) {
    EXPECT_TRUE(call("OpenPlayerHMDI:", V(true)).is_nil());
    EXPECT_TRUE(call("getAdRelatedParams:").is_nil());
    EXPECT_TRUE(call("setPlayerVideoLogo:").is_nil());
    EXPECT_TRUE(playerAdapterCallFunc(nullptr, "downloadPlayingMovie:", V(), adapter_).is_nil());
    EXPECT_TRUE(playerAdapterCallFunc(screen_.get(), nullptr, V(), adapter_).is_nil());
    EXPECT_TRUE(playerAdapterCallFunc(screen_.get(), "downloadPlayingMovie:", V(), nullptr).is_nil());
    // The same command with all its arguments in place answers 0, which shows that the three nils
    // before it come from the null arguments and not from the command.
    EXPECT_EQ(call("downloadPlayingMovie:"), V(0));
    // The delegate: connected it gets the close answer, disconnected nothing arrives.
    call("setPlayerClose:");
    // The loop is not run between the call and this check, so with no player control the close
    // answer has to arrive within the call itself.
    ASSERT_EQ(screen_->got.size(), 1u);
    EXPECT_EQ(screen_->got[0].first, "rspCloseResult:");
    EXPECT_EQ(screen_->got[0].second, V(0));
    EXPECT_TRUE(disconnectFromPlayerAdapter(adapter_));
    call("setPlayerClose:");
    EXPECT_EQ(screen_->got.size(), 1u);
    // The second argument has to be an adapter; given another screen, the connection is refused
    // with false.
    EXPECT_FALSE(connectToPlayerAdapter(screen_, screen_));
}

// Every command as the screen sends it: what it answers with no player
// control, with one and no movie, and after UnInit (its media player gone).
TEST_F(Adapter, CommandsBeforeInitWithAControlAndAfterUnInit) {
    // One command with its parameter and the answer expected in each of the three stages. A
    // command that takes different parameters has a row for each.
    struct Row {
        const char* name;
        V param;
        V before, withControl, afterUnInit;
    };
    // Stands both for "no parameter" and for "no answer" in the table.
    const V nil;
    // The rows run in order on one adapter, so what a setter changes is still there for the rows
    // and stages after it. The getters come first for that reason: the volume of 0.5 set without a
    // control is not carried over, and stage 1 still reads 1.0. A new setter belongs below the
    // getters. The "4294967295" is -1 as an unsigned 32-bit number, the movie id given when a
    // control has no movie.
    const std::vector<Row> rows = {
        {"getPlayerVolume:", nil, V(0.0f), V(1.0f), V(0.0f)},
        {"getPlayerCurrentTime:", nil, V(0L), V(0L), V(0L)},
        {"getPlayerMovieTotalTime:", nil, V(0L), V(0L), V(0L)},
        {"getPlayerMovieMode:", nil, V(-1), V(0), V(0)},
        {"playerDetectHmdi:", nil, V(false), V(false), V(false)},
        {"getPlayerMovieBufferedSize:", nil, V(0ul), V(0ul), V(0ul)},
        {"getPlayerBufferedPercent:", nil, V(0), V(0), V(0)},
        {"getPlayerDownloadRate:", nil, V(0), V(0), V(0)},
        {"getMovieIsDownloaded:", nil, V(false), V(false), V(false)},
        {"getVODMovieDownloadedPercent:", nil, V(0), V(0), V(0)},
        {"getMovieEspisodeInfo:", nil, nil, V::array({V(""), V("")}), V::array({V(""), V("")})},
        {"getCurrentAdjacentInfo:", nil, nil, V::array({V(0), V(0)}), V::array({V(0), V(0)})},
        {"getMovieDisplayLevelInfo:", nil, nil, V::array({V(0), V(0), V(0), V(0)}), V::array({V(0), V(0), V(0), V(0)})},
        {"getCurrentDisplayLevel:", nil, V(0u), V(0u), V(0u)},
        {"getMovieSize:", nil, nil, V::array({V(0), V(0)}), V::array({V(0), V(0)})},
        {"getCurrentMovieCanBeDownload:", nil, V(6), V(1), V(1)},
        {"downloadPlayingMovie:", nil, V(0), V(0), V(0)},
        {"getCurrentPlayAds:", nil, V(false), V(false), V(false)},
        {"getAdsTotalTime:", nil, V(0), V(0), V(0)},
        {"getCurAdsTime:", nil, V(0), V(0), V(0)},
        {"getRemainingAdsTotalTime:", nil, V(0), V(0), V(0)},
        {"getRemainingAdsCount:", nil, V(0), V(0), V(0)},
        {"getAdRelatedUrl:", nil, V::array({V(0u), V("")}), V::array({V(0u), V("")}), V::array({V(0u), V("")})},
        {"getPauseAdsParams:", nil, V::array({V(""), V("0")}), V::array({V(""), V("4294967295")}),
         V::array({V(""), V("4294967295")})},
        {"getHasCopyRight:", nil, V(false), V(false), V(false)},
        {"getPlayerMovieTrailerTime:", nil, V(0), V(0), V(0)},
        {"getDisableVideoRender", nil, V(false), V(false), V(false)},
        {"clearVideoView:", nil, V(false), V(false), V(false)},
        // Setters answer nothing in every state; they must not fail without a movie.
        {"UnInitPlayer:", nil, nil, nil, nil},
        {"reqPlayerClose:", nil, nil, nil, nil},
        {"setPlayerVolume:", V(0.5f), nil, nil, nil},
        {"setPlayerSeek:", V(12L), nil, nil, nil},
        {"setPlayerSeekByPeekTime:", V(12L), nil, nil, nil},
        {"setPlayerPlay:", V(true), nil, nil, nil},
        {"setPlayerPlay:", V(false), nil, nil, nil},
        {"setPlayerMovieMode:", V(1), nil, nil, nil},
        {"SelectPlayerMovieSubtitle:", V(0u), nil, nil, nil},
        {"setPlayerMovieLevel:", V(3), nil, nil, nil},
        {"setPlayerHMDI:", V(true), nil, nil, nil},
        {"setPlayerHMDI:", V(false), nil, nil, nil},
        {"startVodTask:", V(true), nil, nil, nil},
        {"setPlayerEspisode:", V::array({V(true), V(2)}), nil, nil, nil},
        {"setPlayerEspisode:", V::array({V(false), V(true)}), nil, nil, nil},
        {"reqEpisodePoster:", V(1), nil, nil, nil},
        {"reqRelativePoster:", V(1), nil, nil, nil},
        {"skipAdvertisement:", V(true), nil, nil, nil},
        {"skipMovieHeader:", V(true), nil, nil, nil},
        {"playerCloseAds:", nil, nil, nil, nil},
        {"reportWhenClickAds:", nil, nil, nil, nil},
        {"setPreLoadMovie:", V(true), nil, nil, nil},
        {"preLoadMovie:", nil, nil, nil, nil},
        {"stopPreLoad:", nil, nil, nil, nil},
        {"setDisableVideoRender:", V(true), nil, nil, nil},
        {"setDisableVideoRender:", V(false), nil, nil, nil},
        {"addOrDeleteVodFavoriteToHistory:", V::array({V(true), V(5)}), nil, nil, nil},
        {"addOrDeleteVodFavoriteToHistory:", V::array({V(false), V(5)}), nil, nil, nil},
        {"zvApplicationWillResignActive", nil, nil, nil, nil},
        {"zvApplicationDidBecomeActive", nil, nil, nil, nil},
        {"reqPlayerLoad:", nil, nil, nil, nil},
        {"OpenPlayerHMDI:", V(true), nil, nil, nil},
    };
    // Runs the whole table for one stage: 0 compares with before, 1 with withControl, 2 with
    // afterUnInit. The caller must first bring the adapter into that state.
    auto run = [&](int stage) {
        for (const Row& row : rows) {
            const V& want = stage == 0 ? row.before : stage == 1 ? row.withControl : row.afterUnInit;
            // Run here, it would take the media player away and leave the remaining rows of stage
            // 1 checking the wrong state.
            if (stage == 1 && std::string(row.name) == "UnInitPlayer:") continue;  // the third stage does it
            EXPECT_EQ(call(row.name, row.param), want) << row.name << " at stage " << stage;
        }
    };
    run(0);
    // None of the commands of stage 0, the load request among them, may create the control; only
    // InitPlayer: does.
    EXPECT_EQ(adapter_->playerControl(), nullptr);
    init();
    ASSERT_NE(adapter_->playerControl(), nullptr);
    run(1);
    // Called ahead of the table because the getter rows stand before its UnInitPlayer: row and
    // need the state after it. That row then repeats the call, so a second UnInit must do no harm.
    call("UnInitPlayer:");
    run(2);
    EXPECT_EQ(call("InitPlayer:"), V(-1));  // a later call keeps the control
}

// The first item of the array is the play type, and it decides how the items after it are read.
// The history is consulted only for type 0 with episode -1.
TEST_F(Adapter, LoadRequestFromTheScreensArray) {
    History history;
    PlayerLoadRequest r;
    // Item order for a VOD request: type, movie id, episode, list URL, title, description, poster,
    // detail session id and, as an optional ninth item, the ads span.
    auto vod = [](int type, V episode, bool withSpan) {
        std::vector<V> items = {V(type), V(77), episode, V("http://127.0.0.1/list"), V("标题"), V("简介"),
                                V("/p.png"), V(9)};
        if (withSpan) items.push_back(V(4u));
        return V::array(items);
    };
    ASSERT_TRUE(player_load_request_from_array(vod(0, V(2), false), &history, &r));
    EXPECT_EQ(r.playType, 0);
    EXPECT_EQ(r.vod.movieId, 77u);
    EXPECT_EQ(r.vod.episodeIndex, 2u);
    EXPECT_STREQ(r.vod.episodeListUrl, "http://127.0.0.1/list");
    EXPECT_STREQ(r.vod.title, "标题");
    EXPECT_STREQ(r.vod.description, "简介");
    EXPECT_STREQ(r.vod.posterPath, "/p.png");
    EXPECT_EQ(r.vod.detailSessionId, 9);
    EXPECT_EQ(r.vod.adSpan, 0u) << "8 items carry no ads span";
    // Episode 2 was named outright, so there was nothing to look up.
    EXPECT_EQ(history.asked, 0);
    ASSERT_TRUE(player_load_request_from_array(vod(0, V(2), true), &history, &r));
    EXPECT_EQ(r.vod.adSpan, 4u);

    // Episode -1: the history's last played episode, 0 without one.
    struct Case {
        bool hasRecord;
        int episode;
        uint32_t want;
    };
    // A record at episode 3 gives 3 and no record gives 0. A record that itself holds -1 also
    // gives 0, so -1 does not get through as a huge unsigned index.
    for (const Case& c : {Case{true, 3, 3u}, Case{false, 0, 0u}, Case{true, -1, 0u}}) {
        history.hasRecord = c.hasRecord;
        history.episode = c.episode;
        ASSERT_TRUE(player_load_request_from_array(vod(0, V(-1), false), &history, &r));
        EXPECT_EQ(r.vod.episodeIndex, c.want) << c.hasRecord << " " << c.episode;
        EXPECT_EQ(history.askedEpisode, -1);
    }
    // Reset so that the later check for 0 covers only the type 11 request; the call in between has
    // no host to ask.
    history.asked = 0;
    ASSERT_TRUE(player_load_request_from_array(vod(0, V(-1), false), nullptr, &r));
    EXPECT_EQ(r.vod.episodeIndex, 0xffffffffu) << "no history host: -1 stays";
    ASSERT_TRUE(player_load_request_from_array(vod(11, V(-1), false), &history, &r));
    EXPECT_EQ(r.playType, 11);
    EXPECT_EQ(r.vod.episodeIndex, 0xffffffffu);
    EXPECT_EQ(history.asked, 0) << "type 11 passes -1 on";

    // Type 6 carries two URLs, a title and a cookie; type 10 a task id and a title; type 1 a local
    // id and a title. None of them needs a history host.
    ASSERT_TRUE(player_load_request_from_array(V::array({V(6), V("http://a/2"), V("http://a/3"), V("t"), V("c=1")}),
                                               nullptr, &r));
    EXPECT_STREQ(r.farcel.url, "http://a/2");
    EXPECT_STREQ(r.farcel.url2, "http://a/3");
    EXPECT_STREQ(r.farcel.title, "t");
    EXPECT_STREQ(r.farcel.cookie, "c=1");
    ASSERT_TRUE(player_load_request_from_array(V::array({V(10), V(42), V("网页")}), nullptr, &r));
    EXPECT_EQ(r.task.taskId, 42);
    EXPECT_STREQ(r.task.title, "网页");
    ASSERT_TRUE(player_load_request_from_array(V::array({V(1), V(7u), V("本地")}), nullptr, &r));
    EXPECT_EQ(r.vodLocal.localId, 7u);

    // A text of 1,023 bytes fits, one of 1,024 leaves its field empty.
    ASSERT_TRUE(player_load_request_from_array(
        V::array({V(2), V(std::string(1023, 'a')), V(std::string(1024, 'b'))}), nullptr, &r));
    // With its terminating zero this text takes 1,024 bytes. One byte more and the text is dropped
    // whole, not cut short, while the call still returns true.
    EXPECT_EQ(std::string(r.localFile.path), std::string(1023, 'a'));
    EXPECT_STREQ(r.localFile.name, "");
    // Type 8 and unknown types: nothing is copied.
    for (int type : {8, 12}) {
        // True means only that the array was read, not that the type is known: 12 is passed on in
        // playType with its texts left out.
        ASSERT_TRUE(player_load_request_from_array(V::array({V(type), V("http://x"), V("t")}), nullptr, &r));
        EXPECT_EQ(r.playType, type);
        EXPECT_STREQ(r.link.url, "");
    }
    // A bare number is no array, the one input here that is refused.
    EXPECT_FALSE(player_load_request_from_array(V(3), nullptr, &r));
}

// setPlayerClose: without an engine: once the media player is gone (it is
// then closing) only a forced close answers at once.
TEST_F(Adapter, CloseWithoutAnEngine) {
    // The screen's message count tells the story: 1 after the plain close, still 1 after UnInit
    // and another plain close, then 2 and 3 for the two forced ones.
    init();
    call("setPlayerClose:");
    ASSERT_EQ(screen_->got.size(), 1u) << "not closing: answered at once";
    EXPECT_EQ(screen_->got[0].second, V(0));
    call("UnInitPlayer:");
    call("setPlayerClose:");
    EXPECT_EQ(screen_->got.size(), 1u) << "closing and not forced: nothing";
    // What forces the close is that a parameter is present, not its value; only a nil parameter
    // makes a plain close.
    call("setPlayerClose:", V(false));
    ASSERT_EQ(screen_->got.size(), 2u) << "any object forces, even NO";
    call("setPlayerClose:", V("forceClose"));
    ASSERT_EQ(screen_->got.size(), 3u);
    EXPECT_EQ(screen_->got[2].first, "rspCloseResult:");
    EXPECT_EQ(screen_->got[2].second, V(0));
}

TEST_F(Adapter, LevelFlagsDownloadParamsAndPauseAdParams) {
    // Starts from the current device data and replaces only the machine name, so the other fields
    // keep their values.
    host::DeviceInfo device = host::device_info();
    std::snprintf(device.machine, sizeof device.machine, "%s", "iPhone3,1");
    host::set_device_info(&device);
    init();
    call("reqPlayerLoad:", V::array({V(8)}));  // a movie record, and no engine instance
    // Points at the control's own movie record, so the values written below are what the following
    // commands read.
    _PlayerMovieInfo* info = adapter_->playerControl()->GetMovieInfo();
    ASSERT_NE(info, nullptr);
    // One part with three keyed URLs, picked by partIndex 0. The expected answer has only two of
    // its four flags set, so the flags are not simply one for each URL.
    info->partUrls = {{{1, "a"}, {2, "b"}, {4, "d"}}};
    info->partIndex = 0;
    EXPECT_EQ(call("getMovieDisplayLevelInfo:"), V::array({V(0), V(0), V(1), V(1)}));
    info->episodeIndex = 3;
    info->movieId = 123;
    const V params = call("getDownloadParams:", V(5));
    ASSERT_EQ(params.count(), 7u);
    EXPECT_EQ(params.at(1), V(123));
    EXPECT_EQ(params.at(2), V(5));
    // Without a parameter the playing episode, 3, takes the place of the 5 passed before.
    EXPECT_EQ(call("getDownloadParams:").at(2), V(3));
    // The engine is not running: it has no peer id yet.
    EXPECT_EQ(call("getPauseAdsParams:"), V::array({V(""), V("123")}));
    // The device data is shared by the whole process, so the override is taken back before the
    // local variable it was set from goes away.
    host::set_device_info(nullptr);
}

// The foreground starts the record timer only when there is a control, while the background stops
// it in any case.
TEST_F(Adapter, PlayRecordTimerFollowsTheAppStates) {
    call("zvApplicationWillEnterForeground");
    EXPECT_FALSE(adapter_->cTimer().hasTimer(CPlayerControl::kPlayRecordTimerId)) << "no control: nothing";
    init();
    call("zvApplicationWillEnterForeground");
    EXPECT_TRUE(adapter_->cTimer().hasTimer(CPlayerControl::kPlayRecordTimerId));
    call("zvApplicationDidEnterBackground");
    EXPECT_FALSE(adapter_->cTimer().hasTimer(CPlayerControl::kPlayRecordTimerId));
    // Starts the timer again, so that the last check has something to stop once UnInit has taken
    // the media player away.
    call("zvApplicationWillEnterForeground");
    call("UnInitPlayer:");
    call("zvApplicationDidEnterBackground");
    EXPECT_FALSE(adapter_->cTimer().hasTimer(CPlayerControl::kPlayRecordTimerId)) << "killed in every case";
}

// Each URL is the base, a path chosen by type, a folder and a file named after the id: 123456
// gives /123/123456.json.
TEST_F(Adapter, UrlFormsOnTheDataHost) {
    QNServiceHosts hosts;
    // Host and port only; the scheme and the slash after the port are added when the URL is built.
    hosts.data_host = "127.0.0.1:8081";
    QNSetServiceHosts(hosts);
    const std::string base = "http://127.0.0.1:8081/";
    struct Case {
        int type;
        const char* detail;
        const char* episode;
    };
    // The detail and episode paths are chosen separately: types 101 and 102 share the episode path
    // but not the detail path, and types 101 and 1 the reverse.
    for (const Case& c : {Case{101, "mobile_3_0/detail", "mobile/sub_video_detail"},
                          Case{102, "mobile_3_0/video_detail", "mobile/sub_video_detail"},
                          Case{103, "mobile_3_0/music_detail", "mobile/sub_music_detail"},
                          Case{104, "mobile_3_0/vip_detail", "mobile_3_0/vip_sub_detail"},
                          Case{1, "mobile_3_0/detail", "mobile_3_0/sub_detail"}}) {
        EXPECT_EQ(call("qn_constructDetailUrl:type:", V::array({V(123456), V(c.type)})),
                  V(base + c.detail + "/123/123456.json"));
        EXPECT_EQ(call("qn_constructEpisodeUrl:type:", V::array({V(123456), V(c.type)})),
                  V(base + c.episode + "/123/123456.json"));
    }
    // The hosts outlive the adapter, so they go back to empty defaults for whatever test runs next
    // in this process.
    QNSetServiceHosts({});
}

}  // namespace
