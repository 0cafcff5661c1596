// Helpers shared by the history module's files: statement builders over the
// fixed table names, the home-relative path rule, the clock and the checks
// every writer and lookup makes.
#pragma once

#include <cstdint>
#include <string>

#include "iVistelLogic/History/CHistory.h"

// The stored form of a path: without the home directory's prefix.
std::string HistoryHomeRelative(const std::string& path);
// The home directory put in front; an empty text stays empty when keepEmpty.
std::string HistoryHomeAbsolute(const std::string& stored, bool keepEmpty);
int64_t HistoryNow();  // seconds since 1970

// "select * from <table> where <where>", "delete from <table> where <where>"
// and the ids of the newest rows, newest first.
HistoryStatement HistorySelectAll(const HistoryTable& table, const std::string& where, HistorySqlArgs args);
HistoryStatement HistoryDelete(const HistoryTable& table, const std::string& where, HistorySqlArgs args);
HistoryStatement HistoryNewestIds(const HistoryTable& table, int limit);

// 0 to HISTORY_MAX_EPISODE, compared unsigned (so -1 is out).
bool HistoryEpisodeInRange(int episodeIndex);
// A key with a movie and an episode in range or -1.
bool HistoryLookupKeyValid(const HistoryRecordKey* key);
// play_state 2 sets finished, 1 clears it, any other value leaves it.
void HistorySetFinished(int playState, bool* finished);
