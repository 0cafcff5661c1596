#include "QN/QNUI/QNHorizTableView.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "QN/QNTextUtil.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/ui/graphics.h"
#include "host/ui/image.h"

// QNHorizTableView

const fnd::Class& QNHorizTableView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNHorizTableView, ui::ScrollView>("QNHorizTableView");
    return cls;
}

QNHorizTableView::QNHorizTableView(const ui::Rect& frame) : Subclass(frame) { setClipsToBounds(true); }

void QNHorizTableView::takeOwnRoles() {
    auto self = weak_from_this().lock();
    if (!self || delegate().get() == this) return;
    setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(std::static_pointer_cast<QNHorizTableView>(self)));
}

void QNHorizTableView::setDataSource(const std::shared_ptr<QNHorizTableViewDataSource>& source) {
    _dataSource = source;
    takeOwnRoles();
}

void QNHorizTableView::setTableDelegate(const std::shared_ptr<QNHorizTableViewDelegate>& delegate) {
    _tableDelegate = delegate;
    takeOwnRoles();
}

std::vector<int> QNHorizTableView::visibleIndexesForOffset(float x, float cellWidth, int count, float viewWidth) {
    std::vector<int> out;
    if (cellWidth <= 0 || count <= 0) return out;
    // Cells left of the content's start do not exist: a bounce past it shows cell 0 first.
    auto cell = [count](float position) { return int(std::clamp(position, 0.f, float(count))); };
    const int end = cell(std::ceil((x + viewWidth) / cellWidth));
    for (int i = cell(std::floor(x / cellWidth)); i < end; ++i) out.push_back(i);
    return out;
}

void QNHorizTableView::attachCell(const std::shared_ptr<ui::View>& view, int index, float cellWidth) {
    view->setFrame(ui::Rect(cellWidth * float(index), 0, cellWidth, height(this)));
    insertSubviewAtIndex(view, 0);
}

void QNHorizTableView::updateCells() {
    std::shared_ptr<QNHorizTableViewDataSource> source = _dataSource.lock();
    assert(source && "a horizontal table updates its cells only with a data source");
    if (!source) return;
    auto keep = shared_from_this();
    const float w = source->cellWidthInTableView(*this);
    const int n = source->numberOfCellsInTableView(*this);
    const std::vector<int> fresh = visibleIndexesForOffset(contentOffset().x, w, n, width(this));
    std::vector<int> add, spare;
    for (int i : fresh)
        if (!containsInt(_visibleIndexs, i)) add.push_back(i);
    for (const fnd::Value& v : _visibleIndexs)
        if (std::find(fresh.begin(), fresh.end(), int(v.int_value())) == fresh.end()) spare.push_back(int(v.int_value()));

    for (int c : add) {
        std::shared_ptr<ui::View> offered;
        int s = -1;
        if (!spare.empty()) {
            s = spare.front();
            spare.erase(spare.begin());
            offered = _visibleCells[indexOfInt(_visibleIndexs, s)];
        }
        std::shared_ptr<ui::View> view = source->tableViewCellForIndex(*this, c, offered);
        assert(view && "a horizontal table's data source gives a view for every cell");
        if (!view) continue;  // that cell stays without a view; the offered one stays spare
        attachCell(view, c, w);
        if (view == offered) {
            replaceIntAtIndex(_visibleIndexs, c, indexOfInt(_visibleIndexs, s));
        } else {
            if (offered) {
                size_t k = indexOfInt(_visibleIndexs, s);
                offered->removeFromSuperview();
                _visibleIndexs.erase(_visibleIndexs.begin() + long(k));
                _visibleCells.erase(_visibleCells.begin() + long(k));
            }
            addInt(_visibleIndexs, c);
            _visibleCells.push_back(view);
        }
        source->tableViewUpdateForIndex(*this, c, nullptr);
    }
}

void QNHorizTableView::updateVisibleCells() { updateCells(); }

void QNHorizTableView::reloadData() {
    takeOwnRoles();
    _visibleIndexs.clear();
    for (const auto& v : _visibleCells) v->removeFromSuperview();
    _visibleCells.clear();
    std::shared_ptr<QNHorizTableViewDataSource> source = _dataSource.lock();
    assert(source && "a horizontal table reloads only with a data source");
    if (!source) return;
    const float w = source->cellWidthInTableView(*this);
    const int n = source->numberOfCellsInTableView(*this);
    setContentSize(ui::Size{w * float(n), height(this)});
    updateCells();
}

void QNHorizTableView::reloadCellAtIndex(int index) {
    std::shared_ptr<QNHorizTableViewDataSource> source = _dataSource.lock();
    assert(source && "a horizontal table reloads a cell only with a data source");
    if (!source) return;
    auto keep = shared_from_this();
    const size_t k = indexOfInt(_visibleIndexs, index);
    if (k != QN_NOT_FOUND) {
        std::shared_ptr<ui::View> old = _visibleCells[k];
        std::shared_ptr<ui::View> view = source->tableViewCellForIndex(*this, index, old);
        assert(view && "a horizontal table's data source gives a view for every cell");
        if (!view || view == old) return;
        view->setFrame(old->frame());
        old->removeFromSuperview();
        insertSubviewAtIndex(view, 0);
        _visibleCells[k] = view;
        return;
    }
    std::shared_ptr<ui::View> view = source->tableViewCellForIndex(*this, index, nullptr);
    assert(view && "a horizontal table's data source gives a view for every cell");
    if (!view) return;
    attachCell(view, index, source->cellWidthInTableView(*this));
    addInt(_visibleIndexs, index);
    _visibleCells.push_back(view);
}

std::shared_ptr<ui::View> QNHorizTableView::visibleCellForIndex(int index) const {
    size_t k = indexOfInt(_visibleIndexs, index);
    return k == QN_NOT_FOUND ? nullptr : _visibleCells[k];
}

void QNHorizTableView::scrollViewDidScroll(ui::ScrollView&) {
    const float x = contentOffset().x;
    // Not while the content bounces beyond either end.
    if (x >= 0 && x <= contentSize().width - width(this)) updateCells();
    if (auto d = tableDelegate()) d->tableViewDidScroll(*this);
}

void QNHorizTableView::scrollViewDidEndDecelerating(ui::ScrollView&) {
    if (auto d = tableDelegate()) d->tableViewDidEndDecelerating(*this);
}

void QNHorizTableView::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) {
    if (auto d = tableDelegate()) d->tableViewDidEndDragging(*this, willDecelerate);
}

void QNHorizTableView::touchesEnded(const ui::TouchSet& touches, const ui::Event* event) {
    auto keep = shared_from_this();
    ui::ScrollView::touchesEnded(touches, event);
    if (!touches.empty()) tapToSelectTableCell(touches.front()->locationInView(this));
}

void QNHorizTableView::tapToSelectTableCell(ui::Point location) {
    std::shared_ptr<QNHorizTableViewDelegate> delegate = tableDelegate();
    std::shared_ptr<QNHorizTableViewDataSource> source = _dataSource.lock();
    if (!delegate || !source) return;
    const float w = source->cellWidthInTableView(*this);
    if (w <= 0) return;
    const float at = std::trunc(location.x / w);
    if (at >= 0 && at < float(source->numberOfCellsInTableView(*this)))
        delegate->tableViewDidSelectCellAtIndex(*this, int(at));
}

// QNPageView

const fnd::Class& QNPageView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNPageView, QNHorizTableView>("QNPageView");
    return cls;
}

QNPageView::QNPageView(const ui::Rect& frame) : Subclass(frame) {
    setPagingEnabled(true);
    setExclusiveTouch(true);
}

QNPageView::~QNPageView() { stopTimer(); }

void QNPageView::takeOwnRoles() {
    QNHorizTableView::takeOwnRoles();
    auto self = weak_from_this().lock();
    if (self && dataSource().get() != this)
        QNHorizTableView::setDataSource(std::static_pointer_cast<QNPageView>(self));
}

void QNPageView::setPageDelegate(const std::shared_ptr<QNPageViewDelegate>& delegate) {
    takeOwnRoles();
    _pageDelegate = delegate;
}

int QNPageView::pageOfCell(int cell) const {
    if (!_pageCircled) return cell;
    if (cell == 0) return _pageNumber - 1;
    if (cell == _pageNumber + 1) return 0;
    return cell - 1;
}

float QNPageView::cellWidthInTableView(QNHorizTableView&) { return pageWidth(); }

int QNPageView::numberOfCellsInTableView(QNHorizTableView&) {
    return _pageCircled && _pageNumber > 0 ? _pageNumber + 2 : _pageNumber;
}

std::shared_ptr<ui::View> QNPageView::tableViewCellForIndex(QNHorizTableView&, int index,
                                                            const std::shared_ptr<ui::View>& reused) {
    if (auto d = pageDelegate()) return d->pageViewPageForIndex(*this, pageOfCell(index), reused);
    return reused ? reused : std::make_shared<ui::View>();
}

void QNPageView::reloadData() {
    takeOwnRoles();
    if (_pageCircled && contentOffset().x <= 0) setContentOffset(ui::Point{pageWidth(), contentOffset().y}, false);
    QNHorizTableView::reloadData();
}

void QNPageView::reloadPageAtIndex(int page) {
    if (!_pageCircled) return reloadCellAtIndex(page);
    if (page == 0) {
        reloadCellAtIndex(1);
        reloadCellAtIndex(_pageNumber + 1);
    } else if (page == _pageNumber - 1) {
        reloadCellAtIndex(_pageNumber);
        reloadCellAtIndex(0);
    } else {
        reloadCellAtIndex(page + 1);
    }
}

void QNPageView::setPageIndex(int index, bool animated) {
    if (contentSize().width <= 0) _pageIndex = index;
    setContentOffset(ui::Point{pageWidth() * float(index), contentOffset().y}, animated);
}

bool QNPageView::wrapAround() {
    if (!_pageCircled) return false;
    const float x = contentOffset().x, w = pageWidth();
    if (x <= 0) {
        setContentOffset(ui::Point{w * float(_pageNumber), contentOffset().y}, false);
        return true;
    }
    if (x >= w * float(_pageNumber + 1)) {
        setContentOffset(ui::Point{w, contentOffset().y}, false);
        return true;
    }
    return false;
}

void QNPageView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (contentSize().width <= 0 || wrapAround()) return;
    QNHorizTableView::scrollViewDidScroll(scrollView);
    if (pageWidth() <= 0) return;
    const float r = contentOffset().x / pageWidth();
    const float c = std::trunc(r);
    if (c >= 0 && r - c < 0.5f) {
        _pageIndex = int(c);
        if (auto d = pageDelegate()) d->PageViewIndexScrollChanged(*this, _pageIndex);
    }
}

void QNPageView::pageSettled() {
    if (pageWidth() <= 0) return;
    const float r = contentOffset().x / pageWidth();
    if (r != std::floor(r)) return;
    const int page = _pageCircled ? int(r) - 1 : int(r);
    if (page < 0) return;
    _pageIndex = page;
    if (auto d = pageDelegate()) d->pageViewPageDidChanged(*this, page);
}

void QNPageView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (contentSize().width <= 0 || wrapAround()) return;
    QNHorizTableView::scrollViewDidEndDecelerating(scrollView);
    pageSettled();
}

void QNPageView::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) {
    if (contentSize().width <= 0 || wrapAround()) return;
    QNHorizTableView::scrollViewDidEndDragging(scrollView, willDecelerate);
    pageSettled();
}

void QNPageView::setAutoScrollInterval(double seconds) {
    _autoScrollInterval = seconds;
    stopTimer();
    startTimer();
}

void QNPageView::startTimer() {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (_autoScrollInterval <= 0 || _scrollTimer || !loop) return;
    std::weak_ptr<fnd::Object> weak = weak_from_this();
    _scrollTimer = loop->schedule_timer(_autoScrollInterval, true, [weak](fnd::TimerId) {
        if (auto self = std::static_pointer_cast<QNPageView>(weak.lock())) self->autoScrollTick();
    });
}

void QNPageView::stopTimer() {
    if (_scrollTimer)
        if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->invalidate(_scrollTimer);
    _scrollTimer = 0;
}

void QNPageView::autoScrollTick() {
    std::shared_ptr<QNHorizTableViewDataSource> source = dataSource();
    const float w = source ? source->cellWidthInTableView(*this) : 0;
    if (w <= 0) return;
    const float x = contentOffset().x, r = x / w;
    if (r < 0 || r != std::floor(r)) return;  // still moving between pages
    // Without wrap-around the last page goes back to the first instead of on into empty space.
    const bool last = !_pageCircled && int(r) >= _pageNumber - 1;
    setContentOffset(ui::Point{last ? 0 : x + w, contentOffset().y}, true);
}

void QNPageView::touchesBegan(const ui::TouchSet& touches, const ui::Event* event) {
    auto keep = shared_from_this();
    stopTimer();
    QNHorizTableView::touchesBegan(touches, event);
}

void QNPageView::touchesEnded(const ui::TouchSet& touches, const ui::Event* event) {
    auto keep = shared_from_this();
    QNHorizTableView::touchesEnded(touches, event);
    startTimer();
}

void QNPageView::touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) {
    auto keep = shared_from_this();
    QNHorizTableView::touchesCancelled(touches, event);
    startTimer();
}

// QNPageIndicator

const fnd::Class& QNPageIndicator::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNPageIndicator, ui::View>("QNPageIndicator");
    return cls;
}

void QNPageIndicator::drawRect(ui::GraphicsContext& context, const ui::Rect&) {
    const int n = pageNumber_;
    if (n < 1) return;
    const float W = width(this), H = height(this);
    const float d = (W - gap_ * float(n - 1)) / float(n);
    for (int i = 0; i < n; ++i) {
        const ui::Rect square(float(i) * (d + gap_), (H - d) / 2, d, d);
        const bool current = i == pageIndex_;
        if (const std::shared_ptr<const ui::Image>& picture = current ? selectedImage_ : image_) {
            context.draw_image(*picture, square);
            continue;
        }
        context.set_fill_color(current ? selectedColor_ : color_);
        context.begin_path();
        context.add_arc(ui::Point{square.mid_x(), square.mid_y()}, d / 2, 0, float(2 * M_PI), false);
        context.close_path();
        context.fill_path();
    }
}
