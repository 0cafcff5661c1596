// BaseTableViewController: a plain list screen built from data: sections,
// each with a title ("" for none, nil still gets a header), of rows with a
// text and an optional disclosure arrow, served to the table in the theme's
// colours and header layout. Building the content never reloads the table;
// the caller calls refreshView. Indexes are 0-based; out-of-range indexes
// answer -1, NO or null and change nothing. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/object.h"
#include "host/ui/device.h"
#include "host/ui/table_view_controller.h"

class BaseTableViewCellInfo : public fnd::Subclass<BaseTableViewCellInfo> {
public:
    static const fnd::Class& class_info();  // "BaseTableViewCellInfo"
    std::string strText;
    bool bHasArrow = false;
};

class BaseTableViewSectionInfo : public fnd::Subclass<BaseTableViewSectionInfo> {
public:
    static const fnd::Class& class_info();  // "BaseTableViewSectionInfo"
    std::optional<std::string> strTitle;
    std::vector<std::shared_ptr<BaseTableViewCellInfo>> arSectionCells;
};

class BaseTableViewController : public fnd::Subclass<BaseTableViewController, ui::TableViewController> {
public:
    static const fnd::Class& class_info();  // "BaseTableViewController"
    static constexpr int kArrowTag = 5202020;
    static constexpr const char* kCellIdentifier = "Cell";

    BaseTableViewController() = default;

    int addSection(std::optional<std::string> title);
    int inserSection(std::optional<std::string> title, int secIndex);
    bool deleteSection(int index);
    void clearAllSections();
    int addItemOnSec(int section, std::string text, bool hasArrow);
    int insertItemOnSec(int section, int itemIDInSec, std::string text, bool hasArrow);
    bool deleteItemOnSec(int section, int itemIDInSec);
    bool clearItemsOnSec(int section);
    std::shared_ptr<BaseTableViewSectionInfo> getSectionInfoAtIndex(int index) const;
    std::shared_ptr<BaseTableViewCellInfo> getCellInfoAtSection(int section, int itemIDInSec) const;
    void refreshView();

    int sectionCount() const { return int(arSections.size()); }

    void viewDidLoad() override;
    // Portrait only.
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const {
        return orientation == ui::InterfaceOrientation::portrait;
    }

    int numberOfSectionsInTableView(ui::TableView& table) override;
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& table, int section) override;
    std::optional<float> tableViewHeightForHeaderInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

private:
    std::vector<std::shared_ptr<BaseTableViewSectionInfo>> arSections;
};
