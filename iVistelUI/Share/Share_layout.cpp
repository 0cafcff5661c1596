// The layouts of the share page, its dialog and its host rows.
// "iPhoneShareViewController": 320 x 480: under the status bar a dark title
// bar (back button, title, add button), the list area filling the rest, and
// the full-page no-network picture (not shown until the network goes).
// "ShareAddAlertView": a 280 x 150 panel in the upper middle of the page:
// message, text field, "取消" and "确定".
// "ShareHostCell": 320 x 92: icon, name, state, and the file-count badge at
// the icon's corner.
// "ShareFileListController": 320 x 480: the title bar with the back button
// and the computer's name, the list filling the rest.
// "ShareFileCell": 320 x 92: picture, name (with its overlay), size, state
// text and the download button on the right (its arrow drawn by the artwork).
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/table_view.h"
#include "host/ui/text_field.h"
#include "iVistelUI/Share/ShareFileListController.h"
#include "iVistelUI/Share/ShareFileListTableViewController.h"
#include "iVistelUI/Share/iPhoneShareTableViewController.h"
#include "iVistelUI/Share/iPhoneShareViewController.h"

namespace {

using List = iPhoneShareTableViewController;
using Page = iPhoneShareViewController;

// Shared by BuildPage and BuildFilePage, so that both title bars keep the same dark colour.
const ui::Color kBarColour = ui::Color::rgba255(40, 44, 52);
const ui::Color kCaption = ui::Color::rgba255(80, 84, 92);

// Makes the text labels of these layouts. Cells pass an empty string because the list code fills
// the text in later, finding the label by the tag its builder sets.
std::shared_ptr<ui::Label> MakeLabel(const ui::Rect& frame, float size, const ui::Color& colour, const char* text,
                                     ui::TextAlignment alignment = ui::TextAlignment::left) {
    auto l = std::make_shared<ui::Label>(frame);
    // A clear background lets the title bar or the cell show through behind the text.
    l->setBackgroundColor(ui::Color::clear());
    l->setFont(ui::Font::system(size));
    l->setTextColor(colour);
    l->setTextAlignment(alignment);
    l->setText(fnd::UString(text));
    return l;
}

// A custom button draws no frame of its own, so what shows is the title, an image or the
// background colour that the builder adds. The tag is how page or list code finds the button
// again.
std::shared_ptr<ui::Button> MakeButton(const ui::Rect& frame, const char* title, int tag) {
    std::shared_ptr<ui::Button> b = ui::Button::buttonWithType(ui::ButtonType::custom);
    b->setFrame(frame);
    b->setTag(tag);
    b->setTitle(fnd::UString(title), ui::ControlStateNormal);
    b->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
    b->setTitleColor(ui::Color::gray(), ui::ControlStateDisabled);
    return b;
}

// The bar ends at 20 + 44 = 64, and the container starts there and takes 416 points, reaching the
// page's bottom at 480. A change to one of these heights has to be carried over to the others,
// including the no-network picture's frame.
void BuildPage(ui::LayoutLoader& loader) {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
    root->setBackgroundColor(ui::Color::white());
    auto bar = std::make_shared<ui::View>(ui::Rect(0, 20, 320, 44));
    bar->setTag(Page::kTitleBarTag);
    bar->setBackgroundColor(kBarColour);
    bar->addSubview(MakeLabel(ui::Rect(70, 0, 180, 44), 18, ui::Color::white(), Page::kTitle, ui::TextAlignment::center));
    bar->addSubview(MakeButton(ui::Rect(6, 7, 52, 30), "返回", Page::kBackButtonTag));
    // Tag 0 because this button is not looked up by tag: it is handed out through the "addButton"
    // outlet below.
    auto add = MakeButton(ui::Rect(262, 7, 52, 30), "添加", 0);
    bar->addSubview(add);
    root->addSubview(bar);

    auto container = std::make_shared<ui::View>(ui::Rect(0, 64, 320, 416));
    container->setBackgroundColor(ui::Color::clear());
    root->addSubview(container);
    // Covers the same area as the container but is not added to the root. The outlet connected
    // below is how the page gets hold of it to show it.
    auto noNetwork = std::make_shared<ui::ImageView>(ui::Rect(0, 64, 320, 416));
    noNetwork->setBackgroundColor(ui::Color::white());
    auto picture = std::make_shared<ui::ImageView>(ui::Rect(99, 85, 121, 158));
    picture->setImage(qn_imageNamed("shared_network_unavailable"));
    noNetwork->addSubview(picture);

    // These strings are the outlet names on the owner's side. The compiler cannot check them, so a
    // rename has to be made in both places.
    loader.connect("tableContainerView", container);
    loader.connect("addButton", add);
    loader.connect("noNetWorkImageView", noNetwork);
    loader.connect("view", root);
}

// The panel is 280 wide in a 320 page, leaving 20 at either side. Inside it the buttons run from
// 14 to 134 and from 146 to 266, which keeps a margin of 14 and a gap of 12. Its own tag is left
// unset here, since showTextFieldDialog writes the purpose there.
void BuildDialog(ui::LayoutLoader& loader) {
    auto panel = std::make_shared<ui::View>(ui::Rect(20, 120, 280, 150));
    panel->setBackgroundColor(ui::Color::rgba255(250, 250, 250));
    panel->layer().setCornerRadius(8);
    panel->layer().setBorderWidth(1);
    panel->layer().setBorderColor(ui::Color::light_gray());
    auto message = MakeLabel(ui::Rect(14, 10, 252, 44), 14, kCaption, "");
    message->setNumberOfLines(2);
    // The dialog's tags run from 100 to 103, numbers the host cell uses too. They do not clash
    // because a lookup starts from the dialog or from one cell, not from the page.
    message->setTag(List::kTagMessage);
    panel->addSubview(message);
    auto field = std::make_shared<ui::TextField>(ui::Rect(14, 58, 252, 32));
    field->setTag(List::kTagField);
    field->setBorderStyle(ui::TextBorderStyle::rounded_rect);
    field->setFont(ui::Font::system(15));
    panel->addSubview(field);
    auto cancel = MakeButton(ui::Rect(14, 104, 120, 34), "取消", List::kTagCancel);
    cancel->setBackgroundColor(ui::Color::gray());
    panel->addSubview(cancel);
    auto confirm = MakeButton(ui::Rect(146, 104, 120, 34), "确定", List::kTagConfirm);
    confirm->setBackgroundColor(ui::Color::rgba255(44, 161, 241));
    panel->addSubview(confirm);
    // A top-level object instead of an outlet: showTextFieldDialog loads this layout without an
    // owner and takes the first object as the panel.
    loader.addTopLevel(panel);
}

void BuildHostCell(ui::LayoutLoader& loader) {
    // The reuse identifier has to stay equal to kCellIdentifier in
    // iPhoneShareTableViewController.cpp, which the list uses when it asks for a row.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "host_cell");
    cell->setFrame(ui::Rect(0, 0, 320, List::kRowHeight));
    ui::View& content = cell->contentView();
    // Centred in the row: 21 above, 50 of icon and 21 below make the 92 of kRowHeight.
    auto icon = std::make_shared<ui::ImageView>(ui::Rect(16, 21, 50, 50));
    icon->setTag(List::kTagIcon);
    content.addSubview(icon);
    auto name = MakeLabel(ui::Rect(80, 20, 220, 24), 16, ui::Color::black(), "");
    name->setTag(List::kTagName);
    content.addSubview(name);
    auto state = MakeLabel(ui::Rect(80, 50, 220, 20), 13, kCaption, "");
    state->setTag(List::kTagState);
    content.addSubview(state);
    // The icon spans x 16 to 66 and y 21 to 71, so a badge from x 50 and y 12 overlaps its top
    // right corner. The radius of 9 is half the height of 18, which rounds the ends fully.
    auto badge = std::make_shared<ui::View>(ui::Rect(50, 12, 28, 18));
    badge->setTag(List::kTagBadge);
    badge->setBackgroundColor(ui::Color::rgba255(230, 70, 60));
    badge->layer().setCornerRadius(9);
    content.addSubview(badge);
    // A sibling of the badge with the same frame, added after it so that the digits are drawn on
    // top. Hiding the badge therefore does not hide the number, and the list hides both.
    auto count = MakeLabel(ui::Rect(50, 12, 28, 18), 11, ui::Color::white(), "", ui::TextAlignment::center);
    count->setTag(List::kTagCount);
    content.addSubview(count);
    loader.addTopLevel(cell);
}

void BuildFilePage(ui::LayoutLoader& loader) {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
    root->setBackgroundColor(ui::Color::white());
    auto bar = std::make_shared<ui::View>(ui::Rect(0, 20, 320, 44));
    bar->setBackgroundColor(kBarColour);
    // Starts empty and is connected as an outlet, because the title is the name of the computer
    // being browsed.
    auto name = MakeLabel(ui::Rect(70, 0, 180, 44), 18, ui::Color::white(), "", ui::TextAlignment::center);
    bar->addSubview(name);
    bar->addSubview(MakeButton(ui::Rect(6, 7, 52, 30), "返回", ShareFileListController::kBackButtonTag));
    root->addSubview(bar);
    auto container = std::make_shared<ui::View>(ui::Rect(0, 64, 320, 416));
    container->setBackgroundColor(ui::Color::clear());
    root->addSubview(container);
    loader.connect("computerNamelabel", name);
    loader.connect("containerView", container);
    loader.connect("view", root);
}

void BuildFileCell(ui::LayoutLoader& loader) {
    using Files = ShareFileListTableViewController;
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "file_cell");
    cell->setFrame(ui::Rect(0, 0, 320, Files::kRowHeight));
    ui::View& content = cell->contentView();
    auto picture = std::make_shared<ui::ImageView>(ui::Rect(10, 11, 115, 70));
    picture->setTag(Files::kTagPicture);
    content.addSubview(picture);
    auto name = MakeLabel(ui::Rect(135, 12, 130, 40), 15, ui::Color::black(), "");
    name->setNumberOfLines(2);
    name->setTag(Files::kTagName);
    content.addSubview(name);
    // Lies exactly over the name and starts hidden, so the plain label is what shows until list
    // code reveals the overlay.
    auto overlay = std::make_shared<ui::View>(ui::Rect(135, 12, 130, 40));
    overlay->setBackgroundColor(ui::Color::clear());
    overlay->setTag(Files::kTagOverlay);
    overlay->setHidden(true);
    content.addSubview(overlay);
    auto size = MakeLabel(ui::Rect(135, 58, 90, 20), 12, kCaption, "");
    size->setTag(Files::kTagSize);
    content.addSubview(size);
    auto state = MakeLabel(ui::Rect(225, 58, 90, 20), 12, ui::Color::rgba255(44, 161, 241), "");
    state->setTag(Files::kTagState);
    content.addSubview(state);
    // Added last, so it stays on top where its lower edge (26 + 40 = 66) reaches into the state
    // label, which begins at y 58.
    auto download = MakeButton(ui::Rect(270, 26, 44, 40), "", Files::kTagDownload);
    download->setImage(qn_imageNamed("share_file_download"), ui::ControlStateNormal);
    download->setImage(qn_imageNamed("share_file_download_down"), ui::ControlStateHighlighted);
    download->setTitleColor(ui::Color::clear(), ui::ControlStateNormal);  // the title carries the row
    content.addSubview(download);
    loader.addTopLevel(cell);
}

}  // namespace

void registerShareFileLayouts() {
    // The static local runs the lambda on the first call and skips it on later ones, so callers
    // may call this before each use without registering the layouts twice.
    static const bool registered = [] {
        ui::registerLayout("ShareFileListController", BuildFilePage);
        ui::registerLayout("ShareFileCell", BuildFileCell);
        return true;
    }();
    (void)registered;
}

void registerShareHostLayouts() {
    static const bool registered = [] {
        // These names are the keys under which the layouts are loaded. "ShareAddAlertView", for
        // example, is the string showTextFieldDialog passes to loadLayout.
        ui::registerLayout("iPhoneShareViewController", BuildPage);
        ui::registerLayout("ShareAddAlertView", BuildDialog);
        ui::registerLayout("ShareHostCell", BuildHostCell);
        return true;
    }();
    (void)registered;
}
