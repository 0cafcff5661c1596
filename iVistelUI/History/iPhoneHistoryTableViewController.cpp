/*
 * Shows the play history in a table that merges the device's own records with those of the cloud
 * account, beside a timeline column for today, yesterday and earlier. A load starts in
 * getServerHistory, which either sends a cloud query or falls back to what is at hand; answers
 * come back by name through class_info. Both sources are merged into _combineResultHistorys, and
 * the cells, the timeline, the taps and the poster answers all read that list by row number. The
 * tick marks in _historyChecked follow the same row numbers, so a change of the list has to be
 * followed by a check of the marks, a table reload and a redraw of the timeline.
 */
#include "iVistelUI/History/iPhoneHistoryTableViewController.h"

#include <algorithm>
#include <filesystem>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/device_info.h"
#include "host/foundation/data_root.h"
#include "host/foundation/date_format.h"
#include "host/foundation/run_loop.h"
#include "host/ui/control.h"
#include "host/ui/gesture.h"
#include "host/ui/layout.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/AppShellHost.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI/Common/RowEditing.h"
#include "iVistelUI/History/HistoryCloudQuery.h"
#include "iVistelUI/History/HistoryRecordMerge.h"
#include "iVistelUI/History/HistoryRowTexts.h"
#include "iVistelUI/History/iPhoneHistoryViewController.h"

using fnd::UString;
using fnd::Value;

namespace {

constexpr int kModuleHistory = 7, kModuleUser = 13;
constexpr const char* kDefaultPoster = "default_poster_196_120.png";
constexpr const char* kNoNetwork = "网络未连接,请检查网络!";
// These go first in the array given to playVideo; the values that follow differ, two for the
// notice clip and seven for a recorded video.
constexpr int kPlayTypeNoticeClip = 7, kPlayTypeVod2 = 11;
constexpr const char* kDetailPageClass = "MovieDetailViewController";

// The answers this controller listens for. The constructor path and the destructor both walk this
// list, and each name needs an entry of the same spelling in class_info, since answers are
// delivered by name.
const char* const kAnswers[] = {"rspHistoryInfos:",      "rspSendHistoryRecordToServer:", "rspDeleteServerHistory:",
                                "rspClearServerHistory:", "rspHistoryPoster:",             "rspUpdateCachedRecords:",
                                "onNetworkChanged:",      "onAppStateChanged:"};

AppDelegate* App() { return AppDelegate::shared(); }

// Gives 0 while the app object or its assist layer does not exist yet, which the callers treat the
// same as being offline.
int NetworkStatus() {
    AppDelegate* app = App();
    return app && app->objAssistLayer ? app->objAssistLayer->getNetworkStatus() : 0;
}

// The error_code overload keeps a missing or unreadable path from throwing; such a path, like a
// directory, simply counts as not there.
bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Finds a cell's subview by tag. The result is null both when the tag is absent and when the view
// has another type, so callers test it before use.
template <class T>
T* Part(ui::View& cell, int tag) {
    return dynamic_cast<T*>(cell.viewWithTag(tag));
}

// Turns a raw view pointer into an owning one, which works only for a view already held by a
// shared_ptr.
std::shared_ptr<ui::View> Shared(ui::View* v) { return std::static_pointer_cast<ui::View>(v->shared_from_this()); }

std::string Text(const fnd::OptionalText& text) { return fnd::utf8_of(text); }

// The picture of the file, else the default poster (an unreadable file is logged).
void ShowPosterFile(ui::ImageView* poster, const std::optional<std::string>& path) {
    if (!poster) return;
    std::shared_ptr<ui::Image> image = path && !path->empty() ? ui::Image::imageWithContentsOfFile(*path) : nullptr;
    if (!image && path && !path->empty()) QNZV_LOG(PAGE_HISTORY, "image = nil, path:%@", Value(*path));
    poster->setImage(image ? image : qn_imageNamed(kDefaultPoster));
}

// The detail page's movie type of a cloud record's type word.
int MovieTypeOf(const std::string& word) {
    static const std::pair<const char*, int> types[] = {
        {"movie", 1}, {"teleplay", 2}, {"tv", 3},        {"anime", 4},         {"documentary", 5},
        {"lesson", 6}, {"vmovie", 7},  {"entertainment", 101}, {"mtv", 103}};
    for (const auto& [name, type] : types)
        if (word == name) return type;
    // A word that is not in the table, an empty one included, is opened as a "movie".
    return 1;
}

// The merged list holds both kinds of record behind one reference type. LocalOf and CloudOf tell
// them apart by trying the cast: the one that does not fit gives null.
std::shared_ptr<HistoryData> LocalOf(const fnd::Ref& record) { return std::dynamic_pointer_cast<HistoryData>(record); }
std::shared_ptr<ServerHistoryData> CloudOf(const fnd::Ref& record) {
    return std::dynamic_pointer_cast<ServerHistoryData>(record);
}

}  // namespace

// Maps the names used for answers, gestures and button targets to the methods that handle them.
// The table is built once, on the first call. Entries that expect an object test its type first,
// so a call with anything else is dropped.
const fnd::Class& iPhoneHistoryTableViewController::class_info() {
    using Self = iPhoneHistoryTableViewController;
    static const fnd::Class cls =
        fnd::Class::make<Self, RefreshTableViewController>("iPhoneHistoryTableViewController", [](auto& ops) {
            ops.def("rspHistoryInfos:", [](Self& self, const Value& v) { self.rspHistoryInfos(v); });
            ops.def("rspUpdateCachedRecords:", [](Self& self, const Value& v) { self.rspUpdateCachedRecords(v); });
            ops.def("rspHistoryPoster:", [](Self& self, const Value& v) { self.rspHistoryPoster(v); });
            // The outcome of sending, deleting or clearing records in the cloud is only logged;
            // the list on screen does not wait for it or change with it.
            ops.def("rspSendHistoryRecordToServer:", [](Self&, const Value& v) {
                QNZV_LOG(PAGE_HISTORY, "the sendResult is :%@", v);
            });
            ops.def("rspDeleteServerHistory:", [](Self&, const Value& v) {
                QNZV_LOG(PAGE_HISTORY, "the deleteResult is :%@", v);
            });
            ops.def("rspClearServerHistory:", [](Self&, const Value& v) {
                QNZV_LOG(PAGE_HISTORY, "the clearResult is :%@", v);
            });
            ops.def("onNetworkChanged:", [](Self& self, const Value& v) { self.onNetworkChanged(v); });
            ops.def("onAppStateChanged:", [](Self& self, const Value& v) { self.onAppStateChanged(v); });
            ops.def("handleHistoryCellSwipe:", [](Self& self, const Value& v) {
                if (auto g = v.object_as<ui::GestureRecognizer>()) self.handleHistoryCellSwipe(*g);
            });
            ops.def("handleTapBg:", [](Self& self) { self.handleTapBg(); });
            ops.def("hideMaskView:", [](Self&, const Value& v) {
                if (auto mask = v.object_as<ui::View>()) mask->setHidden(true);
            });
            ops.def("checkBtnClicked:", [](Self& self, const Value& v) {
                if (auto b = v.object_as<ui::Button>()) self.checkBtnClicked(*b);
            });
            ops.def("cellHistoryDeleteBtnClicked:", [](Self& self, const Value& v) {
                if (auto b = v.object_as<ui::View>()) self.cellHistoryDeleteBtnClicked(*b);
            });
        });
    return cls;
}

// The parent is set before the handlers are registered, so an answer that arrives early already
// finds its page. A table made without this function listens to no answers.
std::shared_ptr<iPhoneHistoryTableViewController> iPhoneHistoryTableViewController::create(
    const std::shared_ptr<iPhoneHistoryViewController>& parent) {
    auto table = std::make_shared<iPhoneHistoryTableViewController>();
    table->_parent = parent;
    table->registerAnswers();
    return table;
}

iPhoneHistoryTableViewController::iPhoneHistoryTableViewController() : Subclass(ui::TableViewStyle::plain) {}

iPhoneHistoryTableViewController::~iPhoneHistoryTableViewController() {
    if (registered_)
        for (const char* name : kAnswers) qn_protoUnregHandlerOf(*this, name);
    // Delayed calls aimed at this object must not outlive it, so they are cancelled here.
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
    if (_bgTouchBtn) _bgTouchBtn->removeFromSuperview();
}

void iPhoneHistoryTableViewController::registerAnswers() {
    registered_ = true;
    // The registration stands left of &&, so every name is tried even after an earlier one has
    // failed; registered_ ends true only if all of them succeeded.
    for (const char* name : kAnswers) registered_ = qn_protoRegHandlerOf(*this, name) && registered_;
}

void iPhoneHistoryTableViewController::viewDidLoad() {
    RefreshTableViewController::viewDidLoad();
    ui::TableView& table = tableView();
    table.setSeparatorColor(std::nullopt);
    table.setBackgroundColor(ui::Color::clear());
    // Rows carry their own swipe recognizer, added when a cell is created, so the table's built-in
    // one is taken away to keep the two from competing for the same gesture.
    table.removeGestureRecognizer(&table.swipeToDeleteRecognizer());
}

// Null once the page is gone; callers then skip the work that needs it.
ui::View* iPhoneHistoryTableViewController::pageView() const {
    auto page = parent();
    return page ? &page->view() : nullptr;
}

// ---- Loading

void iPhoneHistoryTableViewController::getServerHistory() {
    // There are three ways through: a cloud query, the device's records alone when there is no
    // member or service, and a copied list when offline. Each must end in notifyRefreshFinished,
    // or the pull-down header would stay open; for the query that call comes in rspHistoryInfos.
    if (NetworkStatus() != 0) {
        const Value member = qn_protoCallGet("getMemberInfo:", Value());
        const std::string base = history_cloud::serviceBase(QNLogicSetting(history_cloud::kServiceSetting));
        if (member.is_nil() || base.empty()) {
            // The device's own records are shown all the same.
            QNZV_LOG(PAGE_HISTORY, "no member or no cloud history service: no query");
            refresh();
            notifyRefreshFinished();
            return;
        }
        showLoading(true);
        const host::DeviceInfo device = host::device_info();
        const history_cloud::Member who{member.at(11).uint64_value(), member.at(10).text()};
        const history_cloud::Device what{device.model, device.system_version, QNCommonKits::getAppVersion()};
        // Nothing is shown from here on until the answer reaches rspHistoryInfos, which also takes
        // the loading view away.
        qn_protoCallReq("reqHistoryInfos:", Value::array({Value(history_cloud::queryUrl(base, who, what))}));
        return;
    }
    ETRAlertView::showWithTitle(UString("提示"), UString("网络未连接,请检查网络后重试!"), UString("确定"));
    // Offline: a copy of the tab page's list, so that this page's deletions leave that one alone.
    std::shared_ptr<iPhoneHistoryViewController> tabPage;
    if (AppDelegate* app = App(); app && app->objUILayer && app->objUILayer->ctrlApp())
        tabPage = std::dynamic_pointer_cast<iPhoneHistoryViewController>(app->objUILayer->ctrlApp()->historyCtrl());
    if (tabPage && tabPage->cachedRecords()) {
        // When both pages already point at one list, the pointer is kept and no copy is made.
        // Otherwise the copy is shallow: the vector is new, but the records in it are shared.
        if (tabPage->cachedRecords() != _combineResultHistorys)
            _combineResultHistorys = std::make_shared<std::vector<fnd::Ref>>(*tabPage->cachedRecords());
        rebuildMarks();
        showOrUpdateDateImageView();
        if (isViewLoaded()) tableView().reloadData();
    }
    notifyRefreshFinished();
}

// The flag is set before checkEmpty runs, because checkEmpty suppresses the "no content" picture
// for as long as loading lasts.
void iPhoneHistoryTableViewController::showLoading(bool show) {
    _isRefreshing = show;
    if (ui::View* page = pageView()) {
        if (show) {
            if (auto overlay = qn_showLoadingViewWithTarget(page, nullptr, kLoadingTimeout)) (void)overlay;
        } else {
            qn_hideLoadingView(page);
        }
    }
    checkEmpty();
}

// Appends to historyListData without clearing it, so callers empty the list first or the records
// would appear twice. An id whose info yields no record is skipped.
void iPhoneHistoryTableViewController::obtainHistoryRecords() {
    const Value ids = qn_protoCallGet("getPlayHistoryList:", Value());
    for (const Value& id : ids.items()) {
        const int historyId = id.int_value();
        if (auto record = HistoryData::fromPlayHistoryInfo(historyId, qn_protoCallGet("getPlayHistoryInfo:", id)))
            historyListData.push_back(std::move(record));
    }
}

// Rereads the device's records and merges them with the cloud records already held, without asking
// the cloud again. Unlike reloadData it can leave the tick marks in place, and it redraws the
// timeline itself.
void iPhoneHistoryTableViewController::refresh() {
    historyListData.clear();
    obtainHistoryRecords();
    combineLocalAndServerHistoryRecord();
    // Marks go by row number. With the number of rows unchanged the ticks stay; otherwise they are
    // all dropped, so that the two lists keep the same length.
    if (_historyChecked.size() != _combineResultHistorys->size()) rebuildMarks();
    checkEmpty();
    if (isViewLoaded()) tableView().reloadData();
    showOrUpdateDateImageView();
}

// Merges again and drops all ticks. The timeline is not touched here, so callers that show new
// data follow up with showOrUpdateDateImageView.
void iPhoneHistoryTableViewController::reloadData() {
    qn_loadLogicModule(kModuleHistory);
    historyListData.clear();
    obtainHistoryRecords();
    combineLocalAndServerHistoryRecord();
    rebuildMarks();
    if (isViewLoaded()) tableView().reloadData();
    checkEmpty();
}

// Restores the rule that there is one mark for each row, all unticked, with _delCount back at 0 to
// match. Call it after the merged list has changed, not before, since the length is taken from
// that list.
void iPhoneHistoryTableViewController::rebuildMarks() {
    _historyChecked.assign(_combineResultHistorys->size(), false);
    _delCount = 0;
}

// The base class handles the pull first, and the load started after it closes the header through
// notifyRefreshFinished.
void iPhoneHistoryTableViewController::refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView& header) {
    RefreshTableViewController::refreshTableHeaderDidTriggerRefresh(header);
    getServerHistory();
}

void iPhoneHistoryTableViewController::onNetworkChanged(const Value& state) {
    const int status = state.at(0).int_value();
    // Only states 1 and 2 start a reload; a change to 0, which getServerHistory takes as offline,
    // leaves the list as it is.
    if (status == 1 || status == 2) refreshWithNetworkOrAppStateChange();
}

void iPhoneHistoryTableViewController::onAppStateChanged(const Value& state) {
    // The number test comes first so that a message without a state is not mistaken for state 0.
    if (state.at(0).is_number() && state.at(0).int_value() == 0) refreshWithNetworkOrAppStateChange();
}

bool iPhoneHistoryTableViewController::isLogined() {
    // The user module has to be loaded before it can be asked for the login state.
    qn_loadLogicModule(kModuleUser);
    return qn_protoCallGet("isLogined:", Value()).at(0).int_value() != 0;
}

// Without a login there is nothing to query, so only the local records are reread and merged
// again.
void iPhoneHistoryTableViewController::refreshWithNetworkOrAppStateChange() {
    if (isLogined()) getServerHistory();
    else refresh();
}

// Decides between three states: while loading, no tip; with records, no tip and the page's right
// button visible; with none, the button hidden and the tip centred over the page. It has to run
// after every change of the list or of _isRefreshing.
void iPhoneHistoryTableViewController::checkEmpty() {
    auto page = parent();
    if (_isRefreshing) {
        if (ivNoContentTip) QNCommonKits::removeImageTip(ivNoContentTip.get());
        return;
    }
    if (!_combineResultHistorys->empty()) {
        if (page) page->hideRightButton(false);
        if (ivNoContentTip) QNCommonKits::removeImageTip(ivNoContentTip.get());
        return;
    }
    if (page) page->hideRightButton(true);
    if (!page || !page->tablebackView || !isViewLoaded()) return;
    if (!ivNoContentTip) {
        std::shared_ptr<ui::Image> empty = qn_imageNamed("history_movie_is_empty");
        if (!empty) return;
        // The picture is shown at half its pixel size, so a bitmap of 200 by 160 takes up 100 by
        // 80. It is created once and reused for later empty lists.
        ivNoContentTip =
            std::make_shared<ui::ImageView>(ui::Rect(0, 0, empty->bitmap().width / 2.f, empty->bitmap().height / 2.f));
        ivNoContentTip->setImage(empty);
    }
    const ui::Rect table = tableView().frame();
    ui::Rect frame = ivNoContentTip->frame();
    // Centred across and placed 27 above the middle. In a table of 320 by 400, a tip of 100 by 80
    // lands at x = 110 and y = 200 - 27 - 40 = 133.
    frame.origin = ui::Point{(table.size.width - frame.size.width) / 2,
                             table.size.height / 2 - 27 - frame.size.height / 2};
    ivNoContentTip->setFrame(frame);
    QNCommonKits::appendImageTip(ivNoContentTip, page->tablebackView.get());
}

// ---- Replies

void iPhoneHistoryTableViewController::rspHistoryInfos(const Value& reply) {
    showLoading(false);
    notifyRefreshFinished();
    // An empty answer still rebuilds the list, from the device's records and the cloud records
    // kept from an earlier query.
    if (reply.is_nil()) {
        reloadData();
        showOrUpdateDateImageView();
        return;
    }
    // On an error code the old cloud records and the table stay as they are; they are cleared only
    // once a good answer is in hand.
    if (reply.at(0).int_value() != 0) return;
    _serverHistoryDatas.clear();
    for (const Value& item : reply.at(1).items())
        if (auto record = ServerHistoryData::fromCloudRecord(item)) {
            // A position past the end cannot be resumed, so it restarts at zero: timing 5400 with
            // length 5000 becomes 0, while 5000 of 5000 stays.
            if (record->movieTiming > record->movieLength) record->movieTiming = 0;
            _serverHistoryDatas.push_back(std::move(record));
        }
    reloadData();
    showOrUpdateDateImageView();
}

// Adds the received records to the cloud list already held, where rspHistoryInfos replaces it. An
// empty answer adds nothing but still merges and redraws; an error code or an answer with no items
// changes nothing.
void iPhoneHistoryTableViewController::rspUpdateCachedRecords(const Value& reply) {
    if (!reply.is_nil()) {
        if (reply.at(0).int_value() != 0 || reply.at(1).count() == 0) return;
        for (const Value& item : reply.at(1).items())
            if (auto record = ServerHistoryData::fromCloudRecord(item)) _serverHistoryDatas.push_back(std::move(record));
    }
    reloadData();
    showOrUpdateDateImageView();
}

void iPhoneHistoryTableViewController::rspHistoryPoster(const Value& reply) {
    if (reply.at(0).int_value() != 0 || !reply.at(1).is_number()) return;
    // The row was noted when the poster was requested, and the list may have changed since then.
    // The range is checked first, then the id has to match one of the record's three ids, so a
    // late answer does not put its picture on another record's row.
    const int row = reply.at(1).int_value(), id = reply.at(2).int_value();
    if (row < 0 || size_t(row) >= _combineResultHistorys->size()) return;
    std::shared_ptr<ServerHistoryData> record = CloudOf((*_combineResultHistorys)[size_t(row)]);
    if (!record || (id != record->movieId && id != record->videoId && id != record->albumId)) return;
    if (!isViewLoaded()) return;
    // A row that is scrolled out of view has no cell, and its picture is then not set here;
    // configureRecordCell looks for the cached file when the row appears again.
    if (ui::TableViewCell* cell = tableView().cellForRowAtIndexPath(ui::IndexPath{0, row}))
        ShowPosterFile(Part<ui::ImageView>(*cell, kTagPoster), reply.at(3).text());
}

// ---- Merge

void iPhoneHistoryTableViewController::combineLocalAndServerHistoryRecord() {
    *_combineResultHistorys = history_merge::combine(historyListData, _serverHistoryDatas);
    QNZV_LOG(PAGE_HISTORY, "the _combineResultHistorys is %@,and the count is %d", Value(int(_combineResultHistorys->size())),
             Value(int(_combineResultHistorys->size())));
    setCachedRecordsOfParent();
    Value::Array merged;
    for (const fnd::Ref& record : *_combineResultHistorys) merged.push_back(Value(record));
    // The logic side receives its own array of the same records, in the same order as the rows.
    qn_protoCallReq("historySetCombineResult:", Value::array(std::move(merged)));
}

// Hands over the pointer itself. This is repeated at each merge because the offline branch of
// getServerHistory may have put a different vector in its place.
void iPhoneHistoryTableViewController::setCachedRecordsOfParent() {
    if (auto page = parent()) page->setCachedRecords(_combineResultHistorys);
}

// Packs the match into an array in the fixed order found, source, episode; callers read it by
// position and should test the first value before using the others.
Value iPhoneHistoryTableViewController::getEpisodeFromHistoryRecord(int movieId) const {
    const history_merge::EpisodeMatch match = history_merge::episodeOf(*_combineResultHistorys, movieId);
    return Value::array({Value(match.found), Value(match.source), Value(match.episode)});
}

// ---- Timeline

void iPhoneHistoryTableViewController::showOrUpdateDateImageView() {
    initDateImageView();
    checkEmpty();
    updateDateTip();
}

// Takes the column off the table in any case, then builds its views only if there are records and
// they do not exist yet. Later calls reuse the same views.
void iPhoneHistoryTableViewController::initDateImageView() {
    if (_timeContentView) _timeContentView->removeFromSuperview();
    if (_combineResultHistorys->empty() || _timeContentView) return;
    _timeContentView = std::make_shared<ui::View>(ui::Rect(0, 0, kColumnWidth, 0));
    _timeContentView->setBackgroundColor(ui::Color::clear());
    auto picture = [](const char* name) {
        auto view = std::make_shared<ui::ImageView>(ui::Rect());
        if (std::shared_ptr<ui::Image> image = qn_imageNamed(name)) {
            view->setImage(image);
            // Like the empty-list picture, these are drawn at half their pixel size. If the
            // picture is not found, the view keeps its empty frame.
            view->setFrame(ui::Rect(0, 0, image->bitmap().width / 2.f, image->bitmap().height / 2.f));
        }
        return view;
    };
    auto label = [](const char* text) {
        auto l = std::make_shared<ui::Label>(ui::Rect(0, 0, 16, 36));
        l->setText(UString(text));
        l->setTextColor(ui::Color::gray());
        l->setFont(ui::Font::system(10));
        l->setNumberOfLines(int(UString(text).length()));
        l->setBackgroundColor(ui::Color::clear());
        return l;
    };
    _todayImageView = picture("today_pin");
    _yestodayImageView = picture("yestoday_pin");
    _otherDayImageView = picture("earlier_pin");
    _todayLineImageView = picture("today_line");
    _yestodayLineImageView = picture("yestoday_line");
    _otherLineDayImageView = picture("earlier_line");
    _todayLabel = label("今\n天");
    _yestodayLabel = label("昨\n天");
    _otherDayLabel = label("更\n早");
}

// Lays out the column from the merged list. It relies on the records being ordered newest first,
// so that each day group is one unbroken run of rows.
void iPhoneHistoryTableViewController::updateDateTip() {
    if (_combineResultHistorys->empty() || !isViewLoaded()) return;
    if (!_timeContentView) initDateImageView();
    const float height = float(_combineResultHistorys->size()) * kRowHeight;
    _timeContentView->setFrame(ui::Rect(0, 0, kColumnWidth, height));
    // As a subview of the table, the column scrolls together with the rows it describes.
    tableView().addSubview(_timeContentView);
    _todayIndex = _yestodayIndex = _otherIndex = 0;
    const time_t now = time_t(fnd::date_now().seconds);
    int row = 0;
    for (const fnd::Ref& record : *_combineResultHistorys) {
        // Rows are counted from 1, so each index ends up as the last row of its group and 0 means
        // the group is empty. With 2 records of today, 3 of yesterday and 4 older ones the indexes
        // are 2, 5 and 9.
        ++row;
        switch (history_merge::dayGroup(history_merge::recordTime(record), now)) {
            case 0: _todayIndex = row; break;
            case 1: _yestodayIndex = row; break;
            default: _otherIndex = row; break;
        }
    }
    // All nine views are detached first, so a group that has no records any more leaves no pin,
    // label or line behind.
    for (ui::View* v : {static_cast<ui::View*>(_todayImageView.get()), static_cast<ui::View*>(_yestodayImageView.get()),
                        static_cast<ui::View*>(_otherDayImageView.get()), static_cast<ui::View*>(_todayLabel.get()),
                        static_cast<ui::View*>(_yestodayLabel.get()), static_cast<ui::View*>(_otherDayLabel.get()),
                        static_cast<ui::View*>(_todayLineImageView.get()),
                        static_cast<ui::View*>(_yestodayLineImageView.get()),
                        static_cast<ui::View*>(_otherLineDayImageView.get())})
        v->removeFromSuperview();
    // One group: the pin from top, the label under it, the line under that down to bottom.
    auto place = [this](ui::ImageView& pin, ui::Label& label, ui::ImageView& line, float top, float bottom) {
        const float mid = kColumnWidth / 2;
        ui::Rect p = pin.frame();
        p.origin = ui::Point{mid - p.size.width / 2, top};
        pin.setFrame(p);
        ui::Rect l = label.frame();
        l.origin = ui::Point{mid - l.size.width / 2 + 2, p.origin.y + p.size.height};
        label.setFrame(l);
        ui::Rect ln = line.frame();
        const float lineTop = l.origin.y + l.size.height;
        // In a group too short for pin and label, bottom lies above lineTop; the clamp then gives
        // a line of height 0 instead of a negative one.
        ln = ui::Rect(mid - ln.size.width / 2 - 1, lineTop, ln.size.width, std::max(0.f, bottom - lineTop));
        line.setFrame(ln);
        for (ui::View* v : {static_cast<ui::View*>(&pin), static_cast<ui::View*>(&label), static_cast<ui::View*>(&line)})
            _timeContentView->addSubview(Shared(v));
    };
    // Each group starts 13 below the end of the one before it. With indexes 2, 5 and 9, today runs
    // from 13 to 2 row heights, yesterday from 2 row heights + 13 to 5, and the older ones from 5
    // row heights + 13 to the full height.
    if (_todayIndex > 0) place(*_todayImageView, *_todayLabel, *_todayLineImageView, 13, _todayIndex * kRowHeight);
    // An empty group has index 0, which is never greater than the index before it, so it is
    // skipped without a test of its own.
    if (_yestodayIndex > _todayIndex)
        place(*_yestodayImageView, *_yestodayLabel, *_yestodayLineImageView, _todayIndex * kRowHeight + 13,
              _yestodayIndex * kRowHeight);
    if (_otherIndex > _todayIndex && _otherIndex > _yestodayIndex)
        place(*_otherDayImageView, *_otherDayLabel, *_otherLineDayImageView,
              std::max(_todayIndex, _yestodayIndex) * kRowHeight + 13, height);
}

// ---- Table

int iPhoneHistoryTableViewController::numberOfSectionsInTableView(ui::TableView&) { return 2; }

// Section 0 holds the records; section 1 is a single blank row below them, present even when the
// list is empty.
int iPhoneHistoryTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    return section == 0 ? int(_combineResultHistorys->size()) : 1;
}

std::optional<float> iPhoneHistoryTableViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                       ui::IndexPath path) {
    return path.section == 0 ? kRowHeight : kSpacerHeight;
}

// The table's own editing stays off for all rows; ticking and deleting work through the buttons
// and the swipe recognizer in each cell.
bool iPhoneHistoryTableViewController::tableViewCanEditRowAtIndexPath(ui::TableView&, ui::IndexPath) { return false; }

std::shared_ptr<ui::TableViewCell> iPhoneHistoryTableViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath path) {
    // Serves the blank row of section 1 and also guards against a row number the list no longer
    // has.
    if (path.section != 0 || path.row < 0 || size_t(path.row) >= _combineResultHistorys->size()) {
        auto spacer = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "");
        spacer->setFrame(ui::Rect(0, 0, 320, kSpacerHeight));
        spacer->setBackgroundColor(ui::Color::clear());
        spacer->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
        return spacer;
    }
    std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier(kCellId);
    if (!cell) {
        // The cell has to be the first object of the layout. If it cannot be loaded, a plain empty
        // cell is returned, because the table needs a cell for each row.
        std::optional<std::vector<fnd::Ref>> objects = ui::loadLayout(kCellLayout, shared_from_this());
        if (objects && !objects->empty()) cell = std::dynamic_pointer_cast<ui::TableViewCell>(objects->front());
        if (!cell) return std::make_shared<ui::TableViewCell>();
        // Recognizer, selection colour and button targets are attached only to a newly loaded
        // cell. A reused one still has them, and adding them again would run each handler more
        // than once per tap.
        cell->addGestureRecognizer(row_editing::rowSwipeRecognizer(shared_from_this(), "handleHistoryCellSwipe:"));
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::gray);
        auto selected = std::make_shared<ui::View>(cell->bounds());
        selected->setBackgroundColor(ui::Color::rgba255(216, 216, 216));
        cell->setSelectedBackgroundView(selected);
        if (auto* check = Part<ui::Button>(*cell, kTagCheck))
            check->addTarget(shared_from_this(), "checkBtnClicked:", ui::ControlEventTouchUpInside);
        if (auto* del = Part<ui::Button>(*cell, kTagDelete))
            del->addTarget(shared_from_this(), "cellHistoryDeleteBtnClicked:", ui::ControlEventTouchUpInside);
    }
    configureRecordCell(*cell, path.row);
    cell->setSelected(false);
    return cell;
}

void iPhoneHistoryTableViewController::configureRecordCell(ui::TableViewCell& cell, int row) {
    // The tag carries the row number, and the slide callbacks read it later to learn which record
    // the cell shows by then.
    cell.setTag(row);
    auto* title = Part<ui::Label>(cell, kTagTitle);
    auto* status = Part<ui::Label>(cell, kTagStatus);
    auto* poster = Part<ui::ImageView>(cell, kTagPoster);
    auto* device = Part<ui::ImageView>(cell, kTagDevice);
    auto* check = Part<ui::Button>(cell, kTagCheck);
    if (check) {
        check->setTitle(UString(std::to_string(unsigned(row))), ui::ControlStateNormal);
        // A row beyond the end of the marks is drawn unticked, so a list that has grown before the
        // marks are rebuilt causes no read out of range.
        row_editing::setCheckImages(*check, _historyChecked.size() > size_t(row) && _historyChecked[size_t(row)]);
    }
    const fnd::Ref& record = (*_combineResultHistorys)[size_t(row)];
    if (std::shared_ptr<HistoryData> local = LocalOf(record)) {
        if (title) title->setText(local->name.value_or(UString()));
        if (status) status->setText(local->status.value_or(UString()));
        // Cells are reused between both kinds of record, so the icon is hidden explicitly here and
        // its visibility is set again in the cloud branch.
        if (device) device->setHidden(true);
        showLocalPoster(poster, local->movieId);
    } else if (std::shared_ptr<ServerHistoryData> cloud = CloudOf(record)) {
        if (title) title->setText(UString(history_rows::cloudTitle(*cloud)));
        if (status) status->setText(UString(history_rows::progressText(cloud->movieTiming, cloud->movieLength)));
        if (device) {
            const std::string icon = history_rows::deviceIcon(Text(cloud->deviceType));
            device->setHidden(icon.empty());
            // The image is looked up by its name without the extension: "phone.png" becomes
            // "phone". A name without ".png" is used whole, as rfind then gives npos.
            if (!icon.empty()) device->setImage(qn_imageNamed(icon.substr(0, icon.rfind(".png"))));
        }
        std::optional<std::string> cached = getServerPathWithMovieID(history_merge::matchingId(*cloud), Text(cloud->viewType));
        ShowPosterFile(poster, cached);
        // Until the file arrives the default picture is shown. The row goes along with the request
        // so that rspHistoryPoster can find the cell again.
        if (!cached) getHistoryRecordPoster(row, *cloud);
    }
    if (!check) return;
    // The check box tells which layout the cell is in. If that differs from the table's mode, the
    // cell slides over to the other layout; if not, only the status label needs placing, since its
    // position depends on the record now shown.
    if (_bEditStyle && check->isHidden()) enterEditMode(cell);
    else if (!_bEditStyle && !check->isHidden()) enterNoneEditMode(cell);
    else placeStatusLabel(cell, row);
}

// The first existing file of the movie's cached posters, else the default picture.
void iPhoneHistoryTableViewController::showLocalPoster(ui::ImageView* poster, int movieId) {
    // Read once, at the first call, and kept for the rest of the run.
    static const std::string home = fnd::DataRoot::current().root();
    const std::string id = std::to_string(movieId);
    const std::string pic = home + "/Library/Caches/tmp/movie/" + id + "/pic/";
    std::optional<std::string> found;
    for (const std::string& path :
         {pic + "h_poster.jpg", pic + "poster_detail.jpg", home + "/Library/Caches/tmp/rcmmd/" + id + "/pic/poster.jpg"})
        if (Exists(path)) {
            found = path;
            break;
        }
    ShowPosterFile(poster, found);
}

// The view type selects the subfolder: id 42 with "short" gives history/short/42/pic/poster.jpg,
// with "music" history/music/42/pic/poster.jpg, and with any other type history/42/pic/poster.jpg.
// No value means the file is not cached, and the caller then requests it.
std::optional<std::string> iPhoneHistoryTableViewController::getServerPathWithMovieID(int id, const std::string& viewType) {
    const std::string base = fnd::DataRoot::current().library() + "/Caches/tmp/history/";
    const std::string kind = viewType == "short" ? "short/" : viewType == "music" ? "music/" : "";
    const std::string path = base + kind + std::to_string(id) + "/pic/poster.jpg";
    return Exists(path) ? std::optional<std::string>(path) : std::nullopt;
}

void iPhoneHistoryTableViewController::getHistoryRecordPoster(int row, const ServerHistoryData& record) {
    // Without a poster name there is nothing to ask for, and the row keeps the default picture.
    const std::string name = Text(record.posterName);
    if (name.empty()) return;
    qn_protoCallReq("reqHistoryPoster:", Value::array({Value(row), Value(record.movieId), Value(name),
                                                       Value(Text(record.viewType)), Value(record.videoId),
                                                       Value(record.albumId)}));
}

void iPhoneHistoryTableViewController::placeStatusLabel(ui::TableViewCell& cell, int row) {
    auto* status = Part<ui::Label>(cell, kTagStatus);
    if (!status || row < 0 || size_t(row) >= _combineResultHistorys->size()) return;
    // A cloud record's status line stands right of its device icon; without
    // an icon (a device type of no picture) it starts where a local one does.
    auto* device = Part<ui::ImageView>(cell, kTagDevice);
    const bool besideIcon = !LocalOf((*_combineResultHistorys)[size_t(row)]) && device && !device->isHidden();
    const float left = _bEditStyle ? (besideIcon ? kStatusCloudEdit : kStatusLocalEdit)
                                   : (besideIcon ? kStatusCloud : kStatusLocal);
    ui::Rect frame = status->frame();
    // The position is set outright, not moved by an offset, so calling this repeatedly or after a
    // slide always ends at the same place.
    frame.origin.x = left;
    status->setFrame(frame);
}

// The title, status, poster and device icon move right to make room for the check box.
void iPhoneHistoryTableViewController::enterEditMode(ui::TableViewCell& cell) {
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::none);
    std::vector<std::shared_ptr<ui::View>> views;
    for (int tag : {kTagTitle, kTagStatus, kTagPoster, kTagDevice})
        if (ui::View* v = cell.viewWithTag(tag)) views.push_back(Shared(v));
    // The callback holds the cell weakly, as it may be gone when the slide ends, but holds the
    // controller strongly, so that stays alive until the callback has run.
    std::weak_ptr<ui::TableViewCell> weak = std::static_pointer_cast<ui::TableViewCell>(cell.shared_from_this());
    auto self = std::static_pointer_cast<iPhoneHistoryTableViewController>(shared_from_this());
    row_editing::slideViews(views, row_editing::kEditSlide, [weak, self](bool) {
        auto c = weak.lock();
        if (!c) return;
        // The tag is read when the slide ends, not when it starts, because the cell may have been
        // reused for another row in between.
        self->placeStatusLabel(*c, c->tag());
        // The check box appears only after the other views have moved out of its place.
        if (ui::View* check = c->viewWithTag(kTagCheck)) check->setHidden(false);
    });
}

void iPhoneHistoryTableViewController::enterNoneEditMode(ui::TableViewCell& cell) {
    // The reverse order of enterEditMode: the check box goes first, so the views do not slide back
    // over it.
    if (ui::View* check = cell.viewWithTag(kTagCheck)) check->setHidden(true);
    std::vector<std::shared_ptr<ui::View>> views;
    for (int tag : {kTagTitle, kTagStatus, kTagPoster, kTagDevice})
        if (ui::View* v = cell.viewWithTag(tag)) views.push_back(Shared(v));
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::gray);
    std::weak_ptr<ui::TableViewCell> weak = std::static_pointer_cast<ui::TableViewCell>(cell.shared_from_this());
    auto self = std::static_pointer_cast<iPhoneHistoryTableViewController>(shared_from_this());
    row_editing::slideViews(views, -row_editing::kEditSlide, [weak, self](bool) {
        if (auto c = weak.lock()) self->placeStatusLabel(*c, c->tag());
    });
}

// ---- Taps

void iPhoneHistoryTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    const int network = NetworkStatus();
    ui::TableViewCell* cell = table.cellForRowAtIndexPath(path);
    if (cell) cell->setSelected(false);
    if (path.section != 0 || path.row < 0 || size_t(path.row) >= _combineResultHistorys->size()) return;
    // Edit mode is handled before the network test, so rows can be ticked while offline; a tap on
    // the row then acts like a tap on its check box.
    if (_bEditStyle) {
        if (auto* check = cell ? Part<ui::Button>(*cell, kTagCheck) : nullptr) checkBtnClicked(*check);
        return;
    }
    if (network == 0) {
        ETRAlertView::showWithTitle(std::nullopt, UString(kNoNetwork), UString("确定"));
        return;
    }
    // When the address is reported as abroad, a notice clip is played in place of whichever record
    // was tapped.
    if (qn_protoCallGet("getIsAboardIp:", Value()).bool_value()) {
        if (AppDelegate* app = App(); app && app->objPlayerLayer)
            app->objPlayerLayer->playVideo(
                Value::array({Value(kPlayTypeNoticeClip),
                              Value(appShellHost() ? appShellHost()->regionNoticeClip() : std::string()),
                              Value("仅限中国大陆地区使用")}),
                nullptr);
        return;
    }
    // A copy of the reference, not a reference into the vector, keeps the record alive even if
    // opening a page changes the list.
    const fnd::Ref record = (*_combineResultHistorys)[size_t(path.row)];
    if (std::shared_ptr<HistoryData> local = LocalOf(record)) playLocalRecord(*local);
    else if (std::shared_ptr<ServerHistoryData> cloud = CloudOf(record)) openCloudRecord(*cloud);
}

void iPhoneHistoryTableViewController::playLocalRecord(const HistoryData& record) {
    const Value p = qn_protoCallGet("getVODPlayParamsFromHistory:",
                                    Value::array({Value(record.movieId), Value(record.episodeIndex)}));
    // The four values are needed for direct playback, but the test comes first for all local
    // records, so one with fewer values does not open its detail page either.
    if (p.count() < 4) {
        ETRAlertView::showWithTitle(std::nullopt, UString("该播放记录版本过旧,无法播放,建议将其删除!"), UString("确定"));
        return;
    }
    // A record with a known movie type goes to the detail page; only those with -1 are played
    // directly from the stored parameters.
    if (record.movieType != -1) {
        openDetailPage(record.movieId, record.movieType, 0);
        return;
    }
    if (AppDelegate* app = App(); app && app->objPlayerLayer)
        app->objPlayerLayer->playVideo(Value::array({Value(kPlayTypeVod2), Value(record.movieId), Value(record.episodeIndex),
                                                     p.at(0), p.at(1), p.at(2), p.at(3), Value(0)}),
                                       shared_from_this());
}

void iPhoneHistoryTableViewController::openCloudRecord(const ServerHistoryData& record) {
    // A record marked with charge 1 opens nothing; the page shows its pop-up view instead.
    if (record.charge == 1) {
        if (auto page = parent()) page->showPopView();
        return;
    }
    const std::string view = Text(record.viewType);
    // Which id identifies the item depends on the view type: videoId for "short", albumId for
    // "music", movieId for the rest.
    if (view == "short") openDetailPage(record.videoId, 102, 0);
    else if (view == "music") openDetailPage(record.albumId, 103, 0);
    else {
        const int type = MovieTypeOf(Text(record.movieType));
        // Only type 3 carries a sub id: a "tv" record passes its subId on, while a "teleplay"
        // record opens as type 2 with 0.
        openDetailPage(record.movieId, type, type == 3 ? record.subId : 0);
    }
}

void iPhoneHistoryTableViewController::openDetailPage(int movieId, int movieType, int subId) {
    auto movie = std::make_shared<MovieData>();
    movie->movieId = movieId;
    movie->movieType = movieType;
    movie->tv_subid = subId;
    // The page is made from its class name and set up through named calls. Each call is made only
    // if the page answers to it, so a page lacking one is still presented, just without that
    // value.
    std::shared_ptr<ui::ViewController> detail = makePageOfClass(kDetailPageClass);
    if (detail->responds_to("initWithMovieData:")) detail->perform("initWithMovieData:", Value(fnd::Ref(movie)));
    if (detail->responds_to("setParent:")) detail->perform("setParent:", Value(shared_from_this()));
    // Stays null when the UI layer or its tab controller does not exist, and is passed on as such.
    std::shared_ptr<ui::ViewController> tabs;
    if (AppDelegate* app = App(); app && app->objUILayer && app->objUILayer->ctrlApp())
        tabs = std::static_pointer_cast<ui::ViewController>(app->objUILayer->ctrlApp()->shared_from_this());
    QNCommonKits::presentModalViewController1(detail, "", false, tabs, true);
}
