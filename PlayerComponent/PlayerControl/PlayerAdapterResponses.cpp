// The adapter's return road: the player control's posted results, checked
// against the engine instance now playing, the next step of the player
// control, and the screen's Logic2UI messages. A message of several
// arguments goes to the screen as one array of them, in order.
#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "PlayerControl/CPlayerControl.h"
#include "PlayerControl/PlayerAdapter.h"
#include "PlayerControl/PlayerGlue.h"
#include "PlayerControl/PlayerSupport.h"
#include "QN/qnzv_log.h"
#include "iVistelLogic/PlayerHost/IMovieInfoHost.h"

// The format must be followed by at least one argument, because a comma stands before __VA_ARGS__.
// The calls here wrap each argument in an fnd::Value.
#define ADAPTER_LOG(format, ...) QNZV_LOG(PAGE_PLAYER, format, __VA_ARGS__)

namespace {

using V = fnd::Value;
// Stands for "no index" where 0 is a real one: it goes to PlayMovieIndex when no episode is named,
// and to the screen when the playing item is not in the list sent.
constexpr uint32_t kNoIndex = 0xffffffffu;

// Settles which Value constructor is taken, so result numbers go to the screen as a long whatever
// the type of the record's field.
V Long(long v) { return V(v); }

// Callers zero the record first and use its fields only after this has answered true.
bool ReadResult(const V& data, PostedResult* r) { return player_read_record(data, r); }

}  // namespace

// "第%s集" for a text of digits and "."; any other text as it is.
std::span<const char* const> player_adapter_screen_messages() {
    // Static storage keeps the returned span valid after the call. A message newly sent through
    // tell needs its name added here, spelled exactly as in the call, colons included.
    static const char* const names[] = {
        "rspLoadResult:", "rspPlayType:", "rspCloseResult:", "rspEOFResult:", "rspInitResult:", "rspPlayResult:",
        "rspPauseResult:", "rspStopResult:", "rspSeekResult:", "rspPlayerBufferringState:", "setVodDetailInfo:",
        "setVodDetailsAndRelatives:relatives:params:", "setLocalVodDetails:aIndex:", "setVodFavoriteState:",
        "updateMovieTitle:subTitle:", "setPlayerSubtitleInfo:", "RspEpisodePoster:", "RspRelativePoster:",
        "finishPlayAllEpisodesInSmallWidMode", "handleSideOptionViewForLocalPlaying"};
    return names;
}

// "12" becomes "第12集", while "Finale" comes back unchanged. Both the title message and the episode
// rows go through here, so an episode is named alike in both.
std::string player_episode_title(const std::string& title) {
    return is_episode_number_text(title.c_str()) ? "第" + title + "集" : title;
}

// The null test comes first, so a true answer also tells the caller that m_pPlayerControl may be
// dereferenced. The handlers below rely on that.
bool PlayerAdapter::isCurrent(const PostedResult& r) const {
    return m_pPlayerControl != nullptr && m_pPlayerControl->IsCurrentEngine(r.engineId) == 1;
}

bool PlayerAdapter::isOpenAndCurrent(const PostedResult& r) const {
    return isCurrent(r) && m_pPlayerControl->IsMediaPlayerClosed() == 0;
}

// The delegate is held weakly; the local strong reference keeps it alive while it is questioned.
bool PlayerAdapter::delegateAsks(const char* name) const {
    fnd::Ref d = m_delegate.lock();
    return d && d->responds_to(name);
}

void PlayerAdapter::killPlayRecordTimer() { m_cTimer->killTimer(CPlayerControl::kPlayRecordTimerId); }

void PlayerAdapter::rspInitResult(const V&) {}

// Takes a load result through to playback. The screen's playerState answer decides between Play
// and Pause, and the lists and the record timer follow only for value 0, the success value.
void PlayerAdapter::rspLoadResult(const V& data) {
    m_cTimer->killTimer(CPlayerControl::kLoadTimeoutTimerId);
    PostedResult r{};
    CPlayerControl* c = m_pPlayerControl.get();
    if (!ReadResult(data, &r) || c == nullptr || c->IsMediaPlayerClosed() != 0) return;
    if (tell("isOpenMovieFailedAlertViewShow").bool_value() || !isCurrent(r)) return;
    c->ResetEpisodeFlag();
    // While a switch is pending the screen is not told of this load, but the steps below still run
    // for it. A failed load ends at the next line, after the screen has had its value.
    if (!c->IsSwitchPending()) tell("rspLoadResult:", Long(r.value));
    if (r.value != 0) return;
    c->SetAudioFormat();
    c->SetVideoRect();
    c->AdjustPositionAfterLoad();
    const V state = tell("playerState");
    ADAPTER_LOG("player state on load: %s", V(state.bool_value() ? "YES" : "NO"));
    state.bool_value() ? c->Play() : c->Pause();
    handleDetailEpisodesAndRelativesInfo();
    setPlayRecordTimer();
}

// An ended ad is only closed, and rspCloseResult carries on from there. An ended movie has its
// state backed up before the next step is chosen: the next episode if there is one, else a pause
// in small window mode, else leaving the player.
void PlayerAdapter::rspEOFResult(const V& data) {
    PostedResult r{};
    if (ReadResult(data, &r) && isOpenAndCurrent(r)) {
        CPlayerControl& c = *m_pPlayerControl;
        if (c.GetPlayPhase() == CPlayerControl::PHASE_AD) {
            c.Close(false);  // its close result moves on to the next ad or the movie
        } else {
            c.BackUpMovieInfo();
            c.RefreshVodLocalMovieInfo();
            if (c.HasNextEpisode() == 1) {
                c.PlayMovieIndex(1, kNoIndex);
            } else if (tell("isInSmallWidMode").bool_value()) {
                c.Pause();
                tell("finishPlayAllEpisodesInSmallWidMode");
            } else {
                c.ExitPlayer(0);
            }
        }
    }
    killPlayRecordTimer();
}

void PlayerAdapter::rspCloseResult(const V& data) {
    PostedResult r{};
    CPlayerControl* c = m_pPlayerControl.get();
    if (c == nullptr || !ReadResult(data, &r)) {
        killPlayRecordTimer();
        return;
    }
    // An instance that is no longer current (another opened before its
    // result came) has nothing left to store or continue: the position
    // read now would be the new instance's, and its switch, ads and
    // record timer are not this result's.
    if (!isCurrent(r)) {
        ADAPTER_LOG("close result of ezv:%d dropped: not current", V(r.engineId));
        return;
    }
    // Ads leave no play record: position and favourite are stored only outside the ad phase.
    if (c->GetPlayPhase() != CPlayerControl::PHASE_AD) {
        int64_t position = 0, total = 0;
        c->GetPlayPosition(&position, &total);
        // Equal position and total mean the movie was played out, except 0 and 0, which says
        // nothing was measured. So 5400 of 5400 is stored as finished with position 0, 1200 of
        // 5400 keeps 1200, and 0 of 0 is stored as not finished.
        const bool finished = position == total && !(position == 0 && total == 0);
        if (finished) position = 0;
        if (r.value == 0) {
            c->BackUpPlayerStatus(position, finished, total);
            if (c->GetBackupPlayType() == PLAY_TYPE_VOD) c->UpdateFavorite(position, finished);
        }
    }
    c->SetPreLoadEnabled(true);
    // Three causes of a close part here. A pending switch goes on to its next movie; a close that
    // was asked for on this engine drops the handle and is the only one reported as
    // "rspCloseResult:"; otherwise playback moves on by itself, to the next ad or the movie if an
    // ad was playing. The first and last reach the screen as "rspEOFResult:".
    if (c->IsSwitchPending()) {
        tell("rspEOFResult:", Long(r.value));
        c->ContinueAfterClose();
    } else if (c->IsCurrentEngine(r.engineId) == 1 && c->IsClosingEngine(r.engineId) == 1) {
        c->ResetMediaPlayerHandle();
        tell("rspCloseResult:", Long(r.value));
    } else {
        if (c->GetPlayPhase() == CPlayerControl::PHASE_AD) c->PlayNextAdOrMovie();
        tell("rspEOFResult:", Long(r.value));
    }
    killPlayRecordTimer();
}

// Command results reach the screen from the current instance while it is
// open; buffering and play type from the current one even while it closes.
void PlayerAdapter::tellPostedValue(const char* name, const V& data, bool evenClosing) {
    PostedResult r{};
    if (ReadResult(data, &r) && (evenClosing ? isCurrent(r) : isOpenAndCurrent(r))) tell(name, Long(r.value));
}

void PlayerAdapter::rspPlayResult(const V& data) { tellPostedValue("rspPlayResult:", data, false); }
void PlayerAdapter::rspPauseResult(const V& data) { tellPostedValue("rspPauseResult:", data, false); }
void PlayerAdapter::rspSeekResult(const V& data) { tellPostedValue("rspSeekResult:", data, false); }
void PlayerAdapter::rspStopResult(const V& data) { tellPostedValue("rspStopResult:", data, false); }
void PlayerAdapter::rspPlayerBufferringState(const V& data) {
    tellPostedValue("rspPlayerBufferringState:", data, true);
}
void PlayerAdapter::rspPlayType(const V& data) { tellPostedValue("rspPlayType:", data, true); }

void PlayerAdapter::rspUpdateTitle(const V&) {
    // Asking the delegate first avoids collecting titles that nobody would take.
    if (m_pPlayerControl == nullptr || !delegateAsks("updateMovieTitle:subTitle:")) return;
    std::string movie, episode;
    m_pPlayerControl->GetMovieTitles(&movie, &episode);
    tell("updateMovieTitle:subTitle:", V::array({V(movie), V(player_episode_title(episode))}));
}

// The detail module's answer for a poster of the playing session; nullptr otherwise.
const DetailReqParams* PlayerAdapter::posterOfSession(const V& data) const {
    PostedResult r{};
    if (!ReadResult(data, &r) || !isCurrent(r) || r.third == 0) return nullptr;
    const _PlayerMovieInfo* info = m_pPlayerControl->GetMovieInfo();
    const auto* answer = reinterpret_cast<const DetailReqParams*>(r.third);
    if (info == nullptr || static_cast<uint32_t>(answer->sessionId) != info->detailSessionId) return nullptr;
    return answer;
}

// Both poster messages share this order of session, result, index and file path; they differ only
// in where the index comes from.
void PlayerAdapter::tellPoster(const char* name, const DetailReqParams& answer, int index) {
    tell(name, V::array({V(answer.sessionId), V(answer.result), V(index), V(answer.filePath)}));
}

void PlayerAdapter::RspEpisodePoster(const V& data) {
    if (const DetailReqParams* answer = posterOfSession(data))
        tellPoster("RspEpisodePoster:", *answer, answer->episodeIndex);
}

void PlayerAdapter::RspRelativePoster(const V& data) {
    const DetailReqParams* answer = posterOfSession(data);
    if (answer == nullptr) return;
    const int index = relatedIndex(answer->sessionId, answer->movieId);
    if (index < 0) return;  // the movie is no longer listed: there is no index to show it at
    tellPoster("RspRelativePoster:", *answer, index);
}

// The related poster is asked by movie id: the screen gets the entry's index back.
int PlayerAdapter::relatedIndex(int session, int movieId) const {
    if (m_hosts.detail == nullptr) return -1;
    const std::vector<DetailRelative>* list = m_hosts.detail->GetRelativeList(session);
    if (list == nullptr) return -1;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].movieId == movieId) return static_cast<int>(i);
    return -1;
}

void PlayerAdapter::setPlayerSubtitleInfo(const V& data) {
    PostedResult r{};
    if (!ReadResult(data, &r)) return;
    // The player control hands over a copy of the engine's list: this frees it.
    std::unique_ptr<FoundSubtitleList> list(reinterpret_cast<FoundSubtitleList*>(r.third));
    if (!isCurrent(r)) return;
    m_pPlayerControl->SelectPlayerMovieSubtitle(r.value);
    // The array starts with the selected value, then the "no subtitles" row, then the found
    // entries. Two entries with value 1 give four items: 1, "无字幕", entry 0, entry 1. The row for
    // no subtitles is there even when no list came.
    V::Array items = {V(static_cast<uint32_t>(r.value)), V("无字幕")};
    if (list)
        for (int i = 0; i < list->count && i < EZV_SUB_FOUND_MAX; ++i) items.push_back(V(list->entries[i]));
    tell("setPlayerSubtitleInfo:", V::array(std::move(items)));
}

// The timeout only acts on ads: one that is slow to load is closed with true, where the normal end
// of an ad passes false. Outside the ad phase nothing happens.
void PlayerAdapter::loadMovieTimeoutProc(const V& data) {
    PostedResult r{};
    if (ReadResult(data, &r) && isCurrent(r) && m_pPlayerControl->GetPlayPhase() == CPlayerControl::PHASE_AD)
        m_pPlayerControl->Close(true);
}

// Sends the lists again only when the number of finished local episodes has changed. With 3
// remembered and 4 now counted, 4 is stored and the lists go out; another call with 4 does
// nothing.
void PlayerAdapter::handleScanLocalVodNum() {
    CPlayerControl* c = m_pPlayerControl.get();
    if (c == nullptr || m_hosts.local == nullptr || c->GetMovieInfo() == nullptr) return;
    const uint32_t n = static_cast<uint32_t>(m_hosts.local->GetVodLocalFinishedCount(static_cast<int>(c->GetMovieInfo()->movieId)));
    if (n == m_scanLocalVodNum) return;
    // Stored before the call, because the local route of that method may put the size of its own
    // list here.
    m_scanLocalVodNum = n;
    handleDetailEpisodesAndRelativesInfo();
}

// Chooses what the screen gets. A movie whose details were already delivered gets a short update,
// a local movie gets its local episodes, and the rest, ads included, get the full set, with nil
// for whatever is not available. m_bGetDetailInfo means that the full set is still owed.
void PlayerAdapter::handleDetailEpisodesAndRelativesInfo() {
    CPlayerControl* c = m_pPlayerControl.get();
    if (c == nullptr || c->GetMovieInfo() == nullptr) return;
    const _PlayerMovieInfo& info = *c->GetMovieInfo();
    const bool ads = c->GetPlayPhase() == CPlayerControl::PHASE_AD;
    if (!ads && !m_bGetDetailInfo) {
        // Nil lists with four parameters instead of the three sent further down; the last one,
        // true, is found only in this short form. Episode 3 gives [3, false, false, true].
        tell("setVodDetailsAndRelatives:relatives:params:",
               V::array({V(), V(), V::array({V(info.episodeIndex), V(false), V(false), V(true)})}));
        // A VOD movie sends its state, a local one 0, and other play types nil.
        tell("setVodFavoriteState:", info.playType == PLAY_TYPE_VOD        ? V(static_cast<uint32_t>(c->GetFavoriteState()))
                                       : info.playType == PLAY_TYPE_VOD_LOCAL ? V(0u)
                                                                              : V());
        return;
    }
    if (!ads && info.playType == PLAY_TYPE_VOD_LOCAL) {
        int scanning = 0;
        // The host's list is owned here and freed on return. Without a local host it is null, and
        // the screen gets nil rows with kNoIndex.
        std::unique_ptr<std::list<_VISTEL_LOCAL_DOWNLOAD_TASK_INFO>> list(
            m_hosts.local ? m_hosts.local->GetVodLocalEpisodes(static_cast<int>(info.movieId), &scanning) : nullptr);
        V items;
        uint32_t index = kNoIndex;
        if (list && !list->empty()) {
            V::Array rows;
            for (const auto& e : *list) {
                rows.push_back(V::array({V(e.movieId), V(e.episodeIndex), V(e.taskId), V(e.taskCount), V(e.name),
                                         V(e.episodeTitle), V(e.posterPath)}));
                // The kNoIndex test makes the first matching task win if an id occurs twice.
                if (e.taskId == info.localId && index == kNoIndex) index = e.episodeIndex;
            }
            items = V::array(std::move(rows));
        }
        tell("setLocalVodDetails:aIndex:", V::array({items, V(index)}));
        tell("setVodFavoriteState:", V(0u));
        tell("handleSideOptionViewForLocalPlaying");
        // Remembering the size during a scan keeps handleScanLocalVodNum from sending the same
        // rows again when its count equals it.
        if (scanning && list && !list->empty()) m_scanLocalVodNum = static_cast<uint32_t>(list->size());
        // This route leaves m_bGetDetailInfo set, so a later call triggered by the scan comes back
        // here rather than taking the short update.
        return;
    }
    // These stay null during ads, for other play types and without a detail host. The episode list
    // is not const because it may be sorted below, in the host's own vector.
    const DetailInfo* detail = nullptr;
    std::vector<DetailEpisode>* episodes = nullptr;
    const std::vector<DetailRelative>* related = nullptr;
    bool lookup = false;
    if (!ads && info.playType == PLAY_TYPE_VOD && m_hosts.detail != nullptr) {
        const int session = static_cast<int>(info.detailSessionId);
        detail = m_hosts.detail->GetDetailInfo(session);
        episodes = m_hosts.detail->GetEpisodeList(session);
        related = m_hosts.detail->GetRelativeList(session);
        // A content type up to 99 has its favourite state queried at the end; a higher one is
        // flagged by the last item of the detail array. So 99 is queried and 100 is flagged.
        lookup = detail != nullptr && detail->contentType <= 99;
    }
    V detailArray;
    if (detail != nullptr)
        detailArray = V::array({V(detail->movieId), V(detail->score), V(detail->year), V(detail->intro), V(detail->title),
                                V(detail->versionInfo), V(detail->singIntro), V(detail->extraInt1), V(detail->text3),
                                V(detail->text1), V(detail->downloadable), V(detail->displayType), V(detail->copyright),
                                V(detail->finished), V(detail->episodeCount), V(detail->contentType > 99)});
    tell("setVodDetailInfo:", detailArray);

    uint32_t playing = kNoIndex;
    V episodeArray;
    if (episodes != nullptr && !episodes->empty()) {
        // The first two entries decide, and only for display type 1: 12, 11, 10 becomes 10, 11,
        // 12, while 1, 3, 2 stays as it is. The size test must precede the access to the second
        // entry. As the host's list itself is reordered, a later call finds it ascending and skips
        // the sort.
        if (detail != nullptr && detail->displayType == 1 && episodes->size() >= 2 && (*episodes)[0].index > (*episodes)[1].index)
            std::sort(episodes->begin(), episodes->end(),
                      [](const DetailEpisode& x, const DetailEpisode& y) { return x.index < y.index; });
        V::Array rows;
        for (const DetailEpisode& e : *episodes) {
            rows.push_back(V::array({V(e.index), V(player_episode_title(e.title)), V(e.attract), V(e.label), V(e.chapterType)}));
            // The index is passed on only if the list really has that episode; episode 3 against a
            // list of 1 and 2 leaves kNoIndex.
            if (static_cast<uint32_t>(e.index) == info.episodeIndex) playing = info.episodeIndex;
        }
        episodeArray = V::array(std::move(rows));
    }
    V relatedArray;
    if (related != nullptr && !related->empty()) {
        V::Array rows;
        for (const DetailRelative& m : *related)
            rows.push_back(V::array({V(m.movieId), V(m.title), V(m.posterUrl),
                                     V(qn_construct_episode_url(m.movieId, m.contentType)), V(m.score)}));
        relatedArray = V::array(std::move(rows));
    }
    bool stillToCome = false;
    // During an ad the full set stays owed, so the movie's own load sends it. An ad gives
    // [kNoIndex, true, true], the movie after it, at listed episode 3, gives [3, false, false] and
    // clears the flag, and the next call takes the short update.
    if (m_bGetDetailInfo) {
        if (ads)
            stillToCome = true;
        else
            m_bGetDetailInfo = false;
    }
    tell("setVodDetailsAndRelatives:relatives:params:",
           V::array({episodeArray, relatedArray, V::array({V(playing), V(ads), V(stillToCome)})}));
    uint32_t favourite = 0;
    // lookup is true only with a detail record, which makes the dereference valid. The state is
    // read after the query for this movie's id; in every other case the screen gets 0.
    if (!ads && lookup) {
        c->QueryFavorite(static_cast<uint32_t>(detail->movieId));
        favourite = static_cast<uint32_t>(c->GetFavoriteState());
    }
    tell("setVodFavoriteState:", V(favourite));
}

// A selector ending in a colon takes the posted value; the last two take no argument. Some names,
// such as "rspLoadResult:", are also messages to the screen, so renaming one here does not rename
// the other.
void player_adapter_define_responses(fnd::Class::Builder<PlayerAdapter>& ops) {
    ops.def("rspLoadResult:", &PlayerAdapter::rspLoadResult);
    ops.def("rspEOFResult:", &PlayerAdapter::rspEOFResult);
    ops.def("rspCloseResult:", &PlayerAdapter::rspCloseResult);
    ops.def("rspPlayResult:", &PlayerAdapter::rspPlayResult);
    ops.def("rspPauseResult:", &PlayerAdapter::rspPauseResult);
    ops.def("rspSeekResult:", &PlayerAdapter::rspSeekResult);
    ops.def("rspStopResult:", &PlayerAdapter::rspStopResult);
    ops.def("rspPlayerBufferringState:", &PlayerAdapter::rspPlayerBufferringState);
    ops.def("rspPlayType:", &PlayerAdapter::rspPlayType);
    ops.def("rspInitResult:", &PlayerAdapter::rspInitResult);
    ops.def("rspUpdateTitle:", &PlayerAdapter::rspUpdateTitle);
    ops.def("RspEpisodePoster:", &PlayerAdapter::RspEpisodePoster);
    ops.def("RspRelativePoster:", &PlayerAdapter::RspRelativePoster);
    ops.def("setPlayerSubtitleInfo:", &PlayerAdapter::setPlayerSubtitleInfo);
    ops.def("loadMovieTimeoutProc:", &PlayerAdapter::loadMovieTimeoutProc);
    ops.def("handleDetailEpisodesAndRelativesInfo", &PlayerAdapter::handleDetailEpisodesAndRelativesInfo);
    ops.def("handleScanLocalVodNum", &PlayerAdapter::handleScanLocalVodNum);
}
