// SearchDropList: a drop-down list of keyword suggestions to hang under a
// search field: one untitled section of one-line rows on a light grey,
// partly transparent table. Choosing a row sends a click report and calls
// nobody back. Main thread.
#pragma once

#include <string>
#include <vector>

#include "iVistelUI/Common/BaseTableViewController.h"

class SearchDropList : public fnd::Subclass<SearchDropList, BaseTableViewController> {
public:
    static const fnd::Class& class_info();  // "SearchDropList"
    static constexpr float kRowHeight = 35.4f;
    static constexpr unsigned kPageType = 6;

    // The rows are these texts, in order, and the table reloads.
    void setListItems(const std::vector<std::string>& items);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const {
        return o == ui::InterfaceOrientation::portrait;
    }

    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
};
