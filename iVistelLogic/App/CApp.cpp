/*
 * Runs the launch of the application: it brings up the platform layer and the download engine,
 * moves files over from other folder layouts, then gets the configuration, the main frame and the
 * region answer from the service. initModule leads through initPlatform to _app_init;
 * onMainThreadStartShowPoster later sends the configuration and main-frame requests. Replies
 * arrive by tag in ReqDownloadDoneProc and timers in timerProcInternal, and both move
 * m_mainFrameState towards a single hand-over. m_appConfig is shared by all these steps, and
 * answers to other layers leave through qn_protoCallRsp_C.
 */
#include "iVistelLogic/App/CApp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "QN/QNFramework.h"
#include "QN/qnzv_log.h"
#include "host/foundation/date_format.h"
#include "iVistelLogic/App/MainFrame.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/QNUrlBuilder.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "iVistelLogic/PlayerHost/PlayerLayerState.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "manager/dxe_interface.h"
#include "platform/zs_file.h"
#include "platform/zs_platform.h"
#include "platform/zs_result.h"

#define APP_LOG(...) qnzv_log_debug(PAGE_APP, __VA_ARGS__)

namespace {

constexpr const char* kRegionFileName = "ip.js";
constexpr const char* kUserPosterFileName = "user_poster.jpg";

// A std::string must not be built from a null pointer, and the directory getters are checked for
// null throughout this class.
std::string Text(const char* text) { return text ? text : ""; }

uint32_t NowSeconds() { return static_cast<uint32_t>(static_cast<int64_t>(fnd::date_now().seconds)); }

bool DirExists(const std::string& path) { return zs_dir_exists(path.c_str()) == 1; }

int EnsureDir(const std::string& path) {
    return zs_pass_result(zs_ensure_dir(path.c_str()));
}

// The dotted numbers of a version text, "3.10.2" -> {3, 10, 2}.
std::vector<long> VersionNumbers(const std::string& text) {
    // Reading stops at the first part that is not a number, which still counts as 0: "3.x" gives
    // {3, 0}, "3." gives {3} and an empty text gives no numbers. The end == p test also keeps the
    // loop from standing still.
    std::vector<long> numbers;
    const char* p = text.c_str();
    while (*p) {
        char* end = nullptr;
        numbers.push_back(std::strtol(p, &end, 10));
        if (end == p) break;
        p = end;
        if (*p != '.') break;
        ++p;
    }
    return numbers;
}

// True when version is newer than stored, number by number (3.10 after 3.9).
bool IsNewerVersion(const std::string& version, const std::string& stored) {
    std::vector<long> a = VersionNumbers(version), b = VersionNumbers(stored);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        // A missing number counts as 0, so "3.9" and "3.9.0" are equal, while "3.9.1" is newer
        // than "3.9". Against an empty stored version, any version with a number above 0 is newer.
        long x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

// The decimal value after the first "=" of the file's first line; false when
// the file cannot be read, has no "=" or begins with one.
bool ReadRegionValue(const std::string& path, long& value) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char line[1024] = {};
    bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read) return false;
    const char* equals = std::strchr(line, '=');
    if (!equals || equals == line) return false;
    // strtol stops at the first character that is no digit, so a line "a=1;" gives 1. A value
    // without digits gives 0 and still returns true.
    value = std::strtol(equals + 1, nullptr, 10);
    return true;
}

// The region page a region reply names on a line "request_denied=<address>"; "" when none.
std::string ReadDeniedPage(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return "";
    static constexpr char kKey[] = "request_denied=";
    char line[2048];
    std::string page;
    while (page.empty() && std::fgets(line, sizeof line, file)) {
        // sizeof counts the closing NUL, so the compare covers the 15 characters of the key and
        // the address starts right behind them. A key line with nothing after it leaves page
        // empty, and the search goes on.
        if (std::strncmp(line, kKey, sizeof kKey - 1) != 0) continue;
        page = line + sizeof kKey - 1;
        while (!page.empty() && (page.back() == '\n' || page.back() == '\r' || page.back() == ' ')) page.pop_back();
    }
    std::fclose(file);
    return page;
}

// Thread entry: takes over the heap string it is passed and frees it when the folder is gone.
void* DeleteTree(void* path) {
    std::unique_ptr<std::string> owned(static_cast<std::string*>(path));
    zs_delete_path(owned->c_str());
    return nullptr;
}

// A folder emptied by a move that could not remove it goes on a thread of its own.
void DeleteFolderInBackground(const std::string& path) {
    if (!DirExists(path)) return;
    auto* owned = new std::string(path);
    // The thread owns the string once it has started. If it cannot start, the string is freed here
    // and the folder stays on disk.
    if (qn_create_thread(DeleteTree, 0, owned, nullptr) != 0) delete owned;
}

template <class Record>
void Post(const char* name, std::unique_ptr<Record> record) {
    qn_protoCallRsp_C(name, record);  // a record not posted is freed here
}

}  // namespace

// The bases are still empty here, so the first defaults have empty URLs; _init_download_lib sets
// them again once the engine's store can be read. The record is zeroed first because the defaults
// do not write user_bg, which onConfigReply tests.
CApp::CApp() : m_appVersion(qn_get_app_version()) {
    SetAppVersionText(m_appVersion);
    std::memset(&m_appConfig, 0, sizeof m_appConfig);
    SetDefaultAppConfig(m_appConfig, m_bases);
}

// The timers hold a plain pointer to this object, so they have to be stopped before it goes; the
// same holds for the registration with the data proxy.
CApp::~CApp() {
    for (unsigned id : {APP_TIMER_DOMAIN_WAIT, APP_TIMER_MAIN_FRAME_MIN, APP_TIMER_MAIN_FRAME_MAX}) qn_kill_timer(id);
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_APP);
    FreeMainFrameTabs(m_tabs);
}

// Registers first, because _app_init already sends requests whose replies are addressed to
// MODULE_APP. A platform failure gives 1, otherwise the result is that of _app_init.
int CApp::initModule() {
    CDataProxy::GetInstance()->RegisterCallBackTarget(MODULE_APP, this);
    if (initPlatform() != 0) return 1;
    return _app_init();
}

int CApp::uninitModule() {
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_APP);
    CQNLogicKits::uninitLogicKits();
    FreeMainFrameTabs(m_tabs);  // their texts live in the platform layer's memory
    return dxe_uninit() + zs_platform_uninit();
}

// Shuts both layers down before starting, so a repeated initModule begins from the same state. The
// kits come up before the configuration directory is asked for, and that directory is created
// before the platform layer is given the path of log.conf inside it.
int CApp::initPlatform() {
    dxe_uninit();
    zs_platform_uninit();
    CQNLogicKits::initLogicKits();
    const char* config = CQNLogicKits::getConfigDir();
    if (!config) return -1;
    EnsureDir(config);
    return zs_platform_init((std::string(config) + "log.conf").c_str());
}

// Moves the entries of source into target one by one. The first zs_enum_dir call only counts, the
// second fills the list. A failure to list or to create target returns its code before anything
// has moved; the result of a single move is not looked at, so 0 does not mean that every entry
// arrived.
int CApp::moveDirEntries(const std::string& source, const std::string& target) {
    uint32_t count = 0;
    int result = zs_enum_dir(source.c_str(), nullptr, 0, &count);
    if (result != 0) return result;
    std::vector<zs_dir_entry> entries(count);
    if (count > 0) {
        result = zs_enum_dir(source.c_str(), entries.data(), count, &count);
        if (result != 0) return result;
    }
    result = EnsureDir(target);
    if (result != 0) return result;
    std::string from = source, to = target;
    qn_append_slash(from);
    qn_append_slash(to);
    // The second call may report another count than the list was sized for, so the loop is bounded
    // by both.
    for (uint32_t i = 0; i < count && i < entries.size(); ++i)
        zs_move_file((from + entries[i].name).c_str(), (to + entries[i].name).c_str());
    return 0;
}

int CApp::_app_init() {
    APP_LOG("流程：_app_init()");
    std::string config = Text(CQNLogicKits::getConfigDir());
    std::string cache = Text(CQNLogicKits::getCacheDir());
    // The documents directory: the configuration directory without its last component.
    std::string parent = config.substr(0, config.size() - 1);
    // With a configuration directory "/a/docs/x/", the line above drops the last slash and this
    // one cuts after the slash before "x", which gives "/a/docs/".
    parent = parent.substr(0, parent.rfind('/') + 1);

    // The moves come before _init_download_lib, so the engine opens its folders with the moved
    // files already in place. Either engine folder directly in the parent selects the first
    // layout, and the "config/" folder is then not looked at.
    if (DirExists(parent + "RWWifi/") || DirExists(parent + "RWDownload/")) {
        moveDirEntries(parent, config);
    } else if (DirExists(parent + "config/")) {
        moveDirEntries(parent + "config/", config);
        DeleteFolderInBackground(parent + "config/");
    }
    if (!cache.empty() && DirExists(config + "tmp/")) {
        moveDirEntries(config + "tmp/", cache);
        DeleteFolderInBackground(config + "tmp/");
    }

    // Without the engine nothing below can work, so both layers are taken down again and the
    // module fails to load with this code.
    int result = _init_download_lib();
    if (result != 0) {
        dxe_uninit();
        zs_platform_uninit();
        return result;
    }
    // Comes after the engine's start, because falling back to the defaults passes the CDN
    // thresholds to the engine and uses the bases read from its store.
    getAppSetting();
    m_bGotDomainSetting = false;
    // 0 means the probe was sent. Its reply only clears the in-flight flag, so it is this timer
    // that lets the launch go on, through useDefaultDomainSetting.
    if (updateDomainSetting() == 0)
        qn_set_timer(APP_TIMER_DOMAIN_WAIT, APP_DOMAIN_WAIT_SECONDS, false, timerProc, this);
    else if (!m_bGotDomainSetting)
        useDefaultAppSetting();

    // The launch times and the version check.
    m_launchTimesPath = cache.empty() ? std::string() : cache + APP_LAUNCH_TIMES_FILE_NAME;
    // Launch times are kept in the cache directory; without one, both they and the version request
    // are skipped.
    if (!m_launchTimesPath.empty()) {
        loadLaunchTimes();
        m_updateInfo.launchTime = NowSeconds();
        m_updateInfo.value = 0;
        requestUpdateVersionInfo();
    }
    return 0;
}

// Starts the engine, names its folders and limits, seeds the main-frame file and compares
// versions. The engine must be running before the bases are read and before any other dxe call, so
// dxe_init stays at the top.
int CApp::_init_download_lib() {
    std::string config = Text(CQNLogicKits::getConfigDir());
    EnsureDir(config);
    dxe_init(config.c_str(), static_cast<uint32_t>(config.size()));
    // The defaults name the service's bases, which the engine's store holds.
    m_bases = ReadAppServiceBases();
    SetDefaultAppConfig(m_appConfig, m_bases);

    std::string download = config + "RWDownload/";
    EnsureDir(download);
    dxe_set_download_path(download.c_str(), static_cast<uint32_t>(download.size()));
    // The play cache has a folder of its own, apart from the downloads.
    std::string vodCache = config + "RWVodCache/";
    EnsureDir(vodCache);
    dxe_set_vod_cache_path(vodCache.c_str(), static_cast<uint32_t>(vodCache.size()));
    dxe_set_vod_buffer_size(1048576);
    dxe_set_max_task_connection(128);
    dxe_set_max_running_tasks(5);
    // Of the folders made here, this is the one whose failure ends the start; the results of the
    // others are not looked at.
    int result = EnsureDir(config + "RWWifi/");
    if (result != 0) return result;

    if (const char* cache = CQNLogicKits::getCacheDir()) {
        std::string kept = std::string(cache) + MAIN_FRAME_FILE_NAME;
        EnsureDir(cache);
        // Puts the bundled main frame into the cache when no copy is there. An existing file is
        // left alone, since it may be a later one received from the service.
        if (zs_file_exists(kept.c_str()) != 1 && CQNLogicKits::getResourceDir())
            zs_copy_file((std::string(CQNLogicKits::getResourceDir()) + MAIN_FRAME_FILE_NAME).c_str(), kept.c_str());
    }

    char stored[256] = {};
    // Read before dxe_set_ui_version below is given the running version, so that the comparison
    // has the stored one to work with. The buffer starts zeroed, which leaves an empty text when
    // nothing is written to it.
    dxe_settings_get_str("system.ui_version", stored);
    m_storedUiVersion = stored;
    m_bLegacyUiVersion = stored[0] == '1' || stored[0] == '2';
    // With "3.9" stored and "3.10" running this is true; with the same or a later version stored
    // it is false. With nothing stored it is true as well.
    m_bFirstLaunch = IsNewerVersion(m_appVersion, m_storedUiVersion);

    result = dxe_set_encoding_mode(2) + dxe_set_iap_id(0xFFFFFFFF) + dxe_set_ui_version(m_appVersion.c_str(), 6, 0);
    if (result != 0) {
        APP_LOG("ERROR: download library initialization failed!");
        return result;
    }
    return 0;
}

// Configuration ----------------------------------------------------------------

std::string CApp::getAppConfigPath() const {
    const char* config = CQNLogicKits::getConfigDir();
    if (!config) return std::string();
    std::string path = config;
    qn_append_slash(path);
    return path + APP_CONFIG_FILE_NAME;
}

void CApp::getAppSetting() {
    APP_LOG("流程：getAppSetting()");
    std::string path = getAppConfigPath();
    // The time-out check catches a file that parses but lacks the key, since a missing member is
    // stored as 0. Such a file has already overwritten m_appConfig, so the defaults are written
    // again, and the file is deleted to keep the next launch from reading it.
    if (ParseAppConfigFile(path, m_appConfig) != 1 || m_appConfig.loading_max_timeout == 0) {
        useDefaultAppSetting();
        if (!path.empty()) zs_delete_file(path.c_str());
    }
}

void CApp::useDefaultAppSetting() {
    APP_LOG("流程：useDefaultAppSetting()");
    SetDefaultAppConfig(m_appConfig, m_bases);
    onGotAppSetting();
}

// Puts the settings in force: loads the poster module and passes the CDN switch and thresholds to
// the engine. It can run twice in a launch, first for the defaults and then for the first
// configuration reply that parses.
void CApp::onGotAppSetting() {
    QNWX::CQNModuleManager::GetInstance().LoadModule(MODULE_POSTER);
    dxe_set_cdn_mode(m_appConfig.download_enable_cdn, m_appConfig.download_enable_cdn_threshold,
                     m_appConfig.download_disable_cdn_threshold);
}

void CApp::requestAppSetting() {
    APP_LOG("流程：requestAppSetting()");
    const char* config = CQNLogicKits::getConfigDir();
    if (!config) return;
    ReqFileParams params{.saveDir = config,
                         .fileName = APP_CONFIG_FILE_NAME,
                         .moduleId = MODULE_APP,
                         .tag = APP_TAG_CONFIG,
                         .isFile = false,
                         .saveToFile = true};
    AppendCommonQuery(params.url, m_bases.config.empty() ? "" : m_bases.config + "/json1_0/app_config.json");
    CDataProxy::GetInstance()->AddFileRequest(params);  // one in flight is not repeated
}

void CApp::onConfigReply(ReqActionParamsType* request, int result) {
    if (result != 0) {
        // A failed transfer leaves the settings as they are, and the region check still goes out:
        // its URL, ip_check_0, has no key and so never depends on a reply.
        checkAbroadIp();
        return;
    }
    if (ParseAppConfigFile(request->saveDir + request->fileName, m_appConfig) != 1) return;
    // Later replies still replace the fields of m_appConfig, but the poster module and the CDN
    // mode are set up only for the first.
    if (!m_bGotAppSetting) {
        m_bGotAppSetting = true;
        onGotAppSetting();
    }
    checkAbroadIp();
    // An empty user_bg means the service names no picture, so none is asked for.
    if (m_appConfig.user_bg[0] != '\0') requestUserPoster(m_appConfig.user_bg);
}

// Domain probe -------------------------------------------------------------------

int CApp::updateDomainSetting() {
    APP_LOG("updateDomainSetting ");
    m_bDomainProbeInFlight = true;
    CDataProxy* proxy = CDataProxy::GetInstance();
    proxy->SetReplaceDomain(false);
    ReqFileParams params{.url = m_bases.config.empty() ? std::string() : m_bases.config + "/monitor.txt",
                         .moduleId = MODULE_APP,
                         .tag = APP_TAG_DOMAIN_PROBE};
    if (proxy->AddFileRequest(params) != 0) return 0;
    // Refused for an empty url: nothing is in flight. Otherwise the probe of that url is.
    if (params.url.empty()) m_bDomainProbeInFlight = false;
    return -1;
}

// Returns 1 without sending when a probe is under way or the player is playing; otherwise the
// result is that of updateDomainSetting, 0 or -1.
int CApp::checkDomainSetting() {
    if (m_bDomainProbeInFlight) return 1;
    if (isPlayerLayerPlaying()) return 1;
    return updateDomainSetting();
}

void CApp::useDefaultDomainSetting() {
    APP_LOG("use default domain setting !");
    onGotDomainSetting();
}

void CApp::onGotDomainSetting() {
    // Lets "rspStartPosterLoading:" go out once for each run of _app_init, which resets the flag.
    if (m_bGotDomainSetting) return;
    m_bGotDomainSetting = true;
    qn_protoCallRsp_C("rspStartPosterLoading:", nullptr, 0);
}

void CApp::onMainThreadStartShowPoster() {
    // getMainFrame starts its timers with the time-outs held at that moment, from the kept file or
    // the defaults. A configuration reply that comes later does not restart them.
    requestAppSetting();
    getMainFrame();
}

// Main frame ---------------------------------------------------------------------

void CApp::getMainFrame() {
    APP_LOG("流程：getMainFrame()");
    const char* cache = CQNLogicKits::getCacheDir();
    if (!cache || m_mainFrameState == APP_MAIN_FRAME_HANDED_OVER) return;
    // Starts over with an empty list, so a repeated call before the hand-over cannot leave tabs of
    // an earlier reply behind.
    FreeMainFrameTabs(m_tabs);
    setMainFrameState(APP_MAIN_FRAME_WAITING);
    ReqFileParams params{.saveDir = cache,
                         .fileName = MAIN_FRAME_FILE_NAME,
                         .moduleId = MODULE_APP,
                         .tag = APP_TAG_MAIN_FRAME,
                         .saveToFile = true};
    AppendCommonQuery(params.url, m_bases.config.empty() ? "" : m_bases.config + "/json3_6/main_frame.json");
    m_mainFrameRequestTime = NowSeconds();
    CDataProxy::GetInstance()->AddFileRequest(params);
    // The shorter timer keeps the loading picture up for a minimum time, and the longer one ends
    // the wait when no list comes. With the defaults they fire after 2 and 5 seconds.
    qn_set_timer(APP_TIMER_MAIN_FRAME_MIN, m_appConfig.loading_min_timeout, false, timerProc, this);
    qn_set_timer(APP_TIMER_MAIN_FRAME_MAX, m_appConfig.loading_max_timeout, false, timerProc, this);
}

void CApp::onMainFrameReply(ReqActionParamsType* request, int result) {
    // After the hand-over the list stays as the catalogue modules were given it.
    if (result != 0 || m_mainFrameState == APP_MAIN_FRAME_HANDED_OVER) return;
    if (ParseAppMainFrameFile(request->saveDir + request->fileName, m_tabs) == 1)
        setMainFrameState(APP_MAIN_FRAME_GOT);
    else
        qnzv_report_action("app_xml_failed", "mainframe");
    // With time-outs of 2 and 5, a list read after 1 second waits for the shorter timer and one
    // read after 3 is handed over here at once; at exactly 2 it is left to the timers. The
    // subtraction is unsigned, so a clock set back gives a huge value, which falls outside the
    // window and also leaves the decision to the timers.
    uint32_t elapsed = NowSeconds() - m_mainFrameRequestTime;
    if (static_cast<uint32_t>(m_appConfig.loading_min_timeout) < elapsed &&
        elapsed <= static_cast<uint32_t>(m_appConfig.loading_max_timeout)) {
        qn_kill_timer(APP_TIMER_MAIN_FRAME_MIN);
        qn_kill_timer(APP_TIMER_MAIN_FRAME_MAX);
        onGotMainFrame();
    }
}

// Falls back to the main frame in the application bundle, with the configuration base passed to
// the parser as well. The hand-over follows only if that file can be read.
void CApp::useDefaultMainFrame() {
    APP_LOG("流程：useDefaultMainFrame()");
    if (m_mainFrameState == APP_MAIN_FRAME_HANDED_OVER) return;
    std::string path = qn_get_bundle_path() + "Resource/" + MAIN_FRAME_FILE_NAME;
    if (ParseAppMainFrameFile(path, m_tabs, m_bases.config) == 1) onGotMainFrame();
}

void CApp::onGotMainFrame() {
    if (m_mainFrameState == APP_MAIN_FRAME_HANDED_OVER) return;
    // The state changes before the modules are loaded, so a call that comes back here during
    // loading ends at the check above. The modules are loaded before the end of the poster is
    // announced, and MODULE_REPORT before the launch is reported.
    setMainFrameState(APP_MAIN_FRAME_HANDED_OVER);
    QNWX::CQNModuleManager& manager = QNWX::CQNModuleManager::GetInstance();
    for (int id : {MODULE_RCMMD, MODULE_LINKMODULES, MODULE_CHANNEL, MODULE_REPORT}) manager.LoadModule(id);
    qn_protoCallRsp_C("rspEndPosterLoading:", nullptr, 0);
    qnzv_report_launch();
}

const char* AppMainFrameStateName(AppMainFrameState state) {
    // The names are indexed by the state's value, so their order must follow AppMainFrameState.
    // The range check keeps other values out of the table.
    static const char* const kNames[] = {"idle", "waiting", "got", "handed over"};
    return state >= APP_MAIN_FRAME_IDLE && state <= APP_MAIN_FRAME_HANDED_OVER ? kNames[state] : "unknown";
}

void CApp::setMainFrameState(AppMainFrameState state) {
    if (state == m_mainFrameState) return;
    APP_LOG("main frame: %s -> %s", AppMainFrameStateName(m_mainFrameState), AppMainFrameStateName(state));
    m_mainFrameState = state;
}

// Timers -------------------------------------------------------------------------

void CApp::timerProc(unsigned timerId, void* self) { static_cast<CApp*>(self)->timerProcInternal(timerId); }

void CApp::timerProcInternal(unsigned timerId) {
    APP_LOG("### CApp::timerProcInternal ### timer id:%u", timerId);
    switch (timerId) {
    case APP_TIMER_DOMAIN_WAIT: useDefaultDomainSetting(); break;
    case APP_TIMER_MAIN_FRAME_MIN:
        // No list yet: the longer timer goes on running, and a reply that arrives before it can
        // still hand over.
        if (!hasGotMainFrame()) break;
        qn_kill_timer(APP_TIMER_MAIN_FRAME_MAX);
        onGotMainFrame();
        break;
    case APP_TIMER_MAIN_FRAME_MAX:
        // Last chance of the launch: the received list if there is one, else the bundled file.
        if (hasGotMainFrame())
            onGotMainFrame();
        else
            useDefaultMainFrame();
        break;
    default: break;
    }
}

// Region check and pictures ----------------------------------------------------------

void CApp::checkAbroadIp() {
    APP_LOG("流程：checkAbroadIp()");
    const char* config = CQNLogicKits::getConfigDir();
    if (!config) return;
    ReqFileParams params{.saveDir = config,
                         .fileName = kRegionFileName,
                         .moduleId = MODULE_APP,
                         .tag = APP_TAG_REGION,
                         .isFile = false,
                         .saveToFile = true};
    AppendCommonQuery(params.url, m_appConfig.ip_check_0);
    CDataProxy::GetInstance()->AddFileRequest(params);  // one in flight answers for this one
}

void CApp::onRegionReply(ReqActionParamsType* request, int result) {
    // Cleared first, so a failed transfer or a reply without a readable value does not keep the
    // mark of an earlier answer.
    m_bAbroadIp = false;
    if (result != 0) {
        postRegionAnswer(result);
        return;
    }
    std::string denied = ReadDeniedPage(request->saveDir + request->fileName);
    // Once the main frame has been handed over, a denial no longer replaces it; the value line
    // below is still read in either case.
    if (!denied.empty() && m_mainFrameState != APP_MAIN_FRAME_HANDED_OVER) onRequestDenied(denied);
    long value = 0;
    if (ReadRegionValue(request->saveDir + request->fileName, value)) {
        if (value != 1) {
            m_bAbroadIp = true;
            // m_bAbroadIp is set for every value but 1, while the result code changes only when
            // the count of earlier readable answers is even. From a count of 0, the first and
            // third such answers carry APP_RESULT_ABROAD and the second carries the plain 0.
            if (m_regionAnswers % 2 == 0) result = APP_RESULT_ABROAD;
        }
        ++m_regionAnswers;
    }
    postRegionAnswer(result);
}

// Shows the service's page in place of the main frame. Both timers are stopped and the state is
// set to handed over, which makes getMainFrame, onMainFrameReply and onGotMainFrame return early
// from then on, so the catalogue modules are not loaded by this class afterwards.
void CApp::onRequestDenied(const std::string& page) {
    APP_LOG("流程：onRequestDenied() %s", page.c_str());
    qn_kill_timer(APP_TIMER_MAIN_FRAME_MIN);
    qn_kill_timer(APP_TIMER_MAIN_FRAME_MAX);
    // The length includes the closing NUL, so the receiver gets a complete C string.
    qn_protoCallRsp_C("rspGotAbroadURL:", page.c_str(), static_cast<int>(page.size() + 1));
    setMainFrameState(APP_MAIN_FRAME_HANDED_OVER);
    // The service's settings of this device are not to be used again.
    if (const char* config = CQNLogicKits::getConfigDir())
        for (const char* name : {APP_CONFIG_FILE_NAME, APP_HOST_FILE_NAME}) std::remove((std::string(config) + name).c_str());
}

void CApp::postRegionAnswer(int result) {
    // The title-picture record doubles as the region answer: selected carries the abroad mark, and
    // the picture fields keep their initial values.
    auto record = std::make_unique<ChannelTitlePosterReq>();
    record->selected = m_bAbroadIp;
    record->result = result;
    Post("rspCheckAbroadIP:", std::move(record));
}

// Asks for one tab's title picture. Except when there is no cache directory, each call is answered
// by one "rspChannelTitlePoster:" record, posted here when the request cannot start and by
// onTitlePictureReply otherwise.
void CApp::requestChannelTitlePoster(int32_t tabIndex, bool selected, const std::string& url,
                                     const std::string& fileName) {
    const char* cache = CQNLogicKits::getCacheDir();
    if (!cache) return;
    std::string folder = std::string(cache) + "channel/";
    auto record = std::make_unique<ChannelTitlePosterReq>();
    record->tabIndex = tabIndex;
    record->selected = selected;
    record->localPath = folder + fileName;
    // Set in advance, so both refusals below answer with it; a reply overwrites it with the
    // transfer's result.
    record->result = APP_RESULT_NOT_STARTED;
    // The name becomes one file of the folder, never a path out of it.
    if (zs_is_safe_name_component(fileName.c_str()) != 1) {
        record->localPath.clear();
        Post("rspChannelTitlePoster:", std::move(record));
        return;
    }
    ReqFileParams params{.url = url,
                         .saveDir = folder,
                         .fileName = fileName,
                         .moduleId = MODULE_APP,
                         .owner = record.get(),
                         .tag = APP_TAG_TITLE_PICTURE,
                         .isFile = false,
                         .saveToFile = true};
    // 0 means the request was not taken, so the record still belongs to this method and is posted
    // from here.
    if (CDataProxy::GetInstance()->AddFileRequest(params) == 0) {
        Post("rspChannelTitlePoster:", std::move(record));
        return;
    }
    record.release();  // the request's owner now; its reply posts it
}

void CApp::onTitlePictureReply(ReqActionParamsType* request, int result) {
    // Takes back the record released in requestChannelTitlePoster. Clearing the owner leaves a
    // single holder, so the record is not freed twice.
    std::unique_ptr<ChannelTitlePosterReq> record(dynamic_cast<ChannelTitlePosterReq*>(request->owner));
    request->owner = nullptr;
    if (!record) return;
    record->result = result;
    Post("rspChannelTitlePoster:", std::move(record));
}

std::string CApp::GetUserPosterPath() const {
    const char* cache = CQNLogicKits::getCacheDir();
    return cache ? std::string(cache) + kUserPosterFileName : std::string();
}

void CApp::requestUserPoster(const std::string& url) {
    APP_LOG("流程：requestUserPoster()");
    const char* cache = CQNLogicKits::getCacheDir();
    if (!cache) return;
    ReqFileParams params{.url = url,
                         .saveDir = cache,
                         .fileName = kUserPosterFileName,
                         .moduleId = MODULE_APP,
                         .tag = APP_TAG_USER_PICTURE,
                         .isFile = false,
                         .saveToFile = true};
    CDataProxy::GetInstance()->AddFileRequest(params);
    APP_LOG("request user poster url:%s", url.c_str());
}

void CApp::onUserPictureReply(ReqActionParamsType* request, int result) {
    // A failed transfer posts nothing, so observers hear of the background picture only when there
    // is a file to show.
    if (result != 0) return;
    auto record = std::make_unique<ChannelTitlePosterReq>();
    record->localPath = request->saveDir + request->fileName;
    Post("rspUserBackgroundPoster:", std::move(record));
}

// Replies ----------------------------------------------------------------------------

void CApp::ReqDownloadDoneProc(unsigned, int tag, ReqActionParamsType* request, int result) {
    switch (tag) {
    case APP_TAG_CONFIG: onConfigReply(request, result); break;
    case APP_TAG_MAIN_FRAME: onMainFrameReply(request, result); break;
    // The probe's result is not examined; clearing the flag is what lets checkDomainSetting send
    // another one.
    case APP_TAG_DOMAIN_PROBE: m_bDomainProbeInFlight = false; break;
    case APP_TAG_TITLE_PICTURE: onTitlePictureReply(request, result); break;
    case APP_TAG_REGION: onRegionReply(request, result); break;
    case APP_TAG_USER_PICTURE: onUserPictureReply(request, result); break;
    case APP_TAG_VERSION: onVersionReply(request, result); break;
    default: break;
    }
}
