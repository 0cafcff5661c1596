/*
 * Shows sectioned rows of cells in a scroll view, building cells for the rows in sight and reusing
 * those that leave it. Row and section heights from the delegate and the data source are summed
 * into sections_, and the hit tests, rectangles and layout read from there. layout_cells takes the
 * stretch in view, hands departed cells to pool_ by reuse identifier, and asks the data source for
 * the missing ones, which it keeps in visible_. A change that affects heights sets dirty_ so that
 * the sums are made again before use. Touches, swipes, editing controls and batched row updates
 * end in calls to the delegate or the data source, which must already give the new row counts when
 * an update is applied.
 */
#include "host/ui/table_view.h"

#include <cairo.h>

#include <algorithm>

#include "host/ui/graphics.h"

namespace ui {

std::string to_string(IndexPath p) { return "[" + std::to_string(p.section) + ", " + std::to_string(p.row) + "]"; }

// ---- cells ----

namespace {

// Width of the column for the drawn accessories. layoutSubviews reserves it and drawRect centres
// the mark in it, so both must use the same value.
constexpr float kAccessoryWidth = 20;
const Color kSelectedBlue = Color::rgba255(4, 110, 230);
const Color kSelectedGray = Color::white(0.75f);

// The clear background lets the cell's selection fill show through the text, and white is the text
// colour while show_state has the label highlighted.
std::shared_ptr<Label> cell_label(const Font& font, const Color& color) {
    auto l = std::make_shared<Label>(Rect());
    l->setFont(font);
    l->setTextColor(color);
    l->setBackgroundColor(Color::clear());
    l->setHighlightedTextColor(Color::white());
    return l;
}

}  // namespace

const fnd::Class& TableViewCell::class_info() {
    static const fnd::Class cls = fnd::Class::make<TableViewCell, View>("UITableViewCell");
    return cls;
}

// The image and labels go into content_ here, but content_ itself is not yet added to the cell: no
// shared_ptr owns the cell while its constructor runs. attach_parts does that later.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuse_identifier)
    : Subclass(Rect(0, 0, kDefaultWidth, kDefaultHeight)), style_(style), reuse_id_(std::move(reuse_identifier)) {
    setBackgroundColor(Color::white());
    content_ = std::make_shared<View>(bounds());
    content_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    content_->setBackgroundColor(std::nullopt);
    image_ = std::make_shared<ImageView>(Rect());
    content_->addSubview(image_);
    text_ = cell_label(Font::bold_system(style == TableViewCellStyle::subtitle ? 18 : 20), Color::black());
    content_->addSubview(text_);
    // The default style has no detail label, so detail_ stays null. Code that is not tied to one
    // of the other three styles must test it first.
    if (style != TableViewCellStyle::default_style) {
        Color detail = style == TableViewCellStyle::value1 ? Color::rgba255(56, 84, 135) : Color::gray();
        detail_ = cell_label(Font::system(style == TableViewCellStyle::subtitle ? 14 : 17), detail);
        content_->addSubview(detail_);
    }
}

// Adds content_ to the cell on the first call made once a shared_ptr owns the cell. A call before
// that leaves the flag unset, so a later one tries again. The methods that depend on the cell's
// subviews call this first.
void TableViewCell::attach_parts() const {
    if (parts_attached_ || weak_from_this().expired()) return;
    parts_attached_ = true;
    auto* self = const_cast<TableViewCell*>(this);
    // Index 0 puts the content beneath subviews the cell may already have, such as an accessory
    // view.
    self->insertSubviewAtIndex(content_, 0);
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
    attach_parts();
    // A view another cell has taken since stays where it is now.
    if (accessory_view_ && accessory_view_->superview().get() == this) accessory_view_->removeFromSuperview();
    accessory_view_ = std::move(v);
    if (accessory_view_) addSubview(accessory_view_);
    setNeedsLayout();
}

void TableViewCell::setSelected(bool s, bool) {
    selected_ = s;
    show_state();
}

void TableViewCell::setHighlighted(bool h, bool) {
    highlighted_ = h;
    show_state();
}

// Clears the flags directly and refreshes the look once, where two setter calls would refresh it
// twice. Text, image and accessory stay as they were, so whoever dequeues the cell must set them
// again.
void TableViewCell::prepareForReuse() {
    selected_ = highlighted_ = false;
    show_state();
}

// Brings labels, selection background and fill in line with the two flags, the selection style and
// the group position. Selected and highlighted look the same. With selection style none, neither
// flag changes the look.
void TableViewCell::show_state() {
    attach_parts();
    bool on = (selected_ || highlighted_) && selection_style_ != TableViewCellSelectionStyle::none;
    text_->setHighlighted(on);
    if (detail_) detail_->setHighlighted(on);
    if (selected_background_) {
        // The superview test keeps repeated calls from inserting the view again. It goes directly
        // below the content so that labels stay readable on top of it.
        if (on && selected_background_->superview().get() != this) {
            selected_background_->setFrame(bounds());
            insertSubviewBelowSubview(selected_background_, content_.get());
        } else if (!on) {
            selected_background_->removeFromSuperview();
        }
        // With a custom selection background the fill stays white even when selected, as the
        // inserted view shows the state instead.
        fill_ = Color::white();
    } else {
        fill_ = on ? (selection_style_ == TableViewCellSelectionStyle::gray ? kSelectedGray : kSelectedBlue)
                   : Color::white();
    }
    // A grouped cell paints its body itself, inside its rounded box; a plain
    // cell without a selection look keeps the background it was given.
    if (group_ == GroupPosition::none) {
        if (selection_style_ != TableViewCellSelectionStyle::none) setBackgroundColor(fill_);
    } else {
        // The clear background leaves the area outside the rounded box transparent, so the table
        // shows at the sides and corners. The redraw is needed because fill_ reaches the screen
        // only through draw_group_box.
        setBackgroundColor(Color::clear());
        setNeedsDisplay();
    }
}

void TableViewCell::set_group_position(GroupPosition g) {
    // layout_cells calls this for the rows in view on each pass, so the early return avoids a
    // needless relayout and redraw while scrolling.
    if (g == group_) return;
    group_ = g;
    show_state();
    setNeedsLayout();
    setNeedsDisplay();
}

// Places the parts from the outside in: the accessory takes space on the right, the editing
// control on the left, and the content view gets what is left. For a plain cell 320 wide with a
// drawn accessory and no editing control, the content spans 0 to 290.
void TableViewCell::layoutSubviews() {
    attach_parts();
    Size b = bounds().size;
    float inset = group_ == GroupPosition::none ? 0 : kGroupInset;
    float right = b.width - inset;
    if (accessory_view_) {
        Size a = accessory_view_->bounds().size;
        accessory_view_->setFrame(Rect(right - 10 - a.width, (b.height - a.height) / 2, a.width, a.height));
        // Leaves 10 on either side of the accessory view. A view 30 wide in a plain cell 320 wide
        // sits at 280 to 310, and the content ends at 270.
        right -= 20 + a.width;
    } else if (accessory_ != TableViewCellAccessoryType::none) {
        // Must match the centre computed in drawRect: at width 320 without an inset the column
        // runs from 290 to 310, and the mark is centred on 300.
        right -= 10 + kAccessoryWidth;
    }
    if (selected_background_) selected_background_->setFrame(Rect(inset, 0, b.width - 2 * inset, b.height));
    float left = inset;
    if (editing_control_) {
        editing_control_->setFrame(Rect(left + 6, (b.height - 22) / 2, 22, 22));
        left += kEditingIndent;
    }
    content_->setFrame(Rect(left, 0, std::max(0.f, right - left), b.height));
    // From here on coordinates are relative to content_, so the left edge is taken off. The clamp
    // keeps very narrow cells from getting negative widths.
    right = std::max(0.f, right - left);  // the labels' space, in the content view
    float x = 10;
    if (image_->image()) {
        Size s = image_->image()->size();
        image_->setFrame(Rect(0, (b.height - s.height) / 2, s.width, s.height));
        // An image 29 wide starts the text at 39. In a content view 320 wide that leaves 320 - 39
        // - 10 = 271 for the labels.
        x = s.width + 10;
    } else {
        image_->setFrame(Rect());
    }
    float w = std::max(0.f, right - x - 10);
    switch (style_) {
    case TableViewCellStyle::default_style: text_->setFrame(Rect(x, 0, w, b.height)); break;
    case TableViewCellStyle::subtitle:
        text_->setFrame(Rect(x, 2, w, b.height * 0.55f));
        detail_->setFrame(Rect(x, b.height * 0.55f, w, b.height * 0.4f));
        break;
    case TableViewCellStyle::value1:
        // The title takes 60 percent and the right-aligned detail 40 percent. With 271 to share,
        // that is 162.6 and 108.4.
        text_->setFrame(Rect(x, 0, w * 0.6f, b.height));
        detail_->setFrame(Rect(x + w * 0.6f, 0, w * 0.4f, b.height));
        detail_->setTextAlignment(TextAlignment::right);
        break;
    case TableViewCellStyle::value2:
        detail_->setTextAlignment(TextAlignment::right);
        // In this style the detail comes first, in a column 67 wide, and the title follows after a
        // gap of 6, hence the offset of 73.
        detail_->setFrame(Rect(x, 0, 67, b.height));
        text_->setFrame(Rect(x + 73, 0, std::max(0.f, w - 73), b.height));
        break;
    }
}

// The editing control: a red circle with a bar or a green one with a cross;
// a tap on it goes to the table.
class TableViewCell::EditingControl : public fnd::Subclass<TableViewCell::EditingControl, View> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<EditingControl, View>("UITableViewCellEditControl");
        return cls;
    }
    explicit EditingControl(TableViewCellEditingStyle style) : Subclass(Rect()), style_(style) {
        setBackgroundColor(Color::clear());
    }
    void drawRect(GraphicsContext& c, const Rect&) override {
        bool insert = style_ == TableViewCellEditingStyle::insert;
        c.set_fill_color(insert ? Color::rgba255(40, 170, 60) : Color::rgba255(220, 40, 40));
        c.begin_path();
        // The circle of radius 10 is centred in the 22 by 22 frame that layoutSubviews gives the
        // control, and the angle is a full turn in radians. The bars below are centred on the same
        // point: 5 + 12 / 2 = 11.
        c.add_arc(Point{11, 11}, 10, 0, 6.2832f, false);
        c.fill_path();
        c.set_fill_color(Color::white());
        c.fill_rect(Rect(5, 9.5f, 12, 3));
        if (insert) c.fill_rect(Rect(9.5f, 5, 3, 12));
    }
    // The empty handlers keep the control inactive until the touch ends; only touchesEnded acts.
    void touchesBegan(const TouchSet&, const Event*) override {}
    void touchesMoved(const TouchSet&, const Event*) override {}
    void touchesCancelled(const TouchSet&, const Event*) override {}
    void touchesEnded(const TouchSet&, const Event*) override {
        // Relies on the control being a direct subview of the cell, and the cell a direct subview
        // of the table. If either cast gives null, as for a cell used outside a table, the tap
        // does nothing.
        auto cell = std::dynamic_pointer_cast<TableViewCell>(superview());
        auto table = cell ? std::dynamic_pointer_cast<TableView>(cell->superview()) : nullptr;
        if (table) table->editing_control_tapped(*cell);
    }
    TableViewCellEditingStyle style() const { return style_; }

private:
    TableViewCellEditingStyle style_;
};

// Keeps the editing control in step with the flag and the current editing_style_, so the style
// must be set before this call, as configure_editing does. A cell whose style is none can be
// editing without showing a control.
void TableViewCell::setEditing(bool editing, bool) {
    editing_ = editing;
    bool shows = editing && editing_style_ != TableViewCellEditingStyle::none;
    // The cast relies on editing_control_ holding nothing but an EditingControl.
    auto* control = static_cast<EditingControl*>(editing_control_.get());
    // A control keeps the style it was built with, so a change from delete to insert drops the old
    // one and builds another below. With an unchanged style the existing control is kept.
    if (control && (!shows || control->style() != editing_style_)) {
        editing_control_->removeFromSuperview();
        editing_control_.reset();
    }
    if (shows && !editing_control_ && !weak_from_this().expired()) {
        editing_control_ = std::make_shared<EditingControl>(editing_style_);
        addSubview(editing_control_);
    }
    setNeedsLayout();
}

// Paints the cell's slice of the section box: filled first, then outlined. Corners are rounded
// only where the cell is at an end of its section, so stacked cells look like one box.
void TableViewCell::draw_group_box(GraphicsContext& c) const {
    Size b = bounds().size;
    bool round_top = group_ == GroupPosition::top || group_ == GroupPosition::single;
    bool round_bottom = group_ == GroupPosition::bottom || group_ == GroupPosition::single;
    const float r = 8, pi = 3.14159265f;
    float x0 = kGroupInset + 0.5f, x1 = b.width - kGroupInset - 0.5f;
    float y0 = round_top ? 0.5f : 0, y1 = b.height - 0.5f;
    cairo_t* cr = c.cairo();
    // The outline down the left, along the bottom and up the right; the top
    // edge (from the right) only for the section's first row, since the row
    // above draws the line between them as its bottom.
    auto outline = [&] {
        cairo_new_path(cr);
        // Angles follow cairo's downward y axis, so -pi/2 points up. These arcs run from the right
        // side over the top to the left, and cairo joins each arc to the current point with a
        // straight line, which draws the edges between corners.
        if (round_top) cairo_arc_negative(cr, x1 - r, y0 + r, r, 0, -pi / 2), cairo_arc_negative(cr, x0 + r, y0 + r, r, -pi / 2, -pi);
        else cairo_move_to(cr, x0, y0);
        if (round_bottom) cairo_arc_negative(cr, x0 + r, y1 - r, r, pi, pi / 2), cairo_arc_negative(cr, x1 - r, y1 - r, r, pi / 2, 0);
        else cairo_line_to(cr, x0, y1), cairo_line_to(cr, x1, y1);
        if (round_top) cairo_line_to(cr, x1, y0 + r);
        else cairo_line_to(cr, x1, y0);
    };
    outline();
    // Closing the path fills the body right up to the top edge. The second outline stays open, so
    // the stroke leaves out the top line of a middle or bottom row.
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, fill_.red, fill_.green, fill_.blue, fill_.alpha);
    cairo_fill(cr);
    // cairo_fill consumed the path, so it has to be built again for the stroke.
    outline();
    Color line = separator_.value_or(Color::rgba255(171, 171, 171));
    cairo_set_source_rgba(cr, line.red, line.green, line.blue, line.alpha);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void TableViewCell::drawRect(GraphicsContext& c, const Rect&) {
    Size b = bounds().size;
    if (group_ != GroupPosition::none) {
        draw_group_box(c);
    } else if (separator_) {
        c.set_fill_color(*separator_);
        // The separator takes the lowest unit of the cell: 43 to 44 in a cell 44 high.
        c.fill_rect(Rect(0, b.height - 1, b.width, 1));
    }
    // A custom accessory view replaces the drawn mark, matching the precedence in layoutSubviews.
    if (accessory_view_ || accessory_ == TableViewCellAccessoryType::none) return;
    float inset = group_ == GroupPosition::none ? 0 : kGroupInset;
    float cx = b.width - inset - 10 - kAccessoryWidth / 2, cy = b.height / 2;
    switch (accessory_) {
    case TableViewCellAccessoryType::disclosure_indicator:
        c.set_stroke_color(Color::gray());
        c.set_line_width(3);
        c.begin_path();
        c.move_to(Point{cx - 3, cy - 6});
        c.add_line_to(Point{cx + 3, cy});
        c.add_line_to(Point{cx - 3, cy + 6});
        c.stroke_path();
        break;
    case TableViewCellAccessoryType::detail_disclosure_button:
        c.set_fill_color(kSelectedBlue);
        c.begin_path();
        c.add_arc(Point{cx, cy}, 10, 0, 6.2832f, false);
        c.fill_path();
        c.set_stroke_color(Color::white());
        c.set_line_width(3);
        c.begin_path();
        c.move_to(Point{cx - 2, cy - 5});
        c.add_line_to(Point{cx + 3, cy});
        c.add_line_to(Point{cx - 2, cy + 5});
        c.stroke_path();
        break;
    case TableViewCellAccessoryType::checkmark:
        c.set_stroke_color(Color::rgba255(56, 84, 135));
        c.set_line_width(3);
        c.begin_path();
        c.move_to(Point{cx - 7, cy});
        c.add_line_to(Point{cx - 2, cy + 6});
        c.add_line_to(Point{cx + 7, cy - 7});
        c.stroke_path();
        break;
    case TableViewCellAccessoryType::none: break;
    }
}

std::string TableViewCell::dumpDetails() const {
    std::string out = "reuse \"" + reuse_id_ + "\"";
    if (selected_) out += " selected";
    if (highlighted_) out += " highlighted";
    return out;
}

// ---- the table ----

float TableView::Section::bottom() const {
    float rows = row_tops.empty() ? top + header : row_tops.back() + row_heights.back();
    return rows + footer;
}

namespace {
// Lets the table's swipe recognise while its pan drags.
class Simultaneous : public GestureRecognizerDelegate {
public:
    bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override { return true; }
};
}  // namespace

const fnd::Class& TableView::class_info() {
    static const fnd::Class cls = fnd::Class::make<TableView, ScrollView>("UITableView", [](auto& ops) {
        // The name must match the one show_delete_confirmation passes to addTarget, as the
        // button's tap reaches confirm_delete through it.
        ops.def("deleteConfirmationTapped:", [](TableView& t) { t.confirm_delete(); });
    });
    return cls;
}

TableView::TableView(const Rect& frame, TableViewStyle style)
    : Subclass(frame), style_(style), swipe_(std::make_shared<SwipeGestureRecognizer>()),
      swipe_delegate_(std::make_shared<Simultaneous>()) {
    swipe_->setDirection(SwipeDirectionLeft);
    swipe_->setDelegate(swipe_delegate_);
    // The action gets the table from the recognizer instead of capturing it. The cast holds
    // because the recognizer is added to this table.
    swipe_->addAction([](GestureRecognizer& g) {
        if (auto* t = static_cast<TableView*>(g.view())) t->swiped();
    });
    addGestureRecognizer(swipe_);
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == TableViewStyle::grouped ? Color::rgba255(197, 204, 212) : Color::white());
    // Grouped tables get a gap around sections without a title or a delegate height;
    // rebuild_geometry falls back on these values.
    if (style == TableViewStyle::grouped) header_height_ = footer_height_ = kGroupedGap;
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
    table_delegate_ = d;
    // The same object also serves as the scroll view's delegate. If it is already gone, lock gives
    // null and the base receives an empty pointer.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
    // Header, row and footer heights may come from the delegate, so the old sums no longer hold.
    dirty_ = true;
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (table_header_) table_header_->removeFromSuperview();
    table_header_ = std::move(v);
    if (table_header_) addSubview(table_header_);
    // The header's height offsets the first section, so the rows below it must be placed again.
    dirty_ = true;
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (table_footer_) table_footer_->removeFromSuperview();
    table_footer_ = std::move(v);
    if (table_footer_) addSubview(table_footer_);
    dirty_ = true;
    setNeedsLayout();
}

void TableView::setBackgroundView(std::shared_ptr<View> v) {
    if (background_) background_->removeFromSuperview();
    background_ = std::move(v);
    // Index 0 puts it behind the rows; layout_cells counts on this when it inserts cells at index
    // 1. It takes no room in the content, so the geometry stays valid.
    if (background_) insertSubviewAtIndex(background_, 0);
    setNeedsLayout();
}

// Walks the sections from top to bottom with y as the running edge and stores where each part
// begins. A section at 10 with a header of 20 and two rows of 44 gets row tops 30 and 74; without
// a footer the next section starts at 118. The data source and delegate are asked about each row,
// in view or not.
void TableView::rebuild_geometry() {
    dirty_ = false;
    sections_.clear();
    auto source = data_source_.lock();
    auto delegate = tableDelegate();
    float y = table_header_ ? table_header_->bounds().size.height : 0;
    content_top_ = y;
    int count = source ? source->numberOfSectionsInTableView(*this) : 0;
    float title_height = style_ == TableViewStyle::grouped ? kGroupedTitleHeight : kPlainTitleHeight;
    for (int s = 0; s < count; ++s) {
        Section sec;
        sec.top = y;
        sec.header_title = source->tableViewTitleForHeaderInSection(*this, s);
        sec.footer_title = source->tableViewTitleForFooterInSection(*this, s);
        std::optional<float> h = delegate ? delegate->tableViewHeightForHeaderInSection(*this, s) : std::nullopt;
        // The delegate's height wins, even when it is zero; next comes the title height if there
        // is a title, and last the table's default.
        sec.header = h ? *h : sec.header_title ? title_height : header_height_;
        y += sec.header;
        // A negative count from the data source is treated as an empty section.
        int rows = std::max(0, source->tableViewNumberOfRowsInSection(*this, s));
        for (int r = 0; r < rows; ++r) {
            std::optional<float> rh = delegate ? delegate->tableViewHeightForRowAtIndexPath(*this, {s, r}) : std::nullopt;
            // Clamping at zero keeps row_tops in ascending order, which the binary searches in
            // indexPathForRowAtPoint and layout_cells need.
            float height = std::max(0.f, rh ? *rh : row_height_);
            sec.row_tops.push_back(y);
            sec.row_heights.push_back(height);
            y += height;
        }
        std::optional<float> fh = delegate ? delegate->tableViewHeightForFooterInSection(*this, s) : std::nullopt;
        sec.footer = fh ? *fh : sec.footer_title ? title_height : footer_height_;
        y += sec.footer;
        sections_.push_back(std::move(sec));
    }
    content_bottom_ = y;
    float footer = table_footer_ ? table_footer_->bounds().size.height : 0;
    // The table's footer view is not part of any section, so its height is added after
    // content_bottom_, which is where layout_cells places it.
    setContentSize(Size{bounds().size.width, y + footer});
}

int TableView::numberOfSections() {
    ensure_geometry();
    return int(sections_.size());
}

// An unknown section counts as empty. The rectangle methods below likewise answer a bad index with
// an empty Rect.
int TableView::numberOfRowsInSection(int section) {
    ensure_geometry();
    if (section < 0 || section >= int(sections_.size())) return 0;
    return int(sections_[size_t(section)].row_tops.size());
}

Rect TableView::rectForSection(int section) {
    ensure_geometry();
    if (section < 0 || section >= int(sections_.size())) return Rect();
    const Section& s = sections_[size_t(section)];
    return Rect(0, s.top, bounds().size.width, s.bottom() - s.top);
}

Rect TableView::rectForRowAtIndexPath(IndexPath p) {
    ensure_geometry();
    if (p.section < 0 || p.section >= int(sections_.size())) return Rect();
    const Section& s = sections_[size_t(p.section)];
    if (p.row < 0 || p.row >= int(s.row_tops.size())) return Rect();
    return Rect(0, s.row_tops[size_t(p.row)], bounds().size.width, s.row_heights[size_t(p.row)]);
}

Rect TableView::rectForHeaderInSection(int section) {
    ensure_geometry();
    if (section < 0 || section >= int(sections_.size())) return Rect();
    const Section& s = sections_[size_t(section)];
    return Rect(0, s.top, bounds().size.width, s.header);
}

Rect TableView::rectForFooterInSection(int section) {
    ensure_geometry();
    if (section < 0 || section >= int(sections_.size())) return Rect();
    const Section& s = sections_[size_t(section)];
    return Rect(0, s.bottom() - s.footer, bounds().size.width, s.footer);
}

// Finds the row whose half-open span holds the point, in content coordinates. Points on a header,
// on a footer or outside the sections give no row.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
    ensure_geometry();
    if (p.x < 0 || p.x >= bounds().size.width) return std::nullopt;
    for (size_t s = 0; s < sections_.size(); ++s) {
        const Section& sec = sections_[s];
        if (p.y < sec.top || p.y >= sec.bottom()) continue;
        // The first top beyond the point is one past the wanted row. With tops 30 and 74, y = 80
        // gives the end, so row 1; y = 20 gives the beginning, which means the header. Where a row
        // of zero height shares its top with the next row, the later one is chosen.
        auto it = std::upper_bound(sec.row_tops.begin(), sec.row_tops.end(), p.y);
        if (it == sec.row_tops.begin()) return std::nullopt;
        size_t r = size_t(it - sec.row_tops.begin()) - 1;
        if (p.y < sec.row_tops[r] + sec.row_heights[r]) return IndexPath{int(s), int(r)};
        return std::nullopt;
    }
    return std::nullopt;
}

// Null means the row has no cell at present, usually because it is out of view. The pending layout
// runs first so that visible_ is up to date.
TableViewCell* TableView::cellForRowAtIndexPath(IndexPath path) {
    layoutIfNeeded();
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second.get();
}

// Searches the current cells without running a layout, unlike its neighbours. A cell that is in
// the pool has no path.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) {
    for (const auto& [path, c] : visible_)
        if (c.get() == cell) return path;
    return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    layoutIfNeeded();
    std::vector<IndexPath> out;
    for (const auto& [path, c] : visible_) out.push_back(path);
    return out;
}

std::vector<TableViewCell*> TableView::visibleCells() {
    layoutIfNeeded();
    std::vector<TableViewCell*> out;
    for (const auto& [path, c] : visible_) out.push_back(c.get());
    return out;
}

// Hands out the cell pooled last and takes it out of the pool. Null means the caller has to create
// one.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = pool_.find(identifier);
    if (it == pool_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    return cell;
}

// Takes a cell off the table and pools it under its identifier. Without an identifier it is not
// pooled, and the table gives it up once the caller drops its visible_ entry.
void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    if (cell->reuseIdentifier().empty()) return;
    cell->prepareForReuse();
    pool_[cell->reuseIdentifier()].push_back(cell);
}

// Starts over from the data source: cells go back to the pool, header and footer views are
// dropped, and selection and any press in progress are forgotten.
void TableView::reloadData() {
    // Comes first so that the confirmation button is off its cell before that cell enters the
    // pool.
    hide_delete_confirmation();
    for (auto& [path, cell] : visible_) enqueue(cell);
    visible_.clear();
    for (auto& [key, v] : section_views_) v->removeFromSuperview();
    section_views_.clear();
    selected_.reset();
    pressed_.reset();
    dirty_ = true;
    layout_cells();
}

void TableView::layoutSubviews() {
    // Following the content offset keeps the background still on screen while the rows scroll over
    // it.
    if (background_) background_->setFrame(Rect(contentOffset(), bounds().size));
    layout_cells();
}

// Returns the cached view, or gets one from the delegate, or makes a label from the title. Null
// means the section has neither; that result is not cached, so the delegate is asked again on the
// next pass. The section index must be valid.
std::shared_ptr<View> TableView::header_view(int section, bool footer) {
    auto key = std::make_pair(section, footer);
    if (auto it = section_views_.find(key); it != section_views_.end()) return it->second;
    const Section& sec = sections_[size_t(section)];
    std::shared_ptr<View> v;
    if (auto d = tableDelegate())
        v = footer ? d->tableViewViewForFooterInSection(*this, section) : d->tableViewViewForHeaderInSection(*this, section);
    const auto& title = footer ? sec.footer_title : sec.header_title;
    if (!v && title) {
        auto label = std::make_shared<Label>(Rect());
        label->setText(fnd::UString(*title));
        if (style_ == TableViewStyle::plain) {
            label->setFont(Font::bold_system(18));
            label->setTextColor(Color::white());
            label->setBackgroundColor(Color::rgba255(144, 159, 170, 0.9f));
        } else {
            label->setFont(Font::bold_system(17));
            label->setTextColor(Color::rgba255(76, 86, 108));
            label->setBackgroundColor(Color::clear());
        }
        v = label;
    }
    if (v) section_views_[key] = v;
    return v;
}

void TableView::layout_section_views() {
    Rect shown(contentOffset(), bounds().size);
    for (int s = 0; s < int(sections_.size()); ++s) {
        for (bool footer : {false, true}) {
            Rect r = footer ? rectForFooterInSection(s) : rectForHeaderInSection(s);
            // A part that merely touches the edge of the view does not count as visible, and
            // neither does one of zero height.
            bool visible = r.size.height > 0 && r.max_y() > shown.min_y() && r.min_y() < shown.max_y();
            auto key = std::make_pair(s, footer);
            if (!visible) {
                if (auto it = section_views_.find(key); it != section_views_.end()) {
                    it->second->removeFromSuperview();
                    // Dropping the entry means the view is made or requested again when the
                    // section scrolls back.
                    section_views_.erase(it);
                }
                continue;
            }
            auto v = header_view(s, footer);
            if (!v) continue;
            Rect frame = r;
            if (style_ == TableViewStyle::grouped) frame = Rect(19, r.min_y(), r.size.width - 38, r.size.height);
            v->setFrame(frame);
            // Bringing an existing view to the front keeps headers and footers above the cells.
            if (v->superview().get() != this) addSubview(v);
            else bringSubviewToFront(v.get());
        }
    }
}

// Brings visible_ in line with the stretch of content in view, then places the section views. It
// is the place where the table asks for cells and where new ones get their selection, editing
// state, group position and separator.
void TableView::layout_cells() {
    // The data source may call back into the table while it makes a cell, and methods such as
    // cellForRowAtIndexPath run a layout. The guard stops that from starting a second pass inside
    // this one.
    if (laying_out_) return;
    laying_out_ = true;
    ensure_geometry();
    auto source = data_source_.lock();
    float width = bounds().size.width;
    if (table_header_) table_header_->setFrame(Rect(0, 0, width, table_header_->bounds().size.height));
    if (table_footer_) table_footer_->setFrame(Rect(0, content_bottom_, width, table_footer_->bounds().size.height));
    if (background_) background_->setFrame(Rect(contentOffset(), bounds().size));
    Rect shown(contentOffset(), bounds().size);
    // Rows gone from sight give their cells back first, so the new ones can reuse them.
    std::vector<IndexPath> gone;
    for (const auto& [path, cell] : visible_) {
        Rect r = rectForRowAtIndexPath(path);
        if (r.size.height <= 0 || r.max_y() <= shown.min_y() || r.min_y() >= shown.max_y()) gone.push_back(path);
    }
    for (IndexPath p : gone) {
        enqueue(visible_[p]);
        visible_.erase(p);
    }
    for (int s = 0; source && s < int(sections_.size()); ++s) {
        const Section& sec = sections_[size_t(s)];
        if (sec.bottom() <= shown.min_y() || sec.top >= shown.max_y()) continue;
        // Jumps to the row that spans the upper edge instead of testing each row. With tops 0, 44
        // and 88 and the view starting at 50, the search finds 88 and one step back gives row 1.
        auto first = std::upper_bound(sec.row_tops.begin(), sec.row_tops.end(), shown.min_y());
        size_t r = first == sec.row_tops.begin() ? 0 : size_t(first - sec.row_tops.begin()) - 1;
        for (; r < sec.row_tops.size() && sec.row_tops[r] < shown.max_y(); ++r) {
            IndexPath path{s, int(r)};
            Rect frame(0, sec.row_tops[r], width, sec.row_heights[r]);
            // Skips rows of zero height, and a row that ends exactly at the upper edge, so no cell
            // is requested for them.
            if (frame.size.height <= 0 || frame.max_y() <= shown.min_y()) continue;
            auto it = visible_.find(path);
            if (it == visible_.end()) {
                auto cell = source->tableViewCellForRowAtIndexPath(*this, path);
                // Without a cell the row stays blank, and the data source is asked again on the
                // next pass.
                if (!cell) continue;
                it = visible_.emplace(path, std::move(cell)).first;
                // A reused cell comes back unselected, so the table's own record restores the look
                // when a selected row scrolls into view again.
                it->second->setSelected(selected_ == path);
                configure_editing(path, *it->second);
            }
            it->second->setFrame(frame);
            using Group = TableViewCell::GroupPosition;
            size_t n = sec.row_tops.size();
            Group g = style_ == TableViewStyle::plain ? Group::none
                      : n == 1                        ? Group::single
                      : r == 0                        ? Group::top
                      : r + 1 == n                    ? Group::bottom
                                                      : Group::middle;
            it->second->set_group_position(g);
            if (it->second->separator_ != separator_color_) {
                it->second->separator_ = separator_color_;
                it->second->setNeedsDisplay();
            }
            // Cells go in at the bottom, just above the background view if there is one, so they
            // do not cover headers and footers.
            if (it->second->superview().get() != this) insertSubviewAtIndex(it->second, background_ ? 1 : 0);
        }
    }
    layout_section_views();
    laying_out_ = false;
}

// Works out the offset that puts the row at the top, middle or bottom of the view, then keeps it
// within the scroll limits. For a row from 440 to 484 in a view 400 high, middle gives 462 - 200 =
// 262.
void TableView::scrollToRowAtIndexPath(IndexPath path, TableViewScrollPosition position, bool animated) {
    Rect r = rectForRowAtIndexPath(path);
    // Both sizes are zero for an invalid path. An existing row of zero height still has the
    // table's width and can be scrolled to.
    if (r.size.height <= 0 && r.size.width <= 0) return;
    float h = bounds().size.height;
    Point off = contentOffset();
    switch (position) {
    case TableViewScrollPosition::none:
        scrollRectToVisible(r, animated);
        return;
    case TableViewScrollPosition::top: off.y = r.min_y(); break;
    case TableViewScrollPosition::middle: off.y = r.mid_y() - h / 2; break;
    case TableViewScrollPosition::bottom: off.y = r.max_y() - h; break;
    }
    off.y = std::clamp(off.y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset(off, animated);
}

// Selects from code: the delegate hears nothing, as those calls belong to select_from_user. An
// empty path clears the selection.
void TableView::selectRowAtIndexPath(std::optional<IndexPath> path, bool, TableViewScrollPosition position) {
    if (selected_ && selected_ != path)
        if (auto* c = cellForRowAtIndexPath(*selected_)) c->setSelected(false);
    // Recorded even if the row has no cell now; layout_cells applies it when the cell appears.
    selected_ = path;
    if (!path) return;
    if (auto* c = cellForRowAtIndexPath(*path)) c->setSelected(true);
    if (position != TableViewScrollPosition::none) scrollToRowAtIndexPath(*path, position, false);
}

void TableView::deselectRowAtIndexPath(IndexPath path, bool) {
    if (auto* c = cellForRowAtIndexPath(path)) c->setSelected(false);
    if (selected_ == path) selected_.reset();
}

// Runs a tap through the delegate, which can refuse the row or name another in its place. Without
// a delegate the tapped row is used. The will and did calls surround the change, and did-select
// comes last.
void TableView::select_from_user(IndexPath path) {
    auto d = tableDelegate();
    // Keeps the table alive until the end, as a delegate may drop the last reference to it during
    // a call.
    auto keep = shared_from_this();
    std::optional<IndexPath> target = d ? d->tableViewWillSelectRowAtIndexPath(*this, path) : path;
    if (!target) return;
    if (selected_ && *selected_ != *target) {
        IndexPath old = *selected_;
        std::optional<IndexPath> off = d ? d->tableViewWillDeselectRowAtIndexPath(*this, old) : old;
        if (off) {
            deselectRowAtIndexPath(*off, false);
            if (d) d->tableViewDidDeselectRowAtIndexPath(*this, *off);
        }
    }
    selectRowAtIndexPath(*target, false, TableViewScrollPosition::none);
    if (d) d->tableViewDidSelectRowAtIndexPath(*this, *target);
}

void TableView::touchesBegan(const TouchSet& touches, const Event*) {
    if (confirming_) {  // a touch beside the confirmation only takes it away
        hide_delete_confirmation();
        return;
    }
    if (!allows_selection_ || editing_ || touches.empty()) return;
    // Remembers the row under the finger; touchesEnded selects it only if the finger lifts over
    // the same row.
    pressed_ = indexPathForRowAtPoint(touches.front()->locationInView(this));
    if (pressed_)
        if (auto* c = cellForRowAtIndexPath(*pressed_); c && c->selectionStyle() != TableViewCellSelectionStyle::none)
            c->setHighlighted(true);
}

void TableView::touchesMoved(const TouchSet&, const Event*) {}

void TableView::touchesEnded(const TouchSet& touches, const Event*) {
    if (!pressed_) return;
    IndexPath p = *pressed_;
    // Cleared before the delegate is called, so the press is over by the time its code runs.
    pressed_.reset();
    if (auto* c = cellForRowAtIndexPath(p)) c->setHighlighted(false);
    if (!touches.empty() && indexPathForRowAtPoint(touches.front()->locationInView(this)) == p) select_from_user(p);
}

void TableView::touchesCancelled(const TouchSet&, const Event*) {
    if (!pressed_) return;
    if (auto* c = cellForRowAtIndexPath(*pressed_)) c->setHighlighted(false);
    pressed_.reset();
}

// ---- editing ----

void TableView::setEditing(bool editing, bool) {
    if (editing == editing_) return;
    hide_delete_confirmation();
    editing_ = editing;
    // Updates the cells already present; cells that appear later are configured by layout_cells.
    for (const auto& [path, cell] : visible_) configure_editing(path, *cell);
    setNeedsLayout();
}

// Sets up one cell for the table's current mode. When the table is not editing, cells that are not
// editing either are left alone, which saves a layout.
void TableView::configure_editing(IndexPath path, TableViewCell& cell) {
    if (!editing_) {
        if (cell.isEditing()) cell.setEditing(false, false);
        return;
    }
    auto source = data_source_.lock();
    bool can = source && source->tableViewCanEditRowAtIndexPath(*this, path);
    auto d = tableDelegate();
    // Must come before setEditing, which picks the control from this style. Without a delegate,
    // rows get the delete style.
    cell.editing_style_ = d ? d->tableViewEditingStyleForRowAtIndexPath(*this, path) : TableViewCellEditingStyle::delete_style;
    cell.setEditing(can, false);
}

// A delete control asks for confirmation first, and a second tap on it takes the confirmation
// away. An insert control commits at once.
void TableView::editing_control_tapped(TableViewCell& cell) {
    std::optional<IndexPath> p = indexPathForCell(&cell);
    if (!p || !editing_) return;
    if (cell.editingStyle() == TableViewCellEditingStyle::delete_style) {
        if (confirming_ == p) return hide_delete_confirmation();
        hide_delete_confirmation();
        return show_delete_confirmation(*p, cell);
    }
    auto keep = shared_from_this();
    if (auto source = data_source_.lock()) source->tableViewCommitEditingStyle(*this, cell.editingStyle(), *p);
}

// Offers deletion of a single row outside editing mode. The data source must support committing
// and allow the row to be edited, and a delegate, if set, must give it the delete style.
void TableView::swiped() {
    auto source = data_source_.lock();
    if (!source || editing_ || !source->tableViewCommitsEditing(*this)) return;
    std::optional<IndexPath> p = indexPathForRowAtPoint(swipe_->locationInView(this));
    if (!p || !source->tableViewCanEditRowAtIndexPath(*this, *p)) return;
    auto d = tableDelegate();
    if (d && d->tableViewEditingStyleForRowAtIndexPath(*this, *p) != TableViewCellEditingStyle::delete_style) return;
    TableViewCell* cell = cellForRowAtIndexPath(*p);
    if (!cell) return;
    // Ends an earlier confirmation first, so the delegate hears the end for the old row before the
    // beginning for the new one.
    hide_delete_confirmation();
    if (d) d->tableViewWillBeginEditingRowAtIndexPath(*this, *p);
    show_delete_confirmation(*p, *cell);
    // Set after the call because show_delete_confirmation clears it. It makes
    // hide_delete_confirmation report the end of editing to the delegate, to pair with the begin
    // call above.
    confirming_by_swipe_ = true;
}

void TableView::show_delete_confirmation(IndexPath path, TableViewCell& cell) {
    confirming_ = path;
    confirming_by_swipe_ = false;
    auto d = tableDelegate();
    std::optional<std::string> title = d ? d->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, path)
                                         : std::nullopt;
    confirm_button_ = std::make_shared<Button>(Rect());
    confirm_button_->setTitle(fnd::UString(title ? *title : kDefaultDeleteTitle), ControlStateNormal);
    confirm_button_->setTitleColor(Color::white(), ControlStateNormal);
    confirm_button_->setBackgroundColor(Color::rgba255(204, 30, 30));
    Size b = cell.bounds().size;
    // Puts the button 10 from the right edge and centred in height: in a cell 320 by 44 it sits at
    // x 246, y 7.
    confirm_button_->setFrame(Rect(b.width - 10 - 64, (b.height - 30) / 2, 64, 30));
    confirm_button_->addTarget(shared_from_this(), "deleteConfirmationTapped:", ControlEventTouchUpInside);
    cell.addSubview(confirm_button_);
}

// Does nothing if no confirmation is up, so callers need not check. The state is cleared before
// the delegate is told, so a nested call from there returns at once.
void TableView::hide_delete_confirmation() {
    if (!confirming_) return;
    IndexPath p = *confirming_;
    confirming_.reset();
    if (confirm_button_) confirm_button_->removeFromSuperview();
    confirm_button_.reset();
    if (!confirming_by_swipe_) return;
    confirming_by_swipe_ = false;
    if (auto d = tableDelegate()) d->tableViewDidEndEditingRowAtIndexPath(*this, p);
}

void TableView::confirm_delete() {
    if (!confirming_) return;
    // Copied because hiding clears confirming_. After a swipe the delegate therefore hears that
    // editing ended before the data source is told to delete.
    IndexPath p = *confirming_;
    auto keep = shared_from_this();
    hide_delete_confirmation();
    if (auto source = data_source_.lock())
        source->tableViewCommitEditingStyle(*this, TableViewCellEditingStyle::delete_style, p);
}

// ---- row updates ----

void TableView::beginUpdates() { ++update_depth_; }

// Only the outermost end applies the batch, so nested pairs act as one update. An end without a
// begin is ignored.
void TableView::endUpdates() {
    if (update_depth_ > 0 && --update_depth_ == 0) apply_updates();
}

// Outside a begin and end pair the rows are applied at once, so the data source must already have
// changed. The delete and reload calls work the same way.
void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    updates_.inserted.insert(updates_.inserted.end(), paths.begin(), paths.end());
    if (update_depth_ == 0) apply_updates();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    updates_.deleted.insert(updates_.deleted.end(), paths.begin(), paths.end());
    if (update_depth_ == 0) apply_updates();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    updates_.reloaded.insert(updates_.reloaded.end(), paths.begin(), paths.end());
    if (update_depth_ == 0) apply_updates();
}

// Applies a batch without rebuilding the cells that stay: each one moves to its new path with its
// content intact. Deleted paths count in the old numbering, inserted ones in the new.
void TableView::apply_updates() {
    // The batch is taken out first, so updates queued by a callback during this work start a new
    // one.
    Updates u = std::move(updates_);
    updates_ = Updates{};
    hide_delete_confirmation();
    ensure_geometry();
    auto source = data_source_.lock();
    // moved_to needs ascending order. With inserts at 0 and 1, old row 0 goes to 1 and then to 2;
    // tested as 1 and then 0 it would stop at 1, where a new row belongs.
    std::sort(u.inserted.begin(), u.inserted.end());
    // The data source must agree with the updates; when it does not, the table reloads rather than show wrong rows.
    bool agrees = source && source->numberOfSectionsInTableView(*this) == int(sections_.size());
    for (int s = 0; agrees && s < int(sections_.size()); ++s) {
        int before = int(sections_[size_t(s)].row_tops.size());
        auto in = [s](const std::vector<IndexPath>& v) {
            return int(std::count_if(v.begin(), v.end(), [s](IndexPath p) { return p.section == s; }));
        };
        // The old count is the stored one, while the data source answers with the new one. Five
        // rows with two deleted and one inserted must now be four. A path listed twice is counted
        // twice.
        agrees = source->tableViewNumberOfRowsInSection(*this, s) == before - in(u.deleted) + in(u.inserted);
    }
    if (!agrees) {
        reloadData();
        return;
    }
    auto has = [](const std::vector<IndexPath>& v, IndexPath p) { return std::find(v.begin(), v.end(), p) != v.end(); };
    // Maps an old path to its new one: first closes the gaps left by deletions, then shifts for
    // insertions. With row 1 deleted and a row inserted at 2, old row 2 becomes 1, while old row 3
    // becomes 2 and then 3.
    auto moved_to = [&](IndexPath p) {
        IndexPath q = p;
        for (IndexPath d : u.deleted)
            if (d.section == p.section && d.row < p.row) --q.row;
        for (IndexPath i : u.inserted)
            if (i.section == q.section && i.row <= q.row) ++q.row;
        return q;
    };
    std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;
    for (auto& [p, cell] : visible_) {
        if (has(u.deleted, p) || has(u.reloaded, p)) {
            // A reloaded row gives up its cell like a deleted one, so layout_cells asks the data
            // source for it again.
            enqueue(cell);
            continue;
        }
        kept[moved_to(p)] = cell;
    }
    visible_ = std::move(kept);
    // The selection follows its row to the new position and ends if that row was deleted.
    // Reloading a row keeps it selected.
    if (selected_) selected_ = has(u.deleted, *selected_) ? std::nullopt : std::optional<IndexPath>(moved_to(*selected_));
    dirty_ = true;
    layout_cells();
    // Deletions can leave the offset past the new end of the content, so it is pulled back. This
    // comes after layout_cells, which needs the new geometry and so brings the content size up to
    // date.
    setContentOffset(Point{contentOffset().x, std::min(contentOffset().y, maximumContentOffset().y)}, false);
}

}  // namespace ui
