#include "iVistelUI/History/HistoryRecordMerge.h"

#include <algorithm>
#include <climits>
#include <map>
#include <utility>

namespace history_merge {

namespace {

// One title's episode: the id a record matches by and its episode counted from 0.
using EpisodeKey = std::pair<int, int>;

EpisodeKey KeyOf(const HistoryData& record) { return {record.movieId, record.episodeIndex}; }
EpisodeKey KeyOf(const ServerHistoryData& record) {
    return {matchingId(record), record.episodeId > 0 ? record.episodeId - 1 : 0};
}

const std::string& ViewType(const ServerHistoryData& record) { return fnd::utf8_of(record.viewType); }

// What the merge and the order compare: the time, or below every date when unknown.
long long Rank(int time) { return isDated(time) ? time : LLONG_MIN; }
long long Rank(const fnd::Ref& record) { return Rank(recordTime(record)); }

}  // namespace

bool isDated(time_t time) { return time >= kFirstDatedTime; }

int matchingId(const ServerHistoryData& record) {
    const std::string& type = ViewType(record);
    if (type == "short") return record.videoId;
    if (type == "music") return record.albumId;
    return record.movieId;
}

int recordTime(const fnd::Ref& record) {
    if (auto local = std::dynamic_pointer_cast<HistoryData>(record)) return local->time;
    if (auto cloud = std::dynamic_pointer_cast<ServerHistoryData>(record)) return cloud->playTime;
    return 0;
}

std::vector<fnd::Ref> combine(const std::vector<std::shared_ptr<HistoryData>>& local,
                              std::vector<std::shared_ptr<ServerHistoryData>>& cloud, size_t limit) {
    // The newest record of each episode; a cloud record is looked at first,
    // so a local one wins only with a strictly later time.
    std::map<EpisodeKey, fnd::Ref> newest;
    for (const auto& record : cloud) {
        if (!record) continue;
        auto [it, added] = newest.emplace(KeyOf(*record), record);
        if (!added && Rank(record->playTime) > Rank(it->second)) it->second = record;
    }
    std::vector<std::shared_ptr<ServerHistoryData>> superseded;
    for (const auto& record : local) {
        if (!record) continue;
        auto [it, added] = newest.emplace(KeyOf(*record), record);
        if (added || Rank(record->time) <= Rank(it->second)) continue;
        if (auto lost = std::dynamic_pointer_cast<ServerHistoryData>(it->second)) superseded.push_back(lost);
        it->second = record;
    }
    // The chosen records in list order (cloud, then local), then newest first.
    std::vector<fnd::Ref> merged;
    auto chosen = [&newest](const auto& record, const auto& key) {
        auto it = newest.find(key);
        return it != newest.end() && it->second.get() == record.get();
    };
    for (const auto& record : cloud)
        if (record && chosen(record, KeyOf(*record))) merged.push_back(record);
    for (const auto& record : local)
        if (record && chosen(record, KeyOf(*record))) merged.push_back(record);
    std::stable_sort(merged.begin(), merged.end(),
                     [](const fnd::Ref& a, const fnd::Ref& b) { return Rank(a) > Rank(b); });
    if (merged.size() > limit) merged.resize(limit);

    // A cloud record that lost to a newer local one leaves the cloud list.
    std::erase_if(cloud, [&superseded](const std::shared_ptr<ServerHistoryData>& record) {
        return std::find(superseded.begin(), superseded.end(), record) != superseded.end();
    });
    return merged;
}

EpisodeMatch episodeOf(const std::vector<fnd::Ref>& merged, int movieId) {
    for (const fnd::Ref& row : merged) {
        if (auto local = std::dynamic_pointer_cast<HistoryData>(row)) {
            if (local->movieId == movieId) return {true, "local", local->episodeIndex};
            continue;
        }
        auto cloud = std::dynamic_pointer_cast<ServerHistoryData>(row);
        if (!cloud) continue;
        const std::string& view = ViewType(*cloud);
        if (view == "short" && cloud->videoId == movieId) return {true, "server", 0};
        if (view == "long" && cloud->movieId == movieId) {
            const std::string& type = fnd::utf8_of(cloud->movieType);
            const bool numbered = type == "vmovie" || type == "movie";
            return {true, "server", numbered ? cloud->episodeId : cloud->episodeId - 1};
        }
    }
    return {};
}

namespace {

// The local calendar date of a time, as a day count: that date's midnight read as UTC.
long LocalDay(time_t t) {
    struct tm parts {};
    localtime_r(&t, &parts);
    struct tm date {};
    date.tm_year = parts.tm_year;
    date.tm_mon = parts.tm_mon;
    date.tm_mday = parts.tm_mday;
    return static_cast<long>(timegm(&date) / 86400);
}

}  // namespace

int dayGroup(time_t playTime, time_t now) {
    if (!isDated(playTime)) return 2;
    const long days = LocalDay(now) - LocalDay(playTime);
    if (days == 0) return 0;
    if (days == 1) return 1;
    return 2;
}

}  // namespace history_merge
