// The player adapter driven as the screen drives it, over the controller
// tests' home (control_home.h): a headless screen object records every
// Logic2UI message and answers the adapter's questions (play on load, not in
// the small window, no failure alert); the adapter gets the headless view
// and the plug-in filled from the protocol centre.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PlayerControl/PlayerAdapter.h"
#include "adapter_screen.h"
#include "control_home.h"
#include "engine/ezv_player.h"

namespace adapter_test {

using V = fnd::Value;

// The screen's side of the adapter over the controller tests' home: the
// adapter made and ended as the screen does it, its messages waited for.
class AdapterHome : public control_test::ControlHome {
protected:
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

}  // namespace adapter_test
