// AppDelegate: the application delegate, the spine of the app. It owns the
// six top-level objects (theme table, protocol centre, the UI, logic, assist
// and player layers), each made once by the start-up road and kept until
// the process ends, through which every other part reaches the app. It
// turns the life-cycle events into the protocol centre's
// "onAppStateChanged:" (0 active, 1 resigning, 2 coming to the foreground,
// 3 in the background; 2 from a global high-priority queue, the others on
// the main thread), keeps the audio session and the log file, holds a
// background task while in the background, plays files other apps hand
// over, opens the detail page of a clock link and hands pushes to the push
// handler. Main thread, but for state 2.
//
// A clock link is "content://<bundle identifier>/movies/" followed by the
// movie type, the movie id, a part not read and the title, split at '/'; a
// link with fewer than two parts after the prefix opens nothing. A file
// URL is percent-decoded into its path ("file:///a%20b.mkv",
// "file://localhost/a.mkv"); one that names another host or holds a
// malformed escape, and a path of 1024 bytes or more, which does not fit
// the path buffer, are not played: the reason is logged and the player's
// "加载影片失败!" is shown (the URL's notification is still posted).
#pragma once

#include <memory>
#include <string>

#include "QN/QNProtoCenter.h"
#include "host/foundation/app_life.h"
#include "host/foundation/object.h"

class AssistLayer;
class LogicLayer;
class PlayerLayer;
class ThemeLib;
class UILayer;
struct ModuleCenterTable;

class AppDelegate : public fnd::Subclass<AppDelegate> {
public:
    static const fnd::Class& class_info();  // "AppDelegate"
    static constexpr const char* kLaunchedNotification = "IZVApplicationAlreayLanched";
    static constexpr const char* kOpenURLNotification = "ApplicationOpenURLNotification";
    static constexpr const char* kHandleOpenURLNotification = "ApplicationHandleOpenURLNotification";
    // The Info.plist entry of the analytics application key.
    static constexpr const char* kAnalyticsKeyInfo = "VistelAnalyticsAppKey";
    static constexpr size_t kPathBufferSize = 1024;  // a path of up to 1023 bytes plays
    // Shown for a file URL that names no path the player can open.
    static constexpr const char* kFileFailedMessage = "加载影片失败!";
    static constexpr const char* kClockCellularMessage =
        "您当前已切换到3G网络，在线播放或下载会产生流量（流量费由所属运营商收取）。诺维维视检测到您正在使用在线播放服务，是否继续播放？";

    // The application's delegate when it is an AppDelegate; null otherwise.
    static AppDelegate* shared();
    ~AppDelegate() override;

    // "content://" + the bundle identifier + "/movies/".
    static std::string clockPrefix();

    // The platform's life cycle.
    bool didFinishLaunchingWithOptions(const fnd::Value& launchOptions);
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    void applicationWillTerminate();

    // URLs handed over by other apps; both answer YES.
    bool openURL(const std::string& url, const std::string& sourceApplication);
    bool handleOpenURL(const std::string& url);

    // Pushes.
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& tokenDescription);
    void didFailToRegisterForRemoteNotificationsWithError(int code);
    void didReceiveRemoteNotification(const fnd::Value& payload);

    void iZVApplicationAlreayLanched(const fnd::Value& notification);
    void processClockNotification(const std::string& link);
    void doProcessClockNotification(const std::string& link);
    void playerAlreadyEnded(const fnd::Value& = fnd::Value());
    void onPlayVideoEnd(const fnd::Value& result);

    void beginBackgroundTask();
    void endBackgroundTask();
    void initSystemVolume();
    void unitSystemVolume();
    void stopOtherPlayerAudio();
    void initQNZVLog();
    void uninitLog();
    void configQNFramework();

    // The modules the logic layer makes (null: the app's own); tests set theirs.
    const ModuleCenterTable* moduleTable = nullptr;

    fnd::BackgroundTaskId bgTaskIdentifier = fnd::invalid_background_task;
    std::string detailUrlInfo;  // "" when no clock link waits
    std::shared_ptr<ThemeLib> objThemeLib;
    std::shared_ptr<LogicLayer> objLogicLayer;
    std::shared_ptr<AssistLayer> objAssistLayer;
    std::shared_ptr<UILayer> objUILayer;
    std::shared_ptr<PlayerLayer> objPlayerLayer;
    std::shared_ptr<QNProtoCenter> objProtoCenter;
    bool bIsLaunchWithURL = false;  // the app was opened with a URL of another app

private:
    void postAppState(int state);
    bool playerIsPlaying() const;
    void playFile(const std::string& url);
    bool observing_ = false;
};

// The delegate's layers; null without a delegate.
UILayer* appUILayer();
PlayerLayer* appPlayerLayer();
