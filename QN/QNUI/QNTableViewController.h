// The kit's sectioned table controller for settings-style screens: the
// screen fills a list of sections (a title and text rows that may show
// the kit's disclosure arrow) and the controller answers the table from
// it with the configured colours, heights and arrow image. Screens derive
// from it and handle row selection themselves. Positions are 0-based; a
// position outside the lists answers -1, false or null and changes
// nothing. Nothing reloads the table but refreshView. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "host/foundation/ustring.h"
#include "host/ui/table_view_controller.h"

class QNTableViewCellInfo : public fnd::Subclass<QNTableViewCellInfo> {
public:
    static const fnd::Class& class_info();  // "QNTableViewCellInfo"
    std::optional<fnd::UString> strText;
    bool bHasArrow = false;
};

class QNTableViewSectionInfo : public fnd::Subclass<QNTableViewSectionInfo> {
public:
    static const fnd::Class& class_info();  // "QNTableViewSectionInfo"
    std::optional<fnd::UString> strTitle;  // none or empty: no title
    std::vector<std::shared_ptr<QNTableViewCellInfo>> arSectionCells;
};

class QNTableViewController : public fnd::Subclass<QNTableViewController, ui::TableViewController> {
public:
    static const fnd::Class& class_info();  // "QNTableViewController"
    // The kit arrow's tag, by which a reused cell's arrow is known.
    static constexpr int kArrowTag = 5202020;

    explicit QNTableViewController(ui::TableViewStyle style = ui::TableViewStyle::plain) : Subclass(style) {}

    int addSection(const std::optional<fnd::UString>& title);
    // At a position from 0 to the count; beyond it -1.
    int inserSection(const std::optional<fnd::UString>& title, int secIndex);
    bool deleteSection(int section);
    void clearAllSections();
    int addItemOnSec(int section, const std::optional<fnd::UString>& text, bool hasArrow);
    // At a position from 0 to the row count; beyond it -1.
    int insertItemOnSec(int section, int itemIDInSec, const std::optional<fnd::UString>& text, bool hasArrow);
    bool deleteItemOnSec(int section, int itemIDInSec);
    bool clearItemsOnSec(int section);
    QNTableViewSectionInfo* getSectionInfoAtIndex(int section) const;
    QNTableViewCellInfo* getCellInfoAtSection(int section, int itemIDInSec) const;
    const std::vector<std::shared_ptr<QNTableViewSectionInfo>>& sections() const { return arSections; }
    // Reloads the table when the view exists.
    void refreshView();

    void viewDidLoad() override;
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskPortrait; }

    int numberOfSectionsInTableView(ui::TableView& table) override;
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& table, int section) override;
    std::optional<float> tableViewHeightForHeaderInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

private:
    std::vector<std::shared_ptr<QNTableViewSectionInfo>> arSections;
};
