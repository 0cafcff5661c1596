// The layouts of the cloud space.
// "iPhoneFarcelViewController": 320 x 460 (below the status bar): a dark title
// bar (tapping it scrolls the list to the top) with the back button, the
// title and the logout button; the list's container below it.
// "iPhoneFarcelBtFile" and "iPhoneFarcelMovie": 320 x 92 rows with the
// picture on the left, the name in up to three lines beside it and the more
// button under its end; a file's row adds its size and the download button.
#include "host/ui/control.h"
#include "host/ui/gesture.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/table_view.h"
#include "iVistelUI/Farcel/iPhoneFarcelViewController.h"

namespace {

using namespace farcel_cell;

const ui::Color kBarColour = ui::Color::rgba255(40, 44, 52);
const ui::Color kGrey = ui::Color::rgba255(120, 124, 132);
const ui::Color kAccent = ui::Color::rgba255(30, 120, 210);

std::shared_ptr<ui::Button> BarButton(const ui::Rect& frame, const char* title, const fnd::Ref& owner,
                                      const char* action) {
    std::shared_ptr<ui::Button> button = ui::Button::buttonWithType(ui::ButtonType::custom);
    button->setFrame(frame);
    button->setTitle(fnd::UString(title), ui::ControlStateNormal);
    button->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
    if (owner) button->addTarget(owner, action, ui::ControlEventTouchUpInside);
    return button;
}

void BuildPage(ui::LayoutLoader& loader) {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 460));
    root->setBackgroundColor(ui::Color::white());
    auto bar = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 44));
    bar->setBackgroundColor(kBarColour);
    auto title = std::make_shared<ui::Label>(ui::Rect(70, 0, 180, 44));
    title->setBackgroundColor(ui::Color::clear());
    title->setTextColor(ui::Color::white());
    title->setTextAlignment(ui::TextAlignment::center);
    bar->addSubview(title);
    bar->addSubview(BarButton(ui::Rect(6, 7, 52, 30), "返回", loader.owner(), "backButtonClicked:"));
    bar->addSubview(BarButton(ui::Rect(262, 7, 52, 30), "注销", loader.owner(), "logoutButtonClicked:"));
    if (loader.owner()) bar->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(loader.owner(), "tapTitleBar:"));
    root->addSubview(bar);
    auto container = std::make_shared<ui::View>(ui::Rect(0, 44, 320, 416));
    container->setBackgroundColor(ui::Color::clear());
    root->addSubview(container);
    loader.connect("titleLabel", title);
    loader.connect("tableContainerView", container);
    loader.connect("view", root);
}

// The parts both rows share: picture, name and more button.
std::shared_ptr<ui::TableViewCell> Row(ui::LayoutLoader& loader, const char* identifier, const ui::Rect& poster) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, identifier);
    cell->setFrame(ui::Rect(0, 0, 320, kHeight));
    ui::View& content = cell->contentView();
    auto picture = std::make_shared<ui::ImageView>(poster);
    picture->setTag(kPoster);
    content.addSubview(picture);
    auto name = std::make_shared<ui::Label>(ui::Rect(132, 8, 150, 54));
    name->setTag(kName);
    name->setFont(ui::Font::system(15));
    name->setNumberOfLines(3);
    name->setBackgroundColor(ui::Color::clear());
    content.addSubview(name);
    std::shared_ptr<ui::Button> more = ui::Button::buttonWithType(ui::ButtonType::custom);
    more->setFrame(ui::Rect(252, 62, 30, 20));
    more->setTag(kMore);
    more->setTitle(fnd::UString("…"), ui::ControlStateNormal);
    more->setTitleColor(kGrey, ui::ControlStateNormal);
    more->setHidden(true);
    content.addSubview(more);
    loader.addTopLevel(cell);
    return cell;
}

void BuildBtRow(ui::LayoutLoader& loader) { Row(loader, kBtIdentifier, ui::Rect(10, 10, 108, 71)); }

void BuildMovieRow(ui::LayoutLoader& loader) {
    std::shared_ptr<ui::TableViewCell> cell = Row(loader, kMovieIdentifier, ui::Rect(10, 11, 115, 70));
    ui::View& content = cell->contentView();
    auto size = std::make_shared<ui::Label>(ui::Rect(132, 64, 110, 20));
    size->setTag(kSize);
    size->setFont(ui::Font::system(12));
    size->setTextColor(kGrey);
    size->setBackgroundColor(ui::Color::clear());
    content.addSubview(size);
    std::shared_ptr<ui::Button> download = ui::Button::buttonWithType(ui::ButtonType::custom);
    download->setFrame(ui::Rect(284, 28, 32, 36));
    download->setTag(kDownload);
    download->setTitleColor(ui::Color::clear(), ui::ControlStateNormal);  // the title names the row
    download->setBackgroundColor(kAccent);
    download->layer().setCornerRadius(6);
    content.addSubview(download);
}

}  // namespace

void registerFarcelLayouts() {
    static const bool registered = [] {
        ui::registerLayout(iPhoneFarcelViewController::kLayoutName, BuildPage);
        ui::registerLayout(kBtLayout, BuildBtRow);
        ui::registerLayout(kMovieLayout, BuildMovieRow);
        return true;
    }();
    (void)registered;
}
