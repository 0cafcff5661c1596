/*
 * Runs one cloud list, either the user's tasks or the files of one BT task, and starts playback
 * and downloads from its rows. A list request brings back ids, rebuildRows looks up each one, and
 * the table asks for pictures as it draws file rows. Playing and downloading use the same address
 * request: play_ or download_ remembers what is pending, and rspReqFarcelUrl matches the answer by
 * id before passing it to the player or to addDownload. Answers arrive by selector name, so
 * class_info and the registration in viewDidLoad must agree.
 */
#include <algorithm>
#include <string>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNUI/QNActivityIndicatorView.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/QNUI/UIViewController+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/run_loop.h"
#include "host/ui/text.h"
#include "host/ui/image.h"
#include "host/ui/screen.h"
#include "host/ui/table_view.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/AppShellHost.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/NameTipText.h"
#include "iVistelUI/Common/UITableView+IOS7DeleteTableView.h"
#include "iVistelUI/Common/ZVPopPanalController.h"
#include "iVistelUI/Farcel/iPhoneFarcelViewController.h"
#include "PlayerControl/PlayerMovieInfo.h"

using fnd::Value;
using namespace farcel_cell;

namespace {

constexpr int kModuleFarcel = 14;
constexpr int kModuleLocal = 9;
const char* const kNoNetwork = "网络未连接,请检查网络后重试!";
const char* const kAbroadClipTitle = "仅限中国大陆地区使用";

void Alert(const char* title, const char* message) {
    ETRAlertView::showWithTitle(title ? std::optional<fnd::UString>(fnd::UString(title)) : std::nullopt,
                                fnd::UString(message), fnd::UString("确定"));
}

// Also gives 0 when the app delegate or its assist layer is missing; the callers take 0 as no
// network and stop with a notice.
int NetworkStatus() {
    AppDelegate* app = AppDelegate::shared();
    return app && app->objAssistLayer ? app->objAssistLayer->getNetworkStatus() : 0;
}

bool IsAbroad() { return qn_protoCallGet("getIsAboardIp:", Value()).bool_value(); }

// Finds a row's part by the tag its layout gave it. The result is null when the tag is absent or
// sits on another type of view, so callers test it before use.
template <class T>
T* Tagged(ui::View& view, int tag) {
    return dynamic_cast<T*>(view.viewWithTag(tag));
}

std::string IdText(uint64_t id) { return std::to_string(id); }

}  // namespace

const fnd::Class& iPhoneFarcelTableViewController::class_info() {
    using List = iPhoneFarcelTableViewController;
    // Built on the first call and then shared. These strings must match the ones used for protocol
    // handlers, button targets, recognizers and delayed calls, which reach the methods by name.
    static const fnd::Class cls =
        fnd::Class::make<List, RefreshTableViewController>("iPhoneFarcelTableViewController", [](auto& ops) {
            ops.def("rspRequestFarcelTaskList:", &List::rspRequestFarcelTaskList);
            ops.def("rspRequestFarcelFileList:", &List::rspRequestFarcelFileList);
            ops.def("rspGetFarcelFilePoster:", &List::rspGetFarcelFilePoster);
            ops.def("rspReqFarcelUrl:", &List::rspReqFarcelUrl);
            ops.def("rspReqFarcelDownloadFile:", &List::rspReqFarcelDownloadFile);
            // A sender that is not a button is dropped here, while showFullMovieTitle receives
            // null for a wrong type and tests for it itself.
            ops.def("downloadButtonClicked:", [](List& self, const Value& v) {
                if (auto button = v.object_as<ui::Button>()) self.downloadButtonClicked(*button);
            });
            ops.def("showFullMovieTitle:", [](List& self, const Value& v) {
                self.showFullMovieTitle(v.object_as<ui::GestureRecognizer>().get());
            });
            ops.def("removeTip:", [](List& self, const Value& v) { self.removeTip(v.int_value()); });
            ops.def("showFailedAlertView", [](List& self) { self.showFailedAlertView(); });
        });
    return cls;
}

// The row layouts have to be registered before the table asks for its first cell.
iPhoneFarcelTableViewController::iPhoneFarcelTableViewController() { registerFarcelLayouts(); }

// Undoes what viewDidLoad and the delayed calls set up. isFolder() must answer here as it did at
// registration, or responses() would name other handlers than those registered.
iPhoneFarcelTableViewController::~iPhoneFarcelTableViewController() {
    if (isViewLoaded()) {
        if (ui::View* host = view().superview().get()) qn_hideLoadingView(host);
        if (auto observer = observer_.lock()) qn_removeObserver(&tableView(), observer.get(), "contentOffset");
    }
    if (registered_)
        for (const char* name : responses()) qn_protoUnregHandlerOf(*this, name);
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
}

// A folder list hears its file list; only the top-level list takes task
// lists, so that a late one never replaces a BT task's files.
std::vector<const char*> iPhoneFarcelTableViewController::responses() const {
    std::vector<const char*> names = {"rspGetFarcelFilePoster:", "rspReqFarcelUrl:", "rspReqFarcelDownloadFile:"};
    names.push_back(isFolder() ? "rspRequestFarcelFileList:" : "rspRequestFarcelTaskList:");
    return names;
}

fnd::Ref iPhoneFarcelTableViewController::tabContainer() const {
    AppDelegate* app = AppDelegate::shared();
    if (!app || !app->objUILayer || !app->objUILayer->ctrlApp()) return nullptr;
    return app->objUILayer->ctrlApp();
}

void iPhoneFarcelTableViewController::viewDidLoad() {
    RefreshTableViewController::viewDidLoad();
    if (fnd::Ref tabs = tabContainer()) {
        qn_addObserver(&tableView(), tabs, "contentOffset");
        observer_ = tabs;
    }
    qn_loadLogicModule(kModuleFarcel);
    qn_loadLogicModule(kModuleLocal);
    setRefreshHeaderEnabled(true);
    tableView().setSeparatorColor(std::nullopt);  // no separators
    if (updateHeaderView()) updateHeaderView()->setStrTipRefreshing(fnd::UString("正在加载..."));
    // The handlers go in before the first request below, so that its answer finds them. The flag
    // keeps a second load of the view from registering them again.
    if (!registered_) {
        for (const char* name : responses()) qn_protoRegHandlerOf(*this, name);
        registered_ = true;
    }
    _dataArray.clear();
    _taskIdsArray.clear();
    tableView().reloadData();

    // A nil answer leaves _isUserVip as it was. Without membership no list is requested here and
    // the page shows its notice instead.
    Value vip = qn_protoCallGet("isVip:", Value());
    if (!vip.is_nil()) _isUserVip = vip.bool_value();
    if (_isUserVip) {
        refreshTaskList();
        return;
    }
    if (auto page = parent.lock()) page->showImgTip(iPhoneFarcelViewController::kNotVip);
    showLoading(false);
}

void iPhoneFarcelTableViewController::viewDidUnload() {
    RefreshTableViewController::viewDidUnload();
    setRefreshHeaderEnabled(false);
}

void iPhoneFarcelTableViewController::viewDidDisappear(bool animated) {
    RefreshTableViewController::viewDidDisappear(animated);
    showLoading(false);
}

void iPhoneFarcelTableViewController::refreshTaskList() {
    showLoading(true);
    if (isFolder())
        qn_protoCallReq("reqFarcelFileList:", Value(static_cast<unsigned long long>(*taskIdNumber)));
    else
        qn_protoCallReq("reqFarcelTaskList:", Value());
}

// The overlay sits on the superview of the list's view, so nothing happens until that view is
// loaded and attached. Hiding works for everyone, but showing is skipped for users who are not
// members.
void iPhoneFarcelTableViewController::showLoading(bool show) {
    if (!isViewLoaded()) return;
    ui::View* host = view().superview().get();
    if (!host) return;
    if (!show) {
        qn_hideLoadingView(host);
        return;
    }
    if (!_isUserVip) return;
    if (auto overlay = qn_showLoadingViewWithTarget(host, nullptr, kLoadingTimeout)) {
        overlay->setFrozen(false);
        overlay->setTransitionEnabled(false);
    }
}

// Compares ids as decimal text. The row stays owned by _dataArray and may be gone after the next
// rebuildRows, so the pointer is for immediate use; it is null when no row matches.
FarcelCelldata* iPhoneFarcelTableViewController::getCellDataItemFromTaskId(const std::string& idText) {
    for (const auto& row : _dataArray)
        if (IdText(row->taskId) == idText) return row.get();
    return nullptr;
}

void iPhoneFarcelTableViewController::endRefresh() {
    showLoading(false);
    setUpdateDate();
    notifyRefreshFinished();
}

// Replaces the rows with one per id, in the order given, so _dataArray and _taskIdsArray stay
// parallel. The rows are new objects: picture paths and the reqThumbnail and downloadStatus flags
// start over, and file pictures are requested again when drawn.
void iPhoneFarcelTableViewController::rebuildRows(const Value& ids) {
    _dataArray.clear();
    _taskIdsArray.clear();
    for (const Value& id : ids.items()) {
        const uint64_t taskId = id.uint64_value();
        _taskIdsArray.push_back(taskId);
        Value info = qn_protoCallGet("getFarcelTaskInfo:", Value(static_cast<unsigned long long>(taskId)));
        auto row = std::make_shared<FarcelCelldata>();
        row->taskId = taskId;
        row->cellName = info.at(0).text();
        row->cellType = info.at(1).int_value();
        row->sizeNumber = info.at(2).uint64_value();
        _dataArray.push_back(std::move(row));
    }
}

// Ends the refresh whatever the result. Entry 0 is the status, with 0 for success, and entry 2
// holds the ids; a shorter reply leaves the old rows in place. The tip then follows what the list
// holds.
Value iPhoneFarcelTableViewController::rspRequestFarcelTaskList(const Value& reply) {
    endRefresh();
    if (reply.at(0).int_value() != 0) {
        // showFailedAlertView checks again when the delay is over, so nobody is alerted who has
        // left the page or whose list has rows.
        fnd::RunLoop::main()->perform_after(shared_from_this(), "showFailedAlertView", Value(), kFailedAlertDelay);
        return Value();
    }
    // A pull by a user who is not a member only ends the refresh: the notice stays.
    if (!_isUserVip) return Value();
    if (reply.count() > 2) rebuildRows(reply.at(2));
    if (isViewLoaded()) tableView().reloadData();
    if (auto page = parent.lock())
        page->showImgTip(_taskIdsArray.empty() ? iPhoneFarcelViewController::kNoFile : iPhoneFarcelViewController::kNoTip);
    return Value();
}

void iPhoneFarcelTableViewController::showFailedAlertView() {
    if (qn_isCurrentVisible(this) && _taskIdsArray.empty()) Alert(nullptr, "拉取文件列表失败");
}

// A failure is announced at once, but only while the list is in a window, and the rows already
// there are kept.
Value iPhoneFarcelTableViewController::rspRequestFarcelFileList(const Value& reply) {
    endRefresh();
    if (reply.at(0).int_value() != 0) {
        if (isInWindow()) Alert("提示", "拉取BT文件列表失败，请检查网络后重试");
        return Value();
    }
    if (reply.count() > 2) rebuildRows(reply.at(2));
    if (isViewLoaded()) {
        tableView().setHidden(false);
        tableView().reloadData();
    }
    return Value();
}

// Matches the picture by index and by id, since the rows may have been rebuilt after the request.
// If row 3 was asked for with id 77 and now holds id 80, the answer is dropped. Otherwise the path
// is stored and the row redrawn, which loads the file.
Value iPhoneFarcelTableViewController::rspGetFarcelFilePoster(const Value& reply) {
    if (reply.at(0).int_value() != 0) {
        QNZV_LOG(PAGE_FARCEL, "farcel picture failed: %@", reply.at(1));
        return Value();
    }
    const int row = reply.at(2).int_value();
    if (row < 0 || size_t(row) >= _dataArray.size()) return Value();
    FarcelCelldata& data = *_dataArray[size_t(row)];
    if (IdText(data.taskId) != IdText(reply.at(3).uint64_value())) return Value();
    data.thumbnailPath = reply.at(5).text();
    if (isViewLoaded()) tableView().reloadRowsAtIndexPaths({ui::IndexPath{0, row}}, ui::TableViewRowAnimation::none);
    return Value();
}

int iPhoneFarcelTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return int(_dataArray.size());
}

namespace {

// Tries the reuse queue, then the layout, then a plain cell. The last keeps the table from
// receiving null, though it has none of the tagged parts.
std::shared_ptr<ui::TableViewCell> RowCell(ui::TableView& table, const char* identifier, const char* layout) {
    std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) cell = std::dynamic_pointer_cast<ui::TableViewCell>(viewWithNib(layout, nullptr));
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, identifier);
    return cell;
}

}  // namespace

std::shared_ptr<ui::TableViewCell> iPhoneFarcelTableViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                                  ui::IndexPath path) {
    if (path.row < 0 || size_t(path.row) >= _dataArray.size())
        return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, kMovieIdentifier);
    FarcelCelldata& data = *_dataArray[size_t(path.row)];
    const bool bt = data.cellType == FarcelCelldata::kBtTask;
    std::shared_ptr<ui::TableViewCell> cell =
        bt ? RowCell(table, kBtIdentifier, kBtLayout) : RowCell(table, kMovieIdentifier, kMovieLayout);
    auto* name = Tagged<ui::Label>(*cell, kName);
    if (name) name->setText(fnd::UString(data.cellName));
    auto* poster = Tagged<ui::ImageView>(*cell, kPoster);
    if (bt) {
        if (poster) poster->setImage(qn_imageNamed("default_poster_216_142.png"));
    } else {
        if (auto* size = Tagged<ui::Label>(*cell, kSize)) {
            size->setText(fnd::UString(FarcelSizeText(data.sizeNumber)));
            size->setHidden(false);
        }
        if (auto* download = Tagged<ui::Button>(*cell, kDownload)) {
            // A reused cell may still carry this target from an earlier row, so it is removed
            // before being added.
            download->removeTarget(this, "downloadButtonClicked:", ui::ControlEventTouchUpInside);
            download->addTarget(shared_from_this(), "downloadButtonClicked:", ui::ControlEventTouchUpInside);
            // Row 7 gets the title "7", which downloadButtonClicked parses back. It is set at each
            // draw because a reused cell still holds its former row's number.
            download->setTitle(fnd::UString(std::to_string(path.row)), ui::ControlStateNormal);
        }
        std::shared_ptr<ui::Image> picture;
        if (data.thumbnailPath) picture = ui::Image::imageWithContentsOfFile(*data.thumbnailPath);
        if (poster) poster->setImage(picture ? picture : qn_imageNamed("default_poster_230_140.png"));
        // Asks once per row object. The flag stops redraws from repeating the request while its
        // answer is outstanding or after it has failed.
        if (!data.thumbnailPath && !data.reqThumbnail) {
            qn_protoCallReq("reqFarcelFilePicture:",
                            Value::array({Value(path.row), Value(static_cast<unsigned long long>(data.taskId))}));
            data.reqThumbnail = true;
        }
    }
    if (poster) {
        poster->layer().setCornerRadius(5);
        poster->setClipsToBounds(true);
    }
    if (auto* more = Tagged<ui::View>(*cell, kMore)) {
        // Estimates whether the name fits in three lines: its width on one line, divided by 3,
        // must be below the label's width. With the layout's 150 points, a name of 449 gives about
        // 149.7 and fits; one of 450 gives exactly 150 and shows the more button.
        const float width = ui::sizeWithFont(fnd::UString(data.cellName), ui::Font::system(15)).width;
        const bool fits = name && width / 3 < name->frame().size.width;
        more->setHidden(fits);
        // Loops over a copy, because removal changes the view's own list. Without the removal a
        // reused cell would gather recognizers, and one tap would call showFullMovieTitle several
        // times.
        const std::vector<std::shared_ptr<ui::GestureRecognizer>> old = more->gestureRecognizers();
        for (const auto& recognizer : old) more->removeGestureRecognizer(recognizer.get());
        if (!fits) {
            more->setUserInteractionEnabled(true);
            more->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(shared_from_this(), "showFullMovieTitle:"));
        }
    }
    return cell;
}

void iPhoneFarcelTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    // While a tip is open, a tap on a row only closes the tip.
    if (_tipView) {
        table.deselectRowAtIndexPath(path, false);
        removeTipNow();
        return;
    }
    if (NetworkStatus() == 0) {
        table.deselectRowAtIndexPath(path, true);
        Alert("提示", kNoNetwork);
        return;
    }
    table.deselectRowAtIndexPath(path, false);
    if (path.row < 0 || size_t(path.row) >= _dataArray.size()) return;
    const FarcelCelldata& data = *_dataArray[size_t(path.row)];
    // The array is [name, id], the order in which showFileListWithParam reads it. Rows of other
    // types are played.
    if (data.cellType == FarcelCelldata::kBtTask) {
        if (auto page = parent.lock())
            page->showFileListWithParam(
                Value::array({Value(data.cellName), Value(static_cast<unsigned long long>(data.taskId))}));
        return;
    }
    playFile(path.row);
}

void iPhoneFarcelTableViewController::refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView& header) {
    RefreshTableViewController::refreshTableHeaderDidTriggerRefresh(header);
    refreshTaskList();
}

// Playback and downloads.

int iPhoneFarcelTableViewController::requestType() const { return download_ ? kRequestDownload : play_ ? kRequestPlay : kRequestIdle; }

// A pending download comes before a pending play, as in requestType: with a play on row 2 and a
// download on row 5 the result is 5.
int iPhoneFarcelTableViewController::currentSelectedIndex() const {
    return download_ ? download_->row : play_ ? play_->row : -1;
}

// The row must lie inside _dataArray, which the caller has checked. Abroad, a notice clip is
// played and no address is requested.
void iPhoneFarcelTableViewController::playFile(int row) {
    if (IsAbroad()) {
        AppDelegate* app = AppDelegate::shared();
        AppShellHost* host = appShellHost();
        if (app && app->objPlayerLayer)
            app->objPlayerLayer->playVideo(Value::array({Value(int(PLAY_TYPE_FARCEL_HELP)),
                                                         Value(host ? host->regionNoticeClip() : std::string()),
                                                         Value(kAbroadClipTitle)}),
                                           nullptr);
        return;
    }
    const uint64_t id = _dataArray[size_t(row)]->taskId;
    // A new play overwrites the pending one, so a late answer for the earlier file no longer
    // matches play_.
    play_ = Request{id, row};
    showLoading(true);
    qn_protoCallReq("reqFarcelUrl:", Value(static_cast<unsigned long long>(id)));
}

// Handles one address request for a download at a time: taps are ignored until rspReqFarcelUrl
// clears download_. The title must be all digits and name an existing row.
void iPhoneFarcelTableViewController::downloadButtonClicked(ui::Button& button) {
    if (download_) return;
    if (NetworkStatus() == 0) {
        Alert("提示", kNoNetwork);
        return;
    }
    const std::string title = button.titleForState(ui::ControlStateNormal) ? button.titleForState(ui::ControlStateNormal)->utf8() : "";
    if (title.empty() || !std::all_of(title.begin(), title.end(), [](char c) { return c >= '0' && c <= '9'; })) return;
    const size_t row = std::stoul(title);
    if (row >= _dataArray.size()) return;
    if (IsAbroad()) {
        Alert(nullptr, "本视频仅限中国大陆范围播放!");
        return;
    }
    const uint64_t id = _dataArray[row]->taskId;
    download_ = Request{id, int(row)};
    qn_protoCallReq("reqFarcelUrl:", Value(static_cast<unsigned long long>(id)));
}

// An answer goes to the request of this list for the same file: a play's
// first, then a download's. Any other answer is not this list's.
Value iPhoneFarcelTableViewController::rspReqFarcelUrl(const Value& reply) {
    // With play_ and download_ both waiting on id 42, the first answer starts the play and the
    // second the download, since an answer clears one request.
    const uint64_t id = reply.at(2).uint64_value();
    const bool forPlay = play_ && play_->taskId == id;
    const bool forDownload = !forPlay && download_ && download_->taskId == id;
    if (!forPlay && !forDownload) return Value();
    // Copied before the reset, which destroys the stored request. The reset precedes the status
    // check, so a failed answer also frees the download buttons.
    const Request request = forPlay ? *play_ : *download_;
    (forPlay ? play_ : download_).reset();
    // A download puts up no overlay, so hiding it for one could take away the overlay of a play
    // still waiting.
    if (forPlay) showLoading(false);

    if (reply.at(0).int_value() != 0) {
        QNZV_LOG(PAGE_FARCEL, "farcel play address failed: %@", reply.at(1));
        if (qn_isCurrentVisible(this)) Alert(nullptr, "转码未完成");
        return Value();
    }
    const FarcelMovieData movie = FarcelMovieData::fromReply(reply);
    if (forDownload) {
        addDownload(movie, request);
        return Value();
    }
    AppDelegate* app = AppDelegate::shared();
    if (!app || !app->objPlayerLayer) return Value();
    ui::ViewController* presenter = app->objUILayer ? app->objUILayer->currentViewCtrl() : nullptr;
    app->objPlayerLayer->playVideo(Value::array({Value(int(PLAY_TYPE_FARCEL)), Value(movie.s_normal_vod_urlString),
                                                 Value(movie.s_high_vod_urlString), Value(movie.s_titleString),
                                                 Value(movie.s_cookieString)}),
                                   shared_from_this(), presenter, false);
    return Value();
}

// Prefers the high definition address and takes the size of the same version, so the space check
// measures what will be fetched. Space equal to the size is enough. The name stays empty if the
// rows have shrunk below the requested index.
void iPhoneFarcelTableViewController::addDownload(const FarcelMovieData& movie, const Request& request) {
    const bool high = !movie.s_high_vod_urlString.empty();
    const std::string& url = high ? movie.s_high_vod_urlString : movie.s_normal_vod_urlString;
    const uint64_t size = high ? movie.highFileSize : movie.normalFileSize;
    std::string name;
    if (request.row >= 0 && size_t(request.row) < _dataArray.size()) name = _dataArray[size_t(request.row)]->cellName;
    const uint64_t space = qn_protoCallGet("getRemainSpaceSize:", Value()).uint64_value();
    if (space < size) {
        Alert(nullptr, "剩余空间不足！");
        return;
    }
    // Remembered so that a successful answer can mark the right row. Both fields are set before
    // the request goes out, so the handler is ready however soon the answer comes.
    currentMovieTaskId_ = movie.movieTaskId;
    addPending_ = true;
    qn_protoCallReq("reqFarcelDownloadFile:",
                    Value::array({Value(static_cast<unsigned long long>(movie.movieTaskId)), Value(url),
                                  Value(static_cast<unsigned long long>(size)), Value(name)}));
}

bool iPhoneFarcelTableViewController::isInWindow() { return isViewLoaded() && view().window() != nullptr; }

// Task lists and BT file lists both register for this answer, and a task list lives on beneath a
// BT page, so addPending_ tells which of them asked.
Value iPhoneFarcelTableViewController::rspReqFarcelDownloadFile(const Value& reply) {
    if (!addPending_ || !isInWindow()) return Value();
    addPending_ = false;
    // A reply that is not an integer becomes -100, the status for a general failure.
    const bool number = reply.type() == Value::Type::int32 || reply.type() == Value::Type::int64 ||
                        reply.type() == Value::Type::uint32 || reply.type() == Value::Type::uint64;
    showDownLoadResultWithStatus(number ? reply.int_value() : -100);
    return Value();
}

// A success marks the row, shows a message over the page and reports the click under names that
// differ between a folder and the task list. Statuses without a case are passed over silently.
void iPhoneFarcelTableViewController::showDownLoadResultWithStatus(int status) {
    switch (status) {
        case 0: {
            if (currentMovieTaskId_)
                if (FarcelCelldata* row = getCellDataItemFromTaskId(IdText(*currentMovieTaskId_)))
                    row->downloadStatus = true;
            auto page = parent.lock();
            ZVPopPanalController::defautPopPanalWithMessage(fnd::UString("添加任务成功！"),
                                                            page && page->isViewLoaded() ? &page->view() : &view());
            const bool folder = isFolder();
            ReportManager::sharedInstance()->reportClick(
                iPhoneFarcelViewController::kPageType,
                Value::array({Value(folder ? "farcel_BT_taskList" : "farcel_fileList")}), Value(),
                Value(folder ? "farcel_BT_download_click" : "farcel_fileList_download_click"));
            return;
        }
        case 102409: Alert(nullptr, "任务已经存在"); return;
        case 102444: Alert(nullptr, "文件名过长，下载任务添加失败！"); return;
        case -100: Alert(nullptr, "下载任务添加失败！"); return;
        default: return;
    }
}

// The full-name tip.

void iPhoneFarcelTableViewController::showFullMovieTitle(ui::GestureRecognizer* recognizer) {
    // Any earlier tip goes first, so at most one is open.
    removeTipNow();
    if (!recognizer || recognizer->state() != ui::GestureState::ended) return;
    ui::View* button = recognizer->view();
    // The button's superview is the cell's content view, where the name label is found by its tag.
    std::shared_ptr<ui::View> row = button ? button->superview() : nullptr;
    auto* name = row ? Tagged<ui::Label>(*row, kName) : nullptr;
    ui::View* host = isViewLoaded() ? view().superview().get() : nullptr;
    if (!name || !host) return;

    // The button's frame is converted to the host's coordinates, so the tip lines up with it
    // however far the list is scrolled. The host is the list's superview, so the tip does not move
    // with the rows.
    const float y = button->superview()->convertRectToView(button->frame(), host).origin.y;
    _tipView = qn_openNameTip(*host, name->text(), y, kTipTextTag,
                              std::dynamic_pointer_cast<ui::TextViewDelegate>(shared_from_this()), kTipFade);
    _tipView->setTag(++_tipIndex);
    scheduleTipRemoval();
}

// Restarts the full display time. The pending call is cancelled with the same index it was
// scheduled with, as the argument is part of the match.
void iPhoneFarcelTableViewController::scheduleTipRemoval() {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    loop->cancel_perform(this, "removeTip:", Value(_tipIndex));
    loop->perform_after(shared_from_this(), "removeTip:", Value(_tipIndex), kTipDuration);
}

// A removal names the tip it was scheduled for, so a later tip keeps its own time.
void iPhoneFarcelTableViewController::removeTip(int index) {
    // If tip 4 has given way to tip 5, the call left over for 4 finds tag 5 and does nothing.
    if (!_tipView || _tipView->tag() != index || index != _tipIndex) return;
    // Moving the view out empties _tipView at once, so a tap during the fade reaches the row. The
    // two lambdas keep the view alive until it is removed.
    std::shared_ptr<ui::View> tip = std::move(_tipView);
    ui::View::animateWithDuration(
        kTipFade, [tip] { tip->setAlpha(0); }, [tip](bool) { tip->removeFromSuperview(); });
}

// Removes the tip without a fade. A removal still scheduled is left alone, as removeTip ignores it
// once the tip is gone or replaced.
void iPhoneFarcelTableViewController::removeTipNow() {
    if (_tipView) _tipView->removeFromSuperview();
    _tipView.reset();
}

// The tip's text and the table both report their scrolling here, and the tag tells them apart.
// Dragging the text restarts its time, so it does not vanish while being read.
void iPhoneFarcelTableViewController::scrollViewWillBeginDragging(ui::ScrollView& view) {
    if (view.tag() == kTipTextTag) scheduleTipRemoval();
}

// A drag of the tip's text stays away from the base class, whose handling is meant for the list;
// ending a drag of the list closes the tip.
void iPhoneFarcelTableViewController::scrollViewDidEndDragging(ui::ScrollView& view, bool willDecelerate) {
    if (view.tag() == kTipTextTag) {
        scheduleTipRemoval();
        return;
    }
    RefreshTableViewController::scrollViewDidEndDragging(view, willDecelerate);
    removeTipNow();
}

void iPhoneFarcelTableViewController::scrollViewDidEndDecelerating(ui::ScrollView& view) {
    if (view.tag() == kTipTextTag) scheduleTipRemoval();
}
