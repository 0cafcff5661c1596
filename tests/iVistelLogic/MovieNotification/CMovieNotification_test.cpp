// The subscription module against the sample service: the requests' keys in
// order (the movie id of the parameter, else 10000; the subscription time of
// the current second), and query replies that change a favourite's episode,
// part, finished state, title and type while its poster, texts and score
// stay; an empty record list, a movie that is no favourite and a reply that
// is no JSON change nothing.
#include "iVistelLogic/MovieNotification/CMovieNotification.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/QNUrlBuilder.h"
#include "iVistelLogic/app_launch_harness.h"
#include "manager/dxe_interface.h"

namespace {

using fnd::Value;

// Subscriptions change favourites, so the history module is here beside the one under test.
const ModuleCenterEntry kModules[] = {
    {MODULE_APP, MakeModuleFactory<CApp>, nullptr},
    {MODULE_HISTORY, MakeModuleFactory<CHistory>, nullptr},
    {MODULE_MOVIENOTIFICATION, MakeModuleFactory<CMovieNotification>, nullptr},
};
// The count comes from the array itself, so a row added above is taken up without a change here.
const ModuleCenterTable kTable = {kModules, sizeof kModules / sizeof kModules[0], ReadMainFrame<CApp>};

// Each test sends requests through the protocol centre, reads what reached the sample service, and
// looks at the effect of a reply in the real history module.
class Subscriptions : public app_test::AppLaunch {
protected:
    void SetUp() override {
        AppLaunch::SetUp();
        // The service has to run first, as its port goes into the configuration.
        UseSampleService();
        // Appends, so the settings already in the file survive. The unnamed stream closes at the
        // end of the statement, so the line is on disk before a module is loaded.
        std::ofstream(configDir + "dxe.cfg", std::ios::app)
            << MOVIE_NOTIFICATION_SERVER_KEY << "=http://127.0.0.1:" << service.port() << "\n";
        CModuleCenter::CreateInstance(kTable);
        QNWX::CQNModuleManager& manager = QNWX::CQNModuleManager::GetInstance();
        ASSERT_EQ(manager.LoadModule(MODULE_APP), 0);
        ASSERT_EQ(manager.LoadModule(MODULE_HISTORY), 0);
        ASSERT_EQ(manager.LoadModule(MODULE_MOVIENOTIFICATION), 0);
    }
    CHistory* History() { return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CHistory>(MODULE_HISTORY); }
    // The order is part of the check, since the tests compare whole request targets. The session
    // number is printed as unsigned: -1 would read 4294967295.
    std::string Keys() const {
        return "sessionid=" MOVIE_NOTIFICATION_SESSION_DEFAULT
               "&logintype=Client&product=iphonevistel&bussinessid=4356&devicetype=phone&productversion=3.6.1"
               "&userid=" +
               std::to_string(static_cast<unsigned>(GetClientSessionNumber())) +
               "&deviceversion=" + CQNLogicKits::getOSVersion();
    }
    // Sends one request and returns the target with which it arrived. The number of requests
    // before the call is the base for the wait, so the same path can be used several times in one
    // test.
    std::string Sent(const std::string& op, const Value& param, const std::string& path) {
        const size_t before = service.request_count(path);
        qn_protoCallReq(op, param);
        WaitDone(path, before + 1);
        std::string last;
        // Keeps the last match, as earlier requests to the same path are still in the list. Only
        // the part before the '?' is compared; a target without one is compared whole.
        for (const test_support::SampleRequest& r : service.requests())
            if (r.target.substr(0, r.target.find('?')) == path) last = r.target;
        return last;
    }
    void Reply(const std::string& path, const char* fixture) {
        test_support::SampleReply reply;
        reply.body_file = std::string(VOD_TEST_DATA_DIR) + "/" + fixture;
        service.set_reply(path, reply);
    }
    // Title, type 1, episode 2 and part 1 differ from what the query reply brings, so each rewrite
    // shows; the remaining values are there to be found unchanged.
    void AddFavourite(int movieId) {
        _HISTORY_FAVORITE_ITEM item;
        item.movieId = movieId;
        item.movieType = 1;
        item.episodeIndex = 2;
        item.episodeTotal = 30;
        item.episodeCount = 12;
        item.partIndex = 1;
        item.playSecond = 65;
        item.title = "旧片名";
        item.playUrl = "http://example.test/list";
        item.shortIntro = "简介";
        item.posterPath = cacheDir + "movie/501/pic/poster.jpg";
        item.score = 8.5;
        ASSERT_EQ(History()->AddPlayCollectionItem(&item), 0);
    }
    _HISTORY_FAVORITE_RECORD Favourite(int movieId) {
        HistoryRecordKey key{movieId, 0};
        _HISTORY_FAVORITE_RECORD row;
        // EXPECT and not ASSERT, because a function that returns a value cannot use the latter; on
        // a failure the row comes back as constructed.
        EXPECT_EQ(History()->GetFavoriteByMovieId(&key, &row), 0);
        return row;
    }
};

TEST_F(Subscriptions, RequestsCarryTheCommonKeysAndTheirOwn) {
    // The two readings of the clock enclose the call, so the time sent must lie between them even
    // if the second changes on the way.
    const long before = std::time(nullptr);
    const std::string subscribe = Sent("subscribeItem:", Value("ignored"), "/subscribe");
    const long after = std::time(nullptr);
    const std::string head = "/subscribe?" + Keys() + "&subscribetime=";
    ASSERT_EQ(subscribe.substr(0, head.size()), head);
    // The conversion stops at the '&' that follows the digits.
    const long when = std::stol(subscribe.substr(head.size()));
    EXPECT_GE(when, before);
    EXPECT_LE(when, after);
    // Compares up to the end of the target, so the movie id must also be the last key. The text
    // "ignored" is no id, hence 10000.
    EXPECT_EQ(subscribe.substr(subscribe.find("&movieid=")), "&movieid=10000");
    // The id is taken from a bare number, and in the next check from the first element of an
    // array.
    EXPECT_NE(Sent("subscribeItem:", Value(77), "/subscribe").find("&movieid=77"), std::string::npos);
    EXPECT_NE(Sent("subscribeItem:", Value::array({Value(78)}), "/subscribe").find("&movieid=78"), std::string::npos);

    // These four targets are compared whole, so an additional key or another order fails.
    EXPECT_EQ(Sent("queryItem:", Value(), "/query"), "/query?" + Keys() + "&size=20");
    EXPECT_EQ(Sent("deleteItem:", Value(), "/delete"), "/delete?" + Keys() + "&movieid=10000&subid=0");
    EXPECT_EQ(Sent("clearItems:", Value(), "/clear"), "/clear?" + Keys());
    // Counts the requests over all paths, because reportItem: has no path of its own to look at.
    const size_t all = service.requests().size();
    qn_protoCallReq("reportItem:", Value());
    EXPECT_EQ(service.requests().size(), all);
}

// First the replies that must change nothing, then the one that does; in the other order, an
// untouched record could not be told from one rewritten with the same values.
TEST_F(Subscriptions, AQueryRecordRewritesOnlyWhatItCarriesOfAFavourite) {
    AddFavourite(501);
    const _HISTORY_FAVORITE_RECORD before = Favourite(501);

    for (const char* fixture : {"query_empty.json", "not_json.json"}) {
        SCOPED_TRACE(fixture);
        Reply("/query", fixture);
        Sent("queryItem:", Value(), "/query");
        const _HISTORY_FAVORITE_RECORD same = Favourite(501);
        EXPECT_EQ(same.title, before.title);
        EXPECT_EQ(same.episode_index, before.episode_index);
    }

    Reply("/query", "query_records.json");  // a non-zero code is read the same way
    Sent("queryItem:", Value(), "/query");
    EXPECT_TRUE(std::filesystem::exists(cacheDir + MOVIE_NOTIFICATION_DIR "/query.xml"));
    // Against the values of AddFavourite: type 1 becomes 2, episode 2 becomes 7 and part 1 becomes
    // 4, while the totals 30 and 12 stay.
    const _HISTORY_FAVORITE_RECORD after = Favourite(501);
    EXPECT_EQ(after.title, "新片名");
    EXPECT_EQ(after.movie_type, 2);
    EXPECT_EQ(after.episode_index, 7);
    EXPECT_EQ(after.part_index, 4);
    EXPECT_EQ(after.play_state, 2);  // an update: finished
    EXPECT_EQ(after.poster_path, before.poster_path);
    EXPECT_EQ(after.play_url, before.play_url);
    EXPECT_EQ(after.short_intro, before.short_intro);
    EXPECT_EQ(after.episode_total, 30);
    EXPECT_EQ(after.episode_count, 12);
    EXPECT_DOUBLE_EQ(after.score, 8.5);

    HistoryRecordKey other{999, 0};
    _HISTORY_FAVORITE_RECORD none;
    EXPECT_NE(History()->GetFavoriteByMovieId(&other, &none), 0);  // not a favourite: still none
}

// Takes away one condition at a time: first the module is loaded but has no server, then there is
// a server but no module. The unload comes before the address is restored, so at no point are both
// present.
TEST_F(Subscriptions, WithoutTheModuleOrAServerNothingIsSent) {
    ASSERT_EQ(dxe_settings_set_str(MOVIE_NOTIFICATION_SERVER_KEY, ""), 0);
    qn_protoCallReq("queryItem:", Value());
    ASSERT_EQ(QNWX::CQNModuleManager::GetInstance().UnloadModule(MODULE_MOVIENOTIFICATION), 0);
    const std::string server = "http://127.0.0.1:" + std::to_string(service.port());
    ASSERT_EQ(dxe_settings_set_str(MOVIE_NOTIFICATION_SERVER_KEY, server.c_str()), 0);
    qn_protoCallReq("queryItem:", Value());
    // Runs the loop until it has nothing more to do, so that a request still queued would reach
    // the service before the count is read.
    while (loop.run_once() > 0) {
    }
    EXPECT_EQ(service.request_count("/query"), 0u);
}

// The query reader: a reply nested too deep, a number that is no 32-bit
// integer or a member of the wrong kind makes the whole reply unreadable;
// reals within 32 bits are cut toward zero, a type text out of range reads 0.
TEST(MovieUpdateReply, EveryMemberIsABoundedConversionOrTheReplyIsRefused) {
    // The 1001 arrays sit inside a record here; the next text has the same depth with nothing
    // around it. Both must be refused, for the status too.
    const std::string deep = "{\"record\":[{\"movieid\":" + std::string(1001, '[') + std::string(1001, ']') + "}]}";
    const std::string deepArrays = std::string(1001, '[') + std::string(1001, ']');
    // Status and query are judged apart: a bad code or a missing record list spoils both, while a
    // bad member inside the records spoils only the query. 4294967296 is one above the unsigned
    // 32-bit range and -2147483649 one below INT32_MIN; cut to 32 bits they would pass as 0 and
    // 2147483647, so they must be refused.
    const struct {
        std::string reply;
        bool status;  // the status alone is readable
        bool read;
        int32_t movieId, movieType, episode, part;
    } cases[] = {
        {deep, false, false, 0, 0, 0, 0},
        {deepArrays, false, false, 0, 0, 0, 0},
        {R"({"code":1e20,"record":[]})", false, false, 0, 0, 0, 0},
        {R"({"code":-1e300,"record":[]})", false, false, 0, 0, 0, 0},
        {R"({"code":1,"info":{}})", false, false, 0, 0, 0, 0},
        {R"({"record":[{"movieid":4294967296}]})", true, false, 0, 0, 0, 0},
        {R"({"record":[{"movieid":-2147483649}]})", true, false, 0, 0, 0, 0},
        {R"({"record":[{"movieid":1,"episodeid":1e10}]})", true, false, 0, 0, 0, 0},
        {R"({"record":[{"movieid":"501"}]})", true, false, 0, 0, 0, 0},
        {R"({"record":[{"movieid":1},{"movieid":[1]}]})", true, false, 0, 0, 0, 0},
        {R"({"record":{"movieid":1}})", true, false, 0, 0, 0, 0},
        {R"({"record":[{"movieid":2147483647,"movietype":"-2147483648","episodeid":7.9,"subid":-3.5}]})", true,
         true, 2147483647, INT32_MIN, 7, -3},
        {R"({"code":2.5,"record":[{"movieid":-2147483648,"movietype":"99999999999","subid":true}]})", true, true,
         INT32_MIN, 0, 0, 1},
    };
    // Among the readable replies, 7.9 gives 7 and -3.5 gives -3, where rounding down would give
    // -4. The type text "99999999999" reads 0, true reads 1, and an episode that is left out reads
    // 0.
    for (const auto& c : cases) {
        // The nested replies are over 2000 characters long, so the trace shows only their start.
        SCOPED_TRACE(c.reply.substr(0, 80));
        EXPECT_EQ(MovieNotificationReadStatus(c.reply), c.status);
        std::vector<MovieUpdateRecord> records;
        // Stops the test on a mismatch, because the checks below index into the records.
        ASSERT_EQ(MovieNotificationReadQuery(c.reply, records), c.read);
        if (!c.read) {
            // Also holds where a good record precedes the bad one, as with movie 1 followed by
            // [1]: nothing is handed out of a refused reply.
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].movieId, c.movieId);
        EXPECT_EQ(records[0].movieType, c.movieType);
        EXPECT_EQ(records[0].episodeIndex, c.episode);
        EXPECT_EQ(records[0].partIndex, c.part);
    }
}

}  // namespace
