// iPhoneShareViewController: the page of the computers on the local network
// that share their video files. It holds the host list
// (iPhoneShareTableViewController) for its whole life and shows its view in
// tableContainerView, and owns the title, the back and add buttons, the tips
// (no computer found, no Wi-Fi) and the searching animation, a web view
// (tag kSearchAnimationTag) playing "share_searching_gif".
//
// Layout "iPhoneShareViewController": tableContainerView, addButton,
// noNetWorkImageView, searchAni, the back button (tag kBackButtonTag) and
// the title bar (tag kTitleBarTag). Main thread only.
#pragma once

#include <memory>

#include "host/foundation/date_format.h"
#include "host/foundation/object.h"
#include "host/foundation/value.h"
#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/view_controller.h"
#include "iVistelUI/Share/ShareHostData.h"
#include "iVistelUI/Share/ShareSearchAniUIView.h"

class iPhoneShareTableViewController;

class iPhoneShareViewController : public fnd::Subclass<iPhoneShareViewController, ui::ViewController> {
public:
    static const fnd::Class& class_info();  // "iPhoneShareViewController", outlets, actions, events
    static constexpr const char* kTitle = "诺维共享";
    static constexpr int kBackButtonTag = 301;
    static constexpr int kTitleBarTag = 302;
    static constexpr int kSearchAnimationTag = 200;
    // Tip states of showImgTip.
    enum Tip { kTipNone = 0, kTipNoDevice = 1, kTipSearching = 2, kTipNoNetwork = 3 };

    static std::shared_ptr<iPhoneShareViewController> create();
    iPhoneShareViewController();
    ~iPhoneShareViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;

    void backButtonClicked();
    void addButtonClicked();
    void tapTitleBar();
    std::shared_ptr<ui::View> showImgTip(int state);
    void showSearchAnimation(bool show);
    void setRefreshingState(bool refreshing);
    void refreshComputerList();
    void forwardHostFileListCtrl(const std::shared_ptr<ShareHostData>& host);
    fnd::Value onNetworkChanged(const fnd::Value& event);
    void shareApplicationDidBecomeActive();

    const fnd::Date& lastUpdateDate() const { return lastUpdateDate_; }
    void setLastUpdateDate(const fnd::Date& date) { lastUpdateDate_ = date; }
    int shareHostCount() const { return shareHostCount_; }
    void setShareHostCount(int count) { shareHostCount_ = count; }
    bool isRefreshing() const { return _isRefreshing; }
    const std::shared_ptr<iPhoneShareTableViewController>& shareTableViewController() const {
        return shareTableViewController_;
    }

    std::shared_ptr<ui::View> tableContainerView;
    std::shared_ptr<ui::Button> addButton;
    std::shared_ptr<ui::View> noNetWorkImageView;
    std::shared_ptr<ShareSearchAniUIView> searchAni;
    std::shared_ptr<ui::ImageView> noDeviceTipView;
    std::shared_ptr<ui::ImageView> noNetworkTipView;

private:
    ui::View* listView() const;

    std::shared_ptr<iPhoneShareTableViewController> shareTableViewController_;
    bool _isRefreshing = false;
    int _needY = 0;
    fnd::Date lastUpdateDate_;
    int shareHostCount_ = 0;
    bool registered_ = false;
};

// The page's, the dialog's and the host row's layouts, registered once.
void registerShareHostLayouts();
