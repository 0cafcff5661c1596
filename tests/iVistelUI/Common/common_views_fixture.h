// What the common views' tests share: the view kit's hosted fixture (the
// build's artwork as the main bundle, a driver on the virtual clock, a white
// host view under the status bar) and event recorder, plain images,
// the phone system's version for a test, and snapshots with their dumps.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "QN/QNUI/qnui_fixture.h"
#include "host/device_info.h"
#include "host/ui/control.h"
#include "host/ui/graphics.h"
#include "host/ui/renderer.h"
#include "host/ui/text.h"

namespace common_views_test {

using qnui_test::Events;
using qnui_test::Log;
using qnui_test::solid;
using ui::Point;
using ui::Rect;
using ui::Size;

inline fnd::UString U(const char* s) { return fnd::UString(s); }

// The font and colour an attributed line gives the unit at index (later runs win).
struct Look {
    ui::Font font;
    ui::Color colour;
};
inline Look look_at(const ui::AttributedString& line, size_t index) {
    Look l{line.font, line.color};
    for (const auto& run : line.runs)
        if (index >= run.range.location && index < run.range.end()) {
            if (run.font) l.font = *run.font;
            if (run.color) l.colour = *run.color;
        }
    return l;
}

class CommonViewsTest : public qnui_test::HostedKitTest {
protected:
    void TearDown() override {
        host::set_system_version(nullptr);
        KitTest::TearDown();
    }
    // The window drawn into the snapshot folder with its dump beside it; the PNG's path.
    std::string snapshotWithDump(const std::string& name) {
        std::string png = snapshot(name);
        if (png.empty()) return png;
        std::ofstream(ui::snapshotDirectory() + "/" + name + ".txt") << driver.dump();
        return png;
    }
};

}  // namespace common_views_test
