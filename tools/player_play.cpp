// Plays one play-type array through the player adapter, headless: the
// screen is a host object that prints every message the adapter sends it,
// pictures go to the headless video view, and the position is printed once
// a second.
//
//   player_play [--dir DIRECTORY] [--seconds N] TYPE ITEM...
//
// TYPE and ITEM... are the items of the screen's play array, in order; an
// item written as a whole number (optionally negative) is a number, any
// other a text. For example a local file: player_play 2 /path/clip.mkv clip.mkv
//
// The engine keeps its folders in DIRECTORY (a fresh temporary directory,
// removed at the end, when none is given). The play ends at the end of the
// file (the adapter's close), or after N seconds of play with a forced close.
// Each message prints as "NAME ARGUMENT" ("rspLoadResult: 0"); the position
// as "position S s".
//
// Exit code 0 once the play ended after a load result 0; 1 with one line on
// stderr when the load fails or times out; 2 with one line for wrong
// arguments or a play type that does not play.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "PlayerControl/PlayerAdapter.h"
#include "PlayerControl/PlayerMovieInfo.h"
#include "PlayerControl/VideoRenderTarget.h"
#include "host/foundation/data_root.h"
#include "host/foundation/run_loop.h"
#include "host/player_env.h"

namespace {

using V = fnd::Value;

// The messages the adapter sends the screen; the questions it asks.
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
                ops.def(name, [name](Screen& s, const V& v) {
                    std::printf("%s %s\n", name, v.description().c_str());
                    std::fflush(stdout);
                    s.last = name;
                    if (s.last == "rspLoadResult:") s.load_result = v.int_value();
                    if (s.last == "rspCloseResult:" || s.last == "rspEOFResult:") s.ended = true;
                });
            ops.def("playerState", [](Screen&) -> V { return V(true); });
            ops.def("isInSmallWidMode", [](Screen&) -> V { return V(false); });
            ops.def("isOpenMovieFailedAlertViewShow", [](Screen&) -> V { return V(false); });
        });
        return cls;
    }
    std::string last;
    int load_result = -1000;  // none yet
    bool ended = false;
};

int fail(int code, const std::string& reason) {
    std::fprintf(stderr, "player_play: %s\n", reason.c_str());
    return code;
}

bool whole_number(const char* text, long* out) {
    char* end = nullptr;
    if (*text == '\0') return false;
    *out = std::strtol(text, &end, 10);
    return *end == '\0';
}

// The play types the adapter plays (all but 8 and those above 11).
bool playable(long type) { return type >= PLAY_TYPE_VOD && type <= PLAY_TYPE_VOD2 && type != PLAY_TYPE_UNSUPPORTED; }

void use_dir(const std::string& dir) {
    host::PlayerEnv env = host::player_env();
    std::snprintf(env.home_dir, sizeof(env.home_dir), "%s/", dir.c_str());
    std::snprintf(env.app_container_dir, sizeof(env.app_container_dir), "%s/", dir.c_str());
    std::snprintf(env.config_dir, sizeof(env.config_dir), "%s/Documents/.config/", dir.c_str());
    host::set_player_env(&env);
    fnd::DataRoot::set_current(dir);
}

int play(const V& items, double seconds) {
    fnd::RunLoop loop;
    fnd::RunLoop::set_main(&loop);
    auto view = std::make_shared<HeadlessVideoView>();
    auto screen = std::make_shared<Screen>();
    int code = 0;
    {
        auto adapter = std::make_shared<PlayerAdapter>();
        connectToPlayerAdapter(screen, adapter);
        auto call = [&](const char* name, const V& param = V()) {
            return playerAdapterCallFunc(screen.get(), name, param, adapter);
        };
        call("InitPlayer:");
        call("setVideoRenderHandle:", V(std::make_shared<VideoRenderHandle>(view)));
        call("reqPlayerLoad:", items);

        using Clock = std::chrono::steady_clock;
        const auto load_deadline = Clock::now() + std::chrono::seconds(60);
        Clock::time_point play_end = Clock::time_point::max();
        bool closing = false;
        const fnd::TimerId tick = loop.schedule_timer(1.0, true, [&](fnd::TimerId) {
            if (screen->load_result == 0 && !screen->ended)
                std::printf("position %lld s\n", static_cast<long long>(call("getPlayerCurrentTime:").int64_value()));
            std::fflush(stdout);
        });
        const fnd::TimerId poll = loop.schedule_timer(0.01, true, [](fnd::TimerId) {});
        loop.run_until([&] {
            if (screen->ended) return true;
            if (screen->load_result == -1000) return Clock::now() > load_deadline;
            if (screen->load_result != 0) return true;
            if (play_end == Clock::time_point::max() && seconds > 0)
                play_end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
            if (!closing && Clock::now() > play_end) {
                closing = true;
                call("setPlayerClose:", V("forceClose"));
            }
            return false;
        });
        loop.invalidate(tick);
        loop.invalidate(poll);
        if (screen->load_result == -1000)
            code = fail(1, "no load result within 60 s");
        else if (screen->load_result != 0)
            code = fail(1, "the load failed with " + std::to_string(screen->load_result));
    }  // the adapter closes any engine instance still open and waits for it
    while (loop.run_once() > 0) {
    }
    fnd::RunLoop::set_main(nullptr);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    double seconds = 0;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        if (i + 1 >= argc) return fail(2, std::string(argv[i]) + " needs a value");
        if (std::strcmp(argv[i], "--dir") == 0) {
            dir = argv[i + 1];
        } else if (std::strcmp(argv[i], "--seconds") == 0) {
            char* end = nullptr;
            seconds = std::strtod(argv[i + 1], &end);
            if (*end != '\0' || !(seconds > 0)) return fail(2, "--seconds takes a number above 0");
        } else {
            return fail(2, std::string("unknown option ") + argv[i]);
        }
    }
    long type = 0;
    if (i >= argc) return fail(2, "usage: player_play [--dir DIRECTORY] [--seconds N] TYPE ITEM...");
    if (!whole_number(argv[i], &type)) return fail(2, std::string("the play type is not a number: ") + argv[i]);
    if (!playable(type)) return fail(2, "play type " + std::to_string(type) + " does not play");
    V::Array items;
    for (int k = i; k < argc; ++k) {
        long number = 0;
        items.push_back(whole_number(argv[k], &number) ? V(number) : V(argv[k]));
    }
    // Headless: no sound device unless one is chosen.
    setenv("ALSOFT_DRIVERS", "null", 0);
    bool made = false;
    if (dir.empty()) {
        char pattern[] = "/tmp/player_play.XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return fail(2, "no temporary directory");
        dir = pattern;
        made = true;
    }
    use_dir(dir);
    const int code = play(V::array(std::move(items)), seconds);
    if (made) std::system(("rm -rf '" + dir + "'").c_str());
    return code;
}
