// The subtitle found by the engine and the one selected, the preload of the
// next part or episode, and the application's states.
#include "PlayerControl/CPlayerControl.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "PlayerControl/CPlayerControlKits.h"
#include "PlayerControl/MediaPlayer.h"
#include "PlayerControl/PlayerSupport.h"
#include "PlayerControl/UserPropertyList.h"
#include "host/player_env.h"

using player_control::kNone;

// Subtitles ---------------------------------------------------------------------------

// The entry to load is chosen on the main loop: it reads the movie record,
// which a load on the main thread replaces.
void CPlayerControl::PlayerPerformSubtitleHandler(int id, FoundSubtitleList* list) {
    if (list == nullptr || m_owner == nullptr) return;
    // The work may run after this handler has returned, so it gets its own copy of the list. A
    // std::function must be copyable and cannot hold a unique_ptr directly; the shared_ptr around
    // it lets all copies of the work share one owner, and the list is freed once even if the work
    // never runs.
    auto copy = std::make_shared<std::unique_ptr<FoundSubtitleList>>(new FoundSubtitleList(*list));
    RunOnMain([id, copy](CPlayerControl& control) {
        const int index = control.ChooseSubtitle(copy->get());
        const PostedResult result{id, index, reinterpret_cast<intptr_t>(copy->get())};
        // Ownership passes only when the call answers 0. On any other answer, or without an owner,
        // the unique_ptr keeps the list and deletes it together with the last copy of the work.
        if (control.m_owner != nullptr && control.m_owner->call("setPlayerSubtitleInfo:", result) == 0)
            copy->release();  // the receiver's now
    });
}

// Returns a position counted from 1, or 0 when no entry is picked. A stored path is compared in
// full first and by its file name second.
int CPlayerControl::ChooseSubtitle(const FoundSubtitleList* list) {
    const int localKey = user_property_get_int("SubTitleLoadThroughLocalKey", "iVistelSetting.xml");
    if (list == nullptr || list->count <= 0 || m_pMovieInfo == nullptr) return 0;
    const _PlayerMovieInfo& info = *m_pMovieInfo;
    // With no stored choice the lowest bit of flags decides, provided the setting is nonzero:
    // flags 3 gives 1, flags 2 gives 0.
    if (info.subtitleOption == kNone) return localKey != 0 ? (list->flags & 1) : 0;
    std::string path = info.subtitlePath;
    if (path.empty()) return 0;
    // A path that contains "Documents/" is compared as it stands; any other is first cut down to
    // its part below the container.
    if (path.find("Documents/") == std::string::npos) {
        // The text after the container directory and its '/'.
        const std::string container = host::player_env().app_container_dir;
        const size_t at = container.empty() ? std::string::npos : path.find(container);
        // With container "/a/b" and path "/a/b/c/x.srt", at is 0 and from is 0 + 4 + 1 = 5, which
        // leaves "c/x.srt". A container written "/a/b/" has length 5 and adds nothing, with the
        // same result. An empty container never reaches back(), because at is npos then.
        const size_t from = at == std::string::npos ? 0 : at + container.size() + (container.back() == '/' ? 0 : 1);
        // A path outside the container becomes empty, which skips the full comparison and ends in
        // the 0 of the missing slash below.
        path = at == std::string::npos || from > path.size() ? std::string() : path.substr(from);
    }
    // The count is capped at the array's size, so a larger one cannot lead the loops past the last
    // entry.
    const int count = list->count < EZV_SUB_FOUND_MAX ? list->count : EZV_SUB_FOUND_MAX;
    // strnlen bounds the read, because an entry that fills its whole field may have no terminating
    // zero.
    auto entry = [&](int i) { return std::string(list->entries[i], strnlen(list->entries[i], EZV_SUB_TEXT_SIZE)); };
    if (!path.empty()) {
        for (int i = 1; i <= count; ++i) {
            if (entry(i - 1) == path) return i;
            PLAYER_LOG("subtitle %d differs", fnd::Value(i));
        }
    }
    // The file name is tried only when the stored option is below embedded_count: with a count of
    // 2, option 1 goes on and option 2 returns 0.
    if (static_cast<uint32_t>(list->embedded_count) <= info.subtitleOption) return 0;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 >= path.size()) return 0;
    const std::string base = path.substr(slash + 1);
    for (int j = 0; j < count; ++j)
        if (entry(j) == base) return j + 1;
    return 0;
}

// Preload and the application's states ------------------------------------------------

void CPlayerControl::SelectPlayerMovieSubtitle(int index) {
    if (m_pMediaPlayer == nullptr) return;
    m_pMediaPlayer->SelectSubtitle(index);
    int chosen = -1;
    std::string name;
    // The player is asked what it has selected, and that answer, not the index requested, is
    // stored. The next BackUpMovieInfo then carries it to the play records.
    m_pMediaPlayer->GetSubtitleSelection(&chosen, &name);
    if (m_pMovieInfo == nullptr) return;
    m_pMovieInfo->subtitleOption = static_cast<uint32_t>(chosen);
    m_pMovieInfo->subtitlePath = chosen < 0 ? std::string() : name;
}

// Returns 0 when a download was started or none is needed, and -1 when nothing can be started;
// resuming a paused download also gives -1.
int CPlayerControl::PreLoadMovie() {
    if (!m_preLoadEnabled || m_pMovieInfo == nullptr || m_pMovieInfo->playType != PLAY_TYPE_VOD) return -1;
    const _PlayerMovieInfo& info = *m_pMovieInfo;
    // A copy, because the list may be replaced by the next episode's below while the movie
    // information must keep the current one.
    PlayerPartUrls parts = info.partUrls;
    const uint32_t episode = info.episodeIndex;
    uint32_t fetched = episode;  // the episode whose parts are fetched
    uint32_t part = info.partIndex;
    std::string url;
    // Each call empties url and lets the host fill it for the episode asked about. Without a local
    // host the answer is 1, which passes the tests for 2, 3 and 5 and so leads to a fresh
    // download.
    auto state = [&](uint32_t e) {
        url.clear();
        return m_pLocalHost != nullptr
                   ? m_pLocalHost->GetVodTaskState(static_cast<int>(info.movieId), static_cast<int>(e), url)
                   : 1;
    };
    // During an ad the target stays the movie's current part. Otherwise it is the next part, or
    // part 0 of the next episode: with three parts, partIndex 0 leads to part 1 and partIndex 2 to
    // the next episode.
    if (m_playPhase != PHASE_AD) {
        if (info.partIndex + 1 < parts.size()) {
            if (state(episode) == 3) return 0;
            part = info.partIndex + 1;
        } else if (episode + 1 < info.episodeCount) {
            if (state(episode + 1) == 3) return 0;
            if (m_pDetailHost != nullptr) {
                DetailVodPlayInfo next;
                next.sessionId = static_cast<int32_t>(info.detailSessionId);
                next.episodeIndex = static_cast<int32_t>(episode + 1);
                next.copyright = 1;
                if (m_pDetailHost->GetVodPlayInfo(&next) == 0) parts = std::move(next.playUrls);
            }
            fetched = episode + 1;
            part = 0;
        }
    }
    // Guards the indexing below; an empty list of parts ends here too.
    if (part >= parts.size()) return -1;
    PLAYER_LOG("preload parts:%d", fnd::Value(static_cast<long long>(parts.size())));
    // The download of the episode fetched decides: one that runs or is done
    // needs nothing, a paused one is resumed. (The current episode's own
    // download says nothing about the next one's, and stays as the user left it.)
    const int current = state(fetched);
    if (current == 2 || current == 3) return 0;
    if (current == 5) {
        // url still holds what state(fetched) put there; another call of state in between would
        // overwrite it.
        preload_resume_task(url.c_str(), &m_preLoadTaskId);
        return -1;
    }
    // find rather than [], which would insert an empty address for a level the part does not
    // offer.
    auto it = parts[part].find(static_cast<int>(info.displayLevel));
    if (it == parts[part].end() || it->second.empty()) return -1;
    preload_start_task(it->second.c_str(), &m_preLoadTaskId);
    PLAYER_LOG("preload url:%s task:%d", fnd::Value(qnzv_log_url(it->second)),
               fnd::Value(static_cast<long long>(m_preLoadTaskId)));
    return 0;
}

int CPlayerControl::StopPreLoad() {
    if (m_preLoadTaskId != 0) preload_stop_task(m_preLoadTaskId);
    return 1;
}

namespace {
bool OldSystem() {
    const char* version = player_get_os_version();
    // atoi reads the leading digits only: "3.1.3" gives 3 and counts as old, "4.0" gives 4 and
    // does not. A null version counts as not old.
    return version != nullptr && std::atoi(version) <= 3;
}
}  // namespace

void CPlayerControl::WillResignActive() {
    if (OldSystem() && m_pMediaPlayer != nullptr && engine_id() != -1) ezv_player_set_reader_active(engine_id(), 0);
}

void CPlayerControl::DidBecomeActive() {
    if (OldSystem() && m_pMediaPlayer != nullptr && engine_id() != -1) ezv_player_set_reader_active(engine_id(), 1);
}

void CPlayerControl::DidEnterBackground() {
    int status = 0;
    ezv_player_get_decoder_status(&status);
    if (status != 0 && m_pLocalHost != nullptr) m_pLocalHost->PauseAllTasks();
    if (m_playPhase != PHASE_AD) {
        BackUpMovieInfo();
        int64_t position = 0, total = 0;
        GetPlayPosition(&position, &total);
        // Reaching the end counts as finished only with a known total. Without that test, 0 == 0
        // would mark a movie as finished before its length is known.
        BackUpPlayerStatus(position, position == total && total != 0, total);
    }
    ezv_player_set_app_active(0);
    const int id = engine_id();
    if (id != -1) ezv_player_suspend(id);
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->SetInBackground(1);
    if (m_owner != nullptr) m_owner->kill_timer(kSubtitleTimerId);
}

void CPlayerControl::WillEnterForeground() {
    const int id = engine_id();
    if (id != -1) ezv_player_resume(id);
    if (m_pMediaPlayer != nullptr) m_pMediaPlayer->SetInBackground(0);
    // The app-active flag is dropped first on the way to the background, and here it returns only
    // after the engine and the media player have been resumed.
    ezv_player_set_app_active(1);
    ezv_player_reopen_audio_all(1);
}
