/*
 * Ties a controller to the table it shows: loadView and setTableView both go through wire, so
 * either table asks this controller for its rows and reports to it. Appearing then reloads the
 * table if it is not the one reloaded last.
 */
#include "host/ui/table_view_controller.h"

#include "host/ui/screen.h"

namespace ui {

const fnd::Class& TableViewController::class_info() {
    static const fnd::Class cls = fnd::Class::make<TableViewController, ViewController>("UITableViewController", [](auto& ops) {
        ops.def("tableView", [](TableViewController& c) { return fnd::Value(c.tableViewRef()); });
    });
    return cls;
}

// Null when the view is not a TableView; viewWillAppear then does nothing more.
std::shared_ptr<TableView> TableViewController::tableViewRef() {
    return std::dynamic_pointer_cast<TableView>(viewRef());
}

void TableViewController::wire(TableView& table) {
    // Before the controller is owned by a shared pointer there is nobody to wire.
    auto self = std::static_pointer_cast<TableViewController>(weak_from_this().lock());
    table.setDataSource(std::weak_ptr<TableViewDataSource>(self));
    table.setDelegate(std::weak_ptr<TableViewDelegate>(self));
}

void TableViewController::setTableView(std::shared_ptr<TableView> table) {
    // A null table skips the wiring but still goes to setView.
    if (table) wire(*table);
    setView(std::move(table));
}

void TableViewController::loadView() {
    auto table = std::make_shared<TableView>(Screen::main().applicationFrame(), style_);
    table->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setTableView(std::move(table));
}

void TableViewController::viewWillAppear(bool animated) {
    auto table = tableViewRef();
    if (!table) return;
    // The weak pointer locks to null once its table is gone, so a table made after an unload
    // counts as new and is reloaded.
    if (reloaded_.lock() != table) {
        reloaded_ = table;
        table->reloadData();
    }
    if (clears_selection_)
        if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, animated);
}

int TableViewController::tableViewNumberOfRowsInSection(TableView&, int) { return 0; }

std::shared_ptr<TableViewCell> TableViewController::tableViewCellForRowAtIndexPath(TableView&, IndexPath) {
    return nullptr;
}

}  // namespace ui
