/*
 * Fetches the files one computer shares, shows them as rows and starts playing or downloading the
 * one picked. The refresh header leads to refresh(), which sends the request and returns; the
 * answer comes back by selector to rspShareHostFileList(), which has updateHostFileList() fill
 * fileListData_ and then reloads the table. Pictures take a second path: drawing a row asks for a
 * missing one, and rspGotShareFilePoster() redraws that row when it arrives. refresh() sets
 * _loading and endLoading() clears it, whether an answer or the timer ends the wait. The answers
 * find the object only between the registration in viewDidLoad() and the destructor.
 */
#include "iVistelUI/Share/ShareFileListTableViewController.h"

#include <string>
#include <utility>

#include "PlayerComponent/PlayerControl/PlayerMovieInfo.h"
#include "QN/QNFramework.h"
#include "QN/QNModuleManager.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/run_loop.h"
#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/text.h"
#include "host/ui/table_view.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/NameTipText.h"
#include "iVistelUI/Share/ShareKits.h"
#include "iVistelUI/Common/ZVPopPanalController.h"
#include "iVistelUI/Share/ShareFileListController.h"

using fnd::Value;
using share_kits::ThemeName;
using share_kits::RowCell;
using share_kits::Tagged;

namespace {

// One table serves both registration and removal, so a name added here is also unregistered in the
// destructor.
const char* const kResponses[] = {"rspShareHostFileList:", "rspGotShareFilePoster:", "rspDownloadShareHostFile:",
                                  "onAppStateChanged:"};
constexpr const char* kCellIdentifier = "file_cell";
constexpr const char* kLoadingText = "正在搜索共享文件列表...";
constexpr int kSharePageType = 3;

void Alert(const std::optional<std::string>& title, const std::string& message) {
    ETRAlertView::showWithTitle(title ? std::optional<fnd::UString>(fnd::UString(*title)) : std::nullopt,
                                fnd::UString(message), fnd::UString("确定"));
}

}  // namespace

const fnd::Class& ShareFileListTableViewController::class_info() {
    using List = ShareFileListTableViewController;
    // The strings are the selectors by which the module's answers, the button target, the tap
    // recognizer and the run loop reach this object; a string changed here must change at its
    // place of use too.
    static const fnd::Class cls =
        fnd::Class::make<List, RefreshTableViewController>("ShareFileListTableViewController", [](auto& ops) {
            ops.def("rspShareHostFileList:", &List::rspShareHostFileList);
            ops.def("rspGotShareFilePoster:", &List::rspGotShareFilePoster);
            ops.def("showFullMovieTitle:", [](List& l, const Value& v) {
                l.showFullMovieTitle(v.object_as<ui::GestureRecognizer>().get());
            });
            ops.def("removeTip", [](List& l) { l.removeTip(); });
            // Does the same as removeTip under a second name, so that cancel_perform can drop a
            // removal scheduled by scrolling without touching the one scheduled when the tip
            // opened.
            ops.def("removeTipAfterScroll", [](List& l) { l.removeTip(); });
            ops.def("downloadButtonClicked:", [](List& l, const Value& v) {
                if (auto b = v.object_as<ui::Button>()) l.downloadButtonClicked(*b);
            });
        });
    return cls;
}

ShareFileListTableViewController::ShareFileListTableViewController(std::shared_ptr<ShareHostData> host)
    : Subclass(ui::TableViewStyle::plain), host_(std::move(host)) {
    fileListData_.reserve(5);
}

ShareFileListTableViewController::~ShareFileListTableViewController() {
    // The offset observer is added in viewDidLoad(), so without a loaded view there is none to
    // take off.
    if (isViewLoaded()) share_kits::StopFollowingOffset(tableView(), tabsFollowing_);
    if (registered_)
        for (const char* name : kResponses) qn_protoUnregHandlerOf(*this, name);
    cancelTimer();
}

// Sets up in a fixed order: the module is loaded and the handlers registered before
// triggerHeader(), so that the first request's answer finds its handler, and the header is enabled
// and given its text before it is made to show.
void ShareFileListTableViewController::viewDidLoad() {
    RefreshTableViewController::viewDidLoad();
    tabsFollowing_ = share_kits::FollowOffset(tableView());
    qn_loadLogicModule(MODULE_SHARE);
    for (const char* name : kResponses) qn_protoRegHandlerOf(*this, name);
    registered_ = true;
    tableView().setSeparatorColor(std::nullopt);
    tableView().setContentSize(tableView().bounds().size);
    setRefreshHeaderEnabled(true);
    if (updateHeaderView()) updateHeaderView()->setStrTipRefreshing(fnd::UString(kLoadingText));
    triggerHeader();
}

void ShareFileListTableViewController::triggerHeader() {
    if (updateHeaderView()) updateHeaderView()->customTriggerLoading(tableView());
}

// The page is held weakly; once it is gone this does nothing.
void ShareFileListTableViewController::backToHosts() {
    if (std::shared_ptr<ShareFileListController> page = parent()) page->backRefreshFailed();
}

// The list is kept only on Wi-Fi: with no network (0) or on cellular (2) the page goes back to the
// computers. On Wi-Fi (1) the old rows are dropped and asked for again at each appearance. On the
// first one the request begun by viewDidLoad() may still be out; refresh() then returns early and
// sends no second one.
void ShareFileListTableViewController::viewWillAppear(bool animated) {
    RefreshTableViewController::viewWillAppear(animated);
    const int status = share_kits::NetworkStatus();
    if (status == 0 || status == 2) {
        backToHosts();
    } else if (status == 1) {
        fileListData_.clear();
        reloadData();
        triggerHeader();
    }
}

void ShareFileListTableViewController::refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView& header) {
    RefreshTableViewController::refreshTableHeaderDidTriggerRefresh(header);
    refresh();
}

void ShareFileListTableViewController::refresh() {
    // While a request is out further pulls send nothing; the flag is set before the call, so an
    // answer that comes during it is not overwritten by a late "true".
    if (_loading || !host_) return;
    _loading = true;
    // An absent password is sent as an empty string, so the request has two elements either way.
    qn_protoCallRsp("reqShareHostFileList:",
                    Value::array({Value(host_->hostIp), Value(host_->password.value_or(""))}));
    // A request the module never answers must not hold the list for good.
    cancelTimer();
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return;
    // The timer holds the list weakly, so a pending timeout does not keep a closed list alive.
    std::weak_ptr<ShareFileListTableViewController> weak =
        std::static_pointer_cast<ShareFileListTableViewController>(shared_from_this());
    _timer = loop->schedule_timer(kListTimeout, false, [weak](fnd::TimerId) {
        std::shared_ptr<ShareFileListTableViewController> self = weak.lock();
        if (!self) return;
        // The timer does not repeat and has just fired, so its id is forgotten first;
        // cancelTimer() inside endLoading() then has nothing to invalidate.
        self->_timer = 0;
        // An answer delivered during the request call itself ends the loading before this timer is
        // scheduled; the timeout then finds nothing to end.
        if (!self->_loading) return;
        QNZV_LOG(PAGE_SHARE, "the file list of %s did not come", Value(self->host_->hostIp));
        self->endLoading();
    });
}

void ShareFileListTableViewController::cancelTimer() {
    if (_timer == 0) return;
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->invalidate(_timer);
    _timer = 0;
}

// The one way out of the loading state, for an answer as well as for a timeout. Without it
// refresh() would refuse each later pull.
void ShareFileListTableViewController::endLoading() {
    _loading = false;
    cancelTimer();
    setUpdateDate();
    notifyRefreshFinished();
}

// Expects the computer's address at 0 and the result at 2. An answer for another address, or one
// too short, leaves the list and _loading as they are. The answer is handed back unchanged on each
// path.
fnd::Value ShareFileListTableViewController::rspShareHostFileList(const fnd::Value& answer) {
    if (!host_ || answer.count() < 3 || answer.at(0).text() != host_->hostIp) return answer;
    endLoading();
    tableView().setTableHeaderView(nullptr);
    // Cleared before the result is looked at, so a failed request leaves an empty list and
    // updateHostFileList(), which only appends, starts from nothing.
    fileListData_.clear();
    const int result = answer.at(2).int_value();
    if (result != 0) {
        reloadData();
        // The alert may outlive the list, so its button handler holds it weakly; going back waits
        // for that button.
        std::weak_ptr<ShareFileListTableViewController> weak =
            std::static_pointer_cast<ShareFileListTableViewController>(shared_from_this());
        ETRAlertView::showWithTitle(std::nullopt, fnd::UString("请求失败，请刷新主机列表再重试！"),
                                    [weak](int) {
                                        if (auto self = weak.lock()) self->backToHosts();
                                    },
                                    0, Value(), std::nullopt, {fnd::UString("确定")});
        // A result of -1 leaves the connection state alone; another failure, say 5, marks the
        // computer locked. The host list holds the same object, so connectable() turns false there
        // too.
        if (result != -1) host_->connectStatusNumber = ShareHostData::kLocked;
        return answer;
    }
    updateHostFileList(qn_protoCallGet("getShareHostFileListNameAndCID:", Value(host_->hostIp)));
    tableView().setUserInteractionEnabled(true);
    reloadData();
    return answer;
}

// Appends a row for each usable entry and tells the page whether to show its empty picture. An
// entry gives the file's id at 0 and its name at 1; the rest is fetched per file, with the
// picture's path at 0, the size at 2 and the status at 3. Entries or details that are too short
// are skipped, so there can be fewer rows than entries.
void ShareFileListTableViewController::updateHostFileList(const fnd::Value& entries) {
    std::shared_ptr<ShareFileListController> page = parent();
    if (entries.count() == 0) {
        if (page) page->addNoFileImg(false);
        return;
    }
    if (page) page->addNoFileImg(true);
    for (size_t i = 0; i < entries.count(); ++i) {
        const Value& entry = entries.at(i);
        if (entry.count() < 2) continue;
        const std::string cid = entry.at(0).text();
        const Value info = qn_protoCallGet("getShareHostFileInfo:", Value::array({Value(host_->hostIp), Value(cid)}));
        QNZV_LOG(PAGE_SHARE, "file %s: %@", Value(cid), info);
        if (info.count() < 4) continue;
        auto file = std::make_shared<ShareFileData>();
        file->fileCID = cid;
        file->filePath = info.at(0).text();
        file->fileName = entry.at(1).text();
        file->sizeNumber = info.at(2).uint64_value();
        file->statusNumber = info.at(3).int_value();
        fileListData_.push_back(std::move(file));
    }
}

// Takes a finished picture: address at 0, file id at 1, local path at 2, result at 3, where
// anything but 0 is ignored. The row is looked up by file id, because the list may have been
// refilled since the request. Storing the path and reloading the row makes the cell method read
// the image; an id no longer listed changes nothing.
fnd::Value ShareFileListTableViewController::rspGotShareFilePoster(const fnd::Value& answer) {
    if (!host_ || answer.count() < 4 || answer.at(3).int_value() != 0 || answer.at(0).text() != host_->hostIp)
        return answer;
    for (size_t row = 0; row < fileListData_.size(); ++row) {
        if (fileListData_[row]->fileCID != answer.at(1).text()) continue;
        fileListData_[row]->filePath = answer.at(2).text();
        if (isViewLoaded())
            tableView().reloadRowsAtIndexPaths({ui::IndexPath{0, static_cast<int>(row)}}, ui::TableViewRowAnimation::none);
        break;
    }
    return answer;
}

void ShareFileListTableViewController::reloadData() {
    // A list whose view is not loaded has no table to refresh; it reads fileListData_ when it
    // appears.
    if (isViewLoaded()) tableView().reloadData();
}

int ShareFileListTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(fileListData_.size());
}

// Fills a new or reused row. A reused one still carries another file's contents, so each part is
// set in both its states, for example the state text to "" and the button to visible again. Parts
// the layout lacks are passed over.
std::shared_ptr<ui::TableViewCell> ShareFileListTableViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                                   ui::IndexPath path) {
    std::shared_ptr<ui::TableViewCell> cell = RowCell(table, ThemeName(&ThemeLib::xibQNZVHostFileCell, "ShareFileCell"), kCellIdentifier);
    if (path.row < 0 || static_cast<size_t>(path.row) >= fileListData_.size()) return cell;
    ShareFileData& file = *fileListData_[static_cast<size_t>(path.row)];
    auto* download = Tagged<ui::Button>(cell.get(), kTagDownload);
    if (download) {
        const fnd::Ref self = shared_from_this();
        // A reused button already has this target; removing it first keeps one tap from starting
        // several downloads.
        download->removeTarget(self.get(), "downloadButtonClicked:", ui::ControlEventTouchUpInside);
        download->addTarget(self, "downloadButtonClicked:", ui::ControlEventTouchUpInside);
        download->setExclusiveTouch(true);
        // downloadButtonClicked() reads the row back from this title: row 3 gets "3".
        download->setTitle(fnd::UString(std::to_string(path.row)), ui::ControlStateNormal);
    }
    if (auto* picture = Tagged<ui::ImageView>(cell.get(), kTagPicture)) {
        std::shared_ptr<ui::Image> image;
        if (!file.filePath.empty()) {
            image = ui::Image::imageWithContentsOfFile(file.filePath);
            if (!image) QNZV_LOG(PAGE_SHARE, "error path: %@", Value(file.filePath));
        } else if (!file.isRequestedPoster) {
            // Marked before asking, so scrolling the row in and out asks once. The mark lives in
            // the file's object, and a refreshed list has new objects, so it may ask again.
            file.isRequestedPoster = true;
            qn_protoCallReq("reqDownloadShareHostFilePicture:",
                            Value::array({Value(host_->hostIp), Value(file.fileCID)}));
        }
        // Stands in until the picture arrives, and also when the file at the path cannot be read.
        if (!image) image = qn_imageNamed(ThemeName(&ThemeLib::imgHostFileItem, "default_poster_230_140.png"));
        picture->setImage(image);
        picture->layer().setCornerRadius(5);
        picture->setClipsToBounds(true);
    }
    auto* name = Tagged<ui::Label>(cell.get(), kTagName);
    if (name) name->setText(fnd::UString(file.fileName));
    if (auto* overlay = Tagged<ui::View>(cell.get(), kTagOverlay)) {
        // A name that needs less than two label widths has no tap target.
        const float width = ui::sizeWithFont(fnd::UString(file.fileName), ui::Font::system(15)).width;
        // With a label 160 wide, a name of 300 fits (150 < 160) and hides the overlay; one of 340
        // does not (170), so its overlay takes taps. At exactly 320 the overlay is shown.
        const bool fits = name && width / 2 < name->frame().size.width;
        overlay->setHidden(fits);
        const std::vector<std::shared_ptr<ui::GestureRecognizer>> old = overlay->gestureRecognizers();
        // Recognizers left from the row's earlier use go first, or one tap would call
        // showFullMovieTitle: several times. The loop runs over a copy of the list, since each
        // removal changes the original.
        for (const auto& recognizer : old) overlay->removeGestureRecognizer(recognizer.get());
        if (!fits) {
            overlay->setUserInteractionEnabled(true);
            overlay->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(shared_from_this(), "showFullMovieTitle:"));
        }
    }
    if (auto* size = Tagged<ui::Label>(cell.get(), kTagSize))
        size->setText(fnd::UString(qn_stringWithFileSize(file.sizeNumber)));
    const bool tasked = file.statusNumber == 1;
    if (auto* state = Tagged<ui::Label>(cell.get(), kTagState)) state->setText(fnd::UString(tasked ? "已创建任务" : ""));
    if (download) download->setHidden(tasked);
    return cell;
}

void ShareFileListTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    beginToPlayFileAtIndex(path.row);
}

// Asks the module for something to play and hands it to the player together with the file's name
// and id. A row out of range, an answer that is not a non-empty string, or a missing player layer
// ends it silently.
void ShareFileListTableViewController::beginToPlayFileAtIndex(int row) {
    if (row < 0 || static_cast<size_t>(row) >= fileListData_.size()) return;
    const ShareFileData& file = *fileListData_[static_cast<size_t>(row)];
    const Value source = qn_protoCallGet("playShareHostFile:", Value::array({Value(host_->hostIp), Value(file.fileCID)}));
    if (source.type() != Value::Type::string || source.text().empty()) return;
    AppDelegate* app = AppDelegate::shared();
    if (!app || !app->objPlayerLayer) return;
    app->objPlayerLayer->playVideo(
        Value::array({Value(PLAY_TYPE_SHARE_FILE), source, Value(file.fileName), Value(file.fileCID)}), nullptr);
}

// Runs its checks from cheap to costly and stops at the first that fails, so the module is asked
// for the task only when the others pass. Status 1 means a task exists and is reported; any other
// status but 0 is ignored without a message.
void ShareFileListTableViewController::downloadButtonClicked(ui::Button& button) {
    const std::string title = button.titleForState(ui::ControlStateNormal).value_or(fnd::UString("")).utf8();
    const int row = title.empty() ? -1 : std::atoi(title.c_str());
    if (row < 0 || static_cast<size_t>(row) >= fileListData_.size()) return;
    // The member keeps the file's object alive, so the reference below stays valid even if the
    // list is refilled during the calls that follow.
    selectedFileData = fileListData_[static_cast<size_t>(row)];
    ShareFileData& file = *selectedFileData;
    if (share_kits::NetworkStatus() == 0) return Alert(std::nullopt, "当前网络不可用，无法添加电脑，请连接到WiFi网络后重试");
    if (file.statusNumber == 1) return Alert(std::string("任务已经创建"), file.fileName);
    if (file.statusNumber != 0) return;
    // Counts bytes, not characters: 82 Chinese characters of 3 bytes make 246 and pass, 83 make
    // 249 and are refused.
    if (file.fileName.size() > kNameMax) return Alert(std::nullopt, "文件名过长");
    // The space free now, not when the list came: downloads may have filled it since.
    const uint64_t remain = qn_protoCallGet("getRemainSpaceSize:", Value()).uint64_value();
    if (file.sizeNumber > remain) return Alert(std::nullopt, "保存失败，磁盘剩余不足");
    const Value added = qn_protoCallGet("getDownloadShareHostFile:",
                                        Value::array({Value(host_->hostIp), Value(file.fileCID), Value(file.fileName)}));
    if (added.is_nil()) return Alert(std::nullopt, "下载任务添加失败！");
    // An answer with fewer than three elements counts as -1, a failure; of the non-zero results
    // only kNameTooLong gets a message of its own.
    const int result = added.count() > 2 ? added.at(2).int_value() : -1;
    if (result == kNameTooLong) return Alert(std::nullopt, "文件名过长，下载任务添加失败！");
    if (result != 0) return;
    // Set at once, so the reload hides the button and shows the task text without asking for the
    // list again.
    file.statusNumber = 1;
    reloadData();
    if (std::shared_ptr<ShareFileListController> page = parent(); page && page->isViewLoaded())
        ZVPopPanalController::defautPopPanalWithMessage(fnd::UString("添加任务成功！"), &page->view());
    ReportManager::sharedInstance()->reportClick(kSharePageType, Value::array({Value("share_fileList")}), Value(),
                                                 Value("share_download_click"));
}

// The full-name tip.

void ShareFileListTableViewController::showFullMovieTitle(ui::GestureRecognizer* recognizer) {
    // An earlier tip goes without a fade, so two never overlap; this happens for any recognizer
    // state, before the tap is checked.
    removeTipNow();
    if (!recognizer || recognizer->state() != ui::GestureState::ended) return;
    ui::View* overlay = recognizer->view();
    // The label is found as a tagged view under the overlay's superview, so both must stay inside
    // the same container in the row layout.
    std::shared_ptr<ui::View> content = overlay ? overlay->superview() : nullptr;
    auto* name = Tagged<ui::Label>(content.get(), kTagName);
    ui::View* host = isViewLoaded() ? tableView().superview().get() : nullptr;
    if (!name || !host) return;
    name->setClipsToBounds(false);

    // The tip is placed in the table's superview, so the label's position is converted to it,
    // which takes in the scrolling. A name at y 10 in row 3 (3 * 92 = 276) with the table scrolled
    // by 100 gives 186, if the table starts at the superview's top.
    const float y = name->superview()->convertRectToView(name->frame(), host).origin.y;
    _tipView = qn_openNameTip(*host, name->text(), y, kTipTextTag,
                              std::dynamic_pointer_cast<ui::TextViewDelegate>(shared_from_this()), kTipFade);
    _tipView->setTag(++_tipIndex);
    fnd::RunLoop::main()->perform_after(shared_from_this(), "removeTip", Value(), kTipDuration);
}

// The first removal that runs while a tip shows fades it, whichever tip or
// scroll scheduled it.
void ShareFileListTableViewController::removeTip() {
    if (!_tipView) return;
    // Moving the pointer out empties _tipView at once, so a second removal during the fade does
    // nothing and a new tip can open; the closures keep the old view until it is taken off.
    std::shared_ptr<ui::View> tip = std::move(_tipView);
    ui::View::animateWithDuration(
        kTipFade, [tip] { tip->setAlpha(0); }, [tip](bool) { tip->removeFromSuperview(); });
}

void ShareFileListTableViewController::removeTipNow() {
    if (_tipView) _tipView->removeFromSuperview();
    _tipView.reset();
}

// Scrolling the tip's text puts its removal off; the removal the tip's
// opening scheduled stays.
void ShareFileListTableViewController::keepTipWhileScrolled() {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    // Cancelled first, so a run of scroll events leaves one pending scroll removal, counted from
    // the last event.
    loop->cancel_perform(this, "removeTipAfterScroll", Value());
    loop->perform_after(shared_from_this(), "removeTipAfterScroll", Value(), kTipDuration);
}

// This object is the scroll delegate of the tip's text as well as the table's, and the tag tells
// them apart.
void ShareFileListTableViewController::scrollViewWillBeginDragging(ui::ScrollView& view) {
    if (view.tag() == kTipTextTag) keepTipWhileScrolled();
}

void ShareFileListTableViewController::scrollViewDidEndDragging(ui::ScrollView& view, bool willDecelerate) {
    if (view.tag() == kTipTextTag) {
        keepTipWhileScrolled();
        // Dragging the tip's text must not reach the base class, which handles the table's own
        // drags.
        return;
    }
    RefreshTableViewController::scrollViewDidEndDragging(view, willDecelerate);
}

void ShareFileListTableViewController::scrollViewDidEndDecelerating(ui::ScrollView& view) {
    if (view.tag() == kTipTextTag) keepTipWhileScrolled();
}
