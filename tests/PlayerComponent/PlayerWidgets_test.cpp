// The player's sliders driven by touches on a window, with images made
// here: an empty range that ignores touches, clamping, the ends of the
// travel, continuous reports, the 32-bit value told, the highlight kept by a
// cancel, the bands' caps by idiom and the buffered band's span read from
// pixels, the time bubble; the volume panel's toolkit slider and its inner
// views' heights.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PlayerComponent/Slider/VistelSlider.h"
#include "PlayerComponent/Slider/VistelVolumeSliderH.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "host/device_info.h"
#include "host/foundation/resources.h"
#include "host/ui/driver.h"
#include "host/ui/image_view.h"
#include "host/ui/renderer.h"
#include "support/checked_snapshot.h"

namespace {

using ui::Point;
using ui::Rect;
using Log = std::vector<std::string>;

// A double-resolution image of one colour per point column (ARGB, opaque), h points high.
std::shared_ptr<ui::Image> columns(const std::vector<uint32_t>& argb, int h) {
    auto bitmap = ui::Bitmap::make(int(argb.size()) * 2, h * 2);
    for (int y = 0; y < bitmap->height; ++y)
        for (int x = 0; x < bitmap->width; ++x)
            std::memcpy(&bitmap->pixels[size_t(y * bitmap->stride + x * 4)], &argb[size_t(x / 2)], 4);
    return ui::Image::with_bitmap(bitmap, 2);
}
std::shared_ptr<ui::Image> solid(uint32_t argb, int w, int h) { return columns(std::vector<uint32_t>(size_t(w), argb), h); }

constexpr uint32_t kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff;

// The player screen's side: answers every slider operation and writes it down.
class Listener : public fnd::Subclass<Listener>, public VistelSliderDelegate {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Listener>("SliderListener", [](auto& ops) {
            for (const char* sel : {"vistelSliderValueChanged:value:", "vistelSliderTouchesBegan:",
                                    "vistelSliderTouchesMoved:", "vistelSliderTouchesEnded:",
                                    "vistelSliderTouchesCancelled:"})
                ops.def(sel, [](Listener&) {});
        });
        return cls;
    }
    void vistelSliderValueChanged(VistelSlider&, uint32_t v) override { log.push_back("value " + std::to_string(v)); }
    void vistelSliderTouchesBegan(VistelSlider&) override { log.push_back("began"); }
    void vistelSliderTouchesMoved(VistelSlider&) override { log.push_back("moved"); }
    void vistelSliderTouchesEnded(VistelSlider&) override { log.push_back("ended"); }
    void vistelSliderTouchesCancelled(VistelSlider&) override { log.push_back("cancelled"); }
    Log log;
};

// One whose class answers nothing: it hears nothing.
class Deaf : public fnd::Subclass<Deaf>, public VistelSliderDelegate {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Deaf>("DeafSliderListener");
        return cls;
    }
    void vistelSliderValueChanged(VistelSlider&, uint32_t) override { heard = true; }
    void vistelSliderTouchesBegan(VistelSlider&) override { heard = true; }
    bool heard = false;
};

// A 220-point slider at y 100 with a 20 x 20 thumb: the value travels over 200 points.
struct SliderFixture {
    ui::Driver driver;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    std::shared_ptr<VistelSlider> slider;
    explicit SliderFixture(std::shared_ptr<VistelSlider> s = std::make_shared<VistelSlider>(Rect(0, 100, 220, 20)))
        : slider(std::move(s)) {
        slider->setImageThumbNormal(solid(kRed, 20, 20));
        slider->setImageThumbHighlighted(solid(kGreen, 20, 20));
        slider->setMinimumValue(0);
        slider->setMaximumValue(200);
        slider->setDelegate(listener);
        driver.window().addSubview(slider);
    }
    ui::TouchSet down(float x) { return driver.touchDown({{x, 110}}); }
    void move(const ui::TouchSet& t, float x) { driver.touchMove(t, {{x, 110}}); }
};

TEST(PlayerSliders, TouchesSetTheValueFromTheThumbsTravel) {
    struct Case {
        float down, to;
        int64_t atDown, atEnd;
    };
    // Left of half a thumb: the minimum; past the end: the maximum; else the travel's share.
    const Case cases[] = {{5, 5, 0, 0}, {110, 150, 100, 140}, {60, 400, 50, 200}, {150, -30, 140, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.down) + " -> " + std::to_string(c.to));
        SliderFixture f;
        f.slider->setValue(7);
        auto t = f.down(c.down);
        EXPECT_EQ(f.slider->value(), c.atDown);
        EXPECT_EQ(f.slider->thumbState(), VistelSlider::kThumbHighlighted);
        f.move(t, c.to);
        EXPECT_EQ(f.slider->value(), c.atEnd);
        f.driver.touchUp(t);
        EXPECT_EQ(f.slider->thumbState(), 0u);
        Log want{"began", "value " + std::to_string(c.atDown), "moved"};
        if (c.atEnd != c.atDown) want.push_back("value " + std::to_string(c.atEnd));
        want.push_back("ended");
        EXPECT_EQ(f.listener->log, want);
    }
}

TEST(PlayerSliders, SetValueClampsAndNeverReports) {
    SliderFixture f;
    f.slider->setMinimumValue(10);
    f.slider->setValue(500);
    EXPECT_EQ(f.slider->value(), 200);
    f.slider->setValue(-5);
    EXPECT_EQ(f.slider->value(), 10);
    // The range setters store only.
    f.slider->setMaximumValue(5);
    EXPECT_EQ(f.slider->value(), 10);
    EXPECT_TRUE(f.listener->log.empty());
    // The thumb: at the left for the minimum, centred in height.
    f.slider->setMaximumValue(210);
    f.slider->setValue(110);
    EXPECT_EQ(f.slider->thumbRect(), Rect(100, 0, 20, 20));
}

TEST(PlayerSliders, AnEmptyRangeOrNoTravelIgnoresTouches) {
    for (bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "no wider than the thumb" : "minimum = maximum");
        SliderFixture f(std::make_shared<VistelSlider>(Rect(0, 100, narrow ? 20 : 220, 20)));
        if (!narrow) f.slider->setMinimumValue(200);
        auto t = f.down(10);
        f.move(t, 15);
        f.driver.touchCancel(t);
        EXPECT_EQ(f.slider->thumbState(), 0u);
        EXPECT_EQ(f.slider->value(), 0);
        EXPECT_EQ(f.listener->log, (Log{"cancelled"}));  // the end of a touch is told all the same
        EXPECT_EQ(f.slider->thumbRect().origin.x, 0);
    }
}

TEST(PlayerSliders, NotContinuousReportsTheFirstTouchOnly) {
    SliderFixture f;
    f.slider->setContinuous(false);
    auto t = f.down(110);
    f.move(t, 130);
    f.move(t, 170);
    EXPECT_EQ(f.slider->value(), 160);
    f.driver.touchUp(t);
    EXPECT_EQ(f.listener->log, (Log{"began", "value 100", "moved", "moved", "ended"}));
}

TEST(PlayerSliders, ACancelKeepsTheHighlightUntilATouchEnds) {
    SliderFixture f;
    auto t = f.down(110);
    f.driver.touchCancel(t);
    EXPECT_EQ(f.slider->thumbState(), VistelSlider::kThumbHighlighted);
    // Still highlighted: a move made by a later touch tracks.
    auto again = f.down(50);
    f.move(again, 90);
    EXPECT_EQ(f.slider->value(), 80);
    f.driver.touchUp(again);
    EXPECT_EQ(f.slider->thumbState(), 0u);
    EXPECT_EQ(f.listener->log, (Log{"began", "value 100", "cancelled", "began", "value 40", "moved", "value 80", "ended"}));
}

TEST(PlayerSliders, TheValueToldIsItsLow32BitsAndOnlyToADelegateThatAnswers) {
    SliderFixture f;
    f.slider->setMaximumValue((int64_t(1) << 33) + 5);
    auto t = f.down(215);  // past the travel's end: the maximum
    f.driver.touchUp(t);
    EXPECT_EQ(f.slider->value(), (int64_t(1) << 33) + 5);
    EXPECT_EQ(f.listener->log, (Log{"began", "value 5", "ended"}));

    auto deaf = std::make_shared<Deaf>();
    f.slider->setDelegate(deaf);
    f.driver.touchUp(f.down(50));
    EXPECT_FALSE(deaf->heard);
}

struct Screen {
    ui::Driver driver;
    std::shared_ptr<ui::Bitmap> render() {
        driver.settle();
        return ui::Renderer::renderWindow(driver.window(), 1);
    }
};

// The filled band's left cap, read from pixels: its image is red for 6 points,
// blue in the 7th and green in the 8th; a 6-point cap stretches the blue, 7 the green.
TEST(PlayerSliders, BandCapsByIdiomTheVolumeBandAlways6) {
    host::DeviceInfo info = host::read_host_device_info();
    for (const char* model : {"iPhone", "iPad"}) {
        SCOPED_TRACE(model);
        std::strcpy(info.model, model);
        host::set_device_info(&info);
        bool phone = std::string(model) == "iPhone";
        Screen s;
        auto slider = std::make_shared<VistelSlider>(Rect(0, 100, 100, 20));
        auto volume = std::make_shared<VistelVolumeSlider>(Rect(0, 200, 100, 20));
        auto progress = VistelProgressSlider::make(Rect(0, 300, 100, 20));
        EXPECT_EQ(slider->topLeftMargin(), phone ? 7u : 6u);
        EXPECT_EQ(volume->topLeftMargin(), phone ? 7u : 6u);
        EXPECT_EQ(progress->topLeftMargin(), phone ? 8u : 9u);
        EXPECT_EQ(slider->isIphoneDevice(), phone);
        for (auto* v : {slider.get(), static_cast<VistelSlider*>(volume.get())}) {
            v->setImageTrackBg(columns({kRed, kRed, kRed, kRed, kRed, kRed, kBlue, kGreen}, 4));
            v->setMaximumValue(100);
            v->setValue(100);
        }
        s.driver.window().addSubview(slider);
        s.driver.window().addSubview(volume);
        auto picture = s.render();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixel(3, 110), kRed);
        EXPECT_EQ(picture->pixel(50, 110), phone ? kGreen : kBlue);
        EXPECT_EQ(picture->pixel(50, 210), kBlue);
        // The band is as high as its image (4 points), centred.
        EXPECT_EQ(picture->pixel(50, 107), picture->pixel(50, 90));  // the window behind
        EXPECT_EQ(picture->pixel(50, 208), kBlue);
    }
    host::set_device_info(nullptr);
}

TEST(PlayerSliders, ABufferAtTheMaximumFillsTheTrackLessFivePointsEachEnd) {
    Screen s;
    auto slider = VistelProgressSlider::make(Rect(20, 100, 200, 20));
    slider->setMaximumValue(2700);
    slider->setImageBufferBg(solid(kBlue, 20, 4));
    slider->setImageTrackBg(solid(kRed, 20, 4));
    slider->setBufferValue(9000);  // clamped to the maximum
    EXPECT_EQ(slider->bufferValue(), 2700);
    s.driver.window().addSubview(slider);
    auto picture = s.render();
    ASSERT_TRUE(picture);
    EXPECT_NE(picture->pixel(24, 110), kBlue);
    EXPECT_EQ(picture->pixel(25, 110), kBlue);
    EXPECT_EQ(picture->pixel(214, 110), kBlue);
    EXPECT_NE(picture->pixel(215, 110), kBlue);
    // A value half way: the played band over the buffered one up to the middle less 5.
    slider->setValue(1350);
    picture = s.render();
    EXPECT_EQ(picture->pixel(110, 110), kRed);
    EXPECT_EQ(picture->pixel(116, 110), kBlue);
}

TEST(PlayerSliders, TheBubbleShowsTheTimeAboveTheThumb) {
    Screen s;
    auto slider = VistelProgressSlider::make(Rect(0, 100, 220, 20));
    slider->setImageThumbNormal(solid(kRed, 20, 10));
    slider->setMaximumValue(7450);
    slider->setValue(3725);
    s.driver.window().addSubview(slider);
    VistelPopoverView* bubble = slider->scrubTimeView();
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->superview().get(), slider.get());
    EXPECT_EQ(bubble->alpha(), 0);
    EXPECT_EQ(bubble->font().size, 14);
    slider->positionAndUpdatePopupTimeView();
    EXPECT_EQ(bubble->text(), "01:02:05");
    // Thumb (100, 5, 20, 10), raised by 20, widened by 20 each side and 10 above and below.
    EXPECT_EQ(bubble->frame(), Rect(80, -25, 60, 30));
    slider->fadePopupTimeViewInAndOut(true);
    s.driver.advance(0.25);
    float mid = bubble->layer().presentation(s.driver.now()).opacity;
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 1);
    s.driver.advance(0.3);
    EXPECT_EQ(bubble->alpha(), 1);
    for (auto [seconds, text] : std::vector<std::pair<int64_t, std::string>>{
             {0, "00:00:00"}, {59, "00:00:59"}, {3600, "01:00:00"}, {36000 + 61, "10:01:01"}})
        EXPECT_EQ(vistel_sliderTimeText(seconds), text);
}

TEST(PlayerVolumeSliderH, ThumbAtY16AndInnerViewsBroughtToThePanelsHeights) {
    ui::Driver driver;
    auto slider = std::make_shared<VistelVolumeSliderH>(Rect(0, 100, 200, 40));
    EXPECT_EQ(slider->maximumValueImageRectForBounds(Rect(0, 0, 500, 500)), Rect(2, 0, 40, 8));
    Rect b = slider->bounds();
    EXPECT_EQ(slider->thumbRectForBounds(b, slider->trackRectForBounds(b), 0.5f).origin.y, 16);
    auto direct = std::make_shared<ui::ImageView>(Rect(1, 2, 30, 20));
    auto plain = ui::View::make(Rect(3, 4, 50, 20));
    auto innerImage = std::make_shared<ui::ImageView>(Rect(5, 6, 10, 20));
    auto innerPlain = ui::View::make(Rect(7, 8, 10, 20));
    plain->addSubview(innerImage);
    plain->addSubview(innerPlain);
    slider->addSubview(direct);
    slider->addSubview(plain);
    driver.window().addSubview(slider);
    slider->setNeedsLayout();
    driver.settle();
    EXPECT_EQ(direct->frame(), Rect(1, 2, 30, 9));
    EXPECT_EQ(plain->frame(), Rect(3, 4, 50, 20));  // not an image view
    EXPECT_EQ(innerImage->frame(), Rect(5, 6, 10, 8));
    EXPECT_EQ(innerPlain->frame(), Rect(7, 8, 10, 9));
}

// For people: the seek bar with both bands and its bubble, and the volume sliders, in the bundle's images,
// over a video-grey screen.
TEST(PlayerSliders, SnapshotsInTheBundlesImages) {
    fnd::ResourceBundle::set_main(QN_RESOURCES_DIR);
    Screen s;
    // A mid-grey picture behind, so that the black bubble shows.
    s.driver.window().setBackgroundColor(ui::Color::rgba255(120, 128, 140));
    auto progress = VistelProgressSlider::make(Rect(20, 80, 280, 24));
    progress->setImageBg(vistel_bundleImage("progress_bg"));
    progress->setImageBufferBg(vistel_bundleImage("progress_buffer_bg"));
    progress->setImageTrackBg(vistel_bundleImage("progress_track_bg"));
    progress->setImageThumbNormal(vistel_bundleImage("progress_btn_normal"));
    progress->setImageThumbHighlighted(vistel_bundleImage("progress_btn_hover"));
    progress->setMaximumValue(7200);
    progress->setBufferValue(5400);
    progress->setValue(3725);
    progress->positionAndUpdatePopupTimeView();
    progress->fadePopupTimeViewInAndOut(true);
    s.driver.window().addSubview(progress);
    auto picture = s.render();
    ASSERT_TRUE(picture);
    EXPECT_EQ(progress->widthThumb(), 20u);
    std::ofstream(ui::snapshotDirectory() + "/progress_slider.txt") << s.driver.dump();
    EXPECT_FALSE(vod_test::CheckedSnapshot(s.driver.window(), *picture, 1, "progress_slider").empty());

    progress->removeFromSuperview();
    auto upright = std::make_shared<VistelVolumeSlider>(Rect(40, 60, 120, 18));
    upright->setImageBg(vistel_bundleImage("volumeH_bg"));
    upright->setImageTrackBg(vistel_bundleImage("volumeH_track_bg"));
    upright->setImageThumbNormal(vistel_bundleImage("volumeH_btn_normal"));
    upright->setImageThumbHighlighted(vistel_bundleImage("volumeH_btn_hover"));
    upright->setMaximumValue(100);
    upright->setValue(60);
    upright->setTransform(ui::AffineTransform::rotation(-1.5707964f));
    auto panel = std::make_shared<VistelVolumeView>(Rect(0, 0, 320, 200));
    auto toolkit = std::make_shared<VistelVolumeSliderH>(Rect(140, 60, 160, 40));
    toolkit->setValue(0.4f);
    ASSERT_TRUE(toolkit->currentThumbImage());
    ASSERT_TRUE(toolkit->currentMinimumTrackImage());
    panel->addSubview(upright);
    panel->addSubview(toolkit);
    s.driver.window().addSubview(panel);
    picture = s.render();
    ASSERT_TRUE(picture);
    std::ofstream(ui::snapshotDirectory() + "/volume_sliders.txt") << s.driver.dump();
    EXPECT_FALSE(vod_test::CheckedSnapshot(s.driver.window(), *picture, 1, "volume_sliders").empty());
}

}  // namespace
