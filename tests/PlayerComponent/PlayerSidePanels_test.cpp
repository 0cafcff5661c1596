// The phone's side panel on the screens' harness, the screen landscape
// 480 x 320, its delegate a recording player screen: the fills by their
// params (nothing, only a selection, a refill), what each list may show,
// the download mode's episodes, the list style from the detail info, the
// chosen episode's identity, the sizes, the choices told to the player
// (a related movie empties both lists first), the lists made again after
// the view was unloaded; snapshots for people.
#include "PlayerComponent/SideOptionsViewController_iPhone.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/ui/controls.h"
#include "host/ui/label.h"
#include "iVistelUI/support/landscape_screen.h"
#include "iVistelUI/support/screen_harness.h"

namespace {

using ui::Point;
using ui::Rect;
using V = fnd::Value;
using Log = std::vector<std::string>;

// The player screen: writes every message, with the panel's item counts at
// the time for the related choice.
class PlayerScreen : public fnd::Subclass<PlayerScreen>, public SideOptionsViewDelegate {
public:
    // The class object is a function-local static, built on the first call and returned by
    // reference from then on.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<PlayerScreen>("SidePanelPlayerScreen");
        return cls;
    }
    void playVodEpisodeBySideOptionsView(int e) override { log.push_back("play " + std::to_string(e)); }
    // The movie arrives as an array of id, a second number and name. Adding the panel's two item
    // counts at this moment lets a test see whether the lists were emptied before or after the
    // message.
    void playVodGetRelativeInfoFromDetail(const V& movie) override {
        log.push_back("related " + std::to_string(movie.at(0).int_value()) + " " + std::to_string(movie.at(1).int_value()) +
                      " " + movie.at(2).text() + " with " + std::to_string(panel->episodes().size()) + "+" +
                      std::to_string(panel->relatives().size()) + " items");
    }
    void onDownloadItemClick(int e) override { log.push_back("download " + std::to_string(e)); }
    // Written as "refilled" because the tests read this message as the sign that the lists took
    // new contents. The entry is missing when the params ask for nothing or for a selection alone.
    void onTabbarTouched(ui::ViewController&) override { log.push_back("refilled"); }
    void onDisplayTypeChanged(int d) override { log.push_back("display " + std::to_string(d)); }
    void onVideoItemClicked() override { log.push_back("clicked"); }
    void downloadMovieBySideOptionsView() override { log.push_back("download movie"); }
    void favoriteMovieBySideOptionsView(const V&) override { log.push_back("favourite"); }
    void playVodRelativeBySideOptionsView(const fnd::Ref&) override { log.push_back("relative"); }

    // Not an owner: SetUp points it at the fixture's panel before making this screen the delegate,
    // since the related message reads the counts through it.
    SideOptionsViewController_iPhone* panel = nullptr;
    Log log;
};

// The adapter's rows: [index, title, brief, label, chapter type], [id, name, brief, url, score].
V EpisodeRow(int i, int chapter = 1) {
    // Title and label count from one while the index counts from zero: index 2 gives "第3集" and
    // label "3". Tests that tap by text therefore expect an index one lower than the label.
    return V::array({V(i), V("第" + std::to_string(i + 1) + "集"), V("片段"), V(std::to_string(i + 1)), V(chapter)});
}
// A first index other than 0 keeps row and episode index apart: Episodes(2, 10) has indices 10 and
// 11 in rows 0 and 1, so a mix-up of the two shows in the expectations.
V Episodes(int n, int first = 0) {
    V::Array rows;
    for (int i = first; i < first + n; ++i) rows.push_back(EpisodeRow(i));
    return V::array(std::move(rows));
}
// Ids start at 900, far from the movie ids 7, 31 and 42 used elsewhere here, so a related movie
// can't be taken for the current one. The score 8.5 is exact in a float.
V Related(int n) {
    V::Array rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(V::array({V(900 + i), V("相关" + std::to_string(i + 1)), V("简介"), V("http://127.0.0.1/d"), V(8.5)}));
    return V::array(std::move(rows));
}
// [movie id, episode index, task id, task count, name, episode title, poster].
V LocalRows(int n) {
    V::Array rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(V::array({V(42), V(i), V(500 + i), V(1), V("电影"), V("第" + std::to_string(i + 1) + "集"), V("")}));
    return V::array(std::move(rows));
}
// Detail info: [0] movie id, [11] display type, [15] short video.
V Detail(int movieId, int display, bool shortVideo) {
    V::Array info(16, V(0));
    info[0] = V(movieId);
    info[11] = V(display);
    info[15] = V(shortVideo);
    return V::array(std::move(info));
}
// First the index of the episode to select, then the ad flags: the first alone being true means
// leave the lists as they are, both being true means take the rows. The three-value form has no
// selection flag at all.
V Params(uint32_t e, bool a, bool b) { return V::array({V(e), V(a), V(b)}); }
// The fourth value, when true, asks for a change of selection without new rows; when false it
// behaves like the three-value form and the lists are refilled.
V Params(uint32_t e, bool a, bool b, bool c) { return V::array({V(e), V(a), V(b), V(c)}); }

class SidePanelTest : public screen_test::ScreenTest {
protected:
    // Answers the local movie query with an empty value, so no stored movie comes into these
    // tests.
    std::vector<std::pair<std::string, fnd::Value>> CentreTable() const override {
        return {{"getLocalMovieInfo:", fnd::Value()}};
    }
    // The resource folder is set and the named images dropped before the base fixture starts, so
    // that an image cached by name from another folder isn't used here. The window is asked for
    // after the base SetUp.
    void SetUp() override {
        fnd::ResourceBundle::set_main(QN_RESOURCES_DIR);
        ui::Image::clear_named_cache();
        ScreenTest::SetUp();
        backdrop = std::make_shared<ui::View>(window().bounds());
        backdrop->setBackgroundColor(ui::Color::rgba255(10, 12, 16));
        window().addSubview(backdrop);
        panel = SideOptionsViewController_iPhone::initWithNibName();
        screen->panel = panel.get();
        panel->setDelegate(screen);
    }
    // The panel is let go while the harness is still up, before the base class takes its own part
    // down.
    void TearDown() override {
        panel.reset();
        ScreenTest::TearDown();
    }
    // Online lists of movie 7: detail info, then the rows.
    void FillOnline(const V& episodes, const V& related, uint32_t e = 0, int display = 0) {
        panel->setVodDetailInfo(Detail(7, display, false));
        panel->setVodDetailsAndRelatives(V::array({episodes, related, Params(e, false, false)}));
    }
    // The panel sized and shown at the right of the screen with that list.
    void Show(bool related = false) {
        panel->updateEpisodesViewSize();
        related ? panel->showRelativeView() : panel->showEpisodesView();
        if (!panel->view().superview()) backdrop->addSubview(panel->viewRef());
        driver->settle();
    }

    // As a member it is in force before SetUp runs and stays so until after TearDown, so the
    // window and the panel are made and released under the landscape size.
    screen_test::LandscapeScreen landscape{480, 300};  // the application frame under the status bar: a 480 x 320 screen
    std::shared_ptr<ui::View> backdrop;
    std::shared_ptr<PlayerScreen> screen = std::make_shared<PlayerScreen>();
    std::shared_ptr<SideOptionsViewController_iPhone> panel;
};

TEST_F(SidePanelTest, ANewPanelHasTwoEmptyListsAndNothingLoaded) {
    ASSERT_NE(nullptr, panel->episodeMovieCtrl());
    ASSERT_NE(nullptr, panel->relativeMovieCtrl());
    EXPECT_EQ(VistelEpisodeTextTwoLine, panel->episodeMovieCtrl()->type());
    EXPECT_EQ(VistelEpisodeRelative, panel->relativeMovieCtrl()->type());
    EXPECT_EQ(panel.get(), dynamic_cast<SideOptionsViewController_iPhone*>(panel->episodeMovieCtrl()->parent().get()));
    EXPECT_EQ(SideOptionsViewController_iPhone::kNothingLoaded, panel->playType());
    EXPECT_EQ(-1, panel->selectedTabbarIndex());
    // With no episode given, the index stands at the largest 32-bit int, so it can't be confused
    // with episode 0; the row selection uses -1 for the same purpose.
    EXPECT_EQ(2147483647, panel->curEpisodeIndex());
    EXPECT_EQ(0, panel->episodeId());
    EXPECT_TRUE(panel->movieListCtrl(*panel->episodeMovieCtrl()).empty());
    // Download mode reaches both lists.
    panel->setIsDownload(true);
    EXPECT_TRUE(panel->episodeMovieCtrl()->isDownload());
    EXPECT_TRUE(panel->relativeMovieCtrl()->isDownload());
}

// The cases share one panel and run in order, so each expected count and selection builds on the
// case before. The start is five episodes with row 1 selected.
TEST_F(SidePanelTest, TheParamsDecideBetweenNothingASelectionAndARefill) {
    FillOnline(Episodes(5), Related(2), 1);
    VistelEpisodeViewController& episodes = *panel->episodeMovieCtrl();
    ASSERT_EQ(5u, panel->episodes().size());
    EXPECT_EQ(1, episodes.selectIndex());
    EXPECT_EQ((Log{"display 0", "refilled"}), screen->log);
    screen->log.clear();
    struct Case {
        const char* name;
        V params;
        V episodes;
        size_t count;  // episodes after
        int selected;  // the episode list's selection after
        Log log;
    };
    // The first three cases pass rows 10 and 11 but must keep the old five. Index 77 matches none
    // of these, so row 3 stays selected. After the refill, index 11 is found in row 1, and in the
    // last case index 10 is found in row 0: the param is an episode index, not a row.
    const Case cases[] = {
        {"ads still playing: nothing", Params(3, true, false), Episodes(2, 10), 5, 1, {}},
        {"only a selection", Params(3, false, false, true), Episodes(2, 10), 5, 3, {}},
        {"a selection of no episode: none", Params(77, false, false, true), Episodes(2, 10), 5, 3, {}},
        {"a fourth NO: a refill", Params(11, false, false, false), Episodes(2, 10), 2, 1, {"refilled"}},
        {"the first rows of the ad phase", Params(10, true, true), Episodes(3, 10), 3, 0, {"refilled"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        panel->setVodDetailsAndRelatives(k.episodes, Related(1), k.params);
        EXPECT_EQ(k.count, panel->episodes().size());
        EXPECT_EQ(k.selected, episodes.selectIndex());
        EXPECT_EQ(k.log, screen->log);
        screen->log.clear();
    }
    // The items carry the panel's movie and their rows.
    const VistelEpisodeData& e = *panel->episodes()[1];
    EXPECT_EQ(7, e.movieId);
    EXPECT_EQ(11, e.episodeIndex);
    EXPECT_EQ("第12集", e.title->utf8());
    EXPECT_EQ("12", e.lable->utf8());
    const VistelMovieData& m = *panel->relatives()[0];
    EXPECT_EQ(900, m.movieId);
    EXPECT_EQ("相关1", m.name->utf8());
    EXPECT_FLOAT_EQ(8.5f, m.score);
}

// The episode list needs at least two entries to be offered, the related list just one. The
// episode count is taken after download mode has dropped the extras.
TEST_F(SidePanelTest, WhatEachListMayShow) {
    struct Case {
        int episodes, related;
        bool download;
        int chapterTwo;  // of the episodes, how many are extras (chapter type 2)
        bool canEpisodes, canRelatives;
        size_t listed;
    };
    // For 4 episodes with 2 extras, rows 0 and 1 have chapter type 1 and rows 2 and 3 type 2:
    // normal mode lists 4, download mode 2. With 3 episodes and 2 extras one remains, and the list
    // is no longer offered.
    const Case cases[] = {
        {1, 0, false, 0, false, false, 1},  // one episode: nothing to choose
        {2, 1, false, 0, true, true, 2},
        {4, 0, false, 2, true, false, 4},
        {4, 3, true, 2, true, true, 2},  // download mode leaves the extras out
        {3, 0, true, 2, false, false, 1},  // ... and what is left may be one only
        {0, 0, false, 0, false, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.episodes << " episodes, " << k.related << " related, download " << k.download);
        panel->setIsDownload(k.download);
        V::Array rows;
        for (int i = 0; i < k.episodes; ++i) rows.push_back(EpisodeRow(i, i < k.episodes - k.chapterTwo ? 1 : 2));
        // No rows is passed as an empty value rather than an empty array, and has to clear what
        // the previous case left in the shared panel.
        FillOnline(k.episodes ? V::array(std::move(rows)) : V(), k.related ? Related(k.related) : V());
        EXPECT_EQ(k.canEpisodes, panel->canEpisodes());
        EXPECT_EQ(k.canRelatives, panel->canRelatives());
        EXPECT_EQ(k.listed, panel->episodes().size());
        // Reads as an implication: in download mode an episode must be of chapter type 1,
        // otherwise its type doesn't matter.
        for (const auto& e : panel->episodes()) EXPECT_TRUE(!k.download || e->chapterType == 1);
        EXPECT_EQ(k.listed, panel->movieListCtrl(*panel->episodeMovieCtrl()).size());
        EXPECT_EQ(size_t(k.related), panel->movieListCtrl(*panel->relativeMovieCtrl()).size());
        // The count is one past the last valid index, and asking for it must give null; with an
        // empty list that is index 0.
        EXPECT_EQ(nullptr, panel->movieListCtrlAIndex(*panel->episodeMovieCtrl(), int(k.listed)));
    }
}

TEST_F(SidePanelTest, TheDetailInfoSetsTheMovieAndTheEpisodeListsStyle) {
    struct Case {
        int display;
        bool shortVideo;
        int type;
    };
    // The grid needs both display type 1 and a long video. A short video with display type 1 falls
    // back to the two-line text list, as do display types 0 and 2.
    const Case cases[] = {{1, false, VistelEpisodePopupGrid}, {1, true, VistelEpisodeTextTwoLine},
                          {0, false, VistelEpisodeTextTwoLine}, {2, false, VistelEpisodeTextTwoLine}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "display " << k.display << " short " << k.shortVideo);
        screen->log.clear();
        panel->setVodDetailInfo(Detail(31, k.display, k.shortVideo));
        EXPECT_EQ(31, panel->movieId());
        EXPECT_EQ(k.shortVideo, panel->isShortVOD());
        EXPECT_EQ(k.type, panel->episodeMovieCtrl()->type());
        EXPECT_EQ((Log{"display " + std::to_string(k.display)}), screen->log);
    }
    screen->log.clear();
    // Empty detail info resets the movie id to 0, yet the player isn't told of a display type,
    // since there is none to tell.
    panel->setVodDetailInfo(V());
    EXPECT_EQ(0, panel->movieId());
    EXPECT_TRUE(screen->log.empty());
}

TEST_F(SidePanelTest, TheChosenEpisodesIdentityByWhatIsPlayed) {
    EXPECT_EQ(0, panel->episodeId());
    // The rows hold indices 3 to 6. With the no-episode value no row is selected, and the identity
    // falls back to 0.
    FillOnline(Episodes(4, 3), V(), SideOptionsViewController_iPhone::kNoEpisode);
    EXPECT_EQ(-1, panel->episodeMovieCtrl()->selectIndex());
    EXPECT_EQ(0, panel->episodeId());
    // Index 5 sits in row 2, so a result of 5 shows that online identity is the episode index and
    // not the row.
    panel->setVodDetailsAndRelatives(V(), V(), Params(5, false, false, true));
    EXPECT_EQ(5, panel->episodeId());  // online: the episode index

    // Local episodes, in the adapter's one array: the local task id.
    panel->setLocalVodDetails(V::array({LocalRows(3), V(2u)}));
    EXPECT_EQ(SideOptionsViewController_iPhone::kPlayLocal, panel->playType());
    EXPECT_EQ(42, panel->movieId());
    EXPECT_EQ(VistelEpisodeTextTwoLine, panel->episodeMovieCtrl()->type());
    EXPECT_EQ(502, panel->episodeId());
    EXPECT_EQ("第3集", panel->episodes()[2]->title->utf8());
    EXPECT_FALSE(panel->canRelatives());
}

TEST_F(SidePanelTest, TheListSizesTheWholePanelOrTheSmallBoard) {
    FillOnline(Episodes(8), Related(2), 0, 1);
    Show();
    // The panel is flush with the right edge: 245 + 235 = 480. Container and background use the
    // same size but start at 0, 0, being placed inside the panel's view.
    EXPECT_EQ(Rect(245, 64, 235, 218.5f), panel->view().frame());
    EXPECT_EQ(Rect(0, 0, 235, 218.5f), panel->container()->frame());
    EXPECT_EQ(Rect(0, 0, 235, 218.5f), panel->backImageView()->frame());
    // The list fills the container.
    EXPECT_EQ(panel->container(), panel->episodeMovieCtrl()->view().superview().get());
    EXPECT_EQ(Rect(0, 0, 235, 218.5f), panel->episodeMovieCtrl()->view().frame());

    // A frame unlike the default one shows what the short movie style does: the size shrinks to
    // 172 x 189 while the origin 100, 60 is kept.
    panel->view().setFrame(Rect(100, 60, 235, 227.5f));
    panel->episodeMovieCtrl()->setType(VistelEpisodeShortMovie);
    panel->updateEpisodesViewSize();
    EXPECT_EQ(Rect(100, 60, 172, 189), panel->view().frame());
    EXPECT_EQ(Rect(0, 0, 172, 189), panel->container()->frame());
    EXPECT_EQ(Rect(0, 0, 172, 189), panel->backImageView()->frame());
    ASSERT_TRUE(panel->backImageView()->image());
    EXPECT_EQ(ui::Size(172, 189), panel->backImageView()->image()->size());
    // Showing the other list puts only it in the container.
    panel->showRelativeView();
    ASSERT_EQ(1u, panel->container()->subviews().size());
    EXPECT_EQ(&panel->relativeMovieCtrl()->view(), panel->container()->subviews()[0].get());
    EXPECT_EQ(Rect(0, 0, 172, 189), panel->relativeMovieCtrl()->view().frame());
}

TEST_F(SidePanelTest, ChoicesAreToldToThePlayer) {
    FillOnline(Episodes(6), Related(3));
    Show();
    screen->log.clear();
    // Row 2 holds episode index 2. The player hears of the episode first and of the click second,
    // and the panel's own identity moves to the new choice.
    ASSERT_TRUE(driver->tapRow(*panel->episodeMovieCtrl()->tableView(), {0, 2}));
    driver->settle();
    EXPECT_EQ((Log{"play 2", "clicked"}), screen->log);
    EXPECT_EQ(2, panel->episodeId());

    // In download mode an episode asks for its download.
    screen->log.clear();
    panel->setIsDownload(true);
    ASSERT_TRUE(driver->tapRow(*panel->episodeMovieCtrl()->tableView(), {0, 4}));
    driver->settle();
    EXPECT_EQ((Log{"download 4", "clicked"}), screen->log);
    panel->setIsDownload(false);

    // A related movie empties both lists first, then asks for the movie.
    screen->log.clear();
    Show(true);
    ASSERT_TRUE(driver->tapRow(*panel->relativeMovieCtrl()->tableView(), {0, 1}));
    driver->settle();
    // Row 1 gives id 901 and name "相关2". The counts 0+0 prove that the lists were emptied before
    // the request, so the chosen movie's values must still be usable after its list has gone.
    EXPECT_EQ((Log{"refilled", "related 901 0 相关2 with 0+0 items", "clicked"}), screen->log);
    EXPECT_FALSE(panel->canEpisodes());
    EXPECT_FALSE(panel->canRelatives());
    EXPECT_EQ(-1, panel->episodeMovieCtrl()->selectIndex());
    // The items go at once but the table reloads after a delay, so its row count is read once the
    // clock has passed that delay.
    driver->advance(SideOptionsViewController_iPhone::kRelativeReloadDelay);
    EXPECT_EQ(0, panel->relativeMovieCtrl()->tableView()->numberOfRowsInSection(0));

    // Local episodes play by their task.
    panel->setLocalVodDetails(LocalRows(3), 0);
    Show();
    screen->log.clear();
    ASSERT_TRUE(driver->tapRow(*panel->episodeMovieCtrl()->tableView(), {0, 1}));
    driver->settle();
    EXPECT_EQ((Log{"play 501", "clicked"}), screen->log);
}

TEST_F(SidePanelTest, AGridItemInDownloadModeGoesStraightToThePlayer) {
    panel->setIsDownload(true);
    FillOnline(Episodes(6), V(), 0, 1);
    Show();
    screen->log.clear();
    // The text "3" is the label of index 2. Unlike a row of the text list in download mode, a grid
    // item sends the download alone, with no "clicked" after it.
    ASSERT_TRUE(driver->tapText("3"));
    driver->settle();
    EXPECT_EQ((Log{"download 2"}), screen->log);
}

TEST_F(SidePanelTest, AfterTheViewWasUnloadedTheListsAreMadeAgainOverTheKeptItems) {
    FillOnline(Episodes(8), Related(2), 3, 1);
    panel->setSelectedTabbarIndex(1);
    // The view is loaded on purpose but left without a superview, the state in which the memory
    // warning unloads it. The lists then go to null and the tab index to -1, while the eight items
    // stay with the panel.
    panel->view();
    ASSERT_FALSE(panel->view().superview());
    driver->memoryWarning();
    ASSERT_FALSE(panel->isViewLoaded());
    EXPECT_EQ(-1, panel->selectedTabbarIndex());
    EXPECT_EQ(nullptr, panel->episodeMovieCtrl());
    EXPECT_EQ(8u, panel->episodes().size());

    // No data is sent again here: the remade lists must get their rows and the grid style from
    // what the panel kept. Label "5" plays index 4, which shows that the delegate is still
    // connected too.
    Show();
    ASSERT_NE(nullptr, panel->episodeMovieCtrl());
    EXPECT_EQ(VistelEpisodePopupGrid, panel->episodeMovieCtrl()->type());
    EXPECT_EQ(2, panel->episodeMovieCtrl()->tableView()->numberOfRowsInSection(0));  // 8 items, 4 a row
    EXPECT_EQ(Rect(245, 64, 235, 218.5f), panel->view().frame());
    screen->log.clear();
    ASSERT_TRUE(driver->tapText("5"));
    driver->settle();
    EXPECT_EQ((Log{"play 4", "clicked"}), screen->log);
    Show(true);
    EXPECT_EQ(2, panel->relativeMovieCtrl()->tableView()->numberOfRowsInSection(0));
}

TEST_F(SidePanelTest, Snapshots) {
    FillOnline(Episodes(14), Related(4), 2, 1);
    // The assertions check just that a picture was made; how it looks is left to the person
    // viewing it.
    Show();
    EXPECT_FALSE(Snapshot("side_panel_phone").empty());
    panel->relativeMovieCtrl()->setType(VistelEpisodeRelative);
    Show(true);
    // Passes the related list's delayed reload, then settles again, so that the picture shows the
    // table after its reload.
    driver->advance(SideOptionsViewController_iPhone::kRelativeReloadDelay);
    driver->settle();
    EXPECT_FALSE(Snapshot("side_panel_related").empty());
}

}  // namespace
