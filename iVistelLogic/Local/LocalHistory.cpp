/*
 * Hands deletions of play records to the history module, which is looked up on each call, so no
 * pointer to it is kept.
 */
#include "iVistelLogic/Local/LocalHistory.h"

#include "QN/QNModuleManager.h"
#include "iVistelLogic/History/CHistory.h"

namespace {

CHistory* LoadedHistory() { return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CHistory>(MODULE_HISTORY); }

}  // namespace

// The key is the movie and episode pair, not an engine task.
void LocalForgetEpisodePlay(uint32_t movieId, uint32_t episodeIndex) {
    CHistory* history = LoadedHistory();
    if (!history) return;
    HistoryRecordKey key;
    key.movie_id = static_cast<int>(movieId);
    key.episode_index = static_cast<int>(episodeIndex);
    history->DeleteLocalRecord(&key);
}

void LocalForgetFilePlay(const std::string& path) {
    CHistory* history = LoadedHistory();
    if (history) history->DeleteWifiRecord(path.c_str(), 0);
}
