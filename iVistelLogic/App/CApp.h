// CApp: logic module 0, the first module the shell loads. Its initModule
// decides whether the launch goes on: it restarts the platform layer, moves
// the files of older layouts into the current folders, starts and configures
// the download engine and reads the configuration kept by the last run.
//
// Then it drives the launch conversation with the service, on the main
// thread through framework timers and the data proxy:
//   1. the domain probe ("/monitor.txt") and a fixed 5 s wait (timer
//      5202020), after which "rspStartPosterLoading:" is posted once;
//   2. the protocol centre's answer to it calls onMainThreadStartShowPoster:
//      the configuration request and the main frame with its two waits
//      (timers 5201314, the minimum, and 5209999, the maximum);
//   3. the main frame is handed over once (modules 2, 13, 3, 12 loaded,
//      "rspEndPosterLoading:" posted), a fetched one when it arrives inside
//      the window or is there when a timer ends it, else the default one;
//   4. the first configuration reply (or the defaults) loads module 1 and
//      sets the engine's CDN mode; every configuration reply runs the region
//      check and fetches the user background picture it names.
//
// At every start it also asks the version server for the latest version
// (one retry per process; "rspGotUpdateVersion:" when a reply was read) and
// reads the launch-times file, written again when the app goes to the
// background. The hand-over reports the launch, a main frame that cannot be
// read the action "app_xml_failed" (ReportManager's bridges).
//
// Answers go through the response bridge: "rspStartPosterLoading:",
// "rspEndPosterLoading:" (no payload), "rspCheckAbroadIP:",
// "rspChannelTitlePoster:" and "rspUserBackgroundPoster:" (a
// ChannelTitlePosterReq record each, taken and freed by the centre).
#pragma once

#include <string>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/App/AppConfig.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"

#define APP_TIMER_DOMAIN_WAIT 5202020u
#define APP_TIMER_MAIN_FRAME_MIN 5201314u
#define APP_TIMER_MAIN_FRAME_MAX 5209999u
#define APP_DOMAIN_WAIT_SECONDS 5.0

// Request tags of module 0.
enum AppRequestTag : int {
    APP_TAG_CONFIG = 0,
    APP_TAG_MAIN_FRAME = 1,
    APP_TAG_DOMAIN_PROBE = 2,
    APP_TAG_VERSION = 4,
    APP_TAG_TITLE_PICTURE = 5,
    APP_TAG_REGION = 6,
    APP_TAG_USER_PICTURE = 8,
};

#define APP_RESULT_ABROAD -2       // an abroad verdict on an even count of region answers
#define APP_RESULT_NOT_STARTED -1  // a request the data proxy refused, answered at once

// Version check and launch times (CAppVersion.cpp) -------------------------------
#define APP_HOST_FILE_NAME "host.xml"  // the service's hosts, removed with the configuration when denied
#define APP_VERSION_FILE_NAME "version_control.xml"  // the last version reply, as received
#define APP_LAUNCH_TIMES_FILE_NAME "backup.dat"      // u32 launch time, u32 save time, little-endian

// What the version server said at this start ("value" is the screens' to read).
struct AppUpdateInfo {
    std::string latestVersion;
    std::string thisVersion;  // no reply sets it
    int32_t value = 0;        // 0 at every start before the request
    std::string data;         // no reply sets it
    std::string latestUrl;
    std::string message;
    std::string introduction;
    std::string description;
    uint32_t launchTime = 0;  // seconds since 1970
    uint32_t saveTime = 0;
};

// The record of the three picture and region answers.
class ChannelTitlePosterReq : public Destructable {
public:
    int32_t tabIndex = 0;
    bool selected = false;  // the caller's flag; in a region answer the abroad flag
    std::string localPath;
    int32_t result = 0;     // 0, the HTTP layer's code, or APP_RESULT_*
};

// Where the main frame stands; it changes only through CApp::setMainFrameState.
enum AppMainFrameState : int {
    APP_MAIN_FRAME_IDLE = 0,        // not asked for yet
    APP_MAIN_FRAME_WAITING = 1,     // requested, its two timers running
    APP_MAIN_FRAME_GOT = 2,         // a reply read, not yet handed over
    APP_MAIN_FRAME_HANDED_OVER = 3, // the catalogue modules loaded with it; final
};
const char* AppMainFrameStateName(AppMainFrameState state);

class CApp : public QNWX::IQNModule, public IDataProxyCallBackTarget {
public:
    CApp();
    ~CApp() override;

    int initModule() override;
    int uninitModule() override;
    void ReqDownloadDoneProc(unsigned requestId, int tag, ReqActionParamsType* request, int result) override;

    // The protocol centre's calls, main thread.
    void onMainThreadStartShowPoster();  // requestAppSetting, then getMainFrame
    void requestAppSetting();
    void checkAbroadIp();
    // 1 while a probe is in flight, 1 while a movie plays, else updateDomainSetting's result.
    int checkDomainSetting();
    void useDefaultMainFrame();
    // A title picture into the cache's "channel/" folder, answered by
    // "rspChannelTitlePoster:"; refused ones at once with APP_RESULT_NOT_STARTED.
    void requestChannelTitlePoster(int32_t tabIndex, bool selected, const std::string& url,
                                   const std::string& fileName);

    void GetAppConfig(_APP_CONFIG_DATA& out) const { out = m_appConfig; }
    int32_t GetBgDownloadSetting() const { return m_appConfig.bgdownload; }
    int32_t GetPlayVideoAdsSpan() const { return m_appConfig.play_video_ads_span; }
    std::string GetUserPosterPath() const;  // "" without a cache directory
    bool hasGotMainFrame() const { return m_mainFrameState >= APP_MAIN_FRAME_GOT; }
    bool isFirstLaunch() const { return m_bFirstLaunch; }
    bool isAbroad() const { return m_bAbroadIp; }
    const std::string& GetStoredUiVersion() const { return m_storedUiVersion; }
    bool IsLegacyUiVersion() const { return m_bLegacyUiVersion; }

    // What the module centre hands the catalogue modules.
    const _APP_CONFIG_DATA* GetAppConfigData() const { return &m_appConfig; }
    const MainFrameTabList& GetMainFrameTabs() const { return m_tabs; }

    // Version check: the request id, 0 when not started, -1 without a cache
    // directory. A failed reply is asked once more per process; a parsed one
    // posts "rspGotUpdateVersion:" (no payload).
    int requestUpdateVersionInfo();
    // 1 when text was JSON and was read into the update information (kept in
    // APP_VERSION_FILE_NAME when keep is 1), 0 with everything unchanged.
    int parseAppUpdate(const std::string& text, int keep);
    const AppUpdateInfo& GetUpdateVersionInfo() const { return m_updateInfo; }
    // The launch-times file; nothing happens when it cannot be opened.
    void loadLaunchTimes();
    void saveLaunchTimes();  // save time = now, then both times written

    // Moves every entry of source into target (made when missing); single
    // failures are skipped. 0, or the listing's or the target's error.
    static int moveDirEntries(const std::string& source, const std::string& target);

private:
    static void timerProc(unsigned timerId, void* self);
    void timerProcInternal(unsigned timerId);

    int initPlatform();
    int _app_init();
    int _init_download_lib();
    void getAppSetting();
    void useDefaultAppSetting();
    std::string getAppConfigPath() const;
    int updateDomainSetting();
    void getMainFrame();
    void requestUserPoster(const std::string& url);
    void useDefaultDomainSetting();
    void onGotDomainSetting();
    void onGotMainFrame();
    // The region reply named a page instead of the catalogue: the main frame
    // is not waited for, and the page goes to the UI.
    void onRequestDenied(const std::string& page);
    void setMainFrameState(AppMainFrameState state);
    void onGotAppSetting();

    void onConfigReply(ReqActionParamsType* request, int result);
    void onMainFrameReply(ReqActionParamsType* request, int result);
    void onRegionReply(ReqActionParamsType* request, int result);
    void onTitlePictureReply(ReqActionParamsType* request, int result);
    void onUserPictureReply(ReqActionParamsType* request, int result);
    void postRegionAnswer(int result);
    void onVersionReply(ReqActionParamsType* request, int result);

    AppServiceBases m_bases;
    std::string m_storedUiVersion;
    bool m_bLegacyUiVersion = false;
    _APP_CONFIG_DATA m_appConfig{};
    MainFrameTabList m_tabs;
    AppMainFrameState m_mainFrameState = APP_MAIN_FRAME_IDLE;
    uint32_t m_mainFrameRequestTime = 0;  // seconds since 1970
    bool m_bGotDomainSetting = false;
    bool m_bDomainProbeInFlight = false;
    bool m_bGotAppSetting = false;        // the first configuration reply applied
    bool m_bFirstLaunch = false;
    bool m_bAbroadIp = false;
    int32_t m_regionAnswers = 0;
    std::string m_appVersion;
    AppUpdateInfo m_updateInfo;
    std::string m_launchTimesPath;  // "" without a cache directory
};
