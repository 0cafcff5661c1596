/*
 * Runs one block of the home page: a title line and a sideways list of posters. setMovies supplies
 * the movies and the block's own entry, and the list then pulls its cells through the delegate
 * methods. updateCell shows the best picture at hand and may ask for the poster; the answer comes
 * back to rspRcmmdPoster, which finds the movie again by channel, index and id. Both look at
 * pageAtRest, so new requests and fade-ins wait while the page's table moves. Taps leave through
 * the owning table controller or the channel tab.
 */
#include "iVistelUI/Rcmmd/RecommendMovieCellViewController.h"

#include <cmath>

#include "QN/QNFramework.h"
#include "QN/QNReporter.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/format.h"
#include "host/foundation/run_loop.h"
#include "host/ui/gesture.h"
#include "host/ui/image.h"
#include "host/ui/table_view.h"
#include "host/ui/text.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Rcmmd/RecommendTableController.h"

void registerRcmmdLayouts();

namespace {

using fnd::Value;

constexpr const char* kSuperHD = "1080P";

std::string Text(const fnd::OptionalText& text) { return fnd::utf8_of(text); }

// Any value but 0 counts as landscape, which selects the cell layout, the default picture and the
// treatment of the name.
bool Landscape(const MovieData& movie) { return movie.pic_mode != 0; }

std::shared_ptr<ui::Image> DefaultPoster(bool landscape) {
    return qn_imageNamed(landscape ? "default_poster_192_144.png" : "default_poster_192_256.png");
}

// The channel tab's page and its tab button; nulls before the tab container stands.
iPhoneAppViewController* TabContainer() {
    AppDelegate* app = AppDelegate::shared();
    return app && app->objUILayer ? app->objUILayer->ctrlApp().get() : nullptr;
}

}  // namespace

const fnd::Class& MovieGridCell::class_info() {
    static const fnd::Class cls = fnd::Class::make<MovieGridCell, ui::View>("MovieGridCell");
    return cls;
}

const fnd::Class& RecommendMovieCellViewController::class_info() {
    using Self = RecommendMovieCellViewController;
    static const fnd::Class cls =
        fnd::Class::make<Self, ui::ViewController>("RecommendMovieCellViewController", [](auto& ops) {
            ops.def("init", [](Self&) {});
            ops.def("buttonSwitchChannel:", [](Self& self) { self.buttonSwitchChannel(); });
            ops.def("setHorizTableView:", [](Self& self, const Value& v) {
                self.horizTableView_ = v.object_as<QNHorizTableView>();
            });
            ops.def("setName:", [](Self& self, const Value& v) { self.name_ = v.object_as<ui::Label>(); });
            ops.def("setMoreButton:", [](Self& self, const Value& v) { self.moreButton_ = v.object_as<ui::Button>(); });
        });
    return cls;
}

// Whatever layout name it would be given, the row's is the one.
RecommendMovieCellViewController::RecommendMovieCellViewController() : Subclass(std::string(rcmmd::kRowLayout)) {
    registerRcmmdLayouts();
}

// Drops requests that requestPoster queued under this object and that have not run yet. Their
// closures hold only values, so this is about not asking for posters of a row that is gone.
RecommendMovieCellViewController::~RecommendMovieCellViewController() {
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
}

void RecommendMovieCellViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The list and the recognizer get a shared pointer, so the controller has to be owned by one
    // before its view loads.
    auto self = std::static_pointer_cast<RecommendMovieCellViewController>(shared_from_this());
    if (horizTableView_) {
        horizTableView_->setTableDelegate(self);
        horizTableView_->setDataSource(self);
        horizTableView_->setBackgroundColor(ui::Color::clear());
        horizTableView_->setShowsHorizontalScrollIndicator(false);
        horizTableView_->setExclusiveTouch(true);
    }
    if (name_) {
        // Labels ignore touches by default; without this the recognizer on the name would not
        // fire.
        name_->setUserInteractionEnabled(true);
        name_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(self, "buttonSwitchChannel:"));
    }
    // Covers the movies set before the view was loaded: setMovies found no outlets then, yet
    // raised hasUpdatedHorizView_.
    reloadList();
    if (auto* cell = dynamic_cast<ui::TableViewCell*>(&view())) cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
    if (moreButton_) moreButton_->setHidden(tabInfo_ && tabInfo_->action == rcmmd::kActionNoMore);
}

void RecommendMovieCellViewController::reloadList() {
    if (horizTableView_) horizTableView_->reloadData();
    if (name_ && tabInfo_) name_->setText(tabInfo_->name);
}

// The first call fills the list and the title. While hasUpdatedHorizView_ is set, later calls only
// exchange the data, and cells on screen keep their content until they are asked for again, for
// instance by updateVisibleViews. The last argument is ignored.
void RecommendMovieCellViewController::setMovies(std::vector<std::shared_ptr<MovieData>> movies,
                                                 std::shared_ptr<MovieData> tab, bool) {
    movies_ = std::move(movies);
    tabInfo_ = std::move(tab);
    if (hasUpdatedHorizView_) return;
    hasUpdatedHorizView_ = true;
    reloadList();
    if (moreButton_ && tabInfo_) moreButton_->setHidden(tabInfo_->action == rcmmd::kActionNoMore);
}

// Looks at the page's vertical table, not at this row's own list. Without an owner or a loaded
// table nothing can be moving, so the answer is true and work is not held back.
bool RecommendMovieCellViewController::pageAtRest() const {
    std::shared_ptr<RecommendTableController> owner = myViewController();
    if (!owner || !owner->isViewLoaded()) return true;
    ui::TableView& table = owner->tableView();
    return !table.isTracking() && !table.isDragging() && !table.isDecelerating();
}

// -- cells

int RecommendMovieCellViewController::numberOfCellsInTableView(QNHorizTableView&) { return int(movies_.size()); }

float RecommendMovieCellViewController::cellWidthInTableView(QNHorizTableView&) { return rcmmd::kGridCellWidth; }

std::shared_ptr<ui::View> RecommendMovieCellViewController::tableViewCellForIndex(QNHorizTableView&, int index,
                                                                                  const std::shared_ptr<ui::View>& reused) {
    // The list may still count from an earlier, longer set: after 12 movies give way to 9, index
    // 10 lands here. It gets the reused view or an empty one, not null.
    if (index < 0 || size_t(index) >= movies_.size()) return reused ? reused : std::make_shared<ui::View>(ui::Rect());
    std::shared_ptr<MovieGridCell> cell = gridViewCellForMovie(*movies_[index], reused);
    updateCell(*cell, index);
    return cell;
}

std::shared_ptr<MovieGridCell> RecommendMovieCellViewController::gridViewCellForMovie(
    const MovieData& movie, const std::shared_ptr<ui::View>& reused) {
    // A reused cell goes back as it is; the orientation matters only for a cell built below.
    // updateCell renews the contents in both cases.
    if (auto cell = std::dynamic_pointer_cast<MovieGridCell>(reused)) return cell;
    const bool landscape = Landscape(movie);
    auto cell = std::dynamic_pointer_cast<MovieGridCell>(
        viewWithNib(landscape ? rcmmd::kLandscapeCellLayout : rcmmd::kPortraitCellLayout, nullptr));
    // This fallback has none of its parts, which is why updateCell tests each part before use.
    if (!cell) cell = std::make_shared<MovieGridCell>(ui::Rect(0, 0, rcmmd::kGridCellWidth, 150));
    if (cell->posterImageView) {
        cell->posterImageView->layer().setCornerRadius(landscape ? 3.0f : 2.0f);
        cell->posterImageView->setClipsToBounds(true);
    }
    return cell;
}

// The picture is the one in memory, else the file at thumbnailPath, else the default poster. A
// picture read from the file is kept in the movie, so the next call does not read it again.
void RecommendMovieCellViewController::updateCell(MovieGridCell& cell, int index) {
    if (index < 0 || size_t(index) >= movies_.size()) return;
    MovieData& m = *movies_[index];
    const bool landscape = Landscape(m);
    if (cell.seenImageView) cell.seenImageView->setHidden(true);

    // Taken before the file is read. A poster that came from disk just now therefore still counts
    // as not had, and is requested once more below, while one already in memory is not.
    const bool hadImage = m.thumbnailImage != nullptr;
    std::shared_ptr<ui::Image> image = m.thumbnailImage;
    bool isDefault = false;
    if (!image) {
        if (!fnd::is_empty_text(m.thumbnailPath)) {
            std::shared_ptr<ui::Image> read = ui::Image::imageWithContentsOfFile(Text(m.thumbnailPath));
            // An unreadable or zero-sized file is not kept, so the default poster shows and the
            // next update tries the file again.
            if (read && read->size().width > 0 && read->size().height > 0) image = m.thumbnailImage = read;
        }
        if (!image) {
            image = DefaultPoster(landscape);
            isDefault = true;
        }
    }
    // reqThumbnail holds it to one open request per movie. A cell filled while the page moves
    // sends none; it gets another chance when the cell is next updated at rest.
    if (!hadImage && !m.reqThumbnail && !fnd::is_empty_text(m.thumbnailURL) && pageAtRest()) requestPoster(m, index);

    if (cell.posterImageView) cell.posterImageView->setImage(image);
    // The dark band belongs to a real poster only; rspRcmmdPoster brings it back when one arrives.
    if (cell.infoBackgroundView) cell.infoBackgroundView->setHidden(isDefault);
    if (cell.seenImageView) cell.seenImageView->setHidden(!m.seen);
    if (cell.infoLabel) cell.infoLabel->setText(fnd::is_empty_text(m.duration) ? m.versionTag : m.duration);
    if (cell.movieName) {
        cell.movieName->setText(m.name);
        if (landscape) {
            ui::Rect frame = cell.movieName->frame();
            const ui::Size fits = ui::sizeWithFont(fnd::UString(Text(m.name)), cell.movieName->font(),
                                                   ui::Size{frame.size.width + 1, 0}, ui::LineBreak::word_wrap);
            // The name's height goes in whole lines: a measured 15 gives 16, a measured 30 gives
            // 32. It is set on each update, since a reused cell may still have the height of the
            // previous name.
            frame.size.height = fits.height <= 16 ? 16.0f : 32.0f;
            cell.movieName->setFrame(frame);
        }
    }
    // One decimal even for whole scores: 8 shows as 8.0.
    if (cell.scoreLabel) cell.scoreLabel->setText(fnd::UString(fnd::format("%.1f", {Value(double(m.score))})));
    if (cell.cornerInfoView) cell.cornerInfoView->setHidden(Text(m.cornerInfo) != kSuperHD);
}

// Sent a turn of the main loop later, not from inside the table's update.
void RecommendMovieCellViewController::requestPoster(MovieData& movie, int index) {
    // Raised before the call is queued, so another update of the cell in the meantime does not
    // queue a second request.
    movie.reqThumbnail = true;
    // Order of the request: channel, movie id, address, index, movie type. The reply has its own
    // order: channel, result, movie id, path, index. Everything is copied into the value here, so
    // the delayed call does not depend on the movie still being there.
    const Value param = Value::array({Value(static_cast<long long>(channelIndex_)), rcmmd::movieIdValue(movie.movieId),
                                      Value(Text(movie.thumbnailURL)), Value(index), Value(movie.movieType)});
    if (fnd::RunLoop* loop = fnd::RunLoop::main())
        loop->call_after(0, [param] { qn_protoCallReq("reqRcmmdPoster:", param); }, this);
}

// Reports an ad, with its three addresses, for each update the list announces; other movies send
// nothing.
void RecommendMovieCellViewController::tableViewUpdateForIndex(QNHorizTableView&, int index, ui::View*) {
    if (index < 0 || size_t(index) >= movies_.size()) return;
    const MovieData& m = *movies_[index];
    if (!m.isAds) return;
    qn_reportQNActionAds(*this, "1",
                         Value::array({Value(Text(m.adsReportUrl)), Value(Text(m.adsOtherReportUrl)),
                                       Value(Text(m.adsOtherClickReportUrl))}));
}

void RecommendMovieCellViewController::tableViewDidSelectCellAtIndex(QNHorizTableView&, int index) {
    if (index < 0 || size_t(index) >= movies_.size()) return;
    if (std::shared_ptr<RecommendTableController> owner = myViewController()) owner->handleMovieDataSelected(movies_[index]);
}

void RecommendMovieCellViewController::updateVisibleViews() {
    if (!horizTableView_) return;
    // The indexes are collected before the loop, so reloading a cell does not disturb the walk.
    const Value::Array indexes = horizTableView_->indexsForVisibleCells();
    for (const Value& index : indexes) horizTableView_->reloadCellAtIndex(index.int_value());
}

void RecommendMovieCellViewController::rspRcmmdPoster(const Value& reply) {
    const int index = reply.at(4).int_value();
    // The movies may have been exchanged since the request, so the index alone proves nothing: if
    // another title now stands at index 3, the id test below drops the reply.
    if (reply.at(0).int_value() != int(channelIndex_) || index < 0 || size_t(index) >= movies_.size()) return;
    MovieData& m = *movies_[index];
    if (m.movieId != rcmmd::movieIdOf(reply.at(2))) return;
    const int result = reply.at(1).int_value();
    if (result != 0 && result != 304) {
        // Lets a later update ask again after a failure. The results 0 and 304 both go on to use
        // the path.
        m.reqThumbnail = false;
        return;
    }
    // Stored before the test for rest: if the page is moving, the picture is not loaded now, and
    // updateCell later finds the file by this path.
    m.thumbnailPath = fnd::optional_text(reply.at(3));
    if (!pageAtRest()) return;
    const bool hadImage = m.thumbnailImage != nullptr;
    m.thumbnailImage = ui::Image::imageWithContentsOfFile(Text(m.thumbnailPath));
    // A movie that already had a picture gets the new one in memory only, without a fade; the cell
    // shows it at its next update.
    if (hadImage || !m.thumbnailImage || !horizTableView_) return;
    // Null when the cell is off screen; the picture then waits in the movie until the cell is
    // filled.
    auto cell = std::dynamic_pointer_cast<MovieGridCell>(horizTableView_->visibleCellForIndex(index));
    if (!cell || !cell->posterImageView) return;
    ui::ImageView* poster = cell->posterImageView.get();
    poster->setImage(m.thumbnailImage);
    if (cell->infoBackgroundView) cell->infoBackgroundView->setHidden(false);
    // Starts the fade at 0.1 once the new picture is in place, so the default poster does not fade
    // along with it.
    poster->setAlpha(0.1f);
    ui::View::animateWithDuration(kFadeInDuration, [poster] { poster->setAlpha(1.0f); });
}

// -- the block title

void RecommendMovieCellViewController::buttonSwitchChannel() {
    if (rcmmd::networkStatus() == 0) {
        ETRAlertView::showWithTitle(std::nullopt, fnd::UString(kNoNetwork), fnd::UString("取消"));
        return;
    }
    if (tabInfo_ && tabInfo_->action == rcmmd::kActionChannel) {
        iPhoneAppViewController* tabs = TabContainer();
        ui::ViewController* channel = tabs ? tabs->channelCtrl().get() : nullptr;
        if (!channel) return;
        // Set before the switch, so the channel page can already see it while switching; a refused
        // switch takes it back below.
        channel->perform("setEnterFromRecommand:", Value(true));
        const fnd::Reply switched =
            channel->perform("switchToChannelWithTitle:", Value(name_ ? name_->text().utf8() : Text(tabInfo_->name)));
        // The tab changes only after the channel page has accepted the title, so a title it does
        // not take leaves the user on the home page.
        if (switched.value.bool_value()) tabs->onTabbarBtnClick(tabs->channelBtn());
        else channel->perform("setEnterFromRecommand:", Value(false));
        return;
    }
    if (std::shared_ptr<RecommendTableController> owner = myViewController(); owner && tabInfo_)
        owner->handleMovieDataSelected(tabInfo_);
}
