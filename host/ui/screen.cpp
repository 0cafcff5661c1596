/*
 * Builds the main screen from the device facts on first use and keeps it at the head of one list,
 * with attached screens after it. The other functions rely on that head: main() returns it,
 * refreshMain() changes it and detachExternals() spares it. The list itself is never freed.
 */
#include "host/ui/screen.h"

#include "host/device_info.h"

namespace ui {

const fnd::Class& Screen::class_info() {
    static const fnd::Class cls = fnd::Class::make<Screen>("UIScreen");
    return cls;
}

namespace {

std::shared_ptr<Screen> from_facts() {
    host::DeviceInfo info = host::device_info();
    Size size{320, 480};
    // The facts give the application frame: the screen less the status bar.
    if (info.frame_width > 0 && info.frame_height > 0)
        size = Size{float(info.frame_width), float(info.frame_height) + 20};
    return std::make_shared<Screen>(size, info.screen_scale > 0 ? float(info.screen_scale) : 2.f);
}

std::vector<std::shared_ptr<Screen>>& all() {
    static auto* screens = new std::vector<std::shared_ptr<Screen>>{from_facts()};
    return *screens;
}

}  // namespace

Screen& Screen::main() { return *all().front(); }

void Screen::refreshMain() {
    std::shared_ptr<Screen> fresh = from_facts();
    // Copied into the existing object, so references from main() stay valid.
    all().front()->bounds_ = fresh->bounds_;
    all().front()->scale_ = fresh->scale_;
}

std::vector<std::shared_ptr<Screen>> Screen::screens() { return all(); }

std::shared_ptr<Screen> Screen::attachExternal(Size size, float scale) {
    auto s = std::make_shared<Screen>(size, scale);
    all().push_back(s);
    return s;
}

void Screen::detachExternals() { all().resize(1); }

}  // namespace ui
