/*
 * Reads the sharing services' registration from the engine settings and gives the managers their
 * common helpers: a toast, the secret store to use, and pausing or resuming the small player.
 * Settings are looked up again on each call, so a changed setting takes effect when a manager next
 * builds an engine or link from them.
 */
#include "iVistelUI/MyShare/UI/ShareSupport.h"

#include "host/foundation/run_loop.h"
#include "host/ui/application.h"
#include "host/ui/view.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI/Common/ZVPopPanalController.h"

namespace {

constexpr double kResumeDelay = 0.5;

std::string setting(const std::string& key) { return QNLogicSetting(key.c_str()); }

fnd::SecretStore* g_store = nullptr;

}  // namespace

const fnd::Class& WeiboEngine::class_info() {
    static const fnd::Class cls = fnd::Class::make<WeiboEngine>("WeiboEngine");
    return cls;
}

share::MicroblogSettings shareMicroblogSettings(const std::string& service) {
    // For "sina" the prefix is "share.sina.", so the first key read is "share.sina.authorize_url".
    const std::string p = "share." + service + ".";
    share::MicroblogSettings s;
    s.authorize_url = setting(p + "authorize_url");
    s.token_url = setting(p + "token_url");
    s.post_url = setting(p + "post_url");
    s.app_key = setting(p + "app_key");
    s.app_secret = setting(p + "app_secret");
    s.redirect_url = setting(p + "redirect_url");
    return s;
}

share::WeChatSettings shareWeChatSettings() {
    return {setting("share.wechat.app_id"), setting("share.wechat.bridge_url"), setting("share.wechat.install_url")};
}

// The override is borrowed: whoever sets it keeps it alive until it is set back to null.
fnd::SecretStore& shareSecretStore() { return g_store ? *g_store : fnd::SecretStore::standard(); }

void setShareSecretStore(fnd::SecretStore* store) { g_store = store; }

void shareToast(const fnd::UString& message) {
    std::vector<std::shared_ptr<ui::Window>> windows = ui::Application::shared().windows();
    // With no window the message is dropped, not queued.
    if (windows.empty()) return;
    ZVPopPanalController::defautPopPanalWithMessage(message, windows.front().get());
}

void sharePauseSmallPlayer() {
    if (PlayerLayer* player = appPlayerLayer()) player->s_pausePlayer();
}

void shareResumeSmallPlayer() {
    if (PlayerLayer* player = appPlayerLayer()) player->s_resumePlayer();
}

void shareResumePlayerLater() {
    // The player is looked up when the timer fires, not now, so one that has gone by then is
    // skipped.
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->call_after(kResumeDelay, [] { shareResumeSmallPlayer(); });
}
