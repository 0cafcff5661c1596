// iPhoneAppViewController: the root screen of the running app. It holds the
// four tab pages (recommendation, channels, local library, user centre),
// each the root of its own tab navigation controller, the bottom bar with
// the four tab buttons and two badges, and the play-history screen, which
// has no tab. The pages are made by class name when the launch poster ends
// (appInit); a class not registered yet is stood in for by a
// PendingPageViewController. Its view comes from the layout
// "iPhoneAppViewController". It also follows list scroll views that
// register it for "contentOffset": a list dragged to its end is shortened by
// the bar's 54 points (unless it ends above the shown tab bar already), and
// given its full frame back when scrolled back.
// Main thread.
//
// Notifications: "IZVApplicationAlreayLanched" once the view has loaded;
// "izvvwaian" (object: the incoming page's navigation controller) before a
// page enters the container; "IZVViewWillDisappearFromAppNotification" and
// "izvddfan" around popping a tab's stack to its root.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/ui/controls.h"
#include "host/ui/scroll_view.h"
#include "host/ui/view_controller.h"

class IZVNavigationController;

// Class names of the pages, as their screens register them.
inline constexpr const char* kRcmmdPageClass = "iPhoneRcmmdViewController";
inline constexpr const char* kChannelPageClass = "iPhoneChannelViewController";
inline constexpr const char* kLocalPageClass = "iPhoneLocalViewController";
inline constexpr const char* kUserCenterPageClass = "iPhoneUserCenterViewController_3_1";
inline constexpr const char* kHistoryPageClass = "iPhoneHistoryViewController";

class iPhoneAppViewController : public fnd::Subclass<iPhoneAppViewController, ui::ViewController> {
public:
    static const fnd::Class& class_info();  // "iPhoneAppViewController"
    static constexpr float kPullingSpan = 54;  // what a list gives up at its end
    static constexpr double kPageFadeDuration = 0.25;
    static constexpr const char* kAbroadMessage = "抱歉，该功能仅在IP地址属中国大陆范围使用！";

    iPhoneAppViewController();

    void appInit();
    void viewDidLoad() override;
    void resumeLastUIState();
    void onTabbarBtnClick(ui::Button* sender);
    void switchToPageCtrl(const std::shared_ptr<ui::ViewController>& page, bool animated);
    void showLocalViewCtrl();
    void setLocalBadgeNumber(int number);
    void setShareBadgeNumber(int number);
    bool popToRootViewControllerIfNeed(ui::ViewController* page, bool animated);
    void setTabBarHidden(bool hidden, bool animated);
    void setTabbarHidden(bool hidden);
    float pullingOffset(const ui::ScrollView* scrollView) const;
    // Whether the list's bottom lies above the tab bar shown in its window:
    // such a list has its end in view already and keeps its frame there.
    bool endsAboveTabBar(const ui::ScrollView& scrollView) const;
    void observeValueForKeyPath(const std::string& keyPath, ui::ScrollView* scrollView);
    // What a list screen hands its scroll view's addObserver for "contentOffset".
    ui::ObserverCall contentOffsetObserver();
    void onCopyrightBtnClick(ui::Button* sender);

    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskPortrait; }
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const {
        return o == ui::InterfaceOrientation::portrait || o == ui::InterfaceOrientation::portrait_upside_down;
    }

    ui::Button* rcmmdBtn() const { return _rcmmdBtn.get(); }
    ui::Button* channelBtn() const { return _channelBtn.get(); }
    ui::Button* userCenterBtn() const { return _userCenterBtn.get(); }
    ui::Button* localBtn() const { return _localBtn.get(); }
    ui::Button* localBadge() const { return _localBadge.get(); }
    ui::Button* shareBadge() const { return _shareBadge.get(); }
    ui::View* container() const { return _container.get(); }
    ui::View* tabbar() const { return _tabbar.get(); }
    ui::View* bottomFrame() const { return _vBottomFrame.get(); }
    const std::shared_ptr<ui::ViewController>& rcmmdCtrl() const { return _rcmmdCtrl; }
    const std::shared_ptr<ui::ViewController>& channelCtrl() const { return _channelCtrl; }
    const std::shared_ptr<ui::ViewController>& historyCtrl() const { return _historyCtrl; }
    const std::shared_ptr<ui::ViewController>& userCenterCtrl() const { return _userCenterCtrl; }
    const std::shared_ptr<ui::ViewController>& localCtrl() const { return _localCtrl; }
    ui::ViewController* selectedPageCtrl() const { return _selectedPageCtrl.get(); }
    ui::ViewController* movieScrollViewCtrl() const { return nullptr; }
    const std::vector<std::shared_ptr<IZVNavigationController>>& pages() const { return _pages; }
    bool bEnableSwitchAnimation() const { return _bEnableSwitchAnimation; }
    void setBEnableSwitchAnimation(bool enable) { _bEnableSwitchAnimation = enable; }
    int localBadgeNumber() const { return _localBadgeNumber; }
    int shareBadgeNumber() const { return _shareBadgeNumber; }
    bool tabbarHidden() const { return _tabbarHidden; }
    const fnd::Ref& popoverMoreViewController() const { return _popoverMoreViewController; }
    void setPopoverMoreViewController(fnd::Ref popover) { _popoverMoreViewController = std::move(popover); }

private:
    friend void registerAppViewControllerLayout();
    // The navigation controller whose root is the page; null when none.
    IZVNavigationController* navigationOf(const ui::ViewController* page) const;
    bool keepsStack(const IZVNavigationController* nav) const;
    void leavePage(const std::shared_ptr<ui::ViewController>& old, bool animated);

    std::shared_ptr<ui::Button> _rcmmdBtn, _channelBtn, _userCenterBtn, _localBtn;
    std::shared_ptr<ui::View> _vBottomFrame;
    std::shared_ptr<ui::Button> _localBadge, _shareBadge;
    std::shared_ptr<ui::View> _container, _tabbar;
    std::shared_ptr<ui::ViewController> _selectedPageCtrl;
    std::vector<std::shared_ptr<IZVNavigationController>> _pages;
    bool _bEnableSwitchAnimation = false;
    bool _tabbarHidden = false;
    std::shared_ptr<ui::ViewController> _rcmmdCtrl, _channelCtrl, _historyCtrl, _userCenterCtrl, _localCtrl;
    int _localBadgeNumber = 0;
    int _shareBadgeNumber = 0;
    fnd::Ref _popoverMoreViewController;
};

// The layout "iPhoneAppViewController"; registered by the first container made.
void registerAppViewControllerLayout();
