// iPhoneShareTableViewController: the list of computers on the local
// network that share files. It runs the share module's search (one at a
// time, ended by the module, by the page or after kSearchTimeout), keeps
// one row per computer in the order found, shows the dialog that takes an
// address to add or a password to connect with, and connects. Only its view
// lives in the page (iPhoneShareViewController), which it holds weakly.
//
// Row layout "ShareHostCell" (the theme's xibQNZVHostCell): icon 100, name
// 101, state 102, count badge 103, count 104. Dialog layout
// "ShareAddAlertView": message 100, text field 101, cancel 102, confirm 103;
// the dialog view's tag is the purpose of the call that shows it.
//
// Main thread only: responses, events, the timer and the keyboard notices
// all arrive on the main loop.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QN/QNUI/RefreshTableViewController.h"
#include "host/foundation/run_loop.h"
#include "host/foundation/value.h"
#include "host/ui/text_field.h"
#include "iVistelUI/Share/ShareHostData.h"

class iPhoneShareViewController;

class iPhoneShareTableViewController
    : public fnd::Subclass<iPhoneShareTableViewController, RefreshTableViewController>,
      public ui::TextFieldDelegate {
public:
    static const fnd::Class& class_info();  // "iPhoneShareTableViewController"
    static constexpr double kSearchTimeout = 60;
    static constexpr double kSearchAgainAfter = 300;
    static constexpr float kRowHeight = 92;
    static constexpr float kDialogMove = 50;
    static constexpr int kAddPurpose = 107;
    static constexpr int kPasswordPurpose = 108;
    enum Tag { kTagIcon = 100, kTagName = 101, kTagState = 102, kTagBadge = 103, kTagCount = 104 };
    enum DialogTag { kTagMessage = 100, kTagField = 101, kTagCancel = 102, kTagConfirm = 103 };
    enum Action { kIdle = 0, kAdding = 2 };
    static constexpr const char* kAddMessage = "手动添加电脑，在iPhone上输入电脑IP地址。";

    iPhoneShareTableViewController();
    ~iPhoneShareTableViewController() override;

    // The module's answers reach the list from here on (it must be shared by then).
    void registeredResponseEvents();
    void unregisteredResponseEvents();
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;

    void refreshIfNeed();
    void refreshHostList();
    void refresh();
    void stopHostSearch();
    void stopHostSearchIfTimeout();
    void reloadData();
    void addShareHostByIp(const std::string& ip);
    std::shared_ptr<ShareHostData> findHostDataByIp(const std::string& ip) const;
    void addHostByParam(const fnd::Value& param);
    void showTextFieldDialog(const std::string& message, bool isSecurity, bool onlyNumber,
                             const std::string& confirmTitle, int tag);
    void onOkAddMsg();
    void onCancelAddMsg();
    static bool checkPasswordIfValid(const std::string& text);
    // A dotted IPv4 address of exactly four parts that the kit's test accepts.
    static bool isFourPartAddress(const std::string& text);
    void changeParentTipView(int state);
    void setRefreshingState(bool refreshing);
    void forwardHostFileListCtrl(const std::shared_ptr<ShareHostData>& host);
    int shareHostListCount();

    fnd::Value rspSearchShareHosts(const fnd::Value& hosts);
    fnd::Value rspSearchShareFinished(const fnd::Value& param);
    fnd::Value rspCheckSharePass(const fnd::Value& answer);
    void shareKeyboardWillShow();
    void shareKeyboardWillHide();

    bool textFieldShouldReturn(ui::TextField& field) override;
    void refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView& header) override;

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return kRowHeight; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

    bool bNeedRefresh() const { return bNeedRefresh_; }
    void setBNeedRefresh(bool need) { bNeedRefresh_ = need; }
    std::shared_ptr<iPhoneShareViewController> parent() const { return parent_.lock(); }
    void setParent(const std::shared_ptr<iPhoneShareViewController>& parent) { parent_ = parent; }

    const std::vector<std::shared_ptr<ShareHostData>>& hostListData() const { return hostListData_; }
    const std::shared_ptr<ui::View>& msgView() const { return _msgView; }
    int action() const { return action_; }
    bool searchTimerPending() const { return _timer != 0; }

private:
    std::string wifiAddress() const;
    ui::View* pageView() const;
    void hideLoading();
    void cancelTimer();
    void dropDialog();
    void alert(const char* message) const;
    void moveDialog(float dy);

    std::vector<std::shared_ptr<ShareHostData>> hostListData_;
    std::shared_ptr<ShareHostData> selectedData;
    int action_ = kIdle;
    int _networkStatus = -1;
    std::weak_ptr<fnd::Object> tabsFollowing_;  // the tab container following the table's offset
    std::optional<std::string> _wifiIpAddress;
    double timeStamp = 0;
    fnd::TimerId _timer = 0;
    std::shared_ptr<ui::View> _msgView;
    bool bNeedRefresh_ = false;
    bool keyboardObserved_ = false;
    bool registered_ = false;
    std::weak_ptr<iPhoneShareViewController> parent_;
};
