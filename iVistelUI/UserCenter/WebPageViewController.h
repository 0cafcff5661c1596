// WebPageViewController: the user centre's in-app web page, here in its
// least form: a title, a web view under it that loads the page's address
// when the view loads (or when the address is set later), the address that
// counts as the page's root, and the loading overlay shown or hidden on
// request. Its view comes from the layout "WebPageViewController" (the
// theme table's name for it). Main thread.
#pragma once

#include <memory>
#include <string>

#include "host/ui/view_controller.h"
#include "host/ui/web_view.h"

class WebPageViewController : public fnd::Subclass<WebPageViewController, ui::ViewController>,
                              public ui::WebViewDelegate {
public:
    static const fnd::Class& class_info();  // "WebPageViewController"
    static constexpr const char* kLayoutName = "WebPageViewController";

    // The layout of that name ("" for the page's own).
    explicit WebPageViewController(std::string layoutName = kLayoutName);

    const std::string& url() const { return url_; }
    // A new address loads at once when the view is there.
    void setUrl(std::string url);
    const std::string& rootURL() const { return rootURL_; }
    void setRootURL(std::string url) { rootURL_ = std::move(url), reachedRoot_ = false; }
    bool reachedRoot() const { return reachedRoot_; }
    void showLoading(bool show);

    ui::WebView* webView() const { return webView_.get(); }
    void setWebView(std::shared_ptr<ui::WebView> view) { webView_ = std::move(view); }

    void viewDidLoad() override;
    void webViewDidFinishLoad(ui::WebView& view) override;

private:
    void load();

    std::string url_;
    std::string rootURL_;
    bool reachedRoot_ = false;
    std::shared_ptr<ui::WebView> webView_;
};
