// The channel grid's layouts: "ChannelContentController", the refresh grid
// filling the view; the two cells, "ChannelVideoGridViewCell0" (a portrait
// poster with its badges, name and score) and "ChannelVideoGridViewCell1" (a
// landscape poster and name); the pull-down header and pull-up footer; and
// the no-network view.
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/foundation/resources.h"
#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "iVistelUI/Channel/ChannelContentController.h"

namespace {

using namespace channel_grid;

// Both cells add up the same way: the poster, a gap of 2, then a name 20 high. Portrait gives 128
// + 2 + 20 = 150 and landscape 72 + 2 + 20 = 94. If a poster height changes, the cell height must
// change with it, or the name runs past the cell's bottom edge.
constexpr float kPortraitWidth = 96, kPortraitPoster = 128, kPortraitHeight = 150;
constexpr float kLandscapeWidth = 96, kLandscapePoster = 72, kLandscapeHeight = 94;
const ui::Color kAccent = ui::Color::rgba255(245, 140, 30);

// The bundle's animation of that name; null when there is none.
std::shared_ptr<ui::Image> BundleGif(const char* name) {
    // An empty path means the bundle has no such file. The null returned then goes straight to
    // setImage in the header and footer builders.
    std::string path = fnd::ResourceBundle::main().path_for(name, "gif");
    return path.empty() ? nullptr : ui::Image::imageWithContentsOfFile(path);
}

// The tag is what later code uses to find the label inside its cell or bar. Each label goes on top
// of what the parent already holds, so the order of calls in a builder is also the drawing order.
// The clear background lets a poster or shade show through behind the text.
std::shared_ptr<ui::Label> AddLabel(ui::View& parent, int tag, ui::Rect frame, float size, ui::Color colour) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setTag(tag);
    label->setFont(ui::Font::system(size));
    label->setTextColor(colour);
    label->setBackgroundColor(ui::Color::clear());
    parent.addSubview(label);
    return label;
}

// A badge is a label with a filled background, handed back as a plain view. It starts hidden, so
// it appears only once code finds it by its tag and shows it.
std::shared_ptr<ui::View> AddBadge(ui::View& parent, int tag, ui::Rect frame, const char* text, ui::Color colour) {
    auto badge = AddLabel(parent, tag, frame, 10, ui::Color::white());
    badge->setText(fnd::UString(text));
    badge->setTextAlignment(ui::TextAlignment::center);
    badge->setBackgroundColor(colour);
    badge->setHidden(true);
    return badge;
}

// Add the poster before the cell's other views: it fills the top of the cell, and a badge or shade
// added earlier would lie beneath it.
std::shared_ptr<ui::ImageView> AddPoster(ui::View& cell, float width, float height) {
    auto poster = std::make_shared<ui::ImageView>(ui::Rect(0, 0, width, height));
    poster->setTag(kCellPoster);
    cell.addSubview(poster);
    return poster;
}

void RegisterCells() {
    ui::registerLayout(kCellLayout0, [](ui::LayoutLoader& loader) {
        auto cell = std::make_shared<ui::View>(ui::Rect(0, 0, kPortraitWidth, kPortraitHeight));
        AddPoster(*cell, kPortraitWidth, kPortraitPoster);
        // The shade is the bottom strip of the poster, from 128 - 18 = 110 down to 128. It goes in
        // before the score, which shares that strip, so that the figures draw over it.
        auto shade = std::make_shared<ui::View>(ui::Rect(0, kPortraitPoster - 18, kPortraitWidth, 18));
        shade->setTag(kCellShade);
        // Dark enough for the orange score over the lightest poster, the default one.
        shade->setBackgroundColor(ui::Color::white(0, 0.6f));
        shade->setHidden(true);
        cell->addSubview(shade);
        // The label runs from 96 - 34 = 62 to 94, which keeps the right-aligned score 2 points off
        // the poster's edge.
        auto score = AddLabel(*cell, kCellScore, ui::Rect(kPortraitWidth - 34, kPortraitPoster - 18, 32, 18), 12, kAccent);
        score->setTextAlignment(ui::TextAlignment::right);
        // The version badge is two views, so the text can start 2 points inside the coloured
        // block: the label spans 2 to 40 and the block 0 to 40. Both start hidden, and both must
        // be shown for the badge to appear.
        auto back = std::make_shared<ui::View>(ui::Rect(0, 4, 40, 14));
        back->setTag(kCellVersionBack);
        back->setBackgroundColor(kAccent);
        back->setHidden(true);
        cell->addSubview(back);
        AddLabel(*cell, kCellVersionLabel, ui::Rect(2, 4, 38, 14), 10, ui::Color::white())->setHidden(true);
        AddBadge(*cell, kCellTrailer, ui::Rect(kPortraitWidth - 40, 4, 40, 14), "预告片", ui::Color::rgba255(60, 140, 220));
        // This has the same frame as the trailer badge, x from 56 to 96. If both are shown, this
        // one covers the other because it is added later.
        AddBadge(*cell, kCellSuperHD, ui::Rect(kPortraitWidth - 40, 4, 40, 14), "1080P", ui::Color::rgba255(200, 60, 60));
        // The "seen" badge ends at 128 - 32 + 14 = 110, exactly where the shade begins, so the two
        // never overlap.
        AddBadge(*cell, kCellSeen, ui::Rect(0, kPortraitPoster - 32, 28, 14), "看过", ui::Color::white(0, 0.6f));
        AddLabel(*cell, kCellName, ui::Rect(0, kPortraitPoster + 2, kPortraitWidth, 20), 13, ui::Color::white());
        loader.addTopLevel(cell);
    });
    ui::registerLayout(kCellLayout1, [](ui::LayoutLoader& loader) {
        auto cell = std::make_shared<ui::View>(ui::Rect(0, 0, kLandscapeWidth, kLandscapeHeight));
        AddPoster(*cell, kLandscapeWidth, kLandscapePoster);
        AddBadge(*cell, kCellTrailer, ui::Rect(kLandscapeWidth - 40, 4, 40, 14), "预告片", ui::Color::rgba255(60, 140, 220));
        AddBadge(*cell, kCellScore, ui::Rect(0, kLandscapePoster - 14, 28, 14), "看过", ui::Color::white(0, 0.6f));
        AddLabel(*cell, kCellName, ui::Rect(0, kLandscapePoster + 2, kLandscapeWidth, 20), 13, ui::Color::white());
        loader.addTopLevel(cell);
    });
}

void RegisterEnds() {
    ui::registerLayout(kHeaderLayout, [](ui::LayoutLoader& loader) {
        // The width is read inside the builder, so it is the screen's width when the header is
        // built and not when the layout is registered.
        const float w = ui::Screen::main().bounds().size.width;
        auto header = std::make_shared<ui::View>(ui::Rect(0, 0, w, 50));
        // The logo is centred in the 50-point header, 7 + 36 + 7, and so is the arrow below, 10 +
        // 30 + 10. The logo starts hidden while the arrow starts visible.
        auto logo = std::make_shared<ui::ImageView>(ui::Rect(103, 7, 36, 36));
        logo->setImage(BundleGif("loading_ani_logo"));
        logo->setTag(kHeaderLogo);
        logo->setHidden(true);
        header->addSubview(logo);
        auto arrow = std::make_shared<ui::ImageView>(ui::Rect(60, 10, 16, 30));
        arrow->setImage(qn_imageNamed("refresh_arrow_down"));
        arrow->setTag(kHeaderArrow);
        header->addSubview(arrow);
        // The label ends at 90 + (w - 100) = w - 10, a margin of 10 at any screen width. The two
        // text lines stack without overlap, from 6 to 26 and from 26 to 44.
        AddLabel(*header, kHeaderStatus, ui::Rect(90, 6, w - 100, 20), 13, ui::Color::white(0.8f));
        AddLabel(*header, kHeaderLastRefresh, ui::Rect(90, 26, w - 100, 18), 11, ui::Color::gray())->setHidden(true);
        loader.addTopLevel(header);
    });
    ui::registerLayout(kFooterLayout, [](ui::LayoutLoader& loader) {
        const float w = ui::Screen::main().bounds().size.width;
        auto footer = std::make_shared<ui::View>(ui::Rect(0, 0, w, 30));
        auto label = AddLabel(*footer, kFooterStatus, ui::Rect(0, 4, w, 22), 13, ui::Color::white(0.8f));
        label->setTextAlignment(ui::TextAlignment::center);
        // The animation lies on the same 4 to 26 band as the text and starts hidden, so a fresh
        // footer shows only its label.
        auto animation = std::make_shared<ui::ImageView>(ui::Rect(95, 4, 22, 22));
        animation->setImage(BundleGif("loading_ani_gray"));
        animation->setTag(kFooterAnimation);
        animation->setHidden(true);
        footer->addSubview(animation);
        loader.addTopLevel(footer);
    });
    ui::registerLayout(kNoNetworkLayout, [](ui::LayoutLoader& loader) {
        ui::Size screen = ui::Screen::main().bounds().size;
        // This is only a starting size, 387 high on a 480-point screen. The flexible mask lets the
        // view follow its parent when that is resized.
        auto view = std::make_shared<ui::View>(ui::Rect(0, 0, screen.width, screen.height - 93));
        view->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        auto label = AddLabel(*view, 100, ui::Rect(0, 120, screen.width, 24), 15, ui::Color::gray());
        // The text says that the network is not connected, and asks the user to check it and try
        // again.
        label->setText(fnd::UString("网络未连接,请检查网络后重试!"));
        label->setTextAlignment(ui::TextAlignment::center);
        loader.addTopLevel(view);
    });
}

// The filter panel: a control over the whole grid view (a tap beside the bars
// closes it), and one bar of options, its background image behind it.
void RegisterFilterPanel() {
    ui::registerLayout(kFilterBackgroundLayout, [](ui::LayoutLoader& loader) {
        ui::Size screen = ui::Screen::main().bounds().size;
        // The root is a control and not a plain view because a tap on it has to be reported as a
        // control event.
        auto panel = std::make_shared<ui::Control>(ui::Rect(0, 0, screen.width, screen.height - 93));
        panel->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        panel->setBackgroundColor(ui::Color::white(0, 0.35f));
        loader.addTopLevel(panel);
    });
    ui::registerLayout(kFilterBarLayout, [](ui::LayoutLoader& loader) {
        auto bar = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 44));
        // The background goes in first, at the bar's full size, so that the segments and the line
        // draw over it.
        auto back = std::make_shared<ui::ImageView>(bar->bounds());
        back->setTag(kFilterBarBackground);
        bar->addSubview(back);
        // The segments are centred in the bar: 6 + 308 + 6 = 320 across and 7 + 30 + 7 = 44 down.
        // A new bar size needs new numbers here, since no resizing mask is set.
        auto segments = std::make_shared<QNSegmentedControl>(ui::Rect(6, 7, 308, 30));
        segments->setTag(kFilterBarSegments);
        bar->addSubview(segments);
        auto line = std::make_shared<ui::View>(ui::Rect(0, 43, 320, 1));
        line->setBackgroundColor(ui::Color::white(1, 0.08f));
        bar->addSubview(line);
        loader.addTopLevel(bar);
    });
}

}  // namespace

// Makes the grid's layouts known by name. It must run before one of them is loaded, since a layout
// is looked up by the name given here.
void registerChannelGridLayouts() {
    ui::registerLayout(kLayout, [](ui::LayoutLoader& loader) {
        ui::Size screen = ui::Screen::main().bounds().size;
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, screen.width, screen.height - 93));
        root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->setBackgroundColor(ui::Color::rgba255(30, 30, 30));
        // The sort-order bar and the filter button sit above the grid.
        auto grid = QNRefreshGridView::make(
            ui::Rect(0, kControlsHeight, root->bounds().size.width, root->bounds().size.height - kControlsHeight));
        // The grid starts kControlsHeight down and is shorter by the same amount, so its bottom
        // edge meets the root's. The mask stretches only width and height, which keeps the strip
        // above it at a fixed height.
        grid->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        grid->setBackgroundColor(ui::Color::clear());
        root->addSubview(grid);
        loader.connect("view", root);
        loader.connect("channelContentGridView", grid);
        loader.addTopLevel(root);
    });
    RegisterCells();
    RegisterEnds();
    RegisterFilterPanel();
}
