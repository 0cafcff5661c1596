// The detail page's playback: the small player the shell's player layer
// embeds at the top of the page once the episode list is in, a later movie
// or episode handed to the running player, a start put off while the app is
// in the background, the player's callbacks, and the page's rotation, which
// follows the player.
#include <algorithm>

#include "QN/QNFramework.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/QNSegmentedControl.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/app_life.h"
#include "host/foundation/run_loop.h"
#include "host/ui/controls.h"
#include "host/ui/device.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/EpisodeData.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI/Common/VistelMovieData.h"
#include "iVistelUI/Detail/DetailCommentData.h"
#include "iVistelUI/Detail/MovieDetailViewController.h"

using fnd::Value;

namespace {

constexpr int kUnknownOrientation = 5;
constexpr int kLandscapeRight = int(ui::InterfaceOrientation::landscape_right);  // 3
constexpr int kLandscapeLeft = int(ui::InterfaceOrientation::landscape_left);    // 4
constexpr double kTabDelay = 0.1;  // from a put-off start to the episode bar's scroll
constexpr float kBelowPlayerGap = 6;

bool AppActive() { return fnd::Application::shared().state() == fnd::AppState::active; }

}  // namespace

// Starting ----------------------------------------------------------------------------------

void MovieDetailViewController::playAfterEpisodes() {
    PlayerLayer* player = appPlayerLayer();
    if (_playerLoaded) {
        // A movie chosen from the similar list or the player's related list: the running player takes it.
        auto movie = VistelMovieData::forPlayback(_movieData->movieId, _movieData->detailUrl, _sessionId,
                                                  selectEpisodeIndexToPlay(_movieData->movieId));
        if (player) player->playVodRelativeByDetailWithMovieData(Value(movie));
        return;
    }
    if (!AppActive()) {
        _enterBackground = true;  // played at the next activation
        return;
    }
    _enterBackground = false;
    _playerLoaded = true;
    beginPlayMovie();
}

void MovieDetailViewController::beginPlayMovie() {
    if (networkStatus() == 0) {
        ETRAlertView::showWithTitle(std::nullopt, fnd::UString("网络未连接，请检查网络后重试！"), fnd::UString("确定"));
        _playerLoaded = false;
        return;
    }
    std::shared_ptr<EpisodeData> episode =
        _episodeSeenIndex < 0 ? getEpisodeDataAtIndex(0) : getEpisodeDataAtEpisodeIndex(_episodeSeenIndex);
    if (!episode) episode = getEpisodeDataAtIndex(0);
    if (!episode) {
        _playerLoaded = false;
        return;
    }
    detailViewBackButton->setHidden(true);
    _playingEpisodeIndex = episode->episodeIndex;
    const int movieId = _movieData->movieId;
    const Value params = Value::array(
        {Value(PLAY_TYPE_VOD), Value(movieId), Value(episode->episodeIndex),
         Value(qn_constructEpisodeUrl(movieId, _movieData->type)),
         Value(fnd::utf8_of(_movieData->name) + fnd::utf8_of(episode->title)), fnd::text_value(_movieData->longBreif),
         fnd::text_value(_movieData->thumbnailPath), Value(_sessionId), Value(PlayerLayer::kSmallPlayerMarker)});
    PlayerLayer* player = appPlayerLayer();
    _playerOpen = player && player->playVideo(params, fnd::Ref(shared_from_this()), this, false);
    // Nothing opened (refused abroad, no player in this build): the page keeps its own way out.
    if (!_playerOpen) {
        detailViewBackButton->setHidden(false);
        _playerLoaded = false;
        return;
    }
    placeContentBelowPlayer(true);
}

// The small player covers the top of the page: the tab bar and the tabs'
// views move below it (the scrolling ones keep their bottom) and come back
// when it closes.
void MovieDetailViewController::placeContentBelowPlayer(bool playing) {
    std::shared_ptr<ui::ViewController> screen;
    if (PlayerLayer* player = appPlayerLayer()) screen = player->ctrlPlayer();
    float shift = 0;
    if (playing && screen && screen->isViewLoaded() && detailSegment)
        shift = std::max(0.0f, bottom(&screen->view()) + kBelowPlayerGap - (top(detailSegment.get()) - _contentShift));
    const float d = shift - _contentShift;
    if (d == 0) return;
    _contentShift = shift;
    for (ui::View* v : {static_cast<ui::View*>(detailSegment.get()), static_cast<ui::View*>(updateInfoView.get()),
                        static_cast<ui::View*>(episodeSegment.get())})
        if (v) setTop(v, top(v) + d);
    for (ui::View* v : {static_cast<ui::View*>(introScrollView.get()), static_cast<ui::View*>(playGridView.get()),
                        static_cast<ui::View*>(commentView.get()), static_cast<ui::View*>(similarGridView.get()),
                        static_cast<ui::View*>(loadingView.get())})
        if (v) {
            setTop(v, top(v) + d);
            setHeight(v, height(v) - d);
        }
}

void MovieDetailViewController::pausePlayer() {
    if (PlayerLayer* player = appPlayerLayer()) player->s_pausePlayer();
}

void MovieDetailViewController::resumePlayer() {
    if (PlayerLayer* player = appPlayerLayer()) player->s_resumePlayer();
}

void MovieDetailViewController::onAppStateChanged(const Value& state) {
    if (state.int_value() != 0 || !_enterBackground) return;
    _enterBackground = false;
    _playerLoaded = true;
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) {
        loop->perform_after(shared_from_this(), "beginPlayMovie", Value(), 0);
        loop->perform_after(shared_from_this(), "switchToProperTabOfEpisodes", Value(), kTabDelay);
    }
}

// The player's callbacks ----------------------------------------------------------------------

// params: the play request with the player's end information last (NO when it gave none).
void MovieDetailViewController::onPlayVideoEnd(const Value& params) {
    _playerOpen = false;
    placeContentBelowPlayer(false);
    if (detailViewBackButton) detailViewBackButton->setHidden(false);
    if (params.count() > 0 && params.at(params.count() - 1).bool_value()) return;
    _episodes->removeAllObjects();
    _episodeSeenIndex = getPlayEpisodeIndex();
    if (episodeSegment) switchToProperTab(*episodeSegment);
    ReportManager::sharedInstance()->reportPV(kReportPageDetail, Value::array({Value("detail")}),
                                              Value(_movieData->movieId));
}

void MovieDetailViewController::onPlayerUpdateCurrentPlayInfo(const Value& info) {
    const int playing = info.at(0).int_value();
    updateMenuBar();
    if (playing == _playingEpisodeIndex) return;
    _playingEpisodeIndex = playing;
    if (episodeSegment) switchToProperTab(*episodeSegment);
}

void MovieDetailViewController::changeOrientation(const Value&) { updateMenuBar(); }

// info: [0 movie id, 1 movie type, 2 name (when there)].
void MovieDetailViewController::playVodGetRelativeInfoFromDetail(const Value& info) {
    DetailSimilarData movie;
    movie.movieid = info.at(0).int_value();
    movie.movietype = info.at(1).int_value();
    if (info.count() > 2) movie.moviename = fnd::optional_text(info.at(2));
    similarSelectMovie(movie);
}

void MovieDetailViewController::closePlayerAndDetailView(const Value&) {
    if (!_playerLoaded) return;
    if (PlayerLayer* player = appPlayerLayer()) player->removePlayer();
}

// Rotation ----------------------------------------------------------------------------------

bool MovieDetailViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const {
    const int o = int(orientation);
    if (ui::Device::currentDevice().userInterfaceIdiom() != ui::UserInterfaceIdiom::phone)
        return o == kLandscapeRight || o == kLandscapeLeft;
    PlayerLayer* player = appPlayerLayer();
    if (lastOrientation == kLandscapeRight) return o == kLandscapeRight;
    if (player && player->isInSmallFullMode() && lastOrientation == kUnknownOrientation)
        return o == kLandscapeRight || o == kLandscapeLeft;
    if (lastOrientation == kLandscapeLeft) return o == kLandscapeLeft;
    return orientation == ui::InterfaceOrientation::portrait;
}

bool MovieDetailViewController::shouldAutorotate() const {
    PlayerLayer* player = appPlayerLayer();
    if (!_playerLoaded || !player || !player->playerShouldAutorotate()) return false;
    // The chooser is only ever shown on the page's view.
    const bool chooserShown = movieProfilesView && movieProfilesView->superview();
    if (chooserShown || downloadView) return false;
    return !_shareMenuLoaded;
}

unsigned MovieDetailViewController::supportedInterfaceOrientations() const {
    return ui::InterfaceOrientationMaskAllButUpsideDown;
}

void MovieDetailViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double) {
    if (int(orientation) == lastOrientation) return;
    lastOrientation = int(orientation);
    if (PlayerLayer* player = appPlayerLayer()) player->willRotateToInterfaceOrientation(lastOrientation);
}

void MovieDetailViewController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) {
    if (ui::isLandscape(from)) updateMenuBar();
}
