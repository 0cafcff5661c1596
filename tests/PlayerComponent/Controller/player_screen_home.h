// The player screen's tests on the screens' harness: the build's artwork as
// the main bundle (the player bundle in it), the engine's folders in a
// temporary one, and a recording host standing as the facade's or the
// screen's delegate (the app's player layer): it keeps every message by
// name with its argument and answers isSmallWindownPlayerOnTheTop from onTop;
// as the screen asking the player layer for playback it keeps the layer's
// "onPlayVideoEnd:".
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PlayerComponent/Controller/VistelPlayerViewController.h"
#include "PlayerComponent/PlayerControl/player_control_harness.h"
#include "PlayerControl/CPlayerControl.h"
#include "PlayerControl/PlayerAdapter.h"
#include "Render/VistelVideoView.h"
#include "host/device_info.h"
#include "host/foundation/defaults.h"
#include "host/ui/device.h"
#include "iVistelUI/support/screen_harness.h"
#include "support/checked_snapshot.h"

namespace player_screen_test {

// A stand-in's record of the operations it was sent, and what each answers
// (nil unless answers names it).
struct RecordedCalls {
    // Defines each name of names on a stand-in class T (a RecordedCalls) as a recorded call.
    template <class T, class Ops>
    static void record(Ops& ops, std::initializer_list<const char*> names) {
        for (const char* name : names)
            ops.def(name, [name](T& s, const fnd::Value& v) {
                s.calls.push_back({name, v});
                auto it = s.answers.find(name);
                return it == s.answers.end() ? fnd::Value() : it->second;
            });
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& c : calls) n += c.first == name;
        return n;
    }
    fnd::Value last(const std::string& name) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->first == name) return it->second;
        return fnd::Value("<none>");
    }
    std::map<std::string, fnd::Value> answers;
    std::vector<std::pair<std::string, fnd::Value>> calls;
};

class RecordingHost : public fnd::Subclass<RecordingHost> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<RecordingHost>("RecordingHost", [](auto& ops) {
            for (const char* name : {"playerVideoEnd:", "closePlayerAndDetailView:", "playerDownloadButtonClick:",
                                     "updateCurrentPlayingInfo:", "onPlayVideoEnd:", "s_downloadButtonClicked:"})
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

// An ffmpeg-made test picture clip (no sound) in the engine's temporary
// folder, made once per process; "" when ffmpeg failed.
inline std::string MakeClip(const std::string& name, const std::string& size, int rate, int seconds) {
    const std::string out = harness::temp_dir() + "/" + name;
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=" + size +
                                ":rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds) +
                                " -c:v mpeg4 '" + out + "'";
    return std::system(command.c_str()) == 0 ? out : std::string();
}

// A clip of size 320 x 180, a minute long.
inline const std::string& Clip() {
    static const std::string path = MakeClip("screen_clip.mkv", "320x180", 25, 60);
    return path;
}

// The screen over the real adapter and engine: made for a local clip with
// the guide already seen, shown straight in the window of a phone held in
// landscape (a 480 x 320 screen, as the full-screen player always is).
class PlayerScreen : public PlayerScreenHome {
protected:
    virtual bool Landscape() const { return true; }
    void SetUp() override {
        PlayerScreenHome::SetUp();
        if (Landscape()) {
            device = host::read_host_device_info();
            std::strcpy(device.model, "iPhone");
            device.frame_width = 480;
            device.frame_height = 300;  // under the status bar: a 480 x 320 screen
            device.screen_scale = 2;
            host::set_device_info(&device);
            ui::Screen::refreshMain();
            ui::setWindowScreen(window(), nullptr);
            AtStop([] {
                host::set_device_info(nullptr);
                ui::Screen::refreshMain();
            });
        }
        ASSERT_FALSE(Clip().empty());
        fnd::UserDefaults::standard().set_bool(VistelPlayerViewController::kGuideShownKey, true);
    }
    void TearDown() override {
        CloseScreen();
        PlayerScreenHome::TearDown();
    }

    // A screen for the local clip (type 2), its delegate the host.
    void Make(bool small = false, const std::string& clip = Clip()) {
        screen = VistelPlayerViewController::make(small);
        screen->setDelegate(host);
        screen->setVideoParams(fnd::Value::array({fnd::Value(2), fnd::Value(clip), fnd::Value("screen_clip.mkv")}));
    }
    // Shows the screen in the window: its view loads.
    void Show() {
        screen->view().setFrame(window().bounds());
        window().addSubview(screen->viewRef());
    }
    int Engine() { return screen->playerAdapter()->playerControl()->GetCurrentEzvObject(); }
    // Runs what the engine's threads post to the main loop until done holds,
    // at most seconds of real time; the test's clock stays.
    bool Wait(const std::function<bool()>& done, double seconds = 120) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            driver->runPosted();
            std::this_thread::yield();
        }
        return done();
    }
    // The picture and the view tree, for people to look at.
    void Snapshot(const char* name) {
        const std::string png = vod_test::CheckedSnapshot(window(), *ui::Renderer::renderWindow(window(), 1), 1, name);
        std::ofstream(png.substr(0, png.size() - 4) + ".txt") << ui::dump(window());
    }
    void LoadAndPlay() {
        ASSERT_TRUE(Wait([&] { return screen->isLoadFileSuccess(); })) << "no load result";
        ASSERT_TRUE(Wait([&] { return screen->vistelVideoView->glLayer()->shownFrames() >= 3; }));
        ASSERT_TRUE(screen->isPlaying());
    }
    void CloseScreen() {
        if (!screen) return;
        if (Engine() != -1) {
            screen->doClose();
            Wait([&] { return Engine() == -1 || host->count("playerVideoEnd:") > 0; }, 20);
        }
        if (screen->isViewLoaded()) screen->view().removeFromSuperview();
        screen.reset();
        driver->runPosted();
    }

    std::shared_ptr<VistelPlayerViewController> screen;
};

}  // namespace player_screen_test
