/*
 * Registers the table class under its name and builds tables in two steps: shared ownership first,
 * then becoming their own delegate.
 */
#include "PlayerComponent/VistelRefreshTableView.h"

const fnd::Class& VistelRefreshTableView::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelRefreshTableView, QNRefreshTableView>("VistelRefreshTableView");
    return cls;
}

std::shared_ptr<VistelRefreshTableView> VistelRefreshTableView::make(const ui::Rect& frame) {
    auto table = std::make_shared<VistelRefreshTableView>(frame);
    table->becomeOwnDelegate();
    return table;
}
