/*
 * Runs a keyword search through the logic module and shows the answer either as a table of results
 * or, when there are none, as a page with a grid of similar items. refresh sends the keyword, and
 * rspSearchMovieResult fills the lists with bare ids and picks the view. An entry's details are
 * fetched from the module when its row or grid cell is drawn, and posters arrive later through
 * rspSearchResultPoster. The existence of placeView_ decides where a poster goes, so refresh
 * removes that page before each new search. The parent is told of changes by selector.
 */
#include "iVistelUI/Search/SearchTableController.h"

#include "QN/QNFramework.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIScrollView+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/format.h"
#include "host/foundation/notification_center.h"
#include "host/ui/gesture.h"
#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/SystemVersion.h"

void registerSearchResultLayouts();

namespace {

using fnd::Value;
using namespace search_result;

constexpr int kModuleSearch = 8;
constexpr int kSearchResultEntry = 3;  // the entry kind of an id from a reply
constexpr float kPlaceTopIOS7 = 73, kPlaceTop = 53;
constexpr const char* kResultResponse = "rspSearchMovieResult:";
constexpr const char* kPosterResponse = "rspSearchResultPoster:";

// A reply carries just ids, so an entry starts with its id and kind; the remaining fields wait for
// ApplyItemInfo.
std::shared_ptr<MovieData> Entry(int movieId) {
    auto movie = std::make_shared<MovieData>();
    movie->type = kSearchResultEntry;
    movie->movieId = movieId;
    return movie;
}

// The module's item slots 0 to last into the entry.
void ApplyItemInfo(MovieData& m, const Value& info, size_t last) {
    auto text = [&info](size_t i) { return fnd::optional_text(info.at(i)); };
    // A setter's position in this table is the slot it reads from the module's array, so the order
    // must follow that array. Inserting one in the middle would shift the fields behind it.
    const std::function<void(size_t)> slots[] = {
        [&](size_t i) { m.thumbnailPath = text(i); },   [&](size_t i) { m.name = text(i); },
        [&](size_t i) { m.breif = text(i); },           [&](size_t i) { m.score = info.at(i).float_value(); },
        [&](size_t i) { m.versionInfo = text(i); },     [&](size_t i) { m.seen = info.at(i).bool_value(); },
        [&](size_t i) { m.payType = info.at(i).int_value(); }, [&](size_t i) { m.detailUrl = text(i); },
        [&](size_t i) { m.soukan = info.at(i).int_value(); },  [&](size_t i) { m.action = info.at(i).int_value(); },
        [&](size_t i) { m.setActionUrl(text(i)); },     [&](size_t i) { m.date = text(i); },
        [&](size_t i) { m.director = text(i); },        [&](size_t i) { m.actors = text(i); },
        [&](size_t i) { m.longBreif = text(i); },       [&](size_t i) { m.autoplay = info.at(i).int_value(); },
        [&](size_t i) { m.versionTag = text(i); },      [&](size_t i) { m.movieType = info.at(i).int_value(); },
        [&](size_t i) { m.area = text(i); },            [&](size_t i) { m.genres = text(i); },
    };
    // last is inclusive: 16 stops at versionTag, 17 adds movieType, and 19 takes in area and
    // genres. A larger value is cut off at the table's end, and fields beyond last keep what they
    // had.
    for (size_t i = 0; i <= last && i < std::size(slots); ++i) slots[i](i);
}

bool IsClipOrDocumentary(int type) {
    return type == MOVIE_TYPE_NEWS || type == MOVIE_TYPE_MUSIC || type == MOVIE_TYPE_DOCUMENTARY;
}

// Gives null both when no view has the tag and when the view is of another class, so callers test
// the result and skip that element.
template <class T>
T* Tagged(ui::View& view, int tag) {
    return dynamic_cast<T*>(view.viewWithTag(tag));
}

}  // namespace

const fnd::Class& SearchTableController::class_info() {
    // The selector strings are matched at run time. They must stay equal to the names used for
    // registration in create and for the tap recogniser in loadSearchResultsTableView, as the
    // compiler can't check them.
    static const fnd::Class cls = fnd::Class::make<SearchTableController, MovieTableViewController>(
        "SearchTableController", [](auto& ops) {
            ops.def(kResultResponse, &SearchTableController::rspSearchMovieResult);
            ops.def(kPosterResponse, &SearchTableController::rspSearchResultPoster);
            ops.def("handleNoResultSingleTap:", [](SearchTableController& self) { self.handleNoResultSingleTap(); });
        });
    return cls;
}

// Registration happens here and not in the constructor because the observer needs a weak_ptr,
// which exists only once a shared_ptr owns the object.
std::shared_ptr<SearchTableController> SearchTableController::create() {
    auto controller = std::make_shared<SearchTableController>();
    controller->init(0);
    controller->registered_ = qn_protoRegHandlerOf(*controller, kResultResponse);
    qn_protoRegHandlerOf(*controller, kPosterResponse);
    std::weak_ptr<SearchTableController> weak = controller;
    fnd::NotificationCenter::default_center().add_observer(
        kMovieSeenNotification, nullptr,
        [weak](const fnd::Notification& note) {
            // The weak pointer keeps the notification centre from prolonging the controller's
            // life; a note arriving after its end does nothing.
            if (auto self = weak.lock()) self->onMovieSeenFromPlayer(note.user_info());
        },
        controller.get());
    return controller;
}

SearchTableController::SearchTableController() {
    // The function-local static registers the layouts once, at the first construction, so they are
    // there before viewWithNib asks for them by name.
    static const bool registered = (registerSearchResultLayouts(), true);
    (void)registered;
}

SearchTableController::~SearchTableController() {
    QNZV_LOG(PAGE_SEARCH, "this:%@ dealloc start.", Value(description()));
    if (ui::View* view = parentView()) qn_hideLoadingView(view);
    if (registered_) {
        qn_protoUnregHandlerOf(*this, kResultResponse);
        qn_protoUnregHandlerOf(*this, kPosterResponse);
    }
    // The grid sits in the parent's view tree and may outlast this controller, so it is cut loose
    // from its data source and delegate here.
    if (similarView_) {
        similarView_->setGridDataSource({});
        similarView_->setGridDelegate({});
    }
}

void SearchTableController::tellParent(const char* selector, const Value& argument) {
    // Messages to the parent are optional: without a living parent, or with one that lacks the
    // selector, the call is dropped silently.
    if (fnd::Ref owner = parent(); owner && owner->responds_to(selector)) owner->perform(selector, argument);
}

void SearchTableController::viewDidLoad() {
    qn_loadLogicModule(kModuleSearch);
    MovieTableViewController::viewDidLoad();
    view().setBackgroundColor(ui::Color::clear());
    tableView().setBackgroundView(nullptr);
    tableView().setSeparatorColor(std::nullopt);
    setExtentedContentSizeHeight(kExtraHeight);
    setNeedExtendedContentSize(true);
}

void SearchTableController::viewDidUnload() {
    QNZV_LOG(PAGE_SEARCH, "search table view did unload !");
    MovieTableViewController::viewDidUnload();
    for (const auto& movie : hotMovieDataList_) movie->thumbImageView.reset();
}

// Nothing to undo here: the two reply handlers are unregistered in the destructor.
void SearchTableController::unregisterDispatchTargetFromUI() {}

// Detaches the grid before letting go of it, then drops the page. Resetting placeView_ also
// matters to others: loadSearchResultsTableView builds a page only while it is null, and
// rspSearchResultPoster goes back to the table rows.
void SearchTableController::removePlaceView() {
    if (similarView_) {
        similarView_->setGridDataSource({});
        similarView_->setGridDelegate({});
        similarView_.reset();
    }
    if (placeView_) placeView_->removeFromSuperview();
    placeView_.reset();
    tapView_.reset();
}

// The answer comes back through rspSearchMovieResult, which compares its keyword with keyword_ as
// it stands then.
void SearchTableController::refresh() {
    removePlaceView();
    showLoadingView(true);
    qn_protoCallReq("reqSearchByKeyword:", Value(keyword_.utf8()));
}

void SearchTableController::showLoadingView(bool show) {
    ui::View* view = parentView();
    if (!view) return;
    if (show)
        qn_showLoadingViewWithTarget(view, std::static_pointer_cast<SearchTableController>(shared_from_this()),
                                     kLoadingTimeout);
    else
        qn_hideLoadingView(view);
}

// Only the indicator goes away. The request is not cancelled, so a slow answer to the current
// keyword still fills the page.
void SearchTableController::activityIndicatorLoadingTimeout(QNActivityIndicatorView&, double) { showLoadingView(false); }

void SearchTableController::rspSearchMovieResult(const Value& reply) {
    // Slot 0 is the keyword, 1 the result ids, 2 the hot ids and 3 the status, 0 for success. The
    // count is tested first, so a reply of four elements or fewer counts as a failure without its
    // status being read.
    const bool ok = reply.count() > 4 && reply.at(3).int_value() == 0;
    // A late answer to an earlier keyword is not what the page asks for now.
    if (ok && reply.at(0).text() != keyword_.utf8()) {
        QNZV_LOG(PAGE_SEARCH, "this:%@ drops the result of %@", Value(description()), reply.at(0));
        // Returning before showLoadingView(false) leaves the indicator up for the search still
        // under way.
        return;
    }
    showLoadingView(false);
    if (!ok) {
        ETRAlertView::showWithTitle(std::nullopt, fnd::UString(kFailureMessage), fnd::UString("确定"));
        // A failure leaves the earlier lists in place.
        return;
    }
    movieListData().clear();
    hotMovieDataList_.clear();
    allMovieDataList_.clear();
    for (const Value& id : reply.at(1).items()) allMovieDataList_.push_back(Entry(id.int_value()));
    // Both lists point to the same entries, so details filled in while a row is drawn are still
    // there when loadSelectedTypeMovie(0) brings the full list back.
    movieListData() = allMovieDataList_;
    for (const Value& id : reply.at(2).items()) hotMovieDataList_.push_back(Entry(id.int_value()));
    if (!movieListData().empty()) {
        tableView().setHidden(false);
        if (placeView_) placeView_->setHidden(true);
        tableView().reloadData();
        qn_scrollToTopAnimated(&tableView(), true);
        tellParent("showResetSearchBarButton");
        tellParent("setupSegmentControl:", Value(int(movieListData().size())));
    } else {
        // The page must be built before it can be shown. If it already exists the call does
        // nothing, which is why the grid is reloaded separately.
        loadSearchResultsTableView();
        if (similarView_) similarView_->reloadData();
        tableView().setHidden(true);
        if (placeView_) placeView_->setHidden(false);
        tellParent("setupSearchBarResignFirstResponder");
    }
}

// Builds the no-result page once per search and hangs it in the parent's view. Without a parent
// view or a loadable layout it gives up, and callers find placeView_ null.
void SearchTableController::loadSearchResultsTableView() {
    std::shared_ptr<ui::View> parent = parentView_.lock();
    if (placeView_ || !parent) return;
    placeView_ = std::dynamic_pointer_cast<ui::View>(viewWithNib(kNoResultLayout, nullptr));
    if (!placeView_) return;
    const float top = qn_systemVersionBelow(7.0) ? kPlaceTop : kPlaceTopIOS7;
    ui::Rect bounds = parent->frame();
    // The page fills the parent below the top offset: in a parent 568 points high it gets 568 - 73
    // = 495 points from system version 7.0 on, and 568 - 53 = 515 before.
    placeView_->setFrame(ui::Rect(bounds.origin.x, top, bounds.size.width, bounds.size.height - top));
    if (auto* grid = Tagged<QNGridView2>(*placeView_, kGridTag)) {
        // shared_from_this joins the ownership the view tree already has; a new shared_ptr made
        // from the raw pointer would delete the grid a second time.
        similarView_ = std::static_pointer_cast<QNGridView2>(grid->shared_from_this());
        similarView_->setSeparatorColor(std::nullopt);
        similarView_->setBackgroundColor(ui::Color::clear());
        similarView_->setExtentedContentSizeHeight(kExtraHeight);
        auto self = std::static_pointer_cast<SearchTableController>(shared_from_this());
        similarView_->setGridDataSource(self);
        similarView_->setGridDelegate(self);
        similarView_->setClipsToBounds(true);
    }
    parent->addSubview(placeView_);
    if (ui::View* tap = placeView_->viewWithTag(kTapViewTag)) {
        tapView_ = std::static_pointer_cast<ui::View>(tap->shared_from_this());
        auto recogniser = addTapGestureRecognizer(tap, shared_from_this(), "handleNoResultSingleTap:");
        recogniser->setNumberOfTapsRequired(1);
    }
}

void SearchTableController::handleNoResultSingleTap() { tellParent("setupSearchBarResignFirstResponder"); }

fnd::Value SearchTableController::requestMovieThumbnail(MovieData& movie) {
    // Marks the poster as asked for; rspSearchResultPoster takes the mark back after a failure if
    // the entry has no thumbnailURL.
    movie.reqThumbnail = true;
    return qn_protoCallReq("reqSearchResourceThumbnail:", Value::array({Value(std::string()), Value(movie.movieId)}));
}

// Looks the item up under keyword_ as it is now, together with the id. When the module has
// nothing, the entry stays untouched and the result is false.
bool SearchTableController::fillFromModule(MovieData& movie, size_t last) {
    Value info = qn_protoCallGet("getSearchResourceItemInfo:",
                                 Value::array({Value(keyword_.utf8()), Value(movie.movieId)}));
    if (info.count() == 0) return false;
    ApplyItemInfo(movie, info, last);
    return true;
}

void SearchTableController::setMovieDataListById(MovieData& movie) { fillFromModule(movie, 19); }

// Section 0 is the result list and any other section indexes the hot list; a row outside the hot
// list gives null.
std::shared_ptr<MovieData> SearchTableController::movieDataForIndexPath(ui::IndexPath path) {
    if (path.section == 0) return MovieTableViewController::movieDataForIndexPath(path);
    if (path.row < 0 || size_t(path.row) >= hotMovieDataList_.size()) return nullptr;
    return hotMovieDataList_[path.row];
}

// Results are searched before hot items, so an id present in both yields the result entry.
std::shared_ptr<MovieData> SearchTableController::movieDataForMovieId(int movieId) {
    if (auto movie = MovieTableViewController::movieDataForMovieId(movieId)) return movie;
    for (const auto& movie : hotMovieDataList_)
        if (movie->movieId == movieId) return movie;
    return nullptr;
}

bool SearchTableController::isMovieSeen(uint64_t movieId) {
    return qn_protoCallGet("movieHasBookmark:", Value::array({Value(static_cast<unsigned long long>(movieId)), Value(0)}))
        .bool_value();
}

// Type 0 restores the full list. Another type builds new entries from the module's arrays, with
// the id in slot 20 and the fields in slots 0 to 17; allMovieDataList_ is left alone so that type
// 0 can return to it.
void SearchTableController::loadSelectedTypeMovie(int type) {
    movieListData().clear();
    if (type == 0) {
        movieListData() = allMovieDataList_;
    } else {
        const Value found = qn_protoCallGet("getMovieByMovieType:", Value(type));
        for (const Value& element : found.items()) {
            if (element.is_nil()) continue;
            auto movie = Entry(element.at(20).int_value());
            ApplyItemInfo(*movie, element, 17);
            movieListData().push_back(movie);
        }
    }
    if (isViewLoaded()) tableView().reloadData();
}

void SearchTableController::rspSearchResultPoster(const Value& reply) {
    if (reply.count() < 4) return;
    const int movieId = reply.at(1).int_value();
    const int code = reply.at(3).int_value();
    // 304 is taken as success just like 0, and the local path in slot 2 is then used.
    if (code == 0 || code == 304) {
        if (placeView_) rspSimilarsPoster(movieId, reply.at(2).text());
        else updateThumbnailForMovieId(movieId, reply.at(2).text());
    } else if (std::shared_ptr<MovieData> movie = movieDataForMovieId(movieId);
               movie && fnd::is_empty_text(movie->thumbnailURL)) {
        movie->reqThumbnail = false;
    }
}

void SearchTableController::rspSimilarsPoster(int movieId, const std::string& localPath) {
    std::shared_ptr<ui::Image> image = ui::Image::imageWithContentsOfFile(localPath);
    // An unreadable file changes nothing and reloads no cell, so the cell does not ask for the
    // same poster again from here.
    if (!image || hotMovieDataList_.empty()) return;
    for (size_t i = 0; i < hotMovieDataList_.size(); ++i) {
        MovieData& movie = *hotMovieDataList_[i];
        if (movie.movieId != movieId) continue;
        movie.thumbnailPath = fnd::UString(localPath);
        movie.thumbnailImage = image;
        // Turns the list index into a grid position: with three columns, index 7 would be row 2,
        // column 1. The loop runs on after a match, so a repeated id gets its picture in each
        // place.
        if (similarView_) similarView_->reloadCellForRow(int(i) / kColumns, int(i) % kColumns);
    }
}

// The notification is only a hint: the module must confirm a bookmark before anything is marked.
// The mark goes to the first matching entry of the list in use, the hot list when there are no
// results, and then the matching view is reloaded.
void SearchTableController::onMovieSeenFromPlayer(const Value& movieId) {
    if (!isMovieSeen(movieId.uint64_value())) return;
    const int id = movieId.int_value();
    const auto& list = movieListData().empty() ? hotMovieDataList_ : movieListData();
    for (const auto& movie : list) {
        if (movie->movieId != id) continue;
        movie->seen = true;
        break;
    }
    if (!movieListData().empty()) {
        if (isViewLoaded()) tableView().reloadData();
    } else if (similarView_) {
        similarView_->reloadData();
    }
}

// Section 0 holds the results; section 1 is a single blank row that adds room below them.
int SearchTableController::numberOfSectionsInTableView(ui::TableView&) { return 2; }

int SearchTableController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    if (section != 0) return 1;
    // An empty list still reports one row, which the cell method fills with a plain placeholder
    // cell.
    return movieListData().empty() ? 1 : int(movieListData().size());
}

std::optional<float> SearchTableController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    return path.section == 0 ? kRowHeight : float(extentedContentSizeHeight());
}

std::shared_ptr<ui::TableViewCell> SearchTableController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                       ui::IndexPath path) {
    if (path.section != 0) {
        auto cell = std::make_shared<ui::TableViewCell>();
        cell->setFrame(ui::Rect(0, 0, 320, kExtraHeight));
        cell->setBackgroundColor(ui::Color::clear());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
        return cell;
    }
    if (movieListData().empty()) {
        std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier("empty_cell");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "empty_cell");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::gray);
        auto selected = std::make_shared<ui::View>(cell->frame());
        selected->setBackgroundColor(ui::Color::rgba255(216, 216, 216));
        cell->setSelectedBackgroundView(selected);
        return cell;
    }
    std::shared_ptr<MovieData> movie = movieDataForIndexPath(path);
    // Details are fetched when a row is first drawn, which spares a lookup for rows nobody scrolls
    // to. The flag is set before the fetch and whatever its outcome, so later redraws don't
    // overwrite the entry with the module's values.
    if (movie && !movie->loaded) {
        movie->loaded = true;
        setMovieDataListById(*movie);
    }
    return movieCell(table, movie);
}

void SearchTableController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    std::shared_ptr<MovieData> movie = movieDataForIndexPath(path);
    if (path.section == 1 && movie) ReportManager::sharedInstance()->reportPV(7, Value(), Value(movie->movieType));
    selectMovie(table, path, movie);
}

void SearchTableController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    MovieTableViewController::scrollViewDidScroll(scrollView);
    // Any scrolling of the table asks the parent to take the focus off the search bar.
    tellParent("setupSearchBarResignFirstResponder");
}

int SearchTableController::numberColumnsOfRowInGridView(ui::TableView&) { return kColumns; }
int SearchTableController::numberCellsInGridView(ui::TableView&) { return int(hotMovieDataList_.size()); }
ui::Size SearchTableController::cellSizeInGridView(ui::TableView&) { return ui::Size{kCellWidth, kCellHeight}; }
float SearchTableController::gapBetweenRowsInGridView(ui::TableView&) { return 10; }
float SearchTableController::gapBetweenColsInGridView(ui::TableView&) { return 0; }

std::shared_ptr<ui::View> SearchTableController::gridViewCellForRowColumnsReused(ui::TableView& grid, int row,
                                                                                 int column,
                                                                                 std::shared_ptr<ui::View> reused) {
    std::shared_ptr<ui::View> cell = reused;
    if (!cell) cell = std::dynamic_pointer_cast<ui::View>(viewWithNib(kSimilarCellLayout, nullptr));
    const int index = getSimilarViewIndex(row, column);
    // Positions past the end of the list, such as the rest of a partly filled last row, return the
    // cell without content, as does a call from a grid that is no longer the current one.
    if (&grid != similarView_.get() || !cell || index < 0 || size_t(index) >= hotMovieDataList_.size()) return cell;
    MovieData& movie = *hotMovieDataList_[index];
    fillFromModule(movie, 16);
    if (ui::View* unused = cell->viewWithTag(kCellChecked)) unused->setHidden(true);
    if (auto* name = Tagged<ui::Label>(*cell, kCellName)) {
        name->setText(fnd::UString(fnd::utf8_of(movie.name)));
        name->setTextColor(ui::Color::black());  // on the light no-result view
    }
    if (auto* score = Tagged<ui::Label>(*cell, kCellScore))
        score->setText(fnd::UString(fnd::format("%0.1f", {Value(double(movie.score))})));
    if (auto* version = Tagged<ui::Label>(*cell, kCellVersion)) {
        version->setHidden(false);
        // A duration, if there is one, takes the place of the version tag.
        version->setText(fnd::UString(fnd::utf8_of(fnd::is_empty_text(movie.duration) ? movie.versionTag
                                                                                      : movie.duration)));
    }
    ui::View* mark = cell->viewWithTag(kCellMark);
    // A reused cell still carries the state of its former item, so the mark is hidden first and
    // shown again only when this item qualifies.
    if (mark) mark->setHidden(true);
    std::shared_ptr<ui::Image> image = movie.thumbnailImage;
    if (!image && !fnd::is_empty_text(movie.thumbnailPath)) {
        image = ui::Image::imageWithContentsOfFile(fnd::utf8_of(movie.thumbnailPath));
        // The decoded picture is kept in the entry, so scrolling back does not read the file
        // again.
        movie.thumbnailImage = image;
    }
    if (auto* poster = Tagged<ui::ImageView>(*cell, kCellPoster))
        poster->setImage(image ? image : qn_imageNamed("default_poster_240_320.png"));
    if (image && mark && !IsClipOrDocumentary(movie.movieType)) mark->setHidden(false);
    // Without a picture the default poster stays and a request goes out. rspSimilarsPoster stores
    // the image before it reloads the cell, so the redraw finds it and the cycle ends.
    if (!movie.thumbnailImage) requestMovieThumbnail(movie);
    return cell;
}

void SearchTableController::gridViewDidSelectCellAtRowColumn(ui::TableView&, int row, int column) {
    const int index = getSimilarViewIndex(row, column);
    if (index < 0 || size_t(index) >= hotMovieDataList_.size()) return;
    std::shared_ptr<MovieData> movie = hotMovieDataList_[index];
    // Details are read afresh up to slot 17, movieType, before the item is opened.
    fillFromModule(*movie, 17);
    handleMovieDataSelected(movie);
}
