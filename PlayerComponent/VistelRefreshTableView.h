// VistelRefreshTableView: the table under the player's episode and
// related-movie lists. Pulling the content down past the top by the
// header's height asks for the previous page, pushing it up past the end by
// the footer's height for the next; each zone goes idle (0) -> armed (1) ->
// loading (2), the inset holds a loading zone open, and the owner hears
// every change. It is the kit's refresh table (QNRefreshTableView) under
// the player's names: the header shows at (0, -H), the footer at
// (0, max(content height, table height)), each as wide as the table; the
// owner's optional table operations default to 44-point rows, no section
// headers and no editing. Main thread only.
#pragma once

#include <memory>

#include "QN/QNUI/QNRefreshGridView.h"

// Zone states.
enum VistelRefreshState : int {
    VistelRefreshIdle = QNRefreshTableIdle,
    VistelRefreshArmed = QNRefreshTableBeyond,
    VistelRefreshLoading = QNRefreshTableRefreshing,
};

// The owner's protocol: every operation optional.
class VistelRefreshTableViewDelegate : public QNRefreshTableViewDelegate {};

class VistelRefreshTableView : public fnd::Subclass<VistelRefreshTableView, QNRefreshTableView> {
public:
    static const fnd::Class& class_info();  // "VistelRefreshTableView"
    static constexpr double kInsetDuration = QNRefreshTableView::kInsetDuration;

    // Use make, which makes the view its own table delegate.
    explicit VistelRefreshTableView(const ui::Rect& frame) : Subclass(frame) {}
    static std::shared_ptr<VistelRefreshTableView> make(const ui::Rect& frame);
};
