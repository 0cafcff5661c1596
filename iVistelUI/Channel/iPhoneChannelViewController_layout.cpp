// The channel tab's layout "iPhoneChannelViewController": the navigation
// bar (a control that scrolls the grid up when touched) with the title
// button in its middle and the search button on its right, and below it the
// container of the current grid.
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/control.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "iVistelUI/Channel/iPhoneChannelViewController.h"

namespace {
constexpr float kBarHeight = 44;
}  // namespace

// A name that already has a layout is left alone, so calling this again changes nothing. The
// builder reads the application frame when it runs, not when it is registered.
void registerChannelScreenLayout() {
    if (ui::hasLayout(iPhoneChannelViewController::kLayoutName)) return;
    ui::registerLayout(iPhoneChannelViewController::kLayoutName, [](ui::LayoutLoader& loader) {
        // The loader's owner is the target of both buttons, which name their actions as text.
        // Nothing checks those names at compile time, so renaming an action means changing it here
        // too.
        const fnd::Ref& owner = loader.owner();
        ui::Rect app = ui::Screen::main().applicationFrame();
        const float w = app.size.width, h = app.size.height;
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, w, h));
        root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->setBackgroundColor(ui::Color::rgba255(30, 30, 30));
        auto bar = std::make_shared<ui::Control>(ui::Rect(0, 0, w, kBarHeight));
        bar->setBackgroundColor(ui::Color::rgba255(20, 20, 20));
        bar->setAutoresizingMask(ui::FlexibleWidth);
        root->addSubview(bar);
        // The 30-point button sits 7 points down, which centres it vertically in the 44-point bar:
        // 7 + 30 + 7.
        auto title = std::make_shared<CustomButton>(ui::Rect(0, 7, 120, 30));
        title->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
        title->addTarget(owner, "onChannelTypeClicked:", ui::ControlEventTouchUpInside);
        bar->addSubview(title);
        auto search = std::make_shared<ui::Button>(ui::Rect(w - 44, 0, 44, kBarHeight), ui::ButtonType::custom);
        search->setImage(qn_imageNamed("search_icon"), ui::ControlStateNormal);
        // A flexible left margin keeps the button on the right edge when the bar widens: at width
        // 320 it starts at 276, at 480 it moves to 436.
        search->setAutoresizingMask(ui::FlexibleLeftMargin);
        search->addTarget(owner, "onSearchClicked:", ui::ControlEventTouchUpInside);
        bar->addSubview(search);
        // The container takes what the bar leaves: an application frame of 320 by 460 gives it 416
        // points from y 44. Only the container stretches in height, the bar does not.
        auto container = std::make_shared<ui::View>(ui::Rect(0, kBarHeight, w, h - kBarHeight));
        container->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(container);
        loader.connect("view", root);
        loader.connect("navigationBar", bar);
        loader.connect("channelTypeButton", title);
        loader.connect("channelContentContainerView", container);
        loader.addTopLevel(root);
    });
}

// The layout goes in first, so it is there by the time the class can be found by name.
void registerChannelScreen() {
    registerChannelScreenLayout();
    ui::registerClassByName(iPhoneChannelViewController::class_info());
}
