/*
 * Gives a scrolling grid and a table a header above their content and a footer below it, and turns
 * the scroll offset into a state for each end. Scrolling moves an end between idle and pulled past
 * its threshold; letting go past the threshold switches it to refreshing, which opens an inset
 * that keeps the end view in sight. Calling the same setter with false closes it again. The end
 * views depend on the content height and the frame, so both classes place them anew after a reload
 * or a frame change. The table is its own delegate and passes the calls on to an outer one.
 */
#include "QN/QNUI/QNRefreshGridView.h"

#include <algorithm>

namespace {

// The direct subview with that tag; null when none.
ui::View* subview_tagged(const ui::View& view, int tag) {
    for (const auto& sub : view.subviews())
        if (sub->tag() == tag) return sub.get();
    return nullptr;
}

// The end view's frame: its own x and height, the owner's width, above the content or at y.
void place(ui::View& part, const ui::View& owner, float y) {
    ui::Rect f = part.frame();
    part.setFrame(ui::Rect(f.min_x(), y, owner.frame().size.width, f.size.height));
}

// The grid's way: whatever holds the tag goes, the view comes in.
void put_replacing(ui::View& owner, const std::shared_ptr<ui::View>& part, int tag, float y) {
    // The old view may be the very one coming in. It is then detached and added again, and the
    // caller's shared_ptr keeps it alive in between.
    if (ui::View* old = subview_tagged(owner, tag)) old->removeFromSuperview();
    if (!part) return;
    place(*part, owner, y);
    part->setTag(tag);
    owner.addSubview(part);
}

// The table's way: only another view under the tag goes.
void put_keeping(ui::View& owner, const std::shared_ptr<ui::View>& part, int tag, float y) {
    ui::View* old = subview_tagged(owner, tag);
    // The same view stays attached and is only moved below. A null part with a view still under
    // the tag removes that view; with both null nothing happens.
    if (old != part.get()) {
        if (old) old->removeFromSuperview();
        if (part) {
            part->setTag(tag);
            owner.addSubview(part);
        }
    }
    if (part) place(*part, owner, y);
}

ui::EdgeInsets top_inset(float h) { return ui::EdgeInsets{h, 0, 0, 0}; }
ui::EdgeInsets bottom_inset(float h) { return ui::EdgeInsets{0, 0, h, 0}; }

void animate_inset(ui::ScrollView& view, ui::EdgeInsets inset, double duration) {
    // The lambda refers to this function's own parameter, so it has to run before the function
    // returns and must not be stored for later.
    ui::View::animateWithDuration(duration, [&] { view.setContentInset(inset); });
}

}  // namespace

// The offset at which the footer is fully in sight. Content of 1000 in a frame of 400 with a
// footer of 60 gives 600 + 60 = 660; content shorter than the frame gives just 60.
float QNRefreshEnds::footerReach(const ui::ScrollView& view) const {
    return std::max(view.contentSize().height - view.frame().size.height, 0.f) + footerHeight();
}

// QNRefreshGridView

const fnd::Class& QNRefreshGridView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNRefreshGridView, QNGridView>("QNRefreshGridView");
    return cls;
}

void QNRefreshGridView::reportHeader() {
    // The refresh callbacks belong to an extended delegate interface. A grid delegate that doesn't
    // implement it is skipped here and still serves the plain grid.
    if (auto d = std::dynamic_pointer_cast<QNRefreshGridViewDelegate>(gridDelegate()))
        d->gridViewRefreshStateDidChangedOnHeader(*this, parts_.headerState);
}

void QNRefreshGridView::reportFooter() {
    if (auto d = std::dynamic_pointer_cast<QNRefreshGridViewDelegate>(gridDelegate()))
        d->gridViewRefreshStateDidChangedOnFooter(*this, parts_.footerState);
}

void QNRefreshGridView::relayoutRefreshParts() {
    // A negative y puts the header just above the content, out of sight until the grid is pulled
    // down. The footer goes below the content or the frame, whichever is taller: content of 200 in
    // a frame of 400 puts it at 400, not in the middle of the visible area.
    put_replacing(*this, parts_.refreshHeader, kQNRefreshHeaderTag, -headerHeight());
    put_replacing(*this, parts_.refreshFooter, kQNRefreshFooterTag,
                  std::max(contentSize().height, frame().size.height));
}

void QNRefreshGridView::reloadData() {
    // The base reload goes first, because the footer's position is read from the content size it
    // leaves.
    QNGridView::reloadData();
    relayoutRefreshParts();
}

void QNRefreshGridView::setFrame(const ui::Rect& frame) {
    QNGridView::setFrame(frame);
    relayoutRefreshParts();
}

void QNRefreshGridView::scrollViewDidScroll(ui::ScrollView& scroll_view) {
    QNGridView::scrollViewDidScroll(scroll_view);
    // Adding the inset makes the resting position 0 even when the header is held open: an offset
    // of -60 with a top inset of 60 gives 0.
    const float y = contentOffset().y + contentInset().top;
    if (parts_.refreshHeaderEnabled) {
        const float H = headerHeight();
        const int s = parts_.headerState;
        int to = s;
        // For a header of 60, y = 0 is idle, -30 and -60 are pulled, and -61 is beyond. Refreshing
        // is excluded from each case, so scrolling can't end a refresh; setRefreshOnHeader does
        // that.
        if (y >= 0 && s != QNRefreshGridIdle && s != QNRefreshGridRefreshing) to = QNRefreshGridIdle;
        else if (y < 0 && y >= -H && s != QNRefreshGridPulled && s != QNRefreshGridRefreshing) to = QNRefreshGridPulled;
        else if (y < -H && s != QNRefreshGridBeyond && s != QNRefreshGridRefreshing) to = QNRefreshGridBeyond;
        if (to != s) {
            // Stored before it is reported, and only on a change, so the delegate gets one call
            // per transition rather than one per scroll step.
            parts_.headerState = to;
            reportHeader();
        }
    }
    if (parts_.refreshFooterEnabled) {
        const float E = footerReach(*this);
        const int s = parts_.footerState;
        int to = s;
        // The footer has no pulled state. While refreshing it matches neither case and is left
        // alone.
        if (y >= E && s == QNRefreshGridIdle) to = QNRefreshGridBeyond;
        else if (y < E && s == QNRefreshGridBeyond) to = QNRefreshGridIdle;
        if (to != s) {
            parts_.footerState = to;
            reportFooter();
        }
    }
}

void QNRefreshGridView::scrollViewDidEndDragging(ui::ScrollView& scroll_view, bool will_decelerate) {
    QNGridView::scrollViewDidEndDragging(scroll_view, will_decelerate);
    // The raw offset is used here, without the inset that scrollViewDidScroll adds. The header is
    // tried first and the footer only otherwise, so one release starts at most one refresh.
    const float y = contentOffset().y;
    if (parts_.refreshHeaderEnabled && y <= -headerHeight()) setRefreshOnHeader(true);
    else if (parts_.refreshFooterEnabled && y >= footerReach(*this)) setRefreshOnFooter(true);
}

void QNRefreshGridView::setRefreshOnHeader(bool on) {
    // A release past the threshold during a refresh asks for true again; this return keeps it from
    // being reported twice.
    if (on == parts_.refreshOnHeader) return;
    parts_.refreshOnHeader = on;
    parts_.headerState = on ? QNRefreshGridRefreshing : QNRefreshGridIdle;
    // The setting is read on both switches, so it should keep its value during a refresh: it
    // decides whether touches are turned off at the start and on again at the end.
    if (parts_.frozenWhenRefreshing) setUserInteractionEnabled(!on);
    reportHeader();
    // Closing sets the whole inset to zero; it doesn't bring back an inset that was there before
    // the refresh.
    animate_inset(*this, on ? top_inset(headerHeight()) : ui::EdgeInsets{}, kInsetDuration);
}

void QNRefreshGridView::setRefreshOnFooter(bool on) {
    if (on == parts_.refreshOnFooter) return;
    parts_.refreshOnFooter = on;
    parts_.footerState = on ? QNRefreshGridRefreshing : QNRefreshGridIdle;
    if (parts_.frozenWhenRefreshing) setUserInteractionEnabled(!on);
    reportFooter();
    // The footer opens with an animation but closes at once, unlike the header.
    if (on) animate_inset(*this, bottom_inset(footerHeight()), kInsetDuration);
    else setContentInset(ui::EdgeInsets{});
}

// QNRefreshTableView

const fnd::Class& QNRefreshTableView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNRefreshTableView, ui::TableView>("QNRefreshTableView");
    return cls;
}

// The delegate is set here and not in the constructor, because shared_from_this works only once a
// shared_ptr owns the table.
std::shared_ptr<QNRefreshTableView> QNRefreshTableView::make(const ui::Rect& frame) {
    auto table = std::make_shared<QNRefreshTableView>(frame);
    table->becomeOwnDelegate();
    return table;
}

void QNRefreshTableView::becomeOwnDelegate() {
    // A weak reference, so that being its own delegate doesn't keep the table alive for ever.
    TableView::setDelegate(std::weak_ptr<ui::TableViewDelegate>(std::static_pointer_cast<QNRefreshTableView>(shared_from_this())));
}

std::shared_ptr<QNRefreshTableViewDelegate> QNRefreshTableView::forward() const {
    // One shared default object stands in when the outer delegate is unset or gone, so the
    // forwarding methods below need no null check.
    static const auto defaults = std::make_shared<QNRefreshTableViewDelegate>();
    auto target = target_.lock();
    return target ? target : defaults;
}

void QNRefreshTableView::setRefreshHeader(std::shared_ptr<ui::View> v) {
    parts_.refreshHeader = std::move(v);
    // Needed for null as well: put_keeping then takes the former view off the table.
    relayoutRefreshParts();
}

void QNRefreshTableView::setRefreshFooter(std::shared_ptr<ui::View> v) {
    parts_.refreshFooter = std::move(v);
    relayoutRefreshParts();
}

void QNRefreshTableView::relayoutRefreshParts() {
    put_keeping(*this, parts_.refreshHeader, kQNRefreshHeaderTag, -headerHeight());
    put_keeping(*this, parts_.refreshFooter, kQNRefreshFooterTag,
                std::max(contentSize().height, frame().size.height));
    // Content shorter than the frame is stretched to it: 200 in a frame of 400 becomes 400, which
    // is also where the footer was just placed. The grid leaves its content size as it is.
    ui::Size size = contentSize();
    size.height = std::max(size.height, frame().size.height);
    setContentSize(size);
}

void QNRefreshTableView::reloadData() {
    // Covers a table that was built without make; it too must be owned by a shared_ptr by the time
    // it reloads.
    becomeOwnDelegate();
    TableView::reloadData();
    relayoutRefreshParts();
}

void QNRefreshTableView::setFrame(const ui::Rect& frame) {
    TableView::setFrame(frame);
    relayoutRefreshParts();
}

void QNRefreshTableView::refreshStateDidChangedOnHeader(int state) {
    if (auto t = delegate()) t->tableViewRefreshStateDidChangedOnHeader(*this, state);
}

void QNRefreshTableView::refreshStateDidChangedOnFooter(int state) {
    if (auto t = delegate()) t->tableViewRefreshStateDidChangedOnFooter(*this, state);
}

void QNRefreshTableView::scrollViewDidScroll(ui::ScrollView&) {
    const float y = contentOffset().y + contentInset().top;
    if (parts_.refreshHeaderEnabled) {
        const float H = headerHeight();
        // The table's header knows no pulled state: with a height of 60 it is beyond at -60, one
        // exact step earlier than the grid's, and idle again at -59. A refreshing header matches
        // neither case.
        if (y <= -H && parts_.headerState == QNRefreshTableIdle) {
            parts_.headerState = QNRefreshTableBeyond;
            refreshStateDidChangedOnHeader(parts_.headerState);
        } else if (y > -H && parts_.headerState == QNRefreshTableBeyond) {
            parts_.headerState = QNRefreshTableIdle;
            refreshStateDidChangedOnHeader(parts_.headerState);
        }
    }
    if (parts_.refreshFooterEnabled) {
        const float E = footerReach(*this);
        if (y >= E && parts_.footerState == QNRefreshTableIdle) {
            parts_.footerState = QNRefreshTableBeyond;
            refreshStateDidChangedOnFooter(parts_.footerState);
        } else if (y < E && parts_.footerState == QNRefreshTableBeyond) {
            parts_.footerState = QNRefreshTableIdle;
            refreshStateDidChangedOnFooter(parts_.footerState);
        }
    }
    // Comes after the state reports, so the delegate already sees the new states when told of the
    // scroll.
    if (auto t = delegate()) t->tableViewDidScroll(*this);
}

void QNRefreshTableView::scrollViewDidEndDragging(ui::ScrollView&, bool will_decelerate) {
    const float y = contentOffset().y;
    // Runs before the drag is passed on, so a refresh started by this release has already begun
    // when the delegate hears of it.
    if (parts_.refreshHeaderEnabled && y <= -headerHeight()) setRefreshOnHeader(true);
    else if (parts_.refreshFooterEnabled && y >= footerReach(*this)) setRefreshOnFooter(true);
    if (auto t = delegate()) t->tableViewDidEndDraggingWillDecelerate(*this, will_decelerate);
}

void QNRefreshTableView::scrollViewDidEndDecelerating(ui::ScrollView&) {
    if (auto t = delegate()) t->tableViewDidEndDecelerating(*this);
}

// One body for both ends: flag and state refer to that end's fields in parts_, and report names
// its callback. The open inset is worked out by the caller in either case and ignored when
// closing.
void QNRefreshTableView::switchEnd(bool& flag, int& state, bool on, ui::EdgeInsets open,
                                   void (QNRefreshTableView::*report)(int)) {
    if (on == flag) return;
    flag = on;
    state = on ? QNRefreshTableRefreshing : QNRefreshTableIdle;
    if (parts_.frozenWhenRefreshing) setUserInteractionEnabled(!on);
    // Set before the report on purpose of order: a delegate that switches the end off again from
    // inside the callback closes an inset that has already been opened, so the closed one is what
    // remains.
    animate_inset(*this, on ? open : ui::EdgeInsets{}, kInsetDuration);
    (this->*report)(state);
}

void QNRefreshTableView::setRefreshOnHeader(bool on) {
    switchEnd(parts_.refreshOnHeader, parts_.headerState, on, top_inset(headerHeight()),
              &QNRefreshTableView::refreshStateDidChangedOnHeader);
}

void QNRefreshTableView::setRefreshOnFooter(bool on) {
    switchEnd(parts_.refreshOnFooter, parts_.footerState, on, bottom_inset(footerHeight()),
              &QNRefreshTableView::refreshStateDidChangedOnFooter);
}

// From here down the table answers its delegate calls with whatever forward() gives, passing
// itself as the table. Since the table holds the delegate slot, a further callback reaches the
// outer delegate only if it gets a forwarder like these.
std::optional<ui::IndexPath> QNRefreshTableView::tableViewWillSelectRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    return forward()->tableViewWillSelectRowAtIndexPath(*this, path);
}

std::optional<ui::IndexPath> QNRefreshTableView::tableViewWillDeselectRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    return forward()->tableViewWillDeselectRowAtIndexPath(*this, path);
}

void QNRefreshTableView::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    forward()->tableViewDidSelectRowAtIndexPath(*this, path);
}

void QNRefreshTableView::tableViewDidDeselectRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    forward()->tableViewDidDeselectRowAtIndexPath(*this, path);
}

// An empty optional is handed back as it is; no height is filled in here.
std::optional<float> QNRefreshTableView::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    return forward()->tableViewHeightForRowAtIndexPath(*this, path);
}

std::shared_ptr<ui::View> QNRefreshTableView::tableViewViewForHeaderInSection(ui::TableView&, int section) {
    return forward()->tableViewViewForHeaderInSection(*this, section);
}

std::optional<float> QNRefreshTableView::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    return forward()->tableViewHeightForHeaderInSection(*this, section);
}

ui::TableViewCellEditingStyle QNRefreshTableView::tableViewEditingStyleForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    return forward()->tableViewEditingStyleForRowAtIndexPath(*this, path);
}

// The pointer returned by forward() lives to the end of the call expression, so the outer delegate
// can't be destroyed halfway through. The title comes back by value and doesn't depend on it
// afterwards.
std::optional<std::string> QNRefreshTableView::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
    ui::TableView&, ui::IndexPath path) {
    return forward()->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, path);
}
