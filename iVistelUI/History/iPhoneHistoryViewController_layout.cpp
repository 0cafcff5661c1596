// The play-history layouts. "iPhoneHistoryViewController": the page's own
// title bar (back, title, edit button) over the top control, the sign-in
// prompt under it, the table's container and the edit bar at the bottom.
// "HistoryRecordCell0": a 92-point record row, a cell reused as
// "history_cell": the swipe mask at the back, the poster right of the
// timeline column, the title, the device icon and the status, the check box
// (edit mode) and the delete button (swipe) at the right edge.
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "host/ui/table_view.h"
#include "iVistelUI/Common/RowEditing.h"
#include "iVistelUI/Common/LayoutParts.h"
#include "iVistelUI/Common/TitleBarPage.h"
#include "iVistelUI/History/iPhoneHistoryTableViewController.h"
#include "iVistelUI/History/iPhoneHistoryViewController.h"

namespace {

using layout_parts::makeLabel;
using layout_parts::makeTextButton;

using Table = iPhoneHistoryTableViewController;
using title_bar_page::kBarHeight;
constexpr float kPromptHeight = 50;

// Builds the page with itself as the target of its buttons. Later subviews lie over earlier ones,
// so the order of the addSubview calls decides what covers what: the title bar lies over the top
// control and the edit bar over the table's container.
void BuildPage(ui::LayoutLoader& loader) {
    const fnd::Ref& owner = loader.owner();
    const ui::Rect app = ui::Screen::main().applicationFrame();
    const float w = app.size.width, h = app.size.height;
    auto root = title_bar_page::makeRoot(w, h);

    auto top = std::make_shared<ui::Control>(ui::Rect(0, 0, w, kBarHeight));
    top->addTarget(owner, "topBgClicked:", ui::ControlEventTouchUpInside);
    root->addSubview(top);
    const auto [bar, title] = title_bar_page::makeTitleBar(w, 70, title_bar_page::BarWidth::fixed);
    root->addSubview(bar);
    bar->addSubview(makeTextButton(ui::Rect(5, 7, 55, 30), "返回", owner, "leftBtnPressed:"));
    auto edit = makeTextButton(ui::Rect(w - 60, 7, 55, 30), "编辑", owner, "rightBtnPressed:");
    bar->addSubview(edit);

    // Starts one point above the bar's lower edge, the same offset checkWhetherShowLoginView uses
    // when it places the prompt again.
    auto prompt = std::make_shared<ui::View>(ui::Rect(0, kBarHeight - 1, w, kPromptHeight));
    prompt->setBackgroundColor(ui::Color::white());
    auto hint = makeLabel(ui::Rect(12, 0, w - 100, kPromptHeight), 13, ui::Color::dark_gray());
    hint->setText(fnd::UString("登录后可同步云端播放记录"));
    prompt->addSubview(hint);
    // Ends at w - 12, the same margin the hint has on the left; the hint ends at w - 88, eight
    // points before the button.
    auto login = makeTextButton(ui::Rect(w - 80, 10, 68, 30), "登录", owner, "loginButtonClicked:");
    login->setBackgroundColor(ui::Color::rgba255(44, 161, 241));
    prompt->addSubview(login);
    root->addSubview(prompt);

    // As built, the container starts right under the bar and lies over the prompt.
    // checkWhetherShowLoginView moves its top to the prompt's bottom while nobody is signed in;
    // without that move it would sit on top of the sign-in button.
    auto container = std::make_shared<ui::View>(ui::Rect(0, kBarHeight, w, h - kBarHeight));
    container->setBackgroundColor(ui::Color::clear());
    root->addSubview(container);

    const row_editing::EditBar editBar = row_editing::makeEditBar(w, h, owner);
    root->addSubview(editBar.bar);

    loader.connect("titleBar", bar);
    loader.connect("titleLabel", title);
    loader.connect("rightBtn", edit);
    loader.connect("topControl", top);
    loader.connect("loginView", prompt);
    loader.connect("tablebackView", container);
    loader.connect("editView", editBar.bar);
    loader.connect("selectAllBtn", editBar.selectAll);
    loader.connect("delBtn", editBar.del);
    loader.connect("view", root);
    loader.addTopLevel(root);
}

// Builds a row 320 points wide whose parts carry the table's tags, so code holding only the cell
// can find them again. A part with a wrong or repeated tag would be missed or mistaken for
// another.
void BuildRecordCell(ui::LayoutLoader& loader) {
    auto cell = layout_parts::makeCell<ui::TableViewCell>(Table::kCellId, 320, Table::kRowHeight);
    cell->setBackgroundColor(ui::Color::clear());
    ui::View& content = cell->contentView();

    auto mask = std::make_shared<ui::View>(ui::Rect(0, 0, 320, Table::kRowHeight));
    mask->setBackgroundColor(ui::Color::white(0.93f));
    mask->setTag(Table::kTagMask);
    mask->setHidden(true);
    content.addSubview(mask);
    // Six points right of the 26-point timeline column, and centred in the row: 15 above, 62 for
    // the picture, 15 below.
    auto poster = std::make_shared<ui::ImageView>(ui::Rect(32, 15, 100, 62));
    poster->setTag(Table::kTagPoster);
    poster->setImage(qn_imageNamed("default_poster_196_120"));
    content.addSubview(poster);
    auto title = makeLabel(ui::Rect(138, 12, 170, 36), 15, ui::Color::black());
    title->setNumberOfLines(2);
    title->setTag(Table::kTagTitle);
    content.addSubview(title);
    // Hidden until a row needs it. Shown, it ends at 160, and a cloud row's status starts at 167;
    // a local row's status starts at 138, in the place the icon would take.
    auto device = std::make_shared<ui::ImageView>(ui::Rect(138, 51, 22, 18));
    device->setTag(Table::kTagDevice);
    device->setHidden(true);
    content.addSubview(device);
    auto status = makeLabel(ui::Rect(Table::kStatusLocal, 49, 160, 20), 12, ui::Color::gray());
    status->setTag(Table::kTagStatus);
    content.addSubview(status);
    content.addSubview(row_editing::makeCheckBox(36, 34, Table::kTagCheck));
    content.addSubview(row_editing::makeRowDeleteButton(320, Table::kRowHeight, Table::kTagDelete));
    loader.addTopLevel(cell);
}

}  // namespace

void registerHistoryLayouts() {
    ui::registerLayout(iPhoneHistoryViewController::kLayoutName, BuildPage);
    ui::registerLayout(iPhoneHistoryTableViewController::kCellLayout, BuildRecordCell);
}
