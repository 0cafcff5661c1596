// Driver: drives a window the way fingers would, on a virtual clock. It
// makes a virtual clock and a main run loop (the previous main loop comes
// back when it goes), shows its window as the key window and sends the
// touches through the application. Gestures move in display frames
// (1/60 s), with the clock and the loop advancing between events, so
// timers of recognisers and animations run where they fall due.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/foundation/run_loop.h"
#include "host/ui/device.h"
#include "host/ui/responder.h"
#include "host/ui/view.h"

namespace ui {

class ScrollView;
class TableView;
class WebView;
struct IndexPath;

class Driver {
public:
    // The window to drive; a new one the size of the main screen when null.
    explicit Driver(std::shared_ptr<Window> window = nullptr, double start_time = 1000);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    Window& window() { return *window_; }
    const std::shared_ptr<Window>& windowRef() const { return window_; }
    // From now on drives that window, one made after the driver (an app's
    // own, which shows itself); the driver's window before it goes.
    void drive(std::shared_ptr<Window> window);
    fnd::RunLoop& loop() { return *loop_; }
    fnd::VirtualClock& clock() { return *clock_; }
    double now() const { return clock_->now(); }

    // Runs what is due within the next seconds, then leaves the clock there.
    void advance(double seconds);
    // Runs what is posted now, at the present time.
    void runPosted();
    // Advances frame by frame until no animation runs in the window and
    // nothing is posted, at most limit seconds; false when the limit was hit.
    // Work on the global queues is waited for too (in real time, at most
    // limit seconds, the clock standing), and what it posted has run.
    bool settle(double limit = 10);

    // Fingers, in the window's space. A tap holds for one frame; taps at
    // the same place within 0.35 s count up.
    void tap(Point p, int fingers = 1);
    // The centre of the view with that tag, or of the first view showing that text; false when none is seen.
    bool tapTag(int tag);
    bool tapText(std::string_view text);
    // The first view of the touched window with that tag or text that a
    // person sees (visibility.h); null when none. While the seen check
    // reports, a match that is only shown (not hidden, not transparent)
    // counts, and is reported.
    View* findTag(int tag);
    View* findText(std::string_view text);
    void doubleTap(Point p);
    void longPress(Point p, double duration = 0.6);
    // One finger along the path's corners at even speed over duration.
    void drag(const std::vector<Point>& path, double duration = 0.3);
    void swipe(Point from, Point to, double duration = 0.1, int fingers = 1);
    // Drags the scroll view from where it is to offset (within its edges) and
    // lifts the finger moving at velocity: the content's own, in points a
    // second, over the last 0.15 s. The pan begins after the first 11 points.
    void dragScrollView(ScrollView& view, Point offset, Point velocity = Point{});
    // Scrolls the row into sight when it is not shown, then taps its centre; false when there is no such row.
    bool tapRow(TableView& table, IndexPath path);
    // Scrolls the first link whose text or address is that into sight, then
    // taps the middle of its first rectangle; false when the page has no such link.
    bool tapLink(WebView& web_view, std::string_view text_or_url);
    // A tap on the status bar; false when no scroll view scrolled to top.
    bool tapStatusBar();
    // Two fingers on a horizontal line through center, from one distance apart to another.
    void pinch(Point center, float from_distance, float to_distance, double duration = 0.3);

    // Keys to the first responder: a text one composed character at a
    // time ("\n" presses return), return, backspace; false when no text input is first.
    bool type(std::string_view text);
    bool pressReturn();
    bool deleteBackward();
    // An input method composing: text shown marked in place of the run
    // marked before; an empty text commits the run. False when no text
    // input is first or it composes nothing.
    bool compose(std::string_view text);

    // Single steps: fingers down at points, moved to points, lifted, cancelled.
    TouchSet touchDown(const std::vector<Point>& points);
    void touchMove(const TouchSet& touches, const std::vector<Point>& points);
    void touchUp(const TouchSet& touches);
    void touchCancel(const TouchSet& touches);

    // The window's tree, then the alert window's while an alert shows.
    std::string dump();

    // The device turned (windows rotate where their top controller lets them), and a memory warning.
    void rotate(DeviceOrientation orientation);
    void memoryWarning();

private:
    View* findSeen(const std::function<bool(const View&)>& take, const std::string& what);
    void send(const TouchSet& changed, TouchPhase phase);
    // Moves every finger from its start to its end over duration in frames.
    void glide(const TouchSet& touches, const std::vector<Point>& from, const std::vector<Point>& to, double duration);

    std::shared_ptr<fnd::VirtualClock> clock_;
    std::unique_ptr<fnd::RunLoop> loop_;
    fnd::RunLoop* previous_main_;
    std::shared_ptr<Window> window_;
    TouchSet down_;
    double last_tap_time_ = -1;
    Point last_tap_point_;
    int tap_count_ = 0;
};

}  // namespace ui
