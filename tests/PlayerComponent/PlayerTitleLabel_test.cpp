// The title label (the subtitle 8 points smaller, its alignment by mode, a
// mode change that waits for the next drawing, fitting in 0.5-point steps),
// the picture-size images by mode, the 4-inch phone test on both forms of
// the facts' frame with its "-568h" images, and a snapshot of the labels.
#include "PlayerComponent/VistelCoreTextLabel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "PlayerComponent/VistelBarViews.h"
#include "PlayerComponent/VistelMovieModeResource.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/device_info.h"
#include "host/foundation/resources.h"
#include "host/ui/device.h"
#include "host/ui/driver.h"
#include "host/ui/image.h"
#include "host/ui/renderer.h"
#include "iVistelLogic/Report/UIDeviceExtension.h"
#include "support/test_servers.h"
#include "support/checked_snapshot.h"

namespace {

using ui::Rect;

// The font size the line gives the character at index (its last run with a font).
float size_at(const ui::AttributedString& line, size_t index) {
    float size = line.font.size;
    for (const auto& run : line.runs)
        if (run.font && index >= run.range.location && index < run.range.end()) size = run.font->size;
    return size;
}

// The driver is declared before the bar, so its window exists when the constructor adds the bar,
// and the fixture releases its own hold on the bar first.
struct Fixture {
    ui::Driver driver;
    std::shared_ptr<VistelControlView> bar = std::make_shared<VistelControlView>(Rect(0, 40, 320, 200));
    Fixture() {
        bar->setBackgroundColor(ui::Color::rgba255(24, 27, 33));
        driver.window().addSubview(bar);
    }
    // The default size of 17 is what the expected sizes rest on: title 17, subtitle 17 - 8 = 9.
    // The label must be in the window's tree to take part in its display pass.
    std::shared_ptr<VistelCoreTextLabel> Label(const Rect& frame, float size = 17) {
        auto label = std::make_shared<VistelCoreTextLabel>(frame);
        label->setFont(ui::Font::system(size));
        label->setTextColor(ui::Color::white());
        label->setBackgroundColor(ui::Color::clear());
        bar->addSubview(label);
        return label;
    }
    // Runs a single display pass and doesn't settle, so a test can look at the state between two
    // drawings.
    void Draw() { driver.window().displayPass(); }
};

TEST(VistelCoreTextLabel, TheSubtitleIsEightPointsSmallerAndTheTitleAloneIsNot) {
    Fixture f;
    auto label = f.Label(Rect(10, 10, 300, 30));
    label->setTitle(fnd::UString("Film"), fnd::UString("Episode 2"));
    f.Draw();
    ASSERT_TRUE(label->drawnLine());
    const ui::AttributedString& line = *label->drawnLine();
    EXPECT_EQ(line.text.utf8(), "Film Episode 2");
    EXPECT_EQ(label->text().utf8(), "Film Episode 2");
    EXPECT_FLOAT_EQ(size_at(line, 3), 17);
    // "Film" takes indices 0 to 3, the joining space is 4 and the last of the 14 characters is 13.
    // The space already belongs to the smaller run.
    EXPECT_FLOAT_EQ(size_at(line, 4), 9);  // the space too
    EXPECT_FLOAT_EQ(size_at(line, 13), 9);
    EXPECT_EQ(line.alignment, ui::TextAlignment::left);
    EXPECT_EQ(line.line_break, ui::LineBreak::truncate_middle);

    // An empty subtitle adds no joining space, so the text is exactly "Film" at full size. With
    // the title empty as well there is no drawn line left to read.
    label->setTitle(fnd::UString("Film"), fnd::UString(""));
    f.Draw();
    EXPECT_EQ(label->drawnLine()->text.utf8(), "Film");
    EXPECT_FLOAT_EQ(size_at(*label->drawnLine(), 3), 17);
    label->setTitle(fnd::UString(""), fnd::UString(""));
    f.Draw();
    EXPECT_FALSE(label->drawnLine());
}

TEST(VistelCoreTextLabel, ModeOneCentresButSetModeAloneWaitsForTheNextDrawing) {
    Fixture f;
    auto label = f.Label(Rect(10, 10, 300, 30));
    label->setTitle(fnd::UString("Film"), fnd::UString("Episode 2"));
    f.Draw();
    f.Draw();  // the first drawing gave the label its text, which asks for one more
    ASSERT_FALSE(label->layer().needsDisplay());
    // Setting the mode doesn't mark the layer for drawing, so the following pass leaves the old
    // line, still left-aligned. Without the two passes above, a drawing still pending would apply
    // the mode early and hide this.
    label->setMode(VistelCoreTextLabel::kModeCentred);
    EXPECT_FALSE(label->layer().needsDisplay());
    f.Draw();
    EXPECT_EQ(label->drawnLine()->alignment, ui::TextAlignment::left);
    // The text is unchanged; passing the mode along with the title is what brings about a new
    // drawing, and with it the centred line.
    label->setTitle(fnd::UString("Film"), fnd::UString("Episode 2"), VistelCoreTextLabel::kModeCentred);
    f.Draw();
    EXPECT_EQ(label->drawnLine()->alignment, ui::TextAlignment::center);
}

// The rule tested: the size drops from 17 in steps of 0.5 until the line fits, or stops at 10 even
// if it doesn't. The two widths aim at one outcome each.
TEST(VistelCoreTextLabel, FittingStepsByHalfPointsDownToTheMinimum) {
    struct Case {
        const char* name;
        float width;
    };
    for (const Case& c : {Case{"a little too long", 150}, Case{"far too long", 40}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto label = f.Label(Rect(10, 10, c.width, 24));
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumFontSize(10);
        label->setTitle(fnd::UString("一部很长的电影名字"), fnd::UString("第二集"));
        f.Draw();
        const float s = label->font().size;
        // Multiples of 0.5 are exact in a float, so the remainder can be compared with 0.
        EXPECT_FLOAT_EQ(std::fmod(s, 0.5f), 0);
        EXPECT_LT(s, 17);
        EXPECT_GE(s, 10);
        // The size reached fits (or is the minimum), half a point more does not.
        auto fits = [&](float size) {
            ui::AttributedString line = *label->drawnLine();
            line.runs.clear();
            line.font = line.font.with_size(size);
            return ui::suggest_frame_size(line, label->bounds().size).fit_length == line.text.length();
        };
        // At the minimum a fit isn't promised, so it is checked above 10 only. That half a point
        // more fails holds in both cases and shows that the shrinking didn't go too far.
        if (s > 10) EXPECT_TRUE(fits(s));
        EXPECT_FALSE(fits(s + 0.5f));
        // Nine title characters and the space put the subtitle at indices 10 to 12. The gap of 8
        // points is kept after fitting, so at the minimum of 10 the subtitle would be 2 points.
        EXPECT_FLOAT_EQ(size_at(*label->drawnLine(), 12), s - 8);
    }
}

TEST(VistelMovieModeResource, ImagesByModeWithModesOutsideClamped) {
    struct Case {
        int mode;
        const char* normal;
        const char* highlight;
    };
    // Modes are held to the range 0 to 3: -2 gives the images of mode 0 and 7 those of mode 3.
    // Mode 3 has no separate highlight picture and uses its normal one for both.
    const Case cases[] = {
        {-2, "controlbar_narrow_normal", "controlbar_narrow_hover"},
        {0, "controlbar_narrow_normal", "controlbar_narrow_hover"},
        {1, "controlbar_expand_normal", "controlbar_expand_hover"},
        {2, "controlbar_original_normal", "controlbar_original_hover"},
        {3, "controlbar_high_normal", "controlbar_high_normal"},
        {7, "controlbar_high_normal", "controlbar_high_normal"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VistelMovieModeResource::normalImageName(c.mode), c.normal) << c.mode;
        EXPECT_EQ(VistelMovieModeResource::highlightImageName(c.mode), c.highlight) << c.mode;
    }
    // Every one is drawn into the phone's player bundle.
    fnd::ResourceBundle bundle(std::string(QN_RESOURCES_DIR) + "/VistelPlayer_iPhone.bundle");
    // A name without a picture would pass the table above, so the names in both lists are looked
    // up in the bundle itself.
    for (const auto* names : {&VistelMovieModeResource::enableNormalImageNames(), &VistelMovieModeResource::enableHighlightImageNames()})
        for (const std::string& name : *names) EXPECT_TRUE(bundle.image_named(name)) << name;
}

TEST(UIDeviceExtension, AFourInchPhoneIsKnownByEitherFrameAndTakesItsTallImages) {
    const std::string dir = test_support::make_temp_dir("tall_images");
    ASSERT_FALSE(dir.empty());
    // The two pictures differ in width, 2 against 4, so the width of the loaded image tells which
    // file was chosen.
    ASSERT_TRUE(ui::writePng(*ui::Bitmap::make(2, 2), dir + "/bg.png"));
    ASSERT_TRUE(ui::writePng(*ui::Bitmap::make(4, 6), dir + "/bg-568h.png"));
    fnd::ResourceBundle::set_main(dir);
    ui::Image::clear_named_cache();
    struct Case {
        const char* model;
        int width, height;
        bool tall;
    };
    // The frame may come with or without the 20-point status bar and in either orientation: 568 -
    // 20 = 548 upright, 320 - 20 = 300 on its side. The last row has a matching frame but an iPad
    // model, so the frame alone must not decide.
    const Case cases[] = {
        {"iPhone", 320, 568, true},  {"iPhone", 320, 548, true}, {"iPhone", 568, 300, true},
        {"iPhone", 320, 480, false}, {"iPad", 320, 548, false},
    };
    // Starts from the host's real facts and replaces the fields the test depends on, so the others
    // keep plausible values.
    host::DeviceInfo info = host::read_host_device_info();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        std::strcpy(info.model, c.model);
        // The machine name is the same in all the cases, the iPad included, so the differing
        // results must come from the model and the frame.
        std::strcpy(info.machine, "iPhone5,2");
        info.frame_width = c.width, info.frame_height = c.height, info.screen_scale = 2;
        host::set_device_info(&info);
        EXPECT_EQ(UIDeviceExtension::isIphone5(), c.tall);
        EXPECT_EQ(ui::Device::currentDevice().userInterfaceIdiom(),
                  c.tall || std::string(c.model) == "iPhone" ? ui::UserInterfaceIdiom::phone : ui::UserInterfaceIdiom::pad);
        std::shared_ptr<ui::Image> bg = qn_autoLayoutImageNamed("bg", "png");
        ASSERT_TRUE(bg);
        EXPECT_FLOAT_EQ(bg->size().width, c.tall ? 4 : 2);
    }
    host::set_device_info(nullptr);
    // Drops the images by name before their folder is removed, so a later lookup of "bg" doesn't
    // get this test's picture.
    ui::Image::clear_named_cache();
    test_support::remove_tree(dir);
}

TEST(VistelCoreTextLabel, SnapshotOfTheTitleLabels) {
    Fixture f;
    // The labels show, from top to bottom, left alignment, centring, fitting by size and cutting.
    // They end at 160 within the bar's height of 200.
    f.Label(Rect(10, 10, 300, 30))->setTitle(fnd::UString("一部电影"), fnd::UString("第2集 片头"));
    f.Label(Rect(10, 50, 300, 30))->setTitle(fnd::UString("小窗口"), fnd::UString("第3集"), VistelCoreTextLabel::kModeCentred);
    auto fitted = f.Label(Rect(10, 90, 150, 30));
    fitted->setAdjustsFontSizeToFitWidth(true);
    fitted->setMinimumFontSize(10);
    fitted->setTitle(fnd::UString("一部很长的电影名字"), fnd::UString("第二集"));
    // As wide as the fitted label above but without size fitting, so the long title keeps its 17
    // points and is shortened in the middle.
    auto cut = f.Label(Rect(10, 130, 150, 30));
    cut->setTitle(fnd::UString("A Very Long Film Title Indeed"), fnd::UString("Episode 12"));
    f.driver.settle();
    std::shared_ptr<ui::Bitmap> picture = ui::Renderer::renderWindow(f.driver.window(), 2);
    ASSERT_TRUE(picture);
    // The driver's text dump is written beside the picture, after settling, so both describe the
    // same state of the window.
    std::ofstream(ui::snapshotDirectory() + "/title_labels.txt") << f.driver.dump();
    EXPECT_FALSE(vod_test::CheckedSnapshot(f.driver.window(), *picture, 2, "title_labels").empty());
}

}  // namespace
