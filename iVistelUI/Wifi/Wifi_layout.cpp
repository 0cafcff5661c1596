// The layouts of the Wi-Fi transfer screen and its rows.
// "WifiViewController": 320 x 480: under the status bar a dark bar with the
// back button and the title, a caption over the address label, the journal filling the middle
// with the waiting text over it, and the "don't ask again" check box along
// the foot.
// "WifiTableViewCell": 320 x 44: the file name on the left, its state text
// right-aligned beside it.
#include "host/ui/control.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/table_view.h"
#include "iVistelUI/Wifi/WifiViewController.h"

namespace {

const ui::Color kBarColour = ui::Color::rgba255(40, 44, 52);
const ui::Color kCaption = ui::Color::rgba255(80, 84, 92);
const ui::Color kAddress = ui::Color::rgba255(30, 120, 210);

// Builds one label for both layouts. The clear background lets the bar, screen or row behind it
// show through, and alignment defaults to left so that only centred or right-aligned labels name
// it.
std::shared_ptr<ui::Label> label(const ui::Rect& frame, float size, const ui::Color& colour, const char* text,
                                 ui::TextAlignment alignment = ui::TextAlignment::left) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setBackgroundColor(ui::Color::clear());
    l->setFont(ui::Font::system(size));
    l->setTextColor(colour);
    l->setTextAlignment(alignment);
    l->setText(fnd::UString(text));
    return l;
}

void BuildScreen(ui::LayoutLoader& loader) {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
    root->setBackgroundColor(ui::Color::white());
    // Child frames are relative to their parent. The bar covers y 20 to 64 on the screen, so the
    // button placed at y 7 inside it appears at y 27.
    auto bar = std::make_shared<ui::View>(ui::Rect(0, 20, 320, 44));
    bar->setBackgroundColor(kBarColour);
    bar->addSubview(label(ui::Rect(60, 0, 200, 44), 18, ui::Color::white(), WifiViewController::kTitle,
                          ui::TextAlignment::center));
    std::shared_ptr<ui::Button> back = ui::Button::buttonWithType(ui::ButtonType::custom);
    back->setFrame(ui::Rect(6, 7, 52, 30));
    // The back button is not connected by name below, so this tag is what identifies it.
    back->setTag(WifiViewController::kBackButtonTag);
    back->setTitle(fnd::UString("返回"), ui::ControlStateNormal);
    back->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
    bar->addSubview(back);
    root->addSubview(bar);

    root->addSubview(label(ui::Rect(16, 74, 288, 20), 13, kCaption, "在电脑浏览器中输入以下地址："));
    auto address = label(ui::Rect(16, 96, 288, 28), 18, kAddress, "", ui::TextAlignment::center);
    root->addSubview(address);

    // The journal ends at 132 + 300 = 432, which leaves 4 points before the check box area; that
    // area runs from 436 to the foot at 480.
    auto journal = std::make_shared<ui::TableView>(ui::Rect(0, 132, 320, 300), ui::TableViewStyle::plain);
    root->addSubview(journal);
    auto waiting = label(ui::Rect(16, 250, 288, 40), 14, kCaption, "等待电脑传输文件…", ui::TextAlignment::center);
    // This must be added after the journal, because later siblings are drawn on top. The label's y
    // range of 250 to 290 lies inside the journal's 132 to 432.
    root->addSubview(waiting);

    auto boxArea = std::make_shared<ui::View>(ui::Rect(0, 436, 320, 44));
    auto box = std::make_shared<QNCheckBox>(ui::Rect(16, 10, 24, 24));
    boxArea->addSubview(box);
    boxArea->addSubview(label(ui::Rect(48, 12, 256, 20), 13, kCaption, "退出时不再提示"));
    root->addSubview(boxArea);

    loader.connect("lbHttpServerURL", address);
    loader.connect("lbWaiting", waiting);
    loader.connect("tbvTransJournal", journal);
    loader.connect("checkBoxView", boxArea);
    loader.connect("checkBox", box);
    loader.connect("view", root);
}

void BuildRow(ui::LayoutLoader& loader) {
    auto cellView = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 44));
    cellView->setBackgroundColor(ui::Color::clear());
    cellView->addSubview(label(ui::Rect(12, 0, 176, 44), 14, ui::Color::black(), ""));
    // The label was handed straight to addSubview, so it is fetched back as the last subview. The
    // cast is unchecked, so this line must directly follow the addSubview of its label; another
    // view added in between would be connected in its place.
    loader.connect("lbFileName", std::static_pointer_cast<ui::Label>(cellView->subviews().back()));
    cellView->addSubview(label(ui::Rect(188, 0, 72, 44), 13, kCaption, "", ui::TextAlignment::right));
    loader.connect("lbTransState", std::static_pointer_cast<ui::Label>(cellView->subviews().back()));
    loader.connect("cellView", cellView);
}

}  // namespace

void registerWifiLayouts() {
    // A function-local static is initialised once, even with concurrent callers, so repeated calls
    // do not register the layouts again. The returned true only gives the static a value.
    static const bool registered = [] {
        ui::registerLayout("WifiViewController", BuildScreen);
        ui::registerLayout("WifiTableViewCell", BuildRow);
        return true;
    }();
    (void)registered;
}
