// VistelPlayerViewController: the side panels of a phone (the episodes or
// the related movies of what plays, and the download panel), their entries
// in the top bar, the download state on the download buttons, the prompts
// of a download and a favourite, favourites, sharing, another episode and a
// related movie.
#include <array>
#include <string>

#include "PlayerComponent/Controller/PlayerReportCallbacks.h"
#include "PlayerComponent/Controller/VistelPlayerViewController.h"
#include "PlayerComponent/VistelBarViews.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "QN/qnzv_log.h"
#include "host/ui/label.h"
#include "iVistelUI/Common/VistelMovieData.h"

using fnd::Value;

namespace {

constexpr int kDisplayTypeDirectDownload = 3;  // the download entry asks for the current episode at once
constexpr float kDownloadTitleInsetDirect = 17, kDownloadTitleInset = 12;
// These numbers are also row positions in kDownloadLooks: 1, 3 and 4 are its second, fourth and
// fifth rows. A change to the order of the table has to be matched here.
constexpr int kStateNotDownloadable = 1, kStateFailed = 4, kStateFinished = 3;

// The small download button's pictures by download state (normal, highlighted; nullptr: none).
struct DownloadLook {
    const char* normal;
    const char* highlighted;
};
// Indexed directly by the state that getCurrentMovieCanBeDownload: answers. updateDownloadButton()
// checks the range first, and a state outside 0 to 6 gets the same empty look as the last row.
constexpr std::array<DownloadLook, 7> kDownloadLooks = {{
    {"small_download_normal", "small_download_pressed"},      // may be downloaded
    {"small_download_normal", "small_download_pressed"},      // may not be downloaded
    {"small_download_finish", "small_download_finish"},       // waiting or running
    {"small_download_finish", "small_download_finish"},       // finished
    {"headbar_download_failed", "headbar_download_failed_hover"},
    {"small_download_finish", "small_download_finish"},       // paused
    {nullptr, nullptr},                                       // no player control
}};
// Set for the disabled control state whatever the row, so a disabled small button shows this
// picture and the row's own pictures appear once it is enabled.
constexpr const char* kDownloadDisabledLook = "small_download_disable";

// A null name gives a null image without a lookup, which is how the last row of the table ends up
// with no picture.
std::shared_ptr<ui::Image> LookImage(const char* name) { return name ? vistel_bundleImage(name) : nullptr; }

// Whether a state lets the small download button be used.
bool DownloadUsable(int state) { return state != kStateNotDownloadable && state != kStateFailed; }

}  // namespace

// Binds message names to methods, so callers reach them by string. The names passed to addTarget()
// in makeSidePanels() must match the ones here letter for letter, because the compiler does not
// compare them.
void VistelPlayerViewController::definePanelOperations(fnd::Class::Builder<VistelPlayerViewController>& ops) {
    using S = VistelPlayerViewController;
    // The adapter's answers.
    ops.def("setVodDetailInfo:", &S::setVodDetailInfo);
    // The name lists three arguments but the method takes a single Value holding them all, and
    // reads the third with at(2).
    ops.def("setVodDetailsAndRelatives:relatives:params:", &S::setVodDetailsAndRelatives);
    ops.def("setLocalVodDetails:aIndex:", &S::setLocalVodDetails);
    ops.def("handleSideOptionViewForLocalPlaying", [](S& s) { s.handleSideOptionViewForLocalPlaying(); });
    // The top bar's entries and the share button.
    ops.def("episodesButtonClicked:", [](S& s) { s.episodesButtonClicked(); });
    ops.def("downloadMovieToLocal:", [](S& s) { s.downloadMovieToLocal(); });
    ops.def("sendMessageToTwitter:", [](S& s) { s.sendMessageToTwitter(); });
    // The facade's commands.
    ops.def("startDownloadMovie:", [](S& s, const Value& v) { s.startDownloadMovie(v.bool_value()); });
    ops.def("playVodEpisodeBySideOptionsView:", [](S& s, const Value& v) { s.playVodEpisodeBySideOptionsView(v.int_value()); });
    // The argument arrives as a plain object reference; the method itself checks that it is a
    // movie and ignores anything else.
    ops.def("playVodRelativeBySideOptionsView:", [](S& s, const Value& v) { s.playVodRelativeBySideOptionsView(v.object()); });
    // The panels' poster requests, outside their protocol.
    ops.def("reqEpisodePosterBySideOptionsView:", [](S& s, const Value& v) { s.reqEpisodePosterBySideOptionsView(v.int_value()); });
    ops.def("reqRelativePosterBySideOptionsView:", [](S& s, const Value& v) { s.reqRelativePosterBySideOptionsView(v.int_value()); });
    ops.def("getRightPlayIndexAfterFinish", [](S& s) { return Value(s.getRightPlayIndexAfterFinish()); });
}

// The panels ------------------------------------------------------------------------------

void VistelPlayerViewController::makeSidePanels() {
    // The buttons are wired before the device test, so they send their messages on a tablet too.
    // There the handlers must cope with panels that were never made.
    if (episodeButton) episodeButton->addTarget(shared_from_this(), "episodesButtonClicked:", ui::ControlEventTouchUpInside);
    if (downloadButton) downloadButton->addTarget(shared_from_this(), "downloadMovieToLocal:", ui::ControlEventTouchUpInside);
    // Panels exist on a phone alone and are made once; a later call keeps the existing pair.
    // Elsewhere both pointers stay null, which is why the methods below test them before use.
    if (!_isIphoneDevice || _sideOptionsViewController) return;
    auto self = std::static_pointer_cast<VistelPlayerViewController>(shared_from_this());
    // Both panels are of one class and start with neither episodes nor relatives, so
    // updateEpisodesButton() keeps the entry hidden until a panel reports one of them. The
    // delegate is handed over as a weak pointer, so that this handover does not make the panels
    // and the screen that owns them keep each other alive.
    for (auto* panel : {&_sideOptionsViewController, &_downloadOptionsViewController}) {
        *panel = SideOptionsViewController_iPhone::initWithNibName("SideOptionsViewController_iPhone");
        (*panel)->setDelegate(std::weak_ptr<SideOptionsViewDelegate>(self));
        (*panel)->setCanEpisodes(false);
        (*panel)->setCanRelatives(false);
    }
    // This flag is the one difference in setup between the two panels.
    _downloadOptionsViewController->setIsDownload(true);
}

// Asks isViewLoaded() before touching view(), so a panel that was never opened answers false
// without its view being needed. A null panel, a view outside any superview and a hidden view also
// count as not shown.
bool VistelPlayerViewController::isPanelShown(SideOptionsViewController_iPhone* panel) {
    return panel && panel->isViewLoaded() && panel->view().superview() && !panel->view().isHidden();
}

void VistelPlayerViewController::showPanel(SideOptionsViewController_iPhone& panel) {
    // Over the video and the bars, so that a touch on a list never reaches the gesture surface.
    if (panel.view().superview().get() != &view()) view().addSubview(panel.viewRef());
    else view().bringSubviewToFront(&panel.view());
    // Closing a panel hides its view but leaves it in the hierarchy. A second opening therefore
    // takes the bring-to-front branch above, and this line is what makes the panel visible again.
    panel.view().setHidden(false);
}

// Leaves the selected state of the two buttons alone; closeSidePanels() is the call that resets
// both.
void VistelPlayerViewController::hideSidePanels() {
    for (const auto& panel : {_sideOptionsViewController, _downloadOptionsViewController})
        if (panel && panel->isViewLoaded()) panel->view().setHidden(true);
}

// Both panels closed and their buttons unselected (a layout switch; the panels are
// laid over the screen's view when they open, so there is nothing to move).
void VistelPlayerViewController::closeSidePanels() {
    setEpisodeButtonSelected(false);
    setDownloadButtonSelected(false);
    hideSidePanels();
}

void VistelPlayerViewController::letSidePanelsSelectRowVisible() {
    for (const auto& panel : {_sideOptionsViewController, _downloadOptionsViewController})
        if (panel) panel->letEpisodeCtrlSelectRowVisible();
}

void VistelPlayerViewController::setVodDetailInfo(const Value& info) {
    // A nil info keeps the previous permission, though the panels below still receive the nil.
    // onDownloadItemClick() refuses every item while this value is 0.
    if (!info.is_nil()) canBeDownload_ = info.at(10).int_value();
    for (const auto& panel : {_sideOptionsViewController, _downloadOptionsViewController})
        if (panel) panel->setVodDetailInfo(info);
}

void VistelPlayerViewController::setVodDetailsAndRelatives(const Value& all) {
    for (const auto& panel : {_sideOptionsViewController, _downloadOptionsViewController})
        if (panel) panel->setVodDetailsAndRelatives(all);
    // The third element goes on to the delegate. The button update has to stay after the loop,
    // because it reads canEpisodes() and canRelatives() from a panel that has just been given the
    // new data.
    tellDelegate("updateCurrentPlayingInfo:", all.at(2));
    updateEpisodesButton();
}

// Fills the panels without refreshing the top bar; for local playing that is done by
// handleSideOptionViewForLocalPlaying().
void VistelPlayerViewController::setLocalVodDetails(const Value& all) {
    for (const auto& panel : {_sideOptionsViewController, _downloadOptionsViewController})
        if (panel) panel->setLocalVodDetails(all);
}

// Types above 1 lose the episode entry, type 1 gets it according to what the panel holds, and type
// 0 is left as it is. The second argument repeats the download button's present visibility, so
// that hiding one entry does not change the other. hideActivityView() also calls this when loading
// ends.
void VistelPlayerViewController::handleSideOptionViewForLocalPlaying() {
    if (movieType_ > 1)
        setButtonHiddenOfEpisode(true, !downloadButton || downloadButton->isHidden());
    else if (movieType_ == 1)
        updateEpisodesButton();
}

// Answers 0 when the side panel has episodes and -1 when it has none or does not exist; no other
// index is returned.
int VistelPlayerViewController::getRightPlayIndexAfterFinish() const {
    return _sideOptionsViewController && _sideOptionsViewController->canEpisodes() ? 0 : -1;
}

void VistelPlayerViewController::reqEpisodePosterBySideOptionsView(int index) { call("reqEpisodePoster:", Value(index)); }
void VistelPlayerViewController::reqRelativePosterBySideOptionsView(int index) { call("reqRelativePoster:", Value(index)); }

// The entries ------------------------------------------------------------------------------

void VistelPlayerViewController::episodesButtonClicked() {
    if (_controlHidden || !_sideOptionsViewController) return;
    // The download panel is closed first, so the two panels are not open on top of each other.
    selectDownloadButton(false);
    _sideOptionsViewController->updateEpisodesViewSize();
    // Works as a toggle: a visible panel gives open = false and is closed, while a hidden or never
    // loaded one gives true and is opened.
    selectEpisodeButton(!isPanelShown(_sideOptionsViewController.get()));
}

void VistelPlayerViewController::selectEpisodeButton(bool open) {
    SideOptionsViewController_iPhone* panel = _sideOptionsViewController.get();
    // The button's state is set before the null test, so it is also reset on a device without
    // panels.
    setEpisodeButtonSelected(open);
    if (!panel) return;
    if (!open) {
        // A view that was never loaded has nothing to hide, and the test avoids reaching for it
        // just to close it.
        if (panel->isViewLoaded()) panel->view().setHidden(true);
        return;
    }
    showPanel(*panel);
    // Episodes win when the panel has both lists. With neither, the panel is shown but no list is
    // chosen. The list must be on show before its current row is selected and scrolled to.
    if (panel->canEpisodes()) {
        panel->showEpisodesView();
        panel->letEpisodeCtrlSelectRowVisible();
        panel->scrollsToSelectRow();
    } else if (panel->canRelatives()) {
        panel->showRelativeView();
        panel->letEpisodeCtrlSelectRowVisible();
    }
}

// Mirrors selectEpisodeButton() for the download panel, except that anything without episodes
// falls back to the related movies without asking canRelatives().
void VistelPlayerViewController::selectDownloadButton(bool open) {
    SideOptionsViewController_iPhone* panel = _downloadOptionsViewController.get();
    setDownloadButtonSelected(open);
    if (!panel) return;
    if (!open) {
        if (panel->isViewLoaded()) panel->view().setHidden(true);
        return;
    }
    showPanel(*panel);
    if (panel->canEpisodes()) panel->showEpisodesView();
    else panel->showRelativeView();
    panel->letEpisodeCtrlSelectRowVisible();
}

void VistelPlayerViewController::updateEpisodesButton() {
    // Read up front and passed through unchanged, since setButtonHiddenOfEpisode() takes both
    // entries at once and this method is to decide about the episode entry alone.
    const bool downloadHidden = !downloadButton || downloadButton->isHidden();
    SideOptionsViewController_iPhone* panel = _sideOptionsViewController.get();
    if (!panel || (!panel->canEpisodes() && !panel->canRelatives())) {
        setButtonHiddenOfEpisode(true, downloadHidden);
        return;
    }
    if (episodeButton) {
        // The title, "episodes" or "related", follows the same precedence as
        // selectEpisodeButton(), so the button names the list it will open. It is set for three
        // control states to read the same when pressed or selected.
        const fnd::UString title(panel->canEpisodes() ? "剧集" : "相关");
        for (unsigned state : {ui::ControlStateNormal, ui::ControlStateHighlighted, ui::ControlStateSelected})
            episodeButton->setTitle(title, state);
    }
    setButtonHiddenOfEpisode(false, downloadHidden);
}

void VistelPlayerViewController::updateDownloadButton() {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    const int state = call("getCurrentMovieCanBeDownload:").int_value();
    if (_isIphoneDevice) {
        // A first setting from the state alone; the steps below may override it, so their order
        // matters.
        if (downloadButton_s) downloadButton_s->setEnabled(DownloadUsable(state));
        const bool episodeHidden = !episodeButton || episodeButton->isHidden();
        setButtonHiddenOfEpisode(episodeHidden, state == kStateNotDownloadable || _payType != 0);
        // An online movie keeps its download entry; only the small button says no.
        if ((!downloadButton || downloadButton->isHidden()) && movieType_ == 0) {
            // For example, with state 1 and movieType_ 0 the call above asks for the download
            // entry to be hidden, and this one brings it back while the small button is disabled.
            setButtonHiddenOfEpisode(episodeHidden, false);
            if (downloadButton_s) downloadButton_s->setEnabled(false);
        }
        if (isSmallLayout() && downloadButton_s) {
            // The lower bound is tested before the cast to size_t, so a negative state never
            // becomes an index. A state of -1 or 7 yields null pictures instead of reading past
            // the table.
            const DownloadLook look = state >= 0 && size_t(state) < kDownloadLooks.size() ? kDownloadLooks[size_t(state)]
                                                                                          : DownloadLook{nullptr, nullptr};
            downloadButton_s->setImage(LookImage(look.normal), ui::ControlStateNormal);
            downloadButton_s->setImage(LookImage(look.highlighted), ui::ControlStateHighlighted);
            downloadButton_s->setImage(vistel_bundleImage(kDownloadDisabledLook), ui::ControlStateDisabled);
            // While the control bar takes no touches the small button is disabled whatever the
            // state.
            const bool barTakesTouches = vistelControlView && vistelControlView->isUserInteractionEnabled();
            if (!barTakesTouches) downloadButton_s->setEnabled(false);
            else if (DownloadUsable(state)) downloadButton_s->setEnabled(true);
            // Comes last so that payment overrides the state: with state 0 and a nonzero _payType
            // the line above enables the button and this one disables it again.
            if (barTakesTouches && _payType != 0) downloadButton_s->setEnabled(false);
        }
    }
    // Stands outside the phone branch, so a finished download ends the timer started by
    // startDownloadMovie() on a tablet as well.
    if (state == kStateFinished) stopDownloadObserverTimer();
}

// Downloads --------------------------------------------------------------------------------

void VistelPlayerViewController::reportDownloadClick() {
    const PlayerReportCallbacks& cb = player_report_callbacks();
    if (!cb.click_report) return;
    // Without a side panel the movie is reported as "0".
    const int movie = _sideOptionsViewController ? _sideOptionsViewController->movieId() : 0;
    cb.click_report(Value(), Value(std::to_string(movie)), Value(kDownloadClickId));
}

void VistelPlayerViewController::downloadMovieToLocal() {
    if (_controlHidden) return;
    // In this mode no panel is opened: the delegate is asked for the current episode at once,
    // unless the state is 1. The click is reported even if the delegate does not respond to the
    // message.
    if (_displayType == kDisplayTypeDirectDownload) {
        if (call("getCurrentMovieCanBeDownload:").int_value() == kStateNotDownloadable) return;
        qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
        if (fnd::Ref d = delegate(); d && d->responds_to("playerDownloadButtonClick:"))
            d->perform("playerDownloadButtonClick:", call("getDownloadParams:"));
        reportDownloadClick();
        return;
    }
    if (!_downloadOptionsViewController) return;
    // The episode panel is closed before the download panel is toggled, the counterpart of what
    // episodesButtonClicked() does.
    selectEpisodeButton(false);
    _downloadOptionsViewController->updateEpisodesViewSize();
    selectDownloadButton(!isPanelShown(_downloadOptionsViewController.get()));
}

// Takes the same path as the top bar's entry, including its refusal while the controls are hidden.
void VistelPlayerViewController::downloadMovieBySideOptionsView() { downloadMovieToLocal(); }

void VistelPlayerViewController::onDownloadItemClick(int episodeIndex) {
    // The permission was stored by setVodDetailInfo(). Past it, the delegate gets the same message
    // as in direct mode, but with parameters built for the chosen item.
    if (canBeDownload_ == 0) return;
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    if (fnd::Ref d = delegate(); d && d->responds_to("playerDownloadButtonClick:"))
        d->perform("playerDownloadButtonClick:", call("getDownloadParams:", Value(episodeIndex)));
    reportDownloadClick();
}

// The prompts --------------------------------------------------------------------------------

void VistelPlayerViewController::showHubPrompt(int tag) {
    if (!vistelHubPromptView) return;
    std::vector<std::shared_ptr<ui::View>> prompts;
    // Only the three prompts are collected, so other subviews of the hub keep their state.
    for (const auto& sub : vistelHubPromptView->subviews())
        if (sub->tag() == kHubDownloadTag || sub->tag() == kHubFavouredTag || sub->tag() == kHubUnfavouredTag)
            prompts.push_back(sub);
    for (const auto& p : prompts)
        if (p->tag() == tag) {
            // Made visible but fully transparent before the animation, because a hidden view would
            // not be seen fading in.
            p->setHidden(false);
            p->setAlpha(0);
        }
    vistelHubPromptView->setHidden(false);
    // The chosen prompt fades in while the others fade out. These are hidden only in the
    // completion, so their fade can be seen. Both closures copy the list and so keep the views
    // alive until the animation is over.
    ui::View::animateWithDuration(kHubFadeDuration, [prompts, tag] {
        for (const auto& p : prompts) p->setAlpha(p->tag() == tag ? 1 : 0);
    }, [prompts, tag](bool) {
        for (const auto& p : prompts) p->setHidden(p->tag() != tag);
    });
    performLater(kHubAutoHide, kHubShownTime, true);
}

void VistelPlayerViewController::startDownloadMovie(bool added) {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    if (vistelHubPromptView)
        if (auto* label = dynamic_cast<ui::Label*>(vistelHubPromptView->viewWithTag(kHubDownloadLabelTag)))
            label->setText(fnd::UString(added ? "下载任务添加成功" : "已下载!"));
    showHubPrompt(kHubDownloadTag);
    // Stopped before being started, so that repeated downloads do not leave several observer
    // timers running.
    stopDownloadObserverTimer();
    startDownloadObserverTimer();
}

void VistelPlayerViewController::favoriteMovieBySideOptionsView(const Value& state) {
    // The first element picks the prompt, and the whole value is then passed on. The prompt does
    // not wait for the result of that call.
    showHubPrompt(state.at(0).bool_value() ? kHubFavouredTag : kHubUnfavouredTag);
    call("addOrDeleteVodFavoriteToHistory:", state);
}

void VistelPlayerViewController::sendMessageToTwitter() {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    tellDelegate("playerTwitterButtonClick:", call("getMovieEspisodeInfo:"));
}

// The panels' other messages ------------------------------------------------------------------

void VistelPlayerViewController::onTabbarTouched(ui::ViewController&) { removeAdsPauseViewController(); }

void VistelPlayerViewController::onDisplayTypeChanged(int displayType) {
    // Remembered because downloadMovieToLocal() chooses between asking at once and opening the
    // panel by it.
    _displayType = displayType;
    const bool direct = displayType == kDisplayTypeDirectDownload;
    if (downloadArrow) downloadArrow->setHidden(direct);
    if (downloadButton) {
        // The insets are read back first, so that the left one changes, to 17 without the arrow or
        // 12 with it, and the other three keep their values.
        ui::EdgeInsets insets = downloadButton->titleEdgeInsets();
        insets.left = direct ? kDownloadTitleInsetDirect : kDownloadTitleInset;
        downloadButton->setTitleEdgeInsets(insets);
    }
}

void VistelPlayerViewController::onVideoItemClicked() { setControlHidden(true); }

void VistelPlayerViewController::playVodGetRelativeInfoFromDetail(const Value& movie) {
    tellDelegate("playVodGetRelativeInfoFromDetail:", movie);
}

// Another episode, a related movie ------------------------------------------------------------

void VistelPlayerViewController::playVodEpisodeBySideOptionsView(int episode) {
    qnzv_log_info(PAGE_PLAYER, "module:%p start episode:%d", static_cast<void*>(this), episode);
    // Works on a copy, padded to at least three elements so that index 2 exists. An empty array
    // becomes two default values followed by the episode; elements already present are kept.
    Value::Array params = videoParams_.items();
    if (params.size() < 3) params.resize(3);
    params[2] = Value(episode);
    // Under the first-launch guide the load waits: it is to load this episode.
    if (finish_btn) {
        // The chosen episode is stored for the waiting load, and nothing is sent to the player
        // yet.
        videoParams_ = Value::array(std::move(params));
        return;
    }
    if (isSmallLayout()) removeAdView();
    _previousTimeWhenBuffering = 0;
    showPauseButton();
    if (downloadButton) downloadButton->setEnabled(false);
    call("setPlayerEspisode:", Value::array({Value(true), Value(episode)}));
    // Nothing loaded yet: the episode is loaded afresh.
    if (vistelControlView && !vistelControlView->isUserInteractionEnabled())
        call("reqPlayerLoad:", Value::array(std::move(params)));
}

void VistelPlayerViewController::playVodRelativeBySideOptionsView(const fnd::Ref& object) {
    // A null reference or an object of another class gives a null pointer here, and the request is
    // dropped before any state changes.
    auto movie = std::dynamic_pointer_cast<VistelMovieData>(object);
    if (!movie) return;
    qnzv_log_info(PAGE_PLAYER, "module:%p start movie:%d", static_cast<void*>(this), movie->movieId);
    setMovieType(movieType_);
    showActivityView("");
    _previousTimeWhenBuffering = 0;
    showPauseButton();
    // The id and the parameters are stored before the close is requested, so whatever runs at its
    // end already finds the new movie.
    _relativeMovieId = movie->movieId;
    // The close's end reloads with these (the current movie still closing).
    videoParams_ = movie->playParams();
    call("reqPlayerClose:");

    updateMovieTitle(Value::array({Value(""), Value("")}));
    if (timeLabel) timeLabel->setText(fnd::UString(_isIphoneDevice ? "00:00:00" : "00:00:00/00:00:00"));
    if (speedLabel) speedLabel->setHidden(true);
    if (vistelProgressSlider) {
        // An empty range leaves no position of the previous movie to show or drag to while the
        // next one loads.
        vistelProgressSlider->setMinimumValue(0);
        vistelProgressSlider->setMaximumValue(0);
        vistelProgressSlider->setValue(0);
        vistelProgressSlider->setBufferValue(0);
    }
    _duration = 0;
    _availableDuration = 0;
    if (pauseImageView) pauseImageView->setHidden(true);
    disableControlView();
    enableAllControls(false);
    // These three calls do the same as closeSidePanels().
    setEpisodeButtonSelected(false);
    setDownloadButtonSelected(false);
    hideSidePanels();
    setVideoViewHidden(true);

    setMovieType(movieType_);
    // Starts no timer while the adapter answers a total of 0 or less; syncScrubber() below then
    // keeps the slider's range at zero if the total is 0.
    initScrubberTimer();
    showPauseButton();
    syncScrubber();
    setButtonsHide();
    updateDownloadButton();
    updateStateButton();
    // Stop precedes start to keep a single speed timer across changes of movie.
    stopSpeedObserverTimer();
    startSpeedObserverTimer();
}
