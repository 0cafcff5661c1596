// QNWebViewController: the app's in-app web page (layout "QNWebView"): a
// web view under a top bar of three styles, with a back button of its own.
// It is pushed on a tab's stack or presented full screen (the launch ad, the
// region notice page).
//
// Top-bar styles: 0 no bar, the page fills the view; 1 a black bar at alpha
// 0.5 floating over the page; 2 an opaque light bar 66 points tall (the
// status bar's 20 included) with the title and an underline, the page below
// it. The back button floats over the page in every style unless hidden.
//
// App-command links: the service's pages reach the app through links whose
// scheme is a command (see kLinkCommands in the .cpp): the return address
// of the back button (with the bar style), play a web video (the region
// notice clip while the device is abroad), open an address outside the app,
// a download request, the local library. A command counts only at the start
// of the address; it is obeyed only while the page shown lies on a service
// host or on the host of the page's first address (or when it is the first
// address itself); from anywhere else it is refused and logged. Every other
// address loads.
//
// Back walks the page's history first (unless going back is off, when it
// loads the return address once); then the page leaves: blank, popped from
// its navigation controller, else dismissed by its parent delegate (by the
// name "dismissModalViewControllerAnimated:" when it answers it) or by its
// presenter. A tab switch to another page ("izvvwaian") blanks it. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/foundation/value.h"
#include "host/ui/controls.h"
#include "host/ui/device.h"
#include "host/ui/label.h"
#include "host/ui/navigation.h"
#include "host/ui/view_controller.h"
#include "host/ui/web_view.h"

class QNWebViewController : public fnd::Subclass<QNWebViewController, ui::ViewController>,
                            public ui::WebViewDelegate {
public:
    static const fnd::Class& class_info();  // "QNWebViewController"
    static constexpr const char* kLayoutName = "QNWebView";
    static constexpr float kTopBarHeight = 66;  // style 2, the status bar's band included
    static constexpr double kLoadingTimeout = 5.0;
    static constexpr int kBackButtonTag = 1001;
    static constexpr const char* kTabPageShown = "izvvwaian";
    static constexpr const char* kAbroadClipTitle = "仅限中国大陆地区使用";

    explicit QNWebViewController(std::string url = "");
    ~QNWebViewController() override;
    // The page for that first address, observing the tab switches.
    static std::shared_ptr<QNWebViewController> initWithURL(std::string url);

    void setNeedLoading(bool need) { needLoading_ = need; }
    bool needLoading() const { return needLoading_; }
    // Stored always; applied on screen once the view is loaded (other values change nothing).
    void setTopBarStyle(int style);
    int topBarStyle() const { return topBarStyle_; }
    void setCanGoBack(bool can) { canGoBack_ = can; }
    bool canGoBack() const { return canGoBack_; }
    void setBackBtnHidden(bool hidden) { backBtnHidden_ = hidden; }
    bool backBtnHidden() const { return backBtnHidden_; }
    // Kept for the page's users; the page itself does not read it.
    void setMemoryWarningDisabled(bool disabled) { memoryWarningDisabled_ = disabled; }
    bool memoryWarningDisabled() const { return memoryWarningDisabled_; }
    // The tab's navigation controller hides the app's tab bar when this page shows.
    bool hideAppTabbarWhenAppear() const { return hideAppTabbarWhenAppear_; }
    void setHideAppTabbarWhenAppear(bool hide) { hideAppTabbarWhenAppear_ = hide; }
    // The controller that dismisses a page shown modally (not owned).
    void setParentDelegate(const fnd::Ref& parent) { parentDelegate_ = parent; }
    // A navigation controller whose delegate goes when the page does (not owned).
    void setNavi(const std::shared_ptr<ui::NavigationController>& navi) { navi_ = navi; }
    // The title, shown in the top bar's label too.
    void setTitle(std::optional<fnd::UString> title) override;

    const std::string& url() const { return rootURL_; }
    // The address back returns to while going back is off; none when unset.
    const std::optional<std::string>& preURL() const { return preURL_; }
    ui::WebView* webView() const { return webView_.get(); }
    ui::Button* backButton() const { return backBtn_.get(); }
    ui::View* topBar() const { return topBar_.get(); }

    void back();
    void exit();
    void reload();

    void viewDidLoad() override;
    void viewDidUnload() override;

    bool shouldAutorotate() const override { return true; }
    // Landscape only, asked by name.
    static bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation);

    // The link filter and the load's end.
    bool webViewShouldStartLoadWithRequest(ui::WebView& view, const ui::URLRequest& request,
                                           ui::WebViewNavigationType type) override;
    void webViewDidFinishLoad(ui::WebView& view) override;
    void webViewDidFailLoadWithError(ui::WebView& view, const ui::WebError& error) override;

    // The player layer's callbacks (a web video this page started).
    void onPlayVideoEnd(const fnd::Value& result);
    void onPlayThreadEnd() {}

    // A tab page was shown; the notification's object is its navigation controller.
    void viewWillAppearFromApp(const fnd::Ref& notification);

private:
    void applyTopBarStyle();
    void loadAddress(const std::string& url);
    void showLoading();
    // Whether app commands may act for this request (see above).
    bool commandsAllowedFor(const ui::URLRequest& request) const;
    void setReturnAddress(const std::string& rest);
    void playLink(const std::string& rest);
    void downloadLink(const std::string& rest);
    void openLocalLibrary();

    std::string rootURL_;
    std::optional<std::string> preURL_;
    bool needLoading_ = false;
    int topBarStyle_ = 0;
    bool canGoBack_ = true;
    bool backBtnHidden_ = false;
    bool memoryWarningDisabled_ = false;
    bool hideAppTabbarWhenAppear_ = false;
    bool observing_ = false;
    fnd::WeakRef parentDelegate_;
    std::weak_ptr<ui::NavigationController> navi_;
    // Outlets of the layout.
    std::shared_ptr<ui::Button> backBtn_;
    std::shared_ptr<ui::View> topBar_;
    std::shared_ptr<ui::Label> topBarLabel_;
    std::shared_ptr<ui::View> topBarUnderLine_;
    std::shared_ptr<ui::WebView> webView_;
};

// The layout "QNWebView" (once; later calls change nothing).
void registerQNWebViewLayout();
