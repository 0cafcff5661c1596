#include "iVistelLogic/Ads/CAds.h"

#include <arpa/inet.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "QN/QNFramework.h"
#include "QN/qnzv_log.h"
#include "host/foundation/date_format.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/QNUrlBuilder.h"
#include "manager/dxe_interface.h"

namespace {

const char kBeforeBatchAnswer[] = "rspGotBeforeBatchAds:";

// Whether the ad-list host ("name:port", "a.b.c.d:port" or "[v6]:port") is an
// address rather than a name: a date label can be put only before a name.
bool IsAddressHost(const std::string& host) {
    if (!host.empty() && host[0] == '[') return true;
    const std::string name = host.substr(0, host.rfind(':'));
    in_addr address{};
    return inet_pton(AF_INET, name.c_str(), &address) == 1;
}

// The elements of both replies; an element's node id travels as its first
// reader value.
enum AdsNode : intptr_t {
    NODE_AD_INFO = 0,
    NODE_RMD_AD_INFO = 1,
    NODE_PLAY_URL = 2,
    NODE_AD_URL = 3,
    NODE_TITLE = 4,
    NODE_SHORT_INTRO = 5,
    NODE_POSTER_URL = 6,
    NODE_CLICK_REPORT = 7,
    NODE_CLICK_OUT_REPORT = 8,
    NODE_OTHER_REPORT = 9,
    NODE_OTHER_CLICK_REPORT = 10,
    NODE_START_PV = 11,
    NODE_START_PV3 = 12,
    NODE_START_LINK = 13,
    NODE_THIRD_CLICK_MONITOR = 14,
    NODE_OTHER = 17,
};

struct NodeName {
    const char* name;
    AdsNode node;
};

const NodeName kBeforeBatchNodes[] = {
    {"ad_info", NODE_AD_INFO},
    {"ad_play_url", NODE_PLAY_URL},
    {"ad_url", NODE_AD_URL},
    {"ad_click_tj_url", NODE_CLICK_REPORT},
    {"ad_click_out_tj_url", NODE_CLICK_OUT_REPORT},
    {"ad_other_tj_url", NODE_OTHER_REPORT},
    {"ad_other_click_out_tj_url", NODE_OTHER_CLICK_REPORT},  // known, not kept
    {"startPv", NODE_START_PV},
    {"startpv3", NODE_START_PV3},
    {"startLink", NODE_START_LINK},
    {"thirdClickMonitorUrl", NODE_THIRD_CLICK_MONITOR},
};

const NodeName kRcmmdNodes[] = {
    {"ad_info", NODE_AD_INFO},
    {"rmd_ad_info", NODE_RMD_AD_INFO},
    {"ad_url", NODE_AD_URL},
    {"rmd_ad_url", NODE_AD_URL},
    {"title", NODE_TITLE},
    {"rmd_title", NODE_TITLE},
    {"short_intro", NODE_SHORT_INTRO},
    {"rmd_short_intro", NODE_SHORT_INTRO},
    {"url_big_poster", NODE_POSTER_URL},
    {"rmd_url_poster", NODE_POSTER_URL},
    {"ad_click_tj_url", NODE_CLICK_REPORT},
    {"rmd_ad_click_tj_url", NODE_CLICK_REPORT},
    {"ad_other_tj_url", NODE_OTHER_REPORT},
    {"rmd_ad_other_tj_url", NODE_OTHER_REPORT},
    {"ad_other_tj_click_url", NODE_OTHER_CLICK_REPORT},
    {"rmd_ad_other_tj_click_url", NODE_OTHER_CLICK_REPORT},
};

template <size_t N>
AdsNode NodeOf(const NodeName (&table)[N], const char* name) {
    if (!name) return NODE_OTHER;
    for (const NodeName& entry : table)
        if (std::strcmp(entry.name, name) == 0) return entry.node;
    return NODE_OTHER;
}

AdsNode NodeOfValue(void* value) { return static_cast<AdsNode>(reinterpret_cast<intptr_t>(value)); }

// The field of an ad that a text element fills; null for none.
std::string* BeforeBatchText(AdsInfo& ad, AdsNode node) {
    switch (node) {
    case NODE_PLAY_URL: return &ad.playUrl;
    case NODE_AD_URL: return &ad.adUrl;
    case NODE_CLICK_REPORT: return &ad.clickReportUrl;
    case NODE_CLICK_OUT_REPORT: return &ad.clickOutReportUrl;
    case NODE_OTHER_REPORT: return &ad.otherReportUrl;
    case NODE_START_PV: return &ad.startPvUrl;
    case NODE_START_PV3: return &ad.startPv3Url;
    case NODE_START_LINK: return &ad.startLinkUrl;
    case NODE_THIRD_CLICK_MONITOR: return &ad.thirdClickMonitorUrl;
    default: return nullptr;
    }
}

std::string* RcmmdText(RcmmdAds& ad, AdsNode node) {
    switch (node) {
    case NODE_AD_URL: return &ad.adUrl;
    case NODE_TITLE: return &ad.title;
    case NODE_SHORT_INTRO: return &ad.shortIntro;
    case NODE_POSTER_URL: return &ad.posterUrl;
    case NODE_CLICK_REPORT: return &ad.clickReportUrl;
    case NODE_OTHER_REPORT: return &ad.otherReportUrl;
    case NODE_OTHER_CLICK_REPORT: return &ad.otherClickReportUrl;
    default: return nullptr;
    }
}

// The kept ads into the answer from entry 0, in place order.
void FillAnswer(BeforeBatchParam& param) {
    ReqBeforeBatchAdsParams& answer = param.answer;
    int64_t total = 0;
    answer.count = 0;
    for (int place = 0; place < ADS_BEFORE_BATCH_MAX; ++place) {
        if (!param.filled[place]) continue;
        answer.entries[answer.count++] = param.placed[place];
        total += param.placed[place].adLen;
    }
    answer.totalLength = static_cast<int32_t>(total > INT32_MAX ? INT32_MAX : total < INT32_MIN ? INT32_MIN : total);
}

}  // namespace

CAds::~CAds() {
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_ADS);
    clearAdsList();
}

int CAds::initModule() {
    CDataProxy::GetInstance()->RegisterCallBackTarget(MODULE_ADS, this);
    return 0;
}

int CAds::uninitModule() {
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_ADS);
    return 0;
}

void CAds::clearAdsList() {
    for (RcmmdAds* ad : m_adsList) delete ad;
    m_adsList.clear();
    delete m_currentAd;
    m_currentAd = nullptr;
}

void CAds::answerBeforeBatch(BeforeBatchParam* param, int32_t result) {
    std::unique_ptr<BeforeBatchParam> record(param);
    record->answer.result = result;
    qn_protoCallRsp_C(kBeforeBatchAnswer, record);  // a record not posted is freed with it
}

int CAds::ReqBeforeBatchAds(ReqBeforeBatchAdsParams* request, IMovieInfoGuest* guest) {
    m_guest = guest;
    auto param = std::make_unique<BeforeBatchParam>();
    if (!request) {
        answerBeforeBatch(param.release(), ADS_RESULT_FAILED);
        return 0;
    }
    param->answer.guestId = request->guestId;
    std::string host = QNLogicSetting(ADS_AD_LIST_HOST_KEY);
    std::string date = fnd::DateFormatter("yyyyMMdd").format(fnd::date_now());
    if (host.empty() || date.size() != 8) {
        answerBeforeBatch(param.release(), ADS_RESULT_FAILED);
        return 0;
    }
    const char* peerId = dxe_get_peerid();
    // The list comes from the day's name under the host (its zone answers
    // every day's name); an address has no such names and is asked itself.
    const std::string day_host = IsAddressHost(host) ? host : date + "." + host;
    std::string url = "http://" + day_host + "/adlistrequest?positionid=1888&pid=" +
                      (peerId ? peerId : "") + "&movieid=" + std::to_string(request->movieId);
    ReqFileParams params{.moduleId = MODULE_ADS,
                         .owner = param.get(),
                         .tag = ADS_TAG_BEFORE_BATCH,
                         .isFile = true,
                         .isXml = true,
                         .saveToFile = false};
    AppendCommonQuery(params.url, url);
    QNZV_LOG(PAGE_PLAYER, "before batch ads url:%s", fnd::Value(params.url));
    if (CDataProxy::GetInstance()->AddFileRequest(params) == 0) {
        answerBeforeBatch(param.release(), ADS_RESULT_FAILED);
        return 0;
    }
    param.release();  // the request's now; its completion or its parse answers
    return 0;
}

void CAds::DeliverBeforeBatchAds(BeforeBatchParam* param) {
    if (!param || !m_guest || m_guest->CheckGuestId(param->answer.guestId) != 1) return;
    m_guest->RspBeforeBatchAds(&param->answer);
}

ReqFileParams CAds::RcmmdAdsRequest() {
    const char* cache = CQNLogicKits::getCacheDir();
    ReqFileParams params{.saveDir = cache ? std::string(cache) + "ads" : std::string(),
                         .fileName = "rcmmd_ads.xml",
                         .moduleId = MODULE_ADS,
                         .tag = ADS_TAG_RCMMD,
                         .isFile = true,
                         .isXml = true,
                         .saveToFile = true};
    std::string host = QNLogicSetting(ADS_AD_DISPATCH_HOST_KEY);
    if (!host.empty()) AppendCommonQuery(params.url, host + "/AdDispatch?act=0&adv=2");
    return params;
}

// The request stays unsent: the service's ad-dispatch reply is read only
// from a file handed to ParseXmlFile.
void CAds::ReqRcmmdAds(IAdsTarget* target) {
    m_adsTarget = target;
    clearAdsList();
    ReqFileParams params = RcmmdAdsRequest();
    QNZV_LOG(PAGE_HOME, "recommendation ads url:%s", fnd::Value(params.url));
}

void CAds::ReqDownloadDoneProc(unsigned, int tag, ReqActionParamsType* request, int result) {
    if (result == 0) return;  // the parse and its end follow
    if (tag == ADS_TAG_BEFORE_BATCH) {
        auto* param = request ? dynamic_cast<BeforeBatchParam*>(request->owner) : nullptr;
        if (!param) return;
        request->owner = nullptr;
        answerBeforeBatch(param, result);
    } else if (tag == ADS_TAG_RCMMD && m_adsTarget) {
        m_adsTarget->OnGotAds(result, &m_adsList);
    }
}

int CAds::XmlNodeProc(int tag, Destructable* owner, void*, void*, int, const char* name, void** outA, void**) {
    AdsNode node = NODE_OTHER;
    if (tag == ADS_TAG_BEFORE_BATCH) {
        node = NodeOf(kBeforeBatchNodes, name);
        auto* param = dynamic_cast<BeforeBatchParam*>(owner);
        if (param && node == NODE_AD_INFO) {
            param->reading = AdsInfo();
            param->inAd = true;
        }
    } else if (tag == ADS_TAG_RCMMD) {
        node = NodeOf(kRcmmdNodes, name);
        if (node == NODE_AD_INFO || node == NODE_RMD_AD_INFO) {
            delete m_currentAd;  // an ad element left open by a broken reply
            m_currentAd = new RcmmdAds(node == NODE_AD_INFO);
        }
    }
    if (outA) *outA = reinterpret_cast<void*>(static_cast<intptr_t>(node));
    return 0;
}

int CAds::XmlNodeEndProc(int tag, Destructable* owner, void* nodeA, void*, int, const char*) {
    AdsNode node = NodeOfValue(nodeA);
    if (tag == ADS_TAG_BEFORE_BATCH && node == NODE_AD_INFO) {
        auto* param = dynamic_cast<BeforeBatchParam*>(owner);
        if (!param || !param->inAd) return 0;
        if (param->place >= 0 && param->place < ADS_BEFORE_BATCH_MAX) {
            param->placed[param->place] = param->reading;
            param->filled[param->place] = true;
        }
        if (param->place < ADS_BEFORE_BATCH_MAX) ++param->place;  // past the table it stays past it
        param->inAd = false;
    } else if (tag == ADS_TAG_RCMMD && (node == NODE_AD_INFO || node == NODE_RMD_AD_INFO) && m_currentAd) {
        m_adsList.push_back(m_currentAd);
        m_currentAd = nullptr;
    }
    return 0;
}

namespace {

// A number cut toward zero; 0 when it is none or lies outside 32 bits unsigned.
uint32_t UnsignedOf(const char* text) {
    const double value = std::trunc(std::atof(text));
    return value >= 0 && value <= UINT32_MAX ? static_cast<uint32_t>(value) : 0;
}

}  // namespace

int CAds::XmlAttrProc(int tag, Destructable* owner, void* nodeA, void*, int, const char* name, const char* value) {
    if (!name || !value) return 0;
    AdsNode node = NodeOfValue(nodeA);
    std::string attr = name;
    if (tag == ADS_TAG_BEFORE_BATCH) {
        auto* param = dynamic_cast<BeforeBatchParam*>(owner);
        if (!param || !param->inAd) return 0;
        AdsInfo& ad = param->reading;
        if (node == NODE_AD_URL) {
            ad.adUrlNumber = UnsignedOf(value);
        } else if (node == NODE_AD_INFO) {
            if (attr == "index") param->place = std::strtoll(value, nullptr, 10);
            else if (attr == "ad_id") ad.adId = std::atoi(value);
            else if (attr == "ad_len") ad.adLen = std::atoi(value);
            else if (attr == "sdkProvider") ad.sdkProvider = std::atoi(value);
            else if (attr == "sdkCompany") ad.sdkCompany = std::atoi(value);
        }
    } else if (tag == ADS_TAG_RCMMD && m_currentAd) {
        if (node == NODE_AD_URL && attr == "action") {
            m_currentAd->action = std::atoi(value);
        } else if (node == NODE_AD_INFO || node == NODE_RMD_AD_INFO) {
            if (attr == "rmd_index") m_currentAd->tabIndex = std::atoi(value);
            else if (attr == "ad_page") m_currentAd->tabIndex = std::atoi(value) - 1;
            else if (attr == "ad_id") m_currentAd->adId = std::strtoull(value, nullptr, 10);
            else if (attr == "ad_pos") m_currentAd->pos = std::atoi(value);
        }
    }
    return 0;
}

int CAds::XmlValueProc(int tag, Destructable* owner, void* nodeA, void*, int, const char* text) {
    if (!text) return 0;
    AdsNode node = NodeOfValue(nodeA);
    std::string* field = nullptr;
    if (tag == ADS_TAG_BEFORE_BATCH) {
        auto* param = dynamic_cast<BeforeBatchParam*>(owner);
        if (param && param->inAd) field = BeforeBatchText(param->reading, node);
    } else if (tag == ADS_TAG_RCMMD && m_currentAd) {
        field = RcmmdText(*m_currentAd, node);
    }
    if (field) *field = text;
    return 0;
}

int CAds::XmlDoneProc(int tag, Destructable* owner, int result) {
    if (tag == ADS_TAG_BEFORE_BATCH) {
        auto* param = dynamic_cast<BeforeBatchParam*>(owner);
        if (!param) return 0;
        if (result == 0) FillAnswer(*param);
        answerBeforeBatch(param, result);
    } else if (tag == ADS_TAG_RCMMD) {
        delete m_currentAd;  // an ad element the reply never closed
        m_currentAd = nullptr;
        if (m_adsTarget) m_adsTarget->OnGotAds(result, &m_adsList);
    }
    return 0;
}
