// The download panel's rules: the URL each part gives for a definition under
// either page's fallback (as a table), the definitions a device keeps, the
// bar's current definition (none when nothing valid is selected) and the
// space bar with its label and start button (an empty disk, clamped widths,
// sizes above the free space).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "QN/QNTextUtil.h"
#include "iVistelUI/Detail/DetailDownloadPanel.h"

namespace {

using Urls = std::vector<std::string>;

// One part: profile -> URL, keyed by decimal text as the detail module answers.
fnd::Value part(const std::map<int, std::string>& urls) {
    // Keys are the profile numbers as decimal text, so {2, "m2"} becomes "2" -> "m2". An empty map
    // still makes a dictionary, which stands for a part that offers nothing.
    fnd::Value::Dictionary d;
    for (const auto& [profile, url] : urls) d.emplace(std::to_string(profile), fnd::Value(url));
    return fnd::Value::dictionary(std::move(d));
}

// 0 and 5 sit just outside the range 1 to 4 and give an empty name, so a caller can pass a profile
// it has not checked.
TEST(DownloadDefinitions, NamesOfTheProfiles) {
    EXPECT_EQ("", definitionName(0));
    EXPECT_EQ("流畅", definitionName(1));
    EXPECT_EQ("标清", definitionName(2));
    EXPECT_EQ("高清", definitionName(3));
    EXPECT_EQ("超清", definitionName(4));
    EXPECT_EQ("", definitionName(5));
}

// The lists in this table hold one part, so a row expects one URL or none. Reading the rows
// together gives the order: the detail page goes down from the choice first and climbs only when
// nothing lower exists, while the local page does not climb to 4.
TEST(DownloadDefinitions, EachPartFallsBackInItsPagesOrder) {
    const auto d = DefinitionFallback::detailPage, l = DefinitionFallback::localPage;
    // The gap between 1 and 4 shows the direction of the search: choosing 3 gives a1 on both
    // pages, although 4 is the nearer profile.
    const fnd::Value lowAndSuper = fnd::Value::array({part({{1, "a1"}, {4, "a4"}})});
    // With 4 alone the pages differ: choosing 1 climbs to b4 on the detail page and gives an empty
    // list on the local one.
    const fnd::Value superOnly = fnd::Value::array({part({{4, "b4"}})});
    const fnd::Value all = fnd::Value::array({part({{1, "c1"}, {2, "c2"}, {3, "c3"}, {4, "c4"}})});
    // Choosing 1 climbs to m2 on both pages. Choosing 4 steps down to m3 on the detail page and
    // finds nothing on the local page.
    const fnd::Value middle = fnd::Value::array({part({{2, "m2"}, {3, "m3"}})});
    struct Case {
        const char* name;
        const fnd::Value* parts;
        int profile;
        DefinitionFallback fallback;
        Urls urls;
    } cases[] = {
        {"1 and 4, choose 2 (detail)", &lowAndSuper, 2, d, {"a1"}},
        {"1 and 4, choose 3 (detail)", &lowAndSuper, 3, d, {"a1"}},
        {"1 and 4, choose 4 (detail)", &lowAndSuper, 4, d, {"a4"}},
        {"1 and 4, choose 2 (local)", &lowAndSuper, 2, l, {"a1"}},
        {"1 and 4, choose 3 (local)", &lowAndSuper, 3, l, {"a1"}},
        {"4 alone, choose 1 (detail)", &superOnly, 1, d, {"b4"}},
        {"4 alone, choose 2 (detail)", &superOnly, 2, d, {"b4"}},
        {"4 alone, choose 3 (detail)", &superOnly, 3, d, {"b4"}},
        {"4 alone, choose 4 (detail)", &superOnly, 4, d, {"b4"}},
        {"4 alone, choose 1 (local)", &superOnly, 1, l, {}},
        {"4 alone, choose 3 (local)", &superOnly, 3, l, {}},
        {"4 alone, choose 4 (local)", &superOnly, 4, l, {"b4"}},
        {"all, choose each its own", &all, 3, d, {"c3"}},
        {"2 and 3, choose 1 (detail)", &middle, 1, d, {"m2"}},
        {"2 and 3, choose 4 (detail)", &middle, 4, d, {"m3"}},
        {"2 and 3, choose 1 (local)", &middle, 1, l, {"m2"}},
        {"2 and 3, choose 4 (local)", &middle, 4, l, {}},
        {"no such profile", &all, 0, d, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto urls = preferredDownloadUrls(*c.parts, c.profile, c.fallback);
        // Parts without a usable URL give an empty list, not a missing one, so the optional must
        // hold a value even in the rows that expect {}.
        ASSERT_TRUE(urls.has_value());
        EXPECT_EQ(c.urls, *urls);
    }
}

TEST(DownloadDefinitions, PartsWithoutAUrlAddNothing) {
    // Three parts: one with the profile, an empty one, one with only a profile the local page never tries.
    const fnd::Value parts = fnd::Value::array({part({{3, "p1"}}), part({}), part({{4, "p3"}})});
    // The empty part leaves no placeholder, so the result can be shorter than the list of parts
    // and its positions do not match theirs. The third part gives p3 through the climb from 3 to
    // 4.
    EXPECT_EQ((Urls{"p1", "p3"}), *preferredDownloadUrls(parts, 3, DefinitionFallback::detailPage));
    EXPECT_EQ((Urls{"p1"}), *preferredDownloadUrls(parts, 3, DefinitionFallback::localPage));
    // A null answer and an array of no parts both give no list at all, which callers can tell from
    // a list that came out empty.
    EXPECT_FALSE(preferredDownloadUrls(fnd::Value(), 3, DefinitionFallback::detailPage));
    EXPECT_FALSE(preferredDownloadUrls(fnd::Value::array({}), 3, DefinitionFallback::detailPage));
}

TEST(DownloadDefinitions, OfferedProfilesAndTheDeviceLimit) {
    // Profiles are met in the order 3, 1, then 2 and 4 across two episodes and three parts; the
    // result is their sorted union.
    const std::vector<fnd::Value> episodes = {fnd::Value::array({part({{3, "x"}}), part({{1, "y"}})}),
                                              fnd::Value::array({part({{4, "z"}, {2, "w"}})})};
    const std::vector<int> found = profilesOfDownloadUrls(episodes);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), found);
    EXPECT_TRUE(allProfilesFound(found));
    // Having the highest profile is not enough: 2 is absent here, so the search for further
    // profiles is not complete.
    EXPECT_FALSE(allProfilesFound({1, 3, 4}));
    EXPECT_TRUE(profilesOfDownloadUrls({fnd::Value()}).empty());

    // The limit only removes entries: models 8 and 9 lose 4, models 11 and 0 lose 3 as well, and 3
    // and 10 keep the four. A list already within the limit, or an empty one, comes back as it
    // was.
    struct Case {
        int model;
        std::vector<int> in, out;
    } cases[] = {
        {8, {1, 2, 3, 4}, {1, 2, 3}},   {9, {1, 2, 3, 4}, {1, 2, 3}},  {11, {1, 2, 3, 4}, {1, 2}},
        {0, {1, 2, 3}, {1, 2}},         {7, {1, 2}, {1, 2}},           {9, {1, 2, 3}, {1, 2, 3}},
        {10, {1, 2, 3, 4}, {1, 2, 3, 4}}, {3, {1, 2, 3, 4}, {1, 2, 3, 4}}, {11, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(c.out, limitDefinitionsForDevice(c.in, c.model));
    }
}

// Segments run opposite to the ascending list, so segment s of n reads entry n - 1 - s: of four,
// segment 1 reads entry 2, which is profile 3.
TEST(DownloadDefinitions, TheBarReadsFromTheHighestDown) {
    const std::vector<int> four = {1, 2, 3, 4};
    EXPECT_EQ(1, detailDefaultDefinitionSegment(4));
    EXPECT_EQ(3, currentDefinition(four, detailDefaultDefinitionSegment(4)));  // opens on 高清
    EXPECT_EQ(4, currentDefinition(four, 0));
    EXPECT_EQ(1, currentDefinition(four, 3));
    EXPECT_EQ(0, detailDefaultDefinitionSegment(3));
    // With three definitions the default moves to segment 0, which again lands on profile 3.
    EXPECT_EQ(3, currentDefinition({1, 2, 3}, detailDefaultDefinitionSegment(3)));
    // Nothing offered or nothing selected: no definition, never a read outside the list.
    EXPECT_FALSE(currentDefinition({}, 0));
    EXPECT_FALSE(currentDefinition(four, -1));
    EXPECT_FALSE(currentDefinition(four, 4));
}

// The ull suffix carries the arithmetic into 64 bits; 8 * kGiB is 2^33 and would not fit in 32.
constexpr uint64_t kGiB = 1024ull * 1024 * 1024;

TEST(DownloadSpace, BarLabelAndStartButton) {
    // 8 GiB disk, 6 GiB free, 3 GiB needed by two episodes.
    DownloadSpaceInfo info = downloadSpaceInfo(8 * kGiB, 6 * kGiB, 3 * kGiB, 2);
    // Widths are shares of a 320-wide bar: 2 of 8 GiB used gives 80, and the 3 GiB needed gives
    // 120.
    EXPECT_FLOAT_EQ(80, info.usedWidth);
    EXPECT_FLOAT_EQ(120, info.needWidth);
    EXPECT_EQ("当前下载所需:3.00GB,剩余空间:" + qn_stringWithFileSize(6 * kGiB), info.label);
    EXPECT_FLOAT_EQ(20, info.labelX);
    EXPECT_FALSE(info.labelRed);
    EXPECT_EQ("开始下载(2)", info.startTitle);
    EXPECT_TRUE(info.startEnabled);

    // Above the free space: red text, no start; the need bar ends at the bar's end.
    info = downloadSpaceInfo(8 * kGiB, 2 * kGiB, 7 * kGiB, 3);
    EXPECT_TRUE(info.labelRed);
    EXPECT_FALSE(info.startEnabled);
    EXPECT_EQ("开始下载(3)", info.startTitle);
    // Used is 6/8 of 320, so 240. The need alone would be 7/8, or 280, but only 320 - 240 = 80 is
    // left for it.
    EXPECT_FLOAT_EQ(240, info.usedWidth);
    EXPECT_FLOAT_EQ(80, info.needWidth);

    // Nothing ticked.
    info = downloadSpaceInfo(8 * kGiB, 6 * kGiB, 0, 0);
    EXPECT_EQ("剩余空间:" + qn_stringWithFileSize(6 * kGiB), info.label);
    // Without a need the label is shorter and starts at 100 instead of 20. The start button stays
    // disabled although nothing exceeds the free space, because there is no episode to start.
    EXPECT_FLOAT_EQ(100, info.labelX);
    EXPECT_FALSE(info.labelRed);
    EXPECT_EQ("开始下载", info.startTitle);
    EXPECT_FALSE(info.startEnabled);
}

// A total of 0 must not become a divisor, so both widths are 0. The label is still red, since 1
// GiB is more than the 0 bytes free.
TEST(DownloadSpace, AnUnknownDiskOrOddFiguresStayInsideTheBar) {
    DownloadSpaceInfo info = downloadSpaceInfo(0, 0, kGiB, 1);
    EXPECT_FLOAT_EQ(0, info.usedWidth);
    EXPECT_FLOAT_EQ(0, info.needWidth);
    EXPECT_TRUE(info.labelRed);
    // More free than the disk holds (a stale reading) and a need far above the disk.
    info = downloadSpaceInfo(kGiB, 2 * kGiB, 100 * kGiB, 1);
    // Total minus free would wrap around in unsigned arithmetic here; the used part is 0 instead,
    // which leaves the whole bar for the clamped need.
    EXPECT_FLOAT_EQ(0, info.usedWidth);
    EXPECT_FLOAT_EQ(kSpaceBarWidth, info.needWidth);
}

TEST(DownloadStart, TheTaskRequestLeavesOutTheTitleOfASingleFilm) {
    DownloadEpisodeTask task{110, 3, "电影", "第3集", 1, "/p/110.jpg", {"u1", "u2"}, false, 1};
    const fnd::Value single = downloadEpisodeRequest(task);
    ASSERT_EQ(8u, single.count());
    EXPECT_EQ(110, single.at(0).int_value());
    EXPECT_EQ(3, single.at(1).int_value());
    EXPECT_EQ("电影", single.at(2).text());
    // The place is kept with an empty string, so the values after it stay at their indexes; the
    // type check tells that from a place holding null.
    EXPECT_EQ(fnd::Value::Type::string, single.at(3).type());
    EXPECT_EQ("", single.at(3).text());
    EXPECT_EQ("/p/110.jpg", single.at(4).text());
    EXPECT_EQ(fnd::Value::array({"u1", "u2"}), single.at(5));
    EXPECT_FALSE(single.at(6).bool_value());
    EXPECT_EQ(fnd::Value::Type::boolean, single.at(6).type());
    EXPECT_EQ(1, single.at(7).int_value());

    // A count above one is what lets the title through; the rest of the task is unchanged except
    // for the flag at place 6.
    task.episodeCount = 2;
    task.fromDownloadView = true;
    const fnd::Value series = downloadEpisodeRequest(task);
    EXPECT_EQ("第3集", series.at(3).text());
    EXPECT_TRUE(series.at(6).bool_value());
}

// The callback is asked once per index in the given order, and its answers decide the alert, the
// toast and the report. The report list opens with the first argument, here 3, followed by the
// indexes that were started.
TEST(DownloadStart, OneRefusedTaskOfABatch) {
    std::vector<int> asked;
    const DownloadBatchResult result = startDownloadBatch(3, {4, 7, 9}, [&](int index) {
        asked.push_back(index);
        return index != 7;
    });
    EXPECT_EQ((std::vector<int>{4, 7, 9}), asked);  // a refusal does not stop the others
    EXPECT_EQ((std::vector<int>{4, 9}), result.started);
    EXPECT_TRUE(result.failureAlert);
    EXPECT_FALSE(result.successToast);
    EXPECT_EQ((std::vector<int>{3, 4, 9}), result.reportIds);

    // The toast needs the whole batch to be accepted; a single refusal replaces it with the alert.
    const DownloadBatchResult allDone = startDownloadBatch(2, {1, 2}, [](int) { return true; });
    EXPECT_TRUE(allDone.successToast);
    EXPECT_FALSE(allDone.failureAlert);
    EXPECT_EQ((std::vector<int>{2, 1, 2}), allDone.reportIds);

    const DownloadBatchResult noneDone = startDownloadBatch(2, {1}, [](int) { return false; });
    EXPECT_TRUE(noneDone.failureAlert);
    EXPECT_TRUE(noneDone.reportIds.empty());  // nothing started: no click report
}

}  // namespace
