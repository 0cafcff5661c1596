/*
 * Shows a list of strings as rows of the base class's table and reports taps on them. setListItems
 * rebuilds the base's row records, the cell method lets the base build a cell from them and then
 * recolours it, and a tap looks its text up in those same records. Drawing and reporting thus
 * share one store, which a new list replaces whole.
 */
#include "iVistelUI/Search/SearchDropList.h"

#include "QN/QNCommonKits.h"
#include "QN/QNUI/UIScrollView+QNUI.h"
#include "host/foundation/format.h"
#include "iVistelLogic/Report/ReportManager.h"

namespace {

ui::Color Colour(const QNColor& c) { return ui::Color::rgba(c.red, c.green, c.blue, c.alpha); }

}  // namespace

const fnd::Class& SearchDropList::class_info() {
    static const fnd::Class cls = fnd::Class::make<SearchDropList, BaseTableViewController>("SearchDropList");
    return cls;
}

void SearchDropList::setListItems(const std::vector<std::string>& items) {
    // Clearing comes first so that a new list replaces the old one instead of adding a section to
    // it. An empty list still gets its section, with no rows.
    clearAllSections();
    const int section = addSection(std::string());
    for (const std::string& item : items) addItemOnSec(section, item, false);
    refreshView();
}

void SearchDropList::viewDidLoad() {
    BaseTableViewController::viewDidLoad();
    tableView().setBackgroundColor(Colour(QNCommonKits::UIColorByR(245, 245, 245, 0.7f)));
    tableView().setSeparatorColor(std::nullopt);
}

void SearchDropList::viewWillAppear(bool animated) {
    BaseTableViewController::viewWillAppear(animated);
    qn_scrollToTopAnimated(&tableView(), false);
}

std::optional<float> SearchDropList::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) { return kRowHeight; }

std::shared_ptr<ui::TableViewCell> SearchDropList::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                ui::IndexPath path) {
    // The base builds the cell; the colours are set after it so that they have the last word.
    std::shared_ptr<ui::TableViewCell> cell = BaseTableViewController::tableViewCellForRowAtIndexPath(table, path);
    cell->textLabel().setTextColor(ui::Color::rgba(0.5f, 0.5f, 0.5f));
    cell->textLabel().setBackgroundColor(ui::Color::white());
    cell->setBackgroundColor(ui::Color::white());
    cell->contentView().setBackgroundColor(Colour(QNCommonKits::UIColorByR(245, 245, 245, 0.3f)));
    return cell;
}

void SearchDropList::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    std::shared_ptr<BaseTableViewCellInfo> info = getCellInfoAtSection(path.section, path.row);
    // A path with no record behind it sends no report.
    if (!info) return;
    ReportManager::sharedInstance()->reportClick(
        int(kPageType), fnd::Value::array({fnd::Value(fnd::format("%@", {fnd::Value(info->strText)}))}), fnd::Value(),
        fnd::Value("iPhoneSearch_AssociationButton"));
}
