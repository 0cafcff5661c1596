#include "iVistelUI/Common/TitleBarPage.h"

#include "host/ui/color.h"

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
    made.title = std::make_shared<ui::Label>(ui::Rect(titleInset, 0, width - 2 * titleInset, kBarHeight));
    made.title->setFont(ui::Font::system(18));
    made.title->setTextColor(ui::Color::white());
    made.title->setBackgroundColor(ui::Color::clear());
    made.title->setTextAlignment(ui::TextAlignment::center);
    made.bar->addSubview(made.title);
    return made;
}

}  // namespace title_bar_page
