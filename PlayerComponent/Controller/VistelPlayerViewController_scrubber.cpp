// The player screen's volume (steps, mute, the upright slider, the system
// volume's notice), the scrubber (the 1 s position timer, dragging, the
// header skip) and the loading indicator with its texts.
#include <algorithm>
#include <cmath>
#include <cinttypes>
#include <cstdio>

#include "PlayerComponent/Controller/VistelPlayerViewController.h"
#include "PlayerComponent/PanPopupViewController.h"
#include "PlayerComponent/VistelActivityIndicatorView.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "PlayerControl/PlayerAdapter.h"
#include "QN/qnzv_log.h"
#include "host/foundation/date_format.h"
#include "host/foundation/notification_center.h"

using fnd::Value;

namespace {

constexpr float kStateItemWidth = 66;
constexpr float kStateToolbarPadding = 10;
constexpr float kStateToolbarRight = 1024;
constexpr float kIndicatorSmallDrop = 35;

// Tested against movieType_ by showAlertViewWhenLoading(). A negative type turns into a large
// unsigned number and so answers false.
bool IsNetworkLoadingType(unsigned t) { return t == 0 || t == 3 || t == 5 || t == 7; }
// The three notices of a switch in picture quality. The match is exact, and showActivityView()
// shows them without adding its buffering suffix.
bool IsSwitchingText(const std::string& text) {
    return text == "切换至流畅" || text == "切换至标清" || text == "切换至高清";
}

}  // namespace

// The sliders' images, ranges and delegate, when the view loads; the
// upright volume slider counts percent.
void VistelPlayerViewController::setupSliders() {
    // Shares ownership with this controller while pointing at its slider delegate part, so no
    // second owner of the object is created. The controller must already be held by a shared
    // pointer when this runs.
    std::shared_ptr<VistelSliderDelegate> self(shared_from_this(), static_cast<VistelSliderDelegate*>(this));
    for (auto* s : {&vistelProgressSlider, &vistelProgressSlider_s}) {
        if (!*s) continue;
        (*s)->setImageBg(vistel_bundleImage("progress_bg"));
        (*s)->setImageTrackBg(vistel_bundleImage("progress_track_bg"));
        (*s)->setImageBufferBg(vistel_bundleImage("progress_buffer_bg"));
        (*s)->setImageThumbNormal(vistel_bundleImage("progress_btn_normal"));
        (*s)->setImageThumbHighlighted(vistel_bundleImage("progress_btn_hover"));
        (*s)->setImageThumbDisable(vistel_bundleImage("progress_btn_normal"));
        (*s)->setDelegate(self);
        (*s)->setMinimumValue(0);
        (*s)->setMaximumValue(_duration);
        (*s)->setValue(_availableDuration);
    }
    if (vistelVolumeSliderH) {
        vistelVolumeSliderH->setImageBg(vistel_bundleImage("volumeH_bg"));
        vistelVolumeSliderH->setImageTrackBg(vistel_bundleImage("volumeH_track_bg"));
        vistelVolumeSliderH->setImageThumbNormal(vistel_bundleImage("volumeH_btn_normal"));
        vistelVolumeSliderH->setImageThumbHighlighted(vistel_bundleImage("volumeH_btn_hover"));
        vistelVolumeSliderH->setImageThumbDisable(vistel_bundleImage("volumeH_btn_normal"));
        vistelVolumeSliderH->setDelegate(self);
        vistelVolumeSliderH->setMinimumValue(0);
        // This slider works in whole numbers, hence percent: a volume of 0.5 stands at 50.
        // vistelSliderValueChanged() divides by 100 on the way back.
        vistelVolumeSliderH->setMaximumValue(100);
        vistelVolumeSliderH->setValue(int64_t(_currentVolume * 100));
        // A rotation by minus a quarter turn stands the horizontal slider upright.
        vistelVolumeSliderH->setTransform(ui::AffineTransform::rotation(-1.5707964f));
    }
    if (vistelVolumeSlider) {
        vistelVolumeSlider->setMinimumValue(0);
        vistelVolumeSlider->setMaximumValue(1);
        vistelVolumeSlider->setValue(int64_t(_currentVolume));
    }
    updateMuteButton();
}

// Volume -----------------------------------------------------------------------------

void VistelPlayerViewController::showVolumeOnSliders() {
    if (vistelVolumeSlider) vistelVolumeSlider->setValue(int64_t(_currentVolume));
    if (vistelVolumeSliderH) vistelVolumeSliderH->setValue(int64_t(_currentVolume * 100));
}

// The shared path of the volume steps and of muting. It does not limit the volume itself, so
// callers pass 0 to 1. updateMuteButton() has to run before updateStateButton(), which copies the
// mute indicator only if it is already visible.
void VistelPlayerViewController::applyVolume(double volume, bool updateState) {
    _currentVolume = float(volume);
    call("setPlayerVolume:", Value(volume));
    showVolumeOnSliders();
    updateMuteButton();
    if (updateState || _currentVolume == 0) updateStateButton();
}

// A step is a tenth, limited at the ends: 0.95 goes to 1 and not to 1.05.
void VistelPlayerViewController::increaseVolume() { applyVolume(std::min(1.0, double(_currentVolume) + 0.1), false); }
void VistelPlayerViewController::decreaseVolume() { applyVolume(std::max(0.0, double(_currentVolume) - 0.1), false); }

void VistelPlayerViewController::mute() {
    _isMuted = !_isMuted;
    double volume = _previousVolume;
    // The indicator, not _isMuted, decides the direction. At 0.7 it is hidden, so 0.7 is
    // remembered and 0 applied, which makes it visible; the next call then restores 0.7.
    if (!muteImageView || muteImageView->isHidden()) {
        _previousVolume = _currentVolume;
        volume = 0;
    }
    // Passes true because unmuting leaves a volume above 0, for which applyVolume() would
    // otherwise not rebuild the state toolbar.
    applyVolume(volume, true);
    qnzv_log_info(PAGE_PLAYER, "%s:%d current volume:%f", __FILE__, __LINE__, double(_currentVolume));
}

void VistelPlayerViewController::doChangeVolume(float step) {
    // The step is subtracted: from 0.5 a step of 0.1 gives 0.4 and one of -0.1 gives 0.6. The
    // result is kept within 0 and 1.
    applyVolume(std::clamp(double(_currentVolume) - double(step), 0.0, 1.0), false);
}

void VistelPlayerViewController::sliderVolumeChanged(ui::Slider& slider) {
    // Rounded to whole hundredths, so 0.347 becomes 0.35. The rounded value is written back below,
    // which makes the slider agree with the volume sent to the player.
    _currentVolume = float(std::round(double(slider.value()) * 100) / 100);
    call("setPlayerVolume:", Value(double(_currentVolume)));
    updateMuteButton();
    slider.setValue(_currentVolume);
    if (_currentVolume == 0) updateStateButton();
}

// The pop-up opens over the button that asks for it, showing the volume.
void VistelPlayerViewController::onVolumeButtonClick() {
    if (!volumeSlider) return;
    const bool show = volumeSlider->isHidden();
    if (show && volumeButton && volumeSlider->superview()) {
        // A frame is expressed in its superview's coordinates, so the button's bounds are
        // converted to those of the pop-up's parent.
        const ui::Rect button = volumeButton->convertRectToView(volumeButton->bounds(), volumeSlider->superview().get());
        ui::Rect frame = volumeSlider->frame();
        // Centred on the button with its lower edge on the button's top. For a button centred at x
        // 300 with its top at 500, a 40 by 120 pop-up starts at (280, 380).
        frame.origin = ui::Point{button.mid_x() - frame.size.width / 2, button.origin.y - frame.size.height};
        volumeSlider->setFrame(frame);
    }
    // The volume may have changed by other means while the pop-up was closed, so its sliders are
    // refreshed at each opening.
    if (show)
        for (const auto& sub : volumeSlider->subviews())
            if (auto* control = dynamic_cast<ui::Slider*>(sub.get())) control->setValue(_currentVolume);
    volumeSlider->setHidden(!show);
}

void VistelPlayerViewController::volumeChanged(const fnd::Notification& note) {
    // Takes over the volume from the notice and only displays it; unlike applyVolume() it sends
    // nothing to the player.
    _currentVolume = float(note.user_info()[kSystemVolumeKey].double_value());
    updateMuteButton();
    showVolumeOnSliders();
}

void VistelPlayerViewController::updateMuteButton() {
    // Silence, below 0.6 and from 0.6 up pick the picture. A volume of 0.3 gives
    // "volume_wnd_btn_1_normal" and its hover twin.
    const char* level = _currentVolume == 0 ? "0" : _currentVolume < 0.6f ? "1" : "2";
    const std::string normal = std::string("volume_wnd_btn_") + level + "_normal";
    const std::string hover = std::string("volume_wnd_btn_") + level + "_hover";
    for (auto* b : {&muteVolumeButton, &muteVolumeButtonH}) {
        if (!*b) continue;
        (*b)->setImage(vistel_bundleImage(normal), ui::ControlStateNormal);
        (*b)->setImage(vistel_bundleImage(hover), ui::ControlStateHighlighted);
    }
    if (percentVolumeLabel) percentVolumeLabel->setText(fnd::UString(std::to_string(int(_currentVolume * 100)) + "%"));
    // The indicator is visible exactly when the volume is 0. mute() and updateStateButton() both
    // read this visibility, so it has to be current before they run.
    if (muteImageView) muteImageView->setHidden(_currentVolume != 0);
}

// The state toolbar holds a copy of each indicator shown (mute, then pause),
// 66 points an item, placed from the tablet's right edge.
void VistelPlayerViewController::updateStateButton() {
    if (!stateToolbar) return;
    std::vector<std::shared_ptr<const ui::Image>> items;
    for (const auto* shown : {&muteImageView, &pauseImageView})
        if (*shown && !(*shown)->isHidden()) items.push_back((*shown)->image());
    // Walks a copy of the list, because each removal changes the toolbar's own list of subviews.
    for (const auto& old : std::vector<std::shared_ptr<ui::View>>(stateToolbar->subviews())) old->removeFromSuperview();
    ui::Rect frame = stateToolbar->frame();
    // Two items give a width of 142 and an x of 882; none gives 10 and 1014. The right edge stays
    // at 1024 either way.
    frame.size.width = kStateItemWidth * float(items.size()) + kStateToolbarPadding;
    frame.origin.x = kStateToolbarRight - frame.size.width;
    stateToolbar->setFrame(frame);
    // Half the padding goes on each side: two items start at 5 and 71 and end at 137, leaving 5 on
    // the right.
    float x = kStateToolbarPadding / 2;
    for (const auto& image : items) {
        auto item = std::make_shared<ui::ImageView>(image);
        item->setFrame(ui::Rect(x, 0, kStateItemWidth, frame.size.height));
        item->setContentMode(ui::ContentMode::center);
        stateToolbar->addSubview(item);
        x += kStateItemWidth;
    }
}

// Scrubber ---------------------------------------------------------------------------

std::string VistelPlayerViewController::_formatTime(double seconds) {
    // The fraction is cut off, not rounded: 3725.9 seconds gives "01:02:05". Hours are not wrapped
    // at a day, and from 100 on they simply take more digits.
    const long long s = static_cast<long long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(s / 3600), int(s % 3600 / 60), int(s % 60));
    return text;
}

std::string VistelPlayerViewController::_formatTimeWithPlayedTime(double played, double total) {
    return _formatTime(played) + "/" + _formatTime(total);
}

bool VistelPlayerViewController::isScrubberRunning() const {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    // A nonzero id alone is not enough; the run loop must still know the timer.
    return _mTimeObserver != 0 && loop && loop->is_valid(_mTimeObserver);
}

void VistelPlayerViewController::removePlayerTimeObserver() { killTimer(_mTimeObserver); }

void VistelPlayerViewController::initScrubberTimer() {
    const int64_t total = call("getPlayerMovieTotalTime:").int64_value();
    // Without a known length nothing is touched: range, labels and timer stay as they were.
    if (total <= 0) return;
    _duration = total;
    for (auto* s : {&vistelProgressSlider_s, &vistelProgressSlider}) {
        if (!*s) continue;
        (*s)->setMinimumValue(0);
        (*s)->setMaximumValue(total);
    }
    if (_panPopupViewController) _panPopupViewController->setMaximumValue(uint64_t(total));
    // On a phone the labels of both layouts are filled, so either is ready to be shown. There
    // speedLabel holds the elapsed time and timeLabel the total, while a tablet joins both in
    // timeLabel.
    if (_isIphoneDevice) {
        if (timeLabel_s) timeLabel_s->setText(fnd::UString(_formatTimeWithPlayedTime(0, double(total))));
        if (timeLabel) timeLabel->setText(fnd::UString(_formatTime(double(total))));
        if (speedLabel) speedLabel->setText(fnd::UString(_formatTime(double(_availableDuration))));
    } else if (timeLabel) {
        timeLabel->setText(fnd::UString(_formatTimeWithPlayedTime(double(_availableDuration), double(total))));
    }
    startScrubberTimer();
}

void VistelPlayerViewController::startScrubberTimer() {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return;
    // The repeating timer holds the controller weakly, so it does not keep a closed screen alive,
    // and a tick after the controller is gone does nothing.
    std::weak_ptr<VistelPlayerViewController> weak = std::static_pointer_cast<VistelPlayerViewController>(shared_from_this());
    _mTimeObserver = loop->schedule_timer(kScrubberInterval, true, [weak](fnd::TimerId) {
        if (auto self = weak.lock()) self->syncScrubber();
    });
}

// The active layout's time labels at a position: on a phone's full layout
// the total and the elapsed time apart, elsewhere the two joined.
void VistelPlayerViewController::showTimeLabels(int64_t position) {
    // With 65 seconds played of 3600, a phone's full layout shows "01:00:00" and "00:01:05" in two
    // labels; its small layout shows "00:01:05/01:00:00" in timeLabel_s, and a tablet the same
    // text in timeLabel.
    if (!isSmallLayout() && _isIphoneDevice) {
        if (timeLabel) timeLabel->setText(fnd::UString(_formatTime(double(_duration))));
        if (speedLabel) speedLabel->setText(fnd::UString(_formatTime(double(position))));
    } else if (isSmallLayout() && _isIphoneDevice) {
        if (timeLabel_s) timeLabel_s->setText(fnd::UString(_formatTimeWithPlayedTime(double(position), double(_duration))));
    } else if (timeLabel) {
        timeLabel->setText(fnd::UString(_formatTimeWithPlayedTime(double(position), double(_duration))));
    }
}

void VistelPlayerViewController::syncScrubber() {
    // The pan pop-up is among the reasons to stand still: while it exists, a tick must not move
    // the slider or the labels.
    if (_switchedMovieLevel || _payType != 0 || _panPopupViewController) return;
    VistelProgressSlider* slider = activeProgressSlider();
    const int64_t total = call("getPlayerMovieTotalTime:").int64_value();
    // A total of 0 collapses the slider's range but leaves the labels; a negative total changes
    // nothing at all.
    if (total == 0) {
        if (slider) {
            slider->setMinimumValue(0);
            slider->setMaximumValue(0);
        }
        return;
    }
    if (total < 0) return;
    int64_t position = call("getPlayerCurrentTime:").int64_value();
    // Once all episodes have played, a phone's small layout stands at the start whatever the
    // player answers, until endScrubbing() clears the flag.
    if (isSmallLayout() && _isIphoneDevice && isAllEpisodesPlayed_) position = 0;
    if (slider) slider->setValue(position);
    _availableDuration = position;
    showTimeLabels(position);
    const int64_t headerEnd = call("getPlayerMovieTrailerTime:").int_value();
    const bool inHeader = position < headerEnd;
    // With a header ending at 90 and a position of 12, the player is sent to 90. Once the position
    // has reached 90, inHeader is false, so later ticks do not seek again.
    if (_enableSkipHeader && _payType == 0 && inHeader) {
        if (skipHeaderButton) skipHeaderButton->setHidden(true);
        call("setPlayerSeek:", Value(headerEnd));
    } else if (!_enableSkipHeader && _payType == 0 && !_controlHidden && skipHeaderButton) {
        // Offered in the full layout while the header plays and hidden again by the first tick
        // past it. While the controls are hidden the button is left alone.
        skipHeaderButton->setHidden(isSmallLayout() || !inHeader);
    }
}

void VistelPlayerViewController::vistelSliderTouchesBegan(VistelSlider& slider) {
    auto* progress = dynamic_cast<VistelProgressSlider*>(&slider);
    // Dragging the volume slider must not stop the position timer, so other sliders leave here.
    if (!progress) return;
    progress->positionAndUpdatePopupTimeView();
    progress->fadePopupTimeViewInAndOut(true);
    // The rate is put aside for endScrubbing() to restore. The timer is removed because its ticks
    // would pull the thumb back to the playing position during the drag.
    _restoreAfterScrubbingRate = _rate;
    _rate = 0;
    removePlayerTimeObserver();
}

void VistelPlayerViewController::vistelSliderTouchesMoved(VistelSlider& slider) {
    if (auto* progress = dynamic_cast<VistelProgressSlider*>(&slider)) progress->positionAndUpdatePopupTimeView();
}

void VistelPlayerViewController::vistelSliderValueChanged(VistelSlider& slider, uint32_t value) {
    // The slider is recognised by its address. Its value is a percentage, so 35 becomes a volume
    // of 0.35.
    if (&slider == vistelVolumeSliderH.get()) {
        _currentVolume = float(value) / 100;
        call("setPlayerVolume:", Value(double(_currentVolume)));
        updateMuteButton();
        if (_currentVolume == 0) updateStateButton();
        return;
    }
    if (!dynamic_cast<VistelProgressSlider*>(&slider)) return;
    const int64_t total = call("getPlayerMovieTotalTime:").int64_value();
    // Seeks only within a known length; a value past the total, or any value while the total is 0
    // or less, is dropped.
    if (total > 0 && int64_t(value) <= total) {
        call("setPlayerSeek:", Value(int64_t(value)));
        _previousTimeWhenBuffering = 0;
    }
}

void VistelPlayerViewController::vistelSliderTouchesEnded(VistelSlider& slider) {
    // Touches on the volume slider never touched the timer or the rate, so there is nothing to
    // restore.
    if (&slider == vistelVolumeSliderH.get()) return;
    if (auto* progress = dynamic_cast<VistelProgressSlider*>(&slider)) {
        progress->positionAndUpdatePopupTimeView();
        progress->fadePopupTimeViewInAndOut(false);
    }
    endScrubbing(slider);
}

void VistelPlayerViewController::vistelSliderTouchesCancelled(VistelSlider& slider) {
    if (auto* progress = dynamic_cast<VistelProgressSlider*>(&slider)) progress->fadePopupTimeViewInAndOut(false);
}

void VistelPlayerViewController::endScrubbing(VistelSlider& slider) {
    isAllEpisodesPlayed_ = false;
    // The timer is started only if none is running, because startScrubberTimer() does not check
    // and would add a second. The sync that follows updates the position at once instead of a tick
    // later.
    if (dynamic_cast<VistelProgressSlider*>(&slider) && !isScrubberRunning()) {
        const int64_t total = call("getPlayerMovieTotalTime:").int64_value();
        if (total > 0) {
            qnzv_log_info(PAGE_PLAYER, "%s:%d duration:%" PRId64, __FILE__, __LINE__, total);
            startScrubberTimer();
            syncScrubber();
        }
    }
    // Zero means that nothing was put aside; a rate that was already 0 when the drag began
    // therefore stays 0.
    if (_restoreAfterScrubbingRate != 0) {
        _rate = _restoreAfterScrubbingRate;
        _restoreAfterScrubbingRate = 0;
    }
}

// Loading indicator ------------------------------------------------------------------

void VistelPlayerViewController::showActivityView(const std::string& text) {
    if (!isViewLoaded()) return;  // no screen to show it on yet
    // One indicator is kept and reused until hideActivityView() drops it; further calls change its
    // font, text and place.
    if (!_bufferActivityIndicatorView) {
        _bufferActivityIndicatorView = VistelActivityIndicatorView::make<VistelActivityIndicatorView2>(
            ui::Rect(0, 0, 200, 40),
            std::shared_ptr<QNActivityIndicatorDelegate>(shared_from_this(), static_cast<QNActivityIndicatorDelegate*>(this)),
            0);
        view().addSubview(_bufferActivityIndicatorView);
        _bufferActivityIndicatorView->start();
    }
    _bufferActivityIndicatorView->setFont(ui::Font::system(isSmallLayout() ? 13 : 17));
    std::string shown;
    // A switching notice is shown as it is, and an empty text becomes "video loading". Anything
    // else gets the suffix for "buffering", so "30%" reads "30% 正在缓冲". Only the empty text
    // restarts the time kept in dateForInterval_.
    if (IsSwitchingText(text)) {
        shown = text;
    } else if (text.empty()) {
        shown = "视频加载中";
        dateForInterval_ = fnd::date_now();
    } else {
        shown = text + " 正在缓冲";
    }
    const ui::Size b = view().bounds().size;
    // Recomputed on each call, so the indicator follows a change of layout. In a small view of 320
    // by 180 it is centred at (160, 125), 35 below the middle.
    _bufferActivityIndicatorView->setCenter(
        ui::Point{b.width / 2, b.height / 2 + (isSmallLayout() ? kIndicatorSmallDrop : 0)});
    _bufferActivityIndicatorView->updateActivityViewText(fnd::UString(shown));
}

void VistelPlayerViewController::hideActivityView() {
    if (!_bufferActivityIndicatorView) return;
    _bufferActivityIndicatorView->stop();
    // Clearing the pointer makes the next showActivityView() build and start a new indicator.
    _bufferActivityIndicatorView.reset();
    // The episode entry is brought up to date once loading ends, but not while its panel is open
    // or _payType is nonzero.
    if (_sideOptionsViewController && !isPanelShown(_sideOptionsViewController.get()) && _payType == 0)
        handleSideOptionViewForLocalPlaying();
}

void VistelPlayerViewController::_playerHubAutoHidden() {
    if (!vistelHubPromptView) return;
    std::vector<std::shared_ptr<ui::View>> prompts;
    for (const auto& sub : vistelHubPromptView->subviews())
        if (sub->tag() == kHubDownloadTag || sub->tag() == kHubFavouredTag || sub->tag() == kHubUnfavouredTag)
            prompts.push_back(sub);
    // Copied so that the completion can hide the hub without reaching back to the controller.
    // Prompts and hub are hidden after the fade, since hiding them earlier would cut it short.
    std::shared_ptr<ui::View> hub = vistelHubPromptView;
    ui::View::animateWithDuration(kHubFadeDuration, [prompts] {
        for (const auto& p : prompts) p->setAlpha(0);
    }, [prompts, hub](bool) {
        for (const auto& p : prompts) p->setHidden(true);
        hub->setHidden(true);
    });
}

void VistelPlayerViewController::showAlertViewWhenStillLoading() {
    // Asks again at the moment it runs, so a file loaded in the meantime raises no notice.
    if (!_isLoadFileSuccess) showAlertViewWhenLoading();
}

void VistelPlayerViewController::showAlertViewWhenLoading() {
    if (!IsNetworkLoadingType(movieType_)) return;
    // Hiding first discards the old indicator, so the next call starts a new one with the loading
    // text and a new start time. Other movie types returned above and do not set _isBuffering
    // here.
    hideActivityView();
    showActivityView("");
    _isBuffering = true;
}
