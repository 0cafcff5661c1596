// Screen scripts: the driver's operations as text, one a line; words are
// split at spaces, a text runs to the end of its line, "#" starts a comment.
//
//   tap X Y                 double-tap X Y           long-press X Y
//   tap-text TEXT           tap-tag TAG              tap-row ROW [SECTION]
//   drag X1 Y1 X2 Y2 [SECONDS]                       swipe X1 Y1 X2 Y2
//   type TEXT               return                   backspace
//   compose [TEXT]          (an input method's marked TEXT; without one, its commit)
//   advance SECONDS         settle
//   frame NAME              (the screen as PNG: NAME.png in the output folder;
//                            the frame check, frame_check.h, runs over it)
//   dump NAME               (the tree as text: NAME.txt)
//   memory-warning          rotate portrait|landscape-left|landscape-right|upside-down
//   expect-text TEXT        (fails unless a view a person sees, visibility.h,
//                            shows the text; naming the views nobody sees
//                            that show it)
//   wait-text TEXT          (turns the clock a frame at a time, a millisecond
//                            of real time apart, until a view shows the text;
//                            fails after 60 s of the clock)
//   wait-pictures N         (the same until a video view, a view drawn by
//                            OpenGL ES, has been presented N pictures;
//                            +N: N more than it had before the line)
//   wait-value NAME TEXT    (the same until the host's value of NAME is TEXT)
//   upload URL FILE         (posts FILE to URL as a browser's upload form
//                            does: multipart/form-data, its part "file" under
//                            the file's own name; the app runs on while it
//                            goes, and it fails unless the answer is 200)
//   expect-gone TEXT        (fails while a view a person sees shows the text)
//   wait-gone TEXT          (waits until none does, as wait-text does)
//   expect-match PATTERN    (fails unless a view's whole text matches the
//                            regular expression PATTERN)
//   wait-match PATTERN      (waits for such a text as wait-text does)
//   expect-view CLASS       (fails unless a person sees a view of the
//                            toolkit's class CLASS, or of a subclass)
//   wait-view CLASS         (waits for such a view as wait-text does)
//   step NAME               (the lines up to the next step are one step, NAME
//                            running to the end of the line)
//   expect CHECK [ARGUMENT] (fails unless the caller's check of that name holds)
//   wait-for CHECK [ARGUMENT] (turns the clock as wait-text does until it holds)
//
// Timing, for the speed benchmark (each gives a line in measures):
//   time-begin NAME         (starts the stopwatch NAME)
//   time-frame NAME         (draws the next frame, gives the stopwatch's
//                            figures, then writes the frame as NAME.png)
//   time-scroll NAME ROWS   (flings the tallest table view shown through
//                            ROWS rows, each display tick timed)
//   memory NAME             (the process's peak resident memory)
//
// tap-row taps a row of the first table view shown. "${NAME}" in a line
// stands for the host's value of NAME (the options' values), asked when the
// line runs; a name without a value fails the line. A line that fails
// stops the script. Each step and each line that checks something (the
// expect and wait lines) is told to the options' report as it is done:
// what the line expected and what it saw. While the seen check only
// reports (frame_check.h), text and view lines hold on views nobody sees as
// they did before, and the frame check's findings fail nothing: both are
// told to the report and to reportSeen.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/ui/driver.h"
#include "host/ui/image.h"

namespace ui {

struct ScriptResult {
    bool ok = true;
    int line = 0;                      // the failing line, from 1
    std::string step;                  // the step it belongs to ("" before the first)
    std::string error;                 // why it failed
    std::vector<std::string> written;  // paths of the frames and dumps
    std::vector<std::string> measures; // the timing lines' figures, one line each
};

// What a check looked at: whether it holds, what it expects and what it saw.
struct CheckOutcome {
    bool held = false;
    std::string expected, saw;
};
using ScriptCheck = std::function<CheckOutcome(const std::string& argument)>;

// The host's value of a name of the script; none when it has none (now).
using ScriptValues = std::function<std::optional<std::string>(const std::string& name)>;

struct ScriptOptions {
    float scale = 1;                                // of the frames
    std::function<void(const std::string&)> report;  // one line at a time
    std::map<std::string, ScriptCheck> checks;       // by name, for expect and wait-for
    ScriptValues values;                             // for "${NAME}" and wait-value
};

// Runs the script on the driver, writing frames at scale into out_dir (made when missing).
ScriptResult runScreenScript(Driver& driver, std::string_view script, const std::string& out_dir, float scale = 1);
ScriptResult runScreenScript(Driver& driver, std::string_view script, const std::string& out_dir,
                             const ScriptOptions& options);

// The screen as shown: the window with the windows over it (windowsOver) drawn on top.
std::shared_ptr<Bitmap> renderScreen(Window& window, float scale);

// Of the pixels, the share differing by more than tolerance in some channel (1 when the sizes differ).
double differingShare(const Bitmap& a, const Bitmap& b, int tolerance);

}  // namespace ui
