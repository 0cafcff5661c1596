// TCWeiboMananger: the app's registration with the second microblog
// service, its sign-in, sign-out and text posts, with the outcome told as a
// toast. The sign-in record (userId, accessToken, openKey, expireTime) lives
// in the secret store as four items, read at creation, written after a
// sign-in and removed by logout; it is never logged or shown. Main thread.
#pragma once

#include <memory>
#include <string>

#include "host/foundation/object.h"
#include "host/ui/image.h"
#include "host/ui/view_controller.h"
#include "iVistelUI/MyShare/UI/ShareSupport.h"

// Told when a sign-in started with loginWithDelegate succeeded; optional.
class TCWeiboAuthDelegate {
public:
    virtual ~TCWeiboAuthDelegate() = default;
    virtual void DidAuthFinished(WeiboEngine& engine) { (void)engine; }
};

class TCWeiboMananger : public fnd::Subclass<TCWeiboMananger> {
public:
    static const fnd::Class& class_info();  // "TCWeiboMananger"
    static constexpr const char* kUserIdItem = "TCWeiBoUserID";
    static constexpr const char* kAccessTokenItem = "TCWeiBoAccessToken";
    static constexpr const char* kExpireTimeItem = "TCWeiBoExpireTime";
    static constexpr const char* kOpenKeyItem = "TCWeiBoOpenKey";

    static TCWeiboMananger& sharedManager();
    // Drops the shared instance (the app never calls it; tests start afresh).
    static void releaseSharedManager();
    // "TC" followed by the app key.
    static std::string urlSchemeString();

    // The engine's signed-in state.
    bool isBoundToApplication() const;
    void loginWithDelegate(std::weak_ptr<TCWeiboAuthDelegate> delegate, std::weak_ptr<ui::ViewController> root);
    void logout();
    // The text is posted; the image is not sent.
    void publishWeiboWithContent(const fnd::UString& text, std::shared_ptr<ui::Image> image);

    void saveAuthorizeDataToKeychain();
    void readAuthorizeDataFromKeychain();
    void deleteAuthorizeDataInKeychain();

    // The engine's callbacks.
    void onSuccessLogin();
    void onFailureLogin(const std::string& error);
    void TCWeiboPostSuccess();
    void TCWeiboPostFailed();

    const std::weak_ptr<TCWeiboAuthDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<TCWeiboAuthDelegate> d) { delegate_ = std::move(d); }
    WeiboEngine& tcWBEngine() { return *engine_; }

    std::string userId, accessToken, openKey;
    double expireTime = 0;

    TCWeiboMananger();

private:
    void recordToEngine();

    std::shared_ptr<WeiboEngine> engine_;
    std::weak_ptr<TCWeiboAuthDelegate> delegate_;
};
