/*
 * Turns a tap on a share button into a WeChat card or a post editor, then takes the sheet off the
 * page. The WeChat buttons differ only in the scene they hand to doWechatShare. The microblog
 * buttons go through their service's manager: a bound account opens the editor at once, otherwise
 * a sign-in starts and its success callback opens the editor later. Both routes meet in
 * showPublishViewController, which reads the share data and needs the delegate page alive to host
 * the editor. Set the delegate and the share data before the buttons can be tapped.
 */
#include "iVistelUI/MyShare/UI/DetailShareViewController.h"

#include "host/foundation/app_life.h"
#include "host/foundation/format.h"
#include "host/ui/application.h"
#include "host/ui/control.h"
#include "host/foundation/optional_text.h"
#include "host/ui/image.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/MyShare/UI/ShareSupport.h"
#include "iVistelUI/MyShare/UI/SinaWeiboManager.h"
#include "iVistelUI/MyShare/UI/WeChatManager.h"

namespace {

constexpr int kChatScene = 0, kMomentsScene = 1;
constexpr int kSinaType = 0, kTencentType = 1;
// Position of the download caption in the button list given to the alert in doWechatShare;
// reordering that list means changing this too.
constexpr int kDownloadIndex = 1;
constexpr float kStatusBarHeight = 20;

// The part of the host view that the status bar leaves free.
ui::Rect freeArea(ui::View& host) {
    // Converting the host's origin to the window shows how much of it lies under the bar. A host
    // at window y 0 loses its top 20 points, one at y 5 loses 15, and one at y 20 or lower loses
    // nothing. A host outside a window keeps its full bounds, since there is no position to
    // measure.
    const ui::Rect bounds = host.bounds();
    float top = 0;
    if (!ui::Application::shared().isStatusBarHidden() && host.window()) {
        const float y = host.convertPointToView(ui::Point{0, 0}, nullptr).y;
        if (y < kStatusBarHeight) top = kStatusBarHeight - y;
    }
    return ui::Rect(0, top, bounds.size.width, bounds.size.height - top);
}

}  // namespace

const fnd::Class& DetailShareViewController::class_info() {
    // The names are looked up at run time, so they must match the strings in viewDidLoad to the
    // letter, colon included. DidAuthFinished needs no entry because it is a virtual call through
    // TCWeiboAuthDelegate.
    static const fnd::Class cls =
        fnd::Class::make<DetailShareViewController, ui::ViewController>("DetailShareViewController", [](auto& ops) {
            ops.def("wechatButtonClicked:", [](DetailShareViewController& c) { c.wechatButtonClicked(); });
            ops.def("friendButtonClicked:", [](DetailShareViewController& c) { c.friendButtonClicked(); });
            ops.def("tencentButtonClicked:", [](DetailShareViewController& c) { c.tencentButtonClicked(); });
            ops.def("sinaButtonClicked:", [](DetailShareViewController& c) { c.sinaButtonClicked(); });
            ops.def("cancelButtonClicked:", [](DetailShareViewController& c) { c.cancelButtonClicked(); });
            ops.def("shareBackButtonClick", [](DetailShareViewController& c) { c.shareBackButtonClick(); });
            ops.def("engineDidLogIn:", [](DetailShareViewController& c) { c.engineDidLogIn(); });
        });
    return cls;
}

DetailShareViewController::DetailShareViewController() : Subclass("DetailShareViewController") {
    registerShareLayouts();
}

void DetailShareViewController::viewDidLoad() {
    const std::pair<int, const char*> actions[] = {{kWechatTag, "wechatButtonClicked:"},
                                                   {kFriendTag, "friendButtonClicked:"},
                                                   {kTencentTag, "tencentButtonClicked:"},
                                                   {kSinaTag, "sinaButtonClicked:"},
                                                   {kCancelTag, "cancelButtonClicked:"}};
    // The layout gives the buttons tags but no targets, so this loop is what makes them work. A
    // tag that is absent, or that belongs to something other than a control, casts to null and is
    // skipped silently.
    for (const auto& [tag, action] : actions)
        if (auto* button = dynamic_cast<ui::Control*>(view().viewWithTag(tag)))
            button->addTarget(shared_from_this(), action, ui::ControlEventTouchUpInside);
}

void DetailShareViewController::cancelButtonClicked() {
    if (isViewLoaded()) view().removeFromSuperview();
    // The delegate is held weakly: once the page is gone the sheet still closes and nobody is
    // told.
    std::shared_ptr<ui::ViewController> page = delegate_.lock();
    if (page && page->responds_to("shareMenuCanceled")) page->perform("shareMenuCanceled");
}

void DetailShareViewController::wechatButtonClicked() {
    sharePauseSmallPlayer();
    doWechatShare(kChatScene);
    cancelButtonClicked();
}

void DetailShareViewController::friendButtonClicked() {
    sharePauseSmallPlayer();
    doWechatShare(kMomentsScene);
    cancelButtonClicked();
}

void DetailShareViewController::doWechatShare(int scene) {
    if (!WeChatManager::isWeChatInstall()) {
        ETRAlertView::showWithTitle(
            std::nullopt, fnd::UString(kNotInstalledMessage),
            [](int index) {
                // The handler captures nothing, so it can run after the sheet has closed, which
                // happens as soon as doWechatShare returns.
                if (index == kDownloadIndex) fnd::Application::shared().open_url(WeChatManager::weChatUrl());
            },
            0, fnd::Value(), std::nullopt, {fnd::UString("取消"), fnd::UString("马上下载")});
        return;
    }
    // Stands in when no share data was set, so the code below can read the fields without testing
    // for null.
    const MovieShareData empty;
    const MovieShareData& data = shareData_ ? *shareData_ : empty;
    std::string poster = fnd::utf8_of(data.posterPath);
    std::shared_ptr<ui::Image> image = poster.empty() ? nullptr : ui::Image::imageWithContentsOfFile(poster);
    // Covers both a missing path and a file that does not load. The name is replaced along with
    // the picture, so the two arguments sent on describe the same poster.
    if (!image) {
        poster = kDefaultPoster;
        image = ui::Image::imageNamed(kDefaultPoster);
    }
    const std::string title =
        fnd::format("%@ %@", {fnd::Value(fnd::utf8_of(data.title)), fnd::Value(fnd::utf8_of(data.subTitle))});
    WeChatManager::sharedManager().sendLinkWithTitle(title, fnd::utf8_of(data.breif), image.get(), poster,
                                                     fnd::utf8_of(data.playUrl), scene);
}

void DetailShareViewController::tencentButtonClicked() {
    TCWeiboMananger& manager = TCWeiboMananger::sharedManager();
    if (manager.isBoundToApplication()) {
        showPublishViewController(kTencentType);
    } else {
        // The detail page presents the sign-in page: the sheet leaves the page below.
        manager.loginWithDelegate(std::dynamic_pointer_cast<TCWeiboAuthDelegate>(shared_from_this()), delegate_);
    }
    sharePauseSmallPlayer();
    cancelButtonClicked();
}

void DetailShareViewController::sinaButtonClicked() {
    SinaWeiboManager& manager = SinaWeiboManager::sharedManager();
    // Both are set before the binding test, so that a sign-in started below already has its
    // receiver and the page to present on.
    manager.setDelegate(shared_from_this());
    manager.setRootViewController(delegate_);
    if (SinaWeiboManager::isBoundToApplication())
        showPublishViewController(kSinaType);
    else
        manager.logIn();
    sharePauseSmallPlayer();
    cancelButtonClicked();
}

void DetailShareViewController::showPublishViewController(int type) {
    // One editor is kept and reused, so its fields are rewritten on each opening; otherwise it
    // would show the previous movie or service.
    if (!publishViewController_) publishViewController_ = std::make_shared<WeiboPublishViewController>();
    WeiboPublishViewController& editor = *publishViewController_;
    editor.movieTitle = shareData_ ? fnd::utf8_of(shareData_->title) : "";
    editor.movieSubTitle = shareData_ ? fnd::utf8_of(shareData_->subTitle) : "";
    editor.url = shareData_ ? fnd::utf8_of(shareData_->playUrl) : "";
    editor.type = type;
    if (std::shared_ptr<ui::ViewController> page = delegate_.lock()) {
        editor.view().setFrame(freeArea(page->view()));
        page->view().addSubview(editor.viewRef());
        // Called by hand because the editor's view is added directly to the page instead of being
        // presented. It comes last, when the fields, frame and parent view are in place.
        editor.viewWillAppear(false);
    }
    cancelButtonClicked();
}

void DetailShareViewController::shareBackButtonClick() { shareResumeSmallPlayer(); }

void DetailShareViewController::engineDidLogIn() { showPublishViewController(kSinaType); }

void DetailShareViewController::DidAuthFinished(WeiboEngine&) { showPublishViewController(kTencentType); }
