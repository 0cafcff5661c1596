// The view toolkit's demo. With --window it opens an SDL2 window on the
// display (zoom 1 or 2; with --out it keeps a report of the screen there,
// see sdl_window.h, and F2 writes its pictures there); otherwise it walks the demo headless with a screen
// script (the built-in walk, or --script FILE), writing frames and dumps
// into --out (default "ui_demo").
//
//   ui_demo [--window] [--zoom 1|2] [--out DIR] [--script FILE]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "host/foundation/run_loop.h"
#include "host/ui/demo/demo_app.h"
#include "host/ui/device.h"
#include "host/ui/driver.h"
#include "host/ui/screen_script.h"
#include "host/ui/sdl_window.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: ui_demo [--window] [--zoom 1|2] [--out DIR] [--script FILE]\n");
    return 2;
}

int run_window(int argc, char** argv, int zoom, const std::string& out) {
    fnd::RunLoop loop;
    fnd::RunLoop::set_main(&loop);
    ui::demo::registerDemo();
    std::unique_ptr<ui::SdlWindow> window;
    int status = 0;
    // The delegate makes its window at launch; the SDL window shows it from the first turn on.
    loop.post([&] {
        ui::SdlWindow::Options options;
        options.zoom = zoom;
        options.title = ui::demo::kWindowTitle;
        options.report_dir = out;
        options.snapshot_dir = out;
        std::string error;
        window = ui::SdlWindow::open(ui::demo::launchedWindow(), options, &error);
        if (!window) {
            std::fprintf(stderr, "ui_demo: cannot open the window: %s\n", error.c_str());
            status = 3;
            loop.stop();
        }
    });
    int main_status = ui::applicationMain(argc, argv, "DemoAppDelegate");
    window.reset();
    fnd::RunLoop::set_main(nullptr);
    return status ? status : main_status;
}

int run_script(const std::string& script_path, const std::string& out, int zoom) {
    std::string script = ui::demo::kDemoWalk;
    if (!script_path.empty()) {
        std::ifstream in(script_path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "ui_demo: cannot read %s\n", script_path.c_str());
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        script = text.str();
    }
    ui::Driver driver;
    ui::setRootViewController(driver.window(), ui::demo::makeDemoRoot());
    ui::ScriptResult result = ui::runScreenScript(driver, script, out, float(zoom));
    for (const std::string& path : result.written) std::printf("%s\n", path.c_str());
    if (!result.ok) {
        std::fprintf(stderr, "ui_demo: line %d: %s\n", result.line, result.error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool window = false;
    int zoom = 1;
    std::string out, script;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "--window") window = true;
        else if (arg == "--zoom" && has_value) zoom = std::atoi(argv[++i]);
        else if (arg == "--out" && has_value) out = argv[++i];
        else if (arg == "--script" && has_value) script = argv[++i];
        else return usage();
    }
    if (zoom != 1 && zoom != 2) return usage();
    if (window) return run_window(argc, argv, zoom, out);
    return run_script(script, out.empty() ? "ui_demo" : out, zoom);
}
