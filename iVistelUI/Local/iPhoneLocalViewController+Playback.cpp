// The local tab's playing of finished items (the player for videos, the
// audio page for music files) and a series folder's header for adding the
// episodes it lacks, through the episode picker made by class name.
#include "iVistelUI/Local/iPhoneLocalViewController.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "QN/QNFramework.h"
#include "QN/qnzv_log.h"
#include "PlayerComponent/PlayerControl/audio_player.h"
#include "host/foundation/resources.h"
#include "host/foundation/run_loop.h"
#include "host/ui/device.h"
#include "host/ui/navigation.h"
#include "PlayerControl/PlayerMovieInfo.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/MovieData.h"

using fnd::Value;

namespace {

constexpr int kAppStateActive = 0;
constexpr int kAppStateBackground = 3;
constexpr int kNetworkCellular = 2;
constexpr double kListenInterval = 1.0;
constexpr const char* kMusicPage = "LocalMusicPlayerViewController";
constexpr const char* kEpisodePicker = "LocalEpisodeViewController";
// Lower case and without the dot, to match the form in which checkIsShouldUseLocalMusicPlayer
// looks them up.
constexpr std::array<const char*, 4> kMusicExtensions = {"mp3", "wav", "m4a", "midi"};

// A missing app or assist layer also gives 0, the value at which addTableHeader neither creates a
// picker nor asks for episodes.
int NetworkStatus() {
    AppDelegate* app = AppDelegate::shared();
    return app && app->objAssistLayer ? app->objAssistLayer->getNetworkStatus() : 0;
}

iPhoneAppViewController* AppController() {
    UILayer* layer = appUILayer();
    return layer ? layer->ctrlApp().get() : nullptr;
}

}  // namespace

// ---- Playing

bool iPhoneLocalViewController::checkIsShouldUseLocalMusicPlayer(const std::string& name) {
    // Only the part after the last dot counts: "Live.01.MP3" gives "mp3" and is music. A name
    // without a dot is not, and one ending in a dot has an empty extension that matches nothing.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = name.substr(dot + 1);
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // the bytes of a non-ASCII name can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(kMusicExtensions.begin(), kMusicExtensions.end(), extension) != kMusicExtensions.end();
}

// Builds an array that starts with the play type. Downloads are then named by their task id and
// received files by their path. True means that a player or the audio page was given the item, not
// that playback has begun; types without a case, such as subtitles, return false.
bool iPhoneLocalViewController::playLocalMovie(const iPhoneLocalMovieData& movie) {
    Value params;
    switch (movie.type) {
        case kLocalListEpisode:
        case kLocalListSingle:
            params = Value::array({Value(int(PLAY_TYPE_VOD_LOCAL)), Value(int(movie.localTaskId)), Value(movie.name)});
            break;
        case kLocalListShare:
            params = Value::array({Value(int(PLAY_TYPE_TASK_LOCAL)), Value(int(movie.localTaskId)), Value(movie.name)});
            break;
        case kLocalListCloud:
            params = Value::array({Value(int(PLAY_TYPE_WEB_LOCAL)), Value(movie.localTaskId), Value(std::string(movie.name))});
            break;
        case kLocalListUSB:
        case kLocalListWifi: {
            // Only received files are checked for a playable format, before either player is
            // chosen. The user has already been told when this returns false, unlike with the
            // other failures.
            if (!qn_protoCallReq("getIsTheRightFile:", Value(movie.name)).bool_value()) {
                ETRAlertView::showWithTitle(fnd::UString("提示"), fnd::UString("不支持该格式文件的播放。"),
                                            fnd::UString("确定"));
                return false;
            }
            // Nothing is put between the two parts, so filePath has to bring its own trailing
            // separator.
            const std::string path = movie.filePath + movie.name;
            if (checkIsShouldUseLocalMusicPlayer(movie.name)) {
                // The page is created by its registered name and driven by selector, so its type
                // is not needed here. An unknown name or a class that is not a view controller
                // leaves page null, which is logged below.
                const fnd::Class* cls = ui::classNamed(kMusicPage);
                auto page = cls ? std::dynamic_pointer_cast<ui::ViewController>(cls->create()) : nullptr;
                iPhoneAppViewController* app = AppController();
                if (!page || !app) {
                    QNZV_LOG(PAGE_LOCAL, "no audio page for %@", Value(path));
                    return false;
                }
                ui::setStatusBarOrientation(ui::InterfaceOrientation::landscape_right);
                app->presentViewController(page, false);
                page->perform("startPlayMusicAtPath:", Value(path));
                return true;
            }
            params = Value::array({Value(int(PLAY_TYPE_LOCAL_FILE)), Value(path), Value(movie.name)});
            break;
        }
        default: return false;
    }
    PlayerLayer* player = appPlayerLayer();
    if (!player) return false;
    player->playVideo(params, shared_from_this());
    return true;
}

// ---- The app's states

void iPhoneLocalViewController::onAppStateChanged(const Value& state) {
    const int s = state.int_value();
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return;
    // On any other thread the call posts itself to the main loop and returns, so the rest runs
    // only there. The weak reference lets the screen go while the call is still queued.
    if (!loop->on_loop_thread()) {
        std::weak_ptr<iPhoneLocalViewController> weak =
            std::static_pointer_cast<iPhoneLocalViewController>(shared_from_this());
        loop->post([weak, state] {
            if (auto self = weak.lock()) self->onAppStateChanged(state);
        });
        return;
    }
    // With background downloading on, the silent player is started and stopped with the app's
    // state. With it off, no player is involved and going to the background can only pause the
    // tasks.
    const bool background = qn_protoCallReq("reqIsBgDownloadEnabled", Value()).int_value() == 1;
    if (background) {
        if (s == kAppStateActive) {
            if (_musicPlayer) _musicPlayer->pause();
            invalidatePlayerTimer();
        } else if (s == kAppStateBackground) {
            PlayerLayer* player = appPlayerLayer();
            // The loop starts only if it is not already playing and no video is playing either.
            if (_musicPlayer && !(player && player->isPlaying()) && !_musicPlayer->isPlaying()) {
                _musicPlayer->play();
                // The volume is set to 0, so the loop plays without being heard.
                _musicPlayer->setVolume(0);
                validatePlayerTimer();
            }
            // On a cellular network the tasks are paused although the loop has just been started.
            // The next timer tick then ends it in startListenPlayer, with stop if no task waits or
            // runs, otherwise with pause.
            if (NetworkStatus() == kNetworkCellular) qn_protoCallReq("pauseAllTasks:", Value());
        }
        return;
    }
    if (s != kAppStateBackground) return;
    ui::NavigationController* nav = navigation();
    // The tasks are paused only while this screen is in a window and on top of its navigation
    // stack. isViewLoaded is tested first, so that view() is not asked for before the view exists.
    if (isViewLoaded() && view().window() && nav && nav->topViewController() == this && NetworkStatus() >= kNetworkCellular)
        qn_protoCallReq("pauseAllTasks:", Value());
}

// ---- The keep-alive loop

void iPhoneLocalViewController::setAudioSession() { host::audio_session_set_playback(); }

// Prepares the player without starting it; onAppStateChanged does that on going to the background.
// If the file cannot be opened, _musicPlayer stays null, which the other methods test for, and no
// timer is set.
void iPhoneLocalViewController::initPlayer() {
    const std::string path = fnd::ResourceBundle::main().path_for("backgroundMusic", "aac");
    _musicPlayer = path.empty() ? nullptr : host::AudioPlayer::open(path);
    if (!_musicPlayer) {
        QNZV_LOG(PAGE_LOCAL, "no keep-alive player: backgroundMusic.aac cannot be opened");
        return;
    }
    // A negative count repeats the file until it is paused or stopped.
    _musicPlayer->setNumberOfLoops(-1);
    validatePlayerTimer();
}

void iPhoneLocalViewController::validatePlayerTimer() {
    // Any earlier timer is dropped first, so at most one runs however often this is called. The
    // new one repeats and holds the screen weakly, as it would otherwise keep it alive.
    invalidatePlayerTimer();
    std::weak_ptr<iPhoneLocalViewController> weak =
        std::static_pointer_cast<iPhoneLocalViewController>(shared_from_this());
    _playerTimer = fnd::RunLoop::main()->schedule_timer(kListenInterval, true, [weak](fnd::TimerId) {
        if (auto self = weak.lock()) self->startListenPlayer();
    });
}

void iPhoneLocalViewController::invalidatePlayerTimer() {
    // An id of 0 stands for no timer, which makes repeated calls harmless.
    if (!_playerTimer) return;
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->invalidate(_playerTimer);
    _playerTimer = 0;
}

// Runs on each timer tick, once a second. With three tasks left on a network of status 1 it
// changes nothing and the timer goes on; with none left, or on status 2, it halts the player and
// removes the timer, which then stays off until validatePlayerTimer is called again.
void iPhoneLocalViewController::startListenPlayer() {
    const int running = qn_protoCallGet("getWaitingRuningTaskNumber", Value()).int_value();
    if (running == 0) {
        if (_musicPlayer) _musicPlayer->stop();
        invalidatePlayerTimer();
    } else if (NetworkStatus() == kNetworkCellular) {
        if (_musicPlayer) _musicPlayer->pause();
        invalidatePlayerTimer();
    }
}

// ---- The episode header of a series folder

unsigned iPhoneLocalViewController::pickerEpisodeCount() const {
    // Without a picker the answer is 0, a count that any list reaches, so callers make sure there
    // is a picker before they compare.
    return _localEpisodeViewController ? _localEpisodeViewController->perform("episodesCount").value.uint_value() : 0;
}

void iPhoneLocalViewController::enablePickerButton(bool enabled) {
    if (_localEpisodeViewController) _localEpisodeViewController->perform("updateAddButton:", Value(enabled));
}

void iPhoneLocalViewController::dropEpisodePicker() {
    if (!_localEpisodeViewController) return;
    // The parent is cleared before the reference is released, so a picker still held elsewhere no
    // longer has this screen as its parent.
    _localEpisodeViewController->perform("setParent:", Value());
    _localEpisodeViewController.reset();
}

// May be called repeatedly: depending on the state it sets the picker's button, repeats the fetch
// or creates the picker. It does not put the header into the table; canDownloadEpisode does.
void iPhoneLocalViewController::addTableHeader() {
    if (folderType != kLocalListSeries || !_tableView) return;
    const bool hasHeader = _tableView->tableHeaderView() != nullptr;
    if (NetworkStatus() == 0) {
        if (hasHeader) enablePickerButton(false);
        return;
    }
    if (_localEpisodeViewController || _hasDownloadAllEpisodes) {
        if (hasHeader) enablePickerButton(!_bEditing);
        // Without a header the last fetch failed (or is still out): ask again.
        if (!_hasDownloadAllEpisodes && _localEpisodeViewController)
            _localEpisodeViewController->perform("reqDetailEpisodes");
        return;
    }
    const fnd::Class* cls = ui::classNamed(kEpisodePicker);
    auto picker = cls ? std::dynamic_pointer_cast<ui::ViewController>(cls->create()) : nullptr;
    if (!picker) return;
    auto movie = std::make_shared<MovieData>();
    movie->movieType = movieType;
    movie->movieId = folderId;
    // Stored before the episodes are requested, because canDownloadEpisode returns at once while
    // there is no picker.
    _localEpisodeViewController = picker;
    picker->perform("initWithMovieData:", Value(movie));
    picker->perform("setParent:", Value(shared_from_this()));
    picker->perform("reqDetailEpisodes");
}

void iPhoneLocalViewController::canDownloadEpisode() {
    if (!_localEpisodeViewController) return;
    // With 10 items of a 12-episode series the picker's header goes into the table. With 12 the
    // picker is dropped and the flag set, which keeps addTableHeader from creating another.
    if (_movieListData.size() < pickerEpisodeCount()) {
        _tableView->setTableHeaderView(
            _localEpisodeViewController->perform("headerView").value.object_as<ui::View>());
        enablePickerButton(!_bEditing);
        return;
    }
    dropEpisodePicker();
    _hasDownloadAllEpisodes = true;
}

// Lays the picker's view over this screen as a subview, filling its bounds. The tab bar hidden
// here is shown again by finishDownloadEpisode.
void iPhoneLocalViewController::willShowDownloadEpisodeViewController() {
    if (!_localEpisodeViewController) return;
    if (iPhoneAppViewController* app = AppController()) app->setTabBarHidden(true, true);
    ui::View& picker = _localEpisodeViewController->view();
    picker.setFrame(view().bounds());
    view().addSubview(std::static_pointer_cast<ui::View>(picker.shared_from_this()));
}

void iPhoneLocalViewController::finishDownloadEpisode() {
    if (iPhoneAppViewController* app = AppController()) app->setTabBarHidden(false, true);
    // Comes before the comparison below, which counts the entries of _movieListData.
    refresh(Value());
    // Every episode is here once the folder holds at least as many downloads as the series has.
    if (_localEpisodeViewController && _movieListData.size() >= pickerEpisodeCount()) {
        // The header view was supplied by the picker, so it is taken out of the table before the
        // picker is dropped.
        _tableView->setTableHeaderView(nullptr);
        dropEpisodePicker();
        _hasDownloadAllEpisodes = true;
    }
}
