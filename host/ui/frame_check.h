// The frame check: what on a drawn screen a person cannot use or read.
// Over the seen views (visibility.h; the status bar and the tab bars not
// counted as covers) of the window and the windows over it:
//   - a control, a table cell or a label with text that lies partly outside
//     the window, under the status bar band, under a tab bar (its own
//     buttons aside) or is cut by a superview that clips (a scroll view's
//     clip is its scrolling, not a cut);
//   - a label whose text, as drawn, stands out from what is drawn under it
//     by less than 2:1 (relative-luminance contrast of the picture's pixels
//     in the text's place), unless the pair is one of the screens' own
//     (kOwnColourPairs);
//   - a label whose text does not fit its frame, unless it truncates as its
//     layout asks (a line-break mode set by the caller, or fitting the font).
// A label subclass of the screens draws its own text: its whole frame is
// its text's place, and it fits its text its own way.
// Views off screen by design are kept out by one table (frame_check.cpp).
//
// Modes: while screens are mended, the finders' and script lines' matches
// nobody sees (UI_SEEN_CHECK) and the frame check's findings (UI_FRAME_CHECK)
// are reported (on stderr and appended to the file UI_SEEN_LOG names) and
// fail nothing; "fail" (or the setters) makes them fail the finder, the
// script line, the walk step or the test.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/ui/image.h"
#include "host/ui/view.h"

namespace ui {

enum class SeenCheckMode { report, fail };
// UI_SEEN_CHECK ("report" or "fail"), else the built-in default; a mode set in code comes first.
SeenCheckMode seenCheckMode();
void setSeenCheckMode(std::optional<SeenCheckMode> mode);
inline bool seenCheckFails() { return seenCheckMode() == SeenCheckMode::fail; }
// The same for the frame check, from UI_FRAME_CHECK.
SeenCheckMode frameCheckMode();
void setFrameCheckMode(std::optional<SeenCheckMode> mode);
inline bool frameCheckFails() { return frameCheckMode() == SeenCheckMode::fail; }
// Tells a finding: one line on stderr and in the UI_SEEN_LOG file, after the
// program and the test it runs ("--gtest_filter" of its command line).
void reportSeen(const std::string& line);

struct FrameFinding {
    std::string path;    // viewPath
    Rect frame;          // in the window
    std::string reason;
};
std::string describe(const FrameFinding& finding);
std::string describe(const std::vector<FrameFinding>& findings);

// The window and the windows over it as picture shows them (renderScreen's
// at scale; null leaves the contrast out). Without windows_over, the window
// alone (a picture of Renderer::renderWindow).
std::vector<FrameFinding> checkFrame(Window& window, const Bitmap* picture, float scale, bool windows_over = true);

// The contrast ratio of two colours of relative luminance, 1 to 21.
double contrastRatio(double luminance_a, double luminance_b);
double relativeLuminance(float red, float green, float blue);

}  // namespace ui
