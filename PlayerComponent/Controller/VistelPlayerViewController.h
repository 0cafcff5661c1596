// VistelPlayerViewController: the player screen, full screen (presented by
// the facade) or the small window (embedded by the host screen), fixed when
// it is made. It owns one PlayerAdapter and sends it every command by name
// (playerAdapterCallFunc); the adapter's answers come back as the screen's
// own operations (the Logic2UI messages) and the screen's end messages go to
// its delegate, the facade, by name.
//
// Loading: the view's first load sends the play parameters to the adapter
// ("reqPlayerLoad:"), unless the first-launch guide is up (once per
// installation, "guide_shown_4.0_player"), which holds the load until it is
// tapped; a view loaded again after a memory warning sends no second load.
//
// Life cycle: resigning active pauses (and stops drawing), becoming active
// resumes what was playing, unless the network is cellular without the
// user's consent for the online types 0 and 6; back from the background the
// drawing returns 0.6 s after becoming active and the timers that were
// running before are restarted. Outside the service's region the online
// types are paused with a message.
//
// Close: the user's close closes the engine ("setPlayerClose:"); on the
// close result the screen unloads the player and tells the delegate
// "playerVideoEnd:" [NO, ads] 0.1 s later. An online movie that ended by
// itself shows the close page first, once per app version.
//
// Layout "VistelPlayerViewController_iPhone" (phones) or
// "VistelPlayerViewController": the outlets named below, 480 x 320 (568 x
// 320 on a 4-inch phone). Main thread.
#pragma once

#include <memory>
#include <string>

#include "PlayerComponent/Controller/VistelVideoBackgroundView.h"
#include "PlayerComponent/SideOptionsViewController_iPhone.h"
#include "PlayerComponent/Slider/VistelSlider.h"
#include "PlayerComponent/VistelAlertView2.h"
#include "PlayerComponent/VistelVideoTypeViewController.h"
#include "PlayerComponent/VistelViewControllerDelegate.h"
#include "QN/QNUI/QNActivityIndicatorView.h"
#include "host/foundation/run_loop.h"
#include "host/foundation/value.h"
#include "host/ui/alert_view.h"
#include "host/ui/control.h"
#include "host/ui/controls.h"
#include "host/ui/gesture.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/view_controller.h"

class PanPopupViewController;
class PlayerAdapter;
class QNReachability;
class VistelAdsPromptView;
class VistelCloseViewController;
class VistelControlView;
class VistelCoreTextLabel;
class VistelHeaderView;
class VistelActivityIndicatorView2;
class VistelMessageBox;
class VistelPauseAdsViewController;
class VistelSubtileViewController;
class VistelVideoAdsViewController;
class VistelVideoView;
namespace fnd {
class Notification;
}

class VistelPlayerViewController : public fnd::Subclass<VistelPlayerViewController, ui::ViewController>,
                                   public ui::AlertViewDelegate,
                                   public VistelViewControllerDelegate,
                                   public ui::GestureRecognizerDelegate,
                                   public VistelSliderDelegate,
                                   public VistelTableViewDelegate,
                                   public SideOptionsViewDelegate,
                                   public QNActivityIndicatorDelegate {
public:
    static const fnd::Class& class_info();  // "VistelPlayerViewController"
    static constexpr const char* kPhoneLayout = "VistelPlayerViewController_iPhone";
    static constexpr const char* kPadLayout = "VistelPlayerViewController";
    static constexpr const char* kGuideShownKey = "guide_shown_4.0_player";
    static constexpr const char* kAbroadKey = "QNZVISABROADIP";
    static constexpr const char* kAbroadNotification = "QNZVCHECKAAROADIPNOTIFICATION";
    static constexpr const char* kSettingFile = "iVistelSetting.xml";
    static constexpr const char* kCloseViewKey = "PlayerShowCloseView";
    static constexpr const char* kSubtitleSettingKey = "SubTitleLoadThroughLocalKey";
    static constexpr int kOpenFailedTag = 100;
    static constexpr int kRegionTag = 101;
    static constexpr double kEndDelay = 0.1;
    static constexpr double kRenderDelay = 0.6;
    static constexpr double kStopOtherAudioDelay = 1.2;
    static constexpr double kLoadingIndicatorDelay = 0.3;
    static constexpr const char* kLoadingIndicatorLater = "showAlertViewWhenStillLoading";
    static constexpr double kInterruptionWindow = 60;
    static constexpr double kAutoHideDelay = 6.0;
    static constexpr double kBarsDuration = 0.3;
    static constexpr double kPopupRemoveDelay = 2.0;
    static constexpr double kPanContinueWindow = 3.0;  // a new pan within this of the last seek continues from it
    static constexpr double kScrubberInterval = 1.0;
    static constexpr const char* kAutoHide = "_playerControlAutoHidden:";
    static constexpr const char* kRemovePopup = "removePopupView";
    static constexpr const char* kHubAutoHide = "_playerHubAutoHidden:";
    static constexpr double kHubFadeDuration = 1.0;
    // The prompt area's prompts: the download's (its label 110), added to and removed from the favourites.
    static constexpr int kHubDownloadTag = 100, kHubFavouredTag = 101, kHubUnfavouredTag = 102, kHubDownloadLabelTag = 110;
    static constexpr float kDownloadViewShift = 71;  // the download entry's place left of the episode entry
    static constexpr const char* kPauseAdsPosition = "1649";
    static constexpr const char* kSystemVolumeNotification = "AVSystemController_SystemVolumeDidChangeNotification";
    static constexpr const char* kSystemVolumeKey = "AVSystemController_AudioVolumeNotificationParameter";
    // The timers that were running when the app went to the background.
    enum TimerFlag : int {
        kTimerSpeed = 0x01, kTimerStopOtherAudio = 0x02, kTimerDownload = 0x04, kTimerBuffer = 0x08,
        kTimerBufferCounts = 0x10, kTimerRender = 0x20, kTimerScrubber = 0x40,
    };

    // initWithNibName:bundle: — small: a bundle was given (the small window).
    static std::shared_ptr<VistelPlayerViewController> make(bool small);
    explicit VistelPlayerViewController(bool small);
    ~VistelPlayerViewController() override;

    // Parameters and questions.
    void setVideoParams(const fnd::Value& params);
    const fnd::Value& videoParams() const { return videoParams_; }
    void setMovieType(unsigned type);
    unsigned movieType() const { return movieType_; }
    bool isPlaying();
    bool isInSmallMode() const { return isInSmallMode_; }
    bool isInFullMode() const { return isInFullMode_; }
    fnd::Ref delegate() const { return delegate_.lock(); }
    void setDelegate(const fnd::Ref& d) { delegate_ = d; }
    const std::shared_ptr<PlayerAdapter>& playerAdapter() const { return _playerAdapter; }

    // The play flow.
    void doPlay();
    void doPause();
    void doClose();
    void doLoadPlugin(const fnd::Value& plugin);
    void doConfigureSettings(unsigned setting, bool enable);
    void clearPlayerViewController();
    // outlivesClose: see tellDelegateLater.
    void playerVideoEnd(const fnd::Value& info, bool outlivesClose = false);
    void reportVV();
    bool isSmallWindownPlayerOnTheTop();
    bool checkShowCloseView();
    void showCloseView();
    void finishPlayAllEpisodesInSmallWidMode();
    void enableRenderVideo();
    void killRenderTimer();
    void stopAllTimersBeforeBackground();
    void resumeTimersBeforeForground();

    // The adapter's answers.
    void rspLoadResult(const fnd::Value& result);
    void rspPlayResult(const fnd::Value& result);
    void rspPauseResult(const fnd::Value& result);
    void rspCloseResult(const fnd::Value& result);
    void rspEOFResult(const fnd::Value& result);
    void rspPlayerBufferringState(const fnd::Value& state);
    void rspPlayType(const fnd::Value& type) { _payType = type.uint_value(); }
    void updateMovieTitle(const fnd::Value& titles);
    void setPlayerSubtitleInfo(const fnd::Value& list);

    // The application's events.
    void applicationWillResignActiveNotification();
    void applicationDidEnterBackground(bool notified);
    void applicationDidBecomeActiveNotification();
    void applicationWillEnterForeground() { _isWillForeground = true; }
    void checkAbroadIPNotification(const fnd::Notification& note);

    // The platform's callbacks.
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return !_isLock; }
    unsigned supportedInterfaceOrientations() const override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override;
    void viewControllerDidClose(fnd::Object& sender) override;
    void viewControllerDidGotoAppStore(ui::ViewController& sender) override;
    void onGuideBtnClick();

    // Gestures and controls. The recognisers on the swipe surface: single tap
    // (waits for the double), double tap, pinch, four-finger swipes up and
    // down, one-finger pan.
    void handleSingleTap();
    void handleDoubleTap();
    void handlePinch(ui::PinchGestureRecognizer& pinch);
    void handleSwipe(ui::SwipeGestureRecognizer& swipe);
    void handlePan(ui::PanGestureRecognizer& pan);
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, ui::Touch& touch) override;
    void play();
    void pause();
    void close();
    void doSkipHeader();
    void advanceToNextItem();
    void advanceToPreviousItem();
    void onLockChanged();
    void setControlHidden(bool hidden, double duration = kBarsDuration);
    void _playerControlAutoHidden();
    void resetControlAutoHideTime();
    void enablePlayerButtons();
    void disablePlayerButtons();
    bool setPreviousNextAdvanceButton(bool next);
    void addPopupView();
    void removePopupView();

    // The small window paused and resumed by its host page: its download
    // button (or the host's download entry) pauses it, unless the sender is
    // a number holding NO, and hands the tap to the delegate.
    void s_downloadButtonClicked(const fnd::Value& sender);
    void s_pausePlayer();
    void s_resumePlayer();
    bool isPlayingState() const { return isPlayingState_; }

    // The small window's own buttons and slider, and its enlarging: the
    // device turned to landscape, then the full layout; the device turned
    // back to portrait (or the close button) brings the window back. The
    // app hands its rotations on (playerWillRotateToInterfaceOrientation).
    void s_enlargeButtonClicked();
    void s_showPauseButton();
    void s_showPlayButton();
    void s_enablePlayerButtons();
    void s_disablePlayerButtons();
    void initSamllControllerView();
    bool isInSmallFullMode() const { return isInSmallMode_ && isInFullMode_; }
    void backToSmallWindow();
    bool playerShouldAutorotate() const;
    void playerWillRotateToInterfaceOrientation(int orientation);
    void adjustPlayerViewAfterRotation();
    void doDelay(bool full);
    // The layout switch: view frame, video size, pickers, background,
    // indicator, ad views and the no-network picture, then the bars hidden.
    void resetFrameSizeAndVideoSize(bool full);
    void adjustVideoViewPosition(bool full);
    void reDrawBackgroundView(bool full);
    void adjustActivityViewPosition();
    void adjustAdPromptViewSize();
    void adjustVideoAdViewSize();
    void removeAdView();
    // TV-out: the button (shown only on models with the connector), presses
    // and screen notices settling 0.2 s later into one switch.
    static bool isTVOutDevice();
    void enableHMDI(bool enable);
    void setHmdiHide(bool hidden);
    void switchHMDI();
    void doSwitchHMDI();
    void screenDidConnect();
    void screenDidDisconnect();
    bool switchedHMDI() const { return _switchedHMDI; }
    void enableAllControls(bool enable);
    void disableAllControls();

    // Levels, size modes and subtitles.
    void updateMovieLevelButton();
    void switchMovieType(ui::View* sender);
    void updateMovieModeButton();
    void switchMovieMode();
    void setVistelVideoViewSize();
    void switchMovieSubtitle();
    void enableControlView();
    void disableControlView();
    void enableControlsWhenAds(bool enable);
    void setButtonsHide();
    // Episode and download entries of the top bar (hidden each when told; both while an ad plays).
    void setButtonHiddenOfEpisode(bool episodeHidden, bool downloadHidden);
    void setEpisodeButtonHide(bool hidden);
    void setDownloadButtonHide(bool hidden);
    void setEpisodeButtonSelected(bool selected);
    void setDownloadButtonSelected(bool selected);
    // The profile group of the bottom panel; hidden, the sound group takes its place and the panel narrows.
    void setProfileButtonHide(bool hidden);
    float getVideoViewWidth();
    // The ad page while paused: online movies only, with the network up and ads not skipped.
    void addAdsPauseViewController();
    void removeAdsPauseViewController();
    void tableViewSelectRow(ui::ViewController& picker, int value) override;
    void tableViewControllerDidDismissPopover(ui::ViewController& picker) override;

    // Volume, scrubber and loading indicator.
    void increaseVolume();
    void decreaseVolume();
    void mute();
    // The pop-up volume slider (0.0-1.0, kept in whole percent) and its button.
    void sliderVolumeChanged(ui::Slider& slider);
    void onVolumeButtonClick();
    void doChangeVolume(float step);
    void volumeChanged(const fnd::Notification& note);
    void updateMuteButton();
    void updateStateButton();
    void initScrubberTimer();
    void syncScrubber();
    void showTimeLabels(int64_t position);
    void removePlayerTimeObserver();
    void endScrubbing(VistelSlider& slider);
    // "%02d:%02d:%02d" of the whole seconds.
    static std::string _formatTime(double seconds);
    static std::string _formatTimeWithPlayedTime(double played, double total);
    void vistelSliderValueChanged(VistelSlider& slider, uint32_t value) override;
    void vistelSliderTouchesBegan(VistelSlider& slider) override;
    void vistelSliderTouchesMoved(VistelSlider& slider) override;
    void vistelSliderTouchesEnded(VistelSlider& slider) override;
    void vistelSliderTouchesCancelled(VistelSlider& slider) override;
    void showActivityView(const std::string& text);
    void hideActivityView();
    void showAlertViewWhenLoading();
    // The loading indicator 0.3 s after the load request, unless the movie
    // has loaded meanwhile (its play result, which takes the indicator
    // away, may already have come: the indicator would stay over the video).
    void showAlertViewWhenStillLoading();
    // The prompt area fades out over 1 s, then it and its prompts hide.
    void _playerHubAutoHidden();

    // Observers and the network (repeating main-loop timers; a start fires at once).
    static constexpr double kBufferObserverInterval = 1.0;
    static constexpr double kSpeedObserverInterval = 1.0;
    static constexpr double kDownloadObserverInterval = 4.0;
    static constexpr double kBufferCountsObserverInterval = 5.0;
    static constexpr double kNoNetworkBufferMargin = 19;  // seconds buffered ahead that still show the picture
    static constexpr const char* kNetworkErrorImage = "bg_net_error";
    static constexpr const char* kNetworkErrorText = "网络不可用，请检查网络";
    void startBufferObserverTimer();
    void startSpeedObserverTimer();
    void startDownloadObserverTimer();
    void startBufferCountsObserverTimer();
    void stopBufferObserverTimer();
    void stopSpeedObserverTimer();
    void stopDownloadObserverTimer();
    void stopBufferCountsObserverTimer();
    void bufferObserverTimerProc();
    void speedObserverTimerProc();
    void downloadObserverTimerProc();
    void bufferCountsObserverTimerProc();
    void startPreviewDownload();
    void handleNetworkChange();
    void handleNetWorkError(bool force);
    void showNetworkImageView();
    void hideNetworkImageView();
    void doShowNetworkImageView();
    void adjustNoNetView();
    void doPlayWhen3G(bool agreed);
    // The status of the last network change a player screen handled (-1: none yet).
    static int lastNetworkStatus();
    // Tests: an object answering the adapter's operation names in its place.
    void setPlayerAdapterStandIn(const fnd::Ref& standIn) { adapterStandIn_ = standIn; }

    // The side panels (phones): episodes or related movies, and downloads;
    // their entries in the top bar, the download state on the download
    // buttons, the prompts of a download and a favourite, sharing.
    static constexpr double kHubShownTime = 3.0;  // a prompt fades this long after it came
    static constexpr const char* kDownloadClickId = "player_download_click";
    // The operations of the panels' part in the class table (answers, buttons, the facade's commands).
    static void definePanelOperations(fnd::Class::Builder<VistelPlayerViewController>& ops);
    void setVodDetailInfo(const fnd::Value& info);
    // [episodes, related, params] and [rows, index], as the adapter hands them.
    void setVodDetailsAndRelatives(const fnd::Value& all);
    void setLocalVodDetails(const fnd::Value& all);
    void handleSideOptionViewForLocalPlaying();
    void episodesButtonClicked();
    void downloadMovieToLocal();
    void selectEpisodeButton(bool open);
    void selectDownloadButton(bool open);
    void updateEpisodesButton();
    void updateDownloadButton();
    void sendMessageToTwitter();
    // The app's answer to a download: added (YES) or there already (NO).
    void startDownloadMovie(bool added);
    void reqEpisodePosterBySideOptionsView(int index);
    void reqRelativePosterBySideOptionsView(int index);
    // 0 when the panel offers episodes (the small window plays episode 0 again), else -1.
    int getRightPlayIndexAfterFinish() const;
    // SideOptionsViewDelegate.
    void playVodEpisodeBySideOptionsView(int episode) override;
    void playVodGetRelativeInfoFromDetail(const fnd::Value& movie) override;
    void onDownloadItemClick(int episodeIndex) override;
    void onTabbarTouched(ui::ViewController& panel) override;
    void onDisplayTypeChanged(int displayType) override;
    void onVideoItemClicked() override;
    void downloadMovieBySideOptionsView() override;
    void favoriteMovieBySideOptionsView(const fnd::Value& state) override;
    void playVodRelativeBySideOptionsView(const fnd::Ref& movie) override;
    const std::shared_ptr<SideOptionsViewController_iPhone>& sideOptionsViewController() const {
        return _sideOptionsViewController;
    }
    const std::shared_ptr<SideOptionsViewController_iPhone>& downloadOptionsViewController() const {
        return _downloadOptionsViewController;
    }
    int canBeDownload() const { return canBeDownload_; }
    int displayType() const { return _displayType; }
    int relativeMovieId() const { return _relativeMovieId; }

    // What tests and the later parts of the screen read.
    bool controlHidden() const { return _controlHidden; }
    bool isLock() const { return _isLock; }
    int movieMode() const { return _movieMode; }
    float currentVolume() const { return _currentVolume; }
    bool isMuted() const { return _isMuted; }
    int64_t duration() const { return _duration; }
    int64_t availableDuration() const { return _availableDuration; }
    bool isScrubberRunning() const;
    const std::shared_ptr<PanPopupViewController>& panPopupViewController() const { return _panPopupViewController; }
    const std::shared_ptr<VistelActivityIndicatorView2>& bufferActivityIndicatorView() const { return _bufferActivityIndicatorView; }
    const std::shared_ptr<VistelVideoTypeViewController>& videoTypeViewController() const { return _videoTypeViewController; }
    const std::shared_ptr<VistelSubtileViewController>& subtitleViewController() const { return _subtitleViewController; }
    const std::shared_ptr<VistelPauseAdsViewController>& adsPauseViewController() const { return _adsPauseViewController; }
    const std::shared_ptr<VistelVideoAdsViewController>& adsViewController() const { return _adsViewController; }
    void setCanBeDownload(int can) { canBeDownload_ = can; }
    void setDisplayType(int type) { _displayType = type; }
    const std::vector<std::shared_ptr<ui::GestureRecognizer>>& recognizers() const { return recognizers_; }
    bool isLoadFileSuccess() const { return _isLoadFileSuccess; }
    // The successful loads so far: each episode, part or definition that opened.
    int loadCount() const { return loadCount_; }
    bool isOpenMovieFailedAlertViewShow() const { return _isOpenMovieFailedAlertViewShow; }
    int interruptCount() const { return interruptCount_; }
    int firstCache() const { return firstCache_; }
    bool enableGesture() const { return _enableGesture; }
    bool enableSubtitle() const { return _enableSubtitle; }
    bool enableSkipHeader() const { return _enableSkipHeader; }
    bool enableSkipAds() const { return _enableSkipAds; }
    bool isAbroadIP() const { return _isAbroadIP; }
    int timerFlags() const { return _mTimerFlags; }
    bool isRenderTimerRunning() const;
    const std::shared_ptr<ui::Button>& guideButton() const { return finish_btn; }
    const std::shared_ptr<VistelMessageBox>& messageBox() const { return _messageBox; }
    const std::shared_ptr<VistelCloseViewController>& closeViewController() const { return _closeViewController; }
    const std::string& moveTitle() const { return _moveTitle; }
    const std::shared_ptr<ui::ImageView>& networkDisconnectImageView() const { return _networkDisconnectImageView; }
    int bufferCounts() const { return _bufferCounts; }
    int64_t movieBufferedSize() const { return _movieBufferedSize; }
    bool is3G() const { return _is3G; }
    bool isAgree3G() const { return _isAgree3G; }
    bool isNetworkDisconnect() const { return _isNetworkDisconnect; }
    bool isObserverRunning(int flag) const;  // kTimerBuffer, kTimerSpeed, kTimerDownload, kTimerBufferCounts

    // The outlets (set by the layout).
    std::shared_ptr<VistelVideoBackgroundView> vistelBackgroundView;
    std::shared_ptr<ui::View> vistelSwipableView;
    std::shared_ptr<VistelVideoView> vistelVideoView;
    std::shared_ptr<VistelHeaderView> vistelHeaderView, vistelHeaderView_s;
    std::shared_ptr<VistelControlView> vistelControlView, vistelControlView_s;
    std::shared_ptr<VistelAdsPromptView> vistelAdsPromptView;
    std::shared_ptr<VistelCoreTextLabel> vistelMovieTitle, vistelMovieTitle_s;
    std::shared_ptr<ui::Button> playButton, pauseButton, playButton_s, pauseButton_s, downloadButton_s;
    std::shared_ptr<ui::Label> timeLabel, timeLabel_s;
    std::shared_ptr<ui::ImageView> pauseImageView;
    std::shared_ptr<ui::View> controlPanel;
    std::shared_ptr<ui::Button> closeButton, lockButton, skipHeaderButton, previousEpisodeButton, nextEpisodeButton;
    std::shared_ptr<ui::Button> movieLevelButton, movieModeButton, subtitleButton, muteVolumeButton, muteVolumeButtonH;
    std::shared_ptr<VistelProgressSlider> vistelProgressSlider, vistelProgressSlider_s;
    std::shared_ptr<VistelVolumeSlider> vistelVolumeSliderH;
    std::shared_ptr<ui::View> vistelVolumeView;
    std::shared_ptr<ui::Label> speedLabel, percentVolumeLabel;
    std::shared_ptr<ui::ImageView> muteImageView;
    std::shared_ptr<ui::View> stateToolbar;
    std::shared_ptr<ui::Button> episodeButton, downloadButton, volumeButton;
    std::shared_ptr<ui::ImageView> episodeArrow, downloadArrow;
    std::shared_ptr<ui::View> episodeView, downloadView;
    std::shared_ptr<ui::View> profileButtonContainer, soundButtonContainer;
    std::shared_ptr<ui::View> volumeSlider;  // the pop-up volume control
    std::shared_ptr<VistelVolumeSlider> vistelVolumeSlider;
    std::shared_ptr<ui::View> vistelHubPromptView;
    std::shared_ptr<ui::Button> twitterButton, hmdiButton, enlargeButton_s;

private:
    static void addWindowOperations(fnd::Class::Builder<VistelPlayerViewController>& ops);
    // doDelay: with the flag, right after this turn of the main loop.
    void performDelayedLayout(bool full);
    // The bars up and kept up (TV-out on).
    void keepControlsUp();
    fnd::Value call(const char* name, const fnd::Value& param = fnd::Value());
    fnd::Value tellDelegate(const char* name, const fnd::Value& arg = fnd::Value());
    // The message to the delegate 0.1 s from now, when it answers it (cancelled with the screen's performs).
    // 0.1 s later; outlivesClose: not taken by the screen's cancels of its delayed calls.
    void tellDelegateLater(const char* name, const fnd::Value& arg, bool outlivesClose = false);
    void _init();
    void registerNotifictaion();
    void unregisterNotification();
    void viewDidLoadBefore();
    void viewDidLoadAfter(bool afterGuide);
    void showGuidePostersOnFirstLaunch();
    void prepareScreen();
    void setVideoViewHidden(bool hidden);
    void turnToStatusBarOrientation();
    void showPlayButton();
    void showPauseButton();
    void showMessage(const char* message, int tag);
    void clearMessageBox();
    void killStopOtherPlayerAudioTimer();
    void stopOtherPlayerAudio();
    void unitSystemVolume();
    void initSystemVolume();
    bool isLocalType() const;
    bool isFullLayout() const { return !isInSmallMode_ || isInFullMode_; }
    // A one-shot timer of the main loop calling fn on this screen while it lives.
    fnd::TimerId startOneShot(double delay, void (VistelPlayerViewController::*fn)());
    void killTimer(fnd::TimerId& timer);
    // The delayed perform of the named operation of this screen (cancelled first when cancel).
    void performLater(const char* name, double delay, bool cancel);
    void cancelPerform(const char* name);
    void addGestureRecoginzer();
    void setupSliders();
    // The repeating 1 s scrubber timer (syncScrubber).
    void startScrubberTimer();
    // The volume given to the player, the sliders and the mute button (the common tail of the steps).
    void applyVolume(double volume, bool updateState);
    // Both volume sliders: the whole volume, and in percent.
    void showVolumeOnSliders();
    bool isSmallLayout() const { return isInSmallMode_ && !isInFullMode_; }
    VistelProgressSlider* activeProgressSlider() const;
    void removePickers();
    // A repeating observer timer made when missing, then fired once now.
    void startObserver(fnd::TimerId& timer, double interval, void (VistelPlayerViewController::*tick)());
    bool isNetworkPlayType() const;
    void stopObservers();
    // The running observers into _mTimerFlags, then stopped; restarted from the flags.
    void stopObserversBeforeBackground();
    void resumeObserversBeforeForground();
    // The ad's page for a link of kind 1 (web links only); false when none was opened.
    bool openAdPage(const std::string& url);
    // The panels' part.
    void makeSidePanels();
    void hideSidePanels();
    void closeSidePanels();
    void letSidePanelsSelectRowVisible();
    static bool isPanelShown(SideOptionsViewController_iPhone* panel);
    void showPanel(SideOptionsViewController_iPhone& panel);
    // The prompt of tag over the others in the prompt area, faded in; it fades away later.
    void showHubPrompt(int tag);
    void reportDownloadClick();

    fnd::Value videoParams_;
    unsigned movieType_ = 0;
    fnd::WeakRef delegate_;
    std::shared_ptr<PlayerAdapter> _playerAdapter;
    std::shared_ptr<QNReachability> _networkReachAbility;
    std::shared_ptr<VistelMessageBox> _messageBox;
    std::shared_ptr<VistelCloseViewController> _closeViewController;
    // The player's alert queue stays while this screen lives, whichever screen closes first.
    VistelAlertViewManager::Share _alertViewManagerShare;
    std::shared_ptr<ui::Button> finish_btn;
    std::string _moveTitle;

    fnd::TimerId _mTimerRender = 0;
    fnd::TimerId _mTimerStopOtherPlayerAudio = 0;
    fnd::TimerId _mTimeObserver = 0;
    int _mTimerFlags = 0;
    fnd::TimerId _mtimeBufferObserver = 0;
    fnd::TimerId _mTimerSpeedObserver = 0;
    fnd::TimerId _nTimerMovieDowloadObserver = 0;
    fnd::TimerId _mTimeBufferCountsObserver = 0;
    int _bufferCounts = 0;
    int64_t _movieBufferedSize = 0;
    std::shared_ptr<ui::ImageView> _networkDisconnectImageView;
    fnd::Ref adapterStandIn_;

    bool isInSmallMode_ = false;
    bool isInFullMode_ = true;
    bool isAllEpisodesPlayed_ = false;
    bool isPlayingState_ = false;  // playing when a small window was paused from outside
    bool _isIphoneDevice = true;
    unsigned _payType = 0;
    float _rate = 1.0f;
    // Set by a pause, cleared by a play: the answer to a play asked before the
    // pause then leaves the screen paused.
    bool _pausedSincePlay = false;
    float _restoreAfterScrubbingRate = 0;
    float _currentVolume = 0;
    bool _autoClosedFlag = true;
    bool _seekToZeroBeforePlay = false;
    bool _switchedHMDI = false;
    bool _switchedMovieLevel = false;
    bool _isPlayingAds = false;
    bool _appEnterBackgroundIsPlay = false;
    bool _appResignActiveIsPlay = false;
    bool _isBuffering = false;
    bool _isNetworkDisconnect = false;
    bool _isLoadFileSuccess = false;
    int loadCount_ = 0;
    bool _isFirstLoading = false;
    bool _isOpenMovieFailedAlertViewShow = false;
    bool _isWillForeground = false;
    bool _viewUnloaded = false;
    bool _is3G = false;
    bool _isAgree3G = false;
    bool _isAbroadIP = false;
    bool _isLock = false;
    bool _enableGesture = true;
    bool _enableSubtitle = true;
    bool _enableSkipHeader = false;
    bool _enableSkipAds = false;
    bool _controlHidden = false;
    unsigned _subtitleSelectIndex = 0;
    fnd::Value _arraySubtitleInfo;
    int _relativeMovieId = 0;
    int64_t _availableDuration = 0;
    double _previousTimeWhenBuffering = 0;  // seconds since 2001-01-01; 0: none since the last reset
    std::optional<fnd::Date> dateForInterval_;
    int firstCache_ = 0;
    int interruptCount_ = 0;
    ui::Rect panelRect_;
    ui::Rect _viewRectBeforeLockScreen;

    std::vector<std::shared_ptr<ui::GestureRecognizer>> recognizers_;
    std::shared_ptr<PanPopupViewController> _panPopupViewController;
    std::shared_ptr<VistelActivityIndicatorView2> _bufferActivityIndicatorView;
    std::shared_ptr<VistelVideoTypeViewController> _videoTypeViewController;
    std::shared_ptr<VistelSubtileViewController> _subtitleViewController;
    std::shared_ptr<VistelPauseAdsViewController> _adsPauseViewController;
    std::shared_ptr<VistelVideoAdsViewController> _adsViewController;
    std::shared_ptr<SideOptionsViewController_iPhone> _sideOptionsViewController, _downloadOptionsViewController;
    int canBeDownload_ = 0;  // the low byte: the movie may be downloaded
    int _displayType = 0;    // the side panel's display type
    int panDirection_ = 0;  // 0 undecided, 1 horizontal (seek), 2 vertical (volume)
    int panType_ = 0;       // 0 undecided, 1 fast, 2 proportional
    int64_t _beginDuration = 0;
    int64_t _changedDuration = 0;
    int64_t _duration = 0;
    double _lastSeekTime = 0;  // wall clock, seconds
    int _movieMode = 1;
    float _previousVolume = 0;
    bool _isMuted = false;
    unsigned barsShown_ = 0;  // how often the full bars were shown: a hiding's end leaves bars shown since
};

// Registers the screen's two layouts (once).
void registerVistelPlayerLayouts();
