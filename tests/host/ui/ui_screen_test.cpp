/*
 * Checks screen geometry, window layout and colours by setting up state, then comparing rectangles
 * and rendered pixels with exact expected values. Device facts reach the main screen through a
 * refresh, and a new window takes its frame from that screen. The drawing tests render at scale 1,
 * so one pixel is one point and colours read as 0xAARRGGBB. Device facts and the status bar style
 * are shared state, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/device_info.h"
#include "host/ui/application.h"
#include "host/ui/color.h"
#include "host/ui/renderer.h"
#include "host/ui/screen.h"
#include "host/ui/view.h"

namespace ui {
namespace {

TEST(UiScreen, FollowsTheDeviceFacts) {
    host::set_device_info(nullptr);
    Screen::refreshMain();
    EXPECT_EQ(Rect(0, 0, 320, 480), Screen::main().bounds());  // the host has no screen of its own
    EXPECT_EQ(2, Screen::main().scale());

    host::DeviceInfo info = host::read_host_device_info();
    info.frame_width = 320;
    info.frame_height = 548;  // the application frame of a 4-inch phone
    info.screen_scale = 2;
    host::set_device_info(&info);
    Screen::refreshMain();
    // The bounds add the 20-point status bar to the application frame: 548 + 20 = 568.
    EXPECT_EQ(Rect(0, 0, 320, 568), Screen::main().bounds());
    EXPECT_EQ(Rect(0, 20, 320, 548), Screen::main().applicationFrame());
    Window tall;
    EXPECT_EQ(Rect(0, 0, 320, 568), tall.frame());

    auto external = Screen::attachExternal(Size{1024, 768}, 1);
    EXPECT_EQ(2u, Screen::screens().size());
    EXPECT_EQ(external, Screen::screens()[1]);
    Screen::detachExternals();
    EXPECT_EQ(1u, Screen::screens().size());
    // Runs before info goes out of scope; the refresh then returns the main screen to its default
    // for later tests.
    host::set_device_info(nullptr);
    Screen::refreshMain();
}

TEST(UiScreen, WindowHoldsTheRootViewUnderTheStatusBar) {
    auto window = std::make_shared<Window>(Rect(0, 0, 40, 60));
    auto root = View::make(Rect(5, 5, 1, 1));
    root->setBackgroundColor(Color::rgba(1, 0, 0));
    window->setRootView(root);
    // The window replaces the root's own 5, 5, 1, 1 frame with its full bounds, so the root also
    // lies under the band.
    EXPECT_EQ(Rect(0, 0, 40, 60), root->frame());
    EXPECT_EQ(window.get(), root->window());
    auto b = Renderer::renderWindow(*window, 1);
    // Row 19 is the last of the 20-point band and row 20 the first below it.
    EXPECT_EQ(0xFF191919u, b->pixel(10, 19));  // the status-bar band
    EXPECT_EQ(0xFFFF0000u, b->pixel(10, 20));
    // The black translucent band darkens what lies under it by half.
    Application::shared().setStatusBarStyle(StatusBarStyle::black_translucent);
    const uint32_t under = Renderer::renderWindow(*window, 1)->pixel(10, 19);
    Application::shared().setStatusBarStyle(StatusBarStyle::standard);
    // The mask leaves out red, so this requires full alpha with no green or blue.
    EXPECT_EQ(0xFF000000u, under & 0xFF00FFFFu) << std::hex << under;
    // Half of 255 is 127.5, so either rounding passes.
    EXPECT_NEAR(int(under >> 16 & 0xFF), 0x80, 1) << std::hex << under;
    window->setStatusBarHidden(true);
    EXPECT_EQ(0xFFFF0000u, Renderer::renderWindow(*window, 1)->pixel(10, 0));
    // A new root replaces the old one.
    auto next = View::make(Rect());
    window->setRootView(next);
    EXPECT_EQ(nullptr, root->superview());
    EXPECT_EQ((std::vector<std::shared_ptr<View>>{next}), window->subviews());
}

TEST(UiScreen, NamedColoursAndMasks) {
    struct Case {
        const char* name;
        Color color;
    };
    const Case cases[] = {
        {"whiteColor", Color::white(1)},
        {"clearColor", Color::white(0, 0)},
        {"darkGrayColor", Color::white(1.f / 3)},
        {"lightGrayColor", Color::white(2.f / 3)},
        {"redColor", Color::rgba(1, 0, 0)},
    };
    for (const Case& c : cases) {
        // Stops the test here on an unknown name, before the next line dereferences an empty
        // optional.
        ASSERT_TRUE(Color::named(c.name).has_value()) << c.name;
        EXPECT_EQ(c.color, *Color::named(c.name)) << c.name;
    }
    EXPECT_FALSE(Color::named("fuchsiaColor").has_value());
    EXPECT_TRUE(Color::clear().is_clear());
    EXPECT_EQ("rgba(0, 0, 0, 0.5)", Color::black().with_alpha(0.5f).description());

    // A mask keeps the parts under its opaque pixels.
    auto v = View::make(Rect(0, 0, 20, 10));
    v->setBackgroundColor(Color::rgba(0, 0, 1));
    auto mask = Layer::layer();
    mask->setFrame(Rect(0, 0, 10, 10));
    mask->setBackgroundColor(Color::black());
    v->layer().setMask(mask);
    auto b = Renderer::renderLayer(v->layer(), Size{20, 10}, 1);
    EXPECT_EQ(0xFF0000FFu, b->pixel(5, 5));
    // The mask spans x from 0 to 10, so x = 15 comes out fully transparent.
    EXPECT_EQ(0u, b->pixel(15, 5));
}

}  // namespace
}  // namespace ui
