// The detail page playing in the small player, on the screens' harness
// with the app's player layer over the recording facade: where playback
// starts (never played, a record, a record that vanished), the nine play
// parameters, a reply while the app is in the background, a similar or
// related movie handed to the running player, the player's callbacks, no
// network, a play-grid tap without a player, and rotation on system 8.0.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QN/QNTextUtil.h"
#include "QN/QNUI/QNSegmentedControl.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/device_info.h"
#include "host/foundation/app_life.h"
#include "host/ui/controls.h"
#include "host/ui/device.h"
#include "iVistelUI/Common/VistelMovieData.h"
#include "iVistelUI/Detail/detail_page_fixture.h"

namespace {

using namespace detail_page_test;
using fnd::Value;
using shell_test::RecordingPlayerFacade;

class DetailPlaybackTest : public DetailPageTest {
protected:
    void SetUp() override {
        DetailPageTest::SetUp();
        SetAppState(fnd::AppState::active);
        AtStop([] { fnd::Application::shared().reset_launch_state(); });
        centre->setAnswer("getPlayEpisodeIndex:", [this](const Value&) { return Value::array({Value(recorded)}); });
    }
    static void SetAppState(fnd::AppState state) {
        fnd::Application& app = fnd::Application::shared();
        using E = fnd::AppEvent;
        if (state == fnd::AppState::active) {
            app.handle(E::finish_launching);
            app.handle(E::enter_foreground);
            app.handle(E::become_active);
        } else {
            app.handle(E::resign_active);
            app.handle(E::enter_background);
        }
        ASSERT_EQ(app.state(), state);
    }
    // A TV series of n numbered episodes, its episode list in.
    void OpenSeries(int n) {
        episodes = Numbered(n);
        Open(100, 2);
        Load(1, n);
    }
    // The nine parameters the page handed over (the layer's ads parameter after them left off).
    static Value PlayParams(const RecordingPlayerFacade& facade) {
        Value::Array items = facade.last("initWithParams:").items();
        if (items.size() > 9) items.resize(9);
        return Value::array(std::move(items));
    }

    int recorded = -1;
};

TEST_F(DetailPlaybackTest, PlaysTheRecordedEpisodeOrTheFirstInTheSmallPlayer) {
    struct Case {
        int recorded;
        int played;
    } cases[] = {{-1, 0}, {2, 2}, {9, 0}};  // never played, a record, a record no longer in the list
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded);
        recorded = c.recorded;
        OpenSeries(4);
        std::shared_ptr<RecordingPlayerFacade> facade = RecordingPlayerFacade::latest();
        ASSERT_NE(facade, nullptr);
        EXPECT_TRUE(facade->small);
        const std::string title = "第" + std::to_string(c.played + 1) + "集";
        EXPECT_EQ(PlayParams(*facade).description(),
                  Value::array({Value(0), Value(100), Value(c.played), Value(qn_constructEpisodeUrl(100, 0)),
                                Value("老友记" + title), Value(""), Value(""), Value(page->sessionId()),
                                Value("useSamllPlayer")})
                      .description());
        EXPECT_TRUE(page->playerLoaded());
        EXPECT_TRUE(page->playerOpen());
        EXPECT_EQ(page->playingEpisodeIndex(), c.played);
        EXPECT_TRUE(page->detailViewBackButton->isHidden());
        EXPECT_EQ(facade->screen->view().superview().get(), &page->view());
        EXPECT_EQ(facade->screen->view().frame(), (ui::Rect{{0, 20}, {320, 180}}));
        const float tabsTop = top(page->detailSegment.get()), gridBottom = bottom(page->playGridView.get());
        EXPECT_FLOAT_EQ(tabsTop, 206) << "the tabs below the player";
        facade->end(Value());
        driver->settle();
        EXPECT_FLOAT_EQ(top(page->detailSegment.get()), tabsTop - 136);
        EXPECT_FLOAT_EQ(bottom(page->playGridView.get()), gridBottom) << "the grid keeps its bottom";
        EXPECT_EQ(host->presentedViewController(), nullptr) << "the player's end closes its presenter, the page";
        page.reset();
    }
    EXPECT_EQ(RecordingPlayerFacade::madeCount(), 3u);
}

TEST_F(DetailPlaybackTest, AReplyInTheBackgroundPlaysAfterActivation) {
    recorded = 24;
    episodes = Numbered(45);
    Open(100, 2);
    SetAppState(fnd::AppState::background);
    Load(1, 45);
    EXPECT_EQ(RecordingPlayerFacade::madeCount(), 0u);
    EXPECT_TRUE(page->enterBackground());
    EXPECT_FALSE(page->playerLoaded());

    Respond("onAppStateChanged:", Value(1));  // not the activation
    EXPECT_EQ(RecordingPlayerFacade::madeCount(), 0u);
    SetAppState(fnd::AppState::active);
    page->episodeSegment->setSelectedSegmentIndex(2);
    ASSERT_TRUE(centre->respond("onAppStateChanged:", Value(0)));
    driver->runPosted();
    driver->advance(0);
    ASSERT_EQ(RecordingPlayerFacade::madeCount(), 1u) << "played after 0 s";
    EXPECT_EQ(PlayParams(*RecordingPlayerFacade::latest()).at(2).int_value(), 24);
    EXPECT_EQ(page->episodeSegment->selectedSegmentIndex(), 2) << "the bar follows 0.1 s later";
    driver->advance(0.1);
    EXPECT_EQ(page->episodeSegment->selectedSegmentIndex(), 1) << "the page of episode 25";
    EXPECT_FALSE(page->enterBackground());
}

TEST_F(DetailPlaybackTest, AnotherMovieGoesToTheRunningPlayer) {
    similars = {Value::array({Value(42), Value(1), Value("相似一"), Value(7.5f), Value("")})};
    OpenSeries(3);
    std::shared_ptr<RecordingPlayerFacade> facade = RecordingPlayerFacade::latest();
    ASSERT_NE(facade, nullptr);
    Respond("rspDetailSimilar:", Value::array({Value(kSession), Value(0), Value(1)}));

    // A similar movie with a record of episode 1.
    recorded = 1;
    page->similarSelectMovie(*page->similarData()[0]);
    driver->settle();
    Load(1, 3);
    ASSERT_EQ(facade->count("playVodRelativeWihtMovieData:"), 1u);
    auto movie = facade->last("playVodRelativeWihtMovieData:").object_as<VistelMovieData>();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->movieId, 42);
    EXPECT_EQ(movie->sessionId, page->sessionId());
    EXPECT_EQ(movie->episodeIndex, 1);
    EXPECT_EQ(fnd::utf8_of(movie->detailUrl), fnd::utf8_of(page->movieData()->detailUrl));

    // The player's related list: the page turns into that movie, which starts at its first episode.
    recorded = -1;
    facade->tell("playVodGetRelativeInfoFromDetail:", Value::array({Value(61), Value(1), Value("相关片")}));
    driver->settle();
    EXPECT_EQ(page->movieData()->movieId, 61);
    EXPECT_EQ(fnd::utf8_of(page->movieData()->name), "相关片");
    Load(1, 3);
    EXPECT_EQ(facade->count("playVodRelativeWihtMovieData:"), 2u);
    EXPECT_EQ(facade->last("playVodRelativeWihtMovieData:").object_as<VistelMovieData>()->episodeIndex, 0);
    EXPECT_EQ(RecordingPlayerFacade::madeCount(), 1u) << "no second player";
}

TEST_F(DetailPlaybackTest, ThePlayersCallbacks) {
    OpenSeries(45);
    std::shared_ptr<RecordingPlayerFacade> facade = RecordingPlayerFacade::latest();
    ASSERT_NE(facade, nullptr);

    // The playing episode moves: the bar and the marks follow.
    facade->tell("updateCurrentPlayingInfo:", Value::array({Value(30)}));
    driver->settle();
    EXPECT_EQ(page->playingEpisodeIndex(), 30);
    EXPECT_EQ(page->episodeSegment->selectedSegmentIndex(), 1);

    // An episode tap goes to the running player.
    page->episodeSegment->setSelectedSegmentIndex(0);
    driver->settle();
    ASSERT_TRUE(TapView(*page->playGridView->cellForRow(0, 2)));
    driver->settle();
    EXPECT_EQ(facade->last("playVodEpisodeAtIndex:").int_value(), 2);

    // The download button goes through the player and comes back; the sheet is then the top view.
    EXPECT_TRUE(facade->tell("isSmallWindownPlayerOnTheTop").value.bool_value());
    page->perform("downloadMenuClicked:", Value());
    EXPECT_EQ(facade->last("downloadButtonClicked:"), Value(true));
    EXPECT_EQ(page->downloadView, nullptr);
    facade->tell("s_downloadButtonClicked:", Value(true));
    driver->settle();
    ASSERT_NE(page->downloadView, nullptr);
    EXPECT_FALSE(facade->tell("isSmallWindownPlayerOnTheTop").value.bool_value());

    // An end marked YES changes nothing; closePlayerAndDetailView closes the small player.
    const size_t asked = centre->callsOf("getPlayEpisodeIndex:").size();
    page->onPlayVideoEnd(Value::array({Value(0), Value(true)}));
    EXPECT_EQ(centre->callsOf("getPlayEpisodeIndex:").size(), asked);
    facade->tell("closePlayerAndDetailView:");
    EXPECT_EQ(facade->count("close"), 1u);
    facade->end(Value());
    driver->settle();
    EXPECT_GT(centre->callsOf("getPlayEpisodeIndex:").size(), asked) << "the end asks for the last episode seen";
    EXPECT_FALSE(page->playerOpen());
}

TEST_F(DetailPlaybackTest, OfflineTheBackButtonClosesAndATapPlaysLater) {
    wifi->set({{"lo", "127.0.0.1", true, true}});
    OpenSeries(3);
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "网络未连接，请检查网络后重试！");
    EXPECT_FALSE(page->playerLoaded());
    EXPECT_EQ(RecordingPlayerFacade::madeCount(), 0u);
    DismissAlert();

    // Back online, an episode tap starts the player on that episode (there is none to hand it to).
    wifi->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
    ASSERT_TRUE(TapView(*page->playGridView->cellForRow(0, 2)));
    driver->settle();
    ASSERT_EQ(RecordingPlayerFacade::madeCount(), 1u);
    EXPECT_EQ(PlayParams(*RecordingPlayerFacade::latest()).at(2).int_value(), 2);
    EXPECT_EQ(page->playingEpisodeIndex(), 2);

    // Offline again at a new page: the back button closes it.
    RecordingPlayerFacade::latest()->end(Value());
    driver->settle();
    wifi->set({{"lo", "127.0.0.1", true, true}});
    OpenSeries(3);
    DismissAlert();
    ASSERT_TRUE(TapView(*page->detailViewBackButton));
    driver->settle();
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(DetailPlaybackTest, OnSystemEightRotationFollowsThePlayer) {
    device = host::read_host_device_info();
    std::strcpy(device.system_version, "8.0");
    host::set_device_info(&device);
    AtStop([] {
        host::set_device_info(nullptr);
        ui::resetInterfaceOrientation();
    });
    using O = ui::InterfaceOrientation;
    OpenSeries(3);
    std::shared_ptr<RecordingPlayerFacade> facade = RecordingPlayerFacade::latest();
    ASSERT_NE(facade, nullptr);
    EXPECT_EQ(page->supportedInterfaceOrientations(), 26u);
    EXPECT_FALSE(ui::rotateWindow(window(), O::landscape_right)) << "the player does not turn";

    // The older question would keep a phone in portrait here; only the two new ones are asked.
    EXPECT_FALSE(page->shouldAutorotateToInterfaceOrientation(O::landscape_right));
    facade->autorotates = true;
    ASSERT_TRUE(ui::rotateWindow(window(), O::landscape_right));
    EXPECT_EQ(facade->last("willRotateToInterfaceOrientation:").int_value(), 3);
    EXPECT_TRUE(page->shouldAutorotateToInterfaceOrientation(O::landscape_right));
    EXPECT_FALSE(page->shouldAutorotateToInterfaceOrientation(O::portrait));
    ASSERT_TRUE(ui::rotateWindow(window(), O::portrait));
    EXPECT_EQ(facade->count("willRotateToInterfaceOrientation:"), 2u);

    // Not while the download view or the chooser is shown.
    page->perform("s_downloadButtonClicked:", Value(true));
    driver->settle();
    ASSERT_NE(page->downloadView, nullptr);
    EXPECT_FALSE(page->shouldAutorotate());
    EXPECT_FALSE(ui::rotateWindow(window(), O::landscape_left));
    page->onBackButtonClick(page->downloadViewBackButton.get());
    EXPECT_TRUE(page->shouldAutorotate());
}

TEST_F(DetailPlaybackTest, PlayingSnapshot) {
    recorded = 5;
    OpenSeries(12);
    std::shared_ptr<RecordingPlayerFacade> facade = RecordingPlayerFacade::latest();
    ASSERT_NE(facade, nullptr);
    facade->screen->view().setBackgroundColor(ui::Color::black());
    driver->settle();
    Shot("detail_playing");
}

}  // namespace
