// The kit's progress bar, two-level bar and rating view: the stored
// progress, the cut caps and the clipped fill (plain and double-scale
// images), the two levels on the disk bar's pieces (a table of vectors,
// the left cap that stays 0), the stars by value and by drag, and the
// snapshot of the disk bar, a progress bar and a rating row.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/QNProgressView.h"
#include "host/ui/graphics.h"
#include "qnui_fixture.h"

namespace qnui_test {
namespace {

using ui::Rect;

constexpr uint32_t kRed = 0xFFFF0000, kGrey = 0xFF808080, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

ui::Color colour(uint32_t argb) {
    return ui::Color::rgba255(int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF));
}

// An image of bands of colour, left to right: (width in points, colour).
std::shared_ptr<ui::Image> bands(ui::Size size, float scale, const std::vector<std::pair<float, uint32_t>>& parts) {
    ui::ImageContext context(size, false, scale);
    float x = 0;
    for (auto [w, c] : parts) {
        context.context().set_fill_color(colour(c));
        context.context().fill_rect(Rect(x, 0, w, size.height));
        x += w;
    }
    return context.image();
}

// What the view's own drawing puts into a bitmap of its size at scale 1.
std::shared_ptr<ui::Image> drawn(ui::View& view) {
    ui::ImageContext context(view.bounds().size, false, 1);
    view.drawRect(context.context(), view.bounds());
    return context.image();
}

TEST(QNProgressViewTest, StoresAtMostOneAndDrawsCutCapsAndTheClippedFill) {
    QNProgressView bar(Rect(0, 0, 200, 20));
    for (auto [given, stored] : {std::pair{1.5f, 1.f}, {0.4f, 0.4f}, {1.f, 1.f}, {-0.2f, -0.2f}}) {
        bar.setProgress(given);
        EXPECT_FLOAT_EQ(stored, bar.progress()) << given;
    }
    EXPECT_EQ(ui::Color::clear(), bar.backgroundColor().value_or(ui::Color::black()));
    // Track 20 x 10 with caps of 4 (red, green) round a grey middle; a cap
    // of 4 on a 20-point-high view is drawn 8 wide. The same at double scale.
    for (float scale : {1.f, 2.f}) {
        bar.setTrackImage(bands(ui::Size{20, 10}, scale, {{4, kRed}, {12, kGrey}, {4, kGreen}}));
        bar.setProgressImage(bands(ui::Size{20, 10}, scale, {{20, kBlue}}));
        bar.setCap(4);
        struct Probe {
            float progress;
            int x;
            uint32_t pixel;
        };
        const Probe probes[] = {
            {0, 2, kRed},     {0, 7, kRed},      {0, 9, kGrey},    {0, 100, kGrey}, {0, 193, kGreen},
            {0, 198, kGreen}, {0.5f, 2, kBlue},  {0.5f, 98, kBlue}, {0.5f, 102, kGrey}, {0.5f, 195, kGreen},
            {1, 195, kBlue},
        };
        for (const Probe& p : probes) {
            bar.setProgress(p.progress);
            auto image = drawn(bar);
            ASSERT_NE(nullptr, image);
            EXPECT_EQ(p.pixel, image->bitmap().pixel(p.x, 10)) << "scale " << scale << " progress " << p.progress
                                                                << " x " << p.x;
        }
    }
}

// The download panel's disk bar: its nine pieces in field order, from the artwork.
QNTwoProgressView::Pieces disk_pieces() {
    QNTwoProgressView::Pieces pieces;
    for (const char* colour : {"blue", "yellow", "black"})
        for (const char* end : {"left", "mid", "right"})
            pieces.push_back(std::make_shared<ui::ImageView>(
                ui::Image::imageNamed(std::string("local_wnd_disk_info_") + colour + "_" + end)));
    return pieces;
}

class TwoLevelTest : public KitTest {};

TEST_F(TwoLevelTest, TheLevelsPlaceTheirPiecesWithSevenPointCaps) {
    auto bar = std::make_shared<QNTwoProgressView>(Rect(0, 0, 200, 7));
    bar->setImages(disk_pieces());
    ASSERT_EQ(9u, bar->subviews().size());
    // Back to front: background, second level, first level; halved, the background across.
    EXPECT_EQ(bar->backgroundLeftImage(), bar->subviews()[0].get());
    EXPECT_EQ(bar->progressRightImage(), bar->subviews()[8].get());
    EXPECT_EQ(Rect(0, 0, 7, 7), bar->backgroundLeftImage()->frame());
    EXPECT_EQ(Rect(7, 0, 186, 7), bar->backgroundMiddleImage()->frame());
    EXPECT_EQ(Rect(193, 0, 7, 7), bar->backgroundRightImage()->frame());

    struct Case {
        float first, second;
        float first_left, first_mid_x, first_mid, first_right;
        float second_mid, second_right_x, second_right;
    };
    const Case cases[] = {
        {0.3f, 0.5f, 7, 7, 46, 0, 87, 94, 7},
        {0.99f, 0.5f, 7, 7, 184, 7, 87, 94, 0},   // nearly full: the first level's right cap shows
        {0.5f, 0.5f, 7, 7, 86, 0, 86, 93, 0},     // equal levels: no extra point, no caps
        {0.99f, 0.995f, 7, 7, 184, 0, 186, 193, 7},  // hidden again under the longer second level
        {0, 0.5f, 0, 0, 0, 0, 87, 94, 7},
        // A left cap that went to 0 stays 0: the middle starts at its width.
        {0.3f, 0.5f, 0, 0, 46, 0, 87, 94, 7},
    };
    for (const Case& c : cases) {
        bar->setProgress(c.first, c.second);
        std::string at = std::to_string(c.first) + "/" + std::to_string(c.second);
        EXPECT_FLOAT_EQ(c.first_left, bar->progressLeftImage()->frame().size.width) << at;
        EXPECT_FLOAT_EQ(c.first_mid, bar->progressMiddleImage()->frame().size.width) << at;
        if (c.first > 0) EXPECT_FLOAT_EQ(c.first_mid_x, bar->progressMiddleImage()->frame().origin.x) << at;
        EXPECT_FLOAT_EQ(c.first_right, bar->progressRightImage()->frame().size.width) << at;
        EXPECT_FLOAT_EQ(c.second_mid, bar->secondProgressMiddleImage()->frame().size.width) << at;
        EXPECT_FLOAT_EQ(c.second_right_x, bar->secondProgressRightImage()->frame().origin.x) << at;
        EXPECT_FLOAT_EQ(c.second_right, bar->secondProgressRightImage()->frame().size.width) << at;
        EXPECT_EQ(7, bar->progressMiddleImage()->frame().size.height) << at;
    }
    bar->setSecondProgress(0);
    EXPECT_EQ(0, bar->secondProgressMiddleImage()->frame().size.width);
    EXPECT_EQ(0, bar->secondProgressLeftImage()->frame().size.width);

    // Made from the pieces: half the background's width and its middle's height,
    // the pieces (not halved) placed side by side.
    auto made = QNTwoProgressView::initWithImages(disk_pieces());
    EXPECT_EQ(Rect(0, 0, 16, 7), made->frame());
    EXPECT_EQ(18, made->backgroundRightImage()->frame().origin.x);
    EXPECT_EQ(9u, made->subviews().size());
    QNTwoProgressView plain;
    EXPECT_TRUE(plain.clipsToBounds());
    EXPECT_EQ(4, plain.layer().cornerRadius());
}

// Counts the delegate's reports.
class RatingLog : public QNRatingViewDelegate {
public:
    void onRatingChanged(QNRatingView&) override { ++changed; }
    void onRatingChangeFinished(QNRatingView&) override { ++finished; }
    int changed = 0, finished = 0;
};

class RatingTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        rating = std::make_shared<QNRatingView>(Rect(20, 100, 0, 0));
        rating->setImageOne(ui::Image::imageNamed("movie_detail_my_score_star_whole"));
        rating->setImageHalf(ui::Image::imageNamed("movie_detail_my_score_star_half"));
        rating->setImageZero(ui::Image::imageNamed("movie_detail_my_score_star_none"));
        rating->setGap(2);
        rating->setNumber(5);
        rating->setDelegate(reports);
        rating->sizeToFit();
        auto root = std::make_shared<ui::View>(Rect(0, 0, 320, 480));
        root->addSubview(rating);
        driver.window().setRootView(root);
        driver.settle();
    }
    // "O" full, "H" half, "Z" empty, one letter a star.
    std::string stars() const {
        std::string s;
        for (const auto& sub : rating->subviews()) {
            auto image = std::dynamic_pointer_cast<ui::ImageView>(sub)->image();
            s += image == rating->imageOne() ? "O" : image == rating->imageHalf() ? "H" : image == rating->imageZero() ? "Z" : "?";
        }
        return s;
    }
    std::shared_ptr<QNRatingView> rating;
    std::shared_ptr<RatingLog> reports = std::make_shared<RatingLog>();
};

TEST_F(RatingTest, StarsShowTheRatingInHalfStepsAndEveryChangeIsReported) {
    EXPECT_EQ((ui::Size{83, 15}), rating->frame().size);  // 5 x 15 + 4 gaps of 2
    EXPECT_EQ(Rect(34, 0, 15, 15), rating->subviews()[2]->frame());
    EXPECT_EQ("ZZZZZ", stars());
    struct Case {
        float given, stored;
        const char* shown;
    };
    const Case cases[] = {{3.5f, 3.5f, "OOOHZ"}, {3.49f, 3.49f, "OOOZZ"}, {7, 5, "OOOOO"},
                          {-1, 5, "OOOOO"},      {0, 0, "ZZZZZ"},         {0.5f, 0.5f, "HZZZZ"}};
    int reported = 0;
    for (const Case& c : cases) {
        rating->setRating(c.given);
        EXPECT_FLOAT_EQ(c.stored, rating->rating()) << c.given;
        EXPECT_EQ(c.shown, stars()) << c.given;
        EXPECT_EQ(++reported, reports->changed) << c.given;
    }
    rating->setNumber(3);  // new stars, all empty; the rating stays
    EXPECT_EQ("ZZZ", stars());
    EXPECT_FLOAT_EQ(0.5f, rating->rating());
}

TEST_F(RatingTest, ADragRatesByPositionCappedAtTheRightEdgeOnlyWhenAllowed) {
    const float y = 107;
    driver.drag({ui::Point{30, y}, ui::Point{60, y}});
    EXPECT_FLOAT_EQ(0, rating->rating());  // not allowed: nothing, but the end is reported
    EXPECT_EQ(1, reports->finished);
    EXPECT_EQ(0, reports->changed);

    rating->setCanRating(true);
    driver.drag({ui::Point{30, y}, ui::Point{20 + 83 * 0.7f, y}});
    EXPECT_NEAR(3.5f, rating->rating(), 1e-4);
    EXPECT_EQ("OOOHZ", stars());
    driver.drag({ui::Point{30, y}, ui::Point{300, y}});
    EXPECT_FLOAT_EQ(5, rating->rating());
    EXPECT_EQ(3, reports->finished);
}

TEST_F(RatingTest, DiskBarProgressBarAndRatingSnapshot) {
    auto root = driver.window().rootView();
    root->setBackgroundColor(ui::Color::rgba255(236, 240, 244));
    auto disk = std::make_shared<QNTwoProgressView>(Rect(20, 40, 280, 7));
    disk->setImages(disk_pieces());
    disk->setProgress(0.45f, 0.7f);
    root->addSubview(disk);
    auto bar = std::make_shared<QNProgressView>(Rect(20, 70, 280, 14));
    bar->setTrackImage(ui::Image::imageNamed("local_wnd_disk_info_black_mid"));
    bar->setProgressImage(ui::Image::imageNamed("local_wnd_disk_info_blue_mid"));
    bar->setCap(1);
    bar->setProgress(0.6f);
    root->addSubview(bar);
    rating->setRating(3.5f);
    driver.settle();
    EXPECT_FALSE(snapshot("qnui_progress_rating").empty());
}

}  // namespace
}  // namespace qnui_test
