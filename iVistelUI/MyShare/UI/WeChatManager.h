// WeChatManager: the app's registration with the chat app (the app id and
// the description "诺维维视"), link cards sent to a chat or the moments feed,
// and what the chat app answers, which reaches the app as its opening URL
// through the application delegate's two URL notifications (observed from
// creation on). Only URLs whose scheme is the app id are taken; others are
// left to whoever else handles them. A response is told as a toast by the
// scene of the last card sent; requests from the chat app show a plain alert
// with one button. Main thread.
#pragma once

#include <memory>
#include <string>

#include "host/foundation/object.h"
#include "host/share/wechat_link.h"
#include "host/ui/alert_view.h"
#include "host/ui/image.h"

class WeChatManager : public fnd::Subclass<WeChatManager>, public ui::AlertViewDelegate {
public:
    static const fnd::Class& class_info();  // "WeChatManager", the two notifications' handlers
    static constexpr const char* kAppDescription = "诺维维视";
    static constexpr int kGetMessageAlertTag = 1000;

    static WeChatManager& sharedManager();
    // Drops the shared instance (the app never calls it; tests start afresh).
    static void releaseSharedManager();

    static bool isWeChatInstall();
    static std::string weChatUrl();

    // Pauses the player and sends the card; scene 0 a chat, 1 the moments feed.
    void sendLinkWithTitle(const std::string& title, const std::string& description, const ui::Image* image,
                           const std::string& imageName, const std::string& link, int scene);

    // The URL the app was opened with (the notification's value); true when it was the chat app's.
    bool applicationHandleOpenURL(const fnd::Value& notification);
    bool applicationOpenURL(const fnd::Value& notification);

    int scene() const { return scene_; }
    const share::WeChatLink& link() const { return link_; }

    WeChatManager();
    ~WeChatManager() override;
    // Observes the two URL notifications (the shared instance, once).
    void didBecomeShared();

private:
    bool handleURL(const fnd::Value& notification);
    void onResp(const share::WeChatMessage& response);
    void onReq(const share::WeChatMessage& request);

    share::WeChatLink link_;
    int scene_ = 0;
    std::shared_ptr<ui::AlertView> alert_;
};
