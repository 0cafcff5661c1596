// The player screen's side panels on a phone held in landscape: the panels
// filled as the adapter fills them, the top bar's entries that open one at
// a time, another episode chosen from the list, a related movie, the
// download state on the download buttons, the download requests and their
// report, the download and favourite prompts. An online series (type 0)
// plays on a stand-in answering the adapter's operation names and recording
// them; the snapshots show the panels over a clip the real engine plays.
#include <map>

#include "PlayerComponent/Controller/PlayerReportCallbacks.h"
#include "PlayerComponent/VistelBarViews.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "QN/QNReachability.h"
#include "host/foundation/reachability.h"
#include "iVistelUI/Common/VistelMovieData.h"
#include "player_screen_home.h"

namespace {

using fnd::Value;
using S = VistelPlayerViewController;

class AdapterStandIn : public fnd::Subclass<AdapterStandIn>, public player_screen_test::RecordedCalls {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<AdapterStandIn>("PanelsAdapterStandIn", [](auto& ops) {
            record<AdapterStandIn>(ops, {"setPlayerEspisode:", "reqPlayerLoad:", "reqPlayerClose:",
                                         "getCurrentMovieCanBeDownload:", "getDownloadParams:",
                                         "addOrDeleteVodFavoriteToHistory:", "getMovieEspisodeInfo:",
                                         "reqEpisodePoster:", "reqRelativePoster:"});
        });
        return cls;
    }
};

// The facade in the screen's eyes: the messages of the panels' part.
class PanelHost : public fnd::Subclass<PanelHost> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<PanelHost>("PanelHost", [](auto& ops) {
            for (const char* name : {"playerDownloadButtonClick:", "updateCurrentPlayingInfo:", "playerTwitterButtonClick:",
                                     "playVodGetRelativeInfoFromDetail:", "playerVideoEnd:"})
                ops.def(name, [name](PanelHost& h, const Value& v) { h.got.push_back({name, v}); });
            ops.def("isSmallWindownPlayerOnTheTop", [](PanelHost&) { return Value(true); });
        });
        return cls;
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& g : got) n += g.first == name;
        return n;
    }
    Value last(const std::string& name) const {
        for (auto it = got.rbegin(); it != got.rend(); ++it)
            if (it->first == name) return it->second;
        return Value("<none>");
    }
    std::vector<std::pair<std::string, Value>> got;
};

// The clicks the screen reports.
std::vector<std::string> g_clicks;
bool RecordClick(const Value& ids, const Value& movie, const Value& click) {
    g_clicks.push_back((ids.is_nil() ? std::string("nil") : ids.description()) + " " + movie.text() + " " + click.text());
    return true;
}
// The play reports: movie id and episode id.
std::vector<std::string> g_plays;
bool RecordPlay(int32_t, const Value& movie, const Value& episode, int32_t, const Value&, const Value&, const Value&) {
    g_plays.push_back(movie.text() + " " + episode.text());
    return true;
}

// The adapter's arrays: detail info ([0] movie id, [10] download permission,
// [11] display type), episode rows [index, title, brief, label, chapter
// type], related rows [id, name, poster, detail URL, score].
Value Detail(int movie, int downloadable, int display) {
    Value::Array info(16, Value(0));
    info[0] = Value(movie);
    info[10] = Value(downloadable);
    info[11] = Value(display);
    return Value::array(std::move(info));
}
Value Episodes(int n) {
    Value::Array rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(Value::array({Value(i), Value("第" + std::to_string(i + 1) + "集"), Value("片段"),
                                     Value(std::to_string(i + 1)), Value(1)}));
    return Value::array(std::move(rows));
}
Value Related(int n) {
    Value::Array rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(Value::array({Value(900 + i), Value("相关" + std::to_string(i + 1)), Value(""),
                                     Value("http://127.0.0.1/d"), Value(8.5)}));
    return Value::array(std::move(rows));
}
// Both none, or the same pixels as the bundle's picture of that name.
bool SamePicture(const std::shared_ptr<const ui::Image>& shown, const char* name) {
    if (!name) return !shown;
    auto expected = vistel_bundleImage(name);
    return shown && expected && shown->bitmap().pixels == expected->bitmap().pixels;
}
const Value kSeriesParams = Value::array({Value(0), Value(120), Value(0), Value("http://127.0.0.1/detail/120"), Value(""),
                                          Value(""), Value(""), Value(5)});

class Panels : public player_screen_test::PlayerScreen {
protected:
    void SetUp() override {
        PlayerScreen::SetUp();
        interfaces = std::make_shared<fnd::ScriptedInterfaces>();
        interfaces->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.7.2", true, false}});
        QNReachability::useInterfaceSource(interfaces);
        AtStop([] { QNReachability::useInterfaceSource(nullptr); });
        g_clicks.clear();
        g_plays.clear();
        PlayerReportCallbacks cb;
        cb.click_report = RecordClick;
        cb.movie_play_report = RecordPlay;
        const PlayerReportCallbacks kept = player_report_callbacks();
        set_player_report_callbacks(&cb);
        AtStop([kept] {
            PlayerReportCallbacks none;
            set_player_report_callbacks(&none);
            set_player_report_callbacks(&kept);
        });
    }
    // Series 120 on the stand-in, shown in the window.
    void MakeSeries(bool small = false) {
        screen = S::make(small);
        screen->setDelegate(panelHost);
        screen->setVideoParams(kSeriesParams);
        screen->setPlayerAdapterStandIn(standIn);
        Show();
        driver->settle();
    }
    // What the adapter hands over once the detail is in.
    void Fill(const Value& episodes, const Value& related, int downloadable = 1, int display = 0) {
        screen->perform("setVodDetailInfo:", Detail(120, downloadable, display));
        screen->perform("setVodDetailsAndRelatives:relatives:params:",
                        Value::array({episodes, related, Value::array({Value(0u), Value(false), Value(false)})}));
    }
    bool Shown(const std::shared_ptr<SideOptionsViewController_iPhone>& panel) {
        return panel->isViewLoaded() && panel->view().superview().get() == &screen->view() && !panel->view().isHidden();
    }
    ui::View* Prompt(int tag) { return screen->vistelHubPromptView->viewWithTag(tag); }

    std::shared_ptr<fnd::ScriptedInterfaces> interfaces;
    std::shared_ptr<AdapterStandIn> standIn = std::make_shared<AdapterStandIn>();
    std::shared_ptr<PanelHost> panelHost = std::make_shared<PanelHost>();
};

TEST_F(Panels, TheAdapterFillsBothPanelsAndTheEpisodeEntry) {
    MakeSeries();
    ASSERT_TRUE(screen->sideOptionsViewController());
    ASSERT_TRUE(screen->downloadOptionsViewController());
    EXPECT_TRUE(screen->downloadOptionsViewController()->isDownload());
    EXPECT_FALSE(screen->sideOptionsViewController()->isDownload());
    struct Case {
        int episodes, related;
        const char* title;  // nullptr: the entry hidden
    };
    for (const Case& c : {Case{3, 2, "剧集"}, Case{1, 2, "相关"}, Case{1, 0, nullptr}, Case{3, 0, "剧集"}}) {
        SCOPED_TRACE(std::to_string(c.episodes) + "+" + std::to_string(c.related));
        Fill(Episodes(c.episodes), Related(c.related));
        EXPECT_EQ(screen->sideOptionsViewController()->episodes().size(), size_t(c.episodes));
        EXPECT_EQ(screen->downloadOptionsViewController()->episodes().size(), size_t(c.episodes)) << "both alike";
        EXPECT_EQ(screen->sideOptionsViewController()->movieId(), 120);
        EXPECT_EQ(screen->episodeButton->isHidden(), c.title == nullptr);
        if (c.title) {
            for (unsigned state : {ui::ControlStateNormal, ui::ControlStateHighlighted, ui::ControlStateSelected})
                EXPECT_EQ(screen->episodeButton->titleForState(state)->utf8(), c.title);
        }
    }
    EXPECT_EQ(panelHost->count("updateCurrentPlayingInfo:"), 4);
    EXPECT_EQ(panelHost->last("updateCurrentPlayingInfo:").at(0).uint_value(), 0u) << "the params go to the app";
    EXPECT_EQ(screen->canBeDownload(), 1);

    // The display type: 3 asks for the current episode at once (no arrow), with its own title inset.
    for (int display : {3, 0}) {
        screen->perform("setVodDetailInfo:", Detail(120, 0, display));
        EXPECT_EQ(screen->displayType(), display);
        EXPECT_EQ(screen->canBeDownload(), 0);
        EXPECT_EQ(screen->downloadArrow->isHidden(), display == 3);
        EXPECT_EQ(screen->downloadButton->titleEdgeInsets().left, display == 3 ? 17 : 12);
    }
    // Nil keeps the permission and empties the panels' movie.
    screen->perform("setVodDetailInfo:", Value());
    EXPECT_EQ(screen->canBeDownload(), 0);
    EXPECT_EQ(screen->sideOptionsViewController()->movieId(), 0);
}

TEST_F(Panels, TheEntriesOpenOnePanelAtATime) {
    MakeSeries();
    Fill(Episodes(3), Related(2));
    auto side = screen->sideOptionsViewController(), download = screen->downloadOptionsViewController();
    ASSERT_FALSE(screen->controlHidden());
    ASSERT_TRUE(driver->tapText("剧集"));
    driver->settle();
    ASSERT_TRUE(Shown(side));
    EXPECT_FALSE(Shown(download));
    EXPECT_TRUE(screen->episodeButton->isSelected());
    EXPECT_EQ(side->view().frame(), ui::Rect(245, 64, 235, 218.5f)) << "at the right, under the top bar";
    EXPECT_EQ(side->episodeMovieCtrl()->view().superview().get(), side->container()) << "the episodes, not the related";

    ASSERT_TRUE(driver->tapText("下载"));
    driver->settle();
    EXPECT_TRUE(Shown(download));
    EXPECT_FALSE(Shown(side));
    EXPECT_TRUE(screen->downloadButton->isSelected());
    EXPECT_FALSE(screen->episodeButton->isSelected());
    ASSERT_TRUE(driver->tapText("下载"));
    driver->settle();
    EXPECT_FALSE(Shown(download)) << "a second tap closes it";
    EXPECT_FALSE(screen->downloadButton->isSelected());

    // Hiding the controls closes the open panel; hidden, the entries do nothing.
    screen->episodesButtonClicked();
    ASSERT_TRUE(Shown(side));
    screen->setControlHidden(true);
    driver->settle();
    EXPECT_FALSE(Shown(side));
    EXPECT_FALSE(screen->episodeButton->isSelected());
    screen->episodesButtonClicked();
    screen->downloadMovieToLocal();
    EXPECT_FALSE(Shown(side));
    EXPECT_FALSE(Shown(download));
    // A play type above 1 hides them too.
    screen->setControlHidden(false);
    driver->settle();
    screen->episodesButtonClicked();
    ASSERT_TRUE(Shown(side));
    screen->setMovieType(2);
    EXPECT_FALSE(Shown(side));
}

TEST_F(Panels, AnEpisodeChosenInTheListPlaysThatEpisode) {
    MakeSeries();
    Fill(Episodes(3), Related(0));
    const int loads = standIn->count("reqPlayerLoad:");
    ASSERT_EQ(loads, 1) << "the view's load";
    // Before the load has succeeded the bottom bar takes no touches: the episode is loaded as well.
    screen->episodesButtonClicked();
    driver->settle();
    ASSERT_TRUE(driver->tapText("第2集 片段"));
    driver->settle();
    EXPECT_EQ(standIn->last("setPlayerEspisode:"), Value::array({Value(true), Value(1)}));
    ASSERT_EQ(standIn->count("reqPlayerLoad:"), loads + 1);
    Value::Array expected = kSeriesParams.items();
    expected[2] = Value(1);
    EXPECT_EQ(standIn->last("reqPlayerLoad:"), Value::array(expected));
    EXPECT_EQ(screen->videoParams(), kSeriesParams) << "the parameters themselves stay";
    EXPECT_TRUE(screen->controlHidden()) << "a choice hides the controls";
    EXPECT_FALSE(Shown(screen->sideOptionsViewController()));
    EXPECT_FALSE(screen->downloadButton->isEnabled());

    // Loaded, only the episode is asked for. A series shown as a grid of
    // labels (display type 1), tapped by place as the app's walk does: the
    // entry 48.5 points from the right edge, the second button of the first
    // row 146.5 points from it, 82.5 down.
    screen->rspLoadResult(Value(0));
    Fill(Episodes(3), Related(0), 1, 1);
    screen->setControlHidden(false);
    driver->settle();
    driver->tap({480 - 48.5f, 30});
    driver->settle();
    ASSERT_TRUE(Shown(screen->sideOptionsViewController()));
    EXPECT_EQ(screen->sideOptionsViewController()->episodeMovieCtrl()->type(), VistelEpisodePopupGrid);
    driver->tap({480 - 146.5f, 82.5f});
    driver->settle();
    EXPECT_EQ(standIn->last("setPlayerEspisode:"), Value::array({Value(true), Value(1)}));
    EXPECT_EQ(standIn->count("reqPlayerLoad:"), loads + 1);
    EXPECT_EQ(standIn->count("setPlayerEspisode:"), 2);
}

// The play report names the episode playing: after another episode is
// chosen the play parameters still hold the first, while the side panel,
// filled again by the adapter for the new one, holds the one playing.
TEST_F(Panels, ThePlayReportNamesTheEpisodePlaying) {
    MakeSeries();
    Fill(Episodes(3), Related(0));
    screen->rspLoadResult(Value(0));
    screen->reportVV();
    screen->perform("playVodEpisodeBySideOptionsView:", Value(2));
    EXPECT_EQ(standIn->last("setPlayerEspisode:"), Value::array({Value(true), Value(2)}));
    screen->perform("setVodDetailsAndRelatives:relatives:params:",
                    Value::array({Episodes(3), Related(0), Value::array({Value(2u), Value(false), Value(false)})}));
    screen->rspLoadResult(Value(0));
    screen->reportVV();
    EXPECT_EQ(screen->videoParams().at(2), Value(0)) << "the parameters keep the first episode";
    EXPECT_EQ(g_plays, (std::vector<std::string>{"120 0", "120 2"}));

    // Before the adapter has filled the panel the parameters name it.
    screen->perform("setVodDetailInfo:", Value());
    screen->reportVV();
    EXPECT_EQ(g_plays.back(), "120 0");
}

TEST_F(Panels, UnderTheGuideAnEpisodeOnlyChangesTheParameters) {
    fnd::UserDefaults::standard().set_bool(S::kGuideShownKey, false);
    MakeSeries();
    ASSERT_TRUE(screen->guideButton());
    screen->playVodEpisodeBySideOptionsView(2);
    EXPECT_TRUE(standIn->calls.empty() || (standIn->count("setPlayerEspisode:") == 0 && standIn->count("reqPlayerLoad:") == 0));
    EXPECT_EQ(screen->videoParams().at(2).int_value(), 2);
    EXPECT_EQ(screen->videoParams().at(1).int_value(), 120);
    screen->onGuideBtnClick();
    driver->advance(0.4);
    driver->settle();
    ASSERT_EQ(standIn->count("reqPlayerLoad:"), 1);
    EXPECT_EQ(standIn->last("reqPlayerLoad:").at(2).int_value(), 2) << "the load after the guide is that episode";
}

TEST_F(Panels, ASmallWindowThatPlayedEverythingStartsTheSeriesAgain) {
    MakeSeries(true);
    Fill(Episodes(3), Related(0));
    screen->rspLoadResult(Value(0));
    screen->finishPlayAllEpisodesInSmallWidMode();
    EXPECT_EQ(screen->getRightPlayIndexAfterFinish(), 0);
    screen->play();
    EXPECT_EQ(standIn->last("setPlayerEspisode:"), Value::array({Value(true), Value(0)}));
    // A single movie replays instead.
    Fill(Episodes(1), Related(0));
    EXPECT_EQ(screen->getRightPlayIndexAfterFinish(), -1);
    screen->finishPlayAllEpisodesInSmallWidMode();
    screen->play();
    EXPECT_EQ(standIn->count("setPlayerEspisode:"), 1);
}

TEST_F(Panels, TheDownloadStateOnTheSmallButton) {
    MakeSeries(true);
    screen->enableControlView();  // the movie loaded: the bar takes touches
    struct Case {
        int state;
        const char* normal;
        const char* highlighted;
        bool enabled;
    };
    const Case cases[] = {
        {0, "small_download_normal", "small_download_pressed", true},
        {1, "small_download_normal", "small_download_pressed", false},
        {2, "small_download_finish", "small_download_finish", true},
        {3, "small_download_finish", "small_download_finish", true},
        {4, "headbar_download_failed", "headbar_download_failed_hover", false},
        {5, "small_download_finish", "small_download_finish", true},
        {6, nullptr, nullptr, true},
    };
    auto& button = screen->downloadButton_s;
    ASSERT_TRUE(button);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        standIn->answers["getCurrentMovieCanBeDownload:"] = Value(c.state);
        screen->startDownloadObserverTimer();
        screen->updateDownloadButton();
        for (auto [state, name] : {std::pair{ui::ControlStateNormal, c.normal}, std::pair{ui::ControlStateHighlighted, c.highlighted},
                                   std::pair{ui::ControlStateDisabled, "small_download_disable"}})
            EXPECT_TRUE(SamePicture(button->imageForState(state), name)) << state << " " << (name ? name : "none");
        EXPECT_EQ(button->isEnabled(), c.enabled);
        EXPECT_EQ(screen->isObserverRunning(S::kTimerDownload), c.state != 3) << "a finished download stops watching";
    }
    // Before the load the bar takes no touches and the button is off whatever the state.
    screen->disableControlView();
    standIn->answers["getCurrentMovieCanBeDownload:"] = Value(0);
    screen->updateDownloadButton();
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(Panels, AnOnlineMovieKeepsItsDownloadEntryWhenItMayNotBeDownloaded) {
    MakeSeries();
    Fill(Episodes(3), Related(0));
    standIn->answers["getCurrentMovieCanBeDownload:"] = Value(1);
    screen->updateDownloadButton();
    EXPECT_FALSE(screen->downloadButton->isHidden()) << "type 0 keeps the entry";
    EXPECT_FALSE(screen->downloadButton_s->isEnabled()) << "only the small button says no";
    EXPECT_FALSE(screen->episodeButton->isHidden());
    // Another type in the same state loses it.
    screen->setMovieType(3);
    screen->updateDownloadButton();
    EXPECT_TRUE(screen->downloadButton->isHidden());
    standIn->answers["getCurrentMovieCanBeDownload:"] = Value(0);
    screen->updateDownloadButton();
    EXPECT_FALSE(screen->downloadButton->isHidden());
    EXPECT_TRUE(screen->downloadButton_s->isEnabled());
}

TEST_F(Panels, DownloadRequestsGoToTheAppAndAreReported) {
    MakeSeries();
    Fill(Episodes(3), Related(0), 1, 3);
    const Value params = Value::array({Value(5), Value(120), Value(0), Value(2), Value(""), Value(true), Value(2)});
    standIn->answers["getDownloadParams:"] = params;
    // Display type 3: the entry asks for the current episode, unless it may not be downloaded.
    standIn->answers["getCurrentMovieCanBeDownload:"] = Value(1);
    screen->downloadMovieToLocal();
    EXPECT_EQ(panelHost->count("playerDownloadButtonClick:"), 0);
    EXPECT_TRUE(g_clicks.empty());
    standIn->answers["getCurrentMovieCanBeDownload:"] = Value(0);
    ASSERT_TRUE(driver->tapText("下载"));
    ASSERT_EQ(panelHost->count("playerDownloadButtonClick:"), 1);
    EXPECT_EQ(panelHost->last("playerDownloadButtonClick:"), params);
    EXPECT_TRUE(standIn->last("getDownloadParams:").is_nil()) << "the current episode";
    EXPECT_FALSE(Shown(screen->downloadOptionsViewController())) << "no panel for type 3";
    ASSERT_EQ(g_clicks, std::vector<std::string>{"nil 120 player_download_click"});

    // The download panel's episode asks for that episode, while the movie may be downloaded.
    screen->onDisplayTypeChanged(0);
    screen->downloadMovieToLocal();
    driver->settle();
    ASSERT_TRUE(Shown(screen->downloadOptionsViewController()));
    ASSERT_TRUE(driver->tapText("第3集 片段"));
    EXPECT_EQ(standIn->last("getDownloadParams:"), Value(2));
    EXPECT_EQ(panelHost->count("playerDownloadButtonClick:"), 2);
    EXPECT_EQ(g_clicks.size(), 2u);
    screen->setCanBeDownload(0);
    screen->onDownloadItemClick(1);
    EXPECT_EQ(panelHost->count("playerDownloadButtonClick:"), 2) << "the movie may not be downloaded";
    EXPECT_EQ(g_clicks.size(), 2u);
}

// The prompt area: what shows at 0.5 s, 1 s, 3.5 s and 4.1 s after a prompt.
struct PromptTrace {
    std::vector<std::string> steps;
    bool operator==(const PromptTrace&) const = default;
};

TEST_F(Panels, TheDownloadPromptAnimatesAlikeForBothTexts) {
    MakeSeries();
    auto trace = [&](int tag) {
        PromptTrace t;
        for (double step : {0.5, 0.5, 2.5, 0.6}) {
            driver->advance(step);
            std::string s = screen->vistelHubPromptView->isHidden() ? "area hidden" : "area shown";
            auto describe = [&](const char* who, int each) {
                ui::View* p = Prompt(each);
                s += std::string(" | ") + who + (p->isHidden() ? " hidden" : " shown") + " alpha " +
                     std::to_string(int(p->alpha() * 10 + 0.5f));
            };
            describe("it", tag);
            for (int each : {S::kHubDownloadTag, S::kHubFavouredTag, S::kHubUnfavouredTag})
                if (each != tag) describe("other", each);
            t.steps.push_back(s);
        }
        return t;
    };
    screen->startDownloadMovie(true);
    EXPECT_EQ(static_cast<ui::Label*>(Prompt(S::kHubDownloadLabelTag))->text().utf8(), "下载任务添加成功");
    EXPECT_FALSE(screen->vistelHubPromptView->isHidden());
    EXPECT_TRUE(screen->isObserverRunning(S::kTimerDownload));
    const PromptTrace added = trace(S::kHubDownloadTag);
    screen->startDownloadMovie(false);
    EXPECT_EQ(static_cast<ui::Label*>(Prompt(S::kHubDownloadLabelTag))->text().utf8(), "已下载!");
    EXPECT_EQ(trace(S::kHubDownloadTag), added) << "only the text differs";
    ASSERT_EQ(added.steps.size(), 4u);
    EXPECT_EQ(added.steps[1], "area shown | it shown alpha 10 | other hidden alpha 0 | other hidden alpha 0");
    EXPECT_EQ(added.steps[3], "area hidden | it hidden alpha 0 | other hidden alpha 0 | other hidden alpha 0");

    // A favourite: its own prompt the same way, and the adapter told.
    screen->favoriteMovieBySideOptionsView(Value::array({Value(true), Value(120)}));
    const PromptTrace favoured = trace(S::kHubFavouredTag);
    EXPECT_EQ(standIn->last("addOrDeleteVodFavoriteToHistory:"), Value::array({Value(true), Value(120)}));
    screen->favoriteMovieBySideOptionsView(Value::array({Value(false), Value(120)}));
    EXPECT_EQ(trace(S::kHubUnfavouredTag), favoured);
    EXPECT_EQ(standIn->last("addOrDeleteVodFavoriteToHistory:"), Value::array({Value(false), Value(120)}));
    EXPECT_EQ(favoured.steps[1], added.steps[1]);

    // A second prompt within the 3 s keeps the area for 3 s from itself.
    screen->startDownloadMovie(true);
    driver->advance(2);
    screen->favoriteMovieBySideOptionsView(Value::array({Value(true), Value(120)}));
    driver->advance(2.5);
    EXPECT_FALSE(screen->vistelHubPromptView->isHidden());
    EXPECT_FALSE(Prompt(S::kHubFavouredTag)->isHidden());
    EXPECT_TRUE(Prompt(S::kHubDownloadTag)->isHidden());
}

TEST_F(Panels, ARelatedMovieClosesThisOneAndLoadsAtTheEndOfIt) {
    MakeSeries();
    Fill(Episodes(1), Related(2));
    screen->rspLoadResult(Value(0));
    // The panel's related movie goes to the app, which answers with the movie to play.
    screen->episodesButtonClicked();
    driver->settle();
    ASSERT_TRUE(driver->tapText("相关2"));
    ASSERT_EQ(panelHost->count("playVodGetRelativeInfoFromDetail:"), 1);
    EXPECT_EQ(panelHost->last("playVodGetRelativeInfoFromDetail:").at(0).int_value(), 901);

    screen->stopSpeedObserverTimer();
    screen->perform("playVodRelativeBySideOptionsView:",
                    Value(VistelMovieData::forPlayback(901, fnd::OptionalText("http://127.0.0.1/detail/901"), 9, 0)));
    EXPECT_EQ(screen->videoParams(), Value::array({Value(0), Value(901), Value(0u), Value("http://127.0.0.1/detail/901"),
                                                   Value(""), Value(""), Value(""), Value(9)}));
    EXPECT_EQ(standIn->count("reqPlayerClose:"), 1);
    EXPECT_EQ(screen->relativeMovieId(), 901);
    EXPECT_EQ(screen->timeLabel->text().utf8(), "00:00:00");
    EXPECT_EQ(screen->vistelProgressSlider->maximumValue(), 0);
    EXPECT_TRUE(screen->vistelVideoView->isHidden());
    EXPECT_FALSE(screen->vistelControlView->isUserInteractionEnabled());
    EXPECT_TRUE(screen->isObserverRunning(S::kTimerSpeed)) << "the speed observer starts again";
    const int loads = standIn->count("reqPlayerLoad:");

    // The end of the closing item loads the related movie, once.
    screen->rspEOFResult(Value());
    ASSERT_EQ(standIn->count("reqPlayerLoad:"), loads + 1);
    EXPECT_EQ(standIn->last("reqPlayerLoad:").at(1).int_value(), 901);
    screen->rspEOFResult(Value());
    EXPECT_EQ(standIn->count("reqPlayerLoad:"), loads + 1);
    // Parameters that changed since (another movie) are not reloaded.
    screen->perform("playVodRelativeBySideOptionsView:",
                    Value(VistelMovieData::forPlayback(902, fnd::OptionalText("http://127.0.0.1/detail/902"), 9, 0)));
    screen->setVideoParams(kSeriesParams);
    screen->rspEOFResult(Value());
    EXPECT_EQ(standIn->count("reqPlayerLoad:"), loads + 1);
}

TEST_F(Panels, ShareAndPostersGoThroughTheAdapter) {
    MakeSeries();
    standIn->answers["getMovieEspisodeInfo:"] = Value::array({Value("熊猫一家续集"), Value("第2集")});
    screen->perform("sendMessageToTwitter:");
    EXPECT_EQ(panelHost->last("playerTwitterButtonClick:"), Value::array({Value("熊猫一家续集"), Value("第2集")}));
    screen->perform("reqEpisodePosterBySideOptionsView:", Value(4));
    screen->perform("reqRelativePosterBySideOptionsView:", Value(1));
    EXPECT_EQ(standIn->last("reqEpisodePoster:"), Value(4));
    EXPECT_EQ(standIn->last("reqRelativePoster:"), Value(1));
}

// For people: the episode panel over a clip that plays, the download panel,
// and the download prompt.
TEST_F(Panels, Snapshots) {
    Make();
    Show();
    LoadAndPlay();
    Fill(Episodes(3), Related(2));
    screen->episodesButtonClicked();
    driver->settle();
    ASSERT_TRUE(Shown(screen->sideOptionsViewController()));
    Snapshot("player_episode_panel");
    screen->downloadMovieToLocal();
    driver->settle();
    ASSERT_TRUE(Shown(screen->downloadOptionsViewController()));
    Snapshot("player_download_panel");
    screen->selectDownloadButton(false);
    screen->startDownloadMovie(true);
    driver->advance(1);
    driver->settle();
    Snapshot("player_download_prompt");
    EXPECT_TRUE(screen->isPlaying());
}

}  // namespace
