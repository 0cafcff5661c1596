/*
 * Sends link cards to the chat app and turns the URLs the app is opened with into toasts or
 * alerts. Sending pauses the player and remembers the scene; the answer comes later as a
 * notification, which handleURL has the link decode and then passes to onResp or onReq. The
 * remembered scene is what ties an answer to a card, so the toast's wording follows the last card
 * sent.
 */
#include "iVistelUI/MyShare/UI/WeChatManager.h"


#include "host/foundation/format.h"
#include "host/foundation/notification_center.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI/MyShare/UI/ShareSupport.h"

namespace {

// The chat app's answer comes back as the app's opening address.
void openApp(const std::string& url) {
    if (AppDelegate* app = AppDelegate::shared()) app->openURL(url, "");
}

}  // namespace

const fnd::Class& WeChatManager::class_info() {
    // The notification centre reaches the handlers by these names, so they must match the strings
    // passed to add_observer in didBecomeShared.
    static const fnd::Class cls = fnd::Class::make<WeChatManager>("WeChatManager", [](auto& ops) {
        ops.def("applicationHandleOpenURL:", [](WeChatManager& m, const fnd::Value& n) {
            return fnd::Value(m.applicationHandleOpenURL(n));
        });
        ops.def("applicationOpenURL:", [](WeChatManager& m, const fnd::Value& n) {
            return fnd::Value(m.applicationOpenURL(n));
        });
    });
    return cls;
}

WeChatManager& WeChatManager::sharedManager() { return ShareInstance<WeChatManager>::get(); }

void WeChatManager::releaseSharedManager() { ShareInstance<WeChatManager>::release(); }

WeChatManager::WeChatManager() : link_(shareWeChatSettings(), kAppDescription) {}

// The observer is named by its raw pointer, since shared_from_this no longer works during
// destruction.
WeChatManager::~WeChatManager() { fnd::NotificationCenter::default_center().remove_observer(this); }

// Separate from the constructor because shared_from_this works only once a shared_ptr owns the
// object. ShareInstance calls it while holding its non-recursive mutex, so nothing run from here
// may call sharedManager.
void WeChatManager::didBecomeShared() {
    fnd::NotificationCenter& centre = fnd::NotificationCenter::default_center();
    centre.add_observer(shared_from_this(), "applicationHandleOpenURL:", AppDelegate::kHandleOpenURLNotification);
    centre.add_observer(shared_from_this(), "applicationOpenURL:", AppDelegate::kOpenURLNotification);
}

bool WeChatManager::isWeChatInstall() {
    const share::WeChatLink& link = sharedManager().link_;
    // Either check is enough. Asking creates the shared manager on first use, and with it the two
    // observers.
    return link.isWXAppInstalled() || link.isWXAppSupportApi();
}

std::string WeChatManager::weChatUrl() { return sharedManager().link_.installURL(); }

void WeChatManager::sendLinkWithTitle(const std::string& title, const std::string& description, const ui::Image* image,
                                      const std::string& imageName, const std::string& link, int scene) {
    // onResp resumes the player once the chat app has answered.
    if (PlayerLayer* player = appPlayerLayer()) player->pausePlayer();
    share::WeChatLinkCard card;
    card.title = title;
    card.description = description;
    card.link = link;
    card.thumb_name = imageName;
    // Only the image's name and size go into the card, not its pixels. Without an image the size
    // keeps the card's defaults.
    if (image) card.thumb_width = image->size().width, card.thumb_height = image->size().height;
    card.scene = scene;
    link_.sendLink(card, openApp);
    scene_ = scene;
}

bool WeChatManager::applicationHandleOpenURL(const fnd::Value& notification) { return handleURL(notification); }

bool WeChatManager::applicationOpenURL(const fnd::Value& notification) { return handleURL(notification); }

bool WeChatManager::handleURL(const fnd::Value& notification) {
    auto n = notification.object_as<fnd::Notification>();
    // Takes either a notification, whose user info holds the URL, or the URL value itself. The
    // local n keeps the notification alive while its user info is in use.
    const fnd::Value& url = n ? n->user_info() : notification;
    std::optional<share::WeChatMessage> message = link_.read(url.text());
    if (!message) return false;
    if (message->kind == share::WeChatMessage::Kind::response)
        onResp(*message);
    else
        onReq(*message);
    return true;
}

void WeChatManager::onResp(const share::WeChatMessage& response) {
    // Code 0 is success and any other value a failure. After a card with scene 1, code 0 gives the
    // moments success text; after one with scene 0, a non-zero code gives the friend failure text.
    const bool ok = response.err_code == 0;
    const char* text = scene_ == 1 ? (ok ? "成功分享到微信朋友圈" : "分享到微信朋友圈失败")
                                   : (ok ? "成功分享到微信好友" : "分享到微信好友失败");
    shareToast(text);
    shareResumePlayerLater();
}

void WeChatManager::onReq(const share::WeChatMessage& request) {
    fnd::UString title, message;
    // Stays 0 except for a content request, so the tag tells that alert from the others.
    int tag = 0;
    switch (request.kind) {
        case share::WeChatMessage::Kind::get_content:
            title = "微信请求App提供内容";
            message = "微信请求App提供内容，App要调用sendResp:GetMessageFromWXResp返回给微信";
            tag = kGetMessageAlertTag;
            break;
        case share::WeChatMessage::Kind::show_content:
            title = "微信请求App显示内容";
            message = fnd::UString(fnd::format("标题：%@ \n内容：%@ \n附带信息：%@ \n缩略图:%u bytes\n\n",
                                  {fnd::Value(request.title), fnd::Value(request.description),
                                   fnd::Value(request.ext_info), fnd::Value(uint32_t(request.thumb_length))}));
            break;
        case share::WeChatMessage::Kind::launched:
            title = "从微信启动";
            message = "这是从微信启动的消息";
            break;
        default:
            // Any other kind shows no alert, yet handleURL still reports the URL as taken.
            return;
    }
    // Held in a member so that the alert outlives this call; a later request replaces it. The cast
    // is needed because shared_from_this does not give the alert delegate type, which is a second
    // base of this class.
    alert_ = std::make_shared<ui::AlertView>(title, message,
                                             std::dynamic_pointer_cast<ui::AlertViewDelegate>(shared_from_this()),
                                             fnd::UString("OK"), std::vector<fnd::UString>{});
    alert_->setTag(tag);
    alert_->show();
}
