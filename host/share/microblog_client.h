// MicroblogClient: the app's client of one microblog service. Sign-in is
// OAuth 2 with an authorization code: the service's sign-in page opens in a
// web page presented from a given controller; when the page heads for the
// redirect address the code (or the refusal) is read from that address, the
// page closes and the code is exchanged for a token with one form POST.
// Publishing is one form POST of the text with the token. Signed in means a
// token that has not expired (by the date source's clock).
//
// The record (token, user, open key, expiry) is the caller's to keep: the
// client holds it in memory only and never logs or shows it. Every address
// and key comes from the settings; with any missing the client does nothing
// and reports a failure. Handlers run on the main loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/foundation/http_client.h"
#include "host/ui/view_controller.h"

namespace share {

struct MicroblogSettings {
    std::string authorize_url;  // the sign-in page
    std::string token_url;      // the code's exchange
    std::string post_url;       // publishing a text
    std::string app_key;
    std::string app_secret;
    std::string redirect_url;   // where the sign-in page sends its answer
    bool complete() const;
};

struct MicroblogRecord {
    std::string access_token;
    std::string user_id;
    std::string open_key;
    double expire_time = 0;  // seconds since 1970
    bool valid(double now) const { return !access_token.empty() && expire_time > now; }
};

// The error of a sign-in the user closed.
inline constexpr const char* kSignInCancelled = "cancelled";

class MicroblogClient {
public:
    // ok false: error names the reason ("cancelled", "access_denied", an HTTP status...).
    using SignInDone = std::function<void(bool ok, const std::string& error)>;
    using PostDone = std::function<void(bool ok, const std::string& error)>;

    explicit MicroblogClient(MicroblogSettings settings);
    ~MicroblogClient();
    MicroblogClient(const MicroblogClient&) = delete;
    MicroblogClient& operator=(const MicroblogClient&) = delete;

    const MicroblogSettings& settings() const { return settings_; }
    const MicroblogRecord& record() const { return record_; }
    void setRecord(MicroblogRecord record) { record_ = std::move(record); }
    bool isLoggedIn() const;

    // The sign-in page's address with the app key, the redirect address and a state.
    std::string authorizeURL(const std::string& state) const;
    // Presents the sign-in page from root; done runs once (after the page
    // closed), with the record set on success.
    void logIn(ui::ViewController* root, SignInDone done);
    // Drops the record (the caller removes what it stored).
    void logOut() { record_ = {}; }
    // One POST of the text; false done without a valid record.
    void publish(const std::string& text, PostDone done);

    // The page shown now; null when none.
    ui::ViewController* signInPage() const;

private:
    fnd::HttpClient& http();
    class SignInPage;
    void pageAnswered(const std::string& url);
    void pageCancelled();
    void exchange(const std::string& code);
    void finishSignIn(bool ok, const std::string& error);

    MicroblogSettings settings_;
    MicroblogRecord record_;
    std::shared_ptr<SignInPage> page_;
    SignInDone sign_in_done_;
    std::string state_;
    unsigned attempts_ = 0;
    std::unique_ptr<fnd::HttpClient> http_;  // made on first use, answering on the main loop then
};

}  // namespace share
