// The main screen standing landscape while this lives: the device facts'
// frame width x height points at scale 2, back to the host's facts after.
// Made before the screen harness sets up (a fixture member), so that the
// app's window takes the landscape screen's size.
#pragma once

#include "host/device_info.h"
#include "host/ui/screen.h"

namespace screen_test {

class LandscapeScreen {
public:
    LandscapeScreen(int width, int height) : device_(host::read_host_device_info()) {
        device_.frame_width = width;
        device_.frame_height = height;
        device_.screen_scale = 2;
        host::set_device_info(&device_);
        ui::Screen::refreshMain();
    }
    ~LandscapeScreen() {
        host::set_device_info(nullptr);
        ui::Screen::refreshMain();
    }
    LandscapeScreen(const LandscapeScreen&) = delete;
    LandscapeScreen& operator=(const LandscapeScreen&) = delete;

private:
    host::DeviceInfo device_;
};

}  // namespace screen_test
