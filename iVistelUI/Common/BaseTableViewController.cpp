/*
 * Keeps a list screen's content as sections of rows and answers the table's questions from it. The
 * editing methods change only those arrays, so what is on screen follows after refreshView.
 * Lookups go through the two bounds-checked getters, so the table callbacks also cope with an
 * index that has no data behind it. Colours, header height and the arrow image are fetched from
 * the shell's theme each time they are needed, and a missing theme is allowed for.
 */
#include "iVistelUI/Common/BaseTableViewController.h"

#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI/Common/AppShellHost.h"
#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"

namespace {

// The sign is tested before the cast; otherwise -1 would turn into a huge unsigned number.
bool in_range(int index, size_t count) { return index >= 0 && size_t(index) < count; }

float header_height(const ThemeLib* theme) { return theme ? theme->UIC().fBaseTableHeaderDefHeight : 0; }

}  // namespace

const fnd::Class& BaseTableViewCellInfo::class_info() {
    static const fnd::Class cls = fnd::Class::make<BaseTableViewCellInfo>("BaseTableViewCellInfo");
    return cls;
}

const fnd::Class& BaseTableViewSectionInfo::class_info() {
    static const fnd::Class cls = fnd::Class::make<BaseTableViewSectionInfo>("BaseTableViewSectionInfo");
    return cls;
}

const fnd::Class& BaseTableViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<BaseTableViewController, ui::TableViewController>("BaseTableViewController", [](auto& ops) {
            // Makes the reload callable by name as well as directly.
            ops.def("refreshView", [](BaseTableViewController& self) { self.refreshView(); });
        });
    return cls;
}

int BaseTableViewController::addSection(std::optional<std::string> title) {
    return inserSection(std::move(title), sectionCount());
}

int BaseTableViewController::inserSection(std::optional<std::string> title, int secIndex) {
    // An index equal to the count is valid and appends: with two sections 0, 1 and 2 are accepted
    // and 3 gives -1. Sections from the insertion point on move up by one, so indexes a caller
    // kept for them go stale.
    if (secIndex < 0 || secIndex > sectionCount()) return -1;
    auto section = std::make_shared<BaseTableViewSectionInfo>();
    section->strTitle = std::move(title);
    arSections.insert(arSections.begin() + secIndex, std::move(section));
    return secIndex;
}

bool BaseTableViewController::deleteSection(int index) {
    if (!in_range(index, arSections.size())) return false;
    // Sections are handed out as shared pointers, so a caller may still hold this one after the
    // erase; it then sees a section without rows.
    arSections[size_t(index)]->arSectionCells.clear();
    arSections.erase(arSections.begin() + index);
    return true;
}

void BaseTableViewController::clearAllSections() {
    // Going from the last to the first keeps the remaining indexes valid while sections are
    // removed.
    for (int i = sectionCount() - 1; i >= 0; --i) deleteSection(i);
}

int BaseTableViewController::addItemOnSec(int section, std::string text, bool hasArrow) {
    std::shared_ptr<BaseTableViewSectionInfo> info = getSectionInfoAtIndex(section);
    if (!info) return -1;
    return insertItemOnSec(section, int(info->arSectionCells.size()), std::move(text), hasArrow);
}

int BaseTableViewController::insertItemOnSec(int section, int itemIDInSec, std::string text, bool hasArrow) {
    std::shared_ptr<BaseTableViewSectionInfo> info = getSectionInfoAtIndex(section);
    // As with sections, the position just past the last row is allowed and appends, which is what
    // addItemOnSec relies on.
    if (!info || itemIDInSec < 0 || size_t(itemIDInSec) > info->arSectionCells.size()) return -1;
    auto cell = std::make_shared<BaseTableViewCellInfo>();
    cell->strText = std::move(text);
    cell->bHasArrow = hasArrow;
    info->arSectionCells.insert(info->arSectionCells.begin() + itemIDInSec, std::move(cell));
    return itemIDInSec;
}

bool BaseTableViewController::deleteItemOnSec(int section, int itemIDInSec) {
    std::shared_ptr<BaseTableViewSectionInfo> info = getSectionInfoAtIndex(section);
    if (!info || !in_range(itemIDInSec, info->arSectionCells.size())) return false;
    info->arSectionCells.erase(info->arSectionCells.begin() + itemIDInSec);
    return true;
}

bool BaseTableViewController::clearItemsOnSec(int section) {
    std::shared_ptr<BaseTableViewSectionInfo> info = getSectionInfoAtIndex(section);
    if (!info) return false;
    info->arSectionCells.clear();
    return true;
}

std::shared_ptr<BaseTableViewSectionInfo> BaseTableViewController::getSectionInfoAtIndex(int index) const {
    return in_range(index, arSections.size()) ? arSections[size_t(index)] : nullptr;
}

std::shared_ptr<BaseTableViewCellInfo> BaseTableViewController::getCellInfoAtSection(int section,
                                                                                     int itemIDInSec) const {
    std::shared_ptr<BaseTableViewSectionInfo> info = getSectionInfoAtIndex(section);
    if (!info || !in_range(itemIDInSec, info->arSectionCells.size())) return nullptr;
    return info->arSectionCells[size_t(itemIDInSec)];
}

void BaseTableViewController::refreshView() {
    // Content may be built before the view is loaded; there is no table to reload then, and the
    // arrays are read when the table first asks.
    if (isViewLoaded()) tableView().reloadData();
}

void BaseTableViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    std::shared_ptr<const ThemeLib> theme = shellThemeLib();
    if (!theme) return;
    ui::TableView& table = tableView();
    // Each theme colour is optional; one that is absent leaves the table's own colour in place.
    if (theme->clrBaseTableBK()) table.setBackgroundColor(*theme->clrBaseTableBK());
    if (theme->clrBaseTableSep()) table.setSeparatorColor(*theme->clrBaseTableSep());
}

int BaseTableViewController::numberOfSectionsInTableView(ui::TableView&) { return sectionCount(); }

int BaseTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    std::shared_ptr<BaseTableViewSectionInfo> info = getSectionInfoAtIndex(section);
    return info ? int(info->arSectionCells.size()) : 0;
}

std::optional<std::string> BaseTableViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section) {
    std::shared_ptr<BaseTableViewSectionInfo> info = getSectionInfoAtIndex(section);
    return info ? info->strTitle : std::nullopt;
}

std::optional<float> BaseTableViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    std::shared_ptr<BaseTableViewSectionInfo> info = getSectionInfoAtIndex(section);
    // Only a title that is present but empty collapses the header. A nil title falls through to
    // the theme's height, so its section keeps a blank band.
    if (info && info->strTitle && info->strTitle->empty()) return 0.f;
    return header_height(shellThemeLib().get());
}

std::shared_ptr<ui::View> BaseTableViewController::tableViewViewForHeaderInSection(ui::TableView&, int section) {
    std::shared_ptr<const ThemeLib> theme = shellThemeLib();
    const float h = header_height(theme.get());
    const float width = view().frame().size.width;
    auto container = std::make_shared<ui::View>(ui::Rect(0, 0, width, h));
    container->setBackgroundColor(ui::Color::clear());
    // The label is inset by 4 points above and below, and its font follows the header height: a
    // height of 24 gives a label 16 high with a 14-point font.
    auto label = std::make_shared<ui::Label>(ui::Rect(10, 4, width - 10, h - 8));
    if (theme && theme->clrBaseTableSecText()) label->setTextColor(*theme->clrBaseTableSecText());
    label->setBackgroundColor(ui::Color::clear());
    std::shared_ptr<BaseTableViewSectionInfo> info = getSectionInfoAtIndex(section);
    // A nil title leaves the label without text, but the header view is still returned.
    if (info && info->strTitle) label->setText(fnd::UString(*info->strTitle));
    label->setFont(ui::Font::bold_system((h + 4) / 2));
    container->addSubview(label);
    return container;
}

std::shared_ptr<ui::TableViewCell> BaseTableViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                          ui::IndexPath path) {
    std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, kCellIdentifier);
    std::shared_ptr<BaseTableViewCellInfo> info = getCellInfoAtSection(path.section, path.row);
    std::shared_ptr<const ThemeLib> theme = shellThemeLib();
    // The text is set even when the row has no data, because a reused cell still carries the text
    // of its former row.
    cell->textLabel().setText(fnd::UString(info ? info->strText : std::string()));
    if (theme && theme->clrBaseTableText()) cell->textLabel().setTextColor(*theme->clrBaseTableText());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::gray);
    if (info && info->bHasArrow) {
        cell->setAccessoryType(ui::TableViewCellAccessoryType::disclosure_indicator);
        // The tag marks the theme's arrow. A reused cell that already has it keeps its view, and
        // any other accessory is replaced.
        if (!cell->accessoryView() || cell->accessoryView()->tag() != kArrowTag) {
            std::shared_ptr<ui::Image> arrow =
                theme ? ui::Image::imageNamed(theme->imgTableAccessArrow()) : nullptr;
            auto view = std::make_shared<ui::ImageView>(arrow);
            // The arrow is shown at half the image's size: an image of 20 by 30 gets a frame of 10
            // by 15. Without an image the view keeps its default frame.
            if (arrow) view->setFrame(ui::Rect(0, 0, arrow->size().width / 2, arrow->size().height / 2));
            view->setTag(kArrowTag);
            cell->setAccessoryView(view);
        }
    } else {
        cell->setAccessoryType(ui::TableViewCellAccessoryType::none);
        // Both accessories are cleared, or a cell reused from an arrow row would go on showing the
        // arrow.
        cell->setAccessoryView(nullptr);
    }
    return cell;
}
