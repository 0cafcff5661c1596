// VistelPlayerViewController: the observers of the player control (four
// repeating main-loop timers), the preview download, the network changes,
// the no-network picture and silencing other apps' audio.
#include <algorithm>
#include <cstdio>

#include "PlayerComponent/Controller/VistelPlayerViewController.h"
#include "PlayerComponent/VistelActivityIndicatorView.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "PlayerControl/PlayerAdapter.h"
#include "QN/QNReachability.h"
#include "QN/qnzv_log.h"
#include "host/foundation/app_life.h"
#include "host/player_env.h"
#include "host/ui/screen.h"

using fnd::Value;

namespace {

// The status of the last network change any player screen handled.
int g_lastNetworkStatus = -1;

// Play types that play from the network (the rest are local files).
bool IsNetworkPlayType(unsigned t) { return t == 0 || t == 3 || t == 5 || t == 6 || t == 7 || t == 9; }

// The rate is taken in KB/s. Below 1024 it prints as a whole number, so 1023 gives "1023KB/s";
// from there on it is divided, so 1536 gives "1.5MB/s".
std::string RateText(int rate) {
    char text[32];
    if (rate < 1024)
        std::snprintf(text, sizeof text, "%.fKB/s", double(rate));
    else
        std::snprintf(text, sizeof text, "%.1fMB/s", rate / 1024.0);
    return text;
}

}  // namespace

// One value serves all player screens and outlives each of them. It is -1 until the first change
// has been handled.
int VistelPlayerViewController::lastNetworkStatus() { return g_lastNetworkStatus; }

bool VistelPlayerViewController::isNetworkPlayType() const { return IsNetworkPlayType(movieType_); }

// Observers -------------------------------------------------------------------------------

void VistelPlayerViewController::startObserver(fnd::TimerId& timer, double interval,
                                               void (VistelPlayerViewController::*tick)()) {
    // Without a main loop neither the timer nor the first tick happens.
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return;
    // A timer that is still valid is kept, so starting an observer twice does not schedule it
    // twice. The tick at the end runs on every start, and runs after the id is stored, so a tick
    // that stops its own observer finds the timer to kill.
    if (timer == 0 || !loop->is_valid(timer)) {
        // The timer holds the screen only weakly: it does not keep it alive, and a tick after the
        // screen is gone does nothing.
        std::weak_ptr<VistelPlayerViewController> weak =
            std::static_pointer_cast<VistelPlayerViewController>(shared_from_this());
        timer = loop->schedule_timer(interval, true, [weak, tick](fnd::TimerId) {
            if (auto self = weak.lock()) ((*self).*tick)();
        });
    }
    (this->*tick)();
}

// Takes exactly one of the kTimer flags. A combination of them falls to the default and reads as
// not running.
bool VistelPlayerViewController::isObserverRunning(int flag) const {
    fnd::TimerId id = 0;
    switch (flag) {
    case kTimerBuffer: id = _mtimeBufferObserver; break;
    case kTimerSpeed: id = _mTimerSpeedObserver; break;
    case kTimerDownload: id = _nTimerMovieDowloadObserver; break;
    case kTimerBufferCounts: id = _mTimeBufferCountsObserver; break;
    default: return false;
    }
    fnd::RunLoop* loop = fnd::RunLoop::main();
    return id != 0 && loop && loop->is_valid(id);
}

void VistelPlayerViewController::startBufferObserverTimer() {
    startObserver(_mtimeBufferObserver, kBufferObserverInterval, &VistelPlayerViewController::bufferObserverTimerProc);
}
void VistelPlayerViewController::startSpeedObserverTimer() {
    startObserver(_mTimerSpeedObserver, kSpeedObserverInterval, &VistelPlayerViewController::speedObserverTimerProc);
}
void VistelPlayerViewController::startDownloadObserverTimer() {
    startObserver(_nTimerMovieDowloadObserver, kDownloadObserverInterval,
                  &VistelPlayerViewController::downloadObserverTimerProc);
}
void VistelPlayerViewController::startBufferCountsObserverTimer() {
    startObserver(_mTimeBufferCountsObserver, kBufferCountsObserverInterval,
                  &VistelPlayerViewController::bufferCountsObserverTimerProc);
}
void VistelPlayerViewController::stopBufferObserverTimer() { killTimer(_mtimeBufferObserver); }
void VistelPlayerViewController::stopSpeedObserverTimer() { killTimer(_mTimerSpeedObserver); }
void VistelPlayerViewController::stopDownloadObserverTimer() { killTimer(_nTimerMovieDowloadObserver); }
void VistelPlayerViewController::stopBufferCountsObserverTimer() { killTimer(_mTimeBufferCountsObserver); }

void VistelPlayerViewController::stopObservers() {
    stopBufferObserverTimer();
    stopSpeedObserverTimer();
    stopDownloadObserverTimer();
    stopBufferCountsObserverTimer();
}

void VistelPlayerViewController::stopObserversBeforeBackground() {
    // The running observers are noted before stopObservers(), since afterwards none of them would
    // be found running.
    for (int flag : {kTimerBuffer, kTimerSpeed, kTimerDownload, kTimerBufferCounts})
        if (isObserverRunning(flag)) _mTimerFlags |= flag;
    stopObservers();
}

// Restarts the observers noted in _mTimerFlags. Each start also ticks at once, so the texts are
// fresh without waiting for the first interval.
void VistelPlayerViewController::resumeObserversBeforeForground() {
    if (_mTimerFlags & kTimerBuffer) startBufferObserverTimer();
    if (_mTimerFlags & kTimerSpeed) startSpeedObserverTimer();
    if (_mTimerFlags & kTimerDownload) startDownloadObserverTimer();
    if (_mTimerFlags & kTimerBufferCounts) startBufferCountsObserverTimer();
}

void VistelPlayerViewController::bufferObserverTimerProc() {
    qnzv_log_info(PAGE_PLAYER, "this:%p", static_cast<void*>(this));
    const int percent = static_cast<int>(call("getPlayerBufferedPercent:").int_value());
    // Large enough for any int: at most 11 characters, the percent sign and space, 12 bytes of
    // UTF-8 text and the end mark make 26.
    char text[32];
    std::snprintf(text, sizeof text, "%d%% 正在缓冲", percent);
    if (_bufferActivityIndicatorView) _bufferActivityIndicatorView->updateActivityViewText(fnd::UString(text));
    // Counts the ticks of this observer; bufferCountsObserverTimerProc logs the count and sets it
    // back to 0.
    ++_bufferCounts;
}

void VistelPlayerViewController::speedObserverTimerProc() {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    // Local files have no download speed, so the observer ends itself on its first tick.
    if (!isNetworkPlayType()) {
        stopSpeedObserverTimer();
        return;
    }
    if (call("getMovieIsDownloaded:").bool_value()) {
        // On phones the label carries the play position.
        if (speedLabel) speedLabel->setHidden(!_isIphoneDevice);
    } else {
        if (speedLabel) speedLabel->setHidden(false);
        // The rate is written only on devices other than phones, because a phone uses the same
        // label for the play position.
        if (!_isIphoneDevice && speedLabel)
            speedLabel->setText(fnd::UString(RateText(static_cast<int>(call("getPlayerDownloadRate:").int_value()))));
    }
    // The speed observer also drives the buffer mark and the preload, so stopping it stops both
    // from advancing on its ticks.
    startPreviewDownload();
}

void VistelPlayerViewController::downloadObserverTimerProc() {
    qnzv_log_info(PAGE_PLAYER, "this:%p", static_cast<void*>(this));
}

// The number logged is how many buffer ticks came since the last report, because the count starts
// again from 0 each time.
void VistelPlayerViewController::bufferCountsObserverTimerProc() {
    qnzv_log_info(PAGE_PLAYER, "this:%p", static_cast<void*>(this));
    qnzv_log_info(PAGE_PLAYER, "%s:%d buffer count:%d", __FILE__, __LINE__, _bufferCounts);
    _bufferCounts = 0;
}

// The buffer mark, and the next item's download once this one is buffered to its end.
void VistelPlayerViewController::startPreviewDownload() {
    if (!isNetworkPlayType() || _payType != 0) return;
    const int64_t total = call("getPlayerMovieTotalTime:").int64_value();
    // With no total time yet there is nothing to measure against, and 0 buffered of 0 would pass
    // for a finished download below.
    if (total <= 0) return;
    // Despite the name this is compared with the total time here and with the current time in
    // handleNetWorkError, so it is a position on the film's time line and not a number of bytes.
    const uint64_t buffered = call("getPlayerMovieBufferedSize:").uint64_value();
    // An answer of 0 keeps the last mark, so the slider does not jump back to the start.
    if (buffered > 0) _movieBufferedSize = static_cast<int64_t>(buffered);
    if (VistelProgressSlider* slider = isSmallLayout() ? vistelProgressSlider_s.get() : vistelProgressSlider.get())
        slider->setBufferValue(_movieBufferedSize);
    // Tests the fresh answer and not the kept mark, so an old mark cannot start the preload.
    // Nothing is preloaded while _is3G is set.
    if (!_is3G && static_cast<uint32_t>(buffered) == static_cast<uint32_t>(total)) call("preLoadMovie:");
}

// The network -----------------------------------------------------------------------------

void VistelPlayerViewController::handleNetworkChange() {
    // Without a reachability object the status is 0, which takes the default branch and counts as
    // disconnected.
    const int status = _networkReachAbility ? _networkReachAbility->currentReachabilityStatus() : 0;
    // Repeated notices of one state are dropped, so playback is not paused or started again
    // without a real change.
    if (status == g_lastNetworkStatus) {
        qnzv_log_info(PAGE_PLAYER, "%s", "Changed to the same network state! Discard it!");
        return;
    }
    g_lastNetworkStatus = status;
    // All three flags are cleared first and each case sets only its own. An agreement to cellular
    // playback therefore does not outlast a change of network.
    _isNetworkDisconnect = false;
    _is3G = false;
    _isAgree3G = false;
    switch (status) {
    case 2:
        // The app asks whether to go on over the cellular network; the answer comes back as doPlayWhen3G:.
        _is3G = true;
        if (!_appResignActiveIsPlay) doPause();
        hideNetworkImageView();
        call("startVodTask:", Value(false));
        call("stopPreLoad:");
        break;
    case 1:
        // Playback starts again only while the app is active. The preload check below comes after
        // _is3G was cleared, so it may fetch the next item again.
        if (!_appResignActiveIsPlay && fnd::Application::shared().state() == fnd::AppState::active) doPlay();
        hideNetworkImageView();
        startPreviewDownload();
        break;
    default:
        _isNetworkDisconnect = true;
        // If playback is already waiting for data the picture appears at once. Otherwise the film
        // plays on from what is buffered.
        if (_isBuffering && !isLocalType()) handleNetWorkError(true);
        break;
    }
}

void VistelPlayerViewController::doPlayWhen3G(bool agreed) {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    // The agreement stays false until doPlay() and the preview step have returned, so anything
    // they run sees it unset. Check both before moving the last line up.
    _isAgree3G = false;
    if (!agreed) {
        call("setPreLoadMovie:", Value(false));
        return;
    }
    doPlay();
    // _is3G is still set after an agreement, so this call moves the buffer mark but preloads
    // nothing.
    startPreviewDownload();
    _isAgree3G = true;
}

// The picture shows while playback has (almost) used up what is buffered.
void VistelPlayerViewController::handleNetWorkError(bool force) {
    // With the network present the call can only take the picture away, even when force is true.
    if (!_isNetworkDisconnect) {
        hideNetworkImageView();
        return;
    }
    const int64_t buffered = static_cast<int64_t>(call("getPlayerMovieBufferedSize:").uint64_value());
    const int64_t current = call("getPlayerCurrentTime:").int64_value();
    const int64_t ahead = buffered > current ? buffered - current : current - buffered;
    // The distance counts in both directions: with 100 buffered, a current time of 97 or of 103
    // gives 3. A current time of 0 does not count as having used up the buffer, and a paused film
    // shows no picture unless forced.
    const bool show = force || (current > 0 && ahead <= kNoNetworkBufferMargin && isPlaying());
    if (show) {
        // The activity view goes first so that the two are not shown over each other.
        hideActivityView();
        showNetworkImageView();
    } else {
        hideNetworkImageView();
    }
}

void VistelPlayerViewController::showNetworkImageView() { doShowNetworkImageView(); }

void VistelPlayerViewController::doShowNetworkImageView() {
    // Built only when none is held. A repeated call reuses the picture, adds it and brings it to
    // the front.
    if (!_networkDisconnectImageView) {
        auto picture = std::make_shared<ui::ImageView>(vistel_bundleImage(kNetworkErrorImage));
        picture->setFrame(ui::Rect{0, 0, 256, 69});
        auto label = std::make_shared<ui::Label>(ui::Rect{64, 0, 256, 69});
        label->setTextAlignment(ui::TextAlignment::left);
        label->setBackgroundColor(ui::Color::clear());
        label->setTextColor(ui::Color::white());
        label->setFont(ui::Font::system(17));
        label->setText(fnd::UString(kNetworkErrorText));
        // The label is a child of the picture, so moving the picture's centre moves both.
        picture->addSubview(label);
        // Must be set before adjustNoNetView() is called, which returns at once while the field is
        // empty.
        _networkDisconnectImageView = picture;
        // Phones are placed by their screen or window size. Other devices get the fixed centre of
        // a 1024 by 768 area.
        if (_isIphoneDevice)
            adjustNoNetView();
        else
            picture->setCenter(ui::Point{512, 384});
    }
    view().addSubview(_networkDisconnectImageView);
    view().bringSubviewToFront(_networkDisconnectImageView.get());
}

void VistelPlayerViewController::hideNetworkImageView() {
    if (!_networkDisconnectImageView) return;
    _networkDisconnectImageView->removeFromSuperview();
    // Dropping the picture makes the next showing build and place it anew.
    _networkDisconnectImageView.reset();
}

// The centre of the landscape screen, or of the small window.
void VistelPlayerViewController::adjustNoNetView() {
    if (!_networkDisconnectImageView) return;
    if (isSmallLayout()) {
        const ui::Rect frame = view().frame();
        _networkDisconnectImageView->setCenter(ui::Point{frame.mid_x(), frame.mid_y()});
        return;
    }
    const ui::Rect screen = ui::Screen::main().bounds();
    // Taking the longer side as the width gives the landscape centre even if the screen reports
    // portrait: 320x480 gives (240, 160).
    const float longer = std::max(screen.size.width, screen.size.height);
    const float shorter = std::min(screen.size.width, screen.size.height);
    _networkDisconnectImageView->setCenter(ui::Point{longer / 2, shorter / 2});
}

// Other apps' audio -----------------------------------------------------------------------

// The session's set-up: solo ambient with other audio ducked, then media
// playback ducked again; other players fall silent and ours plays.
void VistelPlayerViewController::stopOtherPlayerAudio() {
    qnzv_log_info(PAGE_PLAYER, "this:%p", static_cast<void*>(this));
    host::audio_session_setup();
    // Killed once the session is set up, so that timer does not repeat the work.
    killStopOtherPlayerAudioTimer();
}
