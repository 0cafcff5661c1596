// What a person sees: a view is seen when it and every view it lies in are
// not hidden and not transparent (alpha above 0.01, as hit-testing takes
// it), when its frame lies at least partly inside the window and inside
// every superview that clips, and when no opaque view drawn above it (a
// later view of the tree that is not inside it, a window over its own, the
// status bar band) covers what is left of it. Opaque: a shown view with a
// background colour of full alpha, none of the views it lies in translucent.
//
// The screen script's text and view checks and the driver's finders use one
// lookup: the matches in the windows in drawing order, each with why it is
// not seen. Whether an unseen match still counts (the old rule: only hidden
// and transparent views left out) while screens are being mended is the
// seen check's mode (frame_check.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/ui/view.h"

namespace ui {

enum class Unseen { none, no_window, hidden, transparent, no_size, outside_window, clipped, covered };

struct Sight {
    Unseen unseen = Unseen::none;
    std::string why;  // when unseen: "hidden", "in hidden <path>", "covered by <path>", ...
    Rect frame;       // the frame in the window's space
    Rect shown;       // the part inside the window and its clipping superviews
    bool seen() const { return unseen == Unseen::none; }
    // The old rule of the finders: neither hidden nor transparent.
    bool shownByOldRule() const { return unseen != Unseen::hidden && unseen != Unseen::transparent && unseen != Unseen::no_window; }
};

// A view's place for messages: its classes from the window down, "#tag"
// after those with a tag, its text quoted at the end.
std::string viewPath(const View& view);

// The driven window and the windows over it (windowsOver), in drawing order.
std::vector<Window*> screenWindows(Window& window);

struct SightOptions {
    // Leaves the status bar band and the tab bars out of the covers: the frame
    // check names what lies under them itself.
    bool ignore_bars = false;
};

// Where a view of the windows (screenWindows's order) is seen. The windows are laid out first.
class Seer {
public:
    explicit Seer(std::vector<Window*> windows, SightOptions options = {});
    Sight sight(const View& view) const;
    // Whether a translucent view with a colour (a veil, a dimming view) drawn above the view lies over r (window space).
    bool veiled(const View& view, const Rect& r) const;
    const std::vector<Window*>& windows() const { return windows_; }

private:
    struct Drawn {
        const View* view;
        size_t end;  // one past the last view inside it
        Rect shown;  // in the window, cut to the window and its clips
        bool opaque;
        bool tinted;  // shown, with a colour, not opaque
        const Window* window;
    };
    void collect(const View& v, const Window& w, Rect clip, bool visible, bool solid);
    std::vector<Window*> windows_;
    SightOptions options_;
    std::vector<Drawn> order_;
};

struct Match {
    View* view;
    Sight sight;
};

// The views of the windows the predicate takes, depth first, window by window, each with its sight.
std::vector<Match> lookUp(const Seer& seer, const std::function<bool(const View&)>& take);
// The first seen match; null when none.
View* firstSeen(const std::vector<Match>& matches);
// The first match the old rule takes; null when none.
View* firstShownByOldRule(const std::vector<Match>& matches);
// The matches and why each is unseen, for a message ("none" when there are none).
std::string unseenMatches(const std::vector<Match>& matches, size_t most = 3);

}  // namespace ui
