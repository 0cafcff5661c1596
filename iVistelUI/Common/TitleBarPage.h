// The plain page of the list screens (settings, user centre, play history,
// favourites): a light grey root the size of the application frame and,
// across its top, the blue title bar with a centred white title. Each
// screen adds its own buttons to the bar and its content under it.
#pragma once

#include <memory>

#include "host/foundation/object.h"
#include "host/ui/label.h"
#include "host/ui/table_view.h"
#include "host/ui/view.h"

namespace title_bar_page {

constexpr float kBarHeight = 44;  // the title bar's height; the content starts under it

// The page's root: width x height, flexible both ways, light grey.
std::shared_ptr<ui::View> makeRoot(float width, float height);

// Whether the bar follows the page's width when the page is resized.
enum class BarWidth { fixed, flexible };

struct TitleBar {
    std::shared_ptr<ui::View> bar;     // blue, width x kBarHeight at the top
    std::shared_ptr<ui::Label> title;  // white, 18 points, centred; no text yet
};

// The bar, not yet added to a page. The title keeps titleInset points clear
// at either end for the bar's buttons.
TitleBar makeTitleBar(float width, float titleInset, BarWidth barWidth);

// The bar of a page pushed on a tab's stack (whose own bar is hidden): as
// wide as the page and following it, "返回" on the left sending
// "backBtnClicked:" to the owner.
TitleBar makeTitleBarWithBack(float width, const fnd::Ref& owner);

// The page's plain list under the bar, filling the rest of a page of
// width x height and following its size.
std::shared_ptr<ui::TableView> makeListUnderBar(float width, float height);

}  // namespace title_bar_page
