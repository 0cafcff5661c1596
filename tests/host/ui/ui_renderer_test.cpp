// The renderer on small trees (pixels read back), and the sample screen
// compared loosely with its committed reference (UI_SNAPSHOT_UPDATE=1
// rewrites it); sample.png at the screen's scale goes to the snapshot folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "host/ui/device.h"
#include "host/ui/graphics.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/renderer.h"
#include "host/ui/screen.h"
#include "host/ui/view.h"

namespace ui {
namespace {

// Same layout as Bitmap::pixel returns, alpha in the top byte, so expected colours compare
// directly with pixels read back.
uint32_t argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}
const uint32_t kRed = argb(255, 255, 0, 0), kBlue = argb(255, 0, 0, 255), kGreen = argb(255, 0, 255, 0);

std::shared_ptr<View> box(const Rect& frame, const Color& color) {
    auto v = View::make(frame);
    v->setBackgroundColor(color);
    return v;
}

// The bitmap measures the root's bounds times the scale. A layer tree is enough here; no window or
// screen takes part.
std::shared_ptr<Bitmap> render(View& root, float scale = 1) {
    return Renderer::renderLayer(root.layer(), root.bounds().size, scale);
}

TEST(UiRenderer, OrderClippingOpacityAndGeometry) {
    auto root = box(Rect(0, 0, 40, 40), Color::white());
    // A layer's frame origin is its position less the anchor times its size. With both at zero the
    // root stays at the origin; an anchor of zero with the position left at the centre would shift
    // it by 20 points.
    root->layer().setPosition(Point{0, 0});
    root->layer().setAnchorPoint(Point{0, 0});
    auto group = box(Rect(0, 0, 20, 20), Color::clear());
    group->setAlpha(0.5f);
    group->addSubview(box(Rect(0, 0, 20, 20), Color::rgba(1, 0, 0)));
    group->addSubview(box(Rect(5, 5, 10, 10), Color::rgba(0, 0, 1)));  // on top of the red
    root->addSubview(group);
    auto clip = box(Rect(20, 0, 10, 10), Color::rgba(0, 1, 0));
    clip->setClipsToBounds(true);
    // In the root's coordinates this child spans x 25 to 45 and y 5 to 25, while its parent ends
    // at x 30 and y 10. Pixel (27, 7) therefore lies in both, and (27, 12) only in the part cut
    // off.
    clip->addSubview(box(Rect(5, 5, 20, 20), Color::rgba(0, 0, 1)));
    root->addSubview(clip);
    auto hidden = box(Rect(0, 30, 10, 10), Color::rgba(1, 0, 0));
    hidden->setHidden(true);
    root->addSubview(hidden);
    auto shifted = box(Rect(30, 30, 10, 10), Color::rgba(0, 1, 0));
    // A subview's place is the frame origin plus its own origin less the bounds origin: 30 + 5 - 5
    // = 30. The red square therefore begins at the left edge, and (36, 36) beyond it stays green.
    shifted->setBounds(Rect(5, 0, 10, 10));  // content moves left by 5
    shifted->addSubview(box(Rect(5, 0, 5, 5), Color::rgba(1, 0, 0)));
    root->addSubview(shifted);

    auto b = render(*root);
    // Opacity applies to the group: blue over red at half, no red showing through.
    EXPECT_EQ(argb(255, 127, 127, 255), b->pixel(10, 10)) << std::hex << b->pixel(10, 10);
    EXPECT_EQ(argb(255, 255, 127, 127), b->pixel(2, 2)) << std::hex << b->pixel(2, 2);
    // Clipped to its bounds.
    EXPECT_EQ(kBlue, b->pixel(27, 7));
    EXPECT_EQ(argb(255, 255, 255, 255), b->pixel(27, 12));
    EXPECT_EQ(argb(255, 255, 255, 255), b->pixel(2, 32));  // hidden
    EXPECT_EQ(kRed, b->pixel(30, 30));                       // the bounds origin shifted it
    EXPECT_EQ(kGreen, b->pixel(36, 36));
}

TEST(UiRenderer, CornersBordersTransformsAndScale) {
    auto root = box(Rect(0, 0, 40, 20), Color::clear());
    auto round = box(Rect(0, 0, 20, 20), Color::rgba(1, 0, 0));
    // A radius of half the side turns the 20 point square into a disc, so the pixel at its corner
    // has to be empty.
    round->layer().setCornerRadius(10);
    round->layer().setBorderWidth(2);
    round->layer().setBorderColor(Color::rgba(0, 0, 1));
    root->addSubview(round);
    auto turned = box(Rect(25, 5, 10, 4), Color::rgba(0, 1, 0));  // a bar turned upright
    // The turn is about the centre (30, 7), so the bar that spanned x 25 to 35 and y 5 to 9 now
    // spans x 28 to 32 and y 2 to 12. The probes at y 3.5 and 10.5 lie outside the old bar, the
    // one at x 26 outside the new one.
    turned->setTransform(AffineTransform::rotation(float(M_PI / 2)));
    root->addSubview(turned);
    for (float scale : {1.f, 2.f}) {
        auto b = render(*root, scale);
        ASSERT_EQ(int(40 * scale), b->width);
        // Takes points, so the same probes serve both scales: 3.5 reads row 3 at scale 1 and row 7
        // at scale 2.
        auto at = [&](float x, float y) { return b->pixel(int(x * scale), int(y * scale)); };
        EXPECT_EQ(0u, at(0.5f, 0.5f) >> 24) << "the rounded corner is empty";
        EXPECT_EQ(kRed, at(10, 10));
        // The border lies inside the bounds, so one point from the top is within its two point
        // band.
        EXPECT_EQ(kBlue, at(10, 1));  // border
        EXPECT_EQ(kGreen, at(30, 3.5f));
        EXPECT_EQ(kGreen, at(30, 10.5f));
        EXPECT_EQ(0u, at(26, 7));  // the bar's old ends are empty
    }
}

// Counts its drawRect calls, which tells a kept backing from a fresh drawing when the pixels look
// the same.
class Counting : public fnd::Subclass<Counting, View> {
public:
    static const fnd::Class& class_info() {
        // A function's static is built once, on the first call, so each caller gets a reference to
        // the same class object.
        static const fnd::Class cls = fnd::Class::make<Counting, View>("Counting");
        return cls;
    }
    using Subclass::Subclass;
    int draws = 0;
    void drawRect(GraphicsContext& g, const Rect& r) override {
        ++draws;
        g.set_fill_color(Color::rgba(0, 0, 1));
        g.fill_rect(r);
    }
};

TEST(UiRenderer, OwnDrawingIsKeptUntilMarked) {
    auto root = box(Rect(0, 0, 10, 10), Color::white());
    auto v = std::make_shared<Counting>(Rect(0, 0, 10, 10));
    root->addSubview(v);
    EXPECT_EQ(kBlue, render(*root)->pixel(5, 5));
    // Nothing was marked since the first render, so this one has to reuse the backing and leave
    // the count at 1.
    render(*root);
    EXPECT_EQ(1, v->draws);
    v->setNeedsDisplay();
    render(*root);
    EXPECT_EQ(2, v->draws);
    // A backing made at scale 1 has too few pixels for scale 2, so the change of scale forces a
    // drawing without any mark.
    render(*root, 2);  // another scale draws again
    EXPECT_EQ(3, v->draws);
    // The root has only a background colour and no drawRect of its own, so there is nothing to
    // display into a backing.
    EXPECT_FALSE(root->displayIfNeeded(1));  // plain views keep no backing
}

// Own drawing that leaves every pixel clear keeps no backing, is not drawn
// again until marked or drawn at another scale, and draws once there is
// something to draw.
TEST(UiRenderer, OwnDrawingThatDrawsNothingKeepsNoBacking) {
    struct Sometimes : View {
        using View::View;
        bool on = false;
        int draws = 0;
        void drawRect(GraphicsContext& g, const Rect& r) override {
            ++draws;
            // Leaves the context untouched and so wholly clear, the case in which no backing is
            // kept.
            if (!on) return;
            g.set_fill_color(Color::rgba(0, 0, 1));
            g.fill_rect(r);
        }
    };
    auto root = box(Rect(0, 0, 10, 10), Color::white());
    auto v = std::make_shared<Sometimes>(Rect(0, 0, 10, 10));
    root->addSubview(v);
    const uint32_t white = argb(255, 255, 255, 255);
    EXPECT_EQ(white, render(*root)->pixel(5, 5));
    EXPECT_EQ(nullptr, v->layer().backingImage());
    render(*root);
    // Still one call after two renders: that the drawing came out empty is remembered, although
    // there is no backing to show for it.
    EXPECT_EQ(1, v->draws);

    v->on = true;
    v->setNeedsDisplay();
    EXPECT_EQ(kBlue, render(*root)->pixel(5, 5));
    EXPECT_NE(nullptr, v->layer().backingImage());
    EXPECT_EQ(2, v->draws);

    v->on = false;
    v->setNeedsDisplay();
    // White proves that the blue backing of the previous render was dropped and not shown again.
    EXPECT_EQ(white, render(*root)->pixel(5, 5));
    EXPECT_EQ(nullptr, v->layer().backingImage());
    render(*root, 2);  // another scale draws again, still nothing
    // The calls so far: empty, blue, empty again, and once more for the new scale. The next render
    // at scale 2 adds none.
    EXPECT_EQ(4, v->draws);
    EXPECT_EQ(nullptr, v->layer().backingImage());
    render(*root, 2);
    EXPECT_EQ(4, v->draws);
}

TEST(UiRenderer, ContentsByGravityCentreAndRawPixels) {
    auto root = box(Rect(0, 0, 30, 10), Color::white());
    uint32_t px[2 * 2] = {kRed, kBlue, kBlue, kRed};
    auto free_layer = Layer::layer();
    free_layer->setFrame(Rect(0, 0, 10, 10));
    // A row takes 2 pixels of 4 bytes, so the stride is 8. The words are handed over as bytes,
    // which on a little-endian machine run blue, green, red, alpha.
    free_layer->setContentsPixels(2, 2, 8, reinterpret_cast<const uint8_t*>(px));
    // This gravity places the picture without resizing it. It covers only the first 2 x 2 points,
    // and the white root shows at (5, 5).
    free_layer->setContentsGravity(ContentsGravity::top_left);  // 2 x 2 points at scale 1
    root->layer().addSublayer(free_layer);
    auto fill = Layer::layer();
    fill->setFrame(Rect(10, 0, 10, 10));
    // No gravity is set here, so the default stretches the 2 x 2 picture to 10 x 10. Smoothing
    // blends the colours between source pixels, so only the outermost corners, which stay pure,
    // are compared.
    fill->setContents(free_layer->contents());  // resize: the whole layer, smoothly
    root->layer().addSublayer(fill);
    auto b = render(*root);
    EXPECT_EQ(kRed, b->pixel(0, 0));
    EXPECT_EQ(kBlue, b->pixel(1, 0));
    EXPECT_EQ(argb(255, 255, 255, 255), b->pixel(5, 5));
    EXPECT_EQ(kRed, b->pixel(10, 0));
    EXPECT_EQ(kRed, b->pixel(19, 9));
}

TEST(UiRenderer, ContentsRectangleAndStretchCentre) {
    // 3 x 3 pixels: a red ring around a blue centre.
    uint32_t px[9];
    // Index 4 is row 1, column 1 of the 3 x 3 picture, the middle pixel.
    for (int i = 0; i < 9; ++i) px[i] = i == 4 ? kBlue : kRed;
    auto root = box(Rect(0, 0, 40, 20), Color::white());
    auto stretched = Layer::layer();
    stretched->setFrame(Rect(0, 0, 20, 20));
    stretched->setContentsPixels(3, 3, 12, reinterpret_cast<const uint8_t*>(px));
    // The rectangle is in fractions of the picture, so a third in each direction names the centre
    // pixel. At 20 points the ring keeps its width of 1 and the centre grows from 1 to 18,
    // covering points 1 to 19.
    stretched->setContentsCenter(Rect(1.f / 3, 1.f / 3, 1.f / 3, 1.f / 3));
    root->layer().addSublayer(stretched);
    auto part = Layer::layer();
    part->setFrame(Rect(20, 0, 20, 20));
    part->setContents(stretched->contents());
    // The same fractions now select what is shown at all: one pixel fills the layer. Blue at both
    // opposite corners shows that no red leaks in from its neighbours.
    part->setContentsRect(Rect(1.f / 3, 1.f / 3, 1.f / 3, 1.f / 3));  // the centre pixel only
    root->layer().addSublayer(part);
    auto b = render(*root);
    EXPECT_EQ(kRed, b->pixel(0, 0));   // a one-point ring
    EXPECT_EQ(kRed, b->pixel(19, 10));
    EXPECT_EQ(kBlue, b->pixel(2, 2));  // the centre takes the rest
    EXPECT_EQ(kBlue, b->pixel(17, 17));
    EXPECT_EQ(kBlue, b->pixel(20, 0));
    EXPECT_EQ(kBlue, b->pixel(39, 19));
}

// The ink of a text drawn at a scale: its rightmost inked column, in points.
float ink_right(float scale) {
    // The label keeps its own background here. The ink test below looks for a low blue byte, and a
    // clear pixel, being 0, would count as ink.
    auto l = View::make<Label>(Rect(0, 0, 200, 20));
    l->setText(fnd::UString("下拉可以刷新 refresh"));
    l->setFont(Font::system(13));
    auto b = render(*l, scale);
    // Stays at -1 when nothing is inked, which makes the result 0.
    int right = -1;
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x)
            if ((b->pixel(x, y) & 0xFF) < 128) right = std::max(right, x);
    // Adding 1 turns a column's index into its right edge: column 199 at scale 2 ends at 200 / 2 =
    // 100 points.
    return float(right + 1) / scale;
}

TEST(UiRenderer, TextDrawsTheSameAtEitherScale) {
    float one = ink_right(1), two = ink_right(2);
    EXPECT_NEAR(one, two, 1.0f);
    // Measuring and drawing have to agree too, since a layout based on sizeWithFont would
    // otherwise cut the text or leave a gap.
    EXPECT_NEAR(sizeWithFont("下拉可以刷新 refresh", Font::system(13)).width, two, 1.0f);
}

TEST(UiRenderer, LabelAlignmentShadowAndColour) {
    // Ten ideographs of 10 points: 100 of the label's 200 points, on one line.
    struct Case {
        TextAlignment alignment;
        int left, right;  // the inked columns lie within
    };
    // The text is 100 points wide in 200, so centred it begins at (200 - 100) / 2 = 50 and ends at
    // 150.
    const Case cases[] = {{TextAlignment::left, 0, 100}, {TextAlignment::center, 50, 150},
                          {TextAlignment::right, 100, 200}};
    for (const Case& c : cases) {
        auto l = View::make<Label>(Rect(0, 0, 200, 20));
        l->setText(fnd::UString("一二三四五六七八九十"));
        l->setFont(Font::system(10));
        l->setTextColor(Color::rgba(1, 0, 0));
        l->setShadowColor(Color::rgba(0, 0, 1));
        l->setShadowOffset(Size{0, 5});
        l->setTextAlignment(c.alignment);
        auto b = render(*l);
        // The starting values lie outside the label. Without ink, hi - lo is -1001 and the width
        // check fails, although both range checks would pass.
        int lo = 1000, hi = -1, red_bottom = -1, blue_bottom = -1;
        for (int y = 0; y < b->height; ++y)
            for (int x = 0; x < b->width; ++x) {
                uint32_t p = b->pixel(x, y);
                // The thresholds leave out the pale pixels at the glyphs' edges, and white, which
                // is high in every channel.
                bool red = (p >> 16 & 0xFF) > 200 && (p & 0xFF) < 100 && (p >> 8 & 0xFF) < 100;
                bool blue = (p & 0xFF) > 200 && (p >> 16 & 0xFF) < 100;
                if (red || blue) lo = std::min(lo, x), hi = std::max(hi, x);
                if (red) red_bottom = std::max(red_bottom, y);
                if (blue) blue_bottom = std::max(blue_bottom, y);
            }
        EXPECT_GE(lo, c.left) << int(c.alignment);
        EXPECT_LT(hi, c.right) << int(c.alignment);
        EXPECT_GT(hi - lo, 80) << int(c.alignment);  // side bearings stay inside
        // Text and shadow are the same glyphs, so their lowest rows differ by exactly the offset.
        // The shadow's lowest row lies below all the red and cannot be covered by it.
        EXPECT_EQ(red_bottom + 5, blue_bottom) << "the shadow lies 5 points below";
    }
}

// A view that draws a gradient, an image upright and the same as a bitmap.
class Drawing : public fnd::Subclass<Drawing, View> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Drawing, View>("SampleDrawing");
        return cls;
    }
    using Subclass::Subclass;
    // Must be set before the first render, as drawRect uses it without a check.
    std::shared_ptr<Image> picture;
    void drawRect(GraphicsContext& g, const Rect& r) override {
        g.draw_linear_gradient({Color::rgba255(255, 220, 120), Color::rgba255(200, 60, 60)}, {0, 1}, Point{0, 0},
                               Point{r.size.width, 0});
        g.draw_image(*picture, Rect(10, 10, 40, 40));
        // Drawn beside the upright one from the same image, so that the reference holds both
        // directions.
        g.draw_bitmap(*picture, Rect(60, 10, 40, 40));
    }
};

std::shared_ptr<Image> picture() {
    // 20 points at scale 2 make 40 x 40 pixels. The halves differ in colour, so a picture drawn
    // upside down is easy to tell.
    ImageContext ctx(Size{20, 20}, false, 2);
    GraphicsContext& g = ctx.context();
    g.set_fill_color(Color::rgba(0.2f, 0.4f, 1));
    g.fill_rect(Rect(0, 0, 20, 10));
    g.set_fill_color(Color::rgba(0.1f, 0.7f, 0.3f));
    g.fill_rect(Rect(0, 10, 20, 10));
    g.set_fill_color(Color::white());
    g.draw_text("上", Rect(4, 1, 12, 12), Font::bold_system(11));
    return ctx.image();
}

std::shared_ptr<Image> button_image() {
    ImageContext ctx(Size{21, 21}, false, 2);
    GraphicsContext& g = ctx.context();
    g.begin_path();
    g.add_rounded_rect(Rect(0.5f, 0.5f, 20, 20), 6);
    // The clip takes the path just built, so it has to follow the path and precede the gradient;
    // otherwise the corners would be filled.
    g.clip();
    g.draw_linear_gradient({Color::rgba255(120, 190, 250), Color::rgba255(30, 110, 220)}, {0, 1}, Point{0, 0},
                           Point{0, 21});
    // Caps of 10 leave one point of the 21 to stretch: 10 + 1 + 10.
    return ctx.image()->stretchableImageWithLeftCapWidth(10, 10);
}

std::shared_ptr<Image> dot_image(float scale) {
    ImageContext ctx(Size{24, 24}, false, scale);
    GraphicsContext& g = ctx.context();
    g.set_fill_color(Color::rgba(0.9f, 0.3f, 0.1f));
    g.begin_path();
    g.add_arc(Point{12, 12}, 11, 0, float(2 * M_PI), false);
    g.fill_path();
    g.set_fill_color(Color::white());
    // The lettering names the scale the image was made at, which tells the two apart on the
    // finished screen.
    g.draw_text(scale > 1 ? "2x" : "1x", Rect(0, 5, 24, 14), Font::bold_system(11), LineBreak::clip,
                TextAlignment::center);
    return ctx.image();
}

std::shared_ptr<Label> label(const Rect& frame, const char* text, const Font& font) {
    auto l = View::make<Label>(frame);
    l->setText(fnd::UString(text));
    l->setFont(font);
    // Labels here lie over a pattern, a button or a coloured box, which a background of their own
    // would hide.
    l->setBackgroundColor(Color::clear());
    return l;
}

// The status bar's band lies along the interface's top edge: across the
// upright window's top in portrait, down its right or left side in landscape
// (a landscape player's top bar lies there, not under a portrait band).
TEST(UiRenderer, TheStatusBandLiesAlongTheInterfacesTopEdge) {
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto root = box(Rect(0, 0, 320, 480), Color::white());
    window->setRootView(root);
    window->setStatusBarHidden(false);
    struct Case {
        InterfaceOrientation orientation;
        Point inBand, outside;
    };
    // Each band point is the middle of the edge expected to carry the bar; each outside point lies
    // on another edge, where a band left in its portrait place or turned the wrong way would show.
    const Case cases[] = {
        {InterfaceOrientation::portrait, {160, 10}, {310, 240}},
        {InterfaceOrientation::landscape_right, {310, 240}, {160, 10}},
        {InterfaceOrientation::landscape_left, {10, 240}, {160, 10}},
        {InterfaceOrientation::portrait_upside_down, {160, 470}, {160, 10}},
    };
    const uint32_t white = argb(255, 255, 255, 255);
    for (const Case& c : cases) {
        // The orientation is shared by the whole process, so it is put back after the loop; the
        // sample screen would otherwise be rendered with the last case's band.
        setStatusBarOrientation(c.orientation);
        auto b = Renderer::renderWindow(*window, 1);
        EXPECT_NE(white, b->pixel(int(c.inBand.x), int(c.inBand.y))) << int(c.orientation) << " band drawn";
        EXPECT_EQ(white, b->pixel(int(c.outside.x), int(c.outside.y))) << int(c.orientation) << " nothing elsewhere";
    }
    resetInterfaceOrientation();
}

std::shared_ptr<Window> sample_screen() {
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto root = std::make_shared<View>();
    window->setRootView(root);
    // One tile of the background: two darker 8 point squares on a diagonal, repeated as a
    // checkerboard.
    ImageContext checker(Size{16, 16}, false, 1);
    checker.context().set_fill_color(Color::white(0.93f));
    checker.context().fill_rect(Rect(0, 0, 16, 16));
    checker.context().set_fill_color(Color::white(0.85f));
    checker.context().fill_rect(Rect(0, 0, 8, 8));
    checker.context().fill_rect(Rect(8, 8, 8, 8));
    root->setBackgroundColor(Color::pattern_image(checker.image()));

    auto tip = label(Rect(0, 24, 320, 20), "下拉可以刷新...", Font::bold_system(13));
    tip->setTextAlignment(TextAlignment::center);
    tip->setTextColor(Color::dark_gray());
    tip->setShadowColor(Color::white(0.9f));
    tip->setShadowOffset(Size{0, 1});
    root->addSubview(tip);
    auto wrapped = label(Rect(10, 48, 145, 60),
                         "本影片由多位导演联合执导，讲述了一个发生在江南小镇上的温暖故事。", Font::system(13));
    // Zero sets no limit on the number of lines, so the text wraps for as long as the frame has
    // room.
    wrapped->setNumberOfLines(0);
    wrapped->setLineBreakMode(LineBreak::word_wrap);
    root->addSubview(wrapped);
    auto cut = label(Rect(165, 48, 145, 20), "上次刷新: 2014-12-03 下午 03:07", Font::system(12));
    root->addSubview(cut);
    auto middle = label(Rect(165, 70, 145, 20), "The quick brown fox jumps over the lazy dog", Font::system(13));
    middle->setLineBreakMode(LineBreak::truncate_middle);
    root->addSubview(middle);
    auto latin = label(Rect(165, 90, 145, 40), "Episodes are loading, please wait a moment", Font::italic_system(13));
    latin->setNumberOfLines(2);
    latin->setLineBreakMode(LineBreak::word_wrap);
    latin->setTextColor(Color::rgba255(44, 161, 241));
    root->addSubview(latin);

    auto button = std::make_shared<ImageView>(button_image());
    // At 150 x 40 the caps keep their 10 points and the one point middle grows to 130 x 20, so the
    // round corners are not distorted.
    button->setFrame(Rect(20, 140, 150, 40));
    root->addSubview(button);
    auto title = label(Rect(20, 140, 150, 40), "播放 Play", Font::bold_system(16));
    title->setTextAlignment(TextAlignment::center);
    title->setTextColor(Color::white());
    root->addSubview(title);

    auto card = box(Rect(190, 140, 110, 60), Color::white());
    card->layer().setCornerRadius(10);
    card->layer().setBorderWidth(2);
    card->layer().setBorderColor(Color::rgba255(44, 161, 241));
    card->layer().setShadowOpacity(0.5f);
    card->layer().setShadowOffset(Size{3, 3});
    card->layer().setShadowRadius(4);
    root->addSubview(card);
    auto chip = box(Rect(20, 200, 60, 30), Color::rgba255(120, 184, 227));
    // Half the height of 30, which gives the chip semicircular ends.
    chip->layer().setCornerRadius(15);
    chip->layer().setShadowOpacity(0.4f);
    chip->layer().setShadowOffset(Size{0, 2});
    root->addSubview(chip);

    auto turned = box(Rect(110, 200, 60, 30), Color::rgba255(240, 120, 40));
    turned->setTransform(AffineTransform::rotation(float(M_PI / 12)));
    // Added to the turned box and not to the root, so the text turns by the same 15 degrees.
    turned->addSubview(label(Rect(0, 5, 60, 20), "旋转", Font::system(14)));
    root->addSubview(turned);

    auto one = std::make_shared<ImageView>(dot_image(1));
    // A 24 point image in a 48 point frame is enlarged twice, which makes the difference between
    // the 24 and the 48 pixel versions visible.
    one->setFrame(Rect(200, 220, 48, 48));
    root->addSubview(one);
    auto two = std::make_shared<ImageView>(dot_image(2));
    two->setFrame(Rect(256, 220, 48, 48));
    root->addSubview(two);

    auto drawing = std::make_shared<Drawing>(Rect(20, 280, 280, 60));
    drawing->picture = picture();
    root->addSubview(drawing);
    return window;
}

TEST(UiRenderer, SampleScreenMatchesItsReference) {
    auto window = sample_screen();
    // The large rendering is saved for people to look at; only the one at scale 1 is compared, so
    // the committed reference has 320 x 480 pixels.
    auto big = Renderer::renderWindow(*window, 2);
    EXPECT_EQ(640, big->width);
    EXPECT_FALSE(writeSnapshot(*big, "sample").empty());
    auto small = Renderer::renderWindow(*window, 1);
    std::string reference = std::string(VOD_TEST_DATA_DIR) + "/reference/sample.png";
    SnapshotComparison c = compareWithReference(*small, reference);
    EXPECT_TRUE(c.matches) << c.message << " (share " << c.differing_share << ", largest " << c.largest_difference
                           << "); see " << snapshotDirectory() << "/sample.png";
}

// UI_SNAPSHOT_UPDATE is unset before the comparisons, since with it set they would rewrite the
// reference. It stays unset for the rest of the process, so a test meant to update its reference
// has to run earlier.
TEST(UiRenderer, LooseComparisonToleratesSmallDifferencesOnly) {
    auto b = Bitmap::make(10, 10);
    std::string path = snapshotDirectory() + "/loose_reference.png";
    ASSERT_TRUE(writePng(*b, path));
    ::unsetenv("UI_SNAPSHOT_UPDATE");
    auto near = Bitmap::make(10, 10);
    near->pixels[0] = 20;  // one channel of one pixel a little off
    EXPECT_TRUE(compareWithReference(*near, path).matches);
    auto far = Bitmap::make(10, 10);
    // Sets the fourth byte in each of the first eight pixels. 8 of 100 is more than the comparison
    // lets pass, while the single small change above is accepted.
    for (int i = 0; i < 8; ++i) far->pixels[size_t(i) * 4 + 3] = 255;  // 8 % of the pixels
    EXPECT_FALSE(compareWithReference(*far, path).matches);
    // A bitmap of another size and a reference that is not there count as mismatches too, so a
    // lost reference cannot pass unnoticed.
    EXPECT_FALSE(compareWithReference(*Bitmap::make(11, 10), path).matches);
    EXPECT_FALSE(compareWithReference(*b, path + ".missing").matches);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace ui
