// A sample of the controls drawn to a snapshot for people to look at:
// buttons normal and highlighted, a switch, a slider, a spinner, a progress
// bar, page dots and a text field with typed Chinese and the keyboard up.
#include <gtest/gtest.h>

#include "host/ui/controls.h"
#include "host/ui/driver.h"
#include "host/ui/renderer.h"
#include "host/ui/screen.h"
#include "host/ui/text_field.h"
#include "support/checked_snapshot.h"

namespace ui {
namespace {

TEST(ControlsSample, RendersWithTheKeyboardUp) {
    Driver driver;
    auto root = View::make(Rect(0, 0, 320, 480));
    root->setBackgroundColor(Color::white(0.9f));
    driver.window().setRootView(root);

    auto normal = std::make_shared<Button>(Rect(20, 30, 130, 37), ButtonType::rounded_rect);
    normal->setTitle("\u64ad\u653e", ControlStateNormal);
    auto pressed = std::make_shared<Button>(Rect(170, 30, 130, 37), ButtonType::rounded_rect);
    pressed->setTitle("\u64ad\u653e", ControlStateNormal);
    root->addSubview(normal);
    root->addSubview(pressed);
    pressed->setHighlighted(true);

    auto sw = std::make_shared<Switch>(Rect(20, 85, 0, 0));
    sw->setOn(true);
    root->addSubview(sw);
    auto slider = std::make_shared<Slider>(Rect(120, 87, 180, 23));
    slider->setValue(0.4f);
    root->addSubview(slider);

    auto dark = View::make(Rect(20, 125, 280, 50));
    dark->setBackgroundColor(Color::white(0.2f));
    root->addSubview(dark);
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::white_large);
    spinner->setCenter({45, 25});
    dark->addSubview(spinner);
    spinner->startAnimating();
    auto progress = std::make_shared<ProgressView>(Rect(80, 20, 120, 9));
    progress->setProgress(0.6f);
    dark->addSubview(progress);
    auto pages = std::make_shared<PageControl>(Rect(200, 7, 80, 36));
    pages->setNumberOfPages(4);
    pages->setCurrentPage(1);
    dark->addSubview(pages);

    auto field = std::make_shared<TextField>(Rect(20, 190, 280, 31));
    field->setBorderStyle(TextBorderStyle::rounded_rect);
    field->setFont(Font::system(17));
    field->setPlaceholder("\u641c\u7d22");
    field->setClearButtonMode(TextFieldViewMode::while_editing);
    root->addSubview(field);
    driver.tap({160, 205});
    ASSERT_TRUE(driver.type("\u7535\u5f71 ok"));
    driver.settle(1);

    EXPECT_EQ(field->text().utf8(), "\u7535\u5f71 ok");
    EXPECT_TRUE(Keyboard::shared().isVisible());
    auto bitmap = Renderer::renderWindow(driver.window());
    EXPECT_FALSE(vod_test::CheckedSnapshot(driver.window(), *bitmap, Screen::main().scale(), "controls_sample").empty());
    // The keyboard's grey at the bottom, the highlighted button's blue.
    uint32_t kb = bitmap->pixel(4, 2 * 470);
    EXPECT_EQ(kb, 0xFFAAAFB9u);
    uint32_t blue = bitmap->pixel(2 * 175, 2 * 48);
    EXPECT_EQ(blue, 0xFF1867E4u);
}

}  // namespace
}  // namespace ui
