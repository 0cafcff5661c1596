/*
 * Shows a list of movies as table rows, fills their cells by movie type and opens what a tapped
 * row stands for. The rows come from movieListData_, whose items are shared and changed in place:
 * a thumbnail path or a seen mark is written to the item first, then its row is reloaded and
 * movieCell reads it again. A tap goes through selectMovie, which reports the click, to
 * handleMovieDataSelected, which chooses by the item's action between a web page, a site, the
 * player and the detail page. Tables are made with create(), which runs init() once the object is
 * owned.
 */
#include "iVistelUI/Search/MovieTableViewController.h"

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/format.h"
#include "host/foundation/notification_center.h"
#include "host/ui/application.h"
#include "host/ui/device.h"
#include "host/ui/image.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/UserCenter/WebPageViewController.h"

void registerMovieTableCellLayout();

namespace {

using fnd::Value;
using namespace movie_cell;

constexpr const char* kDetailPageClass = "MovieDetailViewController";
constexpr const char* kPosterPlaceholder = "default_poster_240_320.png";
constexpr const char* kWidePosterPlaceholder = "default_poster_192_144.png";  // news and music videos
// The wide picture keeps the 4:3 shape of its placeholder (92 x 69) and sits 30 points lower than
// the upright poster.
constexpr float kWidePosterWidth = 92, kWidePosterHeight = 69, kWidePosterDrop = 30;

// These two types get the wide poster and no information lines, score or poster band.
bool IsVideoClip(int type) { return type == MOVIE_TYPE_NEWS || type == MOVIE_TYPE_MUSIC; }

std::string Text(const fnd::OptionalText& text) { return fnd::utf8_of(text); }

// The information lines of an item, in order, as its type shows them.
std::vector<std::string> InfoLines(const MovieData& movie) {
    // A film can give five lines: director, actors, genre, area and year. A TV show has its
    // director field labelled as host and no actors, anime and lessons also drop the actors, a
    // documentary keeps the last three, and a clip has none.
    const int type = movie.movieType;
    const bool clip = IsVideoClip(type);
    std::vector<std::string> lines;
    // Empty values add no line, so later ones move up without a gap: a film without a director
    // starts with its actors.
    auto add = [&lines](bool when, const char* pattern, const fnd::OptionalText& value) {
        if (when && !fnd::is_empty_text(value)) lines.push_back(fnd::format(pattern, {fnd::text_value(value)}));
    };
    add(!clip && type != MOVIE_TYPE_DOCUMENTARY, type == MOVIE_TYPE_TV ? "主持：%@" : "导演：%@", movie.director);
    add(!clip && type != MOVIE_TYPE_DOCUMENTARY && type != MOVIE_TYPE_TV && type != MOVIE_TYPE_ANIME &&
            type != MOVIE_TYPE_LESSON,
        "主演：%@", movie.actors);
    add(!clip, "类型: %@", movie.genres);
    add(!clip, "地区: %@", movie.area);
    add(!clip, "年份: %@", movie.date);
    return lines;
}

// Gives null when the tag is missing or belongs to another kind of view, so callers test the
// result and a layout may leave a view out.
template <class T>
T* Tagged(ui::View& cell, int tag) {
    return dynamic_cast<T*>(cell.viewWithTag(tag));
}

// Null when the running application's delegate is of another class; the callers check for it.
AppDelegate* App() { return dynamic_cast<AppDelegate*>(ui::applicationDelegate().get()); }

}  // namespace

const fnd::Class& MovieTableViewController::class_info() {
    static const fnd::Class cls = fnd::Class::make<MovieTableViewController, RefreshTableViewController>(
        "MovieTableViewController", [](auto& ops) {
            // The same name is registered with the logic layer in init(), and the clean-up
            // notification below also calls its method by name.
            ops.def(kAddHistoryResponse, &MovieTableViewController::rspAddHistoryRecord);
            ops.def("rspMovieHistoryRecordsClean", &MovieTableViewController::rspMovieHistoryRecordsClean);
            ops.def("setParent:", [](MovieTableViewController& self, const Value& v) { self.setParent(v.object()); });
        });
    return cls;
}

// Construction and init() are separate steps because init() uses shared_from_this(), which works
// only once the shared_ptr exists.
std::shared_ptr<MovieTableViewController> MovieTableViewController::create(int movieType) {
    auto table = std::make_shared<MovieTableViewController>();
    table->init(movieType);
    return table;
}

MovieTableViewController::MovieTableViewController() {
    // The static initialiser runs once per process, with the first table made, so the cell layout
    // is known before movieCell asks for it.
    static const bool registered = (registerMovieTableCellLayout(), true);
    (void)registered;
}

void MovieTableViewController::init(int movieType) {
    movieType_ = movieType;
    // The result is remembered so that the destructor unregisters only a handler that was
    // accepted.
    registered_ = qn_protoRegHandlerOf(*this, kAddHistoryResponse);
    fnd::NotificationCenter::default_center().add_observer(shared_from_this(), "rspMovieHistoryRecordsClean",
                                                           kCleanHistoryNotification);
}

MovieTableViewController::~MovieTableViewController() {
    fnd::NotificationCenter::default_center().remove_observer(this);
    if (registered_) qn_protoUnregHandlerOf(*this, kAddHistoryResponse);
    QNZV_LOG(PAGE_SEARCH, "%@ has been going to die !", Value(std::string(object_class().name())));
}

// Looks at the row alone and gives null outside the list; movieCell and selectMovie both accept
// that null.
std::shared_ptr<MovieData> MovieTableViewController::movieDataForIndexPath(ui::IndexPath path) {
    if (path.row < 0 || size_t(path.row) >= movieListData_.size()) return nullptr;
    return movieListData_[path.row];
}

// Finds the first item with this id, so if an id occurs twice only the earlier row is updated by
// the callers. The list must hold no null items, as they are read unchecked.
std::shared_ptr<MovieData> MovieTableViewController::movieDataForMovieId(int movieId) {
    for (const auto& movie : movieListData_)
        if (movie->movieId == movieId) return movie;
    return nullptr;
}

// Compares addresses, not ids: a copy of an item, such as one from moviedatacopy, is not found.
// Rows are in section 0.
std::optional<ui::IndexPath> MovieTableViewController::indexPathForMovieData(const MovieData* movie) const {
    for (size_t i = 0; i < movieListData_.size(); ++i)
        if (movieListData_[i].get() == movie) return ui::IndexPath{0, int(i)};
    return std::nullopt;
}

// Redraws the one row in place. Without a loaded view there is nothing to redraw, and the changed
// item is read when its cell is next filled.
void MovieTableViewController::reloadRowForMovieData(const MovieData* movie) {
    std::optional<ui::IndexPath> path = indexPathForMovieData(movie);
    if (path && isViewLoaded()) tableView().reloadRowsAtIndexPaths({*path}, ui::TableViewRowAnimation::none);
}

// Takes the path of a downloaded picture. An id that is no longer in the list is dropped, which
// covers a list replaced while the download ran.
void MovieTableViewController::updateThumbnailForMovieId(int movieId, const std::string& localPath) {
    std::shared_ptr<MovieData> movie = movieDataForMovieId(movieId);
    if (!movie) return;
    movie->thumbnailPath = fnd::UString(localPath);
    reloadRowForMovieData(movie.get());
}

// Works on a copy so that clearing the episode leaves the item in the list as it was.
std::shared_ptr<MovieData> MovieTableViewController::moviedatacopy(const MovieData* movie) {
    std::shared_ptr<MovieData> copy = MovieData::movieDataCopy(movie);
    if (copy) copy->tv_subid = 0;  // a search result opens at no particular episode
    return copy;
}

// Sends no request and answers an empty value. movieCell calls it for each item whose reqThumbnail
// is not set and ignores the answer.
fnd::Value MovieTableViewController::requestMovieThumbnail(MovieData&) { return Value(); }

void MovieTableViewController::rspAddHistoryRecord(const fnd::Value& payload) {
    // The first element of the payload is the id of the movie just added to the history.
    const int movieId = payload.at(0).int_value();
    QNZV_LOG(PAGE_SEARCH, "%@ rspMovieHistoryRecordAdd: %d", Value(std::string(object_class().name())), Value(movieId));
    if (std::shared_ptr<MovieData> movie = movieDataForMovieId(movieId)) {
        movie->seen = true;
        reloadRowForMovieData(movie.get());
    }
}

void MovieTableViewController::rspMovieHistoryRecordsClean() {
    // All marks are cleared before the single reload, so the redrawn rows agree with each other.
    for (const auto& movie : movieListData_) movie->seen = false;
    if (isViewLoaded()) reloadTableView();
}

void MovieTableViewController::viewDidLoad() {
    RefreshTableViewController::viewDidLoad();
    // An empty footer is the usual UIKit means of keeping separator lines from being drawn below
    // the last row.
    tableView().setTableFooterView(std::make_shared<ui::View>());
}

void MovieTableViewController::viewDidUnload() {
    RefreshTableViewController::viewDidUnload();
    unregisterDispatchTargetFromUI();
    // The items outlive the view, so their links to its poster views are dropped here; movieCell
    // sets them again when cells are next filled.
    for (const auto& movie : movieListData_) movie->thumbImageView.reset();
}

int MovieTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return int(movieListData_.size());
}

std::optional<float> MovieTableViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return kHeight;
}

std::shared_ptr<ui::TableViewCell> MovieTableViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                          ui::IndexPath path) {
    return movieCell(table, movieDataForIndexPath(path));
}

// Fills a new or reused cell. A reused one still carries the last movie's look, so whatever
// depends on the type is set in both directions, for instance the poster frame and the title's
// height.
std::shared_ptr<ui::TableViewCell> MovieTableViewController::movieCell(ui::TableView& table,
                                                                     const std::shared_ptr<MovieData>& movie) {
    std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier(kReuseIdentifier);
    // Tries a reusable cell, then the layout, then a plain empty cell, so the table gets a cell
    // even when the layout cannot be loaded.
    if (!cell) cell = std::dynamic_pointer_cast<ui::TableViewCell>(viewWithNib(kLayoutName, nullptr));
    if (!cell) return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, kReuseIdentifier);
    cell->setSelected(false);
    cell->contentView().setBackgroundColor(ui::Color::clear());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::gray);
    auto selected = std::make_shared<ui::View>(cell->frame());
    selected->setBackgroundColor(ui::Color::rgba255(216, 216, 216));
    cell->setSelectedBackgroundView(selected);
    // Without an item the cell is returned before its contents are touched.
    if (!movie) return cell;

    auto* poster = Tagged<ui::ImageView>(*cell, kPoster);
    // Ties the item to the image view now showing it; an item whose cell has no poster view gets
    // null.
    movie->thumbImageView = poster ? std::static_pointer_cast<ui::ImageView>(poster->shared_from_this()) : nullptr;
    if (!movie->reqThumbnail) requestMovieThumbnail(*movie);

    const int type = movie->movieType;
    const bool clip = IsVideoClip(type);
    if (auto* title = Tagged<ui::Label>(*cell, kTitle)) {
        title->setText(fnd::UString(Text(movie->name)));
        ui::Rect frame = title->frame();
        // News titles take two lines at 15 points in a height of 40, the others one line at 17
        // points in a height of 20. Both cases are written out because of reuse.
        title->setNumberOfLines(type == MOVIE_TYPE_NEWS ? 2 : 1);
        title->setFrame(ui::Rect(frame.origin.x, frame.origin.y, frame.size.width, type == MOVIE_TYPE_NEWS ? 40 : 20));
        title->setFont(ui::Font::system(type == MOVIE_TYPE_NEWS ? 15 : 17));
    }
    std::vector<std::string> lines = InfoLines(*movie);
    // The label tags run without gaps from kFirstInfo, so the tag's offset is the line's index.
    // With three lines, offsets 0 to 2 are shown and filled and the labels after them hidden.
    for (int tag = kFirstInfo; tag <= kLastInfo; ++tag) {
        auto* label = Tagged<ui::Label>(*cell, tag);
        if (!label) continue;
        size_t at = size_t(tag - kFirstInfo);
        label->setHidden(at >= lines.size());
        if (at < lines.size()) label->setText(fnd::UString(lines[at]));
    }
    if (auto* score = Tagged<ui::Label>(*cell, kScore)) {
        // A score of zero or less counts as not rated and is hidden; a score of 8 appears as
        // "8.0".
        score->setHidden(clip || movie->score <= 0);
        if (!score->isHidden()) score->setText(fnd::UString(fnd::format("%.1f", {Value(double(movie->score))})));
    }
    if (auto* brief = Tagged<ui::Label>(*cell, kBrief)) brief->setText(fnd::UString(Text(movie->breif)));

    auto* version = Tagged<ui::Label>(*cell, kVersion);
    ui::View* trailer = cell->viewWithTag(kTrailerMark);
    std::string versionText;
    // The trailer tag appears as a mark, not as text. A duration then replaces whatever text there
    // was: a trailer without a duration has the mark and empty text, and one with a duration has
    // both the mark and the duration.
    const bool isTrailer = Text(movie->versionTag) == "预告片";
    if (!isTrailer) versionText = Text(movie->versionTag);
    if (trailer) trailer->setHidden(!isTrailer);
    if (!fnd::is_empty_text(movie->duration)) versionText = Text(movie->duration);
    if (version) version->setText(fnd::UString(versionText));

    if (ui::View* unused = cell->viewWithTag(kUnused)) unused->setHidden(true);
    std::shared_ptr<ui::Image> placeholder = qn_imageNamed(clip ? kWidePosterPlaceholder : kPosterPlaceholder);
    if (poster)
        poster->setFrame(clip ? ui::Rect(kPosterX, kPosterY + kWidePosterDrop, kWidePosterWidth, kWidePosterHeight)
                              : ui::Rect(kPosterX, kPosterY, kPosterWidth, kPosterHeight));
    ui::View* band = cell->viewWithTag(kPosterBand);
    // Hidden first and shown again at the end only when its conditions hold, so a reused cell does
    // not keep the last movie's band.
    if (band) band->setHidden(true);
    std::shared_ptr<ui::Image> image;
    // The file is read each time the cell is filled. A missing path or an unreadable file leaves
    // image null, and the placeholder is shown.
    if (!fnd::is_empty_text(movie->thumbnailPath)) image = ui::Image::imageWithContentsOfFile(Text(movie->thumbnailPath));
    if (poster) poster->setImage(image ? image : placeholder);
    // The band backs the version text over a real picture: it needs a loaded image, some text, and
    // a type that is neither a clip nor a documentary.
    if (image && band && !clip && type != MOVIE_TYPE_DOCUMENTARY && !versionText.empty()) band->setHidden(false);
    return cell;
}

void MovieTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    selectMovie(table, path, movieDataForIndexPath(path));
}

void MovieTableViewController::selectMovie(ui::TableView& table, ui::IndexPath path,
                                           const std::shared_ptr<MovieData>& movie) {
    // The highlight is removed even when no item belongs to the row; a row scrolled out of sight
    // has no cell to change.
    if (ui::TableViewCell* cell = table.cellForRowAtIndexPath(path)) cell->setSelected(false);
    if (!movie) return;
    // The parent page, if it answers the question, names the module this table's type belongs to;
    // otherwise 0 is reported.
    unsigned pageType = 0;
    if (fnd::Ref owner = parent(); owner && owner->responds_to("moduleTypeForViewController:"))
        pageType = owner->perform("moduleTypeForViewController:", Value(movieType_)).value.uint_value();
    Value::Array ids;
    // The report's path is the table's title followed by the movie's name. Without a title it
    // stays empty, and the name is left out as well.
    if (title()) {
        ids.push_back(Value(title()->utf8()));
        if (movie->name) ids.push_back(Value(movie->name->utf8()));
    }
    const std::string id = std::to_string(movie->movieId);
    ReportManager::sharedInstance()->reportClick(int(pageType), Value::array(std::move(ids)), Value(id), Value(id));
    // Comes after the report, so the click is recorded before another page or the player takes
    // over.
    handleMovieDataSelected(movie);
}

void MovieTableViewController::handleMovieDataSelected(const std::shared_ptr<MovieData>& movie) {
    if (!movie) return;
    QNZV_LOG(PAGE_SEARCH, "%s selected movie: %d  %@", Value("handleMovieDataSelected:"), Value(movie->action),
             fnd::text_value(movie->detailUrl));
    auto self = std::static_pointer_cast<ui::ViewController>(shared_from_this());
    AppDelegate* app = App();
    switch (movie->action) {
        case 2:
        case 3:
            // An item without an address does nothing here.
            if (movie->detailUrl) QNCommonKits::stepInWebSite(movie->detailUrl->utf8());
            return;
        case 4: {
            // Written into the list's own item, so the built address replaces the earlier one and
            // is still there after playback starts.
            movie->detailUrl = fnd::UString(qn_constructEpisodeUrl(movie->movieId, movie->movieType));
            // The player reads these by position: 1 is the id, 3 the address, 4 the name, 5 the
            // description, 6 the thumbnail path and 8 the type. Their order must not change.
            Value params = Value::array({Value(0), Value(movie->movieId), Value(0), fnd::text_value(movie->detailUrl),
                                         fnd::text_value(movie->name), fnd::text_value(movie->breif),
                                         fnd::text_value(movie->thumbnailPath), Value(0), Value(movie->movieType)});
            if (app && app->objPlayerLayer) app->objPlayerLayer->playVideo(params, shared_from_this());
            return;
        }
        case 1: {
            // Without an application object or theme library the page gets an empty layout name.
            std::string layout = app && app->objThemeLib ? app->objThemeLib->xibWebPageView() : "";
            auto page = std::make_shared<WebPageViewController>(layout);
            page->setTitle(movie->name);
            std::string address = Text(movie->detailUrl);
            page->setUrl(address);
            page->setRootURL(address);
            // Null when the parent is not a view controller; the page is then presented without an
            // owner.
            auto owner = std::dynamic_pointer_cast<ui::ViewController>(parent());
            QNCommonKits::presentModalViewController1(page, "", false, owner, true);
            return;
        }
        // Every other action, 0 included, opens the detail page.
        default: {
            std::shared_ptr<ui::ViewController> detail = makePageOfClass(kDetailPageClass);
            // The page is made by class name, so each message is sent only if the object answers
            // it. The movie goes over as a copy with its episode cleared, and this table becomes
            // the page's parent.
            if (detail->responds_to("initWithMovieData:"))
                detail->perform("initWithMovieData:", Value(moviedatacopy(movie.get())));
            if (detail->responds_to("setParent:")) detail->perform("setParent:", Value(shared_from_this()));
            std::shared_ptr<ui::ViewController> tabs;
            // The tab container presents the page when it exists; otherwise a null owner is
            // passed.
            if (app && app->objUILayer && app->objUILayer->ctrlApp())
                tabs = std::static_pointer_cast<ui::ViewController>(app->objUILayer->ctrlApp()->shared_from_this());
            QNCommonKits::presentModalViewController1(detail, "", false, tabs, true);
            return;
        }
    }
}
