// WebPageViewController: one web page under a title; the user follows its
// links and comes back. The creator sets the title, the start page (url)
// and the root page (rootURL, in every use the same address) and shows the
// screen, which loads the start page when its view loads.
//
// The left bar button is the container's ("返回" of the navigation stack or
// of a modal sheet) while the start page shows. Once the root page has
// finished loading and the user has gone to another page, an in-page back
// button (its custom view tagged kInPageBackTag) takes its place and goes
// back in the page's history; the container's comes back when the start
// page shows again. On a stack whose bar is hidden (the tabs') the page
// shows its own bar with the title, and its "返回" (backBtnClicked:) plays
// the container's button. A load that had not finished when the app went to the
// background is started again (lastURL) on the way back to the foreground.
// Each finished page gets kExtraContentHeight more room to scroll at its
// foot. Main thread, where the web view reports.
#pragma once

#include <memory>
#include <string>

#include "host/ui/label.h"
#include "host/ui/navigation.h"
#include "host/ui/view_controller.h"
#include "host/ui/web_view.h"

class WebPageViewController : public fnd::Subclass<WebPageViewController, ui::ViewController>,
                              public ui::WebViewDelegate {
public:
    static const fnd::Class& class_info();  // "WebPageViewController"
    static constexpr const char* kLayoutName = "WebPageViewController";
    static constexpr int kInPageBackTag = 5208989;
    static constexpr float kExtraContentHeight = 54;

    // The layout of that name ("" for the page's own).
    explicit WebPageViewController(std::string layoutName = kLayoutName);
    ~WebPageViewController() override;

    const std::string& url() const { return url_; }
    void setUrl(std::string url) { url_ = std::move(url); }
    const std::string& rootURL() const { return rootURL_; }
    // The root counts as met again only after its next finished load.
    void setRootURL(std::string url) { rootURL_ = std::move(url), bMeetRoot_ = false; }
    const std::string& lastURL() const { return lastURL_; }
    bool bMeetRoot() const { return bMeetRoot_; }
    bool bIsLastRequestFinished() const { return bIsLastRequestFinished_; }
    // Kept for the creators; the page shows no loading indicator and lays
    // itself out the same way whatever they hold.
    bool showLoading() const { return showLoading_; }
    void setShowLoading(bool show) { showLoading_ = show; }
    bool isAutoLayout() const { return isAutoLayout_; }
    void setIsAutoLayout(bool on) { isAutoLayout_ = on; }

    // url and lastURL take the address, and the web view loads it.
    void loadURL(const std::string& address);
    void reload() { loadURL(url_); }
    ui::ScrollView* getScrollView() const;
    void onBackBtnPressed();
    void backBtnClicked();
    void applicationWillEnterForeground();

    ui::WebView* infoWebView() const { return infoWebView_.get(); }
    void setInfoWebView(std::shared_ptr<ui::WebView> view);
    std::shared_ptr<ui::Label> titleLabel;  // from the layout
    // The page's own bar (from the layout), shown on a stack whose bar is
    // hidden: the title, and "返回" (backBtnClicked:) or the in-page "返回"
    // in place of the container's left button.
    std::shared_ptr<ui::View> titleBar;
    std::shared_ptr<ui::Label> titleBarLabel;
    const std::shared_ptr<ui::BarButtonItem>& btnOrgBack() const { return btnOrgBack_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;
    bool webViewShouldStartLoadWithRequest(ui::WebView& view, const ui::URLRequest& request,
                                           ui::WebViewNavigationType type) override;
    void webViewDidStartLoad(ui::WebView& view) override;
    void webViewDidFinishLoad(ui::WebView& view) override;
    void webViewDidFailLoadWithError(ui::WebView& view, const ui::WebError& error) override;

private:
    void observeForeground(bool on);
    void showTitleBar();
    bool ownBarShown() const;
    bool inPageBackShown() const;
    void showInPageBack(bool inPage);
    // The left button after a finished load of address (root met).
    void followPage(const std::string& address);

    std::shared_ptr<ui::WebView> infoWebView_;
    std::string url_, rootURL_, lastURL_;
    std::shared_ptr<ui::BarButtonItem> btnOrgBack_;
    bool bMeetRoot_ = false;
    bool bIsLastRequestFinished_ = false;
    bool showLoading_ = true;
    bool isAutoLayout_ = false;
    bool observing_ = false;
};
