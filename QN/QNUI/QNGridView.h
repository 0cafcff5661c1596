// Grid views: a grid of equally sized cells laid out as the rows of a
// table, each row holding up to N column views side by side (N the data
// source's column count). The grid is its own table data source and
// delegate: the grid data source gives the cells, columns, cell size and
// gaps and makes (or refreshes, by reuse) each column view; the grid
// places the views, recycles them with the row cells ("grid_cell") and
// turns touches into (row, column) selections for its grid delegate.
//
// QNGridView: the gap spreads the columns evenly unless userSetColumnGap
// (then the data source's gap and left margin); views sit at the top of
// their row; a column view is found again by its position; a touch that
// lifts less than 20 points from where it began is a tap. It passes the
// scroll callbacks on as gridViewDidScroll and the like.
// QNGridView2: always the even spread (a new row cell counts as 320 wide);
// views sit below the row gap; a column view is found by its index; a
// press reports will-select, every lift over a view a selection, a miss or
// a cancelled touch a cancel; the end of a drag adds the blank space of
// extentedContentSizeHeight below the rows, once per reload.
//
// Both are made with make (or a subclass's make<T>) or from a layout; main thread.
#pragma once

#include <memory>
#include <optional>

#include "host/ui/layout.h"
#include "host/ui/table_view.h"

class QNGridViewDataSource {
public:
    virtual ~QNGridViewDataSource() = default;
    // The view of cell (row, column); it may update and return reused.
    virtual std::shared_ptr<ui::View> gridViewCellForRowColumnsReused(ui::TableView& grid, int row, int column,
                                                                       std::shared_ptr<ui::View> reused) = 0;
    // Columns per row, at least 1.
    virtual int numberColumnsOfRowInGridView(ui::TableView& grid) = 0;
    virtual int numberCellsInGridView(ui::TableView& grid) = 0;
    virtual ui::Size cellSizeInGridView(ui::TableView& grid) = 0;
    // The vertical gap, part of every row's height.
    virtual float gapBetweenRowsInGridView(ui::TableView& grid) = 0;
    // The horizontal gap and the left margin: QNGridView with userSetColumnGap only (no margin: 0).
    virtual float gapBetweenColsInGridView(ui::TableView& grid) = 0;
    virtual std::optional<float> alignLeftInGridView(ui::TableView& grid) {
        (void)grid;
        return std::nullopt;
    }
};

// Everything optional.
class QNGridViewDelegate {
public:
    virtual ~QNGridViewDelegate() = default;
    // A tap on a cell view (both grids); then, from QNGridView, the same with the view.
    virtual void gridViewDidSelectCellAtRowColumn(ui::TableView& grid, int row, int column) {
        (void)grid, (void)row, (void)column;
    }
    virtual void gridViewDidSelectCellAtRowColumnCell(ui::TableView& grid, int row, int column, ui::View& cell) {
        (void)grid, (void)row, (void)column, (void)cell;
    }
    // QNGridView's scroll callbacks.
    virtual void gridViewDidScroll(ui::TableView& grid) { (void)grid; }
    virtual void gridViewDidEndDecelerating(ui::TableView& grid) { (void)grid; }
    virtual void gridViewDidEndDraggingWillDecelerate(ui::TableView& grid, bool decelerate) { (void)grid, (void)decelerate; }
    // QNGridView2's: a press began on a cell view; a touch ended on no view or was cancelled;
    // and the table's own end of deceleration and of a drag, passed on unchanged.
    virtual void gridViewWillSelectCellAtRowColumn(ui::TableView& grid, int row, int column) {
        (void)grid, (void)row, (void)column;
    }
    virtual void gridViewCancelSelectCell(ui::TableView& grid) { (void)grid; }
    virtual void scrollViewDidEndDecelerating(ui::ScrollView& scroll_view) { (void)scroll_view; }
    virtual void scrollViewDidEndDragging(ui::ScrollView& scroll_view, bool decelerate) {
        (void)scroll_view, (void)decelerate;
    }
};

// What both grids share: the protocols' ends, the rows and their geometry.
class QNGridBase : public fnd::Subclass<QNGridBase, ui::TableView>,
                   public ui::TableViewDataSource,
                   public ui::TableViewDelegate {
public:
    static const fnd::Class& class_info();  // "QNGridBase"
    static constexpr const char* kCellIdentifier = "grid_cell";

    std::shared_ptr<QNGridViewDataSource> gridDataSource() const { return gridDataSource_.lock(); }
    void setGridDataSource(std::weak_ptr<QNGridViewDataSource> d) { gridDataSource_ = std::move(d); }
    std::shared_ptr<QNGridViewDelegate> gridDelegate() const { return gridDelegate_.lock(); }
    void setGridDelegate(std::weak_ptr<QNGridViewDelegate> d) { gridDelegate_ = std::move(d); }

    // Scrolls to that row of section 0.
    void scrollToRow(int row, ui::TableViewScrollPosition position, bool animated);

    // The table's side: rows = ceil(cells / columns) in section 0, each gap + cell height high.
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

protected:
    // The grid as its own table data source and delegate, no separators.
    QNGridBase(const ui::Rect& frame) : Subclass(frame) {}
    void wireAsOwnTable();

    // What the data source says now (one column at least).
    struct Shape {
        int columns = 1, cells = 0;
        ui::Size cell;
        float rowGap = 0;
    };
    Shape shape();
    // The columns that row has.
    static int columnsInRow(const Shape& s, int row);
    // An even spread of the columns over a width: the gap, also the left margin.
    static float evenGap(const Shape& s, float width);
    // A new row cell: no selection look, clear backgrounds.
    static std::shared_ptr<ui::TableViewCell> makeRowCell();
    // Row r's cell on screen; null when it is not shown.
    ui::TableViewCell* rowCell(int row);

private:
    std::weak_ptr<QNGridViewDataSource> gridDataSource_;
    std::weak_ptr<QNGridViewDelegate> gridDelegate_;
};

class QNGridView : public fnd::Subclass<QNGridView, QNGridBase> {
public:
    static const fnd::Class& class_info();  // "QNGridView"
    static constexpr float kTapSlop = 20;  // a touch that moves this far on an axis is no tap

    explicit QNGridView(const ui::Rect& frame) : Subclass(frame) {}
    // From a layout: set up when the loader wakes it.
    explicit QNGridView(const ui::LayoutCoder& coder) : Subclass(ui::Rect()) { (void)coder; }
    template <class T = QNGridView>
    static std::shared_ptr<T> make(const ui::Rect& frame) {
        auto grid = std::make_shared<T>(frame);
        grid->_grid_view_init();
        return grid;
    }
    // Its own table data source and delegate, clipped, no separators, the even gap.
    void _grid_view_init();

    bool userSetColumnGap() const { return userSetColumnGap_; }
    void setUserSetColumnGap(bool u) { userSetColumnGap_ = u; }
    ui::Point beganTouchPos() const { return beganTouchPos_; }

    // The column view of a row on screen, found by its position; null when none.
    ui::View* cellForRow(int row, int column);
    // Asks the data source again for the views at that column of a row on screen.
    void reloadCellForRow(int row, int column);
    // A tap at a point of the grid: the first column view under it is selected.
    void handleCellTapEvent(ui::Point p);

    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void scrollViewDidScroll(ui::ScrollView& scroll_view) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scroll_view) override;
    void scrollViewDidEndDragging(ui::ScrollView& scroll_view, bool will_decelerate) override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event* event) override;

private:
    // The gap and left margin now.
    std::pair<float, float> gapAndMargin(const Shape& s);
    ui::Rect columnFrame(const Shape& s, float gap, float margin, int column) const;

    ui::Point beganTouchPos_;
    bool userSetColumnGap_ = false;
};

class QNGridView2 : public fnd::Subclass<QNGridView2, QNGridBase> {
public:
    static const fnd::Class& class_info();  // "QNGridView2"

    explicit QNGridView2(const ui::Rect& frame) : Subclass(frame) {}
    explicit QNGridView2(const ui::LayoutCoder& coder) : Subclass(ui::Rect()) { (void)coder; }
    ~QNGridView2() override;
    template <class T = QNGridView2>
    static std::shared_ptr<T> make(const ui::Rect& frame) {
        auto grid = std::make_shared<T>(frame);
        grid->_init();
        return grid;
    }
    // Its own table data source and delegate, no separators.
    void _init();

    unsigned extentedContentSizeHeight() const { return extentedContentSizeHeight_; }
    void setExtentedContentSizeHeight(unsigned h) { extentedContentSizeHeight_ = h; }
    bool hasExtendedContentSize() const { return hasExtendedContentSize_; }

    // The column view of a row on screen, by its index; null when none.
    ui::View* cellForRow(int row, int column);
    void reloadCellForRow(int row, int column);
    // Asks the data source again for the view at index column of the row cell.
    void reloadCell(ui::TableViewCell* cell, int row, int column);
    void handleCellPressEvent(ui::Point p);
    void handleCellTapEvent(ui::Point p);

    // The table's reload; the blank space comes again after the next drag.
    void reloadData() override;

    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scroll_view) override;
    void scrollViewDidEndDragging(ui::ScrollView& scroll_view, bool will_decelerate) override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) override;

private:
    ui::Rect columnFrame(const Shape& s, float width, int column) const;
    // The row and column of the view under a point; none when no view is hit.
    std::optional<std::pair<int, int>> hit(ui::Point p);

    bool hasExtendedContentSize_ = false;
    unsigned extentedContentSizeHeight_ = 0;
};
