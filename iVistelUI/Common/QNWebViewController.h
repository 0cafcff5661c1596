// QNWebViewController: the app's in-app web page. A web view under an
// optional opaque top bar (style 2: the title in the middle, a back button
// on the left); each load may show the kit's loading overlay with a 5 s
// time-out. Back goes back in the page's history, or (with going back off)
// reloads the first address when another page shows; from the first page
// (or before any page shows) it leaves: popped from
// its navigation controller, else dismissed by its parent delegate (which
// hears "dismissModalViewControllerAnimated:" when it answers it), else by
// its presenter. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QN/QNUI/QNActivityIndicatorView.h"
#include "host/ui/controls.h"
#include "host/ui/label.h"
#include "host/ui/view_controller.h"
#include "host/ui/web_view.h"

class QNWebViewController : public fnd::Subclass<QNWebViewController, ui::ViewController>,
                            public ui::WebViewDelegate,
                            public QNActivityIndicatorDelegate {
public:
    static const fnd::Class& class_info();  // "QNWebViewController"
    static constexpr float kTopBarHeight = 44;
    static constexpr double kLoadingTimeout = 5.0;
    static constexpr int kBackButtonTag = 1001;

    explicit QNWebViewController(std::string url = "");
    static std::shared_ptr<QNWebViewController> initWithURL(std::string url) {
        return std::make_shared<QNWebViewController>(std::move(url));
    }

    void setNeedLoading(bool need) { needLoading_ = need; }
    void setTopBarStyle(int style) { topBarStyle_ = style; }
    void setCanGoBack(bool can) { canGoBack_ = can; }
    void setBackBtnHidden(bool hidden);
    void setTitle(std::optional<fnd::UString> title) override;
    void setParentDelegate(const fnd::Ref& parent) { parentDelegate_ = parent; }
    // The tab's navigation controller hides the app's tab bar when this page shows.
    bool hideAppTabbarWhenAppear() const { return hideAppTabbarWhenAppear_; }
    void setHideAppTabbarWhenAppear(bool hide) { hideAppTabbarWhenAppear_ = hide; }

    const std::string& url() const { return url_; }
    int topBarStyle() const { return topBarStyle_; }
    ui::WebView* webView() const { return webView_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void onBackBtnClick();

    bool webViewShouldStartLoadWithRequest(ui::WebView& view, const ui::URLRequest& request,
                                           ui::WebViewNavigationType type) override;
    void webViewDidFinishLoad(ui::WebView& view) override;
    void webViewDidFailLoadWithError(ui::WebView& view, const ui::WebError& error) override;
    void activityIndicatorLoadingTimeout(QNActivityIndicatorView& indicator, double timeout) override;

private:
    void leave();

    std::string url_;
    bool needLoading_ = false;
    int topBarStyle_ = 0;
    bool canGoBack_ = true;
    bool backBtnHidden_ = false;
    bool hideAppTabbarWhenAppear_ = false;
    fnd::WeakRef parentDelegate_;
    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> backButton_;
};
