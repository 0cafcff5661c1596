// The detail module and its facade: the reading rules of the detail and
// episode-list replies, session ids and the life of a removed session, and
// a detail page's sequence against the sample service (detail, episodes,
// episode arrays, URL lists, removal).
#include "iVistelLogic/Detail/CDetail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

#include "QN/qnzv_log.h"
#include "iVistelLogic/Kits/QNJsonRules.h"
#include "iVistelLogic/Kits/QNUrlBuilder.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "support/logic_home.h"
#include "iVistelLogic/catalogue_harness.h"
#include "iVistelUI/Common/EpisodeData.h"

namespace {

using fnd::Value;

Json::Value Parse(const std::string& text) {
    Json::Value root;
    EXPECT_TRUE(QNJsonParse(text, root)) << text;
    return root;
}

// Reading rules ---------------------------------------------------------------------

TEST(CDetailReplies, DetailFieldsFollowTheReadingRules) {
    struct Case {
        const char* reply;
        bool readable;
        int32_t movieId, trailer, downloadable;
        float score;
        const char* tag;
        const char* status;
    } cases[] = {
        {R"({"id": "123", "isTrailer": "false", "score": "8.5", "tags": ["a", "b"]})", true, 123, 0, 0, 8.5f, "a b ", ""},
        {R"({"id": 123, "isTrailer": "no", "score": 8.5, "tags": []})", true, 123, 1, 0, 8.5f, "", ""},
        {R"({"id": "12x", "isTrailer": true, "iphone_status": 0})", true, 12, 1, 0, 0, "", "0"},
        {R"({"isTrailer": 0, "iphone_status": "1", "downloadable": true, "type": 1})", true, 0, 0, 1, 0, "", "1"},
        {R"({"type": 101, "downloadable": true, "h_poster": "/h.jpg"})", true, 0, 0, 0, 0, "", ""},
        {R"({"type": 102, "downloadable": "yes"})", true, 0, 0, 0, 0, "", ""},
        {R"({"id": {"n": 1}, "title": "kept?"})", false, 0, 0, 0, 0, "", ""},  // no rule converts an object
        {R"({"type": "1"})", false, 0, 0, 0, 0, "", ""},                         // a text read as an integer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        DetailInfo info;
        info.title = "before";
        std::string status = "unset";
        ASSERT_EQ(DetailParseInfo(info, Parse(c.reply), false, status), c.readable);
        if (!c.readable) {
            EXPECT_EQ(info.title, "before");  // nothing of an unreadable reply is kept
            EXPECT_TRUE(info.tags.empty());
            continue;
        }
        EXPECT_EQ(info.movieId, c.movieId);
        EXPECT_EQ(info.trailer, c.trailer);
        EXPECT_EQ(info.downloadable, c.downloadable);
        EXPECT_FLOAT_EQ(info.score, c.score);
        ASSERT_EQ(info.tags.size(), 1u);
        EXPECT_EQ(info.tags[0], c.tag);
        ASSERT_EQ(info.directors.size(), 1u);  // a missing list still gives one element
        EXPECT_EQ(info.directors[0], "");
        EXPECT_EQ(status, c.status);
        if (info.contentType >= 100) {
            EXPECT_EQ(info.hPosterUrl, "");
        }
    }
}

TEST(CDetailReplies, EachDetailReplyAppendsOneElementToTheLists) {
    DetailInfo info;
    std::string status;
    ASSERT_TRUE(DetailParseInfo(info, Parse(R"({"actors": ["x"]})"), false, status));
    ASSERT_TRUE(DetailParseInfo(info, Parse(R"({"actors": ["y", "z"]})"), false, status));
    EXPECT_EQ(info.actors, (std::vector<std::string>{"x ", "y z "}));
}

TEST(CDetailReplies, EpisodeListFormsAndKeys) {
    struct Case {
        const char* reply;
        bool readable;
        size_t episodes;
        int32_t downloadable;
    } cases[] = {
        {R"({"flvs": [], "episodes": [{"index": 1}, {"index": 2}]})", true, 1, 0},  // flvs wins
        {R"({"title": "none"})", true, 0, 0},                                       // neither key
        {R"({"flvs": null})", true, 1, 0},
        {R"({"can_be_downloaded": "false", "downloadable": true, "episodes": []})", true, 0, 0},
        {R"({"can_be_downloaded": 1, "episodes": []})", true, 0, 1},
        {R"({"downloadable": "true", "episodes": []})", true, 0, 1},
        {R"({"type": 101, "downloadable": 1, "episodes": []})", true, 0, 0},
        {R"({"episodes": [{"index": "1"}]})", false, 0, 0},
        {R"({"flvs": "x"})", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        DetailInfo info;
        info.copyright = 1;
        info.episodeListCopyright = 7;
        std::vector<DetailEpisode> episodes(3);
        ASSERT_EQ(DetailParseEpisodeList(info, episodes, Parse(c.reply)), c.readable);
        if (!c.readable) {
            EXPECT_EQ(episodes.size(), 3u);
            EXPECT_EQ(info.episodeListCopyright, 7);
            continue;
        }
        EXPECT_EQ(episodes.size(), c.episodes);
        EXPECT_EQ(info.totalEpisodes, static_cast<int32_t>(c.episodes));
        EXPECT_EQ(info.downloadable, c.downloadable);
        EXPECT_EQ(info.episodeListCopyright, 1);
        if (c.episodes == 1 && std::string(c.reply).find("flvs") != std::string::npos) {
            EXPECT_TRUE(episodes[0].parts.empty());
        }
    }
}

TEST(CDetailReplies, FlvObjectWithDateTitleAndLevelsAsTextAndZero) {
    DetailInfo info;
    std::vector<DetailEpisode> episodes;
    ASSERT_TRUE(DetailParseEpisodeList(info, episodes, Parse(R"({"displayType2": 2, "flvs": {"episode_index": 3,
        "episode_title": "2013-05-01 开幕 式", "urls": [{"display_level": "2", "url_play": "u2"},
        {"display_level": 0, "url_play": "u0"}]}})")));
    ASSERT_EQ(episodes.size(), 1u);
    const DetailEpisode& e = episodes[0];
    EXPECT_EQ(e.index, 3);
    EXPECT_EQ(e.title, "2013-05-01");
    EXPECT_EQ(e.attract, "开幕 式");
    EXPECT_EQ(e.chapterType, 1);
    ASSERT_EQ(e.parts.size(), 1u);
    EXPECT_EQ(e.parts[0].downloadUrls, (std::map<int32_t, std::string>{{2, "u2"}}));
    EXPECT_EQ(e.parts[0].playUrls, e.parts[0].downloadUrls);
}

TEST(CDetailReplies, EpisodesFormKeepsTheFirstUrlOfARepeatedProfile) {
    DetailInfo info;
    std::vector<DetailEpisode> episodes;
    ASSERT_TRUE(DetailParseEpisodeList(info, episodes, Parse(R"({"displayType2": 2, "episodes": [
        {"index": 5, "title": "t", "date": "0501", "attract": "a", "label": "l", "trailertime": "12.5", "vid": 9,
         "chaptertype": 3, "parts": [{"index": 1, "id": "44", "urls": [{"profile": 2, "url": "first"},
                                     {"profile": 2, "url": "second"}, {"profile": 0, "url": "none"}]}]}]})")));
    ASSERT_EQ(episodes.size(), 1u);
    const DetailEpisode& e = episodes[0];
    EXPECT_EQ(e.title, "0501");
    EXPECT_EQ(e.attract, "a");
    EXPECT_EQ(e.label, "l");
    EXPECT_DOUBLE_EQ(e.trailerTime, 12.5);
    EXPECT_EQ(e.chapterType, 3);
    EXPECT_EQ(e.vid, 9);
    ASSERT_EQ(e.parts.size(), 1u);
    EXPECT_EQ(e.parts[0].id, 44);
    EXPECT_EQ(e.parts[0].downloadUrls, (std::map<int32_t, std::string>{{2, "first"}}));
}

TEST(CDetailReplies, SubDetailUrlWordByContentType) {
    QNServiceHosts hosts;
    hosts.api_host = "api.test";
    QNSetServiceHosts(hosts);
    for (auto [type, word] : {std::pair{101, "movie"}, {104, "movie"}, {1, "movie"}, {103, "music"}, {102, "video"}})
        EXPECT_EQ(BuildSubDetailApiUrl(12, type),
                  std::string("http://api.test/api.php?movieid=12&type=") + word + "&mod=subdetail");
    QNSetServiceHosts({});
}

// Sessions against the sample service ------------------------------------------------

const std::vector<std::string>& DetailAnswers() {
    static const std::vector<std::string> names = {
        "rspDetailInfos:",          "rspDetailEpisodes:",        "rspDetailComments:",
        "rspDetailSimilar:",        "rspDetailRelatives:",       "rspDetailPoster:",
        "rspDetailSimilarsPoster:", "rspDetailCommentsPoster:",  "rspDetailEpisodePoster:",
        "rspDetailRelativePoster:", "rspDetailGetMovieInfo:"};
    return names;
}

struct DetailObserverKind {
    static constexpr const char* kClassName = "DetailObserver";
    static const std::vector<std::string>& Names() { return DetailAnswers(); }
};
using DetailObserver = logic_test::AnswerRecorder<DetailObserverKind>;

const ModuleCenterEntry kDetailModules[] = {{MODULE_DETAIL, MakeModuleFactory<CDetail>, nullptr}};
const ModuleCenterTable kDetailTable = {kDetailModules, 1, nullptr};

class DetailHome : public catalogue_test::CatalogueHome {
protected:
    void SetUp() override {
        CatalogueHome::SetUp();
        std::string host = "127.0.0.1:" + std::to_string(service.port());
        QNServiceHosts hosts;
        hosts.api_host = hosts.data_host = hosts.picture_host = hosts.movie_picture_host = host;
        QNSetServiceHosts(hosts);
        for (const std::string& name : DetailAnswers()) qn_protoRegHandlerOf(*answers, name);
        logPath = root + "/detail.log";
        qnzv_log_enable(true);
        qnzv_log_start(logPath.c_str());
        qnzv_log_set_flags(QNZV_LOG_TO_FILE | QNZV_LOG_DEBUG_LINES);
        ASSERT_EQ(dxe_settings_set_str(DETAIL_COMMENT_HOST_KEY, service.url("").c_str()), 0);
        ASSERT_TRUE(Load(MODULE_DETAIL));
        detail = QNWX::CQNModuleManager::GetInstance().GetModuleOf<CDetail>(MODULE_DETAIL);
        ASSERT_NE(detail, nullptr);
    }
    void TearDown() override {
        CModuleCenter::DestroyInstance();
        qnzv_log_close();
        qnzv_log_enable(false);
        for (const std::string& name : DetailAnswers()) qn_protoUnregHandlerOf(*answers, name);
        CatalogueHome::TearDown();
    }
    const ModuleCenterTable& table() const override { return kDetailTable; }

    Value Call(const char* name, Value param) { return qn_protoCallGet(name, param); }
    void Req(const char* name, Value param) { qn_protoCallReq(name, param); }
    // Detail URLs of the service carry a query, which the OS parameters extend.
    std::string Detail(int movie) const {
        return service.url("/detail/" + std::to_string(movie) + "/detail.json?v=1");
    }
    std::string List(int movie) const {
        return service.url("/api.php?movieid=" + std::to_string(movie) + "&type=movie&mod=subdetail");
    }
    Value Wait(const std::string& name, size_t nth = 1) {
        loop.run_until([&] { return answers->of(name).size() >= nth; });
        return answers->of(name)[nth - 1];
    }
    std::string LogText() const {
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A listed session of the movie, as a detail reply would leave it.
    DetailSession* Open(int sid, int movieId, int contentType) {
        DetailSession* session = detail->CreateSession(Detail(movieId), sid);
        detail->AddSession(session);
        session->info.movieId = movieId;
        session->info.contentType = contentType;
        return session;
    }

    std::string logPath;
    CDetail* detail = nullptr;
    std::shared_ptr<DetailObserver> answers = std::make_shared<DetailObserver>();
};

// The detail page's episode model from the episode arrays of a loaded page.
TEST_F(DetailHome, EpisodesFillFromTheEpisodeArrays) {
    Req("reqDetailInfos:", Value::array({Value(1), Value(Detail(200)), Value(1)}));
    Wait("rspDetailInfos:");
    Wait("rspDetailEpisodes:");
    struct Case {
        int position, index;
        const char* title;
        const char* label;
        bool trailer;
        int subid;
    } cases[] = {{0, 1, "第1集", "新", false, 5001}, {1, 2, "第2集", "", false, 0}, {3, 4, "花絮", "", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const Value info = Call("getEpisodeData:", Value::array({1, c.position}));
        std::shared_ptr<EpisodeData> episode = EpisodeData::fromEpisodeInfo(200, info, c.position == 1);
        ASSERT_TRUE(episode) << info.description();
        EXPECT_EQ(episode->movieId, 200);
        EXPECT_EQ(episode->episodeIndex, c.index);
        EXPECT_EQ(fnd::utf8_of(episode->title), c.title);
        EXPECT_EQ(fnd::utf8_of(episode->breif), info.at(2).text());
        EXPECT_EQ(fnd::utf8_of(episode->label), c.label);
        EXPECT_EQ(episode->isTrailer, c.trailer);
        EXPECT_EQ(episode->subid, c.subid);
        EXPECT_EQ(episode->downloaded, c.position == 1);
        EXPECT_FALSE(episode->reqThumbnail);
        EXPECT_EQ(episode->fileSize, 0u);
    }
    EXPECT_FALSE(EpisodeData::fromEpisodeInfo(200, Call("getEpisodeData:", Value::array({1, 4})), false));
}

TEST_F(DetailHome, OneCounterForScreensAndPlayer) {
    EXPECT_EQ(Call("getGeneratedSessionId:", Value()).int_value(), 1);
    EXPECT_EQ(Call("getGeneratedSessionId:", Value()).int_value(), 2);
    int id = 0;
    IMovieInfoHost* host = ZVHandleOf<IMovieInfoHost>(Call("getDetailHandle:", Value()));
    ASSERT_EQ(host, static_cast<IMovieInfoHost*>(detail));
    EXPECT_EQ(host->NewDetailSessionId(&id), 0);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(host->NewDetailSessionId(nullptr), 0);  // draws nothing
    EXPECT_EQ(Call("getGeneratedSessionId:", Value()).int_value(), 4);
}

TEST_F(DetailHome, DetailPageSequence) {
    Req("reqDetailInfos:", Value::array({Value(1), Value(Detail(200)), Value(1)}));
    Value infos = Wait("rspDetailInfos:");
    ASSERT_EQ(infos.count(), 27u) << infos.description();
    EXPECT_EQ(infos.at(0).int_value(), 1);
    EXPECT_EQ(infos.at(1).int_value(), 0);
    EXPECT_EQ(infos.at(2).int_value(), 200);
    EXPECT_EQ(infos.at(3).text(), "老友");
    EXPECT_EQ(infos.at(5).text(), "");  // no directors
    EXPECT_EQ(infos.at(8).text(), "");  // an empty tags array
    EXPECT_EQ(infos.at(13).int_value(), 30);
    EXPECT_EQ(infos.at(15).text(), "赵六 ");
    EXPECT_EQ(infos.at(25).int_value(), 1);  // "no" is a trailer
    EXPECT_FLOAT_EQ(infos.at(26).float_value(), 9.25f);

    // The episode list follows the detail on its own, from the sub-detail URL.
    Value episodes = Wait("rspDetailEpisodes:");
    ASSERT_EQ(Targets("/api.php").size(), 1u);
    EXPECT_NE(Targets("/api.php")[0].find("movieid=200&type=movie&mod=subdetail&os=iphone"), std::string::npos);
    EXPECT_EQ(episodes.description(), Value::array({1, 0, 4, 1, 1, "老友", 0, 1}).description());

    // Arrays A and B differ at position 5: part id, else vid, else movie id.
    struct Case {
        int position, index, a5, b5;
    } cases[] = {{0, 1, 5001, 5001}, {1, 2, 0, 7002}, {2, 3, 0, 200}, {3, 4, 0, 7004}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Value a = Call("getEpisodeData:", Value::array({1, c.position}));
        Value b = Call("getEpisodeDataAtEpisodeIndex:", Value::array({1, c.index}));
        ASSERT_EQ(a.count(), 6u);
        EXPECT_EQ(a.at(5).int_value(), c.a5);
        EXPECT_EQ(b.at(5).int_value(), c.b5);
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(a.at(i).description(), b.at(i).description());
        EXPECT_EQ(Call("getEpisodeDataIndexInArray:", Value::array({1, c.index})).description(),
                  Value::array({c.position, 0, 0}).description());
    }
    EXPECT_TRUE(Call("getEpisodeData:", Value::array({1, 4})).is_nil());
    EXPECT_EQ(Call("getEpisodeDataIndexInArray:", Value::array({1, 9})).description(),
              Value::array({2147483647}).description());
    EXPECT_EQ(Call("getEpisodeIndexBySubid:", Value::array({1, 5001})).int_value(), 1);
    EXPECT_EQ(Call("getEpisodeIndexBySubid:", Value::array({1, 7002})).int_value(), 2);
    EXPECT_TRUE(Call("getEpisodeIndexBySubid:", Value::array({1, 5002})).is_nil());

    Value urls = Call("getDetailEpisodeDownloadUrls:", Value::array({1, 1}));
    ASSERT_EQ(urls.count(), 2u);
    EXPECT_EQ(urls.at(0)["2"].text(), "http://v/200-1-a-2.mp4");  // the first of a repeated profile
    EXPECT_EQ(urls.at(1)["2"].text(), "http://v/200-1-b-2.mp4");
    EXPECT_EQ(Call("getDetailEpisodePlayUrls:", Value::array({1, 1})).description(), urls.description());
    EXPECT_EQ(Call("getDetailEpisodePlayUrls:", Value::array({1, 2})).count(), 0u);
    EXPECT_TRUE(Call("getDetailEpisodePlayUrls:", Value::array({1, 9})).is_nil());
    EXPECT_EQ(Call("getEpisodeDownloadParams:", Value::array({1, 1, 2})).description(),
              Value::array({"老友", "第1集", "http://v/200-1-a-2.mp4", "http://v/200-1-b-2.mp4"}).description());
    EXPECT_EQ(Call("getEpisodeDownloadParams:", Value::array({1, 1, 5})).description(),
              Value::array({"老友", "第1集"}).description());

    Req("removeDetailSession:", Value(1));
    EXPECT_TRUE(Call("getEpisodeData:", Value::array({1, 0})).is_nil());
    loop.run_until([&] { return detail->ReleasedCount() == 0; });  // after the horizontal poster's prefetch
    EXPECT_NE(LogText().find("detail session 1 has destroy !"), std::string::npos);
}

TEST_F(DetailHome, MovieDetailOnlyAndTheDeviceRefusal) {
    Req("reqDetailInfos:", Value::array({Value(5), Value(Detail(100)), Value(0)}));
    Value infos = Wait("rspDetailInfos:");
    ASSERT_EQ(infos.count(), 27u);
    EXPECT_EQ(infos.at(2).int_value(), 100);
    EXPECT_EQ(infos.at(8).text(), "喜剧 动作 ");
    EXPECT_EQ(infos.at(22).int_value(), 1);
    EXPECT_EQ(infos.at(25).int_value(), 0);
    EXPECT_FLOAT_EQ(infos.at(26).float_value(), 8.5f);
    // Asked again, the session keeps its first URL whatever position 1 holds.
    Req("reqDetailInfos:", Value::array({Value(5), Value(Detail(300)), Value(0)}));
    EXPECT_EQ(Wait("rspDetailInfos:", 2).count(), 27u);
    std::vector<std::string> asked = Targets("/detail/100/detail.json");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(Targets("/api.php").empty());  // no episodes without the flag

    Req("reqDetailInfos:", Value::array({Value(6), Value(Detail(300)), Value(1)}));
    EXPECT_EQ(Wait("rspDetailInfos:", 3).description(), Value::array({6, -1}).description());
    Req("reqDetailInfos:", Value::array({Value(7), Value(service.url("/detail/missing.json?v=1")), Value(1)}));
    EXPECT_EQ(Wait("rspDetailInfos:", 4).description(), Value::array({7, -1}).description());
    EXPECT_TRUE(Targets("/api.php").empty());
}

TEST_F(DetailHome, TwoListsInFlightKeepTheirOwnEpisodes) {
    Req("reqDetailEpisodes:", Value::array({Value(1), Value(List(100))}));
    Req("reqDetailEpisodes:", Value::array({Value(2), Value(List(200))}));
    Req("reqDetailEpisodes:", Value::array({Value(3), Value(List(101))}));
    Req("reqDetailEpisodes:", Value::array({Value(4), Value(List(102))}));
    Wait("rspDetailEpisodes:", 4);
    EXPECT_EQ(Call("getEpisodeData:", Value::array({1, 0})).at(1).text(), "熊猫");  // the last element's title
    EXPECT_EQ(Call("getDetailEpisodePlayUrls:", Value::array({1, 1})).count(), 2u);
    EXPECT_EQ(Call("getEpisodeData:", Value::array({2, 3})).at(1).text(), "花絮");
    Value dated = Call("getEpisodeData:", Value::array({3, 0}));
    EXPECT_EQ(dated.at(0).int_value(), 3);
    EXPECT_EQ(dated.at(1).text(), "2013-05-01");
    EXPECT_EQ(dated.at(2).text(), "开幕");
    EXPECT_EQ(Call("getDetailEpisodePlayUrls:", Value::array({4, 0})).count(), 0u);  // flvs null: no parts
    for (const Value& v : answers->of("rspDetailEpisodes:")) EXPECT_EQ(v.at(1).int_value(), 0) << v.description();
}

TEST_F(DetailHome, RemovalWithNothingInFlightDestroysAtOnce) {
    Req("reqDetailEpisodes:", Value::array({Value(9), Value(List(102))}));
    Wait("rspDetailEpisodes:");
    Req("removeDetailSession:", Value(9));
    EXPECT_EQ(detail->ReleasedCount(), 0u);
    EXPECT_NE(LogText().find("detail session 9 has destroy !"), std::string::npos);
    Req("removeDetailSession:", Value(9));  // nothing left to remove
}

TEST_F(DetailHome, RemovalInFlightAnswersIdAndResultOnlyThenDestroys) {
    Req("reqDetailInfos:", Value::array({Value(3), Value(Detail(200)), Value(1)}));
    Req("removeDetailSession:", Value(3));
    EXPECT_EQ(detail->FindSession(3), nullptr);
    EXPECT_EQ(detail->ReleasedCount(), 1u);
    EXPECT_EQ(LogText().find("detail session 3 has destroy !"), std::string::npos);
    EXPECT_EQ(Wait("rspDetailInfos:").description(), Value::array({3, 0}).description());
    EXPECT_EQ(detail->ReleasedCount(), 0u);
    EXPECT_NE(LogText().find("detail session 3 has destroy !"), std::string::npos);
    EXPECT_TRUE(Targets("/api.php").empty());  // a removed session asks for no episodes
}

TEST_F(DetailHome, FirstActorThatIsNotUtf8ReadsAsNone) {
    DetailSession* session = detail->CreateSession("", 4);
    detail->AddSession(session);
    session->info.actors = {"\xff\xfe"};
    session->info.directors = {"\xff"};
    auto record = std::make_unique<DetailReqParams>();
    record->sessionId = 4;
    ASSERT_EQ(qn_protoCallRsp_C("rspDetailInfos:", record), 1);
    Value infos = Wait("rspDetailInfos:");
    ASSERT_EQ(infos.count(), 27u);
    EXPECT_EQ(infos.at(15).text(), "无");
    EXPECT_EQ(infos.at(5).text(), "");  // other texts become empty
}

TEST_F(DetailHome, RequestsWithoutAUsableUrlAreAnsweredSoARemovedSessionGoes) {
    Req("reqDetailEpisodes:", Value::array({Value(8), Value("")}));
    Req("reqDetailInfos:", Value::array({Value(8), Value(""), Value(1)}));
    Req("removeDetailSession:", Value(8));
    EXPECT_EQ(Wait("rspDetailEpisodes:").description(), Value::array({8, -1}).description());
    EXPECT_EQ(Wait("rspDetailInfos:").description(), Value::array({8, -1}).description());
    EXPECT_EQ(detail->ReleasedCount(), 0u);
    EXPECT_NE(LogText().find("detail session 8 has destroy !"), std::string::npos);
}

TEST_F(DetailHome, CompletionsOfNoSessionOrNoTagPostNothing) {
    Req("reqDetailEpisodes:", Value::array({Value(1), Value(List(200))}));
    Wait("rspDetailEpisodes:");
    for (auto [sid, tag] : {std::pair{99, 0}, {1, 5}, {1, 42}}) {
        ReqActionParamsType request;
        auto* owner = new DetailReqParams;
        owner->sessionId = sid;
        request.owner = owner;
        detail->ReqDownloadDoneProc(1, tag, &request, 0);  // frees the owner record
    }
    while (loop.run_once() > 0) {
    }
    EXPECT_EQ(answers->heard.size(), 1u);
    EXPECT_EQ(Call("getEpisodeData:", Value::array({1, 3})).at(0).int_value(), 4);  // the list is unchanged
}

TEST_F(DetailHome, ThousandSessionsRemovedInFlightLeaveNothing) {
    constexpr int kCount = 1000;
    for (int i = 0; i < kCount; ++i) {
        int sid = Call("getGeneratedSessionId:", Value()).int_value();
        Req("reqDetailInfos:", Value::array({Value(sid), Value(Detail(i % 2 ? 100 : 200)), Value(1)}));
        Req("removeDetailSession:", Value(sid));
    }
    EXPECT_EQ(detail->ReleasedCount(), static_cast<size_t>(kCount));
    Wait("rspDetailInfos:", kCount);
    EXPECT_EQ(detail->ReleasedCount(), 0u);
    for (const Value& v : answers->of("rspDetailInfos:")) EXPECT_EQ(v.count(), 2u);
    EXPECT_TRUE(Targets("/api.php").empty());
}

// Similar movies, comments and pictures ------------------------------------------------

TEST_F(DetailHome, SimilarAndCommentReplies) {
    struct Case {
        const char* request;  // "reqDetailSimilar:" or "reqDetailComments:"
        int movieId, contentType;
        const char* query;  // what the request's URL holds
        int result, count;
    } cases[] = {
        {"reqDetailSimilar:", 51, 1, "movieid=51&type=movie&mod=relate&os=iphone", 0, 2},  // actor_items only
        {"reqDetailSimilar:", 52, 101, "movieid=52&type=video&mod=relate", 0, 0},           // no JSON, good transfer
        {"reqDetailSimilar:", 99, 103, "movieid=99&type=music&mod=relate", -1, 0},          // not found
        {"reqDetailComments:", 51, 103, "id=51&perpage=100&channel=yinyue", 0, 2},
        {"reqDetailComments:", 52, 100, "id=52&perpage=100&channel=movie", -1, 0},  // "data": {}
        {"reqDetailComments:", 53, 101, "id=53&perpage=100&channel=video", 0, 0},   // "weibo": []
        {"reqDetailComments:", 54, 104, "id=54&perpage=100&channel=video", -1, 0},  // not found
    };
    int sid = 0;
    size_t similar = 0, comments = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.request) + std::to_string(c.movieId));
        Open(++sid, c.movieId, c.contentType);
        Req(c.request, Value(sid));
        bool isSimilar = std::string(c.request) == "reqDetailSimilar:";
        Value v = isSimilar ? Wait("rspDetailSimilar:", ++similar) : Wait("rspDetailComments:", ++comments);
        EXPECT_EQ(v.at(0).int_value(), sid);
        EXPECT_EQ(v.at(1).int_value(), c.result);
        if (isSimilar || c.result == 0) {
            ASSERT_EQ(v.count(), 3u) << v.description();
            EXPECT_EQ(v.at(2).int_value(), c.count);
        } else {
            EXPECT_EQ(v.count(), 2u) << v.description();
        }
        std::vector<test_support::SampleRequest> asked = service.requests();
        EXPECT_NE(asked.back().target.find(c.query), std::string::npos) << asked.back().target;
    }

    const std::string base = "http://127.0.0.1:" + std::to_string(service.port());
    EXPECT_EQ(Call("getSimilarData:", Value::array({1, 0})).description(),
              Value::array({5, 1, "演员作品", 7.5f, base + "/120x168/similar/5.jpg"}).description());
    EXPECT_EQ(Call("getSimilarData:", Value::array({1, 1})).at(0).int_value(), 6);  // "6" read as text
    EXPECT_TRUE(Call("getSimilarData:", Value::array({1, 2})).is_nil());
    EXPECT_EQ(Call("getCommentData:", Value::array({4, 0})).description(),
              Value::array({"", "好看", "甲", "2013-05-01 10:00", 0.0f, base + "/avatar/u1.jpg", int64_t{7}})
                  .description());
    EXPECT_EQ(Call("getCommentData:", Value::array({4, 1})).at(6).description(), Value(int64_t{-3}).description());
    EXPECT_TRUE(Call("getCommentData:", Value::array({4, 2})).is_nil());  // index = count

    // The comment URL, once made, serves the session whatever its movie becomes.
    detail->FindSession(4)->info.movieId = 53;
    Req("reqDetailComments:", Value(4));
    Value again = Wait("rspDetailComments:", ++comments);
    EXPECT_EQ(again.description(), Value::array({4, 0, 2}).description());
    EXPECT_NE(service.requests().back().target.find("id=51&perpage=100&channel=yinyue"), std::string::npos);
    Req("reqDetailComments:", Value(77));  // no such session: nothing
    Req("reqDetailSimilar:", Value(77));
    while (loop.run_once() > 0) {
    }
    EXPECT_EQ(answers->of("rspDetailComments:").size(), comments);
}

TEST_F(DetailHome, PicturesShareOneFilePerMovie) {
    const std::string base = "http://127.0.0.1:" + std::to_string(service.port());
    const std::string poster42 = cacheDir + "movie/42/pic/poster.jpg";
    Open(1, 51, 1);
    Req("reqDetailSimilarPoster:", Value::array({Value(1), Value(42), Value(0), Value(base + "/120x168/similar/42.jpg")}));
    EXPECT_EQ(Wait("rspDetailSimilarsPoster:").description(), Value::array({1, 0, 42, poster42}).description());

    // Movie 42's detail poster is that file: no download.
    DetailSession* movie42 = Open(2, 42, 1);
    movie42->info.posterUrl = base + "/pic.jpg";
    Req("reqDetailPoster:", Value(2));
    EXPECT_EQ(Wait("rspDetailPoster:").description(), Value::array({2, 0, poster42}).description());
    // Another movie's poster is fetched once, then found.
    DetailSession* movie43 = Open(3, 43, 1);
    movie43->info.posterUrl = base + "/pic.jpg";
    const std::string poster43 = cacheDir + "movie/43/pic/poster.jpg";
    Req("reqDetailPoster:", Value(3));
    EXPECT_EQ(Wait("rspDetailPoster:", 2).description(), Value::array({3, 0, poster43}).description());
    Req("reqDetailPoster:", Value(3));
    EXPECT_EQ(Wait("rspDetailPoster:", 3).description(), Value::array({3, 0, poster43}).description());
    EXPECT_EQ(service.request_count("/pic.jpg"), 1u);
    movie43->info.posterUrl = base + "/missing.jpg";
    movie43->info.movieId = 44;
    Req("reqDetailPoster:", Value(3));
    EXPECT_EQ(Wait("rspDetailPoster:", 4).description(),
              Value::array({3, -1, cacheDir + "movie/44/pic/poster.jpg"}).description());

    // An avatar is fetched every time, into the folder of the user id.
    for (size_t nth = 1; nth <= 2; ++nth) {
        Req("reqDetailCommentPoster:", Value::array({Value(1), Value(-3), Value(base + "/avatar/u1.jpg")}));
        EXPECT_EQ(Wait("rspDetailCommentsPoster:", nth).description(),
                  Value::array({1, 0, int64_t{-3}, cacheDir + "movie/18446744073709551613/pic/poster.jpg"})
                      .description());
    }
    EXPECT_EQ(service.request_count("/avatar/u1.jpg"), 2u);

    // Episode pictures and the related list have no source: -1, never silence.
    Open(4, 60, 1);
    Req("reqDetailEpisodes:", Value::array({Value(4), Value(service.url("/player/60.json?v=1"))}));
    Wait("rspDetailEpisodes:");
    Req("reqDetailEpisodePoster:", Value::array({4, 4}));  // position = count
    Req("reqDetailEpisodePoster:", Value::array({4, 0}));
    EXPECT_EQ(Wait("rspDetailEpisodePoster:", 1).description(), Value::array({4, -1, 4, ""}).description());
    EXPECT_EQ(Wait("rspDetailEpisodePoster:", 2).description(),
              Value::array({4, -1, 0, cacheDir + "movie/" + DetailCacheName(Detail(60)) + "/episode/1.jpg"})
                  .description());
    Req("reqDetailRelatives:", Value(4));
    EXPECT_EQ(Wait("rspDetailRelatives:").description(), Value::array({4, -1}).description());
}

// The player's guest -------------------------------------------------------------------

// Keeps a copy of everything the host hands it; owns one id.
class TestGuest : public IMovieInfoGuest {
public:
    explicit TestGuest(int id) : m_id(id) {}
    int CheckGuestId(int id) override { return id == m_id ? 1 : 0; }
    void RspVodMovieInfoFromDetail(DetailVodMovieInfo* info) override { infos.push_back(*info); }
    void RspEpisodePoster(DetailReqParams* p) override { episodePosters.push_back({p->result, p->episodeIndex, p->filePath}); }
    void RspRelativePoster(DetailReqParams* p) override { relativePosters.push_back({p->result, p->movieId, p->filePath}); }
    void RspBeforeBatchAds(ReqBeforeBatchAdsParams*) override { ++ads; }
    struct Picture {
        int32_t result, number;
        std::string path;
    };
    std::vector<DetailVodMovieInfo> infos;
    std::vector<Picture> episodePosters, relativePosters;
    int ads = 0;

private:
    int m_id;
};

class PlayerHost : public DetailHome {
protected:
    void SetUp() override {
        DetailHome::SetUp();
        host = ZVHandleOf<IMovieInfoHost>(Call("getDetailHandle:", Value()));
        ASSERT_NE(host, nullptr);
    }
    // Asks for episode index of the player's movie 60 in a new session; its id.
    int Ask(TestGuest& guest, int guestId, int episodeIndex, const std::string& path = "/player/60.json?v=1") {
        int sid = 0;
        host->NewDetailSessionId(&sid);
        DetailVodMovieInfo request;
        request.guestId = guestId;
        request.episodeListUrl = service.url(path);
        request.sessionId = sid;
        request.episodeIndex = episodeIndex;
        request.copyright = 1;
        EXPECT_EQ(host->ReqVodMovieInfo(&request, &guest), 0);
        Wait("rspDetailGetMovieInfo:", ++asked);
        return sid;
    }
    IMovieInfoHost* host = nullptr;
    size_t asked = 0;
};

TEST_F(PlayerHost, MovieInformationRelatedListAndPosters) {
    TestGuest guest(77);
    int sid = Ask(guest, 77, 2);
    ASSERT_EQ(guest.infos.size(), 1u);
    const DetailVodMovieInfo& info = guest.infos[0];
    EXPECT_EQ(info.result, 0);
    EXPECT_EQ(info.guestId, 77);
    EXPECT_EQ(info.sessionId, sid);
    EXPECT_EQ(info.episodeIndex, 2);
    EXPECT_EQ(info.episodeCount, 4);
    EXPECT_EQ(info.totalEpisodes, 4);
    EXPECT_EQ(info.downloadable, 1);
    EXPECT_EQ(info.contentType, 1);
    EXPECT_EQ(info.trailerTime, 75u);
    EXPECT_EQ(info.movieTitle, "播放");
    EXPECT_EQ(info.episodeTitle, "第2集");
    ASSERT_EQ(info.playUrls.size(), 3u);  // three parts, in part order
    EXPECT_EQ(info.playUrls[0], (DetailPlayUrls{{1, "http://v/60-2-a-1.mp4"}, {2, "http://v/60-2-a-2.mp4"}}));
    EXPECT_EQ(info.playUrls[1].at(1), "http://v/60-2-b-1.mp4");
    EXPECT_EQ(info.playUrls[2].at(1), "http://v/60-2-c-1.mp4");

    // The answer started the similar list, which the related list is made from.
    EXPECT_EQ(Wait("rspDetailSimilar:").description(), Value::array({sid, 0, 2}).description());
    std::vector<DetailRelative>* related = host->GetRelativeList(sid);
    ASSERT_NE(related, nullptr);
    EXPECT_EQ(host->GetRelativeList(sid), related);
    ASSERT_EQ(related->size(), 2u);  // rebuilt, not doubled
    EXPECT_EQ((*related)[0].movieId, 61);
    EXPECT_EQ((*related)[1].title, "相似二");
    EXPECT_FLOAT_EQ((*related)[1].score, 6.5f);

    host->ReqRelativePoster(sid, 61, &guest);  // fetched into movie 61's poster file
    host->ReqRelativePoster(sid, 999, &guest);
    Wait("rspDetailRelativePoster:", 2);
    host->ReqRelativePoster(sid, 61, &guest);  // now in the cache
    host->ReqEpisodePoster(sid, 0, &guest);
    host->ReqEpisodePoster(sid + 100, 0, &guest);  // no such session: nothing
    Wait("rspDetailEpisodePoster:");
    Wait("rspDetailRelativePoster:", 3);
    const std::string poster61 = cacheDir + "movie/61/pic/poster.jpg";
    ASSERT_EQ(guest.relativePosters.size(), 3u);
    std::vector<std::tuple<int32_t, int32_t, std::string>> got;
    for (const auto& p : guest.relativePosters) got.emplace_back(p.result, p.number, p.path);
    std::sort(got.begin(), got.begin() + 2);
    EXPECT_EQ(got[0], std::make_tuple(-1, 999, std::string()));
    EXPECT_EQ(got[1], std::make_tuple(0, 61, poster61));
    EXPECT_EQ(got[2], std::make_tuple(0, 61, poster61));
    EXPECT_EQ(service.request_count("/120x168/similar/61.jpg"), 1u);
    ASSERT_EQ(guest.episodePosters.size(), 1u);
    EXPECT_EQ(guest.episodePosters[0].result, -1);

    // What the player reads at once.
    DetailVodPlayInfo play;
    play.sessionId = sid;
    play.episodeIndex = 2;
    EXPECT_EQ(host->GetVodPlayInfo(&play), 0);
    EXPECT_EQ(play.movieId, 60);
    EXPECT_EQ(play.firstPartId, 6201);
    EXPECT_EQ(play.episodeCount, 4);
    EXPECT_EQ(play.downloadable, 1);
    EXPECT_EQ(play.playUrls.size(), 3u);
    DetailVodPlayInfo clip;
    clip.sessionId = sid;
    clip.episodeIndex = 4;
    EXPECT_EQ(host->GetVodPlayInfo(&clip), 0);
    EXPECT_EQ(clip.downloadable, 0);  // a trailer is never downloaded
    EXPECT_TRUE(clip.playUrls.empty());
    DetailVodPlayInfo none;
    none.sessionId = sid + 100;
    EXPECT_EQ(host->GetVodPlayInfo(&none), -1);
    EXPECT_EQ(host->GetVodPlayInfo(nullptr), -1);
    std::string title = "t", attract = "a";
    EXPECT_EQ(host->GetEpisodeInfo(sid, 4, title, attract), 0);  // position = count
    EXPECT_EQ(title, "t");
    EXPECT_EQ(host->GetEpisodeInfo(sid, 3, title, attract), 1);
    EXPECT_EQ(title, "花絮");
    EXPECT_EQ(host->GetDetailInfo(sid)->title, "播放");
    EXPECT_EQ(host->GetEpisodeList(sid)->size(), 4u);
    EXPECT_EQ(host->RemoveDetailSession(sid), 0);
    EXPECT_EQ(host->GetDetailInfo(sid), nullptr);
    EXPECT_EQ(host->GetRelativeList(sid), nullptr);
    EXPECT_EQ(guest.ads, 0);
}

TEST_F(PlayerHost, EpisodeMissingFailedListsAndGoneGuests) {
    TestGuest guest(5);
    Ask(guest, 5, 5);  // indexes 1 to 4
    ASSERT_EQ(guest.infos.size(), 1u);
    EXPECT_EQ(guest.infos[0].result, 0);
    EXPECT_EQ(guest.infos[0].episodeCount, 4);
    EXPECT_EQ(guest.infos[0].episodeIndex, 5);
    EXPECT_EQ(guest.infos[0].episodeTitle, "");
    EXPECT_TRUE(guest.infos[0].playUrls.empty());
    Wait("rspDetailSimilar:");

    int failed = Ask(guest, 5, 1, "/player/missing.json?v=1");
    ASSERT_EQ(guest.infos.size(), 2u);
    EXPECT_EQ(guest.infos[1].result, -1);
    EXPECT_EQ(guest.infos[1].sessionId, failed);
    EXPECT_EQ(guest.infos[1].guestId, 5);
    EXPECT_EQ(guest.infos[1].movieTitle, "");
    Wait("rspDetailSimilar:", 2);

    // Another player's answer, and one after the guest was cleared: no call, no similar list.
    Ask(guest, 6, 1);
    DetailVodMovieInfo request;
    request.guestId = 5;
    request.episodeListUrl = service.url("/player/60.json?v=1");
    request.sessionId = 900;
    request.episodeIndex = 1;
    host->ReqVodMovieInfo(&request, &guest);
    host->ClearMovieInfoGuest();
    Wait("rspDetailGetMovieInfo:", ++asked);
    EXPECT_EQ(guest.infos.size(), 2u);
    EXPECT_EQ(service.request_count("/api.php"), 2u);
    host->ReqEpisodePoster(900, 0, nullptr);  // a null guest takes no answer
    Wait("rspDetailEpisodePoster:");
    EXPECT_TRUE(guest.episodePosters.empty());
}

}  // namespace
