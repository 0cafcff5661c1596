/*
 * Decides whether a view can be seen on screen and, if not, words the reason. The Seer's
 * constructor lays out its windows and flattens their trees into order_, a list in drawing order,
 * back to front. sight then tests the view's ancestors, size, window and clipping, and last takes
 * away what later entries of that list cover. The list is a snapshot of plain pointers and
 * rectangles, so the views must outlive the Seer, and a changed tree needs a new one. lookUp pairs
 * views with their sights for the helpers at the end.
 */
#include "host/ui/visibility.h"

#include <algorithm>

#include "host/ui/alert_view.h"
#include "host/ui/application.h"
#include "host/ui/device.h"
#include "host/ui/kinds.h"

namespace ui {
namespace {

constexpr float kShown = 0.01f;  // alpha at or below this shows nothing (as hit-testing takes it)
constexpr float kSliver = 0.5f;  // what is left of a view narrower than this is not seen

bool empty_part(const Rect& r) { return r.size.width < kSliver || r.size.height < kSliver; }

Rect in_window(const View& v) { return v.convertRectToView(v.bounds(), nullptr); }

// The parts of r that c leaves, up to four.
void subtract(const Rect& r, const Rect& c, std::vector<Rect>& out) {
    Rect i = intersect_rect(r, c);
    // An overlap thinner than half a point covers nothing, so r stays whole.
    if (empty_part(i)) {
        out.push_back(r);
        return;
    }
    const auto add = [&](Rect part) {
        if (!empty_part(part)) out.push_back(part);
    };
    // The strips above and below take the full width and the side pieces just the overlap's
    // height, so the parts do not overlap. A 100x100 r at the origin with 40x50 cut out at (20,
    // 30) leaves 100x30, 100x20, 20x50 and 40x50.
    add(Rect(r.min_x(), r.min_y(), r.size.width, i.min_y() - r.min_y()));
    add(Rect(r.min_x(), i.max_y(), r.size.width, r.max_y() - i.max_y()));
    add(Rect(r.min_x(), i.min_y(), i.min_x() - r.min_x(), i.size.height));
    add(Rect(i.max_x(), i.min_y(), r.max_x() - i.max_x(), i.size.height));
}

bool is_opaque_colour(const std::optional<Color>& c) { return c && !c->pattern && c->alpha >= 0.999f; }

bool is_bar(const View& v) { return isKindOfClassNamed(v, "UITabBar"); }

}  // namespace

// Gathers the chain from the view upwards and prints it root first, as in A/B#7 "OK"; zero tags
// are left out, and the text is that of the view itself.
std::string viewPath(const View& view) {
    std::vector<const View*> chain;
    for (const View* v = &view; v; v = v->superview().get()) chain.push_back(v);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty()) out += "/";
        out += (*it)->object_class().name();
        if ((*it)->tag() != 0) out += "#" + std::to_string((*it)->tag());
    }
    if (auto text = view.findableText(); text && !text->empty()) out += " \"" + *text + "\"";
    return out;
}

// The given window must stay first: sight takes the front window as the one under the status bar.
std::vector<Window*> screenWindows(Window& window) {
    std::vector<Window*> out{&window};
    for (Window* over : windowsOver(window)) out.push_back(over);
    return out;
}

Seer::Seer(std::vector<Window*> windows, SightOptions options) : windows_(std::move(windows)), options_(options) {
    for (Window* w : windows_) {
        w->layoutPass();
        collect(*w, *w, w->bounds(), true, true);
    }
}

// The flags and the clip go down by value, so a hidden or see-through parent affects its own
// subtree and not its siblings. Views that are not visible are still recorded, which keeps the end
// indexes right.
void Seer::collect(const View& v, const Window& w, Rect clip, bool visible, bool solid) {
    visible = visible && !v.isHidden() && v.alpha() > kShown;
    solid = solid && v.alpha() >= 0.999f;
    const Rect frame = in_window(v);
    const size_t at = order_.size();
    // An ignored bar and its subviews cover nothing, but with an opaque colour they still count as
    // tinted for veiled.
    const bool bar_cover = options_.ignore_bars && is_bar(v);
    const bool opaque = visible && solid && !bar_cover && is_opaque_colour(v.backgroundColor());
    const auto& colour = v.backgroundColor();
    const bool tinted = visible && !opaque && colour && (colour->pattern || colour->alpha > 0.05f);
    order_.push_back(Drawn{&v, 0, intersect_rect(frame, clip), opaque, tinted, &w});
    if (v.clipsToBounds()) clip = intersect_rect(clip, frame);
    for (const auto& sub : v.subviews()) collect(*sub, w, clip, visible, solid && !bar_cover);
    // Indexed afresh because the recursion may have reallocated order_. A view at 4 with three
    // descendants gets end 8, so a scan from end skips its own subtree.
    order_[at].end = order_.size();
}

Sight Seer::sight(const View& view) const {
    Sight s;
    Window* window = view.window();
    if (!window) {
        s.unseen = Unseen::no_window;
        s.why = "not in a window";
        return s;
    }
    for (const View* v = &view; v; v = v->superview().get()) {
        const bool self = v == &view;
        if (v->isHidden()) {
            s.unseen = Unseen::hidden;
            s.why = self ? "hidden" : "in hidden " + viewPath(*v);
            return s;
        }
        if (v->alpha() <= kShown) {
            s.unseen = Unseen::transparent;
            s.why = self ? "alpha " + std::to_string(v->alpha()).substr(0, 4) : "in " + viewPath(*v) + " of alpha 0";
            return s;
        }
    }
    s.frame = in_window(view);
    if (empty_part(s.frame)) {
        s.unseen = Unseen::no_size;
        s.why = "of no size (" + to_string(s.frame) + ")";
        return s;
    }
    s.shown = intersect_rect(s.frame, window->bounds());
    if (empty_part(s.shown)) {
        s.unseen = Unseen::outside_window;
        s.why = "outside the window at " + to_string(s.frame);
        return s;
    }
    // Starts at the superview, as a view's own clipping cuts its subviews and not itself.
    for (const View* v = view.superview().get(); v; v = v->superview().get()) {
        if (!v->clipsToBounds()) continue;
        s.shown = intersect_rect(s.shown, in_window(*v));
        if (empty_part(s.shown)) {
            s.unseen = Unseen::clipped;
            s.why = "at " + to_string(s.frame) + ", clipped away by " + viewPath(*v) + " at " + to_string(in_window(*v));
            return s;
        }
    }
    // What is left after the opaque views drawn above it.
    auto it = std::find_if(order_.begin(), order_.end(), [&](const Drawn& d) { return d.view == &view; });
    // A view the snapshot does not hold gets no covering test and keeps the result so far.
    if (it == order_.end()) return s;
    std::vector<Rect> left{s.shown}, next;
    const View* last_cover = nullptr;
    // Covers add up: for a view 100 wide, one over 0 to 50 and another over 50 to 100 leave
    // nothing, though neither hides it alone. s.shown is not reduced by this.
    const auto cover_with = [&](const Rect& c) {
        next.clear();
        for (const Rect& r : left) subtract(r, c, next);
        left.swap(next);
    };
    // The status bar band lies over the main window, under the windows over it.
    const Window& main = *windows_.front();
    const bool band = it->window == &main && !options_.ignore_bars && !main.statusBarHidden() &&
                      Application::shared().statusBarStyle() != StatusBarStyle::black_translucent;
    bool band_done = !band;
    const auto under_band = [&] {
        band_done = true;
        cover_with(statusBarBand(main.bounds().size));
        if (!left.empty()) return false;
        s.unseen = Unseen::covered;
        s.why = "at " + to_string(s.frame) + ", under the status bar";
        return true;
    };
    for (size_t j = it->end; j < order_.size() && !left.empty(); ++j) {
        const Drawn& d = order_[j];
        // The first entry of another window means the main window is done, so the band is applied
        // here, before anything drawn over it.
        if (!band_done && d.window != &main && under_band()) return s;
        if (!d.opaque || empty_part(d.shown)) continue;
        cover_with(d.shown);
        last_cover = d.view;
    }
    // Reached with the band still pending when no later window came up in the scan.
    if (!band_done && !left.empty() && under_band()) return s;
    // last_cover is set here: a view emptied by the band has already returned above.
    if (left.empty()) {
        s.unseen = Unseen::covered;
        s.why = "at " + to_string(s.frame) + ", covered by " + viewPath(*last_cover) + " at " +
                to_string(in_window(*last_cover));
    }
    return s;
}

// r is in window coordinates, like the recorded rectangles. One tinted view drawn after the view's
// subtree is enough, if it overlaps r by half a point both ways.
bool Seer::veiled(const View& view, const Rect& r) const {
    auto it = std::find_if(order_.begin(), order_.end(), [&](const Drawn& d) { return d.view == &view; });
    if (it == order_.end()) return false;
    for (size_t j = it->end; j < order_.size(); ++j) {
        const Rect i = intersect_rect(order_[j].shown, r);
        if (order_[j].tinted && !empty_part(i)) return true;
    }
    return false;
}

// Matches come in drawing order, back to front, and hold plain pointers into the tree.
std::vector<Match> lookUp(const Seer& seer, const std::function<bool(const View&)>& take) {
    std::vector<Match> out;
    const std::function<void(View&)> walk = [&](View& v) {
        if (take(v)) out.push_back(Match{&v, seer.sight(v)});
        for (const auto& sub : std::vector<std::shared_ptr<View>>(v.subviews())) walk(*sub);
    };
    for (Window* w : seer.windows()) walk(*w);
    return out;
}

View* firstSeen(const std::vector<Match>& matches) {
    for (const Match& m : matches)
        if (m.sight.seen()) return m.view;
    return nullptr;
}

View* firstShownByOldRule(const std::vector<Match>& matches) {
    for (const Match& m : matches)
        if (m.sight.shownByOldRule()) return m.view;
    return nullptr;
}

std::string unseenMatches(const std::vector<Match>& matches, size_t most) {
    std::string out;
    size_t told = 0;
    for (const Match& m : matches) {
        if (m.sight.seen()) continue;
        // The tail appears once a further unseen match turns up: with most at 2, three unseen give
        // two entries and "; and more", while exactly two give no tail.
        if (told == most) {
            out += "; and more";
            break;
        }
        out += (out.empty() ? "" : "; ") + viewPath(*m.view) + " " + m.sight.why;
        ++told;
    }
    return out.empty() ? "none" : out;
}

}  // namespace ui
