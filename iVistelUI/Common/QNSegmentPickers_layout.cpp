// The layouts of the segment pickers.
// "QNSegmentDetailMoreViewcontroller": the More popover's content, 388 x 84:
// a dark backdrop and, across it, the bar of the overflow segments (388
// wide, so that segments of 92 widen to 97), whose value changes reach
// segmentButtonClick:.
// "QNSegmentMoreViewController": a landscape screen whose whole area is the
// tap area, with the list on a dark panel at its right.
#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/layout.h"
#include "host/ui/table_view.h"
#include "iVistelUI/Common/QNMoreSegmentedControl.h"
#include "iVistelUI/Common/QNSegmentPickers.h"

namespace {

const ui::Color kBackdrop = ui::Color::rgba255(34, 38, 46, 0.94f);

void BuildDetailMore(ui::LayoutLoader& loader) {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 388, 84));
    root->setBackgroundColor(ui::Color::clear());
    auto backdrop = std::make_shared<ui::ImageView>(root->bounds());
    backdrop->setBackgroundColor(kBackdrop);
    backdrop->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(backdrop);
    auto bar = loader.make<QNMoreSegmentedControl>();
    bar->setFrame(ui::Rect(2, 18, 388, 48));
    root->addSubview(bar);
    if (loader.owner()) bar->addTarget(loader.owner(), "segmentButtonClick:", ui::ControlEventValueChanged);
    loader.connect("imageView", backdrop);
    loader.connect("segmentedControl", bar);
    loader.connect("view", root);
}

void BuildMoreList(ui::LayoutLoader& loader) {
    qn_buildListPickerLayout(loader, ui::Rect(270, 0, 210, 320), kBackdrop, ui::Rect(275, 20, 200, 280));
}

}  // namespace

std::shared_ptr<ui::TableView> qn_buildListPickerLayout(ui::LayoutLoader& loader, ui::Rect panelFrame,
                                                        const ui::Color& panelColour, ui::Rect tableFrame) {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 480, 320));
    root->setBackgroundColor(ui::Color::clear());
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    auto tap = std::make_shared<ui::View>(root->bounds());
    tap->setBackgroundColor(ui::Color::clear());
    tap->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(tap);
    auto panel = std::make_shared<ui::View>(panelFrame);
    panel->setBackgroundColor(panelColour);
    panel->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleHeight);
    root->addSubview(panel);
    auto table = std::make_shared<ui::TableView>(tableFrame);
    table->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleHeight);
    root->addSubview(table);
    loader.connect("tapView", tap);
    loader.connect("tableView", table);
    loader.connect("view", root);
    return table;
}

void registerSegmentPickerLayouts() {
    static const bool registered = [] {
        ui::registerLayout("QNSegmentDetailMoreViewcontroller", BuildDetailMore);
        ui::registerLayout("QNSegmentMoreViewController", BuildMoreList);
        return true;
    }();
    (void)registered;
}
