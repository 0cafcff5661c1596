// Plain views the player screen's layouts name: the control bar, the header
// bar, the touch areas of the small-window mode, and the base of the
// player's table cells. They add nothing to the toolkit's views.
#pragma once

#include <string>

#include "host/ui/layout.h"
#include "host/ui/table_view.h"
#include "host/ui/view.h"

class VistelControlView : public fnd::Subclass<VistelControlView, ui::View> {
public:
    static const fnd::Class& class_info();  // "VistelControlView"
    using Subclass::Subclass;
    explicit VistelControlView(const ui::LayoutCoder&) : Subclass(ui::Rect()) {}
};

class VistelHeaderView : public fnd::Subclass<VistelHeaderView, ui::View> {
public:
    static const fnd::Class& class_info();  // "VistelHeaderView"
    using Subclass::Subclass;
    explicit VistelHeaderView(const ui::LayoutCoder&) : Subclass(ui::Rect()) {}
};

class VistelTouchView : public fnd::Subclass<VistelTouchView, ui::View> {
public:
    static const fnd::Class& class_info();  // "VistelTouchView"
    using Subclass::Subclass;
    explicit VistelTouchView(const ui::LayoutCoder&) : Subclass(ui::Rect()) {}
};

class BaseTableViewCell : public fnd::Subclass<BaseTableViewCell, ui::TableViewCell> {
public:
    static const fnd::Class& class_info();  // "BaseTableViewCell"
    BaseTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
        : Subclass(style, std::move(reuseIdentifier)) {}
    BaseTableViewCell(const ui::LayoutCoder&, std::string reuseIdentifier)
        : Subclass(ui::TableViewCellStyle::default_style, std::move(reuseIdentifier)) {}
};
