// SettingShareCell: a microblog account's row of the settings screen, its
// service's name and the button that binds or unbinds the account. The
// button shows the state: "bind" pictures at x 227, 64 wide, or "unbind"
// pictures at x 211, 80 wide; its y and height stay, so its right edge is
// at 291 in both. Main thread.
#pragma once

#include <memory>
#include <string>

#include "host/ui/control.h"
#include "host/ui/label.h"
#include "host/ui/table_view.h"

class SettingShareCell : public fnd::Subclass<SettingShareCell, ui::TableViewCell> {
public:
    static const fnd::Class& class_info();  // "SettingShareCell"
    static constexpr float kUnboundX = 227, kUnboundWidth = 64;
    static constexpr float kBoundX = 211, kBoundWidth = 80;

    explicit SettingShareCell(std::string reuseIdentifier)
        : Subclass(ui::TableViewCellStyle::default_style, std::move(reuseIdentifier)) {}

    // Dresses the button for the account's state.
    void changeButtonState(bool bound);

    std::shared_ptr<ui::Label> nameLabel;
    std::shared_ptr<ui::Button> imageButton;
};
