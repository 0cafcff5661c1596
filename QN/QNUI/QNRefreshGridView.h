// Refresh grid and refresh table: a grid (QNRefreshGridView, on
// QNGridView) and a plain table (QNRefreshTableView) that carry any two
// views of their owner's as header (tag 777, above the content) and footer
// (tag 778, below it), follow the user's pull on either end through
// numbered states, report every change of state, start a refresh when the
// user lets go beyond a view and hold the content inset open while it
// runs. They draw nothing themselves: the owner changes the views' look in
// its state callbacks and ends a refresh by switching refreshOnHeader (or
// refreshOnFooter) off. An enabled end without a view counts 0 high.
//
// The grid reports to its grid delegate when that conforms to
// QNRefreshGridViewDelegate; the table stays its own table delegate and
// passes its scroll callbacks and a set of table-delegate operations on to
// its forward target (with the defaults below when there is none). With
// frozenWhenRefreshing the view takes no touches while a refresh runs.
// Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QN/QNUI/QNGridView.h"

class QNRefreshGridView;
class QNRefreshTableView;

inline constexpr int kQNRefreshHeaderTag = 777;
inline constexpr int kQNRefreshFooterTag = 778;

// The grid's states (the footer has no "pulled").
enum QNRefreshGridState : int {
    QNRefreshGridIdle = 0,
    QNRefreshGridBeyond = 1,      // pulled beyond the view: letting go refreshes
    QNRefreshGridPulled = 2,      // pulled, not beyond the header's height
    QNRefreshGridRefreshing = 3,
};
// The table's states, for header and footer.
enum QNRefreshTableState : int {
    QNRefreshTableIdle = 0,
    QNRefreshTableBeyond = 1,
    QNRefreshTableRefreshing = 2,
};

class QNRefreshGridViewDelegate {
public:
    virtual ~QNRefreshGridViewDelegate() = default;
    virtual void gridViewRefreshStateDidChangedOnHeader(QNRefreshGridView& grid, int state) = 0;
    virtual void gridViewRefreshStateDidChangedOnFooter(QNRefreshGridView& grid, int state) = 0;
};

// The table's forward target; everything optional. The table-delegate
// operations it is passed answer, by default, what the table answers
// without a target.
class QNRefreshTableViewDelegate {
public:
    virtual ~QNRefreshTableViewDelegate() = default;
    virtual void tableViewRefreshStateDidChangedOnHeader(QNRefreshTableView& table, int state) { (void)table, (void)state; }
    virtual void tableViewRefreshStateDidChangedOnFooter(QNRefreshTableView& table, int state) { (void)table, (void)state; }
    virtual void tableViewDidScroll(QNRefreshTableView& table) { (void)table; }
    virtual void tableViewDidEndDraggingWillDecelerate(QNRefreshTableView& table, bool decelerate) {
        (void)table, (void)decelerate;
    }
    virtual void tableViewDidEndDecelerating(QNRefreshTableView& table) { (void)table; }

    // Passed on with the refresh table as the table.
    virtual std::optional<ui::IndexPath> tableViewWillSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
        (void)table;
        return path;
    }
    virtual std::optional<ui::IndexPath> tableViewWillDeselectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
        (void)table;
        return path;
    }
    virtual void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) { (void)table, (void)path; }
    virtual void tableViewDidDeselectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) { (void)table, (void)path; }
    virtual std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
        (void)table, (void)path;
        return ui::TableViewCell::kDefaultHeight;
    }
    virtual std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table, int section) {
        (void)table, (void)section;
        return nullptr;
    }
    virtual std::optional<float> tableViewHeightForHeaderInSection(ui::TableView& table, int section) {
        (void)table, (void)section;
        return 0.f;
    }
    virtual ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
        (void)table, (void)path;
        return ui::TableViewCellEditingStyle::none;
    }
    virtual std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView& table,
                                                                                                 ui::IndexPath path) {
        (void)table, (void)path;
        return std::nullopt;
    }
};

// What both views keep: the two views, the flags and the states.
class QNRefreshEnds {
public:
    int headerState() const { return parts_.headerState; }
    int footerState() const { return parts_.footerState; }
    bool refreshHeaderEnabled() const { return parts_.refreshHeaderEnabled; }
    void setRefreshHeaderEnabled(bool e) { parts_.refreshHeaderEnabled = e; }
    bool refreshFooterEnabled() const { return parts_.refreshFooterEnabled; }
    void setRefreshFooterEnabled(bool e) { parts_.refreshFooterEnabled = e; }
    bool frozenWhenRefreshing() const { return parts_.frozenWhenRefreshing; }
    void setFrozenWhenRefreshing(bool f) { parts_.frozenWhenRefreshing = f; }
    const std::shared_ptr<ui::View>& refreshHeader() const { return parts_.refreshHeader; }
    const std::shared_ptr<ui::View>& refreshFooter() const { return parts_.refreshFooter; }
    bool refreshOnHeader() const { return parts_.refreshOnHeader; }
    bool refreshOnFooter() const { return parts_.refreshOnFooter; }

protected:
    struct Parts {
        int headerState = 0, footerState = 0;
        bool refreshHeaderEnabled = false, refreshFooterEnabled = false;
        bool refreshOnHeader = false, refreshOnFooter = false;
        bool frozenWhenRefreshing = false;
        std::shared_ptr<ui::View> refreshHeader, refreshFooter;
    };
    float headerHeight() const { return parts_.refreshHeader ? parts_.refreshHeader->frame().size.height : 0; }
    float footerHeight() const { return parts_.refreshFooter ? parts_.refreshFooter->frame().size.height : 0; }
    // Where pulling up reaches beyond the footer: the content's end plus the footer's height.
    float footerReach(const ui::ScrollView& view) const;

    Parts parts_;
};

class QNRefreshGridView : public fnd::Subclass<QNRefreshGridView, QNGridView>, public QNRefreshEnds {
public:
    static const fnd::Class& class_info();  // "QNRefreshGridView"
    static constexpr double kInsetDuration = 0.3;

    using Subclass::Subclass;  // use make (QNGridView::make<QNRefreshGridView>)
    static std::shared_ptr<QNRefreshGridView> make(const ui::Rect& frame) { return QNGridView::make<QNRefreshGridView>(frame); }

    // Kept; placed at the next reload or frame change.
    void setRefreshHeader(std::shared_ptr<ui::View> v) { parts_.refreshHeader = std::move(v); }
    void setRefreshFooter(std::shared_ptr<ui::View> v) { parts_.refreshFooter = std::move(v); }

    // On: refreshing (3), the top inset opened in 0.3 s; off: idle, closed in 0.3 s. Unchanged: nothing.
    void setRefreshOnHeader(bool on);
    // On: loading (3), the bottom inset opened in 0.3 s; off: idle, closed at once.
    void setRefreshOnFooter(bool on);

    // The header above the content, the footer below it (or below the grid's height).
    void relayoutRefreshParts();
    void reloadData() override;
    void setFrame(const ui::Rect& frame) override;

    void scrollViewDidScroll(ui::ScrollView& scroll_view) override;
    void scrollViewDidEndDragging(ui::ScrollView& scroll_view, bool will_decelerate) override;

private:
    void reportHeader();
    void reportFooter();
};

class QNRefreshTableView : public fnd::Subclass<QNRefreshTableView, ui::TableView>,
                           public ui::TableViewDelegate,
                           public QNRefreshEnds {
public:
    static const fnd::Class& class_info();  // "QNRefreshTableView"
    static constexpr double kInsetDuration = 0.3;

    // Use make, which makes the view its own table delegate.
    explicit QNRefreshTableView(const ui::Rect& frame) : Subclass(frame, ui::TableViewStyle::plain) {}
    static std::shared_ptr<QNRefreshTableView> make(const ui::Rect& frame);

    // The forward target (the table's own delegate stays this view).
    std::shared_ptr<QNRefreshTableViewDelegate> delegate() const { return target_.lock(); }
    void setDelegate(std::weak_ptr<QNRefreshTableViewDelegate> target) { target_ = std::move(target); }

    // Kept and placed at once.
    void setRefreshHeader(std::shared_ptr<ui::View> v);
    void setRefreshFooter(std::shared_ptr<ui::View> v);

    // On: refreshing (2); off: idle; the inset opens or closes in 0.3 s, then the state is reported.
    void setRefreshOnHeader(bool on);
    void setRefreshOnFooter(bool on);
    void refreshStateDidChangedOnHeader(int state);
    void refreshStateDidChangedOnFooter(int state);

    // The views in place; the content at least as high as the table, so that the footer lies below sight.
    void relayoutRefreshParts();
    // Its own table delegate again, the table's reload, then the parts placed.
    void reloadData() override;
    void setFrame(const ui::Rect& frame) override;

    void scrollViewDidScroll(ui::ScrollView& scroll_view) override;
    void scrollViewDidEndDragging(ui::ScrollView& scroll_view, bool will_decelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scroll_view) override;

    // Passed on to the forward target.
    std::optional<ui::IndexPath> tableViewWillSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<ui::IndexPath> tableViewWillDeselectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidDeselectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table, int section) override;
    std::optional<float> tableViewHeightForHeaderInSection(ui::TableView& table, int section) override;
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView& table,
                                                                                         ui::IndexPath path) override;

protected:
    // The table's own delegate is this view (make does it; so does every reload).
    void becomeOwnDelegate();

private:
    // The target, or the defaults when there is none.
    std::shared_ptr<QNRefreshTableViewDelegate> forward() const;
    // One end switched: its flag and state, the touches, the inset in 0.3 s, then the report.
    void switchEnd(bool& flag, int& state, bool on, ui::EdgeInsets open, void (QNRefreshTableView::*report)(int));

    std::weak_ptr<QNRefreshTableViewDelegate> target_;
};
