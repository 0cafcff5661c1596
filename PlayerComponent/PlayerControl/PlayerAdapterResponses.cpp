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
#include "iVistelLogic/CDetail.h"
#include "iVistelLogic/IMovieInfoHost.h"
#include "iVistelLogic/Local/CVodLocal.h"

#define ADAPTER_LOG(format, ...) QNZV_LOG(PAGE_PLAYER, format, __VA_ARGS__)

namespace {

using V = fnd::Value;
constexpr uint32_t kNoIndex = 0xffffffffu;

V Long(long v) { return V(v); }

}  // namespace

// "第%s集" for a text of digits and "."; any other text as it is.
std::span<const char* const> player_adapter_screen_messages() {
    static const char* const names[] = {
        "rspLoadResult:", "rspPlayType:", "rspCloseResult:", "rspEOFResult:", "rspInitResult:", "rspPlayResult:",
        "rspPauseResult:", "rspStopResult:", "rspSeekResult:", "rspPlayerBufferringState:", "setVodDetailInfo:",
        "setVodDetailsAndRelatives:relatives:params:", "setLocalVodDetails:aIndex:", "setVodFavoriteState:",
        "updateMovieTitle:subTitle:", "setPlayerSubtitleInfo:", "RspEpisodePoster:", "RspRelativePoster:",
        "finishPlayAllEpisodesInSmallWidMode", "handleSideOptionViewForLocalPlaying"};
    return names;
}

std::string player_episode_title(const std::string& title) {
    return is_episode_number_text(title.c_str()) ? "第" + title + "集" : title;
}

struct PlayerAdapterResponses {
    using Ops = fnd::Class::Builder<PlayerAdapter>;

    static bool read(const V& data, PostedResult* r) { return player_read_record(data, r); }
    static bool current(PlayerAdapter& a, const PostedResult& r) {
        return a.m_pPlayerControl != nullptr && a.m_pPlayerControl->IsCurrentEngine(r.engineId) == 1;
    }
    static bool openAndCurrent(PlayerAdapter& a, const PostedResult& r) {
        return current(a, r) && a.m_pPlayerControl->IsMediaPlayerClosed() == 0;
    }
    static bool asks(PlayerAdapter& a, const char* name) {
        fnd::Ref d = a.m_delegate.lock();
        return d && d->responds_to(name);
    }
    static void killPlayRecordTimer(PlayerAdapter& a) { a.m_cTimer->killTimer(CPlayerControl::kPlayRecordTimerId); }

    static void rspLoadResult(PlayerAdapter& a, const V& data) {
        a.m_cTimer->killTimer(CPlayerControl::kLoadTimeoutTimerId);
        PostedResult r{};
        CPlayerControl* c = a.m_pPlayerControl;
        if (!read(data, &r) || c == nullptr || c->IsMediaPlayerClosed() != 0) return;
        if (a.tell("isOpenMovieFailedAlertViewShow").bool_value() || !current(a, r)) return;
        c->ResetEpisodeFlag();
        if (!c->IsSwitchPending()) a.tell("rspLoadResult:", Long(r.value));
        if (r.value != 0) return;
        c->SetAudioFormat();
        c->SetVideoRect();
        c->AdjustPositionAfterLoad();
        const V state = a.tell("playerState");
        ADAPTER_LOG("player state on load: %s", V(state.bool_value() ? "YES" : "NO"));
        state.bool_value() ? c->Play() : c->Pause();
        handleDetailEpisodesAndRelativesInfo(a);
        a.setPlayRecordTimer();
    }

    static void rspEOFResult(PlayerAdapter& a, const V& data) {
        PostedResult r{};
        if (read(data, &r) && openAndCurrent(a, r)) {
            CPlayerControl& c = *a.m_pPlayerControl;
            if (c.GetPlayPhase() == CPlayerControl::PHASE_AD) {
                c.Close(false);  // its close result moves on to the next ad or the movie
            } else {
                c.BackUpMovieInfo();
                c.RefreshVodLocalMovieInfo();
                if (c.HasNextEpisode() == 1) {
                    c.PlayMovieIndex(1, kNoIndex);
                } else if (a.tell("isInSmallWidMode").bool_value()) {
                    c.Pause();
                    a.tell("finishPlayAllEpisodesInSmallWidMode");
                } else {
                    c.ExitPlayer(0);
                }
            }
        }
        killPlayRecordTimer(a);
    }

    static void rspCloseResult(PlayerAdapter& a, const V& data) {
        PostedResult r{};
        CPlayerControl* c = a.m_pPlayerControl;
        if (c == nullptr || !read(data, &r)) {
            killPlayRecordTimer(a);
            return;
        }
        // An instance that is no longer current (another opened before its
        // result came) has nothing left to store or continue: the position
        // read now would be the new instance's, and its switch, ads and
        // record timer are not this result's.
        if (!current(a, r)) {
            ADAPTER_LOG("close result of ezv:%d dropped: not current", V(r.engineId));
            return;
        }
        if (c->GetPlayPhase() != CPlayerControl::PHASE_AD) {
            int64_t position = 0, total = 0;
            c->GetPlayPosition(&position, &total);
            const bool finished = position == total && !(position == 0 && total == 0);
            if (finished) position = 0;
            if (r.value == 0) {
                c->BackUpPlayerStatus(position, finished, total);
                if (c->GetBackupPlayType() == PLAY_TYPE_VOD) c->UpdateFavorite(position, finished);
            }
        }
        c->SetPreLoadEnabled(true);
        if (c->IsSwitchPending()) {
            a.tell("rspEOFResult:", Long(r.value));
            c->ContinueAfterClose();
        } else if (c->IsCurrentEngine(r.engineId) == 1 && c->IsClosingEngine(r.engineId) == 1) {
            c->ResetMediaPlayerHandle();
            a.tell("rspCloseResult:", Long(r.value));
        } else {
            if (c->GetPlayPhase() == CPlayerControl::PHASE_AD) c->PlayNextAdOrMovie();
            a.tell("rspEOFResult:", Long(r.value));
        }
        killPlayRecordTimer(a);
    }

    // Command results: current and not closing; buffering and play type: current.
    static auto forward(const char* name, bool evenClosing) {
        return [name, evenClosing](PlayerAdapter& a, const V& data) {
            PostedResult r{};
            if (read(data, &r) && (evenClosing ? current(a, r) : openAndCurrent(a, r))) a.tell(name, Long(r.value));
        };
    }

    static void rspUpdateTitle(PlayerAdapter& a, const V&) {
        if (a.m_pPlayerControl == nullptr || !asks(a, "updateMovieTitle:subTitle:")) return;
        std::string movie, episode;
        a.m_pPlayerControl->GetMovieTitles(&movie, &episode);
        a.tell("updateMovieTitle:subTitle:", V::array({V(movie), V(player_episode_title(episode))}));
    }

    static auto poster(const char* name) {
        return [name](PlayerAdapter& a, const V& data) {
            PostedResult r{};
            if (!read(data, &r) || !current(a, r) || r.third == 0) return;
            const _PlayerMovieInfo* info = a.m_pPlayerControl->GetMovieInfo();
            const auto* answer = reinterpret_cast<const DetailReqParams*>(r.third);
            if (info == nullptr || static_cast<uint32_t>(answer->sessionId) != info->detailSessionId) return;
            int index = answer->episodeIndex;
            if (std::string(name) == "RspRelativePoster:") {
                index = relatedIndex(a, answer->sessionId, answer->movieId);
                if (index < 0) return;  // the movie is no longer listed: there is no index to show it at
            }
            a.tell(name, V::array({V(answer->sessionId), V(answer->result), V(index), V(answer->filePath)}));
        };
    }
    // The related poster is asked by movie id: the screen gets the entry's index back.
    static int relatedIndex(PlayerAdapter& a, int session, int movieId) {
        if (a.m_hosts.detail == nullptr) return -1;
        const std::vector<DetailRelative>* list = a.m_hosts.detail->GetRelativeList(session);
        if (list == nullptr) return -1;
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i].movieId == movieId) return static_cast<int>(i);
        return -1;
    }

    static void setPlayerSubtitleInfo(PlayerAdapter& a, const V& data) {
        PostedResult r{};
        if (!read(data, &r)) return;
        // The player control hands over a copy of the engine's list: this frees it.
        std::unique_ptr<FoundSubtitleList> list(reinterpret_cast<FoundSubtitleList*>(r.third));
        if (!current(a, r)) return;
        a.m_pPlayerControl->SelectPlayerMovieSubtitle(r.value);
        V::Array items = {V(static_cast<uint32_t>(r.value)), V("无字幕")};
        if (list)
            for (int i = 0; i < list->count && i < EZV_SUB_FOUND_MAX; ++i) items.push_back(V(list->entries[i]));
        a.tell("setPlayerSubtitleInfo:", V::array(std::move(items)));
    }

    static void loadMovieTimeoutProc(PlayerAdapter& a, const V& data) {
        PostedResult r{};
        if (read(data, &r) && current(a, r) && a.m_pPlayerControl->GetPlayPhase() == CPlayerControl::PHASE_AD)
            a.m_pPlayerControl->Close(true);
    }

    static void handleScanLocalVodNum(PlayerAdapter& a) {
        CPlayerControl* c = a.m_pPlayerControl;
        if (c == nullptr || a.m_hosts.local == nullptr || c->GetMovieInfo() == nullptr) return;
        const uint32_t n = static_cast<uint32_t>(a.m_hosts.local->GetVodLocalFinishedCount(static_cast<int>(c->GetMovieInfo()->movieId)));
        if (n == a.m_scanLocalVodNum) return;
        a.m_scanLocalVodNum = n;
        handleDetailEpisodesAndRelativesInfo(a);
    }

    static void handleDetailEpisodesAndRelativesInfo(PlayerAdapter& a);
};

void PlayerAdapterResponses::handleDetailEpisodesAndRelativesInfo(PlayerAdapter& a) {
    CPlayerControl* c = a.m_pPlayerControl;
    if (c == nullptr || c->GetMovieInfo() == nullptr) return;
    const _PlayerMovieInfo& info = *c->GetMovieInfo();
    const bool ads = c->GetPlayPhase() == CPlayerControl::PHASE_AD;
    if (!ads && !a.m_bGetDetailInfo) {
        a.tell("setVodDetailsAndRelatives:relatives:params:",
               V::array({V(), V(), V::array({V(info.episodeIndex), V(false), V(false), V(true)})}));
        a.tell("setVodFavoriteState:", info.playType == PLAY_TYPE_VOD        ? V(static_cast<uint32_t>(c->GetFavoriteState()))
                                       : info.playType == PLAY_TYPE_VOD_LOCAL ? V(0u)
                                                                              : V());
        return;
    }
    if (!ads && info.playType == PLAY_TYPE_VOD_LOCAL) {
        int scanning = 0;
        std::unique_ptr<std::list<_VISTEL_LOCAL_DOWNLOAD_TASK_INFO>> list(
            a.m_hosts.local ? a.m_hosts.local->GetVodLocalEpisodes(static_cast<int>(info.movieId), &scanning) : nullptr);
        V items;
        uint32_t index = kNoIndex;
        if (list && !list->empty()) {
            V::Array rows;
            for (const auto& e : *list) {
                rows.push_back(V::array({V(e.movieId), V(e.episodeIndex), V(e.taskId), V(e.taskCount), V(e.name),
                                         V(e.episodeTitle), V(e.posterPath)}));
                if (e.taskId == info.localId && index == kNoIndex) index = e.episodeIndex;
            }
            items = V::array(std::move(rows));
        }
        a.tell("setLocalVodDetails:aIndex:", V::array({items, V(index)}));
        a.tell("setVodFavoriteState:", V(0u));
        a.tell("handleSideOptionViewForLocalPlaying");
        if (scanning && list && !list->empty()) a.m_scanLocalVodNum = static_cast<uint32_t>(list->size());
        return;
    }
    const DetailInfo* detail = nullptr;
    std::vector<DetailEpisode>* episodes = nullptr;
    const std::vector<DetailRelative>* related = nullptr;
    bool lookup = false;
    if (!ads && info.playType == PLAY_TYPE_VOD && a.m_hosts.detail != nullptr) {
        const int session = static_cast<int>(info.detailSessionId);
        detail = a.m_hosts.detail->GetDetailInfo(session);
        episodes = a.m_hosts.detail->GetEpisodeList(session);
        related = a.m_hosts.detail->GetRelativeList(session);
        lookup = detail != nullptr && detail->contentType <= 99;
    }
    V detailArray;
    if (detail != nullptr)
        detailArray = V::array({V(detail->movieId), V(detail->score), V(detail->year), V(detail->intro), V(detail->title),
                                V(detail->versionInfo), V(detail->singIntro), V(detail->extraInt1), V(detail->text3),
                                V(detail->text1), V(detail->downloadable), V(detail->displayType), V(detail->copyright),
                                V(detail->finished), V(detail->episodeCount), V(detail->contentType > 99)});
    a.tell("setVodDetailInfo:", detailArray);

    uint32_t playing = kNoIndex;
    V episodeArray;
    if (episodes != nullptr && !episodes->empty()) {
        if (detail != nullptr && detail->displayType == 1 && episodes->size() >= 2 && (*episodes)[0].index > (*episodes)[1].index)
            std::sort(episodes->begin(), episodes->end(),
                      [](const DetailEpisode& x, const DetailEpisode& y) { return x.index < y.index; });
        V::Array rows;
        for (const DetailEpisode& e : *episodes) {
            rows.push_back(V::array({V(e.index), V(player_episode_title(e.title)), V(e.attract), V(e.label), V(e.chapterType)}));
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
    if (a.m_bGetDetailInfo) {
        if (ads)
            stillToCome = true;
        else
            a.m_bGetDetailInfo = false;
    }
    a.tell("setVodDetailsAndRelatives:relatives:params:",
           V::array({episodeArray, relatedArray, V::array({V(playing), V(ads), V(stillToCome)})}));
    uint32_t favourite = 0;
    if (!ads && lookup) {
        c->QueryFavorite(static_cast<uint32_t>(detail->movieId));
        favourite = static_cast<uint32_t>(c->GetFavoriteState());
    }
    a.tell("setVodFavoriteState:", V(favourite));
}

void player_adapter_define_responses(fnd::Class::Builder<PlayerAdapter>& ops) {
    using R = PlayerAdapterResponses;
    ops.def("rspLoadResult:", &R::rspLoadResult);
    ops.def("rspEOFResult:", &R::rspEOFResult);
    ops.def("rspCloseResult:", &R::rspCloseResult);
    for (const char* name : {"rspPlayResult:", "rspPauseResult:", "rspSeekResult:", "rspStopResult:"})
        ops.def(name, R::forward(name, false));
    ops.def("rspPlayerBufferringState:", R::forward("rspPlayerBufferringState:", true));
    ops.def("rspPlayType:", R::forward("rspPlayType:", true));
    ops.def("rspInitResult:", [](PlayerAdapter&, const V&) {});
    ops.def("rspUpdateTitle:", &R::rspUpdateTitle);
    ops.def("RspEpisodePoster:", R::poster("RspEpisodePoster:"));
    ops.def("RspRelativePoster:", R::poster("RspRelativePoster:"));
    ops.def("setPlayerSubtitleInfo:", &R::setPlayerSubtitleInfo);
    ops.def("loadMovieTimeoutProc:", &R::loadMovieTimeoutProc);
    ops.def("handleDetailEpisodesAndRelativesInfo", [](PlayerAdapter& a) { R::handleDetailEpisodesAndRelativesInfo(a); });
    ops.def("handleScanLocalVodNum", [](PlayerAdapter& a) { R::handleScanLocalVodNum(a); });
}
