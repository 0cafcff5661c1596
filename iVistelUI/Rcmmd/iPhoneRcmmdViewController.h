// iPhoneRcmmdViewController: the home tab, the recommendation page. Its
// layout holds the title bar (search and history buttons), a container
// that receives the recommendation table once the first good reply has
// come, and a picture standing in for the content while there is no
// network. The page decides when the recommendations are loaded again
// (shown after 30 minutes, a pull, Wi-Fi coming up before anything was
// shown, an alert's retry), reports its page views and starts and stops
// the rolling posters as the app and the page come and go. Its root view
// is a QNCommonView, whose window notice drives the reloads. Main thread.
#pragma once

#include <memory>

#include "host/ui/image_view.h"
#include "iVistelUI-HD/QNNetViewController.h"
#include "iVistelUI/Rcmmd/RcmmdViews.h"
#include "iVistelUI/Rcmmd/RecommendTableController.h"

class iPhoneRcmmdViewController : public fnd::Subclass<iPhoneRcmmdViewController, QNNetViewController> {
public:
    static const fnd::Class& class_info();  // "iPhoneRcmmdViewController", answers "init"
    static constexpr const char* kLayoutName = "iPhoneRcmmdViewController";
    static constexpr double kRefreshInterval = 1800;
    static constexpr double kPullDelay = 0.05;
    static constexpr double kWifiDelay = 0.5;
    static constexpr double kLoadingTimeout = 30;
    static constexpr const char* kBusy = "网络繁忙,数据加载失败!";
    static constexpr const char* kNoNetwork = "网络未连接,请检查网络后重试!";

    iPhoneRcmmdViewController();
    ~iPhoneRcmmdViewController() override;
    // Registered for its replies and notifications; the first stale check
    // counts from now.
    void init();

    ui::View* containerView() const { return containerView_.get(); }
    ui::ImageView* networkImageView() const { return networkImageView_.get(); }
    RecommendTableController* tableViewController() const { return tableViewController_.get(); }
    RcmmdGuideViewController* rcmmdGuideViewController() const { return rcmmdGuideViewController_.get(); }
    bool forceUpdated() const { return forceUpdated_; }

    void beginBigPosterRolling();
    void stopBigPosterRolling();
    // The table's pull: true when a reload is on its way.
    bool refreshByDragging();
    bool refresh() override;
    // Puts the guide over the page; a tap on it takes it away.
    void showGuide();
    void tapGuideViewController();
    void showLoading(bool show);

    void searchClicked();
    void historyClicked();
    void tapTitleBar();

    fnd::Value rspRefreshRcmmd(const fnd::Value& result);
    fnd::Value onNetworkChanged(const fnd::Value& status);
    void addWindowNotification(const fnd::Notification& note);

    void viewDidLoad() override;
    void viewWillUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void layoutRootView();
    unsigned supportedInterfaceOrientations() const override;

private:
    bool inWindow();
    void showFailure();
    // A load later on the main loop (while the page lives).
    void refreshAfter(double seconds);

    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<ui::ImageView> networkImageView_;
    std::shared_ptr<RecommendTableController> tableViewController_;
    std::shared_ptr<RcmmdGuideViewController> rcmmdGuideViewController_;
    bool forceUpdated_ = false;
    bool initialised_ = false;
};

// Registers the page's layouts and its class under its name, for the tab container.
void registerRcmmdScreen();
