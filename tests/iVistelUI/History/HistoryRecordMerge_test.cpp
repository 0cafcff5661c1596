// The play-history page's merge of device and cloud records, its lookup of
// the last watched episode, its day groups on the local calendar, and
// records whose stored time is no date (written with the clock since boot).
#include "iVistelUI/History/HistoryRecordMerge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "iVistelLogic/History/HistorySql.h"

namespace {

using history_merge::combine;

// The cases give times as seconds after this date (2026-12-01 00:00 UTC).
constexpr int kDay0 = 1796083200;

struct Local {
    const char* label;
    int movieId, episodeIndex, time;
};
struct Cloud {
    const char* label;
    int movieId, episodeId, time;
    const char* viewType = "long";
    int videoId = 0, albumId = 0;
    const char* movieType = "teleplay";
};

std::shared_ptr<HistoryData> Make(const Local& l) {
    auto r = std::make_shared<HistoryData>();
    r->name = fnd::UString(l.label);
    r->movieId = l.movieId, r->episodeIndex = l.episodeIndex, r->time = kDay0 + l.time;
    return r;
}
std::shared_ptr<ServerHistoryData> Make(const Cloud& c) {
    auto r = std::make_shared<ServerHistoryData>();
    r->movieTitle = fnd::UString(c.label);
    r->movieId = c.movieId, r->episodeId = c.episodeId, r->playTime = kDay0 + c.time;
    r->viewType = fnd::UString(c.viewType), r->movieType = fnd::UString(c.movieType);
    r->videoId = c.videoId, r->albumId = c.albumId;
    return r;
}
std::string Label(const fnd::Ref& row) {
    if (auto l = std::dynamic_pointer_cast<HistoryData>(row)) return fnd::utf8_of(l->name);
    if (auto c = std::dynamic_pointer_cast<ServerHistoryData>(row)) return fnd::utf8_of(c->movieTitle);
    return "?";
}
template <class T>
auto MakeAll(const std::vector<T>& specs) {
    std::vector<decltype(Make(specs[0]))> out;
    for (const T& s : specs) out.push_back(Make(s));
    return out;
}

struct MergeCase {
    const char* name;
    std::vector<Local> local;
    std::vector<Cloud> cloud;
    std::vector<std::string> shown;      // merged, newest first
    std::vector<std::string> cloudLeft;  // the cloud list afterwards
};

TEST(HistoryRecordMerge, OneRowPerEpisodeNewestFirst) {
    const MergeCase cases[] = {
        {"episode index 2 is episode 3, the newer wins", {{"l", 9, 2, 100}}, {{"c", 9, 3, 200}}, {"c"}, {"c"}},
        {"episode 4 is another episode", {{"l", 9, 2, 100}}, {{"c", 9, 4, 200}}, {"c", "l"}, {"c"}},
        {"a newer local record takes the cloud one out", {{"l", 9, 2, 300}}, {{"c", 9, 3, 200}}, {"l"}, {}},
        {"equal times keep the cloud record", {{"l", 9, 0, 200}}, {{"c", 9, 1, 200}}, {"c"}, {"c"}},
        {"episode 0 and index 0 are the same", {{"l", 9, 0, 100}}, {{"c", 9, 0, 200}}, {"c"}, {"c"}},
        {"short records match by video id",
         {{"l", 500, 0, 300}},
         {{"s", 7, 0, 200, "short", 500}},
         {"l"},
         {}},
        {"short by video id, another episode",
         {{"l", 500, 0, 300}},
         {{"s", 7, 3, 200, "short", 500}},
         {"l", "s"},
         {"s"}},
        {"a short record's own movie id is no match",
         {{"l", 7, 0, 100}},
         {{"s", 7, 0, 200, "short", 500}},
         {"s", "l"},
         {"s"}},
        {"music records match by album id",
         {{"l", 42, 0, 100}},
         {{"m", 1, 0, 200, "music", 0, 42}},
         {"m"},
         {"m"}},
        {"two cloud records around a local one, newer first",
         {{"l", 9, 0, 200}},
         {{"c1", 9, 1, 300}, {"c2", 9, 1, 100}},
         {"c1"},
         {"c1", "c2"}},
        {"two cloud records around a local one, older first",
         {{"l", 9, 0, 200}},
         {{"c2", 9, 1, 100}, {"c1", 9, 1, 300}},
         {"c1"},
         {"c2", "c1"}},
        {"only local", {{"a", 1, 0, 100}, {"b", 2, 0, 300}}, {}, {"b", "a"}, {}},
        {"only cloud", {}, {{"a", 1, 0, 100}, {"b", 2, 0, 300}}, {"b", "a"}, {"a", "b"}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto cloud = MakeAll(c.cloud);
        std::vector<std::string> shown, left;
        for (const fnd::Ref& row : combine(MakeAll(c.local), cloud)) shown.push_back(Label(row));
        for (const auto& row : cloud) left.push_back(fnd::utf8_of(row->movieTitle));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(left, c.cloudLeft);
    }
}

// 20 local and 20 cloud records of different titles: the 30 newest.
TEST(HistoryRecordMerge, KeepsTheThirtyNewest) {
    std::vector<std::shared_ptr<HistoryData>> local;
    std::vector<std::shared_ptr<ServerHistoryData>> cloud;
    for (int i = 0; i < 20; ++i) {
        local.push_back(Make(Local{"l", 100 + i, 0, 1000 + 2 * i}));
        cloud.push_back(Make(Cloud{"c", 200 + i, 0, 1001 + 2 * i}));
    }
    std::vector<fnd::Ref> merged = combine(local, cloud);
    ASSERT_EQ(merged.size(), 30u);
    for (size_t i = 0; i < merged.size(); ++i)
        EXPECT_EQ(history_merge::recordTime(merged[i]), kDay0 + 1039 - int(i)) << i;
    EXPECT_EQ(cloud.size(), 20u);
}

// The first (newest) row of the movie answers.
TEST(HistoryRecordMerge, LastWatchedEpisodeIsTheNewestMatch) {
    struct Case {
        const char* name;
        std::vector<fnd::Ref> rows;
        history_merge::EpisodeMatch expected;
    };
    const Case cases[] = {
        {"cloud teleplay before local", {Make(Cloud{"c", 9, 3, 300}), Make(Local{"l", 9, 5, 200})}, {true, "server", 2}},
        {"local before cloud", {Make(Local{"l", 9, 5, 300}), Make(Cloud{"c", 9, 3, 200})}, {true, "local", 5}},
        {"a movie keeps its number", {Make(Cloud{"c", 9, 1, 300, "long", 0, 0, "movie"})}, {true, "server", 1}},
        {"short by video id", {Make(Cloud{"s", 1, 4, 300, "short", 9})}, {true, "server", 0}},
        {"music never", {Make(Cloud{"m", 9, 0, 300, "music", 0, 9})}, {false, "", 0}},
        {"none", {Make(Local{"l", 8, 1, 300})}, {false, "", 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        history_merge::EpisodeMatch got = history_merge::episodeOf(c.rows, 9);
        EXPECT_EQ(got.found, c.expected.found);
        EXPECT_EQ(got.source, c.expected.source);
        EXPECT_EQ(got.episode, c.expected.episode);
    }
}

// Day groups follow the device's calendar (here UTC+8), not UTC's.
TEST(HistoryRecordMerge, DayGroupsFollowTheLocalCalendar) {
    const char* old = std::getenv("TZ");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TZ", "CST-8", 1);
    tzset();
    auto utc = [](int day, int hour, int minute) {
        struct tm t {};
        t.tm_year = 2026 - 1900, t.tm_mon = 11, t.tm_mday = day, t.tm_hour = hour, t.tm_min = minute;
        return timegm(&t);
    };
    const time_t now = utc(28, 2, 0);  // 10:00 on the 28th at UTC+8
    const struct {
        time_t played;
        int group;
    } cases[] = {
        {utc(27, 16, 30), 0},  // 00:30 on the 28th locally, the 27th in UTC
        {utc(28, 1, 59), 0},   {utc(27, 15, 59), 1},  // 23:59 on the 27th locally
        {utc(26, 16, 0), 1},   {utc(26, 15, 59), 2}, {utc(1, 0, 0), 2},
        {utc(28, 16, 0), 2},  // tomorrow locally
    };
    for (const auto& c : cases) EXPECT_EQ(history_merge::dayGroup(c.played, now), c.group) << c.played;
    if (saved) setenv("TZ", saved->c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// Sets TZ for the scope, and puts the old one back.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        if (old) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

// A play recorded now takes the time the history module stores (a date):
// against the member's cloud record of the same episode from yesterday it
// is the one shown, the cloud record leaves, and it falls under today in
// any time zone.
TEST(HistoryRecordMerge, ARecordMadeNowBeatsYesterdaysCloudRecordAndIsToday) {
    const time_t now = time(nullptr);
    auto device = Make(Local{"device", 9, 2, 0});
    device->time = static_cast<int>(HistoryNow());
    EXPECT_LE(std::llabs(static_cast<long long>(device->time) - now), 5);
    auto yesterday = Make(Cloud{"cloud", 9, 3, 0});
    yesterday->playTime = static_cast<int>(now - 86400);
    std::vector<std::shared_ptr<ServerHistoryData>> cloud = {yesterday};
    const std::vector<fnd::Ref> merged = combine({device}, cloud);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(Label(merged[0]), "device");
    EXPECT_TRUE(cloud.empty());
    for (const char* zone : {"UTC0", "CST-8", "PST8PDT", "NZST-12"}) {
        ZoneScope scope(zone);
        EXPECT_EQ(history_merge::dayGroup(history_merge::recordTime(merged[0]), time(nullptr)), 0) << zone;
        EXPECT_EQ(history_merge::dayGroup(yesterday->playTime, time(nullptr)), 1) << zone;
    }
}

// Times before 2001 are unknown: last in the order, under "earlier" even
// against a "now" of the same kind, and the loser of any merge with a dated
// record of the episode; two unknown times are equal, so the cloud's stays.
TEST(HistoryRecordMerge, UndatedRecordsSortLastAndLoseToDatedOnes) {
    constexpr int kBoot = 5000;  // seconds since a boot, as old builds stored them
    struct Case {
        const char* name;
        int local, cloud;  // times as stored
        std::vector<std::string> shown;
        std::vector<std::string> cloudLeft;
    };
    const Case cases[] = {
        {"undated device record, dated cloud record", kBoot, kDay0, {"c"}, {"c"}},
        {"dated device record, undated cloud record", kDay0 - 86400 * 400, kBoot, {"l"}, {}},
        {"dated device record, cloud record of time 0", kDay0, 0, {"l"}, {}},
        {"both undated, the cloud's stays", kBoot + 100, kBoot, {"c"}, {"c"}},
        {"a negative time is no date either", -1, kBoot, {"c"}, {"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = Make(Local{"l", 9, 0, 0});
        l->time = c.local;
        auto s = Make(Cloud{"c", 9, 1, 0});
        s->playTime = c.cloud;
        std::vector<std::shared_ptr<ServerHistoryData>> cloud = {s};
        std::vector<std::string> shown, left;
        for (const fnd::Ref& row : combine({l}, cloud)) shown.push_back(Label(row));
        for (const auto& row : cloud) left.push_back(fnd::utf8_of(row->movieTitle));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(left, c.cloudLeft);
    }

    // Other episodes: the undated rows come after the oldest dated one, in list order.
    std::vector<std::shared_ptr<HistoryData>> local = {Make(Local{"sept-2001", 1, 0, 0}), Make(Local{"old", 2, 0, 0}),
                                                       Make(Local{"new", 3, 0, 0})};
    local[0]->time = 999999999;  // 2001-09-09: dated, however small it looks
    local[1]->time = kBoot;
    local[2]->time = kDay0;
    std::vector<std::shared_ptr<ServerHistoryData>> cloud = {Make(Cloud{"cloud-boot", 4, 0, 0})};
    cloud[0]->playTime = kBoot + 1;
    std::vector<std::string> order;
    for (const fnd::Ref& row : combine(local, cloud)) order.push_back(Label(row));
    EXPECT_EQ(order, (std::vector<std::string>{"new", "sept-2001", "cloud-boot", "old"}));

    EXPECT_EQ(history_merge::dayGroup(kBoot, kBoot), 2);
    EXPECT_EQ(history_merge::dayGroup(history_merge::kFirstDatedTime - 1, time(nullptr)), 2);
    EXPECT_TRUE(history_merge::isDated(history_merge::kFirstDatedTime));
}

}  // namespace
