// CAds: logic module 19, the ads of the service.
//
// Pre-roll ads: the player control asks through IMovieInfoHost
// (ReqBeforeBatchAds with its guest id and the movie id). The module GETs
//   http://<local date yyyyMMdd>.<ad-list host>/adlistrequest?positionid=1888&pid=<peer id>&movieid=<id>
// plus the common query (setting "ui.service.ad_list": host and port), reads
// the XML reply in memory and posts "rspGotBeforeBatchAds:" with the
// request's BeforeBatchParam; the protocol centre hands it back to
// DeliverBeforeBatchAds, which calls the guest only while it is still set and
// accepts the guest id. Entries: every reply starts at place 0; an ad_info's
// "index" attribute sets its place, one without takes the place after the
// previous ad; places outside 0-9 are dropped, a place given twice keeps the
// later ad. The answer holds the kept ads from entry 0 in place order, their
// count and the sum of their lengths. A failed transfer or an unreadable
// reply answers its code with no ads; a request that cannot be sent answers
// -1 at once.
//
// Recommendation-page ads: ReqRcmmdAds remembers the IAdsTarget and empties
// the list; the ad-dispatch request is prepared (RcmmdAdsRequest) but not
// sent. A reply read through the XML slots under tag 0 (CDataProxy::ParseXmlFile)
// fills the list, and its end tells the target through OnGotAds.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/Ads/IAdsTarget.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"
#include "iVistelLogic/PlayerHost/IMovieInfoHost.h"
#include "iVistelLogic/PlayerHost/PlayerAdsRecords.h"

// Request tags of module 19.
enum AdsRequestTag : int {
    ADS_TAG_RCMMD = 0,
    ADS_TAG_BEFORE_BATCH = 1,
};

#define ADS_RESULT_FAILED -1
#define ADS_AD_LIST_HOST_KEY "ui.service.ad_list"       // host and port, without scheme
#define ADS_AD_DISPATCH_HOST_KEY "ui.service.ad_dispatch"  // scheme, host and port

// Owner record of one pre-roll request and payload of its answer.
struct BeforeBatchParam : public Destructable {
    ReqBeforeBatchAdsParams answer;  // what the guest gets
    // The reply being read.
    AdsInfo reading;                 // the ad_info element open now
    bool inAd = false;
    int64_t place = 0;               // where the open ad goes
    AdsInfo placed[ADS_BEFORE_BATCH_MAX];
    bool filled[ADS_BEFORE_BATCH_MAX] = {};
};

class CAds : public IDataProxyCallBackTarget, public IMovieInfoHost, public QNWX::IQNModule {
public:
    ~CAds() override;

    void ReqDownloadDoneProc(unsigned requestId, int tag, ReqActionParamsType* request, int result) override;
    int XmlNodeProc(int tag, Destructable* owner, void* parentA, void* parentB, int depth, const char* name,
                    void** outA, void** outB) override;
    int XmlNodeEndProc(int tag, Destructable* owner, void* nodeA, void* nodeB, int depth, const char* name) override;
    int XmlAttrProc(int tag, Destructable* owner, void* nodeA, void* nodeB, int depth, const char* name,
                    const char* value) override;
    int XmlValueProc(int tag, Destructable* owner, void* nodeA, void* nodeB, int depth, const char* text) override;
    int XmlDoneProc(int tag, Destructable* owner, int result) override;
    int initModule() override;
    int uninitModule() override;

    // 0; the answer comes through "rspGotBeforeBatchAds:". A null request is answered -1 at once.
    int ReqBeforeBatchAds(ReqBeforeBatchAdsParams* request, IMovieInfoGuest* guest) override;
    void ClearMovieInfoGuest() override { m_guest = nullptr; }
    // The answer to the guest, when it is set and owns the request's guest id.
    void DeliverBeforeBatchAds(BeforeBatchParam* param);

    void ReqRcmmdAds(IAdsTarget* target);
    const std::vector<RcmmdAds*>& GetRcmmdAdsList() const { return m_adsList; }
    // The ad-dispatch request as ReqRcmmdAds prepares it.
    static ReqFileParams RcmmdAdsRequest();

private:
    void clearAdsList();
    void answerBeforeBatch(BeforeBatchParam* param, int32_t result);

    std::vector<RcmmdAds*> m_adsList;  // owned
    RcmmdAds* m_currentAd = nullptr;   // owned while a reply's ad element is open
    IAdsTarget* m_adsTarget = nullptr;
    IMovieInfoGuest* m_guest = nullptr;
};
