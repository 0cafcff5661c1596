// Timing of a screen script's steps, for the app's speed benchmark: what
// the program does in real time, apart from the waits on the virtual clock.
// The script's lines time-begin, time-frame, time-scroll and memory use it
// (see screen_script.h); each gives one line of figures.
#pragma once

#include <map>
#include <string>

#include "host/ui/driver.h"

namespace ui {

class ScriptTiming {
public:
    explicit ScriptTiming(Driver& driver) : start_(now(driver)) {}
    // Starts (again) the stopwatch of that name.
    void begin(Driver& driver, const std::string& name) { marks_[name] = now(driver); }
    // The screen laid out and drawn at scale (the next frame), then the
    // stopwatch's figures: "timing NAME ms=<real> slept=<ms of the waits'
    // pauses> clock=<s of the virtual clock> epoch=<s since 1970 at the
    // end>"; a name never begun counts from the script's start.
    std::string frame(Driver& driver, const std::string& name, float scale);
    // Flings the tallest table view shown that scrolls vertically, down
    // and, at an edge, the other way, until its content has moved by rows
    // times its first row's height; each display tick (the loop's work,
    // layout and drawing at scale) is timed: "scroll NAME ticks=N
    // median=<ms> p99=<ms> worst=<ms> over16=<ticks over 16.7 ms>
    // over33=<ticks over 33 ms> distance=<points> rows=<the table's rows>";
    // "" when no such table view is shown.
    std::string scroll(Driver& driver, const std::string& name, int rows, float scale);
    // The pauses of the script's waits, in real time.
    void addSlept(double seconds) { slept_ += seconds; }

private:
    struct Mark {
        double real = 0, slept = 0, clock = 0;
    };
    Mark now(Driver& driver) const;
    double slept_ = 0;
    Mark start_;
    std::map<std::string, Mark> marks_;
};

// The process's peak resident memory: "memory NAME peak-kib=<KiB>".
std::string peakMemory(const std::string& name);

}  // namespace ui
