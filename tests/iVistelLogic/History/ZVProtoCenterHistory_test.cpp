// The protocol centre's history and favourites operations through the
// centre's call path, on a loaded history module: play-history entries and
// their URLs, stored plays, resume points, favourites and subscriptions, the
// cloud answers' arrays, the merged list, short or mistyped parameters and
// the module not loaded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QN/QNFramework.h"
#include "QN/QNServiceHosts.h"
#include "QN/QNTextUtil.h"
#include "iVistelLogic/History/HistoryCloud.h"
#include "iVistelLogic/History/HistoryModels.h"
#include "iVistelLogic/History/history_harness.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"

namespace {

using fnd::Value;

// Runs the centre against a real history module on a temporary home. Most tests go in through Get,
// and what they store is read back through other selectors, so the parameter and answer arrays are
// tested together with the tables.
class CentreHistory : public HistoryHome {
protected:
    void SetUp() override {
        HistoryHome::SetUp();
        // Each host has its own port, so an expected URL shows which one it was built from: detail
        // documents use 10, the data host, and the favourites' address uses 13, the pad service.
        QNServiceHosts hosts;
        hosts.api_host = "127.0.0.1:9";
        hosts.data_host = "127.0.0.1:10";
        hosts.picture_host = "127.0.0.1:11";
        hosts.movie_picture_host = "127.0.0.1:12";
        QNSetServiceHosts(hosts);
        ASSERT_EQ(dxe_settings_set_str("ui.service.pad", "http://127.0.0.1:13"), 0);
        // The factory has to be registered before LoadModule can make the module. It stays
        // registered when a test unloads the module, which lets a later call load it again.
        manager().RegisterModuleFactory(MODULE_HISTORY, &factory);
        ASSERT_EQ(manager().LoadModule(MODULE_HISTORY), 0);
        QNFramework::getObj().setProtoCenter(centre);
    }
    void TearDown() override {
        // Undoes SetUp in reverse order. The module is unloaded before the base class stops the
        // engine, and the factory is unregistered while the member it points to still exists.
        QNFramework::getObj().setProtoCenter(nullptr);
        manager().UnloadModule(MODULE_HISTORY);
        manager().UnregisterModuleFactory(MODULE_HISTORY);
        HistoryHome::TearDown();
    }
    static QNWX::CQNModuleManager& manager() { return QNWX::CQNModuleManager::GetInstance(); }
    static Value Get(const char* selector, const Value& param = Value()) { return qn_protoCallGet(selector, param); }

    // Stores an online play through the centre, as the player layer does.
    static Value Play(int movie, int episode, int state, const char* url = nullptr, int second = 60) {
        HistoryVodPlay play;
        play.movieId = movie;
        play.episodeIndex = episode;
        play.playSecond = second;
        play.playState = state;
        play.title = "片" + std::to_string(movie);
        // Kind 0 in the first element goes with a HistoryVodPlay in the second. The URL is nil
        // when none is given; the fourth element is the introduction, which
        // getVODPlayParamsFromHistory gives back as its third.
        return Get("setMovieInfoToHistory:",
                   Value::array({Value(0), Value(std::make_shared<HistoryPlayValue<HistoryVodPlay>>(play)),
                                 url ? Value(url) : Value(), Value("简介"), Value()}));
    }
    // The resume second the history host gives the player for a movie's
    // episode: -1 when it has no record, -2 without the host.
    static int ResumeSecond(int movie, int episode) {
        IMovieInfoHost* host = ZVHandleOf<IMovieInfoHost>(Get("getHistoryHandle:"));
        if (!host) return -2;
        // Only the movie and episode are filled in; the host writes the position into the same
        // record when it finds one.
        _PlayerVodRecord record;
        record.movieId = movie;
        record.episodeIndex = episode;
        return host->GetVodPlayRecord(&record) == 0 ? record.playSecond : -1;
    }
    // The full parameter array of 17 elements, shared by favourites and subscriptions. The
    // finished value is element 7, the detail address 12, the score 15 and the type 16; a change
    // of order here changes what the tests store.
    static Value AddParams(int kind, int movie, int finished, double score = 0, int type = 1) {
        return Value::array({Value(kind), Value(movie), Value(0), Value(0), Value(10), Value(0), Value(0),
                             Value(finished), Value(0), Value(0), Value(1), Value("名字"), Value("http://d/detail"),
                             Value(), Value(""), Value(score), Value(type)});
    }

    // The manager holds a pointer to this factory from SetUp to TearDown, so it has to be a member
    // and not a local of SetUp.
    QNWX::CQNModuleFactory<CHistory> factory;
    std::shared_ptr<ZVProtoCenter> centre = std::make_shared<ZVProtoCenter>();
};

TEST_F(CentreHistory, PlayHistoryEntriesAndTheirPlayUrls) {
    ASSERT_EQ(Play(123456, 2, 1), Value(0));
    ASSERT_EQ(Play(500000, 1, 2), Value(0));
    ASSERT_EQ(Play(500001, 1, 1, "http://127.0.0.1/x.cxml"), Value(0));
    // The list gives row ids with the newest play first, so element 0 belongs to movie 500001 and
    // element 2 to movie 123456.
    const Value ids = Get("getPlayHistoryList:");
    ASSERT_EQ(ids.count(), 3u);
    const Value newest = Get("getPlayHistoryInfo:", ids.at(0));
    EXPECT_EQ(newest.at(0), Value(500001));
    EXPECT_EQ(newest.at(6).text(), "http://127.0.0.1/x.cxml");
    const Value finished = Get("getPlayHistoryInfo:", ids.at(1));
    EXPECT_EQ(finished.at(4), Value(true));
    EXPECT_EQ(finished.at(6).text(), "");  // above the detail documents' ids
    // This play was stored without a URL, so one is built from the movie id. The directory is the
    // id's thousands: 123456 gives 123/123456.xml.
    const Value oldest = Get("getPlayHistoryInfo:", ids.at(2));
    EXPECT_EQ(oldest.at(2).text(), "片123456");
    EXPECT_EQ(oldest.at(6).text(), "http://127.0.0.1:10/ipad/detail/123/123456.xml");
    // An id without a row still answers an entry, with movie 0 in the built address, and not nil.
    EXPECT_EQ(Get("getPlayHistoryInfo:", Value(999)).at(6).text(), "http://127.0.0.1:10/ipad/detail/0/0.xml");

    // The former catalogue's and ".cxml" addresses are rebuilt, up to movie 500000.
    ASSERT_EQ(Play(500000, 1, 2, "http://127.0.0.1/y.cxml"), Value(0));
    // The stored "y.cxml" address is replaced by the episode URL built from movie and episode. The
    // last element is an empty text because Play left that parameter nil.
    EXPECT_EQ(Get("getVODPlayParamsFromHistory:", Value::array({Value(500000), Value(1)})),
              Value::array({Value(qn_constructEpisodeUrl(500000, 1)), Value("片500000"), Value("简介"), Value("")}));
    // One above the limit, the stored ".cxml" address is neither rebuilt nor handed out, so the
    // answer is nil. Movie 7 on the next line has no row at all.
    EXPECT_TRUE(Get("getVODPlayParamsFromHistory:", Value::array({Value(500001), Value(1)})).is_nil());
    EXPECT_TRUE(Get("getVODPlayParamsFromHistory:", Value::array({Value(7), Value(1)})).is_nil());
}

TEST_F(CentreHistory, CallsByTheirParameters) {
    ASSERT_EQ(Play(42, 3, 2), Value(0));
    ASSERT_EQ(Play(43, 1, 1), Value(0));
    Get("removeAllPlayHistoryItems:");  // empties the table; the next plays refill it
    ASSERT_EQ(Play(42, 3, 2), Value(0));
    ASSERT_EQ(Play(43, 1, 1), Value(0));
    struct Case {
        const char* selector;
        Value param;
        Value expected;
    };
    // Nil means that the parameters were refused by their count or type; a number or array is the
    // answer of a call that was made. For movie 42, -1 finds the play of episode 3, while 5000
    // finds none and answers -1. A favourite for movie 0 has the right shape, so it gets as far as
    // error 1624.
    const std::vector<Case> cases = {
        {"getPlayEpisodeIndex:", Value::array({Value(42), Value(-1)}), Value::array({Value(3), Value(1)})},
        {"getPlayEpisodeIndex:", Value::array({Value(42), Value(5000)}), Value::array({Value(-1)})},
        {"getPlayEpisodeIndex:", Value::array({Value(42)}), Value()},                   // short
        {"getPlayEpisodeIndex:", Value::array({Value("42"), Value(1)}), Value()},       // mistyped
        {"movieHasBookmark:", Value::array({Value(43), Value(-1)}), Value(true)},
        {"movieHasBookmark:", Value::array({Value(44), Value(-1)}), Value(false)},
        {"setMovieInfoToHistory:", Value::array({Value(3), Value(), Value(), Value(), Value()}), Value(0)},
        {"setMovieInfoToHistory:", Value::array({Value(0), Value(7), Value(), Value(), Value()}), Value()},
        {"setMovieInfoToHistory:", Value::array({Value(1), Value(std::make_shared<HistoryPlayValue<HistoryVodPlay>>(
                                                                 HistoryVodPlay{}))}),
         Value()},  // a record of another kind
        {"getMovieInfoFromHistory:", Value(), Value(0)},
        {"addPlayCollectionItem:", AddParams(1, 9, 0), Value(0)},
        {"addPlayCollectionItem:", Value::array({Value(0), Value(9)}), Value()},
        {"addPlayCollectionItem:", AddParams(0, 0, 0), Value(1624)},
        {"getCollectionPlayParamsByMovieAndEpisodeId:", Value::array({Value(4711), Value(-1)}), Value()},
        {"getCollectionPlayEpisodeIndex:", Value::array({Value(4711), Value(0)}), Value(-1)},
    };
    // The cases run in order on the same tables, so one that stores something could change the
    // answers after it.
    for (const Case& c : cases) EXPECT_EQ(Get(c.selector, c.param), c.expected) << c.selector << " " << c.param.description();
    EXPECT_EQ(Get("getPlayCollectionList:").count(), 0u);  // kind 1 and the refused item stored nothing
}

TEST_F(CentreHistory, FavouritesAndSubscriptions) {
    ASSERT_EQ(Get("addPlayCollectionItem:", AddParams(0, 4711, 5, 8.5, 2)), Value(0));
    // The list answers row ids, which getPlayCollectionInfo takes. Removal further down takes the
    // movie id instead.
    const Value ids = Get("getPlayCollectionList:");
    ASSERT_EQ(ids.count(), 1u);
    const Value entry = Get("getPlayCollectionInfo:", ids.at(0));
    ASSERT_EQ(entry.count(), 11u);
    EXPECT_EQ(entry.at(0), Value(4711));
    EXPECT_EQ(entry.at(4), Value(true));  // [7] = 5: played to the end
    EXPECT_EQ(entry.at(7).text(), "http://d/detail");
    // The score goes in as a double and comes back as a 32-bit float. 8.5 has an exact value in
    // both, so a plain comparison holds; the type 2 comes back as a float too.
    EXPECT_EQ(entry.at(9).type(), Value::Type::float32);
    EXPECT_EQ(entry.at(9).float_value(), 8.5f);
    EXPECT_EQ(entry.at(10).float_value(), 2.0f);
    // The play address is built from the pad service and the movie id; the stored detail address
    // is not used for it.
    EXPECT_EQ(Get("getCollectionPlayParamsByMovieAndEpisodeId:", Value::array({Value(4711), Value(-1)})),
              Value::array({Value("http://127.0.0.1:13/mid_location?mid=4711&ver=3"), Value(""), Value(""), Value("")}));
    // A stored favourite answers its episode index, here 0. A movie that is not a favourite
    // answers -1, so 0 must not be read as missing.
    EXPECT_EQ(Get("getCollectionPlayEpisodeIndex:", Value::array({Value(4711), Value(0)})), Value(0));

    // A subscription is a row of the movie-update list, not a favourite.
    ASSERT_EQ(Get("addMovieUpdateItem:", AddParams(0, 808, 0)), Value(0));
    // The subscription takes the same parameter array as a favourite but appears only in this
    // list. Adding and removing it leaves the one favourite, movie 4711, untouched.
    const Value updates = Get("getMovieUpdateList:");
    ASSERT_EQ(updates.count(), 1u);
    EXPECT_EQ(Get("getMovieUpdateInfo:", updates.at(0)).at(0), Value(808));
    EXPECT_EQ(Get("getMovieUpdateEpisodeIndex:", Value::array({Value(808), Value(0)})), Value(0));
    EXPECT_EQ(Get("getPlayCollectionList:").count(), 1u);
    Get("removeMovieUpdateItem:", Value(808));
    EXPECT_EQ(Get("getMovieUpdateList:").count(), 0u);
    Get("removePlayCollectionItem:", Value(4711));
    EXPECT_EQ(Get("getPlayCollectionList:").count(), 0u);
}

// An empty text is not stored. A text searched again moves to the front without a second entry: 甲,
// 乙, 甲 leaves 甲, 乙.
TEST_F(CentreHistory, SearchHistoryOperations) {
    Get("addSearchHistory:", Value(""));
    Get("addSearchHistory:", Value("甲"));
    Get("addSearchHistory:", Value("乙"));
    Get("addSearchHistory:", Value("甲"));
    EXPECT_EQ(Get("getSearchHistory:"), Value::array({Value("甲"), Value("乙")}));
    Get("deleteSearchHisotryById:", Value("甲"));
    EXPECT_EQ(Get("getSearchHistory:"), Value::array({Value("乙")}));
    qn_protoCallGet("deleteSearchHistory", Value());
    EXPECT_EQ(Get("getSearchHistory:").count(), 0u);
}

TEST_F(CentreHistory, TheMergedListAnswersTheVodPlayRecordFirst) {
    ASSERT_EQ(Play(77, 1, 1, nullptr, 500), Value(0));
    // The cloud's entry is at 30 of 100 seconds and the database row at 500, so the second that
    // comes back tells which of the two answered.
    auto server = std::make_shared<ServerHistoryData>();
    server->movieId = 77;
    server->movieTiming = 30;
    server->movieLength = 100;
    server->viewType = "long";
    auto local = std::make_shared<HistoryData>();
    local->movieId = 78;
    // The array may mix cloud entries, device entries and values of other types; the text in the
    // middle is passed over without spoiling the entries around it.
    Get("historySetCombineResult:", Value::array({Value(server), Value("skipped"), Value(local)}));
    EXPECT_EQ(ResumeSecond(77, 1), 30);  // the cloud's, not the database's 500
    // An empty array clears the merged list, and the lookup falls back to the database row.
    Get("historySetCombineResult:", Value::array({}));
    EXPECT_EQ(ResumeSecond(77, 1), 500);
}

TEST_F(CentreHistory, CloudAnswersBecomeArrays) {
    // Builds a module answer as the centre receives it, with the parameters owned by the wrapped
    // record. The fields are always filled, so each check shows which of them a given answer
    // passes on.
    auto payload = [](int result, std::vector<_HISTORY_SERVER_RECORD> records) {
        auto req = std::make_unique<HistoryReqParams>();
        req->result = result;
        req->records = std::move(records);
        req->index = 5;
        req->id = 42;
        req->local_path = "/p";
        req->view_type = "long";
        return Value(std::make_shared<QNRspRecord<HistoryReqParams>>(std::move(req)));
    };
    auto answer = [&](const char* name, const Value& p) { return centre->perform(name, p).value; };
    // A failed list answer holds the result alone. On success there is a second element with the
    // rows, so the count has to be checked before reading it.
    EXPECT_EQ(answer("rspHistoryInfos:", payload(-1, {})), Value::array({Value(-1)}));
    _HISTORY_SERVER_RECORD r;
    r.movie_id = 1;
    r.poster_name = "p.jpg";
    r.play_time = 1000;
    r.view_type = "short";
    const Value list = answer("rspUpdateCachedRecords:", payload(0, {r}));
    ASSERT_EQ(list.count(), 2u);
    ASSERT_EQ(list.at(1).count(), 1u);
    const Value row = list.at(1).at(0);
    ASSERT_EQ(row.count(), 20u);
    // The element types matter as well as the values: the movie id is unsigned and the play time
    // is a 64-bit number.
    EXPECT_EQ(row.at(0), Value(1u));
    EXPECT_EQ(row.at(10), Value(1000ull));
    EXPECT_EQ(row.at(13).text(), "short");
    EXPECT_EQ(row.at(19).text(), "p.jpg");
    // Deleting answers the bare result and not an array.
    EXPECT_EQ(answer("rspDeleteServerHistory:", payload(-1, {})), Value(-1));
    // The poster answer keeps its index, id, path and view type even when the result is an error,
    // so the caller can still tell which request failed.
    EXPECT_EQ(answer("rspHistoryPoster:", payload(-3, {})),
              Value::array({Value(-3), Value(5), Value(42), Value("/p"), Value("long")}));
    EXPECT_TRUE(answer("rspHistoryPoster:", Value()).is_nil());
}

// The history screen's entries, filled from what the centre answers, go
// back through the merged list by their class.
TEST_F(CentreHistory, EntriesFilledFromTheCentresAnswersGoBackByTheirClass) {
    ASSERT_EQ(Play(88, 2, 2, nullptr, 500), Value(0));
    const Value ids = Get("getPlayHistoryList:");
    ASSERT_EQ(ids.count(), 1u);
    const Value info = Get("getPlayHistoryInfo:", ids.at(0));
    // The row id is not part of the info array, so it is passed in separately and becomes
    // historyId.
    std::shared_ptr<HistoryData> local = HistoryData::fromPlayHistoryInfo(ids.at(0).int_value(), info);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->historyId, ids.at(0).int_value());
    EXPECT_EQ(local->movieId, 88);
    EXPECT_EQ(local->episodeIndex, 2);
    EXPECT_EQ(fnd::utf8_of(local->name), "片88");
    EXPECT_EQ(fnd::utf8_of(local->status), info.at(3).text());
    EXPECT_TRUE(local->finished);
    EXPECT_EQ(local->movieType, info.at(5).int_value());
    EXPECT_EQ(local->time, info.at(7).int_value());
    EXPECT_GT(local->time, 0);
    // The entry's url is not filled from the info array. Nil in place of the array, as on the next
    // line, gives no entry at all.
    EXPECT_FALSE(local->url);
    EXPECT_FALSE(HistoryData::fromPlayHistoryInfo(1, Value()));

    auto req = std::make_unique<HistoryReqParams>();
    _HISTORY_SERVER_RECORD r;
    // Most numbers differ, so two fields exchanged on the way from record to array to entry would
    // show in the comparisons below. Timing and length are both 100 on purpose for the
    // played-to-end check.
    r.movie_id = 77, r.sub_id = 3, r.episode_id = 2, r.part_index = 1, r.video_id = 5, r.charge = 1, r.album_id = 6;
    r.movie_timing = 100, r.movie_length = 100, r.copyright = 1, r.play_time = 1700000000;
    r.movie_title = "电视剧", r.movie_type = "teleplay", r.view_type = "long", r.chapter_name = "第2集";
    r.screenshot = "s.jpg", r.device_type = "IPHONE", r.vod_address = "http://v", r.resolution = "720p";
    r.poster_name = "p.jpg";
    req->result = 0;
    req->records = {r};
    const Value list = centre->perform("rspHistoryInfos:", Value(std::make_shared<QNRspRecord<HistoryReqParams>>(
                                                              std::move(req)))).value;
    // Element 1 of the answer is the list of rows, and its element 0 is the one record put in.
    std::shared_ptr<ServerHistoryData> cloud = ServerHistoryData::fromCloudRecord(list.at(1).at(0));
    ASSERT_TRUE(cloud);
    const int numbers[] = {cloud->movieId,     cloud->subId,       cloud->episodeId, cloud->partIndex,
                           cloud->videoId,     cloud->charge,      cloud->albumId,   cloud->movieTiming,
                           cloud->movieLength, cloud->copyright,   cloud->playTime};
    // The expected values follow the order of the numbers array: movie 77, sub id 3, episode 2,
    // part 1, video 5, and so on to the play time.
    EXPECT_EQ(std::vector<int>(std::begin(numbers), std::end(numbers)),
              (std::vector<int>{77, 3, 2, 1, 5, 1, 6, 100, 100, 1, 1700000000}));
    std::vector<std::string> texts;
    for (const fnd::OptionalText* t : {&cloud->movieTitle, &cloud->movieType, &cloud->viewType, &cloud->chapterName,
                                       &cloud->screenshot, &cloud->deviceType, &cloud->vodAddress, &cloud->resolution,
                                       &cloud->posterName})
        texts.push_back(fnd::utf8_of(*t));
    EXPECT_EQ(texts, (std::vector<std::string>{"电视剧", "teleplay", "long", "第2集", "s.jpg", "IPHONE", "http://v",
                                               "720p", "p.jpg"}));
    // A timing of 100 in a length of 100 counts as played to the end; 30 of 100 does not. The
    // value 30 stays in the entry and is the second looked for at the end.
    EXPECT_TRUE(cloud->playedToEnd());
    cloud->movieTiming = 30;
    EXPECT_FALSE(cloud->playedToEnd());

    // Movie 88 is the device's entry, movie 77 the cloud's: each is read by
    // its class wherever it lies in the list.
    ASSERT_EQ(Play(77, 1, 1, nullptr, 500), Value(0));
    // The device's entry lies before the cloud's here. Movie 77 also has a database row at 500, so
    // 30 proves that the cloud entry was found behind an entry of the other class.
    Get("historySetCombineResult:", Value::array({Value(local), Value(cloud)}));
    EXPECT_EQ(ResumeSecond(77, 1), 30);
}

TEST_F(CentreHistory, WithoutTheModuleNothingIsCalled) {
    ASSERT_EQ(Play(42, 1, 1), Value(0));
    // Only the module goes; the row of movie 42 stays in the database file and the factory stays
    // registered.
    manager().UnloadModule(MODULE_HISTORY);
    EXPECT_TRUE(Get("getPlayHistoryInfo:", Value(1)).is_nil());
    // The list calls have nothing to count without the module, while the calls around them answer
    // nil, which differs from the 0 of a successful store.
    EXPECT_EQ(Get("getPlayHistoryList:").count(), 0u);
    EXPECT_EQ(Get("getPlayCollectionList:").count(), 0u);
    EXPECT_TRUE(Play(43, 1, 1).is_nil());
    EXPECT_TRUE(Get("getMovieInfoFromHistory:").is_nil());
    EXPECT_TRUE(Get("addPlayCollectionItem:", AddParams(0, 5, 0)).is_nil());
    EXPECT_TRUE(Get("getCollectionPlayParamsByMovieAndEpisodeId:", Value::array({Value(42), Value(-1)})).is_nil());
    // The handle loads the module again.
    EXPECT_NE(ZVHandleOf<IMovieInfoHost>(Get("getHistoryHandle:")), nullptr);
    // One row: movie 42 from before the unload is read again, and the play of movie 43 made in
    // between was not kept for later.
    EXPECT_EQ(Get("getPlayHistoryList:").count(), 1u);
}

}  // namespace
