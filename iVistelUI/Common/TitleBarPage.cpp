/*
 * Builds the pieces of a list page: the root, the bar with its title, and the table below. The
 * functions keep no state, and the caller puts the pieces together. Bar and list both take their
 * edge from kBarHeight, so they meet without overlap.
 */
#include "iVistelUI/Common/TitleBarPage.h"

#include "host/ui/color.h"
#include "iVistelUI/Common/LayoutParts.h"

namespace title_bar_page {

std::shared_ptr<ui::View> makeRoot(float width, float height) {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, width, height));
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->setBackgroundColor(ui::Color::rgba255(240, 242, 245));
    return root;
}

TitleBar makeTitleBar(float width, float titleInset, BarWidth barWidth) {
    TitleBar made;
    made.bar = std::make_shared<ui::View>(ui::Rect(0, 0, width, kBarHeight));
    made.bar->setBackgroundColor(ui::Color::rgba255(22, 84, 152));
    if (barWidth == BarWidth::flexible) made.bar->setAutoresizingMask(ui::FlexibleWidth);
    // The inset is taken off both ends, which keeps the title centred on the bar: width 320 and
    // inset 80 give a label from 80 to 240.
    made.title = layout_parts::makeLabel(ui::Rect(titleInset, 0, width - 2 * titleInset, kBarHeight), 18,
                                         ui::Color::white(), ui::TextAlignment::center);
    made.bar->addSubview(made.title);
    return made;
}

TitleBar makeTitleBarWithBack(float width, const fnd::Ref& owner) {
    // The button below ends at 5 + 60 = 65, inside the 80 points kept clear of the title.
    TitleBar made = makeTitleBar(width, 80, BarWidth::flexible);
    made.bar->addSubview(layout_parts::makeTextButton(ui::Rect(5, 7, 60, 30), "返回", owner, "backBtnClicked:"));
    return made;
}

std::shared_ptr<ui::TableView> makeListUnderBar(float width, float height) {
    auto list = std::make_shared<ui::TableView>(ui::Rect(0, kBarHeight, width, height - kBarHeight),
                                                ui::TableViewStyle::plain);
    list->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    return list;
}

}  // namespace title_bar_page
