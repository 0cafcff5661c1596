// Display levels (the best one for the device, the record and the local
// task; a switch of level) and the movement between parts and episodes,
// with what the close result then starts.
#include "PlayerControl/CPlayerControl.h"

#include "PlayerControl/CPlayerControlKits.h"
#include "PlayerControl/MediaPlayer.h"

using player_control::kNone;

namespace {

// The URL without its last '.' and the character before it.
std::string CutBeforeExtension(const std::string& url) {
    // Two URLs that differ only in the character before the last dot become equal: a/film2.mp4 and
    // a/film3.mp4 both give a/filmmp4. A text with no dot, or with its only dot in front, comes
    // back unchanged.
    const size_t dot = url.rfind('.');
    if (dot == std::string::npos || dot == 0) return url;
    std::string cut = url;
    cut.erase(dot - 1, 2);
    return cut;
}
}  // namespace

// Levels and sources ---------------------------------------------------------------------

uint32_t CPlayerControl::HighestPlayableLevel(const std::map<int, std::string>& urls, uint32_t fallback) const {
    // The map is sorted by level, so walking it backwards meets the highest first and the first
    // one the device can play is the answer. The fallback is returned for an empty map or when
    // every listed level is beyond the device.
    for (auto it = urls.rbegin(); it != urls.rend(); ++it) {
        const uint32_t level = static_cast<uint32_t>(it->first);
        if ((level >= DISPLAY_LEVEL_SUPER && m_deviceLevel4) || (level == DISPLAY_LEVEL_HIGH && m_deviceLevel3) ||
            level <= DISPLAY_LEVEL_STANDARD)
            return level;
    }
    return fallback;
}

// Changes nothing in the record; callers store the result in displayLevel before opening. For an
// online movie the wish is settled first, then lowered to what the device plays, then matched
// against the levels the part really has.
uint32_t CPlayerControl::SelectBestDisplayLevel(const _PlayerMovieInfo& info) const {
    const int32_t type = info.playType;
    if (info.partUrls.empty()) return DISPLAY_LEVEL_STANDARD;
    if (type != PLAY_TYPE_VOD && type != PLAY_TYPE_FARCEL) {
        if (type == PLAY_TYPE_UNSUPPORTED || type > PLAY_TYPE_WEB_LOCAL)
            PLAYER_LOG("unknown play type:%d", fnd::Value(type));
        return DISPLAY_LEVEL_STANDARD;
    }
    const bool inRange = info.partIndex < info.partUrls.size();
    // A cloud file takes the highest level the device plays; the play record and the user's
    // preference are not consulted.
    if (type == PLAY_TYPE_FARCEL)
        return inRange ? HighestPlayableLevel(info.partUrls[info.partIndex], DISPLAY_LEVEL_STANDARD)
                       : DISPLAY_LEVEL_STANDARD;

    uint32_t found = 0;
    std::string taskUrl;
    if (m_pLocalHost != nullptr && inRange) {
        // taskUrl is passed to be filled in by the call, and is then used to find which level the
        // local task belongs to.
        const int state = m_pLocalHost->GetVodTaskState(static_cast<int>(info.movieId),
                                                        static_cast<int>(info.episodeIndex), taskUrl);
        if (state >= 2 && state <= 5 && !taskUrl.empty()) {
            const std::map<int, std::string>& urls = info.partUrls[info.partIndex];
            // An exact match is tried over all levels before the looser comparison. The test on
            // found keeps the first hit, which is the lowest matching level.
            for (const auto& entry : urls)
                if (found == 0 && entry.second == taskUrl) found = static_cast<uint32_t>(entry.first);
            const std::string cutTask = CutBeforeExtension(taskUrl);
            for (const auto& entry : urls)
                if (found == 0 && CutBeforeExtension(entry.second) == cutTask) found = static_cast<uint32_t>(entry.first);
        }
    }
    // The record's level beats the task's, and a preference beats the record only when no task
    // level was found. With record 0, task 2 and preference 3 the result is 2; with no task it is
    // 3.
    uint32_t level = info.recordDisplayLevel != 0 ? info.recordDisplayLevel : found != 0 ? found : DISPLAY_LEVEL_STANDARD;
    if (info.preferredDisplayLevel != 0 && found == 0) level = info.preferredDisplayLevel;
    // The two caps run from high to low, so on a device with neither flag a level above HIGH drops
    // to HIGH here and to STANDARD on the next line.
    if (level > DISPLAY_LEVEL_HIGH && !m_deviceLevel4) level = DISPLAY_LEVEL_HIGH;
    if (level > DISPLAY_LEVEL_STANDARD && !m_deviceLevel3) level = DISPLAY_LEVEL_STANDARD;
    if (!inRange) return level;
    const std::map<int, std::string>& urls = info.partUrls[info.partIndex];
    if (urls.count(static_cast<int>(level)) != 0) return level;
    // The wanted level is not offered by this part, so the highest playable one is taken, even if
    // it lies above the wish. If none is playable the wish itself comes back.
    return HighestPlayableLevel(urls, level);
}

// Does not open the new level itself: it notes the action, saves the position and closes, and
// ContinueAfterClose then reopens. Returns -1 when there is no record, the level is already
// current or the part does not offer it.
int CPlayerControl::SetMovieDisplayLevel(int level) {
    if (m_pMovieInfo == nullptr || static_cast<uint32_t>(level) == m_pMovieInfo->displayLevel) return -1;
    _PlayerMovieInfo& info = *m_pMovieInfo;
    if (info.partIndex >= info.partUrls.size()) return -1;
    for (const auto& entry : info.partUrls[info.partIndex]) {
        PLAYER_LOG("level:%d", fnd::Value(entry.first));
        if (entry.first != level) continue;
        // Set before Close, because the close result is handled according to this action.
        m_afterCloseAction = AFTER_CLOSE_NEW_LEVEL;
        info.preferredDisplayLevel = static_cast<uint32_t>(level);
        int state = 0;
        // Only a state above 3 gives a position to save; otherwise resumeSecond keeps the value it
        // had.
        if (m_pMediaPlayer != nullptr && m_pMediaPlayer->GetCurPlayState(&state) == 0 && state > 3) {
            int64_t position = 0;
            m_pMediaPlayer->GetCurrentPos(&position);
            info.resumeSecond = static_cast<uint32_t>(position);
            PLAYER_LOG("resume second:%d", fnd::Value(static_cast<long long>(position)));
        }
        if (m_pHistoryHost != nullptr) {
            PlayerConfigRecord config;
            // ResetLoadState reads the same key, so the choice also applies to later loads.
            config.key = 1;
            config.value = level;
            m_pHistoryHost->SetPlayerConfig(&config);
        }
        info.displayLevel = static_cast<uint32_t>(level);
        Close(false);
        return 0;
    }
    return -1;
}

// Only levels the part lists are written, level 1 at flags[0] up to level 4 at flags[3]. The
// others keep what the caller put there, so the array has to be cleared beforehand.
void CPlayerControl::GetMovieDisplayLevelInfo(int flags[4]) {
    if (m_pMovieInfo == nullptr || m_pMovieInfo->partIndex >= m_pMovieInfo->partUrls.size()) return;
    for (const auto& entry : m_pMovieInfo->partUrls[m_pMovieInfo->partIndex]) {
        const int level = entry.first;
        if (level < 1 || level > 4) continue;
        flags[level - 1] = 1;
        if ((level >= 4 && !m_deviceLevel4) || (level == 3 && !m_deviceLevel3)) flags[level - 1] = 0;
    }
}

uint32_t CPlayerControl::GetCurrentDisplayLevel() { return m_pMovieInfo != nullptr ? m_pMovieInfo->displayLevel : 0; }

// Parts and episodes ------------------------------------------------------------------

int CPlayerControl::PlayMovieIndex(int direction, uint32_t index) {
    // An index of kNone means a step from the current place: direction 1 goes forward and any
    // other value goes back. Any other index names an episode, or a local id for a downloaded
    // movie.
    if (m_pMovieInfo == nullptr) return -1;
    _PlayerMovieInfo& info = *m_pMovieInfo;
    const int32_t type = info.playType;
    const bool relative = index == kNone;
    if (!relative && ((type == PLAY_TYPE_VOD && index == info.episodeIndex) ||
                      (type == PLAY_TYPE_VOD_LOCAL && index == info.localId))) {
        // Choosing what is already open only rewinds it, and only while the movie itself is
        // playing; during an ad or loading nothing happens.
        if (m_playPhase == PHASE_MOVIE) SetSeek(0);
        return 0;
    }
    // Has to come before the next line, since it resets m_afterCloseAction to AFTER_CLOSE_NOTHING.
    ResetLoadState();
    m_afterCloseAction = AFTER_CLOSE_OTHER_SOURCE;
    const size_t parts = info.partUrls.size();
    const bool next = direction == 1;
    if (type == PLAY_TYPE_VOD_LOCAL) {
        auto moveTo = [&](uint32_t localId) {
            if (localId == kNone || localId == 0) return;  // not known, or none
            info.partIndex = 0;
            info.localId = localId;
            info.downloadable = 0;
            GetVodLocalMovieInfo();
        };
        if (!relative)
            moveTo(index);
        else if (next && info.partIndex + 1 < parts)
            ++info.partIndex;
        else if (next)
            moveTo(info.nextLocalId);
        else if (info.partIndex > 0)
            --info.partIndex;
        else
            moveTo(info.prevLocalId);
    } else if (type == PLAY_TYPE_VOD) {
        // The episode index is set before GetVodMovieInfo, which sends it in its query and
        // replaces the part URLs with those of that episode.
        auto moveTo = [&](uint32_t episode) {
            info.partIndex = 0;
            info.episodeIndex = episode;
            info.downloadable = 0;
            GetVodMovieInfo();
        };
        // Parts come before episodes. From part 0 of a two-part episode 4, next leads to part 1
        // and then to part 0 of episode 5. Going back from part 0 of episode 5 leads to part 0 of
        // episode 4, not to its last part.
        if (!relative)
            moveTo(index);
        else if (next && info.partIndex + 1 < parts)
            ++info.partIndex;
        else if (next && info.episodeIndex + 1 < info.episodeCount)
            moveTo(info.episodeIndex + 1);
        else if (!next && info.partIndex > 0)
            --info.partIndex;
        else if (!next && info.episodeIndex > 0)
            moveTo(info.episodeIndex - 1);
    }
    if (m_pMediaPlayer != nullptr) {
        // Nothing is opened here; the new place in the record is picked up by ContinueAfterClose.
        Close(false);
        if (m_owner != nullptr) m_owner->post_empty("rspUpdateTitle:");
    }
    return 0;
}

void CPlayerControl::ContinueAfterClose() {
    if (m_pMovieInfo == nullptr) {
        m_afterCloseAction = AFTER_CLOSE_NOTHING;
        return;
    }
    _PlayerMovieInfo& info = *m_pMovieInfo;
    // A cloud file needs its cookie and a web-local task its id on every open.
    auto open = [&] {
        if (info.playType == PLAY_TYPE_FARCEL)
            PlayMovieAttachCookie();
        else if (info.playType == PLAY_TYPE_WEB_LOCAL)
            PlayMovieUseTaskId();
        else
            PlayMovie();
    };
    // A change of level keeps resumeSecond and displayLevel as SetMovieDisplayLevel left them.
    if (m_afterCloseAction == AFTER_CLOSE_NEW_LEVEL) {
        open();
    } else if (m_afterCloseAction == AFTER_CLOSE_OTHER_SOURCE) {
        // Another source starts afresh: the old position does not belong to it, and its levels may
        // differ.
        info.resumeSecond = 0;
        info.displayLevel = SelectBestDisplayLevel(info);
        // The ad last copied into the record is tested again; no new list is requested.
        if (AdTestPasses(info.adMediaUrl)) {
            PlayBeforeBatchAds();
        } else {
            open();
            ++s_adsLoadCounter;
        }
    }
    // Cleared at the end, so a later close with no new action starts nothing.
    m_afterCloseAction = AFTER_CLOSE_NOTHING;
}

int CPlayerControl::HasPreviousEpisode() {
    if (m_pMovieInfo == nullptr) return 0;
    const _PlayerMovieInfo& info = *m_pMovieInfo;
    // The tests match the steps PlayMovieIndex can take back. The conditional operator binds more
    // loosely than the or, so both conditions decide between 1 and 0.
    if (info.playType == PLAY_TYPE_VOD) return info.partIndex > 0 || info.episodeIndex > 0 ? 1 : 0;
    if (info.playType == PLAY_TYPE_VOD_LOCAL) return info.partIndex > 0 || info.prevLocalId != 0 ? 1 : 0;
    return 0;
}

int CPlayerControl::HasNextEpisode() {
    if (m_pMovieInfo == nullptr) return 0;
    const _PlayerMovieInfo& info = *m_pMovieInfo;
    // Adding 1 on the left, rather than subtracting from size(), keeps an empty list from wrapping
    // round to a huge unsigned number.
    const bool nextPart = info.partIndex + 1 < info.partUrls.size();
    if (info.playType == PLAY_TYPE_VOD) return nextPart || info.episodeIndex + 1 < info.episodeCount ? 1 : 0;
    if (info.playType == PLAY_TYPE_VOD_LOCAL) return nextPart || info.nextLocalId != 0 ? 1 : 0;
    return 0;
}

void CPlayerControl::RefreshVodLocalMovieInfo() {
    // Reads the neighbouring local ids again, so HasPreviousEpisode and HasNextEpisode follow
    // downloads that have finished since the load. The title and part URLs are replaced as well.
    if (m_pMovieInfo != nullptr && m_pMovieInfo->playType == PLAY_TYPE_VOD_LOCAL) GetVodLocalMovieInfo();
}
