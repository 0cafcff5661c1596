// Plays one play-type array through the player adapter, headless, over the
// app's own set-up: the logic layer's directories, the download engine with
// its video-on-demand cache and the network reader, the HTTP client on the
// main loop, the protocol centre with the local, history, detail, ads and
// report modules, and the player plug-in filled from the centre. The screen
// is a host object that prints every message the adapter sends it, pictures
// go to the headless video view, and the position is printed once a second.
//
//   player_play [--dir DIRECTORY] [--seconds N] [--service HOST:PORT]
//               [--screen] [--snapshot FILE] [--report DIR] [--next] TYPE ITEM...
//
// TYPE and ITEM... are the items of the screen's play array, in order; an
// item written as a whole number (optionally negative) is a number, any
// other a text. For example
//   a local file:    player_play 2 /path/clip.mkv clip.mkv
//   a link:          player_play 5 http://127.0.0.1:8080/clip.mkv clip
//   an online movie: player_play --service 127.0.0.1:8081 0 70 0
//                        'http://127.0.0.1:8081/player/70.json?v=1' title intro '' 0
//                    (movie 70, episode 0, its episode list, title,
//                    description, poster, detail session; on one line)
//
// DIRECTORY is the app's data root (a fresh temporary directory, removed at
// the end, when none is given): the logic layer's folders, the downloads
// ("Documents/.config/RWDownload/"), the download engine in "engine/" with
// its settings store "engine/dxe.cfg" (written on first use: no fixed
// listening ports; an existing one is kept) and the video-on-demand cache
// in "vod_cache/". Tasks (types 4 and 10, by task id) play from a DIRECTORY
// whose engine holds them finished; downloaded episodes (type 1) once the
// local-files module of an earlier run holds them. On a fresh DIRECTORY that
// module empties "RWDownload/": files for it do not go there beforehand.
//
// HOST:PORT (host name or address with an optional port, no scheme) is the
// service's API, data and picture host and the ad-list host; without it the
// ad-list host is the settings store's "ui.service.ad_list" and the other
// hosts are empty, so lists that need the service (type 0's detail) fail.
//
// The play ends at the end of the file (the adapter's close), or after N
// seconds of play (counted once the position moved) with a forced close.
// Each message prints as "NAME ARGUMENT" ("rspLoadResult: 0"); the position
// as "position S s".
//
// With --screen the array plays through the player facade and the real
// player screen, presented full screen on a landscape phone screen (480 x
// 320): in an SDL window when DISPLAY is set, else headless, where a
// first-launch guide is tapped away. It prints "loaded" each time the
// screen has loaded a movie, followed by "episode E previous P next N" (the
// episode index, and 1 or 0 for whether the screen's previous and next
// episode buttons are enabled); with --next the next episode button is
// pressed once after the first load (the seconds then count from the next
// episode's load). At the end it prints "pictures N", the
// pictures the screen's video view took, and with --snapshot FILE writes the
// screen as a PNG (the window's read-back in a window, else the headless
// render): as the seconds end, or at the end of the play. The play ends as
// above. With --report DIR the window writes its reports there (the view
// dump, its read-back and the headless render, "ready" after its first
// drawing; see host/ui's SdlWindow).
//
// Exit code 0 once the play ended after a load result 0; 1 with one line of
// its own on stderr (beside the engine's diagnostics) when the set-up or the
// load fails, the load times out or the position does not move within 60 s
// of it; 2 with one line for wrong arguments or a play type that does not
// play.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "PlayerComponent/Controller/VistelPlayerController.h"
#include "PlayerComponent/Controller/VistelPlayerViewController.h"
#include "PlayerControl/CPlayerControl.h"
#include "PlayerControl/MediaPlayer.h"
#include "PlayerControl/PlayerAdapter.h"
#include "PlayerControl/PlayerMovieInfo.h"
#include "PlayerControl/VideoRenderTarget.h"
#include "PlayerControl/VistelPlayerPlugin.h"
#include "QN/QNFramework.h"
#include "QN/QNServiceHosts.h"
#include "host/foundation/data_root.h"
#include "host/foundation/http_client.h"
#include "host/foundation/run_loop.h"
#include "host/device_info.h"
#include "host/foundation/defaults.h"
#include "host/foundation/resources.h"
#include "host/player_env.h"
#include "host/ui/application.h"
#include "host/ui/renderer.h"
#include "host/ui/screen.h"
#include "host/ui/sdl_window.h"
#include "host/ui/view_controller.h"
#include "Render/VistelVideoView.h"
#include "iVistelLogic/Ads/CAds.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"
#include "iVistelLogic/DataProxy/HttpRequestContext.h"
#include "iVistelLogic/Detail/CDetail.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Local/CLocal.h"
#include "iVistelLogic/Local/LocalTaskInfo.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/Report/CReport.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "manager/dxe_interface.h"
#include "source/ezv_net_reader.h"

namespace {

using V = fnd::Value;

class Screen : public fnd::Subclass<Screen> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Screen>("Screen", [](auto& ops) {
            for (const char* name : player_adapter_screen_messages())
                ops.def(name, [name](Screen& s, const V& v) {
                    std::printf("%s %s\n", name, v.description().c_str());
                    std::fflush(stdout);
                    s.last = name;
                    if (s.last == "rspLoadResult:") s.load_result = v.int_value();
                    if (s.last == "rspCloseResult:" || s.last == "rspEOFResult:") s.ended = true;
                    if (s.last == "rspCloseResult:") s.closed = true, s.close_result = v.int_value();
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
    bool closed = false;
    int close_result = 0;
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

// Turns the loop (none: sleeps) until done holds or the seconds passed;
// whether it holds.
bool wait_for(fnd::RunLoop* loop, double seconds, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (loop == nullptr || loop->run_once() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

const ModuleCenterEntry kModules[] = {
    {MODULE_LOCAL, MakeModuleFactory<CLocal>, nullptr},   {MODULE_HISTORY, MakeModuleFactory<CHistory>, nullptr},
    {MODULE_DETAIL, MakeModuleFactory<CDetail>, nullptr}, {MODULE_ADS, MakeModuleFactory<CAds>, nullptr},
    {MODULE_REPORT, MakeModuleFactory<CReport>, nullptr},
};
const ModuleCenterTable kModuleTable = {kModules, sizeof kModules / sizeof kModules[0], nullptr};

// The app beneath the screen, made in open() and taken down in reverse by
// the destructor (whatever open() reached).
class AppHome {
public:
    AppHome() = default;
    AppHome(const AppHome&) = delete;
    AppHome& operator=(const AppHome&) = delete;
    ~AppHome() { close(); }

    // The set-up in DIRECTORY; false with the reason.
    bool open(const std::string& dir, const std::string& service, std::string* why) {
        host::PlayerEnv env = host::player_env();
        std::snprintf(env.home_dir, sizeof(env.home_dir), "%s/", dir.c_str());
        std::snprintf(env.app_container_dir, sizeof(env.app_container_dir), "%s/", dir.c_str());
        std::snprintf(env.config_dir, sizeof(env.config_dir), "%s/Documents/.config/", dir.c_str());
        host::set_player_env(&env);
        if (!fnd::DataRoot::set_current(dir)) return no(why, "the data root " + dir + " cannot be used");
        if (CQNLogicKits::initLogicKits() != 0) return no(why, "the logic layer's directories cannot be made");
        kits_ = true;
        const std::string config = CQNLogicKits::getConfigDir();
        std::error_code error;
        for (const std::string& folder : {dir + "/Library/Caches/tmp/", std::string(CQNLogicKits::getCacheDir()),
                                          config + "RWWifi/", config + LOCAL_DOWNLOAD_DIR, dir + "/engine",
                                          dir + "/vod_cache/"})
            if (!std::filesystem::create_directories(folder, error) && error) return no(why, "no folder " + folder);

        const std::string engine = dir + "/engine", settings = engine + "/dxe.cfg", cache = dir + "/vod_cache/";
        if (!std::filesystem::exists(settings)) {
            std::ofstream out(settings);
            out << "ptl_setting.tcp_port=0\nptl_setting.udp_port=0\nui.failed_auto_restart=0\n"
                   "ui.local.is_update_to_2.1=1\nsystem.download_path="
                << config << LOCAL_DOWNLOAD_DIR << "\n";
            if (!out.flush()) return no(why, "the settings store " + settings + " cannot be written");
        }
        if (const int rc = dxe_init(engine.c_str(), static_cast<uint32_t>(engine.size())); rc != 0)
            return no(why, "the download engine does not start in " + engine + " (error " + std::to_string(rc) + ")");
        engine_ = true;
        dxe_set_iap_id(static_cast<uint32_t>(-1));
        if (!wait_for(nullptr, 30, [] {
                uint32_t count = 0;
                return dxe_get_task_id_by_state(DXE_STATE_WAITING, nullptr, &count) != DXE_ERR_LOADING;
            }))
            return no(why, "the download engine did not load its tasks within 30 s");
        if (dxe_set_vod_cache_path(cache.c_str(), static_cast<uint32_t>(cache.size())) != 0)
            return no(why, "the video-on-demand cache " + cache + " cannot be used");
        if (!wait_for(nullptr, 30, [] { return dxe_get_network_status() == DXE_NET_CONNECTED; }))
            return no(why, "the download engine found no network within 30 s");
        if (ezv_net_init(engine.c_str()) == 0) return no(why, "the network reader does not start");
        if (!service.empty()) {
            dxe_settings_set_str(ADS_AD_LIST_HOST_KEY, service.c_str());
            QNServiceHosts hosts;
            hosts.api_host = hosts.data_host = hosts.picture_host = hosts.movie_picture_host = service;
            QNSetServiceHosts(hosts);
        }

        fnd::RunLoop::set_main(&loop);
        fnd::HttpClientOptions http;
        http.loop = &loop;
        http.cache_dir = dir + "/http";
        http.max_running = 8;
        client_ = std::make_unique<fnd::HttpClient>(http);
        CDataProxy::GetRequestContext()->setClient(client_.get());
        ReportManager::useHttpClient(client_.get());
        QNFramework::getObj().setProtoCenter(centre_);
        CModuleCenter::CreateInstance(kModuleTable);
        modules_ = true;
        for (int id : {MODULE_LOCAL, MODULE_HISTORY, MODULE_DETAIL, MODULE_ADS, MODULE_REPORT})
            if (!qn_loadLogicModule(id)) return no(why, "logic module " + std::to_string(id) + " does not load");
        plugin = std::make_shared<VistelPlayerPlugin>();
        plugin->fillFrom(centre_);
        return true;
    }

    void close() {
        if (modules_) {
            CModuleCenter::DestroyInstance();
            qn_releaseGlobalClassObject(ReportManager::class_info());
            modules_ = false;
        }
        if (client_) {
            ReportManager::useHttpClient(nullptr);
            QNFramework::getObj().setProtoCenter(nullptr);
            CDataProxy::GetRequestContext()->setClient(nullptr);
            client_.reset();
            while (loop.run_once() > 0) {
            }
            fnd::RunLoop::set_main(nullptr);
        }
        QNSetServiceHosts({});
        if (engine_) dxe_uninit();
        engine_ = false;
        if (kits_) CQNLogicKits::uninitLogicKits();
        kits_ = false;
    }

    fnd::RunLoop loop;
    std::shared_ptr<VistelPlayerPlugin> plugin;

private:
    static bool no(std::string* why, const std::string& reason) {
        *why = reason;
        return false;
    }
    bool kits_ = false, engine_ = false, modules_ = false;
    std::unique_ptr<fnd::HttpClient> client_;
    std::shared_ptr<ZVProtoCenter> centre_ = std::make_shared<ZVProtoCenter>();
};

// The screen's part: the adapter opened, the array loaded and played until
// its end or for the seconds, the adapter left as the screen leaves it.
int play(AppHome& home, const V& items, double seconds) {
    fnd::RunLoop& loop = home.loop;
    auto view = std::make_shared<HeadlessVideoView>();
    auto screen = std::make_shared<Screen>();
    auto adapter = std::make_shared<PlayerAdapter>();
    connectToPlayerAdapter(screen, adapter);
    auto call = [&](const char* name, const V& param = V()) {
        return playerAdapterCallFunc(screen.get(), name, param, adapter);
    };
    call("InitPlayer:");
    call("setVideoRenderHandle:", V(std::make_shared<VideoRenderHandle>(view)));
    call("loadPlugin:", V(home.plugin));
    call("reqPlayerLoad:", items);

    // The seconds of play count from the first move of the position (a
    // buffering start is not play); a position that never moves ends it.
    using Clock = std::chrono::steady_clock;
    const auto after = [](double s) {
        return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    const auto load_deadline = after(60);
    Clock::time_point move_deadline = Clock::time_point::max(), play_end = Clock::time_point::max();
    bool moved = false, closing = false, stalled = false;
    const fnd::TimerId tick = loop.schedule_timer(1.0, true, [&](fnd::TimerId) {
        if (screen->load_result == 0 && !screen->ended && !closing)
            std::printf("position %lld s\n", static_cast<long long>(call("getPlayerCurrentTime:").int64_value()));
        std::fflush(stdout);
    });
    const fnd::TimerId poll = loop.schedule_timer(0.01, true, [](fnd::TimerId) {});
    loop.run_until([&] {
        if (screen->ended) return true;
        if (screen->load_result == -1000) return Clock::now() > load_deadline;
        if (screen->load_result != 0) return true;
        if (closing) return Clock::now() > play_end;
        if (!moved) {
            if (move_deadline == Clock::time_point::max()) move_deadline = after(60);
            moved = call("getPlayerCurrentTime:").int64_value() > 0;
            if (moved && seconds > 0) play_end = after(seconds);
            if (!moved && Clock::now() > move_deadline) return stalled = true;
        }
        if (Clock::now() > play_end) {
            closing = true;
            play_end = after(10);  // for the close result
            call("setPlayerClose:", V("forceClose"));
        }
        return false;
    });
    loop.invalidate(tick);
    int code = 0;
    if (screen->load_result == -1000 && screen->closed)
        code = fail(1, "the play closed with " + std::to_string(screen->close_result) + " before a load result");
    else if (screen->load_result == -1000)
        code = fail(1, "no load result within 60 s");
    else if (screen->load_result != 0)
        code = fail(1, "the load failed with " + std::to_string(screen->load_result));
    else if (stalled)
        code = fail(1, "the position did not move within 60 s of the load");
    else if (!screen->ended)
        code = fail(1, "no close result within 10 s of the forced close");
    // The screen's leaving: a forced close of what is still open and its
    // result (the play record is stored there), then away.
    if (adapter->playerControl()->GetCurrentEzvObject() != -1 && !screen->closed) {
        call("setPlayerClose:", V("forceClose"));
        wait_for(&loop, 10, [&] { return screen->closed; });
    }
    loop.invalidate(poll);
    disconnectFromPlayerAdapter(adapter);
    call("UnInitPlayer:");
    adapter.reset();
    while (loop.run_once() > 0) {
    }
    return code;
}

// The app's player layer as the facade sees it: it keeps the end.
class PlayerHost : public fnd::Subclass<PlayerHost> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<PlayerHost>("PlayerHost", [](auto& ops) {
            ops.def("playerVideoEnd:", [](PlayerHost& h, const V& v) {
                std::printf("playerVideoEnd: %s\n", v.description().c_str());
                h.ended = true;
            });
            ops.def("closePlayerAndDetailView:", [](PlayerHost& h, const V&) {
                std::printf("closePlayerAndDetailView:\n");
                h.ended = true;
            });
        });
        return cls;
    }
    bool ended = false;
};

// The screen's part with the real screen: the facade made for the array and
// its screen presented over a root screen in a landscape phone window.
// The screen's episode and its episode buttons, as printed after a load.
void print_episodes(VistelPlayerViewController& screen) {
    const _PlayerMovieInfo* info = screen.playerAdapter()->playerControl()->GetMovieInfo();
    auto enabled = [](const std::shared_ptr<ui::Button>& b) { return b && b->isEnabled() ? 1 : 0; };
    std::printf("episode %u previous %d next %d\n", info ? info->episodeIndex : 0u, enabled(screen.previousEpisodeButton),
                enabled(screen.nextEpisodeButton));
}

int play_on_screen(AppHome& home, const V& items, double seconds, const std::string& snapshot,
                   const std::string& report, bool step_next) {
    fnd::RunLoop& loop = home.loop;
    fnd::ResourceBundle::set_main(PLAYER_PLAY_RESOURCES);
    host::DeviceInfo device = host::read_host_device_info();
    std::strcpy(device.model, "iPhone");
    device.frame_width = 480;
    device.frame_height = 300;  // under the status bar
    device.screen_scale = 2;
    host::set_device_info(&device);
    ui::Screen::refreshMain();
    auto window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    auto root = std::make_shared<ui::ViewController>();
    ui::setRootViewController(*window, root);
    window->makeKeyAndVisible();
    std::unique_ptr<ui::SdlWindow> shown;
    if (const char* display = std::getenv("DISPLAY"); display && *display) {
        ui::SdlWindow::Options options;
        options.title = "player_play";
        options.report_dir = report;
        std::string why;
        shown = ui::SdlWindow::open(window, options, &why);
        if (!shown) return fail(1, "no window: " + why);
    }

    auto host = std::make_shared<PlayerHost>();
    auto facade = std::make_shared<VistelPlayerController>();
    facade->setDelegate(host);
    facade->initWithParams(items);
    facade->loadPlugin(V(home.plugin));
    std::shared_ptr<VistelPlayerViewController> screen = facade->viewController();
    if (!screen) return fail(1, "no player screen");
    root->presentViewController(screen, false);
    if (!shown && screen->guideButton()) screen->onGuideBtnClick();

    using Clock = std::chrono::steady_clock;
    auto load_deadline = Clock::now() + std::chrono::seconds(60);
    Clock::time_point play_end = Clock::time_point::max();
    bool closing = false;
    int loads = 0;
    // The screen as shown: the window's read-back, or the headless render.
    std::shared_ptr<ui::Bitmap> last;
    auto take = [&] { return shown ? shown->present(true) : ui::Renderer::renderWindow(*window, 1); };
    const fnd::TimerId poll = loop.schedule_timer(0.01, true, [](fnd::TimerId) {});
    loop.run_until([&] {
        if (host->ended) return true;
        if (screen->loadCount() > loads) {
            loads = screen->loadCount();
            std::printf("loaded\n");
            print_episodes(*screen);
            std::fflush(stdout);
            if (step_next && loads == 1 && screen->nextEpisodeButton && screen->nextEpisodeButton->isEnabled()) {
                // As a tap on it sends it; the play goes on once that episode has loaded.
                screen->nextEpisodeButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
                load_deadline = Clock::now() + std::chrono::seconds(60);
            } else if (play_end == Clock::time_point::max()) {
                play_end = seconds > 0 ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                            std::chrono::duration<double>(seconds))
                                       : Clock::time_point::max() - Clock::duration(1);
            }
        }
        if (play_end == Clock::time_point::max()) {
            if (screen->isOpenMovieFailedAlertViewShow()) return true;
            if (!screen->guideButton() && Clock::now() > load_deadline) return true;
            return false;
        }
        if (!closing && Clock::now() > play_end) {
            closing = true;
            if (!snapshot.empty()) last = take();
            screen->doClose();
        }
        return false;
    });
    const bool failed = screen->isOpenMovieFailedAlertViewShow();
    const bool loaded = screen->isLoadFileSuccess() || host->ended;
    const uint64_t pictures = screen->vistelVideoView ? screen->vistelVideoView->glLayer()->shownFrames() : 0;
    std::printf("pictures %llu\n", static_cast<unsigned long long>(pictures));
    std::fflush(stdout);
    int code = 0;
    if (!snapshot.empty()) {
        if (!last) last = take();
        if (!last || !ui::writePng(*last, snapshot)) code = fail(1, "cannot write the snapshot " + snapshot);
    }
    if (failed) code = fail(1, "the load failed");
    else if (!loaded) code = fail(1, "no load result within 60 s");
    if (!host->ended && screen->playerAdapter()->playerControl()->GetCurrentEzvObject() != -1) {
        screen->doClose();
        wait_for(&loop, 10, [&] { return host->ended; });
    }
    loop.invalidate(poll);
    root->dismissViewControllerAnimated(false);
    screen.reset();
    facade.reset();
    shown.reset();
    while (loop.run_once() > 0) {
    }
    host::set_device_info(nullptr);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir, service, snapshot, report;
    double seconds = 0;
    bool on_screen = false, step_next = false;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        if (std::strcmp(argv[i], "--screen") == 0 || std::strcmp(argv[i], "--next") == 0) {  // no value
            if (std::strcmp(argv[i], "--screen") == 0)
                on_screen = true;
            else
                step_next = true;
            --i;
            continue;
        }
        if (i + 1 >= argc) return fail(2, std::string(argv[i]) + " needs a value");
        if (std::strcmp(argv[i], "--dir") == 0) {
            dir = argv[i + 1];
        } else if (std::strcmp(argv[i], "--seconds") == 0) {
            char* end = nullptr;
            seconds = std::strtod(argv[i + 1], &end);
            if (*end != '\0' || !(seconds > 0)) return fail(2, "--seconds takes a number above 0");
        } else if (std::strcmp(argv[i], "--snapshot") == 0) {
            snapshot = argv[i + 1];
        } else if (std::strcmp(argv[i], "--report") == 0) {
            report = argv[i + 1];
        } else if (std::strcmp(argv[i], "--service") == 0) {
            service = argv[i + 1];
            if (service.empty() || service.find_first_of("/ ") != std::string::npos || service[0] == ':')
                return fail(2, "--service takes HOST:PORT");
        } else {
            return fail(2, std::string("unknown option ") + argv[i]);
        }
    }
    long type = 0;
    if (i >= argc)
        return fail(2, "usage: player_play [--dir DIRECTORY] [--seconds N] [--service HOST:PORT] [--screen] "
                       "[--snapshot FILE] [--report DIR] [--next] TYPE ITEM...");
    if (!snapshot.empty() && !on_screen) return fail(2, "--snapshot needs --screen");
    if (!report.empty() && !on_screen) return fail(2, "--report needs --screen");
    if (step_next && !on_screen) return fail(2, "--next needs --screen");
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
    int code = 0;
    {
        AppHome home;
        std::string why;
        if (!home.open(dir, service, &why))
            code = fail(1, why);
        else if (on_screen)
            code = play_on_screen(home, V::array(std::move(items)), seconds, snapshot, report, step_next);
        else
            code = play(home, V::array(std::move(items)), seconds);
        player_engine_shutdown();  // every instance closed and its thread ended while the home lives
    }
    if (made) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    return code;
}
