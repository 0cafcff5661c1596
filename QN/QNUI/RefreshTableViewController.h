// RefreshTableViewController: the table controller the app's list screens
// derive from for pull-to-refresh. It owns an optional header and footer
// (RefreshTableHeaderView, RefreshTableFooterView) in its table, forwards
// the table's scroll and end-of-drag to them, is their delegate, and keeps
// the one flag that says a load runs (started from either end: while it is
// up neither end hears of scrolling, and both report loading) with the
// date of the last refresh.
//
// A subclass starts its load in its override of the trigger (calling this
// one first), and when the load has ended calls setUpdateDate and
// notifyRefreshFinished. The blank-space fields are kept for subclasses;
// extendContentSize grows the content by that height once. Main thread.
#pragma once

#include <memory>
#include <optional>

#include "QN/QNUI/RefreshTableHeaderView.h"
#include "host/ui/table_view_controller.h"

class RefreshTableViewController : public fnd::Subclass<RefreshTableViewController, ui::TableViewController>,
                                   public RefreshTableHeaderDelegate,
                                   public RefreshTableFooterDelegate {
public:
    static const fnd::Class& class_info();  // "RefreshTableViewController"

    explicit RefreshTableViewController(ui::TableViewStyle style = ui::TableViewStyle::plain);
    ~RefreshTableViewController() override;

    bool isRefreshing() const { return bIsRefreshing; }
    const std::optional<fnd::Date>& lastDate() const { return lastDate_; }
    // The last refresh is now.
    void setUpdateDate();

    bool refreshHeaderEnabled() const { return refreshHeaderEnabled_; }
    // On: a header from createRefreshTableHeaderView in the table; off: it goes.
    void setRefreshHeaderEnabled(bool enabled);
    bool refreshFooterEnabled() const { return refreshFooterEnabled_; }
    // On: a footer of the table's size below its first screenful; off: it goes.
    void setRefreshFooterEnabled(bool enabled);
    const std::shared_ptr<RefreshTableHeaderView>& updateHeaderView() const { return updateHeaderView_; }
    const std::shared_ptr<RefreshTableFooterView>& updateFooterView() const { return updateFooterView_; }
    // The header filling the space above the first row; subclasses return a header of their own kind.
    virtual std::shared_ptr<RefreshTableHeaderView> createRefreshTableHeaderView();

    unsigned pullType() const { return pullType_; }
    void setPullType(unsigned t) { pullType_ = t; }
    unsigned extentedContentSizeHeight() const { return extentedContentSizeHeight_; }
    void setExtentedContentSizeHeight(unsigned h) { extentedContentSizeHeight_ = h; }
    bool hasExtendedContentSize() const { return hasExtendedContentSize_; }
    void setHasExtendedContentSize(bool h) { hasExtendedContentSize_ = h; }
    bool needExtendedContentSize() const { return needExtendedContentSize_; }
    void setNeedExtendedContentSize(bool n) { needExtendedContentSize_ = n; }

    // Reloads the table and puts the footer right below the last row.
    void reloadTableView();
    // Grows the content by extentedContentSizeHeight, once.
    void extendContentSize();
    // The load has ended: both ends close their insets and go back to normal.
    void notifyRefreshFinished();
    // A hook for subclasses.
    virtual void startLoadingAnimating() {}

    // Portrait only.
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const;
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskPortrait; }

    // The table's scroll callbacks, passed to the shown ends unless a load runs.
    void scrollViewDidScroll(ui::ScrollView& scroll_view) override;
    void scrollViewDidEndDragging(ui::ScrollView& scroll_view, bool will_decelerate) override;

    // Both ends' delegate.
    void refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView& header) override;
    std::optional<bool> refreshTableHeaderDataSourceIsLoading(RefreshTableHeaderView& header) override;
    std::optional<fnd::Date> refreshTableHeaderDataSourceLastUpdated(RefreshTableHeaderView& header) override;
    void refreshTableFooterDidTriggerRefresh(RefreshTableFooterView& footer) override;
    std::optional<bool> refreshTableFooterDataSourceIsLoading(RefreshTableFooterView& footer) override;
    std::optional<fnd::Date> refreshTableFooterDataSourceLastUpdated(RefreshTableFooterView& footer) override;

private:
    // The last refresh's date, now when none was kept.
    fnd::Date lastUpdated();
    // This controller as the ends' delegate; null before a shared pointer owns it.
    std::shared_ptr<RefreshTableViewController> self();

    bool bIsRefreshing = false;
    std::optional<fnd::Date> lastDate_;
    bool refreshHeaderEnabled_ = false;
    bool refreshFooterEnabled_ = false;
    bool hasExtendedContentSize_ = false;
    bool needExtendedContentSize_ = false;
    std::shared_ptr<RefreshTableHeaderView> updateHeaderView_;
    std::shared_ptr<RefreshTableFooterView> updateFooterView_;
    unsigned pullType_ = 0;
    unsigned extentedContentSizeHeight_ = 0;
};
