// The layouts of the player's pickers.
// "VistelVideoTypeViewController_iPhone": a landscape area 568 x 320, the
// full-screen player's: a clear button over all of it (clickedBackground:)
// and, standing on the button row of the control bar right over the level
// button, four dark content views of 1 to 4 rows of 36 points, each with
// its table. "VistelVideoTypeViewController": the same on a pad's
// 1024 x 768 at the bar's right corner, rows of 44 points.
// "MovieTypeTableCellView_iPhone" / "MovieTypeTableCellView": a clear cell
// whose whole face is the row button (tag 100).
// "VistelSubtitleView": the whole area is the tap area, the list on a dark
// panel at its right; "SubtitleTableCellView" a clear row of 40 points.
#include "PlayerComponent/VistelSubtileViewController.h"
#include "PlayerComponent/VistelVideoTypeViewController.h"
#include "host/ui/control.h"
#include "host/ui/layout.h"
#include "host/ui/table_view.h"
#include "iVistelUI/Common/QNSegmentPickers.h"

namespace {

const ui::Color kPanel = ui::Color::rgba255(24, 27, 33, 0.92f);

struct LevelGeometry {
    ui::Size area;
    float right, bottom;  // the content views' right and bottom edges
    float width, row;
};
// The level button's middle on the phone's 568-point bar: the bar's 275-point
// button panel is centred, its level group (65 points) the second from its right.
constexpr float kPhonePanelWidth = 275, kPhoneGroupWidth = 65, kPhoneLevelsWidth = 110;
constexpr float kPhoneLevelButtonMiddle = (568 - kPhonePanelWidth) / 2 + kPhonePanelWidth - 1.5f * kPhoneGroupWidth;
const LevelGeometry kPhoneLevels{{568, 320}, kPhoneLevelButtonMiddle + kPhoneLevelsWidth / 2, 320 - 50,
                                 kPhoneLevelsWidth, 36};
const LevelGeometry kPadLevels{{1024, 768}, 1024 - 20, 768 - 70, 160, 44};

void BuildLevelPicker(ui::LayoutLoader& loader, const LevelGeometry& g) {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, g.area.width, g.area.height));
    root->setBackgroundColor(ui::Color::clear());
    auto background = std::make_shared<ui::Button>(root->bounds());
    background->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    if (loader.owner()) background->addTarget(loader.owner(), "clickedBackground:", ui::ControlEventTouchUpInside);
    root->addSubview(background);
    static const char* const contents[] = {"contentView1", "contentView2", "contentView3", "contentView4"};
    static const char* const tables[] = {"tableView1", "tableView2", "tableView3", "tableView4"};
    for (int n = 1; n <= VistelVideoTypeViewController::kLevels; ++n) {
        const float h = g.row * float(n);
        auto content = std::make_shared<ui::View>(ui::Rect(g.right - g.width, g.bottom - h, g.width, h));
        content->setBackgroundColor(kPanel);
        content->layer().setCornerRadius(4);
        auto table = std::make_shared<ui::TableView>(content->bounds());
        table->setRowHeight(g.row);
        content->addSubview(table);
        root->addSubview(content);
        loader.connect(contents[n - 1], content);
        loader.connect(tables[n - 1], table);
    }
    loader.connect("view", root);
}

void BuildLevelCell(ui::LayoutLoader& loader, const char* identifier, const LevelGeometry& g) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, identifier);
    cell->setFrame(ui::Rect(0, 0, g.width, g.row));
    cell->setBackgroundColor(ui::Color::clear());
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, g.width, g.row));
    button->setTag(kPickerRowButtonTag);
    button->titleLabel().setFont(ui::Font::system(15));
    cell->contentView().addSubview(button);
    loader.addTopLevel(cell);
}

void BuildSubtitleView(ui::LayoutLoader& loader) {
    qn_buildListPickerLayout(loader, ui::Rect(300, 0, 180, 320), kPanel, ui::Rect(305, 20, 170, 250))->setRowHeight(40);
}

void BuildSubtitleCell(ui::LayoutLoader& loader) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style,
                                                    VistelSubtileViewController::kCellLayout);
    cell->setFrame(ui::Rect(0, 0, 170, 40));
    cell->setBackgroundColor(ui::Color::clear());
    cell->contentView().setBackgroundColor(ui::Color::clear());
    loader.addTopLevel(cell);
}

}  // namespace

void registerPlayerPickerLayouts() {
    static const bool registered = [] {
        ui::registerLayout("VistelVideoTypeViewController_iPhone",
                           [](ui::LayoutLoader& l) { BuildLevelPicker(l, kPhoneLevels); });
        ui::registerLayout("VistelVideoTypeViewController", [](ui::LayoutLoader& l) { BuildLevelPicker(l, kPadLevels); });
        ui::registerLayout("MovieTypeTableCellView_iPhone",
                           [](ui::LayoutLoader& l) { BuildLevelCell(l, "MovieTypeTableCellView_iPhone", kPhoneLevels); });
        ui::registerLayout("MovieTypeTableCellView",
                           [](ui::LayoutLoader& l) { BuildLevelCell(l, "MovieTypeTableCellView", kPadLevels); });
        ui::registerLayout("VistelSubtitleView", BuildSubtitleView);
        ui::registerLayout(VistelSubtileViewController::kCellLayout, BuildSubtitleCell);
        return true;
    }();
    (void)registered;
}
