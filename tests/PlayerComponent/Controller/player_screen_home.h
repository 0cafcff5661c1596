// The player screen's tests on the screens' harness: the build's artwork as
// the main bundle (the player bundle in it), the engine's folders in a
// temporary one, and a recording host standing as the facade's or the
// screen's delegate (the app's player layer): it keeps every message by
// name with its argument and answers isSmallWindownPlayerOnTheTop from onTop;
// as the screen asking the player layer for playback it keeps the layer's
// "onPlayVideoEnd:".
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "PlayerComponent/PlayerControl/player_control_harness.h"
#include "iVistelUI/support/screen_harness.h"

namespace player_screen_test {

class RecordingHost : public fnd::Subclass<RecordingHost> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<RecordingHost>("RecordingHost", [](auto& ops) {
            for (const char* name : {"playerVideoEnd:", "closePlayerAndDetailView:", "playerDownloadButtonClick:",
                                     "updateCurrentPlayingInfo:", "onPlayVideoEnd:"})
                ops.def(name, [name](RecordingHost& h, const fnd::Value& v) { h.got.push_back({name, v}); });
            ops.def("isSmallWindownPlayerOnTheTop", [](RecordingHost& h) { return h.onTop; });
        });
        return cls;
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& g : got) n += g.first == name;
        return n;
    }
    fnd::Value last(const std::string& name) const {
        for (auto it = got.rbegin(); it != got.rend(); ++it)
            if (it->first == name) return it->second;
        return fnd::Value("<none>");
    }
    std::vector<std::pair<std::string, fnd::Value>> got;
    bool onTop = true;
};

class PlayerScreenHome : public screen_test::ScreenTest {
protected:
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 1); }
    void SetUp() override {
        harness::use_temp_player_env();
        fnd::ResourceBundle::set_main(QN_RESOURCES_DIR);
        ui::Image::clear_named_cache();
        ScreenTest::SetUp();
        host = std::make_shared<RecordingHost>();
    }
    void TearDown() override {
        host.reset();
        ScreenTest::TearDown();
    }
    std::shared_ptr<RecordingHost> host;
};

}  // namespace player_screen_test
