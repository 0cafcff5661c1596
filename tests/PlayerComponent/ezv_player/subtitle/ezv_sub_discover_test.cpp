// Discovery of a movie's subtitle files in a temporary tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "sub_test_dir.h"
#include "subtitle/ezv_subtitle.h"

namespace {

// The fixture builds a small tree in a temporary directory, with a home, a config directory and
// two movie directories. Each directory string ends in a slash because file names are appended to
// it directly.
class Discover : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = tree_.path() + "/home/";
        config_ = tree_.path() + "/config/";
        // Parents stand before their children in this list, because mkdir creates one level at a
        // time.
        for (const std::string& d : {home_, home_ + "Documents/", config_, config_ + "RWWifi/",
                                     config_ + "RWDownload/", config_ + "RWVMRTrans/", tree_.path() + "/a/",
                                     tree_.path() + "/a/b/"})
            mkdir(d.c_str(), 0700);
        // Zeroed memory gives a count of 0 and empty strings before the first run. Several tests
        // run discovery repeatedly on this one list, so they also show that each run starts it
        // again instead of appending.
        list_ = static_cast<FoundSubtitleList*>(calloc(1, sizeof(FoundSubtitleList)));
    }
    void TearDown() override { free(list_); }
    // The directory is an absolute path inside the tree, while the writer takes a path relative to
    // it, so the root is cut off first. A directory from outside the tree would break the substr.
    void touch(const std::string& dir, const std::string& name) { tree_.write(dir.substr(tree_.path().size()) + name, "x"); }
    FoundSubtitleList* run(const std::string& movie, int arg = 0) {
        return ezv_sub_discover_in(list_, movie.c_str(), arg, home_.c_str(), config_.c_str(), nullptr, nullptr);
    }
    std::vector<std::string> entries() const {
        return std::vector<std::string>(list_->entries, list_->entries + list_->count);
    }

    SubTestDir tree_;
    std::string home_, config_;
    FoundSubtitleList* list_ = nullptr;
};

TEST_F(Discover, StemExtensionsAndOrderOfMatchesBeforeOthers) {
    std::string dir = tree_.path() + "/a/b/";
    for (const char* name : {"Movie.Name.chs.srt", "Movie2.ass", "movie.srt", "SUBS.SRT", "subs.Srt", "subs.srt.bak",
                             "subs.sr", ".Movie.srt", "Movie.Name.mkv", "Movie.txt"})
        touch(dir, name);
    ASSERT_EQ(run(dir + "Movie.Name.mkv"), list_);
    // The stem is the name up to its first dot, less one more character: "Movie.Name.mkv" gives
    // "Movie", then "Movi". That is why "Movie2.ass" matches too.
    EXPECT_STREQ(list_->stem, "Movi");
    EXPECT_EQ(std::string(list_->directory), dir);
    EXPECT_EQ(std::string(list_->name), dir + "Movie.Name.mkv");
    ASSERT_EQ(list_->count, 4);
    std::vector<std::string> got = entries();
    // Order within a group follows the directory listing, so each group is compared as a set and
    // only the border at index 2 is fixed. "movie.srt" falls in the second group because the stem
    // is compared with its case.
    EXPECT_EQ(std::set<std::string>(got.begin(), got.begin() + 2),
              (std::set<std::string>{dir + "Movie.Name.chs.srt", dir + "Movie2.ass"}));
    EXPECT_EQ(std::set<std::string>(got.begin() + 2, got.end()), (std::set<std::string>{dir + "movie.srt", dir + "SUBS.SRT"}));
    EXPECT_EQ(list_->flags, EZV_SUB_FOUND_ANY | EZV_SUB_FOUND_OTHERS);

    ASSERT_EQ(run(dir + "Movie.Name.mkv", 1), list_);  // others only flagged
    EXPECT_EQ(list_->count, 2);
    EXPECT_EQ(list_->flags, EZV_SUB_FOUND_ANY | EZV_SUB_FOUND_OTHERS);
}

TEST_F(Discover, StandardDirectoriesAreSearchedOnceAfterTheMoviesOwn) {
    std::vector<std::string> standard{home_ + "Documents/", config_ + "RWWifi/", config_ + "RWDownload/",
                                      config_ + "RWVMRTrans/"};
    for (const std::string& d : standard) touch(d, "clip.srt");
    touch(tree_.path() + "/a/", "clip.ass");

    ASSERT_EQ(run(tree_.path() + "/a/clip.mp4"), list_);
    std::vector<std::string> want{tree_.path() + "/a/clip.ass"};
    for (const std::string& d : standard) want.push_back(d + "clip.srt");
    EXPECT_EQ(entries(), want);

    // Here the movie's own directory is also a standard one, so its file must appear once, at the
    // front, and not again when the standard directories are searched.
    ASSERT_EQ(run(home_ + "Documents/clip.mp4"), list_);
    EXPECT_EQ(entries(), std::vector<std::string>(want.begin() + 1, want.end()));
}

TEST_F(Discover, TheListIsCutAtOneHundredMatches) {
    std::string dir = tree_.path() + "/a/";
    for (int i = 0; i < 150; ++i) touch(dir, "show" + std::to_string(i) + ".srt");
    touch(dir, "other.srt");
    // This file matches the stem as well, but it is reached after the movie's directory has
    // already filled the list.
    touch(home_ + "Documents/", "show.srt");
    ASSERT_EQ(run(dir + "show.mkv"), list_);
    EXPECT_EQ(list_->count, EZV_SUB_FOUND_MAX);
    // Searching backwards from position 0 is a prefix test. Each kept entry must be a stem match
    // from the movie's directory, so neither "other.srt" nor the one in Documents got in.
    for (const std::string& e : entries()) EXPECT_EQ(e.rfind(dir + "show", 0), 0u) << e;
}

TEST_F(Discover, WebAddressesGetNoDiscovery) {
    EXPECT_EQ(run("http://127.0.0.1:8080/movie.mp4"), nullptr);
    EXPECT_EQ(list_->count, 0);
    EXPECT_EQ(list_->name[0], '\0');
    // This host name is the exception among the addresses: discovery goes ahead and returns the
    // list.
    EXPECT_EQ(run("http://vidiradevi:1234/movie.mp4"), list_);
    EXPECT_EQ(list_->directory[0], '\0');  // not a path: only the standard directories
    EXPECT_EQ(ezv_sub_discover_in(list_, nullptr, 0, home_.c_str(), config_.c_str(), nullptr, nullptr), nullptr);
}

// The cut at the first dot and the loss of one more character, on edge cases: "a.mkv" leaves
// nothing, "noext" still loses its last letter, and a name starting with a dot is kept whole.
TEST(DiscoverStem, Table) {
    const struct {
        const char* name;
        const char* stem;
    } cases[] = {{"movie.mp4", "movi"}, {"Movie.Name.mkv", "Movi"}, {".hidden.mkv", ".hidden.mkv"},
                 {"", ""},              {"noext", "noex"},          {"a.mkv", ""}};
    for (const auto& c : cases) {
        char out[64];
        ezv_sub_stem(c.name, out, sizeof out);
        EXPECT_STREQ(out, c.stem) << c.name;
    }
}

// A stream without a title, whether empty or null, is named by the number passed with it, so the
// first untitled one here reads 1 and not 0.
TEST(DiscoverTitles, TitledAndNumbered) {
    FoundSubtitleList* list = static_cast<FoundSubtitleList*>(calloc(1, sizeof(FoundSubtitleList)));
    ezv_sub_add_embedded_title(list, "English", 0);
    ezv_sub_add_embedded_title(list, "", 1);
    ezv_sub_add_embedded_title(list, nullptr, 2);
    EXPECT_STREQ(list->entries[0], "内嵌字幕 - English");
    EXPECT_STREQ(list->entries[1], "内嵌字幕 - 1");
    EXPECT_STREQ(list->entries[2], "内嵌字幕 - 2");
    free(list);
}

}  // namespace
