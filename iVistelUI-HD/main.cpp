// vod_client: the app. It sets the host up (data root, bundle, device
// facts, player environment, the service's hosts, the HTTP client on the
// main loop) and runs the application main with "AppDelegate": in an SDL
// window when a display is at hand, else (or with --walk) headless, walked
// by the app's screen script on the toolkit's driver, which writes a frame
// and a dump of every step into the --out folder.
//
//   vod_client [--dir DIRECTORY] [--service HOST:PORT] [--walk] [--out DIR]
//              [--script FILE] [--zoom 1|2] [--screen-height 480|568] [FILE|URL]
//
// DIRECTORY is the data root ("$HOME/.vod_client" when none is given). The
// download engine's settings store there is written on first use without
// fixed listening ports; an existing one is kept, but for the service keys.
//
// HOST:PORT (no scheme) is the service: every "ui.service.*" setting and
// every service host (the mobile web pages' too) take it, and it is stored
// for later runs. Without it and without a stored one the app starts the
// project's sample service on a free 127.0.0.1 port as its own, and stops
// it at exit. The clip played outside the service region is the setting
// "ui.region_notice_clip" (a full address) when the store holds one, else
// the service's own short clip.
//
// The embedded sample service answers the member commands as well (its
// account fixture); the walk also starts a computer sharing files on
// 127.0.0.2 (or the next address of its search range, the project's share
// host), the only address its share search finds, and its Wi-Fi transfer server listens on loopback.
//
// The screen is 320 points wide and 568 high unless --screen-height says 480.
// A walk prints the paths it wrote, then its timing lines' figures.
//
// FILE or URL is what the app is opened with (the launch options' URL; a
// file plays at once; a plain path goes as its percent-encoded file URL).
// Exit code 0 after the app ended (the walk: every line held); 1 with one
// line naming the reason when the set-up, the launch or a line of the walk
// fails; 2 for wrong arguments.
//
// One app runs on a data root (fnd::AppInstance). A start on a root in use
// hands its FILE or URL to the app running there, which opens it as a link
// handed over while it runs, on its main loop; without one it brings that
// app's window to the front. It then ends with 0, or with 1 and the reason
// when the hand-over failed. A --walk on a root in use is refused.
//
// In the window F2 writes the picture shown into the data root's tmp/ (the
// --out folder when one is given) and prints its path.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "PlayerComponent/Controller/VistelPlayerController.h"
#include "PlayerComponent/PlayerControl/MediaPlayer.h"
#include "QN/QNFramework.h"
#include "QN/QNServiceHosts.h"
#include "host/device_info.h"
#include "host/foundation/app_instance.h"
#include "host/foundation/app_life.h"
#include "host/foundation/file_url.h"
#include "host/foundation/data_root.h"
#include "host/foundation/defaults.h"
#include "host/foundation/http_client.h"
#include "host/foundation/resources.h"
#include "host/foundation/run_loop.h"
#include "host/player_env.h"
#include "host/ui/device.h"
#include "host/ui/driver.h"
#include "host/ui/screen.h"
#include "host/ui/screen_script.h"
#include "host/ui/sdl_window.h"
#include "http_service.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"
#include "iVistelLogic/DataProxy/HttpRequestContext.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "iVistelLogic/Local/CFolderStatus.h"
#include "iVistelLogic/Local/CTransferLocal.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI/Local/LocalEpisodeViewController.h"
#include "iVistelUI/Local/LocalMusicPlayerViewController.h"
#include "iVistelUI/Local/iPhoneLocalViewController.h"
#include "iVistelUI/History/iPhoneHistoryViewController.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/RemoteNotification.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI-HD/walk_checks.h"
#include "iVistelUI/Channel/iPhoneChannelViewController.h"
#include "iVistelUI/Detail/MovieDetailViewController.h"
#include "iVistelUI/Rcmmd/iPhoneRcmmdViewController.h"
#include "iVistelUI/UserCenter/3.1/iPhoneUserCenterViewController_3_1.h"
#include "manager/em_cloud.h"

namespace {

namespace fs = std::filesystem;

// The settings that name the service: with a scheme ("http://host:port") or without.
const char* const kServiceBases[] = {
    "ui.service.config",  "ui.service.version",       "ui.service.picture", "ui.service.region",
    "ui.service.stat",    "ui.service.ad",            "ui.service.ad_dispatch", "ui.service.comment",
    "ui.service.pad",     "ui.service.cloud_history", "ui.service.search",  "ui.service.suggest",
    "ui.service.feedback",
};
const char* const kServiceHosts[] = {"ui.service.ad_list", "ui.service.push"};
// A prefix the service's addresses never start with: links under it count as the former catalogue's.
const char* const kFormerCatalogueKey = "ui.service.phone_catalogue";
const char* const kFormerCataloguePath = "/former_phone_catalogue/";
// The Wi-Fi transfer server's interface and the share search's addresses.
const char* const kWifiInterfaceKey = "ui.wifi.interface";
const char* const kShareSearchRangeKey = "ui.share.search_range";
const char* const kWalkShareRange = "127.0.0.2-127.0.0.9";
// The walk's own share host listens on the first of 127.0.0.2-127.0.0.9 where its port is free.
constexpr int kWalkShareFirst = 2, kWalkShareLast = 9;
const char* const kWalkSharePort = "1562";
// "1" while the service keys name the app's own sample service, which a later run starts afresh.
const char* const kEmbeddedKey = "ui.service.embedded";

struct Options {
    std::string dir;
    std::string service;
    bool walk = false;
    std::string out = "run";
    bool out_given = false;
    std::string script;
    int zoom = 1;
    int screen_height = 568;
    std::string opened;  // FILE or URL
};

int usage() {
    std::fprintf(stderr,
                 "usage: vod_client [--dir DIRECTORY] [--service HOST:PORT] [--walk] [--out DIR] [--script FILE] "
                 "[--zoom 1|2] [--screen-height 480|568] [FILE|URL]\n");
    return 2;
}

int fail(const std::string& reason) {
    std::fprintf(stderr, "vod_client: %s\n", reason.c_str());
    return 1;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "--dir" && has_value) o.dir = argv[++i];
        else if (arg == "--service" && has_value) o.service = argv[++i];
        else if (arg == "--walk") o.walk = true;
        else if (arg == "--out" && has_value) o.out = argv[++i], o.out_given = true;
        else if (arg == "--script" && has_value) o.script = argv[++i];
        else if (arg == "--zoom" && has_value) o.zoom = std::atoi(argv[++i]);
        else if (arg == "--screen-height" && has_value) o.screen_height = std::atoi(argv[++i]);
        else if (arg.rfind("--", 0) == 0 || !o.opened.empty()) return false;
        else o.opened = arg;
    }
    if (o.zoom != 1 && o.zoom != 2) return false;
    if (o.screen_height != 480 && o.screen_height != 568) return false;
    // A host with an optional port: no scheme, path or white space.
    return o.service.find_first_of("/ \t@?#") == std::string::npos;
}

// The engine's settings store as key=value lines, read and written whole.
class SettingsFile {
public:
    explicit SettingsFile(std::string path) : path_(std::move(path)) {
        std::string text;
        if (!fnd::read_file(path_, text)) return;
        exists_ = true;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            order_.push_back(line.substr(0, eq));
            values_[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    bool exists() const { return exists_; }
    std::string get(const std::string& key) const {
        auto it = values_.find(key);
        return it == values_.end() ? std::string() : it->second;
    }
    void set(const std::string& key, const std::string& value) {
        if (!values_.count(key)) order_.push_back(key);
        values_[key] = value;
    }
    bool write() const {
        std::string text;
        for (const std::string& key : order_) text += key + "=" + values_.at(key) + "\n";
        return fnd::write_file_atomically(path_, text, 0600);
    }

private:
    std::string path_;
    bool exists_ = false;
    std::vector<std::string> order_;
    std::map<std::string, std::string> values_;
};

// A helper of the app's as a child process that goes with the app, ready
// once it printed its first line.
class ChildService {
public:
    enum class FirstLine { waiting, printed, ended };  // ended: the helper closed its output without a line

    ~ChildService() { stop(); }
    // Runs command (its standard output read up to the first line); false when it printed none.
    bool start(const std::vector<std::string>& command, std::string* first_line) {
        if (spawn(command) && firstLine(true, first_line) == FirstLine::printed) return true;
        stop();
        return false;
    }
    // Runs command without waiting for its first line, which firstLine reads;
    // its standard error appended to error_log when one is named.
    bool spawn(const std::vector<std::string>& command, const std::string& error_log = "") {
        stop();
        int out[2];
        if (pipe(out) != 0) return false;
        const int log = error_log.empty() ? -1 : open(error_log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // the helper goes with the app
            dup2(out[1], STDOUT_FILENO);
            if (log >= 0) dup2(log, STDERR_FILENO);
            close_range(3, ~0U, 0);  // none of the app's files or sockets: they end when the app ends them
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        if (log >= 0) close(log);
        if (pid_ < 0) {
            close(out[0]);
            return false;
        }
        out_ = out[0];
        line_.clear();
        return true;
    }
    // The first line (in *line once printed); with wait, reads until it comes or the output closes.
    FirstLine firstLine(bool wait, std::string* line) {
        while (out_ >= 0) {
            pollfd p{out_, POLLIN, 0};
            const int readable = poll(&p, 1, wait ? -1 : 0);
            if (readable < 0 && errno == EINTR) continue;
            if (readable == 0) return FirstLine::waiting;
            char c;
            const ssize_t n = read(out_, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n == 1 && c != '\n') {
                line_ += c;
                continue;
            }
            close(out_);
            out_ = -1;
            if (n != 1) line_.clear();  // no whole line before the end
            done_ = line_.empty() ? FirstLine::ended : FirstLine::printed;
        }
        *line = line_;
        return done_;
    }
    void stop() {
        if (out_ >= 0) close(out_);
        out_ = -1;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        done_ = FirstLine::ended;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;  // the helper's output until its first line
    std::string line_;
    FirstLine done_ = FirstLine::ended;
};

// The project's sample service on 127.0.0.1 and a free port.
class SampleService {
public:
    bool start(const std::string& state_dir, std::string* why) {
        std::error_code error;
        fs::create_directories(state_dir, error);
        std::string line;
        if (!child_.start({"python3", VOD_SAMPLE_SERVICE, "--replies", VOD_SAMPLE_REPLIES, "--state", state_dir}, &line) ||
            std::sscanf(line.c_str(), "PORT %d", &port_) != 1 || port_ <= 0) {
            child_.stop();
            *why = "the sample service did not start (python3 " VOD_SAMPLE_SERVICE ")";
            return false;
        }
        return true;
    }
    void stop() { child_.stop(); }
    int port() const { return port_; }

private:
    ChildService child_;
    int port_ = 0;
};

// The walk's computer sharing files on the first address of the search
// range where the port is free (another walk may hold one): the project's
// share host serving a copy of its fixture folder, "$SHARE_HOST" in its
// description and file list standing for that address, the sample clips as
// its files. It starts with the app and comes up while the app launches; the
// walk waits for it with its value "share_host" (state()) before its share
// steps, so the host's start is not the app's. The host's own messages (an
// address in use among them) go to a log beside its folder, not into the
// walk's output.
class WalkShareHost {
public:
    void begin(const std::string& home) {
        home_ = home;
        log_ = home + ".log";
        std::error_code error;
        fs::remove(log_, error);  // this run's messages only
        startOn(address_);
    }
    // "ready" once the host listens; "starting" while it comes up; else why none started.
    std::string state() {
        if (ready_) return "ready";
        if (!why_.empty()) return why_;
        std::string line;
        const ChildService::FirstLine first = host_.firstLine(false, &line);
        if (first == ChildService::FirstLine::waiting) return "starting";
        if (first == ChildService::FirstLine::printed && line == "ready") {
            ready_ = true;
            return "ready";
        }
        host_.stop();  // its port taken on this address: the next one
        if (++address_ <= kWalkShareLast) startOn(address_);
        else failed();
        return why_.empty() ? "starting" : why_;
    }
    void stop() { host_.stop(); }

private:
    void startOn(int last) {
        const std::string host_address = "127.0.0." + std::to_string(last);
        std::error_code error;
        fs::remove_all(home_, error);
        fs::create_directories(home_ + "/files", error);
        fs::copy(VOD_WALK_SHARE_HOME, home_, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        for (const char* clip : {"detail_clip.mp4", "vistel_350.flv"})
            if (!error) fs::copy_file(std::string(VOD_SAMPLE_REPLIES "/vistel_demo/") + clip, home_ + "/files/" + clip, error);
        for (const char* name : {"/description.txt", "/filelist.xml"}) {
            std::string text;
            if (error || !fnd::read_file(home_ + name, text)) break;
            for (size_t at; (at = text.find("$SHARE_HOST")) != std::string::npos;) text.replace(at, 11, host_address);
            if (!fnd::write_file_atomically(home_ + name, text, 0644)) error = std::make_error_code(std::errc::io_error);
        }
        if (error || !host_.spawn({"python3", VOD_FAKE_SHARE_HOST, host_address, kWalkSharePort, home_}, log_))
            failed();
    }
    void failed() {
        host_.stop();
        why_ = std::string("the walk's share host did not start on 127.0.0.") + std::to_string(kWalkShareFirst) + "-" +
               std::to_string(kWalkShareLast) + ":" + kWalkSharePort + " (its messages: " + log_ + ")";
    }

    ChildService host_;
    std::string home_, log_;
    int address_ = kWalkShareFirst;
    bool ready_ = false;
    std::string why_;  // set once no address is left
};

// The member hosts on the sample service, which answers the member commands too.
void UseSampleMembers(SettingsFile& settings, int port) {
    for (const char* server : {"main_server", "portal_server", "vip_main_server", "vip_portal_server", "vip_info"}) {
        settings.set(std::string("member.") + server + "_host", "127.0.0.1");
        settings.set(std::string("member.") + server + "_port", std::to_string(port));
    }
    settings.set("member.rights_host", "127.0.0.1:" + std::to_string(port));
}

// Every service setting and host on HOST:PORT.
void UseService(SettingsFile& settings, const std::string& host, bool embedded) {
    const std::string base = "http://" + host;
    for (const char* key : kServiceBases) settings.set(key, base);
    for (const char* key : kServiceHosts) settings.set(key, host);
    settings.set(kFormerCatalogueKey, base + kFormerCataloguePath);
    settings.set(kEmbeddedKey, embedded ? "1" : "0");
    // The cloud downloads' service as well: the engine asks it once a member signs in.
    const size_t colon = host.rfind(':');
    settings.set(EM_CLOUD_HOST_KEY, host.substr(0, colon));
    settings.set(EM_CLOUD_PORT_KEY, colon == std::string::npos ? "80" : host.substr(colon + 1));
    QNServiceHosts hosts;
    hosts.api_host = hosts.data_host = hosts.picture_host = hosts.movie_picture_host = hosts.store_host = host;
    hosts.mobile_web_host = host;
    hosts.vod_web_host = hosts.entertainment_web_host = hosts.news_web_host = hosts.home_web_host = host;
    hosts.maker_mobile_host = host;
    QNSetServiceHosts(hosts);
}

// The app's surroundings, made by open() and taken down by the destructor.
class AppHost {
public:
    ~AppHost() { close(); }

    // dir: the data root, made (DataRootPath).
    bool open(const Options& o, const std::string& dir, std::string* why) {
        std::error_code error;
        if (!fnd::DataRoot::set_current(dir)) return no(why, "the data root " + dir + " cannot be used");
        fnd::ResourceBundle::set_main(VOD_CLIENT_BUNDLE);
        fnd::UserDefaults::set_bundle_id("org.vistel.vod");

        host::set_system_version(host::kDefaultSystemVersion);
        host::DeviceInfo device = host::read_host_device_info();
        std::snprintf(device.model, sizeof device.model, "%s", "iPhone");
        device.frame_width = 320;
        device.frame_height = o.screen_height - 20;  // the screen less the status bar
        device.screen_scale = 2;
        device.portrait = 1;
        host::set_device_info(&device);
        ui::Screen::refreshMain();

        host::PlayerEnv env = host::player_env();
        std::snprintf(env.home_dir, sizeof env.home_dir, "%s/", dir.c_str());
        std::snprintf(env.app_container_dir, sizeof env.app_container_dir, "%s/", dir.c_str());
        std::snprintf(env.config_dir, sizeof env.config_dir, "%s/Documents/.config/", dir.c_str());
        host::set_player_env(&env);

        const std::string config = dir + "/Documents/.config/";
        fs::create_directories(config, error);
        fs::create_directories(dir + "/Library/Caches/tmp/", error);
        SettingsFile settings(config + "dxe.cfg");
        if (!settings.exists()) {
            settings.set("ptl_setting.tcp_port", "0");
            settings.set("ptl_setting.udp_port", "0");
            settings.set("ui.failed_auto_restart", "0");
        }
        if (!o.service.empty()) {
            UseService(settings, o.service, false);
        } else if (settings.get(kEmbeddedKey) != "0" || settings.get("ui.service.config").empty()) {
            if (!service_.start(fnd::DataRoot::current().tmp() + "/sample_service", why)) return false;
            UseService(settings, "127.0.0.1:" + std::to_string(service_.port()), true);
            UseSampleMembers(settings, service_.port());
            std::printf("sample service on 127.0.0.1:%d\n", service_.port());
        } else {
            const std::string stored = settings.get("ui.service.ad_list");
            UseService(settings, stored, false);
        }
        // The walk receives Wi-Fi uploads on loopback and searches shared
        // computers only on 127.0.0.2-127.0.0.9, never the machine's subnet;
        // a window run takes the machine's own network again.
        settings.set(kWifiInterfaceKey, o.walk ? "lo" : "");
        settings.set(kShareSearchRangeKey, o.walk ? kWalkShareRange : "");
        if (!settings.write()) return no(why, "the settings store " + config + "dxe.cfg cannot be written");
        if (o.walk) share_host_.begin(fnd::DataRoot::current().tmp() + "/share_host");
        return true;
    }

    // The HTTP client on the loop the app runs.
    void startClient(fnd::RunLoop& loop) {
        fnd::HttpClientOptions http;
        http.loop = &loop;
        http.cache_dir = fnd::DataRoot::current().caches() + "/http";
        http.max_running = 8;
        client_ = std::make_unique<fnd::HttpClient>(http);
        CDataProxy::GetRequestContext()->setClient(client_.get());
        ReportManager::useHttpClient(client_.get());
        RemoteNotification::useHttpClient(client_.get());
    }

    // The walk's share host: "ready", "starting", or why it did not start.
    std::string shareHostState() { return share_host_.state(); }

    // After the app's end: the layers and modules go, then the client.
    void close() {
        // The Wi-Fi transfer server stops while the modules live: the
        // teardown takes module 0, and with it the engine and the platform
        // layer the server's thread waits on, before the transfer module.
        qn_protoCallReq("stopWifiServer:", fnd::Value());
        // The player engine ends while the modules and players its closing
        // instances call back still live, and before main returns; the
        // players then take their close results in, on the main loop.
        player_engine_shutdown();
        fnd::RunLoop* loop = fnd::RunLoop::main();
        if (loop)
            while (loop->run_once() > 0) {
            }
        if (AppDelegate* app = AppDelegate::shared()) {
            // The player screen's pending calls would keep it past the
            // modules its end reaches: it goes with its window.
            if (app->objPlayerLayer && loop)
                if (std::shared_ptr<ui::ViewController> screen = app->objPlayerLayer->ctrlPlayer())
                    loop->cancel_calls(screen.get());
            app->objPlayerLayer.reset();
            app->objUILayer.reset();
            app->objAssistLayer.reset();
            app->objLogicLayer.reset();  // tears the module system down
        }
        ui::setApplicationDelegate(nullptr);
        qn_releaseGlobalClassObject(ReportManager::class_info());
        QNFramework::getObj().setProtoCenter(nullptr);
        if (client_) {
            ReportManager::useHttpClient(nullptr);
            RemoteNotification::useHttpClient(nullptr);
            CDataProxy::GetRequestContext()->setClient(nullptr);
            client_.reset();
        }
        QNSetServiceHosts({});
        service_.stop();
        share_host_.stop();
    }

private:
    static bool no(std::string* why, const std::string& reason) {
        *why = reason;
        return false;
    }
    SampleService service_;
    WalkShareHost share_host_;
    std::unique_ptr<fnd::HttpClient> client_;
};

// The data root's absolute path, made when missing; "" when it cannot be.
std::string DataRootPath(const Options& o) {
    std::string dir = o.dir;
    if (dir.empty()) {
        const char* home = std::getenv("HOME");
        dir = std::string(home && *home ? home : "/tmp") + "/.vod_client";
    }
    std::error_code error;
    fs::create_directories(dir, error);
    dir = fs::absolute(dir, error).lexically_normal().string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return fs::is_directory(dir, error) ? dir : std::string();
}

// FILE or URL as a URL: a path without a scheme is a file's, made absolute and percent-encoded.
std::string OpenedURL(const std::string& opened) {
    if (opened.empty() || opened.find("://") != std::string::npos) return opened;
    std::error_code error;
    return fnd::file_url(fs::absolute(opened, error).lexically_normal().string());
}

fnd::Value LaunchOptions(const std::string& opened) {
    if (opened.empty()) return fnd::Value();
    return fnd::Value::dictionary({{ui::kLaunchOptionsURLKey, fnd::Value(OpenedURL(opened))}});
}

// The hand-overs of later starts on this root, each taken on the main loop
// while the app runs: a URL opened as one handed over by another program,
// or the window (when there is one) brought to the front.
class HandOvers {
public:
    explicit HandOvers(fnd::AppInstance& instance) : instance_(instance) {}
    ~HandOvers() { stop(); }
    bool start(ui::SdlWindow* window, std::string* why) {
        running_ = std::make_shared<bool>(true);
        std::weak_ptr<bool> running = running_;
        return instance_.listen(
            [running, window](const fnd::AppInstance::HandOver& message) {
                fnd::RunLoop::post_main([running, window, url = message.url] {
                    const std::shared_ptr<bool> alive = running.lock();
                    if (!alive || !*alive) return;  // the app ended before its turn
                    if (!url.empty()) ui::openURL(url, "vod_client");
                    else if (window) window->raise();
                });
            },
            why);
    }
    // Main thread, before the app's end: no hand-over runs after this.
    void stop() {
        instance_.stop_listening();
        running_.reset();
    }

private:
    fnd::AppInstance& instance_;
    std::shared_ptr<bool> running_;  // main thread only; a posted hand-over holds it weakly
};

int RunWindow(AppHost& host, fnd::AppInstance& instance, const Options& o) {
    fnd::RunLoop loop;
    fnd::RunLoop::set_main(&loop);
    host.startClient(loop);
    std::unique_ptr<ui::SdlWindow> window;
    HandOvers hand_overs(instance);
    int status = 0;
    // The delegate makes its window at launch; the SDL window shows it from the first turn on.
    loop.post([&] {
        UILayer* layer = appUILayer();
        if (!layer) return;
        ui::SdlWindow::Options options;
        options.zoom = o.zoom;
        options.title = "vod_client";
        options.snapshot_dir = o.out_given ? o.out : fnd::DataRoot::current().tmp();
        std::string error;
        window = ui::SdlWindow::open(layer->window(), options, &error);
        if (!window) {
            status = fail("cannot open the window: " + error);
            loop.stop();
        } else if (!hand_overs.start(window.get(), &error)) {
            status = fail("cannot take hand-overs: " + error);
            loop.stop();
        }
    });
    if (ui::applicationMain(0, nullptr, "AppDelegate", LaunchOptions(o.opened)) != 0) status = fail("no delegate");
    hand_overs.stop();
    window.reset();
    host.close();
    fnd::RunLoop::set_main(nullptr);
    return status;
}

// The walk hears the players through the wave-file device, in the data root's temporary folder.
std::string WalkSoundPath() { return fnd::DataRoot::current().tmp() + "/walk_sound.wav"; }

// The walk's names: "wifi_address", the Wi-Fi transfer server's address
// while it runs (it listens on loopback when walking); "replies", the
// sample service's folder; "wifi_folder_changed", "1" while the folder
// monitor (which measures on its own thread, every half second) reports a
// change of the received-files folder to the local tab's list of them, which
// the tab rebuilds when it shows next; and "share_host", the walk's share
// host's state (RunWalk).
std::optional<std::string> WalkValues(const std::string& name) {
    if (name == "wifi_folder_changed") {
        constexpr int kWifiList = 1;  // the local lists' mode of the received files
        const std::string folder = std::string(qn_safe_str(CQNLogicKits::getConfigDir())) + TRANSFER_WIFI_DIR;
        uint8_t flag = 0;
        return std::string(QNWX::CFolderStatus::GetInstance().GetChanged(folder, &flag, kWifiList) == 0 && flag ? "1" : "0");
    }
    if (name == "wifi_address" && http_service_get_port() > 0)
        return "http://127.0.0.1:" + std::to_string(http_service_get_port());
    if (name == "replies") return std::string(VOD_SAMPLE_REPLIES);
    return std::nullopt;
}

int RunWalk(AppHost& host, fnd::AppInstance& instance, const std::string& script, const Options& o) {
    ui::Driver driver;
    host.startClient(driver.loop());
    if (!ui::launchApplication("AppDelegate", LaunchOptions(o.opened))) return fail("no delegate");
    UILayer* layer = appUILayer();
    if (!layer || !layer->window()->isKeyWindow()) {
        ui::endApplication();
        host.close();
        return fail("the launch stopped before the window showed");
    }
    // Files and links handed over while the walk runs are taken in its turns.
    HandOvers hand_overs(instance);
    std::string why;
    if (!hand_overs.start(nullptr, &why)) {
        ui::endApplication();
        host.close();
        return fail("cannot take hand-overs: " + why);
    }
    driver.drive(layer->window());
    ui::ScriptOptions options;
    options.scale = 2;
    options.report = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    options.checks = app_walk::walkChecks(WalkSoundPath());
    options.values = [&host](const std::string& name) {
        return name == "share_host" ? std::optional<std::string>(host.shareHostState()) : WalkValues(name);
    };
    ui::ScriptResult result = ui::runScreenScript(driver, script, o.out, options);
    hand_overs.stop();
    for (const std::string& path : result.written) std::printf("%s\n", path.c_str());
    for (const std::string& line : result.measures) std::printf("%s\n", line.c_str());
    fnd::Application::shared().handle(fnd::AppEvent::terminate);
    ui::endApplication();
    host.close();
    driver.runPosted();
    if (!result.ok) {
        const std::string step = result.step.empty() ? "" : "step \"" + result.step + "\" ";
        return fail("walk " + step + "failed at line " + std::to_string(result.line) + ": " + result.error);
    }
    std::printf("walk: every step held\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) return usage();
    signal(SIGPIPE, SIG_IGN);
    ui::registerClassByName(AppDelegate::class_info());
    registerVistelPlayerController();
    ui::registerClassByName(iPhoneLocalViewController::class_info());
    ui::registerClassByName(LocalMusicPlayerViewController::class_info());
    registerHistoryPage();
    registerMovieDetailPage();
    registerLocalEpisodePage();
    registerRcmmdScreen();
    registerChannelScreen();
    registerUserCenterScreen();
    const std::string root = DataRootPath(o);
    if (root.empty()) return fail("the data root " + (o.dir.empty() ? std::string("$HOME/.vod_client") : o.dir) + " cannot be made");
    fnd::AppInstance instance;
    std::string why;
    switch (instance.claim(root, &why)) {
    case fnd::AppInstance::Claim::failed: return fail(why);
    case fnd::AppInstance::Claim::in_use:
        if (o.walk) return fail("the data root " + root + " is in use by another vod_client");
        if (!fnd::AppInstance::hand_over(root, {OpenedURL(o.opened)}, &why)) return fail(why);
        std::printf("handed over to the vod_client running on %s\n", root.c_str());
        return 0;
    case fnd::AppInstance::Claim::owned: break;
    }
    const bool walk = o.walk || !(std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"));
    o.walk = walk;
    std::string script;
    const std::string script_path = o.script.empty() ? std::string(VOD_CLIENT_BUNDLE "/app_walk.txt") : o.script;
    if (walk && !fnd::read_file(script_path, script)) return fail("cannot read the walk " + script_path);
    AppHost host;
    if (!host.open(o, root, &why)) return fail(why);
    if (walk && !app_walk::useWaveSoundDevice(fnd::DataRoot::current().tmp() + "/alsoft.conf", WalkSoundPath()))
        return fail("the wave sound device cannot be set up in " + fnd::DataRoot::current().tmp());
    std::fflush(stdout);
    return walk ? RunWalk(host, instance, script, o) : RunWindow(host, instance, o);
}
