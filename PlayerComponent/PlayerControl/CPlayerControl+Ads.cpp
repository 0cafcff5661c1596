// The ads before an online movie: the list asked of the ads module, the ad
// test, each ad opened in the movie's engine, and the ads' reports and
// queries.
#include "PlayerControl/CPlayerControl.h"

#include <memory>

#include "PlayerControl/CPlayerControlKits.h"
#include "PlayerControl/MediaPlayer.h"
#include "PlayerControl/PlayerSupport.h"
#include "iVistelLogic/PlayerHost/IReportHost.h"

using player_control::PointerText;

namespace {

// With a start position of 0, rfind can only match at index 0, so the test stops there instead of
// searching the whole text.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

uint32_t CPlayerControl::AdsSpan() { return s_adsSpan; }
uint32_t CPlayerControl::AdsLoadCounter() { return s_adsLoadCounter; }

// The ads before the movie ---------------------------------------------------------------

void CPlayerControl::ReqBeforeBatchAds() {
    // Without an ads module no answer would ever arrive, so the movie opens at once.
    if (m_pAdsHost == nullptr) {  // as after a failed request
        OpenMovieWithoutAds();
        return;
    }
    // The request lives only until this method returns. The control passes itself as the receiver,
    // and RspBeforeBatchAds carries on from the answer.
    auto request = std::make_unique<ReqBeforeBatchAdsParams>();
    request->guestId = m_guestId;
    request->movieId = static_cast<int32_t>(m_pMovieInfo->movieId);
    m_pAdsHost->ReqBeforeBatchAds(request.get(), this);
}

// Ads go only before the first part of an online movie, and only at every span-th count: with a
// span of 3 the counter values 0, 3 and 6 pass, while 1, 2, 4 and 5 do not. An https URL fails the
// prefix test.
bool CPlayerControl::AdTestPasses(const std::string& adMediaUrl) const {
    const _PlayerMovieInfo& info = *m_pMovieInfo;
    // The span is 0 until an online request has set it; 1 stands in so that the remainder below
    // never divides by zero.
    const uint32_t span = s_adsSpan != 0 ? s_adsSpan : 1;
    return info.playType == PLAY_TYPE_VOD && info.partIndex == 0 && !adMediaUrl.empty() &&
           StartsWith(adMediaUrl, "http://") && s_adsLoadCounter % span == 0 && !m_skipAds;
}

// Copies one list entry into the movie record, because PlayBeforeBatchAds and the reports read the
// ad from there and not from the list. The list must exist and the index must lie inside it; both
// callers see to that. The movie's own URLs are left alone.
void CPlayerControl::TakeAd(int index) {
    _PlayerMovieInfo& info = *m_pMovieInfo;
    const AdsInfo& ad = m_pAdsParams->entries[index];
    info.adId = static_cast<uint32_t>(ad.adId);
    info.adLength = static_cast<uint32_t>(ad.adLen);
    info.adSdkProvider = static_cast<uint32_t>(ad.sdkProvider);
    info.adLinkKind = ad.adUrlNumber;
    info.adMediaUrl = ad.playUrl;
    info.adLinkUrl = ad.adUrl;
    // The names cross over here: the entry's clickReportUrl is what ReportAdEnd sends, and its
    // clickOutReportUrl is what ReportWhenClickAds sends.
    info.adEndReportUrl = ad.clickReportUrl;
    info.adClickReportUrl = ad.clickOutReportUrl;
    info.adEndMonitorUrl = ad.otherReportUrl;
    info.adStartReportUrl = ad.startPvUrl;
    info.adStartMonitorUrl = ad.startLinkUrl;
    info.adClickMonitorUrl = ad.thirdClickMonitorUrl;
}

void CPlayerControl::RspBeforeBatchAds(ReqBeforeBatchAdsParams* answer) {
    if (answer == nullptr || m_pMovieInfo == nullptr) return;
    // The count comes from outside and bounds the copy below, so it is held between 0 and the size
    // of the entries array.
    const int32_t count = answer->count < 0 ? 0 : answer->count > ADS_BEFORE_BATCH_MAX ? ADS_BEFORE_BATCH_MAX : answer->count;
    if (answer->result == 0 && count > 0) {
        auto list = std::make_unique<ReqBeforeBatchAdsParams>();
        list->guestId = answer->guestId;
        list->count = count;
        list->movieId = answer->movieId;
        list->totalLength = answer->totalLength;
        list->remainLength = answer->totalLength;
        for (int32_t i = 0; i < count; ++i) {
            AdsInfo& to = list->entries[i];
            const AdsInfo& from = answer->entries[i];
            to = from;
            to.sdkCompany = 0;
            to.startPv3Url.clear();
        }
        // The list is stored before the test because TakeAd reads its entry through m_pAdsParams.
        m_pAdsParams = std::move(list);
        if (AdTestPasses(m_pAdsParams->entries[0].playUrl)) {
            TakeAd(0);
            // currentIndex names the next ad to play, so it stays one ahead of the ad on screen.
            m_pAdsParams->currentIndex = 1;
            PlayBeforeBatchAds();
            PLAYER_LOG("this:%s play ads.", fnd::Value(PointerText(this)));
            return;
        }
    }
    OpenMovieWithoutAds();
}

void CPlayerControl::OpenMovieWithoutAds() {
    // The level is chosen first, since PlayMovie looks up its URL by displayLevel.
    m_pMovieInfo->displayLevel = SelectBestDisplayLevel(*m_pMovieInfo);
    PlayMovie();
    // An opening without ads counts too. With a span of 3, a counter of 1 goes to 2 and then 3,
    // and the next test can pass again.
    ++s_adsLoadCounter;
    PLAYER_LOG("this:%s play movie.", fnd::Value(PointerText(this)));
}

void CPlayerControl::PlayBeforeBatchAds() {
    _PlayerMovieInfo& info = *m_pMovieInfo;
    uint32_t taskId = 0;
    // A failed task only leaves 0 in the history record; the ad is still played from its URL.
    if (ad_create_task(info.adMediaUrl.c_str(), &taskId) != 0) taskId = 0;
    if (m_pHistoryHost != nullptr) {
        AdPlayRecord record;
        record.adId = info.adId;
        record.kind = 3;
        record.taskId = taskId;
        m_pHistoryHost->AddAdRecord(&record);
    }
    const int result = m_pMediaPlayer != nullptr ? m_pMediaPlayer->Load(info.adMediaUrl.c_str()) : -1;
    // In this phase AdjustPositionAfterLoad does nothing, so the movie's resume second is not
    // applied to the ad.
    m_playPhase = PHASE_AD;
    if (result != 0)
        post("rspLoadResult:", engine_id(), result);
    else
        StartLoadTimeout();
    post("rspPlayType:", engine_id(), PHASE_AD);
}

// The ads' reports and queries -----------------------------------------------------------

int CPlayerControl::SendAdReport(const std::string& reportUrl, const std::string& monitorUrl, uint32_t provider) {
    // Returns 1 when a report was handed over and 0 when there was nothing to send it with.
    if (m_pReportHost == nullptr || m_pMovieInfo == nullptr) return 0;
    int64_t position = 0, total = 0;
    GetPlayPosition(&position, &total);
    _AdReportInfo report;
    report.clicked = 1;
    // A position of 0 counts as unknown, and the total length is reported instead.
    report.playLength = static_cast<int>(position != 0 ? position : total);
    report.monitorKind = static_cast<int>(provider);
    report.reportUrl = reportUrl;
    report.monitorUrl = monitorUrl;
    m_pReportHost->Report(report);
    return 1;
}

int CPlayerControl::ReportAdStart() {
    if (m_pMovieInfo == nullptr) return 0;
    return SendAdReport(m_pMovieInfo->adStartReportUrl, m_pMovieInfo->adStartMonitorUrl, m_pMovieInfo->adSdkProvider);
}

int CPlayerControl::ReportWhenClickAds() {
    if (m_pMovieInfo == nullptr) return 0;
    return SendAdReport(m_pMovieInfo->adClickReportUrl, m_pMovieInfo->adClickMonitorUrl, m_pMovieInfo->adSdkProvider);
}

// Only an ad seen to its end (or of no known position) reports its end and
// counts.
int CPlayerControl::ReportAdEnd(const _PlayerMovieInfo& copy) {
    if (m_pReportHost == nullptr) return -1;
    int64_t position = 0, total = 0;
    GetPlayPosition(&position, &total);
    // For an ad of 15 seconds the positions 14, 15 and 0 go on to the report, while 13 leaves
    // without reporting or counting.
    if (position != 0 && position != total && position != total - 1) return 0;
    _AdReportInfo report;
    report.clicked = 1;
    report.playLength = static_cast<int>(position != 0 ? position : total);
    report.monitorKind = static_cast<int>(copy.adSdkProvider);
    report.reportUrl = copy.adEndReportUrl;
    report.monitorUrl = copy.adEndMonitorUrl;
    m_pReportHost->Report(report);
    ++s_adsLoadCounter;
    return 0;
}

void CPlayerControl::PlayNextAdOrMovie() {
    if (m_pMovieInfo == nullptr) return;
    ReqBeforeBatchAdsParams* list = m_pAdsParams.get();
    // currentIndex above 0 means an ad of this list was already started. With three ads, index 1
    // plays entries[1] and moves to 2; at 3 the list is used up and the movie opens. Each further
    // ad has to pass the ad test again.
    if (list != nullptr && list->count > 1 && list->currentIndex > 0 && list->currentIndex < list->count &&
        AdTestPasses(list->entries[list->currentIndex].playUrl)) {
        TakeAd(list->currentIndex);
        list->currentIndex += 1;
        PlayBeforeBatchAds();
        return;
    }
    m_pMovieInfo->displayLevel = SelectBestDisplayLevel(*m_pMovieInfo);
    PlayMovie();
}

int CPlayerControl::GetAdsTotalTime() { return m_pAdsParams != nullptr ? m_pAdsParams->totalLength : 0; }
int CPlayerControl::GetCurAdsTime() { return m_pMovieInfo != nullptr ? static_cast<int>(m_pMovieInfo->adLength) : 0; }
int CPlayerControl::GetRemainingAdsCount() {
    // The playing ad is included: of three ads, the first gives 3 - 1 + 1 = 3 and the last 3 - 3 +
    // 1 = 1.
    return m_pAdsParams != nullptr ? m_pAdsParams->count - m_pAdsParams->currentIndex + 1 : 0;
}

int CPlayerControl::GetRemainingAdsTotalTime() {
    ReqBeforeBatchAdsParams* list = m_pAdsParams.get();
    if (list == nullptr) return 0;
    // The call itself lowers remainLength, so the figure holds for one call per ad.
    // entries[currentIndex - 2] is the ad before the playing one: with lengths 15 and 30 and a
    // total of 45, the call during the second ad gives 30.
    if (list->count > 1 && list->currentIndex >= 2 && list->currentIndex - 2 < ADS_BEFORE_BATCH_MAX &&
        list->remainLength > 0) {
        list->remainLength -= list->entries[list->currentIndex - 2].adLen;
        if (list->remainLength < 0) list->remainLength = 0;
    }
    return list->remainLength;
}

void CPlayerControl::GetAdRelatedUrl(uint32_t* kind, std::string* url) {
    // Without a record neither output is written, so the caller's values stay.
    if (m_pMovieInfo == nullptr) return;
    *kind = m_pMovieInfo->adLinkKind;
    *url = m_pMovieInfo->adLinkUrl;
}
