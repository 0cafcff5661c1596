// The app itself, walked headless by its own screen script over its
// embedded sample service from an empty data root: it ends with 0, names
// every step of its script in its output, writes one picture and one dump
// for every frame its script lists, each text the script waits for or
// expects is in the next dump, and the frames are kept in the snapshot
// folder for people to look at. A step that fails ends the walk, named.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/foundation/file_url.h"
#include "host/ui/renderer.h"
#include "support/test_servers.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The script's steps: each frame or dump name, in order, and the texts
// waited for or expected before the dump that follows them.
struct Walk {
    std::vector<std::string> steps, frames, dumps;
    std::vector<std::pair<std::string, std::string>> textsInDump;  // text, dump name
};

Walk ReadWalk(const std::string& script) {
    Walk walk;
    std::vector<std::string> pending;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::string op, rest;
        if (!(in >> op)) continue;
        std::getline(in >> std::ws, rest);
        if (op == "step") walk.steps.push_back(rest);
        if (op == "frame") walk.frames.push_back(rest);
        if (op == "dump") {
            walk.dumps.push_back(rest);
            for (const std::string& text : pending) walk.textsInDump.emplace_back(text, rest);
            pending.clear();
        }
        // A tap leaves the screen the text was seen on: the text stands in
        // the next dump only when no tap comes between.
        if (op.rfind("tap", 0) == 0) pending.clear();
        if (op == "wait-text" || op == "expect-text") pending.push_back(rest);
    }
    return walk;
}

// Runs the app with these arguments, its output into log; the exit status
// (-1 when it did not exit, or was still running after limit seconds).
int RunApp(const std::vector<std::string>& args, const std::string& log, unsigned limit = 0) {
    std::vector<char*> argv;
    std::string program = VOD_CLIENT_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        FILE* out = std::fopen(log.c_str(), "w");
        if (out) {
            dup2(fileno(out), STDOUT_FILENO);
            dup2(fileno(out), STDERR_FILENO);
        }
        if (limit > 0) alarm(limit);  // kept across exec: a hung exit is ended
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The app as a process of its own, its output read as it comes: a test
// waits for the line it needs before it goes on.
class RunningApp {
public:
    explicit RunningApp(const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) return;
        std::vector<std::string> copies = args;
        copies.insert(copies.begin(), VOD_CLIENT_PATH);
        std::vector<char*> argv;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            alarm(240);  // a hung app is ended
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
    }
    ~RunningApp() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    // Reads until the output holds text (true) or ends (false).
    bool readUntil(const std::string& text) {
        while (output_.find(text) == std::string::npos)
            if (!readSome()) return false;
        return true;
    }
    // Reads the output to its end and answers the exit status (-1: no exit of its own).
    int finish() {
        while (readSome()) {
        }
        int status = 0;
        const pid_t pid = pid_;
        pid_ = -1;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Ends the app at once, as a crash would; answers whether it died of it.
    bool killOutright() {
        const pid_t pid = pid_;
        pid_ = -1;
        int status = 0;
        return pid > 0 && kill(pid, SIGKILL) == 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
    }
    const std::string& output() const { return output_; }

private:
    bool readSome() {
        if (out_ < 0) return false;
        char buffer[4096];
        ssize_t n;
        while ((n = read(out_, buffer, sizeof buffer)) < 0 && errno == EINTR) {
        }
        if (n <= 0) return false;
        output_.append(buffer, size_t(n));
        return true;
    }
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

// A second start on the root of a running app hands its file over and
// ends with 0; the running app (walked headless, its tabs shown) plays the
// file once its player's first-run guide is tapped away, as its dump shows.
// The file's name has a space and Chinese in it, so it goes as a
// percent-encoded file URL. A clock link handed over while the file plays
// closes the player and opens the movie's page. A walk on that root
// meanwhile is refused, and a start with nothing to hand over ends with 0.
TEST(AppWalk, ASecondStartHandsItsFileToTheRunningApp) {
    const std::string root = test_support::make_temp_dir("app_hand_over");
    ASSERT_FALSE(root.empty());
    const std::string clip = root + "/片 一.mp4", script = root + "/first.txt", out = root + "/run";
    fs::copy_file(VOD_SAMPLE_CLIP, clip);
    std::ofstream(script) << "wait-text 精选\nstep 1 ready for a file\n"
                             "wait-view VistelVideoView\nsettle\ntap 160 284\nwait-pictures 5\ndump playing\n"
                             "step 2 playing\nwait-text 熊猫一家的日子。\nsettle\ndump clock-link\n";
    RunningApp first({"--walk", "--dir", root + "/data", "--out", out, "--script", script});
    ASSERT_TRUE(first.readUntil("step 1 ready for a file\n")) << first.output();

    RunningApp walk({"--walk", "--dir", root + "/data", "--out", root + "/other"});
    EXPECT_EQ(1, walk.finish());
    EXPECT_EQ("vod_client: the data root " + root + "/data is in use by another vod_client\n", walk.output());
    RunningApp raise({"--dir", root + "/data"});
    EXPECT_EQ(0, raise.finish()) << raise.output();

    RunningApp second({"--dir", root + "/data", clip});
    EXPECT_EQ(0, second.finish()) << second.output();
    EXPECT_EQ("handed over to the vod_client running on " + root + "/data\n", second.output());
    // While the file plays, a clock link closes the player first, then opens the movie's page.
    ASSERT_TRUE(first.readUntil("step 2 playing\n")) << first.output();
    RunningApp link({"--dir", root + "/data", "content://org.vistel.vod/movies/1/110/x/熊猫一家"});
    EXPECT_EQ(0, link.finish()) << link.output();
    EXPECT_EQ(0, first.finish()) << first.output();
    EXPECT_NE(std::string::npos, first.output().find("walk: every step held")) << first.output();
    const std::string dump = Read(out + "/playing.txt");
    EXPECT_NE(std::string::npos, dump.find("VistelVideoView")) << dump;
    EXPECT_NE(std::string::npos, dump.find("片 一")) << dump;
    const std::string page = Read(out + "/clock-link.txt");
    EXPECT_NE(std::string::npos, page.find("熊猫一家的日子。")) << page;
    EXPECT_EQ(std::string::npos, page.find("片 一")) << "the file's player is closed\n" << page;
    EXPECT_EQ(std::string::npos, first.output().find("Sanitizer")) << first.output();
    test_support::remove_tree(root);
}

// A running app killed outright holds its root no longer: a start right
// after takes it, and its walk runs to its end.
TEST(AppWalk, AStartAfterTheRunningAppWasKilledTakesTheRootAtOnce) {
    const std::string root = test_support::make_temp_dir("app_killed");
    ASSERT_FALSE(root.empty());
    const std::string script = root + "/first.txt", short_walk = root + "/short.txt";
    std::ofstream(script) << "step 1 holding the root\nwait-text 没有这段文字\n";
    std::ofstream(short_walk) << "wait-text 精选\n";
    RunningApp first({"--walk", "--dir", root + "/data", "--out", root + "/run", "--script", script});
    ASSERT_TRUE(first.readUntil("step 1 holding the root\n")) << first.output();
    ASSERT_TRUE(first.killOutright());

    RunningApp next({"--walk", "--dir", root + "/data", "--out", root + "/run", "--script", short_walk});
    EXPECT_EQ(0, next.finish()) << next.output();
    EXPECT_NE(std::string::npos, next.output().find("walk: every step held")) << next.output();
    test_support::remove_tree(root);
}

TEST(AppWalk, TheAppWalksItsScriptHeadless) {
#if defined(__SANITIZE_THREAD__)
    // The walk plays sample clips until their pictures and times show: real-
    // time decoding that a thread-checked build on a busy machine does not
    // reach. The plain and the address-checked builds walk it.
    GTEST_SKIP() << "the walk's playback steps need real-time decoding";
#endif
    const std::string root = test_support::make_temp_dir("app_walk");
    ASSERT_FALSE(root.empty());
    const std::string out = root + "/run", log = root + "/app.log";
    const Walk walk = ReadWalk(Read(VOD_APP_WALK));
    ASSERT_FALSE(walk.frames.empty());
    ASSERT_EQ(walk.frames, walk.dumps) << "one frame and one dump a step";

    const int status = RunApp({"--walk", "--dir", root + "/data", "--out", out}, log);
    const std::string output = Read(log);
    ASSERT_EQ(0, status) << output;
    EXPECT_NE(std::string::npos, output.find("sample service on 127.0.0.1:")) << output;
    EXPECT_FALSE(walk.steps.empty());
    for (const std::string& step : walk.steps) EXPECT_NE(std::string::npos, output.find("step " + step + "\n")) << step;
    EXPECT_NE(std::string::npos, output.find("walk: every step held")) << output;

    size_t pictures = 0, dumps = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        pictures += entry.path().extension() == ".png";
        dumps += entry.path().extension() == ".txt";
    }
    EXPECT_EQ(walk.frames.size(), pictures);
    EXPECT_EQ(walk.dumps.size(), dumps);
    for (const std::string& step : walk.frames) {
        const std::string picture = Read(out + "/" + step + ".png");
        EXPECT_EQ(0u, picture.rfind("\x89PNG", 0)) << step;
        EXPECT_NE(std::string::npos, Read(out + "/" + step + ".txt").find("UIWindow")) << step;
        std::error_code error;
        fs::copy_file(out + "/" + step + ".png", ui::snapshotDirectory() + "/app_walk_" + step + ".png",
                      fs::copy_options::overwrite_existing, error);
    }
    for (const auto& [text, dump] : walk.textsInDump)
        EXPECT_NE(std::string::npos, Read(out + "/" + dump + ".txt").find(text)) << text << " in " << dump;
    // The walk started from an empty data root: the app made its folders and log there.
    EXPECT_TRUE(fs::exists(root + "/data/Documents/.config/dxe.cfg"));
    EXPECT_TRUE(fs::exists(root + "/data/tmp/QNZVLog.log"));
    test_support::remove_tree(root);
}

TEST(AppWalk, WrongArgumentsAndAnUnreadableWalkFailWithOneLine) {
    const std::string root = test_support::make_temp_dir("app_walk_args");
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(2, RunApp({"--zoom", "3"}, root + "/usage.log"));
    EXPECT_NE(std::string::npos, Read(root + "/usage.log").find("usage: vod_client"));
    EXPECT_EQ(2, RunApp({"--service", "http://127.0.0.1:1/"}, root + "/service.log"));
    EXPECT_EQ(1, RunApp({"--walk", "--dir", root + "/data", "--script", root + "/none.txt"}, root + "/walk.log"));
    EXPECT_NE(std::string::npos, Read(root + "/walk.log").find("vod_client: cannot read the walk"));
    test_support::remove_tree(root);
}

// A walk that fails while the Wi-Fi transfer screen is open (its server
// running) still ends with its one line: the server stops before the
// modules go, and nothing is left waiting on the torn-down engine.
TEST(AppWalk, AWalkFailingOverTheTransferScreenEndsWithItsLine) {
    const std::string root = test_support::make_temp_dir("app_walk_wifi");
    ASSERT_FALSE(root.empty());
    const std::string script = root + "/wifi.txt";
    std::ofstream(script) << "advance 1\nwait-text 精选\nadvance 1\n"
                             "tap 280 543\nwait-text 诺维离线空间\nadvance 1\nsettle\n"
                             "tap 267 346\nwait-text 电脑文件传输\nadvance 1\nsettle\n"
                             "expect-text 没有这段文字\n";
    const std::string log = root + "/app.log";
    EXPECT_EQ(1, RunApp({"--walk", "--dir", root + "/data", "--out", root + "/run", "--script", script}, log));
    const std::string output = Read(log);
    EXPECT_NE(std::string::npos, output.find("failed at line 12: expected a view showing \"没有这段文字\""))
        << output;
    EXPECT_EQ(std::string::npos, output.find("AddressSanitizer")) << output;
    test_support::remove_tree(root);
}

// A walk that fails while the film plays in the full-screen player ends
// with its one line within its time: the player engine's instance closes
// and its control thread ends while the modules and the players it calls
// back still live, before main returns.
TEST(AppWalk, AWalkFailingOverTheFullScreenPlayerEndsWithItsLine) {
    const std::string root = test_support::make_temp_dir("app_walk_full_player");
    ASSERT_FALSE(root.empty());
    const std::string script = root + "/player.txt", log = root + "/app.log";
    std::ofstream(script) << "advance 1\nwait-text 精选\nadvance 1\n"
                             "tap 120 543\nwait-text 电视剧\nsettle\ntap-text 电视剧\nwait-text 城南旧事\nsettle\n"
                             "tap-text 电视剧\nsettle\ntap-text 电影\nwait-text 熊猫一家\nsettle\n"
                             "tap-text 熊猫一家\nwait-text 熊猫一家的日子。\nsettle\n"
                             "tap-text 剧集\nsettle\ntap-text 评论\nsettle\ntap-text 相关\nsettle\n"
                             "wait-view VistelVideoView\ntap 160 110\nwait-pictures 25\nwait-text 00:00:01/00:00:20\n"
                             "advance 7\nsettle\ntap 160 110\nadvance 0.5\nsettle\n"
                             "tap 305 205\nsettle\nwait-text 00:00:20\ntap 160 284\nadvance 0.5\n"
                             "expect-text 没有这段文字\n";
    EXPECT_EQ(1, RunApp({"--walk", "--dir", root + "/data", "--out", root + "/run", "--script", script}, log, 600));
    const std::string output = Read(log);
    EXPECT_NE(std::string::npos, output.find("vod_client: walk failed at line ")) << output;
#if !defined(__SANITIZE_THREAD__)
    // A thread-checked build may not decode in real time: its walk can stop
    // earlier, with the small player loading, and must end as cleanly.
    EXPECT_NE(std::string::npos, output.find("failed at line 38: expected a view showing \"没有这段文字\""))
        << output;
#endif
    EXPECT_EQ(std::string::npos, output.find("Sanitizer")) << output;
    test_support::remove_tree(root);
}

// The walk's output tells what each checking line expected and saw, and
// the first step that fails ends the walk with 1, named with its line.
TEST(AppWalk, AFailingStepEndsTheWalkNamedWithWhatItExpectedAndSaw) {
    const std::string root = test_support::make_temp_dir("app_walk_step");
    ASSERT_FALSE(root.empty());
    const std::string script = root + "/walk.txt", log = root + "/walk.log";
    std::ofstream(script) << "step 1 start-up\nwait-text 精选\nstep 2 a text nowhere\nexpect-text 无此文字\n"
                             "frame never\ndump never\n";
    EXPECT_EQ(1, RunApp({"--walk", "--dir", root + "/data", "--out", root + "/run", "--script", script}, log));
    const std::string output = Read(log);
    // The player engine's own messages may come between the walk's lines.
    const size_t step1 = output.find("step 1 start-up\n");
    ASSERT_NE(std::string::npos, step1) << output;
    EXPECT_LT(output.find("\n  line 2: expected a view showing \"精选\"; saw \"精选\"", step1),
              output.find("step 2 a text nowhere\n", step1))
        << output;
    EXPECT_NE(std::string::npos, output.find("\n  line 4 FAILED: expected a view showing \"无此文字\"; saw none (shown: ",
                                             output.find("step 2 a text nowhere\n")))
        << output;
    EXPECT_NE(std::string::npos, output.find("vod_client: walk step \"2 a text nowhere\" failed at line 4: expected a "
                                             "view showing \"无此文字\"; saw none (shown: "))
        << output;
    EXPECT_EQ(std::string::npos, output.find("walk: every step held")) << output;
    EXPECT_FALSE(fs::exists(root + "/run/never.png"));
    test_support::remove_tree(root);
}

}  // namespace
