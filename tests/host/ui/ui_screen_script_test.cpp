// Screen scripts: the demo walked headless (frames and dumps of the list,
// mid-push, the detail page, an alert and a form sheet), the wait for a
// video view's pictures, a settle that waits for the global queues' answer,
// the wait for a view of a class, and the lines a script refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "host/foundation/dispatch.h"
#include "host/ui/demo/demo_app.h"
#include "host/ui/driver.h"
#include "host/ui/eagl.h"
#include "host/ui/label.h"
#include "host/ui/renderer.h"
#include "host/ui/screen_script.h"
#include "support/member_server.h"

namespace ui {
namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::shared_ptr<Image> read_png(const std::string& path) { return Image::imageWithContentsOfFile(path); }

TEST(ScreenScript, WalksTheDemo) {
    std::string out = snapshotDirectory() + "/demo-walk";
    std::filesystem::remove_all(out);
    Driver driver;
    setRootViewController(driver.window(), demo::makeDemoRoot());
    ScriptResult r = runScreenScript(driver, demo::kDemoWalk, out, 1);
    ASSERT_TRUE(r.ok) << "line " << r.line << ": " << r.error;
    EXPECT_EQ(10u, r.written.size());

    EXPECT_NE(std::string::npos, read_text(out + "/01-list.txt").find("text=\"Channel 1\""));
    std::string detail = read_text(out + "/03-detail.txt");
    EXPECT_NE(std::string::npos, detail.find("Detail of Channel 1"));
    EXPECT_NE(std::string::npos, detail.find("UINavigationButton"));  // the back button
    EXPECT_NE(std::string::npos, read_text(out + "/04-alert.txt").find("UIAlertView"));
    std::string sheet = read_text(out + "/05-form-sheet.txt");
    EXPECT_NE(std::string::npos, sheet.find("UIFormSheetView"));
    EXPECT_NE(std::string::npos, sheet.find("Quality: high"));

    auto list = read_png(out + "/01-list.png"), mid = read_png(out + "/02-mid-push.png");
    auto page = read_png(out + "/03-detail.png"), alert = read_png(out + "/04-alert.png");
    auto back = read_png(out + "/06-back.png");
    ASSERT_TRUE(list && mid && page && alert && back);
    EXPECT_EQ(Size(320, 480), list->size());
    // Mid-push shows neither end; the alert darkens the page; back is the list again (scrolled to the top).
    EXPECT_GT(differingShare(mid->bitmap(), list->bitmap(), 24), 0.05);
    EXPECT_GT(differingShare(mid->bitmap(), page->bitmap(), 24), 0.05);
    EXPECT_GT(differingShare(alert->bitmap(), page->bitmap(), 24), 0.3);
    EXPECT_LT(differingShare(back->bitmap(), list->bitmap(), 24), 0.01);
}

// A view drawn by OpenGL ES gets its pictures from a thread of its own, as a
// player's video view does; the script waits for the count, not for a time.
TEST(ScreenScript, WaitsForAVideoViewsPictures) {
    Driver driver;
    setRootViewController(driver.window(), demo::makeDemoRoot());
    auto gl = std::make_shared<EAGLLayer>();
    struct VideoView : View {
        explicit VideoView(std::shared_ptr<Layer> layer) : View(std::move(layer)) {}
    };
    auto video = std::make_shared<VideoView>(gl);
    video->setFrame(Rect(0, 20, 320, 180));
    driver.window().addSubview(video);
    std::thread decoder([gl] {
        for (int i = 0; i < 30; ++i) gl->deliver(Bitmap::make(4, 4));
    });
    ScriptResult r = runScreenScript(driver, "wait-pictures 25\nsettle\n", snapshotDirectory() + "/script-pictures", 1);
    decoder.join();
    ASSERT_TRUE(r.ok) << "line " << r.line << ": " << r.error;
    EXPECT_GE(gl->presentedFrames(), 25u);
    EXPECT_GE(gl->shownFrames(), 1u) << "the main loop took the newest picture";

    // Once taken, more than were ever presented waits out the clock.
    r = runScreenScript(driver, "wait-pictures 31\n", snapshotDirectory() + "/script-pictures", 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "expected a video view given 31 pictures; saw 30 within 60 s");

    // "+N" counts from the pictures already presented: it holds once N more
    // came (given on the clock's first turn, after the line has counted).
    driver.loop().schedule_timer(0.01, false, [gl](fnd::TimerId) {
        for (int i = 0; i < 5; ++i) gl->deliver(Bitmap::make(4, 4));
    });
    r = runScreenScript(driver, "wait-pictures +5\n", snapshotDirectory() + "/script-pictures", 1);
    ASSERT_TRUE(r.ok) << "line " << r.line << ": " << r.error;
    EXPECT_EQ(gl->presentedFrames(), 35u);
}

// A screen that reads something on the global queues and shows it on the
// main loop: the script's settle has it shown before the next line, however
// long the read takes in real time, and the clock does not move for it.
TEST(ScreenScript, SettleWaitsForTheGlobalQueuesAnswer) {
    Driver driver;
    auto label = std::make_shared<Label>(Rect(10, 40, 300, 30));
    driver.window().addSubview(label);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string text = "http://127.0.0.1:" + std::to_string(15642 + round);
        const double before = driver.now();
        ASSERT_TRUE(fnd::dispatch_global(fnd::Priority::normal, [text, label, round] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * round));  // a slow read
            fnd::dispatch_main_async([text, label] { label->setText(fnd::UString(text)); });
        }));
        ScriptResult r = runScreenScript(driver, "settle\nexpect-text " + text + "\n", snapshotDirectory(), 1);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(before, driver.now());
        EXPECT_TRUE(fnd::WorkerPool::globalIdle());
    }
}

// A view of a class counts once it is shown: neither it nor a view it lies
// in hidden; the wait turns the clock until a timer has put one there. The
// line that fails names the views nobody sees.
TEST(ScreenScript, WaitsForAViewOfAClassToShow) {
    Driver driver;
    auto holder = std::make_shared<View>(Rect(0, 20, 320, 100));
    holder->setHidden(true);
    holder->addSubview(std::make_shared<Label>(Rect(0, 0, 100, 20)));
    driver.window().addSubview(holder);
    ScriptResult r = runScreenScript(driver, "expect-view UILabel\n", snapshotDirectory(), 1);
    EXPECT_EQ(r.error,
              "expected a view of class UILabel shown; saw only views nobody sees: UIWindow/UIView/UILabel in hidden "
              "UIWindow/UIView");
    driver.loop().schedule_timer(0.5, false, [holder](fnd::TimerId) { holder->setHidden(false); });
    r = runScreenScript(driver, "wait-view UILabel\nexpect-view UIView\n", snapshotDirectory(), 1);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_GE(driver.now(), 1000.5);
}

// Timing lines: a stopwatch to the next frame (written as NAME.png), a fling
// through more rows than the list has (down, then back from its end) and
// the peak memory, each one line of figures.
TEST(ScreenScript, TimesFramesFlingsAndMemory) {
    std::string out = snapshotDirectory() + "/script-timing";
    std::filesystem::remove_all(out);
    Driver driver;
    setRootViewController(driver.window(), demo::makeDemoRoot());
    const std::string script = "time-frame start\ntime-begin open\ntap-text Channel 2\nsettle\ntime-frame open\n"
                               "tap-text Channels\nsettle\ntime-scroll list 50\nmemory end\n";
    ScriptResult r = runScreenScript(driver, script, out, 1);
    ASSERT_TRUE(r.ok) << "line " << r.line << ": " << r.error;
    ASSERT_EQ(4u, r.measures.size());
    EXPECT_EQ(0u, r.measures[0].rfind("timing start ms=", 0)) << r.measures[0];
    EXPECT_NE(std::string::npos, r.measures[1].find(" slept=0.00 ")) << r.measures[1];
    double clock = -1;
    std::sscanf(r.measures[1].c_str() + r.measures[1].find("clock="), "clock=%lf", &clock);
    EXPECT_GT(clock, 0.35);  // the push's slide ran on the clock
    EXPECT_NE(nullptr, read_png(out + "/open.png"));

    int ticks = 0, rows = 0;
    float distance = 0;
    const std::string& fling = r.measures[2];
    ASSERT_EQ(0u, fling.rfind("scroll list ticks=", 0)) << fling;
    std::sscanf(fling.c_str(), "scroll list ticks=%d", &ticks);
    std::sscanf(fling.c_str() + fling.find("distance="), "distance=%f rows=%d", &distance, &rows);
    EXPECT_GT(ticks, 0);
    ASSERT_GT(rows, 0);
    ASSERT_LT(rows, 50);
    EXPECT_GE(distance, 50 * 44.f);  // rows of 44 points
    EXPECT_EQ(0u, r.measures[3].rfind("memory end peak-kib=", 0)) << r.measures[3];
    EXPECT_EQ(std::string::npos, r.measures[3].find("peak-kib=-1"));
}

TEST(ScreenScript, StopsAtTheFirstFailingLine) {
    struct Case {
        const char* script;
        int line;
        const char* error;
    };
    const Case cases[] = {
        {"settle\nwiggle 3\n", 2, "unknown operation \"wiggle\""},
        {"# nothing here\n\ntap-text Nowhere\n", 3, "no view shows \"Nowhere\""},
        {"frame ../escape\n", 1, "frame wants a plain NAME"},
        {"tap 10\n", 1, "tap wants X Y"},
        {"rotate sideways\n", 1, "rotate wants portrait, landscape-left, landscape-right or upside-down"},
        {"expect sound\n", 1, "no check named \"sound\""},
        {"step\n", 1, "step wants a NAME"},
        {"expect-match Channel [\n", 1, "expect-match wants a PATTERN"},
        {"wait-pictures\n", 1, "wait-pictures wants a count N or +N"},
        {"settle\nwait-pictures 0\n", 2, "wait-pictures wants a count N or +N"},
        {"wait-pictures 3 frames\n", 1, "wait-pictures wants a count N or +N"},
        {"wait-pictures +0\n", 1, "wait-pictures wants a count N or +N"},
        {"wait-pictures +x\n", 1, "wait-pictures wants a count N or +N"},
        {"time-scroll list\n", 1, "time-scroll wants NAME ROWS"},
        {"time-scroll list 0\n", 1, "time-scroll wants NAME ROWS"},
        {"time-frame ../escape\n", 1, "time-frame wants a plain NAME"},
        {"tap-text Channel 1\nsettle\ntime-scroll detail 5\n", 3, "no table view shown scrolls vertically"},
        {"settle\ntap-text ${nothing}\n", 2, "no value of nothing"},
        {"tap-text ${open\n", 1, "\"${\" without its \"}\""},
        {"upload http://127.0.0.1:1/upload\n", 1, "upload wants URL FILE"},
        {"wait-value\n", 1, "wait-value wants NAME TEXT"},
        {"wait-view\n", 1, "wait-view wants a CLASS"},
        {"expect-view UISlider\n", 1, "expected a view of class UISlider shown; saw none"},
    };
    for (const Case& c : cases) {
        Driver driver;
        setRootViewController(driver.window(), demo::makeDemoRoot());
        ScriptResult r = runScreenScript(driver, c.script, snapshotDirectory() + "/script-errors", 1);
        EXPECT_FALSE(r.ok) << c.script;
        EXPECT_EQ(c.line, r.line) << c.script;
        EXPECT_EQ(c.error, r.error) << c.script;
    }
}

// Each step is told as it begins and each checking line with what it
// expected and saw; the first line that does not hold stops the script and
// names its step, and what it saw lists the texts shown instead.
TEST(ScreenScript, TellsWhatEachStepExpectedAndSawAndNamesTheFailingOne) {
    Driver driver;
    setRootViewController(driver.window(), demo::makeDemoRoot());
    int looks = 0;
    ScriptOptions options;
    options.checks["ready"] = [&](const std::string& argument) {
        ++looks;
        return CheckOutcome{looks >= 3, "ready " + argument, std::to_string(looks) + " looks"};
    };
    std::vector<std::string> told;
    options.report = [&](const std::string& line) { told.push_back(line); };
    const char* script =
        "step 1 the list\n"
        "settle\n"
        "expect-match Chan+el 1\n"
        "wait-for ready soon\n"
        "step 2 the detail\n"
        "tap-text Channel 1\n"
        "settle\n"
        "expect-text Channel 99\n"
        "frame never\n";
    ScriptResult r = runScreenScript(driver, script, snapshotDirectory() + "/script-steps", options);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(8, r.line);
    EXPECT_EQ("2 the detail", r.step);
    EXPECT_EQ(0u, r.error.rfind("expected a view showing \"Channel 99\"; saw none (shown: ", 0)) << r.error;
    EXPECT_NE(std::string::npos, r.error.find("\"Detail of Channel 1\"")) << r.error;
    EXPECT_TRUE(r.written.empty()) << "nothing after the failing line ran";
    ASSERT_EQ(5u, told.size());
    EXPECT_EQ("step 1 the list", told[0]);
    EXPECT_EQ("  line 3: expected a view whose text matches /Chan+el 1/; saw \"Channel 1\"", told[1]);
    EXPECT_EQ("  line 4: expected ready soon; saw 3 looks after 0.0 s", told[2]);
    EXPECT_EQ("step 2 the detail", told[3]);
    EXPECT_EQ("  line 8 FAILED: " + r.error, told[4]);
}

// The host's values in a line, and an upload as a browser's form sends it,
// received by a loopback server; a refused one names its address.
TEST(ScreenScript, UploadsAFileAsABrowsersFormToTheHostsAddress) {
    std::mutex lock;
    std::string method, path, body;
    test_support::MemberServer server;
    ASSERT_TRUE(server.start([&](const std::string& m, const std::string& p, const std::string& b) {
        std::lock_guard<std::mutex> hold(lock);
        method = m, path = p, body = b;
        return std::string("0");
    }));
    const std::string dir = snapshotDirectory() + "/script-upload";
    std::filesystem::create_directories(dir);
    static const char kData[] = "frame\0\r\n--not the end\xff";
    const std::string data(kData, sizeof kData - 1);
    std::ofstream(dir + "/clip.mp4", std::ios::binary) << data;
    int asked = 0;
    const ScriptValues values = [&](const std::string& name) -> std::optional<std::string> {
        if (name == "base") return "http://127.0.0.1:" + std::to_string(server.port());
        if (name == "dir") return dir;
        if (name == "ready") return std::string(++asked >= 3 ? "yes" : "no");
        return std::nullopt;
    };
    Driver driver;
    setRootViewController(driver.window(), demo::makeDemoRoot());
    ScriptOptions options;
    options.values = values;
    ScriptResult r = runScreenScript(driver, "wait-value ready yes\nupload ${base}/upload ${dir}/clip.mp4\n", dir, options);
    ASSERT_TRUE(r.ok) << r.line << ": " << r.error;
    EXPECT_EQ(asked, 3);
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_EQ(method, "POST");
        EXPECT_EQ(path, "/upload");
        const std::string part = "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"clip.mp4\"\r\n"
                                 "Content-Type: application/octet-stream\r\n\r\n" + data + "\r\n--";
        const size_t at = body.find(part);
        ASSERT_NE(at, std::string::npos) << body;
        const std::string boundary = body.substr(0, at);  // "--" and the boundary
        EXPECT_EQ(body.substr(at + part.size() - 2), boundary + "--\r\n");
    }
    r = runScreenScript(driver, "upload http://127.0.0.1:1/upload ${dir}/clip.mp4\n", dir, options);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("upload: http://127.0.0.1:1/upload: connect", 0), 0u) << r.error;
    r = runScreenScript(driver, "upload ${base}/upload ${dir}/none.mp4\n", dir, options);
    EXPECT_EQ(r.error, "upload: cannot read " + dir + "/none.mp4");
}

}  // namespace
}  // namespace ui
