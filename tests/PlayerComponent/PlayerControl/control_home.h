// A temporary app home for the player control over the real modules: the
// data root with the logic layer's directories, the download engine on its
// own settings store, a loopback nginx serving clips of one colour each (a
// folder behind basic authentication and one that wants a cookie), the
// sample service answering the detail module's episode lists, the HTTP
// client on a main loop, the protocol centre and the detail, ads, history
// and local-files modules, whose handles reach the controller through the
// player plug-in; the logic layer's part is a LogicHome (support/logic_home.h). An adapter stand-in records what the controller posts,
// plays a source once it opened and continues a switch on its close result.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PlayerControl/CPlayerControl.h"
#include "PlayerControl/VistelPlayerPlugin.h"
#include "QN/QNFramework.h"
#include "QN/QNServiceHosts.h"
#include "host/device_info.h"
#include "host/foundation/data_root.h"
#include "host/foundation/http_client.h"
#include "host/foundation/run_loop.h"
#include "iVistelLogic/Ads/CAds.h"
#include "iVistelLogic/Detail/CDetail.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/DataProxy/HttpRequestContext.h"
#include "iVistelLogic/Local/CLocal.h"
#include "iVistelLogic/Local/LocalTaskInfo.h"
#include "iVistelLogic/Report/CReport.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "manager/dxe_interface.h"
#include "manager/em_engine.h"
#include "player_control_harness.h"
#include "source/ezv_net_reader.h"
#include "support/kernel_loop.h"
#include "support/logic_home.h"
#include "support/sample_service.h"
#include "support/test_servers.h"
#include "held_server.h"

namespace control_test {

// The clip colours and their BT.601 studio-range samples.
struct Colour {
    const char* name;
    int r, g, b;
};
inline const std::vector<Colour>& colours() {
    static const std::vector<Colour> list = {
        {"red", 255, 0, 0},       {"lime", 0, 255, 0},      {"blue", 0, 0, 255},  {"yellow", 255, 255, 0},
        {"cyan", 0, 255, 255},    {"magenta", 255, 0, 255}, {"white", 255, 255, 255}, {"gray", 128, 128, 128},
        {"black", 0, 0, 0},       {"orange", 255, 128, 0}};
    return list;
}

// The colour nearest to a 0xYYUUVV sample; "" for none (no picture yet).
inline std::string colour_of(uint32_t yuv) {
    if (yuv == 0) return "";
    const int y = static_cast<int>(yuv >> 16 & 0xff), u = static_cast<int>(yuv >> 8 & 0xff),
              v = static_cast<int>(yuv & 0xff);
    std::string best;
    int bestDistance = 1 << 30;
    for (const Colour& c : colours()) {
        const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
        const int cy = static_cast<int>(16 + 65.481 * r + 128.553 * g + 24.966 * b);
        const int cu = static_cast<int>(128 - 37.797 * r - 74.203 * g + 112.0 * b);
        const int cv = static_cast<int>(128 + 112.0 * r - 93.786 * g - 18.214 * b);
        const int d = std::abs(cy - y) + std::abs(cu - u) + std::abs(cv - v);
        if (d < bestDistance) bestDistance = d, best = c.name;
    }
    return bestDistance < 60 ? best : "?";
}

// Clips of 64x48 at 10 pictures a second with a keyframe a second, one per
// colour: "<colour>" of 40 s and "short_<colour>" of 4 s (the ads), made
// once per process.
inline std::string clip(const std::string& name) {
    static const std::string dir = [] {
        const std::string out = harness::temp_dir() + "/clips";
        std::filesystem::create_directories(out);
        for (const Colour& c : colours()) {
            char rgb[16];
            std::snprintf(rgb, sizeof rgb, "0x%02x%02x%02x", c.r, c.g, c.b);
            for (const auto& [prefix, seconds] : {std::pair<std::string, int>{"", 40}, {"short_", 4}}) {
                const std::string command =
                    std::string("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=") + rgb +
                    ":size=64x48:rate=10:duration=" + std::to_string(seconds) +
                    " -c:v mpeg4 -g 10 -pix_fmt yuv420p '" + out + "/" + prefix + c.name + ".mkv'";
                if (std::system(command.c_str()) != 0) return std::string();
            }
        }
        return out;
    }();
    return dir.empty() ? "" : dir + "/" + name + ".mkv";
}

// One part of an episode: display level -> path on nginx.
using Part = std::map<int, std::string>;
struct Episode {
    std::vector<Part> parts;
    double trailer = 0;
};

// The detail module's episode list of a movie, numbered from 0.
inline std::string list_json(int movie, const std::vector<Episode>& episodes, const std::string& base) {
    std::string json = "{\"id\": " + std::to_string(movie) +
                       ", \"type\": 1, \"title\": \"影片" + std::to_string(movie) +
                       "\", \"displayType2\": 0, \"can_be_downloaded\": 1, \"episodes\": [";
    for (size_t e = 0; e < episodes.size(); ++e) {
        if (e) json += ", ";
        json += "{\"index\": " + std::to_string(e) + ", \"title\": \"第" + std::to_string(e) +
                "集\", \"label\": \"\", \"vid\": " + std::to_string(movie * 100 + static_cast<int>(e)) +
                ", \"trailertime\": \"" + std::to_string(episodes[e].trailer) + "\", \"parts\": [";
        for (size_t p = 0; p < episodes[e].parts.size(); ++p) {
            if (p) json += ", ";
            json += "{\"index\": " + std::to_string(p) + ", \"id\": " +
                    std::to_string(movie * 1000 + static_cast<int>(e * 10 + p)) + ", \"urls\": [";
            bool first = true;
            for (const auto& [level, path] : episodes[e].parts[p]) {
                if (!first) json += ", ";
                first = false;
                json += "{\"profile\": " + std::to_string(level) + ", \"url\": \"" + base + path + "\"}";
            }
            json += "]}";
        }
        json += "]}";
    }
    return json + "]}";
}

// The adapter's part in these tests: it records every post, plays a source
// whose open result is 0 (after the position adjustment), closes an ad at its
// end and, on a close result, goes on with the next ad or the movie after an
// ad, or continues a pending switch; an ad whose load timed out it closes
// without the ad's end report. With write_records it keeps the movie
// record at the open result and writes the play record on the close result.
// Its reactions run on the main loop, as the adapter's would.
class AdapterOwner : public harness::RecordingOwner {
public:
    int post(const char* name, const PostedResult& result) override {
        const int posted = RecordingOwner::post(name, result);
        const std::string n = name;
        if ((n == "rspLoadResult:" || n == "rspCloseResult:" || n == "rspEOFResult:") && loop != nullptr)
            loop->post([this, n, result] { react(n, result); });
        return posted;
    }
    int call(const char* name, const PostedResult& result) override {
        const int called = RecordingOwner::post(name, result);
        const std::string n = name;
        if (n == "rspLoadResult:" || n == "loadMovieTimeoutProc:") react(n, result);  // already on the main loop
        return called;
    }
    // With a timer loop (a virtual clock in the test) the controller's timers
    // run there; without one they are only recorded.
    void set_timer(unsigned int id, unsigned int milliseconds, bool repeats, TimerFunc callback,
                   void* user) override {
        RecordingOwner::set_timer(id, milliseconds, repeats, callback, user);
        if (timer_loop == nullptr) return;
        drop_timer(id);
        timers[id] = timer_loop->schedule_timer(milliseconds / 1000.0, repeats,
                                                [callback, user, id](fnd::TimerId) { callback(id, user); });
    }
    void kill_timer(unsigned int id) override {
        RecordingOwner::kill_timer(id);
        drop_timer(id);
    }
    void drop_timer(unsigned int id) {
        auto it = timers.find(id);
        if (it == timers.end()) return;
        if (timer_loop != nullptr) timer_loop->invalidate(it->second);
        timers.erase(it);
    }
    void react(const std::string& name, const PostedResult& result) {
        if (control == nullptr) return;
        const bool ad = control->GetPlayPhase() == CPlayerControl::PHASE_AD;
        if (name == "rspLoadResult:" && result.value == 0 && control->IsCurrentEngine(result.engineId)) {
            control->AdjustPositionAfterLoad();
            if (write_records && !ad) control->BackUpMovieInfo();
            if (play_on_load) control->Play();
        } else if (name == "rspEOFResult:" && ad) {
            control->Close(false);
        } else if (name == "rspCloseResult:") {
            if (ad) {
                control->PlayNextAdOrMovie();
                return;
            }
            if (write_records && result.value == 0) {
                int64_t position = 0, total = 0;
                control->GetPlayPosition(&position, &total);
                const bool finished = position == total && total != 0;
                control->BackUpPlayerStatus(finished ? 0 : position, finished, total);
                if (control->GetBackupPlayType() == PLAY_TYPE_VOD) control->UpdateFavorite(finished ? 0 : position, finished);
            }
            if (control->IsSwitchPending()) control->ContinueAfterClose();
        } else if (name == "loadMovieTimeoutProc:" && ad && control->IsCurrentEngine(result.engineId)) {
            control->Close(true);  // an ad that never opened: no end report
        }
    }
    fnd::RunLoop* loop = nullptr;
    CPlayerControl* control = nullptr;
    bool play_on_load = true;
    bool write_records = false;
    fnd::RunLoop* timer_loop = nullptr;
    std::map<unsigned int, fnd::TimerId> timers;
};

inline const ModuleCenterEntry kModules[] = {
    {MODULE_LOCAL, MakeModuleFactory<CLocal>, nullptr},
    {MODULE_HISTORY, MakeModuleFactory<CHistory>, nullptr},
    {MODULE_DETAIL, MakeModuleFactory<CDetail>, nullptr},
    {MODULE_ADS, MakeModuleFactory<CAds>, nullptr},
    {MODULE_REPORT, MakeModuleFactory<CReport>, nullptr},
};
inline const ModuleCenterTable kTable = {kModules, sizeof kModules / sizeof kModules[0], nullptr};

class ControlHome : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("ALSOFT_DRIVERS", "null", 1);
        harness::use_temp_player_env();
        // The engine's one-time set-up takes the process's folders.
        CPlayerControl once;
        once.Init(nullptr);
        once.UnInit();
    }

    void SetUp() override {
        if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
        ASSERT_FALSE(clip("red").empty());
        // Undone last first: the controller and modules before the client,
        // the engine, the kits and the servers; the home's files stay.
        root = test_support::make_temp_dir("player-control");
        ASSERT_TRUE(home.UseRoot(root));
        home.AtStop([] { host::set_device_info(nullptr); });
        home.AtStop([this] { nginx.stop(); });
        home.AtStop([this] { service.stop(); });
        ASSERT_TRUE(home.InitKits());
        std::filesystem::create_directories(root + "/Library/Caches/tmp/");
        std::filesystem::create_directories(CQNLogicKits::getCacheDir());
        const std::string config = CQNLogicKits::getConfigDir();
        std::filesystem::create_directories(config + "RWWifi/");
        std::filesystem::create_directories(config + LOCAL_DOWNLOAD_DIR);
        ASSERT_TRUE(service.start()) << service.error();

        www = root + "/www";
        for (const char* folder : {"c", "share", "farcel"}) std::filesystem::create_directories(www + "/" + folder);
        for (const Colour& c : colours()) {
            for (const char* folder : {"c", "share", "farcel"})
                std::filesystem::copy_file(clip(c.name), www + "/" + folder + "/" + c.name + ".mkv");
            const std::string shortName = std::string("short_") + c.name;
            std::filesystem::copy_file(clip(shortName), www + "/c/" + shortName + ".mkv");
        }
        test_support::NginxOptions options;
        ASSERT_TRUE(harness::protected_origin(root, www, &options));
        ASSERT_TRUE(nginx.start(options)) << nginx.error();

        ASSERT_TRUE(home.StartEngine({"ptl_setting.tcp_port=0", "ptl_setting.udp_port=0", "system.tick_interval_ms=20",
                                      "ui.failed_auto_restart=0", "ui.local.is_update_to_2.1=1",
                                      "system.download_path=" + config + LOCAL_DOWNLOAD_DIR}));
        const std::string engine = root + "/engine";
        ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0);
        ASSERT_TRUE(test_support::wait_until([] {
            uint32_t count = 0;
            return dxe_get_task_id_by_state(DXE_STATE_WAITING, nullptr, &count) != DXE_ERR_LOADING;
        }));
        const std::string cache = root + "/vod_cache/";
        std::filesystem::create_directories(cache);
        ASSERT_EQ(dxe_set_vod_cache_path(cache.c_str(), static_cast<uint32_t>(cache.size())), 0);
        ASSERT_TRUE(test_support::wait_until([] { return dxe_get_network_status() == DXE_NET_CONNECTED; }));
        ezv_net_init(engine.c_str());
        ASSERT_EQ(dxe_settings_set_str(ADS_AD_LIST_HOST_KEY, ("localhost:" + std::to_string(service.port())).c_str()),
                  0);
        QNServiceHosts hosts;
        hosts.api_host = hosts.data_host = hosts.picture_host = hosts.movie_picture_host =
            "127.0.0.1:" + std::to_string(service.port());
        QNSetServiceHosts(hosts);
        home.AtStop([] { QNSetServiceHosts({}); });

        home.StartClient(loop, 8, true);
        home.InstallCentre();
        home.AtStop([] {
            qn_releaseGlobalClassObject(ReportManager::class_info());
            ReportManager::useHttpClient(nullptr);
        });
        home.CreateModules(kTable);
        ReportManager::useHttpClient(home.client.get());
        for (int id : {MODULE_LOCAL, MODULE_HISTORY, MODULE_DETAIL, MODULE_ADS, MODULE_REPORT})
            ASSERT_TRUE(qn_loadLogicModule(id));
        plugin.fillFrom(centre);
        ASSERT_NE(plugin.detailHandle, nullptr);
        ASSERT_NE(plugin.adsHandle, nullptr);
        ASSERT_NE(plugin.historyHandle, nullptr);
        ASSERT_NE(plugin.localHandle, nullptr);
        ASSERT_NE(plugin.reportHandle, nullptr);
        owner.loop = &loop;
    }

    void TearDown() override {
        ShutDown();
        if (!root.empty()) test_support::remove_tree(root);
    }

    // Everything the set-up started ends; the home's files stay (a tool run
    // on them afterwards sees what the app left). Once.
    void ShutDown() {
        if (shut_down) return;
        shut_down = true;
        EndControl();
        home.StopHome();
    }

    // A new controller on the modules (the last one ended first).
    void NewControl() {
        EndControl();
        control = std::make_unique<CPlayerControl>();
        ASSERT_EQ(control->Init(&owner), 0);
        control->SetVideoRenderObject(&view);
        control->SetDetailHost(plugin.detailHandle);
        control->SetAdsHost(plugin.adsHandle);
        control->SetHistoryHost(plugin.historyHandle);
        control->SetLocalHost(plugin.localHandle);
        control->SetReportHost(plugin.reportHandle);
        owner.control = control.get();
    }
    void EndControl() {
        if (!control) return;
        CloseAndWait();
        owner.control = nullptr;
        control->UnInit();
        control.reset();
    }

    // Turns the main loop until done holds or seconds passed; whether it holds.
    bool Pump(const std::function<bool()>& done, double seconds = 30) { return harness::pump(loop, done, seconds); }
    // The nth post of name (from 1), pumping; engine id -2 when it never came.
    PostedResult WaitPost(const std::string& name, int nth) {
        Pump([&] { return owner.count(name) >= nth; });
        return owner.wait(name, nth, 0);
    }
    // The engine closed (nothing when it is closed already).
    void CloseAndWait() {
        if (!control || control->IsMediaPlayerClosed() || control->GetCurrentEzvObject() == -1) return;
        const int closes = owner.count("rspCloseResult:");
        control->Close(false);
        WaitPost("rspCloseResult:", closes + 1);
        Pump([] { return false; }, 0.05);  // the adapter's reaction to it
    }
    // Loads the request, waits for its open result and for a picture; the
    // colour shown ("" when no picture came). *result gets the open result.
    std::string LoadAndShow(const PlayerLoadRequest& request, int* result = nullptr) {
        const int loads = owner.count("rspLoadResult:");
        EXPECT_EQ(control->Load(&request), 0);
        const PostedResult opened = WaitPost("rspLoadResult:", loads + 1);
        if (result != nullptr) *result = opened.value;
        if (opened.value != 0) return "";
        return Shown(view.frames());
    }
    // The colour of the pictures after the first frames pictures.
    std::string Shown(int frames) {
        Pump([&] { return view.frames() > frames + 2; }, 20);
        return colour_of(view.last_center_yuv());
    }

    std::string ServeList(int movie, const std::vector<Episode>& episodes) {
        const std::string path = "/player/" + std::to_string(movie) + ".json";
        const std::string file = service.state_dir() + "/list" + std::to_string(movie) + ".json";
        EXPECT_TRUE(test_support::write_file(file, list_json(movie, episodes, nginx.url(""))));
        test_support::SampleReply reply;
        reply.body_file = file;
        service.set_reply(path, reply);
        return service.url(path + "?v=1");  // list URLs of the service carry a query
    }

    static PlayerLoadRequest Request(int type) {
        PlayerLoadRequest request;
        std::memset(&request, 0, sizeof request);
        request.playType = type;
        return request;
    }
    static void Text(char (&field)[PLAYER_TEXT_SIZE], const std::string& text) {
        std::snprintf(field, PLAYER_TEXT_SIZE, "%s", text.c_str());
    }
    PlayerLoadRequest Online(int movie, int episode, const std::string& listUrl, int type = PLAY_TYPE_VOD) {
        PlayerLoadRequest request = Request(type);
        request.vod.movieId = static_cast<uint32_t>(movie);
        request.vod.episodeIndex = static_cast<uint32_t>(episode);
        Text(request.vod.episodeListUrl, listUrl);
        Text(request.vod.title, "影片");
        return request;
    }
    PlayerLoadRequest Link(int type, const std::string& url) {
        PlayerLoadRequest request = Request(type);
        Text(request.link.url, url);
        Text(request.link.title, "clip");
        return request;
    }

    CHistory* History() { return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CHistory>(MODULE_HISTORY); }
    CLocal* Local() { return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CLocal>(MODULE_LOCAL); }

    // Downloads an episode through the local-files module; its first task id.
    uint32_t DownloadEpisode(int movie, int episode, const std::vector<std::string>& paths, bool finish = true) {
        _LOCAL_VOD_TASK_PARAM request;
        request.movieId = movie;
        request.episodeIndex = episode;
        request.urlCount = static_cast<int>(paths.size());
        request.name = "影片";
        request.episodeTitle = "第" + std::to_string(episode) + "集";
        for (const std::string& path : paths) request.urls.push_back(nginx.url(path));
        EXPECT_EQ(Local()->AddLocalTask(5, &request), 0);
        std::string url;
        if (finish) {
            EXPECT_TRUE(test_support::wait_until([&] { return Local()->GetVodTaskState(movie, episode, url) == 3; }, 60));
        }
        int downloading = 0;
        std::unique_ptr<std::list<_VISTEL_LOCAL_DOWNLOAD_TASK_INFO>> list(Local()->GetVodLocalEpisodes(movie, &downloading));
        if (list) {
            for (const auto& e : *list)
                if (static_cast<int>(e.episodeIndex) == episode) return e.taskId;
        }
        return 0;
    }
    // A plain download of the path, run to its end; its task id.
    uint32_t DownloadTask(const std::string& path) {
        const std::string url = nginx.url(path);
        DXE_CREATE_TASK create{};
        create.url = url.c_str();
        create.url_len = static_cast<uint32_t>(url.size());
        uint32_t id = 0;
        EXPECT_EQ(dxe_create_task(&create, &id), 0);
        dxe_run_task(id);
        EXPECT_TRUE(test_support::wait_until([&] {
            DXE_TASK_INFO info;
            return dxe_get_task_info(id, &info) == 0 && info.state == DXE_STATE_FINISHED;
        }, 60));
        return id;
    }

    static void SetMachine(const char* machine) {
        host::DeviceInfo info = host::read_host_device_info();
        std::snprintf(info.machine, sizeof info.machine, "%s", machine);
        host::set_device_info(&info);
    }

    std::string root, www;
    bool shut_down = false;
    fnd::RunLoop loop;
    logic_test::LogicHome home;
    std::shared_ptr<ZVProtoCenter>& centre = home.centre;
    test_support::SampleService service;
    test_support::NginxServer nginx;
    VistelPlayerPlugin plugin;
    AdapterOwner owner;
    HeadlessVideoView view;
    std::unique_ptr<CPlayerControl> control;
};

}  // namespace control_test
