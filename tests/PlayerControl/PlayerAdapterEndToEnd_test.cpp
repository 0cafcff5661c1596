// The player adapter driven as the screen drives it, over the real modules,
// loopback nginx and the sample service: a headless screen object records
// every Logic2UI message, the adapter gets the headless view and the plug-in
// filled from the protocol centre, and each play type's array goes through
// "reqPlayerLoad:". Every playable type reaches a load result 0 and plays
// (engine state, position, the colour of its clip; the tone of one clip in
// the wave file), type 8 opens nothing, an ad plays before the movie, and a
// series changes episode and level and stores its record at the close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "PlayerControl/PlayerAdapter.h"
#include "PlayerControl/audio_service.h"
#include "control_home.h"
#include "engine/ezv_player.h"

namespace fnd {
// Values in failure messages as their "%@" text.
inline void PrintTo(const Value& value, std::ostream* out) { *out << value.description(); }
}  // namespace fnd

namespace {

using control_test::ControlHome;
using V = fnd::Value;

// Every message the adapter sends the screen; the questions it asks.
const char* const kMessages[] = {
    "rspLoadResult:", "rspPlayType:", "rspCloseResult:", "rspEOFResult:", "rspInitResult:", "rspPlayResult:",
    "rspPauseResult:", "rspStopResult:", "rspSeekResult:", "rspPlayerBufferringState:", "setVodDetailInfo:",
    "setVodDetailsAndRelatives:relatives:params:", "setLocalVodDetails:aIndex:", "setVodFavoriteState:",
    "updateMovieTitle:subTitle:", "setPlayerSubtitleInfo:", "RspEpisodePoster:", "RspRelativePoster:",
    "finishPlayAllEpisodesInSmallWidMode", "handleSideOptionViewForLocalPlaying"};

class Screen : public fnd::Subclass<Screen> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Screen>("Screen", [](auto& ops) {
            for (const char* name : kMessages)
                ops.def(name, [name](Screen& s, const V& v) { s.got.push_back({name, v}); });
            ops.def("playerState", [](Screen&) -> V { return V(true); });
            ops.def("isInSmallWidMode", [](Screen&) -> V { return V(false); });
            ops.def("isOpenMovieFailedAlertViewShow", [](Screen&) -> V { return V(false); });
        });
        return cls;
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& g : got) n += g.first == name;
        return n;
    }
    // The nth message of name (from 1); the text "<none>" when there is none.
    V nth(const std::string& name, int n) const {
        for (const auto& g : got)
            if (g.first == name && --n == 0) return g.second;
        return V("<none>");
    }
    std::vector<std::pair<std::string, V>> got;
};

// 16-bit stereo frames of the wave device's file (streamed or canonical).
std::vector<int16_t> ReadWave(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            std::vector<int16_t> samples((bytes.size() - at - 8) / 2);
            std::memcpy(samples.data(), &bytes[at + 8], samples.size() * 2);
            return samples;
        }
        at += 8 + size;
    }
    return {};
}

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

class AdapterEndToEnd : public ControlHome {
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

    void SetUp() override {
        ControlHome::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        plugin_ = std::make_shared<VistelPlayerPlugin>();
        plugin_->fillFrom(centre);
        ASSERT_NE(plugin_->detailHandle, nullptr);
    }
    void TearDown() override {
        EndAdapter();
        ControlHome::TearDown();
    }

    // The screen's opening: connect, "InitPlayer:", the view, the plug-in.
    void NewAdapter() {
        EndAdapter();
        screen_ = std::make_shared<Screen>();
        adapter_ = std::make_shared<PlayerAdapter>();
        ASSERT_TRUE(connectToPlayerAdapter(screen_, adapter_));
        ASSERT_EQ(Call("InitPlayer:"), V(-1));
        Call("setVideoRenderHandle:", V(std::make_shared<VideoRenderHandle>(view_)));
        Call("loadPlugin:", V(plugin_));
    }
    // The screen's leaving: the forced close and its result, then away.
    void EndAdapter() {
        if (!adapter_) return;
        if (adapter_->playerControl()->GetCurrentEzvObject() != -1) {
            const int closes = screen_->count("rspCloseResult:");
            Call("setPlayerClose:", V("forceClose"));
            // 0, or the error of an open that failed
            EXPECT_NE(WaitScreen("rspCloseResult:", closes + 1), V("<none>"));
        }
        disconnectFromPlayerAdapter(adapter_);
        Call("UnInitPlayer:");
        adapter_.reset();
        Pump([] { return false; }, 0.01);  // what was still posted to the adapter
    }

    V Call(const char* name, const V& param = V()) {
        return playerAdapterCallFunc(screen_.get(), name, param, adapter_);
    }
    // The nth message of name (from 1), pumping; "<none>" when it never came.
    V WaitScreen(const std::string& name, int nth, double seconds = 30) {
        Pump([&] { return screen_->count(name) >= nth; }, seconds);
        return screen_->nth(name, nth);
    }
    int64_t Position() { return Call("getPlayerCurrentTime:").int64_value(); }
    int EngineState() {
        int state = -1;
        const int id = adapter_->playerControl()->GetCurrentEzvObject();
        return id != -1 && ezv_player_get_state(id, &state) == 0 ? state : -1;
    }
    // The colour of the pictures after those shown so far.
    std::string Colour() {
        const int frames = view_->frames();
        Pump([&] { return view_->frames() > frames + 2; }, 20);
        return control_test::colour_of(view_->last_center_yuv());
    }
    // Loads the array; the load result the screen got ("<none>" without one).
    V Load(const V& items) {
        const int loads = screen_->count("rspLoadResult:");
        Call("reqPlayerLoad:", items);
        return WaitScreen("rspLoadResult:", loads + 1);
    }
    // Playing as the screen sees it: the engine playing, the position rising.
    void ExpectPlaying() {
        EXPECT_TRUE(Pump([&] { return EngineState() == EZV_STATE_PLAYING; }, 10)) << "state " << EngineState();
        const int64_t start = Position();
        EXPECT_TRUE(Pump([&] { return Position() > start; }, 10)) << "position stays at " << start;
    }

    std::string ServeAds(const std::string& xml) {
        const std::string file = service.state_dir() + "/ads.xml";
        EXPECT_TRUE(test_support::write_file(file, xml));
        test_support::SampleReply reply;
        reply.body_file = file;
        service.set_reply("/adlistrequest", reply);
        return file;
    }
    // A clip of one colour, optionally with a 1 kHz tone, served as "/c/<name>.mkv"; its file.
    std::string MakeClip(const std::string& name, const char* colour, int seconds, bool tone) {
        const std::string path = www + "/c/" + name + ".mkv", length = std::to_string(seconds);
        const std::string command =
            std::string("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=") + colour +
            ":size=64x48:rate=10:duration=" + length +
            (tone ? " -f lavfi -i sine=frequency=1000:sample_rate=44100:duration=" + length + " -c:a pcm_s16le" : "") +
            " -c:v mpeg4 -g 10 -pix_fmt yuv420p '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return path;
    }

    // The movie's play record (the history keeps one a movie); movie id 0 when none.
    VodPlayRecord Stored(int movie) {
        VodPlayRecord record;
        record.movieId = movie;
        record.episodeIndex = -1;
        if (History()->GetVodPlayRecord(&record) != 0) record.movieId = 0;
        EXPECT_EQ(record.movieId, movie) << "no record";
        return record;
    }

    static V Vod(int type, int movie, long episode, const std::string& list, std::vector<V> more = {}) {
        V::Array items = {V(type), V(movie), V(episode), V(list), V("影片"), V("简介"), V(""), V(0)};
        for (V& v : more) items.push_back(std::move(v));
        return V::array(std::move(items));
    }

    std::shared_ptr<HeadlessVideoView> view_ = std::make_shared<HeadlessVideoView>();
    std::shared_ptr<VistelPlayerPlugin> plugin_;
    std::shared_ptr<Screen> screen_;
    std::shared_ptr<PlayerAdapter> adapter_;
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
            const Heard heard = Hear(ReadWave(WavePath()));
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

// The end of each episode: the next one follows as a fresh load, the end of
// the last closes the player; each stored as seen to its end.
TEST_F(AdapterEndToEnd, EachEpisodesEndMovesOnAndTheLastOnesEndCloses) {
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
TEST_F(AdapterEndToEnd, PauseSeekAndTheAppsStatesThroughTheAdapter) {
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
TEST_F(AdapterEndToEnd, AFavouriteIsToldKeepsItsPositionAndIsRemoved) {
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
TEST_F(AdapterEndToEnd, EpisodeMinusOneResumesTheLastPlayedEpisode) {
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

}  // namespace
