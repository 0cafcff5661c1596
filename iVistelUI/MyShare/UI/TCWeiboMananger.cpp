/*
 * Holds the sign-in record in the public fields, the secret store and the engine, and moves it
 * between them in a fixed direction. At creation it goes from store to fields to engine; after a
 * sign-in it goes from engine to fields to store. Logging out clears the fields and the store,
 * then signs the engine out. Publishing uses the engine alone, and its result ends as a toast.
 */
#include "iVistelUI/MyShare/UI/TCWeiboMananger.h"

#include <cstdlib>

#include "host/foundation/secret_store.h"

const fnd::Class& TCWeiboMananger::class_info() {
    static const fnd::Class cls = fnd::Class::make<TCWeiboMananger>("TCWeiboMananger");
    return cls;
}

TCWeiboMananger& TCWeiboMananger::sharedManager() { return ShareInstance<TCWeiboMananger>::get(); }

void TCWeiboMananger::releaseSharedManager() { ShareInstance<TCWeiboMananger>::release(); }

// An app key of "123" gives "TC123", and an empty key gives just "TC". The settings are read
// directly, so no manager is created.
std::string TCWeiboMananger::urlSchemeString() { return "TC" + shareMicroblogSettings("tencent").app_key; }

TCWeiboMananger::TCWeiboMananger() : engine_(std::make_shared<WeiboEngine>(shareMicroblogSettings("tencent"))) {
    // The fields come first because recordToEngine copies from them; in the other order the engine
    // would start with an empty record.
    readAuthorizeDataFromKeychain();
    recordToEngine();
}

// The engine gets its own copy of the fields, so a later change to them does not reach it by
// itself.
void TCWeiboMananger::recordToEngine() {
    share::MicroblogRecord record;
    record.user_id = userId;
    record.access_token = accessToken;
    record.open_key = openKey;
    record.expire_time = expireTime;
    engine_->client.setRecord(std::move(record));
}

bool TCWeiboMananger::isBoundToApplication() const {
    // Asks the live engine, not the store, so the answer follows this instance's own sign-ins and
    // sign-outs.
    return engine_->client.settings().complete() && engine_->client.isLoggedIn();
}

void TCWeiboMananger::loginWithDelegate(std::weak_ptr<TCWeiboAuthDelegate> delegate,
                                        std::weak_ptr<ui::ViewController> root) {
    // Replaces the delegate of an earlier call. It is looked up again when the result arrives, so
    // the latest one set is told, if it still exists.
    delegate_ = std::move(delegate);
    std::weak_ptr<TCWeiboMananger> self = std::static_pointer_cast<TCWeiboMananger>(shared_from_this());
    // The lock keeps the presenting controller alive during the logIn call; a controller that is
    // gone is passed as null.
    std::shared_ptr<ui::ViewController> presenter = root.lock();
    engine_->client.logIn(presenter.get(), [self](bool ok, const std::string& error) {
        std::shared_ptr<TCWeiboMananger> manager = self.lock();
        if (!manager) return;
        if (ok)
            manager->onSuccessLogin();
        else
            manager->onFailureLogin(error);
    });
}

void TCWeiboMananger::logout() {
    deleteAuthorizeDataInKeychain();
    engine_->client.logOut();
}

void TCWeiboMananger::publishWeiboWithContent(const fnd::UString& text, std::shared_ptr<ui::Image>) {
    // A post still under way does not keep the manager alive; if it is released first, no toast is
    // shown.
    std::weak_ptr<TCWeiboMananger> self = std::static_pointer_cast<TCWeiboMananger>(shared_from_this());
    engine_->client.publish(text.utf8(), [self](bool ok, const std::string&) {
        std::shared_ptr<TCWeiboMananger> manager = self.lock();
        if (!manager) return;
        if (ok)
            manager->TCWeiboPostSuccess();
        else
            manager->TCWeiboPostFailed();
    });
}

void TCWeiboMananger::saveAuthorizeDataToKeychain() {
    fnd::SecretStore& store = shareSecretStore();
    // Stores the fields, not the engine's record, so they must be up to date before this is
    // called.
    store.set(kUserIdItem, userId);
    store.set(kAccessTokenItem, accessToken);
    store.set(kExpireTimeItem, std::to_string(expireTime));
    store.set(kOpenKeyItem, openKey);
}

void TCWeiboMananger::readAuthorizeDataFromKeychain() {
    fnd::SecretStore& store = shareSecretStore();
    userId = store.get(kUserIdItem).value_or("");
    accessToken = store.get(kAccessTokenItem).value_or("");
    openKey = store.get(kOpenKeyItem).value_or("");
    // A missing expiry reads as 0, the same value the field has before any sign-in.
    expireTime = std::atof(store.get(kExpireTimeItem).value_or("0").c_str());
}

void TCWeiboMananger::deleteAuthorizeDataInKeychain() {
    userId.clear(), accessToken.clear(), openKey.clear();
    expireTime = 0;
    fnd::SecretStore& store = shareSecretStore();
    // These are the four items that saveAuthorizeDataToKeychain writes. An item added there has to
    // be added here too, or it would outlive a logout.
    for (const char* item : {kUserIdItem, kAccessTokenItem, kExpireTimeItem, kOpenKeyItem}) store.remove(item);
}

void TCWeiboMananger::onSuccessLogin() {
    const share::MicroblogRecord& r = engine_->client.record();
    // Copied before saving, because the save takes the fields; saving first would store the
    // previous values again.
    userId = r.user_id, accessToken = r.access_token, openKey = r.open_key, expireTime = r.expire_time;
    saveAuthorizeDataToKeychain();
    // Told last, when the engine, the fields and the store already agree.
    if (std::shared_ptr<TCWeiboAuthDelegate> d = delegate_.lock()) d->DidAuthFinished(*engine_);
}

void TCWeiboMananger::onFailureLogin(const std::string&) {
    // The error text is not looked at, so each failure shows the same toast. The player is resumed
    // here, whereas onSuccessLogin leaves it as it is.
    shareToast("授权失败");
    shareResumePlayerLater();
}

void TCWeiboMananger::TCWeiboPostSuccess() { shareToast("消息发送成功"); }

void TCWeiboMananger::TCWeiboPostFailed() { shareToast("消息发送失败"); }
