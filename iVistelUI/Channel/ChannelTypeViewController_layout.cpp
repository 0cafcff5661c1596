// The channel picker's layouts: "ChannelTypeViewController", a dimming
// control over the channel screen holding the panel (its content view) with
// the grid of channels; "ChannelTypeGridViewCell", an icon button over the
// channel's name.
#include "host/ui/control.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "iVistelUI/Channel/ChannelTypeViewController.h"

namespace {

// The icon spans 4 to 52 and the title 56 to 74, which fits the height of 76. The icon's left edge
// is (55 - 48) / 2 = 3.5.
constexpr float kCellWidth = 55, kCellHeight = 76, kIconSide = 48;
constexpr int kRowsShown = ChannelTypeViewController::kRowsShown;
const ui::Color kAccent = ui::Color::rgba255(44, 161, 241);

}  // namespace

void registerChannelTypeLayouts() {
    using Picker = ChannelTypeViewController;
    ui::registerLayout(Picker::kLayout, [](ui::LayoutLoader& loader) {
        const ui::Size screen = ui::Screen::main().applicationFrame().size;
        // The root must be a control: viewDidLoad casts it to one to attach the tap that closes
        // the panel.
        auto root = std::make_shared<ui::Control>(ui::Rect(0, 0, screen.width, screen.height));
        root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->setBackgroundColor(ui::Color::white(0, 0.5f));
        // Four columns and three gaps give 4 * 55 + 3 * 25 = 295, so a 320-point screen leaves
        // 12.5 on each side.
        const float gridWidth = Picker::kColumns * kCellWidth + (Picker::kColumns - 1) * Picker::kColumnGap;
        // Four rows of 76 plus 10 above and 10 below make 324. The grid gets 304 of that, exactly
        // four rows.
        const float height = kRowsShown * kCellHeight + 20;
        auto content = std::make_shared<ui::View>(ui::Rect(0, 0, screen.width, height));
        content->setBackgroundColor(ui::Color::rgba255(24, 24, 24, 0.96f));
        root->addSubview(content);
        auto grid = QNGridView::make(ui::Rect((screen.width - gridWidth) / 2, 10, gridWidth, height - 20));
        content->addSubview(grid);
        // The last two names pair with the controller's "setContentView:" and
        // "setChannelTypeGridView:" operations, so rename them together.
        loader.connect("view", root);
        loader.connect("contentView", content);
        loader.connect("channelTypeGridView", grid);
        loader.addTopLevel(root);
    });
    ui::registerLayout(Picker::kCellLayout, [](ui::LayoutLoader& loader) {
        auto cell = std::make_shared<ui::View>(ui::Rect(0, 0, kCellWidth, kCellHeight));
        auto icon = std::make_shared<ui::Button>(ui::Rect((kCellWidth - kIconSide) / 2, 4, kIconSide, kIconSide));
        icon->setTag(Picker::kIconTag);
        cell->addSubview(icon);
        auto title = std::make_shared<ui::Button>(ui::Rect(0, kIconSide + 8, kCellWidth, 18));
        title->setTag(Picker::kTitleTag);
        cell->addSubview(title);
        title->titleLabel().setFont(ui::Font::system(13));
        // The controller switches between these two colours by setting the button's selected
        // state.
        title->setTitleColor(ui::Color::white(0.85f), ui::ControlStateNormal);
        title->setTitleColor(kAccent, ui::ControlStateSelected);
        title->setUserInteractionEnabled(false);  // a tap on the name selects the cell
        loader.addTopLevel(cell);
    });
}
