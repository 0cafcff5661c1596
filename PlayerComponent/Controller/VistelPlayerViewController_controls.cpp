// The player screen's controls: the recognisers on the swipe surface and
// their touch filter, the bars that hide (6 s after play or a tap) and lock,
// the play, pause, close, skip-header and episode buttons, the seek popup of
// a sideways pan and the volume of an upright one.
#include <algorithm>
#include <cmath>

#include "PlayerComponent/Controller/VistelPlayerViewController.h"
#include "PlayerComponent/PanPopupViewController.h"
#include "PlayerComponent/VistelAdWebPage.h"
#include "PlayerComponent/VistelAdsPromptView.h"
#include "PlayerComponent/VistelBarViews.h"
#include "PlayerComponent/VistelCoreTextLabel.h"
#include "PlayerComponent/VistelSubtileViewController.h"
#include "PlayerControl/PlayerAdapter.h"
#include "QN/qnzv_log.h"
#include "Render/VistelVideoView.h"
#include "host/foundation/app_life.h"
#include "host/foundation/date_format.h"
#include "host/ui/application.h"
#include "host/ui/device.h"

using fnd::Value;

namespace {

// The ratio is close to the tangent of 60 degrees, so a pan within about 30 degrees of an axis is
// settled. Travel of (20, 10) is sideways since 20 > 17.3; (20, 15) stays undecided since 20 <
// 25.95.
constexpr float kDirectionRatio = 1.73f;  // one component this many times the other decides the pan
constexpr float kFastFlick = 500;         // points per second at the first report
// Used with kPanSeconds for slow pans: 1024 points of travel cover the whole film or 480 s,
// whichever is shorter.
constexpr float kPanSpan = 1024;          // finger travel for the proportional span
constexpr int64_t kPanSeconds = 480;      // the longest span
constexpr float kPopupTop = 80;
constexpr ui::Point kSmallPopupOrigin{80, 20};

double WallSeconds() { return fnd::date_now().seconds; }

// What an ad's link may be opened with: web links only.
bool IsWebLink(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }

}  // namespace

// Delayed performs -------------------------------------------------------------------

void VistelPlayerViewController::performLater(const char* name, double delay, bool cancel) {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    // Without a main loop nothing is scheduled, and a pending perform is not cancelled either.
    if (!loop) return;
    // With cancel true the new perform replaces a pending one of the same name. Callers that pass
    // false and want a single pending perform must call cancelPerform themselves first.
    if (cancel) cancelPerform(name);
    loop->perform_after(shared_from_this(), name, Value(), delay);
}

void VistelPlayerViewController::cancelPerform(const char* name) {
    // The object, name and empty Value are the same as those given to perform_after in
    // performLater, so the two describe the same perform.
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_perform(this, name, Value());
}

// Recognisers ------------------------------------------------------------------------

void VistelPlayerViewController::addGestureRecoginzer() {
    // Needs the swipe surface to exist. The non-empty list makes a second call do nothing, so no
    // gesture is handled twice.
    if (!vistelSwipableView || !recognizers_.empty()) return;
    // The controller owns the recognisers through recognizers_, so a strong pointer in their
    // actions would form a cycle and the controller would never be freed.
    std::weak_ptr<VistelPlayerViewController> weak = std::static_pointer_cast<VistelPlayerViewController>(shared_from_this());
    // An aliasing pointer: it shares ownership with the controller but points at its delegate
    // base.
    std::shared_ptr<ui::GestureRecognizerDelegate> delegate(shared_from_this(), static_cast<ui::GestureRecognizerDelegate*>(this));
    auto on = [&](std::shared_ptr<ui::GestureRecognizer> r, std::function<void(VistelPlayerViewController&, ui::GestureRecognizer&)> fn) {
        r->addAction([weak, fn](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) fn(*self, g);
        });
        r->setDelegate(delegate);
        vistelSwipableView->addGestureRecognizer(r);
        recognizers_.push_back(r);
        return r;
    };
    auto single = std::make_shared<ui::TapGestureRecognizer>();
    auto twice = std::make_shared<ui::TapGestureRecognizer>();
    twice->setNumberOfTapsRequired(2);
    // A single tap waits until a double tap is ruled out; otherwise a double tap would also toggle
    // the bars.
    single->requireGestureRecognizerToFail(twice);
    on(single, [](auto& s, auto&) { s.handleSingleTap(); });
    on(twice, [](auto& s, auto&) { s.handleDoubleTap(); });
    // The cast here and those below hold because each handler is attached to a recogniser of the
    // very type it casts to.
    on(std::make_shared<ui::PinchGestureRecognizer>(),
       [](auto& s, ui::GestureRecognizer& g) { s.handlePinch(static_cast<ui::PinchGestureRecognizer&>(g)); });
    // One recogniser per direction; handleSwipe tells them apart by direction().
    for (unsigned direction : {ui::SwipeDirectionUp, ui::SwipeDirectionDown}) {
        auto swipe = std::make_shared<ui::SwipeGestureRecognizer>();
        swipe->setNumberOfTouchesRequired(4);
        swipe->setDirection(direction);
        on(swipe, [](auto& s, ui::GestureRecognizer& g) { s.handleSwipe(static_cast<ui::SwipeGestureRecognizer&>(g)); });
    }
    auto pan = std::make_shared<ui::PanGestureRecognizer>();
    // One finger at most, which keeps the pan apart from the two-finger pinch and the four-finger
    // swipes.
    pan->setMaximumNumberOfTouches(1);
    on(pan, [](auto& s, ui::GestureRecognizer& g) { s.handlePan(static_cast<ui::PanGestureRecognizer&>(g)); });
}

bool VistelPlayerViewController::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, ui::Touch& touch) {
    ui::View* hit = touch.view();
    if (!hit) return true;
    // Buttons and sliders handle their own touches, so the recognisers must not get them. The
    // touch still counts as use of the controls and restarts the hide timer.
    if (hit->is_member_of(ui::Button::class_info()) || hit->is_member_of(VistelProgressSlider::class_info()) ||
        hit->is_member_of(VistelVolumeSlider::class_info())) {
        resetControlAutoHideTime();
        return false;
    }
    if (isSmallLayout() && hit == vistelHeaderView_s.get()) return true;
    // Touches on the picture leave the timer alone, because handleSingleTap cancels and restarts
    // it when the tap is recognised.
    if (hit == vistelBackgroundView.get() || hit == vistelVideoView.get() || hit == vistelSwipableView.get()) return true;
    // What is left is a touch on some other view, such as a bar: it keeps visible bars up for
    // another full delay. With _switchedHMDI set the timer is not touched.
    if (!_switchedHMDI) {
        cancelPerform(kAutoHide);
        if (!_controlHidden) performLater(kAutoHide, kAutoHideDelay, false);
    }
    return true;
}

void VistelPlayerViewController::handleSingleTap() {
    // While the buffering indicator exists a tap can bring the bars up but not put them away; the
    // next line applies the same rule to _switchedHMDI.
    if (_bufferActivityIndicatorView && !_controlHidden) return;
    if (_switchedHMDI && !_controlHidden) return;
    // This flag must be true for a tap to go further. While it is false the tap reaches neither
    // the ad nor the bars.
    if (!_isFirstLoading) return;
    cancelPerform(kAutoHide);
    // The tap counts as a click on the ad only while no ad page is open.
    if (_payType != 0 && _isPlayingAds && !_adsViewController) {
        // The answer is a pair: item 0 is the kind of link, item 1 its address. Kinds 2 and 3 go
        // to the system opener, kind 1 to a page inside the player; an empty address falls through
        // to the plain toggle of the bars.
        const Value ad = call("getAdRelatedUrl:");
        const unsigned kind = ad.at(0).uint_value();
        const std::string url = ad.at(1).text();
        if (!url.empty()) call("reportWhenClickAds:");
        if ((kind == 2 || kind == 3) && !url.empty()) {
            doPause();
            // Only web links go to the opener, which runs no shell.
            if (!IsWebLink(url) || !fnd::Application::shared().open_url(url))
                qnzv_log_info(PAGE_PLAYER, "ad link not opened: %s", url.c_str());
        } else if (kind == 1 && !url.empty()) {
            doPause();
            // An opened page ends the tap here and the bars keep their state; a refused link goes
            // on to toggle them.
            if (openAdPage(url)) return;
        }
    }
    setControlHidden(!_controlHidden);
    // The timer was cancelled above, so it is started again only if this tap has just shown the
    // bars.
    if (!_controlHidden) performLater(kAutoHide, kAutoHideDelay, false);
}

bool VistelPlayerViewController::openAdPage(const std::string& url) {
    // The page's web view would also read local files: web links only.
    if (!IsWebLink(url)) {
        qnzv_log_info(PAGE_PLAYER, "ad page not opened: %s", url.c_str());
        return false;
    }
    // Once this member is set, handleSingleTap stops treating taps as clicks on the ad, so a
    // second page is not stacked on the first.
    _adsViewController = VistelVideoAdsViewController::init();
    _adsViewController->setVistelDelegate(std::static_pointer_cast<VistelPlayerViewController>(shared_from_this()));
    _adsViewController->setUrl(url);
    adjustVideoAdViewSize();
    view().addSubview(_adsViewController->viewRef());
    if (vistelAdsPromptView) vistelAdsPromptView->setBPause(true);
    return true;
}

void VistelPlayerViewController::handleDoubleTap() {
    if (isSmallLayout() || !_enableGesture) return;
    // Modes 1 and 2 swap; any other mode is left as it is.
    if (_movieMode == 2) _movieMode = 1;
    else if (_movieMode == 1) _movieMode = 2;
    ui::View::animateWithDuration(kBarsDuration, [this] { setVistelVideoViewSize(); });
}

void VistelPlayerViewController::handlePinch(ui::PinchGestureRecognizer& pinch) {
    if (isSmallLayout() || !_enableGesture) return;
    // The scale is rebased to 100, so the thresholds below read as percentages of the finger
    // distance at the last rebase.
    if (pinch.state() == ui::GestureState::began) pinch.setScale(100);
    const int before = _movieMode;
    const float scale = pinch.scale();
    if (scale > 100) {
        // In mode 1 the fingers must spread past 130 to reach mode 2. In mode 2 further spreading
        // changes nothing but rebases to 100, so the way back is measured from the widest point:
        // from there the scale must drop below 70. The branch below mirrors this.
        if (_movieMode != 1 || scale > 130) {
            if (_movieMode == 1) _movieMode = 2;
            pinch.setScale(100);
        }
    } else if (_movieMode != 2 || scale < 70) {
        if (_movieMode == 2) _movieMode = 1;
        pinch.setScale(100);
    }
    // The handler runs for each report of the pinch, so the resize is animated only when the mode
    // has really changed.
    if (_movieMode != before) ui::View::animateWithDuration(kBarsDuration, [this] { setVistelVideoViewSize(); });
}

void VistelPlayerViewController::handleSwipe(ui::SwipeGestureRecognizer& swipe) {
    // Unlike the pinch and the double tap, these swipes also work in the small layout.
    if (!_enableGesture) return;
    if (swipe.direction() == ui::SwipeDirectionUp) doPause();
    else if (swipe.direction() == ui::SwipeDirectionDown) doPlay();
}

void VistelPlayerViewController::handlePan(ui::PanGestureRecognizer& pan) {
    if (!_enableGesture || _payType != 0) return;
    const ui::View* surface = vistelSwipableView.get();
    // Limits a target to the film: with a duration of 100, -5 becomes 0 and 130 becomes 100.
    const auto clampTarget = [this](int64_t t) { return std::min(std::max<int64_t>(t, 0), _duration); };
    if (pan.state() == ui::GestureState::changed) {
        const ui::Point t = pan.translationInView(surface);
        const ui::Point v = pan.velocityInView(surface);
        // The direction is decided once and kept until the pan ends, so a sideways seek cannot
        // turn into a volume change halfway. Until one component dominates, reports have no
        // effect.
        if (panDirection_ == 0) {
            if (std::fabs(t.x) > kDirectionRatio * std::fabs(t.y)) panDirection_ = 1;
            else if (std::fabs(t.y) > kDirectionRatio * std::fabs(t.x)) panDirection_ = 2;
        }
        if (panDirection_ == 1) {
            if (_panPopupViewController) {
                // The popup of the last pan is still up: its removal is called off and it is
                // reused, with _beginDuration still at the last target.
                cancelPerform(kRemovePopup);
            } else {
                _panPopupViewController = std::make_shared<PanPopupViewController>();
                // Soon after a seek the last target stays the base, so quick pans add up: a pan
                // that ended at 120 followed by one of +30 gives 150, whatever position the player
                // reports by then. After the window the base is read from the player.
                if (WallSeconds() - _lastSeekTime > kPanContinueWindow)
                    _beginDuration = call("getPlayerCurrentTime:").int64_value();
                // A negative duration would turn into a huge number in the unsigned cast, hence
                // the floor of 0.
                _panPopupViewController->setMaximumValue(uint64_t(std::max<int64_t>(_duration, 0)));
                addPopupView();
            }
            // The speed at the first sideways report fixes the manner for the whole pan: type 1
            // steps by one second per report, type 2 follows the distance.
            if (panType_ == 0) panType_ = std::fabs(v.x) > kFastFlick ? 1 : 2;
            if (panType_ == 2) {
                // For a film of 7200 s the span is 480, so 256 points give 256 * 480 / 1024 = 120
                // s; for a film of 100 s they give 25 s.
                const double offset = double(t.x) * double(std::min(_duration, kPanSeconds)) / kPanSpan;
                // Rounds away from zero so that the smallest movement counts: 1 point over the 480
                // s span is 0.47 and becomes 1, and -0.47 becomes -1.
                const int64_t whole = int64_t(offset > 0 ? std::ceil(offset) : std::floor(offset));
                if (whole != 0) _changedDuration = whole;
            } else {
                // Counts reports, not distance: twenty reports to the right add 20 s.
                _changedDuration += v.x > 0 ? 1 : -1;
            }
            // The base stays unchanged during the pan, so offsets are not added twice. With a base
            // of 100, an offset of -120 shows 0.
            const int64_t target = clampTarget(_beginDuration + _changedDuration);
            if (VistelProgressSlider* slider = activeProgressSlider()) slider->setValue(target);
            _panPopupViewController->setValue(uint64_t(target));
            // The bar's time goes with its slider and the popup (the scrubber's tick waits for the popup to go).
            showTimeLabels(target);
            _previousTimeWhenBuffering = 0;
        } else if (panDirection_ == 2 && t.y != 0) {
            // Hundredths per point: 7 points upward pass -0.07.
            doChangeVolume(std::round(t.y) / 100.0f);
            // Clearing the translation makes the next report carry only new movement; otherwise
            // earlier travel would be applied again.
            pan.setTranslation(ui::Point{}, surface);
        }
        return;
    }
    if (pan.state() != ui::GestureState::ended && pan.state() != ui::GestureState::cancelled) return;
    if (pan.state() == ui::GestureState::ended && panDirection_ == 1) {
        // The offset is folded into the base and then cleared: base 100 and offset 30 become 130
        // and 0, ready for a pan that continues from here.
        _beginDuration = clampTarget(_beginDuration + _changedDuration);
        _changedDuration = 0;
        panType_ = 0;
        _lastSeekTime = WallSeconds();
        // The popup stays up a little longer. Passing true drops an older removal, so this delay
        // counts from the latest pan.
        performLater(kRemovePopup, kPopupRemoveDelay, true);
        VistelProgressSlider* slider = activeProgressSlider();
        // The one seek of the pan is sent when the finger lifts; until then only the slider, popup
        // and labels move. Without a slider the clamped base is used.
        call("setPlayerSeek:", Value(slider ? slider->value() : _beginDuration));
    }
    panDirection_ = 0;
}

VistelProgressSlider* VistelPlayerViewController::activeProgressSlider() const {
    // Null when the current layout has no slider, so callers must check.
    return isSmallLayout() ? vistelProgressSlider_s.get() : vistelProgressSlider.get();
}

void VistelPlayerViewController::addPopupView() {
    if (!_panPopupViewController) return;
    ui::View& popup = _panPopupViewController->view();
    ui::Rect frame = popup.frame();
    // A fixed corner in the small layout, otherwise centred: a popup 200 wide in a view 1024 wide
    // sits at x 412.
    frame.origin = isSmallLayout() ? kSmallPopupOrigin
                                   : ui::Point{(view().bounds().size.width - frame.size.width) / 2, kPopupTop};
    popup.setFrame(frame);
    view().addSubview(_panPopupViewController->viewRef());
}

void VistelPlayerViewController::removePopupView() {
    if (!_panPopupViewController) return;
    // Checking isViewLoaded first avoids asking for the view of a controller that has none yet.
    if (_panPopupViewController->isViewLoaded()) _panPopupViewController->view().removeFromSuperview();
    // The empty pointer is what makes handlePan build a new popup and consider reading the
    // position again.
    _panPopupViewController.reset();
}

// Bars -------------------------------------------------------------------------------

void VistelPlayerViewController::setControlHidden(bool hidden, double duration) {
    // Set before the animations start, so taps and timers that arrive during a slide already see
    // the new state.
    _controlHidden = hidden;
    // Captured by the animation blocks to keep the controller, whose members they read, alive
    // until they have run.
    auto keep = std::static_pointer_cast<VistelPlayerViewController>(shared_from_this());
    // A bar's resting place: at the top, at the bottom, at the right edge of its superview.
    auto bottom = [](const ui::View& v) { return v.superview() ? v.superview()->bounds().size.height - v.frame().size.height : 0; };
    // Like the helper above, gives 0 for a view without a superview. A strip 60 wide in a
    // superview 1024 wide rests at 964.
    auto right = [](const ui::View& v) { return v.superview() ? v.superview()->bounds().size.width - v.frame().size.width : 0; };
    auto moveY = [](ui::View* v, float y) {
        if (!v) return;
        ui::Rect f = v->frame();
        f.origin.y = y;
        v->setFrame(f);
    };
    auto moveX = [](ui::View* v, float x) {
        if (!v) return;
        ui::Rect f = v->frame();
        f.origin.x = x;
        v->setFrame(f);
    };
    // In the small layout the header stays visible and only the control bar slides. This branch
    // returns before _isLock is looked at, so the lock changes nothing here.
    if (isSmallLayout()) {
        for (ui::View* v : {static_cast<ui::View*>(vistelControlView.get()), static_cast<ui::View*>(vistelHeaderView.get()),
                            vistelVolumeView.get()})
            if (v) v->setHidden(true);
        if (vistelHeaderView_s) vistelHeaderView_s->setHidden(false);
        if (lockButton) lockButton->setHidden(true);
        if (volumeSlider) volumeSlider->setHidden(true);
        ui::View* bar = vistelControlView_s.get();
        if (!bar) return;
        // Computed from sizes, not from the bar's current place, so a slide cut short does not
        // shift them. With a superview 240 high and a bar of 40, rest is 200 and away is 240, just
        // below the edge.
        const float rest = bottom(*bar), away = rest + bar->frame().size.height;
        if (!hidden) {
            // Placed off the edge before it is unhidden, so it slides in instead of flashing at
            // its old place.
            moveY(bar, away);
            bar->setHidden(false);
            ui::View::animateWithDuration(duration, 0, ui::AnimationOptionAllowUserInteraction, [=] {
                moveY(bar, rest);
                if (keep->vistelMovieTitle_s) keep->vistelMovieTitle_s->setHidden(false);
            }, [](bool) { ui::Application::shared().setStatusBarHidden(false, false); });
        } else {
            moveY(bar, rest);
            ui::View::animateWithDuration(duration, [=] {
                moveY(bar, away);
                keep->removePickers();
                if (keep->vistelMovieTitle_s) keep->vistelMovieTitle_s->setHidden(true);
            }, [keep](bool) {
                ui::Application::shared().setStatusBarHidden(false, false);
                // Hidden only after the slide, or the movement would not be seen. The member is
                // read again because it may have been cleared meanwhile.
                if (keep->vistelControlView_s) keep->vistelControlView_s->setHidden(true);
            });
        }
        return;
    }
    for (ui::View* v : {static_cast<ui::View*>(vistelHeaderView_s.get()), static_cast<ui::View*>(vistelControlView_s.get())}) if (v) v->setHidden(true);
    ui::View* header = vistelHeaderView.get();
    ui::View* control = vistelControlView.get();
    ui::View* volume = vistelVolumeView.get();
    if (hidden) {
        if (skipHeaderButton) skipHeaderButton->setHidden(true);
        moveY(header, 0);
        ui::View::animateWithDuration(duration, [=] {
            if (control) moveY(control, bottom(*control) + control->frame().size.height);
            if (header) moveY(header, -header->frame().size.height);
            if (volume) moveX(volume, right(*volume) + volume->frame().size.width);
            keep->removePickers();
            keep->setEpisodeButtonSelected(false);
            keep->setDownloadButtonSelected(false);
            keep->hideSidePanels();
            if (keep->lockButton) keep->lockButton->setHidden(true);
            if (keep->volumeSlider) keep->volumeSlider->setHidden(true);
        }, [keep, shown = barsShown_](bool) {
            if (keep->barsShown_ != shown) return;  // shown again meanwhile
            ui::Application::shared().setStatusBarHidden(true, false);
            for (ui::View* v : {static_cast<ui::View*>(keep->vistelHeaderView.get()),
                                static_cast<ui::View*>(keep->vistelControlView.get()), keep->vistelVolumeView.get()})
                if (v) v->setHidden(true);
        });
        return;
    }
    if (lockButton) lockButton->setSelected(_isLock);
    // When locked, only the lock button appears. barsShown_ is not raised here, so the completion
    // of a hide begun just before still hides the bars.
    if (_isLock) {
        if (lockButton) lockButton->setHidden(false);
        return;
    }
    // The bars start just outside their edges and are unhidden only after that; the animation then
    // brings them to rest.
    if (control) moveY(control, bottom(*control) + control->frame().size.height);
    if (header) moveY(header, -header->frame().size.height);
    if (volume) moveX(volume, right(*volume) + volume->frame().size.width);
    // Marks a new showing. A hide that began at 4 finds 5 when it completes and leaves the bars
    // visible; without the count it would hide bars that have just come back.
    ++barsShown_;
    for (ui::View* v : {header, control, volume}) if (v) v->setHidden(false);
    // The bars' buttons take taps while they slide in.
    ui::View::animateWithDuration(duration, 0, ui::AnimationOptionAllowUserInteraction, [=] {
        ui::Application::shared().setStatusBarHidden(false, false);
        if (control) moveY(control, bottom(*control));
        if (header) moveY(header, 0);
        if (volume) moveX(volume, right(*volume));
        if (keep->lockButton) keep->lockButton->setHidden(false);
    }, [weak = std::weak_ptr<VistelPlayerViewController>(keep)](bool) {
        if (auto self = weak.lock()) self->letSidePanelsSelectRowVisible();
    });
}

void VistelPlayerViewController::_playerControlAutoHidden() { setControlHidden(true); }

void VistelPlayerViewController::resetControlAutoHideTime() {
    // The old timer has to go first: performLater is told not to cancel, and a leftover perform
    // would hide the bars early.
    cancelPerform(kAutoHide);
    if (!_controlHidden) performLater(kAutoHide, kAutoHideDelay, false);
}

void VistelPlayerViewController::removePickers() {
    if (_subtitleViewController) {
        if (_subtitleViewController->isViewLoaded()) _subtitleViewController->view().removeFromSuperview();
        _subtitleViewController.reset();
    }
    if (_videoTypeViewController) {
        if (_videoTypeViewController->isViewLoaded()) _videoTypeViewController->view().removeFromSuperview();
        _videoTypeViewController.reset();
        // Closing the video type picker brings back the level button.
        if (movieLevelButton) movieLevelButton->setHidden(false);
    }
}

// Buttons ----------------------------------------------------------------------------

void VistelPlayerViewController::onLockChanged() {
    _isLock = !_isLock;
    _enableGesture = !_isLock;
    // When locking, the bars go at once with duration 0, then the next call shows just the lock
    // button. When unlocking, that call slides all the bars in.
    if (_isLock) setControlHidden(true, 0);
    setControlHidden(false);
}

void VistelPlayerViewController::play() {
    // Both flags are needed for a restart. The second is cleared on the way, so the next play is
    // an ordinary one.
    if (isInSmallMode_ && isAllEpisodesPlayed_) {
        // Played to the end in the small window: from the start again.
        isAllEpisodesPlayed_ = false;
        // A series starts again at its first episode, a single movie at its start.
        if (getRightPlayIndexAfterFinish() == 0) {
            playVodEpisodeBySideOptionsView(0);
        } else {
            _seekToZeroBeforePlay = true;
            doPlay();
        }
    } else {
        doPlay();
    }
    // Follows a restart as well as an ordinary play, so the bars go away once playback is asked
    // for.
    performLater(kAutoHide, kAutoHideDelay, false);
}

void VistelPlayerViewController::pause() {
    doPause();
    // With the timer cancelled, the bars stay up while paused.
    cancelPerform(kAutoHide);
    removeAdsPauseViewController();
}

void VistelPlayerViewController::close() {
    // Full screen reached from the small window is left by turning the device to portrait; the
    // player itself is closed only when one of these flags is false.
    if (isInSmallMode_ && isInFullMode_) {
        ui::Device::currentDevice().setOrientation(ui::DeviceOrientation::portrait);
        return;
    }
    doClose();
}

void VistelPlayerViewController::s_downloadButtonClicked(const Value& sender) {
    // Recorded before the pause, which would otherwise hide the answer; s_resumePlayer reads it
    // later.
    isPlayingState_ = isPlaying();
    // Only a numeric zero keeps the film playing; a sender that is no number, or a nonzero one,
    // pauses it.
    const bool keepPlaying = sender.is_number() && !sender.bool_value();
    if (isPlayingState_ && !keepPlaying) pause();
    call("stopPreLoad:");
    tellDelegate("s_downloadButtonClicked:");
}

void VistelPlayerViewController::s_pausePlayer() {
    isPlayingState_ = isPlaying();
    if (isPlayingState_) pause();
    call("stopPreLoad:");
}

void VistelPlayerViewController::s_resumePlayer() {
    // Playback resumes only if it was running when the state was recorded, so a film the user had
    // paused stays paused. The preview download starts either way.
    if (isPlayingState_) play();
    startPreviewDownload();
}

void VistelPlayerViewController::doSkipHeader() {
    if (skipHeaderButton) skipHeaderButton->setHidden(true);
    _enableSkipHeader = true;
    call("skipMovieHeader:", Value(true));
    call("setPlayerSeek:", Value(int64_t(call("getPlayerMovieTrailerTime:").int_value())));
}

bool VistelPlayerViewController::setPreviousNextAdvanceButton(bool next) {
    const Value info = call("getCurrentAdjacentInfo:");
    // Without an answer the button keeps its state and the caller is told there is no such
    // episode.
    if (info.is_nil() || info.items().empty()) return false;
    // Item 0 stands for the previous episode and item 1 for the next; nonzero means it exists.
    const bool available = info.at(next ? 1 : 0).int_value() != 0;
    if (const auto& button = next ? nextEpisodeButton : previousEpisodeButton) button->setEnabled(available);
    return available;
}

void VistelPlayerViewController::advanceToNextItem() {
    // Refreshes the button and guards the move in one call: at the last episode the button is
    // disabled and nothing else happens.
    if (!setPreviousNextAdvanceButton(true)) return;
    _previousTimeWhenBuffering = 0;
    showPauseButton();
    // The second value gives the direction: true here for the next episode, false in
    // advanceToPreviousItem.
    call("setPlayerEspisode:", Value::array({Value(false), Value(true)}));
}

void VistelPlayerViewController::advanceToPreviousItem() {
    if (!setPreviousNextAdvanceButton(false)) return;
    _previousTimeWhenBuffering = 0;
    showPauseButton();
    call("setPlayerEspisode:", Value::array({Value(false), Value(false)}));
}

void VistelPlayerViewController::enablePlayerButtons() {
    // Covers the buttons of both layouts, so they agree after a change of layout; a button that
    // does not exist is skipped.
    for (auto* b : {&playButton, &pauseButton, &playButton_s, &pauseButton_s}) if (*b) (*b)->setEnabled(true);
}

void VistelPlayerViewController::disablePlayerButtons() {
    for (auto* b : {&playButton, &pauseButton, &playButton_s, &pauseButton_s}) if (*b) (*b)->setEnabled(false);
}
