// LocalMusicPlayerViewController: the full-screen landscape page that plays
// one music file of the local library (a USB or Wi-Fi file with a music
// extension) with the host's file audio player. A title bar with the back
// button and the file's name; the position slider between the elapsed and
// the total time, moved by a 1-s timer; previous and next (both restart the
// one file), play and pause taking turns; the mute button and the volume
// slider, which follow the system volume. The page closes itself at the
// file's end or by its back button; when it goes it posts
// "returnFromLocalMusicPlayer". Views from the layout
// "LocalMusicPlayerViewController", images from the player's bundle. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "PlayerComponent/Slider/VistelSlider.h"
#include "PlayerComponent/PlayerControl/audio_player.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/run_loop.h"
#include "host/ui/application.h"
#include "host/ui/controls.h"
#include "host/ui/label.h"
#include "host/ui/view_controller.h"

class LocalMusicPlayerViewController : public fnd::Subclass<LocalMusicPlayerViewController, ui::ViewController>,
                                       public VistelSliderDelegate,
                                       public host::AudioPlayerDelegate {
public:
    static const fnd::Class& class_info();  // "LocalMusicPlayerViewController"
    static constexpr double kScrubberInterval = 1.0;
    static constexpr float kLoudVolume = 0.6f;  // from here up the mute button shows two waves
    static constexpr const char* kReturnNotification = "returnFromLocalMusicPlayer";

    LocalMusicPlayerViewController();
    ~LocalMusicPlayerViewController() override;

    void viewDidLoad() override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;

    // Opens and plays the file at the full path.
    void startPlayMusicAtPath(const std::string& path);

    // The buttons. Back with a sender (the button) stops the player first;
    // the file's end sends it without one.
    void backBtnClicked(bool withSender);
    void playBtnClicked();
    void pauseBtnClicked();
    void previousBtnClicked();
    void nextBtnClicked();
    void muteBtnClicked();

    void vistelSliderValueChanged(VistelSlider& slider, uint32_t value) override;
    void vistelSliderTouchesBegan(VistelSlider& slider) override;
    void vistelSliderTouchesMoved(VistelSlider& slider) override;
    void vistelSliderTouchesEnded(VistelSlider& slider) override;
    void vistelSliderTouchesCancelled(VistelSlider& slider) override;
    void audioPlayerDidFinishPlaying(host::AudioPlayer& player, bool successfully) override;
    void volumeChanged(const fnd::Notification& note);

    void syncScrubber();
    // "hh:mm:ss" of the whole seconds.
    static std::string _formatTime(double seconds);

    // For tests and the tree's readers.
    host::AudioPlayer* musicPlayer() const { return _musicPlayer.get(); }
    bool scrubberRunning() const { return _mTimeObserver != 0; }
    bool isMuted() const { return _isMuted; }
    float currentVolume() const { return _currentVolume; }
    int64_t duration() const { return _duration; }
    ui::Button* backButton() const { return _backButton.get(); }
    ui::Button* playButton() const { return _playButton.get(); }
    ui::Button* pauseButton() const { return _pauseButton.get(); }
    ui::Button* muteButton() const { return _muteButton.get(); }
    ui::Label* titleLabel() const { return _titleLabel.get(); }
    ui::Label* currentTimeLabel() const { return _currentTimeLabel.get(); }
    ui::Label* totalTimeLabel() const { return _totalTimeLabel.get(); }
    VistelVolumeSlider* volumeSlider() const { return _vistelVolumeSliderH.get(); }
    VistelProgressSlider* progressSlider() const { return _vistelProgressSlider.get(); }

private:
    friend struct LocalMusicOutlets;
    void initUI();
    void updateMuteButton();
    void initScrubberTimer();
    void uninitScrubberTimer();
    void endScrubbing(VistelSlider& slider);
    // The system volume, set and shown on the slider.
    void applyVolume(float volume);
    int64_t playerDuration() const;

    fnd::TimerId _mTimeObserver = 0;
    float _currentVolume = 0;
    float _previousVolume = 0;
    int64_t _duration = 0;
    int64_t _availableDuration = 0;
    bool _isMuted = false;
    std::shared_ptr<ui::Button> _backButton, _playButton, _pauseButton, _previousButton, _nextButton;
    std::shared_ptr<ui::Label> _titleLabel, _currentTimeLabel, _totalTimeLabel;
    std::shared_ptr<ui::Button> _muteButton;
    ui::StatusBarStyle _lastStatusStyle = ui::StatusBarStyle::standard;
    std::shared_ptr<ui::View> _headView;
    std::shared_ptr<host::AudioPlayer> _musicPlayer;
    std::shared_ptr<VistelVolumeSlider> _vistelVolumeSliderH;
    std::shared_ptr<VistelProgressSlider> _vistelProgressSlider;
};

// The layout "LocalMusicPlayerViewController" (once).
void registerLocalMusicPlayerLayout();
