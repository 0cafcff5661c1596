// The episode adding page's layouts. "LocalAddEpisodeHeaderView": the bar
// the series level shows over its list, with the add button.
// "LocalEpisodeViewController": the panel over the library screen: a top
// bar with the back button and the series' name, the definition bar, the
// paging bar, the episode grid (the detail page's episode cells), the space
// bar with its text, the select-all and start buttons, and the loading
// view behind them.
#include "QN/QNUI/QNGridView.h"
#include "QN/QNUI/QNSegmentedControl.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/controls.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "iVistelUI/Detail/MovieDetailViewController.h"
#include "iVistelUI/Local/LocalEpisodeViewController.h"

namespace {

using ui::Rect;

// Both bars and the page are flat colours, so these two constants carry the panel's look; the
// header bar built below uses kBar as well and so matches the panel's bars.
const ui::Color kPage = ui::Color::rgba255(27, 30, 35);
const ui::Color kBar = ui::Color::rgba255(38, 42, 49);
constexpr float kTop = 20, kTopBar = 44;
// Each top is the sum of the heights above it, so a change to one bar moves all that follows: the
// definition bar starts at 20 + 44 + 8 = 72, the paging bar at 72 + 32 + 6 = 110, and the grid in
// BuildPanel at 110 + 30 + 6 = 146.
constexpr float kDefinitionTop = kTop + kTopBar + 8, kDefinitionHeight = 32;
constexpr float kPagingTop = kDefinitionTop + kDefinitionHeight + 6, kPagingHeight = 30;
constexpr float kBottomBar = 86;

// The action is a selector name looked up on the layout's owner, so it must match a name the
// owner's class defines, colon included. The caller adds the button to a view and may override the
// font, as the back button does.
std::shared_ptr<ui::Button> TextButton(const Rect& frame, const char* title, ui::LayoutLoader& loader, const char* action) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setTitle(fnd::UString(title), ui::ControlStateNormal);
    button->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
    button->titleLabel().setFont(ui::Font::system(15));
    button->addTarget(loader.owner(), action, ui::ControlEventTouchUpInside);
    return button;
}

// No "view" outlet is connected here: the bar reaches its owner through "tableHeaderView" alone,
// which lets the same owner keep its own page view from the other layout.
void BuildHeader(ui::LayoutLoader& loader) {
    const float width = ui::Screen::main().bounds().size.width;
    auto header = std::make_shared<ui::View>(Rect(0, 0, width, 44));
    header->setBackgroundColor(kBar);
    loader.connect("tableHeaderView", header);
    // Ten points stay free at either side: on a 320-point screen the button is 300 wide.
    auto add = TextButton(Rect(10, 6, width - 20, 32), "添加剧集", loader, "AddEpisodeButtonClick:");
    add->setBackgroundColor(ui::Color::rgba255(44, 161, 241));
    header->addSubview(add);
    loader.connect("addButton", add);
    loader.addTopLevel(header);
}

// Frames are worked out once from the screen's size at loading time. Siblings added later lie over
// earlier ones, so the order of the calls is also the stacking order.
void BuildPanel(ui::LayoutLoader& loader) {
    const ui::Size screen = ui::Screen::main().bounds().size;
    auto root = std::make_shared<ui::View>(Rect(0, 0, screen.width, screen.height));
    root->setBackgroundColor(kPage);
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    loader.connect("view", root);
    // Adds a view and connects it under its outlet name in one step; a null parent means the root
    // view. The name has to be the owner's outlet name exactly.
    auto outlet = [&](const char* name, const std::shared_ptr<ui::View>& v, ui::View* parent) {
        (parent ? parent : root.get())->addSubview(v);
        loader.connect(name, v);
    };
    // Added before everything else so that it stays behind the bars and the grid, and closed to
    // touches so that it never takes one itself.
    auto loading = std::make_shared<ui::View>(root->bounds());
    loading->setUserInteractionEnabled(false);
    outlet("loadingView", loading, nullptr);

    auto topBar = std::make_shared<ui::View>(Rect(0, kTop, screen.width, kTopBar));
    topBar->setBackgroundColor(kBar);
    root->addSubview(topBar);
    auto back = TextButton(Rect(6, 7, 50, 30), "返回", loader, "onBackButtonClick:");
    back->setBackgroundImage(qn_imageNamed("navi_back_normal"), ui::ControlStateNormal);
    back->titleLabel().setFont(ui::Font::system(13));
    outlet("downloadViewBackButton", back, topBar.get());
    // The same 64 points are left free on both sides, which centres the name on the screen and
    // keeps it clear of the back button, whose right edge is at 56.
    auto title = std::make_shared<ui::Label>(Rect(64, 7, screen.width - 128, 30));
    title->setFont(ui::Font::bold_system(17));
    title->setTextColor(ui::Color::white());
    title->setTextAlignment(ui::TextAlignment::center);
    title->setBackgroundColor(ui::Color::clear());
    outlet("downloadTitleLabel", title, topBar.get());

    auto definitions = loader.make<QNSegmentedControl>();
    // 12 + 296 + 12 fills a 320-point width; on a wider screen both segment bars keep their size
    // and stay at the left.
    definitions->setFrame(Rect(12, kDefinitionTop, 296, kDefinitionHeight));
    outlet("definitionSegment", definitions, nullptr);
    auto paging = loader.make<QNSegmentedControl>();
    paging->setFrame(Rect(12, kPagingTop, 296, kPagingHeight));
    outlet("downloadEpisodeSegment", paging, nullptr);
    const float gridTop = kPagingTop + kPagingHeight + 6;
    auto grid = loader.make<QNGridView2>();
    // The grid takes what is left between the paging bar and the bottom bar: on a 480-point high
    // screen 480 - 86 - 146 = 248 points.
    grid->setFrame(Rect(0, gridTop, screen.width, screen.height - kBottomBar - gridTop));
    grid->setBackgroundColor(ui::Color::clear());
    outlet("downloadGridView", grid, nullptr);

    const float barTop = screen.height - kBottomBar;
    auto bottomBar = std::make_shared<ui::View>(Rect(0, barTop, screen.width, kBottomBar));
    bottomBar->setBackgroundColor(kBar);
    root->addSubview(bottomBar);
    auto track = std::make_shared<ui::View>(Rect(0, 0, screen.width, 20));
    track->setBackgroundColor(ui::Color::rgba255(60, 64, 72));
    bottomBar->addSubview(track);
    // Both fills start with no width, so the bare track shows until their frames are set. They lie
    // over the track and under the label, which is added last to keep its text readable.
    auto used = std::make_shared<ui::ImageView>(Rect(0, 0, 0, 20));
    used->setBackgroundColor(ui::Color::rgba255(110, 116, 126));
    outlet("usedImageView", used, bottomBar.get());
    auto need = std::make_shared<ui::ImageView>(Rect(0, 0, 0, 20));
    need->setBackgroundColor(ui::Color::rgba255(44, 161, 241));
    outlet("needImageView", need, bottomBar.get());
    auto space = std::make_shared<ui::Label>(Rect(100, 0, screen.width - 100, 20));
    space->setFont(ui::Font::system(12));
    space->setTextColor(ui::Color::white());
    space->setBackgroundColor(ui::Color::clear());
    outlet("spaceLabel", space, bottomBar.get());
    auto all = TextButton(Rect(12, 30, 140, 44), "全选", loader, "onSelectAllButtonClick:");
    all->setBackgroundColor(ui::Color::rgba255(60, 64, 72));
    outlet("selectAllButton", all, bottomBar.get());
    // Mirrors the select-all button: 140 wide with 12 points to the right edge, so on a 320-point
    // screen it starts at 168, 16 points after the other one ends.
    auto start = TextButton(Rect(screen.width - 152, 30, 140, 44), "开始下载", loader, "onStartDownloadButtonClick:");
    outlet("startDownloadButton", start, bottomBar.get());
    loader.addTopLevel(root);
}

}  // namespace

void registerLocalEpisodePage() {
    registerMovieDetailPage();  // the episode cells
    // The names given here are the keys by which the layouts are loaded; the second is the same
    // text as the page class's own name.
    ui::registerLayout("LocalAddEpisodeHeaderView", BuildHeader);
    ui::registerLayout("LocalEpisodeViewController", BuildPanel);
    ui::registerClassByName(LocalEpisodeViewController::class_info());
}
