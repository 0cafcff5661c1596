// TableViewController: a controller whose view is a table view of the
// style it was made with, filling the main screen's application frame
// (flexible width and height). The controller is the table's data source
// and delegate, so a subclass answers the rows, the cells and every
// table or scroll callback it wants by overriding them; by default the
// table has no rows. A table view given with setTableView becomes the view
// and is wired the same way.
//
// Appearance: the first will-appear reloads the table; each will-appear
// deselects the selected row (animated as the appearance) while
// clearsSelectionOnViewWillAppear is set, as it is by default. A memory
// warning may unload the view; the next access makes a new table.
#pragma once

#include <memory>

#include "host/ui/table_view.h"
#include "host/ui/view_controller.h"

namespace ui {

class TableViewController : public fnd::Subclass<TableViewController, ViewController>,
                            public TableViewDataSource,
                            public TableViewDelegate {
public:
    static const fnd::Class& class_info();  // "UITableViewController"

    explicit TableViewController(TableViewStyle style = TableViewStyle::plain) : style_(style) {}

    TableViewStyle style() const { return style_; }
    // The table, loaded with the view on first access.
    TableView& tableView() { return *tableViewRef(); }
    std::shared_ptr<TableView> tableViewRef();
    // Becomes the view, with this controller as its data source and delegate.
    void setTableView(std::shared_ptr<TableView> table);

    bool clearsSelectionOnViewWillAppear() const { return clears_selection_; }
    void setClearsSelectionOnViewWillAppear(bool c) { clears_selection_ = c; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    // No rows, and so no cells, unless a subclass says otherwise.
    int tableViewNumberOfRowsInSection(TableView& table, int section) override;
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, IndexPath path) override;

private:
    void wire(TableView& table);

    TableViewStyle style_;
    bool clears_selection_ = true;
    std::weak_ptr<TableView> reloaded_;  // the table the first appearance reloaded
};

}  // namespace ui
