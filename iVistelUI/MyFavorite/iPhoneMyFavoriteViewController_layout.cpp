// The favourites layouts. "iPhoneMyFavoriteViewController": the screen's own
// title bar (back, title tapped to scroll up, edit button), the list under
// it and the edit bar (select all, delete) at the bottom.
// "HistoryRecordCell": a 92-point favourite row reused as "history_cell":
// the poster, the title and the status line, the check box of edit mode and
// the delete button a swipe uncovers at the right edge.
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/control.h"
#include "host/ui/gesture.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "host/ui/table_view.h"
#include "iVistelUI/Common/RowEditing.h"
#include "iVistelUI/Common/LayoutParts.h"
#include "iVistelUI/Common/TitleBarPage.h"
#include "iVistelUI/MyFavorite/iPhoneMyFavoriteViewController.h"

namespace {

using layout_parts::makeLabel;
using layout_parts::makeTextButton;

using Page = iPhoneMyFavoriteViewController;
using title_bar_page::kBarHeight;

void BuildPage(ui::LayoutLoader& loader) {
    const fnd::Ref& owner = loader.owner();
    const ui::Rect app = ui::Screen::main().applicationFrame();
    const float w = app.size.width, h = app.size.height;
    auto root = title_bar_page::makeRoot(w, h);

    const auto [bar, title] = title_bar_page::makeTitleBar(w, 70, title_bar_page::BarWidth::fixed);
    title->setUserInteractionEnabled(true);
    title->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(owner, "tapTitleBar:"));
    root->addSubview(bar);
    bar->addSubview(makeTextButton(ui::Rect(5, 7, 55, 30), "返回", owner, "leftBtnPressed:"));
    auto edit = makeTextButton(ui::Rect(w - 60, 7, 55, 30), "编辑", owner, "rightBtnPressed:");
    bar->addSubview(edit);

    auto table = title_bar_page::makeListUnderBar(w, h);
    root->addSubview(table);

    const row_editing::EditBar editBar = row_editing::makeEditBar(w, h, owner);
    root->addSubview(editBar.bar);

    loader.connect("titleBar", bar);
    loader.connect("titleLabel", title);
    loader.connect("rightBtn", edit);
    loader.connect("ctrlTableView", table);
    loader.connect("editView", editBar.bar);
    loader.connect("selectAllBtn", editBar.selectAll);
    loader.connect("delBtn", editBar.del);
    loader.connect("view", root);
    loader.addTopLevel(root);
}

void BuildRecordCell(ui::LayoutLoader& loader) {
    auto cell = layout_parts::makeCell<ui::TableViewCell>(Page::kCellId, 320, Page::kRowHeight);
    cell->setBackgroundColor(ui::Color::clear());
    cell->setAccessoryType(ui::TableViewCellAccessoryType::disclosure_indicator);
    ui::View& content = cell->contentView();

    auto poster = std::make_shared<ui::ImageView>(ui::Rect(10, 15, 100, 62));
    poster->setTag(Page::kTagPoster);
    // Posters come upright (192 x 256) or wide (the default 196 x 120): each keeps its shape.
    poster->setContentMode(ui::ContentMode::scale_aspect_fit);
    poster->setImage(qn_imageNamed("default_poster_196_120"));
    content.addSubview(poster);
    auto title = makeLabel(ui::Rect(118, 12, 160, 36), 15, ui::Color::black());
    title->setNumberOfLines(2);
    title->setTag(Page::kTagTitle);
    content.addSubview(title);
    auto status = makeLabel(ui::Rect(118, 52, 160, 20), 12, ui::Color::gray());
    status->setTag(Page::kTagStatus);
    content.addSubview(status);
    content.addSubview(row_editing::makeCheckBox(6, 34, Page::kTagCheck));
    content.addSubview(row_editing::makeRowDeleteButton(320, Page::kRowHeight, Page::kTagDelete));
    loader.addTopLevel(cell);
}

}  // namespace

void registerFavoritePageLayout(const char* name) { ui::registerLayout(name, BuildPage); }

void registerMyFavoriteLayouts() {
    ui::registerLayout(iPhoneMyFavoriteViewController::kLayoutName, BuildPage);
    ui::registerLayout("HistoryRecordCell", BuildRecordCell);
}
