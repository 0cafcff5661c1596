// The layouts of the local library: the screen (title bar with the space
// text and bar, back and edit buttons, the folder name, the table, the edit
// bar under it) and its two cells, each the layout's only top-level object.
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "host/ui/text_view.h"
#include "iVistelUI/Local/iPhoneLocalViewController.h"

namespace {

using VC = iPhoneLocalViewController;

// The bar's view starts at y 0 and is 20 + 44 = 64 high. Its buttons and labels are offset by
// kTitleBarTop, so the top 20 points show only the background picture.
constexpr float kTitleBarTop = 20;
constexpr float kTitleBarHeight = 44;
// Taken off the screen height to size the root view: a 480-point screen gives a root 431 high.
constexpr float kTabBarHeight = 49;
constexpr float kEditBarHeight = 49;

// The frame is fixed and the image does not resize it. The tag is the handle by which a part is
// found again inside a cell.
std::shared_ptr<ui::ImageView> Picture(const ui::Rect& frame, const char* name, int tag) {
    auto view = std::make_shared<ui::ImageView>(frame);
    view->setImage(qn_imageNamed(name));
    view->setTag(tag);
    return view;
}

// The tag stays 0 for the title bar's labels, which are reached through outlets, while the cells'
// labels pass a Tag value.
std::shared_ptr<ui::Label> TextLabel(const ui::Rect& frame, float size, const ui::Color& colour, int tag = 0) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::system(size));
    label->setTextColor(colour);
    label->setBackgroundColor(ui::Color::clear());
    label->setTag(tag);
    return label;
}

std::shared_ptr<ui::Button> TextButton(const ui::Rect& frame, const char* text) {
    auto button = std::make_shared<ui::Button>(frame);
    // The caps of 16 keep the picture's edges unstretched, so one image serves buttons from 50 to
    // 100 points wide.
    button->setBackgroundImage(qn_imageNamed("navi_btn_normal")->stretchableImageWithLeftCapWidth(16, 16),
                               ui::ControlStateNormal);
    button->setTitle(fnd::UString(text), ui::ControlStateNormal);
    button->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
    button->titleLabel().setFont(ui::Font::system(14));
    return button;
}

// The poster, its cover, the title with its two marks, the check box, the
// delete button: the parts both cells share.
void CommonParts(ui::View& content, float titleX) {
    // Centred in the row: (92 - 24) / 2 = 34. It starts hidden, as ticking belongs to edit mode.
    auto check = std::make_shared<ui::Button>(ui::Rect(4, 34, 24, 24));
    check->setImage(qn_imageNamed("local_check_off"), ui::ControlStateNormal);
    check->setTag(VC::kTagCheck);
    check->setHidden(true);
    content.addSubview(check);
    auto title = std::make_shared<ui::TextView>(ui::Rect(titleX, 8, VC::kTitleWidth, VC::kTitleHeight));
    title->setFont(ui::Font::system(15));
    title->setTextColor(ui::Color::rgba255(40, 40, 40));
    title->setBackgroundColor(ui::Color::clear());
    title->setEditable(false);
    title->setScrollEnabled(false);
    // With interaction off, a tap on the title passes through to the row, which handles selection;
    // a text view would otherwise take the touch itself.
    title->setUserInteractionEnabled(false);
    title->setTag(VC::kTagTitle);
    content.addSubview(title);
    // Ends exactly where the title begins: with titleX 150 it covers x 138 to 150, clear of the
    // poster's right edge at 130.
    content.addSubview(Picture(ui::Rect(titleX - 12, 20, 12, 20), "local_title_left", VC::kTagLeftMark));
    content.addSubview(Picture(ui::Rect(280, 20, 30, 20), "local_title_right", VC::kTagRightMark));
    // Covers the row's right end at full height, x 260 to 320, and stays hidden until a swipe
    // uncovers it.
    auto del = std::make_shared<ui::Button>(ui::Rect(260, 0, 60, VC::kRowHeight));
    del->setTitle(fnd::UString("删除"), ui::ControlStateNormal);
    del->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
    del->setTag(VC::kTagDelete);
    del->setHidden(true);
    content.addSubview(del);
}

std::shared_ptr<ui::TableViewCell> MovieCell() {
    // The identifier must be the one the table asks for when it reuses cells, or a scrolled-off
    // row would not be found again.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, VC::kMovieCellId);
    cell->setFrame(ui::Rect(0, 0, 320, VC::kRowHeight));
    ui::View& content = cell->contentView();
    auto poster = Picture(ui::Rect(10, 8, 120, 76), "default_poster_196_120", VC::kTagPoster);
    content.addSubview(poster);
    // Same frame as the poster and added straight after it, so the half-transparent black dims the
    // picture but not the seen mark, which is added later and lies above.
    auto cover = std::make_shared<ui::View>(poster->frame());
    cover->setBackgroundColor(ui::Color{0, 0, 0, 0.5f});
    cover->setTag(VC::kTagCover);
    content.addSubview(cover);
    content.addSubview(Picture(ui::Rect(10, 8, 20, 20), "local_seen_mark", VC::kTagSeen));
    CommonParts(content, 150);
    content.addSubview(TextLabel(ui::Rect(150, 56, 130, 14), 11, ui::Color::rgba255(120, 120, 120), VC::kTagSize));
    // As wide as the title, x 150 to 252, which leaves 10 points before the state button at 262.
    auto progress = std::make_shared<ui::ProgressView>(ui::Rect(150, 74, VC::kTitleWidth, 10));
    progress->setTag(VC::kTagProgress);
    content.addSubview(progress);
    // In this cell kTagState is a button, while in the folder cell the same tag is an image view.
    // Code that looks up the tag must know which cell it holds before casting.
    auto state = std::make_shared<ui::Button>(ui::Rect(262, 31, 30, 30));
    state->setTag(VC::kTagState);
    content.addSubview(state);
    auto speed = TextLabel(ui::Rect(230, 66, 84, 14), 11, ui::Color::rgba255(34, 104, 178), VC::kTagSpeed);
    // The label's box starts at x 230, over the progress bar's last 22 points. Right alignment
    // keeps text up to 62 points wide clear of the bar.
    speed->setTextAlignment(ui::TextAlignment::right);
    content.addSubview(speed);
    return cell;
}

std::shared_ptr<ui::TableViewCell> FolderCell() {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, VC::kFolderCellId);
    cell->setFrame(ui::Rect(0, 0, 320, VC::kRowHeight));
    ui::View& content = cell->contentView();
    auto poster = Picture(ui::Rect(10, 8, 120, 76), "default_poster_196_120", VC::kTagPoster);
    poster->layer().setCornerRadius(7);
    // The corner radius alone does not cut the image; clipping makes the rounded corners visible.
    poster->setClipsToBounds(true);
    content.addSubview(poster);
    // A sibling of the poster, not its child: it reaches x 142, 12 points past the poster's edge,
    // and the poster's clipping would cut that off. A button gives it text over a picture, and
    // interaction is off so that taps still reach the row.
    auto badge = std::make_shared<ui::Button>(ui::Rect(112, 2, 30, 20));
    badge->setBackgroundImage(qn_imageNamed("local_count_badge"), ui::ControlStateNormal);
    badge->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
    badge->titleLabel().setFont(ui::Font::bold_system(11));
    badge->setUserInteractionEnabled(false);
    badge->setTag(VC::kTagCountBadge);
    content.addSubview(badge);
    CommonParts(content, 150);
    content.addSubview(TextLabel(ui::Rect(150, 60, 110, 14), 12, ui::Color::rgba255(120, 120, 120), VC::kTagSize));
    content.addSubview(Picture(ui::Rect(262, 62, 16, 16), "local_folder_running", VC::kTagState));
    content.addSubview(Picture(ui::Rect(286, 34, 24, 24), "local_folder_mark", VC::kTagFolderMark));
    return cell;
}

void ScreenLayout(ui::LayoutLoader& loader) {
    const fnd::Ref& owner = loader.owner();
    const ui::Size screen = ui::Screen::main().bounds().size;
    const float height = screen.height - kTabBarHeight;
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, screen.width, height));
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->setBackgroundColor(ui::Color::rgba255(242, 242, 242));

    auto bar = std::make_shared<ui::Control>(ui::Rect(0, 0, screen.width, kTitleBarTop + kTitleBarHeight));
    // The bar is a control so that it can report taps itself. Actions are bound by selector
    // string, so renaming a handler means changing the string here too.
    bar->addTarget(owner, "topBgClicked:", ui::ControlEventTouchUpInside);
    auto background = std::make_shared<ui::ImageView>(bar->bounds());
    background->setImage(qn_imageNamed("local_title_bg"));
    bar->addSubview(background);
    auto back = TextButton(ui::Rect(6, kTitleBarTop + 7, 50, 30), "返回");
    back->addTarget(owner, "backBtnClicked:", ui::ControlEventTouchUpInside);
    bar->addSubview(back);
    auto name = TextLabel(ui::Rect(62, kTitleBarTop + 2, 196, 20), 15, ui::Color::white());
    name->setTextAlignment(ui::TextAlignment::center);
    bar->addSubview(name);
    auto space = TextLabel(ui::Rect(62, kTitleBarTop + 20, 196, 14), 10, ui::Color::white());
    space->setTextAlignment(ui::TextAlignment::center);
    bar->addSubview(space);
    auto gray = std::make_shared<ui::View>(ui::Rect(80, kTitleBarTop + 36, 160, 4));
    gray->setBackgroundColor(ui::Color::rgba255(120, 160, 210));
    bar->addSubview(gray);
    // Lies over the gray track from the same origin and starts at width 0, so nothing shows until
    // its width is set. The track's 160 points are the full scale: a width of 40 fills a quarter.
    auto blue = std::make_shared<ui::View>(ui::Rect(80, kTitleBarTop + 36, 0, 4));
    blue->setBackgroundColor(ui::Color::white());
    bar->addSubview(blue);
    auto edit = TextButton(ui::Rect(screen.width - 56, kTitleBarTop + 7, 50, 30), "编辑");
    edit->addTarget(owner, "rightNaviBtnPressed:", ui::ControlEventTouchUpInside);
    bar->addSubview(edit);
    root->addSubview(bar);

    auto table = std::make_shared<ui::TableView>(
        ui::Rect(0, bar->frame().size.height, screen.width, height - bar->frame().size.height));
    table->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // The table goes under the bar although it is made later, so the bar stays on top. On a
    // 480-point screen the table runs from y 64 to 431.
    root->insertSubviewBelowSubview(table, bar.get());

    // Added last, so once shown it covers the table's bottom 49 points, for example y 382 to 431.
    auto editView = std::make_shared<ui::View>(ui::Rect(0, height - kEditBarHeight, screen.width, kEditBarHeight));
    editView->setBackgroundColor(ui::Color::rgba255(60, 60, 60));
    editView->setHidden(true);
    // On a 320-point screen the three buttons take x 10 to 100, 115 to 205 and 210 to 310, the
    // middle one being cancel. They get no target in this layout and are handed over as outlets.
    auto all = TextButton(ui::Rect(10, 9, 90, 31), "全选");
    editView->addSubview(all);
    auto del = TextButton(ui::Rect(screen.width - 110, 9, 100, 31), "删除");
    editView->addSubview(del);
    // The title bar hides in edit mode: its way out sits in the edit bar.
    auto cancel = TextButton(ui::Rect((screen.width - 90) / 2, 9, 90, 31), "取消");
    editView->addSubview(cancel);
    root->addSubview(editView);

    loader.connect("titleBar", bar);
    // Mind the names: "titleLabel" is the small space text, while the folder's name goes to
    // "nameLabel".
    loader.connect("titleLabel", space);
    loader.connect("spaceGrayView", gray);
    loader.connect("spaceBlueView", blue);
    loader.connect("editBtn", edit);
    loader.connect("cancelBtn", cancel);
    loader.connect("backBtn", back);
    loader.connect("nameLabel", name);
    loader.connect("tableView", table);
    loader.connect("editView", editView);
    loader.connect("delBtn", del);
    loader.connect("allBtn", all);
    loader.connect("view", root);
}

}  // namespace

void registerLocalLayouts() {
    // The static initialiser runs on the first call only, so repeated calls register nothing
    // twice.
    static const bool registered = [] {
        ui::registerLayout("iPhoneLocalViewController", ScreenLayout);
        // Each run of the layout builds a new cell, so no two rows share views.
        ui::registerLayout("iPhoneLocalMovieCell", [](ui::LayoutLoader& loader) { loader.addTopLevel(MovieCell()); });
        ui::registerLayout("iPhoneLocalFolderCell", [](ui::LayoutLoader& loader) { loader.addTopLevel(FolderCell()); });
        return true;
    }();
    (void)registered;
}
