// TableView: a scroll view of sections of rows, each section with an
// optional header and footer (a title or a view, a default or a delegate
// height). It makes cells only for the rows it shows: a row that scrolls
// out gives its cell to the reuse pool of its identifier (after
// prepareForReuse), where dequeueReusableCellWithIdentifier finds it. The
// row geometry is asked for once per reload; a reload asks again only for
// the cells shown. A tap on a row highlights it at the touch and selects it
// at the lift (will-select may redirect or refuse; a single selection
// deselects the one before); a drag that takes the touch leaves the row
// unselected.
//
// TableViewCell: the styles' labels and image view inside a content view;
// 320 points wide until laid into a table; highlighted and selected show
// the selected background by the selection style.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/scroll_view.h"

namespace ui {

struct IndexPath {
    int section = 0, row = 0;
    auto operator<=>(const IndexPath&) const = default;
};
std::string to_string(IndexPath p);  // "[section, row]"

enum class TableViewStyle { plain, grouped };
enum class TableViewCellStyle { default_style, value1, value2, subtitle };
enum class TableViewCellSelectionStyle { none, blue, gray };
enum class TableViewCellAccessoryType { none, disclosure_indicator, detail_disclosure_button, checkmark };
enum class TableViewScrollPosition { none, top, middle, bottom };
enum class TableViewCellEditingStyle { none, delete_style, insert };
enum class TableViewRowAnimation { fade, right, left, top, bottom, none, middle };

class TableViewCell : public fnd::Subclass<TableViewCell, View> {
public:
    static const fnd::Class& class_info();  // "UITableViewCell"
    static constexpr float kDefaultWidth = 320;
    static constexpr float kDefaultHeight = 44;

    TableViewCell() : TableViewCell(TableViewCellStyle::default_style, "") {}
    TableViewCell(TableViewCellStyle style, std::string reuse_identifier);

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuse_id_; }
    View& contentView() const { attach_parts(); return *content_; }
    Label& textLabel() const { attach_parts(); return *text_; }
    // None for the default style.
    Label* detailTextLabel() const { return detail_.get(); }
    ImageView& imageView() const { return *image_; }

    TableViewCellAccessoryType accessoryType() const { return accessory_; }
    void setAccessoryType(TableViewCellAccessoryType a) { accessory_ = a, setNeedsLayout(), setNeedsDisplay(); }
    const std::shared_ptr<View>& accessoryView() const { return accessory_view_; }
    void setAccessoryView(std::shared_ptr<View> v);
    TableViewCellSelectionStyle selectionStyle() const { return selection_style_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selection_style_ = s; }
    const std::shared_ptr<View>& selectedBackgroundView() const { return selected_background_; }
    void setSelectedBackgroundView(std::shared_ptr<View> v) { selected_background_ = std::move(v), show_state(); }

    bool isSelected() const { return selected_; }
    void setSelected(bool s, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h, bool animated = false);

    // In a grouped table a cell draws its part of the section's rounded
    // white box, 10 points in from each side; its content stays inside it.
    static constexpr float kGroupInset = 10;
    enum class GroupPosition { none, top, middle, bottom, single };
    GroupPosition groupPosition() const { return group_; }

    // Editing: the control of the editing style (a red minus or a green
    // plus) stands at the left and the content view moves in by 32 points;
    // with the style none nothing changes. The table sets both.
    static constexpr float kEditingIndent = 32;
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);
    TableViewCellEditingStyle editingStyle() const { return editing_style_; }
    View* editingControl() const { return editing_control_.get(); }

    // Before the cell goes back to its table for reuse: unhighlighted and unselected.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string dumpDetails() const override;

private:
    void show_state();
    // The content view goes in once the cell is owned by a shared_ptr.
    void attach_parts() const;
    void didMoveToSuperview() override { attach_parts(); }

    friend class TableView;
    class EditingControl;
    std::optional<Color> separator_;  // the line along the bottom its table asks for
    mutable bool parts_attached_ = false;
    TableViewCellStyle style_;
    std::string reuse_id_;
    std::shared_ptr<View> content_;
    std::shared_ptr<Label> text_, detail_;
    std::shared_ptr<ImageView> image_;
    TableViewCellAccessoryType accessory_ = TableViewCellAccessoryType::none;
    std::shared_ptr<View> accessory_view_, selected_background_;
    TableViewCellSelectionStyle selection_style_ = TableViewCellSelectionStyle::blue;
    bool selected_ = false, highlighted_ = false;
    void set_group_position(GroupPosition g);
    void draw_group_box(GraphicsContext& c) const;
    GroupPosition group_ = GroupPosition::none;
    Color fill_ = Color::white();  // the body's colour: white, or the selection's
    bool editing_ = false;
    TableViewCellEditingStyle editing_style_ = TableViewCellEditingStyle::delete_style;
    std::shared_ptr<View> editing_control_;
};

class TableView;

// The data source protocol: rows and cells are required.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView& table) { (void)table; return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView& table, int section) = 0;
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, IndexPath path) = 0;
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView& table, int section) {
        (void)table, (void)section;
        return std::nullopt;
    }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView& table, int section) {
        (void)table, (void)section;
        return std::nullopt;
    }
    virtual bool tableViewCanEditRowAtIndexPath(TableView& table, IndexPath path) {
        (void)table, (void)path;
        return true;
    }
    // Swipe to delete is offered only by a data source that answers yes here (it commits edits).
    virtual bool tableViewCommitsEditing(TableView& table) { (void)table; return false; }
    virtual void tableViewCommitEditingStyle(TableView& table, TableViewCellEditingStyle style, IndexPath path) {
        (void)table, (void)style, (void)path;
    }
};

// The delegate protocol, a scroll view delegate too; everything optional.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<float> tableViewHeightForRowAtIndexPath(TableView& table, IndexPath path) {
        (void)table, (void)path;
        return std::nullopt;
    }
    virtual std::optional<float> tableViewHeightForHeaderInSection(TableView& table, int section) {
        (void)table, (void)section;
        return std::nullopt;
    }
    virtual std::optional<float> tableViewHeightForFooterInSection(TableView& table, int section) {
        (void)table, (void)section;
        return std::nullopt;
    }
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView& table, int section) {
        (void)table, (void)section;
        return nullptr;
    }
    virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView& table, int section) {
        (void)table, (void)section;
        return nullptr;
    }
    // The row to select instead; none refuses.
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView& table, IndexPath path) {
        (void)table;
        return path;
    }
    virtual void tableViewDidSelectRowAtIndexPath(TableView& table, IndexPath path) { (void)table, (void)path; }
    virtual std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView& table, IndexPath path) {
        (void)table;
        return path;
    }
    virtual void tableViewDidDeselectRowAtIndexPath(TableView& table, IndexPath path) { (void)table, (void)path; }
    virtual TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView& table, IndexPath path) {
        (void)table, (void)path;
        return TableViewCellEditingStyle::delete_style;
    }
    virtual std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView& table,
                                                                                                 IndexPath path) {
        (void)table, (void)path;
        return std::nullopt;
    }
    virtual void tableViewWillBeginEditingRowAtIndexPath(TableView& table, IndexPath path) { (void)table, (void)path; }
    virtual void tableViewDidEndEditingRowAtIndexPath(TableView& table, IndexPath path) { (void)table, (void)path; }
};

class TableView : public fnd::Subclass<TableView, ScrollView> {
public:
    static const fnd::Class& class_info();  // "UITableView"
    // Section headers and footers with a title and no height of the delegate's.
    static constexpr float kPlainTitleHeight = 22;
    static constexpr float kGroupedTitleHeight = 36;
    static constexpr float kGroupedGap = 10;  // above and below each grouped section without a title

    TableView() : TableView(Rect(), TableViewStyle::plain) {}
    explicit TableView(const Rect& frame, TableViewStyle style = TableViewStyle::plain);

    TableViewStyle style() const { return style_; }
    void setDataSource(std::weak_ptr<TableViewDataSource> d) { data_source_ = std::move(d), dirty_ = true, setNeedsLayout(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> d);
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return table_delegate_.lock(); }

    float rowHeight() const { return row_height_; }
    void setRowHeight(float h) { row_height_ = h, dirty_ = true, setNeedsLayout(); }
    float sectionHeaderHeight() const { return header_height_; }
    void setSectionHeaderHeight(float h) { header_height_ = h, dirty_ = true, setNeedsLayout(); }
    float sectionFooterHeight() const { return footer_height_; }
    void setSectionFooterHeight(float h) { footer_height_ = h, dirty_ = true, setNeedsLayout(); }
    const std::shared_ptr<View>& tableHeaderView() const { return table_header_; }
    void setTableHeaderView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& tableFooterView() const { return table_footer_; }
    void setTableFooterView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& backgroundView() const { return background_; }
    void setBackgroundView(std::shared_ptr<View> v);
    std::optional<Color> separatorColor() const { return separator_color_; }
    void setSeparatorColor(std::optional<Color> c) { separator_color_ = std::move(c); }
    bool allowsSelection() const { return allows_selection_; }
    void setAllowsSelection(bool a) { allows_selection_ = a; }

    // Asks the data source and the delegate afresh; cells shown go to the reuse pools.
    virtual void reloadData();
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    int numberOfSections();
    int numberOfRowsInSection(int section);
    Rect rectForSection(int section);
    Rect rectForRowAtIndexPath(IndexPath path);
    Rect rectForHeaderInSection(int section);
    Rect rectForFooterInSection(int section);
    // Null when the row is not shown.
    TableViewCell* cellForRowAtIndexPath(IndexPath path);
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell);
    // The row under a point in content space; none in headers, footers and beyond.
    std::optional<IndexPath> indexPathForRowAtPoint(Point p);
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::vector<TableViewCell*> visibleCells();
    void scrollToRowAtIndexPath(IndexPath path, TableViewScrollPosition position, bool animated);

    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(std::optional<IndexPath> path, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(IndexPath path, bool animated);

    // Editing: the whole table, or one row by a left swipe, which shows its
    // delete confirmation; a tap on it commits the delete through the data
    // source, a touch elsewhere or a scroll hides it. While the whole table
    // edits, the rows the data source lets edit show the control of their
    // editing style: a tap on a delete control shows the confirmation, on an
    // insert control commits the insert; rows are not selected.
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);
    static constexpr const char* kDefaultDeleteTitle = "Delete";
    // The row showing its delete confirmation; none when no row does.
    std::optional<IndexPath> deleteConfirmationRow() const { return confirming_; }
    Button* deleteConfirmationButton() const { return confirm_button_.get(); }
    SwipeGestureRecognizer& swipeToDeleteRecognizer() const { return *swipe_; }

    // Row updates after the data source changed: deletions count in the old
    // rows, insertions in the new; inside beginUpdates and endUpdates they
    // apply together at the end. Rows move to their places at once.
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;

protected:
    void contentOffsetChanged() override {
        if (confirming_ && isDragging()) hide_delete_confirmation();
        layout_cells();
    }

private:
    friend class TableViewCell::EditingControl;
    struct Section {
        float top = 0, header = 0, footer = 0;  // header begins at top, rows follow it
        std::vector<float> row_tops, row_heights;
        std::optional<std::string> header_title, footer_title;
        float bottom() const;
    };
    void rebuild_geometry();
    void ensure_geometry() { if (dirty_) rebuild_geometry(); }
    void layout_cells();
    void layout_section_views();
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    std::shared_ptr<View> header_view(int section, bool footer);
    void select_from_user(IndexPath path);
    void swiped();
    // Editing cells: the row's state as the table's editing and the delegate say.
    void configure_editing(IndexPath path, TableViewCell& cell);
    void editing_control_tapped(TableViewCell& cell);
    void show_delete_confirmation(IndexPath path, TableViewCell& cell);
    void hide_delete_confirmation();
    void confirm_delete();
    void apply_updates();

    struct Updates {
        std::vector<IndexPath> deleted, inserted, reloaded;
    };
    bool editing_ = false;
    std::optional<IndexPath> confirming_;
    bool confirming_by_swipe_ = false;  // the delegate heard will-begin-editing of that row
    std::shared_ptr<Button> confirm_button_;
    std::shared_ptr<SwipeGestureRecognizer> swipe_;
    std::shared_ptr<GestureRecognizerDelegate> swipe_delegate_;
    int update_depth_ = 0;
    Updates updates_;

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> data_source_;
    std::weak_ptr<TableViewDelegate> table_delegate_;
    float row_height_ = TableViewCell::kDefaultHeight;
    float header_height_ = 0, footer_height_ = 0;
    std::shared_ptr<View> table_header_, table_footer_, background_;
    std::optional<Color> separator_color_ = Color{0.88f, 0.88f, 0.88f, 1};
    bool allows_selection_ = true;
    bool dirty_ = true;
    std::vector<Section> sections_;
    float content_top_ = 0, content_bottom_ = 0;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
    std::map<std::pair<int, bool>, std::shared_ptr<View>> section_views_;  // (section, footer)
    std::optional<IndexPath> selected_;
    std::optional<IndexPath> pressed_;  // highlighted under a finger
    bool laying_out_ = false;
};

}  // namespace ui
