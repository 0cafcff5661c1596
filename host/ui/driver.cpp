/*
 * Plays a user's input into a window on a virtual clock, so that gestures and animations run
 * without waiting in real time. Gestures are built from touchDown, touchMove and touchUp, which
 * meet in send; it runs posted work before and after each event. The touches still on the glass
 * are shared in down_, and the clock moves only through advance. Views to tap are looked up
 * through findSeen, which considers what is really visible. While a driver lives, its loop is the
 * main run loop.
 */
#include "host/ui/driver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "host/foundation/dispatch.h"
#include "host/ui/alert_view.h"
#include "host/ui/animation.h"
#include "host/ui/application.h"
#include "host/ui/frame_check.h"
#include "host/ui/scroll_view.h"
#include "host/ui/table_view.h"
#include "host/ui/text_field.h"
#include "host/ui/view_dump.h"
#include "host/ui/visibility.h"
#include "host/ui/web_view.h"

namespace ui {
namespace {

// The time step for gliding fingers, for the gap between a tap's down and up, and for settle.
constexpr double kFrame = 1.0 / 60;

// Looks at the view itself and at its whole subtree, so a scroll view nested in another counts
// too.
bool any_scrolling(const View& v) {
    if (auto* s = dynamic_cast<const ScrollView*>(&v); s && s->isScrolling()) return true;
    for (const auto& sub : v.subviews())
        if (any_scrolling(*sub)) return true;
    return false;
}

}  // namespace

Driver::Driver(std::shared_ptr<Window> window, double start_time)
    : clock_(std::make_shared<fnd::VirtualClock>(start_time)),
      loop_(std::make_unique<fnd::RunLoop>(clock_)),
      previous_main_(fnd::RunLoop::main()) {
    // The loop is installed before the window is made or shown, so that work posted to the main
    // loop by either lands in this driver's loop.
    fnd::RunLoop::set_main(loop_.get());
    window_ = window ? std::move(window) : std::make_shared<Window>();
    window_->makeKeyAndVisible();
}

// Shared state is reset and the windows are let go while the loop still exists; the loop goes
// after them. The main loop found at construction is then put back, so it has to outlive the
// driver.
Driver::~Driver() {
    down_.clear();
    resetAlertWindow();
    Device::currentDevice().reset();
    resetInterfaceOrientation();
    Responder::forceResignFirstResponder();
    Keyboard::shared().reset();
    window_.reset();
    Application::shared().resetWindows();
    loop_.reset();
    fnd::RunLoop::set_main(previous_main_);
}

// Touches still down belong to the old window and are forgotten without an ended or cancelled
// event. Null or the current window changes nothing.
void Driver::drive(std::shared_ptr<Window> window) {
    if (!window || window == window_) return;
    down_.clear();
    window_ = std::move(window);
}

void Driver::advance(double seconds) { fnd::advance(*loop_, *clock_, seconds); }

// Repeats until a turn runs nothing, because posted work may post more. The clock does not move,
// so timers set for later stay waiting.
void Driver::runPosted() {
    while (loop_->run_once() > 0) {
    }
}

// The limit applies twice: to virtual time while something moves, and to real time while only
// other threads are busy. False means that a limit ran out first.
bool Driver::settle(double limit) {
    double end = now() + limit;
    const auto real_end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    for (;;) {
        // Work on the global queues answers on the main loop: once they are
        // idle, what they posted is there for runPosted.
        const bool working = !fnd::WorkerPool::globalIdle();
        // The queues were sampled before this run on purpose. Sampled after it, work could finish
        // and post its answer in between, and settle would return with that answer still waiting.
        runPosted();
        auto due = loop_->next_due();
        // Only work due by now counts. A timer set for five seconds ahead does not keep the window
        // from being settled.
        bool posted = due && *due <= now();
        bool moving = animationsInFlight(window_->layer(), now());
        for (Window* over : windowsOver(*window_)) moving = moving || animationsInFlight(over->layer(), now());
        const bool still = !moving && !any_scrolling(*window_);
        if (still && !posted && !working) return true;
        if (still) {  // only other threads' work is left: it takes real time, the clock stays
            if (std::chrono::steady_clock::now() >= real_end) return false;
            // What another thread posted after the run above runs next; else wait for the queues.
            if (!posted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (now() >= end) return false;
        advance(kFrame);
    }
}

void Driver::send(const TouchSet& changed, TouchPhase phase) {
    runPosted();  // an event comes in a later turn: what was posted (the layout pass) has run
    for (const TouchRef& t : changed) t->setPhase(phase), t->setTimestamp(now());
    for (const TouchRef& t : down_)
        if (std::find(changed.begin(), changed.end(), t) == changed.end()) t->setPhase(TouchPhase::stationary);
    Event event(changed, down_, now());
    Application::shared().sendEvent(event);
    // Lifted touches leave down_ only after the event is sent, so the event's full set still
    // includes them.
    if (phase == TouchPhase::ended || phase == TouchPhase::cancelled)
        std::erase_if(down_, [&](const TouchRef& t) { return std::find(changed.begin(), changed.end(), t) != changed.end(); });
    runPosted();
}

TouchSet Driver::touchDown(const std::vector<Point>& points) {
    TouchSet made;
    for (Point p : points) {
        auto t = std::make_shared<Touch>();
        t->setInitialLocation(p);
        // A window over the driven one (an alert showing) takes every touch.
        t->setWindow(std::static_pointer_cast<Window>(touchedWindow(*window_).shared_from_this()));
        t->setTapCount(1);
        made.push_back(t);
        // Added before send, so the began event already lists the new touches among those down.
        down_.push_back(t);
    }
    send(made, TouchPhase::began);
    return made;
}

void Driver::touchMove(const TouchSet& touches, const std::vector<Point>& points) {
    // Surplus touches keep their place and surplus points are ignored, but every touch passed in
    // is sent as moved.
    for (size_t i = 0; i < touches.size() && i < points.size(); ++i) touches[i]->moveTo(points[i]);
    send(touches, TouchPhase::moved);
}

void Driver::touchUp(const TouchSet& touches) { send(touches, TouchPhase::ended); }
void Driver::touchCancel(const TouchSet& touches) { send(touches, TouchPhase::cancelled); }

// A duration of 0.3 gives 18 steps of a sixtieth of a second; a duration of zero still makes one
// step. Time advances before each move, and the last step has k = 1, so the fingers end exactly on
// their targets. The two point lists must be equally long.
void Driver::glide(const TouchSet& touches, const std::vector<Point>& from, const std::vector<Point>& to,
                   double duration) {
    int steps = std::max(1, int(std::lround(duration / kFrame)));
    for (int i = 1; i <= steps; ++i) {
        advance(duration / steps);
        float k = float(i) / float(steps);
        std::vector<Point> at;
        for (size_t j = 0; j < from.size(); ++j)
            at.push_back(Point{from[j].x + (to[j].x - from[j].x) * k, from[j].y + (to[j].y - from[j].y) * k});
        touchMove(touches, at);
    }
}

void Driver::tap(Point p, int fingers) {
    // A tap continues the series when it starts within 0.35 seconds of the last lift and within 10
    // points of the last place. A negative last time means that there was no tap before.
    bool counts_up = last_tap_time_ >= 0 && now() - last_tap_time_ <= 0.35 &&
                     std::hypot(p.x - last_tap_point_.x, p.y - last_tap_point_.y) <= 10;
    tap_count_ = counts_up ? tap_count_ + 1 : 1;
    std::vector<Point> points;
    // Further fingers land 20 points apart to the right of p.
    for (int i = 0; i < fingers; ++i) points.push_back(Point{p.x + 20.f * i, p.y});
    TouchSet touches = touchDown(points);
    for (const TouchRef& t : touches) t->setTapCount(tap_count_);
    advance(kFrame);
    touchUp(touches);
    last_tap_time_ = now();
    last_tap_point_ = p;
}

View* Driver::findSeen(const std::function<bool(const View&)>& take, const std::string& what) {
    // Layout runs first, so the search works on current frames.
    window_->layoutPass();
    Window& touched = touchedWindow(*window_);
    const Seer seer(screenWindows(*window_));
    std::vector<Match> matches = lookUp(seer, take);
    // Touches go to the top window: only its views can be tapped.
    std::erase_if(matches, [&](const Match& m) { return m.view->window() != &touched; });
    if (View* seen = firstSeen(matches)) return seen;
    // With no visible match, the older rule picks a view, and the pick is reported. It is returned
    // only if the visibility check is not set to fail; otherwise the caller gets null.
    View* old = firstShownByOldRule(matches);
    if (old) reportSeen(what + ": only in views nobody sees: " + unseenMatches(matches));
    return seenCheckFails() ? nullptr : old;
}

View* Driver::findTag(int tag) {
    return findSeen([&](const View& v) { return v.tag() == tag; }, "the view of tag " + std::to_string(tag));
}

// The whole text has to match: "Channel 1" does not find "Channel 10".
View* Driver::findText(std::string_view text) {
    return findSeen([&](const View& v) { return v.findableText() == text; }, "the text \"" + std::string(text) + "\"");
}

bool Driver::tapTag(int tag) {
    View* v = findTag(tag);
    if (!v) return false;
    // Taps the middle of the view, converted from its own coordinates to the window's.
    tap(v->convertPointToView(Point{v->bounds().mid_x(), v->bounds().mid_y()}, nullptr));
    return true;
}

bool Driver::tapText(std::string_view text) {
    View* v = findText(text);
    if (!v) return false;
    tap(v->convertPointToView(Point{v->bounds().mid_x(), v->bounds().mid_y()}, nullptr));
    return true;
}

void Driver::doubleTap(Point p) {
    tap(p);
    // Well inside the 0.35 seconds tap allows, so the second tap gets a count one higher than the
    // first.
    advance(0.1);
    tap(p);
}

void Driver::longPress(Point p, double duration) {
    TouchSet touches = touchDown({p});
    advance(duration);
    touchUp(touches);
}

// Drags from the view's centre so that the content moves by the wanted distance and the finger
// lifts at the wanted speed. To go from offset 0 to 100 down the page, starting at y 240, the
// finger first moves 11 points to y 229, which are not counted in the distance, and lifts at y
// 129.
void Driver::dragScrollView(ScrollView& view, Point offset, Point velocity) {
    runPosted();
    Rect r = view.convertRectToView(view.bounds(), nullptr);
    Point p0{r.mid_x(), r.mid_y()};
    Point d{offset.x - view.contentOffset().x, offset.y - view.contentOffset().y};
    // The finger moves against the content.
    Point dir{-d.x, -d.y};
    // With no distance to cover, the direction comes from the velocity; with neither, the finger
    // goes straight up.
    if (std::hypot(dir.x, dir.y) < 1e-3f) dir = Point{-velocity.x, -velocity.y};
    float len = std::hypot(dir.x, dir.y);
    dir = len < 1e-3f ? Point{0, -1} : Point{dir.x / len, dir.y / len};
    constexpr double kTail = 0.15;
    Point p1{p0.x + dir.x * 11, p0.y + dir.y * 11};
    Point end{p1.x - d.x, p1.y - d.y};
    // The finger overshoots to this point, then returns to end in 0.15 seconds. With a velocity of
    // 1000 down the page, that is 150 points back, and so 1000 points a second at the lift.
    Point tail{end.x + velocity.x * float(kTail), end.y + velocity.y * float(kTail)};
    TouchSet touches = touchDown({p0});
    glide(touches, {p0}, {p1}, kFrame);
    glide(touches, {p1}, {tail}, 0.3);
    glide(touches, {tail}, {end}, kTail);
    touchUp(touches);
}

bool Driver::tapRow(TableView& table, IndexPath path) {
    runPosted();
    Rect r = table.rectForRowAtIndexPath(path);
    // An empty rectangle means that there is no row to tap at this path.
    if (r.size.height <= 0) return false;
    if (!table.cellForRowAtIndexPath(path)) table.scrollToRowAtIndexPath(path, TableViewScrollPosition::middle, false);
    runPosted();
    // Only the visible part of the row is aimed at. A row from y 88 to 132 in a table scrolled to
    // 100 shows 100 to 132, so the tap lands at 116.
    Rect shown = intersect_rect(r, Rect(table.contentOffset(), table.bounds().size));
    if (shown.size.height <= 0) return false;
    tap(table.convertPointToView(Point{shown.mid_x(), shown.mid_y()}, nullptr));
    return true;
}

bool Driver::tapLink(WebView& web_view, std::string_view text_or_url) {
    runPosted();
    const auto& links = web_view.links();
    auto link = std::find_if(links.begin(), links.end(),
                             [&](const WebLink& l) { return l.text == text_or_url || l.url == text_or_url; });
    if (link == links.end()) return false;
    // A link can cover several rectangles, and the first is the one tapped. It is copied, so it
    // stays valid while the posted work below runs.
    Rect r = link->rects.front();
    web_view.scrollView().scrollRectToVisible(r, false);
    runPosted();
    tap(web_view.pageView().convertPointToView(Point{r.mid_x(), r.mid_y()}, nullptr));
    return true;
}

bool Driver::tapStatusBar() {
    runPosted();
    // The qualifier picks the free function; without it the name would mean this method.
    return ui::tapStatusBar(*window_);
}

void Driver::drag(const std::vector<Point>& path, double duration) {
    if (path.empty()) return;
    float total = 0;
    for (size_t i = 1; i < path.size(); ++i)
        total += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    TouchSet touches = touchDown({path.front()});
    for (size_t i = 1; i < path.size(); ++i) {
        float len = std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
        // Time is shared out by length for an even speed: legs of 30 and 10 points in 0.4 seconds
        // take 0.3 and 0.1. If all points coincide, the legs get equal shares. A single point
        // makes no leg, just a touch down and up.
        double part = total > 0 ? duration * len / total : duration / double(path.size() - 1);
        glide(touches, {path[i - 1]}, {path[i]}, part);
    }
    touchUp(touches);
}

void Driver::swipe(Point from, Point to, double duration, int fingers) {
    std::vector<Point> a, b;
    for (int i = 0; i < fingers; ++i) {
        a.push_back(Point{from.x + 20.f * i, from.y});
        b.push_back(Point{to.x + 20.f * i, to.y});
    }
    TouchSet touches = touchDown(a);
    glide(touches, a, b, duration);
    touchUp(touches);
}

// The fingers sit level on either side of c. Around x 160, going from 100 to 200 moves them from
// 110 and 210 to 60 and 260.
void Driver::pinch(Point c, float from_distance, float to_distance, double duration) {
    std::vector<Point> a{{c.x - from_distance / 2, c.y}, {c.x + from_distance / 2, c.y}};
    std::vector<Point> b{{c.x - to_distance / 2, c.y}, {c.x + to_distance / 2, c.y}};
    TouchSet touches = touchDown(a);
    glide(touches, a, b, duration);
    touchUp(touches);
}

// Inserts one composed character at a time, so a base letter and its combining marks go in
// together. The active input is asked for again each time because the posted work may have changed
// it. True means that typing began, even if editing ended before the last character.
bool Driver::type(std::string_view text) {
    if (!Keyboard::activeInput()) return false;
    fnd::UString all(text);
    for (size_t at = 0; at < all.length();) {
        TextInput* input = Keyboard::activeInput();
        if (!input) break;  // a return ended the editing
        fnd::Range r = all.composed_range_at(at);
        input->insertText(all.substr(r));
        runPosted();
        at = r.end();
    }
    return true;
}

bool Driver::pressReturn() {
    TextInput* input = Keyboard::activeInput();
    if (!input) return false;
    input->returnKey();
    runPosted();
    return true;
}

// Empty text ends the composition through unmarkText; other text becomes the marked text. The
// result is the input's own answer.
bool Driver::compose(std::string_view text) {
    TextInput* input = Keyboard::activeInput();
    if (!input) return false;
    bool composed = text.empty() ? input->unmarkText() : input->setMarkedText(fnd::UString(text));
    runPosted();
    return composed;
}

bool Driver::deleteBackward() {
    TextInput* input = Keyboard::activeInput();
    if (!input) return false;
    input->deleteBackward();
    runPosted();
    return true;
}

// Posted work is finished first, so the turn starts from a settled layout, and again afterwards,
// so what the turn posted has run on return.
void Driver::rotate(DeviceOrientation orientation) {
    runPosted();
    Device::currentDevice().setOrientation(orientation);
    runPosted();
}

void Driver::memoryWarning() {
    sendMemoryWarning();
    runPosted();
}

// The driven window comes first, followed by the windows over it, such as a showing alert.
std::string Driver::dump() {
    std::string out = ui::dump(*window_);
    for (Window* over : windowsOver(*window_)) out += ui::dump(*over);
    return out;
}

}  // namespace ui
