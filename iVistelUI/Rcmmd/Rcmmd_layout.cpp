// The home page's layouts: "iPhoneRcmmdViewController" (the title bar with
// the search and history buttons, the table's container and the
// no-network picture, on a QNCommonView root); "RecommendPosterHeader" (the
// rolling posters' pager, the poster's name and the dots, on a QNCommonView);
// "RecommendHolderView" (one poster page); "RecommendMovieChannelCell" (a
// block's row: title, more button, sideways list); "MovieGridCell" and
// "MovieGridCell2" (a portrait and a landscape poster cell); and
// "RcmmdGuideViewController" (the guide picture over the whole page).
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/control.h"
#include "host/ui/gesture.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "host/ui/table_view.h"
#include "iVistelUI/Common/QNZVPageIndicator.h"
#include "iVistelUI/Common/QNZVPageView.h"
#include "iVistelUI/Rcmmd/RcmmdViews.h"
#include "iVistelUI/Rcmmd/RecommendMovieCellViewController.h"
#include "iVistelUI/Rcmmd/RecommendTableController.h"
#include "iVistelUI/Rcmmd/iPhoneRcmmdViewController.h"

namespace {

constexpr float kBarHeight = 44;
constexpr float kPosterHeight = 150, kTitleBandHeight = 24;
constexpr float kRowTitleHeight = 34;
constexpr float kCellPosterX = 4, kCellPosterWidth = 96;
// With the poster width of 96 these give 3:4 for portrait (96 x 128) and 4:3 for landscape (96 x
// 72).
constexpr float kPortraitPosterHeight = 128, kLandscapePosterHeight = 72;
const ui::Color kBackground = ui::Color::rgba255(30, 30, 30);
const ui::Color kAccent = ui::Color::rgba255(245, 140, 30);

// The frame is in the parent's coordinates. The parent takes the label in; the returned pointer is
// for further settings and for outlets.
std::shared_ptr<ui::Label> AddLabel(ui::View& parent, ui::Rect frame, float size, ui::Color colour) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::system(size));
    label->setTextColor(colour);
    label->setBackgroundColor(ui::Color::clear());
    parent.addSubview(label);
    return label;
}

// A null image name leaves the view empty, as the poster views need, whose picture is set later
// from the movie's data.
std::shared_ptr<ui::ImageView> AddImage(ui::View& parent, ui::Rect frame, const char* image) {
    auto view = std::make_shared<ui::ImageView>(frame);
    if (image) view->setImage(qn_imageNamed(image));
    parent.addSubview(view);
    return view;
}

// The action is looked up by name, so it has to match, colon included, one that the owner's class
// defines.
std::shared_ptr<ui::Button> AddIconButton(ui::View& parent, ui::Rect frame, const char* image, const fnd::Ref& owner,
                                          const char* action) {
    auto button = std::make_shared<ui::Button>(frame, ui::ButtonType::custom);
    button->setImage(qn_imageNamed(image), ui::ControlStateNormal);
    button->addTarget(owner, action, ui::ControlEventTouchUpInside);
    parent.addSubview(button);
    return button;
}

void RegisterPage() {
    ui::registerLayout(iPhoneRcmmdViewController::kLayoutName, [](ui::LayoutLoader& loader) {
        const fnd::Ref& owner = loader.owner();
        // Measured inside the builder, so the size is the one at loading time, not at
        // registration. Only the size is used; the root starts at 0, 0. An application frame of
        // 320 x 460 gives a container of 320 x 416 under the bar.
        const ui::Rect app = ui::Screen::main().applicationFrame();
        const float w = app.size.width, h = app.size.height;
        // A QNCommonView rather than a plain view, so that the page's coming into and leaving a
        // window is announced.
        auto root = std::make_shared<QNCommonView>(ui::Rect(0, 0, w, h));
        root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->setBackgroundColor(kBackground);
        // The page sits in the tab container, which already ends above the tab bar.
        auto container = std::make_shared<ui::View>(ui::Rect(0, kBarHeight, w, h - kBarHeight));
        container->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(container);
        // A control, so that a tap on the bar beside its buttons sends tapTitleBar: to the owner.
        // The title label takes no touches of its own, and a tap on it counts for the bar.
        auto bar = std::make_shared<ui::Control>(ui::Rect(0, 0, w, kBarHeight));
        bar->setBackgroundColor(ui::Color::rgba255(20, 20, 20));
        bar->setAutoresizingMask(ui::FlexibleWidth);
        bar->addTarget(owner, "tapTitleBar:", ui::ControlEventTouchUpInside);
        root->addSubview(bar);
        auto title = AddLabel(*bar, ui::Rect(12, 0, 120, kBarHeight), 20, kAccent);
        title->setFont(ui::Font::bold_system(20));
        title->setText(fnd::UString("首页"));
        // The two 44-point buttons stand side by side at the right end, at 232 and 276 on a width
        // of 320. The flexible left margin keeps them there when the bar grows wider.
        AddIconButton(*bar, ui::Rect(w - 88, 0, 44, kBarHeight), "rcmmd_history_icon", owner, "historyClicked:")
            ->setAutoresizingMask(ui::FlexibleLeftMargin);
        AddIconButton(*bar, ui::Rect(w - 44, 0, 44, kBarHeight), "search_icon", owner, "searchClicked:")
            ->setAutoresizingMask(ui::FlexibleLeftMargin);
        // Added last, so it lies over the container when shown. It starts hidden, and the owner
        // reaches it through the networkImageView outlet.
        auto noNetwork = AddImage(*root, ui::Rect((w - 160) / 2, h / 2 - 110, 160, 120), "rcmmd_no_network");
        noNetwork->setHidden(true);
        loader.connect("view", root);
        loader.connect("containerView", container);
        loader.connect("networkImageView", noNetwork);
        loader.addTopLevel(root);
    });
}

void RegisterPosters() {
    ui::registerLayout(rcmmd::kPosterHeaderLayout, [](ui::LayoutLoader& loader) {
        const float w = ui::Screen::main().bounds().size.width;
        // Six points taller than the pager, which leaves a clear gap between the posters and what
        // follows the header.
        auto header = std::make_shared<QNCommonView>(ui::Rect(0, 0, w, kPosterHeight + 6));
        header->setBackgroundColor(ui::Color::clear());
        auto pager = QNZVPageView::initWithFrame(ui::Rect(0, 0, w, kPosterHeight));
        header->addSubview(pager);
        // Covers the lowest 24 points of the poster, from 126 to 150. It is a sibling of the
        // pager, not a part of a page, so it stays in place while the pages move.
        auto band = std::make_shared<ui::View>(ui::Rect(0, kPosterHeight - kTitleBandHeight, w, kTitleBandHeight));
        band->setBackgroundColor(ui::Color::white(0, 0.5f));
        // The band lies over the pager; without this it would catch the touches that start on it
        // and the posters could not be swiped or tapped there.
        band->setUserInteractionEnabled(false);
        header->addSubview(band);
        // On a width of 320 the title runs from 8 to 238 and the dots from 240 to 310, so a long
        // name is cut before it reaches them.
        auto title = AddLabel(*band, ui::Rect(8, 2, w - 90, kTitleBandHeight - 4), 13, ui::Color::white());
        auto dots = std::make_shared<QNZVPageIndicator>(ui::Rect(w - 80, 8, 70, 8));
        dots->setNormalColor(ui::Color::gray());
        dots->setSelectedColor(kAccent);
        band->addSubview(dots);
        loader.connect("posterRollContainer", pager);
        loader.connect("pageIndicator", dots);
        loader.connect("posterPageTitle", title);
        loader.connect("posterHeaderView", header);
        loader.addTopLevel(header);
    });
    ui::registerLayout(rcmmd::kHolderLayout, [](ui::LayoutLoader& loader) {
        const float w = ui::Screen::main().bounds().size.width;
        auto page = std::make_shared<RecommendHolderView>(ui::Rect(0, 0, w, kPosterHeight));
        page->setClipsToBounds(true);
        // Order matters: the placeholder goes in first and the poster over it. The parts are set
        // on the page's own fields instead of through loader.connect, because they belong to the
        // page and not to the layout's owner.
        page->backgroundImageView = AddImage(*page, page->bounds(), rcmmd::kDefaultBigPoster);
        page->imageView = AddImage(*page, page->bounds(), nullptr);
        // Transparent at the start, so the placeholder shows through until the poster is faded in.
        page->imageView->setAlpha(0);
        page->holderLabel = AddLabel(*page, ui::Rect(0, kPosterHeight / 2 - 10, w, 20), 13, ui::Color::white(0.6f));
        page->holderLabel->setTextAlignment(ui::TextAlignment::center);
        loader.addTopLevel(page);
    });
}

void RegisterRows() {
    ui::registerLayout(rcmmd::kRowLayout, [](ui::LayoutLoader& loader) {
        const fnd::Ref& owner = loader.owner();
        const float w = ui::Screen::main().bounds().size.width;
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "");
        // Built at the portrait height whatever the row will hold; the list's flexible height
        // takes up the difference later.
        cell->setFrame(ui::Rect(0, 0, w, rcmmd::kPortraitRowHeight));
        cell->setBackgroundColor(ui::Color::clear());
        ui::View& content = cell->contentView();
        // The content view takes the row's size before its parts go in, so
        // the poster list keeps its height when the row is laid out.
        content.setFrame(cell->bounds());
        content.setBackgroundColor(ui::Color::clear());
        auto marker = std::make_shared<ui::View>(ui::Rect(8, 10, 3, 16));
        marker->setBackgroundColor(kAccent);
        content.addSubview(marker);
        // On a width of 320 the name ends at 240 and the more button starts at 256, so the two tap
        // areas do not overlap.
        auto name = AddLabel(content, ui::Rect(16, 7, w - 96, 22), 15, ui::Color::white());
        auto more = std::make_shared<ui::Button>(ui::Rect(w - 64, 4, 56, 26), ui::ButtonType::custom);
        more->setTitle(fnd::UString("更多 >"), ui::ControlStateNormal);
        more->setTitleColor(ui::Color::gray(), ui::ControlStateNormal);
        more->setAutoresizingMask(ui::FlexibleLeftMargin);
        more->addTarget(owner, "buttonSwitchChannel:", ui::ControlEventTouchUpInside);
        content.addSubview(more);
        // Fills the row below the 34-point title line. Its top margin is fixed and its height
        // flexible: a row 40 points lower takes all 40 from the list and none from the title.
        auto list = std::make_shared<QNHorizTableView>(
            ui::Rect(0, kRowTitleHeight, w, rcmmd::kPortraitRowHeight - kRowTitleHeight));
        list->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        content.addSubview(list);
        // The owner's view is the table cell itself; RecommendMovieCellViewController::viewDidLoad
        // relies on that when it casts its view to switch off the selection style.
        loader.connect("view", cell);
        loader.connect("horizTableView", list);
        loader.connect("name", name);
        loader.connect("moreButton", more);
        loader.addTopLevel(cell);
    });
}

// A poster cell: the poster, its info band (duration or version) with the
// score, the corner and watched marks, and the name below.
std::shared_ptr<MovieGridCell> GridCell(float posterHeight, float height) {
    // Everything below hangs on posterHeight: at 128 the info band starts at 112 and the name at
    // 131, at 72 they start at 56 and 75. The outlets are fields of the cell, which is why the
    // cell layouts can be loaded with a null owner.
    auto cell = std::make_shared<MovieGridCell>(ui::Rect(0, 0, rcmmd::kGridCellWidth, height));
    cell->posterImageView = AddImage(*cell, ui::Rect(kCellPosterX, 0, kCellPosterWidth, posterHeight), nullptr);
    cell->infoBackgroundView = std::make_shared<ui::View>(ui::Rect(kCellPosterX, posterHeight - 16, kCellPosterWidth, 16));
    cell->infoBackgroundView->setBackgroundColor(ui::Color::white(0, 0.55f));
    cell->addSubview(cell->infoBackgroundView);
    // This label and the score are children of the cell, not of the band, so hiding the band
    // behind them leaves their text visible. They have to be added after the band to lie over it.
    cell->infoLabel = AddLabel(*cell, ui::Rect(kCellPosterX + 3, posterHeight - 16, 60, 16), 10, ui::Color::white(0.9f));
    // Right-aligned and ending at 66 + 31 = 97, three points inside the poster's right edge at
    // 100.
    cell->scoreLabel = AddLabel(*cell, ui::Rect(kCellPosterX + kCellPosterWidth - 34, posterHeight - 16, 31, 16), 11, kAccent);
    cell->scoreLabel->setTextAlignment(ui::TextAlignment::right);
    // This mark and the watched one start hidden; updateCell decides on both each time it fills
    // the cell.
    cell->cornerInfoView = AddImage(*cell, ui::Rect(kCellPosterX + kCellPosterWidth - 30, 0, 30, 14), "rcmmd_cell_1080p");
    cell->cornerInfoView->setHidden(true);
    cell->seenImageView = AddImage(*cell, ui::Rect(kCellPosterX, 0, 30, 14), "rcmmd_cell_watched");
    cell->seenImageView->setHidden(true);
    // Two lines are allowed, but the height of 16 has room for one. updateCell raises it to 32 for
    // a landscape movie whose name needs it; a portrait cell keeps the 16.
    cell->movieName = AddLabel(*cell, ui::Rect(kCellPosterX, posterHeight + 3, kCellPosterWidth, 16), 12, ui::Color::white());
    cell->movieName->setNumberOfLines(2);
    return cell;
}

void RegisterCells() {
    ui::registerLayout(rcmmd::kPortraitCellLayout, [](ui::LayoutLoader& loader) {
        // The 22 points are the gap of 3, one name line of 16 and 3 to spare: 150 in all.
        loader.addTopLevel(GridCell(kPortraitPosterHeight, kPortraitPosterHeight + 22));
    });
    ui::registerLayout(rcmmd::kLandscapeCellLayout, [](ui::LayoutLoader& loader) {
        // Here 38 points leave room for the gap of 3 and a name grown to 32, which makes 110 in
        // all.
        loader.addTopLevel(GridCell(kLandscapePosterHeight, kLandscapePosterHeight + 38));
    });
}

void RegisterGuide() {
    ui::registerLayout(rcmmd::kGuideLayout, [](ui::LayoutLoader& loader) {
        const fnd::Ref& owner = loader.owner();
        const ui::Rect app = ui::Screen::main().applicationFrame();
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, app.size.width, app.size.height));
        root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->setBackgroundColor(ui::Color::white(0, 0.7f));
        // The recognizer sits on the root, so a tap on the picture or the dark area counts as
        // well; the start button below sends the same action.
        root->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(owner, "tapBackgroundView:"));
        // Centred across: on a width of 320 the picture starts at 40 and the button at 90. Down
        // the page both are fixed, with 20 points between them.
        auto picture = AddImage(*root, ui::Rect((app.size.width - 240) / 2, 60, 240, 240), "rcmmd_guide");
        auto start = std::make_shared<ui::Button>(ui::Rect((app.size.width - 140) / 2, 320, 140, 36), ui::ButtonType::custom);
        start->setTitle(fnd::UString("开始体验"), ui::ControlStateNormal);
        start->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
        start->setBackgroundColor(kAccent);
        start->addTarget(owner, "tapBackgroundView:", ui::ControlEventTouchUpInside);
        root->addSubview(start);
        loader.connect("view", root);
        loader.connect("backgroundImageView", picture);
        loader.connect("startButton", start);
        loader.addTopLevel(root);
    });
}

}  // namespace

// Called from the constructors of the controllers that use these layouts, so the names are known
// before a view is loaded from them.
void registerRcmmdLayouts() {
    // The initializer of a local static runs once, however many controllers are made, so repeated
    // calls register nothing twice.
    static const bool registered = [] {
        RegisterPage();
        RegisterPosters();
        RegisterRows();
        RegisterCells();
        RegisterGuide();
        return true;
    }();
    (void)registered;
}
