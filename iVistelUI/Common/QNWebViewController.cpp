/*
 * Shows a web page with an optional top bar and turns links with certain beginnings into app
 * commands. Each request is matched against a table in webViewShouldStartLoadWithRequest; an
 * ordinary address loads, while a command runs only if commandsAllowedFor accepts the page it came
 * from. preURL_ ties the parts together: links store a return address in it, viewDidLoad and
 * back() use it up, and reload() and onPlayVideoEnd drop it. Create the controller with
 * initWithURL, since the constructor alone does not subscribe it to the tab notification. The
 * outlets are set only while the view is loaded.
 */
#include "iVistelUI/Common/QNWebViewController.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "QN/QNFramework.h"
#include "QN/QNServiceHosts.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/QNUI/UIViewController+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/app_life.h"
#include "host/foundation/notification_center.h"
#include "host/ui/application.h"
#include "host/ui/web_url.h"
#include "iVistelUI/Common/AppShellHost.h"
#include "PlayerControl/PlayerMovieInfo.h"

namespace {

using fnd::Value;

// Loaded in place of the current page on exit and when another tab's page is shown, so the old
// page does not go on running.
constexpr const char* kBlankPage = "about:blank";
constexpr const char* kShowTopMarker = "///showtop";
constexpr std::string_view kPartSeparator = "///";

// The app commands a link may carry, by the text its address starts with.
enum class LinkCommand { none, returnAddress, refused, openOutside, play, download, localLibrary };

// The views point at string literals, so they stay valid for the whole run.
struct CommandPattern {
    std::string_view start;
    LinkCommand command;
};

// Tried in this order; the rest of the link is what follows the pattern.
constexpr std::array<CommandPattern, 11> kLinkCommands{{
    {"total://preurl//", LinkCommand::returnAddress},
    {"total://preurl://", LinkCommand::returnAddress},
    {"vodvistel://http//", LinkCommand::refused},
    {"vodvistel://http://", LinkCommand::refused},
    {"appstore://http//", LinkCommand::openOutside},
    {"appstore://http://", LinkCommand::openOutside},
    {"playertrovend://http//", LinkCommand::play},
    {"playertrovend://http://", LinkCommand::play},
    {"downloadmovie://http//", LinkCommand::download},
    {"downloadmovie://http://", LinkCommand::download},
    {"localtrovnd://local_file", LinkCommand::localLibrary},
}};
// Any scheme followed by this text goes to the local library too.
constexpr std::string_view kLocalFileAfterScheme = "://local_file";

// The default, none with an empty rest, stands for an ordinary address.
struct LinkMatch {
    LinkCommand command = LinkCommand::none;
    std::string rest;
};

// The length of the scheme the text starts with (letter, then letters,
// digits, "+", "-", "."); 0 when it starts with none.
size_t scheme_length(std::string_view text) {
    // The casts to unsigned char matter: the character tests are undefined for negative values,
    // which a plain char can hold for non-ASCII text.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
    size_t n = 1;
    while (n < text.size() && (std::isalnum(static_cast<unsigned char>(text[n])) || text[n] == '+' ||
                               text[n] == '-' || text[n] == '.'))
        ++n;
    return n;
}

LinkMatch match_link_command(std::string_view url) {
    for (const CommandPattern& p : kLinkCommands)
        if (url.starts_with(p.start)) return {p.command, std::string(url.substr(p.start.size()))};
    size_t scheme = scheme_length(url);
    if (scheme > 0 && url.substr(scheme).starts_with(kLocalFileAfterScheme))
        return {LinkCommand::localLibrary, std::string(url.substr(scheme + kLocalFileAfterScheme.size()))};
    return {};
}

// The parts of a link's rest between "///"; a part the link lacks is "".
struct LinkParts {
    std::vector<std::string> parts;
    // Returns a copy, so an index past the end can yield an empty string and callers need not
    // check the size first.
    std::string operator[](size_t i) const { return i < parts.size() ? parts[i] : std::string(); }
    size_t size() const { return parts.size(); }
};

// "h/a.mp4///Name///7" becomes "h/a.mp4", "Name" and "7". There is at least one part, since an
// empty rest gives a single empty one.
LinkParts split_parts(std::string_view rest) {
    LinkParts out;
    for (size_t start = 0;;) {
        size_t end = rest.find(kPartSeparator, start);
        out.parts.emplace_back(rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + kPartSeparator.size();
    }
    return out;
}

// Text that cannot be decoded becomes an empty string.
std::string decoded(const std::string& text) { return qn_urlDecodedString(text).value_or(""); }

// A host with its port, as an address or a service host names it.
struct HostPort {
    std::string host;  // lower case
    int port = 0;      // 0: none given
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

HostPort parse_host_port(std::string_view authority) {
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    HostPort out;
    size_t colon = authority.rfind(':');
    // A "]" after the last colon means the colon lies inside a bracketed IPv6 address. "[::1]"
    // therefore has no port, while "[::1]:8080" has port 8080.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        // atoi gives 0 for an empty or non-numeric port, which reads as none given.
        out.port = std::atoi(std::string(authority.substr(colon + 1)).c_str());
        authority = authority.substr(0, colon);
    }
    out.host = lower(std::string(authority));
    return out;
}

// The host of an http or https address, its port made explicit; no host for other addresses.
std::optional<HostPort> address_host(const std::string& url) {
    const std::string scheme = ui::url_scheme(url);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    std::string_view rest = std::string_view(url).substr(scheme.size());
    if (!rest.starts_with("://")) return std::nullopt;
    rest.remove_prefix(3);
    // The authority is cut off at the first "/", "?" or "#" before it is parsed, so an "@" or ":"
    // in the path or query cannot be mistaken for user information or a port.
    HostPort hp = parse_host_port(rest.substr(0, rest.find_first_of("/?#")));
    if (hp.host.empty()) return std::nullopt;
    if (hp.port == 0) hp.port = scheme == "https" ? 443 : 80;
    return hp;
}

// A service host without a port stands for the web's default ports.
bool same_host(const HostPort& page, const HostPort& other) {
    if (page.host != other.host) return false;
    // An entry without a port matches a page on 80 or 443 but not on 8080. Addresses from
    // address_host have a port, so between two of them http (80) and https (443) on one host do
    // not match.
    return other.port == 0 ? page.port == 80 || page.port == 443 : page.port == other.port;
}

bool on_service_host(const HostPort& page) {
    // The hosts are fetched on each call, so a change in them counts from the next link on.
    const QNServiceHosts hosts = QNGetServiceHosts();
    // Empty entries are skipped; an entry may name a port, which then has to match exactly.
    for (const std::string* h : {&hosts.api_host, &hosts.data_host, &hosts.picture_host, &hosts.movie_picture_host,
                                 &hosts.store_host, &hosts.mobile_web_host})
        if (!h->empty() && same_host(page, parse_host_port(*h))) return true;
    return false;
}

}  // namespace

const fnd::Class& QNWebViewController::class_info() {
    // Built once, on the first call. Notifications, targets and the layout reach the controller
    // through these names, so renaming a method means keeping its string in step.
    static const fnd::Class cls =
        fnd::Class::make<QNWebViewController, ui::ViewController>("QNWebViewController", [](auto& ops) {
            ops.def("back:", [](QNWebViewController& self) { self.back(); });
            ops.def("exit", [](QNWebViewController& self) { self.exit(); });
            ops.def("reload", [](QNWebViewController& self) { self.reload(); });
            ops.def("onPlayVideoEnd:", &QNWebViewController::onPlayVideoEnd);
            ops.def("onPlayThreadEnd", [](QNWebViewController& self) { self.onPlayThreadEnd(); });
            ops.def("viewWillAppearFromApp:", [](QNWebViewController& self, const Value& note) {
                self.viewWillAppearFromApp(note.object());
            });
            ops.def("shouldAutorotateToInterfaceOrientation:", [](QNWebViewController&, const Value& o) {
                return shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation(o.int64_value()));
            });
            // The layout's outlets.
            ops.def("setBackBtn:", [](QNWebViewController& self, const Value& v) { self.backBtn_ = v.object_as<ui::Button>(); });
            ops.def("setTopBar:", [](QNWebViewController& self, const Value& v) { self.topBar_ = v.object_as<ui::View>(); });
            ops.def("setTopBarLabel:", [](QNWebViewController& self, const Value& v) {
                self.topBarLabel_ = v.object_as<ui::Label>();
            });
            ops.def("setTopBarUnderLine:", [](QNWebViewController& self, const Value& v) {
                self.topBarUnderLine_ = v.object_as<ui::View>();
            });
            ops.def("setWebView:", [](QNWebViewController& self, const Value& v) {
                self.webView_ = v.object_as<ui::WebView>();
            });
        });
    return cls;
}

// Only stores the address and makes the layout known; nothing is loaded before viewDidLoad.
QNWebViewController::QNWebViewController(std::string url) : Subclass(kLayoutName), rootURL_(std::move(url)) {
    registerQNWebViewLayout();
}

// Undoes what may outlive the controller: the loading view, its role as delegate of the navigation
// controller and the web view, and the notification entry. The navigation controller is held
// weakly, so it is touched only if it still exists.
QNWebViewController::~QNWebViewController() {
    if (needLoading_ && webView_) qn_hideLoadingView(webView_.get());
    if (auto navi = navi_.lock()) navi->setDelegate({});
    if (webView_) webView_->setDelegate({});
    if (observing_) fnd::NotificationCenter::default_center().remove_observer(static_cast<const fnd::Object*>(this));
}

std::shared_ptr<QNWebViewController> QNWebViewController::initWithURL(std::string url) {
    auto page = std::make_shared<QNWebViewController>(std::move(url));
    // Subscribing takes a shared pointer to the page, which does not exist yet inside the
    // constructor. observing_ then tells the destructor that there is an entry to remove.
    fnd::NotificationCenter::default_center().add_observer(page, "viewWillAppearFromApp:", kTabPageShown);
    page->observing_ = true;
    return page;
}

void QNWebViewController::setTopBarStyle(int style) {
    topBarStyle_ = style;
    // Before the view is loaded the outlets are missing, so the style is only stored and
    // viewDidLoad applies it.
    if (isViewLoaded()) applyTopBarStyle();
}

void QNWebViewController::setTitle(std::optional<fnd::UString> title) {
    ViewController::setTitle(title);
    // Without the label the title is still kept by the base class, and viewDidLoad copies it to
    // the label.
    if (topBarLabel_) topBarLabel_->setText(std::move(title));
}

void QNWebViewController::viewDidLoad() {
    webView_->setDelegate(std::weak_ptr<ui::WebViewDelegate>(std::static_pointer_cast<QNWebViewController>(selfRef())));
    std::string first = rootURL_;
    // A return address stored before the view loads is opened first and used up. rootURL_ stays
    // unchanged, so reload() still goes to the first address.
    if (preURL_) {
        first = *preURL_;
        preURL_.reset();
    }
    loadAddress(first);
    if (backBtnHidden_) backBtn_->setHidden(true);
    if (auto scroll = qn_getScrollView(webView_.get())) {
        scroll->setAlwaysBounceVertical(false);
        scroll->setBounces(false);
    }
    applyTopBarStyle();
    topBarLabel_->setText(title());
    if (needLoading_) showLoading();
}

void QNWebViewController::viewDidUnload() {
    backBtn_.reset();
    topBar_.reset();
    topBarLabel_.reset();
    topBarUnderLine_.reset();
    // The delegate is cleared before the pointer is released, because the web view may live on if
    // something else still holds it.
    if (webView_) webView_->setDelegate({});
    webView_.reset();
}

// Style 0 hides the bar, and style 1 lays it half transparent over the page; in both the page
// fills the view. Style 2 makes the bar opaque, shows title and underline, and moves the page
// below it: in a 480 x 320 view with a bar of height h, the page starts at h and is 320 - h high.
void QNWebViewController::applyTopBarStyle() {
    const ui::Size size = view().bounds().size;
    float webTop = 0;
    switch (topBarStyle_) {
    case 0:
        topBar_->setHidden(true);
        break;
    case 1:
        topBar_->setHidden(false);
        topBar_->setBackgroundColor(ui::Color::black());
        topBar_->setAlpha(0.5f);
        break;
    case 2:
        topBar_->setHidden(false);
        topBar_->setBackgroundColor(ui::Color::white(0.9f));
        topBar_->setAlpha(1);
        webTop = kTopBarHeight;
        break;
    default:
        // An unknown style returns before the frame is set, so the bar and page keep their last
        // look.
        return;
    }
    topBarUnderLine_->setHidden(topBarStyle_ != 2);
    topBarLabel_->setHidden(topBarStyle_ != 2);
    webView_->setFrame(ui::Rect(0, webTop, size.width, size.height - webTop));
}

void QNWebViewController::loadAddress(const std::string& url) {
    if (webView_) webView_->loadRequest(ui::URLRequest::requestWithURL(url));
}

void QNWebViewController::showLoading() { qn_showLoadingViewWithTarget(webView_.get(), nullptr, kLoadingTimeout); }

// With canGoBack_ set, the web view's own history decides and preURL_ is not consulted. Otherwise
// the stored return address is opened, and when there is none the controller closes.
void QNWebViewController::back() {
    if (canGoBack_) {
        if (webView_ && webView_->canGoBack()) return webView_->goBack();
        return exit();
    }
    if (qn_isEmptyString(preURL_)) return exit();
    // Copied before the reset, which destroys the stored string; clearing it makes the next back()
    // close the controller unless a link stores a new address.
    std::string address = *preURL_;
    preURL_.reset();
    loadAddress(address);
}

void QNWebViewController::exit() {
    // Comes first, so the page is replaced even if the controller stays alive after it is closed.
    loadAddress(kBlankPage);
    auto keep = selfRef();  // a pop or dismissal may let the last owner go
    // The ways out are tried in order: pop from a navigation controller, ask the parent delegate,
    // dismiss through the presenter. A live parent delegate ends the search, so the presenter is
    // used only when there is none.
    if (ui::NavigationController* nav = navigationController()) {
        nav->popViewControllerAnimated(true);
    } else if (fnd::Ref parent = parentDelegate_.lock()) {
        if (parent->responds_to("dismissModalViewControllerAnimated:"))
            parent->perform("dismissModalViewControllerAnimated:", Value(true));
        else if (auto* vc = dynamic_cast<ui::ViewController*>(parent.get()))
            vc->dismissViewControllerAnimated(true);
    } else if (ui::ViewController* presenter = qn_parentViewController(this)) {
        presenter->dismissViewControllerAnimated(true);
    }
    // Runs for each way out, and also when none was found.
    ui::Application::shared().setStatusBarHidden(false);
}

void QNWebViewController::reload() {
    if (!isViewLoaded()) return;
    // Returns to the initial state: the return address is dropped and the bar that a "///showtop"
    // link brought up is hidden again. Style 2 is kept, as links do not change it.
    preURL_.reset();
    if (topBarStyle_ != 2) setTopBarStyle(0);
    loadAddress(rootURL_);
    if (needLoading_) showLoading();
}

bool QNWebViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) {
    return orientation == ui::InterfaceOrientation::landscape_left ||
           orientation == ui::InterfaceOrientation::landscape_right;
}

// Answers whether the web view may go on with the request. Ordinary addresses pass; a command that
// is not allowed is logged and stopped; an allowed one is carried out here and, apart from
// returnAddress, answers false so the web view does not try to load it.
bool QNWebViewController::webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& request,
                                                            ui::WebViewNavigationType) {
    LinkMatch link = match_link_command(request.url);
    if (link.command == LinkCommand::none) return true;
    if (!commandsAllowedFor(request)) {
        qnzv_log_info(PAGE_APP, "refused the app link %s on the page %s", request.url.c_str(),
                      webView_ ? webView_->request().url.c_str() : "");
        return false;
    }
    switch (link.command) {
    case LinkCommand::returnAddress:
        setReturnAddress(link.rest);
        return true;
    case LinkCommand::openOutside:
        fnd::Application::shared().open_url("http://" + link.rest);
        break;
    case LinkCommand::play:
        playLink(link.rest);
        break;
    case LinkCommand::download:
        downloadLink(link.rest);
        break;
    case LinkCommand::localLibrary:
        openLocalLibrary();
        break;
    // These links match a pattern but have no action; listing them keeps the switch complete, and
    // the request is stopped below.
    case LinkCommand::refused:
    case LinkCommand::none:
        break;
    }
    return false;
}

// The verdict depends on the page now shown, not on the link. That page must be http or https and
// be on the host and port of rootURL_ or on one of the service hosts.
bool QNWebViewController::commandsAllowedFor(const ui::URLRequest& request) const {
    // The controller's own first address passes without a page check, since no page is shown yet
    // when it is loaded.
    if (request.url == rootURL_) return true;
    std::optional<HostPort> shown = address_host(webView_ ? webView_->request().url : std::string());
    if (!shown) return false;
    if (std::optional<HostPort> first = address_host(rootURL_); first && same_host(*shown, *first)) return true;
    return on_service_host(*shown);
}

void QNWebViewController::setReturnAddress(const std::string& rest) {
    size_t marker = rest.find(kShowTopMarker);
    preURL_ = marker == std::string::npos ? rest : rest.substr(0, marker);
    if (topBarStyle_ != 2) setTopBarStyle(marker == std::string::npos ? 0 : 1);
}

void QNWebViewController::playLink(const std::string& rest) {
    LinkParts parts = split_parts(rest);
    const std::string address = "http://" + parts[0];
    const std::string title = decoded(parts[1]);
    // 7 is the length of "preurl=". The address is stored before the host check, so it is kept
    // even when nothing can be played.
    if (parts.size() > 4 && parts[4].starts_with("preurl=")) preURL_ = parts[4].substr(7);
    AppShellHost* host = appShellHost();
    if (!host) return;
    // When this call answers true, the region notice clip is played in place of the linked film
    // and no listener is passed; for the film itself, the controller is passed along.
    if (qn_protoCallGet("getIsAboardIp:", Value()).bool_value())
        host->playVideo(Value::array({Value(int(PLAY_TYPE_FARCEL_HELP)), Value(host->regionNoticeClip()),
                                      Value(kAbroadClipTitle)}),
                        nullptr);
    else
        host->playVideo(Value::array({Value(int(PLAY_TYPE_WEB)), Value(address), Value(title)}), selfRef());
}

void QNWebViewController::downloadLink(const std::string& rest) {
    LinkParts parts = split_parts(rest);
    // The order differs from the link's: title (part 1), part 2, address (part 0), part 3. Parts
    // the link lacks are sent as empty strings.
    qn_protoCallReq("reqDownloadTarvoMovie:",
                    Value::array({Value(decoded(parts[1])), Value(parts[2]), Value("http://" + parts[0]), Value(parts[3])}));
}

void QNWebViewController::openLocalLibrary() {
    // The form sheet is closed before the local library is opened, and neither step is animated.
    shellDismissFormSheet(false);
    if (AppShellHost* host = appShellHost()) host->gotoLocalUIAnimated(false);
}

void QNWebViewController::webViewDidFinishLoad(ui::WebView& view) { qn_hideLoadingView(&view); }

// A failed load ends the loading view as a finished one does, so it does not stay over the page
// until its timeout.
void QNWebViewController::webViewDidFailLoadWithError(ui::WebView& view, const ui::WebError&) {
    qn_hideLoadingView(&view);
}

void QNWebViewController::onPlayVideoEnd(const Value&) {
    // Once playback has ended the return address is dropped, so back() closes the controller when
    // canGoBack_ is not set.
    if (isViewLoaded()) preURL_.reset();
}

// Ignores calls without a notification and those that come before the view is loaded, when there
// is no page to replace.
void QNWebViewController::viewWillAppearFromApp(const fnd::Ref& notification) {
    auto note = std::dynamic_pointer_cast<fnd::Notification>(notification);
    if (!isViewLoaded() || !note) return;
    ui::NavigationController* nav = navigationController();
    // The notification's object is compared by identity with this page's navigation controller,
    // cast to the same base type for that. If they differ, another tab is being shown and this
    // page is blanked; if they are the same, it is left as it is.
    if (note->object().get() != static_cast<fnd::Object*>(nav)) loadAddress(kBlankPage);
}
