/*
 * Holds a two-level list of sections and rows, and answers the table's questions from it at each
 * call. The editing methods change only that list, so after a batch of edits the screen must call
 * refreshView for the table to ask again. Section and row numbers are checked in one place:
 * getSectionInfoAtIndex and getCellInfoAtSection turn a bad position into null, which the other
 * methods pass on as their own failure value. Heights, text colours and the arrow image are read
 * from the configuration whenever the table asks, while the background and separator colours are
 * set once in viewDidLoad.
 */
#include "QN/QNUI/QNTableViewController.h"

#include "QN/QNFramework.h"
#include "QN/QNFrameworkConfig.h"
#include "QN/QNUI/QNUIValues.h"
#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"

namespace {

// Rows with and without an arrow share this one identifier, so a reused cell may come from a row
// of the other kind.
constexpr const char* kCellIdentifier = "Cell";

std::shared_ptr<QNTableViewCellInfo> make_cell(const std::optional<fnd::UString>& text, bool hasArrow) {
    auto cell = std::make_shared<QNTableViewCellInfo>();
    cell->strText = text;
    cell->bHasArrow = hasArrow;
    return cell;
}

std::shared_ptr<QNTableViewSectionInfo> make_section(const std::optional<fnd::UString>& title) {
    auto section = std::make_shared<QNTableViewSectionInfo>();
    section->strTitle = title;
    return section;
}

// True for 0 to size - 1: with three entries, 2 passes while 3 and -1 fail. An empty list passes
// nothing.
template <class T>
bool within(const std::vector<T>& list, int index) {
    return index >= 0 && size_t(index) < list.size();
}

// An unset colour stays nullopt, so the table's setter receives no colour instead of a made-up
// one.
std::optional<ui::Color> colour(const std::optional<QNColor>& c) {
    return c ? std::optional<ui::Color>(qn_uiValue(*c)) : std::nullopt;
}

}  // namespace

const fnd::Class& QNTableViewCellInfo::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNTableViewCellInfo>("QNTableViewCellInfo");
    return cls;
}

const fnd::Class& QNTableViewSectionInfo::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNTableViewSectionInfo>("QNTableViewSectionInfo");
    return cls;
}

const fnd::Class& QNTableViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<QNTableViewController, ui::TableViewController>("QNTableViewController");
    return cls;
}

int QNTableViewController::addSection(const std::optional<fnd::UString>& title) {
    arSections.push_back(make_section(title));
    return int(arSections.size()) - 1;
}

int QNTableViewController::inserSection(const std::optional<fnd::UString>& title, int secIndex) {
    // secIndex may equal the size, because begin() + size is end() and the insert then appends.
    // With two sections, 2 appends and 3 answers -1.
    if (secIndex < 0 || size_t(secIndex) > arSections.size()) return -1;
    arSections.insert(arSections.begin() + secIndex, make_section(title));
    return secIndex;
}

bool QNTableViewController::deleteSection(int section) {
    if (!within(arSections, section)) return false;
    // Section objects are shared. Whoever still holds this one after the erase sees it without
    // rows.
    arSections[size_t(section)]->arSectionCells.clear();
    arSections.erase(arSections.begin() + section);
    return true;
}

void QNTableViewController::clearAllSections() {
    // Runs from the back so that an erase never shifts a section still to be deleted. An empty
    // list starts at -1 and the loop does not run.
    for (int i = int(arSections.size()) - 1; i >= 0; --i) deleteSection(i);
}

int QNTableViewController::addItemOnSec(int section, const std::optional<fnd::UString>& text, bool hasArrow) {
    QNTableViewSectionInfo* info = getSectionInfoAtIndex(section);
    if (!info) return -1;
    info->arSectionCells.push_back(make_cell(text, hasArrow));
    return int(info->arSectionCells.size()) - 1;
}

int QNTableViewController::insertItemOnSec(int section, int itemIDInSec, const std::optional<fnd::UString>& text,
                                           bool hasArrow) {
    QNTableViewSectionInfo* info = getSectionInfoAtIndex(section);
    if (!info || itemIDInSec < 0 || size_t(itemIDInSec) > info->arSectionCells.size()) return -1;
    info->arSectionCells.insert(info->arSectionCells.begin() + itemIDInSec, make_cell(text, hasArrow));
    return itemIDInSec;
}

bool QNTableViewController::deleteItemOnSec(int section, int itemIDInSec) {
    QNTableViewSectionInfo* info = getSectionInfoAtIndex(section);
    if (!info || !within(info->arSectionCells, itemIDInSec)) return false;
    info->arSectionCells.erase(info->arSectionCells.begin() + itemIDInSec);
    return true;
}

bool QNTableViewController::clearItemsOnSec(int section) {
    QNTableViewSectionInfo* info = getSectionInfoAtIndex(section);
    if (!info) return false;
    info->arSectionCells.clear();
    return true;
}

// The pointer is borrowed from the list. Inserting or deleting other sections does not invalidate
// it, since the vector holds pointers to the sections, but deleting this section may.
QNTableViewSectionInfo* QNTableViewController::getSectionInfoAtIndex(int section) const {
    return within(arSections, section) ? arSections[size_t(section)].get() : nullptr;
}

QNTableViewCellInfo* QNTableViewController::getCellInfoAtSection(int section, int itemIDInSec) const {
    QNTableViewSectionInfo* info = getSectionInfoAtIndex(section);
    return info && within(info->arSectionCells, itemIDInSec) ? info->arSectionCells[size_t(itemIDInSec)].get() : nullptr;
}

void QNTableViewController::refreshView() {
    // Before the view is loaded the edits simply wait in the list.
    if (isViewLoaded()) tableView().reloadData();
}

void QNTableViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    std::shared_ptr<QNFrameworkConfig> config = QNFramework::getConfig();
    ui::TableView& table = tableView();
    table.setBackgroundColor(colour(config->clrQNTableBK));
    // A single line of the separator colour between rows.
    table.setSeparatorColor(colour(config->clrQNTableSep));
}

int QNTableViewController::numberOfSectionsInTableView(ui::TableView&) { return int(arSections.size()); }

int QNTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    QNTableViewSectionInfo* info = getSectionInfoAtIndex(section);
    return info ? int(info->arSectionCells.size()) : 0;
}

std::optional<float> QNTableViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return QNFramework::getConfig()->QNVC().fQNTableCellDefHeight;
}

std::optional<std::string> QNTableViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section) {
    QNTableViewSectionInfo* info = getSectionInfoAtIndex(section);
    // A missing title gives nullopt, while an empty one is passed on as an empty string.
    if (!info || !info->strTitle) return std::nullopt;
    return info->strTitle->utf8();
}

std::optional<float> QNTableViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    QNTableViewSectionInfo* info = getSectionInfoAtIndex(section);
    // Only a title that is present and empty collapses the header to 0. A section without a title
    // keeps the default header height.
    if (info && info->strTitle && info->strTitle->utf8().empty()) return 0.f;
    return QNFramework::getConfig()->QNVC().fQNTableHeaderDefHeight;
}

std::shared_ptr<ui::View> QNTableViewController::tableViewViewForHeaderInSection(ui::TableView&, int section) {
    std::shared_ptr<QNFrameworkConfig> config = QNFramework::getConfig();
    const float h = config->QNVC().fQNTableHeaderDefHeight;
    const float W = view().frame().size.width;
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, W, h));
    // The label starts 10 points in and ends at the right edge, with 4 points free above and
    // below. A header height of 22 gives a label 14 high and, below, a font size of (22 + 4) / 2 =
    // 13.
    auto label = std::make_shared<ui::Label>(ui::Rect(10, 4, W - 10, h - 8));
    if (config->clrQNTableSecText) label->setTextColor(qn_uiValue(*config->clrQNTableSecText));
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::bold_system((h + 4) / 2));
    // For a section outside the list the header is still returned, with no text set.
    if (QNTableViewSectionInfo* info = getSectionInfoAtIndex(section)) label->setText(info->strTitle);
    header->addSubview(label);
    return header;
}

std::shared_ptr<ui::TableViewCell> QNTableViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                        ui::IndexPath path) {
    QNTableViewCellInfo* info = getCellInfoAtSection(path.section, path.row);
    if (!info) return nullptr;
    // A dequeued cell still carries the look of its former row, so the text and the accessory are
    // set again below on both the arrow and the plain path.
    std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, kCellIdentifier);
    std::shared_ptr<QNFrameworkConfig> config = QNFramework::getConfig();
    cell->textLabel().setText(info->strText);
    if (config->clrQNTableText) cell->textLabel().setTextColor(qn_uiValue(*config->clrQNTableText));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::gray);
    if (!info->bHasArrow) {
        // Both the type and the view are reset, because a reused cell may still hold the arrow
        // view of its former row.
        cell->setAccessoryType(ui::TableViewCellAccessoryType::none);
        cell->setAccessoryView(nullptr);
        return cell;
    }
    cell->setAccessoryType(ui::TableViewCellAccessoryType::disclosure_indicator);
    // The tag shows that the kit's arrow is already in place, which saves loading the image and
    // building a view for each reused arrow row.
    if (cell->accessoryView() && cell->accessoryView()->tag() == kArrowTag) return cell;
    std::shared_ptr<ui::Image> arrow =
        config->imgTableAccessArrow.empty() ? nullptr : ui::Image::imageNamed(config->imgTableAccessArrow);
    auto arrow_view = std::make_shared<ui::ImageView>(arrow);
    // The arrow is shown at half its image size: a 20 by 30 image gets a 10 by 15 frame.
    if (arrow) arrow_view->setFrame(ui::Rect(0, 0, arrow->size().width / 2, arrow->size().height / 2));
    arrow_view->setTag(kArrowTag);
    cell->setAccessoryView(arrow_view);
    return cell;
}
