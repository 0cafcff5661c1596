#include "host/ui/frame_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "host/ui/application.h"
#include "host/ui/control.h"
#include "host/ui/device.h"
#include "host/ui/kinds.h"
#include "host/ui/label.h"
#include "host/ui/text.h"
#include "host/ui/visibility.h"

namespace ui {
namespace {

// Until the screens are mended, findings are told and fail nothing.
constexpr SeenCheckMode kSeenDefault = SeenCheckMode::report;
constexpr SeenCheckMode kFrameDefault = SeenCheckMode::report;
std::optional<SeenCheckMode> g_seen_mode, g_frame_mode;

SeenCheckMode mode_of(const std::optional<SeenCheckMode>& set, const char* variable, SeenCheckMode fallback) {
    if (set) return *set;
    const char* env = std::getenv(variable);
    if (env && std::strcmp(env, "fail") == 0) return SeenCheckMode::fail;
    if (env && std::strcmp(env, "report") == 0) return SeenCheckMode::report;
    return fallback;
}

constexpr float kEdge = 0.5f;        // points a frame may pass an edge by (rounding)
constexpr double kLeastContrast = 2.0;

// Views off screen or under a bar by design: the view or a view it lies in of that class.
struct ByDesign {
    const char* class_name;
    const char* reason;
};
constexpr ByDesign kByDesign[] = {
    {"UIKeyboard", "the keyboard panel slides in from below the window and out again"},
};

// Text and background pairs the screens are drawn in as designed, kept though below the least contrast.
struct ColourPair {
    int text[3], background[3];
    const char* reason;
};
constexpr ColourPair kOwnColourPairs[] = {
    {{255, 255, 255}, {0, 122, 255}, "white titles on the accent blue"},
};

bool off_screen_by_design(const View& view) {
    for (const View* v = &view; v; v = v->superview().get())
        for (const ByDesign& d : kByDesign)
            if (isKindOfClassNamed(*v, d.class_name)) return true;
    return false;
}

Rect in_window(const View& v) { return v.convertRectToView(v.bounds(), nullptr); }

bool within(const Rect& inner, const Rect& outer) {
    return inner.min_x() >= outer.min_x() - kEdge && inner.min_y() >= outer.min_y() - kEdge &&
           inner.max_x() <= outer.max_x() + kEdge && inner.max_y() <= outer.max_y() + kEdge;
}

bool empty_part(const Rect& r) { return r.size.width < kEdge || r.size.height < kEdge; }

bool overlaps(const Rect& a, const Rect& b) {
    Rect i = intersect_rect(a, b);
    return i.size.width > kEdge && i.size.height > kEdge;
}

std::string points(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", double(f));
    return buf;
}

const Label* text_label(const View& v) {
    const auto* label = dynamic_cast<const Label*>(&v);
    return label && label->hasText() && !label->text().empty() ? label : nullptr;
}

// A control that shows something (a button with nothing on it, or a bare
// control, is a place to tap), a cell, a label with text.
bool is_element(const View& v) {
    if (text_label(v) || isKindOfClassNamed(v, "UITableViewCell")) return true;
    if (!isKindOfClassNamed(v, "UIControl") || isMemberOfClassNamed(v, "UIControl")) return false;
    const auto* button = dynamic_cast<const Button*>(&v);
    if (!button) return true;
    const auto& colour = button->backgroundColor();
    return button->buttonType() != ButtonType::custom || button->currentTitle() || button->currentImage() ||
           button->currentBackgroundImage() || (colour && !colour->is_clear());
}

double channel_linear(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

struct Rgb {
    double r, g, b;
};

Rgb pixel_rgb(uint32_t p) {
    double a = double((p >> 24) & 0xFF);
    if (a <= 0) return {0, 0, 0};  // the screen is drawn on black
    return {double((p >> 16) & 0xFF) / a, double((p >> 8) & 0xFF) / a, double(p & 0xFF) / a};
}

bool near(const int c[3], const Rgb& x) {
    return std::abs(c[0] - x.r * 255) <= 10 && std::abs(c[1] - x.g * 255) <= 10 && std::abs(c[2] - x.b * 255) <= 10;
}

// Whether the label draws its text as the toolkit's label does; a subclass
// of the screens draws its own (its own place, colours and truncation).
bool plain_label(const Label& label) { return isMemberOfClassNamed(label, "UILabel"); }

// Where the label's text is drawn, in its bounds space: all of it for a label drawing its own.
Rect text_rect(const Label& label) {
    if (!plain_label(label)) return label.bounds();
    Rect b = label.bounds();
    Rect r = label.textRectForBounds(b);
    Size s = sizeWithFont(label.text(), label.fittedFont(), b.size, label.lineBreakMode(), label.numberOfLines());
    float w = std::min(s.width, b.size.width);
    switch (label.textAlignment()) {
        case TextAlignment::center: r.origin.x += (b.size.width - w) / 2; break;
        case TextAlignment::right: r.origin.x += b.size.width - w; break;
        default: break;
    }
    r.size.width = w;
    return r;
}

// The contrast of the label's text against what the picture shows under it,
// both read from the picture (a label of the screens may draw its own text
// in colours of its own): behind is the most common shade of the text's
// place, the text the colour drawn farthest from it. None without pixels there.
std::optional<std::string> low_contrast(const Label& label, const Rect& shown, const Bitmap& picture, float scale) {
    const Rect place = label.convertRectToView(text_rect(label), nullptr);
    Rect r = intersect_rect(place, shown);
    // A text mostly scrolled away or cut is told as cut, not judged by its sliver.
    if (r.size.width * r.size.height < 0.5f * place.size.width * place.size.height) return std::nullopt;
    int x0 = std::max(0, int(std::floor(r.min_x() * scale))), x1 = std::min(picture.width, int(std::ceil(r.max_x() * scale)));
    int y0 = std::max(0, int(std::floor(r.min_y() * scale))), y1 = std::min(picture.height, int(std::ceil(r.max_y() * scale)));
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    const int step = std::max(1, int(std::sqrt(double(x1 - x0) * double(y1 - y0) / 6000)));
    struct Sample {
        double luminance;
        Rgb colour;
    };
    std::vector<Sample> samples;
    constexpr int kBins = 64;
    int counts[kBins] = {};
    for (int y = y0; y < y1; y += step)
        for (int x = x0; x < x1; x += step) {
            Rgb p = pixel_rgb(picture.pixel(x, y));
            double l = relativeLuminance(float(p.r), float(p.g), float(p.b));
            samples.push_back({l, p});
            ++counts[std::min(kBins - 1, int(l * kBins))];
        }
    const int mode = int(std::max_element(counts, counts + kBins) - counts);
    Rgb behind{0, 0, 0};
    double lb = 0;
    int n = 0;
    for (const Sample& x : samples)
        if (std::min(kBins - 1, int(x.luminance * kBins)) == mode) {
            behind = {behind.r + x.colour.r, behind.g + x.colour.g, behind.b + x.colour.b};
            lb += x.luminance;
            ++n;
        }
    behind = {behind.r / n, behind.g / n, behind.b / n};
    lb /= n;
    // The glyphs' cores: among the pixels farthest from behind, past a few strays.
    std::sort(samples.begin(), samples.end(), [&](const Sample& x, const Sample& y) {
        return contrastRatio(x.luminance, lb) > contrastRatio(y.luminance, lb);
    });
    const Sample& text = samples[std::min(samples.size() - 1, samples.size() / 200)];
    const double ratio = contrastRatio(text.luminance, lb);
    if (ratio >= kLeastContrast) return std::nullopt;
    for (const ColourPair& pair : kOwnColourPairs)
        if (near(pair.text, text.colour) && near(pair.background, behind)) return std::nullopt;
    const auto c255 = [](double v) { return int(std::lround(v * 255)); };
    char buf[160];
    std::snprintf(buf, sizeof buf, "text drawn in rgb(%d, %d, %d) on rgb(%d, %d, %d): contrast %.2f:1, below 2:1",
                  c255(text.colour.r), c255(text.colour.g), c255(text.colour.b), c255(behind.r), c255(behind.g),
                  c255(behind.b), ratio);
    return std::string(buf);
}

bool truncates_as_asked(const Label& label) {
    if (!label.lineBreakModeAsked()) return false;
    switch (label.lineBreakMode()) {
        case LineBreak::truncate_head:
        case LineBreak::truncate_middle:
        case LineBreak::truncate_tail:
        case LineBreak::clip: return true;
        default: return false;
    }
}

// Whether the label's text fits its frame (or truncates as its layout asks).
std::optional<std::string> text_cut(const Label& label) {
    const Size room = label.bounds().size;
    const Font f = label.fittedFont();
    const Size line = sizeWithFont(label.text(), f);
    if (label.numberOfLines() == 1) {
        if (line.width > room.width + kEdge && !truncates_as_asked(label))
            return "text \"" + label.text().utf8() + "\" needs " + points(line.width) + " pt, its frame is " +
                   points(room.width) + " pt wide";
        if (line.height > room.height + 1)
            return "text " + points(line.height) + " pt high in a frame " + points(room.height) + " pt high";
        return std::nullopt;
    }
    const LineBreak wrap = label.lineBreakMode() == LineBreak::char_wrap ? LineBreak::char_wrap : LineBreak::word_wrap;
    const Size all = sizeWithFont(label.text(), f, Size{room.width, 0}, wrap, 0);
    const Size allowed = label.numberOfLines() > 0 ? sizeWithFont(label.text(), f, Size{room.width, 0}, wrap, label.numberOfLines()) : all;
    if (truncates_as_asked(label)) return std::nullopt;
    if (allowed.height + 1 < all.height)
        return "text needs more than its " + std::to_string(label.numberOfLines()) + " lines";
    if (all.height > room.height + 1)
        return "text needs " + points(all.height) + " pt high, its frame is " + points(room.height) + " pt high";
    return std::nullopt;
}

// The program and the test it runs, for reports.
std::string running() {
    std::string where = program_invocation_short_name;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0'))
        if (arg.rfind("--gtest_filter=", 0) == 0) where += " " + arg.substr(15);
    return where;
}

}  // namespace

SeenCheckMode seenCheckMode() { return mode_of(g_seen_mode, "UI_SEEN_CHECK", kSeenDefault); }
void setSeenCheckMode(std::optional<SeenCheckMode> mode) { g_seen_mode = mode; }
SeenCheckMode frameCheckMode() { return mode_of(g_frame_mode, "UI_FRAME_CHECK", kFrameDefault); }
void setFrameCheckMode(std::optional<SeenCheckMode> mode) { g_frame_mode = mode; }

void reportSeen(const std::string& line) {
    static const std::string where = running();
    const std::string text = "seen check: " + where + ": " + line + "\n";
    std::fputs(text.c_str(), stderr);
    if (const char* log = std::getenv("UI_SEEN_LOG"); log && *log) {
        int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // One write: lines of tests running at once do not mix.
            [[maybe_unused]] ssize_t n = ::write(fd, text.data(), text.size());
            ::close(fd);
        }
    }
}

std::string describe(const FrameFinding& f) { return f.path + " at " + to_string(f.frame) + ": " + f.reason; }

std::string describe(const std::vector<FrameFinding>& findings) {
    std::string out;
    for (const FrameFinding& f : findings) out += (out.empty() ? "" : "\n") + describe(f);
    return out;
}

double relativeLuminance(float red, float green, float blue) {
    return 0.2126 * channel_linear(red) + 0.7152 * channel_linear(green) + 0.0722 * channel_linear(blue);
}

double contrastRatio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

std::vector<FrameFinding> checkFrame(Window& window, const Bitmap* picture, float scale, bool windows_over) {
    const std::vector<Window*> windows = windows_over ? screenWindows(window) : std::vector<Window*>{&window};
    const Seer seer(windows, SightOptions{.ignore_bars = true});
    // Drawing order and the tab bars shown, for what lies under a bar.
    std::map<const View*, size_t> order;
    std::vector<std::pair<const View*, Rect>> tab_bars;
    const std::function<void(const View&)> number = [&](const View& v) {
        order[&v] = order.size();
        if (isKindOfClassNamed(v, "UITabBar") && seer.sight(v).seen()) tab_bars.emplace_back(&v, in_window(v));
        for (const auto& sub : v.subviews()) number(*sub);
    };
    for (Window* w : windows) number(*w);

    std::vector<FrameFinding> out;
    std::map<const View*, std::set<int>> found;  // the kinds found of each view, not told again of views inside it
    const auto add = [&](const View& v, const Rect& frame, int kind, std::string reason) {
        for (const View* up = v.superview().get(); up; up = up->superview().get())
            if (auto it = found.find(up); it != found.end() && it->second.count(kind)) return;
        found[&v].insert(kind);
        out.push_back(FrameFinding{viewPath(v), frame, std::move(reason)});
    };
    enum { outside, cut, status_bar, tab_bar, contrast, fit };
    for (const Match& m : lookUp(seer, is_element)) {
        const View& v = *m.view;
        if (!m.sight.seen() || off_screen_by_design(v)) continue;
        const Label* label = text_label(v);
        // A label's place is where its text is drawn; a wide frame around a short text cuts nothing.
        const Rect frame = label ? intersect_rect(v.convertRectToView(text_rect(*label), nullptr), m.sight.frame) : m.sight.frame;
        if (empty_part(frame)) continue;
        Window& w = *v.window();
        // What its scroll views leave of it (their clip is scrolling), against the window and the other clips.
        Rect scrolled = frame;
        for (const View* up = v.superview().get(); up; up = up->superview().get())
            if (up->clipsToBounds() && isKindOfClassNamed(*up, "UIScrollView")) scrolled = intersect_rect(scrolled, in_window(*up));
        if (empty_part(scrolled)) continue;
        if (!within(scrolled, w.bounds())) add(v, m.sight.frame, outside, "lies partly outside the window " + to_string(w.bounds()));
        for (const View* up = v.superview().get(); up; up = up->superview().get())
            if (up->clipsToBounds() && !isKindOfClassNamed(*up, "UIScrollView") && !within(scrolled, in_window(*up))) {
                add(v, m.sight.frame, cut, "cut by " + viewPath(*up) + " at " + to_string(in_window(*up)));
                break;
            }
        const Rect shown = intersect_rect(m.sight.shown, frame);
        if (&w == windows.front() && !w.statusBarHidden() &&
            overlaps(shown, statusBarBand(w.bounds().size)))
            add(v, m.sight.frame, status_bar, "lies under the status bar");
        for (const auto& [bar, bar_frame] : tab_bars)
            if (bar->window() == &w && !v.isDescendantOfView(bar) && order[&v] < order[bar] && overlaps(shown, bar_frame))
                add(v, m.sight.frame, tab_bar, "lies under the tab bar at " + to_string(bar_frame));
        if (label) {
            // Under a veil (a dimming view over the page) the text is not meant to be read.
            // A text drawn in a clear colour is kept from sight on purpose (a button's title naming its row).
            const bool clear_text = plain_label(*label) && label->textColor().alpha <= 0.01f && !label->textColor().pattern;
            if (picture && !clear_text && !seer.veiled(v, shown))
                if (auto why = low_contrast(*label, shown, *picture, scale)) add(v, m.sight.frame, contrast, *why);
            if (plain_label(*label))
                if (auto why = text_cut(*label)) add(v, m.sight.frame, fit, *why);
        }
    }
    return out;
}

}  // namespace ui
