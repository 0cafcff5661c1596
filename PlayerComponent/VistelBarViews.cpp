/*
 * Registers each plain player view and cell with the runtime under its own name. Every descriptor
 * is a function-local static, built on the first call with thread-safe initialisation, so all
 * later calls return the same object.
 */
#include "PlayerComponent/VistelBarViews.h"

const fnd::Class& VistelControlView::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelControlView, ui::View>("VistelControlView");
    return cls;
}

const fnd::Class& VistelHeaderView::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelHeaderView, ui::View>("VistelHeaderView");
    return cls;
}

const fnd::Class& VistelTouchView::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelTouchView, ui::View>("VistelTouchView");
    return cls;
}

const fnd::Class& BaseTableViewCell::class_info() {
    static const fnd::Class cls = fnd::Class::make<BaseTableViewCell, ui::TableViewCell>("BaseTableViewCell");
    return cls;
}
