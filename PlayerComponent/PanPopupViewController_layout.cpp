// The layout "PanPopupViewController": a dark rounded box 198 x 120 with the
// direction arrow centred at the top, the position (white, right-aligned,
// ending at x 104) and the total (grey, from x 104) on one line, and room
// for the dots' row the controller adds at y 98.
#include "PlayerComponent/PanPopupViewController.h"
#include "host/ui/layout.h"

namespace {

void BuildPanPopup(ui::LayoutLoader& loader) {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 198, 120));
    root->setBackgroundColor(ui::Color::rgba255(16, 18, 22, 0.8f));
    root->layer().setCornerRadius(8);
    auto arrow = std::make_shared<ui::ImageView>(ui::Rect(87, 8, 24, 18));
    root->addSubview(arrow);
    // Each label as high as its font's line, centred where the longer texts' frames are.
    auto position = std::make_shared<ui::Label>(ui::Rect(6, 29, 98, 34));
    position->setFont(ui::Font::system(28));
    position->setTextColor(ui::Color::white());
    position->setBackgroundColor(ui::Color::clear());
    position->setTextAlignment(ui::TextAlignment::right);
    root->addSubview(position);
    auto total = std::make_shared<ui::Label>(ui::Rect(104, 37, 70, 24));
    total->setFont(ui::Font::system(20));
    total->setTextColor(ui::Color::rgba255(190, 194, 200, 1));
    total->setBackgroundColor(ui::Color::clear());
    root->addSubview(total);
    loader.connect("directionImageView", arrow);
    loader.connect("nextDurationLabel", position);
    loader.connect("totalDurationLabel", total);
    loader.connect("view", root);
}

}  // namespace

void registerPanPopupLayout() {
    static const bool registered = [] {
        ui::registerLayout("PanPopupViewController", BuildPanPopup);
        return true;
    }();
    (void)registered;
}
