/*
 * Fills and runs a table of recommendation blocks under a pager of rolling posters.
 * setChannelCounts pulls block headers and items from the protocol layer as positional records,
 * turns them into MovieData and hands them to one row controller per block. refreshRollingPosters
 * does the same for the pager, then asks for the poster files; replies come back through handlers
 * registered by name and are matched by movie type and id, or by block index. The posters roll
 * while the header is in a window and pause during scrolling and page turns. Taps on rolling
 * posters end in handleMovieDataSelected, which reports them and then chooses where to go.
 */
#include "iVistelUI/Rcmmd/RecommendTableController.h"

#include <cstdlib>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/app_life.h"
#include "host/foundation/format.h"
#include "host/foundation/run_loop.h"
#include "host/ui/image.h"
#include "host/ui/navigation.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/AppShellHost.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/QNWebViewController.h"

void registerRcmmdLayouts();

namespace {

using fnd::Value;

// These names serve twice, as method names in class_info and as handler names in initWithMovieType
// and the destructor, so the uses have to stay the same text.
constexpr const char* kBigPosterResponse = "rspRcmmdBigPoster:";
constexpr const char* kPosterResponse = "rspRcmmdPoster:";
constexpr const char* kGotAdsResponse = "rspRcmmdGotAds:";
constexpr const char* kDetailPageClass = "MovieDetailViewController";
constexpr int kInitialRows = 10;
constexpr int kEagerRows = 3;
// First slot of the list given to playVideo; the slots after it differ between the two modes, as
// play and playRegionClip show.
constexpr int kPlayOnline = 0, kPlayFixedClip = 7;

std::string Text(const fnd::OptionalText& text) { return fnd::utf8_of(text); }

// A block's header item: [0 name, 1 address, 2 action, 3, 4, 5 poster shape].
std::shared_ptr<MovieData> TabItem(const Value& r) {
    auto m = std::make_shared<MovieData>();
    m->name = fnd::optional_text(r.at(0));
    m->action = r.at(2).int_value();
    m->detailUrl = fnd::optional_text(r.at(1));
    // Slot 1 is stored in two fields because a tap reads them in different branches: play and the
    // detail page use detailUrl, the web page and the external address use actionUrl().
    m->setActionUrl(fnd::optional_text(r.at(1)));
    m->pic_mode = r.at(5).int_value();
    return m;
}

// The first six slots, alike in rows and rolling posters: id, type, name,
// brief, action, address; and where its poster file is (big or not).
std::shared_ptr<MovieData> ListItem(const Value& r, bool big) {
    auto m = std::make_shared<MovieData>();
    m->movieId = rcmmd::movieIdOf(r.at(0));
    m->movieType = r.at(1).int_value();
    m->name = fnd::optional_text(r.at(2));
    m->breif = fnd::optional_text(r.at(3));
    m->action = r.at(4).int_value();
    m->detailUrl = fnd::optional_text(r.at(5));
    // The file path is asked for by the raw id and type, before any download. If it comes back
    // empty, updatePosterImageAtIndex shows the default picture instead.
    m->thumbnailPath =
        fnd::optional_text(qn_protoCallGet("getMoviePosterPath:", Value::array({r.at(0), r.at(1), Value(big)})));
    return m;
}

// An item of a block's row, by position.
std::shared_ptr<MovieData> RowItem(const Value& r, bool landscape) {
    std::shared_ptr<MovieData> m = ListItem(r, false);
    auto text = [&r](size_t i) { return fnd::optional_text(r.at(i)); };
    m->versionTag = text(6);
    m->score = r.at(7).float_value();
    // Read as a float and cut towards zero, so 2.7 becomes 2.
    m->payType = int(r.at(8).float_value());
    m->isAds = r.at(9).bool_value();
    m->adsReportUrl = text(10);
    m->adsOtherReportUrl = text(11);
    m->adsOtherClickReportUrl = text(12);
    m->autoplay = r.at(13).int_value();
    m->soukan = r.at(14).int_value();
    m->thumbnailURL = text(15);
    m->cornerInfo = text(16);
    m->duration = text(17);
    // The shape comes from the block's header, not from the item's own record, so a row does not
    // mix portrait and landscape items.
    m->pic_mode = landscape ? 1 : 0;
    return m;
}

// A rolling poster, by position.
std::shared_ptr<MovieData> PosterItem(const Value& r) {
    // From slot 6 on the order differs from a row's item: the ad flag is slot 6 and the version
    // tag slot 10 here, but 9 and 6 in RowItem. The two readers cannot be merged beyond ListItem.
    std::shared_ptr<MovieData> m = ListItem(r, true);
    auto text = [&r](size_t i) { return fnd::optional_text(r.at(i)); };
    m->isAds = r.at(6).bool_value();
    m->adsReportUrl = text(7);
    m->adsOtherReportUrl = text(8);
    m->adsOtherClickReportUrl = text(9);
    m->versionTag = text(10);
    m->autoplay = r.at(11).int_value();
    m->thumbnailURL = text(12);
    return m;
}

// A borrowed pointer that the app object keeps; null without an app or a player layer, so callers
// test it before use.
PlayerLayer* Player() {
    AppDelegate* app = AppDelegate::shared();
    return app ? app->objPlayerLayer.get() : nullptr;
}

}  // namespace

// Keeps the low 32 bits and reads them as signed: 4294967295 becomes -1. Ids from lists and from
// replies both pass through here, so they compare equal as ints.
int rcmmd::movieIdOf(const Value& number) { return static_cast<int32_t>(static_cast<uint32_t>(number.uint64_value())); }

// Widens with the sign before going unsigned, so -1 is sent as 18446744073709551615; movieIdOf
// cuts that back to -1, and the round trip keeps the id.
Value rcmmd::movieIdValue(int movieId) {
    return Value(static_cast<unsigned long long>(static_cast<int64_t>(movieId)));
}

// Without an app or an assist layer the answer is 0, which handleMovieDataSelected treats as no
// network.
int rcmmd::networkStatus() {
    AppDelegate* app = AppDelegate::shared();
    return app && app->objAssistLayer ? app->objAssistLayer->getNetworkStatus() : 0;
}

// Built once, on first use. It maps names to methods, so that replies, the header's setters and
// the tap recogniser can reach the table by text; renaming an entry breaks its callers without a
// compile error.
const fnd::Class& RecommendTableController::class_info() {
    using Self = RecommendTableController;
    static const fnd::Class cls = fnd::Class::make<Self, RefreshTableViewController>("RecommendTableController", [](auto& ops) {
        ops.def(kBigPosterResponse, &Self::rspRcmmdBigPoster);
        ops.def(kPosterResponse, &Self::rspRcmmdPoster);
        ops.def(kGotAdsResponse, &Self::rspRcmmdGotAds);
        ops.def("setPosterRollContainer:", [](Self& self, const Value& v) {
            self.posterRollContainer_ = v.object_as<QNZVPageView>();
        });
        ops.def("setPageIndicator:", [](Self& self, const Value& v) { self.pageIndicator_ = v.object_as<QNZVPageIndicator>(); });
        ops.def("setPosterPageTitle:", [](Self& self, const Value& v) { self.posterPageTitle_ = v.object_as<ui::Label>(); });
        ops.def("setPosterHeaderView:", [](Self& self, const Value& v) { self.posterHeaderView_ = v.object_as<ui::View>(); });
        ops.def("onPosterImageViewTap:", [](Self& self, const Value& v) {
            if (auto recogniser = v.object_as<ui::GestureRecognizer>()) self.onPosterImageViewTap(*recogniser);
        });
    });
    return cls;
}

// The layouts are registered ahead of viewDidLoad and buildPosterMovieViews, which ask for them by
// name.
RecommendTableController::RecommendTableController() { registerRcmmdLayouts(); }

// Tables are to be made here rather than by the bare constructor: the handlers and the observer
// are attached after the object is owned by a shared_ptr, which the weak reference below needs.
std::shared_ptr<RecommendTableController> RecommendTableController::initWithMovieType(int movieType) {
    auto table = std::make_shared<RecommendTableController>();
    table->movieType_ = movieType;
    table->registered_ = qn_protoRegHandlerOf(*table, kBigPosterResponse);
    qn_protoRegHandlerOf(*table, kPosterResponse);
    qn_protoRegHandlerOf(*table, kGotAdsResponse);
    // The observer holds the table weakly. A strong capture would keep the table alive through its
    // own observer, and the destructor that removes the observer would not run.
    std::weak_ptr<RecommendTableController> weak = table;
    fnd::NotificationCenter::default_center().add_observer(
        rcmmd::kAddWindowNotification, nullptr,
        [weak](const fnd::Notification& note) {
            if (auto self = weak.lock()) self->addWindowNotification(note);
        },
        table.get());
    // Armed so that the first appearance of the header triggers a refresh.
    table->isNeedUpdated_ = true;
    return table;
}

// Undoes what initWithMovieType attached and cancels main loop calls queued under this pointer.
// The pager may be held elsewhere too, so its timer is stopped and its delegate cleared rather
// than left to its own destruction.
RecommendTableController::~RecommendTableController() {
    fnd::NotificationCenter::default_center().remove_observer(this);
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
    if (registered_) {
        qn_protoUnregHandlerOf(*this, kBigPosterResponse);
        qn_protoUnregHandlerOf(*this, kPosterResponse);
        qn_protoUnregHandlerOf(*this, kGotAdsResponse);
    }
    if (posterRollContainer_) {
        posterRollContainer_->setAutoNextPageDuration(0);
        posterRollContainer_->setPageDelegate({});
    }
}

// Needs a shared_ptr that already owns the object, so it cannot be used in the constructor or the
// destructor.
std::shared_ptr<RecommendTableController> RecommendTableController::self() {
    return std::static_pointer_cast<RecommendTableController>(shared_from_this());
}

// -- view

void RecommendTableController::viewDidLoad() {
    RefreshTableViewController::viewDidLoad();
    // Row controllers are made, and their views asked for, before the number of blocks matters;
    // setChannelCounts fills them by index and adds more when there are more blocks than
    // controllers.
    for (int i = 0; i < kInitialRows; ++i) {
        auto row = std::make_shared<RecommendMovieCellViewController>();
        row->viewRef();
        cellViewControllerArray_.push_back(row);
    }
    ui::TableView& table = tableView();
    // Loaded with this table as the owner and before the header's fields are touched, since those
    // are filled through the setters named in class_info. Each field is still tested, as it may be
    // null.
    if (auto header = std::dynamic_pointer_cast<ui::View>(viewWithNib(rcmmd::kPosterHeaderLayout, self())))
        table.setTableHeaderView(header);
    if (posterPageTitle_) posterPageTitle_->setText(fnd::UString(""));
    if (pageIndicator_) {
        pageIndicator_->setBackgroundColor(ui::Color::clear());
        pageIndicator_->setGap(5.0f);
    }
    if (posterRollContainer_) posterRollContainer_->setPageDelegate(self());
    table.setSeparatorColor(ui::Color::clear());
    table.setBackgroundView(nullptr);
    table.setBackgroundColor(ui::Color::clear());
    table.setExclusiveTouch(true);
    setRefreshHeaderEnabled(true);
}

void RecommendTableController::viewDidUnload() {
    // The pager is silenced before the reference is dropped, because reset() alone would not stop
    // it if someone else still holds it.
    if (posterRollContainer_) {
        posterRollContainer_->setAutoNextPageDuration(0);
        posterRollContainer_->setPageDelegate({});
    }
    posterRollContainer_.reset();
    posterPageTitle_.reset();
    pageIndicator_.reset();
    posterListData_.clear();
    movieListData_.clear();
    // The poster list and the pager are gone, so the next appearance has to fetch and build the
    // posters again.
    isNeedUpdated_ = true;
    RefreshTableViewController::viewDidUnload();
}

std::shared_ptr<RefreshTableHeaderView> RecommendTableController::createRefreshTableHeaderView() {
    ui::TableView& table = tableView();
    const float H = table.bounds().size.height;
    // Placed directly above the content: with a table 460 high the header spans y from -460 to 0
    // and shows when the table is pulled down.
    return RefreshTableHeaderView::make<RefreshTableHeaderLogoView>(ui::Rect(0, -H, table.frame().size.width, H));
}

void RecommendTableController::addWindowNotification(const fnd::Notification& note) {
    // The observer names no sender, so notices about other views may arrive as well; those not
    // about the poster header are dropped.
    if (!posterHeaderView_ || note.object().get() != posterHeaderView_.get()) return;
    const bool appeared = qnViewAppeared(note, posterHeaderView_.get());
    setPostersRolling(appeared);
    if (appeared && isNeedUpdated_) {
        // Cleared before the refresh, so later appearances just resume the rolling until something
        // sets the flag again.
        isNeedUpdated_ = false;
        refresh();
    }
}

void RecommendTableController::setPostersRolling(bool rolling) {
    // An interval of 0 stands for stopped, here as in viewDidUnload and the destructor.
    if (posterRollContainer_) posterRollContainer_->setAutoNextPageDuration(rolling ? rcmmd::kRollInterval : 0);
}

void RecommendTableController::refresh() {
    refreshRollingPosters();
    reloadTableView();
}

// -- the blocks

void RecommendTableController::setChannelCounts(int count) {
    channelCounts_ = count;
    tabInfos_.clear();
    // Headers are read before the items, because each block's shape decides the pic_mode of its
    // items.
    const Value tabs = qn_protoCallGet("getRcmmdInfos:", Value());
    for (const Value& record : tabs.items()) tabInfos_.push_back(TabItem(record));
    movieListData_.clear();
    for (int i = 0; i < channelCounts_; ++i) {
        // A block without a header counts as portrait. With 5 blocks and 4 headers, block 4 is
        // portrait and gets an empty MovieData as its header below.
        const bool landscape = size_t(i) < tabInfos_.size() && tabInfos_[i]->pic_mode == 1;
        std::vector<std::shared_ptr<MovieData>> items;
        items.reserve(20);
        const Value list = qn_protoCallGet("getRcmmdMovieList:", Value(i));
        for (const Value& record : list.items()) items.push_back(RowItem(record, landscape));
        movieListData_.push_back(std::move(items));
    }
    // Taken before the loop adds controllers. Zero means that neither viewDidLoad nor an earlier
    // call has made any, and then the table is not reloaded at the end.
    const size_t before = cellViewControllerArray_.size();
    for (int i = 0; i < channelCounts_; ++i) {
        if (size_t(i) >= cellViewControllerArray_.size())
            cellViewControllerArray_.push_back(std::make_shared<RecommendMovieCellViewController>());
        RecommendMovieCellViewController& row = *cellViewControllerArray_[i];
        row.setMyViewController(self());
        row.setChannelIndex(unsigned(i));
        row.setHasUpdatedHorizView(false);
        row.setMovies(movieListData_[i], size_t(i) < tabInfos_.size() ? tabInfos_[i] : std::make_shared<MovieData>(),
                      i < kEagerRows);
        // Blocks 0 to 2 have their views asked for now; for later blocks this is left to
        // tableViewCellForRowAtIndexPath, which spreads the cost.
        if (i < kEagerRows) row.viewRef();
    }
    // Before the view is loaded there is no pager to fill; the refresh on first appearance does it
    // then.
    if (isViewLoaded()) refreshRollingPosters();
    if (before != 0) reloadTableView();
}

// -- rolling posters

void RecommendTableController::refreshRollingPosters() {
    // The list, the pages and the requests have to follow in this order: requesting also fills
    // pages, and pages are built from the list's size. The items are new objects, so request marks
    // of the old list do not carry over.
    posterListData_.clear();
    const Value posters = qn_protoCallGet("getRcmmdLunboMovieList:", Value(movieType_));
    for (const Value& record : posters.items()) posterListData_.push_back(PosterItem(record));
    buildPosterMovieViews();
    requestUnloadedRollingPosters();
}

void RecommendTableController::buildPosterMovieViews() {
    if (!posterRollContainer_) return;
    // Walks a copy of the list, since removing a page changes the subviews being walked.
    for (const auto& page : std::vector<std::shared_ptr<ui::View>>(posterRollContainer_->subviews())) page->removeFromSuperview();
    const int n = int(posterListData_.size());
    if (n == 0) {
        if (pageIndicator_) pageIndicator_->setPageNumber(0);
        posterRollContainer_->setViewPages({});
        return;
    }
    // Pages carry no index of their own; the tap handler asks the pager which page is current.
    auto makePage = [this] {
        auto page = std::dynamic_pointer_cast<RecommendHolderView>(viewWithNib(rcmmd::kHolderLayout, nullptr));
        if (!page) page = std::make_shared<RecommendHolderView>(posterRollContainer_->bounds());
        page->setUserInteractionEnabled(true);
        page->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(self(), "onPosterImageViewTap:"));
        return std::static_pointer_cast<ui::View>(page);
    };
    std::vector<std::shared_ptr<ui::View>> pages;
    // Two or more posters make a ring with an extra page at each end: 3 posters give 5 pages, a
    // copy of the last, then 0, 1, 2, then a copy of the first. A single poster gets one page and
    // no ring.
    posterRollContainer_->setPageCircled(n >= 2);
    if (n >= 2) pages.push_back(makePage());
    for (int i = 0; i < n; ++i) pages.push_back(makePage());
    if (n >= 2) pages.push_back(makePage());
    posterRollContainer_->setViewPages(pages);
    if (pageIndicator_) {
        pageIndicator_->setPageNumber(n);
        pageIndicator_->setPageIndex(0);
        ui::Rect frame = pageIndicator_->frame();
        // Room for n marks of 5 with gaps of 5 between them: 4 posters give 35, and in a pager 320
        // wide the indicator starts at 142.5.
        frame.size.width = 10.0f * float(n) - 5.0f;
        frame.origin.x = (posterRollContainer_->frame().size.width - frame.size.width) / 2;
        pageIndicator_->setFrame(frame);
    }
    if (posterPageTitle_) posterPageTitle_->setText(posterListData_[0]->name);
    // If the header is not in a window yet, rolling waits for addWindowNotification.
    if (isViewLoaded() && view().window()) setPostersRolling(true);
}

void RecommendTableController::requestUnloadedRollingPosters() {
    for (size_t i = 0; i < posterListData_.size(); ++i) {
        MovieData& m = *posterListData_[i];
        // A poster already asked for is not asked for again unless a failed reply has cleared the
        // mark.
        if (m.reqThumbnail || fnd::is_empty_text(m.thumbnailURL)) continue;
        m.reqThumbnail = true;
        qn_protoCallReq("reqRcmmdBigPoster:",
                        Value::array({Value(movieType_), rcmmd::movieIdValue(m.movieId), Value(Text(m.thumbnailURL))}));
        // Shows what is at hand while the request runs: a file already on disk, or the default
        // picture.
        updatePosterImageAtIndex(int(i));
    }
}

std::shared_ptr<RecommendHolderView> RecommendTableController::holderOfPage(int index) const {
    return posterRollContainer_ ? std::dynamic_pointer_cast<RecommendHolderView>(posterRollContainer_->pageAtIndex(index))
                                : nullptr;
}

// Fills one page from its poster's file and returns true only when a path was there to load from.
// Pages far from the current one are refused; pageViewPageIndexDidChanged fills them once they
// become neighbours.
bool RecommendTableController::updatePosterImageAtIndex(int index) {
    if (!posterRollContainer_ || posterRollContainer_->subviews().empty()) return false;
    const int n = int(posterListData_.size());
    if (index < 0 || index >= n) return false;
    const int d = std::abs(index - posterRollContainer_->pageIndex());
    // Lets through the current page and its two neighbours on the ring. With 5 posters and page 0
    // current, index 4 has distance 4 and passes, while 2 and 3 lie within 2 to 3 and are refused.
    if (d >= 2 && d <= n - 2) return false;
    std::shared_ptr<RecommendHolderView> page = holderOfPage(index);
    if (!page || page->subviews().empty() || !page->imageView) return false;
    const MovieData& m = *posterListData_[index];
    if (fnd::is_empty_text(m.thumbnailPath)) {
        page->imageView->setImage(qn_imageNamed(rcmmd::kDefaultBigPoster));
        return false;
    }
    const std::string path = Text(m.thumbnailPath);
    // The copies of a circular pager show the same poster.
    auto fillCopy = [&path](const std::shared_ptr<ui::View>& copy) {
        auto holder = std::dynamic_pointer_cast<RecommendHolderView>(copy);
        if (holder && holder->imageView) holder->imageView->setImage(ui::Image::imageWithContentsOfFile(path));
    };
    // The tail copy repeats the first poster and the head copy the last, so wrapping round shows
    // no empty page. Without a ring a null copy is simply passed over.
    if (index == 0) fillCopy(posterRollContainer_->tailPageIfCircled());
    if (index == n - 1) fillCopy(posterRollContainer_->headPageIfCircled());
    page->imageView->setImage(ui::Image::imageWithContentsOfFile(path));
    // If the placeholder has already faded out, the poster shows at once. Otherwise it stays at
    // alpha 0, the state pageViewPageIndexDidChanged looks for to start its fade.
    const bool placeholderGone = page->backgroundImageView && page->backgroundImageView->alpha() == 0;
    page->imageView->setAlpha(placeholderGone ? 1.0f : 0.0f);
    return true;
}

void RecommendTableController::rspRcmmdBigPoster(const Value& reply) {
    // The reply is [movie type, result, id, file path], a result of 0 meaning success. Replies for
    // another movie type are ignored.
    if (reply.at(0).int_value() != movieType_) return;
    const int id = rcmmd::movieIdOf(reply.at(2));
    for (size_t i = 0; i < posterListData_.size(); ++i) {
        MovieData& m = *posterListData_[i];
        if (m.movieId != id) continue;
        if (reply.at(1).int_value() != 0) {
            // Clearing the mark lets a later pass ask again. The loop goes on after a match, as
            // the same movie may stand in the list more than once.
            m.reqThumbnail = false;
            continue;
        }
        m.thumbnailPath = fnd::optional_text(reply.at(3));
        m.thumbnailImage = ui::Image::imageWithContentsOfFile(Text(m.thumbnailPath));
        updatePosterImageAtIndex(int(i));
    }
}

void RecommendTableController::rspRcmmdPoster(const Value& reply) {
    const int block = reply.at(0).int_value();
    // Slot 0 is the block index given to the row controller; an index outside the array is
    // dropped, and the row reads the rest of the reply itself.
    if (block >= 0 && size_t(block) < cellViewControllerArray_.size()) cellViewControllerArray_[block]->rspRcmmdPoster(reply);
}

void RecommendTableController::rspRcmmdGotAds(const Value& reply) {
    if (!reply.items().empty() && isViewLoaded()) refreshRollingPosters();
}

// -- the pager

void RecommendTableController::pageIndexWillChanged(QNZVPageView&) { setPostersRolling(false); }

void RecommendTableController::pageIndexChangedCanceled(QNZVPageView&) { setPostersRolling(true); }

void RecommendTableController::pageViewPageIndexDidChanged(QNZVPageView& pager, int p) {
    // The old index has to be read before the next line overwrites it; the choice of pages to fill
    // below depends on it.
    const int last = pageIndicator_ ? pageIndicator_->pageIndex() : 0;
    if (pageIndicator_) pageIndicator_->setPageIndex(p);
    setPostersRolling(true);
    const int n = pager.pageNumber();
    // Also guards the modulo by n and the list access below, in case the pager and the list
    // disagree.
    if (pager.subviews().empty() || n == 0 || p < 0 || size_t(p) >= posterListData_.size()) return;
    // A poster whose file gave no picture (not come, or broken) leaves the placeholder shown.
    if (std::shared_ptr<RecommendHolderView> page = holderOfPage(p); page && page->imageView && page->imageView->image()) {
        ui::ImageView* poster = page->imageView.get();
        ui::ImageView* placeholder = page->backgroundImageView.get();
        // Cross-fades only when a placeholder is still showing over a hidden poster, so returning
        // to a page that has faded in does not repeat the animation.
        if (placeholder && placeholder->alpha() > 0 && poster->alpha() == 0) {
            ui::View::animateWithDuration(1.0, [poster, placeholder] {
                poster->setAlpha(1.0f);
                placeholder->setAlpha(0.0f);
            });
        } else if (poster->alpha() == 0) {
            poster->setAlpha(1.0f);
        }
    }
    // Neighbours on the ring: with 5 pages and p = 0 they are 4 and 1.
    const int left = (p + n - 1) % n, right = (p + 1) % n;
    // After a single step just the page that came into reach needs filling: going from 1 to 2 of
    // 5, left equals the old index, so 3 is filled. After a jump, or with no change of index, the
    // page and both neighbours are filled.
    if (left == last) {
        updatePosterImageAtIndex(right);
    } else if (right == last) {
        updatePosterImageAtIndex(left);
    } else {
        updatePosterImageAtIndex(p);
        updatePosterImageAtIndex(left);
        updatePosterImageAtIndex(right);
    }
    const MovieData& m = *posterListData_[p];
    if (posterPageTitle_) posterPageTitle_->setText(m.name);
    PlayerLayer* player = Player();
    // An advert counts as shown when its page becomes current, but not while the player is
    // playing; a missing player counts as not playing.
    if (m.isAds && !(player && player->isPlaying())) {
        ReportManager::sharedInstance()->reportAdManually(Text(m.adsReportUrl), 0);
        ReportManager::sharedInstance()->reportAdUrl(Text(m.adsOtherReportUrl), m.sdkProvider);
    }
}

void RecommendTableController::onPosterImageViewTap(const ui::GestureRecognizer& recogniser) {
    // A recogniser can report several states; acting on the ended one gives one selection per tap.
    if (recogniser.state() != ui::GestureState::ended || !posterRollContainer_) return;
    const int i = posterRollContainer_->pageIndex();
    if (i >= 0 && size_t(i) < posterListData_.size()) handleMovieDataSelected(posterListData_[i]);
}

// -- taps

void RecommendTableController::handleMovieDataSelected(const std::shared_ptr<MovieData>& movie) {
    if (!movie) return;
    // Checked first, so a tap without a network is neither reported nor followed, and
    // hasShowDetailPage_ keeps its value.
    if (rcmmd::networkStatus() == 0) {
        ETRAlertView::showWithTitle(std::nullopt, fnd::UString(kNoNetwork), fnd::UString("取消"));
        return;
    }
    MovieData& m = *movie;
    ReportManager& reports = *ReportManager::sharedInstance();
    if (m.isAds) {
        reports.reportAdManually(Text(m.adsOtherClickReportUrl), 0);
        reports.reportAdUrl(Text(m.thirdClickMonitorUrl), m.sdkProvider);
    } else {
        reports.reportClick(rcmmd::kPageTypeHome, Value::array({Value(Text(m.name))}),
                            Value(fnd::format("%d", {Value(m.movieId)})), Value("movie"));
    }
    switch (m.action) {
        case 2:
        case 3:
            if (std::string address = Text(m.actionUrl()); !address.empty()) fnd::Application::shared().open_url(address);
            break;
        case 4:
            // Writes into the shared item, not a copy, so the built address stays in the list
            // until it is rebuilt.
            m.detailUrl = fnd::UString(qn_constructEpisodeUrl(m.movieId, m.movieType));
            play(m);
            break;
        case 1:
            openWebPage(m);
            break;
        default:
            if (fnd::is_empty_text(m.detailUrl)) break;
            // Autoplay is tested before the region, so an autoplay item does not reach the region
            // check.
            if (m.autoplay == 1) {
                play(m);
            } else if (qn_protoCallGet("getIsAboardIp:", Value()).bool_value()) {
                playRegionClip();
                return;  // the next return to the page is a page view
            } else {
                openDetailPage(movie);
            }
            break;
    }
    hasShowDetailPage_ = true;
}

void RecommendTableController::play(const MovieData& m) {
    // Read by position: mode, id, 0, address, name, brief, poster path, 0. Without a player the
    // tap has no further effect.
    if (PlayerLayer* player = Player())
        player->playVideo(Value::array({Value(kPlayOnline), Value(m.movieId), Value(0), Value(Text(m.detailUrl)),
                                        Value(Text(m.name)), Value(Text(m.breif)), Value(Text(m.thumbnailPath)), Value(0)}),
                          nullptr);
}

void RecommendTableController::playRegionClip() {
    const std::string clip = appShellHost() ? appShellHost()->regionNoticeClip() : std::string();
    if (PlayerLayer* player = Player())
        player->playVideo(Value::array({Value(kPlayFixedClip), Value(clip), Value(kRegionClipTitle)}), nullptr);
}

void RecommendTableController::openWebPage(const MovieData& m) {
    const std::string address = Text(m.actionUrl());
    // The web page is pushed on the navigation controller of the page that holds this table;
    // without that page, its controller or an address nothing opens.
    auto page = std::dynamic_pointer_cast<ui::ViewController>(myViewController());
    ui::NavigationController* nav = page ? page->navigationController() : nullptr;
    if (address.empty() || !nav) return;
    std::shared_ptr<QNWebViewController> web = QNWebViewController::initWithURL(address);
    web->setCanGoBack(false);
    web->setHideAppTabbarWhenAppear(true);
    web->setNeedLoading(true);
    if (m.isAds) {
        web->setTopBarStyle(2);
        web->setTitle(m.name);
    }
    nav->pushViewController(web, true);
}

void RecommendTableController::openDetailPage(const std::shared_ptr<MovieData>& movie) {
    // The page is made from its class name and driven by method names, so this code does not
    // depend on its header; each call is made only if the page answers to it.
    std::shared_ptr<ui::ViewController> detail = makePageOfClass(kDetailPageClass);
    if (detail->responds_to("initWithMovieData:"))
        detail->perform("initWithMovieData:", Value(MovieData::movieDataCopy(movie.get())));
    if (detail->responds_to("setParent:")) detail->perform("setParent:", Value(shared_from_this()));
    std::shared_ptr<ui::ViewController> tabs;
    // The tab controller is passed along for presenting when it can be reached; otherwise tabs
    // stays null.
    if (AppDelegate* app = AppDelegate::shared(); app && app->objUILayer && app->objUILayer->ctrlApp())
        tabs = std::static_pointer_cast<ui::ViewController>(app->objUILayer->ctrlApp()->shared_from_this());
    QNCommonKits::presentModalViewController1(detail, "", false, tabs, true);
}

// -- the table

int RecommendTableController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    // One extra row at the end is the footer: 4 blocks give 5 rows, while 0 blocks give none.
    return channelCounts_ >= 1 ? channelCounts_ + 1 : 0;
}

std::shared_ptr<ui::TableViewCell> RecommendTableController::tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                                           ui::IndexPath path) {
    const int r = path.row;
    // The sizes are checked one by one because they can differ: viewDidUnload empties
    // movieListData_ but leaves channelCounts_. A block without data gets the plain cell below.
    if (r < channelCounts_ && size_t(r) < cellViewControllerArray_.size() && size_t(r) < movieListData_.size()) {
        RecommendMovieCellViewController& row = *cellViewControllerArray_[r];
        // The row controller's own view is the cell, so each block keeps its cell and cells are
        // not recycled between blocks.
        if (auto cell = std::dynamic_pointer_cast<ui::TableViewCell>(row.viewRef())) {
            row.setChannelIndex(unsigned(r));
            row.setMovies(movieListData_[r], size_t(r) < tabInfos_.size() ? tabInfos_[r] : std::make_shared<MovieData>(),
                          false);
            return cell;
        }
    }
    auto footer = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "");
    footer->setFrame(ui::Rect(0, 0, 320, rcmmd::kFooterRowHeight));
    footer->setBackgroundColor(ui::Color::clear());
    return footer;
}

std::optional<float> RecommendTableController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    const int r = path.row;
    // Has to agree with the row count: with 4 blocks, rows 0 to 3 are blocks and row 4 is the
    // footer.
    if (r >= channelCounts_) return rcmmd::kFooterRowHeight;
    const bool landscape = size_t(r) < tabInfos_.size() && tabInfos_[r]->pic_mode == 1;
    return landscape ? rcmmd::kLandscapeRowHeight : rcmmd::kPortraitRowHeight;
}

// Left empty because taps are taken by the posters inside the row, not by the row itself.
void RecommendTableController::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath) {}

void RecommendTableController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // The base class hears of scrolling only when the table is pulled past its top, where the
    // refresh header lies. The posters pause at any scroll and resume in updateCellAfterScrolling.
    if (scrollView.contentOffset().y < 0) RefreshTableViewController::scrollViewDidScroll(scrollView);
    setPostersRolling(false);
}

void RecommendTableController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) {
    RefreshTableViewController::scrollViewDidEndDragging(scrollView, willDecelerate);
    // When the table still glides, the work waits for scrollViewDidEndDecelerating; otherwise this
    // is the moment it comes to rest.
    if (!willDecelerate) updateCellAfterScrolling();
}

void RecommendTableController::scrollViewDidEndDecelerating(ui::ScrollView&) { updateCellAfterScrolling(); }

void RecommendTableController::updateCellAfterScrolling() {
    ui::TableView& table = tableView();
    // The test on the row leaves out the footer, which has no controller to update.
    for (const ui::IndexPath& path : table.indexPathsForVisibleRows())
        if (path.row < channelCounts_ && size_t(path.row) < cellViewControllerArray_.size())
            cellViewControllerArray_[path.row]->updateVisibleViews();
    setPostersRolling(true);
}

void RecommendTableController::refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView& header) {
    RefreshTableViewController::refreshTableHeaderDidTriggerRefresh(header);
    // The page holding the table does the refresh and answers whether it started one. If there is
    // no page or it declines, the end is signalled here, so the refresh header does not stay open
    // waiting.
    fnd::Ref page = myViewController();
    const bool started = page && page->perform("refreshByDragging").value.bool_value();
    if (!started) notifyRefreshFinished();
}
