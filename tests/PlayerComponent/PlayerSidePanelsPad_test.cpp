// The pad's side panel on the screens' harness, on a pad's 1024 x 768
// landscape screen (the pad facts are in place before the player bundle is
// first looked up, so the pad bundle's pictures are the ones drawn): the
// favourite toggle, the download states and percentage, the container
// sliding out and in by the container's width and cross-fading between
// lists, new data taking the list that is out away, the list style from the
// detail info, a related choice clearing the states, poster answers;
// a snapshot for people.
#include "PlayerComponent/SideOptionsViewController.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PlayerComponent/Controller/NSBundle+Extension.h"
#include "host/device_info.h"
#include "host/foundation/resources.h"
#include "host/ui/screen.h"
#include "iVistelUI/support/screen_harness.h"

namespace {

using ui::Point;
using ui::Rect;
using V = fnd::Value;
using Log = std::vector<std::string>;

// Only the two poster operations are registered with the class; the calls of the side options
// delegate reach their overrides without that.
class PlayerScreen : public fnd::Subclass<PlayerScreen>, public SideOptionsViewDelegate, public SideOptionsPosterDelegate {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<PlayerScreen>("PadPanelPlayerScreen", [](auto& ops) {
            ops.def("reqEpisodePosterBySideOptionsView:", [](PlayerScreen&) {});
            ops.def("reqRelativePosterBySideOptionsView:", [](PlayerScreen&) {});
        });
        return cls;
    }
    void playVodEpisodeBySideOptionsView(int e) override { log.push_back("play " + std::to_string(e)); }
    // The panel's states are read at the moment of the call, so the log shows whether they were
    // cleared before or after the screen was told.
    void playVodGetRelativeInfoFromDetail(const V& m) override {
        log.push_back("related " + std::to_string(m.at(0).int_value()) + " favourite " +
                      std::to_string(panel->favoriteState()) + " download " + std::to_string(panel->downloadState()) +
                      " items " + std::to_string(panel->episodes().size() + panel->relatives().size()));
    }
    void onDownloadItemClick(int e) override { log.push_back("download " + std::to_string(e)); }
    void onTabbarTouched(ui::ViewController&) override { log.push_back("refilled"); }
    void onDisplayTypeChanged(int d) override { log.push_back("display " + std::to_string(d)); }
    void onVideoItemClicked() override { log.push_back("clicked"); }
    void downloadMovieBySideOptionsView() override { log.push_back("download movie"); }
    // The value is a pair: the new favourite state, then the movie's id.
    void favoriteMovieBySideOptionsView(const V& v) override {
        log.push_back(std::string("favourite ") + (v.at(0).bool_value() ? "YES " : "NO ") + std::to_string(v.at(1).uint_value()));
    }
    void playVodRelativeBySideOptionsView(const fnd::Ref&) override { log.push_back("relative"); }
    void reqEpisodePosterBySideOptionsView(int i) override { log.push_back("episode poster " + std::to_string(i)); }
    void reqRelativePosterBySideOptionsView(int id) override { log.push_back("related poster " + std::to_string(id)); }

    // Not owned. SetUp points it at the panel before a related choice, which reads it, can be
    // made.
    SideOptionsViewController* panel = nullptr;
    Log log;
};

// Each row holds position, title, text, label and chapter type. The position counts from 0 while
// title and label count from 1: the second row is {1, "第2集", "片段", "2", 1}.
V Episodes(int n, int chapter = 1) {
    V::Array rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(V::array({V(i), V("第" + std::to_string(i + 1) + "集"), V("片段"), V(std::to_string(i + 1)), V(chapter)}));
    return V::array(std::move(rows));
}
// The ids start at 900, so row 1 is movie 901, the one the tests below choose by row or by id.
V Related(int n) {
    V::Array rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(V::array({V(900 + i), V("相关" + std::to_string(i + 1)), V("简介"), V("http://127.0.0.1/d"), V(8.0)}));
    return V::array(std::move(rows));
}
// Sixteen elements, all 0 but two: the first is the movie's id and number 14 decides the style of
// the episode list.
V Detail(int movieId, int element14) {
    V::Array info(16, V(0));
    info[0] = V(movieId);
    info[14] = V(element14);
    return V::array(std::move(info));
}
// The first element is the position of the episode to select; the two flags stay off.
V Params(uint32_t e) { return V::array({V(e), V(false), V(false)}); }

// The tabs are 64 wide and the container beside them 300, so the whole panel is 364 wide and only
// its tabs are on the screen while it is in.
constexpr float kScreenWidth = 1024, kTabWidth = 64, kContainerWidth = 300;

class PadPanelTest : public screen_test::ScreenTest {
protected:
    // The device facts come first, then the screen is read again, then the resources, and only
    // then the harness and the panel, since each step builds on the ones before.
    void SetUp() override {
        // A pad standing landscape: 1024 x 768 with the status bar.
        device = host::read_host_device_info();
        std::strncpy(device.model, "iPad", sizeof device.model - 1);
        device.frame_width = 1024;
        // The application frame without the status bar: 748 + 20 gives the screen height of 768.
        device.frame_height = 748;
        device.screen_scale = 1;
        host::set_device_info(&device);
        ui::Screen::refreshMain();
        fnd::ResourceBundle::set_main(QN_RESOURCES_DIR);
        ui::Image::clear_named_cache();
        ScreenTest::SetUp();
        panel = std::make_shared<SideOptionsViewController>();
        screen->panel = panel.get();
        panel->setDelegate(screen);
        // The id that the favourite reports carry in the tests that set no detail info.
        panel->setMovieId(9);
        // The left edge is at 1024 - 64 = 960, and the container lies beyond the right edge of the
        // screen.
        panel->view().setFrame(Rect(kScreenWidth - kTabWidth, 100, kTabWidth + kContainerWidth, 560));
        window().addSubview(panel->viewRef());
        driver->settle();
    }
    void TearDown() override {
        // The panel goes before the harness, and the device facts are put back last, with the
        // screen read again so that later tests do not see a pad.
        panel.reset();
        ScreenTest::TearDown();
        host::set_device_info(nullptr);
        ui::Screen::refreshMain();
    }
    void Tap(int tag) {
        ui::Button* tab = panel->tabButton(tag);
        ASSERT_NE(nullptr, tab);
        // The tab's centre in window coordinates. A disabled tab is tapped just the same, so tests
        // can show that nothing comes of it.
        driver->tap(tab->convertPointToView(Point{tab->bounds().mid_x(), tab->bounds().mid_y()}, nullptr));
        driver->settle();
    }
    void Fill(int episodes, int related) {
        // A count of 0 is passed as a null value and not as an empty array.
        panel->setVodDetailsAndRelatives(episodes ? Episodes(episodes) : V(), related ? Related(related) : V(), Params(0));
        driver->settle();
    }
    // The panel's left edge, 960 when in and 660 when out.
    float X() { return panel->view().frame().origin.x; }

    // A member and not a local of SetUp, so that it lives as long as the facts are in force.
    host::DeviceInfo device;
    std::shared_ptr<PlayerScreen> screen = std::make_shared<PlayerScreen>();
    std::shared_ptr<SideOptionsViewController> panel;
};

TEST_F(PadPanelTest, ThePadBundleAndANewPanel) {
    ASSERT_NE(nullptr, myResourcesBundle());
    EXPECT_NE(std::string::npos, myResourcesBundle()->directory().find("VistelPlayer.bundle"));
    EXPECT_EQ(Rect(0, 0, kScreenWidth, 768), ui::Screen::main().bounds());
    ASSERT_NE(nullptr, panel->episodeMovieCtrl());
    EXPECT_EQ(VistelEpisodeTextOneLine, panel->episodeMovieCtrl()->type());
    EXPECT_EQ(VistelEpisodeRelative, panel->relativeMovieCtrl()->type());
    // A new panel has no action to offer: download state 1 and favourite state 0 are both states
    // in which the tab is off.
    EXPECT_EQ(1, panel->downloadState());
    EXPECT_EQ(0, panel->favoriteState());
    EXPECT_FALSE(panel->tabButton(SideOptionsViewController::kDownloadTab)->isEnabled());
    EXPECT_FALSE(panel->tabButton(SideOptionsViewController::kFavoriteTab)->isEnabled());
    EXPECT_FALSE(panel->tabButton(SideOptionsViewController::kEpisodeTab)->isEnabled());
    // The value -1 stands for no list being out.
    EXPECT_EQ(-1, panel->expanViewTag());
}

TEST_F(PadPanelTest, TheFavouriteTabToggles) {
    // State 1 is available but not a favourite, 2 is a favourite. The first tap goes from 1 to 2
    // and reports YES, the second goes back and reports NO.
    panel->setFavoriteState(1);
    Tap(SideOptionsViewController::kFavoriteTab);
    EXPECT_EQ(2, panel->favoriteState());
    Tap(SideOptionsViewController::kFavoriteTab);
    EXPECT_EQ(1, panel->favoriteState());
    EXPECT_EQ((Log{"favourite YES 9", "favourite NO 9"}), screen->log);
    ui::Button& button = *panel->tabButton(SideOptionsViewController::kFavoriteTab);
    EXPECT_NE(nullptr, button.imageForState(ui::ControlStateNormal));
    // Not available: the tab is off.
    panel->setFavoriteState(0);
    EXPECT_FALSE(button.isEnabled());
    Tap(SideOptionsViewController::kFavoriteTab);
    EXPECT_EQ(2u, screen->log.size());
    Tap(SideOptionsViewController::kDownloadTab);  // off in state 1
    // State 0 is the only one of those tested in which the download tab can be tapped.
    panel->setDownloadState(0);
    Tap(SideOptionsViewController::kDownloadTab);
    EXPECT_EQ((Log{"favourite YES 9", "favourite NO 9", "download movie"}), screen->log);
}

TEST_F(PadPanelTest, TheDownloadTabShowsItsTaskState) {
    ui::Button& button = *panel->tabButton(SideOptionsViewController::kDownloadTab);
    ui::Label& percent = *panel->downloadPercentLabel();
    // The percentage is given before any state shows it; the panel keeps it until state 2 brings
    // the label up.
    panel->setDownloadPercent(37);
    // What a state should do to the tab and label: whether the tab is on, has pictures, and the
    // percentage is visible.
    struct Case {
        int state;
        bool enabled, images, percentShown;
    };
    const Case cases[] = {{0, true, true, false}, {1, false, true, false}, {2, false, true, true},
                          {3, false, true, false}, {4, false, true, false}, {5, false, true, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state);
        panel->setDownloadState(k.state);
        EXPECT_EQ(k.enabled, button.isEnabled());
        EXPECT_EQ(k.images, button.imageForState(ui::ControlStateNormal) != nullptr);
        EXPECT_EQ(k.images, button.imageForState(ui::ControlStateDisabled) != nullptr);
        EXPECT_EQ(!k.percentShown, percent.isHidden());
    }
    panel->setDownloadState(2);
    EXPECT_EQ("37%", percent.text().utf8());
    // An unknown state: no pictures, the label as it was.
    panel->setDownloadState(9);
    EXPECT_EQ(nullptr, button.imageForState(ui::ControlStateNormal));
    EXPECT_FALSE(percent.isHidden());
}

TEST_F(PadPanelTest, TheContainerSlidesOutByItsWidthAndCrossFadesBetweenLists) {
    Fill(5, 3);
    const float in = X();
    Tap(SideOptionsViewController::kEpisodeTab);
    // From 960 to 660: the whole view moves left by the container's width, tabs included.
    EXPECT_FLOAT_EQ(in - kContainerWidth, X());
    EXPECT_TRUE(panel->expanView());
    EXPECT_EQ(SideOptionsViewController::kEpisodeTab, panel->expanViewTag());
    EXPECT_TRUE(panel->tabButton(SideOptionsViewController::kEpisodeTab)->isSelected());
    EXPECT_EQ(panel->container(), panel->episodeMovieCtrl()->view().superview().get());
    EXPECT_EQ(Rect(0, 0, kContainerWidth, 560), panel->episodeMovieCtrl()->view().frame());

    // The other tab: no move, a fade of the container.
    Tap(SideOptionsViewController::kRelativeTab);
    EXPECT_FLOAT_EQ(in - kContainerWidth, X());
    EXPECT_EQ(SideOptionsViewController::kRelativeTab, panel->expanViewTag());
    EXPECT_TRUE(panel->tabButton(SideOptionsViewController::kRelativeTab)->isSelected());
    EXPECT_FALSE(panel->tabButton(SideOptionsViewController::kEpisodeTab)->isSelected());
    // Once the fade is over the old list has been taken out, so the container holds just the new
    // one.
    ASSERT_EQ(1u, panel->container()->subviews().size());
    EXPECT_EQ(&panel->relativeMovieCtrl()->view(), panel->container()->subviews()[0].get());

    // The same tab again slides it in, over 0.25 s.
    ui::Button* related = panel->tabButton(SideOptionsViewController::kRelativeTab);
    // Tap is not used here because it would settle the animation, and the next lines look at it
    // half way.
    driver->tap(related->convertPointToView(Point{related->bounds().mid_x(), related->bounds().mid_y()}, nullptr));
    driver->advance(SideOptionsViewController::kSlideDuration / 2);
    // The layer's position is its centre, so half the width, (64 + 300) / 2 = 182, is taken off to
    // get the left edge. It must lie strictly between 660 and 960 at this time.
    const float mid = panel->view().layer().presentation(driver->now()).position.x - (kTabWidth + kContainerWidth) / 2;
    EXPECT_GT(mid, in - kContainerWidth);
    EXPECT_LT(mid, in);
    driver->settle();
    EXPECT_FLOAT_EQ(in, X());
    EXPECT_FALSE(panel->expanView());
    EXPECT_EQ(-1, panel->expanViewTag());
    EXPECT_FALSE(panel->tabButton(SideOptionsViewController::kRelativeTab)->isSelected());
}

TEST_F(PadPanelTest, NewDataWithoutTheListThatIsOutTakesTheOtherOrSlidesIn) {
    // The episode count of the new data, the list expected to be out afterwards, and whether the
    // container stays out.
    struct Case {
        const char* name;
        int episodes;
        int tag;
        bool out;
    };
    // A single episode does not make a list worth showing, so without related movies nothing is
    // left and the container goes in. Two episodes are enough.
    const Case cases[] = {{"two episodes: the episode list fades in", 2, SideOptionsViewController::kEpisodeTab, true},
                          {"one episode: the container goes in", 1, -1, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts with both lists filled and the container in, so the related list can be
        // brought out.
        Fill(4, 2);
        const float in = X();
        Tap(SideOptionsViewController::kRelativeTab);
        ASSERT_EQ(SideOptionsViewController::kRelativeTab, panel->expanViewTag());
        // The related movies are taken away while their list is the one that is out.
        Fill(k.episodes, 0);
        EXPECT_EQ(k.tag, panel->expanViewTag());
        EXPECT_EQ(k.out, panel->expanView());
        EXPECT_FLOAT_EQ(k.out ? in - kContainerWidth : in, X());
        if (k.out) {
            EXPECT_EQ(&panel->episodeMovieCtrl()->view(), panel->container()->subviews()[0].get());
            // A tap on the tab whose list is out slides it in, which the check after this block
            // relies on.
            Tap(SideOptionsViewController::kEpisodeTab);  // back in for the next case
        }
        EXPECT_FLOAT_EQ(in, X());
    }
}

TEST_F(PadPanelTest, DetailInfoAndRowsAndARelatedChoice) {
    panel->setVodDetailInfo(Detail(31, 2));
    EXPECT_EQ(31, panel->movieId());
    EXPECT_EQ(VistelEpisodeTextTwoLine, panel->episodeMovieCtrl()->type());
    // Another value at element 14, here 40, gives the one-line style that a new panel has.
    panel->setVodDetailInfo(Detail(31, 40));
    EXPECT_EQ(VistelEpisodeTextOneLine, panel->episodeMovieCtrl()->type());
    // Every row is kept, extras too; the selection is a position.
    panel->setVodDetailsAndRelatives(Episodes(3, 2), Related(2), Params(1));
    // The rows were made with chapter type 2, and none of them is dropped for it.
    EXPECT_EQ(3u, panel->episodes().size());
    // With their labels, which the grid's buttons show.
    EXPECT_EQ("2", panel->episodes()[1]->lable.value_or(fnd::UString()).utf8());
    EXPECT_EQ(1, panel->episodeMovieCtrl()->selectIndex());
    // The row at position 1 also carries 1 as its first element, so id and position read the same
    // here.
    EXPECT_EQ(1, panel->episodeId());

    // Both states are moved away from those of a new panel, so that their clearing can be seen in
    // the log.
    panel->setFavoriteState(2);
    panel->setDownloadState(0);
    Tap(SideOptionsViewController::kRelativeTab);
    screen->log.clear();
    ASSERT_TRUE(driver->tapRow(*panel->relativeMovieCtrl()->tableView(), {0, 1}));
    driver->settle();
    // The order counts: the lists are emptied and the states are back at 0 and 1 before the screen
    // is told about movie 901, and the click comes last.
    EXPECT_EQ((Log{"refilled", "related 901 favourite 0 download 1 items 0", "clicked"}), screen->log);
    // Nothing left to show: the container went in.
    EXPECT_FALSE(panel->expanView());
}

TEST_F(PadPanelTest, PosterRequestsGoOnAndAnswersReachTheItems) {
    // Requests are passed straight on, even though the panel has no rows yet.
    panel->reqEpisodePoster(2);
    panel->reqRelativePoster(901);
    EXPECT_EQ((Log{"episode poster 2", "related poster 901"}), screen->log);
    Fill(3, 2);
    // The third element says which item and the fourth is the picture's path. For episodes it is a
    // position, so 1 reaches the second row.
    panel->rspEpisodePoster(V::array({V(0), V(0), V(1), V("/tmp/e1.png")}));
    panel->rspEpisodePoster(V::array({V(0), V(0), V(7), V("/tmp/e7.png")}));  // no such position
    // For related movies the third element is the movie's id: 901 is found in the second row.
    panel->rspRelativePoster(V::array({V(0), V(0), V(901), V("/tmp/r.png")}));
    panel->rspRelativePoster(V::array({V(0), V(3), V(900), V("/tmp/x.png")}));  // not found: nothing
    EXPECT_EQ("/tmp/e1.png", panel->episodes()[1]->thumbnailPath.value_or(fnd::UString()).utf8());
    EXPECT_EQ("/tmp/r.png", panel->relatives()[1]->thumbnailPath.value_or(fnd::UString()).utf8());
    // The second element of the last answer was 3 and not 0, so movie 900 did not take the path.
    EXPECT_NE("/tmp/x.png", panel->relatives()[0]->thumbnailPath.value_or(fnd::UString()).utf8());
}

TEST_F(PadPanelTest, Snapshot) {
    // Enough rows for a full list, with the download at 37% and the favourite tab on, so that one
    // picture shows them together.
    Fill(12, 3);
    panel->setDownloadPercent(37);
    panel->setDownloadState(2);
    panel->setFavoriteState(1);
    Tap(SideOptionsViewController::kEpisodeTab);
    EXPECT_FALSE(Snapshot("side_panel_pad").empty());
}

}  // namespace
