// Images on fixtures written by make_images.py (its own PNG, GIF and, through
// PIL, JPEG writers) into a temporary resource directory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/foundation/resources.h"
#include "host/foundation/run_loop.h"
#include "host/ui/graphics.h"
#include "host/ui/image.h"
#include "host/ui/image_view.h"

namespace ui {
namespace {

// The folder is made once for the suite and set as the main resource bundle, so the tests share
// both the files and the image cache. A test that writes a file of its own there should remove it
// again, as the file sharing test does.
class UiImage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the final name over the X's, so the template has to be a writable array
        // and not a pointer to a literal. dir_ takes a copy before the array goes out of scope.
        char tmpl[] = "/tmp/ui_image_test.XXXXXX";
        dir_ = mkdtemp(tmpl);
        std::string command = std::string("/usr/bin/python3 '") + VOD_TEST_DATA_DIR + "/make_images.py' '" + dir_ + "'";
        ASSERT_EQ(0, std::system(command.c_str())) << command;
        fnd::ResourceBundle::set_main(dir_, 2);
        // Lookups by name are cached, so a name found earlier in the process could otherwise
        // answer in place of this folder's files.
        Image::clear_named_cache();
    }
    static void TearDownTestSuite() {
        Image::clear_named_cache();
        std::filesystem::remove_all(dir_);
    }
    static std::string path(const char* name) { return dir_ + "/" + name; }
    static std::string dir_;
};
std::string UiImage::dir_;

// Packs as 0xAARRGGBB: argb(128, 128, 0, 0) is 0x80800000. Each byte is widened before its shift,
// because 255 << 24 does not fit the int it would be promoted to.
uint32_t argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}
const uint32_t kRed = argb(255, 255, 0, 0), kGreen = argb(255, 0, 255, 0), kBlue = argb(255, 0, 0, 255),
               kYellow = argb(255, 255, 255, 0), kWhite = argb(255, 255, 255, 255);

TEST_F(UiImage, DecodesByPathWithSizesInPoints) {
    // Rows that should not decode give only the first two fields; the rest become zero and are not
    // read, since the loop moves on when there is no image.
    struct Case {
        const char* file;
        bool decodes;
        float width, height, scale;
        size_t frames;
    };
    const Case cases[] = {
        {"icon.png", true, 10, 6, 1, 1},
        {"icon@2x.png", true, 10, 6, 2, 1},  // 20 x 12 pixels at scale 2
        {"photo.jpg", true, 16, 8, 1, 1},
        {"anim.gif", true, 4, 2, 1, 3},
        {"plain_cut.png", false},
        {"photo_cut.jpg", false},
        {"anim_cut.gif", false},
        {"not_an_image.png", false},
        {"photo_bad.jpg", false},
        {"plain_bad.png", false},
        {"missing.png", false},
        {"", false},  // the fixtures' folder: a picture path whose name was empty
    };
    for (const Case& c : cases) {
        auto image = Image::imageWithContentsOfFile(path(c.file));
        // The assertion also guards what follows: a file that should decode but gives null ends
        // the test here, before anything is read through the pointer.
        ASSERT_EQ(c.decodes, image != nullptr) << c.file;
        if (!image) continue;
        EXPECT_EQ(Size({c.width, c.height}), image->size()) << c.file;
        EXPECT_EQ(c.scale, image->scale()) << c.file;
        EXPECT_EQ(c.frames, image->frame_count()) << c.file;
    }
    auto gif = Image::imageWithContentsOfFile(path("anim.gif"));
    // Delays of 100 ms, 200 ms and, for a zero delay, 100 ms.
    EXPECT_EQ((std::vector<double>{0.1, 0.2, 0.1}), gif->delays());
    EXPECT_EQ(kRed, gif->frame(0)->pixel(0, 0));
    EXPECT_EQ(kGreen, gif->frame(1)->pixel(3, 1));
    EXPECT_EQ(kBlue, gif->frame(2)->pixel(0, 1));

    // Pixels are premultiplied; a JPEG comes out near its colour.
    auto half = Image::imageWithContentsOfFile(path("half.png"));
    // Full red at alpha 128 is stored as 255 * 128 / 255 = 128; without premultiplying, the red
    // byte would be 255.
    EXPECT_EQ(argb(128, 128, 0, 0), half->bitmap().pixel(1, 1));
    uint32_t p = Image::imageWithContentsOfFile(path("photo.jpg"))->bitmap().pixel(8, 4);
    EXPECT_NEAR(0, int(p >> 16 & 0xFF), 4);
    EXPECT_NEAR(128, int(p >> 8 & 0xFF), 4);
    EXPECT_NEAR(255, int(p & 0xFF), 4);
}

// A file read again shares the pixels decoded before (each read a new
// image object), while they live; a file replaced or rewritten is decoded afresh.
TEST_F(UiImage, FilesReadAgainShareTheirPixelsUntilTheFileChanges) {
    const std::string copy = path("shared@2x.png");
    std::filesystem::copy_file(path("rows.png"), copy, std::filesystem::copy_options::overwrite_existing);
    // first stays alive to the end of the test. That keeps its pixels available for sharing, and
    // it means a later bitmap cannot reuse their address, so the pointer comparisons below are
    // meaningful.
    auto first = Image::imageWithContentsOfFile(copy);
    auto again = Image::imageWithContentsOfFile(copy);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, again);
    // Comparing the shared pointers compares identity: two image objects, but one bitmap behind
    // them.
    EXPECT_NE(first, again);
    EXPECT_EQ(first->bitmap_ref(), again->bitmap_ref());
    EXPECT_EQ(2, again->scale());
    auto gif = Image::imageWithContentsOfFile(path("anim.gif"));
    auto gif_again = Image::imageWithContentsOfFile(path("anim.gif"));
    EXPECT_EQ(gif->frame(2), gif_again->frame(2));
    EXPECT_EQ(gif->delays(), gif_again->delays());

    // Another picture under the same name (a new file, as a download's cache writes it).
    std::filesystem::remove(copy);
    // Without the overwrite option copy_file throws when the target exists, so the remove above
    // has to come first.
    std::filesystem::copy_file(path("plain.png"), copy);
    auto replaced = Image::imageWithContentsOfFile(copy);
    ASSERT_NE(nullptr, replaced);
    EXPECT_NE(first->bitmap_ref(), replaced->bitmap_ref());
    EXPECT_EQ(Image::imageWithContentsOfFile(path("plain.png"))->bitmap().pixel(0, 0), replaced->bitmap().pixel(0, 0));
    // Rewritten in place with other bytes: a broken file gives no image.
    std::filesystem::copy_file(path("plain_bad.png"), copy, std::filesystem::copy_options::overwrite_existing);
    // The earlier images still hold their pixels here, so a share based on the path alone would
    // wrongly return one of them.
    EXPECT_EQ(nullptr, Image::imageWithContentsOfFile(copy));
    std::filesystem::remove(copy);
    EXPECT_EQ(nullptr, Image::imageWithContentsOfFile(copy));
}

TEST_F(UiImage, NamedLookupTakesTheDoubleScaleFileFirstAndCaches) {
    auto icon = Image::imageNamed("icon");
    ASSERT_NE(nullptr, icon);
    // Both icon files measure 10 x 6 points, so the size cannot tell which was taken; the scale
    // and the blue pixel do.
    EXPECT_EQ(2, icon->scale());
    EXPECT_EQ(Size({10, 6}), icon->size());
    EXPECT_EQ(kBlue, icon->bitmap().pixel(0, 0));  // the "@2x" file
    // A second lookup returns the very same object, unlike imageWithContentsOfFile, which makes a
    // new one around shared pixels.
    EXPECT_EQ(icon, Image::imageNamed("icon"));
    auto plain = Image::imageNamed("plain.png");
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(1, plain->scale());
    EXPECT_EQ(Size({8, 4}), plain->size());
    EXPECT_EQ(nullptr, Image::imageNamed("plain_cut"));
    EXPECT_EQ(nullptr, Image::imageNamed("nothing"));
}

TEST_F(UiImage, StretchingKeepsTheCorners) {
    auto cap = Image::imageWithContentsOfFile(path("cap.png"));
    ASSERT_NE(nullptr, cap);
    // cap.png is 9 x 9 points: a cap of 4, a middle of 1 and the remaining 4. Right and bottom
    // insets follow as 9 - 4 - 1 = 4, which is why this image equals the one made with explicit
    // insets.
    auto stretched = cap->stretchableImageWithLeftCapWidth(4, 4);
    EXPECT_EQ((EdgeInsets{4, 4, 4, 4}), stretched->capInsets());
    auto resized = cap->resizableImageWithCapInsets(EdgeInsets{4, 4, 4, 4}, ResizingMode::stretch);
    for (const auto& image : {stretched, resized}) {
        ImageContext ctx(Size{30, 20}, false, 1);
        ctx.context().draw_image(*image, Rect(0, 0, 30, 20));
        // out keeps the image alive while b refers to its bitmap.
        auto out = ctx.image();
        const Bitmap& b = out->bitmap();
        // Each corner keeps its 4 x 4 points.
        EXPECT_EQ(kRed, b.pixel(0, 0));
        EXPECT_EQ(kRed, b.pixel(3, 3));
        // In the 30 x 20 result the right caps begin at x = 30 - 4 = 26 and the lower ones at y =
        // 20 - 4 = 16, so 26, 3 and 16 probe the inner edges of the corners.
        EXPECT_EQ(kGreen, b.pixel(26, 3));
        EXPECT_EQ(kGreen, b.pixel(29, 0));
        EXPECT_EQ(kBlue, b.pixel(3, 16));
        EXPECT_EQ(kYellow, b.pixel(29, 19));
        EXPECT_EQ(kYellow, b.pixel(26, 16));
        // The one-point middle fills the rest.
        EXPECT_EQ(kWhite, b.pixel(15, 10));
        EXPECT_EQ(kWhite, b.pixel(15, 1));
        EXPECT_EQ(kWhite, b.pixel(1, 10));
    }
    // A left cap only: the height stretches whole.
    auto wide = cap->stretchableImageWithLeftCapWidth(4, 0);
    // A cap of 0 means no cap on that axis, so the bottom inset is 0 too and not 9 - 0 - 1 = 8.
    EXPECT_EQ((EdgeInsets{0, 4, 0, 4}), wide->capInsets());
    EXPECT_EQ(4, wide->leftCapWidth());
    EXPECT_EQ(0, wide->topCapHeight());

    // Column and row 5 are the first after the left cap of 4 and the middle of 1, so this cuts out
    // exactly the lower right corner.
    auto corner = cap->cropped(Rect(5, 5, 4, 4));
    ASSERT_NE(nullptr, corner);
    EXPECT_EQ(Size({4, 4}), corner->size());
    EXPECT_EQ(kYellow, corner->bitmap().pixel(0, 0));
    EXPECT_EQ(nullptr, cap->cropped(Rect(20, 20, 4, 4)));
}

TEST_F(UiImage, ImageDrawsUprightAndTheBitmapDrawingMirrored) {
    auto rows = Image::imageWithContentsOfFile(path("rows.png"));  // red over blue
    ASSERT_NE(nullptr, rows);
    {
        ImageContext ctx(Size{2, 2}, false, 1);
        ctx.context().draw_image(*rows, Rect(0, 0, 2, 2));
        EXPECT_EQ(kRed, ctx.image()->bitmap().pixel(0, 0));
        EXPECT_EQ(kBlue, ctx.image()->bitmap().pixel(0, 1));
    }
    {
        ImageContext ctx(Size{2, 2}, false, 1);
        ctx.context().draw_bitmap(*rows, Rect(0, 0, 2, 2));
        EXPECT_EQ(kBlue, ctx.image()->bitmap().pixel(0, 0));
        EXPECT_EQ(kRed, ctx.image()->bitmap().pixel(0, 1));
    }
    {
        // A caller that flips the context first gets it upright.
        ImageContext ctx(Size{2, 2}, false, 1);
        // The translation must come first: y then maps to 2 - y and the rectangle lands on itself.
        // Scaling first would give -y - 2, above the canvas.
        ctx.context().translate(0, 2);
        ctx.context().scale(1, -1);
        ctx.context().draw_bitmap(*rows, Rect(0, 0, 2, 2));
        EXPECT_EQ(kRed, ctx.image()->bitmap().pixel(0, 0));
    }
    {
        // Off the origin the mirror stays inside its rectangle.
        ImageContext ctx(Size{4, 6}, false, 1);
        // The rectangle covers rows 3 and 4, which only swap places. A mirror over the whole
        // height of 6 would put the picture in rows 1 and 2.
        ctx.context().draw_bitmap(*rows, Rect(2, 3, 2, 2));
        EXPECT_EQ(kBlue, ctx.image()->bitmap().pixel(2, 3));
        EXPECT_EQ(kRed, ctx.image()->bitmap().pixel(3, 4));
        EXPECT_EQ(0u, ctx.image()->bitmap().pixel(0, 0));
    }
}

TEST_F(UiImage, ContextDrawsPathsGradientsAndClips) {
    ImageContext ctx(Size{20, 10}, false, 2);
    GraphicsContext& g = ctx.context();
    EXPECT_EQ(&g, current_context());
    // The clip covers only the left half. Without the restore below it would still apply to the
    // circle, which spans x from 11 to 19, and nothing of it would show.
    g.save_state();
    g.clip_to_rect(Rect(0, 0, 10, 10));
    g.draw_linear_gradient({Color::white(), Color::black()}, {0, 1}, Point{0, 0}, Point{0, 10});
    g.restore_state();
    g.set_fill_color(Color::rgba(1, 0, 0));
    g.begin_path();
    g.add_arc(Point{15, 5}, 4, 0, float(2 * M_PI), false);
    g.fill_path();
    auto image = ctx.image();
    ASSERT_EQ(40, image->bitmap().width);  // 20 points at scale 2
    EXPECT_EQ(2, image->scale());
    // Rows 0 and 19 of 20 have their centres at 2.5 % and 97.5 % of the gradient, about 249 and 6,
    // hence the limits of 240 and 15.
    uint32_t top = image->bitmap().pixel(5, 0), bottom = image->bitmap().pixel(5, 19);
    EXPECT_GT(int(top & 0xFF), 240);
    EXPECT_LT(int(bottom & 0xFF), 15);
    EXPECT_EQ(kRed, image->bitmap().pixel(30, 10));  // inside the circle
    EXPECT_EQ(0u, image->bitmap().pixel(39, 0));     // outside both
}

TEST_F(UiImage, ImageViewPlaysFramesOnTheClock) {
    auto clock = std::make_shared<fnd::VirtualClock>(100);
    fnd::RunLoop loop(clock);
    // The loop lives on this stack, so the last line of the test unsets it. An ASSERT failing in
    // between would return past that line and leave a dangling main loop.
    fnd::RunLoop::set_main(&loop);
    auto gif = Image::imageWithContentsOfFile(path("anim.gif"));
    ImageView view(gif);
    EXPECT_EQ(Rect(0, 0, 4, 2), view.frame());
    // Frames of 0.1, 0.2 and 0.1 s, looping.
    const std::pair<double, size_t> times[] = {{0, 0}, {0.099, 0}, {0.1, 1}, {0.29, 1}, {0.3, 2}, {0.4, 0}, {0.55, 1}};
    for (auto [t, want] : times) {
        clock->set(100 + t);
        // 9 is no frame of this GIF, so a call that leaves the index unwritten fails the check.
        size_t frame = 9;
        EXPECT_EQ(gif.get(), view.displayedImage(&frame));
        EXPECT_EQ(want, frame) << t;
    }
    // Stopped, the GIF rests on its first frame; started again, it plays from the start.
    EXPECT_TRUE(view.isAnimating());
    view.stopAnimating();
    EXPECT_FALSE(view.isAnimating());
    // Had the GIF played on, 0.65 s would be 0.25 s into a round and show frame 1.
    for (double t : {0.65, 0.8}) {
        clock->set(100 + t);
        size_t frame = 9;
        view.displayedImage(&frame);
        EXPECT_EQ(0u, frame) << t;
    }
    view.startAnimating();
    EXPECT_TRUE(view.isAnimating());
    const std::pair<double, size_t> again[] = {{0.05, 0}, {0.15, 1}, {0.35, 2}};
    for (auto [t, want] : again) {
        // The clock stood at 100.8 when the view was started again, so these times count from
        // there.
        clock->set(100.8 + t);
        size_t frame = 9;
        view.displayedImage(&frame);
        EXPECT_EQ(want, frame) << t;
    }
    clock->set(200);

    // A frame list: 0.3 s for three frames, twice, twice as fast.
    auto a = Image::imageWithContentsOfFile(path("icon.png"));
    auto b = Image::imageWithContentsOfFile(path("plain.png"));
    auto c = Image::imageWithContentsOfFile(path("rows.png"));
    ImageView list(Rect(0, 0, 10, 10));
    list.setImage(c);
    list.setAnimationImages({a, b, c});
    list.setAnimationDuration(0.3);
    list.setAnimationRepeatCount(2);
    list.setSpeed(2);
    list.startAnimating();
    // At double speed a run of 0.3 s takes 0.15 s, or 0.05 s a picture. 0.29 s is thus 0.14 s into
    // the second run, on c, and both runs end at 0.3 s.
    const std::pair<double, const Image*> shown[] = {{0, a.get()}, {0.05, b.get()}, {0.1, c.get()},
                                                     {0.15, a.get()}, {0.29, c.get()}, {0.3, c.get()}};
    for (auto [t, want] : shown) {
        clock->set(200 + t);
        EXPECT_EQ(want, list.displayedImage()) << t;
    }
    EXPECT_FALSE(list.isAnimating());  // two runs of 0.15 s are over
    clock->set(201);
    list.startAnimating();
    EXPECT_TRUE(list.isAnimating());
    list.stopAnimating();
    // Stopped, the view falls back to the picture given to setImage, not to a, the first of the
    // list.
    EXPECT_EQ(c.get(), list.displayedImage());
    fnd::RunLoop::set_main(nullptr);
}

}  // namespace
}  // namespace ui
