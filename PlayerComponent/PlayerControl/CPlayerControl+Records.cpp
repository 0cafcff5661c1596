// Play records (read when a movie opens, written from the backup copy) and
// the favourite of an online movie.
#include "PlayerControl/CPlayerControl.h"

#include "PlayerControl/CPlayerControlKits.h"
#include "host/player_env.h"

using player_control::kNone;

// Reading the records -----------------------------------------------------------------

void CPlayerControl::ApplyVodPlayRecord(bool stepNeedsSwitchState) {
    _PlayerMovieInfo& info = *m_pMovieInfo;
    VodPlayRecord record;
    record.movieId = static_cast<int>(info.movieId);
    record.episodeIndex = static_cast<int>(info.episodeIndex);
    // Zero is the success answer of these lookups. On any other answer the part, the skip setting,
    // the level and the resume second keep the values they already have.
    if (m_pHistoryHost->GetVodPlayRecord(&record) != 0) return;
    // A finished episode is not resumed; playback steps to the next one if there is one. With
    // episodeIndex 3 of episodeCount 5, 3 + 1 < 5 holds and episode 4 is loaded; with episodeIndex
    // 4 nothing moves.
    if (record.finished) {
        const bool hasNext = info.episodeIndex + 1 < info.episodeCount;
        // A nonzero nextEpisodeHold blocks the step for every caller. AFTER_CLOSE_OTHER_SOURCE
        // blocks it only for a caller that passes stepNeedsSwitchState as true.
        if (hasNext && info.nextEpisodeHold == 0 &&
            (!stepNeedsSwitchState || m_afterCloseAction != AFTER_CLOSE_OTHER_SOURCE)) {
            info.episodeIndex += 1;
            GetVodMovieInfo();
        }
        // Leaves before the assignments below: the part and second of a finished episode must not
        // reach the movie information, which may by now describe the next episode.
        return;
    }
    info.partIndex = static_cast<uint32_t>(record.partIndex);
    info.skipHeader = static_cast<uint32_t>(record.skipHeader);
    info.recordDisplayLevel = static_cast<uint32_t>(record.displayLevel);
    info.resumeSecond = static_cast<uint32_t>(record.playSecond);
}

// Fills the resume fields of the offline play types, and only while no after-close action is
// pending; during one the fields stay as they are. The movie information is dereferenced at once,
// so it has to exist before the call.
void CPlayerControl::LoadPlayRecord() {
    if (m_afterCloseAction != AFTER_CLOSE_NOTHING) return;
    _PlayerMovieInfo& info = *m_pMovieInfo;
    switch (info.playType) {
    case PLAY_TYPE_VOD_LOCAL: {
        // Without a history host there is nothing to resume from, so playback starts at the first
        // part, second 0.
        if (m_pHistoryHost == nullptr) {
            info.partIndex = 0;
            info.resumeSecond = 0;
            return;
        }
        LocalPlayRecord record;
        record.movieId = static_cast<int>(info.movieId);
        record.episodeIndex = static_cast<int>(info.episodeIndex);
        if (m_pHistoryHost->GetLocalPlayRecord(&record) == 0 && !record.finished) {
            info.partIndex = static_cast<uint32_t>(record.partIndex);
            info.resumeSecond = static_cast<uint32_t>(record.playSecond);
        }
        return;
    }
    case PLAY_TYPE_LOCAL_FILE:
    case PLAY_TYPE_TASK_LOCAL:
    case PLAY_TYPE_WEB_LOCAL: {
        // The defaults are set before the lookup, so a missing host, a missing record and a
        // finished file all end the same way: start at second 0 with no stored subtitle choice.
        // ChooseSubtitle later takes kNone as "nothing chosen".
        info.subtitleOption = kNone;
        info.subtitlePath.clear();
        info.resumeSecond = 0;
        if (m_pHistoryHost == nullptr) return;
        // The record types differ, so their answers are gathered in these locals and one test
        // below serves all three play types. The -1 stands for "not found" until a lookup has
        // answered.
        int found = -1;
        int playSecond = 0, subtitleOption = 0;
        std::string subtitlePath;
        bool finished = false;
        // A web file is keyed by task id and path together; the other two types are keyed by path
        // alone and differ only in the host call.
        if (info.playType == PLAY_TYPE_WEB_LOCAL) {
            WebLocalPlayRecord record;
            record.taskId = info.localId;
            record.filePath = info.filePath;
            found = m_pHistoryHost->GetWebLocalPlayRecord(&record);
            playSecond = record.playSecond, subtitleOption = record.subtitleOption;
            subtitlePath = record.subtitlePath, finished = record.finished;
        } else {
            FilePlayRecord record;
            record.filePath = info.filePath;
            found = info.playType == PLAY_TYPE_LOCAL_FILE ? m_pHistoryHost->GetFilePlayRecord(&record)
                                                          : m_pHistoryHost->GetTaskPlayRecord(&record);
            playSecond = record.playSecond, subtitleOption = record.subtitleOption;
            subtitlePath = record.subtitlePath, finished = record.finished;
        }
        // A finished file gives back neither its position nor its subtitle choice.
        if (found == 0 && !finished) {
            info.resumeSecond = static_cast<uint32_t>(playSecond);
            info.subtitleOption = static_cast<uint32_t>(subtitleOption);
            info.subtitlePath = subtitlePath;
        }
        return;
    }
    default: return;  // an online movie read its record with its information
    }
}

// Writing the records and the favourite -----------------------------------------------

bool CPlayerControl::CheckEpisodeFlag(bool useBackup) {
    // The backup is a member and so always exists, while m_pMovieInfo may be null; the null test
    // below matters only for the latter.
    const _PlayerMovieInfo* info = useBackup ? &m_backupMovieInfo : m_pMovieInfo.get();
    // -1 means "not looked up yet". Once set, the answer is returned without another search,
    // whichever copy the caller names, so the flag has to go back to -1 before another episode can
    // be judged.
    if (m_episodeFlag == -1) {
        m_episodeFlag = 0;  // a failed lookup counts as an ordinary episode
        std::vector<DetailEpisode>* episodes =
            m_pDetailHost != nullptr && info != nullptr
                ? m_pDetailHost->GetEpisodeList(static_cast<int>(info->detailSessionId))
                : nullptr;
        if (episodes != nullptr)
            for (const DetailEpisode& e : *episodes)
                if (static_cast<uint32_t>(e.index) == info->episodeIndex) m_episodeFlag = e.nextEpisode;
    }
    return m_episodeFlag != 0;
}

// Writes one record of the kind that the backup's play type calls for. All movie fields come from
// the backup, so callers refresh it with BackUpMovieInfo first, as PlayRecordTimerProc and
// DidEnterBackground do; m_pMovieInfo is only tested for existence. Nothing is written during an
// ad, whose position would otherwise be stored as the movie's.
void CPlayerControl::BackUpPlayerStatus(int64_t position, bool finished, int64_t total) {
    if (m_playPhase == PHASE_AD || m_pMovieInfo == nullptr || m_pHistoryHost == nullptr) return;
    const _PlayerMovieInfo& copy = m_backupMovieInfo;
    // Only the low 32 bits of the position survive: 75 stays 75, while 4294967301 would become 5.
    const int second = static_cast<int>(static_cast<uint32_t>(position));
    const int length = static_cast<int>(static_cast<uint32_t>(total));
    switch (copy.playType) {
    case PLAY_TYPE_VOD: {
        // An episode whose list entry carries a nonzero nextEpisode gets no record. The lookup
        // uses the backup, the same copy the record would be built from.
        if (CheckEpisodeFlag(true)) return;
        VodPlayRecord record;
        record.movieId = static_cast<int>(copy.movieId);
        record.episodeIndex = static_cast<int>(copy.episodeIndex);
        record.subId = static_cast<int>(copy.subId);
        record.partIndex = static_cast<int>(copy.partIndex);
        record.playSecond = second;
        record.lengthSeconds = length;
        record.finished = finished;
        record.displayLevel = static_cast<int>(copy.displayLevel);
        record.skipHeader = static_cast<int>(copy.skipHeader);
        record.movieType = static_cast<int>(copy.movieType);
        record.title = copy.movieTitle + " " + copy.episodeTitle;
        record.playUrl = copy.episodeListUrl;
        record.shortIntro = copy.shortIntro;
        record.posterPath = copy.posterPath;
        m_pHistoryHost->AddVodPlayRecord(&record);
        return;
    }
    case PLAY_TYPE_VOD_LOCAL: {
        LocalPlayRecord record;
        record.movieId = static_cast<int>(copy.movieId);
        record.episodeIndex = static_cast<int>(copy.episodeIndex);
        record.partIndex = static_cast<int>(copy.partIndex);
        record.playSecond = second;
        record.finished = finished;
        m_pHistoryHost->AddLocalPlayRecord(&record);
        return;
    }
    case PLAY_TYPE_LOCAL_FILE:
    case PLAY_TYPE_TASK_LOCAL: {
        const std::string container = host::player_env().app_container_dir;
        // A file of the app's own container is read, never written back.
        if (copy.playType == PLAY_TYPE_LOCAL_FILE && !container.empty() &&
            copy.filePath.find(container) != std::string::npos)
            return;
        FilePlayRecord record;
        record.filePath = copy.filePath;
        record.playSecond = second;
        record.subtitleOption = static_cast<int>(copy.subtitleOption);
        record.subtitlePath = copy.subtitlePath;
        record.finished = finished;
        if (copy.playType == PLAY_TYPE_LOCAL_FILE)
            m_pHistoryHost->AddFilePlayRecord(&record);
        else
            m_pHistoryHost->AddTaskPlayRecord(&record);
        return;
    }
    case PLAY_TYPE_WEB_LOCAL: {
        WebLocalPlayRecord record;
        record.taskId = copy.localId;
        record.filePath = copy.filePath;
        record.playSecond = second;
        record.subtitleOption = static_cast<int>(copy.subtitleOption);
        record.subtitlePath = copy.subtitlePath;
        record.finished = finished;
        m_pHistoryHost->AddWebLocalPlayRecord(&record);
        return;
    }
    default: PLAYER_LOG("unknown backup play type:%d", fnd::Value(copy.playType)); return;
    }
}

void CPlayerControl::PlayRecordTimerProc(unsigned int, void* user) {
    CPlayerControl* control = static_cast<CPlayerControl*>(user);
    if (control == nullptr) return;
    // The backup is refreshed before the write, since BackUpPlayerStatus takes the movie, episode
    // and subtitle fields from it.
    control->BackUpMovieInfo();
    int64_t position = 0, total = 0;
    control->GetCurrentTime(&position);
    control->GetTotalTime(&total);
    // Position 0 is also what GetCurrentTime yields without a media player. Writing it would
    // replace a useful resume second with the start of the movie. This path never marks a movie
    // finished.
    if (position != 0) control->BackUpPlayerStatus(position, false, total);
}

void CPlayerControl::QueryFavorite(uint32_t movieId) {
    // The states are 0 for not looked up, 1 for not a favourite and 2 for a favourite. The reset
    // comes first so that an early return does not leave the previous movie's answer behind.
    m_favoriteState = 0;
    if (m_playPhase == PHASE_AD || m_pMovieInfo == nullptr || m_pMovieInfo->playType != PLAY_TYPE_VOD ||
        m_pHistoryHost == nullptr)
        return;
    FavoriteRecord record;
    record.movieId = static_cast<int>(movieId);
    record.episodeIndex = -1;  // a favourite of the movie, whichever episode it was kept at
    m_favoriteState = m_pHistoryHost->GetFavorite(&record) == 0 ? 2 : 1;
}

// Renews the position kept with a favourite. State 2 is required, so QueryFavorite must have found
// the movie before; without that test AddFavorite would be called for movies the user never kept.
void CPlayerControl::UpdateFavorite(int64_t position, bool finished) {
    if (m_playPhase == PHASE_AD || m_pMovieInfo == nullptr || m_favoriteState != 2 ||
        m_backupMovieInfo.playType != PLAY_TYPE_VOD || m_pHistoryHost == nullptr)
        return;
    const _PlayerMovieInfo& copy = m_backupMovieInfo;
    FavoriteRecord record;
    record.movieId = static_cast<int>(copy.movieId);
    record.movieType = static_cast<int>(copy.movieType);
    // The real episode is stored here, unlike the -1 that QueryFavorite asks with.
    record.episodeIndex = static_cast<int>(copy.episodeIndex);
    // Two counts that are easily swapped: listedEpisodeCount goes to episodeTotal, and
    // episodeCount to the field of its own name.
    record.episodeTotal = static_cast<int>(copy.listedEpisodeCount);
    record.episodeCount = static_cast<int>(copy.episodeCount);
    record.displayType = static_cast<int>(copy.displayType);
    record.partIndex = static_cast<int>(copy.partIndex);
    record.playSecond = static_cast<int>(static_cast<uint32_t>(position));
    record.finished = finished;
    record.displayLevel = static_cast<int>(copy.displayLevel);
    record.skipHeader = static_cast<int>(copy.skipHeader);
    record.title = copy.movieTitle;
    record.playUrl = copy.episodeListUrl;
    record.shortIntro = copy.shortIntro;
    record.posterPath = copy.posterPath;
    m_pHistoryHost->AddFavorite(&record);
}

int CPlayerControl::DeleteFavorite(uint32_t movieId) {
    // -1 also covers a movie that QueryFavorite did not find or was not asked about; the host is
    // not called then.
    if (m_favoriteState != 2 || m_pHistoryHost == nullptr) return -1;
    int id = static_cast<int>(movieId);
    return m_pHistoryHost->RemoveFavorite(&id);
}
