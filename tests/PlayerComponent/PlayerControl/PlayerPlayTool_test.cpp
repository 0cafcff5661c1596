// tools/player_play as a child process: a local file through the adapter
// plays headless to its end (load result 0, play type 0, a rising position,
// the close); the online types play from a loopback nginx, type 0 with its
// episode list from the sample service named by --service, types 4 and 10
// from a task finished in the tool's directory; wrong arguments
// end it with one line naming the reason.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "manager/dxe_interface.h"
#include "player_control_harness.h"
#include "support/kernel_loop.h"
#include "support/sample_service.h"
#include "support/test_servers.h"

namespace {

struct ToolRun {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// A run of the tool started; finish() waits for its end.
class ToolProcess {
public:
    explicit ToolProcess(const std::string& args) {
#ifdef PLAYER_PLAY_PATH
        static int runs = 0;
        err_path_ = harness::temp_dir() + "/player_play." + std::to_string(++runs) + ".err";
        const std::string command = "'" PLAYER_PLAY_PATH "' " + args + " 2>'" + err_path_ + "'";
        pipe_ = ::popen(command.c_str(), "r");
#else
        (void)args;
#endif
    }
    ToolRun finish() {
        ToolRun run;
        if (pipe_ == nullptr) return run;
        char line[4096];
        while (::fgets(line, sizeof line, pipe_) != nullptr) run.out += line;
        const int status = ::pclose(pipe_);
        pipe_ = nullptr;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.err = slurp(err_path_);
        return run;
    }
    ~ToolProcess() { finish(); }

private:
    FILE* pipe_ = nullptr;
    std::string err_path_;
};

ToolRun run_tool(const std::string& args) { return ToolProcess(args).finish(); }

// The positions the tool printed, in order.
std::vector<long> positions(const std::string& out) {
    std::vector<long> seen;
    const std::regex position("\nposition (\\d+) s(?=\n)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), position); it != std::sregex_iterator(); ++it)
        seen.push_back(std::stol((*it)[1]));
    return seen;
}

// A play the tool reported whole: the load and its type 0, a position that
// rises and never falls, the close.
void ExpectPlayed(const ToolRun& run) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\nrspLoadResult: 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nrspPlayType: 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nrspCloseResult: 0\n"), std::string::npos) << run.out;
    const std::vector<long> seen = positions(run.out);
    ASSERT_GE(seen.size(), 2u) << run.out;
    EXPECT_GT(seen.back(), seen.front()) << run.out;
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]) << run.out;
}

class PlayerPlayTool : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef PLAYER_PLAY_PATH
        GTEST_SKIP() << "tools/player_play is not built";
#endif
    }
};

TEST_F(PlayerPlayTool, ALocalFilePlaysToItsEndThroughTheAdapter) {
    const std::string clip = harness::media("tone.mkv");
    ASSERT_FALSE(clip.empty());
    const std::string dir = harness::temp_dir() + "/tool_engine";
    ExpectPlayed(run_tool("--dir '" + dir + "' 2 '" + clip + "' tone.mkv"));
}

// The share of a PNG's pixels that are neither black nor grey (-1 when it cannot be read).
double coloured_share(const std::string& png) {
    const std::string share = png + ".share";
    const std::string command =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
        "px = list(im.getdata()); print(sum(1 for p in px if max(p) - min(p) > 60) / len(px))\" '" + png + "' > '" +
        share + "'";
    if (std::system(command.c_str()) != 0) return -1;
    return std::stod(slurp(share));
}

// The number after "pictures " in the tool's output, -1 without one.
long pictures_taken(const std::string& out) {
    std::smatch pictures;
    if (!std::regex_search(out, pictures, std::regex("\npictures (\\d+)\n"))) return -1;
    return std::stol(pictures[1]);
}

// The test picture, seconds long (made once a run).
std::string screen_clip(int seconds = 20) {
    const std::string clip = harness::temp_dir() + "/screen_tool_" + std::to_string(seconds) + ".mkv";
    if (!std::filesystem::exists(clip) &&
        std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                     "testsrc=size=160x90:rate=25:duration=" + std::to_string(seconds) + " -c:v mpeg4 '" + clip +
                     "'").c_str()) != 0)
        return "";
    return clip;
}

// With --screen the array plays through the facade and the real screen,
// headless, the first-launch guide tapped away: the video view's pictures
// are counted and the screen as the seconds end is written, the picture
// showing in it.
TEST_F(PlayerPlayTool, OnTheScreenALocalClipShowsItsPictures) {
    const std::string clip = screen_clip();
    ASSERT_FALSE(clip.empty());
    const std::string png = harness::temp_dir() + "/screen_tool.png";
    std::filesystem::remove(png);
    unsetenv("DISPLAY");
    const ToolRun run = run_tool("--screen --seconds 2 --snapshot '" + png + "' 2 '" + clip + "' screen_tool.mkv");
    EXPECT_EQ(run.status, 0) << run.err;
    // How many depends on the machine's speed (late pictures are dropped); that
    // pictures reach the view at all is what counts here.
    EXPECT_GT(pictures_taken(run.out), 0) << run.out;
    // A fair share of the screen is neither black nor the bars' grey: the test picture.
    EXPECT_GT(coloured_share(png), 0.2);
}

bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs inside xvfb-run: starts the tool in its window with its reports,
// waits for the first one, clicks the first-launch guide away and waits for
// the load. The bars come up with it and hide by themselves 6 s later (the
// report shows the bottom bar hidden); a click then brings them back, after
// the double tap's wait, with no input after it. SIGTERM ends the tool as
// the window's closing would (SDL turns it into its quit event).
constexpr const char* kWindowSession = R"sh(set -u
tool="$1"; out="$2"; clip="$3"
timeout 300 "$tool" --screen --snapshot "$out/window.png" --report "$out" 2 "$clip" window.mkv > "$out/tool.out" 2> "$out/tool.err" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^player_play$' | head -n 1)
[ -n "$wid" ] || { echo "the tool's window never appeared"; cat "$out/tool.err"; exit 3; }
timeout 60 bash -c 'until [ -e "$0/ready" ]; do sleep 0.05; done' "$out" || { echo "no first report"; exit 4; }
await() { timeout 60 bash -c "until $1; do sleep 0.05; done" || { echo "never: $2"; cat "$out/dump.txt" "$out/tool.err"; exit 5; }; }
export out
bar='grep -m 1 " VistelControlView " "$out/dump.txt" 2>/dev/null'
xdotool mousemove --window "$wid" 240 150 click 1
await 'grep -q "^loaded$" "$out/tool.out"' "the movie loaded"
await "$bar | grep -q \" hidden \"" "the bars hid by themselves"
cp "$out/dump.txt" "$out/dump-hidden.txt"
xdotool mousemove --window "$wid" 240 160 click 1
await "$bar | grep -q -v \" hidden \"" "a click showed the bars"
cp "$out/dump.txt" "$out/dump-shown.txt"
trap - EXIT
kill -TERM "$pid"
wait "$pid"
)sh";

// The same play in an SDL window on a virtual display, its guide clicked
// away with xdotool: the video view takes its pictures there too, a click
// shows the hidden bars again, and the window's read-back shows the picture
// as the headless render does.
TEST_F(PlayerPlayTool, InAWindowALocalClipShowsItsPictures) {
#ifndef PLAYER_PLAY_PATH
    GTEST_SKIP() << "no player_play";
#else
    if (!on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb): the window test needs it";
    ASSERT_TRUE(on_path("xdotool")) << "xvfb-run is here but xdotool is not (Debian package xdotool)";
    const std::string clip = screen_clip(300), headless_clip = screen_clip();
    ASSERT_FALSE(clip.empty());
    ASSERT_FALSE(headless_clip.empty());
    const std::string out = harness::temp_dir() + "/window_tool";
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const std::string session = out + "/session.sh";
    {
        FILE* f = std::fopen(session.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(kWindowSession, f);
        std::fclose(f);
    }
    // Servers are looked for from a number of this process's own, so that runs side by side seldom race for one.
    const std::string first_server = std::to_string(100 + ::getpid() % 5000);
    const std::string command = "xvfb-run -n " + first_server + " -a -s '-screen 0 640x480x24' bash '" + session +
                                "' '" PLAYER_PLAY_PATH "' '" + out + "' '" + clip + "' > '" + out + "/session.log' 2>&1";
    const int status = std::system(command.c_str());
    const std::string tool_out = slurp(out + "/tool.out");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << slurp(out + "/session.log") << tool_out << slurp(out + "/tool.err");
    EXPECT_GT(pictures_taken(tool_out), 0) << "the window's video view took no picture\n" << tool_out;
    // The bars as the reports showed them: hidden and below the screen, then back in place.
    const std::string bar_hidden = slurp(out + "/dump-hidden.txt"), bar_shown = slurp(out + "/dump-shown.txt");
    EXPECT_NE(bar_hidden.find("VistelControlView tag=0 frame={{0, 320}, {480, 74}} window={0, 320} hidden"),
              std::string::npos) << bar_hidden;
    EXPECT_NE(bar_shown.find("VistelControlView tag=0 frame={{0, 246}, {480, 74}} window={0, 246} alpha=1"),
              std::string::npos) << bar_shown;
    EXPECT_GT(coloured_share(out + "/window.png"), 0.2) << "the video is black in the window";
    // Loosely the headless render's look: the same play headless, its share beside the window's.
    const std::string headless = out + "/headless.png";
    unsetenv("DISPLAY");
    const ToolRun run = run_tool("--screen --seconds 2 --snapshot '" + headless + "' 2 '" + headless_clip + "' window.mkv");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NEAR(coloured_share(out + "/window.png"), coloured_share(headless), 0.15);
#endif
}

// A loopback nginx serving one short clip at "/c/", behind basic
// authentication at "/share/" and behind a cookie at "/farcel/", and the
// sample service answering a movie's episode list.
class PlayerPlayToolOnline : public PlayerPlayTool {
protected:
    void SetUp() override {
        PlayerPlayTool::SetUp();
        if (IsSkipped()) return;
        if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
        root_ = test_support::make_temp_dir("player-play-tool");
        const std::string www = root_ + "/www";
        for (const char* folder : {"c", "share", "farcel"}) std::filesystem::create_directories(www + "/" + folder);
        const std::string clip = www + "/c/clip.mkv";
        ASSERT_EQ(std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                               "color=c=blue:size=64x48:rate=10:duration=8 -c:v mpeg4 -g 10 -pix_fmt yuv420p '" +
                               clip + "'")
                                  .c_str()),
                  0);
        for (const char* folder : {"share", "farcel"})
            std::filesystem::copy_file(clip, www + "/" + folder + "/clip.mkv");
        test_support::NginxOptions options;
        ASSERT_TRUE(harness::protected_origin(root_, www, &options));
        ASSERT_TRUE(nginx_.start(options)) << nginx_.error();
        ASSERT_TRUE(service_.start()) << service_.error();
    }
    void TearDown() override {
        service_.stop();
        nginx_.stop();
        if (!root_.empty()) test_support::remove_tree(root_);
    }

    // Movie 70's list, one episode of one part at display level 1 on nginx;
    // the list's URL (the service's list URLs carry a query).
    std::string ServeList() {
        const std::string file = service_.state_dir() + "/list70.json";
        EXPECT_TRUE(test_support::write_file(
            file, "{\"id\": 70, \"type\": 1, \"title\": \"影片70\", \"displayType2\": 0, \"can_be_downloaded\": 1, "
                  "\"episodes\": [{\"index\": 0, \"title\": \"第0集\", \"label\": \"\", \"vid\": 7000, "
                  "\"trailertime\": \"0\", \"parts\": [{\"index\": 0, \"id\": 70000, \"urls\": [{\"profile\": 1, "
                  "\"url\": \"" + nginx_.url("/c/clip.mkv") + "\"}]}]}]}"));
        test_support::SampleReply reply;
        reply.body_file = file;
        service_.set_reply("/player/70.json", reply);
        return service_.url("/player/70.json?v=1");
    }
    std::string Service() const { return "--service 127.0.0.1:" + std::to_string(service_.port()); }

    std::string root_;
    test_support::NginxServer nginx_;
    test_support::SampleService service_;
};

// Each online type's array, in a directory of its own for two seconds of
// play: each loads, plays and closes.
TEST_F(PlayerPlayToolOnline, OnlineTypesPlayFromTheLoopbackServers) {
    const std::string base = nginx_.url("");
    const std::string credentials = "http://viewer:s3cret@127.0.0.1:" + std::to_string(nginx_.port());
    const struct {
        int type;
        std::string items;
    } cases[] = {
        {0, "70 0 '" + ServeList() + "' 影片 简介 '' 0"},
        {11, "70 0 '" + ServeList() + "' 影片 简介 '' 0"},
        {3, "'" + credentials + "/share/clip.mkv' clip"},
        {5, "'" + base + "/c/clip.mkv' clip"},
        {6, "'" + base + "/farcel/clip.mkv' '" + base + "/farcel/clip.mkv' clip 'Cookie: sid=farcel6'"},
        {7, "'" + base + "/c/clip.mkv' clip"},
        {9, "'" + base + "/c/clip.mkv' clip"},
    };
    // One at a time: seven players decoding at once would starve the other
    // tests' real-time players.
    for (const auto& c : cases) {
        SCOPED_TRACE("play type " + std::to_string(c.type));
        ToolProcess run("--dir '" + root_ + "/home" + std::to_string(c.type) + "' --seconds 2 " + Service() + " " +
                        std::to_string(c.type) + " " + c.items);
        ExpectPlayed(run.finish());
    }
}

// Types 4 and 10 play a task the engine in DIRECTORY holds finished: the
// test's own engine downloads the clip there first (outside the folder the
// local-files module empties on a fresh data root), then the tool plays its
// task id by both roads; an id the engine does not hold fails.
TEST_F(PlayerPlayToolOnline, FinishedTasksInTheDirectoryPlay) {
    const std::string home = root_ + "/home", engine = home + "/engine", files = home + "/files";
    std::filesystem::create_directories(engine);
    std::filesystem::create_directories(files);
    ASSERT_TRUE(test_support::write_file(engine + "/dxe.cfg", "ptl_setting.tcp_port=0\nptl_setting.udp_port=0\n"
                                                              "ui.local.is_update_to_2.1=1\nsystem.download_path=" +
                                                                  files + "\n"));
    ASSERT_EQ(dxe_init(engine.c_str(), static_cast<uint32_t>(engine.size())), 0);
    dxe_set_iap_id(static_cast<uint32_t>(-1));
    const std::string url = nginx_.url("/c/clip.mkv");
    DXE_CREATE_TASK create{};
    create.url = url.c_str();
    create.url_len = static_cast<uint32_t>(url.size());
    uint32_t id = 0;
    EXPECT_TRUE(test_support::wait_until([&] { return dxe_create_task(&create, &id) != DXE_ERR_LOADING; }));
    EXPECT_NE(id, 0u);
    dxe_run_task(id);  // already running when the engine starts its tasks itself
    EXPECT_TRUE(test_support::wait_until([&] {
        DXE_TASK_INFO info;
        return dxe_get_task_info(id, &info) == 0 && info.state == DXE_STATE_FINISHED;
    }, 60));
    dxe_uninit();
    ASSERT_TRUE(std::filesystem::exists(files + "/clip.mkv"));

    for (int type : {4, 10}) {
        SCOPED_TRACE("play type " + std::to_string(type));
        ExpectPlayed(run_tool("--dir '" + home + "' --seconds 2 " + std::to_string(type) + " " + std::to_string(id) +
                              " clip"));
    }
    EXPECT_TRUE(std::filesystem::exists(files + "/clip.mkv"));
    for (int type : {4, 10}) {
        SCOPED_TRACE("missing task, play type " + std::to_string(type));
        const ToolRun missing =
            run_tool("--dir '" + home + "' " + std::to_string(type) + " " + std::to_string(id + 1) + " clip");
        EXPECT_EQ(missing.status, 1) << missing.out;
        EXPECT_EQ(missing.err.rfind("player_play: the load failed with ", 0), 0u) << missing.err;
    }
}

// The service's list is what type 0 plays: without its episode the load fails.
TEST_F(PlayerPlayToolOnline, TypeZeroFailsWithoutItsEpisodeList) {
    const ToolRun run = run_tool("--dir '" + root_ + "/home' --seconds 2 " + Service() + " 0 71 0 '" +
                                 service_.url("/player/71.json?v=1") + "' 影片 简介 '' 0");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(run.err.rfind("player_play: the load failed with ", 0), 0u) << run.err;
    EXPECT_EQ(run.out.find("position "), std::string::npos) << run.out;
}

// The sample service's series 120 (three episodes of the service's own
// clip) on the real screen, headless: its first episode enables only the
// next episode button; pressed, it plays the second episode from the
// service, after whose load both buttons are enabled.
TEST_F(PlayerPlayToolOnline, TheNextEpisodeButtonPlaysTheSeriesSecondEpisode) {
    const std::string list = service_.url("/api.php?movieid=120&type=movie&mod=subdetail");
    unsetenv("DISPLAY");
    const ToolRun run = run_tool("--dir '" + root_ + "/home' --screen --next --seconds 1 " + Service() + " 0 120 0 '" +
                                 list + "' 熊猫一家续集 简介 '' 0");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("loaded\nepisode 0 previous 0 next 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("loaded\nepisode 1 previous 1 next 1\n"), std::string::npos) << run.out;
    EXPECT_GT(pictures_taken(run.out), 0) << run.out;
    // The second episode's bytes came from the service.
    bool second = false;
    for (const test_support::SampleRequest& r : service_.requests())
        second = second || r.target.find("/vistel_demo/detail_clip.mp4?e=1&") != std::string::npos;
    EXPECT_TRUE(second) << "no request for the second episode's clip";
}

TEST_F(PlayerPlayTool, WrongArgumentsEndWithOneLineNamingTheReason) {
    const struct {
        const char* args;
        const char* err;
    } cases[] = {
        {"", "player_play: usage: player_play [--dir DIRECTORY] [--seconds N] [--service HOST:PORT] [--screen] "
             "[--snapshot FILE] [--report DIR] [--next] TYPE ITEM...\n"},
        {"--snapshot /tmp/x.png 2 /a.mkv a", "player_play: --snapshot needs --screen\n"},
        {"--next 2 /a.mkv a", "player_play: --next needs --screen\n"},
        {"--report /tmp/r 2 /a.mkv a", "player_play: --report needs --screen\n"},
        {"x /a.mkv a", "player_play: the play type is not a number: x\n"},
        {"8 /a.mkv a", "player_play: play type 8 does not play\n"},
        {"12 /a.mkv a", "player_play: play type 12 does not play\n"},
        {"--seconds 0 2 /a.mkv a", "player_play: --seconds takes a number above 0\n"},
        {"--speed 2 2 /a.mkv a", "player_play: unknown option --speed\n"},
        {"--dir", "player_play: --dir needs a value\n"},
        {"--service http://127.0.0.1:80 2 /a.mkv a", "player_play: --service takes HOST:PORT\n"},
        {"--service '' 2 /a.mkv a", "player_play: --service takes HOST:PORT\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = run_tool(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(PlayerPlayTool, AFileThatIsNotThereFailsTheLoad) {
    const ToolRun run = run_tool("--dir '" + harness::temp_dir() + "/tool_missing' 2 '" + harness::temp_dir() +
                                 "/missing.mkv' missing.mkv");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(run.err.rfind("player_play: the load failed with ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

}  // namespace
