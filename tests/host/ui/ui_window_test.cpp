// The desktop window: the run loop sleeping in a pluggable wait (as it does
// in SDL's), and the demo in an SDL window under xvfb-run, clicked with
// xdotool: the dump shows the detail page and the window's read-back
// picture matches the headless render loosely, as does the picture F2
// writes (its path printed); and a window of this process on its own
// virtual display, holding the screen saver off while the idle timer is.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

#include <SDL.h>
#include <sys/wait.h>

#include "host/foundation/app_life.h"
#include "host/foundation/run_loop.h"
#include "host/ui/renderer.h"
#include "host/ui/screen_script.h"
#include "host/ui/sdl_window.h"

namespace ui {
namespace {

// Sleeps on its own condition variable and notes each wait's timeout.
class NotingWaiter : public fnd::Waiter {
public:
    void wait(std::optional<double> timeout) override {
        std::unique_lock<std::mutex> lock(mu);
        timeouts.push_back(timeout);
        waiting = true;
        cv.notify_all();
        auto woken_up = [&] { return woken; };
        if (timeout) cv.wait_for(lock, std::chrono::duration<double>(*timeout), woken_up);
        else cv.wait(lock, woken_up);
        woken = waiting = false;
    }
    void wake() override {
        std::lock_guard<std::mutex> lock(mu);
        woken = true;
        cv.notify_all();
    }
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::optional<double>> timeouts;
    bool woken = false, waiting = false;
};

TEST(RunLoopWaiter, SleepsInTheWaiterUntilDueOrWoken) {
    fnd::RunLoop loop;
    auto waiter = std::make_shared<NotingWaiter>();
    loop.set_waiter(waiter);
    bool posted_ran = false, timer_ran = false;
    // Nothing due: the wait has no limit, and a post from another thread ends it.
    std::thread poster([&] {
        std::unique_lock<std::mutex> lock(waiter->mu);
        waiter->cv.wait(lock, [&] { return waiter->waiting; });
        lock.unlock();
        loop.post([&] { posted_ran = true; });
    });
    loop.run_until([&] { return posted_ran; });
    poster.join();
    ASSERT_FALSE(waiter->timeouts.empty());
    EXPECT_FALSE(waiter->timeouts.front().has_value());
    // A timer due: the wait is limited to it.
    waiter->timeouts.clear();
    loop.call_after(0.05, [&] { timer_ran = true; });
    loop.run_until([&] { return timer_ran; });
    ASSERT_FALSE(waiter->timeouts.empty());
    ASSERT_TRUE(waiter->timeouts.front().has_value());
    EXPECT_GT(*waiter->timeouts.front(), 0);
    EXPECT_LE(*waiter->timeouts.front(), 0.05);
    loop.set_waiter(nullptr);
}

bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs inside xvfb-run: starts the demo, waits for its window and its first
// report, clicks the first row and waits for the report showing the detail page.
constexpr const char* kSession = R"(set -u
demo="$1"; out="$2"
"$demo" --window --zoom 1 --out "$out" > "$out/demo.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
wid=$(timeout 60 xdotool search --sync --name '^host-ui demo$' | head -n 1)
[ -n "$wid" ] || { echo "the demo's window never appeared"; cat "$out/demo.log"; exit 3; }
timeout 60 bash -c 'until [ -e "$0/ready" ]; do sleep 0.05; done' "$out" || { echo "no first report"; cat "$out/demo.log"; exit 4; }
cp "$out/dump.txt" "$out/dump-list.txt"
xdotool mousemove --window "$wid" 160 86 click 1
timeout 60 bash -c 'until grep -q "Detail of Channel 1" "$0/dump.txt" 2>/dev/null; do sleep 0.05; done' "$out" \
  || { echo "the detail page never showed"; cat "$out/dump.txt"; cat "$out/demo.log"; exit 5; }
xdotool key --window "$wid" F2
timeout 60 bash -c 'until grep -q "snapshot-1.png" "$0/demo.log" 2>/dev/null; do sleep 0.05; done' "$out" \
  || { echo "F2 printed no picture's path"; cat "$out/demo.log"; exit 6; }
)";

// Runs inside xvfb-run: stops the demo as soon as its window shows, clicks
// the first row while it is stopped and lets it go on, so that the window's
// first events (its gaining focus among them) and the click are read
// together; then waits for the report showing the detail page.
constexpr const char* kQueuedClickSession = R"(set -u
demo="$1"; out="$2"
"$demo" --window --zoom 1 --out "$out" > "$out/demo.log" 2>&1 &
pid=$!
trap 'kill -CONT "$pid" 2>/dev/null; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
wid=$(timeout 60 xdotool search --sync --name '^host-ui demo$' | head -n 1)
kill -STOP "$pid"
[ -n "$wid" ] || { echo "the demo's window never appeared"; cat "$out/demo.log"; exit 3; }
xdotool mousemove --window "$wid" 160 86 click 1
kill -CONT "$pid"
timeout 60 bash -c 'until grep -q "Detail of Channel 1" "$0/dump.txt" 2>/dev/null; do sleep 0.05; done' "$out" \
  || { echo "the queued click was lost: no detail page"; cat "$out/dump.txt"; cat "$out/demo.log"; exit 5; }
)";

// The demo in a fresh virtual display by one of the sessions above; the
// session's output when it fails.
std::string run_demo_session(const char* script, const std::string& out, const char* screen) {
    std::string session = out + "/session.sh";
    std::ofstream(session) << script;
    // Servers are looked for from a number of this process's own, so that runs side by side seldom race for one.
    std::string first_server = std::to_string(100 + getpid() % 5000);
    std::string command = "xvfb-run -n " + first_server + " -a -s '-screen 0 " + screen + "' bash '" + session +
                          "' '" UI_DEMO_TOOL "' '" + out + "' > '" + out + "/session.log' 2>&1";
    return std::system(command.c_str()) == 0 ? "" : "session failed:\n" + read_text(out + "/session.log");
}

TEST(DesktopWindow, DemoUnderXvfbClickedWithXdotool) {
    if (!on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb): the window test needs it";
    ASSERT_TRUE(on_path("xdotool")) << "xvfb-run is here but xdotool is not (Debian package xdotool)";
    char dir[] = "/tmp/ui_window_test.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    std::string out = dir;
    ASSERT_EQ("", run_demo_session(kSession, out, "640x960x24"));

    EXPECT_NE(std::string::npos, read_text(out + "/dump-list.txt").find("text=\"Channel 1\""));
    std::string dump = read_text(out + "/dump.txt");
    EXPECT_NE(std::string::npos, dump.find("Detail of Channel 1"));
    // The window's own picture beside the headless render of the same tree.
    auto shown = Image::imageWithContentsOfFile(out + "/window.png");
    auto rendered = Image::imageWithContentsOfFile(out + "/render.png");
    ASSERT_TRUE(shown && rendered);
    EXPECT_EQ(Size(320, 480), shown->size());
    EXPECT_LT(differingShare(shown->bitmap(), rendered->bitmap(), 24), 0.01);
    // F2 wrote the picture shown into the report folder and printed its path.
    EXPECT_NE(std::string::npos, read_text(out + "/demo.log").find(out + "/snapshot-1.png\n"));
    auto snapshot = Image::imageWithContentsOfFile(out + "/snapshot-1.png");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(Size(320, 480), snapshot->size());
    EXPECT_LT(differingShare(snapshot->bitmap(), rendered->bitmap(), 24), 0.01);
    // For people: the pictures beside the headless walk's frames.
    std::string keep = snapshotDirectory() + "/desktop-window";
    std::filesystem::create_directories(keep);
    for (const char* name : {"window.png", "render.png", "dump.txt"})
        std::filesystem::copy_file(out + "/" + name, keep + "/" + name, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(out);
}

// A click that comes while the app is busy, read in one go with the window's
// gaining focus, is a tap all the same.
TEST(DesktopWindow, AClickQueuedBeforeTheWindowReadsItsEventsTaps) {
    if (!on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb): the window test needs it";
    ASSERT_TRUE(on_path("xdotool")) << "xvfb-run is here but xdotool is not (Debian package xdotool)";
    char dir[] = "/tmp/ui_window_test.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    std::string out = dir;
    EXPECT_EQ("", run_demo_session(kQueuedClickSession, out, "640x960x24"));
    std::filesystem::remove_all(out);
}

// A virtual display of this test's own (Xvfb, which names its display once
// it is ready); DISPLAY points at it while it lives.
class OwnDisplay {
public:
    bool start() {
        int ready[2];
        if (pipe(ready) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x960x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (number.empty()) return false;
        const char* old = std::getenv("DISPLAY");
        if (old) old_display_ = old;
        had_display_ = old != nullptr;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }
    ~OwnDisplay() {
        if (had_display_) setenv("DISPLAY", old_display_.c_str(), 1);
        else unsetenv("DISPLAY");
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
    bool had_display_ = false;
    std::string old_display_;
};

// The desktop's screen saver runs while the window shows, is held off while
// the application's idle timer is disabled (a film plays) and runs again
// once it is enabled; the window's end leaves it running.
TEST(DesktopWindow, TheScreenSaverIsHeldOffWhileTheIdleTimerIsDisabled) {
    if (!on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): the window test needs it";
    OwnDisplay display;
    ASSERT_TRUE(display.start());
    fnd::RunLoop loop;
    fnd::RunLoop::set_main(&loop);
    fnd::Application& app = fnd::Application::shared();
    app.set_idle_timer_disabled(false);
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    std::string error;
    std::unique_ptr<SdlWindow> shown = SdlWindow::open(window, SdlWindow::Options{}, &error);
    ASSERT_TRUE(shown) << error;
    // One sleep of the loop, in the window's wait.
    auto turn = [&loop] {
        bool done = false;
        loop.call_after(0.01, [&done] { done = true; });
        loop.run_until([&done] { return done; });
    };
    turn();
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    app.set_idle_timer_disabled(true);
    turn();
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    turn();
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    app.set_idle_timer_disabled(false);
    turn();
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    app.set_idle_timer_disabled(true);
    turn();
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    shown.reset();
    app.set_idle_timer_disabled(false);
    fnd::RunLoop::set_main(nullptr);
}

}  // namespace
}  // namespace ui
