// The player screen's two layouts and the switch between them: the small
// window (320 x 180 in its host page) with its own buttons and slider, its
// enlarging to full screen (the device turned to landscape) and its way
// back, the rotations the app hands on, and everything the screen lays out
// again on each switch (view frame, video size, background pictures, the
// loading indicator, the ad views, the no-network picture). Also TV-out to
// an external screen (presses and screen notices settle 0.2 s later into
// one switch) and enabling all controls at once.
#include <algorithm>

#include "PlayerComponent/Controller/NSBundle+Extension.h"
#include "PlayerComponent/Controller/VistelPlayerViewController.h"
#include "PlayerComponent/VistelActivityIndicatorView.h"
#include "PlayerComponent/VistelAdWebPage.h"
#include "PlayerComponent/VistelAdsPromptView.h"
#include "PlayerComponent/VistelBarViews.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "PlayerControl/PlayerAdapter.h"
#include "QN/qnzv_log.h"
#include "Render/VistelVideoView.h"
#include "host/foundation/resources.h"
#include "host/ui/application.h"
#include "host/ui/device.h"
#include "host/ui/screen.h"
#include "iVistelLogic/Report/UIDeviceExtension.h"
#include "iVistelUI/Common/SystemVersion.h"

using fnd::Value;

namespace {

// adjustVideoAdViewSize() gives the ad view this same size, so a change here moves the video
// window and the ad over it together.
constexpr float kSmallWidth = 320, kSmallHeight = 180;
constexpr float kStatusBarHeight = 20;
// Used both to register the operation and to schedule it by name, so the two places cannot drift
// apart; the same holds for kDoSwitchHMDI.
constexpr const char* kDoDelay = "doDelay:";
constexpr const char* kDoSwitchHMDI = "doSwitchHMDI";
constexpr double kSwitchHMDIDelay = 0.2;
constexpr double kTVoutVideoDuration = 0.3;
// Places the loading indicator when its title is empty: a share of the view's height plus a fixed
// drop. In the 180-point window that is 180 * 211 / 384 + 40, about 139; in a full view 320 high
// it is about 176 + 60 = 236.
constexpr float kIndicatorEmptyShare = 211.0f / 384.0f;
constexpr float kIndicatorEmptyDropFull = 60, kIndicatorEmptyDropSmall = 40, kIndicatorSmallDrop = 40;

// The models with a TV-out connector worth offering.
bool IsTVOutModel(int model) {
    // A model not listed here, 5 or 11 for example, never gets the TV-out button, because
    // enableHMDI() combines this answer with its argument.
    switch (model) {
    case 3: case 4: case 8: case 9: case 10: case 12: case 13: return true;
    default: return false;
    }
}

// Gives null when the resource bundle or the picture is not found. The background view takes a
// null picture for either of its two layers, so callers pass the result straight on.
std::shared_ptr<ui::Image> BundleFile(std::string_view name) {
    const fnd::ResourceBundle* bundle = myResourcesBundle();
    if (!bundle) return nullptr;
    const std::string path = qn_pathForResource(*bundle, name, "png");
    return path.empty() ? nullptr : ui::Image::imageWithContentsOfFile(path);
}

// Where the view's superview starts within the outermost view under the
// window (the screen's content, turned with the device).
ui::Point PageOffset(const ui::View& v) {
    // A view without a superview has no page to correct for, and the offset is zero.
    std::shared_ptr<ui::View> page = v.superview();
    if (!page) return ui::Point{};
    std::shared_ptr<ui::View> top = page;
    // The climb stops one step below the root: a view that has no superview of its own is taken as
    // the window. The offset is then measured in the coordinates of the content that turns with
    // the device, not in the window's.
    while (auto up = top->superview()) {
        if (!up->superview()) break;  // the window itself
        top = up;
    }
    // When the page is itself the outermost content, there is nothing between the two and the
    // offset is zero.
    return top == page ? ui::Point{} : page->convertPointToView(ui::Point{}, top.get());
}

}  // namespace

// Makes these methods callable by name, which the delayed calls of this class depend on. Some
// names end in a colon although their handler takes no argument; the colon is part of the name and
// has to match what callers use. The three setters at the end store buttons, each of which is
// checked for null before use.
void VistelPlayerViewController::addWindowOperations(fnd::Class::Builder<VistelPlayerViewController>& ops) {
    using S = VistelPlayerViewController;
    ops.def("s_enlargeButtonClicked:", [](S& s) { s.s_enlargeButtonClicked(); });
    ops.def("s_showPauseButton", [](S& s) { s.s_showPauseButton(); });
    ops.def("s_showPlayButton", [](S& s) { s.s_showPlayButton(); });
    ops.def("s_enablePlayerButtons", [](S& s) { s.s_enablePlayerButtons(); });
    ops.def("s_disablePlayerButtons", [](S& s) { s.s_disablePlayerButtons(); });
    ops.def("backToSmallWindow", [](S& s) { s.backToSmallWindow(); });
    ops.def("playerShouldAutorotate", [](S& s) { return Value(s.playerShouldAutorotate()); });
    ops.def("playerWillRotateToInterfaceOrientation:", [](S& s, const Value& o) {
        s.playerWillRotateToInterfaceOrientation(o.int_value());
    });
    ops.def("adjustPlayerViewAfterRotation", [](S& s) { s.adjustPlayerViewAfterRotation(); });
    ops.def(kDoDelay, [](S& s, const Value& full) { s.doDelay(full.bool_value()); });
    ops.def("switchHMDI:", [](S& s) { s.switchHMDI(); });
    ops.def(kDoSwitchHMDI, [](S& s) { s.doSwitchHMDI(); });
    ops.def("enableAllControls:", [](S& s, const Value& v) { s.enableAllControls(v.bool_value()); });
    ops.def("disableAllControls", [](S& s) { s.disableAllControls(); });
    ops.def("setTwitterButton:", [](S& s, const Value& v) { s.twitterButton = v.object_as<ui::Button>(); });
    ops.def("setEnlargeButton_s:", [](S& s, const Value& v) { s.enlargeButton_s = v.object_as<ui::Button>(); });
    ops.def("setHmdiButton:", [](S& s, const Value& v) { s.hmdiButton = v.object_as<ui::Button>(); });
}

// The small window's buttons -----------------------------------------------------------

void VistelPlayerViewController::s_showPauseButton() {
    // The two small buttons are swapped as a pair: showing one hides the other, so both must be
    // handled together. Either may be absent.
    if (pauseButton_s) pauseButton_s->setHidden(false);
    if (playButton_s) playButton_s->setHidden(true);
}

void VistelPlayerViewController::s_showPlayButton() {
    if (playButton_s) playButton_s->setHidden(false);
    if (pauseButton_s) pauseButton_s->setHidden(true);
}

void VistelPlayerViewController::s_enablePlayerButtons() {
    // Both buttons change, including the hidden one, so that a later swap shows a button in the
    // same state.
    for (auto* b : {&playButton_s, &pauseButton_s}) if (*b) (*b)->setEnabled(true);
}

void VistelPlayerViewController::s_disablePlayerButtons() {
    for (auto* b : {&playButton_s, &pauseButton_s}) if (*b) (*b)->setEnabled(false);
}

void VistelPlayerViewController::initSamllControllerView() {
    VistelProgressSlider* slider = vistelProgressSlider_s.get();
    if (!slider) return;
    slider->setImageBg(vistel_bundleImage("small_progress_bg"));
    slider->setImageTrackBg(vistel_bundleImage("small_progress_track_bg"));
    slider->setImageBufferBg(vistel_bundleImage("small_progress_buffer_bg"));
    slider->setImageThumbNormal(vistel_bundleImage("small_progress_btn_normal"));
    slider->setImageThumbHighlighted(vistel_bundleImage("small_progress_btn_hover"));
    // The disabled thumb uses the normal picture, so disabling the slider does not change how its
    // thumb looks.
    slider->setImageThumbDisable(vistel_bundleImage("small_progress_btn_normal"));
    // This pointer shares ownership with the controller but points at its delegate base. It needs
    // the controller to be held by a shared_ptr already, so this method cannot run from the
    // constructor.
    slider->setDelegate(std::shared_ptr<VistelSliderDelegate>(shared_from_this(), static_cast<VistelSliderDelegate*>(this)));
    slider->setMinimumValue(0);
    slider->setMaximumValue(_duration);
    slider->setValue(_availableDuration);
}

// Enlarging, rotating and back ---------------------------------------------------------

void VistelPlayerViewController::s_enlargeButtonClicked() {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    // The button asks for the layout itself and does not rely on a rotation notice coming back
    // from the orientation change.
    setWantsFullScreenLayout(true);
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::landscape_left);
    performDelayedLayout(true);
}

void VistelPlayerViewController::performDelayedLayout(bool full) {
    // A delay of 0 still leaves the work to the main run loop, so the layout runs after the caller
    // has returned and not in the middle of a click or rotation. Without a main run loop nothing
    // is laid out.
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->perform_after(shared_from_this(), kDoDelay, Value(full), 0);
}

void VistelPlayerViewController::doDelay(bool full) { resetFrameSizeAndVideoSize(full); }

void VistelPlayerViewController::backToSmallWindow() { close(); }

// Rotation is refused as long as finish_btn or _isLock is set.
bool VistelPlayerViewController::playerShouldAutorotate() const { return !finish_btn && !_isLock; }

// Either landscape leads to the full layout. Portrait leads to the small one, but only if
// isInSmallFullMode() holds. Any other orientation, upside-down portrait included, returns before
// the layout or the status bar style is touched.
void VistelPlayerViewController::playerWillRotateToInterfaceOrientation(int orientation) {
    bool full = false;
    if (orientation == int(ui::InterfaceOrientation::landscape_left) ||
        orientation == int(ui::InterfaceOrientation::landscape_right)) {
        setWantsFullScreenLayout(true);
        full = true;
    } else if (orientation != int(ui::InterfaceOrientation::portrait) || !isInSmallFullMode()) {
        return;
    }
    performDelayedLayout(full);
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::black_opaque);
}

void VistelPlayerViewController::adjustPlayerViewAfterRotation() {}

// Laying out again ------------------------------------------------------------------------

void VistelPlayerViewController::resetFrameSizeAndVideoSize(bool full) {
    qnzv_log_info(PAGE_PLAYER, "module:%p start full:%d", static_cast<void*>(this), full ? 1 : 0);
    adjustVideoViewPosition(full);
    if (full) {
        setWantsFullScreenLayout(true);
        isInFullMode_ = true;
        setVistelVideoViewSize();
        closeSidePanels();
        // Passes on the container's present hidden state; with no container the value is false.
        setProfileButtonHide(profileButtonContainer && profileButtonContainer->isHidden());
    } else {
        closeSidePanels();
        removePickers();
        isInFullMode_ = false;
        setVistelVideoViewSize();
    }
    reDrawBackgroundView(full);
    adjustActivityViewPosition();
    adjustAdPromptViewSize();
    adjustVideoAdViewSize();
    adjustNoNetView();
    for (VistelSlider* s : {static_cast<VistelSlider*>(vistelProgressSlider.get()),
                            static_cast<VistelSlider*>(vistelProgressSlider_s.get()),
                            static_cast<VistelSlider*>(vistelVolumeSliderH.get())})
        if (s) s->setNeedsDisplay();
    removePopupView();
    setControlHidden(true);
    performLater(kAutoHide, kAutoHideDelay, true);
    if (isInSmallFullMode()) adjustPlayerViewAfterRotation();
    // Taken at the end, so the remembered rectangle is the one this switch has just set.
    if (isViewLoaded()) _viewRectBeforeLockScreen = view().frame();
    updateDownloadButton();
}

void VistelPlayerViewController::adjustVideoViewPosition(bool full) {
    // Asking for view() would load it, so a switch before loading leaves the frame alone.
    if (!isViewLoaded()) return;
    const bool below7 = qn_systemVersionBelow(7.0);
    ui::Rect frame;
    if (full) {
        const ui::Rect screen = ui::Screen::main().bounds();
        // The longer side is taken as the width whichever way the screen reports its bounds: 320 x
        // 568 and 568 x 320 both give 568 x 320. Below system 7 the origin goes up by 20 points to
        // cover the status bar strip.
        frame = ui::Rect(0, below7 ? -kStatusBarHeight : 0, std::max(screen.size.width, screen.size.height),
                         std::min(screen.size.width, screen.size.height));
        // The screen's place in the host page: a page laid out below the
        // status bar would push an enlarged window down by its offset.
        if (isInSmallMode_) {
            // The frame is relative to the host page, so the page's own offset is taken away. With
            // a page that starts at (0, 20), y becomes 0 - 20 = -20, which puts the view at the
            // top of the screen.
            const ui::Point offset = PageOffset(view());
            frame.origin.x -= offset.x;
            frame.origin.y -= offset.y;
        }
    } else {
        // From system 7 on, content reaches under the status bar, so the window starts at 20. On
        // older systems it starts at 0 while the bar shows and at 20 while it is hidden.
        const bool underBar = !below7 || ui::Application::shared().isStatusBarHidden();
        frame = ui::Rect(0, underBar ? kStatusBarHeight : 0, kSmallWidth, kSmallHeight);
    }
    // Enlarged, the window keeps to the screen while the host page's top
    // follows the status bar (the page grows up under it as the bar hides
    // with the player's bars, and shrinks back when it shows): the page's
    // bottom stays at the screen's, so the whole change goes to the top margin.
    if (isInSmallMode_) view().setAutoresizingMask(full ? unsigned(ui::FlexibleTopMargin) : 0u);
    view().setFrame(frame);
    view().setNeedsLayout();
}

void VistelPlayerViewController::reDrawBackgroundView(bool full) {
    if (!vistelBackgroundView) return;
    // Type 6 has its own bar picture and keeps the full-size large picture in both layouts; only
    // the placing of the small picture follows the layout. This test has to come before the test
    // of full.
    if (movieType_ == 6)
        vistelBackgroundView->setBackgroundImageWithLargeImage(BundleFile("buffer_back"),
                                                               vistel_bundleImage("buffer_bar_back_cloud"), !full);
    else if (full)
        vistelBackgroundView->setBackgroundImageWithLargeImage(BundleFile("buffer_back"),
                                                               vistel_bundleImage("buffer_bar_back"), false);
    else
        vistelBackgroundView->setBackgroundImageWithLargeImage(vistel_bundleImage("small_buffer_back"),
                                                               vistel_bundleImage("small_buffer_bar_back"), true);
}

void VistelPlayerViewController::adjustActivityViewPosition() {
    if (!_bufferActivityIndicatorView || !isViewLoaded()) return;
    const ui::Size b = view().bounds().size;
    const bool small = isSmallLayout();
    _bufferActivityIndicatorView->setFont(ui::Font::system(small ? 13 : 17));
    // The level-switching texts sit where every other text does; only an empty title sits lower.
    float y = b.height / 2 + (small ? kIndicatorSmallDrop : 0);
    // Overrides the position for a title, so the order matters. With a title, the small 180-point
    // window gives 180 / 2 + 40 = 130, and a full view gives its exact middle.
    if (_bufferActivityIndicatorView->getTitle().utf8().empty())
        y = b.height * kIndicatorEmptyShare + (small ? kIndicatorEmptyDropSmall : kIndicatorEmptyDropFull);
    _bufferActivityIndicatorView->setCenter(ui::Point{b.width / 2, y});
}

void VistelPlayerViewController::adjustAdPromptViewSize() {
    // A hidden prompt is skipped and keeps the size it had.
    if (vistelAdsPromptView && !vistelAdsPromptView->isHidden()) vistelAdsPromptView->updateSize();
}

void VistelPlayerViewController::adjustVideoAdViewSize() {
    // Only the small layout sets a frame here; in the full layout the ad view's frame is left as
    // it is.
    if (isSmallLayout() && _adsViewController)
        _adsViewController->view().setFrame(ui::Rect(0, 0, kSmallWidth, kSmallHeight));
}

void VistelPlayerViewController::removeAdView() {
    if (!_adsViewController) return;
    // The loaded check keeps the removal from loading a view just to take it away.
    if (_adsViewController->isViewLoaded()) _adsViewController->view().removeFromSuperview();
    _adsViewController.reset();
}

// TV-out ----------------------------------------------------------------------------------

bool VistelPlayerViewController::isTVOutDevice() { return IsTVOutModel(UIDeviceExtension::deviceModel()); }

// The button shows only if it is asked for and the model has TV-out; enabling it on any other
// model still hides it.
void VistelPlayerViewController::enableHMDI(bool enable) { setHmdiHide(!(enable && isTVOutDevice())); }

void VistelPlayerViewController::setHmdiHide(bool hidden) {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    if (hmdiButton) hmdiButton->setHidden(hidden);
}

void VistelPlayerViewController::switchHMDI() {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    performLater(kDoSwitchHMDI, kSwitchHMDIDelay, true);
}

// The pending auto-hide is cancelled first, since it would otherwise take the controls away again.
void VistelPlayerViewController::keepControlsUp() {
    cancelPerform(kAutoHide);
    if (_controlHidden) setControlHidden(false);
}

void VistelPlayerViewController::doSwitchHMDI() {
    // This is a toggle and not a setter: the result depends on the flag's value when the delay
    // ends. Callers that want a certain state must first set the flag to the opposite.
    _switchedHMDI = !_switchedHMDI;
    call("setPlayerHMDI:", Value(_switchedHMDI));
    if (_switchedHMDI) {
        keepControlsUp();
        call("forceOutputAudioWhenHmdiConnected:", Value(false));
        return;
    }
    // Coming back from TV-out, the auto-hide that keepControlsUp() cancelled is started again, but
    // only if the controls are showing.
    if (!_controlHidden) performLater(kAutoHide, kAutoHideDelay, false);
    call("forceOutputAudioWhenHmdiConnected:", Value(true));
    ui::View::animateWithDuration(kTVoutVideoDuration, [this] { setVistelVideoViewSize(); });
}

void VistelPlayerViewController::screenDidConnect() {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    if (call("playerDetectHmdi:").bool_value()) {
        _switchedHMDI = true;
        keepControlsUp();
    }
    enableHMDI(true);
    if (!_isIphoneDevice) return;
    // Set to the opposite of the wanted state because doSwitchHMDI() flips it: false now becomes
    // true after 0.2 s, and "setPlayerHMDI:" gets true. Until then the flag does not tell the real
    // state. On other devices the value found by detection stays.
    _switchedHMDI = false;
    switchHMDI();
}

void VistelPlayerViewController::screenDidDisconnect() {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    _switchedHMDI = false;
    enableHMDI(false);
    if (!_isIphoneDevice) return;
    // The mirror of connecting: true is flipped to false, so the delayed call turns the output
    // off. Other devices keep the false set above and run no switch.
    _switchedHMDI = true;
    switchHMDI();
}

// All controls ----------------------------------------------------------------------------

void VistelPlayerViewController::enableAllControls(bool enable) {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    for (auto* b : {&twitterButton, &episodeButton, &downloadButton}) if (*b) (*b)->setEnabled(enable);
    // The bars are blocked as a whole through user interaction, which also covers the controls
    // inside them, while the three buttons above are disabled one by one.
    if (vistelVolumeView) vistelVolumeView->setUserInteractionEnabled(enable);
    if (vistelControlView) vistelControlView->setUserInteractionEnabled(enable);
}

void VistelPlayerViewController::disableAllControls() {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
}
