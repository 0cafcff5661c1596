/*
 * Switches a pull-to-refresh header and footer on and off in the controller's table and lets a
 * single load run at a time for both. Scroll callbacks go to the shown ends; when an end triggers,
 * the delegate methods raise bIsRefreshing, which stops the forwarding until notifyRefreshFinished
 * clears it. Both ends draw their last-update line from the same lastDate_. Each enabled flag and
 * its view pointer change together, so a raised flag means the view exists.
 */
#include "QN/QNUI/RefreshTableViewController.h"

#include "host/foundation/date_format.h"

const fnd::Class& RefreshTableViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<RefreshTableViewController, ui::TableViewController>("RefreshTableViewController");
    return cls;
}

RefreshTableViewController::RefreshTableViewController(ui::TableViewStyle style) : Subclass(style) { setUpdateDate(); }

// The ends and the table are shared objects that may outlive this controller, so their links back
// are cut here. The isViewLoaded check leaves a table that was never loaded alone.
RefreshTableViewController::~RefreshTableViewController() {
    if (updateHeaderView_) updateHeaderView_->setDelegate({});
    if (updateFooterView_) updateFooterView_->setDelegate({});
    if (auto table = isViewLoaded() ? tableViewRef() : nullptr) {
        table->setDataSource({});
        table->setDelegate({});
    }
}

// The lock yields null while no shared pointer owns the controller, as in a constructor. An end
// switched on that early would get an empty delegate, so enable the header and footer only after
// construction.
std::shared_ptr<RefreshTableViewController> RefreshTableViewController::self() {
    return std::static_pointer_cast<RefreshTableViewController>(weak_from_this().lock());
}

void RefreshTableViewController::setUpdateDate() { lastDate_ = fnd::date_now(); }

// The constructor already stores a date, so the fallback is a guard; it keeps the date it makes,
// and later calls return the same one.
fnd::Date RefreshTableViewController::lastUpdated() {
    if (!lastDate_) lastDate_ = fnd::date_now();
    return *lastDate_;
}

std::shared_ptr<RefreshTableHeaderView> RefreshTableViewController::createRefreshTableHeaderView() {
    ui::TableView& table = tableView();
    const float W = table.frame().size.width, H = table.bounds().size.height;
    // The header is as tall as the table and ends where the content starts: with a table of 320 x
    // 460 it spans y -460 to 0.
    return RefreshTableHeaderView::make(ui::Rect(0, -H, W, H));
}

void RefreshTableViewController::setRefreshHeaderEnabled(bool enabled) {
    // Besides saving work, this return guarantees that the switch-off path below finds a header to
    // remove.
    if (enabled == refreshHeaderEnabled_) return;
    refreshHeaderEnabled_ = enabled;
    if (enabled) {
        updateHeaderView_ = createRefreshTableHeaderView();
        // The delegate has to be set before refreshLastUpdatedDate, which gets its date from it.
        updateHeaderView_->setDelegate(std::weak_ptr<RefreshTableHeaderDelegate>(self()));
        tableView().addSubview(updateHeaderView_);
        updateHeaderView_->refreshLastUpdatedDate();
        return;
    }
    updateHeaderView_->removeFromSuperview();
    updateHeaderView_->setDelegate({});
    updateHeaderView_ = nullptr;
}

void RefreshTableViewController::setRefreshFooterEnabled(bool enabled) {
    if (enabled == refreshFooterEnabled_) return;
    refreshFooterEnabled_ = enabled;
    if (enabled) {
        ui::TableView& table = tableView();
        const float W = table.frame().size.width, H = table.bounds().size.height;
        // The footer starts one table height down, whatever the content's height; reloadTableView
        // later moves it to the real end of the rows.
        updateFooterView_ = RefreshTableFooterView::make(ui::Rect(0, H, W, H));
        updateFooterView_->setDelegate(std::weak_ptr<RefreshTableFooterDelegate>(self()));
        table.addSubview(updateFooterView_);
        updateFooterView_->refreshLastUpdatedDate();
        return;
    }
    updateFooterView_->removeFromSuperview();
    updateFooterView_->setDelegate({});
    updateFooterView_ = nullptr;
}

void RefreshTableViewController::reloadTableView() {
    ui::TableView& table = tableView();
    table.reloadData();
    if (!refreshFooterEnabled_) return;
    ui::Rect frame = updateFooterView_->frame();
    // Read after reloadData so that the height belongs to the new rows: content 880 high puts the
    // footer's top at y 880.
    frame.origin.y = table.contentSize().height;
    updateFooterView_->setFrame(frame);
}

void RefreshTableViewController::extendContentSize() {
    // A height of 0 returns before the flag is set, so a call made after the height is known still
    // takes effect. Growing a second time needs setHasExtendedContentSize(false) first.
    if (hasExtendedContentSize_ || extentedContentSizeHeight_ == 0) return;
    hasExtendedContentSize_ = true;
    ui::TableView& table = tableView();
    ui::Size size = table.contentSize();
    size.height += float(extentedContentSizeHeight_);
    table.setContentSize(size);
}

void RefreshTableViewController::notifyRefreshFinished() {
    // Cleared before the ends are told, so that an end asking its delegate, or a scroll callback
    // caused by the closing inset, no longer meets a running load.
    bIsRefreshing = false;
    ui::TableView& table = tableView();
    if (updateHeaderView_) updateHeaderView_->refreshScrollViewDataSourceDidFinishedLoading(table);
    if (updateFooterView_) updateFooterView_->refreshScrollViewDataSourceDidFinishedLoading(table);
}

bool RefreshTableViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const {
    return orientation == ui::InterfaceOrientation::portrait;
}

void RefreshTableViewController::scrollViewDidScroll(ui::ScrollView& scroll_view) {
    // During a load the offset is ignored, so scrolling cannot move an end out of its loading
    // state.
    if (bIsRefreshing) return;
    if (updateHeaderView_ && !updateHeaderView_->isHidden()) updateHeaderView_->refreshScrollViewDidScroll(scroll_view);
    if (updateFooterView_ && !updateFooterView_->isHidden()) updateFooterView_->refreshScrollViewDidScroll(scroll_view);
}

void RefreshTableViewController::scrollViewDidEndDragging(ui::ScrollView& scroll_view, bool) {
    // The flag is tested once, before both calls. If the header triggers a load here, the footer
    // is still called and learns of that load only by asking its delegate.
    if (bIsRefreshing) return;
    if (updateHeaderView_ && !updateHeaderView_->isHidden()) updateHeaderView_->refreshScrollViewDidEndDragging(scroll_view);
    if (updateFooterView_ && !updateFooterView_->isHidden()) updateFooterView_->refreshScrollViewDidEndDragging(scroll_view);
}

// Only notifyRefreshFinished lowers the flag again; a subclass that never calls it gets no further
// pulls.
void RefreshTableViewController::refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView&) { bIsRefreshing = true; }

std::optional<bool> RefreshTableViewController::refreshTableHeaderDataSourceIsLoading(RefreshTableHeaderView&) {
    return bIsRefreshing;
}

std::optional<fnd::Date> RefreshTableViewController::refreshTableHeaderDataSourceLastUpdated(RefreshTableHeaderView&) {
    return lastUpdated();
}

void RefreshTableViewController::refreshTableFooterDidTriggerRefresh(RefreshTableFooterView&) { bIsRefreshing = true; }

std::optional<bool> RefreshTableViewController::refreshTableFooterDataSourceIsLoading(RefreshTableFooterView&) {
    return bIsRefreshing;
}

std::optional<fnd::Date> RefreshTableViewController::refreshTableFooterDataSourceLastUpdated(RefreshTableFooterView&) {
    return lastUpdated();
}
