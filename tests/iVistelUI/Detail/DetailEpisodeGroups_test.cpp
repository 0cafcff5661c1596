// The episode bars' splits: numbered pages (none up to one page, 45 in
// pages of 20 and of 30), the page of a playing episode, variety groups as
// a table (same 7 characters, short titles skipped, 6-character titles,
// a new key only when the title leaves the current one, trailers left
// out), keys that keep a character outside the basic plane whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iVistelUI/Detail/DetailEpisodeGroups.h"

namespace {

using fnd::UString;

std::vector<std::string> texts(const std::vector<UString>& v) {
    std::vector<std::string> out;
    for (const UString& s : v) out.push_back(s.utf8());
    return out;
}

TEST(EpisodePages, LongListsSplitIntoNumberedPages) {
    EXPECT_TRUE(episodePageTitles(20, 20).empty());
    EXPECT_TRUE(episodePageTitles(0, 20).empty());
    EXPECT_EQ((std::vector<std::string>{"1-20", "21-40", "41-45"}), texts(episodePageTitles(45, 20)));
    EXPECT_EQ((std::vector<std::string>{"1-30", "31-45"}), texts(episodePageTitles(45, 30)));
    EXPECT_EQ((std::vector<std::string>{"1-20", "21-21"}), texts(episodePageTitles(21, 20)));
    EXPECT_TRUE(episodePageTitles(45, 0).empty());
    EXPECT_EQ(1, episodePageOfNumber(25, 20));
    EXPECT_EQ(0, episodePageOfNumber(20, 20));
    EXPECT_EQ(2, episodePageOfNumber(41, 20));
}

TEST(VarietyGroups, TitlesSharingTheirFirstSevenCharactersGroup) {
    struct Case {
        const char* name;
        std::vector<std::string> titles;
        std::vector<std::pair<std::string, std::vector<size_t>>> groups;
    };
    const std::vector<Case> cases = {
        {"same seven",
         {"快乐大本营20140101", "快乐大本营20140108", "天天向上20140102期", "天天向上20140109期"},
         {{"快乐大本营20", {0, 1}}, {"天天向上201", {2, 3}}}},
        {"short titles join no group", {"花絮", "快乐大本营20140101", "预告", "快乐大本营20140108"},
         {{"快乐大本营20", {1, 3}}}},
        {"six characters: the whole title is the key", {"一二三四五六", "一二三四五六七", "一二三四五"},
         {{"一二三四五六", {0, 1}}, {"一二三四五", {2}}}},
        {"a title that leaves the key opens a group even when it came before",
         {"快乐大本营20140101", "天天向上20140102期", "快乐大本营20140108"},
         {{"快乐大本营20", {0}}, {"天天向上201", {1}}, {"快乐大本营20", {2}}}},
        {"nothing long enough", {"a", "bb", "cccc"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UString> titles(c.titles.begin(), c.titles.end());
        std::vector<VarietyGroup> groups = varietyGroups(titles);
        ASSERT_EQ(c.groups.size(), groups.size());
        for (size_t i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(c.groups[i].first, groups[i].key.utf8());
            EXPECT_EQ(c.groups[i].second, groups[i].positions);
        }
    }
}

TEST(VarietyGroups, TheDownloadBarLeavesTrailersOut) {
    std::vector<UString> titles = {UString("快乐大本营预告片花絮"), UString("快乐大本营20140101"),
                                   UString("快乐大本营20140108")};
    auto groups = varietyGroups(titles, [](size_t i) { return i == 0; });
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ("快乐大本营20", groups[0].key.utf8());
    EXPECT_EQ((std::vector<size_t>{1, 2}), groups[0].positions);
}

TEST(VarietyGroups, AKeyNeverSplitsACharacterOutsideTheBasicPlane) {
    // Six basic-plane characters, then one that takes two units.
    UString title("一二三四五六😀八九");
    ASSERT_EQ(10u, title.length());
    UString key = varietyKey(title);
    EXPECT_EQ("一二三四五六😀", key.utf8());
    EXPECT_TRUE(title.has_prefix(key));
    EXPECT_EQ("一二三四五六七", varietyKey(UString("一二三四五六七八")).utf8());
    EXPECT_EQ("一二三", varietyKey(UString("一二三")).utf8());
    auto groups = varietyGroups({title, UString("一二三四五六😀十")});
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ((std::vector<size_t>{0, 1}), groups[0].positions);
}

}  // namespace
