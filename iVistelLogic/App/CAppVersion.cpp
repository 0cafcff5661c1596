// CApp's version check and launch-times file.
#include <atomic>
#include <cstdio>

#include "QN/QNFramework.h"
#include "QN/qnzv_log.h"
#include "host/foundation/date_format.h"
#include "iVistelLogic/App/CApp.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/QNJsonRules.h"
#include "iVistelLogic/Kits/QNUrlBuilder.h"
#include "platform/zs_codec.h"

#define APP_LOG(...) qnzv_log_debug(PAGE_APP, __VA_ARGS__)

namespace {

// Two fields of four bytes each: the launch time in bytes 0 to 3, the save time in bytes 4 to 7.
// Loading and saving share this size.
constexpr int32_t kLaunchTimesSize = 8;

// One retry of a failed version request per process.
std::atomic<bool> g_updateRetryAllowed{true};

// The step through int64 keeps the narrowing defined: a count beyond 32 bits wraps, so 4294967297
// gives 1.
uint32_t NowSeconds() { return static_cast<uint32_t>(static_cast<int64_t>(fnd::date_now().seconds)); }

}  // namespace

int CApp::requestUpdateVersionInfo() {
    APP_LOG("requestUpdateVersionInfo");
    const char* cache = CQNLogicKits::getCacheDir();
    // The reply is held in memory, but parseAppUpdate keeps a copy in the cache directory, so
    // nothing is asked without one.
    if (!cache) return -1;
    std::string tag;
    GetIOSMachineTag(tag);
    // With base "B", app version "1.2" and tag "T" the url is
    // "B/iphone_check_version/ver,1.2/os,T/". An empty base gives an empty url rather than a path
    // without a host.
    ReqFileParams params{.url = m_bases.version.empty() ? std::string()
                                                        : m_bases.version + "/iphone_check_version/ver," +
                                                              m_appVersion + "/os," + tag + "/",
                         .moduleId = MODULE_APP,
                         .tag = APP_TAG_VERSION,
                         .isFile = true,
                         .isXml = false,
                         .saveToFile = false};  // the reply stays in memory
    APP_LOG("app update url: %s", params.url.c_str());
    return static_cast<int>(CDataProxy::GetInstance()->AddFileRequest(params));
}

int CApp::parseAppUpdate(const std::string& text, int keep) {
    APP_LOG("response data:%s", text.c_str());
    Json::Value root;
    if (!QNJsonParse(text, root) || root.isNull()) return 0;
    // Members are read into a copy, so a reply that fails halfway leaves m_updateInfo as it was.
    // The copy also carries over the fields that no reply sets, such as the launch times.
    AppUpdateInfo next = m_updateInfo;
    Json::Value value;
    if (!QNJsonMember(root, "value", value) || !QNJsonInt(value, next.value)) return 0;
    if (!QNJsonMemberText(root, "latestVersion", next.latestVersion) ||
        !QNJsonMemberText(root, "latestUrl", next.latestUrl) || !QNJsonMemberText(root, "message", next.message) ||
        !QNJsonMemberText(root, "introduction", next.introduction) ||
        !QNJsonMemberText(root, "description", next.description))
        return 0;
    m_updateInfo = next;
    // Only text that was read completely gets here, so a bad reply never replaces the stored one.
    // A missing cache directory skips the copy, and the result is still 1.
    if (keep == 1) {
        if (const char* cache = CQNLogicKits::getCacheDir())
            WriteStringToFile(std::string(cache) + APP_VERSION_FILE_NAME, text);
    }
    return 1;
}

void CApp::onVersionReply(ReqActionParamsType* request, int result) {
    if (result == 0) {
        std::string text;
        // The length is passed explicitly, so the reply needs no terminating zero.
        if (request->replyData && request->replyLen > 0) text.assign(request->replyData, request->replyLen);
        if (parseAppUpdate(text, 1) == 1) qn_protoCallRsp_C("rspGotUpdateVersion:", nullptr, 0);
        return;
    }
    // exchange returns the old value and clears it in one step: the first failure sees true and
    // asks again, later ones see false and stop. A reply that arrived but could not be parsed
    // returned above and does not use up the retry.
    if (g_updateRetryAllowed.exchange(false)) requestUpdateVersionInfo();
}

void CApp::loadLaunchTimes() {
    if (m_launchTimesPath.empty()) return;
    FILE* file = std::fopen(m_launchTimesPath.c_str(), "rb");
    if (!file) return;
    uint8_t bytes[kLaunchTimesSize] = {};
    size_t read = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    if (read != sizeof bytes) return;  // a short file gives no times
    uint8_t* cursor = bytes;
    int32_t count = kLaunchTimesSize;
    int32_t launch = 0, save = 0;
    // Cursor and remaining count go by address, so the second call continues after the first
    // field. The members are set only when both reads succeed.
    if (zs_get_int32(&cursor, &count, &launch) != 0 || zs_get_int32(&cursor, &count, &save) != 0) return;
    m_updateInfo.launchTime = static_cast<uint32_t>(launch);
    m_updateInfo.saveTime = static_cast<uint32_t>(save);
}

void CApp::saveLaunchTimes() {
    // Set before the path check, so the time in memory is current even when no file can be
    // written.
    m_updateInfo.saveTime = NowSeconds();
    if (m_launchTimesPath.empty()) return;
    uint8_t bytes[kLaunchTimesSize] = {};
    uint8_t* cursor = bytes;
    int32_t count = kLaunchTimesSize;
    // The order, launch time then save time, has to match loadLaunchTimes, as the file carries no
    // field names.
    zs_set_int32(&cursor, &count, static_cast<int32_t>(m_updateInfo.launchTime));
    zs_set_int32(&cursor, &count, static_cast<int32_t>(m_updateInfo.saveTime));
    FILE* file = std::fopen(m_launchTimesPath.c_str(), "wb");
    if (!file) return;
    std::fwrite(bytes, 1, sizeof bytes, file);
    std::fclose(file);
}
