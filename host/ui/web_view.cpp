/*
 * Loads pages, commits them to a history and keeps the scroll area sized to the page. A load
 * enters through navigate(), which asks the delegate and fills load_; fetch() picks the source,
 * show() turns the bytes into a document and load_images() gets its pictures, until finish() or
 * fail() sets the state back to idle. Posted steps and reply handlers carry the load's serial
 * number and compare it before acting, so a replaced load cannot touch its successor. The delegate
 * may stop or start loads inside its callbacks, so the serial and state are checked again after a
 * start or redirect call.
 */
#include "host/ui/web_view.h"

#include <algorithm>
#include <cctype>

#include "host/foundation/data_root.h"
#include "host/foundation/run_loop.h"
#include "host/ui/html_reader.h"
#include "host/ui/web_url.h"

namespace ui {

namespace {

const char* const kURLDomain = "NSURLErrorDomain";
const char* const kWebKitDomain = "WebKitErrorDomain";

struct NavigationName {
    WebViewNavigationType type;
    const char* name;
};
constexpr NavigationName kNavigationNames[] = {
    {WebViewNavigationType::link_clicked, "link clicked"},
    {WebViewNavigationType::form_submitted, "form submitted"},
    {WebViewNavigationType::back_forward, "back/forward"},
    {WebViewNavigationType::reload, "reload"},
    {WebViewNavigationType::form_resubmitted, "form resubmitted"},
    {WebViewNavigationType::other, "other"},
};

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// above 127 become where char is signed.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Quotes go along with blanks, so a charset written as "utf-8" in quotes comes out bare. Input of
// nothing but these characters gives "".
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\"'");
    size_t b = s.find_last_not_of(" \t\"'");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// "text/html; charset=GBK" -> the type in lower case and the charset.
void split_content_type(const std::string& header, std::string* mime, std::string* charset) {
    size_t semi = header.find(';');
    *mime = lower(trim(header.substr(0, semi)));
    charset->clear();
    if (semi == std::string::npos) return;
    std::string params = header.substr(semi + 1);
    // The search runs on a lower-case copy while the value is cut from the original; lower() keeps
    // the length, so offsets agree. For " Charset=GBK" at is 1 and the value starts at 9, "GBK".
    size_t at = lower(params).find("charset=");
    if (at == std::string::npos) return;
    std::string value = params.substr(at + 8);
    *charset = trim(value.substr(0, value.find(';')));
}

// The type an address's extension names; "" when it names none.
std::string mime_for_path(const std::string& url) {
    std::string path = url_without_fragment(url);
    path = path.substr(0, path.find('?'));
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
    std::string ext = lower(path.substr(dot + 1));
    if (ext == "html" || ext == "htm" || ext == "xhtml") return "text/html";
    if (ext == "txt") return "text/plain";
    if (ext == "gif") return "image/gif";
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    return "";
}

// Errors without a code of their own leave the switch and become connection_lost. There is no
// default label, so a compiler can warn when a new HttpError value is not listed.
WebErrorCode code_for(fnd::HttpError error) {
    switch (error) {
    case fnd::HttpError::bad_url: return WebErrorCode::bad_url;
    case fnd::HttpError::connect: return WebErrorCode::cannot_connect;
    case fnd::HttpError::timeout: return WebErrorCode::timed_out;
    case fnd::HttpError::cancelled: return WebErrorCode::cancelled;
    case fnd::HttpError::none:
    case fnd::HttpError::network:
    case fnd::HttpError::write_failed: break;
    }
    return WebErrorCode::connection_lost;
}

bool is_http(const std::string& url) {
    std::string scheme = url_scheme(url);
    return scheme == "http" || scheme == "https";
}

std::shared_ptr<const Image> image_from(const std::string& bytes) {
    return Image::imageWithData(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace

const char* navigation_type_name(WebViewNavigationType type) {
    for (const auto& n : kNavigationNames)
        if (n.type == type) return n.name;
    return "?";
}

const fnd::Class& WebView::class_info() {
    static const fnd::Class cls = fnd::Class::make<WebView, View>("UIWebView");
    return cls;
}

WebView::WebView(const Rect& frame)
    : Subclass(frame),
      scroll_(std::make_shared<ScrollView>(Rect(0, 0, frame.size.width, frame.size.height))),
      page_(std::make_shared<WebPageView>(Rect(0, 0, frame.size.width, 0))) {
    setBackgroundColor(Color::white());
    scroll_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    scroll_->setAlwaysBounceVertical(true);
    scroll_->addSubview(page_);
    // The handler holds a bare this, so the destructor has to remove it: the page is shared and
    // may outlive the view.
    page_->setLinkHandler([this](const std::string& url) {
        if (is_http(shown_.url) && url_scheme(url) == "file") return;  // a served page reaches no local file
        size_t hash = url.find('#');
        // Both sides are compared without fragments, so with "p.html#a" shown, a link to
        // "p.html#b" scrolls, while "q.html#b" starts a load.
        if (hash != std::string::npos && url_without_fragment(url) == url_without_fragment(shown_.url))
            return scroll_to_fragment(url);
        navigate(URLRequest::requestWithURL(url), WebViewNavigationType::link_clicked, -1, std::nullopt);
    });
}

WebView::~WebView() {
    page_->setLinkHandler(nullptr);
    cancel_requests();
}

// The constructor cannot do this work, because weak_from_this() is empty until a shared_ptr owns
// the view. Calls that come too early return with attached_ still false, so a later one does the
// job; once it is true, further calls do nothing.
void WebView::attach() {
    if (attached_ || weak_from_this().expired()) return;
    attached_ = true;
    insertSubviewAtIndex(scroll_, 0);
    // A weak pointer keeps the observer's closure from holding the page alive.
    std::weak_ptr<WebPageView> page = page_;
    scroll_->addObserver(page_, "contentOffset", [page](View& scroll, const std::string&, const Observed&, const Observed&) {
        if (auto p = page.lock()) p->showRegion(Rect(scroll.bounds().origin, scroll.bounds().size));
    });
}

ScrollView& WebView::scrollView() {
    attach();
    return *scroll_;
}

WebPageView& WebView::pageView() { return *page_; }
const std::string& WebView::pageTitle() const { return page_->document().title; }
std::string WebView::pageText() const { return page_->text(); }
const std::vector<WebLink>& WebView::links() const { return page_->links(); }

// The client is made at the first HTTP request. cancel_requests() tests http_ itself, so that
// stopping a load or destroying the view does not create one.
fnd::HttpClient& WebView::http() {
    if (!http_) {
        fnd::HttpClientOptions options;
        options.loop = fnd::RunLoop::main();
        http_ = std::make_unique<fnd::HttpClient>(options);
    }
    return *http_;
}

void WebView::set_state(LoadState s) { state_ = s; }

const char* WebView::load_state_name(LoadState s) {
    // Indexed by the enumerator's value, so the order must match LoadState.
    static const char* const names[] = {"idle", "requesting", "reading", "images"};
    return names[int(s)];
}

void WebView::loadRequest(const URLRequest& request) {
    navigate(request, WebViewNavigationType::other, -1, std::nullopt);
}

void WebView::loadHTMLString(const std::string& html, const std::string& base_url) {
    loadData(html, "text/html", "", base_url);
}

// The base address only names the page. Because data is set, fetch() shows these bytes and
// requests nothing, even for an http base.
void WebView::loadData(const std::string& data, const std::string& mime_type, const std::string& encoding,
                       const std::string& base_url) {
    URLRequest request = URLRequest::requestWithURL(base_url.empty() ? "about:blank" : base_url);
    navigate(request, WebViewNavigationType::other, -1, Data{data, lower(mime_type), encoding});
}

// index_ stays -1 until a page has been committed, so after a failed first load there is nothing
// to reload.
void WebView::reload() {
    if (index_ < 0) return;
    const Entry& e = history_[size_t(index_)];
    navigate(e.request, WebViewNavigationType::reload, index_, e.data);
}

// index_ itself moves only in show(), once the page is committed; a refused or failed step back
// leaves the position as it was.
void WebView::goBack() {
    if (!canGoBack()) return;
    const Entry& e = history_[size_t(index_ - 1)];
    navigate(e.request, WebViewNavigationType::back_forward, index_ - 1, e.data);
}

void WebView::goForward() {
    if (!canGoForward()) return;
    const Entry& e = history_[size_t(index_ + 1)];
    navigate(e.request, WebViewNavigationType::back_forward, index_ + 1, e.data);
}

void WebView::stopLoading() { interrupt(); }

void WebView::navigate(const URLRequest& request, WebViewNavigationType type, int target, std::optional<Data> data) {
    attach();
    // A delegate callback may drop the last outside reference to the view; this one keeps it alive
    // until the method returns.
    auto keep = shared_from_this();
    // The question comes before any state changes, so after a refusal a load already under way
    // simply goes on.
    if (auto d = delegate(); d && !d->webViewShouldStartLoadWithRequest(*this, request, type)) return;
    // The load under way ends first; one its delegate started meanwhile wins.
    if (interrupt() && isLoading()) return;
    load_ = Load{};
    // Raising the serial makes callbacks of earlier loads drop out at their check.
    load_.serial = ++serial_;
    load_.request = request;
    load_.target = target;
    load_.data = std::move(data);
    std::string scheme = url_scheme(request.url);
    set_state(!load_.data && (scheme == "http" || scheme == "https") ? LoadState::requesting : LoadState::reading);
    uint64_t serial = load_.serial;
    if (auto d = delegate()) d->webViewDidStartLoad(*this);
    // The delegate may have stopped this load or begun another from the start call; fetching then
    // would run a load that has already ended.
    if (load_.serial == serial && isLoading()) fetch();
}

void WebView::scroll_to_fragment(const std::string& url) {
    URLRequest request = URLRequest::requestWithURL(url);
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->webViewShouldStartLoadWithRequest(*this, request, WebViewNavigationType::link_clicked))
        return;
    shown_.url = url;
    // The current history entry takes the fragment too, so a later reload or return asks for the
    // same address.
    if (index_ >= 0) history_[size_t(index_)].request.url = url;
    std::optional<float> y = page_->anchorPosition(url.substr(url.find('#') + 1));
    if (!y) return;
    Point off = scroll_->contentOffset();
    // Limited to the furthest scroll position: an anchor at 900 with a maximum of 600 scrolls to
    // 600.
    off.y = std::min(*y, scroll_->maximumContentOffset().y);
    scroll_->setContentOffset(off, false);
}

// Steps may capture a bare this, because run holds a strong reference while the step executes. The
// serial is read when posting, so a step left over from a stopped or replaced load does nothing.
// Without a main run loop the step runs at once.
void WebView::post_step(std::function<void()> step) {
    std::weak_ptr<View> weak = std::static_pointer_cast<View>(shared_from_this());
    uint64_t serial = load_.serial;
    auto run = [weak, serial, step = std::move(step)] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (self && self->load_.serial == serial && self->isLoading()) step();
    };
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->post(run);
    else run();
}

void WebView::fetch() {
    const std::string url = load_.request.url;
    std::string scheme = url_scheme(url);
    // Typed data is tested before the scheme, so its address is never fetched.
    if (load_.data) {
        post_step([this] { show(load_.data->bytes, load_.data->mime, load_.data->encoding); });
    } else if (scheme == "http" || scheme == "https") {
        fnd::HttpRequest r;
        r.url = url;
        // Redirect replies must reach on_reply(), which counts them and asks the delegate about
        // each.
        r.follow_redirects = false;
        r.time_out = load_.request.timeoutInterval;
        std::weak_ptr<View> weak = std::static_pointer_cast<View>(shared_from_this());
        uint64_t serial = load_.serial;
        load_.http = http().start(std::move(r), [weak, serial](const fnd::HttpResponse& reply) {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            if (self && self->load_.serial == serial && self->state_ == LoadState::requesting) self->on_reply(reply);
        });
    } else if (scheme == "file") {
        post_step([this, url] {
            std::string bytes;
            if (!fnd::read_file(file_url_path(url), bytes)) return fail(WebErrorCode::file_does_not_exist, "The requested file does not exist.");
            show(bytes, mime_for_path(url), "");
        });
    } else if (lower(url_without_fragment(url)) == "about:blank") {
        post_step([this] { show("", "text/html", ""); });
    } else {
        post_step([this] { fail(WebErrorCode::unsupported_url, "unsupported URL"); });
    }
}

void WebView::on_reply(const fnd::HttpResponse& reply) {
    // The request is over; clearing its id keeps cancel_requests() from cancelling it later.
    load_.http = 0;
    if (!reply.ok()) return fail(code_for(reply.error), reply.error_text);
    std::string location = reply.header("Location");
    // A 3xx reply without a Location is shown like an ordinary page.
    if (reply.status >= 300 && reply.status < 400 && !location.empty()) {
        // Counted before the test: with the limit at 10, the tenth redirect is followed and the
        // eleventh fails.
        if (++load_.redirects > kMaxRedirects) return fail(WebErrorCode::too_many_redirects, "too many HTTP redirects");
        URLRequest next = load_.request;
        next.url = resolve_url(load_.request.url, location);
        if (!is_http(next.url)) return fail(WebErrorCode::unsupported_url, "a redirect leads only to http or https");
        auto keep = shared_from_this();
        uint64_t serial = load_.serial;
        if (auto d = delegate(); d && !d->webViewShouldStartLoadWithRequest(*this, next, WebViewNavigationType::other)) {
            // If the delegate already stopped or replaced the load while answering, that load has
            // had its end, and failing here would report a second one.
            if (load_.serial == serial && isLoading()) fail(WebErrorCode::frame_load_interrupted, "Frame load interrupted");
            return;
        }
        if (load_.serial != serial || !isLoading()) return;
        load_.request = next;
        // The serial and the requesting state carry over, so the next hop belongs to the same load
        // and no second start is announced.
        return fetch();
    }
    std::string mime, charset;
    split_content_type(reply.header("Content-Type"), &mime, &charset);
    show(reply.body, mime, charset);
}

void WebView::show(const std::string& bytes, std::string mime, const std::string& encoding) {
    // Only a missing or generic type is guessed from the address; a specific type from the server
    // or caller stands. If the guess is empty too, a missing type ends in cannot_show_type.
    if (mime.empty() || mime == "application/octet-stream") {
        std::string guessed = mime_for_path(load_.request.url);
        if (!guessed.empty()) mime = guessed;
    }
    HtmlDocument doc;
    std::shared_ptr<const Image> image;
    if (mime == "text/html" || mime == "application/xhtml+xml") {
        doc = read_html(bytes, encoding);
    } else if (mime == "text/plain") {
        doc = plain_text_document(bytes);
    } else if (mime.rfind("image/", 0) == 0) {
        image = image_from(bytes);
        // An image is wrapped in a one-block page whose source is the page's own address, the same
        // key that setImage() is given below.
        HtmlBlock block;
        HtmlInline in(HtmlInline::Kind::image);
        in.src = load_.request.url;
        block.inlines.push_back(in);
        doc.blocks.push_back(std::move(block));
    } else {
        // Failing before the commit leaves the previous page, its address and the history
        // untouched.
        return fail(WebErrorCode::cannot_show_type, "Cannot show content with specified mime type");
    }

    // The page is committed: it is the history's entry now.
    Entry entry{load_.request, load_.data};
    // Reload, back and forward rewrite their entry in place, so the forward list survives.
    if (load_.target >= 0 && size_t(load_.target) < history_.size()) {
        index_ = load_.target;
        history_[size_t(index_)] = std::move(entry);
    } else {
        // Drops the forward list: with 4 entries and index_ 1, two remain, the new one is added
        // and index_ becomes 2. Before the first page index_ is -1 and the size 0.
        history_.resize(size_t(index_ + 1));
        history_.push_back(std::move(entry));
        index_ = int(history_.size()) - 1;
    }
    shown_ = load_.request;

    page_->setDocument(std::move(doc), load_.request.url);
    if (image) page_->setImage(load_.request.url, image);
    // Forces a new layout even when the width is unchanged, since the document is a different one.
    laid_width_ = -1;
    update_content_size();
    scroll_->setContentOffset(scroll_->minimumContentOffset(), false);
    load_images();
}

void WebView::load_images() {
    std::vector<std::string> urls = page_->imageURLs();
    std::erase_if(urls, [&](const std::string& url) { return page_->hasImage(url); });  // an image page holds its own
    std::vector<std::string> remote;
    std::weak_ptr<View> weak = std::static_pointer_cast<View>(shared_from_this());
    uint64_t serial = load_.serial;
    for (const std::string& url : urls) {
        std::string scheme = url_scheme(url);
        if (scheme == "http" || scheme == "https") {
            remote.push_back(url);
        } else if (scheme == "file" && !is_http(load_.request.url)) {
            std::string bytes;
            page_->setImage(url, fnd::read_file(file_url_path(url), bytes) ? image_from(bytes) : nullptr);
        } else {
            page_->setImage(url, nullptr);
        }
    }
    update_content_size();
    // Posted rather than called, so the finish still comes in a later turn; the state stays at
    // reading until then.
    if (remote.empty()) return post_step([this] { finish(); });
    set_state(LoadState::images);
    // The count is set before the first request starts, because each reply counts it down.
    load_.images_left = remote.size();
    for (const std::string& url : remote) {
        fnd::HttpRequest r;
        r.url = url;
        r.time_out = load_.request.timeoutInterval;
        load_.image_requests.push_back(http().start(std::move(r), [weak, serial, url](const fnd::HttpResponse& reply) {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            if (!self || self->load_.serial != serial || self->state_ != LoadState::images) return;
            // The body of an HTTP error reply is not used as a picture; such an image counts as
            // failed.
            bool good = reply.ok() && reply.status >= 200 && reply.status < 300;
            self->image_done(url, good ? image_from(reply.body) : nullptr);
        }));
    }
}

void WebView::image_done(const std::string& url, std::shared_ptr<const Image> image) {
    page_->setImage(url, std::move(image));
    update_content_size();
    // Failed images arrive here as null and count as well, so one broken picture cannot keep the
    // load open.
    if (--load_.images_left == 0) finish();
}

void WebView::finish() {
    load_.image_requests.clear();
    // Idle comes before the delegate call, so a load started from that callback finds nothing to
    // interrupt.
    set_state(LoadState::idle);
    auto keep = shared_from_this();
    if (auto d = delegate()) d->webViewDidFinishLoad(*this);
}

void WebView::fail(WebErrorCode code, std::string description) {
    cancel_requests();
    set_state(LoadState::idle);
    // The sign of the code picks the domain: -1001 (timed_out) is a URL error, 102
    // (frame_load_interrupted) a WebKit one.
    bool url_domain = int(code) < 0;
    // Built before the delegate is called, because a load started there replaces load_ and its
    // address.
    WebError error{url_domain ? kURLDomain : kWebKitDomain, code, std::move(description), load_.request.url};
    auto keep = shared_from_this();
    if (auto d = delegate()) d->webViewDidFailLoadWithError(*this, error);
}

// True means a load was ended, not that the view is idle now: the delegate may have started
// another from the failure call.
bool WebView::interrupt() {
    if (!isLoading()) return false;
    fail(WebErrorCode::cancelled, "cancelled");
    return true;
}

void WebView::cancel_requests() {
    if (!http_) return;
    if (load_.http) http_->cancel(load_.http);
    for (fnd::RequestId id : load_.image_requests) http_->cancel(id);
    load_.http = 0;
    load_.image_requests.clear();
}

void WebView::update_content_size() {
    float w = bounds().size.width;
    // Layout is repeated only for a new width, while height, frame and content size are refreshed
    // at each call, as arriving images may change them.
    if (w != laid_width_) {
        page_->layoutForWidth(w);
        laid_width_ = w;
    }
    float h = page_->pageHeight();
    page_->setFrame(Rect(0, 0, w, h));
    scroll_->setContentSize(Size{w, h});
    page_->showRegion(Rect(scroll_->contentOffset(), scroll_->bounds().size));
}

void WebView::layoutSubviews() {
    attach();
    scroll_->setFrame(bounds());
    update_content_size();
}

std::string WebView::dumpDetails() const {
    // The address is that of the committed page, not of the load under way; during a first HTTP
    // load the text is: url "" loading (requesting).
    std::string out = "url \"" + shown_.url + "\"";
    if (isLoading()) out += std::string(" loading (") + load_state_name(state_) + ")";
    return out;
}

}  // namespace ui
