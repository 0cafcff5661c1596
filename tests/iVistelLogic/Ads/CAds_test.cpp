// The ads module and its facade: pre-roll ads fetched from the sample
// service for a test guest (entries, counts, lengths, the date-labelled host,
// failures and dropped answers), the player's handle, and the
// recommendation-page ads read from the service's ad-dispatch reply.
#include "iVistelLogic/Ads/CAds.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/foundation/date_format.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "iVistelLogic/catalogue_harness.h"

namespace {

using fnd::Value;

// The selector has to be the same in the observer's method table, the registration in SetUp, the
// removal in TearDown and the answer posted by hand in the dropped-answers test; with a different
// text the observer would hear nothing.
constexpr char kAnswer[] = "rspGotBeforeBatchAds:";
// 2013-04-30 20:00 UTC: already 1 May in Shanghai.
constexpr double kPinnedNow = 1367352000;

// Hears each answer on the protocol centre whether or not a guest received it, which makes it the
// tests' sign that an answer is over with. The dropped-answers test needs this, since its guest
// stays silent and could not be waited for.
class AnswerObserver : public fnd::Subclass<AnswerObserver> {
public:
    // The class object is a function-local static, so it is built once, on the first call, and the
    // same one is returned afterwards. The lambda ties the selector to the list that Ask waits on.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<AnswerObserver>("AdsAnswerObserver", [](auto& ops) {
            ops.def(kAnswer, [](AnswerObserver& self, const Value& v) { self.heard.push_back(v); });
        });
        return cls;
    }
    std::vector<Value> heard;
};

// The player control's side: accepts its own id only and keeps a copy of every answer.
class TestGuest : public IMovieInfoGuest {
public:
    explicit TestGuest(int id) : m_id(id) {}
    // The id in a request may differ from the guest's own: a request sent with id 8 for a guest
    // made with 7 gets 0 here, and its answer must not be delivered.
    int CheckGuestId(int id) override { return id == m_id ? 1 : 0; }
    void RspVodMovieInfoFromDetail(DetailVodMovieInfo*) override { ++others; }
    void RspEpisodePoster(DetailReqParams*) override { ++others; }
    void RspRelativePoster(DetailReqParams*) override { ++others; }
    // The whole record is copied rather than its pointer, so the checks made after the loop has
    // run do not depend on how long the answer lives.
    void RspBeforeBatchAds(ReqBeforeBatchAdsParams* answer) override { answers.push_back(*answer); }
    std::vector<ReqBeforeBatchAdsParams> answers;
    // Counts the three callbacks that have nothing to do with ads; the first test expects 0, which
    // shows that an ads answer reaches the guest through one callback only.
    int others = 0;

private:
    int m_id;
};

// Stands in for the recommendation page. Results are kept in order of arrival, so results[1]
// belongs to the second file parsed.
class TestTarget : public IAdsTarget {
public:
    int OnGotAds(int32_t result, std::vector<RcmmdAds*>* ads) override {
        results.push_back(result);
        sizes.push_back(ads ? ads->size() : 0);
        return 0;
    }
    std::vector<int32_t> results;
    std::vector<size_t> sizes;
};

// The table holds the ads module alone, so these tests run without the other modules. The count in
// kAdsTable must follow the length of this array.
const ModuleCenterEntry kAdsModules[] = {{MODULE_ADS, MakeModuleFactory<CAds>, nullptr}};
const ModuleCenterTable kAdsTable = {kAdsModules, 1, nullptr};

class AdsHome : public catalogue_test::CatalogueHome {
protected:
    // The host settings and the observer are in place before the module is first asked for, so
    // nothing is requested with an unset host and no answer goes uncounted.
    void SetUp() override {
        CatalogueHome::SetUp();
        // The pinned time lies on different days in the two zones: 20:00 UTC plus eight hours is
        // 04:00 the next morning. A label made from the UTC date would read 20130430 instead of
        // 20130501 and fail the first test.
        fnd::set_date_source([] { return fnd::Date{kPinnedNow}; });
        fnd::set_device_date_settings(fnd::DateSettings{"en_US", "Asia/Shanghai"});
        // The two host settings differ in form: the ad list takes a bare host and port, before
        // which a date label can be put, while the dispatch setting takes the service's whole base
        // URL.
        ASSERT_EQ(dxe_settings_set_str(ADS_AD_LIST_HOST_KEY, ("localhost:" + std::to_string(service.port())).c_str()),
                  0);
        ASSERT_EQ(dxe_settings_set_str(ADS_AD_DISPATCH_HOST_KEY, service.url("").c_str()), 0);
        qn_protoRegHandlerOf(*observer, kAnswer);
        host = ZVHandleOf<IMovieInfoHost>(qn_protoCallGet("getAdsHandle:", Value()));
        ads = ZVModule<CAds>(MODULE_ADS);
        ASSERT_NE(ads, nullptr);
        // The handle that comes through the protocol centre must be the loaded module itself. The
        // cast to IMovieInfoHost matters because a base subobject may lie at another address than
        // the CAds object that holds it.
        ASSERT_EQ(host, static_cast<IMovieInfoHost*>(ads));
    }
    // The observer goes first, so nothing is reported to it while the rest is taken down. The date
    // source and date settings are set through free functions and outlive the fixture, so they are
    // put back for the next test.
    void TearDown() override {
        qn_protoUnregHandlerOf(*observer, kAnswer);
        fnd::set_device_date_settings(std::nullopt);
        fnd::set_date_source(nullptr);
        CatalogueHome::TearDown();
    }
    const ModuleCenterTable& table() const override { return kAdsTable; }

    // Asks for the movie's pre-roll ads and waits for the nth answer to have been handled.
    void Ask(int movieId, TestGuest& guest, int guestId, size_t nth) {
        // The request is a local that lives until the wait below is over. nth counts all the
        // answers heard since the test began, not those of this call, so callers pass 1, 2, 3 in
        // turn; a repeated number would end the wait at once.
        ReqBeforeBatchAdsParams request;
        request.guestId = guestId;
        request.movieId = movieId;
        EXPECT_EQ(host->ReqBeforeBatchAds(&request, &guest), 0);
        loop.run_until([&] { return observer->heard.size() >= nth; });
    }

    IMovieInfoHost* host = nullptr;
    CAds* ads = nullptr;
    std::shared_ptr<AnswerObserver> observer = std::make_shared<AnswerObserver>();
};

// Follows one good reply all the way: the URL asked, the record handed to the guest and each text
// field of the first ad.
TEST_F(AdsHome, ThreeAdsFromTheDateLabelledHost) {
    TestGuest guest(41);
    Ask(3, guest, 41, 1);
    ASSERT_EQ(guest.answers.size(), 1u);
    const ReqBeforeBatchAdsParams& a = guest.answers[0];
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.guestId, 41);
    EXPECT_EQ(a.count, 3);
    // The total is the sum of the ads' own lengths, 50 here.
    EXPECT_EQ(a.totalLength, 15 + 30 + 5);
    const AdsInfo& first = a.entries[0];
    EXPECT_EQ(first.adId, 501);
    EXPECT_EQ(first.adLen, 15);
    EXPECT_EQ(first.sdkProvider, 1);
    EXPECT_EQ(first.sdkCompany, 4);
    EXPECT_EQ(first.adUrlNumber, 2u);  // the last of the two attributes, truncated
    EXPECT_EQ(first.playUrl, "http://ads.test/501.mp4");
    EXPECT_EQ(first.adUrl, "http://ads.test/501");
    EXPECT_EQ(first.clickReportUrl, "http://ads.test/501/click");
    EXPECT_EQ(first.clickOutReportUrl, "http://ads.test/501/out");
    EXPECT_EQ(first.otherReportUrl, "http://ads.test/501/other");
    EXPECT_EQ(first.startPvUrl, "http://ads.test/501/pv");
    EXPECT_EQ(first.startPv3Url, "http://ads.test/501/pv3");
    EXPECT_EQ(first.startLinkUrl, "http://ads.test/501/link");
    EXPECT_EQ(first.thirdClickMonitorUrl, "http://ads.test/501/third");
    EXPECT_EQ(a.entries[1].adId, 502);
    EXPECT_EQ(a.entries[1].adUrl, "");  // nothing of the first ad leaks into the next
    EXPECT_EQ(a.entries[2].playUrl, "http://ads.test/503.mp4");
    // The place after the last ad keeps a zero id, so a reader who goes past count finds no stale
    // ad.
    EXPECT_EQ(a.entries[3].adId, 0);
    EXPECT_EQ(guest.others, 0);

    std::vector<test_support::SampleRequest> asked = service.requests();
    ASSERT_EQ(asked.size(), 1u);
    // The label goes before the configured host and the port stays at the end, as in
    // 20130501.localhost:port.
    EXPECT_EQ(asked[0].header("Host"), "20130501.localhost:" + std::to_string(service.port()));
    // rfind with position 0 can match only at the start, so this is a prefix check. The closing &
    // shows that more parameters follow, which are left unpinned.
    EXPECT_EQ(asked[0].target.rfind(std::string("/adlistrequest?positionid=1888&pid=") + dxe_get_peerid() +
                                        "&movieid=3&",
                                    0),
              0u)
        << asked[0].target;
}

// The four replies go through one module in one test, so anything kept from an earlier reply would
// show. Movie 15 fills ten places, and movie 2, whose ads carry no index, must still begin at
// entry 0. Movie 4's lone ad at index 3 also ends up at entry 0, because the gaps are closed.
TEST_F(AdsHome, EntriesFromZeroInPlaceOrderWhateverTheReplyBefore) {
    struct Case {
        int movieId;
        int count, total;
        std::vector<int> ids;
    } cases[] = {
        {4, 1, 7, {601}},                                                     // index 3 alone
        {15, 10, 55, {800, 801, 802, 803, 804, 805, 806, 807, 808, 809}},  // places past 9 dropped
        {2, 2, 30, {701, 702}},                                             // no index: a new reply starts at 0
        {5, 2, 11, {902, 903}},  // a negative or huge index dropped; a place given twice keeps the later ad
    };
    TestGuest guest(5);
    size_t nth = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movieId);
        Ask(c.movieId, guest, 5, ++nth);
        ASSERT_EQ(guest.answers.size(), nth);
        const ReqBeforeBatchAdsParams& a = guest.answers.back();
        EXPECT_EQ(a.result, 0);
        EXPECT_EQ(a.count, c.count);
        EXPECT_EQ(a.totalLength, c.total);
        // The loop runs over all the places, not just the filled ones: beyond the expected ids
        // each entry must read 0, which would catch an ad left over from the reply before.
        for (size_t i = 0; i < ADS_BEFORE_BATCH_MAX; ++i)
            EXPECT_EQ(a.entries[i].adId, i < c.ids.size() ? c.ids[i] : 0) << i;
    }
}

// The link kind is the last attribute of ad_url cut toward zero; one that is
// no number within 32 bits unsigned reads 0.
TEST_F(AdsHome, ALinkKindOutsideThirtyTwoBitsReadsZero) {
    // 4294967295 is the largest value that fits and 4294967296 the first that does not. 4294967301
    // would wrap to 5 if only its low 32 bits were kept, so reading 0 shows that the range is
    // checked before the conversion.
    const struct {
        const char* kind;
        uint32_t read;
    } cases[] = {{"2.9", 2},         {"4294967295", 4294967295u}, {"4294967296", 0}, {"4294967301", 0},
                 {"-1", 0},          {"-0.5", 0},                 {"1e300", 0},       {"nan", 0},
                 {"inf", 0},         {"x", 0}};
    TestGuest guest(5);
    size_t asked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string file = root + "/ad_list.xml";
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // flushed and closed before the service is told to serve it. kind stands after type
        // because the last attribute is the one read.
        std::ofstream(file, std::ios::trunc)
            << "<ad_list><ad_info index=\"0\" ad_id=\"1\" ad_len=\"5\"><ad_play_url>http://ads.test/1.mp4"
               "</ad_play_url><ad_url type=\"1\" kind=\"" << c.kind << "\">http://ads.test/1</ad_url></ad_info>"
               "</ad_list>";
        test_support::SampleReply reply;
        reply.body_file = file;
        // The reply set here replaces the sample list for the path whatever the query, so asking
        // for movie 3 returns the file just written.
        service.set_reply("/adlistrequest", reply);
        Ask(3, guest, 5, ++asked);
        ASSERT_EQ(guest.answers.size(), asked);
        EXPECT_EQ(guest.answers.back().result, 0);
        EXPECT_EQ(guest.answers.back().entries[0].adUrlNumber, c.read);
    }
}

// An address as the ad-list host is asked itself: a day's label before an
// address names no host, and would be sent to the resolver.
TEST_F(AdsHome, AnAddressHostIsAskedWithoutTheDateLabel) {
    // Replaces the localhost setting of SetUp with the same service by its address, so only the
    // form of the host differs from the first test.
    ASSERT_EQ(dxe_settings_set_str(ADS_AD_LIST_HOST_KEY, ("127.0.0.1:" + std::to_string(service.port())).c_str()),
              0);
    TestGuest guest(42);
    Ask(3, guest, 42, 1);
    ASSERT_EQ(guest.answers.size(), 1u);
    EXPECT_EQ(guest.answers[0].result, 0);
    EXPECT_EQ(guest.answers[0].count, 3);
    std::vector<test_support::SampleRequest> asked = service.requests();
    ASSERT_EQ(asked.size(), 1u);
    // The Host header must equal the setting unchanged, with no 20130501 in front.
    EXPECT_EQ(asked[0].header("Host"), "127.0.0.1:" + std::to_string(service.port()));
}

// Three ways to fail give the guest the same answer: a 404, a 500 and an empty host setting. The
// HTTP status is not passed on; the result is -1 each time, with no ads and no length.
TEST_F(AdsHome, FailuresAnswerTheirCodeWithoutAds) {
    TestGuest guest(1);
    Ask(99, guest, 1, 1);  // no such list: 404
    test_support::SampleReply broken;
    broken.status = 500;
    service.set_reply("/adlistrequest", broken);
    Ask(3, guest, 1, 2);
    ASSERT_EQ(dxe_settings_set_str(ADS_AD_LIST_HOST_KEY, ""), 0);
    Ask(3, guest, 1, 3);  // no ad-list host: answered at once
    ASSERT_EQ(guest.answers.size(), 3u);
    for (const ReqBeforeBatchAdsParams& a : guest.answers) {
        EXPECT_EQ(a.result, -1);
        EXPECT_EQ(a.count, 0);
        EXPECT_EQ(a.totalLength, 0);
    }
    // Only the first two questions reached the service, so the third was answered without a
    // request.
    EXPECT_EQ(service.request_count("/adlistrequest"), 2u);
}

TEST_F(AdsHome, AnswersForAClearedOrAnotherGuestAreDropped) {
    TestGuest guest(7);
    ReqBeforeBatchAdsParams request;
    request.guestId = 7;
    request.movieId = 3;
    host->ReqBeforeBatchAds(&request, &guest);
    // The guest is cleared before the loop runs, while the request is still open. The answer is
    // heard by the observer all the same, but the guest must not be called.
    host->ClearMovieInfoGuest();
    loop.run_until([&] { return observer->heard.size() >= 1; });
    Ask(3, guest, 8, 2);  // an id the guest does not own
    EXPECT_TRUE(guest.answers.empty());
    // The observer gets nil in place of the record, so the ads can be had through the guest
    // callback alone.
    EXPECT_TRUE(observer->heard[0].is_nil());

    // Without the module the answer is freed undelivered.
    auto record = std::make_unique<BeforeBatchParam>();
    record->answer.guestId = 7;
    // Neither host nor ads is used after this, since both point to the module being unloaded.
    ASSERT_EQ(QNWX::CQNModuleManager::GetInstance().UnloadModule(MODULE_ADS), 0);
    ASSERT_EQ(qn_protoCallRsp_C(kAnswer, record), 1);
    // The observer is registered apart from the module, so it still hears the third answer, and
    // that ends the wait.
    loop.run_until([&] { return observer->heard.size() >= 3; });
    EXPECT_TRUE(guest.answers.empty());
}

// The recommendation ads come in two halves. ReqRcmmdAds remembers the target and empties the list
// without sending; the reply is then fed in from a file, and the module fills the list and tells
// the target.
TEST_F(AdsHome, RecommendationAdsFromTheDispatchReply) {
    TestTarget target;
    ads->ReqRcmmdAds(&target);
    EXPECT_TRUE(ads->GetRcmmdAdsList().empty());
    EXPECT_TRUE(target.results.empty());  // prepared, not sent
    ReqFileParams prepared = CAds::RcmmdAdsRequest();
    EXPECT_EQ(prepared.url.rfind(service.url("/AdDispatch?act=0&adv=2&"), 0), 0u) << prepared.url;
    EXPECT_EQ(prepared.saveDir, cacheDir + "ads");
    EXPECT_EQ(prepared.fileName, "rcmmd_ads.xml");
    EXPECT_EQ(prepared.tag, ADS_TAG_RCMMD);

    // The tag and the module id say who reads the parsed file and as which kind of reply, so both
    // must match the prepared request for the ads to arrive.
    ReqXmlParams params;
    params.tag = ADS_TAG_RCMMD;
    params.moduleId = MODULE_ADS;
    ASSERT_EQ(CDataProxy::GetInstance()->ParseXmlFile(test_support::SampleService::replies_dir() + "/AdDispatch", params),
              0);
    // No loop runs between the parse and this check, so the target is told before ParseXmlFile
    // returns.
    EXPECT_EQ(target.results, std::vector<int32_t>{0});
    // The list is a reference to the module's own and its items are pointers, so both ads are
    // checked before the next reply is parsed and before the next request empties the list.
    const std::vector<RcmmdAds*>& list = ads->GetRcmmdAdsList();
    ASSERT_EQ(list.size(), 2u);
    const RcmmdAds& carousel = *list[0];
    EXPECT_TRUE(carousel.isCarousel);
    // ad_page counts from 1 and rmd_index from 0, yet both end up as a tab index from 0: page 1
    // and index 0 name the same tab.
    EXPECT_EQ(carousel.tabIndex, 0);  // ad_page 1
    // This id is above 4294967295, so it would be cut if it passed through a 32-bit integer on the
    // way.
    EXPECT_EQ(carousel.adId, 9000000001u);
    EXPECT_EQ(carousel.pos, 2);
    EXPECT_EQ(carousel.action, 3);
    EXPECT_EQ(carousel.adUrl, "http://ads.test/r1");
    EXPECT_EQ(carousel.title, "轮播广告");
    EXPECT_EQ(carousel.shortIntro, "intro 1");
    EXPECT_EQ(carousel.posterUrl, "http://ads.test/r1.jpg");
    EXPECT_EQ(carousel.clickReportUrl, "http://ads.test/r1/click");
    EXPECT_EQ(carousel.otherReportUrl, "http://ads.test/r1/other");
    EXPECT_EQ(carousel.otherClickReportUrl, "http://ads.test/r1/other_click");
    const RcmmdAds& row = *list[1];
    EXPECT_FALSE(row.isCarousel);
    EXPECT_EQ(row.tabIndex, 0);  // rmd_index 0
    EXPECT_EQ(row.adId, 7u);
    EXPECT_EQ(row.pos, 4);
    EXPECT_EQ(row.action, 1);
    EXPECT_EQ(row.title, "海报广告");
    EXPECT_EQ(row.posterUrl, "http://ads.test/r2.jpg");
    EXPECT_EQ(row.otherClickReportUrl, "http://ads.test/r2/other_click");

    // A file that cannot be read as a reply fails the parse, and the target is still told, with a
    // code other than 0, so a page waiting for ads is not left without an answer.
    EXPECT_NE(CDataProxy::GetInstance()->ParseXmlFile(test_support::SampleService::replies_dir() + "/data.txt", params),
              0);
    EXPECT_EQ(target.results.size(), 2u);
    EXPECT_NE(target.results[1], 0);
    ads->ReqRcmmdAds(&target);
    // A new request empties the list at once, before any reply.
    EXPECT_TRUE(ads->GetRcmmdAdsList().empty());
    EXPECT_EQ(service.request_count("/AdDispatch"), 0u);
}

}  // namespace
