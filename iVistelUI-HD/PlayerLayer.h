// PlayerLayer: the one door between the screens and the player. A screen
// asks it to play with a parameter array whose element 0 is the play type;
// it refuses the region-restricted types while the service places the
// device abroad, adds the pre-roll ads parameter to a VOD request, makes the
// player facade and shows it full screen or in the small window, hands it
// the user's four player settings and the five module handles, and answers
// the facade's delegate messages: at the end it closes the player, calls the
// screen back, tells the app that a movie was seen; it starts the downloads
// the player's download button asks for. It pauses the player under kit
// alerts, and keeps isPlayerLayerPlaying (read by the logic modules from any
// thread) in step with its own playing flag. Reached as the application
// delegate's objPlayerLayer; main thread.
//
// The facade is whatever class the class registry holds under
// "VistelPlayerController": it is made with "initWithParams:" and driven
// only by operation name through its table (two-argument operations get
// their arguments as one array), and it calls this layer back by name the
// same way. Without such a class a play request plays nothing.
//
// The operations screens and the UI layer call are virtual, so that tests
// can stand in a player layer of their own.
#pragma once

#include <memory>
#include <string_view>

#include "PlayerControl/PlayerMovieInfo.h"
#include "host/foundation/object.h"
#include "host/foundation/value.h"

namespace ui {
class ViewController;
}
class UILayer;

// Play types (PlayerMovieType, element 0 of every play request): the player
// control's. Bit masks over the type number; types of 12 or more are in neither.
inline constexpr unsigned kOnlinePlayTypes = 0xa61;
inline constexpr unsigned kAbroadRefusedPlayTypes = 0xa41;
inline bool playTypeIn(unsigned mask, int type) { return type >= 0 && type < 12 && (mask >> type) & 1u; }

// Player settings, by kind.
enum PlayerSettingKind { PlayerSettingGesture = 0, PlayerSettingSubtitle = 1, PlayerSettingSkipHeader = 2,
                         PlayerSettingSkipAds = 3 };

class PlayerLayer : public fnd::Subclass<PlayerLayer> {
public:
    static const fnd::Class& class_info();  // "PlayerLayer"
    static constexpr const char* kFacadeClass = "VistelPlayerController";
    static constexpr const char* kSmallPlayerMarker = "useSamllPlayer";
    static constexpr const char* kMovieSeenNotification = "mvsn";
    static constexpr double kPlayingDelay = 0.1;  // from the request to isPlaying
    static constexpr double kAlertDelay = 0.1;    // from an alert to the pause, from its dismissal to the resume

    // An idle layer that nothing calls back (stand-ins derive from it).
    PlayerLayer() = default;
    // The app's layer: keeps the UI layer, installs the player's report
    // callbacks and registers its protocol-centre observers.
    static std::shared_ptr<PlayerLayer> initWithUILayer(std::shared_ptr<UILayer> uiLayer);
    ~PlayerLayer() override;

    // Starting playback. The second form presents from the tab container
    // without animation. False when nothing was started (refused abroad, no
    // player in this build).
    virtual bool playVideo(const fnd::Value& params, const fnd::Ref& callBackTarget, ui::ViewController* presenter,
                           bool animated);
    bool playVideo(const fnd::Value& params, const fnd::Ref& callBackTarget);

    virtual bool isPlaying() const { return bIsPlaying_; }
    bool isPlayingOnlineVideo() const;
    // The facade's screen; null when there is no facade.
    virtual std::shared_ptr<ui::ViewController> ctrlPlayer() const;
    // True when the player is (now) held paused by this layer's caller.
    virtual bool pausePlayer();
    virtual void resumePlayer();
    void resumePlayerWhen3G(bool resume);
    virtual void quitPlayerAnimated(bool animated);
    void setForceQuitTarget(fnd::Ref target) { forceQuitTarget_ = std::move(target); }
    virtual void onPlayerSettingsChanged(int kind, bool enabled);
    // Closes the player when it runs in the small window.
    void removePlayer();

    // Straight to the facade.
    void downloadButtonClicked(const fnd::Value& sender);
    bool isInSmallFullMode();
    bool playerShouldAutorotate();
    void willRotateToInterfaceOrientation(int orientation);
    void adjustPlayerViewAfterRotation();
    void playVodEpisodeByDetailWithIndex(int index);
    void playVodRelativeByDetailWithMovieData(const fnd::Value& movieData);
    void updateSDownloadState(const fnd::Value& state);
    void s_pausePlayer();
    void s_resumePlayer();

    // The facade's delegate messages.
    void playerVideoEnd(const fnd::Value& info);
    void playerDownloadButtonClick(const fnd::Value& params);
    void playerSkipHeaderButtonClick();
    bool isSmallWindownPlayerOnTheTop();
    void closePlayerAndDetailView(const fnd::Value& sender);

    // The protocol centre's events.
    void onAppStateChanged(const fnd::Value& state);
    void qn_willShowAlertView(const fnd::Value& alert);
    void qn_willDismissClickedAlertView(const fnd::Value& param);

    const fnd::Ref& vistelPlayer() const { return vistelPlayer_; }
    const fnd::Value& callBackVideoParams() const { return callBackVideoParams_; }
    const fnd::Value& downloadParams() const { return downloadParams_; }
    bool bIsPausedSuccess() const { return bIsPausedSuccess_; }
    bool isSmallWindow() const { return isSmallWindow_; }
    ui::ViewController* ctrlPresenter() const { return ctrlPresenter_.get(); }

private:
    void init(std::shared_ptr<UILayer> uiLayer);
    fnd::Value toFacade(std::string_view op, const fnd::Value& arg = fnd::Value()) const;
    void toTarget(std::string_view op, const fnd::Value& arg);
    void setPlaying(bool playing);
    void prepareVideoPlayProc(const fnd::Value& serial);
    void checkPauseSuccess();
    void showRefusedAbroad();
    void initPlayerSettings();
    void loadModules();
    void closePlayerWindow(int type);
    void checkPlayerFrame();
    int playType() const { return callBackVideoParams_.at(0).int_value(); }

    fnd::Ref vistelPlayer_;
    std::shared_ptr<UILayer> objUILayer_;
    std::shared_ptr<ui::ViewController> ctrlPresenter_;
    fnd::Ref callBackTarget_;
    fnd::Ref forceQuitTarget_;
    fnd::Value callBackVideoParams_;
    fnd::Value downloadParams_;
    bool bIsPlaying_ = false;
    bool bIsPausedSuccess_ = false;
    bool animateQuit_ = true;
    bool isSmallWindow_ = false;
    bool registered_ = false;
    // The playback whose delayed start may still set the playing flag: its
    // serial until it ends, 0 when none.
    unsigned playSerial_ = 0;
    unsigned startingSerial_ = 0;
};
