// The recommendation table on the toolkit's driver: blocks and rows from
// the module's positional arrays, the rolling posters' pages, which pages a
// big poster's file reaches, their ad impressions and the pause while the
// table moves, and what a tap on an item does by its action.
#include "iVistelUI/Rcmmd/RecommendTableController.h"

#include "iVistelUI/Common/QNWebViewController.h"
#include "iVistelUI/Rcmmd/rcmmd_fixture.h"
#include "iVistelUI/Search/search_fixture.h"
#include "support/recording_url_opener.h"

namespace {

using fnd::Value;
using namespace rcmmd_test;

std::vector<Value::Array> Posters(int n) {
    std::vector<Value::Array> out;
    for (int i = 1; i <= n; ++i) out.push_back(Poster(i, "轮播" + std::to_string(i)));
    return out;
}

class RecommendTableTest : public HomeTest {
protected:
    void LoadPosters(int n) {
        Script(Value::array({Block("精选")}), {List({Item(11, "熊猫")})}, List(Posters(n)));
        Load();
    }
    QNZVPageView& pager() { return *table().posterRollContainer(); }
    // The image each real page shows now.
    std::vector<const ui::Image*> PageImages() {
        std::vector<const ui::Image*> out;
        for (int i = 0; i < pager().pageNumber(); ++i) {
            auto holder = std::dynamic_pointer_cast<RecommendHolderView>(pager().pageAtIndex(i));
            out.push_back(holder ? holder->imageView->image().get() : nullptr);
        }
        return out;
    }
    void BigPosterArrives(int id, int result = 0, int movieType = 0) {
        Respond("rspRcmmdBigPoster:", Value::array({Value(movieType), Value(result), rcmmd::movieIdValue(id),
                                                    Value(SamplePoster("rcmmd_sample_poster_" + std::to_string(1 + id % 3))),
                                                    Value(0)}));
    }
};

// Two blocks make three rows (the landscape block 157 high, the footer 54);
// the arrays' slots reach their fields.
TEST_F(RecommendTableTest, BlocksRowsAndFieldsFromTheArrays) {
    Value::Array ad = Item(-2, "广告");
    ad[8] = Value(2.7);
    ad[9] = Value(true);
    ad[13] = Value(1);
    ad[16] = Value("1080P");
    ad[17] = Value("90分钟");
    Value::Array poster = Poster(7, "大图");
    poster[0] = Value(0xFFFFFFF9ull);  // the module's 32-bit -7 widened as unsigned
    Script(Value::array({Block("晚会", 5, 1, "http://127.0.0.1:9/tab"), Block("精选", 100)}),
           {List({ad}), List({Item(11, "熊猫")})}, List({poster}));
    centre->setAnswer("getMoviePosterPath:", [](const Value& p) {
        return Value("/posters/" + std::to_string(p.at(0).uint64_value()) + "_" + std::to_string(p.at(1).int_value()) +
                     (p.at(2).bool_value() ? "_big" : ""));
    });
    Load();

    ui::TableView& list = table().tableView();
    ASSERT_EQ(list.numberOfRowsInSection(0), 3);
    EXPECT_EQ(list.rectForRowAtIndexPath({0, 0}).size.height, rcmmd::kLandscapeRowHeight);
    EXPECT_EQ(list.rectForRowAtIndexPath({0, 1}).size.height, rcmmd::kPortraitRowHeight);
    EXPECT_EQ(list.rectForRowAtIndexPath({0, 2}).size.height, rcmmd::kFooterRowHeight);

    const MovieData& tab = *table().tabInfos()[0];
    EXPECT_EQ(fnd::utf8_of(tab.name), "晚会");
    EXPECT_EQ(tab.action, 5);
    EXPECT_EQ(fnd::utf8_of(tab.actionUrl()), "http://127.0.0.1:9/tab");
    EXPECT_EQ(tab.pic_mode, 1);

    const MovieData& m = *table().movieListData()[0][0];
    EXPECT_EQ(m.movieId, -2);
    EXPECT_EQ(m.payType, 2);
    EXPECT_TRUE(m.isAds);
    EXPECT_EQ(m.autoplay, 1);
    EXPECT_EQ(fnd::utf8_of(m.cornerInfo), "1080P");
    EXPECT_EQ(fnd::utf8_of(m.duration), "90分钟");
    EXPECT_EQ(m.pic_mode, 1);
    EXPECT_FALSE(m.seen);
    EXPECT_EQ(fnd::utf8_of(m.thumbnailPath), "/posters/18446744073709551614_1");
    EXPECT_EQ(table().movieListData()[1][0]->pic_mode, 0);

    const MovieData& big = *table().posterListData()[0];
    EXPECT_EQ(big.movieId, -7);
    EXPECT_EQ(fnd::utf8_of(big.versionTag), "独播");
    EXPECT_EQ(fnd::utf8_of(big.thumbnailPath), "/posters/4294967289_1_big");
    // Asked for with the id as the module gives it back, once.
    EXPECT_EQ(centre->callsOf("reqRcmmdBigPoster:"),
              std::vector<Value>{Value::array({Value(0), Value(0xFFFFFFFFFFFFFFF9ull), Value("http://127.0.0.1:9/big7.jpg")})});
}

// One poster: one page, not circular; three and five: the pages wrap with a
// copy at each end; the dots are 10 N - 5 wide in the middle.
TEST_F(RecommendTableTest, PosterPagesByCount) {
    for (int n : {1, 3, 5}) {
        SCOPED_TRACE(n);
        NewPage();
        LoadPosters(n);
        EXPECT_EQ(int(pager().subviews().size()), n == 1 ? 1 : n + 2);
        EXPECT_EQ(pager().pageCircled(), n > 1);
        EXPECT_EQ(table().pageIndicator()->pageNumber(), n);
        const ui::Rect dots = table().pageIndicator()->frame();
        EXPECT_EQ(dots.size.width, 10.0f * n - 5);
        EXPECT_EQ(dots.origin.x, (pager().frame().size.width - dots.size.width) / 2);
        EXPECT_EQ(table().posterPageTitle()->text().utf8(), "轮播1");
    }
}

// With five posters a file for a poster two pages away is kept and shown once
// it is a neighbour; with three every page is a neighbour, and poster 0's
// file reaches the copy at the end too. A failed reply asks again next time.
TEST_F(RecommendTableTest, BigPostersReachTheCurrentPageAndItsNeighbours) {
    LoadPosters(5);
    std::vector<const ui::Image*> before = PageImages();
    BigPosterArrives(3);  // poster index 2
    EXPECT_FALSE(fnd::is_empty_text(table().posterListData()[2]->thumbnailPath));
    EXPECT_EQ(PageImages()[2], before[2]);
    BigPosterArrives(2, 0, 1);  // another movie type: not this table's
    EXPECT_TRUE(fnd::is_empty_text(table().posterListData()[1]->thumbnailPath));
    pager().setPageIndex(1);
    EXPECT_NE(PageImages()[2], before[2]);

    BigPosterArrives(4, -1);
    EXPECT_FALSE(table().posterListData()[3]->reqThumbnail);
    centre->clearCalls();
    table().refreshRollingPosters();
    EXPECT_EQ(centre->callsOf("reqRcmmdBigPoster:").size(), 5u) << "rebuilt, every poster is asked again";

    NewPage();
    LoadPosters(3);
    before = PageImages();
    auto tail = std::dynamic_pointer_cast<RecommendHolderView>(pager().tailPageIfCircled());
    BigPosterArrives(1);
    BigPosterArrives(3);
    EXPECT_NE(PageImages()[0], before[0]);
    EXPECT_NE(PageImages()[2], before[2]);
    ASSERT_NE(tail->imageView->image(), nullptr);
    EXPECT_EQ(tail->imageView->image()->size().width, 320);
}

// A page coming into view fades its poster in over the placeholder once the
// poster's file gave a picture; a file that gave none leaves the placeholder.
TEST_F(RecommendTableTest, APosterWithoutAPictureLeavesThePlaceholderShown) {
    LoadPosters(3);
    const auto holder = [&](int i) { return std::dynamic_pointer_cast<RecommendHolderView>(pager().pageAtIndex(i)); };
    Respond("rspRcmmdBigPoster:", Value::array({Value(0), Value(0), rcmmd::movieIdValue(2),
                                                Value(root + "/no_such_poster.jpg"), Value(0)}));
    BigPosterArrives(3);
    pager().setPageIndex(1);
    driver->settle();
    ASSERT_NE(holder(1), nullptr);
    EXPECT_EQ(holder(1)->imageView->image(), nullptr);
    EXPECT_EQ(holder(1)->backgroundImageView->alpha(), 1.0f);
    pager().setPageIndex(2);
    driver->settle();
    ASSERT_NE(holder(2)->imageView->image(), nullptr);
    EXPECT_EQ(holder(2)->imageView->alpha(), 1.0f);
    EXPECT_EQ(holder(2)->backgroundImageView->alpha(), 0.0f);
}

// From the last poster to the first (circularly forward) only poster 1 is updated.
TEST_F(RecommendTableTest, LastToFirstUpdatesPosterOneOnly) {
    LoadPosters(5);
    pager().setPageIndex(4);
    driver->settle();
    ASSERT_EQ(table().pageIndicator()->pageIndex(), 4);
    for (const auto& poster : table().posterListData())
        poster->thumbnailPath = fnd::UString(SamplePoster("rcmmd_sample_poster_1"));
    const std::vector<const ui::Image*> before = PageImages();
    pager().forwardToNextPage();
    driver->settle();
    ASSERT_EQ(pager().pageIndex(), 0);
    const std::vector<const ui::Image*> after = PageImages();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i] != before[i], i == 1) << i;
}

// An ad poster coming into view reports its impression, unless a video plays;
// the posters roll every 5 s, and not while the table is dragged.
TEST_F(RecommendTableTest, AdImpressionsAndRollingWhileTheTableMoves) {
    ASSERT_NO_FATAL_FAILURE(StartReports());
    std::vector<Value::Array> posters = Posters(3);
    for (int i : {1, 2}) {
        posters[i][6] = Value(true);
        const std::string path = "/ad/shown" + std::to_string(i);
        posters[i][7] = Value(service.url(path + "?ad=" + std::to_string(i)));
        test_support::SampleReply taken;
        taken.body_file = test_support::SampleService::replies_dir() + "/data.txt";
        service.set_reply(path, taken);
    }
    Script(Value::array({Block("精选")}), {List({Item(11, "熊猫")})}, List(posters));
    Load();
    driver->advance(rcmmd::kRollInterval);
    EXPECT_EQ(pager().pageIndex(), 1);
    EXPECT_EQ(Reached("/ad/shown1", "", 1), 1u);

    // The table held in a drag.
    ui::TouchSet finger = FingerOnTitle();
    MoveFinger(finger, 20);
    driver->advance(2 * rcmmd::kRollInterval);
    EXPECT_EQ(pager().pageIndex(), 1);
    driver->touchUp(finger);
    driver->settle();
    // Rolling again once the table has come to rest.
    for (int i = 0; i < 3 * rcmmd::kRollInterval && pager().pageIndex() == 1; ++i) driver->advance(1);
    EXPECT_EQ(pager().pageIndex(), 2);
    EXPECT_EQ(Reached("/ad/shown2", "", 1), 1u);

    ASSERT_NO_FATAL_FAILURE(SetPlayerPlaying(true));
    pager().setPageIndex(1);
    driver->runPosted();
    ASSERT_NO_FATAL_FAILURE(SetPlayerPlaying(false));
    pager().setPageIndex(2);
    driver->runPosted();
    EXPECT_EQ(Reached("/ad/shown2", "", 2), 2u);
    EXPECT_EQ(Reached("/ad/shown1", "", 1), 1u) << "none while the video played";
}

// A tap by the item's action: outside the app, playback, the in-app web
// page, the region clip abroad, or the detail page; click or ad reports.
TEST_F(RecommendTableTest, TapsByAction) {
    ui::registerClassByName(search_test::FakeDetailPage::class_info());
    search_test::FakeDetailPage::made().clear();
    ASSERT_NO_FATAL_FAILURE(StartReports());
    test_support::RecordingUrlOpener opener(root);
    Script(Value::array({Block("精选")}), {List({Item(11, "熊猫")})});
    Load();
    struct Case {
        const char* name;
        int action, autoplay;
        bool ad, abroad;
        const char* opened;   // the address handed to the system
        int played;           // the play type, -1 none
        bool web, detail, marked;
    } cases[] = {
        {"OutsideTheApp", 2, 0, false, false, "http://127.0.0.1:9/detail/31", -1, false, false, true},
        {"PlayAtOnce", 4, 0, false, false, nullptr, 0, false, false, true},
        {"AdWebPage", 1, 0, true, false, nullptr, -1, true, false, true},
        {"Autoplay", 0, 1, false, false, nullptr, 0, false, false, true},
        {"Abroad", 0, 0, false, true, nullptr, 7, false, false, false},
        {"DetailPage", 0, 0, false, false, nullptr, -1, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value::Array item = Item(31, c.name);
        item[4] = Value(c.action);
        item[9] = Value(c.ad);
        item[12] = Value(service.url(std::string("/ad/click/") + c.name));
        item[13] = Value(c.autoplay);
        Script(Value::array({Block("精选")}), {List({item})});
        table().setChannelCounts(1);
        centre->setAnswer("getIsAboardIp:", Value(c.abroad));
        table().setHasShowDetailPage(false);
        const size_t plays = shell_test::RecordingPlayerFacade::made().size();
        const size_t pushed = nav->viewControllers().size();
        table().handleMovieDataSelected(table().movieListData()[0][0]);
        driver->settle();
        EXPECT_EQ(table().hasShowDetailPage(), c.marked);

        if (c.played >= 0) {
            ASSERT_EQ(shell_test::RecordingPlayerFacade::made().size(), plays + 1);
            EXPECT_EQ(facade()->params.at(0).int_value(), c.played);
            ASSERT_NO_FATAL_FAILURE(SetPlayerPlaying(false));
        } else {
            EXPECT_EQ(shell_test::RecordingPlayerFacade::made().size(), plays);
        }
        if (c.action == 4) EXPECT_NE(fnd::utf8_of(table().movieListData()[0][0]->detailUrl).find("31"), std::string::npos);
        EXPECT_EQ(nav->viewControllers().size(), pushed + (c.web ? 1 : 0));
        if (c.web) {
            auto web = std::dynamic_pointer_cast<QNWebViewController>(nav->viewControllers().back());
            ASSERT_NE(web, nullptr);
            EXPECT_EQ(fnd::utf8_of(web->title()), c.name);
            nav->popViewControllerAnimated(false);
            driver->settle();
        }
        EXPECT_EQ(search_test::FakeDetailPage::made().size(), c.detail ? 1u : 0u);
        if (c.detail) EXPECT_EQ(search_test::FakeDetailPage::made()[0]->movie->movieId, 31);
        if (c.ad) EXPECT_EQ(Reached(std::string("/ad/click/") + c.name, "", 1), 1u);
        if (c.opened) EXPECT_EQ(opener.opened(), std::vector<std::string>{c.opened});
    }
    // Every tap that was no ad sent a click report of the home page.
    EXPECT_EQ(Reached("/?u=iphone_click&", "&u7=1&", 5), 5u);
    ui::unregisterClassByName("MovieDetailViewController");
}

}  // namespace
