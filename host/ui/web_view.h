// WebView: shows pages in its own scroll view (its first subview), read with
// libxml2's HTML parser and drawn by a WebPageView: text blocks, links,
// images and GIFs. It runs no script: evaluating script answers "".
//
// Loading. http and https go through the host HTTP client (redirects one by
// one, so each is asked about), "file:" addresses are read from disk,
// "about:blank" is an empty page, and typed data (HTML, plain text, an image)
// is shown as given. Replies show whatever their status: an HTTP error page
// finishes like any other. A page's images load with it; the load finishes
// when the last has come or failed. Other schemes fail as unsupported. A page
// served over HTTP reaches no local file: its file links do nothing, its
// file images stay empty, and a redirect leads only to http or https.
//
// The delegate is asked before every navigation, with its type (link
// clicked, back/forward, reload, other; a redirect asks again as other); a
// refusal changes nothing, and a refused redirect ends the load as
// interrupted. It is told of the start, the finish (request() then holds the
// final address) and a failure; stopLoading, or a new load while one is under
// way, ends the old one with a cancelled failure, so every start has one end.
// The question and the start come within the call that asks for the load,
// its end in a later turn of the main run loop.
//
// A link to a place on the page shown ("#name") is asked about as a link,
// then scrolls there (the block holding the element of that id or name)
// without a load; the page's address takes the fragment.
//
// History: a finished page becomes the entry after the current one (the
// forward list goes); back, forward and reload load their entry again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/http_client.h"
#include "host/ui/scroll_view.h"
#include "host/ui/web_page.h"

namespace ui {

class WebView;

enum class WebViewNavigationType { link_clicked, form_submitted, back_forward, reload, form_resubmitted, other };
const char* navigation_type_name(WebViewNavigationType type);

struct URLRequest {
    std::string url;
    double timeoutInterval = 60;  // seconds without progress

    static URLRequest requestWithURL(std::string url) { return URLRequest{std::move(url)}; }
};

// Failure codes, in the toolkit's URL-loading and web-kit domains.
enum class WebErrorCode : int {
    cancelled = -999,
    bad_url = -1000,
    timed_out = -1001,
    unsupported_url = -1002,
    cannot_connect = -1004,
    connection_lost = -1005,
    too_many_redirects = -1007,
    file_does_not_exist = -1100,
    cannot_show_type = 100,
    frame_load_interrupted = 102,
};

struct WebError {
    std::string domain;       // "NSURLErrorDomain" or "WebKitErrorDomain"
    WebErrorCode code = WebErrorCode::cancelled;
    std::string description;
    std::string failing_url;
};

// The delegate protocol; everything optional.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool webViewShouldStartLoadWithRequest(WebView& view, const URLRequest& request,
                                                   WebViewNavigationType type) {
        (void)view, (void)request, (void)type;
        return true;
    }
    virtual void webViewDidStartLoad(WebView& view) { (void)view; }
    virtual void webViewDidFinishLoad(WebView& view) { (void)view; }
    virtual void webViewDidFailLoadWithError(WebView& view, const WebError& error) { (void)view, (void)error; }
};

class WebView : public fnd::Subclass<WebView, View> {
public:
    static const fnd::Class& class_info();  // "UIWebView"
    static constexpr int kMaxRedirects = 10;

    WebView() : WebView(Rect()) {}
    explicit WebView(const Rect& frame);
    ~WebView() override;

    void loadRequest(const URLRequest& request);
    // The HTML text, read as from base_url ("" : "about:blank").
    void loadHTMLString(const std::string& html, const std::string& base_url);
    // Typed bytes: "text/html", "text/plain" or an image type (a GIF plays).
    void loadData(const std::string& data, const std::string& mime_type, const std::string& encoding,
                  const std::string& base_url);

    // The page shown, with its final address; an empty address before the first.
    const URLRequest& request() const { return shown_; }
    bool isLoading() const { return state_ != LoadState::idle; }
    void stopLoading();
    void reload();
    bool canGoBack() const { return index_ > 0; }
    bool canGoForward() const { return index_ >= 0 && size_t(index_) + 1 < history_.size(); }
    void goBack();
    void goForward();
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script) { (void)script; return ""; }

    ScrollView& scrollView();
    WebPageView& pageView();
    bool scalesPageToFit() const { return scales_page_to_fit_; }
    void setScalesPageToFit(bool s) { scales_page_to_fit_ = s; }
    unsigned dataDetectorTypes() const { return data_detectors_; }
    void setDataDetectorTypes(unsigned types) { data_detectors_ = types; }
    void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }

    // What the page holds: its title, its text (a line per line drawn), its
    // links with their rectangles in the page's space.
    const std::string& pageTitle() const;
    std::string pageText() const;
    const std::vector<WebLink>& links() const;

    void layoutSubviews() override;
    std::string dumpDetails() const override;

protected:
    void didMoveToSuperview() override { attach(); }

private:
    enum class LoadState { idle, requesting, reading, images };
    struct Data {
        std::string bytes, mime, encoding;
    };
    struct Entry {
        URLRequest request;
        std::optional<Data> data;  // typed data and HTML strings keep their bytes
    };
    struct Load {
        uint64_t serial = 0;
        URLRequest request;        // as asked, then each redirect's
        int target = -1;           // the history entry it loads again; -1: a new one
        std::optional<Data> data;
        int redirects = 0;
        fnd::RequestId http = 0;   // the page's own request in flight
        std::vector<fnd::RequestId> image_requests;
        size_t images_left = 0;
    };

    void attach();
    void set_state(LoadState s);  // the one place the load state changes
    static const char* load_state_name(LoadState s);
    void navigate(const URLRequest& request, WebViewNavigationType type, int target, std::optional<Data> data);
    void fetch();
    // A link to a place on the page shown: asks, then scrolls there; no load.
    void scroll_to_fragment(const std::string& url);
    // Runs step in a later turn when the same load is still under way.
    void post_step(std::function<void()> step);
    void on_reply(const fnd::HttpResponse& reply);
    void show(const std::string& bytes, std::string mime, const std::string& encoding);
    void load_images();
    void image_done(const std::string& url, std::shared_ptr<const Image> image);
    void finish();
    void fail(WebErrorCode code, std::string description);
    // Ends the load under way with a cancelled failure; false when there was none.
    bool interrupt();
    void cancel_requests();
    void update_content_size();
    fnd::HttpClient& http();

    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<WebPageView> page_;
    bool attached_ = false;
    std::unique_ptr<fnd::HttpClient> http_;
    std::weak_ptr<WebViewDelegate> delegate_;
    LoadState state_ = LoadState::idle;
    Load load_;
    uint64_t serial_ = 0;
    URLRequest shown_;
    std::vector<Entry> history_;
    int index_ = -1;
    float laid_width_ = -1;
    bool scales_page_to_fit_ = false;
    unsigned data_detectors_ = 0;
};

}  // namespace ui
