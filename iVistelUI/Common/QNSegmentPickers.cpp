/*
 * Presents a set of entries, either as a bar or as table rows, and passes the user's pick to a
 * weakly held delegate. Every pick goes through qn_tellSelectRow, which calls the delegate only if
 * its class answers the operation's name. The two list pickers draw their rows with the same cell
 * builder and differ in text colour and in how they keep the chosen row. Entries are plain stored
 * arrays: setting them does not refresh a bar or table already on screen, so they belong in place
 * before the view loads or appears.
 */
#include "iVistelUI/Common/QNSegmentPickers.h"

#include "PlayerComponent/Controller/NSBundle+Extension.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/format.h"
#include "host/ui/gesture.h"
#include "iVistelUI/Common/QNMoreSegmentedControl.h"

namespace {

constexpr const char* kSelectRow = "tableView:selectRow:";
constexpr const char* kCellIdentifier = "Cell";
constexpr float kRowFontSize = 14;
constexpr int kRowLines = 2;
constexpr int kPlaceholderRows = 10;
constexpr float kBarFontSize = 18;
constexpr float kBarArrowGap = 22;
constexpr float kViewMargin = 4;  // the popover content's width beyond its entries

// The bar's grey titles: white level 116 of 255.
const ui::Color kBarTitleGrey = ui::Color::white(116.f / 255.f);

// A row of a list picker: reused under "Cell"; a new one clear, with the
// player bundle's hover image as its selected background. The text left,
// system 14, up to two lines, no accessory.
std::shared_ptr<ui::TableViewCell> picker_cell(ui::TableView& table, const fnd::UString& text, const ui::Color& colour) {
    std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, kCellIdentifier);
        cell->contentView().setBackgroundColor(ui::Color::clear());
        std::shared_ptr<ui::Image> hover;
        // Without the bundle or the image, hover stays null and the cell is still made, with a
        // selected background that has no picture.
        if (const fnd::ResourceBundle* bundle = myResourcesBundle())
            if (std::optional<fnd::ImageInfo> info = bundle->image_named("subtitle_item_btn_hover"))
                hover = ui::Image::imageWithContentsOfFile(info->path);
        cell->setSelectedBackgroundView(std::make_shared<ui::ImageView>(hover));
    }
    // A dequeued cell still carries the text and colour of the row it last showed, so everything
    // that belongs to a row is set here, outside the branch for new cells.
    ui::Label& label = cell->textLabel();
    label.setText(text);
    label.setTextAlignment(ui::TextAlignment::left);
    label.setFont(ui::Font::system(kRowFontSize));
    label.setNumberOfLines(kRowLines);
    label.setTextColor(colour);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::none);
    return cell;
}

int row_count(const std::vector<fnd::UString>& texts) { return int(texts.size()); }

}  // namespace

// Answers false in three cases: the delegate is gone, it is not an fnd::Object, or its class does
// not answer the operation. QNSegmentTableViewController relies on that answer to take back its
// selection.
bool qn_tellSelectRow(const QNSegmentTableViewDelegateRef& delegate, ui::ViewController& picker, int row) {
    // The locked pointer keeps the delegate alive until the call returns, even if its owner lets
    // go of it meanwhile.
    std::shared_ptr<QNSegmentTableViewDelegate> d = delegate.lock();
    // The delegate interface does not derive from fnd::Object, so responds_to is reached by a
    // cross cast, which gives null for a delegate of another kind.
    auto* object = dynamic_cast<fnd::Object*>(d.get());
    if (!d || !object || !object->responds_to(kSelectRow)) return false;
    d->tableViewSelectRow(picker, row);
    return true;
}

// A plain function, so that the template qn_setUpListPicker in the header can add the tap without
// including the gesture header.
void qn_addListTapArea(ui::View* tapView, const fnd::Ref& picker, const char* tapAction) {
    addTapGestureRecognizer(tapView, picker, tapAction);
}

// Each half is skipped for a negative row: from -1 to 3 only selects row 3, from 3 to -1 only
// deselects row 3, and from 3 to 5 does both. The selection is made on the table and not on the
// cell, so it also holds for a row that has no cell at the moment.
void qn_moveListSelection(ui::TableView* table, int old, int now) {
    if (!table) return;
    if (old >= 0) {
        if (ui::TableViewCell* cell = table->cellForRowAtIndexPath({0, old}))
            cell->setAccessoryType(ui::TableViewCellAccessoryType::none);
        table->deselectRowAtIndexPath({0, old}, false);
    }
    if (now >= 0) {
        if (ui::TableViewCell* cell = table->cellForRowAtIndexPath({0, now}))
            cell->setAccessoryType(ui::TableViewCellAccessoryType::none);
        table->selectRowAtIndexPath(ui::IndexPath{0, now}, false, ui::TableViewScrollPosition::top);
    }
}

// Used as the default member value of both list pickers, so a new picker has rows to show until
// setSubtitlesArray replaces them.
std::vector<fnd::UString> qn_placeholderSubtitles() {
    std::vector<fnd::UString> texts;
    for (int i = 0; i < kPlaceholderRows; ++i) texts.emplace_back(fnd::format("Subtile %d", {i}));
    return texts;
}

// QNSegmentDetailMoreViewcontroller

const fnd::Class& QNSegmentDetailMoreViewcontroller::class_info() {
    // A function-local static: the class is built on the first call and the same object is
    // returned afterwards. The strings are the names by which the layout's target and outlets
    // reach the controller, so they must match those used there.
    static const fnd::Class cls = fnd::Class::make<QNSegmentDetailMoreViewcontroller, ui::ViewController>(
        "QNSegmentDetailMoreViewcontroller", [](auto& ops) {
            ops.def("segmentButtonClick:", [](QNSegmentDetailMoreViewcontroller& c) { c.segmentButtonClick(); });
            ops.def("setSegmentedControl:", [](QNSegmentDetailMoreViewcontroller& c, const fnd::Value& v) {
                c.segmentedControl_ = v.object_as<QNMoreSegmentedControl>();
            });
            ops.def("setImageView:", [](QNSegmentDetailMoreViewcontroller& c, const fnd::Value& v) {
                c.imageView_ = v.object_as<ui::ImageView>();
            });
        });
    return cls;
}

QNSegmentDetailMoreViewcontroller::QNSegmentDetailMoreViewcontroller() : Subclass("QNSegmentDetailMoreViewcontroller") {
    // The layout must be known by name before the view is loaded; registering again for later
    // controllers does nothing.
    registerSegmentPickerLayouts();
}

// The entries are read only here, so setSubtitlesArray has to come before the view loads. The two
// outlets are checked separately: without a bar the backdrop still gets its round corners.
void QNSegmentDetailMoreViewcontroller::viewDidLoad() {
    if (imageView_) imageView_->layer().setCornerRadius(kCornerRadius);
    QNMoreSegmentedControl* bar = segmentedControl_.get();
    if (!bar) return;
    bar->setSegmentWidth(kSegmentWidth);
    bar->setTitleColor(kBarTitleGrey);
    bar->setSelectedTitleColor(ui::Color::white());
    bar->setFontSize(kBarFontSize);
    bar->setShowMoreArrow(false);
    bar->setArrowGap(kBarArrowGap);
    bar->setClipsToBounds(true);
    bar->setAnimatedSlided(false);
    bar->setBDisableMoreButton(true);
    bar->scrollEnabled(true);
    const int n = int(subtitlesArray_.size());
    // The count is set before the loop, which then fills segments 0 to n - 1 by index.
    bar->setNumberOfSegments(n);
    for (int i = 0; i < n; ++i) {
        // Each entry is dereferenced, so the array must not hold null pointers.
        const QNMoreSegmentedButton& entry = *subtitlesArray_[size_t(i)];
        bar->setImage(entry.backgroundImageForState(ui::ControlStateNormal),
                      entry.backgroundImageForState(ui::ControlStateSelected), entry.titleForState(ui::ControlStateNormal), i);
    }
    // With a segment width of 92, three entries give 92 * 3 + 4 = 280. From six entries on the
    // view keeps the width it has and the bar scrolls.
    if (n <= kNarrowEntries) setWidth(&view(), bar->segmentWidth() * float(n) + kViewMargin);
    bar->requestLayout();
}

void QNSegmentDetailMoreViewcontroller::reset() {
    if (segmentedControl_) segmentedControl_->setSelectedSegmentIndex(-1);
}

void QNSegmentDetailMoreViewcontroller::segmentButtonClick() {
    // -1 is the state reset() leaves, so a call that arrives then tells the delegate nothing.
    if (!segmentedControl_ || segmentedControl_->selectedSegmentIndex() == -1) return;
    qn_tellSelectRow(myDelegate_, *this, segmentedControl_->selectedSegmentIndex());
}

// QNSegmentMoreViewController

const fnd::Class& QNSegmentMoreViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<QNSegmentMoreViewController, ui::ViewController>("QNSegmentMoreViewController", [](auto& ops) {
            ops.def("OnTapViewTapped:", [](QNSegmentMoreViewController& c) { c.OnTapViewTapped(); });
            ops.def("setTableView:", [](QNSegmentMoreViewController& c, const fnd::Value& v) {
                c.tableView_ = v.object_as<ui::TableView>();
            });
            ops.def("setTapView:", [](QNSegmentMoreViewController& c, const fnd::Value& v) {
                c.tapView_ = v.object_as<ui::View>();
            });
        });
    return cls;
}

QNSegmentMoreViewController::QNSegmentMoreViewController(std::string layoutName) : Subclass(std::move(layoutName)) {
    registerSegmentPickerLayouts();
}

void QNSegmentMoreViewController::viewDidLoad() {
    // shared_from_this gives a base pointer; the cast restores the concrete type, which the
    // template needs to form the weak data source and delegate. The controller must therefore be
    // owned by a shared_ptr, as initWithNibName arranges.
    qn_setUpListPicker(std::static_pointer_cast<QNSegmentMoreViewController>(shared_from_this()), tableView_.get(),
                       tapView_.get(), "OnTapViewTapped:");
}

// Only the views are released. The texts and selectIndex_ stay, and a setSelectIndex call made now
// still records the row, because qn_moveListSelection ignores a null table.
void QNSegmentMoreViewController::viewDidUnload() {
    if (tableView_) tableView_->setBackgroundView(nullptr);
    tableView_ = nullptr;
    tapView_ = nullptr;
}

void QNSegmentMoreViewController::setSelectIndex(int r) {
    // Setting the current row again returns at once, so the list does not scroll back to it.
    if (r == selectIndex_) return;
    const int old = selectIndex_;
    selectIndex_ = r;
    qn_moveListSelection(tableView_.get(), old, r);
}

void QNSegmentMoreViewController::OnTapViewTapped() {
    std::shared_ptr<QNSegmentTableViewDelegate> d = delegate_.lock();
    auto* object = dynamic_cast<fnd::Object*>(d.get());
    if (d && object && object->responds_to("tableViewControllerDidDismissPopover:"))
        d->tableViewControllerDidDismissPopover(*this);
}

int QNSegmentMoreViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return row_count(subtitlesArray_); }

std::shared_ptr<ui::TableViewCell> QNSegmentMoreViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                              ui::IndexPath path) {
    // The at() call throws std::out_of_range if the table asks for a row beyond the current texts.
    return picker_cell(table, subtitlesArray_.at(size_t(path.row)), ui::Color::white());
}

// A tap leaves selectIndex_ as it was; that value changes only through setSelectIndex.
void QNSegmentMoreViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    qn_tellSelectRow(delegate_, *this, path.row);
}

// QNSegmentTableViewController

const fnd::Class& QNSegmentTableViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<QNSegmentTableViewController, ui::TableViewController>("QNSegmentTableViewController");
    return cls;
}

void QNSegmentTableViewController::viewDidLoad() { tableView().setShowsVerticalScrollIndicator(false); }

void QNSegmentTableViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    // Reloading drops a table's selection, so the stored row is selected after it and not before.
    tableView().reloadData();
    if (selectedIndex_ >= 0)
        tableView().selectRowAtIndexPath(ui::IndexPath{0, selectedIndex_}, false, ui::TableViewScrollPosition::middle);
}

int QNSegmentTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return row_count(subtitlesArray_); }

std::shared_ptr<ui::TableViewCell> QNSegmentTableViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                               ui::IndexPath path) {
    return picker_cell(table, subtitlesArray_.at(size_t(path.row)), ui::Color::gray());
}

// The new row is stored before the delegate is told, so a delegate that reads selectedIndex() sees
// the pick. If nobody was told, the old row returns: with row 1 stored and row 4 tapped,
// selectedIndex_ goes 1, 4, 1.
void QNSegmentTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    const int before = selectedIndex_;
    selectedIndex_ = path.row;
    if (!qn_tellSelectRow(myDelegate_, *this, path.row)) selectedIndex_ = before;
}
