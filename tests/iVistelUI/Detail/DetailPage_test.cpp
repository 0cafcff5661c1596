// The detail page on the screens' harness, its detail module played by the
// scripted centre, and once on the real module over the sample service: the header (captions by movie type, the update line, the
// score, the introduction), sessions (other sessions' replies, removal at
// a switch and at release, clips asking for the episode list only, the
// opening tab), episode bars and grids (pages, swipes, the playing page,
// variety groups, taps without in-app rights), comments and similar movies
// (placeholders, row heights, avatars and posters, a similar tap), the
// failure alerts, and snapshots for people.
// The sample service's movie 110 answers its detail, episode-list and
// similar-movie requests from one reply file, which holds all three.
#include "iVistelUI/Detail/MovieDetailViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "QN/QNReachability.h"
#include "QN/QNServiceHosts.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/QNSegmentedControl.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/app_life.h"
#include "host/foundation/reachability.h"
#include "host/ui/controls.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/text_view.h"
#include "host/usage_analytics.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/EpisodeData.h"
#include "iVistelUI/Common/QNCoreTextButton.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI/Detail/DetailCommentData.h"
#include "iVistelUI/Detail/QNiPhoneCoreTextLabel.h"
#include "iVistelUI/support/screen_harness.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/Detail/CDetail.h"
#include "support/sample_service.h"
#include "support/test_servers.h"

namespace {

using fnd::Value;

constexpr int kSession = 7;

const std::vector<std::string> kResponses = {"rspDetailInfos:",   "rspDetailEpisodes:",      "rspDetailComments:",
                                             "rspDetailCommentsPoster:", "rspDetailSimilar:", "rspDetailSimilarsPoster:"};

struct Episode {
    int index;
    std::string title, brief, label;
    int kind;  // above 1: a trailer
    int subid;
};

std::string Text(const ui::Label* label) { return label ? label->text().utf8() : "<no label>"; }

class DetailPageTest : public screen_test::ScreenTest {
protected:
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        return {{"getGeneratedSessionId:", Value(kSession)},
                {"reqDetailInfos:", Value()},
                {"reqDetailEpisodes:", Value()},
                {"removeDetailSession:", Value()},
                {"reqDetailComments:", Value()},
                {"reqDetailSimilar:", Value()},
                {"reqDetailCommentPoster:", Value()},
                {"reqDetailSimilarPoster:", Value()},
                {"getEpisodeData:", Value()},
                {"getEpisodeDataAtEpisodeIndex:", Value()},
                {"getEpisodeIndexBySubid:", Value()},
                {"getCommentData:", Value()},
                {"getSimilarData:", Value()},
                {"getPlayEpisodeIndex:", Value::array({Value(-1)})},
                {"movieHasBookmark:", Value(false)},
                {"getVODMovieDownloadInfo:", Value::array({Value(false)})},
                {"getMovieUpdateEpisodeIndex:", Value(-1)},
                {"getDetailEpisodeDownloadUrls:", Value()},
                {"getFileSizeFromUrls:", Value::array({Value(0ull)})},
                {"getRemainSpaceSize:", Value(0ull)},
                {"reqDownloadMovieEpisode:", Value(false)}};
    }
    std::vector<std::string> CentreResponses() const override { return kResponses; }

    void SetUp() override {
        ScreenTest::SetUp();
        UseTheme(QN_RESOURCES_DIR);
        registerMovieDetailPage();
        savedHosts = QNGetServiceHosts();
        QNServiceHosts hosts = savedHosts;
        hosts.mobile_web_host = "127.0.0.1:8080";
        QNSetServiceHosts(hosts);
        // Wi-Fi, so that a switch to a similar movie finds the network.
        wifi->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
        QNReachability::useInterfaceSource(wifi);
        delegate->objAssistLayer = AssistLayer::create();
        centre->setAnswer("getEpisodeData:", [this](const Value& p) { return EpisodeArray(p.at(1).int_value(), true); });
        centre->setAnswer("getEpisodeDataAtEpisodeIndex:", [this](const Value& p) {
            return EpisodeArray(p.at(1).int_value(), false);
        });
        centre->setAnswer("getCommentData:", [this](const Value& p) {
            size_t i = p.at(1).uint_value();
            return i < comments.size() ? comments[i] : Value();
        });
        centre->setAnswer("getSimilarData:", [this](const Value& p) {
            size_t i = p.at(1).uint_value();
            return i < similars.size() ? similars[i] : Value();
        });
        centre->setAnswer("getGeneratedSessionId:", [this](const Value&) { return Value(nextSession++); });
        host = std::make_shared<ui::ViewController>();
        ui::setRootViewController(window(), host);
        driver->settle();
    }
    void TearDown() override {
        page.reset();
        host.reset();
        delegate->objAssistLayer.reset();
        QNReachability::useInterfaceSource(nullptr);
        QNSetServiceHosts(savedHosts);
        ScreenTest::TearDown();
    }

    // [0 index, 1 title, 2 brief, 3 label, 4 kind, 5 sub id] of a list position (or an episode index).
    Value EpisodeArray(int key, bool byPosition) const {
        for (size_t i = 0; i < episodes.size(); ++i) {
            const Episode& e = episodes[i];
            if (byPosition ? int(i) == key : e.index == key)
                return Value::array({Value(e.index), Value(e.title), Value(e.brief), Value(e.label), Value(e.kind),
                                     Value(e.subid)});
        }
        return Value();
    }
    // n numbered episodes, indexes from 0, sub ids from 5000.
    static std::vector<Episode> Numbered(int n) {
        std::vector<Episode> out;
        for (int i = 0; i < n; ++i)
            out.push_back({i, "第" + std::to_string(i + 1) + "集", "看点" + std::to_string(i + 1), std::to_string(i + 1), 1,
                           5000 + i});
        return out;
    }

    // The page opened by class name on that movie and presented.
    MovieDetailViewController& Open(int movieId, int movieType) {
        MovieData movie;
        movie.movieId = movieId;
        movie.movieType = movieType;
        movie.name = fnd::UString("列表里的名字");
        std::shared_ptr<ui::ViewController> made = makePageOfClass("MovieDetailViewController");
        page = std::dynamic_pointer_cast<MovieDetailViewController>(made);
        EXPECT_NE(page, nullptr) << "the class is not registered by name";
        made->perform("initWithMovieData:", Value(MovieData::movieDataCopy(&movie)));
        made->perform("setParent:", Value(fnd::Ref(host)));
        host->presentViewController(page, false);
        driver->settle();
        return *page;
    }
    // A detail reply of the page's session with these fields over a plain TV series.
    Value Infos(std::map<int, Value> fields = {}) const {
        std::vector<Value> a = {Value(page->sessionId()), Value(0), Value(page->movieData()->movieId), Value("老友记"),
                                Value("导演"), Value("张三"), Value("1994"), Value("美国"), Value("喜剧"), Value(2),
                                Value(1), Value("12"), Value(12), Value(40), Value("主演"), Value("李四"), Value("短介"),
                                Value("六个朋友的故事。"), Value(""), Value(0), Value(""), Value(""), Value(1), Value(1),
                                Value(0), Value(0), Value(8.5f)};
        for (auto& [at, v] : fields) a[size_t(at)] = v;
        return Value::array(std::move(a));
    }
    // An episode reply: [sid, 0, count, trailers, copyright, title, display type, downloadable].
    Value EpisodeReply(int count, int trailers = 0, int copyright = 1) const {
        return Value::array({Value(page->sessionId()), Value(0), Value(count), Value(trailers), Value(copyright),
                             Value("老友记"), Value(page->displayType()), Value(1)});
    }
    void Respond(const std::string& name, const Value& v) {
        ASSERT_TRUE(centre->respond(name, v));
        driver->settle();
    }
    // The detail, then the episode list of n episodes shown as displayType.
    void Load(int displayType, int n, std::map<int, Value> fields = {}) {
        fields[10] = Value(displayType);
        fields[12] = Value(n);
        Respond("rspDetailInfos:", Infos(fields));
        Respond("rspDetailEpisodes:", EpisodeReply(n));
    }
    std::vector<std::string> BarTitles() const {
        std::vector<std::string> out;
        for (const auto& s : page->episodeSegment->segments())
            out.push_back(s->titleForState(ui::ControlStateNormal).value_or(fnd::UString()).utf8());
        return out;
    }
    // The texts 102 of the play grid's cells on screen, in grid order.
    std::vector<std::string> GridTexts(QNGridView2& grid) {
        std::vector<std::string> out;
        const int columns = page->numberColumnsOfRowInGridView(grid);
        const int cells = page->numberCellsInGridView(grid);
        for (int i = 0; i < cells; ++i)
            if (ui::View* cell = grid.cellForRow(i / columns, i % columns))
                out.push_back(Text(dynamic_cast<ui::Label*>(cell->viewWithTag(MovieDetailViewController::kMainText))));
        return out;
    }
    // A tap in the middle of a view; false when the view is not in the window.
    bool TapView(ui::View& v) {
        if (!v.window()) return false;
        const ui::Rect r = v.convertRectToView(v.bounds(), nullptr);
        driver->tap({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
        return true;
    }
    ui::AlertView* ShownAlert() {
        const std::shared_ptr<ui::AlertView>& alert = QNSystemAlertView::sharedView().av();
        return alert && alert->isVisible() ? alert.get() : nullptr;
    }
    // Whether a label under the view shows that text (a toast's message).
    static bool ShowsText(const ui::View& v, const std::string& text) {
        if (auto* label = dynamic_cast<const ui::Label*>(&v); label && label->text().utf8() == text) return true;
        for (const auto& sub : v.subviews())
            if (ShowsText(*sub, text)) return true;
        return false;
    }
    void DismissAlert() {
        ASSERT_NE(ShownAlert(), nullptr);
        ShownAlert()->buttonTapped(0);
        driver->settle();
    }
    std::string Shot(const std::string& name) {
        std::string png = Snapshot(name);
        EXPECT_FALSE(png.empty()) << name;
        return png;
    }

    std::vector<Episode> episodes;
    std::vector<Value> comments, similars;
    int nextSession = kSession;
    QNServiceHosts savedHosts;
    std::shared_ptr<fnd::ScriptedInterfaces> wifi = std::make_shared<fnd::ScriptedInterfaces>();
    std::shared_ptr<ui::ViewController> host;
    std::shared_ptr<MovieDetailViewController> page;
};

// The header --------------------------------------------------------------------------------

TEST_F(DetailPageTest, HeaderShowsNameScoreUpdateLineAndIntroduction) {
    Open(100, 2);
    ASSERT_EQ(centre->callsOf("reqDetailInfos:").size(), 1u);
    EXPECT_EQ(centre->callsOf("reqDetailInfos:")[0].description(),
              Value::array({Value(kSession), Value(page->movieData()->detailUrl->utf8()), Value(1)}).description());
    EXPECT_FALSE(page->loadingView->isHidden());
    Respond("rspDetailInfos:", Infos());
    EXPECT_EQ(Text(page->introTitleLabel.get()), "老友记");
    EXPECT_EQ(page->updateInfoLabel->ssdrawText().utf8(), "更新至第12集  共40集");
    EXPECT_EQ(page->updateInfoLabel->tag(), QNiPhoneCoreTextLabel::kUpdatedToOfTotal);
    EXPECT_FALSE(page->scoreLabel->isHidden());
    EXPECT_EQ(page->scoreLabel->ssdrawText().utf8(), "8.5");
    EXPECT_EQ(page->introTextView->text().utf8(), "六个朋友的故事。");
    EXPECT_FALSE(page->introTextView->isScrollEnabled());
    EXPECT_FLOAT_EQ(page->introScrollView->contentSize().height,
                    top(page->introTextView.get()) + height(page->introTextView.get()));
    EXPECT_EQ(fnd::utf8_of(page->movieData()->breif), "短介");
    // The score's row: label_2 beside label_1, the score's bottom on label_2's.
    EXPECT_FLOAT_EQ(top(page->label_1.get()), bottom(page->updateInfoLabel.get()) + 7);
    EXPECT_FLOAT_EQ(top(page->label_2.get()), top(page->label_1.get()));
    EXPECT_FLOAT_EQ(bottom(page->scoreLabel.get()), bottom(page->label_2.get()));

    Respond("rspDetailEpisodes:", EpisodeReply(0));
    EXPECT_TRUE(page->loadingView->isHidden()) << "the episode reply ends the loading";

    // A second detail reply: a score of 0.1 hides the score, a blank introduction shows "暂无简介".
    Respond("rspDetailInfos:", Infos({{26, Value(0.1f)}, {17, Value(" \n\t ")}}));
    EXPECT_TRUE(page->scoreLabel->isHidden());
    ASSERT_NE(page->noIntroLabel, nullptr);
    EXPECT_FALSE(page->noIntroLabel->isHidden());
    EXPECT_EQ(Text(page->noIntroLabel.get()), "暂无简介");
    EXPECT_EQ(page->noIntroLabel->frame(), page->introTextView->frame());
}

TEST_F(DetailPageTest, CaptionsFollowTheMovieType) {
    struct Case {
        int type;
        std::vector<std::string> texts;  // label_1, 3, 4, 5, 6; "" hidden
        int last;                        // the caption the introduction follows
    } cases[] = {
        {5, {"类型：喜剧", "年份：1994", "地区：美国", "", ""}, 4},
        {4, {"导演：张三", "类型：喜剧", "地区：美国", "年份：1994", ""}, 5},
        {1, {"导演：张三", "主演：李四", "地区：美国", "类型：喜剧", "年份：1994"}, 6},
        {2, {"导演：张三", "主演：李四", "地区：美国", "类型：喜剧", "年份：1994"}, 6},
        {3, {"导演：张三", "类型：喜剧", "地区：美国", "", ""}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Open(100 + c.type, c.type);
        Respond("rspDetailInfos:", Infos({{9, Value(c.type)}, {10, Value(0)}}));
        ui::Label* labels[] = {page->label_1.get(), page->label_3.get(), page->label_4.get(), page->label_5.get(),
                               page->label_6.get()};
        for (size_t i = 0; i < 5; ++i) {
            if (c.texts[i].empty()) {
                EXPECT_TRUE(labels[i]->isHidden()) << i;
            } else {
                EXPECT_FALSE(labels[i]->isHidden()) << i;
                EXPECT_EQ(Text(labels[i]), c.texts[i]);
            }
        }
        EXPECT_EQ(Text(page->label_2.get()), "评分：");  // keeps its layout text
        ui::Label* last = c.last == 4 ? page->label_4.get() : c.last == 5 ? page->label_5.get() : page->label_6.get();
        EXPECT_FLOAT_EQ(top(page->introTextView.get()), bottom(last) + 7);
        EXPECT_FLOAT_EQ(top(page->label_3.get()), bottom(page->label_1.get()) + 7);
        EXPECT_FLOAT_EQ(top(page->label_4.get()), top(page->label_3.get()));
        host->dismissViewControllerAnimated(false);
        driver->settle();
    }
}

// Sessions and tabs ---------------------------------------------------------------------------

TEST_F(DetailPageTest, OtherSessionsRepliesAreIgnoredAndTheSessionGoesWithThePage) {
    Open(100, 2);
    Value other = Infos({{3, Value("别人的")}});
    other = Value::array([&] {
        fnd::Value::Array a = other.items();
        a[0] = Value(kSession + 40);
        return a;
    }());
    Respond("rspDetailInfos:", other);
    Respond("rspDetailEpisodes:", Value::array({Value(kSession + 40), Value(0), Value(3), Value(0), Value(1)}));
    EXPECT_EQ(Text(page->introTitleLabel.get()), "");
    EXPECT_FALSE(page->episodesLoaded());
    EXPECT_TRUE(centre->callsOf("reqDetailComments:").empty());

    host->dismissViewControllerAnimated(false);
    driver->settle();
    page.reset();
    ASSERT_EQ(centre->callsOf("removeDetailSession:").size(), 1u);
    EXPECT_EQ(centre->callsOf("removeDetailSession:")[0].int_value(), kSession);
    // Gone pages hear nothing more: a late reply reaches no handler.
    EXPECT_TRUE(centre->respond("rspDetailInfos:", Value::array({Value(kSession), Value(0)})));
    driver->settle();
}

TEST_F(DetailPageTest, ClipsAskForTheEpisodeListOnlyAndHaveTwoTabs) {
    episodes = Numbered(3);
    Open(300, 101);
    EXPECT_TRUE(centre->callsOf("reqDetailInfos:").empty());
    ASSERT_EQ(centre->callsOf("reqDetailEpisodes:").size(), 1u);
    EXPECT_EQ(centre->callsOf("reqDetailEpisodes:")[0].at(0).int_value(), kSession);
    std::vector<std::string> tabs;
    for (const auto& s : page->detailSegment->segments())
        tabs.push_back(s->titleForState(ui::ControlStateNormal)->utf8());
    EXPECT_EQ(tabs, (std::vector<std::string>{"评论", "相关"}));
    EXPECT_FLOAT_EQ(page->detailSegment->segmentWidth(), 148);
    Respond("rspDetailEpisodes:", EpisodeReply(3, 0, 0));
    EXPECT_TRUE(centre->callsOf("reqDetailSimilar:").empty());
    EXPECT_EQ(centre->callsOf("reqDetailComments:").size(), 1u);
    EXPECT_TRUE(page->noCopyrightImageView->isHidden()) << "clips play without the copyright flag";
    EXPECT_EQ(page->lastSegmentIndex(), 1);
    EXPECT_FALSE(page->playGridView->isHidden());
    EXPECT_TRUE(page->commentView->isHidden());
}

TEST_F(DetailPageTest, ASingleFilmOpensOnItsDetailsOthersOnTheEpisodes) {
    struct Case {
        int displayType, count, trailers, movieType, tab;
    } cases[] = {{3, 1, 0, 1, 0}, {3, 1, 1, 1, 1}, {3, 2, 0, 1, 1}, {1, 1, 0, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.displayType << " " << c.count << " " << c.trailers);
        episodes = Numbered(c.count);
        Open(100, c.movieType);
        Respond("rspDetailInfos:", Infos({{9, Value(c.movieType)}, {10, Value(c.displayType)}, {12, Value(c.count)}}));
        Respond("rspDetailEpisodes:", EpisodeReply(c.count, c.trailers));
        EXPECT_EQ(page->lastSegmentIndex(), c.tab);
        EXPECT_EQ(page->detailSegment->selectedSegmentIndex(), c.tab);
        EXPECT_EQ(page->introScrollView->isHidden(), c.tab != 0);
        EXPECT_EQ(page->playGridView->isHidden(), c.tab != 1);
        host->dismissViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(DetailPageTest, SimilarTapSwitchesTheMovieAndIgnoresTheOldSession) {
    episodes = Numbered(2);
    similars = {Value::array({Value(42), Value(1), Value("相似一"), Value(7.5f), Value("")}),
                Value::array({Value(61), Value(103), Value("相似二"), Value(9.0f), Value("")})};
    Open(100, 2);
    Load(1, 2);
    Respond("rspDetailSimilar:", Value::array({Value(kSession), Value(0), Value(2)}));
    page->detailSegment->setSelectedSegmentIndex(MovieDetailViewController::kSimilarTab);
    driver->settle();
    ASSERT_NE(page->similarGridView->cellForRow(0, 0), nullptr);
    ASSERT_TRUE(TapView(*page->similarGridView->cellForRow(0, 0)));
    driver->settle();
    EXPECT_EQ(page->movieData()->movieId, 42);
    EXPECT_EQ(page->movieData()->movieType, 1);
    EXPECT_EQ(fnd::utf8_of(page->movieData()->name), "相似一");
    ASSERT_EQ(centre->callsOf("removeDetailSession:").size(), 1u);
    EXPECT_EQ(centre->callsOf("removeDetailSession:")[0].int_value(), kSession);
    EXPECT_EQ(page->sessionId(), kSession + 1);
    ASSERT_EQ(centre->callsOf("reqDetailInfos:").size(), 2u);
    EXPECT_EQ(centre->callsOf("reqDetailInfos:")[1].at(0).int_value(), kSession + 1);
    EXPECT_NE(centre->callsOf("reqDetailInfos:")[1].at(1).text().find("42"), std::string::npos);
    EXPECT_FALSE(page->episodesLoaded());
    EXPECT_TRUE(page->similarData().empty());

    // A late reply of the old movie changes nothing; the new one's does.
    Respond("rspDetailInfos:", Value::array([&] {
                fnd::Value::Array a = Infos({{3, Value("旧的")}}).items();
                a[0] = Value(kSession);
                return a;
            }()));
    EXPECT_NE(Text(page->introTitleLabel.get()), "旧的");
    Respond("rspDetailInfos:", Infos({{3, Value("新的")}}));
    EXPECT_EQ(Text(page->introTitleLabel.get()), "新的");

    // A clip chosen from the grid asks for its episode list.
    Respond("rspDetailEpisodes:", EpisodeReply(2));
    Respond("rspDetailSimilar:", Value::array({Value(page->sessionId()), Value(0), Value(2)}));
    page->similarSelectMovie(*page->similarData()[1]);
    driver->settle();
    EXPECT_EQ(centre->callsOf("reqDetailInfos:").size(), 2u);
    ASSERT_EQ(centre->callsOf("reqDetailEpisodes:").size(), 1u);
    EXPECT_EQ(centre->callsOf("reqDetailEpisodes:")[0].at(0).int_value(), kSession + 2);
}

TEST_F(DetailPageTest, WithoutNetworkASimilarMovieIsNotOpened) {
    episodes = Numbered(1);
    similars = {Value::array({Value(42), Value(1), Value("相似一"), Value(7.5f), Value("")})};
    Open(100, 2);
    Load(1, 1);
    Respond("rspDetailSimilar:", Value::array({Value(kSession), Value(0), Value(1)}));
    wifi->set({{"lo", "127.0.0.1", true, true}});
    page->similarSelectMovie(*page->similarData()[0]);
    driver->settle();
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "网络未连接，请检查网络后重试！");
    EXPECT_EQ(page->movieData()->movieId, 100);
    EXPECT_EQ(page->sessionId(), kSession);
    EXPECT_TRUE(centre->callsOf("removeDetailSession:").empty());
    EXPECT_EQ(page->similarData().size(), 1u);
}

// Episodes ----------------------------------------------------------------------------------------

TEST_F(DetailPageTest, NumberedEpisodesInPagesOfTwenty) {
    episodes = Numbered(45);
    Open(100, 2);
    Load(1, 45);
    EXPECT_FALSE(page->episodeSegment->isHidden());
    EXPECT_EQ(BarTitles(), (std::vector<std::string>{"1-20", "21-40", "41-45"}));
    EXPECT_FLOAT_EQ(top(page->episodeSegment.get()), bottom(page->updateInfoView.get()));
    EXPECT_FLOAT_EQ(top(page->playGridView.get()), bottom(page->episodeSegment.get()));
    EXPECT_EQ(page->numberCellsInGridView(*page->playGridView), 20);
    EXPECT_EQ(GridTexts(*page->playGridView).front(), "1");

    // Swipes move between the pages; the grid follows.
    const ui::Rect grid = page->playGridView->convertRectToView(page->playGridView->bounds(), nullptr);
    const ui::Point mid{grid.origin.x + grid.size.width / 2, grid.origin.y + 60};
    driver->swipe({mid.x + 80, mid.y}, {mid.x - 80, mid.y});
    driver->settle();
    EXPECT_EQ(page->episodeSegment->selectedSegmentIndex(), 1);
    EXPECT_EQ(GridTexts(*page->playGridView).front(), "21");
    driver->swipe({mid.x + 80, mid.y}, {mid.x - 80, mid.y});
    driver->settle();
    EXPECT_EQ(page->numberCellsInGridView(*page->playGridView), 5);
    driver->swipe({mid.x + 80, mid.y}, {mid.x - 80, mid.y});  // no page beyond the last
    driver->settle();
    EXPECT_EQ(page->episodeSegment->selectedSegmentIndex(), 2);
    driver->swipe({mid.x - 80, mid.y}, {mid.x + 80, mid.y});
    driver->settle();
    EXPECT_EQ(page->episodeSegment->selectedSegmentIndex(), 1);

    // The playing episode 25 is on the second page and marked there.
    page->episodeSegment->setSelectedSegmentIndex(0);
    page->setPlayingEpisodeIndex(24);
    page->switchToProperTab(*page->episodeSegment);
    driver->settle();
    EXPECT_EQ(page->episodeSegment->selectedSegmentIndex(), 1);
    ui::View* playing = page->playGridView->cellForRow(0, 4);
    ASSERT_NE(playing, nullptr);
    EXPECT_FALSE(playing->viewWithTag(MovieDetailViewController::kPlayingMark)->isHidden());
    EXPECT_EQ(dynamic_cast<ui::Label*>(playing->viewWithTag(102))->textColor(), ui::Color::white());
    EXPECT_TRUE(page->playGridView->cellForRow(0, 3)->viewWithTag(MovieDetailViewController::kPlayingMark)->isHidden());
    Shot("detail_episodes");
}

TEST_F(DetailPageTest, TwentyEpisodesOrFewerHaveNoBar) {
    episodes = Numbered(20);
    Open(100, 2);
    Load(1, 20);
    EXPECT_TRUE(page->episodeSegment->isHidden());
    EXPECT_EQ(page->episodeSegment->numberOfSegments(), 0);
    EXPECT_FLOAT_EQ(top(page->playGridView.get()), bottom(page->updateInfoView.get()));
    EXPECT_FLOAT_EQ(bottom(page->playGridView.get()), std::floor(height(&page->view())) - 49);
    EXPECT_EQ(page->numberCellsInGridView(*page->playGridView), 20);
}

TEST_F(DetailPageTest, VarietyIssuesInTitleGroups) {
    episodes = {{0, "快乐大本营0105期", "上", "", 1, 1}, {1, "快乐大本营0105期下", "下", "", 1, 2},
                {2, "花絮", "短", "", 2, 3},           {3, "快乐大本营0112期", "新", "", 1, 4},
                {4, "天天向上", "六字", "", 1, 5}};
    episodes[4].title = "天天向上啊哈";  // six characters: its own group
    Open(200, 3);
    Load(2, 5, {{9, Value(3)}});
    EXPECT_EQ(BarTitles(), (std::vector<std::string>{"快乐大本营01", "天天向上啊哈"}));
    EXPECT_EQ(page->numberCellsInGridView(*page->playGridView), 3);
    std::vector<std::string> briefs = GridTexts(*page->playGridView);
    EXPECT_EQ(briefs, (std::vector<std::string>{"上", "下", "新"}));
    page->episodeSegment->setSelectedSegmentIndex(1);
    driver->settle();
    EXPECT_EQ(GridTexts(*page->playGridView), std::vector<std::string>{"六字"});
}

TEST_F(DetailPageTest, ATapWithoutInAppRightsOpensTheEpisodesMobilePage) {
    const std::string opened = root + "/opened.txt", opener = root + "/opener.sh";
    ASSERT_TRUE(test_support::write_file(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + opened + "\n"));
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    fnd::Application::shared().set_url_opener(opener);
    AtStop([] { fnd::Application::shared().set_url_opener("/usr/bin/xdg-open"); });

    episodes = Numbered(3);
    Open(100, 2);
    Respond("rspDetailInfos:", Infos({{10, Value(1)}, {12, Value(3)}}));
    Respond("rspDetailEpisodes:", EpisodeReply(3, 0, 0));
    EXPECT_FALSE(page->noCopyrightImageView->isHidden());
    ASSERT_NE(page->playGridView->cellForRow(0, 1), nullptr);
    ASSERT_TRUE(TapView(*page->playGridView->cellForRow(0, 1)));
    driver->settle();
    EXPECT_EQ(page->playingEpisodeIndex(), -1) << "nothing plays";
    ASSERT_TRUE(TapView(*page->noCopyrightImageView));
    driver->settle();
    fnd::Application::shared().wait_for_openers();
    std::ifstream in(opened);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"http://127.0.0.1:8080/a/0/100/5001.shtml?d=iphone",
                                               "http://127.0.0.1:8080/a/0/100.shtml?d=iphone"}));
}

// Comments and similar movies ------------------------------------------------------------------

TEST_F(DetailPageTest, CommentsPlaceholdersHeightsAndOneAvatarForAUsersRows) {
    episodes = Numbered(1);
    Open(100, 2);
    Load(1, 1);
    page->detailSegment->setSelectedSegmentIndex(MovieDetailViewController::kCommentTab);
    driver->settle();
    ASSERT_NE(page->noCommentTipLabel, nullptr);
    EXPECT_FALSE(page->noCommentTipLabel->isHidden());
    EXPECT_EQ(Text(page->noCommentTipLabel.get()), "正在加载评论……");
    Respond("rspDetailComments:", Value::array({Value(kSession), Value(0), Value(0)}));
    ASSERT_NE(page->noCommentImageView, nullptr);
    EXPECT_FALSE(page->noCommentImageView->isHidden());
    EXPECT_TRUE(page->noCommentTipLabel->isHidden());
    EXPECT_EQ(page->noCommentImageView->frame().size, (ui::Size{163, 125}));
    Shot("detail_comments_empty");

    std::string wide;  // 50 ideographs of one em each: four lines of 220 points
    for (int i = 0; i < 50; ++i) wide += "评";
    comments = {Value::array({Value(""), Value("好看"), Value("甲"), Value("05-01 10:00"), Value(0.f),
                              Value("http://127.0.0.1/avatar/u1.jpg"), Value(int64_t{7})}),
                Value::array({Value(""), Value(wide), Value("乙"), Value("05-02 11:00"), Value(0.f), Value(""),
                              Value(int64_t{-3})}),
                Value::array({Value(""), Value("再看"), Value("甲"), Value("05-03 12:00"), Value(0.f),
                              Value("http://127.0.0.1/avatar/u1.jpg"), Value(int64_t{7})})};
    Respond("rspDetailComments:", Value::array({Value(kSession), Value(0), Value(3)}));
    ASSERT_EQ(page->commentData().size(), 3u);
    EXPECT_TRUE(page->noCommentImageView->isHidden());
    ui::TableView& table = *page->commentView;
    EXPECT_FLOAT_EQ(*page->tableViewHeightForRowAtIndexPath(table, {0, 0}), 68);
    const float wideHeight = detailCommentTextHeight(fnd::UString(wide));
    EXPECT_GT(wideHeight + 40, 68);
    EXPECT_FLOAT_EQ(*page->tableViewHeightForRowAtIndexPath(table, {0, 1}), wideHeight + 40);
    ui::TableViewCell* row1 = table.cellForRowAtIndexPath({0, 1});
    ASSERT_NE(row1, nullptr);
    EXPECT_FLOAT_EQ(row1->viewWithTag(103)->frame().size.height, wideHeight);
    // Each shown row of user 7 asks for the avatar, with the id in 32 bits; the one without a URL does not.
    std::vector<Value> asked = centre->callsOf("reqDetailCommentPoster:");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].description(),
              Value::array({Value(kSession), Value(int32_t{7}), Value("http://127.0.0.1/avatar/u1.jpg")}).description());

    const std::string avatar = std::string(QN_RESOURCES_DIR) + "/tab_item_badge.png";
    Respond("rspDetailCommentsPoster:", Value::array({Value(kSession), Value(0), Value(int64_t{7}), Value(avatar)}));
    for (int row : {0, 2}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(fnd::utf8_of(page->commentData()[size_t(row)]->thumbnailPath), avatar);
        auto* view = dynamic_cast<ui::ImageView*>(table.cellForRowAtIndexPath({0, row})->viewWithTag(102));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->image(), page->commentData()[size_t(row)]->thumbnailImage);
    }
    EXPECT_EQ(page->commentData()[1]->thumbnailImage, nullptr);
    EXPECT_EQ(centre->callsOf("reqDetailCommentPoster:").size(), 2u) << "rows with their avatar ask no more";
    Shot("detail_comments");
}

TEST_F(DetailPageTest, SimilarGridPlaceholderPostersAndCellReloads) {
    episodes = Numbered(1);
    Open(100, 2);
    Load(1, 1);
    page->detailSegment->setSelectedSegmentIndex(MovieDetailViewController::kSimilarTab);
    driver->settle();
    Respond("rspDetailSimilar:", Value::array({Value(kSession), Value(0), Value(0)}));
    ASSERT_NE(page->noSimilarTipLabel, nullptr);
    EXPECT_EQ(page->noSimilarTipLabel->superview().get(), page->similarGridView.get());
    EXPECT_EQ(Text(page->noSimilarTipLabel.get()), "暂无相关影片");

    centre->setAnswer("movieHasBookmark:", [](const Value& p) { return Value(p.at(0).int_value() == 61); });
    for (int i = 0; i < 4; ++i)
        similars.push_back(Value::array({Value(40 + i), Value(1), Value("相似" + std::to_string(i)), Value(7.25f + i),
                                         Value("http://127.0.0.1/p/" + std::to_string(40 + i) + ".jpg")}));
    Respond("rspDetailSimilar:", Value::array({Value(kSession), Value(0), Value(4)}));
    EXPECT_EQ(page->noSimilarTipLabel->superview(), nullptr);
    ASSERT_EQ(page->similarData().size(), 4u);
    ui::View* first = page->similarGridView->cellForRow(0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Text(dynamic_cast<ui::Label*>(first->viewWithTag(101))), "相似0");
    EXPECT_EQ(Text(dynamic_cast<ui::Label*>(first->viewWithTag(102))), "7.2");
    EXPECT_TRUE(first->viewWithTag(103)->isHidden());
    EXPECT_EQ(page->similarGridView->cellForRow(1, 0)->frame().size, (ui::Size{92, 138}));
    const size_t asked = centre->callsOf("reqDetailSimilarPoster:").size();
    EXPECT_EQ(asked, 4u);
    EXPECT_EQ(centre->callsOf("reqDetailSimilarPoster:")[1].description(),
              Value::array({Value(kSession), Value(41), Value(1), Value("http://127.0.0.1/p/41.jpg")}).description());

    // The poster of movie 41 reloads its cell alone: the others ask nothing again.
    const std::string poster = std::string(QN_RESOURCES_DIR) + "/default_poster_177_236.png";
    Respond("rspDetailSimilarsPoster:", Value::array({Value(kSession), Value(0), Value(41), Value(poster)}));
    EXPECT_EQ(centre->callsOf("reqDetailSimilarPoster:").size(), asked);
    auto* image = dynamic_cast<ui::ImageView*>(page->similarGridView->cellForRow(0, 1)->viewWithTag(100));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->image(), page->similarData()[1]->thumbnailImage);
    EXPECT_NE(image->image(), nullptr);
    // A file that is no picture is ignored.
    Respond("rspDetailSimilarsPoster:", Value::array({Value(kSession), Value(0), Value(42), Value("/nonexistent.jpg")}));
    EXPECT_EQ(page->similarData()[2]->thumbnailImage, nullptr);
    Shot("detail_similar");
}

// Failures and closing ------------------------------------------------------------------------

TEST_F(DetailPageTest, FailedDetailClosesThePageAfterItsAlertFailedEpisodesKeepIt) {
    Open(100, 2);
    Respond("rspDetailEpisodes:", Value::array({Value(kSession), Value(-1)}));
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "获取子集信息失败！");
    ShownAlert()->buttonTapped(0);
    driver->settle();
    EXPECT_EQ(host->presentedViewController(), page.get());
    EXPECT_FALSE(page->episodesLoaded());

    Respond("rspDetailInfos:", Value::array({Value(kSession), Value(-1)}));
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "获取详细信息失败！");
    ASSERT_EQ(ShownAlert()->numberOfButtons(), 1);
    EXPECT_EQ(ShownAlert()->buttonTitleAtIndex(0)->utf8(), "确定");
    EXPECT_TRUE(page->loadingView->isHidden());
    ShownAlert()->buttonTapped(0);
    driver->settle();
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(DetailPageTest, BackButtonClosesThePage) {
    host::usage_analytics_reset();
    Open(100, 2);
    EXPECT_EQ(host::usage_analytics_record().page_views, std::vector<std::string>{"begin PageDetail"});
    ASSERT_TRUE(TapView(*page->detailViewBackButton));
    driver->settle();
    EXPECT_EQ(host->presentedViewController(), nullptr);
    EXPECT_TRUE(page->playerLoaded()) << "a late episode reply starts nothing";
    EXPECT_EQ(host::usage_analytics_record().page_views,
              (std::vector<std::string>{"begin PageDetail", "end PageDetail"}));
}

TEST_F(DetailPageTest, InformationSnapshot) {
    episodes = Numbered(12);
    Open(100, 2);
    Load(1, 12);
    page->detailSegment->setSelectedSegmentIndex(MovieDetailViewController::kInfoTab);
    driver->settle();
    EXPECT_EQ(page->updateInfoLabel->ssdrawText().utf8(), "更新至第12集  共40集");
    Shot("detail_info");
}

// On the sample service ------------------------------------------------------------------------

const ModuleCenterEntry kDetailModules[] = {{MODULE_DETAIL, MakeModuleFactory<CDetail>, nullptr}};
const ModuleCenterTable kDetailTable = {kDetailModules, 1, nullptr};

class DetailPageOnTheService : public DetailPageTest {
protected:
    void SetUp() override {
        DetailPageTest::SetUp();
        ASSERT_TRUE(service.start()) << service.error();
        ASSERT_TRUE(InitKits());
        ASSERT_TRUE(StartEngine({std::string(DETAIL_COMMENT_HOST_KEY) + "=" + service.url("")}));
        StartClient(driver->loop());
        QNServiceHosts hosts = QNGetServiceHosts();
        hosts.api_host = hosts.data_host = hosts.picture_host = hosts.movie_picture_host =
            "127.0.0.1:" + std::to_string(service.port());
        QNSetServiceHosts(hosts);
        const std::shared_ptr<ZVProtoCenter>& real = logic_test::LogicHome::centre;
        QNFramework::getObj().setProtoCenter(real);
        delegate->objProtoCenter = real;
        CreateModules(kDetailTable);
    }
    void TearDown() override {
        page.reset();
        DetailPageTest::TearDown();
        service.stop();
    }
    // Runs the loop until done holds (the service answers on other threads).
    void Until(const std::function<bool()>& done) {
        driver->loop().run_until(done);
        driver->settle();
    }

    test_support::SampleService service;
};

TEST_F(DetailPageOnTheService, DetailEpisodesCommentsAvatarsAndSimilarPosters) {
    Open(110, 1);
    EXPECT_GT(page->sessionId(), 0) << "the module gives the session id";
    Until([&] { return page->episodesLoaded() && page->commentsLoaded() && page->similarData().size() == 2; });
    EXPECT_EQ(Text(page->introTitleLabel.get()), "熊猫一家");
    EXPECT_EQ(Text(page->label_1.get()), "导演：张三 ");  // the module ends each list item with a space
    EXPECT_EQ(Text(page->label_4.get()), "地区：中国");
    EXPECT_EQ(page->introTextView->text().utf8(), "熊猫一家的日子。");
    EXPECT_EQ(page->scoreLabel->ssdrawText().utf8(), "8.5");
    EXPECT_TRUE(page->updateInfoLabel->isHidden()) << "a list of rows tells no update of a film";
    EXPECT_EQ(page->episodeCount(), 1) << "the film's two files are one episode";
    EXPECT_TRUE(page->loadingView->isHidden());
    EXPECT_EQ(page->lastSegmentIndex(), MovieDetailViewController::kInfoTab) << "a single film opens on its details";
    EXPECT_EQ(GridTexts(*page->playGridView), std::vector<std::string>{"熊猫一家 下"});
    ASSERT_EQ(page->commentData().size(), 3u);
    EXPECT_EQ(fnd::utf8_of(page->commentData()[2]->commentcontent), "再看一遍");
    EXPECT_EQ(fnd::utf8_of(page->similarData()[1]->moviename), "同类剧");

    // The avatar of user 7 arrives once for both of the user's rows.
    page->detailSegment->setSelectedSegmentIndex(MovieDetailViewController::kCommentTab);
    driver->settle();
    Until([&] { return page->commentData()[0]->thumbnailImage && page->commentData()[2]->thumbnailImage; });
    EXPECT_EQ(page->commentData()[0]->thumbnailImage, page->commentData()[2]->thumbnailImage);
    EXPECT_EQ(page->commentData()[1]->thumbnailImage, nullptr);

    page->detailSegment->setSelectedSegmentIndex(MovieDetailViewController::kSimilarTab);
    driver->settle();
    Until([&] { return page->similarData()[0]->thumbnailImage && page->similarData()[1]->thumbnailImage; });
    auto* poster = dynamic_cast<ui::ImageView*>(page->similarGridView->cellForRow(0, 1)->viewWithTag(100));
    ASSERT_NE(poster, nullptr);
    EXPECT_EQ(poster->image(), page->similarData()[1]->thumbnailImage);
    Shot("detail_service_similar");
}

}  // namespace

// Downloads ---------------------------------------------------------------------------------

TEST_F(DetailPageTest, ASingleFilmWithoutDefinitionsOrNetworkStartsNothing) {
    episodes = Numbered(1);
    Open(100, 1);
    Load(0, 1);
    wifi->set({{"lo", "127.0.0.1", true, true}});
    page->perform("s_downloadButtonClicked:", Value(false));
    driver->settle();
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "网络未连接，请检查网络后重试！");
    EXPECT_TRUE(centre->callsOf("getDetailEpisodeDownloadUrls:").empty());
    DismissAlert();

    // The menu's download button with no player opened from the page: the page answers it itself.
    wifi->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
    page->perform("downloadMenuClicked:", Value());
    driver->settle();
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "添加任务失败！");
    ASSERT_TRUE(page->definitionArray().has_value());
    EXPECT_TRUE(page->definitionArray()->empty());
    EXPECT_TRUE(centre->callsOf("reqDownloadMovieEpisode:").empty());
}

TEST_F(DetailPageTest, ASingleFilmDownloadsAtItsOneDefinition) {
    episodes = Numbered(1);
    Open(100, 1);
    Load(0, 1);
    // One part with 标清 alone; the film takes 2 GB.
    centre->setAnswer("getDetailEpisodeDownloadUrls:", Value::array({Value::dictionary({{"2", Value("http://v/2.mp4")}})}));
    centre->setAnswer("getFileSizeFromUrls:", Value::array({Value(2000000000ull)}));

    // Already in the library: a toast, nothing asked.
    centre->setAnswer("getVODMovieDownloadInfo:", Value::array({Value(true)}));
    page->s_downloadButtonClicked(Value(false));
    driver->settle();
    EXPECT_TRUE(ShowsText(page->view(), "已下载！"));
    EXPECT_EQ(ShownAlert(), nullptr);
    centre->setAnswer("getVODMovieDownloadInfo:", Value::array({Value(false)}));

    // Less free space than the film needs.
    centre->setAnswer("getRemainSpaceSize:", Value(1999999999ull));
    page->s_downloadButtonClicked(Value(false));
    driver->settle();
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "剩余空间不足！");
    EXPECT_EQ(*page->definitionArray(), std::vector<int>{2});
    EXPECT_TRUE(centre->callsOf("reqDownloadMovieEpisode:").empty());
    DismissAlert();

    // The library refuses the task.
    centre->setAnswer("getRemainSpaceSize:", Value(2000000000ull));
    page->s_downloadButtonClicked(Value(false));
    driver->settle();
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "添加任务失败！");
    DismissAlert();

    // Created: the toast and the request, without an episode title.
    centre->setAnswer("reqDownloadMovieEpisode:", Value(true));
    page->s_downloadButtonClicked(Value(false));
    driver->settle();
    EXPECT_EQ(ShownAlert(), nullptr);
    EXPECT_TRUE(ShowsText(page->view(), "添加任务成功！"));
    const std::vector<Value> requests = centre->callsOf("reqDownloadMovieEpisode:");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].description(),
              Value::array({Value(100), Value(0), Value(fnd::utf8_of(page->movieData()->name)), Value(""),
                            Value(fnd::utf8_of(page->movieData()->thumbnailPath)),
                            Value::array({Value("http://v/2.mp4")}), Value(false), Value(page->movieData()->movieType)})
                  .description());
}

TEST_F(DetailPageTest, ASingleFilmOfTwoDefinitionsAsksWhichOne) {
    episodes = Numbered(1);
    Open(100, 1);
    Load(0, 1);
    centre->setAnswer("getDetailEpisodeDownloadUrls:",
                      Value::array({Value::dictionary({{"1", Value("http://v/1.mp4")}, {"3", Value("http://v/3.mp4")}})}));
    const uint64_t kLow = 300ull << 20, kHigh = 900ull << 20;
    centre->setAnswer("getFileSizeFromUrls:", [&](const Value& urls) {
        return Value::array({Value(urls.at(0).text() == "http://v/3.mp4" ? kHigh : kLow)});
    });
    centre->setAnswer("getRemainSpaceSize:", Value(uint64_t(500ull << 20)));
    centre->setAnswer("reqDownloadMovieEpisode:", Value(true));

    page->s_downloadButtonClicked(Value(false));
    driver->settle();
    ASSERT_NE(page->movieProfilesView, nullptr);
    EXPECT_EQ(page->movieProfilesView->superview().get(), &page->view());
    EXPECT_FALSE(page->profileImageView2->isHidden());
    EXPECT_TRUE(page->profileImageView3->isHidden());
    EXPECT_TRUE(page->profileImageView4->isHidden());
    EXPECT_TRUE(page->profileButton2->isHidden());
    EXPECT_TRUE(page->profileButton3->isHidden());
    EXPECT_EQ(page->profileButton0->tag(), 1);
    EXPECT_EQ(page->profileButton0->title().utf8(), "流畅");
    EXPECT_EQ(page->profileButton0->subTitle().utf8(), "(" + qn_stringWithFileSize2(kLow) + ")");
    EXPECT_EQ(page->profileButton1->tag(), 3);
    EXPECT_EQ(page->profileButton1->title().utf8(), "高清");
    EXPECT_EQ(page->profileButton1->subTitle().utf8(), "(" + qn_stringWithFileSize2(kHigh) + ")");
    Shot("detail_profiles");

    // 高清 needs more than is free: the alert, and the chooser stays.
    ASSERT_TRUE(TapView(*page->profileButton1));
    driver->settle();
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "剩余空间不足！");
    EXPECT_TRUE(centre->callsOf("reqDownloadMovieEpisode:").empty());
    DismissAlert();
    EXPECT_EQ(page->movieProfilesView->superview().get(), &page->view());

    // 流畅 fits: its task, the toast, the chooser gone.
    ASSERT_TRUE(TapView(*page->profileButton0));
    driver->settle();
    const std::vector<Value> requests = centre->callsOf("reqDownloadMovieEpisode:");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].at(5), Value::array({Value("http://v/1.mp4")}));
    EXPECT_TRUE(ShowsText(page->view(), "添加任务成功！"));
    EXPECT_EQ(page->movieProfilesView->superview().get(), nullptr);

    // Again, and a touch beside the choices closes it without a task.
    page->s_downloadButtonClicked(Value(false));
    driver->settle();
    ASSERT_EQ(page->movieProfilesView->superview().get(), &page->view());
    driver->tap({4, 4});
    driver->settle();
    EXPECT_EQ(page->movieProfilesView->superview().get(), nullptr);
    EXPECT_EQ(centre->callsOf("reqDownloadMovieEpisode:").size(), 1u);
}
