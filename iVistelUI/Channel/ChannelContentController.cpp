/*
 * Runs one channel's movie grid: it asks the logic module for the filters, sort orders and movie
 * pages, and shows the replies as poster cells. A full refresh goes from refresh to
 * rspRefreshChannel, which builds the filter and order controls, and on to reloadChannelData and
 * rspChannelMovieList. A changed filter or order takes a shorter way through
 * showSelectedCombination, which first shows a cached page 1. Requests and replies are separate
 * calls, so the selected indexes, the page counters and the firstPageAwaited_ flag tie them
 * together. Controllers must come from create, which registers the reply handlers and observers.
 */
#include "iVistelUI/Channel/ChannelContentController.h"

#include <algorithm>
#include <cmath>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIScrollView+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/QNUI/UIViewController+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/app_life.h"
#include "host/foundation/archive.h"
#include "host/foundation/data_root.h"
#include "host/foundation/date_format.h"
#include "host/foundation/format.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/run_loop.h"
#include "host/usage_analytics.h"
#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/navigation.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelLogic/Report/UIDeviceExtension.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/AppShellHost.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/QNBlurView.h"
#include "iVistelUI/Common/SystemVersion.h"
#include "iVistelUI/Common/NSDate+Extension.h"
#include "iVistelUI/Common/QNWebViewController.h"

void registerChannelGridLayouts();

// Callers read 0 as no network. A missing app object or assist layer also gives 0, so the screen
// then behaves as if it were offline.
int channel_grid::NetworkStatus() {
    AppDelegate* app = AppDelegate::shared();
    return app && app->objAssistLayer ? app->objAssistLayer->getNetworkStatus() : 0;
}

namespace {

using fnd::Value;
using namespace channel_grid;

// These three selector names link class_info, which binds them to methods, create, which registers
// them for replies, and the destructor, which unregisters them. A name has to be the same in all
// three places.
constexpr const char* kSetUpResponse = "rspRefreshChannel:";
constexpr const char* kListResponse = "rspChannelMovieList:";
constexpr const char* kPosterResponse = "rspChannelPoster:";
constexpr const char* kMovieSeenNotification = "mvsn";
constexpr const char* kClearBookmarkNotification = "SETTINGCLEARBOOKMARKNOTIFICATION";
constexpr const char* kDetailPageClass = "MovieDetailViewController";
// The head of a list reply comes before the movies: item 0 is the channel, 1 the page, 2 the
// result, 4 the total number of pages and 6 the cache name. The movie records follow from item 7
// to the end.
constexpr size_t kFirstMovieItem = 7;
constexpr int kPageTypeChannel = 2;

const fnd::UString kOk("确定");
const fnd::UString kRetry("重试");
const fnd::UString kNoNetwork("网络未连接,请检查网络后重试!");

AppDelegate* App() { return AppDelegate::shared(); }

// Gives null both when no view has the tag and when the view is of another type, so callers need a
// single test.
template <class T>
T* Tagged(ui::View& view, int tag) {
    return dynamic_cast<T*>(view.viewWithTag(tag));
}

// A layout without this tag is left as it is, so the same call can be used on cells that lack the
// view.
void SetHidden(ui::View& cell, int tag, bool hidden) {
    if (ui::View* v = cell.viewWithTag(tag)) v->setHidden(hidden);
}

void SetText(ui::View& cell, int tag, const std::string& text) {
    if (auto* label = Tagged<ui::Label>(cell, tag)) label->setText(fnd::UString(text));
}

std::string Text(const std::optional<fnd::UString>& text) { return fnd::utf8_of(text); }

// A movie record of a list reply, items by position.
std::shared_ptr<MovieData> MovieFromRecord(const Value& r) {
    // The record has no seen mark; rspChannelMovieList looks that up for each movie after this.
    // The positions are fixed by the reply, so a field added in between would shift the ones after
    // it.
    auto m = std::make_shared<MovieData>();
    auto text = [&r](size_t i) { return fnd::optional_text(r.at(i)); };
    m->movieId = r.at(0).int_value();
    m->action = r.at(1).int_value();
    m->setActionUrl(text(2));
    m->name = text(3);
    m->breif = text(4);
    m->date = text(5);
    m->director = text(6);
    m->actors = text(7);
    m->longBreif = text(8);
    m->detailUrl = text(9);
    m->versionTag = text(10);
    m->score = r.at(11).float_value();
    m->payType = r.at(12).int_value();
    m->versionInfo = text(13);
    m->autoplay = r.at(14).int_value();
    m->movieType = r.at(15).int_value();
    m->thumbnailURL = text(16);
    // When the record already carries a local path, the cell loads the poster from it without
    // sending a poster request.
    m->thumbnailPath = text(17);
    return m;
}

// The index of the last option whose default flag (at flagItem) is 1; otherwise none.
int LastFlagged(const Value::Array& records, size_t first, size_t flagItem, int none) {
    // The result counts from first, not from the start of the records. With first 2 and the flag
    // set on items 3 and 4, the later one wins and the result is 2. With no flag set, the caller's
    // own value for none comes back.
    int found = none;
    for (size_t i = first; i < records.size(); ++i)
        if (records[i].at(flagItem).int_value() == 1) found = int(i - first);
    return found;
}

// A cache file name is one plain path component; anything else names no file.
bool IsCacheName(const std::string& name) {
    // The name is appended to the temporary directory, so a slash or a dot name would lead to
    // another place, and a zero byte would end the path early in C calls.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Loads the whole layout just to read its size, so the cell layout stays the one place where the
// size is set. A layout that cannot be loaded gives a size of zero.
ui::Size MeasuredCellSize(const char* layout) {
    auto view = std::dynamic_pointer_cast<ui::View>(viewWithNib(layout, nullptr));
    return view ? view->bounds().size : ui::Size{0, 0};
}

// The cell sizes, measured from the cell layouts once.
const ui::Size& CellSize(int displayType) {
    // Both sizes are measured on the first call, whichever type is asked for, since loading a
    // layout for each size query of the grid would be costly. Every display type other than 0
    // counts as landscape.
    static const ui::Size portrait = MeasuredCellSize(kCellLayout0);
    static const ui::Size landscape = MeasuredCellSize(kCellLayout1);
    return displayType == 0 ? portrait : landscape;
}

std::shared_ptr<ui::Image> DefaultPoster(int displayType) {
    return qn_imageNamed(displayType == 0 ? "default_poster_192_256.png" : "default_poster_192_144.png");
}

}  // namespace

const fnd::Class& ChannelContentController::class_info() {
    using Self = ChannelContentController;
    // The table lets the protocol layer, the controls and the layout reach these methods by
    // selector name. It is built once, on first use.
    static const fnd::Class cls = fnd::Class::make<Self, QNNetViewController>("ChannelContentController", [](auto& ops) {
        ops.def(kSetUpResponse, &Self::rspRefreshChannel);
        ops.def(kListResponse, &Self::rspChannelMovieList);
        ops.def(kPosterResponse, &Self::rspChannelPoster);
        // The grid comes in through this setter and not from the constructor, which is why the
        // methods here test grid_ before using it.
        ops.def("setChannelContentGridView:", [](Self& self, const Value& v) {
            self.grid_ = v.object_as<QNRefreshGridView>();
        });
        ops.def("appWillEnterForeground", [](Self& self) { self.appWillEnterForeground(); });
        ops.def("onFilterButtonClicked:", [](Self& self) { self.onFilterButtonClicked(); });
        ops.def("onFilterBackgroundOneFingerOneTap:", [](Self& self) { self.onFilterBackgroundOneFingerOneTap(); });
        // The control that changed arrives as the argument; a value that is no segmented control
        // is ignored.
        ops.def("onOrderSegmentChanged:", [](Self& self, const Value& v) {
            if (auto bar = v.object_as<QNSegmentedControl>()) self.onOrderSegmentChanged(*bar);
        });
        ops.def("onFilterSegmentChanged:", [](Self& self, const Value& v) {
            if (auto bar = v.object_as<QNSegmentedControl>()) self.onFilterSegmentChanged(*bar);
        });
    });
    return cls;
}

// Set-up happens here and not in the constructor because a weak pointer to the controller exists
// only once a shared pointer owns it.
std::shared_ptr<ChannelContentController> ChannelContentController::create(int channelIndex, std::string reportTitle) {
    auto controller = std::make_shared<ChannelContentController>();
    controller->channelIndex_ = channelIndex;
    controller->reportTitle_ = std::move(reportTitle);
    controller->setRefreshInterval(kRefreshInterval);
    controller->registered_ = qn_protoRegHandlerOf(*controller, kSetUpResponse);
    qn_protoRegHandlerOf(*controller, kListResponse);
    qn_protoRegHandlerOf(*controller, kPosterResponse);
    // The observers hold the controller weakly, so the notification centre does not keep it alive.
    // The raw pointer passed with each one is the key by which the destructor removes them.
    std::weak_ptr<ChannelContentController> weak = controller;
    auto& centre = fnd::NotificationCenter::default_center();
    centre.add_observer(
        kMovieSeenNotification, nullptr,
        [weak](const fnd::Notification& note) {
            if (auto self = weak.lock()) self->onMovieSeenFromPlayer(note.user_info());
        },
        controller.get());
    centre.add_observer(
        kClearBookmarkNotification, nullptr,
        [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->onClearBookMarkNotification();
        },
        controller.get());
    controller->setState(QNNetStateNothing);
    return controller;
}

ChannelContentController::ChannelContentController() : Subclass(std::string(kLayout)) {
    // The comma expression registers the grid layouts with the first controller built; later ones
    // find the static already set. This has to happen before viewDidLoad, which loads the header
    // and footer from layouts.
    static const bool registered = (registerChannelGridLayouts(), true);
    (void)registered;
}

ChannelContentController::~ChannelContentController() {
    fnd::NotificationCenter::default_center().remove_observer(this);
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
    if (registered_) {
        qn_protoUnregHandlerOf(*this, kSetUpResponse);
        qn_protoUnregHandlerOf(*this, kListResponse);
        qn_protoUnregHandlerOf(*this, kPosterResponse);
    }
    // The grid may be held elsewhere and outlive the controller, so it must not go on calling it.
    // offsetObserver_ is null when viewDidLoad found no tab container, and then there is nothing
    // to remove.
    if (grid_) {
        grid_->setGridDataSource({});
        grid_->setGridDelegate({});
        if (offsetObserver_) grid_->removeObserver(offsetObserver_, "contentOffset");
    }
}

// Runs a step on the main loop after a delay. The closure holds a strong reference, so the
// controller lives at least until the step has run, even if its screen has gone by then. Without a
// main loop the step is dropped. It uses shared_from_this, so it cannot be called from the
// constructor or the destructor.
void ChannelContentController::later(double seconds, std::function<void(ChannelContentController&)> step) {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return;
    auto self = std::static_pointer_cast<ChannelContentController>(shared_from_this());
    loop->call_after(seconds, [self, step = std::move(step)] { step(*self); });
}

// -- the channel screen's calls

void ChannelContentController::viewWillAdded() {
    later(kShowDelay, [](ChannelContentController& self) { self.refreshIfNeed(); });
}

void ChannelContentController::viewWillRemove() { onFilterBackgroundOneFingerOneTap(); }

void ChannelContentController::channelViewWillShow() { refreshIfNeed(); }

void ChannelContentController::networkChangeToReachbly() { refresh(); }

void ChannelContentController::scrollToTop() {
    if (!movies_.empty() && grid_) qn_scrollToTopAnimated(grid_.get(), true);
}

// -- view

void ChannelContentController::viewDidLoad() {
    // Without a grid there is nothing to attach, so just the base class's part runs.
    if (!grid_) {
        QNNetViewController::viewDidLoad();
        return;
    }
    // The tab container follows the grid's scrolling.
    if (AppDelegate* app = App(); app && app->objUILayer && app->objUILayer->ctrlApp()) {
        iPhoneAppViewController& tabs = *app->objUILayer->ctrlApp();
        grid_->addObserver(tabs.shared_from_this(), "contentOffset", tabs.contentOffsetObserver());
        // The same pointer has to be given to removeObserver later, so it is kept for the
        // destructor.
        offsetObserver_ = &tabs;
    }
    QNNetViewController::viewDidLoad();
    auto self = std::static_pointer_cast<ChannelContentController>(shared_from_this());
    grid_->setGridDelegate(self);
    grid_->setGridDataSource(self);
    grid_->setRefreshFooterEnabled(true);
    grid_->setRefreshHeaderEnabled(true);
    grid_->setFrozenWhenRefreshing(true);
    // The header starts hidden and is shown once the pull begins, in the Pulled state; the footer
    // below is shown later, in its Beyond state.
    if (auto header = std::dynamic_pointer_cast<ui::View>(viewWithNib(kHeaderLayout, nullptr))) {
        header->setHidden(true);
        grid_->setRefreshHeader(header);
    }
    if (auto footer = std::dynamic_pointer_cast<ui::View>(viewWithNib(kFooterLayout, nullptr))) {
        footer->setHidden(true);
        grid_->setRefreshFooter(footer);
    }
    grid_->reloadData();
}

// Lets go of the view and the controls built from it, but keeps movies_. With the filters cleared
// and the state back at Nothing, the next online refresh takes the full path and asks for the
// channel's set-up again, which rebuilds the controls.
void ChannelContentController::viewDidUnload() {
    if (grid_) {
        grid_->setGridDataSource({});
        grid_->setGridDelegate({});
        grid_->setRefreshHeader(nullptr);
        grid_->setRefreshFooter(nullptr);
    }
    grid_.reset();
    noResultLabel_.reset();
    noNetworkView_.reset();
    removefilterButton();
    removeOrderSegmented();
    channelFilterBackground_.reset();
    channelMaskView_.reset();
    filters_.clear();
    setState(QNNetStateNothing);
}

// The page name opened here is closed in viewDidDisappear; both get it from analyticsPage so that
// they match. The reload lets the cells pick up seen marks and posters that changed while the
// screen was away.
void ChannelContentController::viewWillAppear(bool animated) {
    QNNetViewController::viewWillAppear(animated);
    host::usage_analytics_begin_page(analyticsPage());
    if (grid_) grid_->reloadData();
}

void ChannelContentController::viewDidAppear(bool animated) {
    QNNetViewController::viewDidAppear(animated);
    refreshIfNeed();
}

void ChannelContentController::viewDidDisappear(bool animated) {
    QNNetViewController::viewDidDisappear(animated);
    host::usage_analytics_end_page(analyticsPage());
}

std::string ChannelContentController::analyticsPage() const {
    return fnd::format("PageChannel_%@", {Value(reportTitle_)});
}

void ChannelContentController::appWillEnterForeground() {
    // Offline, refresh puts up the notice or redraws what is there, and the base class's handling
    // is skipped.
    if (NetworkStatus() == 0) {
        refresh();
        return;
    }
    QNNetViewController::appWillEnterForeground();
    if (grid_) grid_->reloadData();
}

// -- loading

void ChannelContentController::showLoading() {
    if (grid_) qn_showLoadingViewWithOffset(grid_.get(), kLoadingOffset);
}

// The overlay sits on the grid, which scrolls it with its content.
void ChannelContentController::hideLoading() {
    if (grid_) qn_hideLoadingView(grid_.get());
}

// Chooses between doing nothing, the offline display, a reload of the list alone and a full reload
// with the channel's set-up. It returns true on all of these paths.
bool ChannelContentController::refresh() {
    hideNoNetworkView();
    // A request is already on its way, and its reply will update the screen; a second one would
    // only repeat the work.
    if (state() == QNNetStateRefreshing) return true;
    if (NetworkStatus() == 0) {
        // Offline, movies already loaded stay on screen, and the notice appears only when there
        // are none.
        if (movies_.empty()) showNoNetworkView();
        else if (grid_) grid_->reloadData();
        return true;
    }
    // With the set-up already known, just the movies are asked for, so the user's filters and
    // order stay selected. A channel without filters never meets this test and goes through the
    // full path each time.
    if (!filters_.empty() && !orders_.options.empty() && state() != QNNetStateNothing) {
        showLoading();
        reloadChannelData();
        setState(QNNetStateRefreshing);
        return true;
    }
    // The order bar and the filter button are taken away because rspRefreshChannel builds them
    // anew from the reply. Left in place, they would offer choices that are about to be replaced.
    removeOrderSegmented();
    qn_protoCallReq("reqRefreshChannel:", Value(channelIndex_));
    removefilterButton();
    showLoading();
    setState(QNNetStateRefreshing);
    return true;
}

void ChannelContentController::rspRefreshChannel(const Value& reply) {
    // Replies for other channels can arrive here too, so the channel number in item 0 is compared
    // first.
    if (reply.at(0).int_value() != channelIndex_) return;
    if (reply.at(1).int_value() != 0) {
        // With the state at Nothing the next refresh asks for the set-up again instead of
        // reloading just the list.
        setState(QNNetStateNothing);
        hideLoading();
        // A controller that is not on screen fails silently, so no alert appears over another
        // page.
        if (!qn_isCurrentVisible(this)) return;
        std::weak_ptr<ChannelContentController> weak =
            std::static_pointer_cast<ChannelContentController>(shared_from_this());
        ETRAlertView::showWithTitle(
            std::nullopt, fnd::UString("获取频道页过滤条件失败"),
            [weak](int button) {
                // The buttons count from 0 in the order of the list passed below, so 1 is the
                // retry button. The weak pointer covers a controller that is gone before the user
                // answers.
                if (auto self = weak.lock(); self && button == 1) {
                    self->refresh();
                    self->removefilterButton();
                }
            },
            0, Value(), std::nullopt, {kOk, kRetry});
        return;
    }
    addFilterButton();
    // The set-up must be read before the next steps: the order bar is built from orders_, and the
    // list request takes its indexes from both orders_ and filters_.
    readChannelSetUp();
    initOrderSegementedBar(orders_);
    showLoading();
    reloadChannelData();
}

void ChannelContentController::readChannelSetUp() {
    displayType_ = qn_protoCallGet("getChannelDisplayInfo:", Value(channelIndex_)).at(0).int_value();
    filters_.clear();
    const Value filters = qn_protoCallGet("getChannelFilters:", Value(channelIndex_));  // kept while its records are read
    // A filter record starts with its title and its English title, and each item from 2 on is an
    // option. Within an option, item 0 is the text shown, 2 the default flag and 3 the text used
    // in reports.
    for (const Value& record : filters.items()) {
        FilterType filter;
        filter.title = record.at(0).text();
        filter.titleEn = record.at(1).text();
        const Value::Array& items = record.items();
        for (size_t i = 2; i < items.size(); ++i) filter.options.emplace_back(items[i].at(0).text(), items[i].at(3).text());
        // Without a default option the index is -1, meaning nothing is selected; the sort order
        // further down falls back to 0, its first entry.
        filter.selectedOptionIndex = LastFlagged(items, 2, 2, -1);
        filters_.push_back(std::move(filter));
    }
    orders_ = FilterType();
    const Value orders = qn_protoCallGet("getChannelOrders:", Value(channelIndex_));
    for (const Value& record : orders.items()) orders_.options.emplace_back(record.at(0).text(), record.at(2).text());
    orders_.selectedOptionIndex = LastFlagged(orders.items(), 0, 1, 0);
}

// Builds the request key as channel, page, order index, then one index per filter. Channel 5, page
// 2, order 1 and filters at 0 and 3 give [5, 2, 1, 0, 3]. The filters must keep the order in which
// getChannelFilters gave them, and one with no selection still takes its place as -1.
Value ChannelContentController::combination(int page) const {
    Value::Array param{Value(channelIndex_), Value(page), Value(orders_.selectedOptionIndex)};
    for (const FilterType& filter : filters_) param.push_back(Value(filter.selectedOptionIndex));
    return Value::array(std::move(param));
}

// Starts the list over at page 1 and drops a pull-up that was waiting. The movies shown stay until
// the reply replaces them, unless the caller has cleared them.
void ChannelContentController::reloadChannelData() {
    hideNoResultLabel();
    currentPageIndex_ = 1;
    // Until page 1 answers, the total page count may belong to the former combination, so pull-ups
    // are held back while this flag is set.
    firstPageAwaited_ = true;
    pullUpHeld_ = false;
    reloadChannelDataAtPage(1);
    // This is the time of the request, not of the reply; the pull-down header counts from it.
    lastDate_ = fnd::date_now().seconds;
}

void ChannelContentController::reloadChannelDataAtPage(int page) {
    setState(QNNetStateRefreshing);
    qn_protoCallReq("reqChannelMovieList:", combination(page));
}

void ChannelContentController::rspChannelMovieList(const Value& reply) {
    enableFilterButtons();
    hideLoading();
    if (reply.at(0).int_value() != channelIndex_) return;
    const int page = reply.at(1).int_value();
    const int result = reply.at(2).int_value();
    if (page == 1) hideNoResultLabel();
    // A reply of a combination no longer selected (another filter or sort
    // order, named by the module's description of the request) changes
    // nothing shown; a page 1 of it still fills its cache.
    const std::string cacheName = reply.at(6).text();
    // The description is built from the selection as it is now, with the page of the reply. If the
    // user has switched from one filter option to another since asking, the two names differ and
    // the reply counts as outdated.
    const bool current = cacheName == qn_protoCallGet("getSelectedFilterDescrition:", combination(page)).text();
    // An outdated page 1 that succeeded does not end the wait, because the reply for the present
    // selection is still to come. A failed page 1 ends it whatever combination it names.
    if (page == 1 && (current || result != 0)) firstPageAwaited_ = false;
    if (result == 0) {
        if (current) totalPageCount_ = reply.at(4).int_value();
        // A total of zero pages means the combination has no movies, and the branch below shows
        // the label instead.
        if (reply.at(4).int_value() != 0) {
            std::vector<std::shared_ptr<MovieData>> arrived;
            const Value::Array& items = reply.items();
            for (size_t i = kFirstMovieItem; i < items.size(); ++i) {
                arrived.push_back(MovieFromRecord(items[i]));
                arrived.back()->seen = isMovieSeen(uint64_t(arrived.back()->movieId));
            }
            if (page != 1) {
                if (current) {
                    reportPageView(page);
                    movies_.insert(movies_.end(), arrived.begin(), arrived.end());
                }
            } else {
                // Page 1 is stored under its combination's name, and showSelectedCombination reads
                // it back when that combination is chosen again. A failed write is just logged,
                // since the movies in memory do not depend on it.
                if (IsCacheName(cacheName)) {
                    Value::Array list(arrived.begin(), arrived.end());
                    std::string error;
                    if (!fnd::KeyedArchiver::archive_to_file(fnd::DataRoot::current().tmp() + "/" + cacheName,
                                                             Value::array(std::move(list)), &error))
                        QNZV_LOG(PAGE_CHANNEL, "channel cache %@ not written: %@", Value(cacheName), Value(error));
                }
                // The move has to come after the archiving above, which copies its list from the
                // same vector.
                if (current) {
                    reportPageView(page);
                    movies_ = std::move(arrived);
                }
            }
            if (current && grid_) grid_->reloadData();
        } else if (current && !noResultLabel_) {
            showNoResultLabel();
            movies_.clear();
            if (grid_) grid_->reloadData();
        }
        if (current) setState(QNNetStateLoaded);
    } else if (result == -1) {
        setState(QNNetStateNothing);
        if (page > 1) --currentPageIndex_;  // a later pull-up asks for the failed page again
        if (qn_isCurrentVisible(this)) {
            if (NetworkStatus() == 0) {
                ETRAlertView::showWithTitle(std::nullopt, kNoNetwork, kOk);
            } else if (!movies_.empty()) {
                // With movies still on screen the message has just an OK button; the retry choice
                // below is for an empty grid.
                ETRAlertView::showWithTitle(std::nullopt, fnd::UString("获取频道页数据失败"), kOk);
            } else {
                std::weak_ptr<ChannelContentController> weak =
                    std::static_pointer_cast<ChannelContentController>(shared_from_this());
                ETRAlertView::showWithTitle(
                    std::nullopt, fnd::UString("获取频道页数据失败"),
                    [weak](int button) {
                        if (auto self = weak.lock(); self && button == 1) {
                            self->showLoading();
                            self->reloadChannelData();
                        }
                    },
                    0, Value(), std::nullopt, {kOk, kRetry});
            }
        }
    }
    if (pullUpHeld_ && !firstPageAwaited_) {
        // The pull-up that waited for page 1 goes on with its footer refreshing.
        pullUpHeld_ = false;
        // Returning here leaves the footer open for the page now being fetched, or for its closing
        // text. After a failure the code goes on and closes header and footer.
        if (result == 0) {
            loadNextPageOrEnd();
            return;
        }
    }
    // While the finger still drags the grid, header and footer are left as they are, so the
    // content does not jump under it.
    if (grid_ && !grid_->isDragging()) stopRefresHeaderAndFooter();
}

// Builds a flat list of names and values: the channel title, then each filter's English title with
// its selected option, then "order" and "page" with theirs. An index outside the options, such as
// -1 for no selection, is reported as an empty string, so the pairs stay aligned.
void ChannelContentController::reportPageView(int page) {
    Value::Array ids{Value(reportTitle_)};
    for (const FilterType& filter : filters_) {
        ids.push_back(Value(filter.titleEn));
        const int s = filter.selectedOptionIndex;
        ids.push_back(Value(s >= 0 && size_t(s) < filter.options.size() ? filter.options[s].second : std::string()));
    }
    ids.push_back(Value("order"));
    const int s = orders_.selectedOptionIndex;
    ids.push_back(Value(s >= 0 && size_t(s) < orders_.options.size() ? orders_.options[s].second : std::string()));
    ids.push_back(Value("page"));
    ids.push_back(Value(page));
    ReportManager::sharedInstance()->reportPV(kPageTypeChannel, Value::array(std::move(ids)), Value());
}

void ChannelContentController::stopRefresHeaderAndFooter() {
    if (!grid_) return;
    grid_->setRefreshOnHeader(false);
    grid_->setRefreshOnFooter(false);
    if (grid_->refreshHeader()) grid_->refreshHeader()->setHidden(true);
    if (grid_->refreshFooter()) grid_->refreshFooter()->setHidden(true);
}

// -- filters and sort orders

void ChannelContentController::addFilterButton() {
    // Any earlier button goes first, so repeated set-up replies do not pile up buttons on the
    // view.
    removefilterButton();
    filterButton_ = std::make_shared<ui::Button>(ui::Rect(241, 10, 66, 29), ui::ButtonType::custom);
    filterButton_->addTarget(shared_from_this(), "onFilterButtonClicked:", ui::ControlEventTouchUpInside);
    setFilterButtonImage(false);
    view().addSubview(filterButton_);
}

void ChannelContentController::removefilterButton() {
    if (filterButton_) filterButton_->removeFromSuperview();
    filterButton_.reset();
}

// The pictures depend on whether the panel is open, and the selected one also serves the
// highlighted state. Does nothing when the button has been removed.
void ChannelContentController::setFilterButtonImage(bool open) {
    if (!filterButton_) return;
    const std::shared_ptr<ui::Image> normal = qn_imageNamed(open ? "filter_button_down_normal" : "filter_button_normal");
    const std::shared_ptr<ui::Image> selected =
        qn_imageNamed(open ? "filter_button_down_selected" : "filter_button_selected");
    filterButton_->setImage(normal, ui::ControlStateNormal);
    filterButton_->setImage(selected, ui::ControlStateSelected);
    filterButton_->setImage(selected, ui::ControlStateHighlighted);
}

void ChannelContentController::addOrderSegmented() {
    removeOrderSegmented();
    auto bar = std::make_shared<QNSegmentedControl>(ui::Rect(16, 10, 160, 29));
    bar->setBackgroundColor(ui::Color::clear());
    bar->setSegmentWidth(10);
    bar->setMaxVisibleSegmnetNumber(4);
    bar->setSegmentMargin(0);
    bar->setSegmentSizeIsEqual(false);
    bar->setTitleColor(ui::Color::rgba255(44, 161, 241));
    bar->setSelectedTitleColor(ui::Color::white());
    bar->setFontSize(16);
    bar->setTitlePadding(10);
    bar->setArrowGap(10);
    view().addSubview(bar);
    orderSegmentedBar_ = bar;
}

void ChannelContentController::removeOrderSegmented() {
    if (orderSegmentedBar_) orderSegmentedBar_->removeFromSuperview();
    orderSegmentedBar_.reset();
}

void ChannelContentController::initOrderSegementedBar(const FilterType& orders) {
    addOrderSegmented();
    QNSegmentedControl& bar = *orderSegmentedBar_;
    const int n = int(orders.options.size());
    if (n >= 1) {
        bar.setNumberOfSegments(n, true);
        for (int i = 0; i < n; ++i) {
            // The first and last segments have their own end pieces and get no unselected picture.
            // With three orders they are left, middle and right; a single order counts as first,
            // because last needs at least two.
            const bool first = i == 0, last = i == n - 1 && n >= 2;
            std::shared_ptr<ui::Image> image = first || last ? nullptr : qn_imageNamed("order_middle_unselected");
            std::shared_ptr<ui::Image> selected =
                qn_imageNamed(first ? "order_left_selected" : last ? "order_right_selected" : "order_middle_selected");
            bar.setImage(image, selected, fnd::UString(orders.options[i].first), unsigned(i));
        }
    }
    bar.requestLayout();
    bar.setLeftFrame(qn_imageNamed("order_left_normal"));
    bar.setMidFrame(qn_imageNamed("order_middle_normal"));
    bar.setRightFrame(qn_imageNamed("order_right_normal"));
    // The default is selected before the target is added, so setting it cannot call
    // onOrderSegmentChanged and start a needless request.
    bar.setSelectedSegmentIndex(orders.selectedOptionIndex);
    bar.addTarget(shared_from_this(), "onOrderSegmentChanged:", ui::ControlEventValueChanged);
}

void ChannelContentController::onFilterButtonClicked() {
    // Whether the background exists tells whether the panel is open, so the same button opens and
    // closes it.
    if (channelFilterBackground_) {
        if (channelMaskView_) channelMaskView_->removeFromSuperview();
        channelMaskView_.reset();
        hideFilterButtonPlanel();
        return;
    }
    if (filterButton_) filterButton_->setSelected(true);
    setFilterButtonImage(true);
    channelFilterBackground_ = std::dynamic_pointer_cast<ui::Control>(viewWithNib(kFilterBackgroundLayout, nullptr));
    if (!channelFilterBackground_) return;
    channelFilterBackground_->addTarget(shared_from_this(), "onFilterBackgroundOneFingerOneTap:",
                                        ui::ControlEventTouchUpInside);
    // Each filter counts for 44 points: three filters give a panel 132 high.
    const float height = 44.0f * float(filters_.size());
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 320, height));
    content->setBackgroundColor(ui::Color::clear());
    content->setFrame(ui::Rect(0, kControlsHeight, 320, height));
    channelFilterBackground_->addSubview(content);
    view().addSubview(channelFilterBackground_);
    channelMaskView_ = std::make_shared<ui::View>(ui::Rect(0, 0, 320, height));
    // Index 0 puts the blur behind the content view, its sibling, whose frame it copies.
    channelFilterBackground_->insertSubviewAtIndex(QNBlurView::initWithFrame(content->frame()), 0);
    float y = 0;
    for (size_t i = 0; i < filters_.size(); ++i) {
        FilterType& filter = filters_[i];
        // A filter with fewer than two options leaves nothing to choose and gets no row, though
        // its index still goes into each request.
        if (filter.options.size() < 2) continue;
        auto bar = std::dynamic_pointer_cast<ui::View>(viewWithNib(kFilterBarLayout, nullptr));
        ui::View* tagged = bar ? bar->viewWithTag(kFilterBarSegments) : nullptr;
        // The tag lookup gives a plain pointer; an owning one is needed so that the filter can
        // keep a weak link to its bar.
        auto segments = tagged ? std::dynamic_pointer_cast<QNSegmentedControl>(tagged->shared_from_this()) : nullptr;
        if (!segments) continue;
        if (qn_systemVersionBelow(7))
            if (auto* back = dynamic_cast<ui::ImageView*>(bar->viewWithTag(kFilterBarBackground)))
                back->setImage(qn_imageNamed(i + 1 == filters_.size() ? "filter_panel_bottom" : "filter_panel_bar"));
        QNSegmentedControl& s = *segments;
        s.setSegmentWidth(16);
        s.setSegmentSizeIsEqual(false);
        s.setBackgroundColor(ui::Color::clear());
        s.setTitleColor(ui::Color::rgba255(81, 81, 81));
        s.setSelectedTitleColor(ui::Color::rgba255(44, 161, 241));
        s.setSizeToFitSegments(true);
        s.setFontSize(15);
        s.setShowMoreArrow(true);
        s.setArrowGap(13);
        s.setRightArrow(qn_imageNamed("channel_classify_bar_right_arrow"));
        s.setLeftArrow(qn_imageNamed("channel_classify_bar_left_arrow"));
        s.setTitlePadding(10);
        s.setNumberOfSegments(int(filter.options.size()), true);
        for (size_t j = 0; j < filter.options.size(); ++j)
            s.setImage(nullptr, nullptr, fnd::UString(filter.options[j].first), unsigned(j));
        s.requestLayout();
        ui::Rect frame = bar->frame();
        frame.origin = ui::Point{0, y};
        bar->setFrame(frame);
        content->addSubview(bar);
        // The position moves on only after a row was really added, so skipped filters leave no
        // gap.
        y = frame.max_y();
        s.setSelectedSegmentIndex(filter.selectedOptionIndex);
        s.scrollToSegmentIndex(filter.selectedOptionIndex, false);
        // This link is how onFilterSegmentChanged finds the filter that belongs to a bar. It is
        // weak, so it does not keep the bar alive once the panel closes.
        filter.filterBar = segments;
        s.addTarget(shared_from_this(), "onFilterSegmentChanged:", ui::ControlEventValueChanged);
    }
    // Turning interaction off on the mask lets touches pass through to the bars. The mask is added
    // last, above the rows, so that it can cover them when it is switched on.
    enableFilterButtons();
    content->addSubview(channelMaskView_);
}

// Resetting the background is what marks the panel as closed for the next tap on the filter
// button. The selections live in filters_ and survive this.
void ChannelContentController::hideFilterButtonPlanel() {
    if (channelFilterBackground_) channelFilterBackground_->removeFromSuperview();
    channelFilterBackground_.reset();
    if (filterButton_) filterButton_->setSelected(false);
    setFilterButtonImage(false);
}

// The sense is reversed: the clear mask lies over the rows, so letting it take touches stops them
// from reaching the filter bars.
void ChannelContentController::disableFilterButtons() {
    if (channelMaskView_) channelMaskView_->setUserInteractionEnabled(true);
}

void ChannelContentController::enableFilterButtons() {
    if (channelMaskView_) channelMaskView_->setUserInteractionEnabled(false);
}

void ChannelContentController::onOrderSegmentChanged(QNSegmentedControl& bar) {
    // The jump to the top is not animated, because the list under it is about to be replaced.
    if (grid_) qn_scrollToTopAnimated(grid_.get(), false);
    orders_.selectedOptionIndex = bar.selectedSegmentIndex();
    showSelectedCombination(true);
}

void ChannelContentController::onFilterSegmentChanged(QNSegmentedControl& bar) {
    // A filter whose bar is gone locks to null, which never equals the address of a live bar, so
    // it cannot match by mistake.
    auto it = std::find_if(filters_.begin(), filters_.end(),
                           [&bar](const FilterType& f) { return f.filterBar.lock().get() == &bar; });
    if (it == filters_.end()) return;
    it->selectedOptionIndex = bar.selectedSegmentIndex();
    // Blocks further choices for a short while after each change. The mask is lifted by the timer
    // or by the next list reply, whichever comes first.
    disableFilterButtons();
    later(kFilterMaskDelay, [](ChannelContentController& self) { self.enableFilterButtons(); });
    showSelectedCombination(false);
}

// Shows the cached page 1 of the new selection at once where there is one, then asks for a fresh
// copy if there is a network. The indexes must be updated before this call, because both the cache
// name and the request are built from them.
void ChannelContentController::showSelectedCombination(bool reloadWhenNothingToShow) {
    const std::string name = qn_protoCallGet("getSelectedFilterDescrition:", combination(1)).text();
    // Cleared before the cache is read, so that no movie of the former selection remains when
    // there is no cache file.
    movies_.clear();
    if (IsCacheName(name)) {
        // Only movies are read from the cache file, whatever else it holds.
        if (std::optional<Value> stored = fnd::KeyedUnarchiver::unarchive_file(fnd::DataRoot::current().tmp() + "/" + name))
            for (const Value& item : stored->items())
                if (auto movie = item.object_as<MovieData>()) movies_.push_back(movie);
    }
    const bool network = NetworkStatus() != 0;
    // Three cases follow: cached movies are shown straight away, an empty list with a network
    // shows the loading view, and an empty list offline shows the no-result label.
    if (!movies_.empty()) {
        hideNoResultLabel();
        hideNoNetworkView();
        if (grid_) grid_->reloadData();
    } else if (network) {
        showLoading();
    } else {
        showNoResultLabel();
        if (reloadWhenNothingToShow && grid_) grid_->reloadData();
    }
    // This runs after a cache hit too; the reply then replaces the cached movies and rewrites the
    // file.
    if (network) reloadChannelData();
}

// -- posters and seen marks

bool ChannelContentController::gridAtRest() const {
    // Cells ask for posters only when this is true, so fast scrolling does not send a request for
    // each cell that passes by. The end of a drag or of the deceleration reloads the grid, and the
    // cells then on screen ask.
    return grid_ && !grid_->isDragging() && !grid_->isDecelerating() && !grid_->isTracking();
}

// Sends the movie's place in the list along with its id, so the reply can find the entry without a
// search. A movie without a poster address is left out.
void ChannelContentController::reqChannelPoster(MovieData& movie, int page, int index) {
    if (fnd::is_empty_text(movie.thumbnailURL)) return;
    qn_protoCallReq("reqChannelPoster:",
                    Value::array({Value(channelIndex_), Value(movie.movieId), Value(Text(movie.thumbnailURL)),
                                  Value(displayType_ == 0 ? "poster.jpg" : "h_poster.jpg"), Value(page), Value(index)}));
    // Keeps later redraws from asking again; rspChannelPoster clears it on failure, so the poster
    // can be asked for another time.
    movie.reqThumbnail = true;
}

void ChannelContentController::rspChannelPoster(const Value& reply) {
    if (reply.at(0).int_value() != channelIndex_) return;
    const int k = reply.at(5).int_value();
    // The list may have been replaced since the request, so the index must lie inside it and the
    // movie there must still have the id that was asked for. Otherwise the reply is dropped.
    if (k < 0 || size_t(k) >= movies_.size() || movies_[k]->movieId != reply.at(2).int_value()) return;
    MovieData& movie = *movies_[k];
    if (reply.at(1).int_value() != 0) {
        movie.reqThumbnail = false;
        return;
    }
    movie.thumbnailPath = fnd::optional_text(reply.at(3));
    if (fnd::is_empty_text(movie.thumbnailPath)) movie.reqThumbnail = false;
    // Turns the list index back into a cell: with three columns, index 7 is row 2, column 1. While
    // the grid moves, nothing is redrawn here; the reload at the end of the movement picks up the
    // new path.
    if (gridAtRest()) grid_->reloadCellForRow(k / kColumns, k % kColumns);
}

bool ChannelContentController::isMovieSeen(uint64_t movieId) {
    return qn_protoCallGet("movieHasBookmark:", Value::array({Value(static_cast<unsigned long long>(movieId)), Value(0)}))
        .bool_value();
}

void ChannelContentController::onMovieSeenFromPlayer(const Value& movieId) {
    // The notice alone is not enough; the bookmark is looked up first. Then the first entry with
    // this id is marked, and the grid is reloaded only if the mark really changed.
    if (!isMovieSeen(movieId.uint64_value())) return;
    for (const auto& movie : movies_) {
        if (movie->movieId != movieId.int_value()) continue;
        if (movie->seen) return;
        movie->seen = true;
        if (isViewLoaded() && grid_) grid_->reloadData();
        return;
    }
}

void ChannelContentController::onClearBookMarkNotification() {
    for (const auto& movie : movies_) movie->seen = false;
}

// -- no network, no result

void ChannelContentController::showNoNetworkView() {
    // The pointer doubles as the sign that the notice is up, so a second call does not stack
    // another one. It is reset in hideNoNetworkView.
    if (noNetworkView_ || !isViewLoaded()) return;
    noNetworkView_ = std::dynamic_pointer_cast<ui::View>(viewWithNib(kNoNetworkLayout, nullptr));
    if (!noNetworkView_) return;
    noNetworkView_->setBackgroundColor(ui::Color::clear());
    noNetworkView_->setHidden(false);
    // Inserted directly above the grid, so views that already lie further up stay over the notice.
    if (grid_) view().insertSubviewAboveSubview(noNetworkView_, grid_.get());
    else view().addSubview(noNetworkView_);
}

void ChannelContentController::hideNoNetworkView() {
    if (noNetworkView_) noNetworkView_->removeFromSuperview();
    noNetworkView_.reset();
}

void ChannelContentController::showNoResultLabel() {
    if (noResultLabel_ || !grid_) return;
    auto label = std::make_shared<ui::Label>(ui::Rect());
    label->setText(fnd::UString(kNoResultText));
    label->setFont(ui::Font::bold_system(20));
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::center);
    label->setTextColor(ui::Color::gray());
    // The label must have its size before the centre is set, since its frame follows from both.
    label->sizeToFit();
    const ui::Rect frame = grid_->frame();
    label->setCenter(ui::Point{frame.origin.x + frame.size.width / 2, (frame.size.height - frame.origin.y) / 2});
    grid_->addSubview(label);
    noResultLabel_ = label;
}

void ChannelContentController::hideNoResultLabel() {
    if (noResultLabel_) noResultLabel_->removeFromSuperview();
    noResultLabel_.reset();
}

// -- the grid

int ChannelContentController::numberColumnsOfRowInGridView(ui::TableView&) { return kColumns; }
int ChannelContentController::numberCellsInGridView(ui::TableView&) { return int(movies_.size()); }
ui::Size ChannelContentController::cellSizeInGridView(ui::TableView&) { return CellSize(displayType_); }
float ChannelContentController::gapBetweenRowsInGridView(ui::TableView&) { return kGap; }
float ChannelContentController::gapBetweenColsInGridView(ui::TableView&) { return kGap; }
std::optional<float> ChannelContentController::alignLeftInGridView(ui::TableView&) { return kGap; }

// Fills a new or reused cell. It starts from the default poster and then puts in the movie's own
// picture, or asks for it if the grid is at rest. The texts and marks are set again on each call,
// because a reused cell still carries those of its former movie.
std::shared_ptr<ui::View> ChannelContentController::gridViewCellForRowColumnsReused(ui::TableView& grid, int row,
                                                                                    int column,
                                                                                    std::shared_ptr<ui::View> reused) {
    std::shared_ptr<ui::View> cell = reused;
    if (!cell) cell = std::dynamic_pointer_cast<ui::View>(viewWithNib(displayType_ == 0 ? kCellLayout0 : kCellLayout1, nullptr));
    if (!cell) return cell;
    auto* poster = Tagged<ui::ImageView>(*cell, kCellPoster);
    if (poster) {
        poster->layer().setCornerRadius(3.0f);
        poster->setClipsToBounds(true);
    }
    const std::shared_ptr<ui::Image> defaultPoster = DefaultPoster(displayType_);
    // The former picture is noted before the default replaces it, because the fade below depends
    // on it.
    const std::shared_ptr<const ui::Image> old = poster ? poster->image() : nullptr;
    if (poster) poster->setImage(defaultPoster);
    // Cells are numbered row by row: with three columns, row 2 and column 1 give index 7. A cell
    // past the end of the list keeps the default poster and returns early.
    const int i = row * kColumns + column;
    if (i < 0 || size_t(i) >= movies_.size()) return cell;
    MovieData& m = *movies_[i];
    bool ask = false;
    if (!fnd::is_empty_text(m.thumbnailPath)) {
        // The file is read when the cell is first drawn and the picture is then kept with the
        // movie, so scrolling back does not read it again.
        if (!m.thumbnailImage) {
            m.thumbnailImage = ui::Image::imageWithContentsOfFile(Text(m.thumbnailPath));
            if (!m.thumbnailImage) {
                // A file that cannot be read as a picture is forgotten, and a new request goes out
                // only if none was sent before.
                m.thumbnailPath = fnd::UString("");
                ask = !m.reqThumbnail;
            }
        }
        if (m.thumbnailImage && poster) {
            poster->setImage(m.thumbnailImage);
            // The fade runs only when the cell showed the default poster before, so a mere redraw
            // does not flicker. Pointers are compared, so this relies on qn_imageNamed giving the
            // same object for the same name.
            if (old == defaultPoster) {
                poster->setAlpha(0.1f);
                ui::View::animateWithDuration(1.0, [poster] { poster->setAlpha(1.0f); });
            } else if (displayType_ == 0) {
                SetHidden(*cell, kCellShade, false);
            }
        }
    } else {
        if (displayType_ == 0) SetHidden(*cell, kCellShade, true);
        ask = !m.reqThumbnail;
    }
    if (ask && gridAtRest()) reqChannelPoster(m, grid.tag(), i);

    SetText(*cell, kCellName, Text(m.name));
    if (displayType_ == 0) {
        const bool trailer = Text(m.versionInfo) == "预告片";
        SetHidden(*cell, kCellTrailer, !trailer);
        // Every badge is set, so that a reused cell carries none over.
        SetHidden(*cell, kCellSuperHD, trailer || !(Text(m.versionInfo) == "1080P" && UIDeviceExtension::isSupportSuperHD()));
        // A score of zero or less is shown as blank, others with one decimal: 7.5 gives "7.5" and
        // 8 gives "8.0".
        SetText(*cell, kCellScore, m.score <= 0 ? std::string() : fnd::format("%.1f", {Value(double(m.score))}));
        const bool tag = !fnd::is_empty_text(m.versionTag);
        SetHidden(*cell, kCellVersionBack, !tag);
        SetHidden(*cell, kCellVersionLabel, !tag);
        SetText(*cell, kCellVersionLabel, Text(m.versionTag));
        SetHidden(*cell, kCellSeen, !m.seen);
    } else {
        // The landscape cell takes the trailer mark from versionTag, while the portrait cell above
        // reads versionInfo.
        SetHidden(*cell, kCellTrailer, Text(m.versionTag) != "预告片");
        SetHidden(*cell, kCellScore, !m.seen);  // the seen marker of the landscape cell
    }
    return cell;
}

// The cells asked for no posters while the grid was moving; this reload gives the ones now on
// screen the chance to do so.
void ChannelContentController::gridViewDidEndDecelerating(ui::TableView&) {
    if (grid_) grid_->reloadData();
}

void ChannelContentController::gridViewDidEndDraggingWillDecelerate(ui::TableView&, bool) {
    if (grid_) grid_->reloadData();
}

void ChannelContentController::gridViewRefreshStateDidChangedOnHeader(QNRefreshGridView& grid, int state) {
    ui::View* header = grid.refreshHeader().get();
    if (!header) return;
    ui::View* arrow = header->viewWithTag(kHeaderArrow);
    auto* last = Tagged<ui::Label>(*header, kHeaderLastRefresh);
    switch (state) {
        case QNRefreshGridIdle:
            // Hiding the time label is also the signal for the next pull to work out its text
            // anew.
            if (last) last->setHidden(true);
            break;
        case QNRefreshGridBeyond:
            SetText(*header, kHeaderStatus, "释放刷新");
            if (arrow) {
                arrow->setHidden(false);
                ui::View::animateWithDuration(0.18, [arrow] { arrow->setTransform(ui::AffineTransform::rotation(float(M_PI))); });
            }
            break;
        case QNRefreshGridPulled:
            header->setHidden(false);
            SetHidden(*header, kHeaderLogo, true);
            SetText(*header, kHeaderStatus, "下拉刷新");
            // The text is set once per pull: after that the label is visible and further Pulled
            // states skip this, so the time does not change under the finger.
            if (last && last->isHidden()) {
                const std::string since =
                    lastDate_ == 0 ? std::string("0秒")
                                   : leftDaysFromDate(fnd::Date{lastDate_}, fnd::date_now());
                last->setText(fnd::UString(fnd::format("上次刷新:%@", {Value(since)})));
                last->setHidden(false);
            }
            if (arrow) {
                arrow->setHidden(false);
                ui::View::animateWithDuration(0.18, [arrow] { arrow->setTransform(ui::AffineTransform()); });
            }
            break;
        case QNRefreshGridRefreshing:
            SetHidden(*header, kHeaderLogo, false);
            if (arrow) arrow->setHidden(true);
            // The load starts after a short delay. It goes straight to page 1 and does not pass
            // through the state check in refresh.
            later(kPullDownDelay, [](ChannelContentController& self) {
                self.showLoading();
                self.reloadChannelData();
            });
            break;
        default:
            break;
    }
}

void ChannelContentController::gridViewRefreshStateDidChangedOnFooter(QNRefreshGridView& grid, int state) {
    ui::View* footer = grid.refreshFooter().get();
    if (!footer) return;
    if (state == QNRefreshGridBeyond) {
        SetText(*footer, kFooterStatus, kLoadingText);
        footer->setHidden(false);
    } else if (state == QNRefreshGridRefreshing) {
        // With page 1 still on its way, the number of pages is not yet known for this selection.
        // The pull-up is therefore remembered, and rspChannelMovieList carries on with it once
        // page 1 has arrived.
        if (firstPageAwaited_) {
            showFooterLoading(true);
            pullUpHeld_ = true;
        } else {
            loadNextPageOrEnd();
        }
    }
}

// On page 1 of 3 this moves on to 2 and requests it; on page 3 of 3 it shows the closing text and
// shuts the footer after a delay. The index goes up before the reply, so rspChannelMovieList takes
// it back down if the page fails.
void ChannelContentController::loadNextPageOrEnd() {
    const bool more = currentPageIndex_ < totalPageCount_;
    showFooterLoading(more);
    if (more) {
        ++currentPageIndex_;
        reloadChannelDataAtPage(currentPageIndex_);
    } else {
        later(kLastPageDelay, [](ChannelContentController& self) { self.stopRefresHeaderAndFooter(); });
    }
}

void ChannelContentController::showFooterLoading(bool loading) {
    ui::View* footer = grid_ ? grid_->refreshFooter().get() : nullptr;
    if (!footer) return;
    SetText(*footer, kFooterStatus, loading ? kLoadingText : kLastPageText);
    SetHidden(*footer, kFooterAnimation, !loading);
}

// -- taps

void ChannelContentController::gridViewDidSelectCellAtRowColumn(ui::TableView&, int row, int column) {
    // The checks run in order: without a network there is only a message, and for an address
    // reported as abroad the region notice is played. Only after these is the movie looked up.
    if (NetworkStatus() == 0) {
        ETRAlertView::showWithTitle(std::nullopt, kNoNetwork, kOk);
        return;
    }
    if (qn_protoCallGet("getIsAboardIp:", Value()).bool_value()) {
        if (AppDelegate* app = App(); app && app->objPlayerLayer)
            app->objPlayerLayer->playVideo(
                Value::array({Value(7), Value(appShellHost() ? appShellHost()->regionNoticeClip() : std::string()), Value("仅限中国大陆地区使用")}), nullptr);
        return;
    }
    const int i = row * kColumns + column;
    if (i < 0 || size_t(i) >= movies_.size()) return;
    // This copy of the shared pointer keeps the movie alive for the report below, even if opening
    // it causes the list to be replaced.
    std::shared_ptr<MovieData> movie = movies_[i];
    openMovie(movie);
    ReportManager::sharedInstance()->reportClick(kPageTypeChannel, Value(), Value(fnd::format("%d", {Value(movie->movieId)})),
                                                 Value(reportTitle_));
}

// Hands the player the details as a list by position, so their order matters. The detail address
// must be set beforehand, as openMovie does for episodes.
void ChannelContentController::playMovie(MovieData& m) {
    AppDelegate* app = App();
    if (!app || !app->objPlayerLayer) return;
    app->objPlayerLayer->playVideo(
        Value::array({Value(0), Value(m.movieId), Value(0), Value(Text(m.detailUrl)), Value(Text(m.name)),
                      Value(Text(m.breif)), Value(Text(m.thumbnailPath)), Value(0)}),
        nullptr);
}

// On the navigation controller of the channel screen that shows this grid.
void ChannelContentController::openWebPage(const MovieData& m) {
    const std::string address = Text(m.actionUrl());
    // The channel screen is held weakly and may be gone or stand outside a navigation controller;
    // then no page opens.
    auto screen = std::dynamic_pointer_cast<ui::ViewController>(delegate_.lock());
    ui::NavigationController* nav = screen ? screen->navigationController() : nullptr;
    if (address.empty() || !nav) return;
    std::shared_ptr<QNWebViewController> page = QNWebViewController::initWithURL(address);
    page->setCanGoBack(false);
    page->setHideAppTabbarWhenAppear(true);
    page->setNeedLoading(true);
    if (m.isAds) {
        page->setTopBarStyle(2);
        page->setTitle(m.name);
    }
    nav->pushViewController(page, true);
}

void ChannelContentController::openMovie(const std::shared_ptr<MovieData>& movie) {
    MovieData& m = *movie;
    // The action decides first: 2 and 3 open the address outside the app, 4 plays an episode and 1
    // shows a web page. For other values, autoplay 1 starts the player and the rest open the
    // detail page.
    switch (m.action) {
        case 2:
        case 3:
            if (std::string address = Text(m.actionUrl()); !address.empty()) fnd::Application::shared().open_url(address);
            return;
        case 4:
            // The built address is written into the shared movie record, because playMovie reads
            // it from there.
            m.detailUrl = fnd::UString(qn_constructEpisodeUrl(m.movieId, m.movieType));
            playMovie(m);
            return;
        case 1:
            openWebPage(m);
            return;
        default:
            break;
    }
    if (m.autoplay == 1) {
        playMovie(m);
        return;
    }
    // The detail page is made from its class name and set up through selectors, so this code does
    // not depend on its type. A page that does not respond to a selector is still shown, just
    // without that value.
    std::shared_ptr<ui::ViewController> detail = makePageOfClass(kDetailPageClass);
    if (detail->responds_to("initWithMovieData:"))
        detail->perform("initWithMovieData:", Value(MovieData::movieDataCopy(movie.get())));
    if (detail->responds_to("setParent:")) detail->perform("setParent:", Value(shared_from_this()));
    std::shared_ptr<ui::ViewController> tabs;
    // Without the app's tab container, tabs stays null and is passed on like that.
    if (AppDelegate* app = App(); app && app->objUILayer && app->objUILayer->ctrlApp())
        tabs = std::static_pointer_cast<ui::ViewController>(app->objUILayer->ctrlApp()->shared_from_this());
    QNCommonKits::presentModalViewController1(detail, "", false, tabs, true);
}
