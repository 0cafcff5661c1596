// The adapter's return road without a playing engine: stale results dropped,
// closing results dropped, the lists after a load (episodes sorted only for
// a descending display type 1 list, titled "第%s集", the playing index
// absent, the favourite state of a short video) and the subtitle list.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "PlayerControl/CPlayerControl.h"
#include "PlayerControl/PlayerAdapter.h"
#include "PlayerControl/PlayerGlue.h"
#include "PlayerControl/VistelPlayerPlugin.h"
#include "host/foundation/run_loop.h"
#include "iVistelLogic/CDetail.h"
#include "iVistelLogic/IMovieInfoHost.h"
#include "player_control_harness.h"

namespace {

using V = fnd::Value;

class Screen : public fnd::Subclass<Screen> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Screen>("Screen", [](auto& ops) {
            for (const char* name : {"rspLoadResult:", "rspPlayResult:", "rspPlayType:", "rspEOFResult:",
                                     "rspCloseResult:", "setVodDetailInfo:",
                                     "setVodDetailsAndRelatives:relatives:params:", "setVodFavoriteState:",
                                     "setPlayerSubtitleInfo:", "updateMovieTitle:subTitle:"})
                ops.def(name, [name](Screen& s, const V& v) { s.got.push_back({name, v}); });
        });
        return cls;
    }
    V last(const std::string& name) const {
        for (auto it = got.rbegin(); it != got.rend(); ++it)
            if (it->first == name) return it->second;
        return V("<none>");
    }
    std::vector<std::pair<std::string, V>> got;
};

class Detail : public IMovieInfoHost {
public:
    DetailInfo* GetDetailInfo(int) override { return &info; }
    std::vector<DetailEpisode>* GetEpisodeList(int) override { return &episodes; }
    std::vector<DetailRelative>* GetRelativeList(int) override { return &related; }
    void ReqRelativePoster(int session, int movieId, IMovieInfoGuest*) override { asked.push_back({session, movieId}); }
    std::vector<std::pair<int, int>> asked;
    DetailInfo info;
    std::vector<DetailEpisode> episodes;
    std::vector<DetailRelative> related;
};

class Responses : public ::testing::Test {
protected:
    void SetUp() override {
        harness::use_temp_player_env();
        fnd::RunLoop::set_main(&loop_);
        adapter_ = std::make_shared<PlayerAdapter>();
        screen_ = std::make_shared<Screen>();
        connectToPlayerAdapter(screen_, adapter_);
        ASSERT_EQ(call("InitPlayer:"), V(-1));
    }
    void TearDown() override {
        adapter_.reset();
        fnd::RunLoop::set_main(nullptr);
    }
    V call(const char* name, const V& param = V()) { return playerAdapterCallFunc(screen_.get(), name, param, adapter_); }
    void post(const char* name, int engine, int value, intptr_t third = 0) {
        const PostedResult r{engine, value, third};
        ASSERT_EQ(call_owner(adapter_, name, &r, sizeof r), 0) << name;
    }
    // A VOD movie in the player control's record, as the detail module left it.
    _PlayerMovieInfo& vod(uint32_t episode) {
        call("reqPlayerLoad:", V::array({V(8)}));  // a record, and no engine instance
        _PlayerMovieInfo& info = *adapter_->playerControl()->GetMovieInfo();
        info.playType = PLAY_TYPE_VOD;
        info.episodeIndex = episode;
        return info;
    }
    void useDetail() {
        // The detail handle reaches the adapter through the plug-in.
        auto plugin = std::make_shared<VistelPlayerPlugin>();
        plugin->detailHandle = &detail_;
        call("loadPlugin:", V(plugin));
    }
    fnd::RunLoop loop_;
    std::shared_ptr<PlayerAdapter> adapter_;
    std::shared_ptr<Screen> screen_;
    Detail detail_;
};

TEST_F(Responses, StaleAndClosingResultsAreDropped) {
    // No engine instance is current (-1 is none; 7 never existed).
    post("rspPlayResult:", 7, 0);
    post("rspPlayType:", 7, 1);
    post("rspLoadResult:", 7, 0);
    post("rspEOFResult:", 7, 0);
    EXPECT_TRUE(screen_->got.empty());
}

TEST_F(Responses, EpisodeListsAfterALoad) {
    useDetail();
    struct Case {
        int displayType;
        std::vector<int> indexes, sent;
    };
    for (const Case& c : {Case{1, {3, 2, 1}, {1, 2, 3}}, Case{0, {3, 2, 1}, {3, 2, 1}}, Case{1, {1, 3, 2}, {1, 3, 2}}}) {
        vod(2);
        detail_.info.displayType = c.displayType;
        detail_.episodes.clear();
        for (int i : c.indexes) {
            DetailEpisode e;
            e.index = i;
            e.title = std::to_string(i);
            detail_.episodes.push_back(e);
        }
        call("handleDetailEpisodesAndRelativesInfo");
        const V sent = screen_->last("setVodDetailsAndRelatives:relatives:params:");
        ASSERT_EQ(sent.at(0).count(), c.indexes.size());
        for (size_t i = 0; i < c.sent.size(); ++i) {
            EXPECT_EQ(sent.at(0).at(i).at(0), V(c.sent[i])) << c.displayType << " item " << i;
            EXPECT_EQ(sent.at(0).at(i).at(1), V("第" + std::to_string(c.sent[i]) + "集"));
        }
        EXPECT_EQ(sent.at(2).at(0), V(2u));
        EXPECT_EQ(sent.at(2).at(2), V(false));
    }
    // A playing index the list lacks; a second call sends only the index.
    vod(9);
    call("handleDetailEpisodesAndRelativesInfo");
    EXPECT_EQ(screen_->last("setVodDetailsAndRelatives:relatives:params:").at(2).at(0), V(4294967295u));
    call("handleDetailEpisodesAndRelativesInfo");
    EXPECT_EQ(screen_->last("setVodDetailsAndRelatives:relatives:params:"),
              V::array({V(), V(), V::array({V(9u), V(false), V(false), V(true)})}));
    // A short video (type 103): favourite state 0 without asking.
    vod(2);
    detail_.info.contentType = 103;
    call("handleDetailEpisodesAndRelativesInfo");
    EXPECT_EQ(screen_->last("setVodFavoriteState:"), V(0u));
    EXPECT_EQ(screen_->last("setVodDetailInfo:").at(15), V(true));
}

// The detail module asks for a related poster by movie id: the entry's id at
// the screen's index; an index past the list asks nothing.
TEST_F(Responses, RelatedPosterIsAskedByTheEntrysMovieId) {
    useDetail();
    vod(0).detailSessionId = 4;
    for (int id : {501, 502, 503}) {
        DetailRelative r;
        r.movieId = id;
        detail_.related.push_back(r);
    }
    call("reqRelativePoster:", V(1));
    call("reqRelativePoster:", V(3));
    call("reqRelativePoster:", V(-1));
    ASSERT_EQ(detail_.asked.size(), 1u);
    EXPECT_EQ(detail_.asked[0], std::make_pair(4, 502));
}

TEST_F(Responses, EpisodeTitleRule) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{"12", "第12集"}, Case{"3.5", "第3.5集"}, Case{"12a", "12a"}, Case{"", ""},
                          Case{"大结局", "大结局"}})
        EXPECT_EQ(player_episode_title(c.in), c.out) << c.in;
}

TEST_F(Responses, SubtitleListIsTakenAndFreed) {
    auto* list = new FoundSubtitleList();
    list->count = 2;
    std::snprintf(list->entries[0], sizeof list->entries[0], "%s", "a.srt");
    std::snprintf(list->entries[1], sizeof list->entries[1], "%s", "b.ass");
    // Stale: dropped, and the list is still freed (the leak check sees it).
    post("setPlayerSubtitleInfo:", 7, 1, reinterpret_cast<intptr_t>(list));
    EXPECT_TRUE(screen_->got.empty());
}

}  // namespace
