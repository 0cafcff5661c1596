// The search module and the protocol centre's search group over the sample
// service: what is asked of the service, and what the screens are answered.
#include "iVistelLogic/Search/CSearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "iVistelLogic/catalogue_harness.h"

namespace {

using catalogue_test::CatalogueHome;
using fnd::Value;

Value Ids(std::initializer_list<int> ids) {
    Value::Array out;
    for (int id : ids) out.push_back(Value(id));
    return Value::array(std::move(out));
}

class SearchFacade : public CatalogueHome {
protected:
    void SetUp() override {
        CatalogueHome::SetUp();
        ASSERT_TRUE(Load(MODULE_SEARCH));
        ASSERT_TRUE(Load(MODULE_HISTORY));
    }
    // Searches the keyword through the centre and waits for its answer.
    Value SearchFor(const std::string& keyword) {
        size_t before = observer->of("rspSearchMovieResult:").size();
        qn_protoCallReq("reqSearchByKeyword:", Value(keyword));
        return WaitHeard("rspSearchMovieResult:", before + 1);
    }
    // The files left in the cache directory whose name begins with the search's.
    std::vector<std::string> SearchFiles() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(cacheDir))
            if (entry.path().filename().string().rfind("search_page_result", 0) == 0) out.push_back(entry.path());
        return out;
    }
};

const std::string kFailed = "搜索失败";

// What is asked of the service for a keyword, by the tabs the module got.
TEST_F(SearchFacade, TheKeywordGoesOutWholeToThePageTheFirstTabNames) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> tabs;  // description, url path
        std::string keyword;
        std::string path;           // the request's path
        std::string queryStart;     // the request's query begins so
    };
    const std::string longKeyword(2000, 'k');
    const std::vector<Case> cases = {
        {"built-in", {}, "熊猫", "/search4phone.php", "keyword=%E7%86%8A%E7%8C%AB&ios=3.1&"},
        {"first tab wins", {{"search_result", "/tab_a.php?q="}, {"search_result", "/tab_b.php?q="}}, "熊猫", "/tab_a.php",
         "q=%E7%86%8A%E7%8C%AB&"},
        {"2,000 bytes", {}, longKeyword, "/search4phone.php", "keyword=" + longKeyword + "&ios="},
        {"escapes", {}, "100% a b", "/search4phone.php", "keyword=100%25%20a%20b&ios="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qn_unloadLogicModule(MODULE_SEARCH);
        ASSERT_TRUE(Load(MODULE_SEARCH));
        for (const auto& [description, path] : c.tabs) AddTab(description, service.url(path));
        SearchFor(c.keyword);
        std::vector<std::string> targets = Targets(c.path);
        ASSERT_FALSE(targets.empty());
        std::string query = targets.back().substr(targets.back().find('?') + 1);
        EXPECT_EQ(query.rfind(c.queryStart, 0), 0u) << query;
    }
    EXPECT_TRUE(Targets("/tab_b.php").empty());
    EXPECT_TRUE(SearchFiles().empty());  // each reply file goes once it is read
}

TEST_F(SearchFacade, HotKeywordsAreAskedOnlyWithAHotTabAndAlwaysOfTheSearchHost) {
    qn_protoCallReq("reqSearchHotKeywords:", Value());
    qn_protoCallReq("reqSearchByKeyword:", Value("nothing"));
    WaitHeard("rspSearchMovieResult:");
    EXPECT_TRUE(Targets("/index.json").empty());
    EXPECT_TRUE(observer->of("rspSearchHotKeywords:").empty());

    AddTab("search_hot", service.url("/tab_hot.json"));
    qn_protoCallReq("reqSearchHotKeywords:", Value());
    Value answer = WaitHeard("rspSearchHotKeywords:");
    EXPECT_EQ(answer, Value::array({Value::array({Value::array({Value(""), Value::array({Value("功夫熊猫"), Value("老友记"), Value("")})})}),
                                    Value(0), Value("获取今日热搜信息失败!")}));
    EXPECT_TRUE(Targets("/tab_hot.json").empty());

    test_support::SampleReply failing;
    failing.status = 500;
    service.set_reply("/index.json", failing);
    qn_protoCallReq("reqSearchHotKeywords:", Value());
    EXPECT_EQ(WaitHeard("rspSearchHotKeywords:", 2), Value::array({Value(), Value(-1), Value("获取今日热搜信息失败！")}));
    EXPECT_EQ(Search()->getHotKeywords().size(), 1u);  // the day's keywords stay
}

TEST_F(SearchFacade, AnswersOfSearches) {
    EXPECT_EQ(SearchFor("熊猫"), Value::array({Value("熊猫"), Ids({11, 12, 13}), Ids({21}), Value(0), Value("")}));
    EXPECT_EQ(qn_protoCallGet("getSearchResourceCountsPerMovieType:", Value()),
              Value::array({Value::array({Value(1), Value(1)}), Value::array({Value(3), Value(2)})}));

    // Not modified: the results held answer.
    std::string empty = service.state_dir() + "/empty";
    ASSERT_TRUE(test_support::write_file(empty, ""));
    test_support::SampleReply notModified;
    notModified.status = 304;
    notModified.body_file = empty;
    service.set_reply("/search4phone.php", notModified);
    EXPECT_EQ(SearchFor("熊猫"), Value::array({Value("熊猫"), Ids({11, 12, 13}), Ids({21}), Value(0), Value("")}));
    service.clear_replies();

    // No "data": a failure, and the lists before stay.
    EXPECT_EQ(SearchFor("nodata"), Value::array({Value(""), Value(), Value(), Value(-1), Value(kFailed)}));
    EXPECT_EQ(Search()->getSearchItems().size(), 3u);
    EXPECT_EQ(Search()->getRecommendItems().size(), 1u);

    // A failed request.
    test_support::SampleReply failing;
    failing.status = 500;
    service.set_reply("/search4phone.php", failing);
    EXPECT_EQ(SearchFor(""), Value::array({Value(""), Value(), Value(), Value(-1), Value(kFailed)}));
    service.clear_replies();

    EXPECT_EQ(SearchFor("nothing"), Value::array({Value("nothing"), Ids({}), Ids({}), Value(0), Value("")}));
    EXPECT_TRUE(qn_protoCallGet("getSearchResourceCountsPerMovieType:", Value()).is_nil());
    EXPECT_TRUE(qn_protoCallGet("getMovieByMovieType:", Value(3)).is_nil());

    // The largest type a reply may hold is counted like any other; a negative one is not.
    SearchFor("hugetype");
    EXPECT_EQ(qn_protoCallGet("getSearchResourceCountsPerMovieType:", Value()),
              Value::array({Value::array({Value(2147483647), Value(1)})}));
    EXPECT_TRUE(SearchFiles().empty());
}

TEST_F(SearchFacade, SearchesInFlightTogetherEachAnswerTheirOwnResults) {
    test_support::SampleReply held;
    held.hold = true;
    service.set_reply("/search4phone.php", held);
    qn_protoCallReq("reqSearchByKeyword:", Value("熊猫"));
    qn_protoCallReq("reqSearchByKeyword:", Value("老友"));
    while (Targets("/search4phone.php").size() < 2) usleep(1000);
    service.clear_replies();
    WaitHeard("rspSearchMovieResult:", 2);
    for (const Value& answer : observer->of("rspSearchMovieResult:")) {
        SCOPED_TRACE(answer.description());
        ASSERT_EQ(answer.at(3), Value(0));
        EXPECT_EQ(answer.at(1), answer.at(0) == Value("熊猫") ? Ids({11, 12, 13}) : Ids({31}));
    }
    EXPECT_TRUE(SearchFiles().empty());
}

TEST_F(SearchFacade, FoundMoviesAndTheirPosters) {
    SearchFor("熊猫");
    _HISTORY_VOD_RECORD watched;
    watched.movie_id = 11;
    watched.play_state = HISTORY_PLAY_WATCHING;
    ASSERT_EQ(History()->AddVodRecord(&watched), 0);

    Value item = qn_protoCallGet("getSearchResourceItemInfo:", Value::array({Value(""), Value(11)}));
    const std::string detail = "http://127.0.0.1:" + std::to_string(service.port()) + "/mobile/mobile_3_0/0/11.json";
    EXPECT_EQ(item, Value::array({Value(""), Value("功夫熊猫"), Value("熊猫学功夫"), Value(8.5f), Value(""), Value(true),
                                  Value(false), Value(detail), Value(0u), Value(2), Value(""), Value("2008"),
                                  Value("马克 约翰 "), Value("杰克 "), Value(""), Value(0u), Value("全26集"), Value(3),
                                  Value("美国"), Value("动画 喜剧 ")}));
    EXPECT_EQ(qn_protoCallGet("isWatchedMovie:", Value(12)), Value(false));
    EXPECT_TRUE(qn_protoCallGet("getSearchResourceItemInfo:", Value::array({Value(11)})).is_nil());
    EXPECT_TRUE(qn_protoCallGet("getSearchResourceItemInfo:", Value::array({Value(""), Value(99)})).is_nil());
    Value recommended = qn_protoCallGet("getSearchResourceItemInfo:", Value::array({Value(""), Value(21)}));
    EXPECT_EQ(recommended.at(1), Value("推荐"));

    Value ofType3 = qn_protoCallGet("getMovieByMovieType:", Value(3));
    ASSERT_EQ(ofType3.count(), 2u);
    EXPECT_EQ(ofType3.at(0).count(), 21u);
    EXPECT_EQ(ofType3.at(0).at(20), Value(11));
    EXPECT_EQ(ofType3.at(1).at(20), Value(13));
    EXPECT_EQ(ofType3.at(1).at(1), Value("熊猫外传"));
    EXPECT_TRUE(qn_protoCallGet("getMovieByMovieType:", Value(5)).is_nil());

    // A poster comes with its answer; one the service lacks answers its failure.
    EXPECT_EQ(qn_protoCallReq("reqSearchResourceThumbnail:", Value::array({Value(""), Value(11)})), Value(""));
    Value poster = WaitHeard("rspSearchResultPoster:");
    const std::string path = cacheDir + "movie/11/pic/poster.jpg";
    EXPECT_EQ(poster, Value::array({Value(""), Value(11), Value(path), Value(0)}));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(qn_protoCallGet("getSearchResourceItemInfo:", Value::array({Value(""), Value(11)})).at(0), Value(path));
    qn_protoCallReq("reqSearchResourceThumbnail:", Value::array({Value(""), Value(13)}));
    EXPECT_EQ(WaitHeard("rspSearchResultPoster:", 2), Value::array({Value(""), Value(13), Value(""), Value(-1)}));
    // A movie without a poster asks nothing: the next answer is the recommendation's.
    qn_protoCallReq("reqSearchResourceThumbnail:", Value::array({Value(""), Value(12)}));
    qn_protoCallReq("reqSearchResourceThumbnail:", Value::array({Value(""), Value(21)}));
    EXPECT_EQ(WaitHeard("rspSearchResultPoster:", 3), Value::array({Value(""), Value(21), Value(cacheDir + "movie/21/pic/poster.jpg"), Value(0)}));
    EXPECT_EQ(observer->of("rspSearchResultPoster:").size(), 3u);
}

TEST_F(SearchFacade, SuggestionsAndAFailedOneThatKeepsThem) {
    qn_protoCallReq("reqKeywordAssociationList:", Value("熊 猫"));
    Value answer = WaitHeard("rspSearchAssociationResult:");
    EXPECT_EQ(answer, Value::array({Value("%E7%86%8A%20%E7%8C%AB"), Value::array({Value("熊猫"), Value("熊猫外传")}),
                                    Value(0), Value("")}));
    std::string query = Targets("/ac4phone.php").at(0);
    EXPECT_EQ(query.rfind("/ac4phone.php?k=%E7%86%8A%20%E7%8C%AB&limit=50&ios=3.1&", 0), 0u) << query;

    qn_protoCallReq("reqKeywordAssociationList:", Value("broken"));
    WaitDone("/ac4phone.php", 2);
    EXPECT_EQ(observer->of("rspSearchAssociationResult:").size(), 1u);
    EXPECT_EQ(Search()->getAssociationKeys().size(), 3u);
}

TEST_F(SearchFacade, WithoutTheModuleNothingIsAskedAndGetsAreNil) {
    qn_unloadLogicModule(MODULE_SEARCH);
    qn_protoCallReq("reqSearchByKeyword:", Value("熊猫"));
    EXPECT_TRUE(qn_protoCallReq("reqSearchResourceThumbnail:", Value::array({Value(""), Value(11)})).is_nil());
    EXPECT_TRUE(qn_protoCallGet("getSearchResourceCountsPerMovieType:", Value()).is_nil());
    EXPECT_TRUE(qn_protoCallGet("getMovieByMovieType:", Value(1)).is_nil());
    qn_unloadLogicModule(MODULE_HISTORY);
    EXPECT_TRUE(qn_protoCallGet("isWatchedMovie:", Value(11)).is_nil());
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
