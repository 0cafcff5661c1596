// The kit's sideways lists.
//
// QNHorizTableView: a horizontally scrolling row of equal-width cells on a
// scroll view that is its own scroll-view delegate. Only the cells the
// viewport touches get views; the views of cells that scrolled away stay
// attached off screen and are offered back to the data source for the cells
// that come into sight. The data source is required and must give a view
// for every index it is asked for (checked in debug builds; a release build
// leaves that index without a view). A delegate hears of scrolling, the end
// of a drag or a deceleration and taps on cells.
//
// QNPageView: a pager on the table, one page a viewport width, its own data
// source. Circular, a copy of the last page stands before the first and a
// copy of the first after the last, and reaching either copy jumps to the
// real page. With an interval it advances a page on a repeating timer of the
// main run loop while it rests on a page; a touch on it pauses the timer
// until the touch ends. Without wrap-around the advance at the last page
// goes back to page 0.
//
// QNPageIndicator: one dot (or image) per page drawn side by side across
// the view's width, the current one in its own colour (or image).
//
// A view cannot hand out references to itself while it is being made: the
// table and the pager take their own roles (scroll-view delegate, the
// pager's data source) once owned, when they join a superview, get a data
// source or delegate, or reload. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "host/foundation/run_loop.h"
#include "host/foundation/value.h"
#include "host/ui/layout.h"
#include "host/ui/scroll_view.h"

class QNHorizTableView;
class QNPageView;

class QNHorizTableViewDataSource {
public:
    virtual ~QNHorizTableViewDataSource() = default;
    virtual int numberOfCellsInTableView(QNHorizTableView& table) = 0;
    // The same width for every cell.
    virtual float cellWidthInTableView(QNHorizTableView& table) = 0;
    // The view for the index; reused is a view the table no longer needs
    // (to reconfigure and return) or null. Never null.
    virtual std::shared_ptr<ui::View> tableViewCellForIndex(QNHorizTableView& table, int index,
                                                            const std::shared_ptr<ui::View>& reused) = 0;
    // After an update attached a cell; reused is always null.
    virtual void tableViewUpdateForIndex(QNHorizTableView& table, int index, ui::View* reused) {
        (void)table, (void)index, (void)reused;
    }
};

// Every operation optional.
class QNHorizTableViewDelegate {
public:
    virtual ~QNHorizTableViewDelegate() = default;
    virtual void tableViewDidScroll(QNHorizTableView& table) { (void)table; }
    virtual void tableViewDidEndDecelerating(QNHorizTableView& table) { (void)table; }
    virtual void tableViewDidEndDragging(QNHorizTableView& table, bool willDecelerate) { (void)table, (void)willDecelerate; }
    virtual void tableViewDidSelectCellAtIndex(QNHorizTableView& table, int index) { (void)table, (void)index; }
};

class QNHorizTableView : public fnd::Subclass<QNHorizTableView, ui::ScrollView>, public ui::ScrollViewDelegate {
public:
    static const fnd::Class& class_info();  // "QNHorizTableView"

    QNHorizTableView() : QNHorizTableView(ui::Rect()) {}
    explicit QNHorizTableView(const ui::Rect& frame);
    explicit QNHorizTableView(const ui::LayoutCoder& coder) : QNHorizTableView(ui::Rect()) { (void)coder; }

    std::shared_ptr<QNHorizTableViewDataSource> dataSource() const { return _dataSource.lock(); }
    void setDataSource(const std::shared_ptr<QNHorizTableViewDataSource>& source);
    std::shared_ptr<QNHorizTableViewDelegate> tableDelegate() const { return _tableDelegate.lock(); }
    void setTableDelegate(const std::shared_ptr<QNHorizTableViewDelegate>& delegate);

    // Drops every attached view, sizes the content (cell width x count, the
    // table's height) and attaches the cells at the current offset.
    virtual void reloadData();
    // Brings the attached cells in line with the current offset.
    void updateVisibleCells();
    // Asks the data source again for one cell (the attached view offered);
    // an index without a view gets one wherever it lies.
    void reloadCellAtIndex(int index);
    // The attached view of the index, or null.
    std::shared_ptr<ui::View> visibleCellForIndex(int index) const;
    // The attached views and, in the same order, their indexes (numbers).
    const std::vector<std::shared_ptr<ui::View>>& visibleCells() const { return _visibleCells; }
    const fnd::Value::Array& indexsForVisibleCells() const { return _visibleIndexs; }

    // Every index the viewport touches at offset x, in increasing order.
    static std::vector<int> visibleIndexesForOffset(float x, float cellWidth, int count, float viewWidth);

    // Its own scroll-view delegate.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // A tap selects the cell under it (content coordinates).
    void touchesEnded(const ui::TouchSet& touches, const ui::Event* event) override;
    void tapToSelectTableCell(ui::Point location);

protected:
    void didMoveToSuperview() override { takeOwnRoles(); }
    // Once owned: the table becomes its own scroll-view delegate (the pager
    // also its own data source).
    virtual void takeOwnRoles();

private:
    // The update step: attaches the cells of the viewport, reusing spare views.
    void updateCells();
    // A cell view into the table: its frame for the index, as the lowest subview.
    void attachCell(const std::shared_ptr<ui::View>& view, int index, float cellWidth);

    fnd::Value::Array _visibleIndexs;
    std::vector<std::shared_ptr<ui::View>> _visibleCells;  // entry k shows index k of _visibleIndexs
    std::weak_ptr<QNHorizTableViewDataSource> _dataSource;
    std::weak_ptr<QNHorizTableViewDelegate> _tableDelegate;
};

class QNPageViewDelegate {
public:
    virtual ~QNPageViewDelegate() = default;
    // The view of the page, reusing the offered view or not. Required.
    virtual std::shared_ptr<ui::View> pageViewPageForIndex(QNPageView& pager, int page,
                                                           const std::shared_ptr<ui::View>& reused) = 0;
    // The page after a drag or a deceleration ended on a page boundary.
    virtual void pageViewPageDidChanged(QNPageView& pager, int page) { (void)pager, (void)page; }
    // The index while scrolling (the cell position, also when circular).
    virtual void PageViewIndexScrollChanged(QNPageView& pager, int index) { (void)pager, (void)index; }
};

class QNPageView : public fnd::Subclass<QNPageView, QNHorizTableView>, public QNHorizTableViewDataSource {
public:
    static const fnd::Class& class_info();  // "QNPageView"

    QNPageView() : QNPageView(ui::Rect()) {}
    explicit QNPageView(const ui::Rect& frame);
    explicit QNPageView(const ui::LayoutCoder& coder) : QNPageView(ui::Rect()) { (void)coder; }
    ~QNPageView() override;

    int pageNumber() const { return _pageNumber; }
    void setPageNumber(int n) { _pageNumber = n; }
    int pageIndex() const { return _pageIndex; }
    void setPageIndex(int index) { setPageIndex(index, false); }
    // Scrolls to page width x index (a cell position); the index is stored
    // here only before the first reload, else the scroll handling sets it.
    void setPageIndex(int index, bool animated);
    bool pageCircled() const { return _pageCircled; }
    void setPageCircled(bool circled) { _pageCircled = circled; }
    std::shared_ptr<QNPageViewDelegate> pageDelegate() const { return _pageDelegate.lock(); }
    void setPageDelegate(const std::shared_ptr<QNPageViewDelegate>& delegate);
    double autoScrollInterval() const { return _autoScrollInterval; }
    // Starts the auto-advance for an interval above 0, else stops it.
    void setAutoScrollInterval(double seconds);
    bool isAutoScrolling() const { return _scrollTimer != 0; }
    // The attached view of the cell at pageIndex, or null.
    std::shared_ptr<ui::View> page() const { return visibleCellForIndex(_pageIndex); }

    // Circular: moves off the leading copy to the first real page first.
    void reloadData() override;
    void reloadPageAtIndex(int page);

    // Its own data source.
    float cellWidthInTableView(QNHorizTableView& table) override;
    int numberOfCellsInTableView(QNHorizTableView& table) override;
    std::shared_ptr<ui::View> tableViewCellForIndex(QNHorizTableView& table, int index,
                                                    const std::shared_ptr<ui::View>& reused) override;

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // A touch pauses the auto-advance until it ends or is cancelled.
    void touchesBegan(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) override;

    // One tick of the auto-advance: a page to the right when resting on a page.
    void autoScrollTick();

protected:
    void takeOwnRoles() override;

private:
    float pageWidth() const { return bounds().size.width; }
    // The page a cell shows.
    int pageOfCell(int cell) const;
    // Circular: off a copy onto the real page; true when it moved.
    bool wrapAround();
    // At the end of a drag or deceleration on a page boundary: the new page.
    void pageSettled();
    void startTimer();
    void stopTimer();

    int _pageNumber = 0;
    int _pageIndex = 0;
    bool _pageCircled = false;
    std::weak_ptr<QNPageViewDelegate> _pageDelegate;
    double _autoScrollInterval = 0;
    fnd::TimerId _scrollTimer = 0;
};

class QNPageIndicator : public fnd::Subclass<QNPageIndicator, ui::View> {
public:
    static const fnd::Class& class_info();  // "QNPageIndicator"

    QNPageIndicator() : QNPageIndicator(ui::Rect()) {}
    explicit QNPageIndicator(const ui::Rect& frame) : Subclass(frame) {}
    explicit QNPageIndicator(const ui::LayoutCoder& coder) : QNPageIndicator(ui::Rect()) { (void)coder; }

    // Every setting but the page index shows at the next redraw.
    int pageNumber() const { return pageNumber_; }
    void setPageNumber(int n) { pageNumber_ = n; }
    int pageIndex() const { return pageIndex_; }
    void setPageIndex(int index) { pageIndex_ = index, setNeedsDisplay(); }
    float gap() const { return gap_; }
    void setGap(float g) { gap_ = g; }
    const ui::Color& color() const { return color_; }
    void setColor(const ui::Color& c) { color_ = c; }
    const ui::Color& selectedColor() const { return selectedColor_; }
    void setSelectedColor(const ui::Color& c) { selectedColor_ = c; }
    const std::shared_ptr<const ui::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const ui::Image> i) { image_ = std::move(i); }
    const std::shared_ptr<const ui::Image>& selectedImage() const { return selectedImage_; }
    void setSelectedImage(std::shared_ptr<const ui::Image> i) { selectedImage_ = std::move(i); }

    // Dot i of n fills the square (i x (d + gap), (height - d) / 2, d, d), d = (width - gap x (n - 1)) / n.
    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) override;

private:
    int pageNumber_ = 0;
    int pageIndex_ = 0;
    float gap_ = 0;
    ui::Color color_ = ui::Color::gray();
    ui::Color selectedColor_ = ui::Color::white();
    std::shared_ptr<const ui::Image> image_;
    std::shared_ptr<const ui::Image> selectedImage_;
};
