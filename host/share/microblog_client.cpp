/*
 * Signs a user in through a web page and publishes texts with the token obtained. A sign-in runs
 * from logIn() to the page, then through pageAnswered() and exchange() to the stored record; each
 * way it can end goes through finishSignIn(), which hands the result to the waiting handler. That
 * stored handler also marks a sign-in as under way, so it stays set while the token request runs.
 * The page points back to its client with a raw pointer, which must be cut with detach() before
 * the client lets go of the page.
 */
#include "host/share/microblog_client.h"

#include <json/json.h>

#include <random>
#include <sstream>

#include "host/foundation/date_format.h"
#include "host/share/form.h"
#include "host/ui/application.h"
#include "host/ui/control.h"
#include "host/ui/label.h"
#include "host/ui/web_view.h"

namespace share {

namespace {

constexpr float kBarHeight = 44;
constexpr float kStatusBarHeight = 20;

double now_seconds() { return fnd::date_now().seconds; }

// A fresh value for each sign-in; pageAnswered() compares it with the one the service sends back.
std::string random_state() {
    std::random_device device;
    std::ostringstream out;
    out << std::hex << device() << device();
    return out.str();
}

// The reply's JSON object; null when the body is not one.
Json::Value json_object(const std::string& body) {
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(body);
    if (!Json::parseFromStream(builder, in, &root, &errors) || !root.isObject()) return Json::Value();
    return root;
}

// Accepts strings and whole numbers, since a field such as uid or error_code may come as either:
// 12345 and "12345" both give "12345". A missing key, or the null from json_object(), gives "".
std::string json_text(const Json::Value& object, const char* key) {
    const Json::Value& v = object[key];
    if (v.isString()) return v.asString();
    if (v.isIntegral()) return std::to_string(v.asLargestInt());
    return "";
}

// What went wrong with a reply: "" for a 2xx reply that carries no error code.
std::string reply_error(const fnd::HttpResponse& r, const Json::Value& body) {
    // Checked from the outside in: transport failure, then HTTP status, then the body. An
    // error_code of 0 is no error by itself, and a 2xx reply whose body is not a JSON object
    // passes as success, so a caller that needs a field must check for it.
    if (!r.ok()) return fnd::http_error_name(r.error);
    if (r.status < 200 || r.status >= 300) return "status " + std::to_string(r.status);
    if (body.isObject() && body.isMember("error_code") && json_text(body, "error_code") != "0")
        return "error_code " + json_text(body, "error_code");
    if (body.isObject() && body.isMember("error")) return json_text(body, "error");
    return "";
}

}  // namespace

bool MicroblogSettings::complete() const {
    return !authorize_url.empty() && !token_url.empty() && !post_url.empty() && !app_key.empty() &&
           !app_secret.empty() && !redirect_url.empty();
}

// The sign-in page: a bar with the title and a cancel button over a web view
// that shows the service's page. A navigation to the redirect address is not
// loaded: it is the service's answer.
class MicroblogClient::SignInPage : public fnd::Subclass<SignInPage, ui::ViewController>, public ui::WebViewDelegate {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<SignInPage, ui::ViewController>("MicroblogSignInPage", [](auto& ops) {
            // The name must match the one loadView() gives to addTarget(), which is how the button
            // reaches cancel().
            ops.def("cancelButtonClicked:", [](SignInPage& page) { page.cancel(); });
        });
        return cls;
    }
    SignInPage(MicroblogClient* client, std::string url, std::string redirect)
        : client_(client), url_(std::move(url)), redirect_(std::move(redirect)) {}

    void loadView() override {
        // Full screen: the bar goes below the status bar when that shows.
        const float top = ui::Application::shared().isStatusBarHidden() ? 0 : kStatusBarHeight;
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
        root->setBackgroundColor(ui::Color::white());
        auto bar = std::make_shared<ui::View>(ui::Rect(0, top, 320, kBarHeight));
        bar->setBackgroundColor(ui::Color::rgba255(40, 44, 52));
        bar->setAutoresizingMask(ui::FlexibleWidth);
        auto title = std::make_shared<ui::Label>(ui::Rect(80, 0, 160, kBarHeight));
        title->setBackgroundColor(ui::Color::clear());
        title->setTextColor(ui::Color::white());
        title->setTextAlignment(ui::TextAlignment::center);
        title->setFont(ui::Font::bold_system(17));
        title->setText(fnd::UString("登录"));
        bar->addSubview(title);
        std::shared_ptr<ui::Button> cancel = ui::Button::buttonWithType(ui::ButtonType::custom);
        cancel->setFrame(ui::Rect(6, 7, 60, 30));
        cancel->setTitle(fnd::UString("取消"), ui::ControlStateNormal);
        cancel->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
        cancel->addTarget(shared_from_this(), "cancelButtonClicked:", ui::ControlEventTouchUpInside);
        bar->addSubview(cancel);
        // The web view takes what the bars leave: with the status bar shown it starts at 64 and is
        // 416 high, without it at 44 and 436 high.
        web_ = std::make_shared<ui::WebView>(ui::Rect(0, top + kBarHeight, 320, 480 - top - kBarHeight));
        web_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(web_);
        root->addSubview(bar);
        setView(root);
    }
    void viewDidLoad() override {
        // Needs the web_ made in loadView(), and the delegate set before loading so that the first
        // navigation is seen too. The cast is dynamic because the delegate is a separate base
        // class of the page.
        web_->setDelegate(std::dynamic_pointer_cast<ui::WebViewDelegate>(shared_from_this()));
        web_->loadRequest(ui::URLRequest::requestWithURL(url_));
    }
    bool webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& request,
                                           ui::WebViewNavigationType) override {
        // rfind from position 0 is a "starts with" test, as the answer comes as a query after the
        // redirect address. An empty redirect_ would match every address; logIn() rules that out
        // through complete().
        if (request.url.rfind(redirect_, 0) != 0) return true;
        // pageAnswered() detaches this page and drops the client's hold on it, so no member may be
        // used after the call.
        if (client_) client_->pageAnswered(request.url);
        return false;
    }
    void cancel() {
        if (client_) client_->pageCancelled();
    }
    // After this the page may outlive the client, and its callbacks do nothing.
    void detach() { client_ = nullptr; }
    ui::WebView* webView() const { return web_.get(); }

private:
    MicroblogClient* client_;
    std::string url_, redirect_;
    std::shared_ptr<ui::WebView> web_;
};

MicroblogClient::MicroblogClient(MicroblogSettings settings)
    : settings_(std::move(settings)) {}

fnd::HttpClient& MicroblogClient::http() { return main_loop_client(http_); }

MicroblogClient::~MicroblogClient() {
    // Whoever presented the page may still hold it, so its pointer to this client is cleared here.
    if (page_) page_->detach();
}

ui::ViewController* MicroblogClient::signInPage() const { return page_.get(); }

bool MicroblogClient::isLoggedIn() const { return record_.valid(now_seconds()); }

std::string MicroblogClient::authorizeURL(const std::string& state) const {
    // An address that already has a query is continued with '&': "auth?v=2" becomes
    // "auth?v=2&client_id=...".
    const char sep = settings_.authorize_url.find('?') == std::string::npos ? '?' : '&';
    return settings_.authorize_url + sep +
           form_encode({{"client_id", settings_.app_key},
                        {"redirect_uri", settings_.redirect_url},
                        {"response_type", "code"},
                        {"state", state}});
}

void MicroblogClient::logIn(ui::ViewController* root, SignInDone done) {
    if (sign_in_done_) return;  // one sign-in at a time; the one under way answers
    // Stored before the checks, so that their failures reach the handler through finishSignIn().
    // In those cases it runs before logIn() returns.
    sign_in_done_ = std::move(done);
    if (!settings_.complete() || !root) return finishSignIn(false, "not configured");
    state_ = random_state();
    page_ = std::make_shared<SignInPage>(this, authorizeURL(state_), settings_.redirect_url);
    // When presenting fails, the page is detached and dropped first, so signInPage() is already
    // null when the handler runs.
    if (!root->presentViewController(page_, true)) {
        page_->detach();
        page_.reset();
        finishSignIn(false, "no presenter");
    }
}

void MicroblogClient::pageAnswered(const std::string& url) {
    // Parsed before the page is touched, because url refers to a string of the navigation that the
    // page is still handling.
    std::map<std::string, std::string> query = url_query(url);
    // Moving page_ out makes signInPage() null at once, while the local pointer keeps the page
    // alive through its dismissal.
    std::shared_ptr<SignInPage> page = std::move(page_);
    if (page) {
        page->detach();
        page->dismissViewControllerAnimated(true);
    }
    // An answer without our state is not the answer to this sign-in.
    if (query["state"] != state_) return finishSignIn(false, "state mismatch");
    if (!query["error"].empty()) return finishSignIn(false, query["error"]);
    if (query["code"].empty()) return finishSignIn(false, "no code");
    // The handler stays stored during the exchange, so another logIn() is still ignored until the
    // token reply arrives.
    exchange(query["code"]);
}

void MicroblogClient::pageCancelled() {
    std::shared_ptr<SignInPage> page = std::move(page_);
    if (page) {
        page->detach();
        page->dismissViewControllerAnimated(true);
    }
    finishSignIn(false, kSignInCancelled);
}

void MicroblogClient::exchange(const std::string& code) {
    const FormFields fields = {{"client_id", settings_.app_key},
                               {"client_secret", settings_.app_secret},
                               {"grant_type", "authorization_code"},
                               {"code", code},
                               {"redirect_uri", settings_.redirect_url}};
    // The client is ours: its handlers never outlive us.
    post_form(http(), settings_.token_url, fields, [this](const fnd::HttpResponse& r) {
        Json::Value body = json_object(r.body);
        std::string error = reply_error(r, body);
        // A reply can pass reply_error() without carrying a token, so that is checked on its own.
        if (error.empty() && json_text(body, "access_token").empty()) error = "no token";
        if (!error.empty()) return finishSignIn(false, error);
        MicroblogRecord record;
        record.access_token = json_text(body, "access_token");
        record.user_id = json_text(body, "uid");
        record.open_key = json_text(body, "openkey");
        // The service sends a lifetime in seconds, stored as a point in time: 3600 received at
        // 1000 gives 4600. Without expires_in the lifetime is 0, and isLoggedIn() is false
        // straight away.
        record.expire_time = now_seconds() + body["expires_in"].asDouble();
        // Set before finishSignIn(), so the handler already finds the new record. A failed
        // exchange leaves the earlier record untouched.
        record_ = std::move(record);
        finishSignIn(true, "");
    });
}

void MicroblogClient::finishSignIn(bool ok, const std::string& error) {
    // Taken out and cleared before the call, so the handler runs once and may itself start a new
    // logIn(). The explicit null is needed because a moved-from std::function has no guaranteed
    // state.
    SignInDone done = std::move(sign_in_done_);
    sign_in_done_ = nullptr;
    if (done) done(ok, error);
}

void MicroblogClient::publish(const std::string& text, PostDone done) {
    // Refused without a request, and done runs before publish() returns.
    if (!settings_.complete() || !isLoggedIn()) {
        if (done) done(false, "not signed in");
        return;
    }
    FormFields fields = {{"access_token", record_.access_token}, {"status", text}};
    if (!record_.open_key.empty()) fields.emplace_back("openkey", record_.open_key);
    // Captures a copy of done and not this, so the reply is handled without touching the client's
    // state.
    post_form(http(), settings_.post_url, fields, [done](const fnd::HttpResponse& r) {
        if (!done) return;
        std::string error = reply_error(r, json_object(r.body));
        done(error.empty(), error);
    });
}

}  // namespace share
