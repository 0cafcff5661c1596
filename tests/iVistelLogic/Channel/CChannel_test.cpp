// The channel module and its facade: list URLs and cache names of a
// selection, the description and list replies, a launch against the sample
// service that lists, refreshes and pages channels with posters, the poster
// limit, names that are no file names, and replies for tabs that are gone.
#include "iVistelLogic/Channel/CChannel.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/QNUrlBuilder.h"
#include "iVistelLogic/catalogue_launch.h"

namespace {

using catalogue_test::CatalogueLaunch;
using fnd::Value;

constexpr uint32_t kNone = 0xFFFFFFFFu;  // a selection of -1

// One filter with the options 0 "all" and 1 "us", and two orders, 0 "hits" and 1 "update". The
// selections in the tests below are indexes into these lists.
const char kMovieDescription[] = R"({"data": {"displayType": 0,
    "orders": {"name": "order", "values": [{"value": "hits", "label": "最热"}, {"value": "update", "label": "最新"}]},
    "filters": [{"name": "area", "label": "地区", "values": [{"value": "all", "label": "全部"}, {"value": "us", "label": "美国"}]}]}})";

// The url has to be set before the description is applied, since the list base is derived from it.
// EXPECT is used because the ASSERT macros need a function that returns void.
ChannelTab MovieTab() {
    ChannelTab tab;
    tab.key = "movie";
    tab.url = "http://127.0.0.1:1/json3_6/channel/movie/act,0/";
    EXPECT_TRUE(ChannelApplyDescription(tab, kMovieDescription));
    return tab;
}

// Appends the OS version with the kit's own function, so the expected addresses hold whatever
// version the host reports.
std::string WithOs(const std::string& url) {
    std::string out;
    AppendOsVersionPath(out, url);
    return out;
}

TEST(CChannelSelection, UrlAndCacheNameFollowTheSelectionsThatAreInRange) {
    ChannelTab tab = MovieTab();
    ASSERT_EQ(tab.listBaseUrl, "http://127.0.0.1:1/json3_6/channel/movie/act,1/");
    // Each selection is an index into the options of the filter at the same position. {1} with
    // order 0 gives "area,us/order,hits/page,2/" and the matching cache name. An index out of
    // range, such as order 7 or option 2 here, drops its part from both, and the rest stays as it
    // is.
    struct Case {
        std::vector<uint32_t> selections;
        uint32_t order;
        const char* segments;
        const char* name;
    } cases[] = {
        {{1}, 0, "area,us/order,hits/page,2/", "movie-area_us-order_hits-2.json"},
        {{1}, 7, "area,us/page,2/", "movie-area_us-2.json"},
        {{kNone}, 0, "order,hits/page,2/", "movie-order_hits-2.json"},
        {{}, 1, "order,update/page,2/", "movie-order_update-2.json"},
        {{2}, kNone, "page,2/", "movie-2.json"},
        {{1, 0}, 0, "area,us/order,hits/page,2/", "movie-area_us-order_hits-2.json"},  // beyond the filters
    };
    CChannel channel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The OS version stands between the page and the page size, so "pernum,18/" is added after
        // WithOs.
        EXPECT_EQ(channel.GetMovieListUrl(&tab, c.selections, 2, c.order),
                  WithOs(tab.listBaseUrl + c.segments) + "pernum,18/");
        EXPECT_EQ(channel.getSelectedFilterDescription(&tab, c.selections, 2, c.order), c.name);
    }
    // A value that is no file name gives no cache name; one not selected does not matter.
    tab.filters[0].options[1].value = "a/b";
    // Option 1 now holds a slash, which would turn the cache name into a path with a folder. The
    // whole name becomes empty, not just that part.
    EXPECT_EQ(channel.getSelectedFilterDescription(&tab, {1}, 2, 0), "");
    EXPECT_EQ(channel.getSelectedFilterDescription(&tab, {0}, 2, 0), "movie-area_all-order_hits-2.json");
}

// Only the first "act," counts, and the character after it is replaced by 1. If the address ends
// at the mark the 1 is appended, and an address without the mark gives an empty base, which means
// the channel has no list to ask for.
TEST(CChannelSelection, ListBaseSetsTheCharacterAfterTheFirstActMark) {
    EXPECT_EQ(ChannelListBase("http://h/c/act,0/x/act,0/"), "http://h/c/act,1/x/act,0/");
    EXPECT_EQ(ChannelListBase("http://h/c/act,"), "http://h/c/act,1");
    EXPECT_EQ(ChannelListBase("http://h/c/movie/"), "");
    EXPECT_EQ(ChannelListBase(""), "");
}

// A description is taken over as a whole or not at all: in the last reply only the values of one
// filter have the wrong type, and still neither the filter nor the list base is set.
TEST(CChannelReplies, DescriptionWithoutDataOrOfWrongTypesChangesNothing) {
    for (const char* reply : {"{}", R"({"data": null})", "not json", R"({"data": {"displayType": "x"}})",
                              R"({"data": {"filters": [{"name": "a", "values": {}}]}})"}) {
        SCOPED_TRACE(reply);
        ChannelTab tab;
        tab.url = "http://h/act,0/";
        EXPECT_FALSE(ChannelApplyDescription(tab, reply));
        EXPECT_TRUE(tab.orders.empty() && tab.filters.empty() && tab.listBaseUrl.empty());
    }
}

// A text counts only if all of it is a number, so "12x" gives 0 and not 12. 2147483647 is the
// largest int32_t, and one more gives 0 instead of wrapping to a negative id.
TEST(CChannelReplies, MovieIdsReadAsInt32OrZero) {
    struct Case {
        const char* id;
        int32_t expected;
    } cases[] = {{"7", 7}, {"\"123\"", 123}, {"\"abc\"", 0}, {"\"12x\"", 0}, {"2147483647", 2147483647},
                 {"2147483648", 0}, {"\"99999999999\"", 0}, {"-5", -5}, {"null", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ChannelTab tab;
        ASSERT_TRUE(ChannelApplyMovieList(tab, std::string(R"({"data": {"items": [{"id": )") + c.id + "}]}}", false));
        // The movie stays in the list even when its id cannot be read.
        ASSERT_EQ(tab.movies.size(), 1u);
        EXPECT_EQ(tab.movies[0].id, c.expected);
    }
    ChannelTab tab;
    // Set to a value other than 0, so that the reset by the reply below shows. A list reply
    // without data is accepted, unlike a description without data.
    tab.totalPages = 4;
    EXPECT_TRUE(ChannelApplyMovieList(tab, R"({"result": 0})", false));  // no data: no movies, totals 0
    EXPECT_EQ(tab.totalPages, 0);
    // One title of the wrong type makes the whole list reply fail.
    EXPECT_FALSE(ChannelApplyMovieList(tab, R"({"data": {"items": [{"title": []}]}})", false));
}

// Builds the 18 values of one movie in a list answer. The poster's address is at index 16 and its
// local path at index 17, which the tests further down read by number.
Value MovieRow(int32_t id, int32_t action, const char* title, const char* brief, const char* tag, float score,
               const char* bitrate, const std::string& poster, const std::string& local) {
    return Value::array({Value(id), Value(action), Value(""), Value(title), Value(brief), Value(""), Value(""),
                         Value(""), Value(""), Value(""), Value(tag), Value(score), Value(0), Value(bitrate), Value(0),
                         Value(1), Value(poster), Value(local)});
}

// Independent of the module: <cache>movie/<id>/pic.
std::string PicDir(int64_t id) {
    // The id is printed as unsigned, so -1 would become 18446744073709551615 and not a folder name
    // with a minus sign. The cache directory must end with a separator, as "movie/" is appended
    // directly.
    return std::string(CQNLogicKits::getCacheDir()) + "movie/" + std::to_string(static_cast<uint64_t>(id)) + "/pic";
}

// The steps build on each other: a channel is refreshed first, which brings its orders, filters
// and list base, and only then can its movie list be asked for.
TEST_F(CatalogueLaunch, FacadeListsRefreshesAndPagesChannelsWithPosters) {
    LaunchCatalogue();
    std::string base = service.url("");
    Value titles = qn_protoCallGet("getChannelTitles:", Value());
    ASSERT_EQ(titles.count(), 3u);
    EXPECT_EQ(titles.at(0), Value::array({Value("视频"), Value(base + "/channel/video.png"),
                                          Value(base + "/channel/video_selected.png"), Value("video")}));
    EXPECT_EQ(titles.at(1).at(3), Value("movie"));

    // "video": display type 1 whatever the reply says, "update" preselected.
    qn_protoCallReq("reqRefreshChannel:", Value(0));
    // The number is the total of answers of this name since the launch, so the second refresh
    // below waits for 2.
    WaitAnswers("rspRefreshChannel:", 1);
    // The answer is the channel's index followed by the result, 0 for success.
    EXPECT_EQ(Last("rspRefreshChannel:"), Value::array({Value(0), Value(0)}));
    EXPECT_EQ(qn_protoCallGet("getChannelDisplayInfo:", Value(0)), Value::array({Value(1)}));
    // An order is given as label, selected flag and value, so the 1 marks "update" as the
    // preselected one.
    EXPECT_EQ(qn_protoCallGet("getChannelOrders:", Value(0)),
              Value::array({Value::array({Value("最热"), Value(0), Value("hits")}),
                            Value::array({Value("最新"), Value(1), Value("update")})}));
    // A filter is a label, an empty text and then its options, which therefore start at index 2.
    // Within an option the selected flag is again at index 2, between a 0 and the value.
    EXPECT_EQ(qn_protoCallGet("getChannelFilters:", Value(0)),
              Value::array({Value::array({Value("类型"), Value(""),
                                          Value::array({Value("全部"), Value(0), Value(1), Value("all")}),
                                          Value::array({Value("搞笑"), Value(0), Value(0), Value("fun")})})}));
    EXPECT_EQ(qn_protoCallGet("getChannelClassifyFilterBtnInfo:", Value(0)), Value::array({Value(0), Value("")}));

    // "movie": "hits" preselected; defaults true, false and absent.
    qn_protoCallReq("reqRefreshChannel:", Value(1));
    WaitAnswers("rspRefreshChannel:", 2);
    EXPECT_EQ(Last("rspRefreshChannel:"), Value::array({Value(1), Value(0)}));
    EXPECT_EQ(qn_protoCallGet("getChannelDisplayInfo:", Value(1)), Value::array({Value(0)}));
    Value orders = qn_protoCallGet("getChannelOrders:", Value(1));
    EXPECT_EQ(orders.at(0).at(1), Value(1));
    EXPECT_EQ(orders.at(1).at(1), Value(0));
    Value filters = qn_protoCallGet("getChannelFilters:", Value(1));
    ASSERT_EQ(filters.count(), 2u);
    // Reads the selected flag of the first option of the first filter. The next two lines read
    // that of its second option and of the first option of the second filter.
    EXPECT_EQ(filters.at(0).at(2).at(2), Value(1));
    EXPECT_EQ(filters.at(0).at(3).at(2), Value(0));
    EXPECT_EQ(filters.at(1).at(2).at(2), Value(0));
    EXPECT_EQ(Channel()->FindChannelTab(1)->listBaseUrl, base + "/json3_6/channel/movie/act,1/");

    // Page 1 of area us by hits (the year filter unselected).
    Value page1 = Value::array({Value(1), Value(1), Value(0), Value(1)});
    // The argument is channel, page, order and then one selection per filter: {1, 1, 0, 1} means
    // channel "movie", page 1, order 0 "hits" and area option 1 "us". The second filter has no
    // selection and so leaves no part in the name.
    EXPECT_EQ(qn_protoCallGet("getSelectedFilterDescrition:", page1), Value("movie-area_us-order_hits-1.json"));
    qn_protoCallReq("reqChannelMovieList:", page1);
    WaitAnswers("rspChannelMovieList:", 1);
    std::string host = "http://127.0.0.1:" + std::to_string(service.port());
    // Seven head values, of which the last is the cache name, come before the movies, so the first
    // movie is at index 7.
    EXPECT_EQ(Last("rspChannelMovieList:"),
              Value::array({Value(1), Value(1), Value(0), Value(0), Value(2), Value(3),
                            Value("movie-area_us-order_hits-1.json"),
                            MovieRow(101, 1, "第一部", "好看", "高清", 8.5f, "720P", host + "/gallery/posters/101.jpg",
                                     PicDir(101) + "/poster.jpg"),
                            MovieRow(102, 0, "第二部", "", "", 7.0f, "", host + "/gallery/posters/102.jpg",
                                     PicDir(102) + "/poster.jpg")}));
    // The reply is stored under the same name that the answer reports.
    EXPECT_TRUE(std::filesystem::exists(cacheDir + "channel/movie-area_us-order_hits-1.json"));

    // Page 2 (ids as texts) leaves only its own movies.
    qn_protoCallReq("reqChannelMovieList:", Value::array({Value(1), Value(2), Value(0), Value(1)}));
    WaitAnswers("rspChannelMovieList:", 2);
    Value page2 = Last("rspChannelMovieList:");
    // 7 head values and 2 movies. Had the movies of page 1 been kept, there would be 11.
    ASSERT_EQ(page2.count(), 9u);
    EXPECT_EQ(page2.at(6), Value("movie-area_us-order_hits-2.json"));
    // The ids come as texts here: one reads as 123, the other cannot be read and gives 0, but its
    // movie is still listed.
    EXPECT_EQ(page2.at(7).at(0), Value(123));
    EXPECT_EQ(page2.at(8).at(0), Value(0));
    EXPECT_EQ(Channel()->FindChannelTab(1)->movies.size(), 2u);

    // A list that does not exist: the failure layout.
    qn_protoCallReq("reqChannelMovieList:", Value::array({Value(1), Value(3), Value(0)}));
    WaitAnswers("rspChannelMovieList:", 3);
    // A failed list is answered with four values only: channel, page, -1 and the cache name. The
    // request selected no filter, so the name holds just the order and the page.
    EXPECT_EQ(Last("rspChannelMovieList:"),
              Value::array({Value(1), Value(3), Value(-1), Value("movie-order_hits-3.json")}));

    // A poster into the movie's picture folder.
    qn_protoCallReq("reqChannelPoster:", Value::array({Value(1), Value(101), Value(host + "/gallery/posters/101.jpg"),
                                                       Value("poster.jpg"), Value(1), Value(0)}));
    WaitAnswers("rspChannelPoster:", 1);
    // The answer holds channel, result, movie id and local path. The last two values of the
    // request come back as they were given, so the caller can match the answer to its view.
    EXPECT_EQ(Last("rspChannelPoster:"), Value::array({Value(1), Value(0), Value(101), Value(PicDir(101) + "/poster.jpg"),
                                                       Value(1), Value(0)}));
    EXPECT_EQ(test_support::read_file(PicDir(101) + "/poster.jpg"),
              test_support::read_file(test_support::SampleService::replies_dir() + "/gallery/posters/101.jpg"));
    // A finished download must leave this list, or it would go on counting towards the limit of
    // twelve.
    EXPECT_TRUE(Channel()->FindChannelTab(1)->posterRequests.empty());
}

TEST_F(CatalogueLaunch, SecondRefreshInFlightIsAnsweredAtOnce) {
    LaunchCatalogue();
    std::string path = WithOs("/json3_6/channel/video/act,0/");
    // Keeps the reply back, so the first refresh is surely still running when the second is asked
    // for.
    Hold(path);
    qn_protoCallReq("reqRefreshChannel:", Value(0));
    qn_protoCallReq("reqRefreshChannel:", Value(0));
    WaitAnswers("rspRefreshChannel:", 1);
    EXPECT_EQ(Last("rspRefreshChannel:"), Value::array({Value(0), Value(-1)}));
    // Replacing the held reply lets the first refresh finish. The service has seen one request in
    // the end, so the second was refused without being sent.
    service.set_reply(path, {});
    WaitAnswers("rspRefreshChannel:", 2);
    EXPECT_EQ(Last("rspRefreshChannel:"), Value::array({Value(0), Value(0)}));
    EXPECT_EQ(service.request_count(path), 1u);
}

TEST_F(CatalogueLaunch, ThirteenthPosterCancelsTheOldestFirst) {
    LaunchCatalogue();
    ChannelTab* tab = Channel()->FindChannelTab(1);
    // Every poster has its own held path and a movie id of 1000 + i, so none finishes by itself
    // and an answer tells which request it belongs to.
    auto poster = [&](int i) {
        std::string path = "/gallery/posters/held" + std::to_string(i) + ".jpg";
        Hold(path);
        qn_protoCallReq("reqChannelPoster:", Value::array({Value(1), Value(1000 + i), Value(service.url(path)),
                                                           Value("poster.jpg"), Value(1), Value(i)}));
    };
    for (int i = 0; i < 12; ++i) poster(i);
    ASSERT_EQ(tab->posterRequests.size(), 12u);
    // Noted before the thirteenth request, which removes the front of the list. Afterwards the
    // former second has to be at the front.
    unsigned oldest = tab->posterRequests.front(), second = *std::next(tab->posterRequests.begin());
    poster(12);
    EXPECT_EQ(tab->posterRequests.size(), 12u);
    EXPECT_EQ(tab->posterRequests.front(), second);
    WaitAnswers("rspChannelPoster:", 1);
    ASSERT_EQ(answers->of("rspChannelPoster:").size(), 1u);
    // Movie 1000 belongs to i = 0, the first poster asked for. The cancelled request is still
    // answered, with -1, so its caller does not wait for ever.
    EXPECT_EQ(Last("rspChannelPoster:"), Value::array({Value(1), Value(-1), Value(1000), Value(PicDir(1000) + "/poster.jpg"),
                                                       Value(1), Value(0)}));

    // A late completion of the cancelled one is answered and removes nothing more.
    ReqActionParamsType late;
    auto* owner = new ChannelReqParams;
    owner->channelIndex = 1;
    late.owner = owner;
    // The id is no longer in the list. Removal goes by id and not by position, so the twelve
    // running requests stay.
    Channel()->ReqDownloadDoneProc(oldest, CHANNEL_TAG_POSTER, &late, -1);
    EXPECT_EQ(tab->posterRequests.size(), 12u);
    WaitAnswers("rspChannelPoster:", 2);
}

TEST_F(CatalogueLaunch, NamesThatAreNoFileNamesAreAnsweredAtOnce) {
    LaunchCatalogue();
    // Channel 2 is keyed "../x".
    qn_protoCallReq("reqRefreshChannel:", Value(2));
    WaitAnswers("rspRefreshChannel:", 1);
    EXPECT_EQ(Last("rspRefreshChannel:"), Value::array({Value(2), Value(-1)}));
    // A cache name that cannot be formed is given to the caller as nil. The orders below are an
    // empty array, since the channel exists but has no description.
    EXPECT_EQ(qn_protoCallGet("getSelectedFilterDescrition:", Value::array({Value(2), Value(1), Value(0)})), Value());
    EXPECT_EQ(qn_protoCallGet("getChannelOrders:", Value(2)), Value::array({}));
    qn_protoCallReq("reqChannelMovieList:", Value::array({Value(2), Value(1), Value(0)}));
    WaitAnswers("rspChannelMovieList:", 1);
    EXPECT_EQ(Last("rspChannelMovieList:"), Value::array({Value(2), Value(1), Value(-1), Value("")}));
    // With "../p.jpg" the picture would land outside the movie's pic folder, so the request is
    // answered with -1 and nothing is fetched.
    qn_protoCallReq("reqChannelPoster:", Value::array({Value(1), Value(5), Value(service.url("/pic.jpg")),
                                                       Value("../p.jpg"), Value(1), Value(0)}));
    WaitAnswers("rspChannelPoster:", 1);
    EXPECT_EQ(Last("rspChannelPoster:").at(1), Value(-1));
    // With twelve in flight, a poster that cannot start cancels none of them.
    ChannelTab* tab = Channel()->FindChannelTab(1);
    // One held path is enough for all twelve, as the query part makes each address different.
    Hold("/gallery/posters/held.jpg");
    for (int i = 0; i < 12; ++i)
        qn_protoCallReq("reqChannelPoster:", Value::array({Value(1), Value(i), Value(service.url("/gallery/posters/held.jpg?n=") + std::to_string(i)),
                                                           Value("poster.jpg"), Value(1), Value(i)}));
    ASSERT_EQ(tab->posterRequests.size(), 12u);
    unsigned oldest = tab->posterRequests.front();
    // The name is checked before room is made for a new request. In the other order the oldest
    // download would be lost to one that never starts.
    qn_protoCallReq("reqChannelPoster:", Value::array({Value(1), Value(5), Value(service.url("/pic.jpg")),
                                                       Value(".."), Value(1), Value(0)}));
    EXPECT_EQ(tab->posterRequests.size(), 12u);
    EXPECT_EQ(tab->posterRequests.front(), oldest);
    WaitAnswers("rspChannelPoster:", 2);
    // Movie 5 is the refused request; a cancelled oldest one would have been answered with movie
    // 0.
    EXPECT_EQ(Last("rspChannelPoster:").at(2), Value(5));
    // Runs the loop until it has nothing left to do, so a request sent by mistake would reach the
    // service before its requests are counted.
    while (loop.run_once() > 0) {
    }
    for (const test_support::SampleRequest& r : service.requests())
        EXPECT_EQ(r.target.find("/json3_6/channel/"), std::string::npos) << r.target;
    service.set_reply("/gallery/posters/held.jpg", {});
    EXPECT_EQ(service.request_count("/pic.jpg"), 0u);
    // Places that the key "../x" or the name "../p.jpg" could have led to, outside the folders
    // meant for them.
    EXPECT_FALSE(std::filesystem::exists(cacheDir + "x.json"));
    EXPECT_FALSE(std::filesystem::exists(cacheDir + "channel/channel_.."));
    EXPECT_FALSE(std::filesystem::exists(PicDir(5) + "/../p.jpg"));
}

// Wraps a request record the way the module passes it to the response operations, so an answer can
// be built without a download. The returned value owns the record through the shared pointer.
Value Record(int32_t result, int32_t channel, int32_t page) {
    auto record = std::make_unique<ChannelReqParams>();
    record->result = result;
    record->channelIndex = channel;
    record->page = page;
    record->text = "f.json";
    return Value(std::make_shared<QNRspRecord<ChannelReqParams>>(std::move(record)));
}

TEST_F(CatalogueLaunch, ListAnswersOfEmptyPagesRetinaPostersAndTabsThatAreGone) {
    LaunchCatalogue();
    // What the centre's response operation gives the observers.
    auto Answer = [&](const char* name, const Value& payload) { return centre->perform(name, payload).value; };
    qn_protoCallReq("cleanChannelTab:", Value(1));
    // The cleaned tab has no movies, so only the seven head values are left.
    EXPECT_EQ(Answer("rspChannelMovieList:", Record(0, 1, 4)).count(), 7u);

    ChannelTab* tab = Channel()->FindChannelTab(1);
    // With display type 2 the local file is named "h_poster.jpg", where the channel of display
    // type 0 above had "poster.jpg".
    tab->displayType = 2;
    tab->movies.resize(2);
    tab->movies[0].id = 7;
    tab->movies[0].poster = "plain";
    tab->movies[0].retinaPoster = "retina";
    tab->movies[1].poster = "plain";
    Value rows = Answer("rspChannelMovieList:", Record(0, 1, 4));
    EXPECT_EQ(rows.at(7).at(16), Value("retina"));
    EXPECT_EQ(rows.at(7).at(17), Value(PicDir(7) + "/h_poster.jpg"));
    // The second movie has no retina poster and falls back to the plain one.
    EXPECT_EQ(rows.at(8).at(16), Value("plain"));
    // At a screen scale of 1 the plain poster is chosen even though movie 7 has a retina one.
    device.screen_scale = 1;
    host::set_device_info(&device);
    EXPECT_EQ(Answer("rspChannelMovieList:", Record(0, 1, 4)).at(7).at(16), Value("plain"));

    // A reply for a channel no tab has: answered -1, never applied to the last tab.
    ReqActionParamsType reply;
    auto* owner = new ChannelReqParams;
    // The launch has channels 0 to 2, so no tab has index 9. The download itself reports 0, and
    // the -1 in the answer comes from the missing tab alone.
    owner->channelIndex = 9;
    owner->page = 1;
    reply.owner = owner;
    Channel()->ReqDownloadDoneProc(1, CHANNEL_TAG_LIST, &reply, 0);
    WaitAnswers("rspChannelMovieList:", 1);
    EXPECT_EQ(Last("rspChannelMovieList:"), Value::array({Value(9), Value(1), Value(-1), Value("")}));
    // The module has taken the record over and cleared the pointer, so the test must not delete
    // it.
    EXPECT_EQ(reply.owner, nullptr);
    // With no channel module every operation is nil or nothing.
    QNWX::CQNModuleManager::GetInstance().UnloadModule(MODULE_CHANNEL);
    EXPECT_EQ(qn_protoCallGet("getChannelTitles:", Value()), Value());
    EXPECT_EQ(qn_protoCallGet("getChannelOrders:", Value(0)), Value());
    // The answer to a refresh is built from the record alone, so it still works after the module
    // is gone.
    EXPECT_EQ(Answer("rspRefreshChannel:", Record(0, 0, -1)), Value::array({Value(0), Value(0)}));
}

}  // namespace
