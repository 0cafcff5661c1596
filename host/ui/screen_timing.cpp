/*
 * Turns a script's timing lines into text figures by taking marks of three running values, real
 * time, slept time and the driver's virtual clock, and subtracting one mark from another. The
 * frame figures use a stored mark, while scrolling drives touches through the driver and times its
 * ticks one by one. Both draw through renderScreen and drop the bitmap, so the cost of drawing
 * counts but no file is written here.
 */
#include "host/ui/screen_timing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

#include "host/ui/scroll_view.h"
#include "host/ui/table_view.h"
#include "host/ui/screen_script.h"

namespace ui {
namespace {

constexpr double kTick = 1.0 / 60;

// Steady clock, so a change of the system's time can't distort an interval; only differences
// between two readings mean anything.
double real_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double epoch_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool shown(const View& v) {
    for (const View* p = &v; p; p = p->superview().get())
        if (p->isHidden() || p->alpha() <= 0.01f) return false;
    return v.window() != nullptr;
}

// Visits parents before children and replaces best only for a strictly taller view, so of equal
// heights the first one met stays. best must be null or a valid view on entry.
void tallest_scroller(View& v, ScrollView*& best) {
    if (auto* s = dynamic_cast<ScrollView*>(&v); s && shown(*s) && s->contentSize().height > s->bounds().size.height &&
                                                 (!best || s->bounds().size.height > best->bounds().size.height))
        best = s;
    for (const auto& sub : v.subviews()) tallest_scroller(*sub, best);
}

std::string ms(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds * 1000);
    return text;
}

}  // namespace

// The constructor calls this to fill start_, so slept_ must stay declared before start_.
ScriptTiming::Mark ScriptTiming::now(Driver& driver) const { return Mark{real_seconds(), slept_, driver.now()}; }

std::string ScriptTiming::frame(Driver& driver, const std::string& name, float scale) {
    auto it = marks_.find(name);
    const Mark from = it == marks_.end() ? start_ : it->second;
    // Posted work runs before the end mark, so its time is part of the frame's figure. The stored
    // mark stays as it is: a second call with the same name counts from the same begin.
    driver.runPosted();
    renderScreen(driver.window(), scale);
    Mark to = now(driver);
    char line[256];
    std::snprintf(line, sizeof line, "timing %s ms=%s slept=%s clock=%.3f epoch=%.6f", name.c_str(),
                  ms(to.real - from.real).c_str(), ms(to.slept - from.slept).c_str(), to.clock - from.clock,
                  epoch_seconds());
    return line;
}

std::string ScriptTiming::scroll(Driver& driver, const std::string& name, int rows, float scale) {
    // Pending work and layout are done before any tick is timed, and the sizes compared below are
    // then current.
    driver.runPosted();
    driver.window().layoutPass();
    ScrollView* found = nullptr;
    tallest_scroller(driver.window(), found);
    auto* view = dynamic_cast<TableView*>(found);
    if (!view) return "";
    const float points = float(rows) * view->rectForRowAtIndexPath(IndexPath{0, 0}).size.height;
    int row_count = 0;
    for (int section = 0; section < view->numberOfSections(); ++section) row_count += view->numberOfRowsInSection(section);
    std::vector<double> ticks;
    auto tick = [&](const std::function<void()>& work) {
        double t0 = real_seconds();
        work();
        renderScreen(driver.window(), scale);
        ticks.push_back(real_seconds() - t0);
    };
    float moved = 0, direction = 1;  // 1: the content moves up (the finger up)
    for (int fling = 0; moved < points && fling < 1000; ++fling) {
        float max_y = view->contentSize().height - view->bounds().size.height;
        float y = view->contentOffset().y;
        if (direction > 0 && y >= max_y - 1) direction = -1;
        else if (direction < 0 && y <= 1) direction = 1;
        Rect r = view->convertRectToView(view->bounds(), nullptr);
        // Starts a quarter of the height off the middle, leaving room for the stroke of 11 + 4 *
        // 30 = 131 points across it.
        Point p{r.mid_x(), r.mid_y() + direction * r.size.height / 4};
        float before = y;
        TouchSet touches = driver.touchDown({p});
        // A quick flick: the pan's 11 points, then 30 points a frame (1800 points a second).
        for (int step = 0; step < 5; ++step) {
            p.y -= direction * (step == 0 ? 11.f : 30.f);
            tick([&] {
                driver.advance(kTick);
                driver.touchMove(touches, {p});
            });
        }
        tick([&] { driver.touchUp(touches); });
        // Lets the fling run out, for at most 600 ticks, which is 10 s of the virtual clock.
        for (int guard = 0; view->isScrolling() && guard < 600; ++guard) tick([&] { driver.advance(kTick); });
        float step = std::fabs(view->contentOffset().y - before);
        moved += step;
        // A fling that moved nothing tries the other way next; the cap of 1000 flings ends the
        // loop when neither way moves.
        if (step < 1) direction = -direction;
    }
    if (ticks.empty()) return "";
    std::vector<double> sorted = ticks;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank: with 200 ticks, 0.99 gives int(197.51), index 197, the third slowest.
    auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size() - 1) + 0.5))]; };
    long over16 = std::count_if(sorted.begin(), sorted.end(), [](double t) { return t > 1.0 / 60; });
    long over33 = std::count_if(sorted.begin(), sorted.end(), [](double t) { return t > 2.0 / 60; });
    char line[320];
    std::snprintf(line, sizeof line,
                  "scroll %s ticks=%zu median=%s p99=%s worst=%s over16=%ld over33=%ld distance=%.0f rows=%d",
                  name.c_str(), sorted.size(), ms(at(0.5)).c_str(), ms(at(0.99)).c_str(), ms(sorted.back()).c_str(),
                  over16, over33, moved, row_count);
    return line;
}

std::string peakMemory(const std::string& name) {
    std::ifstream status("/proc/self/status");
    // Stays -1 when the status file can't be read or has no such line.
    long kib = -1;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) kib = std::atol(line.c_str() + 6);
    return "memory " + name + " peak-kib=" + std::to_string(kib);
}

}  // namespace ui
