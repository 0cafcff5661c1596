// The history module's cloud requests against the sample service: list
// replies of every shape, posters saved and answered from the cache, the
// refused duplicate, the play report's URL and cached record, and the
// ad-dispatch POST.
#include "iVistelLogic/History/HistoryCloud.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNFramework.h"
#include "history_harness.h"
#include "host/foundation/http_client.h"
#include "host/foundation/run_loop.h"
#include "iVistelLogic/DataProxy/HttpRequestContext.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/History/HistoryConfigRecords.h"
#include "iVistelLogic/History/HistorySql.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "support/sample_service.h"
#include "support/test_servers.h"

namespace {

struct Heard {
    std::string selector;
    std::unique_ptr<HistoryReqParams> answer;
};

// The protocol centre as far as the cloud answers go: it takes each record.
class CloudCentre : public fnd::Subclass<CloudCentre, QNProtoCenter> {
public:
    static const fnd::Class& class_info();
    std::vector<Heard> heard;
    void take(const char* selector, const fnd::Value& payload) {
        heard.push_back({selector, qn_takeRspRecord<HistoryReqParams>(payload)});
    }
    void infos(const fnd::Value& p) { take("rspHistoryInfos:", p); }
    void deleted(const fnd::Value& p) { take("rspDeleteServerHistory:", p); }
    void cleared(const fnd::Value& p) { take("rspClearServerHistory:", p); }
    void poster(const fnd::Value& p) { take("rspHistoryPoster:", p); }
    void cached(const fnd::Value& p) { take("rspUpdateCachedRecords:", p); }
};

const fnd::Class& CloudCentre::class_info() {
    static const fnd::Class cls = fnd::Class::make<CloudCentre, QNProtoCenter>("CloudCentre", [](auto& ops) {
        ops.def("rspHistoryInfos:", &CloudCentre::infos);
        ops.def("rspDeleteServerHistory:", &CloudCentre::deleted);
        ops.def("rspClearServerHistory:", &CloudCentre::cleared);
        ops.def("rspHistoryPoster:", &CloudCentre::poster);
        ops.def("rspUpdateCachedRecords:", &CloudCentre::cached);
    });
    return cls;
}

class CloudHistory : public HistoryHome {
protected:
    void SetUp() override {
        HistoryHome::SetUp();
        ASSERT_TRUE(service.start()) << service.error();
        fnd::RunLoop::set_main(&loop);
        fnd::HttpClientOptions options;
        options.loop = &loop;
        options.cache_dir = root_ + "/http-cache";
        client = std::make_unique<fnd::HttpClient>(options);
        CDataProxy::GetRequestContext()->setClient(client.get());
        QNFramework::getObj().setProtoCenter(centre);
        history = &Open();
    }
    void TearDown() override {
        Close();
        QNFramework::getObj().setProtoCenter(nullptr);
        CDataProxy::GetRequestContext()->setClient(nullptr);
        client.reset();
        fnd::RunLoop::set_main(nullptr);
        HistoryHome::TearDown();
    }

    std::string ListUrl(const std::string& session) const {
        return service.url("/query?userid=1&sessionid=" + session + "&size=30");
    }
    // The next answer, waited for.
    Heard Next() {
        loop.run_until([&] { return centre->heard.size() > taken; });
        return std::move(centre->heard[taken++]);
    }

    test_support::SampleService service;
    fnd::RunLoop loop;
    std::unique_ptr<fnd::HttpClient> client;
    std::shared_ptr<CloudCentre> centre = std::make_shared<CloudCentre>();
    CHistory* history = nullptr;
    size_t taken = 0;
};

TEST_F(CloudHistory, AListOfEveryKindConvertsInOrder) {
    ASSERT_EQ(history->ReqHistoryInfos(ListUrl("kinds")), 0);
    Heard heard = Next();
    EXPECT_EQ(heard.selector, "rspHistoryInfos:");
    ASSERT_TRUE(heard.answer);
    EXPECT_EQ(heard.answer->result, 0);
    ASSERT_EQ(heard.answer->records.size(), 3u);
    const _HISTORY_SERVER_RECORD& movie = heard.answer->records[0];
    EXPECT_EQ(movie.movie_id, 123u);
    EXPECT_EQ(movie.sub_id, 4u);
    EXPECT_EQ(movie.episode_id, 2u);
    EXPECT_EQ(movie.charge, 1u);
    EXPECT_EQ(movie.movie_timing, 600u);
    EXPECT_EQ(movie.movie_length, 5400u);  // "movielength" for a long record
    EXPECT_EQ(movie.copyright, 1000u);
    EXPECT_EQ(movie.play_time, 1000);
    EXPECT_EQ(movie.movie_title, "长片");
    EXPECT_EQ(movie.chapter_name, "第2集");
    EXPECT_EQ(movie.resolution, "720p");
    EXPECT_EQ(movie.poster_name, "big.jpg");
    const _HISTORY_SERVER_RECORD& clip = heard.answer->records[1];
    EXPECT_EQ(clip.video_id, 55u);
    EXPECT_EQ(clip.movie_length, 90u);  // "videolength"
    EXPECT_EQ(clip.poster_name, "short.jpg");
    EXPECT_EQ(clip.play_time, -2);     // sign-extended
    EXPECT_EQ(clip.copyright, 0xFFFFFFFEu);
    const _HISTORY_SERVER_RECORD& song = heard.answer->records[2];
    EXPECT_EQ(song.album_id, 9u);
    EXPECT_EQ(song.movie_length, 200u);
    EXPECT_EQ(song.poster_name, "music.jpg");
    EXPECT_TRUE(std::filesystem::exists(Cache() + "history/history.json"));
}

TEST_F(CloudHistory, ListRepliesOfOtherShapes) {
    struct Case {
        const char* session;
        int result;
        size_t records;
    };
    const Case cases[] = {
        {"empty", 0, 0}, {"none", 0, 0}, {"notarray", 0, 0}, {"array", 0, 0}, {"broken", -1, 0},
        {"mistyped", 0, 2}, {"missing", -1, 0},  // 404
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.session);
        ASSERT_EQ(history->ReqHistoryInfos(ListUrl(c.session)), 0);
        Heard heard = Next();
        ASSERT_TRUE(heard.answer);
        EXPECT_EQ(heard.answer->result, c.result);
        EXPECT_EQ(heard.answer->records.size(), c.records);
        if (std::string(c.session) == "mistyped") {
            const _HISTORY_SERVER_RECORD& r = heard.answer->records[0];
            EXPECT_EQ(r.movie_id, 0u);      // a text where a number belongs
            EXPECT_EQ(r.movie_timing, 1u);  // a real is cut
            EXPECT_EQ(r.movie_title, "");   // a number where a text belongs
            EXPECT_EQ(r.view_type, "");
            EXPECT_EQ(r.play_time, 0);
            EXPECT_EQ(heard.answer->records[1].movie_id, 0u);  // an element that is no object
        }
    }
}

TEST_F(CloudHistory, ADuplicateListRequestIsRefusedAndAnsweredOnce) {
    test_support::SampleReply held;
    held.hold = true;
    service.set_reply("/query", held);
    ASSERT_EQ(history->ReqHistoryInfos(ListUrl("kinds")), 0);
    EXPECT_EQ(history->ReqHistoryInfos(ListUrl("kinds")), -1);
    EXPECT_EQ(history->ReqHistoryInfos(""), -1);
    Heard refused = Next();
    EXPECT_EQ(refused.answer->result, -1);
    EXPECT_EQ(Next().answer->result, -1);
    service.clear_replies();
    Heard done = Next();
    EXPECT_EQ(done.answer->result, 0);
    EXPECT_EQ(done.answer->records.size(), 3u);
    while (loop.run_once() > 0) {
    }
    EXPECT_EQ(centre->heard.size(), 3u);
}

TEST_F(CloudHistory, APosterIsSavedThenAnsweredFromTheCacheAfterTheCallReturned) {
    const std::string poster = Cache() + "history/42/pic/poster.jpg";
    ASSERT_EQ(history->ReqHistoryPoster(3, 42, service.url("/pic.jpg"), "long"), 0);
    Heard fetched = Next();
    EXPECT_EQ(fetched.selector, "rspHistoryPoster:");
    EXPECT_EQ(fetched.answer->result, 0);
    EXPECT_EQ(fetched.answer->index, 3);
    EXPECT_EQ(fetched.answer->id, 42);
    EXPECT_EQ(fetched.answer->local_path, poster);
    EXPECT_TRUE(std::filesystem::exists(poster));
    EXPECT_FALSE(std::filesystem::exists(Cache() + "history/42/pic/" HISTORY_POSTER_PART_FILE));

    ASSERT_EQ(history->ReqHistoryPoster(4, 42, service.url("/pic.jpg?again"), "long"), 0);
    EXPECT_EQ(centre->heard.size(), taken);  // not yet: the answer follows the call
    Heard cached = Next();
    EXPECT_EQ(cached.answer->result, 0);
    EXPECT_EQ(cached.answer->index, 4);
    EXPECT_EQ(service.request_count("/pic.jpg"), 1u);  // the cache answered

    // A short record's poster lies in its kind's folder, named by the video id.
    ASSERT_EQ(history->ReqHistoryPoster(1, 55, service.url("/pic.jpg"), "short"), 0);
    Heard shortPoster = Next();
    EXPECT_EQ(shortPoster.answer->result, 0);
    EXPECT_EQ(shortPoster.answer->local_path, Cache() + "history/short/55/pic/poster.jpg");
    EXPECT_TRUE(std::filesystem::exists(Cache() + "history/short/55/pic/poster.jpg"));

    // The shared file of an unknown kind is fetched every time; a failure names the file.
    ASSERT_EQ(history->ReqHistoryPoster(0, 7, service.url("/broken.png?as=jpg"), "trailer"), 0);
    Heard failed = Next();
    EXPECT_LT(failed.answer->result, 0);
    EXPECT_EQ(failed.answer->local_path, Cache() + "history//pic/poster.jpg");
    EXPECT_FALSE(std::filesystem::exists(failed.answer->local_path));
}

TEST_F(CloudHistory, PosterPaths) {
    EXPECT_EQ(HistoryPosterPath("/c/", 42, "long"), "/c/history/42/pic/poster.jpg");
    EXPECT_EQ(HistoryPosterPath("/c/", 55, "short"), "/c/history/short/55/pic/poster.jpg");
    EXPECT_EQ(HistoryPosterPath("/c/", 9, "music"), "/c/history/music/9/pic/poster.jpg");
    EXPECT_EQ(HistoryPosterPath("/c/", 0, "long"), "/c/history//pic/poster.jpg");
    EXPECT_EQ(HistoryPosterPath("/c/", 9, "other"), "/c/history//pic/poster.jpg");
}

TEST_F(CloudHistory, DeleteAndClearAnswerTheirOutcome) {
    ASSERT_EQ(history->ReqDeleteServerHistory(service.url("/data.txt?movieid=1")), 0);
    Heard deleted = Next();
    EXPECT_EQ(deleted.selector, "rspDeleteServerHistory:");
    EXPECT_EQ(deleted.answer->result, 0);
    ASSERT_EQ(history->ReqClearServerHistory(service.url("/clear?userid=1")), 0);  // 404
    Heard cleared = Next();
    EXPECT_EQ(cleared.selector, "rspClearServerHistory:");
    EXPECT_EQ(cleared.answer->result, -1);
}

TEST_F(CloudHistory, APlayReportSendsItsTailAndAnswersTheCachedRecordAtOnce) {
    _HISTORY_VOD_RECORD play;
    play.movie_id = 55;
    play.sub_id = 8;
    play.episode_index = 2;
    play.play_second = 120;
    play.length = 300;
    play.movie_type = 102;
    play.title = "短片";
    play.device_type = "iPhone";
    const int64_t before = HistoryNow();
    history->ReportPlayRecord(play, service.url("/report?userid=1&type=short"));
    Heard cached = Next();
    EXPECT_EQ(cached.selector, "rspUpdateCachedRecords:");
    EXPECT_EQ(cached.answer->result, 0);
    ASSERT_EQ(cached.answer->records.size(), 1u);
    const _HISTORY_SERVER_RECORD& r = cached.answer->records[0];
    EXPECT_EQ(r.view_type, "short");
    EXPECT_EQ(r.movie_type, "teleplay");
    EXPECT_EQ(r.video_id, 55u);
    EXPECT_EQ(r.movie_id, 0u);
    EXPECT_EQ(r.sub_id, 0u);
    EXPECT_EQ(r.episode_id, 2u);
    EXPECT_EQ(r.movie_timing, 120u);
    EXPECT_EQ(r.movie_length, 300u);
    EXPECT_EQ(r.movie_title, "短片");
    EXPECT_GE(r.play_time, before);

    loop.run_until([&] { return service.request_count("/report") == 1; });
    const std::vector<test_support::SampleRequest> requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/report?userid=1&type=short&videoid=55&movietiming=120&playtime=" +
                                      std::to_string(r.play_time));
    EXPECT_EQ(requests[0].body, "");

    play.movie_type = 104;
    history->ReportPlayRecord(play, service.url("/report?userid=1&type=long"));
    Heard other = Next();
    EXPECT_EQ(other.answer->records[0].view_type, "long");
    EXPECT_EQ(other.answer->records[0].movie_type, "");
    EXPECT_EQ(other.answer->records[0].video_id, 0u);
    loop.run_until([&] { return service.request_count("/report") == 2; });
    EXPECT_EQ(service.requests()[1].target, "/report?userid=1&type=long");
}

TEST_F(CloudHistory, TheAdDispatchReportIsAnEmptyPostToTheSettingsHost) {
    EXPECT_EQ(history->SendAdDispatchReport(), 0u);  // no host set: nothing sent
    ASSERT_EQ(dxe_settings_set_str(HISTORY_AD_DISPATCH_KEY, service.url("").c_str()), 0);
    EXPECT_NE(history->SendAdDispatchReport(), 0u);
    loop.run_until([&] { return service.request_count("/AdDispatch") == 1; });
    const test_support::SampleRequest request = service.requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/AdDispatch");
    EXPECT_EQ(request.body, "");
}

}  // namespace

namespace {

using fnd::Value;

TEST_F(CloudHistory, ComingToTheForegroundSendsTheAdDispatchReport) {
    ASSERT_EQ(dxe_settings_set_str(HISTORY_AD_DISPATCH_KEY, service.url("").c_str()), 0);
    QNWX::CQNModuleFactory<CHistory> factory;
    QNWX::CQNModuleManager& manager = QNWX::CQNModuleManager::GetInstance();
    manager.RegisterModuleFactory(MODULE_HISTORY, &factory);
    ZVProtoCenter centreOfTheApp;
    centreOfTheApp.onAppStateChanged(Value(1));  // resigning: nothing
    ASSERT_EQ(manager.LoadModule(MODULE_HISTORY), 0);
    centreOfTheApp.onAppStateChanged(Value(2));
    loop.run_until([&] { return service.request_count("/AdDispatch") == 1; });
    EXPECT_EQ(service.requests().size(), 1u);
    manager.UnloadModule(MODULE_HISTORY);
    manager.UnregisterModuleFactory(MODULE_HISTORY);
}

}  // namespace
