/*
 * Plays one audio file and keeps the buttons, labels and sliders in step with the player and the
 * system volume. Loading the view sets up images, ranges and delegates; startPlayMusicAtPath then
 * opens the file and starts a repeating timer whose syncScrubber copies the player's position to
 * the slider and labels. Touching the position slider stops that timer and letting go starts it
 * again. Volume changes come from the slider, the mute button or a system notification and meet in
 * _currentVolume. Closing undoes the status bar style and the playing flag, while the destructor
 * releases the timer, the observer and the idle-timer hold.
 */
#include "iVistelUI/Local/LocalMusicPlayerViewController.h"

#include <cmath>
#include <cstdio>

#include "PlayerComponent/VistelEpisodeCell.h"
#include "QN/qnzv_log.h"
#include "host/foundation/app_life.h"
#include "host/ui/device.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/UILayer.h"

using fnd::Value;

namespace {

using Page = LocalMusicPlayerViewController;

fnd::Application& App() { return fnd::Application::shared(); }

// Without a UI layer the flag is simply not set.
void SetLocalMusicPlaying(bool playing) {
    if (UILayer* layer = appUILayer()) layer->setBIsLocalMusicPlaying(playing);
}

// Turns the system's 0 to 1 volume into the slider's 0 to 100, cutting fractions off: 0.125 gives
// 12.
int64_t Percent(float volume) { return int64_t(volume * 100); }

}  // namespace

const fnd::Class& LocalMusicPlayerViewController::class_info() {
    // The table by which layouts, controls and other callers reach the page by selector name;
    // built once, at the first call. A button action named in the layout has to appear here with
    // the same spelling.
    static const fnd::Class cls = fnd::Class::make<Page, ui::ViewController>("LocalMusicPlayerViewController", [](auto& ops) {
        ops.def("startPlayMusicAtPath:", [](Page& p, const Value& path) { p.startPlayMusicAtPath(path.text()); });
        // Only the presence of a sender counts: a nil one takes the path of a file that ended by
        // itself, which leaves out stopping the player.
        ops.def("backBtnClicked:", [](Page& p, const Value& sender) { p.backBtnClicked(!sender.is_nil()); });
        ops.def("playBtnClicked:", [](Page& p) { p.playBtnClicked(); });
        ops.def("pauseBtnClicked:", [](Page& p) { p.pauseBtnClicked(); });
        ops.def("previousBtnClicked:", [](Page& p) { p.previousBtnClicked(); });
        ops.def("nextBtnClicked:", [](Page& p) { p.nextBtnClicked(); });
        ops.def("muteBtnClicked:", [](Page& p) { p.muteBtnClicked(); });
        ops.def("syncScrubber", [](Page& p) { p.syncScrubber(); });
        // The sliders tell only a delegate that answers these.
        for (const char* told : {"vistelSliderValueChanged:value:", "vistelSliderTouchesBegan:", "vistelSliderTouchesMoved:",
                                 "vistelSliderTouchesEnded:", "vistelSliderTouchesCancelled:"})
            ops.def(told, [](Page&, const Value&) {});
        // Defines one setter per outlet field. The target type is deduced from the field's
        // shared_ptr, and the member pointer is captured by value because the setter outlives this
        // lambda.
        auto outlet = [&ops](const char* name, auto member) {
            ops.def(name, [member](Page& p, const Value& v) {
                using Target = typename std::remove_reference_t<decltype(p.*member)>::element_type;
                p.*member = v.object_as<Target>();
            });
        };
        outlet("setBackButton:", &Page::_backButton);
        outlet("setPlayButton:", &Page::_playButton);
        outlet("setPauseButton:", &Page::_pauseButton);
        outlet("setPreviousButton:", &Page::_previousButton);
        outlet("setNextButton:", &Page::_nextButton);
        outlet("setTitleLabel:", &Page::_titleLabel);
        outlet("setCurrentTimeLabel:", &Page::_currentTimeLabel);
        outlet("setTotalTimeLabel:", &Page::_totalTimeLabel);
        outlet("setMuteButton:", &Page::_muteButton);
        outlet("setHeadView:", &Page::_headView);
        outlet("setVistelVolumeSliderH:", &Page::_vistelVolumeSliderH);
        outlet("setVistelProgressSlider:", &Page::_vistelProgressSlider);
    });
    return cls;
}

// The layout has to be registered before the view is first loaded. The observer holds a plain
// this, so the last argument marks it as this page's and the destructor must remove it by the same
// key.
LocalMusicPlayerViewController::LocalMusicPlayerViewController() : Subclass("LocalMusicPlayerViewController") {
    registerLocalMusicPlayerLayout();
    fnd::NotificationCenter::default_center().add_observer(
        host::kSystemVolumeNotification, nullptr, [this](const fnd::Notification& n) { volumeChanged(n); }, this);
}

// Runs when the last reference goes, which may be later than the dismissal, so listeners for the
// return notification hear it only then. The timer and the player are stopped first, and the
// screen may dim again whichever way the page was left.
LocalMusicPlayerViewController::~LocalMusicPlayerViewController() {
    uninitScrubberTimer();
    if (_musicPlayer) _musicPlayer->stop();
    App().set_idle_timer_disabled(false);
    fnd::NotificationCenter::default_center().remove_observer(this);
    fnd::NotificationCenter::default_center().post(kReturnNotification);
}

unsigned LocalMusicPlayerViewController::supportedInterfaceOrientations() const {
    return ui::InterfaceOrientationMaskLandscapeRight | ui::InterfaceOrientationMaskLandscapeLeft;
}

// ---- Opening

void LocalMusicPlayerViewController::viewDidLoad() {
    setWantsFullScreenLayout(true);
    initUI();
    // Read before updateMuteButton, which picks its image from _currentVolume.
    _currentVolume = host::system_volume();
    updateMuteButton();
    App().set_idle_timer_disabled(true);
    SetLocalMusicPlaying(true);  // the download badge stops polling meanwhile
    ui::Application& ui = ui::Application::shared();
    // Saved before the style is changed below; backBtnClicked puts it back.
    _lastStatusStyle = ui.statusBarStyle();
    ui.setStatusBarHidden(false, false);
    ui.setStatusBarStyle(ui::StatusBarStyle::standard);
}

// Tolerates outlets that are not connected: buttons and sliders that are null are passed over.
void LocalMusicPlayerViewController::initUI() {
    auto images = [](ui::Button* b, const char* normal, const char* highlighted) {
        if (!b) return;
        b->setImage(vistel_bundleImage(normal), ui::ControlStateNormal);
        b->setImage(vistel_bundleImage(highlighted), ui::ControlStateHighlighted);
    };
    images(_backButton.get(), "headbar_return_normal", "headbar_return_normal");
    images(_playButton.get(), "controlbar_play_normal", "controlbar_play_hover");
    images(_pauseButton.get(), "controlbar_pause_normal", "controlbar_pause_hover");
    images(_previousButton.get(), "switch_left_btn_normal", "switch_left_btn_hover");
    images(_nextButton.get(), "switch_right_btn_normal", "switch_right_btn_hover");
    // Shares ownership with the page but points at its slider delegate base. shared_from_this
    // needs the page to be held by a shared_ptr already, so this cannot move into the constructor.
    std::shared_ptr<VistelSliderDelegate> self(shared_from_this(), static_cast<VistelSliderDelegate*>(this));
    if (VistelProgressSlider* s = _vistelProgressSlider.get()) {
        s->setImageBg(vistel_bundleImage("progress_bg"));
        s->setImageTrackBg(vistel_bundleImage("progress_track_bg"));
        s->setImageBufferBg(vistel_bundleImage("progress_buffer_bg"));
        s->setImageThumbNormal(vistel_bundleImage("progress_btn_normal"));
        s->setImageThumbHighlighted(vistel_bundleImage("progress_btn_hover"));
        s->setImageThumbDisable(vistel_bundleImage("progress_btn_normal"));
        s->setDelegate(self);
        s->setMinimumValue(0);
        // An empty range until a file is opened; startPlayMusicAtPath sets the maximum to the
        // file's length in seconds.
        s->setMaximumValue(0);
        s->setValue(0);
        s->setUserInteractionEnabled(true);
    }
    if (VistelVolumeSlider* s = _vistelVolumeSliderH.get()) {
        s->setImageBg(vistel_bundleImage("volumeH_bg"));
        s->setImageTrackBg(vistel_bundleImage("volumeH_track_bg"));
        s->setImageThumbNormal(vistel_bundleImage("volumeH_btn_normal"));
        s->setImageThumbHighlighted(vistel_bundleImage("volumeH_btn_hover"));
        s->setImageThumbDisable(vistel_bundleImage("volumeH_btn_normal"));
        s->setDelegate(self);
        s->setMinimumValue(0);
        s->setMaximumValue(100);
        s->setValue(Percent(host::system_volume()));
    }
}

void LocalMusicPlayerViewController::startPlayMusicAtPath(const std::string& path) {
    // The outlets are null until the view is loaded, and the title label is used just below.
    if (!isViewLoaded()) view();
    // Shows what follows the last slash: "/music/a/song.mp3" gives "song.mp3", and a path with no
    // slash is shown whole.
    const size_t slash = path.rfind('/');
    _titleLabel->setText(fnd::UString(slash == std::string::npos ? path : path.substr(slash + 1)));
    _titleLabel->setTextColor(ui::Color::white());
    host::audio_session_set_playback();
    // Opening can fail and leave a null player. Length and position then count as 0, and the later
    // uses of the player test for null.
    _musicPlayer = host::AudioPlayer::open(path);
    if (!_musicPlayer) QNZV_LOG(PAGE_LOCAL, "no audio player for %@", Value(path));
    else _musicPlayer->setDelegate(std::shared_ptr<host::AudioPlayerDelegate>(
             shared_from_this(), static_cast<host::AudioPlayerDelegate*>(this)));
    // Cached in whole seconds for the slider's maximum and the total label: a file of 215.7 s
    // counts as 215.
    _duration = playerDuration();
    _vistelProgressSlider->setMaximumValue(_duration);
    _availableDuration = _musicPlayer ? int64_t(_musicPlayer->currentTime()) : 0;
    initScrubberTimer();
    if (_musicPlayer) _musicPlayer->play();
    _playButton->setHidden(true);
    _pauseButton->setHidden(false);
}

int64_t LocalMusicPlayerViewController::playerDuration() const {
    return _musicPlayer ? int64_t(_musicPlayer->duration()) : 0;
}

// ---- The position

void LocalMusicPlayerViewController::initScrubberTimer() {
    // At most one timer exists; a second call while one runs changes nothing.
    if (_mTimeObserver) return;
    // The timer holds the page weakly. A strong reference would keep the page alive as long as the
    // timer repeats, and the destructor that stops it would never run.
    std::weak_ptr<Page> weak = std::static_pointer_cast<Page>(shared_from_this());
    _mTimeObserver = fnd::RunLoop::main()->schedule_timer(kScrubberInterval, true, [weak](fnd::TimerId) {
        if (auto self = weak.lock()) self->syncScrubber();
    });
}

void LocalMusicPlayerViewController::uninitScrubberTimer() {
    if (!_mTimeObserver) return;
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->invalidate(_mTimeObserver);
    // Zero means no timer, which is what initScrubberTimer and endScrubbing test.
    _mTimeObserver = 0;
}

// The position is read afresh at each tick, while the total comes from the length cached at
// opening.
void LocalMusicPlayerViewController::syncScrubber() {
    _availableDuration = _musicPlayer ? int64_t(_musicPlayer->currentTime()) : 0;
    _vistelProgressSlider->setValue(_availableDuration);
    _totalTimeLabel->setText(fnd::UString(_formatTime(double(_duration))));
    _currentTimeLabel->setText(fnd::UString(_formatTime(double(_availableDuration))));
}

std::string LocalMusicPlayerViewController::_formatTime(double seconds) {
    const long long t = static_cast<long long>(seconds);
    char text[32];
    // Fractions are dropped first: 3725.9 becomes 3725, giving 1 hour, 125 / 60 = 2 minutes and
    // 125 % 60 = 5 seconds, "01:02:05". Hours past 99 just take more digits.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(t / 3600), int(t % 3600 / 60), int(t % 3600 % 60));
    return text;
}

// Resumes following the player after a touch, unless the timer already runs or there is no length
// to follow.
void LocalMusicPlayerViewController::endScrubbing(VistelSlider&) {
    if (!_mTimeObserver && playerDuration() > 0) initScrubberTimer();
}

// ---- Buttons

void LocalMusicPlayerViewController::playBtnClicked() {
    App().set_idle_timer_disabled(false);
    // The last call decides: the screen stays awake while playing.
    App().set_idle_timer_disabled(true);
    _playButton->setHidden(true);
    _pauseButton->setHidden(false);
    if (_musicPlayer) _musicPlayer->play();
}

void LocalMusicPlayerViewController::pauseBtnClicked() {
    App().set_idle_timer_disabled(true);
    // Ends the other way round from playBtnClicked: a paused page lets the screen go to sleep.
    App().set_idle_timer_disabled(false);
    _playButton->setHidden(false);
    _pauseButton->setHidden(true);
    if (_musicPlayer) _musicPlayer->pause();
}

// The page holds one file: both restart it.
void LocalMusicPlayerViewController::previousBtnClicked() {
    // Only the position changes, so a paused file stays paused at its start; slider and label
    // catch up at the next timer tick.
    if (_musicPlayer) _musicPlayer->setCurrentTime(0);
    _availableDuration = 0;
}

void LocalMusicPlayerViewController::nextBtnClicked() { previousBtnClicked(); }

void LocalMusicPlayerViewController::muteBtnClicked() {
    // Muting at 0.5 stores 0.5 and sets 0; the next press brings 0.5 back.
    if (_isMuted) {
        _currentVolume = _previousVolume;
    } else {
        _previousVolume = _currentVolume;
        _currentVolume = 0;
    }
    _isMuted = !_isMuted;
    updateMuteButton();
    applyVolume(_currentVolume);
}

void LocalMusicPlayerViewController::backBtnClicked(bool withSender) {
    // At the file's own end there is no sender and the player has finished already, so it is not
    // stopped again.
    if (withSender && _musicPlayer) _musicPlayer->stop();
    uninitScrubberTimer();
    SetLocalMusicPlaying(false);
    ui::Application::shared().setStatusBarStyle(_lastStatusStyle);
    dismissViewControllerAnimated(true);
}

// Closes the page whether or not playback ended successfully.
void LocalMusicPlayerViewController::audioPlayerDidFinishPlaying(host::AudioPlayer&, bool) { backBtnClicked(false); }

// ---- Volume

void LocalMusicPlayerViewController::applyVolume(float volume) {
    host::set_system_volume(volume);
    _currentVolume = volume;  // the notification's echo, should the host have clamped it
    if (_vistelVolumeSliderH) _vistelVolumeSliderH->setValue(Percent(_currentVolume));
}

void LocalMusicPlayerViewController::updateMuteButton() {
    if (!_muteButton) return;
    // Picks the image by volume: exactly 0 gives "0", 0.3 gives "1", and kLoudVolume itself
    // already gives "2".
    const char* level = _currentVolume == 0 ? "0" : _currentVolume < kLoudVolume ? "1" : "2";
    _muteButton->setImage(vistel_bundleImage(std::string("volume_wnd_btn_") + level + "_normal"), ui::ControlStateNormal);
    _muteButton->setImage(vistel_bundleImage(std::string("volume_wnd_btn_") + level + "_hover"),
                          ui::ControlStateHighlighted);
}

// The hardware buttons: the page follows, its mute state unchanged.
void LocalMusicPlayerViewController::volumeChanged(const fnd::Notification& note) {
    // Only takes the new value over and never sets the system volume, so a notification cannot set
    // off another one.
    _currentVolume = float(note.user_info()[host::kSystemVolumeKey].double_value());
    updateMuteButton();
    if (_vistelVolumeSliderH) _vistelVolumeSliderH->setValue(Percent(_currentVolume));
}

// ---- Sliders

void LocalMusicPlayerViewController::vistelSliderValueChanged(VistelSlider& slider, uint32_t value) {
    // Both sliders report to this one delegate and are told apart by address.
    if (&slider == _vistelProgressSlider.get()) {
        const int64_t total = playerDuration();
        // A length above 0 also proves that a player exists, since playerDuration gives 0 without
        // one; that is why the player is used here without a null test.
        if (total > 0 && int64_t(value) <= total) {
            _musicPlayer->setCurrentTime(double(value));
            _availableDuration = value;
        }
    } else if (&slider == _vistelVolumeSliderH.get()) {
        // The slider's 50 becomes a volume of 0.5.
        _currentVolume = float(value) / 100;
        host::set_system_volume(_currentVolume);
        updateMuteButton();
        _vistelVolumeSliderH->setValue(Percent(_currentVolume));
    }
}

void LocalMusicPlayerViewController::vistelSliderTouchesBegan(VistelSlider& slider) {
    if (&slider != _vistelProgressSlider.get()) return;
    _vistelProgressSlider->positionAndUpdatePopupTimeView();
    _vistelProgressSlider->fadePopupTimeViewInAndOut(true);
    // Otherwise syncScrubber would pull the thumb back to the playing position in the middle of a
    // drag.
    uninitScrubberTimer();
}

void LocalMusicPlayerViewController::vistelSliderTouchesMoved(VistelSlider& slider) {
    if (&slider == _vistelProgressSlider.get()) _vistelProgressSlider->positionAndUpdatePopupTimeView();
}

void LocalMusicPlayerViewController::vistelSliderTouchesEnded(VistelSlider& slider) {
    if (&slider != _vistelProgressSlider.get()) return;
    _vistelProgressSlider->positionAndUpdatePopupTimeView();
    _vistelProgressSlider->fadePopupTimeViewInAndOut(false);
    // Needed here and in the cancelled case alike: without it the position display would stand
    // still after the touch.
    endScrubbing(slider);
}

void LocalMusicPlayerViewController::vistelSliderTouchesCancelled(VistelSlider& slider) {
    if (&slider != _vistelProgressSlider.get()) return;
    _vistelProgressSlider->fadePopupTimeViewInAndOut(false);
    endScrubbing(slider);
}
