// The phone's side panel fed what a real player adapter sends: the adapter
// over a detail module double with three episodes and one related movie
// answers "handleDetailEpisodesAndRelativesInfo", and its detail info and
// lists, handed on as the player screen hands them, fill the panel.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PlayerComponent/PlayerControl/adapter_screen.h"
#include "PlayerComponent/SideOptionsViewController_iPhone.h"
#include "PlayerControl/VistelPlayerPlugin.h"
#include "iVistelLogic/PlayerHost/IMovieInfoHost.h"

namespace {

using V = fnd::Value;

// Hands out pointers to its own members whatever id is asked for. It has to outlive the plugin
// that points at it, and a change the test makes to the members is what the next query returns.
class Detail : public IMovieInfoHost {
public:
    DetailInfo* GetDetailInfo(int) override { return &info; }
    std::vector<DetailEpisode>* GetEpisodeList(int) override { return &episodes; }
    std::vector<DetailRelative>* GetRelativeList(int) override { return &related; }
    DetailInfo info;
    std::vector<DetailEpisode> episodes;
    std::vector<DetailRelative> related;
};

// Only two answers are recorded: how often the panel was refilled and the last display type. A
// display of -1 means it was never told one.
class QuietScreen : public fnd::Subclass<QuietScreen>, public SideOptionsViewDelegate {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<QuietScreen>("ContractPlayerScreen");
        return cls;
    }
    void playVodEpisodeBySideOptionsView(int) override {}
    void playVodGetRelativeInfoFromDetail(const V&) override {}
    void onDownloadItemClick(int) override {}
    void onTabbarTouched(ui::ViewController&) override { ++refills; }
    void onDisplayTypeChanged(int d) override { display = d; }
    void onVideoItemClicked() override {}
    void downloadMovieBySideOptionsView() override {}
    void favoriteMovieBySideOptionsView(const V&) override {}
    void playVodRelativeBySideOptionsView(const fnd::Ref&) override {}
    int refills = 0, display = -1;
};

TEST(SidePanelContract, ThePanelListsTheAdaptersEpisodesAndRelatedMovie) {
    // The loop is installed as the main one before any player object exists, so work they post has
    // somewhere to go.
    fnd::RunLoop loop;
    fnd::RunLoop::set_main(&loop);
    harness::use_temp_player_env();
    // Declared outside the inner block because the plugin keeps a bare pointer to it and must be
    // gone first.
    Detail detail;
    detail.info.movieId = 76;
    // This value is expected twice below: the screen is told display type 1, and the episode list
    // takes the grid style.
    detail.info.displayType = 1;
    for (int i : {1, 2, 3}) {
        DetailEpisode e;
        e.index = i;
        e.title = std::to_string(i);
        e.label = std::to_string(i);
        e.chapterType = 1;
        detail.episodes.push_back(e);
    }
    DetailRelative other;
    other.movieId = 123456;
    other.contentType = 102;
    other.title = "Other";
    other.score = 8.5;
    detail.related.push_back(other);
    {
        // The block ends the life of adapter, screen, plugin and panel before the loop is drained
        // at the end.
        auto adapter = std::make_shared<PlayerAdapter>();
        auto screen = std::make_shared<adapter_test::Screen>();
        ASSERT_TRUE(connectToPlayerAdapter(screen, adapter));
        // Sends one named operation from the screen to the adapter; the parameter defaults to a
        // null value.
        auto call = [&](const char* name, const V& param = V()) {
            return playerAdapterCallFunc(screen.get(), name, param, adapter);
        };
        // The order matters: the player is set up, the plugin brings the details, and the load
        // creates the movie record that the next lines write to.
        call("InitPlayer:");
        auto plugin = std::make_shared<VistelPlayerPlugin>();
        plugin->detailHandle = &detail;
        call("loadPlugin:", V(plugin));
        call("reqPlayerLoad:", V::array({V(8)}));  // a movie record, and no engine instance
        // A reference to the adapter's own record, so setting episodeIndex through it, here and
        // again later, is what the adapter reads on its next answer.
        _PlayerMovieInfo& info = *adapter->playerControl()->GetMovieInfo();
        info.playType = PLAY_TYPE_VOD;
        info.episodeIndex = 2;
        call("handleDetailEpisodesAndRelativesInfo");

        auto panel = SideOptionsViewController_iPhone::initWithNibName();
        auto player = std::make_shared<QuietScreen>();
        panel->setDelegate(player);
        // The recording screen kept what the adapter sent last under each name. The detail info is
        // passed on before the lists, so the movie and list style are known when the rows arrive.
        panel->setVodDetailInfo(screen->last("setVodDetailInfo:"));
        panel->setVodDetailsAndRelatives(screen->last("setVodDetailsAndRelatives:relatives:params:"));
        EXPECT_EQ(76, panel->movieId());
        EXPECT_EQ(1, player->display);
        EXPECT_EQ(1, player->refills);
        EXPECT_EQ(VistelEpisodePopupGrid, panel->episodeMovieCtrl()->type());
        ASSERT_EQ(3u, panel->episodes().size());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(i + 1, panel->episodes()[size_t(i)]->episodeIndex);
            // The detail's title was the bare number; the adapter sends a built one, "第2集" for
            // episode 2, and leaves the label as "2".
            EXPECT_EQ("第" + std::to_string(i + 1) + "集", panel->episodes()[size_t(i)]->title.value_or(fnd::UString()).utf8());
            EXPECT_EQ(std::to_string(i + 1), panel->episodes()[size_t(i)]->lable.value_or(fnd::UString()).utf8());
        }
        EXPECT_EQ(1, panel->episodeMovieCtrl()->selectIndex());  // episode 2 plays
        // The id is the episode's number, counted from 1, while selectIndex is a position counted
        // from 0, so episode 2 is at position 1.
        EXPECT_EQ(2, panel->episodeId());
        ASSERT_EQ(1u, panel->relatives().size());
        EXPECT_EQ(123456, panel->relatives()[0]->movieId);
        EXPECT_EQ("Other", panel->relatives()[0]->name.value_or(fnd::UString()).utf8());
        EXPECT_TRUE(panel->canEpisodes());
        EXPECT_TRUE(panel->canRelatives());
        // The adapter's second answer only moves the selection.
        info.episodeIndex = 3;
        call("handleDetailEpisodesAndRelativesInfo");
        panel->setVodDetailsAndRelatives(screen->last("setVodDetailsAndRelatives:relatives:params:"));
        // Episode 3 is at position 2. The refill count below is still 1, so the same rows were not
        // taken as new data.
        EXPECT_EQ(2, panel->episodeMovieCtrl()->selectIndex());
        EXPECT_EQ(1, player->refills);
        // The panel is let go before the adapter, both ahead of the remaining objects in this
        // block.
        panel.reset();
        adapter.reset();
    }
    // Work posted by the objects just released still has to run; the loop turns until a pass finds
    // nothing to do.
    while (loop.run_once() > 0) {
    }
    // The loop is a local object, so it must stop being the main one before it is destroyed.
    fnd::RunLoop::set_main(nullptr);
}

}  // namespace
