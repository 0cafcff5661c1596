// The recommendation module and the protocol centre's Recommend group: the
// document's rules (display windows, the first tab's carousel, scores,
// posters, missing parts), a launch against the sample service whose Date
// decides the tabs, posters and big posters with their local paths, and the
// ads placed into the tabs.
#include "iVistelLogic/Rcmmd/CRcmmd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "QN/QNServiceHosts.h"
#include "iVistelLogic/Ads/CAds.h"
#include "iVistelLogic/Kits/QNUrlBuilder.h"
#include "iVistelLogic/Poster/CPoster.h"
#include "support/logic_home.h"
#include "iVistelLogic/app_launch_harness.h"

namespace {

namespace fs = std::filesystem;
using fnd::Value;

const char kDocument[] = "/json3_6/rcmmd.json";
// The same instant as kServerTime, written as an HTTP Date. The launch tests send this text and
// the document tests pass the number, so the two must change together.
const char kServerDate[] = "Tue, 14 Nov 2023 22:13:20 GMT";  // 1700000000
constexpr int64_t kServerTime = 1700000000;

// Document tests --------------------------------------------------------------------

std::string Movie(int id, const std::string& poster, const std::string& score) {
    // The score is pasted in as raw JSON, so the caller picks its type: 8.5 gives a number, while
    // a text with its own quotes gives a string.
    return R"({"id": )" + std::to_string(id) + R"(, "type": 1, "title": "m", "poster": ")" + poster +
           R"(", "breifIntroduction": "", "label": "", "detailUrl": "", "duration": "", "bitrate": "",
              "payType": 0, "action": 0, "score": )" + score + "}";
}
// A tab; display "" leaves the member out.
std::string Tab(const std::string& title, const std::string& display, int64_t begin, int64_t end,
                const std::string& movies = "") {
    // The action is written as a text and templateType as a number; the tests expect integers, 1
    // and 2, from both.
    std::string tab = R"({"title": ")" + title + R"(", "pinyin": "", "url": "", "action": "1", "templateType": 2, )";
    // Display is raw JSON too, so "0" with quotes and a bare false can both be tried. The window
    // goes in with it: without a display the begin and end arguments are ignored.
    if (!display.empty())
        tab += R"("display": )" + display + R"(, "begin_time": )" + std::to_string(begin) + R"(, "end_time": )" +
               std::to_string(end) + ", ";
    return tab + R"("movies": [)" + movies + "]}";
}
// The carousel sits beside the tabs under data, not inside a tab, so it is the parser that has to
// attach it to one.
std::string Document(const std::vector<std::string>& tabs, const std::string& carousel) {
    std::string list;
    for (const std::string& tab : tabs) list += (list.empty() ? "" : ",") + tab;
    return R"({"data": {"tabs": [)" + list + R"(], "carouselMovies": [)" + carousel + "]}}";
}

std::vector<std::string> Titles(const std::vector<RcmmdTab>& tabs) {
    std::vector<std::string> out;
    for (const RcmmdTab& tab : tabs) out.push_back(tab.title);
    return out;
}

// A tab with a display member is shown if that is true or "1" and begin < now < end. Both ends are
// excluded: with now = t, the window t to t + 10 hides the tab, as does t - 10 to t, while t - 10
// to t + 10 shows it.
TEST(RcmmdDocument, DisplayWindowsAgainstTheServerTime) {
    const int64_t t = kServerTime;
    const std::string carousel = Movie(1, "c.jpg", "0");
    struct Case {
        const char* name;
        std::string first;  // the document's first tab, before "plain"
        bool shown;
    } cases[] = {
        {"TextZero", Tab("first", R"("0")", t - 10, t + 10), false},
        {"TextOne", Tab("first", R"("1")", t - 10, t + 10), true},
        {"False", Tab("first", "false", t - 10, t + 10), false},
        {"True", Tab("first", "true", t - 10, t + 10), true},
        {"BeginIsTheServerTime", Tab("first", "true", t, t + 10), false},
        {"EndIsTheServerTime", Tab("first", "true", t - 10, t), false},
        {"AfterTheWindow", Tab("first", "true", t - 20, t - 10), false},
        {"NoDisplayNoWindow", Tab("first", "", 0, 0), true},
    };
    // The second tab, "plain", has neither display nor window and is shown in each case, so the
    // list is not empty and tabs[0] and tabs.back() can be read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RcmmdTab> tabs;
        ASSERT_TRUE(RcmmdParseDocument(Document({c.first, Tab("plain", "", 0, 0)}, carousel), t, tabs));
        ASSERT_EQ(Titles(tabs), c.shown ? (std::vector<std::string>{"first", "plain"})
                                        : std::vector<std::string>{"plain"});
        // The carousel belongs to the document's first tab alone, never to the first one shown.
        EXPECT_EQ(tabs[0].carouselMovies.size(), c.shown ? 1u : 0u);
        // When the first tab is hidden, tabs[0] and tabs.back() are the same "plain" tab, which
        // must not inherit the carousel.
        EXPECT_TRUE(tabs.back().carouselMovies.empty());
        EXPECT_EQ(tabs.back().action, 1);
        EXPECT_EQ(tabs.back().templateType, 2);
    }
}

// Covers the two outcomes of a parse: a refused document returns false and leaves the output as it
// was, an accepted one replaces it, even with nothing.
TEST(RcmmdDocument, MissingPartsEmptyTabsScoresAndPosters) {
    QNServiceHosts hosts;
    hosts.movie_picture_host = "pic.test";
    QNSetServiceHosts(hosts);
    // One tab is there beforehand, so the size of 1 checked after each refused reply shows that
    // the old content survived.
    std::vector<RcmmdTab> tabs{RcmmdTab{}};
    for (const char* reply : {"{}", R"({"data": null})", R"({"data": {}})", R"({"data": {"tabs": null}})",
                              R"({"data": {"tabs": {}}})", "not json", R"({"data": {"tabs": [{"movies": 3}]}})"}) {
        EXPECT_FALSE(RcmmdParseDocument(reply, kServerTime, tabs)) << reply;
        EXPECT_EQ(tabs.size(), 1u) << reply;
    }
    // An empty tabs array is a valid document, unlike a missing or null one: the parse succeeds
    // and the earlier tab is gone.
    ASSERT_TRUE(RcmmdParseDocument(R"({"data": {"tabs": []}})", kServerTime, tabs));
    EXPECT_TRUE(tabs.empty());

    // The two movies differ in each point under test: a negative id against a positive one, a
    // whole poster address against a relative path, and a score as text against one as a number.
    std::string movies = Movie(-2, "http://whole.test/p.jpg", R"("8.5")") + "," + Movie(3, "a/b.jpg", "8.5");
    ASSERT_TRUE(RcmmdParseDocument(Document({Tab("t", "", 0, 0, movies)}, ""), kServerTime, tabs));
    ASSERT_EQ(tabs.size(), 1u);
    ASSERT_EQ(tabs[0].movies.size(), 2u);
    const RcmmdMovie& whole = tabs[0].movies[0];
    const RcmmdMovie& relative = tabs[0].movies[1];
    EXPECT_EQ(whole.id, 0xFFFFFFFFFFFFFFFEull);  // widened with its sign
    EXPECT_EQ(whole.score, relative.score);
    EXPECT_FLOAT_EQ(whole.score, 8.5f);
    EXPECT_EQ(whole.poster, "http://whole.test/p.jpg");
    EXPECT_EQ(whole.bigPoster, "http://whole.test/p.jpg");
    // A relative path is completed with the picture host and a directory for the size: a/b.jpg
    // becomes /120x168/a/b.jpg for the small picture and /gallery/a/b.jpg for the big one. A whole
    // address, as above, is used unchanged for both.
    EXPECT_EQ(relative.poster, "http://pic.test/120x168/a/b.jpg");
    EXPECT_EQ(relative.bigPoster, "http://pic.test/gallery/a/b.jpg");
    EXPECT_TRUE(relative.carouselPoster.empty());
    // The hosts are not tied to an object of this test, so they are reset here or later tests
    // would build addresses on pic.test.
    QNSetServiceHosts({});
}

// Launch tests ----------------------------------------------------------------------

const std::vector<std::string>& AnswerNames() {
    // The one list used for registering, unregistering and recording, so a name added here is
    // handled in all three places.
    static const std::vector<std::string> names = {"rspRefreshRcmmd:", "rspRcmmdPoster:", "rspRcmmdBigPoster:",
                                                   "rspRcmmdGotAds:"};
    return names;
}

struct AnswerKind {
    static constexpr const char* kClassName = "RcmmdAnswers";
    static const std::vector<std::string>& Names() { return AnswerNames(); }
};
using Answers = logic_test::AnswerRecorder<AnswerKind>;

// Only the recommendation module has a hand-over function; the application and ads entries leave
// that field null.
const ModuleCenterEntry kModules[] = {
    {MODULE_APP, MakeModuleFactory<CApp>, nullptr},
    {MODULE_RCMMD, MakeModuleFactory<CRcmmd>, HandOverRcmmd<CRcmmd>},
    {MODULE_ADS, MakeModuleFactory<CAds>, nullptr},
};
// The table refers to the entry array instead of holding the entries, so the array must live as
// long as the table; both are namespace-scope constants.
const ModuleCenterTable kTable = {kModules, sizeof kModules / sizeof kModules[0], ReadMainFrame<CApp>};
// The launch screen's module as well.
const ModuleCenterEntry kLaunchModules[] = {
    {MODULE_APP, MakeModuleFactory<CApp>, nullptr},
    {MODULE_POSTER, MakeModuleFactory<CPoster>, HandOverPoster<CPoster>},
    {MODULE_RCMMD, MakeModuleFactory<CRcmmd>, HandOverRcmmd<CRcmmd>},
    {MODULE_ADS, MakeModuleFactory<CAds>, nullptr},
};
const ModuleCenterTable kLaunchTable = {kLaunchModules, sizeof kLaunchModules / sizeof kLaunchModules[0],
                                        ReadMainFrame<CApp>};

// Launches the modules against the sample service and records the centre's four Rcmmd answers.
// Tests call LaunchRcmmd first, then Refresh, and read the results through the centre by name.
// Answers are numbered from 1 per name over the whole test, so each wait has to ask for the next
// number.
class RcmmdLaunch : public app_test::AppLaunch {
protected:
    void SetUp() override {
        AppLaunch::SetUp();
        for (const std::string& name : AnswerNames()) qn_protoRegHandlerOf(*answers, name);
    }
    // Undoes SetUp in reverse: the recorder is unregistered and the hosts are reset before the
    // base class takes down what it built.
    void TearDown() override {
        for (const std::string& name : AnswerNames()) qn_protoUnregHandlerOf(*answers, name);
        QNSetServiceHosts({});
        AppLaunch::TearDown();
    }
    // Launches until the main frame has handed module 2 its tab.
    void LaunchRcmmd(const ModuleCenterTable& table = kTable) {
        // Comes first because the port used for the hosts below belongs to the running service.
        // The settings file and the hosts follow before any module is loaded, so the modules start
        // with them in place.
        UseSampleService();
        std::string host = "127.0.0.1:" + std::to_string(service.port());
        std::ofstream(configDir + "dxe.cfg", std::ios::app) << POSTER_AD_HOST_KEY << "=" << host << "\n";
        // All four hosts point at the sample service, which is why relative picture paths turn
        // into addresses under Base() in the tests.
        QNSetServiceHosts({host, host, host, host});
        CModuleCenter::CreateInstance(table);
        ASSERT_EQ(QNWX::CQNModuleManager::GetInstance().LoadModule(MODULE_APP), 0);
        At(5);
        WaitDone("/json3_6/main_frame.json");
        // The local clock matters after this: the refresh without a Date counts on it being ten
        // seconds past kServerTime.
        At(10);
        // Fatal assertions need a function returning void, and they leave only this function, not
        // the test that called it.
        ASSERT_NE(Rcmmd(), nullptr);
        ASSERT_NE(QNWX::CQNModuleManager::GetInstance().GetModuleOf<CAds>(MODULE_ADS), nullptr);
    }
    CRcmmd* Rcmmd() const { return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CRcmmd>(MODULE_RCMMD); }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(service.port()); }
    size_t Heard(const std::string& name) const { return answers->of(name).size(); }
    // The nth answer of the name (from 1), once it has come.
    Value Answer(const std::string& name, size_t nth) {
        // Runs the loop until enough answers are there, then picks by number rather than taking
        // the latest, so an answer that arrived early is still found.
        loop.run_until([&] { return Heard(name) >= nth; });
        return answers->of(name)[nth - 1];
    }
    // Refreshes with the document's Date knob; the answer of the nth refresh.
    Value Refresh(size_t nth, const test_support::SampleReply& reply) {
        // The reply is set before the request goes out. The same nth counts the document's fetches
        // and the refresh answers, so a test has to number its refreshes 1, 2, 3 without a gap,
        // failed ones included.
        service.set_reply(kDocument, reply);
        qn_protoCallReq("reqRefreshRcmmd:", Value());
        WaitDone(kDocument, nth);
        return Answer("rspRefreshRcmmd:", nth);
    }
    std::vector<std::string> TabTitles() {
        std::vector<std::string> out;
        Value tabs = qn_protoCallGet("getRcmmdInfos:", Value());
        for (size_t i = 0; i < tabs.count(); ++i) out.push_back(tabs.at(i).at(0).text());
        return out;
    }
    // Only the Date is set here; the rest of the reply keeps its defaults, so the same document
    // can be served at different times.
    static test_support::SampleReply Dated(const char* date) {
        test_support::SampleReply reply;
        reply.date = date;
        return reply;
    }

    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
};

TEST_F(RcmmdLaunch, TheReplysDateDecidesTheTabsAndTheCarousel) {
    LaunchRcmmd();
    // Read before the first refresh, so this title comes from the launch and not from the
    // recommendation document.
    EXPECT_EQ(qn_protoCallGet("getRcmmdTitle:", Value()), Value("首页"));
    EXPECT_EQ(Refresh(1, Dated(kServerDate)), Value(0));
    // 专题 is left out at 1700000000 but appears in the refresh at 1700000010 below, so this list
    // shows that the reply's Date was used and not the local clock.
    EXPECT_EQ(TabTitles(), (std::vector<std::string>{"精选", "电影", "晚会"}));
    // Asked for by index, a tab gives seven values ending in its pinyin; the rows of the whole
    // list, checked next, have six and no pinyin.
    EXPECT_EQ(qn_protoCallGet("getRcmmdInfosByIndex:", Value(2)),
              Value::array({Value("晚会"), Value(""), Value(4), Value(0), Value(0), Value(2), Value("wanhui")}));
    EXPECT_EQ(qn_protoCallGet("getRcmmdInfos:", Value()).at(0),
              Value::array({Value("精选"), Value(Base() + "/json3_6/rcmmd/jingxuan.json"), Value(1), Value(0),
                            Value(0), Value(0)}));
    Value carousel = qn_protoCallGet("getRcmmdLunboMovieList:", Value(0));
    ASSERT_EQ(carousel.count(), 2u);
    // The id is -7 widened to 64 bits with its sign and handed on as unsigned. The last value, at
    // index 12, is the picture; here it is the big one from the gallery directory.
    EXPECT_EQ(carousel.at(0), Value::array({Value(uint64_t(0xFFFFFFFFFFFFFFF9ull)), Value(1), Value("轮播一"),
                                            Value("大图"), Value(1), Value(Base() + "/detail/200/detail.json"),
                                            Value(false), Value(""), Value(""), Value(""), Value("独播"), Value(0),
                                            Value(Base() + "/gallery/search/lunbo1.jpg")}));
    EXPECT_EQ(carousel.at(1).at(12), Value("http://127.0.0.1:1/c.jpg"));
    // An existing tab without a carousel gives an empty array. Nil is kept for an index that has
    // no tab, as checked at the end of this test.
    EXPECT_EQ(qn_protoCallGet("getRcmmdLunboMovieList:", Value(1)), Value::array(Value::Array{}));
    EXPECT_EQ(qn_protoCallGet("getRcmmdMovieList:", Value(1)).at(0),
              Value::array({Value(uint64_t(21)), Value(1), Value("老友"), Value(""), Value(3), Value(""), Value(""),
                            Value(8.5f), Value(1), Value(false), Value(""), Value(""), Value(""), Value(0), Value(0),
                            Value("http://127.0.0.1:1/whole.jpg"), Value(""), Value("")}));
    // A screen of scale 1 gets the small picture even when there is a large one.
    device.screen_scale = 1;
    host::set_device_info(&device);
    // No refresh lies between the two readings, so the picture is chosen by screen scale when the
    // list is read, not when the document is parsed.
    EXPECT_EQ(qn_protoCallGet("getRcmmdLunboMovieList:", Value(0)).at(0).at(12),
              Value(Base() + "/120x168/search/lunbo1.jpg"));

    // Later than the first tab's window: no tab has a carousel.
    EXPECT_EQ(Refresh(2, Dated("Sun, 17 Mar 2030 17:46:40 GMT")), Value(0));
    EXPECT_EQ(TabTitles(), (std::vector<std::string>{"电影", "晚会"}));
    // Index 0 is now 电影, which moved up when 精选 dropped out; it must not take over the carousel.
    EXPECT_EQ(qn_protoCallGet("getRcmmdLunboMovieList:", Value(0)), Value::array(Value::Array{}));

    // No Date: the local clock, ten seconds after the server's second above.
    test_support::SampleReply undated;
    undated.no_date = true;
    EXPECT_EQ(Refresh(3, undated), Value(0));
    // At ten seconds past the server's second above, 专题's window has opened while 精选's is still
    // open, so all four tabs are shown.
    EXPECT_EQ(TabTitles(), (std::vector<std::string>{"精选", "电影", "专题", "晚会"}));

    // A document whose data holds no tabs: -1 and no tabs, an empty array rather than nil.
    test_support::SampleReply broken;
    broken.body_file = test_support::SampleService::replies_dir() + "/index.json";
    // The parser leaves its output alone on failure, yet the four tabs of the third refresh are
    // gone: the module itself empties its list when a refresh fails.
    EXPECT_EQ(Refresh(4, broken), Value(-1));
    EXPECT_EQ(qn_protoCallGet("getRcmmdInfos:", Value()), Value::array(Value::Array{}));
    for (const char* get : {"getRcmmdInfosByIndex:", "getRcmmdLunboMovieList:", "getRcmmdMovieList:"}) {
        EXPECT_TRUE(qn_protoCallGet(get, Value(0)).is_nil()) << get;
        EXPECT_TRUE(qn_protoCallGet(get, Value(-1)).is_nil()) << get;
    }
    EXPECT_EQ(Heard("rspRcmmdGotAds:"), 0u);  // the ads module sends no ad request
}

// Follows pictures from request to file: the name on disk depends on the width or on the
// big-poster flag, and getMoviePosterPath has to arrive at the same name as the download did.
TEST_F(RcmmdLaunch, PostersAndBigPostersWithTheirLocalPaths) {
    LaunchRcmmd();
    ASSERT_EQ(Refresh(1, Dated(kServerDate)), Value(0));
    const std::string small = Base() + "/120x168/search/m11.jpg";
    const std::string dir = cacheDir + "movie/11/pic/";
    qn_protoCallReq("reqRcmmdPoster:",
                    Value::array({Value(0), Value(uint64_t(11)), Value(small), Value(3), Value(101)}));
    // The answer holds the tab, the result, the movie id, the local path and the item. Item 3
    // comes back from the request so the receiver can find its cell; the width of 101 shows only
    // in the h_ prefix.
    EXPECT_EQ(Answer("rspRcmmdPoster:", 1),
              Value::array({Value(0), Value(0), Value(uint64_t(11)), Value(dir + "h_poster.jpg"), Value(3)}));
    EXPECT_TRUE(fs::exists(dir + "h_poster.jpg"));
    // The home page's short form: item 0 and width 0.
    qn_protoCallReq("reqRcmmdPoster:", Value::array({Value(0), Value(uint64_t(11)), Value(small)}));
    EXPECT_EQ(Answer("rspRcmmdPoster:", 2),
              Value::array({Value(0), Value(0), Value(uint64_t(11)), Value(dir + "poster.jpg"), Value(0)}));
    EXPECT_TRUE(fs::exists(dir + "poster.jpg"));
    // Both sides of the limit: a width of 100 still means poster.jpg, 101 already means
    // h_poster.jpg.
    for (int width : {100, 101}) {
        std::string expected = dir + (width == 100 ? "poster.jpg" : "h_poster.jpg");
        EXPECT_EQ(qn_protoCallGet("getMoviePosterPath:", Value::array({Value(11), Value(width), Value(false)})),
                  Value(expected));
    }

    // The carousel's negative id: its big poster is found under the name it is saved with.
    Value id = qn_protoCallGet("getRcmmdLunboMovieList:", Value(0)).at(0).at(0);
    // The file is named by the unsigned form of the id: -7 is 2^64 - 7, or 18446744073709551609. A
    // signed form in either the download or the lookup would make the two paths differ.
    const std::string big = cacheDir + "big_poster/18446744073709551609.jpg";
    qn_protoCallReq("reqRcmmdBigPoster:", Value::array({Value(0), id, Value(Base() + "/gallery/search/m11.jpg")}));
    EXPECT_EQ(Answer("rspRcmmdBigPoster:", 1),
              Value::array({Value(0), Value(0), Value(uint64_t(0xFFFFFFFFFFFFFFF9ull)), Value(big), Value(0)}));
    EXPECT_TRUE(fs::exists(big));
    // The true in third place asks for the big poster, which has its own directory and one file
    // per movie.
    EXPECT_EQ(qn_protoCallGet("getMoviePosterPath:", Value::array({id, Value(0), Value(true)})), Value(big));

    // A picture the service lacks: -1, the path still carried.
    qn_protoCallReq("reqRcmmdPoster:",
                    Value::array({Value(1), Value(uint64_t(21)), Value(Base() + "/none.jpg"), Value(0), Value(50)}));
    // The path in a failed answer tells where the picture would have gone, so the result has to be
    // looked at before the file is used.
    EXPECT_EQ(Answer("rspRcmmdPoster:", 3),
              Value::array({Value(1), Value(-1), Value(uint64_t(21)), Value(cacheDir + "movie/21/pic/poster.jpg"),
                            Value(0)}));
}

RcmmdAds Ad(int32_t tab, int32_t pos, bool carousel, uint64_t id) {
    RcmmdAds ad(carousel);
    ad.tabIndex = tab;
    ad.pos = pos;
    ad.adId = id;
    ad.title = "ad" + std::to_string(id);
    ad.posterUrl = "http://ads.test/" + std::to_string(id) + ".jpg";
    return ad;
}

// The cases run in order on the same tabs and build on each other, so they cannot be reordered or
// run alone. 电影 starts with ids 21 and -5; position 7 is beyond its two movies, so ad 903 replaces
// the last one, giving 21 and 903, and ad 906 at position 0 then gives 906 and 903.
TEST_F(RcmmdLaunch, AdsTakeThePlacesOfMoviesAndEveryListIsAnswered) {
    LaunchRcmmd();
    ASSERT_EQ(Refresh(1, Dated(kServerDate)), Value(0));  // 精选 (2 movies, 2 carousel), 电影 (2), 晚会 (0)
    struct Case {
        const char* name;
        int32_t result;
        std::vector<RcmmdAds> ads;
        std::vector<bool> hasAds;
        std::vector<uint64_t> movies1;  // ids of 电影's movies afterwards
    } cases[] = {
        {"NotRead", -1, {Ad(1, 0, false, 900)}, {false, false, false}, {21, 0xFFFFFFFFFFFFFFFBull}},
        {"EmptyList", 0, {}, {false, false, false}, {21, 0xFFFFFFFFFFFFFFFBull}},
        {"TabsBeyond", 0, {Ad(3, 0, false, 901), Ad(-1, 0, false, 902)}, {false, false, false},
         {21, 0xFFFFFFFFFFFFFFFBull}},
        {"PositionBeyondTakesTheLast", 0, {Ad(1, 7, false, 903)}, {false, true, false}, {21, 903}},
        {"EmptyListDropsTheAd", 0, {Ad(2, 0, false, 904), Ad(2, 0, true, 905)}, {false, true, true}, {21, 903}},
        {"InPlace", 0, {Ad(1, 0, false, 906)}, {false, true, true}, {906, 903}},
    };
    size_t answered = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RcmmdAds*> list;
        // The list holds addresses of the ads in the case, so c.ads must not grow or move until
        // OnGotAds has returned.
        for (RcmmdAds& ad : c.ads) list.push_back(&ad);
        EXPECT_EQ(Rcmmd()->OnGotAds(c.result, &list), 1);
        std::vector<Value> flags;
        for (bool b : c.hasAds) flags.push_back(Value(b));
        // One flag per tab, and each call is answered once, even for an unread or empty list. A
        // flag stays set through later lists, and it is set for 晚会 although its ads were dropped
        // for want of a movie to replace.
        EXPECT_EQ(Answer("rspRcmmdGotAds:", ++answered), Value::array(flags));
        std::vector<uint64_t> ids;
        for (const RcmmdMovie& m : Rcmmd()->GetRcmmdTabs()[1].movies) ids.push_back(m.id);
        EXPECT_EQ(ids, c.movies1);
        EXPECT_TRUE(Rcmmd()->GetRcmmdTabs()[2].movies.empty());
    }
    const RcmmdTab& films = Rcmmd()->GetRcmmdTabs()[1];
    // Kept in the order of replacement, not of position: -5 went first to ad 903, then 21 to ad
    // 906.
    ASSERT_EQ(films.replacedMovies.size(), 2u);  // the two movies the ads pushed out, kept
    EXPECT_EQ(films.replacedMovies[0].id, 0xFFFFFFFFFFFFFFFBull);
    Value row = qn_protoCallGet("getRcmmdMovieList:", Value(1)).at(0);
    EXPECT_EQ(row.at(0), Value(uint64_t(906)));
    // The value at index 9 tells an ad from a movie; for the movie 21 it was false.
    EXPECT_EQ(row.at(9), Value(true));
    EXPECT_EQ(row.at(15), Value("http://ads.test/906.jpg"));  // an ad has no large picture: the small one on retina

    // The ads module's own list, read from an ad-dispatch reply: a carousel
    // ad beyond the carousel takes its last place, a row ad beyond the first
    // block its last movie's.
    ReqXmlParams params;
    // The tag and the module id mark the reply as recommendation ads for the ads module, which
    // passes the list on to the recommendation module. The same params serve the second parse
    // further down.
    params.tag = ADS_TAG_RCMMD;
    params.moduleId = MODULE_ADS;
    ASSERT_EQ(CDataProxy::GetInstance()->ParseXmlFile(test_support::SampleService::replies_dir() + "/AdDispatch",
                                                      params),
              0);
    // Only 精选 is new here; the other two flags were already set by the cases above.
    EXPECT_EQ(Answer("rspRcmmdGotAds:", ++answered), Value::array({Value(true), Value(true), Value(true)}));
    Value carousel = qn_protoCallGet("getRcmmdLunboMovieList:", Value(0));
    EXPECT_EQ(carousel.at(0).at(2), Value("轮播一"));
    EXPECT_EQ(carousel.at(1).at(2), Value("轮播广告"));
    EXPECT_EQ(carousel.at(1).at(12), Value("http://ads.test/r1.jpg"));
    EXPECT_EQ(qn_protoCallGet("getRcmmdMovieList:", Value(0)).at(0).at(2), Value("熊猫"));
    EXPECT_EQ(qn_protoCallGet("getRcmmdMovieList:", Value(0)).at(1).at(2), Value("海报广告"));
    // The ad is looked up with 4, although it took the place of the movie at index 1: the number
    // is not its row in the list. Asking with 3 finds nothing.
    EXPECT_EQ(qn_protoCallGet("getRcmmdAds:", Value::array({Value(0), Value(4)})),
              Value::array({Value(uint64_t(7)), Value("海报广告"), Value("intro 2"), Value(1),
                            Value("http://ads.test/r2"), Value("http://ads.test/r2/click"), Value("http://ads.test/r2/other"),
                            Value("http://ads.test/r2/other_click")}));
    EXPECT_TRUE(qn_protoCallGet("getRcmmdAds:", Value::array({Value(0), Value(3)})).is_nil());

    // Once module 2 is gone, an ad reply tells nobody.
    ASSERT_EQ(QNWX::CQNModuleManager::GetInstance().UnloadModule(MODULE_RCMMD), 0);
    EXPECT_EQ(CDataProxy::GetInstance()->ParseXmlFile(test_support::SampleService::replies_dir() + "/AdDispatch",
                                                      params),
              0);
    // Runs the loop until it has no more work, since an answer still waiting there would slip past
    // the count below.
    while (loop.run_once() > 0) {
    }
    EXPECT_EQ(Heard("rspRcmmdGotAds:"), answered);
}

// What the launch screen and the home page read through the centre after a launch.
TEST_F(RcmmdLaunch, ALaunchGivesTheHomePageAndTheLaunchAd) {
    // Uses the table with the poster module, without which the launch-ad calls below have nobody
    // to answer them.
    LaunchRcmmd(kLaunchTable);
    qn_protoCallReq("reqLaunchPosterAds", Value());
    WaitDone("/adlistrequest");
    WaitDone("/ads/launch_2.jpg");
    Value ad = qn_protoCallGet("getLocalLaunchPosterAdsInfo", Value());
    EXPECT_EQ(ad.at(2), Value("开机广告"));
    EXPECT_EQ(ad.at(7), Value(cacheDir + "ads/launch_2.jpg"));
    EXPECT_TRUE(fs::exists(cacheDir + "ads/launch_2.jpg"));

    ASSERT_EQ(Refresh(1, Dated(kServerDate)), Value(0));
    EXPECT_EQ(TabTitles(), (std::vector<std::string>{"精选", "电影", "晚会"}));
    EXPECT_EQ(qn_protoCallGet("getRcmmdLunboMovieList:", Value(0)).count(), 2u);
    // The row's own id and picture address are passed back into the poster request, as a page
    // showing the list would do.
    Value movie = qn_protoCallGet("getRcmmdMovieList:", Value(0)).at(0);
    EXPECT_EQ(movie.at(15), Value(Base() + "/gallery/search/m11.jpg"));
    qn_protoCallReq("reqRcmmdPoster:", Value::array({Value(0), movie.at(0), movie.at(15), Value(0), Value(80)}));
    EXPECT_EQ(Answer("rspRcmmdPoster:", 1).at(1), Value(0));
    // The address requested was that of the big gallery picture, yet the file is poster.jpg: the
    // width of 80 decides the name, not the address.
    EXPECT_EQ(qn_protoCallGet("getMoviePosterPath:", Value::array({movie.at(0), Value(80), Value(false)})),
              Value(cacheDir + "movie/11/pic/poster.jpg"));
    EXPECT_TRUE(fs::exists(cacheDir + "movie/11/pic/poster.jpg"));
}

// The service runs but no module is launched, so the empty request list at the end shows that the
// calls were dropped and not merely left unanswered.
TEST_F(RcmmdLaunch, WithoutTheModuleGetsAreNilAndRequestsDoNothing) {
    UseSampleService();
    for (const char* get : {"getRcmmdTitle:", "getRcmmdInfos:", "getRcmmdInfosByIndex:", "getRcmmdLunboMovieList:",
                            "getRcmmdMovieList:", "getRcmmdAds:", "rspRcmmdGotAds:", "getMoviePosterPath:"})
        EXPECT_TRUE(qn_protoCallGet(get, Value::array({Value(0), Value(0)})).is_nil()) << get;
    qn_protoCallReq("reqRefreshRcmmd:", Value());
    qn_protoCallReq("reqRcmmdPoster:", Value::array({Value(0), Value(uint64_t(1)), Value(service.url("/pic.jpg"))}));
    qn_protoCallReq("reqRcmmdBigPoster:", Value::array({Value(0), Value(uint64_t(1)), Value(service.url("/pic.jpg"))}));
    EXPECT_TRUE(qn_protoCallGet("cleanRcmmdTab:", Value(0)).is_nil());
    EXPECT_TRUE(service.requests().empty());
    // A posted record is still taken and freed.
    auto record = std::make_unique<RcmmdPosterReq>();
    // Only the path is filled in. The answer then carries a result of -1, so a record counts as
    // failed until something sets its result.
    record->path = "/p";
    Value payload(std::make_shared<QNRspRecord<RcmmdPosterReq>>(std::move(record)));
    EXPECT_EQ(centre->perform("rspRcmmdPoster:", payload).value,
              Value::array({Value(0), Value(-1), Value(uint64_t(0)), Value("/p"), Value(0)}));
    // The first perform took the record out of the payload, so the same payload gives nil now,
    // even under another answer's name.
    EXPECT_TRUE(centre->perform("rspRcmmdBigPoster:", payload).value.is_nil());
}

}  // namespace
