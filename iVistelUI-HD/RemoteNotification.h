// RemoteNotification: the push handler. At its making it cancels the app's
// local notifications and registers for pushes (badge, sound, alert); it
// reports the device token to the push-token server at most once a process,
// when no report ever completed, the app's version changed, or the last
// completed report lies more than a day away (either way); and it turns a
// push the user opened into the movie's detail page over the recommendation
// tab, closing a playing movie first.
//
// The token server is the setting "ui.service.push" (host, port 2112 unless
// given); the report is a GET of "/report_token" with the app name, version
// and token, and only a 2xx reply completes it. The host has no push
// service: tokens and payloads are handed in by the application delegate.
// Main thread.
#pragma once

#include <memory>
#include <string>

#include "host/foundation/http_client.h"
#include "host/foundation/object.h"
#include "host/foundation/value.h"

class RemoteNotification : public fnd::Subclass<RemoteNotification> {
public:
    static const fnd::Class& class_info();  // "RemoteNotification"
    static constexpr const char* kDeviceTokenKey = "device_token_id_new";
    static constexpr const char* kLastRegisteredKey = "last_registered_date_key_new";
    static constexpr const char* kRegisteredKey = "is_push_notification_register_key_new";
    static constexpr const char* kAppVersionKey = "app_version_key_new";
    static constexpr const char* kServerSetting = "ui.service.push";
    static constexpr int kDefaultPort = 2112;
    static constexpr double kReportTimeOut = 5;
    static constexpr double kReportInterval = 86400;

    // The client the reports go through; null: the shared one.
    static void useHttpClient(fnd::HttpClient* client);

    static std::shared_ptr<RemoteNotification> create();
    ~RemoteNotification() override;

    void removeAllRemoteNotifications();
    // The platform's two registration answers.
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& tokenDescription);
    void didFailToRegisterForRemoteNotificationsWithError(int code);
    void applicationDidBecomeActive(const fnd::Value& notification);

    bool getShouldRegisterDeviceToken() const;
    int regesterPushNotificationSuccess(const std::string& tokenDescription);
    void regesterPushNotificationFailed(int) {}
    void connectionDidFinishLoading();

    // A push, its payload already in dictUserInfo.
    void didReceiveRemoteNotification();
    int processRemoteNotification(const fnd::Value& payload);
    void playerAlreadyEnded(const fnd::Value& = fnd::Value());

    // The report's URL for a token description, on the server's address.
    static std::string reportUrl(const std::string& tokenDescription, const std::string& bundleVersion);
    static std::string versionText(const std::string& bundleVersion);
    static std::string tokenText(const std::string& tokenDescription);

    static std::string getCurrentAppVersion();
    std::string getDeviceTokenFromSetting() const;
    void setDeviceTokenToSetting(const std::string& token);
    fnd::Value getLastRegistered() const;
    void setLastRegistered(fnd::Date date);
    bool getPushServerRegistered() const;
    void setPushServerRegistered(bool registered);
    std::string getAppVersionFrameSetting() const;
    void setAppVersionToSetting(const std::string& version);

    const fnd::Value& dictUserInfo() const { return dictUserInfo_; }
    void setDictUserInfo(fnd::Value payload) { dictUserInfo_ = std::move(payload); }
    bool forceRecieveRemoteNotification() const { return forceRecieveRemoteNotification_; }
    void setForceRecieveRemoteNotification(bool force) { forceRecieveRemoteNotification_ = force; }
    const std::string& strAccountName() const { return strAccountName_; }
    void setStrAccountName(std::string name) { strAccountName_ = std::move(name); }
    bool bRegistering() const { return bRegistering_; }
    // The report under way; 0 when none.
    fnd::RequestId theConncetion() const { return theConncetion_; }

private:
    void init();

    bool bRegistering_ = false;
    fnd::RequestId theConncetion_ = 0;
    bool forceRecieveRemoteNotification_ = false;
    fnd::Value dictUserInfo_;
    std::string strAccountName_ = "QNRemoteNotification";
};
