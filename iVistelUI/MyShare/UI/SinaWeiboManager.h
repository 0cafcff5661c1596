// SinaWeiboManager: the app's registration with the first microblog
// service, its sign-in, sign-out and posting, with the outcome told as a
// toast. Its engine keeps the sign-in record in the secret store, so an
// engine made afresh (isBoundToApplication makes one on each call) finds
// the record a sign-in stored. The record is never logged or shown.
//
// The delegate (not owned: the share sheet or the user centre's sign-in
// page) is told by name when it answers: "engineDidLogIn:" (the engine),
// "engine:didFailToLogInWithError:" ([engine, error text]) and
// "shareBackButtonClick" after a failed sign-in. Main thread.
#pragma once

#include <memory>

#include "host/foundation/object.h"
#include "host/ui/image.h"
#include "host/ui/view_controller.h"
#include "iVistelUI/MyShare/UI/ShareSupport.h"

class SinaWeiboManager : public fnd::Subclass<SinaWeiboManager> {
public:
    static const fnd::Class& class_info();  // "SinaWeiboManager"
    // The secret store's items of the record.
    static constexpr const char* kAccessTokenItem = "SinaWeiBoAccessToken";
    static constexpr const char* kUserIdItem = "SinaWeiBoUserID";
    static constexpr const char* kExpireTimeItem = "SinaWeiBoExpireTime";

    static SinaWeiboManager& sharedManager();
    // Drops the shared instance; the next sharedManager makes it again with
    // the settings then in force (the app never calls it; tests start afresh).
    static void releaseSharedManager();

    // A new engine with the app's registration and the stored record:
    // signed in and not expired.
    static bool isBoundToApplication();

    void logIn();
    void logOut();
    // The post's text; the image goes with it when the service takes one (the client sends text only).
    void publishWeiboWithContent(const fnd::UString& text, std::shared_ptr<ui::Image> image);

    const std::weak_ptr<fnd::Object>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<fnd::Object> delegate) { delegate_ = std::move(delegate); }
    void setRootViewController(std::weak_ptr<ui::ViewController> root) { root_ = std::move(root); }
    WeiboEngine& weiBoEngine() { return *engine_; }

    // The engine's callbacks.
    void engineDidLogIn();
    void engineDidFailToLogIn(const std::string& error);
    void requestDidFail();
    void requestDidSucceed();

    SinaWeiboManager();

private:
    static std::shared_ptr<WeiboEngine> makeEngine();
    void saveRecord();

    std::shared_ptr<WeiboEngine> engine_;
    std::weak_ptr<fnd::Object> delegate_;
    std::weak_ptr<ui::ViewController> root_;
};
