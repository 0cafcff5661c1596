// Small parts the screens' layout builders make again and again: a plain
// label, a titled button wired to its owner, a table cell of a given size.
#pragma once

#include <memory>
#include <type_traits>

#include "host/foundation/object.h"
#include "host/ui/control.h"
#include "host/ui/label.h"
#include "host/ui/table_view.h"

namespace layout_parts {

// A label of that frame: the system font at size points in colour, on a
// clear background.
std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, float size, const ui::Color& colour,
                                     ui::TextAlignment alignment = ui::TextAlignment::left);

// A custom button titled title in the 15-point system font; a touch up
// inside sends action to owner (no action: no target).
std::shared_ptr<ui::Button> makeTextButton(const ui::Rect& frame, const char* title, const fnd::Ref& owner,
                                           const char* action);

// A cell with that reuse identifier, width x height at the origin. A plain
// table view cell takes the default style; a subclass its identifier alone.
template <class Cell>
std::shared_ptr<Cell> makeCell(const char* identifier, float width, float height) {
    std::shared_ptr<Cell> cell;
    if constexpr (std::is_same_v<Cell, ui::TableViewCell>)
        cell = std::make_shared<Cell>(ui::TableViewCellStyle::default_style, identifier);
    else
        cell = std::make_shared<Cell>(identifier);
    cell->setFrame(ui::Rect(0, 0, width, height));
    return cell;
}

}  // namespace layout_parts
