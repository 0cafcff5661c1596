/*
 * Builds the episode list's cells and pull zones in code and registers the builders under layout
 * names, so the list loads them as it would any layout. A builder stores the cell's controls in
 * its fields, or tags a zone's parts, and that is how the list reaches them later. The grid cell
 * also turns an item's state into button flags, which select among the pictures and colours its
 * builder set.
 */
#include "PlayerComponent/VistelEpisodeCell.h"

#include "PlayerComponent/Controller/NSBundle+Extension.h"
#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"

const fnd::Class& VistelEpisodeCell1::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelEpisodeCell1, BaseTableViewCell>("VistelEpisodeCell1");
    return cls;
}

void VistelEpisodeCell1::updateEpisodeIndex(int slot, int state) {
    // A slot whose button was not filled in is skipped as well, so a partly built cell can be
    // updated.
    if (slot < 0 || slot >= kSlots || !titleLabels[slot]) return;
    ui::Button& button = *titleLabels[slot];
    switch (state) {
        case VistelEpisodeItemNormal:
            button.setSelected(false);
            button.setHighlighted(false);
            break;
        case VistelEpisodeItemPlaying:
            // The selected flag is left as the previous state had it.
            button.setHighlighted(true);
            break;
        case VistelEpisodeItemMarked:
            button.setSelected(true);
            button.setHighlighted(false);
            break;
        default:
            break;
    }
}

const fnd::Class& VistelEpisodeCell2::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelEpisodeCell2, BaseTableViewCell>("VistelEpisodeCell2");
    return cls;
}

// Works in two steps, the bundle giving the file's path and the image being read from it. A
// missing bundle or name ends in null, so callers have to accept a null picture.
std::shared_ptr<ui::Image> vistel_bundleImage(std::string_view name) {
    const fnd::ResourceBundle* bundle = myResourcesBundle();
    if (!bundle) return nullptr;
    std::optional<fnd::ImageInfo> info = bundle->image_named(name);
    return info ? ui::Image::imageWithContentsOfFile(info->path) : nullptr;
}

// The layouts.

namespace {

constexpr float kCellWidth = 235;  // the side panels' width
constexpr float kGridRowHeight = 55;
constexpr float kRowHeight = 45;
constexpr float kZoneHeight = 60;
// Four slots fill the width: the last starts at 5 + 57 * 3 = 176 and ends at 229 of 235, with 4
// points between neighbours.
constexpr float kItemLeft = 5, kItemPitch = 57, kItemWidth = 53, kItemTop = 5, kItemHeight = 45;
constexpr float kBadgeWidth = 22, kBadgeHeight = 12;

const ui::Color kGrey = ui::Color::rgba255(0xb9, 0xba, 0xba);
const ui::Color kBlue = ui::Color::rgba255(0x2c, 0xa1, 0xf1);

// A grid row: four item buttons (normal: the popup button picture and grey
// text; playing: the pressed picture and white text; marked: the blue
// text) and a trailer badge at each button's top right.
void BuildEpisodeCell1(ui::LayoutLoader& loader) {
    auto cell = loader.make<VistelEpisodeCell1>();
    cell->setFrame(ui::Rect(0, 0, kCellWidth, kGridRowHeight));
    std::shared_ptr<ui::Image> normal = vistel_bundleImage("btn_popup_normal");
    std::shared_ptr<ui::Image> pressed = vistel_bundleImage("btn_popup_present");
    std::shared_ptr<ui::Image> badge = vistel_bundleImage("episode_trailer_badge");
    for (int i = 0; i < VistelEpisodeCell1::kSlots; ++i) {
        const float x = kItemLeft + kItemPitch * float(i);
        auto button = std::make_shared<ui::Button>(ui::Rect(x, kItemTop, kItemWidth, kItemHeight));
        button->setBackgroundImage(normal, ui::ControlStateNormal);
        button->setBackgroundImage(pressed, ui::ControlStateHighlighted);
        button->setTitleColor(kGrey, ui::ControlStateNormal);
        button->setTitleColor(ui::Color::white(), ui::ControlStateHighlighted);
        button->setTitleColor(kBlue, ui::ControlStateSelected);
        button->titleLabel().setFont(ui::Font::system(14));
        button->titleLabel().setTextAlignment(ui::TextAlignment::center);
        cell->contentView().addSubview(button);
        auto view = std::make_shared<ui::ImageView>(badge);
        // Right-aligned with the button: slot 0 spans 5 to 58, so its badge runs from 36 to 58. It
        // is added after the button so that it lies on top.
        view->setFrame(ui::Rect(x + kItemWidth - kBadgeWidth, kItemTop, kBadgeWidth, kBadgeHeight));
        view->setHidden(true);
        cell->contentView().addSubview(view);
        // Button and badge share one index; the list relies on this when it shows a badge for a
        // slot.
        cell->titleLabels[i] = button;
        cell->prevueViews[i] = view;
    }
    // The list takes the first top-level object of a layout, so the cell has to be added before
    // anything else.
    loader.addTopLevel(cell);
}

// One item a row: the title across the row, a thin progress bar under it (hidden).
void BuildEpisodeCell2(ui::LayoutLoader& loader) {
    auto cell = loader.make<VistelEpisodeCell2>();
    cell->setFrame(ui::Rect(0, 0, kCellWidth, kRowHeight));
    auto label = std::make_shared<ui::Label>(ui::Rect(10, 0, kCellWidth - 20, kRowHeight));
    label->setFont(ui::Font::system(15));
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(kGrey);
    label->setAutoresizingMask(ui::FlexibleWidth);
    cell->contentView().addSubview(label);
    // Sits at 40 of the 45-point row, 2 points high, with the label's left edge and width.
    auto progress = std::make_shared<ui::ProgressView>(ui::Rect(10, kRowHeight - 5, kCellWidth - 20, 2));
    progress->setHidden(true);
    progress->setAutoresizingMask(ui::FlexibleWidth);
    cell->contentView().addSubview(progress);
    cell->titleLabel = label;
    cell->progressView = progress;
    loader.addTopLevel(cell);
}

// A pull zone: the arrow (tag 100) and the spinner (102) at the left, the text (101) across the middle.
void BuildZone(ui::LayoutLoader& loader) {
    auto zone = std::make_shared<ui::View>(ui::Rect(0, 0, kCellWidth, kZoneHeight));
    zone->setBackgroundColor(ui::Color::clear());
    auto arrow = std::make_shared<ui::ImageView>(vistel_bundleImage("refresh_arrow"));
    arrow->setFrame(ui::Rect(30, 14, 16, 32));
    // The controller finds the zone's parts by tag and class, so a changed tag leaves that part
    // untouched with no error.
    arrow->setTag(100);
    zone->addSubview(arrow);
    auto label = std::make_shared<ui::Label>(ui::Rect(60, 20, kCellWidth - 120, 20));
    label->setTag(101);
    label->setFont(ui::Font::system(13));
    label->setTextColor(kGrey);
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::center);
    label->setAutoresizingMask(ui::FlexibleWidth);
    zone->addSubview(label);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::white);
    // Centred on the same point as the arrow, (38, 30), so one can take the other's place when
    // loading starts.
    spinner->setFrame(ui::Rect(28, 20, 20, 20));
    spinner->setTag(102);
    zone->addSubview(spinner);
    loader.addTopLevel(zone);
}

}  // namespace

void registerEpisodeListLayouts() {
    // The static's initialiser runs once however many lists are made, so each controller can call
    // this from its constructor.
    static const bool registered = [] {
        ui::registerLayout("EpisodeCell1", BuildEpisodeCell1);
        ui::registerLayout("EpisodeCell2", BuildEpisodeCell2);
        // Both zones share a builder with an empty label; the text for each direction is set when
        // the refresh state changes.
        ui::registerLayout("RefreshHeader", BuildZone);
        ui::registerLayout("RefreshFooter", BuildZone);
        return true;
    }();
    (void)registered;
}
