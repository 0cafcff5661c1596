// SdlWindow: shows a toolkit window (with the alert window over it) in an
// SDL2 window at zoom 1 or 2 and feeds it the mouse and keys, on the main
// run loop. It becomes the loop's waiter: the loop sleeps in SDL's event
// wait up to its next due time, and a post from any thread wakes it with an
// SDL user event. Each wait draws the window first.
//
// The mouse is one finger; Ctrl-drag pinches (a second finger mirrored
// about the press point); typed text and Return and Backspace go to the
// first responder. F1 writes a dump, F2 a snapshot (the picture the window
// shows, "snapshot-N.png" in the snapshot folder, N the first number free
// there; its path printed on standard output), F3 sends a memory warning,
// F4 turns the device between portrait and landscape. Minimising the window
// sends the app's life cycle to the background, restoring it back to
// active; closing it terminates the app and stops the loop.
//
// The desktop's screen saver runs as it likes, but while the application's
// idle timer is disabled (a film plays, downloads run): then it is held off,
// until the timer is enabled again.
//
// With a report folder, the window writes "dump.txt", "window.png" (its
// read-back) and "render.png" (the headless render at the zoom) there
// after its first drawing and again once things are still after each
// input and after each change of the view tree's dump that came without
// one (what a timer or a post on the loop did), each file replaced whole;
// "ready" appears with the first report.
#pragma once

#include <memory>
#include <string>

#include "host/ui/image.h"
#include "host/ui/view.h"

namespace ui {

class SdlWindow {
public:
    struct Options {
        int zoom = 1;  // 1 or 2
        std::string title = "host-ui";
        std::string report_dir;  // none when empty
        std::string snapshot_dir;  // F2's folder (made when missing); the toolkit's snapshot folder when empty
    };
    // Null (with the reason) when SDL cannot open a window, or without a main run loop.
    static std::unique_ptr<SdlWindow> open(std::shared_ptr<Window> window, const Options& options, std::string* error);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Draws the window now; with read_back, answers the pixels the SDL window shows.
    std::shared_ptr<Bitmap> present(bool read_back = false);
    // Brings the window to the front (restored when minimised).
    void raise();

    struct State;

private:
    explicit SdlWindow(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace ui
