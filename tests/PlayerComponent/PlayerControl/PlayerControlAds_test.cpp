// The ads before an online movie through the real ads and report modules:
// the sample service answers the pre-roll list (its ads are short nginx
// clips, its report URLs the service's own), the report module sends the
// start and end reports, the history module keeps the ad record with its
// paused download task. The ad span is set once per process, so each span
// runs in a process of its own (as CTest runs every test).
#include <gtest/gtest.h>

#include "control_home.h"
#include "iVistelLogic/CRecord.h"
#include "iVistelLogic/History/HistoryConfigRecords.h"

namespace {

using control_test::ControlHome;

class PlayerControlAds : public ControlHome {
protected:
    void SetUp() override {
        ControlHome::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (CPlayerControl::AdsSpan() != 0) GTEST_SKIP() << "the ad span is set once per process";
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ad_list>\n";
        for (const auto& [id, colour] : {std::pair<int, const char*>{801, "orange"}, {802, "white"}}) {
            const std::string n = std::to_string(id);
            xml += "<ad_info ad_id=\"" + n + "\" ad_len=\"4\"><ad_play_url>" + nginx.url("/c/short_") + colour +
                   ".mkv</ad_play_url><startPv>" + service.url("/monitor.txt?ev=start" + n) +
                   "</startPv><ad_click_tj_url>" + service.url("/monitor.txt?ev=end" + n) +
                   "</ad_click_tj_url><ad_click_out_tj_url>" + service.url("/monitor.txt?ev=click" + n) +
                   "</ad_click_out_tj_url><ad_url>http://link.test/" + n + "</ad_url></ad_info>\n";
        }
        xml += "</ad_list>\n";
        ServeAds(xml);
        list = ServeList(74, {{{{{2, "/c/red.mkv"}}}}});
    }
    void ServeAds(const std::string& xml) {
        const std::string file = service.state_dir() + "/ads.xml";
        ASSERT_TRUE(test_support::write_file(file, xml));
        test_support::SampleReply reply;
        reply.body_file = file;
        service.set_reply("/adlistrequest", reply);
    }
    // The report URLs the service got, in order ("ev=..." and what follows).
    std::vector<std::string> Reports() const {
        std::vector<std::string> out;
        for (const test_support::SampleRequest& r : service.requests())
            if (r.target.rfind("/monitor.txt?", 0) == 0) out.push_back(r.target.substr(13));
        return out;
    }
    bool WaitReports(size_t count) {
        return Pump([&] { return Reports().size() >= count; }, 20);
    }
    // The colours of the next count sources opened.
    std::vector<std::string> Opened(int count) {
        std::vector<std::string> colours;
        for (int i = 0; i < count; ++i) {
            const int loads = owner.count("rspLoadResult:");
            const PostedResult opened = WaitPost("rspLoadResult:", loads + 1);
            colours.push_back(opened.value == 0 ? Shown(view.frames()) : "failed");
        }
        return colours;
    }
    void Load(uint32_t span) {
        PlayerLoadRequest request = Online(74, 0, list);
        request.vod.adSpan = span;
        ASSERT_EQ(control->Load(&request), 0);
    }
    static bool Starts(const std::string& report, const std::string& prefix) {
        return report.rfind(prefix, 0) == 0;
    }
    std::string list;
};

TEST_F(PlayerControlAds, SpanOnePlaysAnAdToItsEndThenTheMovieThenNoneThenAdsAgain) {
    NewControl();
    control->SetSkipAdvertisement(false);
    const uint32_t counter = CPlayerControl::AdsLoadCounter();
    const int types = owner.count("rspPlayType:");
    Load(1);
    // The ad first (the first load result is the ad's, after its start report), then the movie.
    const int loads = owner.count("rspLoadResult:");
    const PostedResult adOpened = WaitPost("rspLoadResult:", loads + 1);
    ASSERT_EQ(adOpened.value, 0);
    EXPECT_EQ(owner.wait("rspPlayType:", types + 1, 0).value, 1);
    EXPECT_EQ(control->GetPlayPhase(), CPlayerControl::PHASE_AD);
    EXPECT_EQ(control->GetCurAdsTime(), 4);
    EXPECT_EQ(control->GetAdsTotalTime(), 8);
    EXPECT_EQ(control->GetRemainingAdsCount(), 2);
    EXPECT_EQ(control->GetRemainingAdsTotalTime(), 8);
    EXPECT_EQ(Shown(view.frames()), "orange");
    ASSERT_TRUE(WaitReports(1));
    EXPECT_TRUE(Starts(Reports()[0], "ev=start801&c=1&play_len=4&u1=")) << Reports()[0];
    EXPECT_EQ(CPlayerControl::AdsSpan(), 2u);

    EXPECT_EQ(Opened(1), (std::vector<std::string>{"red"}));
    EXPECT_EQ(control->GetPlayPhase(), CPlayerControl::PHASE_MOVIE);
    ASSERT_TRUE(WaitReports(2));
    const std::string end = Reports()[1];
    EXPECT_TRUE(Starts(end, "ev=end801&c=1&play_len=4&") || Starts(end, "ev=end801&c=1&play_len=3&")) << end;
    EXPECT_EQ(CPlayerControl::AdsLoadCounter(), counter + 1);  // the ad seen to its end
    // The ad record with the task made for the ad (paused when made; the
    // engine's read of the ad may have started it since).
    CRecord<_AdRecord> records(std::string(CQNLogicKits::getCacheDir()) + HISTORY_AD_DIR HISTORY_AD_FILE);
    _AdRecord ad;
    ad.adId = 801;
    ad.kind = 3;
    ASSERT_GT(records.getUniqueRecord(ad), 0);  // its node id
    ASSERT_NE(ad.taskId, 0u);
    const char* taskUrl = dxe_get_task_url(ad.taskId);
    ASSERT_NE(taskUrl, nullptr);
    EXPECT_EQ(std::string(taskUrl), nginx.url("/c/short_orange.mkv"));

    // The next load plays none and counts the movie start.
    CloseAndWait();
    const int typesBefore = owner.count("rspPlayType:");
    Load(1);
    EXPECT_EQ(Opened(1), (std::vector<std::string>{"red"}));
    EXPECT_EQ(owner.count("rspPlayType:"), typesBefore + 1);
    EXPECT_EQ(owner.wait("rspPlayType:", typesBefore + 1, 0).value, 0);
    EXPECT_EQ(CPlayerControl::AdsLoadCounter(), counter + 2);

    // The third plays ads again.
    CloseAndWait();
    Load(1);
    EXPECT_EQ(Opened(2), (std::vector<std::string>{"orange", "red"}));
}

TEST_F(PlayerControlAds, SpanZeroPlaysEveryAdAndASkippedAdSendsNoEndReport) {
    NewControl();
    control->SetSkipAdvertisement(false);
    Load(0);
    EXPECT_EQ(Opened(1), (std::vector<std::string>{"orange"}));
    EXPECT_EQ(CPlayerControl::AdsSpan(), 1u);
    int64_t position = 0;
    ASSERT_TRUE(Pump([&] {
        control->GetCurrentTime(&position);
        return position >= 1;
    }, 20));
    control->Close(false);  // the user's skip after a second
    EXPECT_EQ(Opened(1), (std::vector<std::string>{"white"}));
    EXPECT_EQ(control->GetRemainingAdsCount(), 1);
    EXPECT_EQ(control->GetRemainingAdsTotalTime(), 4);  // the first ad's length taken off
    uint32_t kind = 9;
    std::string link;
    control->GetAdRelatedUrl(&kind, &link);
    EXPECT_EQ(link, "http://link.test/802");
    ASSERT_TRUE(WaitReports(2));
    EXPECT_EQ(control->ReportWhenClickAds(), 1);
    EXPECT_EQ(Opened(1), (std::vector<std::string>{"red"}));
    ASSERT_TRUE(WaitReports(4));
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_TRUE(Starts(reports[0], "ev=start801&"));
    EXPECT_TRUE(Starts(reports[1], "ev=start802&"));
    EXPECT_TRUE(Starts(reports[2], "ev=click802&c=1&"));
    EXPECT_TRUE(Starts(reports[3], "ev=end802&c=1&"));
}

TEST_F(PlayerControlAds, AnHttpsOrEmptyAdUrlIsNeverPlayed) {
    NewControl();
    control->SetSkipAdvertisement(false);
    for (const std::string& url : {std::string("https://127.0.0.1:") + std::to_string(nginx.port()) +
                                       "/c/short_orange.mkv",
                                   std::string()}) {
        SCOPED_TRACE("ad URL \"" + url + "\"");
        ServeAds("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ad_list><ad_info ad_id=\"803\" ad_len=\"4\">"
                 "<ad_play_url>" + url + "</ad_play_url></ad_info></ad_list>\n");
        const int types = owner.count("rspPlayType:");
        Load(0);
        EXPECT_EQ(Opened(1), (std::vector<std::string>{"red"}));
        EXPECT_EQ(owner.count("rspPlayType:"), types + 1);
        EXPECT_EQ(owner.wait("rspPlayType:", types + 1, 0).value, 0);
        ASSERT_NE(control->GetAdsParams(), nullptr);
        EXPECT_EQ(control->GetAdsParams()->count, 1);  // the list was read
        CloseAndWait();
    }
}

TEST_F(PlayerControlAds, NoAdForASkippedSettingOrAResumeInALaterPart) {
    // The skip setting (as after Init).
    NewControl();
    Load(0);
    EXPECT_EQ(Opened(1), (std::vector<std::string>{"red"}));
    CloseAndWait();
    // A record resuming in part 1.
    const std::string twoParts = ServeList(75, {{{{{2, "/c/red.mkv"}}, {{2, "/c/lime.mkv"}}}}});
    VodPlayRecord record;
    record.movieId = 75;
    record.partIndex = 1;
    record.playSecond = 5;
    ASSERT_EQ(History()->AddVodPlayRecord(&record), 0);
    control->SetSkipAdvertisement(false);
    const PlayerLoadRequest resume = Online(75, 0, twoParts);
    ASSERT_EQ(control->Load(&resume), 0);
    EXPECT_EQ(Opened(1), (std::vector<std::string>{"lime"}));
    EXPECT_EQ(control->GetMovieInfo()->adMediaUrl, "");
    EXPECT_TRUE(Reports().empty());
}

// The adapter's timers on a virtual clock.
class PlayerControlAdTimeout : public PlayerControlAds {
protected:
    void SetUp() override {
        PlayerControlAds::SetUp();
        owner.timer_loop = &timers;
    }
    void TearDown() override {
        PlayerControlAds::TearDown();
        owner.timer_loop = nullptr;
    }
    std::shared_ptr<fnd::VirtualClock> clock = std::make_shared<fnd::VirtualClock>();
    fnd::RunLoop timers{clock};
};

// The first ad's server holds its open: a failed open result sends no start
// report (the ad was never seen); 35 s on, the adapter closes it with no end
// report, the next ad plays to its end, then the movie.
TEST_F(PlayerControlAdTimeout, AnAdThatNeverOpensIsClosedAt35SecondsWithoutAnEndReport) {
    control_test::HeldServer held;
    ASSERT_TRUE(held.start());
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ad_list>\n";
    for (const auto& [id, url] : {std::pair<int, std::string>{801, held.url("/ads/held.mkv")},
                                  {802, nginx.url("/c/short_white.mkv")}}) {
        const std::string n = std::to_string(id);
        xml += "<ad_info ad_id=\"" + n + "\" ad_len=\"4\"><ad_play_url>" + url + "</ad_play_url><startPv>" +
               service.url("/monitor.txt?ev=start" + n) + "</startPv><ad_click_tj_url>" +
               service.url("/monitor.txt?ev=end" + n) + "</ad_click_tj_url></ad_info>\n";
    }
    ServeAds(xml + "</ad_list>\n");
    NewControl();
    control->SetSkipAdvertisement(false);
    Load(0);
    ASSERT_TRUE(Pump([&] { return held.wait_held(0); }, 20));
    ASSERT_EQ(control->GetPlayPhase(), CPlayerControl::PHASE_AD);
    ASSERT_EQ(control->GetMovieInfo()->adId, 801u);
    const int loads = owner.count("rspLoadResult:");
    control->PlayerPerformOpenCmdHandler(control->GetCurrentEzvObject(), -1);  // as the engine reports a failure
    EXPECT_EQ(WaitPost("rspLoadResult:", loads + 1).value, -1);

    const int closes = owner.count("rspCloseResult:");
    fnd::advance(timers, *clock, 34.9);
    EXPECT_EQ(owner.count("loadMovieTimeoutProc:"), 0);
    fnd::advance(timers, *clock, 0.2);
    ASSERT_EQ(owner.count("loadMovieTimeoutProc:"), 1);
    held.release();  // the engine's open ends, then the close waiting behind it
    ASSERT_NE(WaitPost("rspCloseResult:", closes + 1).engineId, -2);
    EXPECT_TRUE(Pump([&] {
        return control->GetPlayPhase() == CPlayerControl::PHASE_MOVIE &&
               control_test::colour_of(view.last_center_yuv()) == "red";
    }, 40));
    ASSERT_TRUE(WaitReports(2));
    Pump([] { return false; }, 0.2);  // nothing further on its way
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 2u) << reports[0];
    EXPECT_TRUE(Starts(reports[0], "ev=start802&")) << reports[0];
    EXPECT_TRUE(Starts(reports[1], "ev=end802&c=1&")) << reports[1];
}

}  // namespace
