/*
 * Turns a view tree into text and searches it, by depth-first recursion from the given root. The
 * dump first runs the layout pass of the root's window, while the finders read frames and texts as
 * they stand.
 */
#include "host/ui/view_dump.h"

#include <cstdio>

#include "host/ui/kinds.h"

namespace ui {
namespace {

void dump_into(std::string& out, View& v, int depth) {
    char buf[256];
    Rect f = v.frame();
    Point in_window = v.convertPointToView(Point{v.bounds().origin.x, v.bounds().origin.y}, nullptr);
    std::snprintf(buf, sizeof buf, "%*s%s tag=%d frame=%s window=%s%s alpha=%g", depth * 2, "",
                  v.object_class().name().c_str(), v.tag(), to_string(f).c_str(), to_string(in_window).c_str(),
                  v.isHidden() ? " hidden" : "", double(v.alpha()));
    out += buf;
    std::string details = v.dumpDetails();
    if (!details.empty()) out += " " + details;
    out += "\n";
    // The copied list holds the subviews for the length of the loop, so a change to the parent's
    // own list cannot invalidate the iteration.
    for (const auto& sub : std::vector<std::shared_ptr<View>>(v.subviews())) dump_into(out, *sub, depth + 1);
}

template <class Match>
void collect(View& v, std::vector<View*>& out, const Match& match) {
    if (match(v)) out.push_back(&v);
    for (const auto& sub : v.subviews()) collect(*sub, out, match);
}

// Lays out the whole window even when root is a view deep inside it; a root in no window keeps its
// present frames.
void lay_out(View& root) {
    if (Window* w = root.window()) w->layoutPass();
}

}  // namespace

std::string dump(View& root) {
    lay_out(root);
    std::string out;
    dump_into(out, root, 0);
    return out;
}

View* findViewByTag(View& root, int tag) { return root.viewWithTag(tag); }

std::vector<View*> findViewsByText(View& root, std::string_view text) {
    std::vector<View*> out;
    collect(root, out, [&](View& v) {
        // A view without findable text is no match, even when the text searched for is empty.
        auto t = v.findableText();
        return t && *t == text;
    });
    return out;
}

std::vector<View*> findViewsByClass(View& root, std::string_view class_name) {
    std::vector<View*> out;
    collect(root, out, [&](View& v) { return isKindOfClassNamed(v, class_name); });
    return out;
}

}  // namespace ui
