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
#include "iVistelUI/Detail/detail_page_fixture.h"

namespace {

using namespace detail_page_test;
using fnd::Value;


// The header --------------------------------------------------------------------------------

TEST_F(DetailPageTest, HeaderShowsNameScoreUpdateLineAndIntroduction) {
    // The scripted centre answers nothing by itself. Opening the page sends the requests, and the
    // test then plays the replies in the order it wants with Respond, so the state between two
    // replies can be checked too.
    Open(100, 2);
    ASSERT_EQ(centre->callsOf("reqDetailInfos:").size(), 1u);
    // The whole argument list is compared as text: the session first, then the URL the page built
    // for the movie. A change in the order or kind of an argument shows here.
    EXPECT_EQ(centre->callsOf("reqDetailInfos:")[0].description(),
              Value::array({Value(kSession), Value(page->movieData()->detailUrl->utf8()), Value(1)}).description());
    // The loading view stays up through the detail reply and goes with the episode reply further
    // down, so it is checked on both sides.
    EXPECT_FALSE(page->loadingView->isHidden());
    Respond("rspDetailInfos:", Infos());
    EXPECT_EQ(Text(page->introTitleLabel.get()), "老友记");
    EXPECT_EQ(page->updateInfoLabel->ssdrawText().utf8(), "更新至第12集  共40集");
    EXPECT_EQ(page->updateInfoLabel->tag(), QNiPhoneCoreTextLabel::kUpdatedToOfTotal);
    EXPECT_FALSE(page->scoreLabel->isHidden());
    EXPECT_EQ(page->scoreLabel->ssdrawText().utf8(), "8.5");
    EXPECT_EQ(page->introTextView->text().utf8(), "六个朋友的故事。");
    // The text view does not scroll by itself. It grows to its text, and the scroll view around it
    // takes a content height that ends at the text view's bottom edge, so captions and
    // introduction move together.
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
    // Infos builds a full detail reply and lays the given pairs over it by position: 26 is the
    // score and 17 the introduction. The same page takes the second reply, so this also shows that
    // a label visible before is hidden again.
    EXPECT_TRUE(page->scoreLabel->isHidden());
    // The placeholder is made when it is first needed, so the pointer is checked before it is
    // used.
    ASSERT_NE(page->noIntroLabel, nullptr);
    EXPECT_FALSE(page->noIntroLabel->isHidden());
    EXPECT_EQ(Text(page->noIntroLabel.get()), "暂无简介");
    EXPECT_EQ(page->noIntroLabel->frame(), page->introTextView->frame());
}

TEST_F(DetailPageTest, CaptionsFollowTheMovieType) {
    // One row per movie type. The same five labels carry different facts: the year stands in
    // label_3 for type 5, in label_5 for type 4 and in label_6 for types 1 and 2. Label_2 is left
    // out of the texts because it does not depend on the type.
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
        // The type is given twice, to Open and at position 9 of the reply, so that the page and
        // the reply agree. Position 10 is the display type, which the opening tab depends on.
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
        // The introduction must hang under the last caption in use and not under a fixed one, or
        // hidden captions would leave a gap. For type 3 that is label_4, for type 4 label_5.
        ui::Label* last = c.last == 4 ? page->label_4.get() : c.last == 5 ? page->label_5.get() : page->label_6.get();
        EXPECT_FLOAT_EQ(top(page->introTextView.get()), bottom(last) + 7);
        EXPECT_FLOAT_EQ(top(page->label_3.get()), bottom(page->label_1.get()) + 7);
        // Label_3 and label_4 share the second row, so a type that ends at label_4 has two rows of
        // captions in all.
        EXPECT_FLOAT_EQ(top(page->label_4.get()), top(page->label_3.get()));
        // The page is presented on the host, so it is dismissed and the animations are settled
        // before the next round opens another.
        host->dismissViewControllerAnimated(false);
        driver->settle();
    }
}

// Sessions and tabs ---------------------------------------------------------------------------

TEST_F(DetailPageTest, OtherSessionsRepliesAreIgnoredAndTheSessionGoesWithThePage) {
    Open(100, 2);
    Value other = Infos({{3, Value("别人的")}});
    // Position 0 of a reply is its session. Infos fills in the page's own, so the array is copied
    // and that one value replaced; all the rest stays a valid reply that would be shown if the
    // session were not compared.
    other = Value::array([&] {
        fnd::Value::Array a = other.items();
        a[0] = Value(kSession + 40);
        return a;
    }());
    Respond("rspDetailInfos:", other);
    Respond("rspDetailEpisodes:", Value::array({Value(kSession + 40), Value(0), Value(3), Value(0), Value(1)}));
    // Three traces would betray an accepted reply: the title, the loaded flag, and the comments
    // request, which the page sends once its episode reply is in.
    EXPECT_EQ(Text(page->introTitleLabel.get()), "");
    EXPECT_FALSE(page->episodesLoaded());
    EXPECT_TRUE(centre->callsOf("reqDetailComments:").empty());

    host->dismissViewControllerAnimated(false);
    driver->settle();
    // The test's own pointer keeps the page alive through the dismissal. It has to be let go
    // before the removal is counted, because the session is also given back when the page is
    // released.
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
    // Type 101 is a clip. The page skips the detail request and asks for the episode list at once,
    // under the same session.
    EXPECT_TRUE(centre->callsOf("reqDetailInfos:").empty());
    ASSERT_EQ(centre->callsOf("reqDetailEpisodes:").size(), 1u);
    EXPECT_EQ(centre->callsOf("reqDetailEpisodes:")[0].at(0).int_value(), kSession);
    std::vector<std::string> tabs;
    for (const auto& s : page->detailSegment->segments())
        tabs.push_back(s->titleForState(ui::ControlStateNormal)->utf8());
    EXPECT_EQ(tabs, (std::vector<std::string>{"评论", "相关"}));
    // Two tabs of 148 points share the bar, 296 points together.
    EXPECT_FLOAT_EQ(page->detailSegment->segmentWidth(), 148);
    Respond("rspDetailEpisodes:", EpisodeReply(3, 0, 0));
    // A clip has no list of similar movies to ask for: its second tab, "相关", is filled by the
    // episode grid. Comments are asked for as with other movies.
    EXPECT_TRUE(centre->callsOf("reqDetailSimilar:").empty());
    EXPECT_EQ(centre->callsOf("reqDetailComments:").size(), 1u);
    EXPECT_TRUE(page->noCopyrightImageView->isHidden()) << "clips play without the copyright flag";
    // For a clip index 1 means "相关", while for a film the same index is the episodes tab. The clip
    // opens there, although the comments stand first in the bar.
    EXPECT_EQ(page->lastSegmentIndex(), 1);
    EXPECT_FALSE(page->playGridView->isHidden());
    EXPECT_TRUE(page->commentView->isHidden());
}

TEST_F(DetailPageTest, ASingleFilmOpensOnItsDetailsOthersOnTheEpisodes) {
    // The first row is the one that opens on the details: display type 3, a single episode and no
    // trailer. The second row adds a trailer, the third a second episode, and the fourth has
    // another display type; each of these is enough to open on the episodes.
    struct Case {
        int displayType, count, trailers, movieType, tab;
    } cases[] = {{3, 1, 0, 1, 0}, {3, 1, 1, 1, 1}, {3, 2, 0, 1, 1}, {1, 1, 0, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.displayType << " " << c.count << " " << c.trailers);
        episodes = Numbered(c.count);
        Open(100, c.movieType);
        Respond("rspDetailInfos:", Infos({{9, Value(c.movieType)}, {10, Value(c.displayType)}, {12, Value(c.count)}}));
        Respond("rspDetailEpisodes:", EpisodeReply(c.count, c.trailers));
        // The remembered index, the bar's selection and the visible view are kept separately, so
        // all three are checked; a bar that moves without its view would pass the first two.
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
    // A similar movie is a row of id, type, name, score and poster URL. The second one has type
    // 103, a clip, and is used at the end of the test.
    similars = {Value::array({Value(42), Value(1), Value("相似一"), Value(7.5f), Value("")}),
                Value::array({Value(61), Value(103), Value("相似二"), Value(9.0f), Value("")})};
    Open(100, 2);
    Load(1, 2);
    // The reply brings the session, the result and the number of rows. The rows themselves come
    // from the list set in similars, so that list must be filled before the reply is played.
    Respond("rspDetailSimilar:", Value::array({Value(kSession), Value(0), Value(2)}));
    page->detailSegment->setSelectedSegmentIndex(MovieDetailViewController::kSimilarTab);
    // The grid makes its cells when it is laid out, so the driver settles before a cell is looked
    // up; until then the lookup can give null.
    driver->settle();
    ASSERT_NE(page->similarGridView->cellForRow(0, 0), nullptr);
    ASSERT_TRUE(TapView(*page->similarGridView->cellForRow(0, 0)));
    driver->settle();
    EXPECT_EQ(page->movieData()->movieId, 42);
    EXPECT_EQ(page->movieData()->movieType, 1);
    EXPECT_EQ(fnd::utf8_of(page->movieData()->name), "相似一");
    // A switch gives the old session back and takes a new one. The scripted centre counts sessions
    // upwards, so the second movie runs under kSession + 1, and its detail request must already
    // carry that number.
    ASSERT_EQ(centre->callsOf("removeDetailSession:").size(), 1u);
    EXPECT_EQ(centre->callsOf("removeDetailSession:")[0].int_value(), kSession);
    EXPECT_EQ(page->sessionId(), kSession + 1);
    ASSERT_EQ(centre->callsOf("reqDetailInfos:").size(), 2u);
    EXPECT_EQ(centre->callsOf("reqDetailInfos:")[1].at(0).int_value(), kSession + 1);
    EXPECT_NE(centre->callsOf("reqDetailInfos:")[1].at(1).text().find("42"), std::string::npos);
    // The old movie's episodes and similar movies are dropped at the switch itself and not when
    // the new replies come, so nothing of the old movie can be tapped in between.
    EXPECT_FALSE(page->episodesLoaded());
    EXPECT_TRUE(page->similarData().empty());

    // A late reply of the old movie changes nothing; the new one's does.
    Respond("rspDetailInfos:", Value::array([&] {
                fnd::Value::Array a = Infos({{3, Value("旧的")}}).items();
                a[0] = Value(kSession);
                return a;
            }()));
    // What the title shows between the two movies is left open; the check is that the old
    // session's name does not appear in it.
    EXPECT_NE(Text(page->introTitleLabel.get()), "旧的");
    // Infos uses the page's current session, now kSession + 1, so this reply is accepted where the
    // one before was not.
    Respond("rspDetailInfos:", Infos({{3, Value("新的")}}));
    EXPECT_EQ(Text(page->introTitleLabel.get()), "新的");

    // A clip chosen from the grid asks for its episode list.
    Respond("rspDetailEpisodes:", EpisodeReply(2));
    Respond("rspDetailSimilar:", Value::array({Value(page->sessionId()), Value(0), Value(2)}));
    // The argument is an item of the list that the switch empties, so the page has to read or keep
    // it before it clears its data.
    page->similarSelectMovie(*page->similarData()[1]);
    driver->settle();
    EXPECT_EQ(centre->callsOf("reqDetailInfos:").size(), 2u);
    // This one call is the clip's. The two movies before it sent none: their episode reply follows
    // from the detail request.
    ASSERT_EQ(centre->callsOf("reqDetailEpisodes:").size(), 1u);
    EXPECT_EQ(centre->callsOf("reqDetailEpisodes:")[0].at(0).int_value(), kSession + 2);
}

TEST_F(DetailPageTest, WithoutNetworkASimilarMovieIsNotOpened) {
    episodes = Numbered(1);
    similars = {Value::array({Value(42), Value(1), Value("相似一"), Value(7.5f), Value("")})};
    Open(100, 2);
    Load(1, 1);
    Respond("rspDetailSimilar:", Value::array({Value(kSession), Value(0), Value(1)}));
    // The loopback interface is the one left, and the page takes that as no network.
    wifi->set({{"lo", "127.0.0.1", true, true}});
    page->similarSelectMovie(*page->similarData()[0]);
    driver->settle();
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "网络未连接，请检查网络后重试！");
    // The network is checked before anything is given up. Movie, session and similar list are all
    // as before, so the user can go on with the open movie.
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
    // 45 episodes make pages of 20, 20 and 5, and the last title ends at the real count, "41-45",
    // instead of at 60.
    EXPECT_EQ(BarTitles(), (std::vector<std::string>{"1-20", "21-40", "41-45"}));
    // Update line, bar and grid are stacked without gaps, so the grid's top depends on whether the
    // bar is shown; the next test has the case without it.
    EXPECT_FLOAT_EQ(top(page->episodeSegment.get()), bottom(page->updateInfoView.get()));
    EXPECT_FLOAT_EQ(top(page->playGridView.get()), bottom(page->episodeSegment.get()));
    EXPECT_EQ(page->numberCellsInGridView(*page->playGridView), 20);
    EXPECT_EQ(GridTexts(*page->playGridView).front(), "1");

    // Swipes move between the pages; the grid follows.
    const ui::Rect grid = page->playGridView->convertRectToView(page->playGridView->bounds(), nullptr);
    // Swipes run 80 points to each side of the middle, 160 in all, at a height 60 points below the
    // grid's top. A swipe to the left goes to the next page, one to the right goes back.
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
    // The index counts from 0 over all episodes: 24 is episode 25. 24 / 20 gives page 1, and 24 -
    // 20 = 4 is its cell on that page, the fifth.
    page->setPlayingEpisodeIndex(24);
    page->switchToProperTab(*page->episodeSegment);
    driver->settle();
    EXPECT_EQ(page->episodeSegment->selectedSegmentIndex(), 1);
    ui::View* playing = page->playGridView->cellForRow(0, 4);
    ASSERT_NE(playing, nullptr);
    EXPECT_FALSE(playing->viewWithTag(MovieDetailViewController::kPlayingMark)->isHidden());
    EXPECT_EQ(dynamic_cast<ui::Label*>(playing->viewWithTag(102))->textColor(), ui::Color::white());
    // The neighbour, episode 24, has the same mark view but keeps it hidden. Cells carry the mark
    // in all cases, so its visibility tells the playing one and not its presence.
    EXPECT_TRUE(page->playGridView->cellForRow(0, 3)->viewWithTag(MovieDetailViewController::kPlayingMark)->isHidden());
    Shot("detail_episodes");
}

TEST_F(DetailPageTest, TwentyEpisodesOrFewerHaveNoBar) {
    // Twenty is the edge: it fills one page exactly, and one page needs no bar. The grid then
    // moves up to the update line and takes the bar's place.
    episodes = Numbered(20);
    Open(100, 2);
    Load(1, 20);
    EXPECT_TRUE(page->episodeSegment->isHidden());
    EXPECT_EQ(page->episodeSegment->numberOfSegments(), 0);
    EXPECT_FLOAT_EQ(top(page->playGridView.get()), bottom(page->updateInfoView.get()));
    // The page's height is rounded down before the 49 points at the bottom are taken off, so the
    // expected edge falls on a whole point.
    EXPECT_FLOAT_EQ(bottom(page->playGridView.get()), std::floor(height(&page->view())) - 49);
    EXPECT_EQ(page->numberCellsInGridView(*page->playGridView), 20);
}

TEST_F(DetailPageTest, VarietyIssuesInTitleGroups) {
    // Three titles share their first seven characters, "快乐大本营01", and differ after them. The entry
    // "花絮" is a short title of another kind, marked 2 where the others have 1.
    episodes = {{0, "快乐大本营0105期", "上", "", 1, 1}, {1, "快乐大本营0105期下", "下", "", 1, 2},
                {2, "花絮", "短", "", 2, 3},           {3, "快乐大本营0112期", "新", "", 1, 4},
                {4, "天天向上", "六字", "", 1, 5}};
    episodes[4].title = "天天向上啊哈";  // six characters: its own group
    Open(200, 3);
    Load(2, 5, {{9, Value(3)}});
    // The bar shows the common start of a group, cut after seven characters; a title of six is
    // shown whole. "花絮" gets no group, so of the five entries three fall into the first group and
    // one into the second.
    EXPECT_EQ(BarTitles(), (std::vector<std::string>{"快乐大本营01", "天天向上啊哈"}));
    EXPECT_EQ(page->numberCellsInGridView(*page->playGridView), 3);
    std::vector<std::string> briefs = GridTexts(*page->playGridView);
    // Cells of a variety show carry the short text of an issue and not its title, in the order of
    // the list. The third issue follows the second although the left-out entry stands between
    // them.
    EXPECT_EQ(briefs, (std::vector<std::string>{"上", "下", "新"}));
    page->episodeSegment->setSelectedSegmentIndex(1);
    driver->settle();
    EXPECT_EQ(GridTexts(*page->playGridView), std::vector<std::string>{"六字"});
}

TEST_F(DetailPageTest, ATapWithoutInAppRightsOpensTheEpisodesMobilePage) {
    const std::string opened = root + "/opened.txt", opener = root + "/opener.sh";
    // The script takes the place of the system's opener and appends the URL it is given to a file,
    // one per line, so the test sees which pages would have been opened without starting a
    // browser.
    ASSERT_TRUE(test_support::write_file(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + opened + "\n"));
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    fnd::Application::shared().set_url_opener(opener);
    // The application object is shared by all tests of the program, so the usual opener is put
    // back when this one ends; later tests would otherwise run a script in this test's folder.
    AtStop([] { fnd::Application::shared().set_url_opener("/usr/bin/xdg-open"); });

    episodes = Numbered(3);
    Open(100, 2);
    Respond("rspDetailInfos:", Infos({{10, Value(1)}, {12, Value(3)}}));
    Respond("rspDetailEpisodes:", EpisodeReply(3, 0, 0));
    EXPECT_FALSE(page->noCopyrightImageView->isHidden());
    ASSERT_NE(page->playGridView->cellForRow(0, 1), nullptr);
    ASSERT_TRUE(TapView(*page->playGridView->cellForRow(0, 1)));
    driver->settle();
    // An index of -1 means that no episode is playing. The tap must leave it so, because it leads
    // out of the app.
    EXPECT_EQ(page->playingEpisodeIndex(), -1) << "nothing plays";
    ASSERT_TRUE(TapView(*page->noCopyrightImageView));
    driver->settle();
    // Openers run as processes of their own, so they are waited for before the file is read; it
    // might still lack a line otherwise.
    fnd::Application::shared().wait_for_openers();
    std::ifstream in(opened);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The cell's tap leads to the page of that episode, 5001 under movie 100, and the picture's
    // tap to the page of the movie itself.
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
    // No reply about comments has come yet, so the tab says that they are loading. A reply of zero
    // rows then swaps this label for the picture.
    EXPECT_EQ(Text(page->noCommentTipLabel.get()), "正在加载评论……");
    Respond("rspDetailComments:", Value::array({Value(kSession), Value(0), Value(0)}));
    ASSERT_NE(page->noCommentImageView, nullptr);
    EXPECT_FALSE(page->noCommentImageView->isHidden());
    EXPECT_TRUE(page->noCommentTipLabel->isHidden());
    EXPECT_EQ(page->noCommentImageView->frame().size, (ui::Size{163, 125}));
    Shot("detail_comments_empty");

    std::string wide;  // 50 ideographs of one em each: four lines of 220 points
    for (int i = 0; i < 50; ++i) wide += "评";
    // A comment row holds, among others, the text, the user's name, the time, the avatar URL and
    // the user id. Rows 0 and 2 belong to user 7 and share a URL; row 1 has no URL and a negative
    // id.
    comments = {Value::array({Value(""), Value("好看"), Value("甲"), Value("05-01 10:00"), Value(0.f),
                              Value("http://127.0.0.1/avatar/u1.jpg"), Value(int64_t{7})}),
                Value::array({Value(""), Value(wide), Value("乙"), Value("05-02 11:00"), Value(0.f), Value(""),
                              Value(int64_t{-3})}),
                Value::array({Value(""), Value("再看"), Value("甲"), Value("05-03 12:00"), Value(0.f),
                              Value("http://127.0.0.1/avatar/u1.jpg"), Value(int64_t{7})})};
    // A second reply in the same session fills the list and must take away the picture for no
    // comments, which the empty reply had shown.
    Respond("rspDetailComments:", Value::array({Value(kSession), Value(0), Value(3)}));
    ASSERT_EQ(page->commentData().size(), 3u);
    EXPECT_TRUE(page->noCommentImageView->isHidden());
    ui::TableView& table = *page->commentView;
    // A row is as high as its text plus 40 points, but not lower than 68, which the one-line
    // comment gets.
    EXPECT_FLOAT_EQ(*page->tableViewHeightForRowAtIndexPath(table, {0, 0}), 68);
    const float wideHeight = detailCommentTextHeight(fnd::UString(wide));
    // This guards the next check: if the long text fitted into 68 points, the lower limit would
    // decide the height and the text would not be tested.
    EXPECT_GT(wideHeight + 40, 68);
    EXPECT_FLOAT_EQ(*page->tableViewHeightForRowAtIndexPath(table, {0, 1}), wideHeight + 40);
    ui::TableViewCell* row1 = table.cellForRowAtIndexPath({0, 1});
    ASSERT_NE(row1, nullptr);
    // The label inside the cell must get the measured height as well; a higher row with a label of
    // one line would still cut the text.
    EXPECT_FLOAT_EQ(row1->viewWithTag(103)->frame().size.height, wideHeight);
    // Each shown row of user 7 asks for the avatar, with the id in 32 bits; the one without a URL does not.
    std::vector<Value> asked = centre->callsOf("reqDetailCommentPoster:");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].description(),
              Value::array({Value(kSession), Value(int32_t{7}), Value("http://127.0.0.1/avatar/u1.jpg")}).description());

    const std::string avatar = std::string(QN_RESOURCES_DIR) + "/tab_item_badge.png";
    // The reply names a user and not a row, so one reply has to reach all comments of that user.
    Respond("rspDetailCommentsPoster:", Value::array({Value(kSession), Value(0), Value(int64_t{7}), Value(avatar)}));
    for (int row : {0, 2}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(fnd::utf8_of(page->commentData()[size_t(row)]->thumbnailPath), avatar);
        auto* view = dynamic_cast<ui::ImageView*>(table.cellForRowAtIndexPath({0, row})->viewWithTag(102));
        ASSERT_NE(view, nullptr);
        // The cell shows the very image object kept with the comment, which proves that the
        // visible rows were refreshed and not the data alone.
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
    // The placeholder is put into the grid as a subview and taken out again when movies arrive, so
    // the test looks at its superview and not at a hidden flag.
    EXPECT_EQ(page->noSimilarTipLabel->superview().get(), page->similarGridView.get());
    EXPECT_EQ(Text(page->noSimilarTipLabel.get()), "暂无相关影片");

    // The answer has to be set before the reply, since the cells ask for bookmarks while they are
    // built. It is true for movie 61 alone, which is not in this list of 40 to 43, so the bookmark
    // view with tag 103 stays hidden.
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
    // 7.25 is exact in binary and so a true tie at one decimal; the cell shows "7.2", as rounding
    // half to even gives, and not "7.3".
    EXPECT_EQ(Text(dynamic_cast<ui::Label*>(first->viewWithTag(102))), "7.2");
    EXPECT_TRUE(first->viewWithTag(103)->isHidden());
    EXPECT_EQ(page->similarGridView->cellForRow(1, 0)->frame().size, (ui::Size{92, 138}));
    // The number of poster requests is kept, because a later reload of the whole grid would ask
    // again for the posters still missing and raise it.
    const size_t asked = centre->callsOf("reqDetailSimilarPoster:").size();
    EXPECT_EQ(asked, 4u);
    EXPECT_EQ(centre->callsOf("reqDetailSimilarPoster:")[1].description(),
              Value::array({Value(kSession), Value(41), Value(1), Value("http://127.0.0.1/p/41.jpg")}).description());

    // The poster of movie 41 reloads its cell alone: the others ask nothing again.
    const std::string poster = std::string(QN_RESOURCES_DIR) + "/default_poster_177_236.png";
    Respond("rspDetailSimilarsPoster:", Value::array({Value(kSession), Value(0), Value(41), Value(poster)}));
    EXPECT_EQ(centre->callsOf("reqDetailSimilarPoster:").size(), asked);
    // The cell is looked up after the reply and not before, since its reload may have put another
    // view in its place.
    auto* image = dynamic_cast<ui::ImageView*>(page->similarGridView->cellForRow(0, 1)->viewWithTag(100));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->image(), page->similarData()[1]->thumbnailImage);
    // Without this the comparison above would also hold for two null images, that is, when no
    // poster was loaded.
    EXPECT_NE(image->image(), nullptr);
    // A file that is no picture is ignored.
    Respond("rspDetailSimilarsPoster:", Value::array({Value(kSession), Value(0), Value(42), Value("/nonexistent.jpg")}));
    EXPECT_EQ(page->similarData()[2]->thumbnailImage, nullptr);
    Shot("detail_similar");
}

// Failures and closing ------------------------------------------------------------------------

TEST_F(DetailPageTest, FailedDetailClosesThePageAfterItsAlertFailedEpisodesKeepIt) {
    Open(100, 2);
    // A failed reply is short: the session and a negative result, with no further values. The
    // handler must look at the result before it reads on.
    Respond("rspDetailEpisodes:", Value::array({Value(kSession), Value(-1)}));
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "获取子集信息失败！");
    ShownAlert()->buttonTapped(0);
    driver->settle();
    // The page stays open after this alert, since details, comments and similar movies can still
    // be shown without the episodes. A failed detail reply leaves nothing to show and closes it.
    EXPECT_EQ(host->presentedViewController(), page.get());
    EXPECT_FALSE(page->episodesLoaded());

    Respond("rspDetailInfos:", Value::array({Value(kSession), Value(-1)}));
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "获取详细信息失败！");
    ASSERT_EQ(ShownAlert()->numberOfButtons(), 1);
    EXPECT_EQ(ShownAlert()->buttonTitleAtIndex(0)->utf8(), "确定");
    EXPECT_TRUE(page->loadingView->isHidden());
    ShownAlert()->buttonTapped(0);
    // The page closes on the alert's button and not on the reply, so the user can read the message
    // first.
    driver->settle();
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(DetailPageTest, BackButtonClosesThePage) {
    // The record of page views belongs to the whole program, so entries of earlier tests are
    // cleared before the page opens.
    host::usage_analytics_reset();
    Open(100, 2);
    EXPECT_EQ(host::usage_analytics_record().page_views, std::vector<std::string>{"begin PageDetail"});
    ASSERT_TRUE(TapView(*page->detailViewBackButton));
    driver->settle();
    EXPECT_EQ(host->presentedViewController(), nullptr);
    // No episode reply was played here, yet closing sets the flag that a player has been loaded; a
    // reply that still arrives then finds nothing left to start.
    EXPECT_TRUE(page->playerLoaded()) << "a late episode reply starts nothing";
    EXPECT_EQ(host::usage_analytics_record().page_views,
              (std::vector<std::string>{"begin PageDetail", "end PageDetail"}));
}

TEST_F(DetailPageTest, InformationSnapshot) {
    episodes = Numbered(12);
    Open(100, 2);
    Load(1, 12);
    // A series opens on its episodes, so the details tab has to be chosen before the picture is
    // taken.
    page->detailSegment->setSelectedSegmentIndex(MovieDetailViewController::kInfoTab);
    driver->settle();
    EXPECT_EQ(page->updateInfoLabel->ssdrawText().utf8(), "更新至第12集  共40集");
    Shot("detail_info");
}


TEST_F(DetailPageOnTheService, DetailEpisodesCommentsAvatarsAndSimilarPosters) {
    Open(110, 1);
    EXPECT_GT(page->sessionId(), 0) << "the module gives the session id";
    // The real module answers in its own time and the test plays no replies, so it waits for the
    // three results together and assumes no order among them.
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
    // Avatars are loaded after the comments, so both rows of user 7 are waited for. Comparing the
    // pointers then shows that they share one image and that it was not decoded twice.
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

// The home's first poster and the search's first result (movie 11) open a
// page with its details, its related movie's poster and its comment; the
// movie the service has no detail of (19, on purpose) says so.
TEST_F(DetailPageOnTheService, TheHomesFirstMovieOpensItsDetailsAndAMovieWithoutOneSaysSo) {
    Open(11, 1);
    Until([&] { return page->episodesLoaded() && page->commentsLoaded() && page->similarData().size() == 1; });
    // The wait would also end if one of the loads had raised an alert on the way, so its absence
    // is checked by itself.
    EXPECT_EQ(ShownAlert(), nullptr);
    EXPECT_EQ(Text(page->introTitleLabel.get()), "熊猫");
    EXPECT_EQ(page->introTextView->text().utf8(), "一只熊猫学功夫的故事。");
    EXPECT_TRUE(page->loadingView->isHidden());
    EXPECT_EQ(page->lastSegmentIndex(), MovieDetailViewController::kInfoTab);
    EXPECT_FALSE(page->noCopyrightImageView->isHidden()) << "offered for the web only: no player";
    ASSERT_EQ(page->commentData().size(), 1u);
    EXPECT_EQ(fnd::utf8_of(page->commentData()[0]->commentcontent), "熊猫真可爱");
    EXPECT_EQ(fnd::utf8_of(page->similarData()[0]->moviename), "熊猫一家");
    page->detailSegment->setSelectedSegmentIndex(MovieDetailViewController::kSimilarTab);
    driver->settle();
    Until([&] { return page->similarData()[0]->thumbnailImage != nullptr; });
    // The size tells the poster of the service from some other picture, which a check for null
    // could not do.
    EXPECT_EQ(page->similarData()[0]->thumbnailImage->size(), ui::Size(120, 168)) << "the related movie's poster";
    Shot("detail_service_home_first");
    // The first page is closed before movie 19 opens, so the alert that follows belongs to the
    // second page.
    host->dismissViewControllerAnimated(false);
    driver->settle();

    Open(19, 1);
    Until([&] { return ShownAlert() != nullptr; });
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(ShownAlert()->message()->utf8(), "获取详细信息失败！");
    DismissAlert();
}

}  // namespace
