// The screen's side of the adapter tests. Screen records every message the
// adapter sends it and answers the adapter's three questions from its
// fields (playing on a load, not in the small window, no failed-open
// alert, unless a test says otherwise). LocalAdapter is the adapter made
// as the screen makes it, on a main loop of the test and the real engine,
// for tests that play local files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PlayerControl/CPlayerControl.h"
#include "PlayerControl/PlayerAdapter.h"
#include "PlayerControl/VideoRenderTarget.h"
#include "engine/ezv_player.h"
#include "host/foundation/run_loop.h"
#include "player_control_harness.h"

namespace adapter_test {

class Screen : public fnd::Subclass<Screen> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Screen>("Screen", [](auto& ops) {
            for (const char* name : player_adapter_screen_messages())
                ops.def(name, [name](Screen& s, const fnd::Value& v) { s.got.push_back({name, v}); });
            ops.def("playerState", [](Screen& s) -> fnd::Value { return fnd::Value(s.play); });
            ops.def("isInSmallWidMode", [](Screen& s) -> fnd::Value { return fnd::Value(s.small); });
            ops.def("isOpenMovieFailedAlertViewShow", [](Screen& s) -> fnd::Value { return fnd::Value(s.alert); });
        });
        return cls;
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& g : got) n += g.first == name;
        return n;
    }
    // The nth message of name (from 1); the text "<none>" when there is none.
    fnd::Value nth(const std::string& name, int n) const {
        for (const auto& g : got)
            if (g.first == name && --n == 0) return g.second;
        return fnd::Value("<none>");
    }
    fnd::Value first(const std::string& name) const { return nth(name, 1); }
    fnd::Value last(const std::string& name) const {
        for (auto it = got.rbegin(); it != got.rend(); ++it)
            if (it->first == name) return it->second;
        return fnd::Value("<none>");
    }
    std::vector<std::pair<std::string, fnd::Value>> got;
    bool play = true, small = false, alert = false;
};

class LocalAdapter : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 1); }
    void SetUp() override {
        harness::use_temp_player_env();
        ASSERT_FALSE(harness::media("tone.mkv").empty());
        fnd::RunLoop::set_main(&loop_);
        adapter_ = std::make_shared<PlayerAdapter>();
        screen_ = std::make_shared<Screen>();
        connectToPlayerAdapter(screen_, adapter_);
        ASSERT_EQ(call("InitPlayer:"), fnd::Value(-1));
        call("setVideoRenderHandle:", fnd::Value(std::make_shared<VideoRenderHandle>(renderTarget())));
    }
    // The view the adapter draws into: the headless one unless a test brings its own.
    virtual std::shared_ptr<VideoRenderTarget> renderTarget() { return view_; }
    void TearDown() override {
        adapter_.reset();
        while (loop_.run_once() > 0) {
        }
        fnd::RunLoop::set_main(nullptr);
    }
    fnd::Value call(const char* name, const fnd::Value& param = fnd::Value()) {
        return playerAdapterCallFunc(screen_.get(), name, param, adapter_);
    }
    // Runs the main loop until done answers true, at most seconds.
    bool pump(const std::function<bool()>& done, double seconds = 30) { return harness::pump(loop_, done, seconds); }
    int engineState() {
        int state = -1;
        const int id = adapter_->playerControl()->GetCurrentEzvObject();
        return id != -1 && ezv_player_get_state(id, &state) == 0 ? state : -1;
    }

    fnd::RunLoop loop_;
    std::shared_ptr<HeadlessVideoView> view_ = std::make_shared<HeadlessVideoView>();
    std::shared_ptr<PlayerAdapter> adapter_;
    std::shared_ptr<Screen> screen_;
};

}  // namespace adapter_test
