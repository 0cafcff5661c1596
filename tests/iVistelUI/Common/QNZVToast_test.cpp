// The app's labels, progress bar and toast: the vectors of their rules in
// one table (progress kept at most 1, the bar's slices, the toast's stretch
// and height, the label group, nil text and a toast of no width), the
// toast's timeline on the driver's clock, and images read from their files;
// a snapshot of a toast over progress bars.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common_views_fixture.h"
#include "host/foundation/resources.h"
#include "host/ui/renderer.h"
#include "host/ui/text.h"
#include "iVistelUI/Common/QNZVLabel.h"
#include "iVistelUI/Common/QNZVToast.h"

namespace common_views_test {
namespace {

using ToastTest = CommonViewsTest;

// Pure colours, so drawn pixels can be compared exactly as 0xRRGGBB.
const ui::Color kRed = ui::Color::rgba(1, 0, 0), kGreen = ui::Color::rgba(0, 1, 0), kBlue = ui::Color::rgba(0, 0, 1);

// A bar image a x b points: caps of c in red and blue, the middle green.
std::shared_ptr<ui::Image> sliced(Size size, float c) {
    // Scale 1 makes one pixel of each point, so the widths in the table can be read as pixel
    // counts.
    ui::ImageContext image(size, false, 1);
    ui::GraphicsContext& g = image.context();
    g.set_fill_color(kRed);
    g.fill_rect(Rect(0, 0, c, size.height));
    g.set_fill_color(kGreen);
    // What the two caps leave over: a width of 40 with caps of 12 has a middle of 16.
    g.fill_rect(Rect(c, 0, size.width - 2 * c, size.height));
    g.set_fill_color(kBlue);
    g.fill_rect(Rect(size.width - c, 0, c, size.height));
    return image.image();
}

// The colour of a pixel as 0xRRGGBB (opaque pixels only; 0 for a clear one).
uint32_t rgb_at(const ui::Bitmap& b, int x, int y) {
    // The top byte is the alpha. Any pixel that is not fully opaque gives 0, the same as opaque
    // black, so the tests avoid black where they count colours.
    uint32_t p = b.pixel(x, y);
    return (p >> 24) == 0xFF ? (p & 0xFFFFFF) : 0;
}

// The columns of the middle row, run-length: [(colour, count)...].
std::vector<std::pair<uint32_t, int>> runs(const ui::Bitmap& b) {
    std::vector<std::pair<uint32_t, int>> out;
    for (int x = 0; x < b.width; ++x) {
        uint32_t c = rgb_at(b, x, b.height / 2);
        // A new run starts at 0 and is counted up by the next line, which serves the first column
        // of a run and the later ones alike.
        if (out.empty() || out.back().first != c) out.push_back({c, 0});
        ++out.back().second;
    }
    return out;
}

TEST_F(ToastTest, TheRulesVectors) {
    struct Case {
        const char* name;
        // A check runs inside its own function, so a failed ASSERT ends that row only and the rows
        // after it still run.
        std::function<void()> check;
    };
    const Case cases[] = {
        {"progress 1.5 is kept as 1, -0.2 as it is",
         [] {
             QNZVProgressView bar(Rect(0, 0, 200, 10));
             bar.setProgress(1.5f);
             // Only the upper end is limited: 1.5 becomes 1, while a negative value is stored
             // unchanged and matters when the bar is drawn.
             EXPECT_EQ(1, bar.progress());
             bar.setProgress(-0.2f);
             EXPECT_FLOAT_EQ(-0.2f, bar.progress());
         }},
        {"cap 12 of a 40 x 20 track into 200 x 10: ends 6, middle 188",
         [] {
             auto bar = std::make_shared<QNZVProgressView>(Rect(0, 0, 200, 10));
             bar->setCap(12);
             bar->setTrackImage(sliced(Size{40, 20}, 12));
             bar->setProgress(0);
             auto drawn = ui::Renderer::renderLayerContent(bar->layer(), 1);
             ASSERT_TRUE(drawn);
             // The caps scale with the height: 12 * 10 / 20 = 6 at each end, which leaves 200 - 12
             // = 188 for the middle.
             EXPECT_EQ((std::vector<std::pair<uint32_t, int>>{{0xFF0000, 6}, {0x00FF00, 188}, {0x0000FF, 6}}), runs(*drawn));
         }},
        {"the progress image over the share, none for a negative progress",
         [] {
             auto bar = std::make_shared<QNZVProgressView>(Rect(0, 0, 200, 10));
             bar->setCap(12);
             bar->setTrackImage(solid(Size{40, 20}, ui::Color::white()));
             bar->setProgressImage(sliced(Size{40, 20}, 12));
             bar->setProgress(0.5f);
             auto half = ui::Renderer::renderLayerContent(bar->layer(), 1);
             // Half of 200 is 100: a red cap of 6 and 94 of green, with no blue cap. The image is
             // laid out over the whole bar and cut off at the share, not squeezed into it.
             EXPECT_EQ((std::vector<std::pair<uint32_t, int>>{{0xFF0000, 6}, {0x00FF00, 94}, {0xFFFFFF, 100}}), runs(*half));
             bar->setProgress(-0.2f);
             auto none = ui::Renderer::renderLayerContent(bar->layer(), 1);
             // A negative share draws no progress at all, not even a cap, so the white track shows
             // over the full width.
             EXPECT_EQ((std::vector<std::pair<uint32_t, int>>{{0xFFFFFF, 200}}), runs(*none));
         }},
        {"a toast 250 wide grows to hold its text and stretches inside its insets",
         [] {
             auto toast = std::make_shared<QNZVToast>(Rect(30, 40, 250, 30));
             // The insets run top, left, bottom, right, so 25 is taken from the height and 20 from
             // the width.
             toast->setTextInsets(ui::EdgeInsets{15, 10, 10, 10});
             toast->setText(U("已加入下载列表"));
             toast->layoutText();
             // Line heights may be fractions; the label gets whole points, so the expected value
             // is rounded up as well.
             const float line = std::ceil(ui::line_height(toast->textLabel()->font()));
             EXPECT_EQ(Rect(30, 40, 250, 25 + line), toast->frame());
             EXPECT_EQ(Rect(10, 15, 230, line), toast->textLabel()->frame());
             // The stretchable part is given in fractions of the height the toast had at first: 30
             // - 25 = 5, hence 5 / 30. The grown height does not enter.
             EXPECT_EQ(Rect(10 / 250.f, 15 / 30.f, 230 / 250.f, 5 / 30.f), toast->layer().contentsCenter());
         }},
        {"a toast never shrinks below the height it was given",
         [] {
             auto toast = std::make_shared<QNZVToast>(Rect(0, 0, 250, 80));
             toast->setTextInsets(ui::EdgeInsets{15, 10, 10, 10});
             toast->setText(U("网络不给力"));
             toast->layoutText();
             EXPECT_EQ(80, toast->frame().size.height);
             // The label fills all that the insets leave, 80 - 25 = 55, not just the one line it
             // needs.
             EXPECT_EQ(Rect(10, 15, 230, 55), toast->textLabel()->frame());
         }},
        {"a toast of no width stretches nothing",
         [] {
             auto toast = std::make_shared<QNZVToast>(Rect(0, 0, 0, 0));
             toast->setText(std::nullopt);
             toast->layoutText();
             // Fractions of a width of 0 would divide by zero, so the whole image counts as
             // stretchable instead.
             EXPECT_EQ(Rect(0, 0, 1, 1), toast->layer().contentsCenter());
             EXPECT_EQ(Size(0, 0), toast->frame().size);
             EXPECT_FALSE(toast->text());
         }},
        {"two labels 30 and 40 wide line up in a group at x 100, 70 wide",
         [] {
             // The group starts with no width and grows with each text. Two ideographs take 30 at
             // size 15 and 40 at size 20, so the second label starts at 30 and the group ends 70
             // wide.
             auto group = std::make_shared<QNZVLabelGroup>(Rect(100, 0, 0, 20));
             group->addText(U("热播"), ui::Font::system(15), ui::Color::black());
             group->addText(U("新片"), ui::Font::system(20), ui::Color::black());
             ASSERT_EQ(2u, group->labels().size());
             EXPECT_EQ(Rect(0, 0, 30, 20), group->labels()[0]->frame());
             EXPECT_EQ(Rect(30, 0, 40, 20), group->labels()[1]->frame());
             EXPECT_EQ(Rect(100, 0, 70, 20), group->frame());
             EXPECT_EQ(group->subviews().back(), group->labels()[1]);
         }},
        {"nil text fits to width 0",
         [] {
             QNZVLabel label(Rect(5, 6, 80, 20));
             label.adjustsWidthToFitText();
             // Only the width changes; the origin and the height of 20 stay.
             EXPECT_EQ(Rect(5, 6, 0, 20), label.frame());
             label.setText(U("两行的文字两行的文字"));
             // Four ideographs of 17 points a line.
             label.adjustsSizeToFitText(75);
             // A limit of 75 holds four ideographs of 17, and the label takes the 68 they fill,
             // not the limit. Ten ideographs need three lines, hence the greater height.
             EXPECT_EQ(68, label.frame().size.width);
             EXPECT_GT(label.frame().size.height, 20);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.check();
    }
}

TEST_F(ToastTest, TheToastFadesInStaysAndFadesOutOnTheClock) {
    struct Case {
        const char* name;
        double duration;
        double reshow_at;  // 0: shown once
        // The times fit half a second of fading on either side of the duration: 0.5 + 2 + 0.5 = 3
        // lies between the checks at 2.9 and 3.1. Shown again at 1.5, the toast ends at 4.5.
        double shown_until;  // last check still shown, then gone 0.2 s later
    };
    const Case cases[] = {
        {"two seconds", 2, 0, 2.9},
        {"shown again while waiting", 2, 1.5, 4.4},
        {"duration 0", 0, 0, 0.9},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto toast = std::make_shared<QNZVToast>(Rect(0, 0, 200, 40));
        toast->setDuration(k.duration);
        toast->setText(U("已暂停"));
        const double start = driver.now();
        toast->showAbove(host.get(), Point{60, 100});
        EXPECT_EQ(Point(60, 100), toast->frame().origin);
        EXPECT_EQ(host->subviews().back(), toast);
        // Reads the opacity as drawn at the clock's present time; the view's own alpha would not
        // show a fade under way.
        auto shown = [&] { return toast->layer().presentation(driver.now()).opacity; };
        EXPECT_EQ(0, shown());
        driver.advance(0.25);
        // Halfway through the fade, with wide bounds so that the shape of the easing curve does
        // not matter.
        EXPECT_GT(shown(), 0.2f);
        EXPECT_LT(shown(), 0.8f);
        if (k.reshow_at > 0) {
            // The clock advances by a span, not to a time, so what has passed is subtracted: 1.5 -
            // 0.25 = 1.25.
            driver.advance(k.reshow_at - (driver.now() - start));
            EXPECT_EQ(1, shown());
            toast->showAbove(host.get(), Point{60, 100});
            // Showing it again starts the fade from 0. The end planned by the first showing must
            // be dropped too, or the toast would be gone at 3 seconds, before the check at 4.4.
            EXPECT_EQ(0, shown());
        }
        driver.advance(k.shown_until - (driver.now() - start));
        // Nearly faded out, the toast is still in its host: it is removed when the fade ends, not
        // when it begins.
        EXPECT_EQ(host.get(), toast->superview().get());
        driver.advance(0.2);
        EXPECT_EQ(nullptr, toast->superview());
        // The alpha is back at 1 after the removal, so the fade leaves no trace on a toast that is
        // used again.
        EXPECT_EQ(1, toast->alpha());
    }
}

TEST_F(ToastTest, ImagesAreReadFromTheirFilesOrLookedUpByName) {
    const std::string dir = testing::TempDir() + "/zv_images";
    // Leftovers of an earlier run would make copy_file fail, as it does not overwrite by default.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string art = QN_RESOURCES_DIR;
    std::filesystem::copy_file(art + "/type_up_normal@2x.png", dir + "/only_retina@2x.png");
    std::filesystem::copy_file(art + "/type_up_normal.png", dir + "/plain.png");
    // The main bundle is shared by the whole process, and so is the cache of named images, which
    // is cleared so that no image from the former directory answers.
    fnd::ResourceBundle::set_main(dir);
    ui::Image::clear_named_cache();
    struct Case {
        const char* name;
        float scale;  // 0: no image
    };
    // The first name exists only as an @2x file, the second only as a plain one, and the third not
    // at all.
    const Case cases[] = {{"only_retina", 2}, {"plain", 1}, {"missing", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::shared_ptr<ui::Image> image = imageNamed_ZV(k.name);
        if (k.scale == 0) {
            EXPECT_EQ(nullptr, image);
            // A null image is the wanted result here, and the checks below would dereference it.
            continue;
        }
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(k.scale, image->scale());
        // Sizes are in points, so both files measure the same: the @2x one holds 20 x 12 pixels,
        // which scale 2 turns into 10 x 6.
        EXPECT_EQ(Size(10, 6), image->size());
    }
    // A plain file is read afresh each time, not from the cache.
    EXPECT_NE(imageNamed_ZV("plain"), imageNamed_ZV("plain"));
    // Put back for the tests that run later in the same process.
    fnd::ResourceBundle::set_main(QN_RESOURCES_DIR);
}

TEST_F(ToastTest, Snapshot) {
    driver.window().setStatusBarHidden(true);
    host->setFrame(Rect(0, 0, 320, 480));
    host->setBackgroundColor(ui::Color::rgba255(236, 240, 244));
    // Both ends are included: an empty bar, and a full one where the right cap must show.
    const float fills[] = {0, 0.35f, 0.8f, 1};
    for (int i = 0; i < 4; ++i) {
        auto bar = std::make_shared<QNZVProgressView>(Rect(20, 60 + 30 * float(i), 280, 12));
        bar->setCap(6);
        bar->setTrackImage(solid(Size{24, 12}, ui::Color::rgba255(200, 206, 214), 2, 6));
        bar->setProgressImage(solid(Size{24, 12}, ui::Color::rgba255(44, 161, 241), 2, 6));
        bar->setProgress(fills[i]);
        host->addSubview(bar);
    }
    auto group = std::make_shared<QNZVLabelGroup>(Rect(20, 200, 0, 24));
    group->addText(U("已下载 "), ui::Font::system(15), ui::Color::dark_gray());
    group->addText(U("35%"), ui::Font::bold_system(15), ui::Color::rgba255(44, 161, 241));
    group->addText(U(" · 12.5 MB/s"), ui::Font::system(13), ui::Color::gray());
    host->addSubview(group);
    auto toast = std::make_shared<QNZVToast>(solid(Size{40, 40}, ui::Color::white(0, 0.75f), 2, 8));
    toast->setFrame(Rect(0, 0, 220, 40));
    toast->setTextInsets(ui::EdgeInsets{12, 12, 12, 12});
    toast->setDuration(3);
    // The insets leave 196 points a line, too few for this text, so the picture also shows a toast
    // grown over several lines.
    toast->setText(U("已加入下载列表，可在“本地”中查看下载进度"));
    toast->showAbove(host.get(), Point{50, 300});
    // Past the fade-in of half a second and well before the 3 seconds end, so the toast is drawn
    // at full strength.
    driver.advance(0.6);
    EXPECT_FALSE(snapshotWithDump("toast_progress").empty());
}

}  // namespace
}  // namespace common_views_test
