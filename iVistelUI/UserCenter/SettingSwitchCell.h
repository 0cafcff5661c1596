// SettingSwitchCell: a row of buttons that hands each press to its screen.
// The user centre's entries row is one: its buttons' tags tell the screen
// which entry was pressed. A press goes to myViewController's
// "settingSwitchClicked:" with the button; a screen without that operation
// hears nothing. Main thread.
#pragma once

#include <memory>

#include "host/ui/table_view.h"
#include "host/ui/view_controller.h"

class SettingSwitchCell : public fnd::Subclass<SettingSwitchCell, ui::TableViewCell> {
public:
    static const fnd::Class& class_info();  // "SettingSwitchCell", with "switchButtonClicked:"

    explicit SettingSwitchCell(std::string reuseIdentifier)
        : Subclass(ui::TableViewCellStyle::default_style, std::move(reuseIdentifier)) {}

    void switchButtonClicked(const fnd::Ref& sender);

    std::shared_ptr<ui::ViewController> myViewController;
};
