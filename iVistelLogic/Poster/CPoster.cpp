/*
 * Downloads the launch screen's pictures and the launch ad through the data proxy, which calls
 * back with the tag each request was given. An ad list, fresh or cached, is read the same way: an
 * empty record is put in m_launchAd, the XML callbacks fill it, and XmlDoneProc stores the result,
 * asks for the picture and posts the answer. The callbacks write into that shared record, so it
 * has to exist before a request or a parse starts. A failed download skips the XML steps and posts
 * the answer itself.
 */
#include "iVistelLogic/Poster/CPoster.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "QN/QNFramework.h"
#include "QN/qnzv_log.h"
#include "iVistelLogic/App/AppConfig.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/QNUrlBuilder.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "platform/zs_file.h"

#define POSTER_LOG(...) qnzv_log_debug(PAGE_APP, __VA_ARGS__)

namespace {

// Has to match, colon included, the selector that ZVProtoCenter::addPosterOps registers; that
// operation then reads the record through GetLaunchAd.
const char kLaunchAdsAnswer[] = "rspGotLaunchPosterAds:";
const char kAdsDir[] = "ads/";

// Elements of the launch-ad reply; the node id each element is given.
enum LaunchAdNode : intptr_t {
    // Zero is also what a null node pointer converts to, so an element without an id and an absent
    // node look alike to the callbacks.
    NODE_OTHER = 0,
    NODE_PAGE = 1,
    NODE_ADS = 2,
    NODE_AD_INFO = 3,
    NODE_AD_URL = 4,
    NODE_TITLE = 5,
    NODE_SHORT_INTRO = 6,
    NODE_URL_BIG_POSTER = 7,
    NODE_CLICK_REPORT = 8,
    NODE_OTHER_REPORT = 9,
    NODE_OTHER_CLICK_REPORT = 10,
    NODE_END_PV = 11,
    NODE_END_LINK = 12,
    NODE_HOLD_SECONDS = 13,
    NODE_INTERVAL_VALID = 14,
    NODE_INTERVAL = 15,
    NODE_MATERIAL_DEL_TIME = 16,
};

struct NodeName {
    const char* name;
    LaunchAdNode node;
};
// Names are compared exactly, case included. A new field needs an id above, a row here and a case
// in XmlValueProc; without the row its element becomes NODE_OTHER and its text is dropped.
const NodeName kNodes[] = {
    {"page", NODE_PAGE},
    {"ads", NODE_ADS},
    {"ad_info", NODE_AD_INFO},
    {"ad_url", NODE_AD_URL},
    {"title", NODE_TITLE},
    {"short_intro", NODE_SHORT_INTRO},
    {"url_big_poster", NODE_URL_BIG_POSTER},
    {"ad_click_tj_url", NODE_CLICK_REPORT},
    {"ad_other_tj_url", NODE_OTHER_REPORT},
    {"ad_other_tj_click_url", NODE_OTHER_CLICK_REPORT},
    {"endPv", NODE_END_PV},
    {"endLink", NODE_END_LINK},
    {"holdSeconds", NODE_HOLD_SECONDS},
    {"isValidShowAdsInternalWhenActiveApp", NODE_INTERVAL_VALID},
    {"showAdsInternalWhenActiveApp", NODE_INTERVAL},
    {"materialDelTime", NODE_MATERIAL_DEL_TIME},
};

// The name alone decides, not the parent element: a "title" anywhere in the reply sets the ad's
// title.
LaunchAdNode NodeOf(const char* name) {
    if (!name) return NODE_OTHER;
    for (const NodeName& n : kNodes)
        if (std::strcmp(n.name, name) == 0) return n.node;
    return NODE_OTHER;
}

// An empty result means there is no directory. Callers test for it, since joining a name to an
// empty text would give a path relative to the working directory.
std::string ConfigDir() {
    const char* config = CQNLogicKits::getConfigDir();
    if (!config) return std::string();
    std::string dir = config;
    qn_append_slash(dir);
    return dir;
}

// No separator is put between the two parts, so this relies on the cache directory ending in a
// slash.
std::string CacheAdsDir() {
    const char* cache = CQNLogicKits::getCacheDir();
    return cache ? std::string(cache) + kAdsDir : std::string();
}

bool EndsWith(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    // The length is tested first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The path of a picture URL under dir; "" when it gives no picture name.
std::string PicturePath(const std::string& dir, const std::string& url) {
    std::string name = PosterPictureName(url);
    // An empty name must not yield dir alone, which callers would take for the path of a picture.
    return name.empty() ? std::string() : dir + name;
}

// A picture download saved to a file and not parsed.
unsigned RequestPicture(const std::string& url, const std::string& dir, int tag) {
    std::string name = PosterPictureName(url);
    // Zero means that nothing was requested; an unusable name or a missing directory stops here,
    // before the proxy is involved.
    if (name.empty() || dir.empty()) return 0;
    ReqFileParams params{.url = url,
                         .saveDir = dir,
                         .fileName = name,
                         .moduleId = MODULE_POSTER,
                         .tag = tag,
                         .isFile = false,
                         .saveToFile = true};
    return CDataProxy::GetInstance()->AddFileRequest(params);
}

}  // namespace

std::string PosterPictureName(const std::string& url) {
    std::string name = qn_get_file_name(url);
    // c_str() ends at the first NUL for the C function, which would then judge only the front part
    // of the name; names with an embedded NUL are therefore refused first.
    if (name.find('\0') != std::string::npos || zs_is_safe_name_component(name.c_str()) != 1) return std::string();
    // Only this copy is lowered for the suffix test; the name returned keeps its case, so
    // "Start.PNG" is accepted and stays "Start.PNG".
    std::string lower = name;
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 have where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Something has to precede the suffix: "a.png" passes with 5 characters against 4, while
    // ".png" alone gives an empty result.
    for (const char* suffix : {".png", ".jpg", ".jpeg", ".gif"})
        if (EndsWith(lower, suffix) && lower.size() > std::strlen(suffix)) return name;
    return std::string();
}

// The proxy was handed a plain pointer to this object, so the registration must not outlive it,
// even if uninitModule was not called.
CPoster::~CPoster() { CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_POSTER); }

int CPoster::initModule() {
    CDataProxy::GetInstance()->RegisterCallBackTarget(MODULE_POSTER, this);
    return 0;
}

int CPoster::uninitModule() {
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_POSTER);
    return 0;
}

void CPoster::SetAppInfo(const _APP_CONFIG_DATA& config) {
    m_info.loadingMaxTimeout = config.loading_max_timeout;
    m_info.gifVisible = config.loading_gif_visible;
    m_info.gifLeft = config.loading_gif_left;
    m_info.gifTop = config.loading_gif_top;
    m_info.loadingBgUrl = config.loading_bg;
    m_info.loadingBgRetinaUrl = config.loading_retina_bg;
    m_info.loadingGifUrl = config.loading_gif_url;
    std::string dir = ConfigDir();
    // The settings and URLs above are already updated at this point; only the two paths keep their
    // earlier values.
    if (dir.empty()) return;
    m_info.loadingPicturePath =
        PicturePath(dir, qn_is_iphone5_screen() ? m_info.loadingBgRetinaUrl : m_info.loadingBgUrl);
    m_info.loadingGifPath = PicturePath(dir, m_info.loadingGifUrl);
}

void CPoster::requestLoadingPics() {
    std::string dir = ConfigDir();
    if (dir.empty()) return;
    POSTER_LOG("home path: %s\n", dir.c_str());
    const std::string& url = qn_is_retina() ? m_info.loadingBgRetinaUrl : m_info.loadingBgUrl;
    POSTER_LOG("loading poster url: %s\n", url.c_str());
    RequestPicture(url, dir, POSTER_TAG_LOADING_BG);
    // The request ids are dropped here; the outcome of either picture shows up only in the log, by
    // tag, in ReqDownloadDoneProc.
    if (m_info.gifVisible != 0) RequestPicture(m_info.loadingGifUrl, dir, POSTER_TAG_LOADING_GIF);
}

int CPoster::requestLaunchPosterAds() {
    std::string dir = CacheAdsDir();
    // Tested before the record is replaced, so the ad held so far survives this failure.
    if (dir.empty()) return POSTER_RESULT_NO_CACHE_DIR;
    // Frees the previous record: a pointer obtained earlier from GetLaunchAd or
    // GetLocalLaunchPosterAds is invalid from here on.
    m_launchAd = std::make_unique<_LaunchPosterAdsType>();
    std::string host = QNLogicSetting(POSTER_AD_HOST_KEY);
    // The new record then stays empty, with its result at POSTER_RESULT_UNREAD.
    if (host.empty()) return 0;
    std::string url = "http://" + host + "/adlistrequest?positionid=" + std::to_string(POSTER_LAUNCH_AD_POSITION) +
                      "&pid=" + qn_get_peer_id();
    POSTER_LOG("Launch Poster Ads url: %s\n", url.c_str());
    ReqFileParams params{.saveDir = dir,
                         .fileName = POSTER_ADS_FILE_NAME,
                         .moduleId = MODULE_POSTER,
                         .tag = POSTER_TAG_LAUNCH_ADS,
                         .isFile = true,
                         .isXml = true,
                         .saveToFile = true};
    // Fills params.url, which the initializer above leaves out, so it has to run before the
    // request is added.
    AppendCommonQuery(params.url, url);
    return static_cast<int>(CDataProxy::GetInstance()->AddFileRequest(params));
}

_LaunchPosterAdsType* CPoster::GetLocalLaunchPosterAds() {
    std::string dir = CacheAdsDir();
    m_launchAd = std::make_unique<_LaunchPosterAdsType>();
    if (dir.empty()) {
        // No parse will run in this case, so XmlDoneProc cannot post the answer and it is posted
        // here.
        PostLaunchAd();
        return nullptr;
    }
    ReqXmlParams params;
    params.tag = POSTER_TAG_LAUNCH_ADS;
    params.moduleId = MODULE_POSTER;
    // The fields are read right after this call, so the parse has to have run its callbacks by the
    // time it returns. On failure the caller gets null, but the record stays in m_launchAd for
    // GetLaunchAd.
    if (CDataProxy::GetInstance()->ParseXmlFile(dir + POSTER_ADS_FILE_NAME, params) != 0) return nullptr;
    m_launchAd->result = 0;
    // Remembered so that a later reply naming another picture can have this one's file removed.
    m_launchAdPictureUrl = m_launchAd->pictureUrl;
    return m_launchAd.get();
}

std::string CPoster::GetLaunchAdPicturePath(const std::string& url) const {
    std::string dir = CacheAdsDir();
    return dir.empty() ? std::string() : PicturePath(dir, url);
}

void CPoster::DeleteLaunchAdPicture() {
    // Empty until a cached ad with a picture has been read; there is then nothing to delete.
    if (m_launchAdPictureUrl.empty()) return;
    std::string path = GetLaunchAdPicturePath(m_launchAdPictureUrl);
    if (path.empty()) return;
    zs_delete_file(path.c_str());
    zs_delete_file((path + ".modify.dat").c_str());
}

void CPoster::RequestLaunchAdPicture() {
    if (!m_launchAd || m_launchAd->pictureUrl.empty()) return;
    // Whole URLs are compared, not file names. If the cached ad used a.jpg and the reply names
    // b.jpg, a.jpg and a.jpg.modify.dat are deleted before b.jpg is requested; with the same URL
    // the file stays in place.
    if (m_launchAdPictureUrl != m_launchAd->pictureUrl) DeleteLaunchAdPicture();
    RequestPicture(m_launchAd->pictureUrl, CacheAdsDir(), POSTER_TAG_LAUNCH_AD_PICTURE);
}

void CPoster::PostLaunchAd() { qn_protoCallRsp_C(kLaunchAdsAnswer, fnd::Value()); }

void CPoster::ReqDownloadDoneProc(unsigned requestId, int tag, ReqActionParamsType*, int result) {
    POSTER_LOG("%s:%d requestId:%u retval:%d tag:%d\n", __func__, __LINE__, requestId, result, tag);
    switch (tag) {
    case POSTER_TAG_LOADING_BG: POSTER_LOG("loading poster request ret:%d.\n", result); break;
    case POSTER_TAG_LOADING_GIF: POSTER_LOG("loading animation request ret:%d.\n", result); break;
    case POSTER_TAG_LAUNCH_ADS:
        if (result == 0) break;  // the XML reading follows
        // Stored before posting, because rspGotLaunchPosterAds decides by this result what the
        // screen receives.
        if (m_launchAd) m_launchAd->result = result;
        PostLaunchAd();
        break;
    default: break;
    }
}

int CPoster::XmlNodeProc(int tag, Destructable*, void*, void*, int, const char* name, void** outA, void**) {
    // The id itself travels in the pointer and comes back as nodeA in XmlAttrProc and
    // XmlValueProc. Nothing is allocated, so XmlNodeEndProc has nothing to free, and the value
    // must never be dereferenced.
    if (tag == POSTER_TAG_LAUNCH_ADS && outA) *outA = reinterpret_cast<void*>(NodeOf(name));
    return 0;
}

int CPoster::XmlNodeEndProc(int, Destructable*, void*, void*, int, const char*) { return 0; }

int CPoster::XmlAttrProc(int tag, Destructable*, void* nodeA, void*, int, const char* name, const char* value) {
    if (tag != POSTER_TAG_LAUNCH_ADS || !m_launchAd || !name || !value) return 0;
    if (reinterpret_cast<intptr_t>(nodeA) != NODE_AD_URL) return 0;
    // Each call carries one attribute. Text that is not a number gives 0 here and for ad_id.
    if (std::strcmp(name, "action") == 0) m_launchAd->action = std::atoi(value);
    if (std::strcmp(name, "ad_id") == 0) m_launchAd->adId = static_cast<uint64_t>(std::atoll(value));
    return 0;
}

int CPoster::XmlValueProc(int tag, Destructable*, void* nodeA, void*, int, const char* text) {
    if (tag != POSTER_TAG_LAUNCH_ADS || !m_launchAd || !text) return 0;
    _LaunchPosterAdsType& ad = *m_launchAd;
    // Each text replaces the field's earlier value rather than being appended to it.
    switch (reinterpret_cast<intptr_t>(nodeA)) {
    case NODE_AD_URL: ad.adUrl = text; break;
    case NODE_TITLE: ad.title = text; break;
    case NODE_URL_BIG_POSTER: ad.pictureUrl = text; break;
    case NODE_CLICK_REPORT: ad.clickReportUrl = text; break;
    case NODE_OTHER_REPORT: ad.otherReportUrl = text; break;
    case NODE_OTHER_CLICK_REPORT: ad.otherClickReportUrl = text; break;
    case NODE_END_PV: ad.endPvUrl = text; break;
    case NODE_END_LINK: ad.endLinkUrl = text; break;
    case NODE_HOLD_SECONDS: ad.holdSeconds = std::atoi(text); break;
    // Only a value that reads as 1 switches the interval on: "1" gives 1, while "2" and "true"
    // both give 0.
    case NODE_INTERVAL_VALID: ad.showAdsIntervalValid = std::atoi(text) == 1 ? 1 : 0; break;
    case NODE_INTERVAL: ad.showAdsInterval = std::atoi(text); break;
    case NODE_MATERIAL_DEL_TIME: ad.materialDelTime = text; break;
    default: break;
    }
    return 0;
}

int CPoster::XmlDoneProc(int tag, Destructable*, int result) {
    if (tag == POSTER_TAG_LAUNCH_ADS) LaunchPosterAdsXmlDoneProc(result);
    return 0;
}

void CPoster::LaunchPosterAdsXmlDoneProc(int result) {
    POSTER_LOG("%d: LaunchPosterAdsXmlDoneProc: %d\n", __LINE__, result);
    if (m_launchAd) {
        m_launchAd->result = result;
        // Only a complete reply starts the picture download; after a failed parse the record may
        // be partly filled.
        if (result == 0) RequestLaunchAdPicture();
    }
    // Comes last so that the result is in place when the answer is handled; it is posted even
    // without a record, and the operation then answers nil.
    PostLaunchAd();
}
