// The history module's database as the screen tests see it: an online play
// stored through the protocol centre as the player layer stores it, and the
// rows of a table of "history_play.db" as the sqlite3 tool counts them.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "QN/QNFramework.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/History/HistoryModels.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"

namespace screen_test {

// The result of "setMovieInfoToHistory:" (0 when stored).
inline int StoreOnlinePlay(int movieId, const std::string& title) {
    HistoryVodPlay play;
    play.movieId = movieId;
    play.title = title;
    play.playState = 1;
    auto record = std::make_shared<HistoryPlayValue<HistoryVodPlay>>(play);
    return qn_protoCallGet("setMovieInfoToHistory:", fnd::Value::array({fnd::Value(0), fnd::Value(record), fnd::Value(""),
                                                                        fnd::Value(""), fnd::Value("")}))
        .int_value();
}

// The count as the tool prints it ("3\n"); "popen failed" when it cannot run.
inline std::string CountHistoryRows(const std::string& table) {
    const std::string command = "sqlite3 '" + std::string(CQNLogicKits::getCacheDir()) + HISTORY_DB_FILE +
                                "' 'select count(*) from " + table + "'";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "popen failed";
    char chunk[256];
    while (fgets(chunk, sizeof chunk, pipe)) out += chunk;
    pclose(pipe);
    return out;
}

}  // namespace screen_test
