// The settings screen's layouts. "SettingViewController": the title bar
// ("设置", "返回" to backBtnClicked:) over the table (contentTableView). The
// rows, each the last top-level object of its layout: "SettingSwichCell"
// (title 201, the switch's container 202), "SettingGestureCell" (the same
// with the help text 203), "SettingShareCell" (a SettingShareCell: the
// service's name and the bind button) and "SettingOtherCell" (title 201,
// button 202).
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/control.h"
#include "host/ui/controls.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "host/ui/table_view.h"
#include "host/ui/text_view.h"
#include "iVistelUI/Common/LayoutParts.h"
#include "iVistelUI/Common/TitleBarPage.h"
#include "iVistelUI/UserCenter/SettingShareCell.h"
#include "iVistelUI/UserCenter/SettingViewController.h"

namespace {

using layout_parts::makeLabel;

using Page = SettingViewController;
using title_bar_page::kBarHeight;
// Every row is laid out at this fixed width, so the x positions below are in a 320 point row.
// BuildPage takes its own width from the screen instead.
constexpr float kCellWidth = 320;
const ui::Color kRowColour = ui::Color::white();
const ui::Color kLineColour = ui::Color::rgba255(230, 230, 230);

// A white row of that height with a hairline at its foot.
template <class Cell>
std::shared_ptr<Cell> MakeRow(const char* identifier, float height) {
    // The cell class is a template argument so that BuildShareCell gets a SettingShareCell back
    // and can fill its fields without a cast.
    auto cell = layout_parts::makeCell<Cell>(identifier, kCellWidth, height);
    cell->contentView().setBackgroundColor(kRowColour);
    // The hairline is the last point of the row: a row 43 high has it at y 42, one 120 high at y
    // 119. It is added before anything else, so views added later lie over it where they overlap.
    auto line = std::make_shared<ui::View>(ui::Rect(0, height - 1, kCellWidth, 1));
    line->setBackgroundColor(kLineColour);
    cell->contentView().addSubview(line);
    return cell;
}

// Builds a new label on each call, because a view can sit in only one superview. The tag lets a
// title be looked up in its cell without a field for it.
std::shared_ptr<ui::Label> RowTitle() {
    auto title = makeLabel(ui::Rect(26, 11, 160, 21), 18, ui::Color::black());
    title->setTag(Page::kTagTitle);
    return title;
}

// The table and the root are connected to the owner by name, so these strings have to change
// together with the names the owner uses. The size is read from the screen each time the layout is
// built, not when it is registered.
void BuildPage(ui::LayoutLoader& loader) {
    const fnd::Ref& owner = loader.owner();
    const ui::Rect app = ui::Screen::main().applicationFrame();
    const float w = app.size.width, h = app.size.height;
    auto root = title_bar_page::makeRoot(w, h);

    // The owner is handed on because the bar's back button sends its action there.
    const auto [bar, title] = title_bar_page::makeTitleBarWithBack(w, owner);
    title->setText(fnd::UString("设置"));
    root->addSubview(bar);

    auto table = title_bar_page::makeListUnderBar(w, h);
    root->addSubview(table);

    loader.connect("contentTableView", table);
    loader.connect("view", root);
    loader.addTopLevel(root);
}

// A switch row: the title, and on the right the container the screen puts its switch in.
std::shared_ptr<ui::TableViewCell> SwitchRow(const char* identifier, float height) {
    auto cell = MakeRow<ui::TableViewCell>(identifier, height);
    cell->contentView().addSubview(RowTitle());
    // The container's right edge stays at x 291 whatever the switch's width: a switch 51 wide
    // would start at 240. Its top is fixed at 8 and does not depend on the row's height, so in the
    // tall gesture row the switch stays beside the title.
    auto container = std::make_shared<ui::View>(ui::Rect(291 - ui::Switch::kSize.width, 8, ui::Switch::kSize.width,
                                                         ui::Switch::kSize.height));
    container->setTag(Page::kTagContainer);
    container->setBackgroundColor(ui::Color::clear());
    cell->contentView().addSubview(container);
    return cell;
}

void BuildSwitchCell(ui::LayoutLoader& loader) { loader.addTopLevel(SwitchRow(Page::kSwitchCellId, 43)); }

// Starts from the ordinary switch row, made 120 high, and puts the help text in the extra room
// under the title.
void BuildGestureCell(ui::LayoutLoader& loader) {
    std::shared_ptr<ui::TableViewCell> cell = SwitchRow(Page::kGestureCellId, 120);
    // The text runs from y 40 to 114, which leaves 5 points above the hairline at 119. A change of
    // the row's height has to keep that room.
    auto help = std::make_shared<ui::TextView>(ui::Rect(20, 40, 280, 74));
    help->setTag(Page::kTagHelpText);
    help->setFont(ui::Font::system(12));
    help->setTextColor(ui::Color::rgba255(130, 130, 130));
    help->setBackgroundColor(ui::Color::clear());
    // An editable text view would bring up the keyboard when the user taps the help.
    help->setEditable(false);
    cell->contentView().addSubview(help);
    loader.addTopLevel(cell);
}

void BuildShareCell(ui::LayoutLoader& loader) {
    auto cell = MakeRow<SettingShareCell>(Page::kShareCellId, 43);
    // The label is held twice, by the cell's field and by the content view. Both must be the same
    // object, or a name set through nameLabel would not show.
    cell->nameLabel = RowTitle();
    cell->contentView().addSubview(cell->nameLabel);
    // The button starts in the place and width for a service that is not bound. It gets neither a
    // caption nor an action here. With 7 points above it and a height of 29, it ends 7 points
    // above the foot of the 43 point row.
    cell->imageButton = std::make_shared<ui::Button>(
        ui::Rect(SettingShareCell::kUnboundX, 7, SettingShareCell::kUnboundWidth, 29), ui::ButtonType::custom);
    cell->imageButton->titleLabel().setFont(ui::Font::system(14));
    cell->imageButton->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
    cell->contentView().addSubview(cell->imageButton);
    loader.addTopLevel(cell);
}

void BuildOtherCell(ui::LayoutLoader& loader) {
    auto cell = MakeRow<ui::TableViewCell>(Page::kOtherCellId, 43);
    cell->contentView().addSubview(RowTitle());
    // The button fills the row's right end, x 260 to 320, over the full height, so the touch area
    // is the whole end of the row.
    auto button = std::make_shared<ui::Button>(ui::Rect(kCellWidth - 60, 0, 60, 43), ui::ButtonType::custom);
    button->setTag(Page::kTagButton);
    button->setImage(qn_imageNamed("setting_row_arrow"), ui::ControlStateNormal);
    cell->contentView().addSubview(button);
    loader.addTopLevel(cell);
}

}  // namespace

// Has to run before any of these layouts is loaded by name. The rows are registered under the same
// constants that MakeRow gives the cells as identifiers, so the layout name and the cell
// identifier cannot drift apart.
void registerSettingLayouts() {
    ui::registerLayout(Page::kLayoutName, BuildPage);
    ui::registerLayout(Page::kSwitchCellId, BuildSwitchCell);
    ui::registerLayout(Page::kGestureCellId, BuildGestureCell);
    ui::registerLayout(Page::kShareCellId, BuildShareCell);
    ui::registerLayout(Page::kOtherCellId, BuildOtherCell);
}
