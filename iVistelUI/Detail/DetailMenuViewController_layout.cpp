// The detail menu's layout "DetailMenuViewController": a bar as wide as the
// screen and 49 points high holding three buttons of a third of its width
// each, left to right download, favourite and share. Each shows its icon
// in a normal, a selected (favourite stored, episode downloaded) and a
// disabled look; a pressed button shows the selected one.
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/control.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "iVistelUI/Detail/DetailMenuViewController.h"

namespace {

constexpr float kMenuHeight = 49;

std::shared_ptr<ui::Button> MenuButton(ui::LayoutLoader& loader, const ui::Rect& frame, const std::string& icon,
                                       int tag, const char* action) {
    auto button = std::make_shared<ui::Button>(frame);
    const auto normal = qn_imageNamed(icon + "_normal");
    const auto selected = qn_imageNamed(icon + "_selected");
    const auto disabled = qn_imageNamed(icon + "_disabled");
    button->setImage(normal, ui::ControlStateNormal);
    button->setImage(selected, ui::ControlStateHighlighted);
    button->setImage(selected, ui::ControlStateSelected);
    button->setImage(selected, ui::ControlStateSelected | ui::ControlStateHighlighted);
    button->setImage(disabled, ui::ControlStateDisabled);
    button->setImage(disabled, ui::ControlStateDisabled | ui::ControlStateSelected);
    button->setTag(tag);
    button->addTarget(loader.owner(), action, ui::ControlEventTouchUpInside);
    return button;
}

void BuildDetailMenu(ui::LayoutLoader& loader) {
    using Menu = DetailMenuViewController;
    const float w = ui::Screen::main().bounds().size.width;
    auto bar = std::make_shared<ui::View>(ui::Rect(0, 0, w, kMenuHeight));
    bar->setBackgroundColor(ui::Color::clear());
    bar->setAutoresizingMask(ui::FlexibleWidth);
    loader.connect("view", bar);
    struct Item {
        const char* outlet;
        const char* icon;
        int tag;
        const char* action;
    };
    const Item items[] = {{"downloadButton", "detail_menu_download", Menu::kDownloadTag, "downloadButtonClicked:"},
                          {"favoriteButton", "detail_menu_favorite", Menu::kFavoriteTag, "favoriteButtonClicked:"},
                          {"shareButton", "detail_menu_share", Menu::kShareTag, "shareButtonClicked:"}};
    const float third = w / 3;
    for (int i = 0; i < 3; ++i) {
        auto button = MenuButton(loader, ui::Rect(third * float(i), 0, third, kMenuHeight), items[i].icon, items[i].tag,
                                 items[i].action);
        bar->addSubview(button);
        loader.connect(items[i].outlet, button);
    }
    loader.addTopLevel(bar);
}

}  // namespace

void registerDetailMenu() {
    if (!ui::hasLayout("DetailMenuViewController")) ui::registerLayout("DetailMenuViewController", BuildDetailMenu);
}
