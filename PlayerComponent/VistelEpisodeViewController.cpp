/*
 * Shows the player's list of episodes or movies in a refresh table, as a button grid or one item a
 * row. Nothing is cached: counts and items are asked of a weakly held parent whenever the table
 * needs them, and its optional methods are called only after a check by selector. The selected
 * index is the shared state; taps and setSelectIndex store it and reload, and the cells paint
 * themselves from it. Pull zones at both ends ask the parent for the previous or next page. Many
 * methods reach the table through tableView(), which builds the view when needed.
 */
#include "PlayerComponent/VistelEpisodeViewController.h"

#include <cmath>
#include <numbers>

#include "PlayerComponent/Controller/NSBundle+Extension.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "QN/QNFramework.h"
#include "QN/qnzv_log.h"
#include "host/foundation/run_loop.h"
#include "host/ui/controls.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "iVistelUI/Common/VistelMovieData.h"

namespace {

// Optional parent methods are looked up by these exact strings. If one differs from the name the
// parent's class registers, the call is skipped silently or a default is used.
constexpr const char* kDidSelect = "movieListCtrl:movieDidSelected:aIndex:";
constexpr const char* kBackPreviousPage = "movieListCtrlBackPreviousPage:";
constexpr const char* kForwardNextPage = "movieListCtrlForwardNextPage:";
constexpr const char* kDidScroll = "scrollViewDidScroll:";
constexpr const char* kDidEndDecelerating = "scrollViewDidEndDecelerating:";
constexpr const char* kDidEndDragging = "scrollViewDidEndDragging:willDecelerate:";
constexpr const char* kNumberOfSections = "numberOfSectionsInTableView:";
constexpr const char* kNumberOfRows = "movieListCtrl:numberOfRowsInSection:";
constexpr const char* kViewForHeader = "movieListCtrl:viewForHeaderInSection:";
constexpr const char* kHeightForHeader = "movieListCtrl:heightForHeaderInSection:";

constexpr float kGridRowHeight = 55;
constexpr float kTextRowHeight = 45;
constexpr float kShortRowHeight = 36;
constexpr double kArrowTurnDuration = 0.2;
constexpr float kDownloadedAlpha = 0.2f;

const ui::Color kGrey = ui::Color::rgba255(0xb9, 0xba, 0xba);
const ui::Color kBlue = ui::Color::rgba255(0x2c, 0xa1, 0xf1);

// What the list reads of an item, a VistelEpisodeData or a VistelMovieData.
struct Item {
    int movieId = 0;
    int episodeIndex = 0;
    int chapterType = 0;
    fnd::OptionalText lable, title, breif, name;
};

// Gives both kinds of item one shape. Movie data fills title and name from the same field and
// leaves chapterType 0 and lable empty, so it is never shown as a trailer. A null or foreign
// object yields zeros and empty texts, which lets callers pass a lookup's result straight in.
Item item_of(const fnd::Ref& object) {
    Item item;
    if (auto e = std::dynamic_pointer_cast<VistelEpisodeData>(object)) {
        item.movieId = e->movieId;
        item.episodeIndex = e->episodeIndex;
        item.chapterType = e->chapterType;
        item.lable = e->lable;
        item.title = e->title;
        item.breif = e->breif;
    } else if (auto m = std::dynamic_pointer_cast<VistelMovieData>(object)) {
        item.movieId = m->movieId;
        item.episodeIndex = m->episodeIndex;
        item.title = m->name;
        item.breif = m->breif;
        item.name = m->name;
    }
    return item;
}

fnd::UString text_of(const fnd::OptionalText& text) { return text.value_or(fnd::UString()); }

// A zone's three parts by their tags.
struct ZoneParts {
    ui::Label* label = nullptr;
    ui::ImageView* arrow = nullptr;
    ui::ActivityIndicatorView* spinner = nullptr;
};

// A part that is absent or of another class stays null, so every use has to test it. A page notice
// has none of these parts and passes through unharmed.
ZoneParts parts_of(ui::View* zone) {
    ZoneParts p;
    if (!zone) return p;
    p.label = dynamic_cast<ui::Label*>(zone->viewWithTag(VistelEpisodeViewController::kZoneLabelTag));
    p.arrow = dynamic_cast<ui::ImageView*>(zone->viewWithTag(VistelEpisodeViewController::kZoneArrowTag));
    p.spinner = dynamic_cast<ui::ActivityIndicatorView*>(zone->viewWithTag(VistelEpisodeViewController::kZoneSpinnerTag));
    return p;
}

void turn_arrow(ui::ImageView* arrow, const ui::AffineTransform& to) {
    if (!arrow) return;
    // The block captures the parameters by reference, so it has to run before this function
    // returns.
    ui::View::animateWithDuration(kArrowTurnDuration, [&] { arrow->setTransform(to); });
}

}  // namespace

const fnd::Class& VistelEpisodeViewController::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelEpisodeViewController, ui::ViewController>(
        "VistelEpisodeViewController", [](auto& ops) {
            // The grid buttons and the delayed stop reach these two methods by name; a rename here
            // must be matched in gridCell and drawZoneState.
            ops.def("onEpisodeClick:", [](VistelEpisodeViewController& c, const fnd::Value& sender) {
                if (auto button = sender.object_as<ui::View>()) c.onEpisodeClick(*button);
            });
            ops.def("stopLoading", [](VistelEpisodeViewController& c) { c.stopLoading(); });
        });
    return cls;
}

VistelEpisodeViewController::VistelEpisodeViewController() : myBundle_(myResourcesBundle()) {
    // Has to come before any cell or zone is loaded, since loading looks the builders up by name.
    registerEpisodeListLayouts();
    setTitle(fnd::UString("列表"));
}

VistelEpisodeViewController::~VistelEpisodeViewController() {
    QNZV_LOG(PAGE_PLAYER, "movie list ctrl has dealloc !");
    // Tests the field rather than calling tableView(), which would build a view for an object
    // being destroyed. The table may be held elsewhere and outlive the controller, so both of its
    // links are emptied.
    if (table_) {
        table_->setDataSource(std::weak_ptr<ui::TableViewDataSource>());
        table_->setDelegate(std::weak_ptr<QNRefreshTableViewDelegate>());
    }
}

VistelRefreshTableView* VistelEpisodeViewController::tableView() {
    // Asking for the view runs loadView on first use, which fills table_. Going through here
    // therefore works before the list has been on screen.
    viewRef();
    return table_.get();
}

void VistelEpisodeViewController::setType(int type) {
    type_ = type;
    // The pictures are kept for the popup grid alone. Elsewhere they stay null, and the cell and
    // tap code take that as the sign to leave button pictures as the layout set them.
    imageSelectNormal_ = nullptr;
    imageSelectHover_ = nullptr;
    if (type == VistelEpisodePopupGrid && myBundle_) {
        imageSelectNormal_ = vistel_bundleImage("btn_popup_normal");
        imageSelectHover_ = vistel_bundleImage("btn_popup_present");
    }
}

// False when the parent has gone or is not a runtime object. A true answer holds only while the
// caller keeps the parent locked, which is why callers lock it first.
bool VistelEpisodeViewController::parentAnswers(const char* selector) const {
    auto object = std::dynamic_pointer_cast<fnd::Object>(parent_.lock());
    return object && object->responds_to(selector);
}

// View

void VistelEpisodeViewController::loadView() {
    auto self = std::static_pointer_cast<VistelEpisodeViewController>(shared_from_this());
    table_ = VistelRefreshTableView::make(ui::Screen::main().bounds());
    table_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // The controller owns the table, so the table gets weak links back; strong ones would form a
    // cycle and neither would be freed.
    table_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    table_->setDelegate(std::weak_ptr<VistelRefreshTableViewDelegate>(self));
    // The flags go directly to the table. This class's own setters call tableView(), which would
    // ask for the view while it is still being made.
    table_->setRefreshHeaderEnabled(refreshHeaderEnabled_);
    table_->setRefreshFooterEnabled(refreshFooterEnabled_);
    table_->setFrozenWhenRefreshing(frozenWhenRefreshing_);
    table_->setRowHeight(kDefaultRowHeight);
    table_->setTableFooterView(std::make_shared<ui::View>(ui::Rect()));
    table_->setBackgroundColor(ui::Color::clear());
    table_->setSeparatorColor(std::nullopt);
    table_->setAllowsSelection(true);
    table_->setIndicatorStyle(ui::ScrollView::IndicatorStyle::white);
    setView(table_);
}

void VistelEpisodeViewController::viewDidLoad() {
    if (firstLoaded_) {
        firstLoaded_ = false;
    } else {
        // A view made again comes with a new table that has no zones. The setters put them back,
        // because the page setters skip the work only when a zone is already there.
        setRefreshHeaderEnabled(refreshHeaderEnabled_);
        setRefreshFooterEnabled(refreshFooterEnabled_);
    }
    table_->reloadData();
    const int index = selectIndex_;
    // Cleared first so that setSelectIndex sees a change. With 7 stored, it finds -1 as the old
    // index, selects row 7 and scrolls it to the top; without this it would return at once in a
    // row list.
    selectIndex_ = -1;
    setSelectIndex(index);
}

void VistelEpisodeViewController::reloadData() { tableView()->reloadData(); }

void VistelEpisodeViewController::setEmptyView(std::shared_ptr<ui::View> view) {
    tableView()->setBackgroundView(std::move(view));
}

// Selection

ui::TableViewCell* VistelEpisodeViewController::visibleCellTagged(int tag) {
    // The tags are the row numbers set when cells are filled, so this answers whether a row is on
    // screen.
    for (ui::TableViewCell* cell : table_->visibleCells())
        if (cell->tag() == tag) return cell;
    return nullptr;
}

void VistelEpisodeViewController::setSelectIndex(int index) {
    if (!isViewLoaded()) {
        selectIndex_ = index;
        reloadData();  // makes the view, whose load applies the index
        return;
    }
    // The grid keeps no table selection: the cells draw the chosen item themselves, so a reload is
    // enough. It runs even for an unchanged index.
    if (isGrid()) {
        selectIndex_ = index;
        reloadData();
        return;
    }
    if (index == selectIndex_) return;
    const int old = selectIndex_;
    selectIndex_ = index;
    // Comes after the new index is stored, because the reload colours the rows by it, and before
    // the table's own selection is moved.
    reloadData();
    if (old >= 0) table_->deselectRowAtIndexPath(ui::IndexPath{0, old}, false);
    if (index < 0) return;
    ui::TableViewScrollPosition position = ui::TableViewScrollPosition::top;
    // A row already on screen is selected without moving the list; otherwise it goes to the top.
    // Moving from 3 to 5 with row 5 visible leaves the offset alone, while a first selection (old
    // index -1) scrolls.
    if (old != -1 && visibleCellTagged(index)) position = ui::TableViewScrollPosition::none;
    table_->selectRowAtIndexPath(ui::IndexPath{0, index}, false, position);
}

// Scrolling

void VistelEpisodeViewController::scrollsToSelectRow() {
    if (selectIndex_ < 0) return;
    // The index counts items, but the table scrolls by rows. With four to a row, item 9 is in row
    // 2.
    const int row = isGrid() ? selectIndex_ / kItemsPerGridRow : selectIndex_;
    tableView()->scrollToRowAtIndexPath(ui::IndexPath{0, row}, ui::TableViewScrollPosition::middle, false);
}

void VistelEpisodeViewController::letSelectRowVisible() {
    if (selectIndex_ == -1) return;
    // Asks the table for its selected row instead of using the stored index, so nothing happens
    // when the table has no selection.
    std::optional<ui::IndexPath> selected = tableView()->indexPathForSelectedRow();
    if (!selected) return;
    if (!visibleCellTagged(selected->row))
        table_->scrollToRowAtIndexPath(*selected, ui::TableViewScrollPosition::top, false);
}

void VistelEpisodeViewController::scrollsToTop() { tableView()->scrollRectToVisible(ui::Rect(0, 0, 10, 10), false); }

void VistelEpisodeViewController::scrollViewToTop(bool animated) { tableView()->setContentOffset(ui::Point{0, 0}, animated); }

void VistelEpisodeViewController::resumeViewLastPosition() {
    // Returns to the offset saved at the latest scroll event.
    tableView()->setContentOffset(ui::Point{lastOffx_, lastOffy_}, false);
}

// Paging

void VistelEpisodeViewController::setRefreshHeaderEnabled(bool enabled) {
    // Stored before tableView() is called, since that call may build the table, and loadView reads
    // the flag.
    refreshHeaderEnabled_ = enabled;
    tableView()->setRefreshHeaderEnabled(enabled);
    // A header that can be pulled means there is a page before this one, so the two flags are
    // opposites. This swaps the pull zone for the first-page notice, or back.
    setFirstPage(!enabled);
}

void VistelEpisodeViewController::setRefreshFooterEnabled(bool enabled) {
    refreshFooterEnabled_ = enabled;
    tableView()->setRefreshFooterEnabled(enabled);
    setLastPage(!enabled);
}

// Makes either a plain notice label or the pull zone of the named layout. The notice takes its
// width from table_, so callers must have obtained the table first. The result is null when the
// layout gives no view.
std::shared_ptr<ui::View> VistelEpisodeViewController::zoneView(bool notice, const char* text, const char* layout) {
    if (notice) {
        auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, table_->frame().size.width, kPageNoticeHeight));
        label->setBackgroundColor(ui::Color::clear());
        label->setTextAlignment(ui::TextAlignment::center);
        label->setTextColor(kGrey);
        label->setFont(ui::Font::system(14));
        label->setText(fnd::UString(text));
        return label;
    }
    std::shared_ptr<ui::View> zone;
    if (auto objects = ui::loadLayout(layout, nullptr); objects && !objects->empty())
        zone = std::dynamic_pointer_cast<ui::View>(objects->front());
    if (zone)
        if (ui::View* spinner = zone->viewWithTag(kZoneSpinnerTag)) spinner->setHidden(true);
    return zone;
}

void VistelEpisodeViewController::setFirstPage(bool first) {
    VistelRefreshTableView* table = tableView();
    // An unchanged flag is not enough to return: the first call may repeat the initial value while
    // the table still has no zone.
    if (first == firstPage_ && table->refreshHeader()) return;
    firstPage_ = first;
    table->setRefreshHeader(zoneView(first, "已经是第一页...", "RefreshHeader"));
}

void VistelEpisodeViewController::setLastPage(bool last) {
    VistelRefreshTableView* table = tableView();
    if (last == lastPage_ && table->refreshFooter()) return;
    lastPage_ = last;
    table->setRefreshFooter(zoneView(last, "已经是最后一页...", "RefreshFooter"));
}

void VistelEpisodeViewController::setRefreshHeaderHidden(bool hidden) {
    if (const auto& zone = tableView()->refreshHeader()) zone->setHidden(hidden);
}

void VistelEpisodeViewController::setRefreshFooterHidden(bool hidden) {
    if (const auto& zone = tableView()->refreshFooter()) zone->setHidden(hidden);
}

void VistelEpisodeViewController::stopLoading() {
    // Clears both ends, since neither the delayed call nor an outside caller says which one was
    // loading.
    VistelRefreshTableView* table = tableView();
    table->setRefreshOnHeader(false);
    table->setRefreshOnFooter(false);
}

bool VistelEpisodeViewController::isLoading() {
    VistelRefreshTableView* table = tableView();
    return table->refreshOnHeader() || table->refreshOnFooter();
}

// Redraws a zone for its new state and, on loading, also starts the page change. Idle must undo
// whatever armed and loading did: the arrow is shown and turned back, and the spinner is stopped
// and hidden.
void VistelEpisodeViewController::drawZoneState(ui::View* zone, int state, bool top) {
    ZoneParts parts = parts_of(zone);
    const char* text = nullptr;
    switch (state) {
        case VistelRefreshIdle:
            text = top ? "下拉返回上一页" : "上拉进入下一页";
            if (parts.arrow) parts.arrow->setHidden(false);
            turn_arrow(parts.arrow, ui::AffineTransform());
            if (parts.spinner) {
                parts.spinner->stopAnimating();
                parts.spinner->setHidden(true);
            }
            break;
        case VistelRefreshArmed:
            text = top ? "释放加载上一页" : "释放加载下一页";
            // Half a turn, so the arrow points the other way once letting go will load.
            turn_arrow(parts.arrow, ui::AffineTransform::rotation(std::numbers::pi_v<float>));
            break;
        case VistelRefreshLoading:
            text = top ? "正在加载上一页" : "正在加载下一页";
            if (parts.arrow) parts.arrow->setHidden(true);
            if (parts.spinner) {
                parts.spinner->setHidden(false);
                parts.spinner->startAnimating();
            }
            break;
        default:
            // Leaves before the label is touched, as text is still null for an unknown state.
            return;
    }
    if (parts.label) parts.label->setText(fnd::UString(text));
    if (state != VistelRefreshLoading) return;
    std::shared_ptr<EpisodeViewDelegate> parent = parent_.lock();
    const char* page = top ? kBackPreviousPage : kForwardNextPage;
    // A parent that takes the page call has to end the loading itself through stopLoading, as no
    // stop is scheduled for it. When nobody answers, a delayed stop keeps the zone from showing
    // its spinner for good.
    if (parent && parentAnswers(page)) {
        if (top) parent->movieListCtrlBackPreviousPage(*this);
        else parent->movieListCtrlForwardNextPage(*this);
    } else if (fnd::RunLoop* loop = fnd::RunLoop::main()) {
        loop->perform_after(shared_from_this(), "stopLoading", fnd::Value(), kLoadingFallback);
    }
}

void VistelEpisodeViewController::tableViewRefreshStateDidChangedOnHeader(QNRefreshTableView& table, int state) {
    QNZV_LOG(PAGE_PLAYER, "state changed: %d", state);
    drawZoneState(table.refreshHeader().get(), state, true);
}

void VistelEpisodeViewController::tableViewRefreshStateDidChangedOnFooter(QNRefreshTableView& table, int state) {
    drawZoneState(table.refreshFooter().get(), state, false);
}

// Download marks

bool VistelEpisodeViewController::hasDownloadTaskWithMovieId(int movieId, int episodeIndex, int kind) {
    // Any answer other than nil counts as a download, finished or not. The arguments go in the
    // order kind, movie, episode.
    return !qn_protoCallGet("getLocalMovieInfo:", fnd::Value::array({fnd::Value(kind), fnd::Value(movieId),
                                                                      fnd::Value(episodeIndex)}))
                .is_nil();
}

float VistelEpisodeViewController::getDownloadProgressWithMovieId(int movieId, int episodeIndex, int kind) {
    fnd::Value info = qn_protoCallGet(
        "getLocalMovieInfo:", fnd::Value::array({fnd::Value(kind), fnd::Value(movieId), fnd::Value(episodeIndex)}));
    // An answer that is no array, or has fewer than four entries, reads as no progress; the next
    // line uses entries 2 and 3.
    if (info.type() != fnd::Value::Type::array || info.count() < 4) return 0;
    const uint64_t total = info.at(2).uint64_value(), done = info.at(3).uint64_value();
    // Entry 3 is divided by entry 2: 50 of 200 gives 0.25. A zero total gives 0 instead of a
    // division by zero, and the division is done in double so that large counts lose little
    // precision.
    return total == 0 ? 0 : float(double(done) / double(total));
}

fnd::UString VistelEpisodeViewController::formatLable(const fnd::UString& text) {
    // Longer texts are cut once, after the fourth character: "ABCDEFG" becomes "ABCD", a line
    // break and "EFG". Four or fewer come back unchanged.
    if (text.length() <= 4) return text;
    return fnd::UString(text.substr(fnd::Range{0, 4}).utf8() + "\n" + text.substr(4).utf8());
}

// Items and counts

int VistelEpisodeViewController::itemCount() {
    std::shared_ptr<EpisodeViewDelegate> parent = parent_.lock();
    return parent ? int(parent->movieListCtrl(*this).size()) : 0;
}

fnd::Ref VistelEpisodeViewController::tableViewMovieDataAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    int index = path.row;
    // Turns section and row into one running index by adding the rows of the earlier sections:
    // after a section of 3 rows, row 2 of section 1 is item 5. Grid code passes section 0 with an
    // item index as the row, so no grid rows are added in. The parent must answer null past its
    // last item, because gridCell probes there.
    for (int s = 0; s < path.section; ++s) index += tableViewNumberOfRowsInSection(table, s);
    std::shared_ptr<EpisodeViewDelegate> parent = parent_.lock();
    return parent ? parent->movieListCtrlAIndex(*this, index) : nullptr;
}

int VistelEpisodeViewController::numberOfSectionsInTableView(ui::TableView&) {
    std::shared_ptr<EpisodeViewDelegate> parent = parent_.lock();
    return parent && parentAnswers(kNumberOfSections) ? parent->numberOfSectionsInTableView(*this) : 1;
}

int VistelEpisodeViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    std::shared_ptr<EpisodeViewDelegate> parent = parent_.lock();
    // The parent's number is used as it stands, so in grid mode it has to count rows, not items.
    if (parent && parentAnswers(kNumberOfRows)) return parent->movieListCtrlNumberOfRowsInSection(*this, section);
    const int n = itemCount();
    // Rounds up so that a part-filled last row counts: with four to a row, 9 items give (9 + 3) /
    // 4 = 3 rows.
    return isGrid() ? (n + kItemsPerGridRow - 1) / kItemsPerGridRow : n;
}

std::optional<float> VistelEpisodeViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    switch (type_) {
        case VistelEpisodeTextOneLine:
        // The grid cell's layout is built with its own constant of the same height; the two should
        // change together.
        case VistelEpisodePopupGrid: return kGridRowHeight;
        case VistelEpisodeTextTwoLine:
        case VistelEpisodeRelative: return kTextRowHeight;
        case VistelEpisodeShortMovie: return kShortRowHeight;
        default: return kDefaultRowHeight;
    }
}

std::shared_ptr<ui::View> VistelEpisodeViewController::tableViewViewForHeaderInSection(ui::TableView&, int section) {
    std::shared_ptr<EpisodeViewDelegate> parent = parent_.lock();
    return parent && parentAnswers(kViewForHeader) ? parent->movieListCtrlViewForHeaderInSection(*this, section) : nullptr;
}

std::optional<float> VistelEpisodeViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    std::shared_ptr<EpisodeViewDelegate> parent = parent_.lock();
    // Zero height leaves no gap above a section when the parent supplies no header height.
    return parent && parentAnswers(kHeightForHeader) ? parent->movieListCtrlHeightForHeaderInSection(*this, section) : 0.f;
}

// Cells

std::shared_ptr<ui::TableViewCell> VistelEpisodeViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                               ui::IndexPath path) {
    return isGrid() ? gridCell(table, path.row) : rowCell(table, path);
}

namespace {

// A cell of the reuse queue, else the first object of the layout.
template <class Cell>
std::shared_ptr<Cell> reused_or_made(ui::TableView& table, const char* identifier, const char* layout) {
    // A queued cell still carries its last row's look, so callers have to set again everything
    // that varies between rows. One of another class is passed over and a new cell is made.
    if (auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCellWithIdentifier(identifier))) return cell;
    if (auto objects = ui::loadLayout(layout, nullptr); objects && !objects->empty())
        return std::dynamic_pointer_cast<Cell>(objects->front());
    return nullptr;
}

}  // namespace

std::shared_ptr<ui::TableViewCell> VistelEpisodeViewController::gridCell(ui::TableView& table, int row) {
    auto cell = reused_or_made<VistelEpisodeCell1>(table, kEpisodeCell1Identifier, "EpisodeCell1");
    // Without the layout the table still gets a cell, though an empty one.
    if (!cell) return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, kEpisodeCell1Identifier);
    auto self = std::static_pointer_cast<VistelEpisodeViewController>(shared_from_this());
    cell->setBackgroundColor(ui::Color::clear());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
    cell->setTag(row);
    cell->parent = self;
    for (int i = 0; i < VistelEpisodeCell1::kSlots; ++i) {
        // Row 2, slot 1 is item 9 with four to a row. The items per row and the cell's slot count
        // have to agree, or items would be skipped or shown twice.
        const int c = row * kItemsPerGridRow + i;
        ui::Button& button = *cell->titleLabels[i];
        ui::ImageView& badge = *cell->prevueViews[i];
        fnd::Ref object = tableViewMovieDataAtIndexPath(table, ui::IndexPath{0, c});
        // The last row may have fewer items than slots: 9 items leave slots 1 to 3 of row 2
        // hidden. The cell may serve a full row next, which is why the other path shows the button
        // again.
        if (!object) {
            button.setHidden(true);
            badge.setHidden(true);
            continue;
        }
        const Item item = item_of(object);
        button.setHidden(false);
        // The tag is the only link from a tapped button back to its item; onEpisodeClick reads it
        // as the index.
        button.setTag(c);
        button.setBackgroundColor(ui::Color::clear());
        button.setTitle(item.lable, ui::ControlStateNormal);
        button.addTarget(self, "onEpisodeClick:", ui::ControlEventTouchUpInside);
        // In download mode the mark shows an existing download and the selection is not drawn as
        // playing. Otherwise the last branch sets the normal state, which clears flags a reused
        // cell may bring.
        if (isDownload_) cell->setIndexIsDownloaded(i, hasDownloadTaskWithMovieId(item.movieId, item.episodeIndex, kLocalEpisodeKind));
        else if (c == selectIndex_) cell->setIndexIsPlaying(i, true);
        else cell->setIndexIsLooked(i, false);
        // The selected item shows the hover picture, every other the normal one.
        if (imageSelectHover_ && imageSelectNormal_)
            button.setBackgroundImage(c == selectIndex_ ? imageSelectHover_ : imageSelectNormal_, ui::ControlStateNormal);
        const bool trailer = item.chapterType == 2;
        // A trailer whose lable is "0" has no number to show, so it gets its title and no badge.
        // With any other lable a trailer keeps that text and shows the badge.
        const bool unnumbered = trailer && text_of(item.lable) == fnd::UString("0");
        badge.setHidden(!trailer || unnumbered);
        // An unnumbered trailer shows its title over two lines; a reused button goes back to one.
        button.titleLabel().setLineBreakMode(unnumbered ? ui::LineBreak::word_wrap : ui::LineBreak::truncate_middle);
        button.titleLabel().setNumberOfLines(unnumbered ? 0 : 1);
        // Replaces the lable set as title earlier in this pass. It relies on the line limit having
        // been lifted just above, as the text may contain a line break.
        if (unnumbered) button.setTitle(formatLable(text_of(item.title)), ui::ControlStateNormal);
        // In download mode just the items of chapterType 1 can be tapped, so trailers cannot be
        // picked.
        if (isDownload_) button.setEnabled(item.chapterType == 1);
    }
    return cell;
}

std::shared_ptr<ui::TableViewCell> VistelEpisodeViewController::rowCell(ui::TableView& table, ui::IndexPath path) {
    auto cell = reused_or_made<VistelEpisodeCell2>(table, kEpisodeCell2Identifier, "EpisodeCell2");
    if (!cell) return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, kEpisodeCell2Identifier);
    const int row = path.row;
    // If the parent has no item here, an empty one is used and the row shows blank text.
    const Item item = item_of(tableViewMovieDataAtIndexPath(table, path));
    cell->setBackgroundColor(ui::Color::clear());
    fnd::UString text;
    switch (type_) {
        case VistelEpisodeTextTwoLine:
            text = item.breif ? fnd::UString(utf8_of(item.title) + " " + item.breif->utf8()) : text_of(item.title);
            break;
        // The name is filled for movie data alone; an episode item in this type of list gives an
        // empty row.
        case VistelEpisodeRelative: text = text_of(item.name); break;
        default: text = text_of(item.title); break;
    }
    cell->titleLabel->setText(text);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
    // visibleCellTagged compares this with the row number, so a reused cell must be retagged each
    // time.
    cell->setTag(row);
    if (type_ == VistelEpisodeTextTwoLine)
        cell->parent = std::static_pointer_cast<VistelEpisodeViewController>(shared_from_this());
    ui::Color colour = kGrey;
    if (isDownload_) {
        // A downloaded item is faded to 0.2 alpha but can still be tapped. The selected row gets
        // no colour of its own in download mode.
        if (hasDownloadTaskWithMovieId(item.movieId, item.episodeIndex, kLocalEpisodeKind)) colour.alpha = kDownloadedAlpha;
    } else if (row == selectIndex_) {
        colour = kBlue;
    }
    cell->titleLabel->setTextColor(colour);
    return cell;
}

// Taps

void VistelEpisodeViewController::onEpisodeClick(ui::View& sender) {
    const int index = sender.tag();
    std::shared_ptr<EpisodeViewDelegate> parent = parent_.lock();
    if (isDownload_) {
        if (parent)
            parent->onDownloadItemClick(item_of(tableViewMovieDataAtIndexPath(*tableView(), ui::IndexPath{0, index})).episodeIndex);
    } else {
        fnd::Ref item = tableViewMovieDataAtIndexPath(*tableView(), ui::IndexPath{0, index});
        // The parent is told before the index changes, so the old selection still stands during
        // the call and the tapped one is stored afterwards, whatever the parent did to it.
        if (parent && parentAnswers(kDidSelect)) parent->movieListCtrlMovieDidSelected(*this, item, index);
        selectIndex_ = index;
        if (auto* button = dynamic_cast<ui::Button*>(&sender); button && imageSelectHover_)
            button->setBackgroundImage(imageSelectHover_, ui::ControlStateNormal);
    }
    // Repaints both modes: a download just begun gets its mark, and a new selection takes the look
    // off the old button.
    reloadData();
}

void VistelEpisodeViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    // In a grid the buttons handle taps through onEpisodeClick; a hit on the row itself names no
    // single item.
    if (isGrid()) return;
    fnd::Ref item = tableViewMovieDataAtIndexPath(table, path);
    std::shared_ptr<EpisodeViewDelegate> parent = parent_.lock();
    if (parent && parentAnswers(kDidSelect)) parent->movieListCtrlMovieDidSelected(*this, item, path.row);
    // Stored directly instead of through setSelectIndex, so the list does not scroll under the
    // user's finger.
    selectIndex_ = path.row;
    reloadData();
}

// Scroll events

void VistelEpisodeViewController::tableViewDidScroll(QNRefreshTableView& table) {
    std::shared_ptr<EpisodeViewDelegate> parent = parent_.lock();
    if (parent && parentAnswers(kDidScroll)) parent->scrollViewDidScroll(table);
    // Read after the parent has been told, so an offset it changes in the call is the one saved
    // for resumeViewLastPosition.
    lastOffx_ = table.contentOffset().x;
    lastOffy_ = table.contentOffset().y;
}

void VistelEpisodeViewController::tableViewDidEndDraggingWillDecelerate(QNRefreshTableView& table, bool decelerate) {
    std::shared_ptr<EpisodeViewDelegate> parent = parent_.lock();
    if (parent && parentAnswers(kDidEndDragging)) parent->scrollViewDidEndDragging(table, decelerate);
    // If the list will coast on, the end is handled when deceleration finishes, which keeps one
    // drag from requesting the posters twice.
    if (!decelerate) scrollingEnded();
}

void VistelEpisodeViewController::tableViewDidEndDecelerating(QNRefreshTableView& table) {
    std::shared_ptr<EpisodeViewDelegate> parent = parent_.lock();
    if (parent && parentAnswers(kDidEndDecelerating)) parent->scrollViewDidEndDecelerating(table);
    scrollingEnded();
}

// Related-movie posters of the rows on screen.
void VistelEpisodeViewController::scrollingEnded() {
    if (type_ != VistelEpisodeRelative) return;
    std::shared_ptr<EpisodeViewDelegate> parent = parent_.lock();
    if (!parent) return;
    const int count = itemCount();
    for (ui::IndexPath path : table_->indexPathsForVisibleRows()) {
        // The table may still show rows from before the parent's list became shorter; those are
        // passed over.
        if (path.row >= count) continue;
        // Every stop asks again for all items on screen, so the parent has to expect the same
        // movieId repeatedly.
        if (fnd::Ref item = tableViewMovieDataAtIndexPath(*table_, path)) parent->reqRelativePoster(item_of(item).movieId);
    }
}
