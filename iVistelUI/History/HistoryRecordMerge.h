// The play-history page's one list from two sources: the device's play
// records (HistoryData) and the member's cloud records (ServerHistoryData).
// A record stands for one episode of one title: a local record by its movie
// id and episode index, a cloud record by its matching id ("long": the movie
// id, "short": the video id, "music": the album id) and its episode number
// counted from 1 (0 and 1 both mean the first). Of the records of one
// episode only the newest is shown, the cloud's when the times are equal,
// whatever order either list comes in; the shown list runs newest first.
//
// A time before 2001-01-01 is no date: earlier builds stored the seconds
// since the device booted. Such a record's time is unknown: it sorts after
// every dated record, shows under "earlier" and loses to a dated record of
// its episode (two unknown times count as equal). The stored value is kept
// as it is until the record is next played and saved.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "host/foundation/object.h"
#include "iVistelLogic/History/HistoryModels.h"

namespace history_merge {

inline constexpr size_t kMaxRecords = 30;
inline constexpr time_t kFirstDatedTime = 978307200;  // 2001-01-01 00:00 UTC

// Whether a stored time is a date (else the record's time is unknown).
bool isDated(time_t time);

// A cloud record's id for its view type.
int matchingId(const ServerHistoryData& record);
// The play time of a merged row (a HistoryData or a ServerHistoryData); 0 for anything else.
int recordTime(const fnd::Ref& record);

// The merged rows, newest first (equal times keep cloud rows before local
// ones), at most limit. Cloud records that lost to a newer local record of
// their episode are taken out of cloud: they stay away until the next query.
std::vector<fnd::Ref> combine(const std::vector<std::shared_ptr<HistoryData>>& local,
                              std::vector<std::shared_ptr<ServerHistoryData>>& cloud, size_t limit = kMaxRecords);

// The last watched episode of a movie in the merged rows: the first (newest)
// match. source is "local" or "server"; a local episode counts from 0, a
// cloud one as the detail page numbers it ("movie" and "vmovie" as stored,
// others less one); "short" rows give 0; "music" rows never match.
struct EpisodeMatch {
    bool found = false;
    std::string source;
    int episode = 0;
};
EpisodeMatch episodeOf(const std::vector<fnd::Ref>& merged, int movieId);

// Day group of a play time against now, both on the local calendar: 0
// today, 1 yesterday, 2 earlier (and for a time after today or unknown).
int dayGroup(time_t playTime, time_t now);

}  // namespace history_merge
