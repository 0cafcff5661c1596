// What the sharing managers share: a microblog service's engine (its client
// as an object that callbacks can carry), the services' settings, the
// results' toasts in the application's first window and the small-window
// player's resumption half a second later.
//
// Settings (engine settings, all empty unless the deployment sets them):
//   share.<service>.authorize_url, .token_url, .post_url, .app_key,
//   .app_secret, .redirect_url          for the services "sina" and "tencent"
//   share.wechat.app_id, .bridge_url, .install_url
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "host/foundation/object.h"
#include "host/foundation/secret_store.h"
#include "host/foundation/ustring.h"
#include "host/share/microblog_client.h"
#include "host/share/wechat_link.h"

class WeiboEngine : public fnd::Subclass<WeiboEngine> {
public:
    static const fnd::Class& class_info();  // "WeiboEngine"
    explicit WeiboEngine(share::MicroblogSettings settings) : client(std::move(settings)) {}
    share::MicroblogClient client;
};

// The shared instance of a manager: made once (thread-safe) by the first
// get, with the settings then in force, and told didBecomeShared when it
// has one; release drops it (the app never does; tests start afresh).
template <class T>
class ShareInstance {
public:
    static T& get() {
        std::lock_guard<std::mutex> lock(mu());
        if (!instance()) {
            instance() = std::make_shared<T>();
            if constexpr (requires(T& t) { t.didBecomeShared(); }) instance()->didBecomeShared();
        }
        return *instance();
    }
    static void release() {
        std::lock_guard<std::mutex> lock(mu());
        instance().reset();
    }

private:
    static std::shared_ptr<T>& instance() {
        static std::shared_ptr<T> shared;
        return shared;
    }
    static std::mutex& mu() {
        static std::mutex m;
        return m;
    }
};

// The settings of "sina" or "tencent".
share::MicroblogSettings shareMicroblogSettings(const std::string& service);
share::WeChatSettings shareWeChatSettings();

// Where the sign-in records are kept: the process's secret store unless a
// test set its own (null: the process's again).
fnd::SecretStore& shareSecretStore();
void setShareSecretStore(fnd::SecretStore* store);

// A timed panel with the message in the application's first window.
void shareToast(const fnd::UString& message);
// The small-window player resumed 0.5 s from now.
void shareResumePlayerLater();
void sharePauseSmallPlayer();
void shareResumeSmallPlayer();
