// Screen: the main screen from the host device facts (320 x 480 points at
// scale 2 unless the facts give an application frame, which is the screen
// less the 20-point status bar, and a scale), and external screens a test
// attaches. Every screen offers one mode: its bounds in pixels.
#pragma once

#include <memory>
#include <vector>

#include "host/foundation/object.h"
#include "host/ui/geometry.h"

namespace ui {

// A screen mode: its size in pixels.
struct ScreenMode {
    Size size;
    bool operator==(const ScreenMode&) const = default;
};

class Screen : public fnd::Subclass<Screen> {
public:
    static const fnd::Class& class_info();  // "UIScreen"

    Screen() = default;
    Screen(Size size, float scale) : bounds_(0, 0, size.width, size.height), scale_(scale > 0 ? scale : 1) {}

    static Screen& main();
    // Reads the device facts again (after a test put its own in place).
    static void refreshMain();
    // The main screen first, then the attached ones.
    static std::vector<std::shared_ptr<Screen>> screens();
    static std::shared_ptr<Screen> attachExternal(Size size, float scale);
    static void detachExternals();

    Rect bounds() const { return bounds_; }
    float scale() const { return scale_; }
    // The bounds less the 20-point status bar at the top.
    Rect applicationFrame() const { return Rect(0, 20, bounds_.size.width, bounds_.size.height - 20); }
    std::vector<ScreenMode> availableModes() const { return {pixel_mode()}; }
    ScreenMode currentMode() const { return pixel_mode(); }
    // Only an offered mode is taken; the screen has one.
    void setCurrentMode(const ScreenMode& mode) { (void)mode; }

private:
    ScreenMode pixel_mode() const { return ScreenMode{Size{bounds_.size.width * scale_, bounds_.size.height * scale_}}; }

    Rect bounds_{0, 0, 320, 480};
    float scale_ = 2;
};

}  // namespace ui
