// The home page's small views:
//
// QNCommonView: a plain view that announces by notification when it enters
// or leaves a window ("QNRecommendTableControllerAddWindowNotification",
// object the view, user info {"QNViewAppearKey": whether it now has one}).
// The home page's root and the rolling posters' header are such views.
//
// RecommendHolderView: one page of the rolling posters: a placeholder
// picture, the poster over it (the two cross-faded by their alpha) and a
// label; from the layout "RecommendHolderView".
//
// RefreshTableHeaderLogoView: the home page's pull header: the kit's header
// with the app's own look (the turning logo while loading) and the time
// since the last refresh as relative text, brought up to date once at the
// start of every drag and kept in "RefreshTableView_LastRefresh".
//
// RcmmdGuideViewController: a guide over the whole home page; a tap on it
// asks its host to take it away. Main thread.
#pragma once

#include <memory>

#include "QN/QNUI/RefreshTableHeaderView.h"
#include "host/foundation/notification_center.h"
#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/view.h"
#include "host/ui/view_controller.h"

namespace rcmmd {
inline constexpr const char* kAddWindowNotification = "QNRecommendTableControllerAddWindowNotification";
inline constexpr const char* kViewAppearKey = "QNViewAppearKey";
inline constexpr const char* kHolderLayout = "RecommendHolderView";
inline constexpr const char* kGuideLayout = "RcmmdGuideViewController";
}  // namespace rcmmd

class QNCommonView : public fnd::Subclass<QNCommonView, ui::View> {
public:
    static const fnd::Class& class_info();  // "QNCommonView"
    using Subclass::Subclass;

    void didMoveToWindow() override;
};

// Whether a window notice says that this view now has a window: false for
// another view's notice and for a view that left its window.
bool qnViewAppeared(const fnd::Notification& note, const ui::View* view);

class RecommendHolderView : public fnd::Subclass<RecommendHolderView, ui::View> {
public:
    static const fnd::Class& class_info();  // "RecommendHolderView"
    using Subclass::Subclass;

    std::shared_ptr<ui::Label> holderLabel;
    std::shared_ptr<ui::ImageView> imageView;            // the poster
    std::shared_ptr<ui::ImageView> backgroundImageView;  // the placeholder under it
};

class RefreshTableHeaderLogoView : public fnd::Subclass<RefreshTableHeaderLogoView, RefreshTableHeaderView> {
public:
    static const fnd::Class& class_info();  // "RefreshTableHeaderLogoView"
    static constexpr const char* kTipBeforeRefresh = "下拉刷新";
    static constexpr const char* kTipCanRefresh = "释放刷新";
    static constexpr const char* kTipRefreshing = "正在刷新";
    static constexpr const char* kTipUpdateHead = "距离上次刷新: ";
    static constexpr float kTriggerHeight = 60;

    using Subclass::Subclass;

    bool isUpdatedDateLabel() const { return isUpdatedDateLabel_; }

    // The whole look; the kit's own is not built (no background picture).
    void refreshInit(const ui::Rect& frame) override;
    // "距离上次刷新: " and the time since the delegate's date, e.g. "2分5秒".
    void refreshLastUpdatedDate() override;
    void refreshScrollViewDidScroll(ui::ScrollView& scrollView) override;
    void refreshScrollViewDidEndDragging(ui::ScrollView& scrollView) override;

private:
    void updateLastRefreshLine();

    bool isUpdatedDateLabel_ = false;
};

class RcmmdGuideViewController : public fnd::Subclass<RcmmdGuideViewController, ui::ViewController> {
public:
    static const fnd::Class& class_info();  // "RcmmdGuideViewController"
    RcmmdGuideViewController();

    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    void setBackgroundImageView(std::shared_ptr<ui::ImageView> v) { backgroundImageView_ = std::move(v); }
    ui::Button* startButton() const { return startButton_.get(); }
    fnd::Ref myParentViewController() const { return myParentViewController_.lock(); }
    void setMyParentViewController(const fnd::Ref& host) { myParentViewController_ = host; }

    // Asks the host, while it is there, to take the guide away.
    void tapBackgroundView();

private:
    std::shared_ptr<ui::Button> startButton_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    fnd::WeakRef myParentViewController_;
};
