// The kit's view, image, label, controller and table operations, and the
// lookups over the artwork the build draws.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "QN/QNUI/QNUIValues.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UILabel+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/QNUI/UIViewController+QNUI.h"
#include "host/device_info.h"
#include "host/foundation/env_test_support.h"
#include "host/ui/graphics.h"
#include "host/ui/layout.h"
#include "host/ui/web_view.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/renderer.h"
#include "host/ui/screen.h"
#include "host/ui/table_view.h"
#include "host/ui/view_controller.h"
#include "qnui_fixture.h"

namespace qnui_test {
namespace {

using ui::EdgeInsets;
using ui::Point;
using ui::Rect;
using ui::Size;

// Pixels are written as 0xAARRGGBB. All of these are fully opaque, so no blending or alpha
// arithmetic changes them and the tests can compare for exact equality.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kYellow = 0xFFFFFF00,
                   kCyan = 0xFF00FFFF, kMagenta = 0xFFFF00FF, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000,
                   kGrey = 0xFF808080;

// An image of size points at scale whose pixels take the colour of the
// point they show.
std::shared_ptr<ui::Image> painted(Size size, float scale, const std::function<uint32_t(float x, float y)>& colour) {
    // The bitmap is counted in pixels and the size in points: 20 x 20 points at scale 2 gives 40 x
    // 40 pixels.
    auto bitmap = ui::Bitmap::make(int(size.width * scale), int(size.height * scale));
    for (int y = 0; y < bitmap->height; ++y)
        for (int x = 0; x < bitmap->width; ++x) {
            // The colour is taken at the pixel's centre, so a border never falls on a sample.
            // Around x = 5 the samples at scale 1 are 4.5 and 5.5, and at scale 2 they are 4.75
            // and 5.25.
            uint32_t c = colour((float(x) + 0.5f) / scale, (float(y) + 0.5f) / scale);
            // Rows are found by stride, which may be larger than four bytes times the width.
            // Copying the bytes avoids an unaligned write.
            std::memcpy(&bitmap->pixels[size_t(y) * bitmap->stride + size_t(x) * 4], &c, 4);
        }
    return ui::Image::with_bitmap(bitmap, scale);
}

// 20 x 20 points in nine parts around 5-point borders.
std::shared_ptr<ui::Image> nine_parts(float scale) {
    return painted(Size{20, 20}, scale, [](float x, float y) {
        static const uint32_t parts[3][3] = {{kRed, kCyan, kGreen}, {kMagenta, kGrey, kWhite}, {kBlue, kBlack, kYellow}};
        // Splits 20 points into 5, 10 and 5. The outer parts are meant to match insets of 5, so
        // that each inset region has a colour of its own.
        auto band = [](float v) { return v < 5 ? 0 : v < 15 ? 1 : 2; };
        return parts[band(y)][band(x)];
    });
}

// The colour at a point of the image.
uint32_t at(const ui::Image& image, Point p) {
    // Turns points into pixels and cuts off the fraction, so the same probe works at both scales:
    // (57, 2) reads pixel (57, 2) at scale 1 and (114, 4) at scale 2.
    return image.bitmap().pixel(int(p.x * image.scale()), int(p.y * image.scale()));
}

class Kits : public KitTest {};

TEST_F(Kits, StretchKeepsCornersAndStretchesEdgesAtEitherScale) {
    struct Probe {
        Point p;
        uint32_t colour;
    };
    // The target is 60 x 40. With insets of 5 the right border starts at 55 and the bottom one at
    // 35, so (57, 37) is still a corner. The point (6, 6) tells the first two cases apart: with
    // insets it lies in the grey centre, while without them it shows source point (6 / 3, 6 / 2) =
    // (2, 3), which is red. With a top inset alone, the strip keeps its height of 5 but is
    // stretched threefold in width.
    const struct {
        const char* name;
        EdgeInsets insets;
        std::vector<Probe> probes;
    } cases[] = {
        {"all insets: corners kept, edges and centre stretched", EdgeInsets{5, 5, 5, 5},
         {{{2, 2}, kRed}, {{57, 2}, kGreen}, {{2, 37}, kBlue}, {{57, 37}, kYellow}, {{30, 2}, kCyan},
          {{2, 20}, kMagenta}, {{57, 20}, kWhite}, {{30, 37}, kBlack}, {{30, 20}, kGrey}, {{6, 6}, kGrey}}},
        {"no insets: the whole image is the centre", EdgeInsets{},
         {{{1, 1}, kRed}, {{59, 1}, kGreen}, {{1, 39}, kBlue}, {{59, 39}, kYellow}, {{30, 20}, kGrey},
          {{6, 6}, kRed}}},
        {"a top inset alone: the top strip over the whole width", EdgeInsets{5, 0, 0, 0},
         {{{1, 2}, kRed}, {{30, 2}, kCyan}, {{59, 2}, kGreen}, {{30, 20}, kGrey}, {{1, 38}, kBlue}}},
    };
    for (const auto& c : cases)
        for (float scale : {1.f, 2.f}) {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(int(scale)));
            auto source = nine_parts(scale);
            auto stretched = qn_stretchToImageWithCapInsets(source.get(), c.insets, Size{60, 40});
            ASSERT_NE(nullptr, stretched);
            EXPECT_EQ((Size{60, 40}), stretched->size());
            // The result keeps the source's scale. If it fell back to 1, a scale 2 image would
            // lose half its pixels in each direction.
            EXPECT_EQ(scale, stretched->scale());
            for (const Probe& probe : c.probes)
                EXPECT_EQ(probe.colour, at(*stretched, probe.p)) << ui::to_string(probe.p);
        }
    // A null image gives a null result, so a lookup that found nothing can be passed straight in.
    EXPECT_EQ(nullptr, qn_stretchToImageWithCapInsets(nullptr, EdgeInsets{}, Size{10, 10}));
}

TEST_F(Kits, CutTakesTheTopLeftPartInPixels) {
    // 40 x 20 points in quadrants.
    auto quadrants = [](float scale) {
        return painted(Size{40, 20}, scale, [](float x, float y) {
            return y < 10 ? (x < 20 ? kRed : kBlue) : (x < 20 ? kGreen : kYellow);
        });
    };
    // The cut is the asked size times a whole factor, the number of times it fits into the image.
    // 20 x 10 fits twice into 40 x 20, so the whole image is taken. 30 x 15 fits 1.33 times, which
    // counts as 1, so the cut is exactly as asked.
    const struct {
        Size asked, cut;
        std::vector<std::pair<Point, uint32_t>> probes;
    } cases[] = {
        {{20, 10}, {40, 20}, {{{5, 5}, kRed}, {{35, 15}, kYellow}}},  // factor 2: the whole image
        {{10, 5}, {40, 20}, {{{35, 5}, kBlue}}},                      // factor 4
        {{30, 15}, {30, 15}, {{{25, 5}, kBlue}, {{5, 12}, kGreen}}},  // factor 1: as asked
    };
    for (const auto& c : cases)
        for (float scale : {1.f, 2.f}) {
            SCOPED_TRACE(ui::to_string(c.asked) + " at scale " + std::to_string(int(scale)));
            auto source = quadrants(scale);
            auto part = qn_adjustImageOfSize(source.get(), c.asked);
            ASSERT_NE(nullptr, part);
            EXPECT_EQ(c.cut, part->size());
            EXPECT_EQ(scale, part->scale());
            // Points are read at their place in the source, which shows that the part is cut out
            // and not scaled: (25, 5) is still blue.
            for (auto [p, colour] : c.probes) EXPECT_EQ(colour, at(*part, p)) << ui::to_string(p);
        }
}

TEST_F(Kits, FrameGeometry) {
    auto parent = std::make_shared<ui::View>(Rect(0, 0, 200, 100));
    auto view = std::make_shared<ui::View>(Rect(10, 20, 30, 40));
    parent->addSubview(view);
    const struct {
        const char* name;
        std::function<void(ui::View*)> change;
        Rect want;
    } cases[] = {
        {"setRight", [](ui::View* v) { setRight(v, 100); }, Rect(70, 20, 30, 40)},
        {"setBottom", [](ui::View* v) { setBottom(v, 100); }, Rect(10, 60, 30, 40)},
        {"setWidth", [](ui::View* v) { setWidth(v, 5); }, Rect(10, 20, 5, 40)},
        {"setSize", [](ui::View* v) { setSize(v, Size{1, 2}); }, Rect(10, 20, 1, 2)},
        {"setPosition", [](ui::View* v) { setPosition(v, Point{3, 4}); }, Rect(3, 4, 30, 40)},
        {"offset", [](ui::View* v) { offset(v, -10, 5); }, Rect(0, 25, 30, 40)},
    };
    for (const auto& c : cases) {
        // Every case starts from the same frame, so the cases are independent and can be
        // reordered.
        view->setFrame(Rect(10, 20, 30, 40));
        c.change(view.get());
        EXPECT_EQ(c.want, view->frame()) << c.name;
    }
    view->setFrame(Rect(10, 20, 30, 40));
    EXPECT_EQ(40, right(view.get()));
    EXPECT_EQ(60, bottom(view.get()));
    // The getter accepts a null view and answers 0.
    EXPECT_EQ(0, width(nullptr));
    EXPECT_EQ((Point{100, 50}), boundsCenter(parent.get()));
    EXPECT_EQ(view, viewAtIndex(parent.get(), 0));
    EXPECT_EQ(nullptr, viewAtIndex(parent.get(), 1));
    EXPECT_EQ(nullptr, viewAtIndex(parent.get(), -1));
    // A view is not among its own subviews, so the answer is -1, the sign for not found.
    EXPECT_EQ(-1, indexOfView(parent.get(), parent.get()));

    // A row of 30 and 50 points centred in 200 x 100.
    auto second = std::make_shared<ui::View>(Rect(0, 0, 50, 20));
    parent->addSubview(second);
    // The two views take 80 points together, so the row starts at (200 - 80) / 2 = 60 and the
    // second view follows at 90 without a gap. Each is centred vertically by its own height: (100
    // - 40) / 2 = 30 and (100 - 20) / 2 = 40.
    layoutSubviewsInCenter(parent.get());
    EXPECT_EQ(Rect(60, 30, 30, 40), view->frame());
    EXPECT_EQ(Rect(90, 40, 50, 20), second->frame());
    clearSubviews(parent.get());
    EXPECT_TRUE(parent->subviews().empty());
}

TEST_F(Kits, LabelsFitTheirText) {
    auto label = std::make_shared<ui::Label>(Rect(10, 20, 300, 30));
    label->setFont(ui::Font::system(17));
    label->setText(fnd::UString("中文标签"));  // four ideographs of one em each
    // At 17 points a glyph of one em is 17 wide, so four make 68. Position and height are left
    // alone.
    qn_adjustsWidthToFitText(label.get());
    EXPECT_EQ(Rect(10, 20, 68, 30), label->frame());
    // The second argument is an upper limit: the text would need 68 but gets 50.
    qn_adjustsWidthToFitText(label.get(), 50);
    EXPECT_EQ(Rect(10, 20, 50, 30), label->frame());
    // Zero lines means no limit, and wrapping by character lets the text break between any two
    // ideographs. Both are needed for the height to grow to two lines.
    label->setNumberOfLines(0);
    label->setLineBreakMode(ui::LineBreak::char_wrap);
    qn_adjustsSizeToFitText(label.get(), 34);  // two ideographs a line
    EXPECT_EQ(34, label->frame().size.width);
    EXPECT_NEAR(2 * ui::line_height(label->font()), label->frame().size.height, 1);
    label->setText(std::nullopt);
    qn_adjustsSizeToFitText(label.get(), 34);
    // Without text the size collapses to zero while the origin stays, so the label can grow again
    // in the same place.
    EXPECT_EQ(Rect(10, 20, 0, 0), label->frame());
}

// Rows per section, with heights answered by the delegate when asked to.
class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // A missing header or row value stands for a delegate that gives no answer, which lets one
    // class play several of the cases below.
    Rows(std::vector<int> rows, std::optional<float> header, std::optional<float> row)
        : rows_(std::move(rows)), header_(header), row_(row) {}
    int numberOfSectionsInTableView(ui::TableView&) override { return int(rows_.size()); }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override { return rows_[size_t(section)]; }
    // The height calculation is expected to get by on counts and heights, so no cell is ever
    // supplied.
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath) override {
        return nullptr;
    }
    std::optional<float> tableViewHeightForHeaderInSection(ui::TableView&, int) override { return header_; }
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) override {
        if (!row_) return std::nullopt;
        // Rows grow by one point each, giving 40, 41, 42. A sum that took the first row's height
        // times the count would come out wrong.
        return *row_ + float(path.row);
    }

private:
    std::vector<int> rows_;
    std::optional<float> header_, row_;
};

// Rows only: the source is no delegate.
class PlainRows : public ui::TableViewDataSource {
public:
    // The number of sections is left to the base class. The expected total of two rows shows that
    // it counts as one section.
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 2; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath) override {
        return nullptr;
    }
};

TEST_F(Kits, TableHeightsAndTheFooterRule) {
    auto table_ref = std::make_shared<ui::TableView>(Rect(0, 64, 320, 244));
    ui::TableView& table = *table_ref;
    // The sum for the first source is 123 for three rows, 81 for two and 40 for two headers, 244
    // in all. The table is made exactly that high for the footer check further down.
    Rows answered({3, 2}, 20.f, 40.f), no_headers({3, 2}, std::nullopt, 40.f), none({}, 20.f, 40.f);
    Rows table_rows({1}, std::nullopt, std::nullopt);
    PlainRows plain;
    const struct {
        const char* name;
        ui::TableViewDataSource* source;
        float want;
    } cases[] = {
        {"headers and rows answered", &answered, 40 + 41 + 42 + 40 + 41 + 2 * 20},
        {"no header answer", &no_headers, 40 + 41 + 42 + 40 + 41},
        {"rows at the table's row height", &table_rows, table.rowHeight()},
        {"a source that is no delegate", &plain, 2 * table.rowHeight()},
        {"no sections", &none, 0},
        {"no source", nullptr, 0},
    };
    // The source goes in as a plain data source. Whether it also answers heights has to be found
    // out from the object itself, which is what the PlainRows case covers.
    for (const auto& c : cases) EXPECT_EQ(c.want, QNCommonKits::calcTableCellTotalHeight(c.source, table)) << c.name;

    // 244 rows in a table 244 high leave no room: no footer.
    auto footer = std::make_shared<ui::View>(Rect(0, 0, 10, 10));
    // Some footer is put in first, so that the null below proves a removal and not merely that
    // nothing was added.
    table.setTableFooterView(std::make_shared<ui::View>());
    QNCommonKits::checkToAppendFooterView(&answered, table, footer);
    EXPECT_EQ(nullptr, table.tableFooterView());
    // One more point of height leaves room under the 244 points of rows, and that is enough for
    // the footer to be accepted.
    table.setFrame(Rect(0, 64, 320, 245));
    QNCommonKits::checkToAppendFooterView(&answered, table, footer);
    EXPECT_EQ(footer, table.tableFooterView());
    // The footer's own 10 x 10 is replaced: it becomes as wide as the table and has no height, so
    // all it contributes is the shadow checked next.
    EXPECT_EQ(0, footer->frame().size.height);
    EXPECT_EQ(320, footer->frame().size.width);
    EXPECT_EQ((Size{0, 4}), footer->layer().shadowOffset());
    EXPECT_FLOAT_EQ(0.4f, footer->layer().shadowOpacity());

    auto white = QNCommonKits::createDoubleHeightFooterForTableView(table);
    EXPECT_EQ(table.bounds(), white->frame());
    ASSERT_EQ(1u, white->subviews().size());
    // The inner view is twice as high as its container, so it still covers the area when the table
    // is pulled up past its end.
    EXPECT_EQ(2 * table.bounds().size.height, white->subviews()[0]->frame().size.height);
}

TEST_F(Kits, ImageTipsLiveInAContainerTwiceTheHostsHeight) {
    auto host = std::make_shared<ui::View>(Rect(0, 0, 320, 200));
    auto tip = std::make_shared<ui::View>(Rect(100, 50, 120, 80));
    auto first = QNCommonKits::appendImageTip(tip, host.get());
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(Rect(0, 0, 320, 400), first->frame());
    // The tip keeps its frame, as the container starts at the host's origin.
    EXPECT_EQ(Rect(100, 50, 120, 80), tip->frame());
    auto second = QNCommonKits::appendImageTip(tip, host.get());  // the first container goes
    // A tip has one container at a time. Adding it again must not stack a second one or leave an
    // empty one behind.
    ASSERT_EQ(1u, host->subviews().size());
    EXPECT_EQ(second, host->subviews()[0]);
    // Removal starts from the tip alone. The container it sits in has to leave the host as well,
    // and the tip must come out of the container.
    QNCommonKits::removeImageTip(tip.get());
    EXPECT_TRUE(host->subviews().empty());
    EXPECT_EQ(nullptr, tip->superview());
    EXPECT_EQ(nullptr, QNCommonKits::appendImageTip(nullptr, host.get()));
}

TEST_F(Kits, FormSheetKeepsTheViewsSizeCentredWithoutDecorationOrDimming) {
    auto root = std::make_shared<ui::ViewController>();
    ui::setRootViewController(driver.window(), root);
    auto sheet = std::make_shared<ui::ViewController>();
    // The odd height is deliberate: half of 201 is 100.5, so centring gives a fraction that has to
    // be cut off. With a centre at y = 230, the sheet would start at 129 and not at 129.5.
    sheet->view().setFrame(Rect(0, 0, 300, 201));
    ASSERT_TRUE(qn_presentModalViewControllerWithFormSheet(root.get(), sheet, false));
    auto container = sheet->view().superview();
    ASSERT_NE(nullptr, container);
    Point centre = boundsCenter(&root->view());
    // The container takes exactly the view's size. Any added border would show up here as a larger
    // frame.
    EXPECT_EQ(Rect(std::trunc(centre.x - 150), std::trunc(centre.y - 100.5f), 300, 201), container->frame());
    ASSERT_EQ(1u, container->subviews().size());
    EXPECT_EQ(&sheet->view(), container->subviews()[0].get());
    // Checked before indexing, because the dimming view is expected as the window's second
    // subview, above the root's view.
    ASSERT_GT(driver.window().subviews().size(), 1u);
    // The layer behind the sheet is present but fully transparent, since the call passed false for
    // dimming.
    EXPECT_EQ(0, driver.window().subviews()[1]->backgroundColor()->alpha);
    EXPECT_TRUE(qn_isCurrentVisible(sheet.get()));
    EXPECT_EQ(root.get(), qn_parentViewController(sheet.get()));
    // The presenter on system version 5 and later, the parent (none here) below.
    EXPECT_EQ(root.get(), QNCommonKits::getParentViewControllerOf(sheet.get()));
    host::set_system_version("4.3");
    EXPECT_EQ(nullptr, QNCommonKits::getParentViewControllerOf(sheet.get()));
    // Ends the override, so that the old version does not carry over into later tests.
    host::set_system_version(nullptr);
}

TEST_F(Kits, ShadowsFadesAndLookups) {
    auto view = std::make_shared<ui::View>(Rect(0, 0, 50, 50));
    qn_applyBarShadow(view.get());
    EXPECT_EQ((Size{0, 4}), view->layer().shadowOffset());
    EXPECT_FLOAT_EQ(0.4f, view->layer().shadowOpacity());
    // The shadow presets overwrite each other on the same layer, so the one applied last is in
    // force.
    qn_applyDefaultShadow(view.get());
    EXPECT_EQ((Size{1, 1}), view->layer().shadowOffset());
    EXPECT_FLOAT_EQ(0.2f, view->layer().shadowOpacity());
    qn_removeBarShadow(view.get());
    // Zero opacity is what counts as no shadow. It also works here, where the default shadow was
    // applied after the bar's.
    EXPECT_EQ(0, view->layer().shadowOpacity());

    // A fade under a key replaces the one there; the default lasts 0.3 s.
    qn_applyFadeAnimationWithKey(view.get(), "cover", 1.5);
    qn_applyFadeAnimationWithKey(view.get(), "cover");
    ASSERT_NE(nullptr, view->layer().animationForKey("cover"));
    EXPECT_EQ(ui::TransitionType::fade, view->layer().animationForKey("cover")->transition);
    // Had the first fade been kept, its duration of 1.5 would show here.
    EXPECT_DOUBLE_EQ(0.3, view->layer().animationForKey("cover")->duration);
    EXPECT_EQ(1u, view->layer().animationKeys().size());
    qn_removeFadeAnimationWithKey(view.get(), "cover");
    EXPECT_EQ(nullptr, view->layer().animationForKey("cover"));

    auto web = std::make_shared<ui::WebView>(Rect(0, 0, 320, 400));
    EXPECT_EQ(&web->scrollView(), qn_getScrollView(web.get()).get());

    // The layout has two top-level objects, a view and a label, so the test can see which one
    // viewWithNib picks.
    ui::registerLayout("QNTipPanel", [](ui::LayoutLoader& loader) {
        loader.addTopLevel(std::make_shared<ui::View>(Rect(0, 0, 10, 10)));
        loader.addTopLevel(std::make_shared<ui::Label>(Rect()));
    });
    fnd::Ref first = viewWithNib("QNTipPanel", nullptr);
    ASSERT_NE(nullptr, first);
    // An exact class check: a label is a view too, so a looser test would also pass if the second
    // object had been returned.
    EXPECT_TRUE(first->is_member_of(ui::View::class_info()));
    EXPECT_EQ(nullptr, viewWithNib("NoSuchPanel", nullptr));
    // Layouts are registered by name for the whole process, so the entry is taken out again.
    ui::unregisterLayout("QNTipPanel");

    // "-568h" names on a 4-inch phone only.
    envtest::TempDir bundle;
    // The two files hold the same picture at 160 and 320 pixels wide. The width of the loaded
    // bitmap therefore reveals which name was opened.
    std::filesystem::copy_file(std::string(QN_RESOURCES_DIR) + "/msg_wnd_white_bg.png", bundle.file("launch.png"));
    std::filesystem::copy_file(std::string(QN_RESOURCES_DIR) + "/msg_wnd_white_bg@2x.png", bundle.file("launch-568h.png"));
    fnd::ResourceBundle::set_main(bundle.path());
    // Only the screen height differs between the two runs: 460 must load the plain file and 548
    // the one with the suffix.
    for (auto [height, pixels] : {std::pair{460, 160}, std::pair{548, 320}}) {
        host::DeviceInfo info = host::read_host_device_info();
        std::snprintf(info.machine, sizeof info.machine, "iPhone5,1");
        std::snprintf(info.model, sizeof info.model, "iPhone");
        info.screen_scale = 2;
        info.frame_width = 320;
        info.frame_height = height;
        host::set_device_info(&info);
        auto image = qn_autoLayoutImageNamed("launch", "png");
        // The override points at a local variable and is lifted before the first assertion,
        // because a failing ASSERT leaves the test at once and would let the pointer outlive it.
        host::set_device_info(nullptr);
        ASSERT_NE(nullptr, image) << height;
        EXPECT_EQ(pixels, image->bitmap().width) << height;
    }
    // Keeps pictures loaded from the temporary bundle from being served to later tests under the
    // same names.
    ui::Image::clear_named_cache();
}

TEST_F(Kits, ArtworkLookups) {
    // "@2x" first on a screen of scale 2, the plain file on one of scale 1.
    const struct {
        int screen_scale;
        const char* name;
        float scale;
        int pixel_width, pixel_height;
    } stills[] = {
        {2, "msg_wnd_white_bg", 2, 320, 280},
        {1, "msg_wnd_white_bg", 1, 160, 140},
    };
    for (const auto& c : stills) {
        host::DeviceInfo info = host::read_host_device_info();
        info.screen_scale = c.screen_scale;
        info.frame_width = 320;
        info.frame_height = 460;
        host::set_device_info(&info);
        // The main screen has to be read again after the device data changes, or its old scale
        // would still decide which file is chosen.
        ui::Screen::refreshMain();
        auto image = qn_imageNamed(c.name);
        host::set_device_info(nullptr);
        // Refreshed a second time once the real device data is back, so that the next case and
        // later tests do not see the altered scale.
        ui::Screen::refreshMain();
        ASSERT_NE(nullptr, image) << c.name;
        EXPECT_EQ(c.scale, image->scale());
        // Both files describe the same size in points: 320 x 280 pixels at scale 2 and 160 x 140
        // at scale 1.
        EXPECT_EQ((Size{160, 140}), image->size());
        EXPECT_EQ(c.pixel_width, image->bitmap().width);
        EXPECT_EQ(c.pixel_height, image->bitmap().height);
        EXPECT_NE(image, qn_imageNamed(c.name)) << "read from the file every time";
    }
    EXPECT_EQ(nullptr, qn_imageNamed("no_such_image"));

    // The loading animations: twelve frames at twice their frame, each at its speed.
    const struct {
        // The makers are held as functions, so each view is created inside the loop, after the
        // fixture has set up the configuration.
        std::function<std::shared_ptr<ui::ImageView>()> make;
        int side;
        double speed;
    } gifs[] = {
        {&QNCommonKits::createGrayLoadingAniImageView, 54, 2.0},
        {&QNCommonKits::createWhiteLoadingAniImageView, 84, 2.0},
        {&QNCommonKits::createLogoLoadingAniImageView, 72, 0.5},
    };
    for (const auto& c : gifs) {
        auto view = c.make();
        ASSERT_NE(nullptr, view->image()) << c.side;
        EXPECT_EQ(12u, view->image()->frame_count());
        EXPECT_EQ(c.side, view->image()->bitmap().width);
        EXPECT_EQ(c.speed, view->speed());
        EXPECT_TRUE(view->isAnimating());
        view->stopAnimating();
        EXPECT_FALSE(view->isAnimating());
        // Stopping must not throw the frames away: the same view has to be able to start again.
        view->startAnimating();
        EXPECT_TRUE(view->isAnimating());
    }
    QNFramework::getConfig()->imgLoadingAnimateGray = "no_such_animation";
    // A name without a picture still yields a view, only one without an image, so callers need not
    // check the view for null.
    EXPECT_EQ(nullptr, QNCommonKits::createGrayLoadingAniImageView()->image());
}

TEST_F(Kits, StretchStripOfTheMessagePanel) {
    auto panel = qn_imageNamed("msg_wnd_white_bg");
    ASSERT_NE(nullptr, panel);
    // The insets come from the configuration, as the alert would use them, so this test also
    // guards the pairing of those values with the artwork.
    EdgeInsets insets = qn_uiValue(QNFramework::getConfig()->QNVC().sAlertInsets);
    // The first size is the panel's own, the others are wider, taller, and wider but shorter. At
    // 110 high, only 7 points remain between the 73 at the top and the 30 at the bottom.
    const Size sizes[] = {{160, 140}, {280, 160}, {120, 220}, {280, 110}};
    float x = 10;
    // The strip holds all four panels with gaps of 10: they end at 880, and the tallest reaches
    // down to 230.
    ui::ImageContext strip(Size{900, 240}, false, 2);
    strip.context().set_fill_color(ui::Color::rgba255(236, 240, 244));
    strip.context().fill_rect(Rect(0, 0, 900, 240));
    for (Size s : sizes) {
        auto stretched = qn_stretchToImageWithCapInsets(panel.get(), insets, s);
        ASSERT_NE(nullptr, stretched);
        // Corners and the band come out pixel for pixel; the middle only stretches.
        for (Point p : {Point{3, 3}, Point{40, 20}, Point{6, 70}})
            EXPECT_EQ(at(*panel, p), at(*stretched, p)) << ui::to_string(s) << " " << ui::to_string(p);
        // (157, 137) lies 3 points from the far corner of the 160 x 140 panel. A kept corner shows
        // the same pixel 3 points from the far corner of any target size.
        EXPECT_EQ(at(*panel, Point{157, 137}), at(*stretched, Point{s.width - 3, s.height - 3})) << ui::to_string(s);
        // The middle, between the 73-point top and the 30-point bottom.
        EXPECT_EQ(at(*panel, Point{80, 90}), at(*stretched, Point{s.width / 2, (73 + s.height - 30) / 2})) << ui::to_string(s);
        strip.context().draw_image(*stretched, Rect(Point{x, 10}, s));
        // The next panel starts 10 points after this one, so the panels do not overlap whatever
        // their widths.
        x += s.width + 10;
    }
    EXPECT_FALSE(ui::writeSnapshot(strip.image()->bitmap(), "qnui_stretch_strip").empty());
}

}  // namespace
}  // namespace qnui_test
