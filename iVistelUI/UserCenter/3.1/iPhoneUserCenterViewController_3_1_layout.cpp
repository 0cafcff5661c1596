// The user centre's layouts. "iPhoneUserCenterViewController_3_1": the title
// bar (title, "我的订阅" to the subscriptions) over the table. The cells, each
// the last top-level object of the layout of its reuse identifier:
// "UserCenterLoginCell_3_1" (the sign-in card: background, its mask and
// mask picture, the default avatar and the login button, tag 201),
// "UserCenterLogoutCell_3_1" (the member card: background, circled avatar,
// name 202, validity 203, spare 204, VIP picture 205, the remaining-days
// line), "SettingSwitchCell_3_1" (the three entries, tags 0 to 2),
// "UserCenterCell" (label 101 and icon 102 of a list or service row) and
// "UserCenterLoginoutButtonCell" (the logout button).
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "host/ui/table_view.h"
#include "iVistelUI/Common/LayoutParts.h"
#include "iVistelUI/Common/TitleBarPage.h"
#include "iVistelUI/UserCenter/3.1/iPhoneUserCenterViewController_3_1.h"
#include "iVistelUI/UserCenter/SettingSwitchCell.h"

namespace {

using layout_parts::makeLabel;
using layout_parts::makeTextButton;

using Page = iPhoneUserCenterViewController_3_1;
using title_bar_page::kBarHeight;
// The cards and rows are laid out for a fixed width of 320 and their frames are worked out by hand
// against it; only the page itself takes its size from the screen. A change here moves the
// full-width views but not the x positions written as numbers below.
constexpr float kCellWidth = 320;

// Common start of the cell builders. The identifier passed in is also the name its layout is
// registered under, so a cell loaded by that name carries the matching reuse identifier. The cell
// starts clear, and a builder that wants a white row paints the content view itself.
template <class Cell>
std::shared_ptr<Cell> MakeCell(const char* identifier, float height) {
    auto cell = layout_parts::makeCell<Cell>(identifier, kCellWidth, height);
    cell->setBackgroundColor(ui::Color::clear());
    return cell;
}

// The owner is the screen being loaded: it receives the title bar's action and the two outlets.
// Sizes are read on each load, not at registration, so the page follows the application frame of
// that moment.
void BuildPage(ui::LayoutLoader& loader) {
    const fnd::Ref& owner = loader.owner();
    const ui::Rect app = ui::Screen::main().applicationFrame();
    const float w = app.size.width, h = app.size.height;
    auto root = title_bar_page::makeRoot(w, h);

    const auto [bar, title] = title_bar_page::makeTitleBar(w, 80, title_bar_page::BarWidth::flexible);
    title->setText(fnd::UString("个人中心"));
    root->addSubview(bar);
    // Placed from the right edge: at a width of 320 it spans 235 to 315, leaving a margin of 5.
    bar->addSubview(makeTextButton(ui::Rect(w - 85, 7, 80, 30), "我的订阅", owner, "enterMovieUpdate:"));

    auto table = title_bar_page::makeListUnderBar(w, h);
    root->addSubview(table);

    loader.connect("tableView", table);
    loader.connect("view", root);
    loader.addTopLevel(root);
}

// Both member cards use this picture, as tall as the cards themselves. Aspect fill lets an image
// of other proportions overflow the frame, so clipping is needed to keep it off the neighbouring
// rows.
std::shared_ptr<ui::ImageView> CardBackground() {
    auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kCellWidth, 227));
    background->setContentMode(ui::ContentMode::scale_aspect_fill);
    background->setClipsToBounds(true);
    return background;
}

// The order of addSubview is the stacking order: picture, veil, band, then avatar and button, so
// neither covering dims the controls.
void BuildLoginCell(ui::LayoutLoader& loader) {
    auto cell = MakeCell<UserCenterLoginCell>(Page::kLoginCellId, 227);
    ui::View& content = cell->contentView();
    cell->userBackgroundImageView = CardBackground();
    content.addSubview(cell->userBackgroundImageView);
    // Over the service's picture: a dark veil; over the default one: a light band.
    cell->maskView = std::make_shared<ui::View>(ui::Rect(0, 0, kCellWidth, 227));
    cell->maskView->setBackgroundColor(ui::Color::rgba255(0, 0, 0, 0.35f));
    // The card starts in the state for the default picture, with the veil hidden and the band
    // showing. Code that puts in the service's picture has to switch both views.
    cell->maskView->setHidden(true);
    content.addSubview(cell->maskView);
    // The band lies along the bottom edge: 167 + 60 = 227, the card's height.
    cell->maskImageView = std::make_shared<ui::ImageView>(ui::Rect(0, 167, kCellWidth, 60));
    cell->maskImageView->setBackgroundColor(ui::Color::rgba255(255, 255, 255, 0.16f));
    content.addSubview(cell->maskImageView);
    cell->userUserImageView = std::make_shared<ui::ImageView>(ui::Rect(120, 40, 80, 80));
    content.addSubview(cell->userUserImageView);
    // The target is the cell, not the loader's owner; the cell passes the tap on to the screen,
    // which tells the entry by the button's tag.
    auto login = makeTextButton(ui::Rect(100, 140, 120, 36), "登录 / 注册", cell, "loginButtonClicked:");
    login->setTag(UserCenterLoginCell::kLoginTag);
    login->setBackgroundColor(ui::Color::rgba255(44, 161, 241));
    content.addSubview(login);
    // Must come after userUserImageView is assigned, as the tap recogniser belongs to that view.
    cell->_init();
    loader.addTopLevel(cell);
}

// Most views here are reachable both through a field of the cell and by tag, and the two must keep
// naming the same view. Positions are centred by hand on x = 160, for example the avatar at 120
// with a width of 80.
void BuildLogoutCell(ui::LayoutLoader& loader) {
    auto cell = MakeCell<UserCenterLogoutCell>(Page::kLogoutCellId, 227);
    ui::View& content = cell->contentView();
    cell->userBackgroundImageView = CardBackground();
    content.addSubview(cell->userBackgroundImageView);
    cell->userUserImageView = std::make_shared<ui::ImageView>(ui::Rect(120, 30, 80, 80));
    content.addSubview(cell->userUserImageView);
    cell->userNameLabel = makeLabel(ui::Rect(20, 118, 280, 24), 17, ui::Color::white(), ui::TextAlignment::center);
    cell->userNameLabel->setTag(Page::kTagName);
    content.addSubview(cell->userNameLabel);
    cell->userVipImageView = std::make_shared<ui::ImageView>(ui::Rect(142, 146, 36, 16));
    cell->userVipImageView->setTag(Page::kTagVip);
    content.addSubview(cell->userVipImageView);
    cell->userExpiresLabel = makeLabel(ui::Rect(20, 166, 280, 20), 13, ui::Color::white(), ui::TextAlignment::center);
    cell->userExpiresLabel->setTag(Page::kTagValidity);
    content.addSubview(cell->userExpiresLabel);
    // The cell has no field for this label, so the tag is the only handle on it.
    auto spare = makeLabel(ui::Rect(20, 208, 280, 16), 11, ui::Color::white(), ui::TextAlignment::center);
    spare->setTag(Page::kTagSpare);
    content.addSubview(spare);
    // Gets no tag here, so it is reached through the cell's field.
    cell->userLeftDaysLabel = makeLabel(ui::Rect(20, 188, 280, 21), 12, ui::Color::white());
    content.addSubview(cell->userLeftDaysLabel);
    loader.addTopLevel(cell);
}

void BuildEntriesCell(ui::LayoutLoader& loader) {
    auto cell = MakeCell<SettingSwitchCell>(Page::kEntriesCellId, 140);
    ui::View& content = cell->contentView();
    content.setBackgroundColor(ui::Color::white());
    struct Entry {
        int tag;
        const char* image;
        const char* caption;
    };
    // Row order sets only the place from left to right; the tag decides which screen opens. Rows
    // can be reordered freely as long as each tag stays with its picture and caption.
    const Entry entries[] = {{Page::kEntryFarcel, "usercenter_entry_farcel", "诺维离线空间"},
                             {Page::kEntryShare, "usercenter_entry_share", "诺维共享"},
                             {Page::kEntryWifi, "usercenter_entry_wifi", "网页传输"}};
    // Left edge of the current column. Columns are 106 wide with a gap of 1, so x runs 0, 107, 214
    // and the last caption ends at 320. A button of 60 inset by 23 is centred over its caption: 23
    // + 60 + 23 = 106.
    float x = 0;
    for (const Entry& entry : entries) {
        auto button = std::make_shared<ui::Button>(ui::Rect(x + 23, 25, 60, 60), ui::ButtonType::custom);
        button->setImage(qn_imageNamed(entry.image), ui::ControlStateNormal);
        button->setTag(entry.tag);
        button->addTarget(cell, "switchButtonClicked:", ui::ControlEventTouchUpInside);
        content.addSubview(button);
        auto caption = makeLabel(ui::Rect(x, 92, 106, 20), 13, ui::Color::dark_gray(), ui::TextAlignment::center);
        caption->setText(fnd::UString(entry.caption));
        content.addSubview(caption);
        x += 107;
    }
    loader.addTopLevel(cell);
}

// One layout serves both the list rows and the service rows, so icon and label are left empty
// here. The cell is a plain TableViewCell without fields for them; whoever fills the row finds
// them by tag.
void BuildInfoCell(ui::LayoutLoader& loader) {
    auto cell = MakeCell<ui::TableViewCell>(Page::kInfoCellId, 50);
    ui::View& content = cell->contentView();
    content.setBackgroundColor(ui::Color::white());
    auto icon = std::make_shared<ui::ImageView>(ui::Rect(15, 13, 24, 24));
    icon->setTag(Page::kTagInfoIcon);
    content.addSubview(icon);
    auto label = makeLabel(ui::Rect(52, 0, 220, 50), 16, ui::Color::black());
    label->setTag(Page::kTagInfoLabel);
    content.addSubview(label);
    // A separator drawn by hand in the row's last point, 49 to 50; it has to move if the row
    // height changes.
    auto line = std::make_shared<ui::View>(ui::Rect(0, 49, kCellWidth, 1));
    line->setBackgroundColor(ui::Color::rgba255(230, 230, 230));
    content.addSubview(line);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::disclosure_indicator);
    loader.addTopLevel(cell);
}

// Unlike the buttons of the other cells, this one targets the loader's owner directly. The layout
// must therefore be loaded with the screen as owner, or the logout tap does not reach
// onLogoutBtnClicked.
void BuildLogoutButtonCell(ui::LayoutLoader& loader) {
    auto cell = MakeCell<ui::TableViewCell>(Page::kLogoutButtonCellId, 90);
    auto logout = makeTextButton(ui::Rect(20, 25, 280, 44), "退出登录", loader.owner(), "onLogoutBtnClicked:");
    logout->setBackgroundColor(ui::Color::rgba255(230, 90, 80));
    cell->contentView().addSubview(logout);
    loader.addTopLevel(cell);
}

}  // namespace

// Ties each name to its builder and builds nothing yet. It has to run before the screen or one of
// its cells is loaded by name.
void registerUserCenterLayouts() {
    ui::registerLayout(Page::kLayoutName, BuildPage);
    ui::registerLayout(Page::kLoginCellId, BuildLoginCell);
    ui::registerLayout(Page::kLogoutCellId, BuildLogoutCell);
    ui::registerLayout(Page::kEntriesCellId, BuildEntriesCell);
    ui::registerLayout(Page::kInfoCellId, BuildInfoCell);
    ui::registerLayout(Page::kLogoutButtonCellId, BuildLogoutButtonCell);
}
