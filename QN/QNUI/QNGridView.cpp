#include "QN/QNUI/QNGridView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The row cell's content views, oldest first (a copy: callers change the list).
std::vector<std::shared_ptr<ui::View>> content_views(ui::TableViewCell& cell) { return cell.contentView().subviews(); }

}  // namespace

// QNGridBase

const fnd::Class& QNGridBase::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNGridBase, ui::TableView>("QNGridBase");
    return cls;
}

void QNGridBase::wireAsOwnTable() {
    auto self = std::static_pointer_cast<QNGridBase>(shared_from_this());
    setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    setSeparatorColor(std::nullopt);
}

QNGridBase::Shape QNGridBase::shape() {
    Shape s;
    auto source = gridDataSource();
    if (!source) return s;
    int columns = source->numberColumnsOfRowInGridView(*this);
    // A grid of no columns shows nothing rather than dividing by zero.
    if (columns < 1) return s;
    s.columns = columns;
    s.cells = std::max(0, source->numberCellsInGridView(*this));
    s.cell = source->cellSizeInGridView(*this);
    s.rowGap = source->gapBetweenRowsInGridView(*this);
    return s;
}

int QNGridBase::columnsInRow(const Shape& s, int row) { return std::clamp(s.cells - row * s.columns, 0, s.columns); }

float QNGridBase::evenGap(const Shape& s, float width) {
    return (width - s.cell.width * float(s.columns)) / float(s.columns + 1);
}

std::shared_ptr<ui::TableViewCell> QNGridBase::makeRowCell() {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, kCellIdentifier);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
    cell->setBackgroundColor(ui::Color::clear());
    cell->contentView().setBackgroundColor(ui::Color::clear());
    // The content view holds the column views alone.
    cell->textLabel().removeFromSuperview();
    cell->imageView().removeFromSuperview();
    return cell;
}

ui::TableViewCell* QNGridBase::rowCell(int row) { return cellForRowAtIndexPath(ui::IndexPath{0, row}); }

void QNGridBase::scrollToRow(int row, ui::TableViewScrollPosition position, bool animated) {
    scrollToRowAtIndexPath(ui::IndexPath{0, row}, position, animated);
}

int QNGridBase::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    Shape s = shape();
    return int(std::ceil(double(s.cells) / double(s.columns)));
}

std::optional<float> QNGridBase::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    Shape s = shape();
    return s.rowGap + s.cell.height;
}

// QNGridView

const fnd::Class& QNGridView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNGridView, QNGridBase>("QNGridView", [](auto& ops) {
        ops.def("awakeFromNib", [](QNGridView& g) { g._grid_view_init(); });
    });
    return cls;
}

void QNGridView::_grid_view_init() {
    wireAsOwnTable();
    setClipsToBounds(true);
    userSetColumnGap_ = false;
}

std::pair<float, float> QNGridView::gapAndMargin(const Shape& s) {
    if (!userSetColumnGap_) {
        float g = evenGap(s, frame().size.width);
        return {g, g};
    }
    auto source = gridDataSource();
    if (!source) return {0, 0};
    return {source->gapBetweenColsInGridView(*this), source->alignLeftInGridView(*this).value_or(0)};
}

ui::Rect QNGridView::columnFrame(const Shape& s, float gap, float margin, int column) const {
    return ui::Rect(margin + float(column) * (s.cell.width + gap), 0, s.cell.width, s.cell.height);
}

std::shared_ptr<ui::TableViewCell> QNGridView::tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    auto source = gridDataSource();
    Shape s = shape();
    auto [gap, margin] = gapAndMargin(s);
    const int row = path.row, columns = columnsInRow(s, row);
    std::shared_ptr<ui::TableViewCell> cell = dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = makeRowCell();
        for (int c = 0; c < columns && source; ++c) {
            std::shared_ptr<ui::View> view = source->gridViewCellForRowColumnsReused(*this, row, c, nullptr);
            if (!view) continue;
            view->setFrame(columnFrame(s, gap, margin, c));
            cell->contentView().addSubview(view);
        }
        return cell;
    }
    cell->setBackgroundColor(ui::Color::clear());
    cell->contentView().setBackgroundColor(ui::Color::clear());
    std::vector<std::shared_ptr<ui::View>> left = content_views(*cell);
    size_t next = 0;
    for (int c = 0; c < columns; ++c) {
        std::shared_ptr<ui::View> taken = next < left.size() ? left[next++] : nullptr;
        std::shared_ptr<ui::View> view = source ? source->gridViewCellForRowColumnsReused(*this, row, c, taken) : nullptr;
        if (view != taken) {
            if (taken) taken->removeFromSuperview();
            if (view) cell->contentView().addSubview(view);
        }
        if (view) view->setFrame(columnFrame(s, gap, margin, c));
    }
    for (; next < left.size(); ++next) left[next]->removeFromSuperview();
    return cell;
}

ui::View* QNGridView::cellForRow(int row, int column) {
    ui::TableViewCell* cell = rowCell(row);
    if (!cell) return nullptr;
    Shape s = shape();
    auto [gap, margin] = gapAndMargin(s);
    const float x = columnFrame(s, gap, margin, column).min_x();
    for (const auto& view : cell->contentView().subviews())
        if (std::trunc(view->frame().min_x() - x) == 0) return view.get();
    return nullptr;
}

void QNGridView::reloadCellForRow(int row, int column) {
    ui::TableViewCell* cell = rowCell(row);
    auto source = gridDataSource();
    if (!cell || !source) return;
    Shape s = shape();
    auto [gap, margin] = gapAndMargin(s);
    const ui::Rect place = columnFrame(s, gap, margin, column);
    for (const auto& present : content_views(*cell)) {
        if (std::trunc(present->frame().min_x() - place.min_x()) != 0) continue;
        std::shared_ptr<ui::View> view = source->gridViewCellForRowColumnsReused(*this, row, column, present);
        if (view == present) continue;
        present->removeFromSuperview();
        if (!view) continue;
        view->setFrame(place);
        cell->contentView().addSubview(view);
    }
}

void QNGridView::handleCellTapEvent(ui::Point p) {
    auto delegate = gridDelegate();
    if (!delegate) return;
    Shape s = shape();
    const float gap = gapAndMargin(s).first;
    for (ui::IndexPath path : indexPathsForVisibleRows()) {
        ui::TableViewCell* cell = cellForRowAtIndexPath(path);
        if (!cell || !cell->frame().contains(p)) continue;
        ui::Point in_cell{p.x - cell->frame().min_x(), p.y - cell->frame().min_y()};
        for (const auto& view : content_views(*cell)) {
            if (!view->frame().contains(in_cell)) continue;
            int column = int(std::lround((view->frame().min_x() - gap) / (gap + s.cell.width)));
            delegate->gridViewDidSelectCellAtRowColumn(*this, path.row, column);
            delegate->gridViewDidSelectCellAtRowColumnCell(*this, path.row, column, *view);
            return;
        }
        return;  // a gap in the first row under the point
    }
}

void QNGridView::scrollViewDidScroll(ui::ScrollView&) {
    if (auto d = gridDelegate()) d->gridViewDidScroll(*this);
}

void QNGridView::scrollViewDidEndDecelerating(ui::ScrollView&) {
    if (auto d = gridDelegate()) d->gridViewDidEndDecelerating(*this);
}

void QNGridView::scrollViewDidEndDragging(ui::ScrollView&, bool will_decelerate) {
    if (auto d = gridDelegate()) d->gridViewDidEndDraggingWillDecelerate(*this, will_decelerate);
}

void QNGridView::touchesBegan(const ui::TouchSet& touches, const ui::Event* event) {
    TableView::touchesBegan(touches, event);
    if (!touches.empty()) beganTouchPos_ = touches.front()->locationInView(this);
}

void QNGridView::touchesEnded(const ui::TouchSet& touches, const ui::Event* event) {
    TableView::touchesEnded(touches, event);
    if (touches.empty()) return;
    ui::Point end = touches.front()->locationInView(this);
    int dx = int(end.x - beganTouchPos_.x), dy = int(end.y - beganTouchPos_.y);
    if (std::abs(dx) < int(kTapSlop) && std::abs(dy) < int(kTapSlop)) handleCellTapEvent(end);
}

// QNGridView2

const fnd::Class& QNGridView2::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNGridView2, QNGridBase>("QNGridView2", [](auto& ops) {
        ops.def("awakeFromNib", [](QNGridView2& g) { g._init(); });
    });
    return cls;
}

QNGridView2::~QNGridView2() {
    setDataSource({});
    setDelegate({});
}

void QNGridView2::_init() { wireAsOwnTable(); }

ui::Rect QNGridView2::columnFrame(const Shape& s, float width, int column) const {
    const float gap = evenGap(s, width);
    return ui::Rect(gap + float(column) * (s.cell.width + gap), s.rowGap, s.cell.width, s.cell.height);
}

void QNGridView2::reloadData() {
    TableView::reloadData();
    hasExtendedContentSize_ = false;
}

std::shared_ptr<ui::TableViewCell> QNGridView2::tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    Shape s = shape();
    const int row = path.row, columns = columnsInRow(s, row);
    std::shared_ptr<ui::TableViewCell> cell = dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (cell) {
        ui::View& content = cell->contentView();
        auto drop_from = [&content](size_t index) {
            while (content.subviews().size() > index) content.subviews().back()->removeFromSuperview();
        };
        for (int c = 0; c < s.columns; ++c) {
            if (c < columns) reloadCell(cell.get(), row, c);
            else drop_from(size_t(c));
        }
        drop_from(size_t(s.columns));
        return cell;
    }
    cell = makeRowCell();
    auto source = gridDataSource();
    for (int c = 0; c < columns && source; ++c) {
        std::shared_ptr<ui::View> view = source->gridViewCellForRowColumnsReused(*this, row, c, nullptr);
        if (!view) continue;
        // A new cell is as wide as every new table cell until the table lays it in.
        view->setFrame(columnFrame(s, ui::TableViewCell::kDefaultWidth, c));
        cell->contentView().addSubview(view);
    }
    return cell;
}

void QNGridView2::reloadCell(ui::TableViewCell* cell, int row, int column) {
    auto source = gridDataSource();
    if (!cell || !source) return;
    ui::View& content = cell->contentView();
    std::shared_ptr<ui::View> present =
        size_t(column) < content.subviews().size() ? content.subviews()[size_t(column)] : nullptr;
    std::shared_ptr<ui::View> view = source->gridViewCellForRowColumnsReused(*this, row, column, present);
    if (view == present) return;
    if (present) present->removeFromSuperview();
    if (!view) return;
    view->setFrame(columnFrame(shape(), frame().size.width, column));
    content.insertSubviewAtIndex(view, size_t(column));
}

ui::View* QNGridView2::cellForRow(int row, int column) {
    ui::TableViewCell* cell = rowCell(row);
    if (!cell || column < 0) return nullptr;
    const auto& views = cell->contentView().subviews();
    return size_t(column) < views.size() ? views[size_t(column)].get() : nullptr;
}

void QNGridView2::reloadCellForRow(int row, int column) { reloadCell(rowCell(row), row, column); }

std::optional<std::pair<int, int>> QNGridView2::hit(ui::Point p) {
    Shape s = shape();
    for (ui::IndexPath path : indexPathsForVisibleRows()) {
        ui::TableViewCell* cell = cellForRowAtIndexPath(path);
        if (!cell || !cell->frame().contains(p)) continue;
        ui::Point in_cell{p.x - cell->frame().min_x(), p.y - cell->frame().min_y()};
        const auto& views = cell->contentView().subviews();
        const int columns = columnsInRow(s, path.row);
        for (int c = 0; c < columns && size_t(c) < views.size(); ++c)
            if (views[size_t(c)]->frame().contains(in_cell)) return std::make_pair(path.row, c);
    }
    return std::nullopt;
}

void QNGridView2::handleCellPressEvent(ui::Point p) {
    auto delegate = gridDelegate();
    if (!delegate) return;
    if (auto at = hit(p)) delegate->gridViewWillSelectCellAtRowColumn(*this, at->first, at->second);
}

void QNGridView2::handleCellTapEvent(ui::Point p) {
    auto delegate = gridDelegate();
    if (!delegate) return;
    if (auto at = hit(p)) delegate->gridViewDidSelectCellAtRowColumn(*this, at->first, at->second);
    else delegate->gridViewCancelSelectCell(*this);
}

void QNGridView2::scrollViewDidEndDecelerating(ui::ScrollView&) {
    if (auto d = gridDelegate()) d->scrollViewDidEndDecelerating(*this);
}

void QNGridView2::scrollViewDidEndDragging(ui::ScrollView&, bool will_decelerate) {
    if (auto d = gridDelegate()) d->scrollViewDidEndDragging(*this, will_decelerate);
    if (hasExtendedContentSize_ || extentedContentSizeHeight_ == 0) return;
    hasExtendedContentSize_ = true;
    ui::Size size = contentSize();
    size.height += float(extentedContentSizeHeight_);
    setContentSize(size);
}

void QNGridView2::touchesBegan(const ui::TouchSet& touches, const ui::Event* event) {
    TableView::touchesBegan(touches, event);
    if (!touches.empty()) handleCellPressEvent(touches.front()->locationInView(this));
}

void QNGridView2::touchesEnded(const ui::TouchSet& touches, const ui::Event* event) {
    TableView::touchesEnded(touches, event);
    if (!touches.empty()) handleCellTapEvent(touches.front()->locationInView(this));
}

void QNGridView2::touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) {
    TableView::touchesCancelled(touches, event);
    if (auto d = gridDelegate()) d->gridViewCancelSelectCell(*this);
}
