// DetailShareViewController: the share sheet the detail menu slides over
// the detail page: a WeChat chat, the WeChat moments feed, the two
// microblog services, and cancel. WeChat cards go out at once; for a
// microblog service the sheet signs the user in when needed and opens the
// post editor over the detail page. The small-window player is paused
// while a share is under way. Each button closes the sheet (its view leaves
// the page, and the delegate hears "shareMenuCanceled" when it answers it).
//
// The delegate (the detail page, not owned) hosts the editor in its view
// and presents the sign-in pages. Layout "DetailShareViewController": the
// four service buttons (tags kWechatTag ... kSinaTag) and cancel (kCancelTag).
#pragma once

#include <memory>

#include "host/foundation/object.h"
#include "host/ui/view_controller.h"
#include "iVistelUI/Common/MovieShareData.h"
#include "iVistelUI/MyShare/UI/TCWeiboMananger.h"
#include "iVistelUI/MyShare/UI/WeiboPublishViewController.h"

class DetailShareViewController : public fnd::Subclass<DetailShareViewController, ui::ViewController>,
                                  public TCWeiboAuthDelegate {
public:
    static const fnd::Class& class_info();  // "DetailShareViewController", its actions and callbacks
    static constexpr int kWechatTag = 101, kFriendTag = 102, kTencentTag = 103, kSinaTag = 104, kCancelTag = 105;
    static constexpr const char* kDefaultPoster = "default_poster_177_236.png";
    static constexpr const char* kNotInstalledMessage = "您还没有安装微信,是否去App Store下载？";

    DetailShareViewController();

    void wechatButtonClicked();
    void friendButtonClicked();
    void tencentButtonClicked();
    void sinaButtonClicked();
    void cancelButtonClicked();

    // scene 0 a chat, 1 the moments feed.
    void doWechatShare(int scene);
    // type 0 the first microblog service, 1 the second.
    void showPublishViewController(int type);
    // After a failed sign-in of the first service: the player resumes.
    void shareBackButtonClick();
    // A sign-in succeeded: the editor opens.
    void engineDidLogIn();
    void DidAuthFinished(WeiboEngine& engine) override;

    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }

    const std::weak_ptr<ui::ViewController>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<ui::ViewController> d) { delegate_ = std::move(d); }
    const std::shared_ptr<MovieShareData>& shareData() const { return shareData_; }
    void setShareData(std::shared_ptr<MovieShareData> data) { shareData_ = std::move(data); }
    WeiboPublishViewController* publishViewController() const { return publishViewController_.get(); }

private:
    std::shared_ptr<WeiboPublishViewController> publishViewController_;
    std::weak_ptr<ui::ViewController> delegate_;
    std::shared_ptr<MovieShareData> shareData_;
};

// The sheet's and the editor's layouts, registered once (the controllers do it).
void registerShareLayouts();
