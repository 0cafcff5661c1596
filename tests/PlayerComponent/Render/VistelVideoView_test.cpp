// The video view on real Mesa (llvmpipe, no display): its drawing rules and
// subtitle overlays, TV-out on an external screen, and a local file played
// through the adapter into a view resized meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "PlayerComponent/PlayerControl/adapter_screen.h"
#include "host/foundation/notification_center.h"
#include "host/ui/device.h"
#include "host/ui/screen.h"
#include "render_support.h"
#include "support/checked_snapshot.h"

namespace {

using render_test::Picture;

// A planar picture of eight vertical stripes of the given Y, U and V triples
// (a row of w bytes, then the chroma planes of half the width).
Picture stripes(int w, int h, const std::vector<std::array<uint8_t, 3>>& colours) {
    Picture p;
    p.format = EZV_PIX_YUV420P;
    p.info = {w, h, w, w / 2, w / 2};
    const int rows = (h + 1) / 2, cw = w / 2;
    p.bytes.resize(size_t(w) * h + size_t(cw) * rows * 2);
    uint8_t* u = p.bytes.data() + size_t(w) * h;
    uint8_t* v = u + size_t(cw) * rows;
    auto colour = [&](int x, int width) { return colours[size_t(x) * colours.size() / size_t(width)]; };
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) p.bytes[size_t(r) * w + x] = colour(x, w)[0];
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < cw; ++x) {
            u[size_t(r) * cw + x] = colour(x, cw)[1];
            v[size_t(r) * cw + x] = colour(x, cw)[2];
        }
    return p;
}

Picture grey(int w, int h) { return stripes(w, h, {{128, 128, 128}}); }

// Bars of a test card: white, yellow, cyan, green, magenta, red, blue, black.
Picture card(int w, int h) {
    return stripes(w, h, {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                          {106, 202, 222}, {81, 90, 240}, {41, 240, 110}, {16, 128, 128}});
}

class VideoView : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::RunLoop::set_main(&loop_);
        render_test::use_engine_format(EZV_PIX_YUV420P);
        container_ = std::make_shared<ui::View>(ui::Rect(0, 0, 480, 320));
        container_->addSubview(std::make_shared<ui::View>(ui::Rect(0, 0, 480, 320)));  // background
        video_ = std::make_shared<VistelVideoView>(ui::Rect(0, 0, 160, 90));
        video_->glLayer()->setContentsScale(1);
        container_->addSubview(video_);
        container_->addSubview(std::make_shared<ui::View>(ui::Rect(0, 280, 480, 40)));  // controls
        video_->layoutIfNeeded();
        ASSERT_NE(video_->renderer(), nullptr);
    }
    void TearDown() override {
        ui::disconnectExternalScreens();
        video_->setup_TVout(0);
        container_.reset();
        video_.reset();
        while (loop_.run_once() > 0) {
        }
        fnd::RunLoop::set_main(nullptr);
    }

    // Draws from a thread of its own, as the engine's output thread does;
    // whether a picture was presented.
    bool draw(const uint8_t* bytes, int length, const Picture& p) {
        const uint64_t before = video_->glLayer()->presentedFrames();
        std::thread output([&] {
            video_->render_video(bytes, length, p.info.width, p.info.height, p.info.y_pitch, p.info.u_pitch,
                                 p.info.v_pitch);
        });
        output.join();
        return video_->glLayer()->presentedFrames() > before;
    }
    bool draw(const Picture& p) { return draw(p.bytes.data(), int(p.bytes.size()), p); }
    // The layer's contents once everything presented has arrived.
    std::shared_ptr<const ui::Bitmap> shown() {
        auto* layer = video_->glLayer().get();
        EXPECT_TRUE(render_test::pump(loop_, [&] { return layer->shownFrames() == layer->presentedFrames(); }));
        return render_test::contents_of(*video_);
    }
    size_t index_in_container(const ui::View* v) const {
        const auto& list = container_->subviews();
        return size_t(std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.get() == v; }) - list.begin());
    }

    fnd::RunLoop loop_;
    std::shared_ptr<ui::View> container_;
    std::shared_ptr<VistelVideoView> video_;
};

uint32_t rgb_of(uint32_t px) { return px & 0xFFFFFF; }
int channel(uint32_t px, int shift) { return int((px >> shift) & 0xFF); }

struct Rule {
    const char* name;
    std::function<void(VideoView&, fnd::RunLoop&, VistelVideoView&, ui::View&)> check;
};
void PrintTo(const Rule& r, std::ostream* os) { *os << r.name; }

class VideoViewRules : public VideoView, public ::testing::WithParamInterface<Rule> {};

TEST_P(VideoViewRules, Hold) { GetParam().check(*this, loop_, *video_, *container_); }

// The test's access to the fixture's helpers from the table.
struct Access : VideoView {
    static bool draw(VideoView& f, const Picture& p) { return static_cast<Access&>(f).VideoView::draw(p); }
    static bool draw(VideoView& f, const uint8_t* b, int n, const Picture& p) {
        return static_cast<Access&>(f).VideoView::draw(b, n, p);
    }
    static std::shared_ptr<const ui::Bitmap> shown(VideoView& f) { return static_cast<Access&>(f).VideoView::shown(); }
    static size_t index(VideoView& f, const ui::View* v) { return static_cast<Access&>(f).index_in_container(v); }
};

const Rule kRules[] = {
    {"AFrameShorterThanFourBytesAPixelRowDrawsNothing",
     [](VideoView& f, fnd::RunLoop&, VistelVideoView& v, ui::View&) {
         // 64 x 2: the planes take 192 bytes, the view wants 4 x 64 = 256.
         const Picture p = grey(64, 2);
         std::vector<uint8_t> room(p.bytes);
         room.resize(256);
         ASSERT_EQ(v.set_video_rect(ZS_RECT{0, 0, 64, 2}, 0), 0);
         EXPECT_FALSE(Access::draw(f, room.data(), 255, p));
         EXPECT_FALSE(Access::draw(f, nullptr, 256, p));
         EXPECT_TRUE(Access::draw(f, room.data(), 256, p));
     }},
    {"OwnBufferDrawsTheViewsBufferAtAnyLength",
     [](VideoView& f, fnd::RunLoop&, VistelVideoView& v, ui::View&) {
         const Picture p = grey(16, 16);
         ASSERT_EQ(v.set_video_rect(ZS_RECT{0, 0, 16, 16}, 1), 0);
         EXPECT_TRUE(Access::draw(f, nullptr, 0, p));
         // The private buffer is zeroed: Y, U and V 0 are green through the matrix.
         auto shown = Access::shown(f);
         ASSERT_NE(shown, nullptr);
         const uint32_t px = shown->pixel(80, 45);
         EXPECT_LT(channel(px, 16), 8);
         EXPECT_NEAR(channel(px, 8), 135, 6);
         EXPECT_LT(channel(px, 0), 8);
         // A new source without it draws the engine's frames again.
         ASSERT_EQ(v.set_video_rect(ZS_RECT{0, 0, 16, 16}, 0), 0);
         EXPECT_FALSE(Access::draw(f, nullptr, 0, p));
     }},
    {"ClearIsOpaqueBlackAndRefreshKeepsThePicture",
     [](VideoView& f, fnd::RunLoop&, VistelVideoView& v, ui::View&) {
         const Picture p = grey(16, 16);
         ASSERT_EQ(v.set_video_rect(ZS_RECT{0, 0, 16, 16}, 0), 0);
         ASSERT_TRUE(Access::draw(f, p));
         auto picture = Access::shown(f);
         ASSERT_NE(picture, nullptr);
         EXPECT_NEAR(channel(picture->pixel(3, 3), 8), 130, 4);
         const uint64_t presented = v.glLayer()->presentedFrames();
         EXPECT_EQ(v.refresh_video(), 0);
         EXPECT_EQ(v.glLayer()->presentedFrames(), presented);
         EXPECT_EQ(Access::shown(f), picture);
         EXPECT_EQ(v.clear_video_view(), 0);
         auto black = Access::shown(f);
         ASSERT_NE(black, nullptr);
         int other = 0;
         for (int y = 0; y < black->height; ++y)
             for (int x = 0; x < black->width; ++x) other += black->pixel(x, y) != 0xFF000000u;
         EXPECT_EQ(other, 0);
     }},
    {"ASecondOverlayOfAKindAndKindTwoGiveMinusOne",
     [](VideoView&, fnd::RunLoop&, VistelVideoView& v, ui::View&) {
         EXPECT_EQ(v.create_video_subtitle(0), 0);
         auto label = v.subtitleLabel();
         EXPECT_EQ(v.create_video_subtitle(0), -1);
         EXPECT_EQ(v.subtitleLabel(), label);
         EXPECT_EQ(v.create_video_subtitle(1), 0);
         EXPECT_EQ(v.create_video_subtitle(1), -1);
         EXPECT_EQ(v.create_video_subtitle(2), -1);
         EXPECT_EQ(v.destory_video_subtitle(), 0);
         EXPECT_EQ(v.subtitleLabel(), nullptr);
         EXPECT_EQ(v.subtitleImageView(), nullptr);
     }},
    {"ColourBytesFromTheHighestAreRedGreenBlueAlpha",
     [](VideoView&, fnd::RunLoop&, VistelVideoView& v, ui::View&) {
         ASSERT_EQ(v.create_video_subtitle(0), 0);
         const ZS_RECT box{0, 100, 480, 300};
         ASSERT_EQ(v.set_video_subtitle_attribute(&box, 0, 20, 0xFF000080u), 0);
         const ui::Color c = v.subtitleLabel()->textColor();
         EXPECT_FLOAT_EQ(c.red, 1);
         EXPECT_FLOAT_EQ(c.green, 0);
         EXPECT_FLOAT_EQ(c.blue, 0);
         EXPECT_NEAR(c.alpha, 0.5, 0.003);
         EXPECT_EQ(v.subtitleLabel()->frame(), ui::Rect(0, 100, 480, 200));
         // No box: the frame stays.
         ASSERT_EQ(v.set_video_subtitle_attribute(nullptr, 0, 20, 0xFFFFFFFFu), 0);
         EXPECT_EQ(v.subtitleLabel()->frame(), ui::Rect(0, 100, 480, 200));
     }},
    {"TextLinesStandOnTheAreasFootNotInItsMiddle",
     [](VideoView&, fnd::RunLoop&, VistelVideoView& v, ui::View&) {
         // The player's area: the lower 200 points of a 320-point screen.
         const ZS_RECT area{0, 120, 548, 320};
         v.render_video_subtitle_text("熊猫一家出门了", &area);
         ui::Label& label = *v.subtitleLabel();
         EXPECT_EQ(label.frame(), ui::Rect(0, 120, 548, 200)) << "the label is the area";
         const ui::Rect line = label.convertRectToView(label.textRectForBounds(label.bounds()), label.superview().get());
         EXPECT_GT(line.size.height, 0);
         EXPECT_NEAR(line.max_y(), 320 - 12, 0.5) << "the line stands just above the screen's foot";
         // Two lines stand there too, the first above the second.
         v.render_video_subtitle_text("第一行\n第二行", &area);
         const ui::Rect two = label.convertRectToView(label.textRectForBounds(label.bounds()), label.superview().get());
         EXPECT_GT(two.size.height, line.size.height);
         EXPECT_NEAR(two.max_y(), 320 - 12, 0.5);
     }},
    {"EffectZeroIsPlainOneBoldAnyOtherItalic",
     [](VideoView&, fnd::RunLoop&, VistelVideoView& v, ui::View&) {
         ASSERT_EQ(v.create_video_subtitle(0), 0);
         struct Effect {
             int effect;
             bool bold, italic;
         };
         for (const Effect& e : {Effect{0, false, false}, Effect{1, true, false}, Effect{2, false, true},
                                 Effect{7, false, true}}) {
             v.set_video_subtitle_attribute(nullptr, e.effect, 18, 0xFFFFFFFFu);
             const ui::Font font = v.subtitleLabel()->font();
             EXPECT_EQ(font.bold, e.bold) << e.effect;
             EXPECT_EQ(font.italic, e.italic) << e.effect;
             EXPECT_FLOAT_EQ(font.size, 18) << e.effect;
         }
     }},
    {"OverlaysLieDirectlyAboveTheView",
     [](VideoView& f, fnd::RunLoop&, VistelVideoView& v, ui::View& container) {
         ASSERT_EQ(v.create_video_subtitle(0), 0);
         EXPECT_EQ(v.subtitleLabel()->superview().get(), &container);
         EXPECT_EQ(Access::index(f, v.subtitleLabel().get()), Access::index(f, &v) + 1);
         ASSERT_EQ(v.create_video_subtitle(1), 0);
         EXPECT_EQ(Access::index(f, v.subtitleImageView().get()), Access::index(f, &v) + 1);
         // A text shows the label and hides the picture; a picture the other way round.
         const ZS_RECT at{10, 20, 110, 70};
         v.render_video_subtitle_text("字幕", &at);
         EXPECT_FALSE(v.subtitleLabel()->isHidden());
         EXPECT_TRUE(v.subtitleImageView()->isHidden());
         EXPECT_EQ(v.subtitleLabel()->text(), fnd::UString("字幕"));
         EXPECT_EQ(v.subtitleLabel()->frame(), ui::Rect(10, 20, 100, 50));
         const uint8_t rgba[8] = {255, 0, 0, 255, 0, 0, 255, 255};
         v.render_video_subtitle_image(rgba, 2, 1, &at);
         EXPECT_TRUE(v.subtitleLabel()->isHidden());
         ASSERT_NE(v.subtitleImageView()->image(), nullptr);
         EXPECT_EQ(v.subtitleImageView()->image()->bitmap().pixel(0, 0), 0xFFFF0000u);
         EXPECT_EQ(v.subtitleImageView()->image()->bitmap().pixel(1, 0), 0xFF0000FFu);
     }},
};

INSTANTIATE_TEST_SUITE_P(VistelVideoView, VideoViewRules, ::testing::ValuesIn(kRules),
                         [](const ::testing::TestParamInfo<Rule>& info) { return std::string(info.param.name); });

TEST_F(VideoView, TVoutMovesTheViewAndItsSubtitlesOnlyWhenSwitchedOn) {
    ASSERT_EQ(ui::Screen::main().bounds(), ui::Rect(0, 0, 320, 480));
    const ui::Rect frame = video_->frame();
    const size_t index = index_in_container(video_.get());
    ASSERT_EQ(video_->create_video_subtitle(0), 0);
    const ZS_RECT box{0, 100, 480, 300};
    video_->set_video_subtitle_attribute(&box, 1, 20, 0xFFFFFFFFu);
    EXPECT_EQ(video_->detect_TVout(), 0);

    // An external screen with the switch off: the view stays.
    ui::connectExternalScreen(ui::Size{1280, 720}, 1);
    EXPECT_EQ(video_->detect_TVout(), 1);
    EXPECT_FALSE(video_->isTVoutRunning());
    EXPECT_EQ(video_->superview(), container_);
    EXPECT_EQ(video_->tvWindow(), nullptr);

    // Switched on: into a window of the external screen's mode; the
    // subtitle inside the view, scaled from the 480 x 320 screen.
    EXPECT_EQ(video_->setup_TVout(1), 0);
    ASSERT_TRUE(video_->isTVoutRunning());
    ASSERT_NE(video_->tvWindow(), nullptr);
    EXPECT_EQ(video_->window(), video_->tvWindow().get());
    EXPECT_EQ(&ui::windowScreen(*video_->tvWindow()), ui::Screen::screens().back().get());
    EXPECT_EQ(video_->frame(), ui::Rect(0, 0, 1280, 720));
    EXPECT_NEAR(video_->wzoomScale(), 2.6667, 1e-3);
    EXPECT_NEAR(video_->hzoomScale(), 2.25, 1e-3);
    EXPECT_EQ(video_->subtitleLabel()->superview(), video_);
    const ui::Rect scaled = video_->subtitleLabel()->frame();
    EXPECT_NEAR(scaled.origin.y, 225, 1e-3);
    EXPECT_NEAR(scaled.size.width, 1280, 1e-3);
    EXPECT_NEAR(scaled.size.height, 450, 1e-3);
    EXPECT_FLOAT_EQ(video_->subtitleLabel()->font().size, 45);
    EXPECT_TRUE(video_->subtitleLabel()->font().bold);

    // A picture on the external screen, for people to look at.
    video_->layoutIfNeeded();
    const Picture p = card(320, 180);
    ASSERT_EQ(video_->set_video_rect(ZS_RECT{0, 0, 320, 180}, 0), 0);
    video_->render_video_subtitle_text("TV-out 字幕", nullptr);
    ASSERT_TRUE(draw(p));
    ASSERT_NE(shown(), nullptr);
    vod_test::CheckedSnapshot(*video_->tvWindow(), *ui::Renderer::renderWindow(*video_->tvWindow(), 1), 1, "video_view_tv_out");

    // The screen goes: back in place, at the old index, the subtitle above it at its own size.
    ui::disconnectExternalScreens();
    EXPECT_FALSE(video_->isTVoutRunning());
    EXPECT_EQ(video_->tvWindow(), nullptr);
    EXPECT_EQ(video_->superview(), container_);
    EXPECT_EQ(index_in_container(video_.get()), index);
    EXPECT_EQ(video_->frame(), frame);
    EXPECT_EQ(video_->subtitleLabel()->superview(), container_);
    EXPECT_EQ(index_in_container(video_->subtitleLabel().get()), index + 1);
    EXPECT_EQ(video_->subtitleLabel()->frame(), ui::Rect(0, 100, 480, 200));
    EXPECT_FLOAT_EQ(video_->subtitleLabel()->font().size, 20);
}

TEST_F(VideoView, AConnectedScreenTakesTheViewAtOnceWhenMirroring) {
    video_->setIsMirror(true);
    ui::connectExternalScreen(ui::Size{1280, 720}, 1);
    EXPECT_TRUE(video_->isTVoutRunning());
    EXPECT_EQ(VistelVideoView::tvoutSwitch(), 1);
    ui::disconnectExternalScreens();
    EXPECT_FALSE(video_->isTVoutRunning());
    EXPECT_EQ(video_->superview(), container_);
}

// The owners let go while the view is over there: only the window on the
// external screen and the view it came from hold it. The screen's going
// moves it back into that view and frees both, the video view last.
TEST_F(VideoView, TheScreenGoingFreesAViewNobodyElseHolds) {
    video_->setup_TVout(1);
    ui::connectExternalScreen(ui::Size{1280, 720}, 1);
    ASSERT_TRUE(video_->isTVoutRunning());
    std::weak_ptr<VistelVideoView> watched = video_;
    std::weak_ptr<ui::View> container = container_;
    video_.reset();
    container_.reset();
    ASSERT_FALSE(watched.expired());
    ui::disconnectExternalScreens();
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(container.expired());
    ui::connectExternalScreen(ui::Size{1280, 720}, 1);  // no observer of a freed view is called
    ui::disconnectExternalScreens();
    video_ = std::make_shared<VistelVideoView>(ui::Rect(0, 0, 160, 90));
}

// The adapter's local-file fixture playing a minute-long clip into the view;
// the view is resized while it plays.
class VideoViewPlay : public adapter_test::LocalAdapter {
protected:
    std::shared_ptr<VideoRenderTarget> renderTarget() override {
        if (!video_) {
            window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
            video_ = std::make_shared<VistelVideoView>(ui::Rect(0, 0, 320, 180));
            window_->addSubview(video_);
            video_->layoutIfNeeded();
        }
        return video_;
    }
    void TearDown() override {
        adapter_test::LocalAdapter::TearDown();
        video_.reset();
        window_.reset();
    }
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<VistelVideoView> video_;
};

TEST_F(VideoViewPlay, PicturesReachTheLayerOfAViewResizedWhilePlaying) {
    ASSERT_NE(video_, nullptr);
    ui::EAGLLayer& layer = *video_->glLayer();
    // Long enough that a slow machine (a sanitizer's build) is still playing after the resize.
    const std::string clip = harness::temp_dir() + "/long_play.mkv";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                           "testsrc=size=320x180:rate=25:duration=60 -c:v mpeg4 '" + clip + "'").c_str()), 0);
    call("reqPlayerLoad:", fnd::Value::array({fnd::Value(2), fnd::Value(clip), fnd::Value("long_play.mkv")}));
    ASSERT_TRUE(pump([&] { return screen_->count("rspLoadResult:") == 1; }));
    ASSERT_EQ(screen_->first("rspLoadResult:"), fnd::Value(0L));
    // A sanitizer's build under a full machine shows its pictures slowly: the
    // waits below allow two minutes each (the clip plays for one).
    constexpr double kSlowWait = 120;
    ASSERT_TRUE(pump([&] { return layer.shownFrames() >= 3; }, kSlowWait));
    const float scale = layer.contentsScale();
    ASSERT_EQ(render_test::contents_of(*video_)->width, int(320 * scale));

    video_->setFrame(ui::Rect(0, 0, 320, 240));
    video_->layoutIfNeeded();
    const uint64_t resized_at = layer.presentedFrames();
    ASSERT_TRUE(pump([&] {
        auto c = render_test::contents_of(*video_);
        return layer.shownFrames() > resized_at + 2 && c && c->width == int(320 * scale) && c->height == int(240 * scale);
    }, kSlowWait));

    // A subtitle over the playing picture, for people to look at.
    ASSERT_EQ(video_->create_video_subtitle(0), 0);
    const ZS_RECT box{0, 190, 320, 240};
    video_->set_video_subtitle_attribute(&box, 0, 20, 0xFFFF00FFu);
    video_->render_video_subtitle_text("A subtitle 字幕", &box);
    vod_test::CheckedSnapshot(*window_, *ui::Renderer::renderWindow(*window_, 1), 1, "video_view_subtitle_over_picture");

    const int before = screen_->count("rspCloseResult:");
    call("setPlayerClose:", fnd::Value("forceClose"));
    ASSERT_TRUE(pump([&] { return screen_->count("rspCloseResult:") > before; }));
}

}  // namespace
