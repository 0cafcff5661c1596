// The screens' and the player's models: fresh values, the actionUrl fallback,
// the reduced copy, the cloud type words, the int-keyed dictionary, and the
// movie archive against an independent writer and reader (plistlib).
#include "iVistelUI/Common/MovieData.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "host/foundation/archive.h"
#include "host/ui/image.h"
#include "iVistelLogic/History/HistoryModels.h"
#include "iVistelUI/Common/EpisodeData.h"
#include "iVistelUI/Common/MovieShareData.h"
#include "iVistelUI/Common/NSMutableDictionary+Integer.h"
#include "iVistelUI/Common/VistelMovieData.h"
#include "support/test_servers.h"

namespace {

using fnd::OptionalText;
using fnd::Value;

// A null pointer becomes nil and "" stays an empty text, so the tables below can name both cases
// with plain C strings.
OptionalText T(const char* text) { return text ? OptionalText(fnd::UString(text)) : std::nullopt; }

// Quotes a present text and leaves nil bare, so nil, the empty text and a text that reads nil all
// compare differently: nil, "" and "nil".
std::string Show(const OptionalText& text) { return text ? "\"" + text->utf8() + "\"" : "nil"; }

TEST(ScreenModels, NewModelsHoldTheirInitialValues) {
    MovieData movie;
    EXPECT_EQ(Show(movie.name), "\"\"");
    EXPECT_EQ(Show(movie.breif), "\"\"");
    EXPECT_EQ(Show(movie.longBreif), "\"\"");
    EXPECT_EQ(Show(movie.thumbnailPath), "\"\"");
    // Pointers let one loop check fields and getter alike. Taking the address of actionUrl() needs
    // the getter to return a reference, here to a nil text because neither address is set.
    for (const OptionalText* nil : std::initializer_list<const OptionalText*>{&movie.detailUrl, &movie.actionUrl(), &movie.director, &movie.cornerInfo,
                                    &movie.duration, &movie.introduction, &movie.thumbnailURL})
        EXPECT_EQ(Show(*nil), "nil");
    EXPECT_EQ(movie.score, 0);
    EXPECT_EQ(movie.action + movie.autoplay + movie.movieId + movie.tv_subid + movie.pic_mode + movie.type, 0);
    EXPECT_FALSE(movie.seen || movie.isAds || movie.reqThumbnail || movie.loaded || movie.paid);
    EXPECT_FALSE(movie.thumbnailImage || movie.thumbImageView);

    VistelMovieData player;
    EXPECT_EQ(Show(player.name), "\"\"");
    EXPECT_EQ(Show(player.thumbnailPath), "\"\"");
    EXPECT_EQ(Show(player.detailUrl), "nil");
    EXPECT_EQ(Show(player.actionUrl()), "nil");

    EXPECT_EQ(Show(EpisodeData().title), "nil");
    EXPECT_EQ(EpisodeData().fileSize, 0u);
    EXPECT_FALSE(EpisodeData().profileSize);
    EXPECT_EQ(Show(VistelEpisodeData().lable), "nil");
    EXPECT_EQ(Show(MovieShareData().playUrl), "nil");
    EXPECT_EQ(Show(HistoryData().name), "nil");
    EXPECT_EQ(Show(ServerHistoryData().viewType), "nil");

    // Each answers its own class name, which the history centre tells apart.
    EXPECT_EQ(LaunchAdInfo().object_class().name(), "LaunchAdInfo");
    // is_kind_of accepts a subclass, so a launch ad passes wherever a MovieData is asked for, even
    // though its own class name differs.
    EXPECT_TRUE(LaunchAdInfo().is_kind_of(MovieData::class_info()));
    EXPECT_EQ(HistoryData().object_class().name(), "HistoryData");
    EXPECT_EQ(ServerHistoryData().object_class().name(), "ServerHistoryData");
    EXPECT_EQ(VistelEpisodeData().object_class().name(), "VistelEpisodeData");
}

TEST(ScreenModels, ActionUrlFallsBackToTheDetailUrlWhenNilOrEmpty) {
    struct Case {
        const char* stored;
        const char* detail;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, nullptr},
        {"", nullptr, nullptr},
        {"", "http://d/1", "http://d/1"},
        {nullptr, "http://d/1", "http://d/1"},
        {"http://a/1", "http://d/1", "http://a/1"},
        {" ", "http://d/1", " "},  // only "" falls back
    };
    for (const Case& c : cases) {
        // The nil words are needed here: building a std::string from a null pointer is undefined.
        SCOPED_TRACE(std::string(c.stored ? c.stored : "nil") + " / " + (c.detail ? c.detail : "nil"));
        MovieData movie;
        // The action address is set before the detail one on purpose. A fallback worked out inside
        // setActionUrl would still see a nil detail address and miss the third and fourth rows.
        movie.setActionUrl(T(c.stored));
        movie.setDetailUrl(T(c.detail));
        EXPECT_EQ(Show(movie.actionUrl()), Show(T(c.expected)));
        VistelMovieData player;
        player.setActionUrl(T(c.stored));
        // The player's model takes the detail address as a plain field where MovieData has a
        // setter; both must give the same answer through actionUrl().
        player.detailUrl = T(c.detail);
        EXPECT_EQ(Show(player.actionUrl()), Show(T(c.expected)));
    }
}

TEST(ScreenModels, TheCopyKeepsTheIdentityAndDisplayFieldsOnly) {
    // The source is a subclass filled with values unlike the initial ones, so a field that was
    // copied can be told from one that was left out: a score of 8.5 must arrive, while an action
    // of 4 must read 0 in the copy.
    LaunchAdInfo ad;
    ad.movieId = 200;
    ad.movieType = 3;
    ad.tv_subid = 9;
    ad.name = T("大话西游");
    ad.breif = T("短介");
    ad.longBreif = T("长介绍");
    ad.thumbnailPath = T("/tmp/200.jpg");
    ad.thumbnailURL = T("http://p/200.jpg");
    ad.score = 8.5f;
    ad.action = 4;
    ad.autoplay = 1;
    ad.setDetailUrl(T("http://d/200"));
    ad.isAds = true;
    ad.adsReportUrl = T("http://ad/imp");
    ad.adsHoldSeconds = 5;
    ad.seen = true;

    std::shared_ptr<MovieData> copy = MovieData::movieDataCopy(&ad);
    ASSERT_TRUE(copy);
    // is_member_of asks for the exact class, unlike is_kind_of, which a copied LaunchAdInfo would
    // also satisfy.
    EXPECT_TRUE(copy->is_member_of(MovieData::class_info()));  // a plain item, not a launch ad
    EXPECT_EQ(copy->movieId, 200);
    EXPECT_EQ(copy->movieType, 3);
    EXPECT_EQ(copy->tv_subid, 9);
    EXPECT_EQ(Show(copy->name), "\"大话西游\"");
    EXPECT_EQ(Show(copy->breif), "\"短介\"");
    EXPECT_EQ(Show(copy->thumbnailPath), "\"/tmp/200.jpg\"");
    EXPECT_EQ(Show(copy->thumbnailURL), "\"http://p/200.jpg\"");
    EXPECT_EQ(copy->score, 8.5f);
    EXPECT_EQ(copy->action, 0);
    EXPECT_EQ(copy->autoplay, 0);
    EXPECT_EQ(Show(copy->detailUrl), "nil");
    EXPECT_EQ(Show(copy->actionUrl()), "nil");
    // The empty text is the initial value of a fresh MovieData, so the long text was left behind,
    // not copied as nil.
    EXPECT_EQ(Show(copy->longBreif), "\"\"");
    EXPECT_FALSE(copy->isAds || copy->seen);
    EXPECT_EQ(Show(copy->adsReportUrl), "nil");
    EXPECT_EQ(copy->adsHoldSeconds, 0);
    // A null source gives a null result, not an empty item, so a caller has to check before using
    // the copy.
    EXPECT_FALSE(MovieData::movieDataCopy(nullptr));
}

// Matching is case sensitive and has a default: "Movie", the empty text and nil all give 1, the
// same code as "movie". A result of 1 therefore does not prove that the word was recognised.
TEST(ScreenModels, CloudTypeWordsMapToTypeCodes) {
    const std::pair<const char*, int> cases[] = {
        {"movie", 1},  {"teleplay", 2}, {"tv", 3},   {"anime", 4},         {"documentary", 5}, {"lesson", 6},
        {"vmovie", 7}, {"entertainment", 101}, {"mtv", 103}, {"news", 1}, {"Movie", 1},       {"", 1},
    };
    // The word is printed on failure because several rows share code 1 and the numbers alone would
    // not tell which one broke.
    for (const auto& [word, code] : cases) EXPECT_EQ(MovieTypeOfCloudWord(T(word)), code) << word;
    EXPECT_EQ(MovieTypeOfCloudWord(std::nullopt), 1);
}

// Keys are plain integers, so -1 is as good as 5, and a key that was never set reads as nil
// without disturbing its neighbours.
TEST(ScreenModels, TheIntegerDictionaryIsASparseArray) {
    NSMutableDictionaryInteger episodes;
    auto first = std::make_shared<EpisodeData>();
    auto second = std::make_shared<EpisodeData>();
    episodes.setObject(first, 5);
    // The second store under 5 replaces the first, so three stores leave a count of 2 and key 5
    // answers the second object.
    episodes.setObject(second, 5);
    episodes.setObject(Value("minus"), -1);
    EXPECT_EQ(episodes.count(), 2u);
    EXPECT_EQ(episodes.objectAtIndex(5).object(), second);
    EXPECT_EQ(episodes.objectAtIndex(-1).text(), "minus");
    EXPECT_TRUE(episodes.objectAtIndex(4).is_nil());
    EXPECT_TRUE(episodes.objectAtIndex(6).is_nil());
    // Storing nil removes the entry: the count drops from 2 to 1 and only the text under -1
    // remains.
    episodes.setObject(Value(), 5);
    EXPECT_EQ(episodes.count(), 1u);
}

TEST(ScreenModels, ThePlayersModelsFillFromThePanelsArraysAndGiveThePlayParameters) {
    std::shared_ptr<VistelMovieData> handed = VistelMovieData::forPlayback(200, T("http://d/200"), 7, 3);
    // The array is read by position, and the last two arguments do not keep their order in it: 3,
    // given last, lands at index 2, while 7, given before it, lands at index 7. Swapping them
    // would still compile, since both are numbers.
    EXPECT_EQ(handed->playParams(), Value::array({0, 200, 3, "http://d/200", "", "", "", 7}));
    EXPECT_EQ(Show(handed->name), "\"\"");  // nothing else is set
    EXPECT_EQ(handed->movieType, 0);
    // A nil address keeps its slot as a nil value. Dropping it would shift the positions after
    // index 3.
    EXPECT_EQ(VistelMovieData::forPlayback(1, std::nullopt, 0, 0)->playParams().at(3), Value());

    // The id arrives as the text "201" and must come out as the number 201. The address in slot 3
    // is read back through actionUrl().
    auto related = VistelMovieData::fromRelatedMovie(Value::array({"201", "相似", "介绍", "http://d/201", 7.5}));
    EXPECT_EQ(related->movieId, 201);
    EXPECT_EQ(Show(related->name), "\"相似\"");
    EXPECT_EQ(Show(related->breif), "\"介绍\"");
    EXPECT_EQ(Show(related->actionUrl()), "\"http://d/201\"");
    EXPECT_EQ(related->score, 7.5f);

    // The two 2s feed different fields: the first is the episode index, the last the chapter type.
    // The movie id is not in the array and comes from the first argument.
    const Value online = Value::array({2, "第3集", "简介", "3", 2});
    auto tablet = VistelEpisodeData::fromOnlineEpisode(200, online, false);
    // The flag decides whether the last two slots are taken. With true the lable is "3" and the
    // chapter type 2; with false they stay nil and 0, though the array is the same.
    auto phone = VistelEpisodeData::fromOnlineEpisode(200, online, true);
    EXPECT_EQ(phone->movieId, 200);
    EXPECT_EQ(phone->episodeIndex, 2);
    EXPECT_EQ(Show(phone->title), "\"第3集\"");
    EXPECT_EQ(Show(phone->breif), "\"简介\"");
    EXPECT_EQ(Show(phone->lable), "\"3\"");
    EXPECT_EQ(phone->chapterType, 2);
    EXPECT_EQ(Show(tablet->lable), "nil");
    EXPECT_EQ(tablet->chapterType, 0);

    // Local episodes use another layout: the movie id comes first and the title sits at index 5.
    // The "x" and "y" between are fillers that must not end up in the title or the breif.
    auto local = VistelEpisodeData::fromLocalEpisode(Value::array({9, 4, 33, "x", "y", "第5集"}));
    EXPECT_EQ(local->movieId, 9);
    EXPECT_EQ(local->episodeIndex, 4);
    EXPECT_EQ(local->localTaskId, 33);
    EXPECT_EQ(Show(local->title), "\"第5集\"");
    EXPECT_EQ(Show(local->breif), "nil");
}

// The archive script -----------------------------------------------------------------

class MovieArchive : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_support::make_temp_dir("movie_archive");
        // A fatal failure in SetUp keeps the test body from running, so no test builds archive
        // paths on an empty directory name.
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { test_support::remove_tree(dir); }

    // What the script prints for the mode and file.
    static std::string Script(const std::string& mode, const std::string& path) {
        // The data directory macro is a string literal joined at compile time. The quotes keep
        // paths with spaces whole, and 2>&1 brings Python's error text into the result, where the
        // exit check can print it.
        std::string command = "python3 '" VOD_TEST_DATA_DIR "/movie_archive.py' " + mode + " '" + path + "' 2>&1";
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return "popen failed";
        std::array<char, 4096> chunk;
        size_t n;
        while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function returns a string. Zero means the script ended normally with exit code 0.
        EXPECT_EQ(pclose(pipe), 0) << out;
        return out;
    }

    std::string dir;
};

TEST_F(MovieArchive, ItemsWrittenByAnotherWriterDecodeFieldByField) {
    const std::string path = dir + "/channel.archive";
    Script("write", path);
    std::string error;
    auto root = fnd::KeyedUnarchiver::unarchive_file(path, &error);
    ASSERT_TRUE(root) << error;
    // The count has to be fatal, since the loop below reads entries 0 to 2.
    ASSERT_EQ(root->count(), 3u);
    std::shared_ptr<MovieData> items[3];
    for (size_t i = 0; i < 3; ++i) {
        items[i] = root->at(i).object_as<MovieData>();
        // Stops before a null item is dereferenced below; the streamed index tells which entry was
        // not a MovieData.
        ASSERT_TRUE(items[i]) << i;
    }
    const MovieData& a = *items[0];
    EXPECT_EQ(a.movieId, 200);
    EXPECT_EQ(a.action, 4);
    EXPECT_EQ(Show(a.actionUrl()), "\"http://a/x\"");
    EXPECT_EQ(Show(a.name), "\"大话西游\"");
    EXPECT_EQ(Show(a.breif), "\"短介\"");
    EXPECT_EQ(Show(a.date), "\"1995\"");
    EXPECT_EQ(Show(a.director), "\"刘镇伟\"");
    EXPECT_EQ(Show(a.actors), "\"周星驰 吴孟达\"");
    EXPECT_EQ(Show(a.longBreif), "\"长介绍\"");
    EXPECT_EQ(Show(a.detailUrl), "\"http://d/200\"");
    EXPECT_EQ(Show(a.versionTag), "\"预告片\"");
    EXPECT_EQ(a.score, 8.5f);
    EXPECT_EQ(a.payType, 2);
    EXPECT_EQ(Show(a.versionInfo), "\"1080P\"");
    EXPECT_EQ(a.autoplay, 1);
    EXPECT_EQ(a.movieType, 2);
    EXPECT_EQ(Show(a.thumbnailURL), "\"http://p/200.jpg\"");
    EXPECT_TRUE(a.seen);
    EXPECT_EQ(Show(a.thumbnailPath), "\"/tmp/200.jpg\"");

    EXPECT_EQ(Show(items[1]->director), "nil");  // no key: nil, and the rest still reads
    EXPECT_EQ(Show(items[1]->actors), "\"周星驰 吴孟达\"");
    EXPECT_EQ(Show(items[2]->name), "nil");       // a number where a text belongs
    EXPECT_EQ(items[2]->payType, 0);              // a text where a number belongs
    // The id is still read although two other values of this item had the wrong type, so one bad
    // value costs only its own field.
    EXPECT_EQ(items[2]->movieId, 202);
}

TEST_F(MovieArchive, OurArchiveReadsBackElsewhereWithTheNineteenKeys) {
    auto movie = std::make_shared<MovieData>();
    movie->movieId = 7;
    movie->action = 1;
    movie->setActionUrl(T(""));  // the stored value is written, not the fallback
    movie->setDetailUrl(T("http://d/7"));
    // Nil texts are not written, so each one has to be filled for its key to appear. These ten and
    // the two addresses make twelve text keys; with five ints, the score and the seen flag that is
    // nineteen.
    for (OptionalText* text : {&movie->name, &movie->breif, &movie->date, &movie->director, &movie->actors,
                               &movie->longBreif, &movie->versionTag, &movie->versionInfo, &movie->thumbnailURL,
                               &movie->thumbnailPath})
        *text = T("字");
    movie->score = 8.5f;
    movie->seen = true;
    movie->tv_subid = 3;  // not archived
    movie->cornerInfo = T("角");
    const std::string path = dir + "/ours.archive";
    std::string error;
    ASSERT_TRUE(fnd::KeyedArchiver::archive_to_file(
        path, Value::array({Value(std::make_shared<MovieData>()), Value(movie)}), &error))
        << error;
    // The script lists one line per item with sorted keys and the kind of each value, not the
    // value itself. This fixes the stored types: score must be a real even when it is 0, and seen
    // a bool rather than an int. The fresh item shows 11 keys, as its eight nil texts are missing.
    const std::string listing = Script("read", path);
    EXPECT_EQ(listing,
              // A fresh item: its nil texts are left out.
              "MovieData action=int autoplay=int breif=empty longBreif=empty movieId=int movieType=int name=empty "
              "payType=int score=real seen=bool thumbnailPath=empty\n"
              "MovieData action=int actionUrl=empty actors=str autoplay=int breif=str date=str detailUrl=str "
              "director=str longBreif=str movieId=int movieType=int name=str payType=int score=real seen=bool "
              "thumbnailPath=str thumbnailURL=str versionInfo=str versionTag=str\n");
}

TEST_F(MovieArchive, ARoundTripKeepsTheArchivedFieldsAndDropsTheRest) {
    auto movie = std::make_shared<MovieData>();
    movie->director = T("刘镇伟");
    movie->score = 8.5f;
    movie->seen = true;
    movie->isAds = true;
    // The picture's content does not matter; it only has to be present before archiving so that
    // its absence afterwards means something.
    movie->thumbnailImage = ui::Image::with_bitmap(ui::Bitmap::make(2, 2));
    movie->cornerInfo = T("独播");
    movie->tv_subid = 4;
    movie->pic_mode = 1;
    movie->setActionUrl(T("http://a/1"));
    std::string error;
    auto bytes = fnd::KeyedArchiver::archive(Value::array({movie}), &error);
    ASSERT_TRUE(bytes) << error;
    auto back = fnd::KeyedUnarchiver::unarchive(*bytes, &error);
    ASSERT_TRUE(back) << error;
    auto item = back->at(0).object_as<MovieData>();
    ASSERT_TRUE(item);
    EXPECT_EQ(Show(item->director), "\"刘镇伟\"");
    EXPECT_EQ(item->score, 8.5f);
    EXPECT_TRUE(item->seen);
    EXPECT_EQ(Show(item->actionUrl()), "\"http://a/1\"");
    // From here on the fields were set before archiving but have no key, so the decoded item shows
    // the initial values of a new MovieData: tv_subid goes from 4 back to 0.
    EXPECT_FALSE(item->isAds);
    EXPECT_FALSE(item->thumbnailImage);
    EXPECT_EQ(Show(item->cornerInfo), "nil");
    EXPECT_EQ(item->tv_subid, 0);
    EXPECT_EQ(item->pic_mode, 0);
    EXPECT_EQ(Show(item->name), "\"\"");  // written as "" and read as ""
}

}  // namespace
