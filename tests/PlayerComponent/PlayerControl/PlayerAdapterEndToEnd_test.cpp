// The player adapter driven as the screen drives it, over the real modules,
// loopback nginx and the sample service (adapter_home.h): each play type's
// array goes through "reqPlayerLoad:". Every playable type reaches a load
// result 0 and plays (engine state, position, the colour of its clip; the
// tone of one clip in the wave file), type 8 opens nothing, an ad plays
// before the movie, and a series changes episode and level and stores its
// record at the close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "PlayerControl/audio_service.h"
#include "adapter_home.h"
#include "support/wave_file.h"

namespace {

using adapter_test::AdapterHome;
using V = fnd::Value;

// The sounding part of the left channel: its seconds and its frequency from
// the spacing of the rising zero crossings (the middle half of the spacings,
// so that a gap or a seam where the output ran dry under load counts little).
struct Heard {
    double seconds = 0, hertz = 0;
};
Heard Hear(const std::vector<int16_t>& samples) {
    long first = -1, last = -1, crossing = -1;
    std::vector<long> spacings;
    for (long i = 1; i < static_cast<long>(samples.size() / 2); ++i) {
        const int s = samples[2 * i];
        if (std::abs(s) > 200) {
            if (first < 0) first = i;
            last = i;
        }
        if (samples[2 * (i - 1)] < 0 && s >= 0) {
            if (crossing >= 0) spacings.push_back(i - crossing);
            crossing = i;
        }
    }
    Heard h;
    if (first < 0 || spacings.size() < 8) return h;
    h.seconds = (last - first + 1) / 44100.0;
    std::sort(spacings.begin(), spacings.end());
    const size_t from = spacings.size() / 4, to = spacings.size() * 3 / 4;
    double sum = 0;
    for (size_t k = from; k < to; ++k) sum += static_cast<double>(spacings[k]);
    h.hertz = 44100.0 * static_cast<double>(to - from) / sum;
    return h;
}

class AdapterEndToEnd : public AdapterHome {
protected:
    // The wave device for the whole process (its configuration is read once):
    // the clip with a tone is heard in its file.
    static void SetUpTestSuite() {
        const std::string conf = harness::temp_dir() + "/alsoft_e2e.conf";
        std::ofstream(conf) << "drivers=wave\nsample-type=int16\nchannels=stereo\nfrequency=44100\n[wave]\nfile="
                            << WavePath() << "\n";
        unsetenv("ALSOFT_DRIVERS");
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        harness::use_temp_player_env();
        CPlayerControl once;  // the engine's one-time set-up takes the process's folders
        once.Init(nullptr);
        once.UnInit();
    }
    static std::string WavePath() { return harness::temp_dir() + "/e2e.wav"; }

};

TEST_F(AdapterEndToEnd, EveryPlayableTypeLoadsAndPlaysItsOwnClip) {
    const std::string series = ServeList(70, {{{{{1, "/c/blue.mkv"}, {2, "/c/red.mkv"}, {3, "/c/lime.mkv"}}}}});
    const uint32_t localEpisode = DownloadEpisode(71, 0, {"/c/orange.mkv"});
    ASSERT_NE(localEpisode, 0u);
    const int task = static_cast<int>(DownloadTask("/c/white.mkv"));
    const int webTask = static_cast<int>(DownloadTask("/c/yellow.mkv"));
    const std::string tone = MakeClip("tone_cyan", "cyan", 6, true);
    const std::string base = nginx.url("");
    const std::string credentials = "http://viewer:s3cret@127.0.0.1:" + std::to_string(nginx.port());

    struct Case {
        V items;
        const char* colour;
    };
    const Case cases[] = {
        {Vod(0, 70, 0, series), "red"},
        {Vod(11, 70, 0, series), "red"},
        {V::array({V(1), V(localEpisode), V("影片")}), "orange"},
        {V::array({V(2), V(tone), V("tone.mkv")}), "cyan"},
        {V::array({V(3), V(credentials + "/share/magenta.mkv"), V("clip")}), "magenta"},
        {V::array({V(4), V(task), V("clip")}), "white"},
        {V::array({V(5), V(base + "/c/blue.mkv"), V("clip")}), "blue"},
        {V::array({V(6), V(base + "/farcel/red.mkv"), V(base + "/farcel/lime.mkv"), V("clip"),
                   V("Cookie: sid=farcel6")}),
         "lime"},
        {V::array({V(7), V(base + "/c/gray.mkv"), V("clip")}), "gray"},
        {V::array({V(9), V(base + "/c/black.mkv"), V("clip")}), "black"},
        {V::array({V(10), V(webTask), V("clip")}), "yellow"},
    };
    for (const Case& c : cases) {
        const int type = c.items.at(0).int_value();
        SCOPED_TRACE("play type " + std::to_string(type));
        NewAdapter();
        ASSERT_EQ(Load(c.items), V(0L));
        EXPECT_EQ(screen_->count("rspLoadResult:"), 1);
        EXPECT_EQ(screen_->nth("rspPlayType:", 1), V(0L));
        EXPECT_EQ(screen_->count("rspPlayType:"), 1);
        EXPECT_EQ(Colour(), c.colour);
        ExpectPlaying();
        EXPECT_TRUE(adapter_->cTimer().hasTimer(CPlayerControl::kPlayRecordTimerId));
        // The lists after the load: an online movie's detail with its episode playing.
        if (type == PLAY_TYPE_VOD || type == PLAY_TYPE_VOD2) {
            EXPECT_EQ(WaitScreen("setVodDetailInfo:", 1).at(0), V(70));
            EXPECT_EQ(screen_->nth("setVodDetailsAndRelatives:relatives:params:", 1).at(2).at(0), V(0u));
        }
        if (type == PLAY_TYPE_VOD_LOCAL) {
            EXPECT_EQ(WaitScreen("setLocalVodDetails:aIndex:", 1).at(1), V(0u));
        }
        if (type == PLAY_TYPE_LOCAL_FILE) {
            // Two seconds of the tone, then the close: the device's file holds them.
            ASSERT_TRUE(Pump([&] { return Position() >= 2; }, 20));
            EndAdapter();
            ASSERT_TRUE(Pump([] { return audio_output_device_open() == 0; }, 10));
            const Heard heard = Hear(test_support::read_wave_samples(WavePath()));
            EXPECT_GE(heard.seconds, 1.5);
            EXPECT_NEAR(heard.hertz, 1000, 30);
        }
        EndAdapter();
    }
}

// Type 8 asks for nothing: no engine instance, no load timer, no message; the
// next request on the same adapter is the first to answer.
TEST_F(AdapterEndToEnd, TypeEightStartsNoEngineInstance) {
    NewAdapter();
    Call("reqPlayerLoad:", V::array({V(8), V(nginx.url("/c/red.mkv")), V("clip")}));
    EXPECT_EQ(adapter_->playerControl()->GetCurrentEzvObject(), -1);
    EXPECT_FALSE(adapter_->cTimer().hasTimer(CPlayerControl::kLoadTimeoutTimerId));
    EXPECT_EQ(Load(V::array({V(5), V(nginx.url("/c/blue.mkv")), V("clip")})), V(0L));
    EXPECT_EQ(Colour(), "blue");
    EXPECT_EQ(screen_->count("rspLoadResult:"), 1);
    EXPECT_EQ(screen_->count("rspPlayType:"), 1);
    EXPECT_EQ(screen_->count("rspCloseResult:") + screen_->count("rspEOFResult:"), 0);
}

TEST_F(AdapterEndToEnd, TypeZeroWithAdsOnPlaysItsAdFirst) {
    ServeAds("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ad_list><ad_info ad_id=\"801\" ad_len=\"4\"><ad_play_url>" +
             nginx.url("/c/short_orange.mkv") + "</ad_play_url></ad_info></ad_list>\n");
    const std::string list = ServeList(74, {{{{{2, "/c/red.mkv"}}}}});
    NewAdapter();
    Call("skipAdvertisement:", V(false));
    // Span 0: an ad before every load.
    ASSERT_EQ(Load(Vod(0, 74, 0, list, {V(0u)})), V(0L));
    EXPECT_EQ(screen_->nth("rspPlayType:", 1), V(1L));
    EXPECT_EQ(Call("getCurrentPlayAds:"), V(true));
    EXPECT_EQ(Call("getCurAdsTime:"), V(4));
    EXPECT_EQ(Colour(), "orange");
    ExpectPlaying();
    // The ad's lists: none yet, the movie's still to come.
    EXPECT_EQ(screen_->nth("setVodDetailsAndRelatives:relatives:params:", 1).at(2),
              V::array({V(0xffffffffu), V(true), V(true)}));

    // At its end the movie: a second load result, play type 0, its own lists.
    EXPECT_EQ(WaitScreen("rspLoadResult:", 2, 30), V(0L));
    EXPECT_EQ(screen_->nth("rspPlayType:", 2), V(0L));
    EXPECT_EQ(Call("getCurrentPlayAds:"), V(false));
    EXPECT_EQ(Colour(), "red");
    ExpectPlaying();
    EXPECT_EQ(screen_->nth("setVodDetailInfo:", 2).at(0), V(74));
    EXPECT_EQ(screen_->nth("setVodDetailsAndRelatives:relatives:params:", 2).at(2),
              V::array({V(0u), V(false), V(false)}));
    EXPECT_EQ(screen_->count("rspCloseResult:"), 0);
}

TEST_F(AdapterEndToEnd, ASeriesChangesEpisodeAndLevelAndStoresItsRecordAtTheClose) {
    SetMachine("iPhone5,1");  // plays level 3
    const std::string list = ServeList(72, {{{{{2, "/c/red.mkv"}, {3, "/c/lime.mkv"}}}},
                                            {{{{2, "/c/yellow.mkv"}, {3, "/c/blue.mkv"}}}},
                                            {{{{2, "/c/white.mkv"}}}}});
    NewAdapter();
    ASSERT_EQ(Load(Vod(0, 72, 0, list)), V(0L));
    EXPECT_EQ(Colour(), "red");
    ASSERT_TRUE(Pump([&] { return Position() >= 2; }, 20));

    // Episode 1 by its index: the switch's close answers as an end, the new
    // episode as a fresh load; the record of episode 0 is kept on the way.
    Call("setPlayerEspisode:", V::array({V(true), V(1)}));
    EXPECT_EQ(WaitScreen("rspEOFResult:", 1), V(0L));
    EXPECT_EQ(WaitScreen("rspLoadResult:", 2), V(0L));
    EXPECT_EQ(Colour(), "yellow");
    EXPECT_EQ(adapter_->playerControl()->GetMovieInfo()->episodeIndex, 1u);
    VodPlayRecord record = Stored(72);
    EXPECT_EQ(record.episodeIndex, 0);
    EXPECT_GE(record.playSecond, 2);
    ExpectPlaying();

    // Level 3: reopened near the same second.
    ASSERT_TRUE(Pump([&] { return Position() >= 2; }, 20));
    EXPECT_EQ(Call("getMovieDisplayLevelInfo:"), V::array({V(0), V(1), V(1), V(0)}));
    const int64_t before = Position();
    Call("setPlayerMovieLevel:", V(3));
    EXPECT_EQ(WaitScreen("rspEOFResult:", 2), V(0L));
    EXPECT_EQ(WaitScreen("rspLoadResult:", 3), V(0L));
    EXPECT_EQ(Colour(), "blue");
    EXPECT_EQ(Call("getCurrentDisplayLevel:"), V(3u));
    EXPECT_TRUE(Pump([&] { return Position() >= before; }, 20)) << Position() << " after " << before;
    // What the switch's close stored is the episode and level that played.
    record = Stored(72);
    EXPECT_EQ(record.episodeIndex, 1);
    EXPECT_EQ(record.displayLevel, 2);
    EXPECT_GE(record.playSecond, before);
    ExpectPlaying();

    // The close: its result, and the record of episode 1 at level 3.
    ASSERT_TRUE(Pump([&] { return Position() >= before + 1; }, 20));
    const int64_t atClose = Position();
    Call("setPlayerClose:", V("forceClose"));
    EXPECT_EQ(WaitScreen("rspCloseResult:", 1), V(0L));
    EXPECT_EQ(adapter_->playerControl()->GetCurrentEzvObject(), -1);
    EXPECT_FALSE(adapter_->cTimer().hasTimer(CPlayerControl::kPlayRecordTimerId));
    record = Stored(72);
    EXPECT_EQ(record.episodeIndex, 1);
    EXPECT_EQ(record.partIndex, 0);
    EXPECT_EQ(record.displayLevel, 3);
    EXPECT_FALSE(record.finished);
    EXPECT_GE(record.playSecond, atClose);
    EXPECT_LE(record.playSecond, atClose + 2);
    EXPECT_EQ(screen_->count("rspLoadResult:"), 3);
}

}  // namespace
