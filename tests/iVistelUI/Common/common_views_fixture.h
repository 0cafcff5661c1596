// What the common views' tests share: the view kit's fixture (the build's
// artwork as the main bundle, a driver on the virtual clock), a white host
// view under the status bar, a recorder of control events, plain images,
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

namespace common_views_test {

using qnui_test::Log;
using ui::Point;
using ui::Rect;
using ui::Size;

inline fnd::UString U(const char* s) { return fnd::UString(s); }

// A plain (rounded) image of that size in points at scale 2.
inline std::shared_ptr<ui::Image> solid(Size size, const ui::Color& colour, float radius = 0) {
    ui::ImageContext image(size, false, 2);
    image.context().set_fill_color(colour);
    image.context().begin_path();
    image.context().add_rounded_rect(Rect(Point{}, size), radius);
    image.context().fill_path();
    return image.image();
}

// What a control's targets hear: "changed" (value changed) and "again"
// (touch up inside), each with the selection the reader gives at that moment.
class Events : public fnd::Subclass<Events> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Events>("CommonViewEvents", [](auto& ops) {
            ops.def("changed:", [](Events& e, const fnd::Value& v) { e.note("changed", v); });
            ops.def("again:", [](Events& e, const fnd::Value& v) { e.note("again", v); });
        });
        return cls;
    }
    void listenTo(ui::Control& control, std::function<int(const fnd::Value&)> reader) {
        read = std::move(reader);
        control.addTarget(shared_from_this(), "changed:", ui::ControlEventValueChanged);
        control.addTarget(shared_from_this(), "again:", ui::ControlEventTouchUpInside);
    }
    void note(const char* what, const fnd::Value& sender) {
        log.push_back(std::string(what) + (read ? " " + std::to_string(read(sender)) : ""));
    }
    std::function<int(const fnd::Value&)> read;
    Log log;
};

class CommonViewsTest : public qnui_test::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        host = std::make_shared<ui::View>(Rect(0, 20, 320, 460));
        host->setBackgroundColor(ui::Color::white());
        driver.window().addSubview(host);
    }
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
    std::shared_ptr<ui::View> host;
};

}  // namespace common_views_test
