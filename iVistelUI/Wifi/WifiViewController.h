// WifiViewController: the screen that receives video files from a
// computer's browser over Wi-Fi. While it is open the transfer module's web
// server runs; the screen shows the address to type into the browser and a
// journal of the files arriving, newest first, one row per file name with
// the module's state text. A failed row carries a delete button that drops
// the received part. Leaving while a file still arrives asks first.
//
// The address is read on the global queues and shown on the main loop; the
// file events arrive on the main loop as "rspFreshState:". Every file event
// keeps the device awake for 240 s after it.
//
// Layout "WifiViewController": lbHttpServerURL, lbWaiting, tbvTransJournal,
// checkBoxView holding checkBox, and the back button (tag kBackButtonTag).
// Layout "WifiTableViewCell": cellView with lbFileName and lbTransState.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/QNCheckBox.h"
#include "host/foundation/object.h"
#include "host/foundation/value.h"
#include "host/ui/control.h"
#include "host/ui/device.h"
#include "host/ui/label.h"
#include "host/ui/table_view.h"
#include "host/ui/view_controller.h"

// One journal entry: a file as its latest event told it.
struct WifiTransData {
    std::string fileName;  // entries are matched by it
    uint64_t fileSize = 0;
    std::string fileStatus;  // the module's state text, shown unchanged
    uint64_t fileReceivedSize = 0;
    std::shared_ptr<ui::Button> deletebutton;  // tag = the entry's index
    bool isReported = false;  // its success or failure was reported
};

class WifiTableViewCell : public fnd::Subclass<WifiTableViewCell, ui::TableViewCell> {
public:
    static const fnd::Class& class_info();  // "WifiTableViewCell", its outlets
    WifiTableViewCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    std::shared_ptr<ui::View> cellView;
    std::shared_ptr<ui::Label> lbFileName;
    std::shared_ptr<ui::Label> lbTransState;
};

class WifiViewController : public fnd::Subclass<WifiViewController, ui::ViewController>,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
public:
    static const fnd::Class& class_info();  // "WifiViewController", outlets, actions, responses
    static constexpr int kBackButtonTag = 301;
    static constexpr double kAddressDelay = 0.5;
    static constexpr double kIdleHold = 240;
    static constexpr const char* kTitle = "电脑文件传输";
    static constexpr const char* kLeavePrompt = "离开当前界面将会中断文件接收，确认退出？";
    static constexpr const char* kStartFailed = "文件传输服务启动失败";

    WifiViewController();
    ~WifiViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void setIpAddress();
    void rptWifiDataChanged(const fnd::Value& report);
    fnd::Value rspFreshState(const fnd::Value& event);
    fnd::Value onNetworkChanged(const fnd::Value& status);
    std::shared_ptr<ui::Button> createDeleteBtn(int index);
    void onDelBtnClicked(ui::Button& button);
    bool isTransferringData() const;
    void backBtnPressed();
    void onCheckBoxTapped();
    void receivedTransferEvent();
    void startIdleTimer();
    void stopIdleTimer();

    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return false; }

    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskPortrait; }

    const std::vector<WifiTransData>& arrayTransJournal() const { return arrayTransJournal_; }
    // Whether the server was running after the last start (false: the start alert was shown).
    bool serverStarted() const { return serverStarted_; }

    std::shared_ptr<ui::Label> lbHttpServerURL;
    std::shared_ptr<ui::Label> lbWaiting;
    std::shared_ptr<ui::TableView> tbvTransJournal;
    std::shared_ptr<ui::View> checkBoxView;
    std::shared_ptr<QNCheckBox> checkBox;

private:
    void startServer();
    // A delayed step of the screen on the main loop; it does not keep the
    // screen alive, and cancel_calls(this) drops it.
    void later(double delay, void (WifiViewController::*step)());
    void renumberDeleteButtons();
    void showJournal();
    void leave(bool withPrompt);
    void unregisterAll();

    std::vector<WifiTransData> arrayTransJournal_;
    bool _bAppDidBackground = false;
    bool serverStarted_ = false;
    bool registered_ = false;
};

// The screen's and the row's layouts, registered once (the controller does it).
void registerWifiLayouts();
