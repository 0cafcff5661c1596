/*
 * Keeps one microblog engine whose sign-in record mirrors three items of the secret store.
 * Building an engine loads the items, a successful sign-in writes them and signing out removes
 * them. Results arrive in callbacks that hold the manager weakly and pass to the handler methods,
 * which show a toast or call the delegate by selector name. The root controller is read when logIn
 * is called, the delegate only when the result arrives.
 */
#include "iVistelUI/MyShare/UI/SinaWeiboManager.h"

#include <cstdlib>

#include "host/foundation/secret_store.h"

const fnd::Class& SinaWeiboManager::class_info() {
    static const fnd::Class cls = fnd::Class::make<SinaWeiboManager>("SinaWeiboManager");
    return cls;
}

SinaWeiboManager& SinaWeiboManager::sharedManager() { return ShareInstance<SinaWeiboManager>::get(); }

void SinaWeiboManager::releaseSharedManager() { ShareInstance<SinaWeiboManager>::release(); }

SinaWeiboManager::SinaWeiboManager() : engine_(makeEngine()) {}

std::shared_ptr<WeiboEngine> SinaWeiboManager::makeEngine() {
    auto engine = std::make_shared<WeiboEngine>(shareMicroblogSettings("sina"));
    fnd::SecretStore& store = shareSecretStore();
    share::MicroblogRecord record;
    record.access_token = store.get(kAccessTokenItem).value_or("");
    record.user_id = store.get(kUserIdItem).value_or("");
    // A missing item becomes "0", and atof also gives 0 for text that is not a number, so a bad
    // item does not throw.
    record.expire_time = std::atof(store.get(kExpireTimeItem).value_or("0").c_str());
    engine->client.setRecord(std::move(record));
    return engine;
}

bool SinaWeiboManager::isBoundToApplication() {
    // A fresh engine reflects what the store holds now and avoids creating the shared manager. A
    // stored record alone is not enough: the settings must be complete too.
    std::shared_ptr<WeiboEngine> engine = makeEngine();
    return engine->client.settings().complete() && engine->client.isLoggedIn();
}

void SinaWeiboManager::saveRecord() {
    const share::MicroblogRecord& r = engine_->client.record();
    fnd::SecretStore& store = shareSecretStore();
    store.set(kAccessTokenItem, r.access_token);
    store.set(kUserIdItem, r.user_id);
    // Written with six decimals, so 1500.5 is stored as "1500.500000", which makeEngine reads back
    // with atof.
    store.set(kExpireTimeItem, std::to_string(r.expire_time));
}

void SinaWeiboManager::logIn() {
    // Weak, so a pending sign-in does not keep a released manager alive; its callback then returns
    // without saving anything. shared_from_this needs a manager owned by a shared_ptr, as
    // sharedManager makes it.
    std::weak_ptr<SinaWeiboManager> self = std::static_pointer_cast<SinaWeiboManager>(shared_from_this());
    std::shared_ptr<ui::ViewController> root = root_.lock();
    engine_->client.logIn(root.get(), [self](bool ok, const std::string& error) {
        std::shared_ptr<SinaWeiboManager> manager = self.lock();
        if (!manager) return;
        if (ok) {
            // Saved before the delegate is told, so a delegate that asks isBoundToApplication,
            // which reads the store, finds the new record.
            manager->saveRecord();
            manager->engineDidLogIn();
        } else {
            manager->engineDidFailToLogIn(error);
        }
    });
}

void SinaWeiboManager::logOut() {
    // Both copies are dealt with: publishing goes through this engine, while isBoundToApplication
    // reads the store.
    engine_->client.logOut();
    fnd::SecretStore& store = shareSecretStore();
    store.remove(kAccessTokenItem);
    store.remove(kUserIdItem);
    store.remove(kExpireTimeItem);
}

void SinaWeiboManager::publishWeiboWithContent(const fnd::UString& text, std::shared_ptr<ui::Image>) {
    std::weak_ptr<SinaWeiboManager> self = std::static_pointer_cast<SinaWeiboManager>(shared_from_this());
    engine_->client.publish(text.utf8(), [self](bool ok, const std::string&) {
        std::shared_ptr<SinaWeiboManager> manager = self.lock();
        if (!manager) return;
        if (ok)
            manager->requestDidSucceed();
        else
            manager->requestDidFail();
    });
}

void SinaWeiboManager::engineDidLogIn() {
    std::shared_ptr<fnd::Object> delegate = delegate_.lock();
    if (delegate && delegate->responds_to("engineDidLogIn:")) delegate->perform("engineDidLogIn:", fnd::Value(engine_));
}

// A user who closed the sign-in page gave no error.
void SinaWeiboManager::engineDidFailToLogIn(const std::string& error) {
    if (error != share::kSignInCancelled) shareToast("授权失败");
    std::shared_ptr<fnd::Object> delegate = delegate_.lock();
    if (!delegate) return;
    // After a cancelled sign-in the second element is an empty value instead of the error text, so
    // the delegate can tell the two apart.
    if (delegate->responds_to("engine:didFailToLogInWithError:"))
        delegate->perform("engine:didFailToLogInWithError:",
                          fnd::Value::array({fnd::Value(engine_), error == share::kSignInCancelled ? fnd::Value() : fnd::Value(error)}));
    // Sent after a cancelled sign-in as well. The local shared_ptr keeps the delegate alive for
    // this second call even if the first one dropped its last other owner.
    if (delegate->responds_to("shareBackButtonClick")) delegate->perform("shareBackButtonClick");
}

void SinaWeiboManager::requestDidFail() { shareToast("消息发送失败"); }

void SinaWeiboManager::requestDidSucceed() { shareToast("消息发送成功"); }
