/*
 * Runs the transfer page from its first load to its dismissal. viewDidLoad subscribes, starts the
 * server and, after a short delay, has a worker read the address and post it back to the main
 * loop. File events enter through rspFreshState, which updates arrayTransJournal_, and the table
 * builds its rows straight from that vector. Delete buttons find their entry by tag, so inserting
 * or erasing an entry must be followed by renumbering. Delayed steps carry the screen as their
 * cancel token, and registered_ records whether the subscriptions still have to be undone.
 */
#include "iVistelUI/Wifi/WifiViewController.h"

#include <utility>

#include "QN/QNFramework.h"
#include "QN/QNModuleManager.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/app_life.h"
#include "host/foundation/dispatch.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/run_loop.h"
#include "host/ui/device.h"
#include "host/ui/gesture.h"
#include "host/ui/layout.h"
#include "host/ui/navigation.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/ETRAlertView.h"

using fnd::Value;

namespace {

constexpr int kWifiPageType = 13;
constexpr int kAddressMode = 2;  // the full address, not the short code
constexpr int kUploadForm = 2;   // a form upload without a cookie; the only kind shown
// In the leave alert the cancel button comes first and the stop button follows it; only this index
// leaves the screen.
constexpr int kStopIndex = 1;
// These three texts are compared with the module's state text as whole strings, so they must match
// it exactly. A state equal to none of them counts as a file still arriving.
const char* const kReceived = "传输完成";
const char* const kFailed = "传输失败";
const char* const kUnfinished = "传输未完成";
// One list serves both registering and unregistering, so a name added here is covered in
// viewDidLoad, unregisterAll and the destructor. It also needs an entry of the same name in
// class_info.
const char* const kHandlers[] = {"rspFreshState:", "onNetworkChanged:"};
const char* const kCellIdentifier = "cell";

// The row count at the last journal refresh, shared by every opening of the screen.
size_t g_lastRowCount = 0;

std::shared_ptr<const ThemeLib> Theme() {
    AppDelegate* app = AppDelegate::shared();
    return app ? app->objThemeLib : nullptr;
}

// Returns the theme's name for an image or layout, or fallback when there is no application
// delegate, no theme or an empty name. The local shared pointer keeps the theme alive while its
// string is copied into the result.
std::string ThemeName(const std::string& (ThemeLib::*name)() const, const char* fallback) {
    std::shared_ptr<const ThemeLib> theme = Theme();
    return theme && !(theme.get()->*name)().empty() ? (theme.get()->*name)() : fallback;
}

struct AppNotice {
    const char* name;
    const char* selector;
};
// Pairs each application notice with the selector it triggers; the selectors are defined in
// WifiViewController::class_info.
const AppNotice kNotices[] = {{fnd::application_will_resign_active, "applicationWillResignActive:"},
                              {fnd::application_did_become_active, "applicationDidBecomeActive:"},
                              {fnd::application_did_enter_background, "applicationDidEnterBackground:"},
                              {fnd::application_will_enter_foreground, "applicationWillEnterForeground:"}};

void LogState(const char* step) {
    QNZV_LOG(PAGE_VMRTRANS, "%s: application state %s", Value(step),
             Value(fnd::app_state_name(fnd::Application::shared().state())));
}

bool Inactive() { return fnd::Application::shared().state() == fnd::AppState::inactive; }

}  // namespace

// The row's layout fills the outlets through these setter names, with the cell itself passed as
// the layout's owner. The class object is built on the first call and shared afterwards.
const fnd::Class& WifiTableViewCell::class_info() {
    using Cell = WifiTableViewCell;
    static const fnd::Class cls = fnd::Class::make<Cell, ui::TableViewCell>("WifiTableViewCell", [](auto& ops) {
        ops.def("setCellView:", [](Cell& c, const Value& v) { c.cellView = v.object_as<ui::View>(); });
        ops.def("setLbFileName:", [](Cell& c, const Value& v) { c.lbFileName = v.object_as<ui::Label>(); });
        ops.def("setLbTransState:", [](Cell& c, const Value& v) { c.lbTransState = v.object_as<ui::Label>(); });
    });
    return cls;
}

WifiTableViewCell::WifiTableViewCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : Subclass(style, reuseIdentifier) {}

// Maps the names used by the layout, the notification center, the buttons and the module protocol
// to methods of the page. Those callers know only the strings, so a selector renamed here must be
// renamed where it is used as well.
const fnd::Class& WifiViewController::class_info() {
    using Page = WifiViewController;
    static const fnd::Class cls = fnd::Class::make<Page, ui::ViewController>("WifiViewController", [](auto& ops) {
        ops.def("setLbHttpServerURL:", [](Page& p, const Value& v) { p.lbHttpServerURL = v.object_as<ui::Label>(); });
        ops.def("setLbWaiting:", [](Page& p, const Value& v) { p.lbWaiting = v.object_as<ui::Label>(); });
        ops.def("setTbvTransJournal:", [](Page& p, const Value& v) { p.tbvTransJournal = v.object_as<ui::TableView>(); });
        ops.def("setCheckBoxView:", [](Page& p, const Value& v) { p.checkBoxView = v.object_as<ui::View>(); });
        ops.def("setCheckBox:", [](Page& p, const Value& v) { p.checkBox = v.object_as<QNCheckBox>(); });
        ops.def("rspFreshState:", &Page::rspFreshState);
        ops.def("onNetworkChanged:", &Page::onNetworkChanged);
        ops.def("backBtnPressed:", [](Page& p) { p.backBtnPressed(); });
        ops.def("onCheckBoxTapped:", [](Page& p) { p.onCheckBoxTapped(); });
        ops.def("onDelBtnClicked:", [](Page& p, const Value& v) {
            // b holds a reference for the whole call. onDelBtnClicked erases the journal entry
            // that owns the button and still uses the button afterwards.
            if (auto b = v.object_as<ui::Button>()) p.onDelBtnClicked(*b);
        });
        ops.def("applicationWillResignActive:", [](Page& p) { p.applicationWillResignActive(); });
        ops.def("applicationDidBecomeActive:", [](Page& p) { p.applicationDidBecomeActive(); });
        ops.def("applicationDidEnterBackground:", [](Page& p) { p.applicationDidEnterBackground(); });
        ops.def("applicationWillEnterForeground:", [](Page& p) { p.applicationWillEnterForeground(); });
    });
    return cls;
}

WifiViewController::WifiViewController() : Subclass("WifiViewController") {
    registerWifiLayouts();
    // Its layout draws its own band under the status bar: the page begins at the screen's top.
    setWantsFullScreenLayout(true);
}

// Undoes what viewDidLoad set up, unless unregisterAll already did: then registered_ is false and
// no second stop request goes out. After a leave without the prompt the subscriptions are still in
// place and end here.
WifiViewController::~WifiViewController() {
    QNZV_LOG(PAGE_WIFITRANS, "the transfer screen goes");
    if (registered_) {
        qn_protoCallReq("stopWifiServer:", Value());
        fnd::NotificationCenter::default_center().remove_observer(this);
        for (const char* name : kHandlers) qn_protoUnregHandlerOf(*this, name);
    }
    // Done whatever registered_ says, because unregisterAll may have cancelled the pending
    // stopIdleTimer; without this line the device would stay awake after the screen is gone.
    fnd::Application::shared().set_idle_timer_disabled(false);
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
}

void WifiViewController::viewDidLoad() {
    // The observers and handlers hold the screen weakly: made here, where the
    // screen's shared owner exists.
    fnd::NotificationCenter& centre = fnd::NotificationCenter::default_center();
    for (const AppNotice& notice : kNotices) centre.add_observer(shared_from_this(), notice.selector, notice.name);
    for (const char* name : kHandlers) qn_protoRegHandlerOf(*this, name);
    // Set only once the observers and handlers exist; the destructor and unregisterAll rely on it
    // to know that there is something to undo.
    registered_ = true;

    // Comes after the handlers are registered, so that file events from the new server already
    // find this screen.
    startServer();
    setTitle(fnd::UString(kTitle));
    if (ui::NavigationController* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
    // The server must have been started before this step runs, as setIpAddress does nothing while
    // serverStarted_ is false.
    later(kAddressDelay, &WifiViewController::setIpAddress);

    auto self = std::static_pointer_cast<WifiViewController>(shared_from_this());
    if (tbvTransJournal) {
        tbvTransJournal->setDataSource(self);
        tbvTransJournal->setDelegate(self);
    }
    if (checkBox) {
        std::shared_ptr<ui::Image> off = qn_imageNamed(ThemeName(&ThemeLib::imgCheckBoxUnchecked, "check_box_normal"));
        std::shared_ptr<ui::Image> on = qn_imageNamed(ThemeName(&ThemeLib::imgCheckBoxChecked, "check_box_down"));
        // The first three images are for the unchecked box, the last three for the checked one, so
        // the box looks the same in every state of its half.
        checkBox->initImages(off, off, off, on, on, on);
        checkBox->setIsChecked(false);
    }
    if (checkBoxView)
        checkBoxView->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(self, "onCheckBoxTapped:"));
    if (auto* back = dynamic_cast<ui::Control*>(view().viewWithTag(kBackButtonTag)))
        back->addTarget(self, "backBtnPressed:", ui::ControlEventTouchUpInside);
    ReportManager::sharedInstance()->reportPV(kWifiPageType, Value::array({Value("Wifi_Page")}), Value());
}

// Loads the module first, since it is the one that answers "startWifiServer:". Only a numeric 0
// counts as started; no answer or a value of another type is a failure, which clears the address
// and shows the alert. Also called on the way back to the foreground, so the alert can appear more
// than once.
void WifiViewController::startServer() {
    qn_loadLogicModule(MODULE_WIFITRANS);
    const Value started = qn_protoCallGet("startWifiServer:", Value());
    serverStarted_ = started.is_number() && started.int_value() == 0;
    if (!serverStarted_) {
        QNZV_LOG(PAGE_WIFITRANS, "the transfer server did not start");
        if (lbHttpServerURL) lbHttpServerURL->setText(fnd::UString(""));
        ETRAlertView::showWithTitle(std::nullopt, fnd::UString(kStartFailed), fnd::UString("确定"));
    }
}

// Reads the address without blocking the main loop: a worker makes the call, then posts the text
// back, where the label may be touched. Both steps hold the screen weakly, so a slow answer does
// not keep a closed page alive.
void WifiViewController::setIpAddress() {
    if (!serverStarted_) return;  // no address to give while nothing listens
    std::weak_ptr<WifiViewController> weak = std::static_pointer_cast<WifiViewController>(shared_from_this());
    fnd::RunLoop* main = fnd::RunLoop::main();
    if (!main) return;
    fnd::WorkerPool::global().post(fnd::Priority::normal, [weak, main] {
        const Value info = qn_protoCallGet("getWifiServerInfo:", Value(kAddressMode));
        // An answer without elements becomes an empty string, which clears the label instead of
        // leaving an outdated address.
        const std::string address = info.count() > 0 ? info.at(0).text() : "";
        main->post([weak, address] {
            std::shared_ptr<WifiViewController> page = weak.lock();
            // Checked a second time because the screen may have gone, or a restart may have
            // failed, while the worker was reading.
            if (!page || !page->serverStarted_) return;
            QNZV_LOG(PAGE_WIFITRANS, "transfer address %s", Value(address));
            if (page->lbHttpServerURL) page->lbHttpServerURL->setText(fnd::UString(address));
        });
    });
}

void WifiViewController::viewDidAppear(bool) {
    const Value report = qn_protoCallGet("getWifiReport:", Value());
    // A nil report leaves the journal and its scroll position as they are.
    if (!report.is_nil()) rptWifiDataChanged(report);
}

// Refreshes the page from arrayTransJournal_; the content of the report is not read. The table
// scrolls only if the number of rows differs from the last refresh: going from 3 to 4 rows scrolls
// to row 3, while a second refresh with 4 rows leaves the user's position alone.
void WifiViewController::rptWifiDataChanged(const Value&) {
    renumberDeleteButtons();
    showJournal();
    const size_t rows = arrayTransJournal_.size();
    // The test for zero rows also guards rows - 1, which would wrap around in an unsigned type.
    if (rows != 0 && rows != g_lastRowCount && tbvTransJournal)
        tbvTransJournal->scrollToRowAtIndexPath(ui::IndexPath{0, static_cast<int>(rows - 1)},
                                                ui::TableViewScrollPosition::bottom, true);
    g_lastRowCount = rows;
}

// Takes one file event: name, total size, received size, state text and upload form, in that
// order. Shorter events and other forms are ignored. A known name updates its entry in place,
// keeping its row and its first total size; a new name goes to the front. It returns nil in every
// case.
Value WifiViewController::rspFreshState(const Value& event) {
    if (event.type() != Value::Type::array || event.count() < 5 || event.at(4).int_value() != kUploadForm) return Value();
    const std::string name = event.at(0).text();
    const std::string state = event.at(3).text();
    WifiTransData* entry = nullptr;
    for (WifiTransData& e : arrayTransJournal_)
        if (e.fileName == name) {
            entry = &e;
            break;
        }
    if (entry) {
        entry->fileReceivedSize = event.at(2).uint64_value();
        entry->fileStatus = state;
    } else {
        WifiTransData made;
        made.fileName = name;
        made.fileSize = event.at(1).uint64_value();
        made.fileReceivedSize = event.at(2).uint64_value();
        made.fileStatus = state;
        // Inserting at the front shifts every other entry by one, so the tags must be renewed at
        // once: the button that had tag 0 gets 1. The insertion may also move the vector's
        // storage, which is why entry is taken only afterwards.
        arrayTransJournal_.insert(arrayTransJournal_.begin(), std::move(made));
        renumberDeleteButtons();
        entry = &arrayTransJournal_.front();
    }
    // A final state may be sent repeatedly; isReported lets only the first one through. An
    // unfinished transfer is not reported here.
    if (!entry->isReported && (state == kFailed || state == kReceived)) {
        ReportManager::sharedInstance()->reportAction(Value(state == kFailed ? "wifitra_failed" : "wifitra_success"),
                                                      Value(name));
        entry->isReported = true;
    }
    showJournal();
    // While the application is not active the journal still follows the events, but the idle timer
    // is left alone.
    if (!_bAppDidBackground) receivedTransferEvent();
    return Value();
}

Value WifiViewController::onNetworkChanged(const Value& status) {
    // A status without elements counts as 0, and 0 keeps the address shown so far. Any other value
    // reads the address again, as it may differ on the new network.
    const int network = status.count() > 0 ? status.at(0).int_value() : 0;
    if (network != 0) setIpAddress();
    return Value();
}

// Restores the rule that a button's tag equals its entry's index. Entries without a button get one
// here, so a new entry has its button before the table asks for it.
void WifiViewController::renumberDeleteButtons() {
    for (size_t i = 0; i < arrayTransJournal_.size(); ++i) {
        WifiTransData& entry = arrayTransJournal_[i];
        if (!entry.deletebutton) entry.deletebutton = createDeleteBtn(static_cast<int>(i));
        else entry.deletebutton->setTag(static_cast<int>(i));
    }
}

void WifiViewController::showJournal() {
    if (lbWaiting) lbWaiting->setHidden(!arrayTransJournal_.empty());
    if (tbvTransJournal) tbvTransJournal->reloadData();
}

std::shared_ptr<ui::Button> WifiViewController::createDeleteBtn(int index) {
    std::shared_ptr<ui::Image> normal =
        qn_imageNamed(ThemeName(&ThemeLib::imgBtnWifiLogDelNormal, "wifi_delete_button_normal"));
    std::shared_ptr<ui::Image> down = qn_imageNamed(ThemeName(&ThemeLib::imgBtnWifiLogDelDown, "wifi_delete_button_down"));
    std::shared_ptr<ui::Button> button = ui::Button::buttonWithType(ui::ButtonType::custom);
    // The button is half as wide and high as its image, so an image of 60 by 40 gives a button of
    // 30 by 20. Without an image the size is zero.
    const ui::Size size = normal ? normal->size() : ui::Size{};
    button->setFrame(ui::Rect(0, 0, size.width / 2, size.height / 2));
    button->setImage(normal, ui::ControlStateNormal);
    button->setImage(down, ui::ControlStateSelected);
    button->addTarget(shared_from_this(), "onDelBtnClicked:", ui::ControlEventTouchUpInside);
    button->setTag(index);
    return button;
}

// The tag names the entry to delete. The range check comes first because the index is used on the
// vector directly, and the file name must be read for the module before the entry is erased.
void WifiViewController::onDelBtnClicked(ui::Button& button) {
    const int index = button.tag();
    if (index < 0 || static_cast<size_t>(index) >= arrayTransJournal_.size()) return;
    qn_protoCallGet("deleteWifiFile:", Value(arrayTransJournal_[index].fileName));
    arrayTransJournal_.erase(arrayTransJournal_.begin() + index);
    // Entries behind the erased one moved up: with tags 0, 1 and 2, deleting 1 leaves the last
    // button with tag 2 at index 1, so it is set to 1. Otherwise its next press would miss its
    // entry.
    for (size_t i = 0; i < arrayTransJournal_.size(); ++i)
        if (arrayTransJournal_[i].deletebutton) arrayTransJournal_[i].deletebutton->setTag(static_cast<int>(i));
    // The button's old tag may now belong to another entry, so a second press must not get
    // through.
    button.setEnabled(false);
    if (tbvTransJournal) tbvTransJournal->reloadData();
}

// True as soon as one entry is in none of the three final states; an empty journal gives false.
// backBtnPressed uses it to decide whether to ask.
bool WifiViewController::isTransferringData() const {
    for (const WifiTransData& entry : arrayTransJournal_)
        if (entry.fileStatus != kReceived && entry.fileStatus != kFailed && entry.fileStatus != kUnfinished) return true;
    return false;
}

void WifiViewController::onCheckBoxTapped() {
    if (checkBox) checkBox->toggleCheckState();
}

// Leaves at once when nothing is arriving, otherwise only after the user confirms. The alert's
// callback holds the screen weakly, so it does nothing to the page if that is gone by then.
void WifiViewController::backBtnPressed() {
    if (!isTransferringData()) {
        leave(false);
        return;
    }
    std::weak_ptr<WifiViewController> weak = std::static_pointer_cast<WifiViewController>(shared_from_this());
    ETRAlertView::showWithTitle(
        std::nullopt, fnd::UString(kLeavePrompt),
        [weak](int index) {
            // Reported before the index is examined, so choosing to stay is counted as well.
            ReportManager::sharedInstance()->reportClick(kWifiPageType, Value::array({Value(index)}), Value(),
                                                         Value("iPhoneWifi_AlertButton"));
            if (index != kStopIndex) return;
            if (std::shared_ptr<WifiViewController> page = weak.lock()) page->leave(true);
        },
        0, Value(), fnd::UString("取消"), {fnd::UString("停止接收")});
}

// withPrompt is true only after the user confirmed the alert. In that case the subscriptions end
// before the server is told to stop, so events caused by the stop no longer reach this page.
void WifiViewController::leave(bool withPrompt) {
    if (withPrompt) unregisterAll();
    qn_protoCallReq("stopWifiServer:", Value());
    // The checkbox is part of the prompt's choice, so its value is sent only on that path: 1 when
    // ticked, 0 when clear or when the layout has no checkbox.
    if (withPrompt) qn_protoCallReq("setWifiIsPrompt:", Value(checkBox && checkBox->isChecked() ? 1 : 0));
    AppDelegate* app = AppDelegate::shared();
    if (app && app->objUILayer && app->objUILayer->ctrlApp())
        app->objUILayer->ctrlApp()->dismissModalViewControllerAnimated(true);
}

// Ends handlers, delayed steps and observers ahead of the destructor. Clearing registered_ makes a
// second call harmless and tells the destructor to skip the same work.
void WifiViewController::unregisterAll() {
    if (!registered_) return;
    for (const char* name : kHandlers) qn_protoUnregHandlerOf(*this, name);
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
    fnd::NotificationCenter::default_center().remove_observer(this);
    registered_ = false;
}

// Restarts the hold for each event: with events at 0 s and 100 s the device may sleep again at 340
// s, not at 240 s. The cancel drops every step queued through later, not only the earlier
// stopIdleTimer.
void WifiViewController::receivedTransferEvent() {
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
    startIdleTimer();
    later(kIdleHold, &WifiViewController::stopIdleTimer);
}

// Queues a member function on the main loop. The weak pointer makes the step do nothing once the
// screen is gone, and the raw this at the end serves only as the token that cancel_calls matches.
// It needs a shared owner, so it cannot be used in the constructor or destructor.
void WifiViewController::later(double delay, void (WifiViewController::*step)()) {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return;
    std::weak_ptr<WifiViewController> weak = std::static_pointer_cast<WifiViewController>(shared_from_this());
    loop->call_after(
        delay,
        [weak, step] {
            if (std::shared_ptr<WifiViewController> page = weak.lock()) (page.get()->*step)();
        },
        this);
}

void WifiViewController::startIdleTimer() { fnd::Application::shared().set_idle_timer_disabled(true); }

void WifiViewController::stopIdleTimer() { fnd::Application::shared().set_idle_timer_disabled(false); }

void WifiViewController::applicationWillResignActive() {
    LogState("will resign active");
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
    // Set on any loss of the active state, not only on going to the background; rspFreshState
    // checks it before it touches the idle timer.
    _bAppDidBackground = true;
}

void WifiViewController::applicationDidBecomeActive() {
    LogState("did become active");
    _bAppDidBackground = false;
}

void WifiViewController::applicationDidEnterBackground() {
    LogState("did enter background");
    if (Inactive()) qn_protoCallReq("stopWifiServer:", Value());
}

void WifiViewController::applicationWillEnterForeground() {
    LogState("will enter foreground");
    if (Inactive()) startServer();
    // Follows a possible restart: if startServer has just failed, serverStarted_ is false and this
    // returns without asking for an address.
    setIpAddress();
    if (tbvTransJournal) tbvTransJournal->reloadData();
}

int WifiViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(arrayTransJournal_.size());
}

// Reuses a cell where possible, otherwise creates one and loads its layout, which fills the
// outlets used below. Since reused cells keep their former content, texts and accessory are set on
// every call.
std::shared_ptr<ui::TableViewCell> WifiViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                      ui::IndexPath path) {
    std::shared_ptr<WifiTableViewCell> cell =
        std::dynamic_pointer_cast<WifiTableViewCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = std::make_shared<WifiTableViewCell>(ui::TableViewCellStyle::default_style, kCellIdentifier);
        ui::loadLayout(ThemeName(&ThemeLib::xibWifiTableViewCell, "WifiTableViewCell"), cell);
        if (cell->cellView) cell->contentView().addSubview(cell->cellView);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
    }
    // The table may ask for a row the journal no longer has; it still gets a cell, just without
    // new content.
    if (path.row < 0 || static_cast<size_t>(path.row) >= arrayTransJournal_.size()) return cell;
    const WifiTransData& entry = arrayTransJournal_[path.row];
    if (cell->lbFileName) cell->lbFileName->setText(fnd::UString(entry.fileName));
    if (cell->lbTransState) cell->lbTransState->setText(fnd::UString(entry.fileStatus));
    // Passing null matters as much as passing the button: it removes the delete button that a
    // reused cell still shows from a failed row.
    cell->setAccessoryView(entry.fileStatus == kFailed ? entry.deletebutton : nullptr);
    return cell;
}
