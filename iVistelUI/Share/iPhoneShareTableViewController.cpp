/*
 * Searches the network for sharing computers, shows them as rows and connects to the one tapped,
 * asking for an address or a password in a dialog. A refresh empties the rows, sends the search
 * and starts a timeout; answers come back by handler name, adding or updating rows until the
 * finish answer closes the search. A connect request is answered in rspCheckSharePass, which opens
 * the computer's file list or locks the row again. Both paths work on the shared objects in
 * hostListData_, and action_ marks that an added address is still waiting for its answer. The
 * controller must already be owned by a shared_ptr when its view loads, since the callbacks take
 * weak references from it.
 */
#include "iVistelUI/Share/iPhoneShareTableViewController.h"

#include <arpa/inet.h>

#include <utility>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNModuleManager.h"
#include "QN/QNReachability.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/date_format.h"
#include "host/foundation/notification_center.h"
#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/table_view.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Share/ShareKits.h"
#include "iVistelUI/Share/iPhoneShareViewController.h"

using fnd::Value;
using share_kits::ThemeName;
using share_kits::RowCell;
using share_kits::Tagged;

namespace {

// One table for registering and unregistering, so the two loops cannot drift apart.
const char* const kResponses[] = {"rspSearchShareHosts:", "rspSearchShareFinished:", "rspCheckSharePass:",
                                  "onNetworkChanged:", "onAppStateChanged:"};
constexpr const char* kCellIdentifier = "host_cell";
constexpr const char* kKeyboardWillShow = "UIKeyboardWillShowNotification";
constexpr const char* kKeyboardWillHide = "UIKeyboardWillHideNotification";
constexpr const char* kSearchingText = "正在搜索当前网内可连接电脑...";
constexpr const char* kUnknownHost = "未知设备";
const ui::Color kConnectedColour = ui::Color::rgba255(44, 161, 241);

double Now() { return fnd::date_now().seconds; }

}  // namespace

const fnd::Class& iPhoneShareTableViewController::class_info() {
    using List = iPhoneShareTableViewController;
    // Buttons and module answers reach the methods through these strings. A name that differs from
    // the one in kResponses or in addTarget still compiles but no longer connects the two.
    static const fnd::Class cls =
        fnd::Class::make<List, RefreshTableViewController>("iPhoneShareTableViewController", [](auto& ops) {
            ops.def("rspSearchShareHosts:", &List::rspSearchShareHosts);
            ops.def("rspSearchShareFinished:", &List::rspSearchShareFinished);
            ops.def("rspCheckSharePass:", &List::rspCheckSharePass);
            ops.def("onOkAddMsg:", [](List& l) { l.onOkAddMsg(); });
            ops.def("onCancelAddMsg:", [](List& l) { l.onCancelAddMsg(); });
        });
    return cls;
}

iPhoneShareTableViewController::iPhoneShareTableViewController() : Subclass(ui::TableViewStyle::plain) {}

iPhoneShareTableViewController::~iPhoneShareTableViewController() {
    // The check keeps the destructor from asking for a table when no view is loaded. Nothing
    // called from here may use shared_from_this, which throws once the last owner has gone.
    if (isViewLoaded()) share_kits::StopFollowingOffset(tableView(), tabsFollowing_);
    unregisteredResponseEvents();
    cancelTimer();
    fnd::NotificationCenter::default_center().remove_observer(this);
}

// The handlers find the list by name; those it does not implement are
// registered for the centre's bookkeeping and answer nothing.
void iPhoneShareTableViewController::registeredResponseEvents() {
    // The flag pairs the calls: registering twice and unregistering once still leaves no handler
    // behind.
    if (registered_) return;
    for (const char* name : kResponses) qn_protoRegHandlerOf(*this, name);
    registered_ = true;
}

void iPhoneShareTableViewController::unregisteredResponseEvents() {
    if (!registered_) return;
    for (const char* name : kResponses) qn_protoUnregHandlerOf(*this, name);
    registered_ = false;
}

void iPhoneShareTableViewController::viewDidLoad() {
    RefreshTableViewController::viewDidLoad();
    tabsFollowing_ = share_kits::FollowOffset(tableView());
    // Comes before refreshIfNeed below, which may already send the module a search.
    qn_loadLogicModule(MODULE_SHARE);
    tableView().setSeparatorColor(std::nullopt);
    setRefreshHeaderEnabled(true);
    if (updateHeaderView()) updateHeaderView()->setStrTipRefreshing(fnd::UString(kSearchingText));
    // Starts the age count at loading. The first refreshIfNeed searches anyway, because no Wi-Fi
    // address has been stored yet.
    timeStamp = Now();
    if (bNeedRefresh_) refreshIfNeed();
    // The centre keeps these blocks until they are removed. A strong reference in them would keep
    // the list alive, and the destructor that removes them would not run.
    std::weak_ptr<iPhoneShareTableViewController> weak =
        std::static_pointer_cast<iPhoneShareTableViewController>(shared_from_this());
    fnd::NotificationCenter& centre = fnd::NotificationCenter::default_center();
    centre.add_observer(
        kKeyboardWillShow, nullptr,
        [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->shareKeyboardWillShow();
        },
        this);
    centre.add_observer(
        kKeyboardWillHide, nullptr,
        [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->shareKeyboardWillHide();
        },
        this);
    keyboardObserved_ = true;
}

void iPhoneShareTableViewController::viewWillDisappear(bool animated) {
    RefreshTableViewController::viewWillDisappear(animated);
    // Drops the timeout but sends no stop request, so a running search can still be closed by its
    // finish answer.
    cancelTimer();
}

void iPhoneShareTableViewController::viewDidUnload() {
    setRefreshHeaderEnabled(false);
    // Makes the next viewDidLoad start a new search. The keyboard observers go as well, because
    // viewDidLoad adds them again and a doubled pair would move the dialog by 100 points instead
    // of 50.
    bNeedRefresh_ = true;
    if (keyboardObserved_) {
        fnd::NotificationCenter& centre = fnd::NotificationCenter::default_center();
        centre.remove_observer(this, kKeyboardWillShow, nullptr);
        centre.remove_observer(this, kKeyboardWillHide, nullptr);
        keyboardObserved_ = false;
    }
}

std::string iPhoneShareTableViewController::wifiAddress() const {
    return QNReachability::reachabilityForInternetConnection()->currentWifiAddress();
}

// Null when the page is gone or its view is not loaded; checking first avoids loading a view just
// by asking for it. The page is not kept alive by the result, so use the pointer at once and do
// not store it.
ui::View* iPhoneShareTableViewController::pageView() const {
    std::shared_ptr<iPhoneShareViewController> page = parent();
    return page && page->isViewLoaded() ? &page->view() : nullptr;
}

void iPhoneShareTableViewController::hideLoading() { qn_hideLoadingView(pageView()); }

void iPhoneShareTableViewController::cancelTimer() {
    // Zero means that no timer is pending, which makes repeated calls harmless.
    if (_timer == 0) return;
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->invalidate(_timer);
    _timer = 0;
}

void iPhoneShareTableViewController::alert(const char* message) const {
    ETRAlertView::showWithTitle(std::nullopt, fnd::UString(message), fnd::UString("确定"));
}

void iPhoneShareTableViewController::refreshIfNeed() {
    const int status = share_kits::NetworkStatus();
    const std::string address = wifiAddress();
    // An empty address is stored as no value, and the test below treats that as a reason to
    // refresh. Without a Wi-Fi address the rows are therefore not reused.
    std::optional<std::string> stored = address.empty() ? std::nullopt : std::optional<std::string>(address);
    // With the same network and address, a call 200 seconds after the last search keeps the rows,
    // while one after 301 seconds searches again. A changed status or address refreshes at once,
    // since the rows belong to the previous network.
    if (Now() - timeStamp > kSearchAgainAfter || status != _networkStatus || !_wifiIpAddress || !stored ||
        *_wifiIpAddress != *stored)
        bNeedRefresh_ = true;
    _networkStatus = status;
    _wifiIpAddress = stored;
    if (!bNeedRefresh_) {
        reloadData();
        return;
    }
    QNZV_LOG(PAGE_SHARE, "i'm going to refresh the share hosts: %d  %@", Value(status), Value(address));
    bNeedRefresh_ = false;
    hostListData_.clear();
    reloadData();
    // The previous refresh is closed first because refreshHostList returns early while
    // isRefreshing() holds.
    setRefreshingState(false);
    notifyRefreshFinished();
    // Status 1 is the one that searches. Status 2, the mobile network, shows its alert and then
    // falls through to share the no-network picture and the stop request with status 0.
    switch (status) {
    case 1:
        changeParentTipView(iPhoneShareViewController::kTipSearching);
        refreshHostList();
        break;
    case 2:
        alert("很抱歉, 当前正在使用3G网络, 诺维共享不可用, 请连接到WiFi网络后重试");
        [[fallthrough]];
    case 0:
        changeParentTipView(iPhoneShareViewController::kTipNoNetwork);
        qn_protoCallGet("stopSearchShareHost:", Value());
        break;
    default:
        break;
    }
}

void iPhoneShareTableViewController::refreshHostList() {
    // No request is sent from here: the header is triggered, and the search itself goes out in
    // refresh(), called when the header reports its trigger.
    if (isRefreshing() || !isViewLoaded() || !updateHeaderView()) return;
    updateHeaderView()->customTriggerLoading(tableView());
}

void iPhoneShareTableViewController::refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView& header) {
    RefreshTableViewController::refreshTableHeaderDidTriggerRefresh(header);
    setRefreshingState(true);
    refresh();
}

void iPhoneShareTableViewController::refresh() {
    setRefreshingState(true);
    // Restarts the 300 seconds that refreshIfNeed measures, even if the network check below ends
    // this attempt.
    timeStamp = Now();
    hideLoading();
    hostListData_.clear();
    reloadData();
    // Read afresh, because the user can pull the header long after refreshIfNeed stored its
    // status.
    if (share_kits::NetworkStatus() != 1) {
        setRefreshingState(false);
        notifyRefreshFinished();
        changeParentTipView(iPhoneShareViewController::kTipNoNetwork);
        return;
    }
    // Has to follow reloadData, which has just set the no-device or no-network tip for the emptied
    // list.
    changeParentTipView(iPhoneShareViewController::kTipSearching);
    qn_protoCallReq("reqSearchShareHost:", Value());
    if (std::shared_ptr<iPhoneShareViewController> page = parent()) page->setLastUpdateDate(fnd::date_now());
    // Without this, a refresh 50 seconds after another would be cut off by the older timer after
    // 10 seconds instead of 60.
    cancelTimer();
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return;
    std::weak_ptr<iPhoneShareTableViewController> weak =
        std::static_pointer_cast<iPhoneShareTableViewController>(shared_from_this());
    _timer = loop->schedule_timer(kSearchTimeout, false, [weak](fnd::TimerId) {
        if (auto self = weak.lock()) {
            // The timer does not repeat, so its id is cleared as soon as it fires and cancelTimer
            // will not try to invalidate it.
            self->_timer = 0;
            self->stopHostSearchIfTimeout();
        }
    });
}

void iPhoneShareTableViewController::stopHostSearchIfTimeout() {
    // stopHostSearch leaves the timer running, so it may fire after the search has ended. This
    // check turns that into a no-op.
    if (isRefreshing()) stopHostSearch();
}

void iPhoneShareTableViewController::stopHostSearch() {
    // Replaces the searching tip with one that fits the rows found so far.
    reloadData();
    setRefreshingState(false);
    notifyRefreshFinished();
    qn_protoCallGet("stopSearchShareHost:", Value());
}

fnd::Value iPhoneShareTableViewController::rspSearchShareFinished(const fnd::Value& param) {
    hideLoading();
    // addShareHostByIp sets action_ back to idle when a computer is added. If it is still kAdding
    // when the search finishes, no computer was added. The dialog stays open, so the address can
    // be corrected.
    if (action_ == kAdding) alert("添加电脑失败！");
    action_ = kIdle;
    reloadData();
    setRefreshingState(false);
    setUpdateDate();
    notifyRefreshFinished();
    // Called for its effect of passing the count on to the page; the result is not needed here.
    shareHostListCount();
    cancelTimer();
    return param;
}

// Also picks the page's tip: none when there are rows, no device on Wi-Fi, no network otherwise. A
// caller that wants another tip must set it afterwards. The tip is updated even while the table's
// view is not loaded.
void iPhoneShareTableViewController::reloadData() {
    if (!hostListData_.empty()) changeParentTipView(iPhoneShareViewController::kTipNone);
    else
        changeParentTipView(_networkStatus == 1 ? iPhoneShareViewController::kTipNoDevice
                                                : iPhoneShareViewController::kTipNoNetwork);
    if (isViewLoaded()) tableView().reloadData();
}

fnd::Value iPhoneShareTableViewController::rspSearchShareHosts(const fnd::Value& hosts) {
    // The answer carries the address as its first element. Anything else is handed back unchanged
    // and adds no row.
    if (hosts.type() != Value::Type::array || hosts.count() == 0 || hosts.at(0).type() != Value::Type::string) {
        QNZV_LOG(PAGE_SHARE, "a search answer without a host");
        return hosts;
    }
    addShareHostByIp(hosts.at(0).text());
    changeParentTipView(iPhoneShareViewController::kTipNone);
    return hosts;
}

void iPhoneShareTableViewController::addShareHostByIp(const std::string& ip) {
    // The search answer holds just an address, so the details are fetched here: name, password,
    // state and file count, in that order. A shorter array is ignored.
    const Value info = qn_protoCallGet("getShareHostInfo:", Value(ip));
    if (info.type() != Value::Type::array || info.count() < 4) return;
    QNZV_LOG(PAGE_SHARE, "host %s: name %@ state %@ files %@", Value(ip), info.at(0), info.at(2), info.at(3));
    // A computer reported again has its object updated in place. That avoids a second row, and
    // selectedData, which may point to the same object, sees the new values.
    std::shared_ptr<ShareHostData> host = findHostDataByIp(ip);
    if (!host) {
        host = std::make_shared<ShareHostData>();
        host->hostIp = ip;
        hostListData_.push_back(host);
    }
    host->hostName = info.at(0).text();
    host->password = info.at(1).text();
    host->connectStatusNumber = info.at(2).int_value();
    host->fileCountsNumber = info.at(3).int_value();
    reloadData();
    // An ordinary search stops here. For an added address, action_ goes back to idle so that the
    // later finish answer does not report a failure.
    if (action_ != kAdding) return;
    hideLoading();
    alert("添加电脑成功！");
    action_ = kIdle;
    dropDialog();
}

std::shared_ptr<ShareHostData> iPhoneShareTableViewController::findHostDataByIp(const std::string& ip) const {
    for (const std::shared_ptr<ShareHostData>& host : hostListData_)
        if (host->hostIp == ip) return host;
    return nullptr;
}

void iPhoneShareTableViewController::addHostByParam(const fnd::Value& param) {
    // The array follows the dialog's parameters: message, hidden input, numeric keyboard, a title
    // and the purpose tag. With fewer than five items nothing is shown.
    if (param.count() < 5) return;
    showTextFieldDialog(param.at(0).text(), param.at(1).bool_value(), param.at(2).bool_value(), param.at(3).text(),
                        param.at(4).int_value());
}

void iPhoneShareTableViewController::showTextFieldDialog(const std::string& message, bool isSecurity, bool onlyNumber,
                                                         const std::string&, int tag) {
    ui::View* page = pageView();
    if (!page) return;
    if (!_msgView) {
        std::optional<std::vector<fnd::Ref>> objects = ui::loadLayout("ShareAddAlertView", nullptr);
        if (!objects || objects->empty()) return;
        _msgView = std::dynamic_pointer_cast<ui::View>(objects->front());
        if (!_msgView) return;
    }
    // A reused dialog serves this call: its purpose decides what the text is.
    _msgView->setTag(tag);
    // Adding a panel that is already on the page brings it to the front.
    page->addSubview(_msgView);
    if (auto* label = Tagged<ui::Label>(_msgView.get(), kTagMessage)) label->setText(fnd::UString(message));
    if (auto* field = Tagged<ui::TextField>(_msgView.get(), kTagField)) {
        field->setSecureTextEntry(isSecurity);
        field->setKeyboardType(onlyNumber ? ui::KeyboardType::numbers_and_punctuation : ui::KeyboardType::standard);
        field->setReturnKeyType(ui::ReturnKeyType::done);
        field->setDelegate(std::static_pointer_cast<iPhoneShareTableViewController>(shared_from_this()));
    }
    const fnd::Ref self = shared_from_this();
    if (auto* cancel = Tagged<ui::Control>(_msgView.get(), kTagCancel)) {
        // Removing the target first leaves one registration when the dialog is reused.
        cancel->removeTarget(self.get(), "onCancelAddMsg:", ui::ControlEventTouchUpInside);
        cancel->addTarget(self, "onCancelAddMsg:", ui::ControlEventTouchUpInside);
    }
    if (auto* confirm = Tagged<ui::Control>(_msgView.get(), kTagConfirm)) {
        confirm->removeTarget(self.get(), "onOkAddMsg:", ui::ControlEventTouchUpInside);
        confirm->addTarget(self, "onOkAddMsg:", ui::ControlEventTouchUpInside);
    }
}

void iPhoneShareTableViewController::dropDialog() {
    if (_msgView) _msgView->removeFromSuperview();
    // With the pointer cleared, the next call loads a fresh panel with an empty field.
    _msgView.reset();
}

void iPhoneShareTableViewController::onCancelAddMsg() { dropDialog(); }

bool iPhoneShareTableViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

bool iPhoneShareTableViewController::checkPasswordIfValid(const std::string& text) {
    // Accepts ASCII letters and digits: "ab12" passes, "ab 12" fails, and so does Chinese text,
    // whose UTF-8 bytes lie above that range. Empty text passes too, so the caller tests for it
    // first.
    for (unsigned char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

bool iPhoneShareTableViewController::isFourPartAddress(const std::string& text) {
    in_addr address = {};
    return QNCommonKits::isIpValid(text) && inet_pton(AF_INET, text.c_str(), &address) == 1;
}

void iPhoneShareTableViewController::onOkAddMsg() {
    if (!_msgView) return;
    auto* field = Tagged<ui::TextField>(_msgView.get(), kTagField);
    if (field) field->resignFirstResponder();
    const std::string text = field ? field->text().utf8() : "";
    if (_msgView->tag() == kPasswordPurpose) {
        // A rejected entry returns with the dialog still open, so the user can correct it.
        if (text.empty()) return alert("密码不能为空，请输入密码");
        if (!checkPasswordIfValid(text)) return alert("密码只能为数字或字母");
        if (!selectedData) return;
        qn_showLoadingView(pageView());
        // The typed password is not stored in the host here. rspCheckSharePass stores the one in
        // the answer once the connection is accepted, and closes the dialog then.
        qn_protoCallReq("reqConnectToShareHost:", Value::array({Value(selectedData->hostIp), Value(text)}));
        return;
    }
    if (_msgView->tag() != kAddPurpose) return;
    if (text.empty()) return alert("IP地址不能为空");
    if (!isFourPartAddress(text)) return alert("IP地址格式不正确");
    if (findHostDataByIp(text)) return alert("电脑已经存在列表中");
    // Set before the request goes out, so that an answer arriving during the call is already
    // recognised as belonging to it.
    action_ = kAdding;
    qn_showLoadingView(pageView());
    qn_protoCallGet("reqAddShareHost:", Value(text));
}

void iPhoneShareTableViewController::moveDialog(float dy) {
    if (!_msgView) return;
    // The block holds its own reference, so the panel outlives a dropDialog during the animation.
    // The move is relative: the panel's centre starts at 120 + 75 = 195, goes to 145 with the
    // keyboard and returns to 195.
    std::shared_ptr<ui::View> dialog = _msgView;
    ui::View::animateWithDuration(0.2, [dialog, dy] {
        ui::Point centre = dialog->center();
        centre.y += dy;
        dialog->setCenter(centre);
    });
}

void iPhoneShareTableViewController::shareKeyboardWillShow() { moveDialog(-kDialogMove); }

void iPhoneShareTableViewController::shareKeyboardWillHide() { moveDialog(kDialogMove); }

void iPhoneShareTableViewController::changeParentTipView(int state) {
    if (std::shared_ptr<iPhoneShareViewController> page = parent()) page->showImgTip(state);
}

void iPhoneShareTableViewController::setRefreshingState(bool refreshing) {
    if (std::shared_ptr<iPhoneShareViewController> page = parent()) page->setRefreshingState(refreshing);
}

void iPhoneShareTableViewController::forwardHostFileListCtrl(const std::shared_ptr<ShareHostData>& host) {
    // A computer that is not connectable opens nothing, so callers must update its state before
    // calling this.
    if (!host || !host->connectable()) return;
    if (std::shared_ptr<iPhoneShareViewController> page = parent()) page->forwardHostFileListCtrl(host);
}

int iPhoneShareTableViewController::shareHostListCount() {
    const int count = static_cast<int>(hostListData_.size());
    if (std::shared_ptr<iPhoneShareViewController> page = parent()) page->setShareHostCount(count);
    return count;
}

fnd::Value iPhoneShareTableViewController::rspCheckSharePass(const fnd::Value& answer) {
    if (answer.type() == Value::Type::array && answer.count() == 1) {
        rspSearchShareHosts(answer);
    } else if (answer.type() == Value::Type::array && answer.count() >= 3) {
        const std::string ip = answer.at(0).text();
        std::shared_ptr<ShareHostData> host = findHostDataByIp(ip);
        if (answer.at(2).int_value() == 0) {
            // An answer for a host the list no longer holds opens nothing.
            if (host) {
                dropDialog();
                // State and password are written before forwardHostFileListCtrl, which tests
                // connectable().
                host->connectStatusNumber = ShareHostData::kUnlocked;
                host->password = answer.at(1).text();
                reloadData();
                forwardHostFileListCtrl(host);
            }
        } else if (answer.count() >= 4 && !answer.at(3).is_nil()) {
            // A computer that counted as connectable is locked again and its password forgotten,
            // so the next tap asks for one instead of sending the refused one. For a row that was
            // already locked just the alert appears, and an open dialog stays for another try.
            if (host && host->connectable()) {
                host->connectStatusNumber = ShareHostData::kLocked;
                host->password.reset();
                reloadData();
            }
            alert(answer.at(2).int_value() == -1 ? "主机共享服务已关闭" : "密码错误");
        }
    }
    // Reached by all answer shapes, so the loading view shown with the request does not stay up.
    hideLoading();
    return answer;
}

int iPhoneShareTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(hostListData_.size());
}

std::shared_ptr<ui::TableViewCell> iPhoneShareTableViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                                 ui::IndexPath path) {
    std::shared_ptr<ui::TableViewCell> cell = RowCell(table, ThemeName(&ThemeLib::xibQNZVHostCell, "ShareHostCell"), kCellIdentifier);
    // The table still needs a cell for a row the list no longer holds, so it is returned without
    // being filled in.
    if (path.row < 0 || static_cast<size_t>(path.row) >= hostListData_.size()) return cell;
    const ShareHostData& host = *hostListData_[static_cast<size_t>(path.row)];
    if (auto* name = Tagged<ui::Label>(cell.get(), kTagName))
        name->setText(fnd::UString(host.hostName.empty() ? kUnknownHost : host.hostName));
    // Anything other than kLocked is drawn as connected. Both cases set icon, text and colour,
    // because a reused cell still carries the values of its previous row.
    const bool locked = host.connectStatusNumber == ShareHostData::kLocked;
    if (auto* icon = Tagged<ui::ImageView>(cell.get(), kTagIcon))
        icon->setImage(qn_imageNamed(locked ? ThemeName(&ThemeLib::imgHostItemDisable, "host_disable")
                                            : ThemeName(&ThemeLib::imgHostItemEnable, "host_enable")));
    if (auto* state = Tagged<ui::Label>(cell.get(), kTagState)) {
        state->setText(fnd::UString(locked ? "未连接" : "已连接"));
        state->setTextColor(locked ? ui::Color::rgba255(255, 0, 0) : kConnectedColour);
    }
    const int files = host.fileCountsNumber;
    ui::View* badge = cell->viewWithTag(kTagBadge);
    auto* count = Tagged<ui::Label>(cell.get(), kTagCount);
    if (badge) badge->setHidden(files <= 0);
    if (count) {
        count->setHidden(files <= 0);
        // 99 files show as "99", 100 as "99+", which keeps the text within the 28-point badge.
        count->setText(fnd::UString(files >= 100 ? "99+" : std::to_string(files)));
    }
    return cell;
}

void iPhoneShareTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.row < 0 || static_cast<size_t>(path.row) >= hostListData_.size()) return;
    // Keeps the host alive for the dialog's confirm button, even if a refresh empties the list in
    // the meantime.
    selectedData = hostListData_[static_cast<size_t>(path.row)];
    // A known password is still sent to the module for checking, and the file list opens when
    // rspCheckSharePass accepts it. With no password stored, an empty string goes out.
    if (selectedData->connectable()) {
        qn_showLoadingView(pageView());
        qn_protoCallReq("reqConnectToShareHost:",
                        Value::array({Value(selectedData->hostIp), Value(selectedData->password.value_or(""))}));
        return;
    }
    // A state that is neither connectable nor locked ignores the tap.
    if (selectedData->connectStatusNumber != ShareHostData::kLocked) return;
    showTextFieldDialog("连接到" + selectedData->hostName + "的电脑，请输入密码:", true, false, "连接", kPasswordPurpose);
}
