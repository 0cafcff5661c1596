// The player screen's choices: the definition button and its picker, the
// size button and the video view's size by mode, the subtitle picker, which
// controls are enabled and shown, and the loading background by play type.
#include <algorithm>
#include <cmath>

#include "PlayerComponent/Controller/NSBundle+Extension.h"
#include "PlayerComponent/Controller/VistelPlayerViewController.h"
#include "PlayerComponent/VistelAdsPromptView.h"
#include "PlayerComponent/VistelBarViews.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "PlayerComponent/VistelMovieModeResource.h"
#include "PlayerComponent/VistelPauseAdsViewController.h"
#include "PlayerComponent/VistelSubtileViewController.h"
#include "PlayerControl/PlayerAdapter.h"
#include "QN/QNTextUtil.h"
#include "QN/qnzv_log.h"
#include "Render/VistelVideoView.h"
#include "iVistelLogic/Ads/CAds.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "host/ui/screen.h"

using fnd::Value;

namespace {

constexpr const char* kSubtitleLayout = "VistelSubtitleView";
// Title used on phones in place of the level's own when _payType is not zero.
constexpr const char* kAdStandardTitle = "标清";

// The picker's texts while switching to a level.
const char* SwitchingText(int level) {
    // Any level outside 1 to 4 gives a null pointer, which the caller has to test before it shows
    // the text.
    switch (level) {
    case 1: return "切换至流畅";
    case 2: return "切换至标清";
    case 3: return "切换至高清";
    case 4: return "切换至超清";
    default: return nullptr;
    }
}

// The display level as an index of the picker's tables (level 1-4, else the nearest).
int LevelIndex(int level) { return std::clamp(level - 1, 0, VistelVideoTypeViewController::kLevels - 1); }

}  // namespace


// Redraws the definition button from the level the player reports. Phones get a text title, other
// devices get pictures. A nonzero _payType overrides the level in both cases, so the button then
// shows the standard entry whatever is playing.
void VistelPlayerViewController::updateMovieLevelButton() {
    if (!movieLevelButton) return;
    // LevelIndex keeps the lookups below inside their tables: level 3 gives index 2, and a level
    // of 0 or less gives index 0.
    const int index = LevelIndex(call("getCurrentDisplayLevel:").int_value());
    if (_isIphoneDevice) {
        const fnd::UString title = _payType != 0 ? fnd::UString(kAdStandardTitle)
                                                 : VistelVideoTypeViewController::buttonTitles()[size_t(index)];
        for (unsigned state : {ui::ControlStateNormal, ui::ControlStateHighlighted, ui::ControlStateDisabled})
            movieLevelButton->setTitle(title, state);
        return;
    }
    const std::string& normal = _payType != 0 ? VistelVideoTypeViewController::disableStandardImageName()
                                              : VistelVideoTypeViewController::enableNormalImageNames()[size_t(index)];
    const std::string& highlighted = _payType != 0 ? VistelVideoTypeViewController::disableStandardImageName()
                                                   : VistelVideoTypeViewController::enableHighlightImageNames()[size_t(index)];
    movieLevelButton->setImage(vistel_bundleImage(normal), ui::ControlStateNormal);
    movieLevelButton->setImage(vistel_bundleImage(highlighted), ui::ControlStateHighlighted);
    movieLevelButton->setImage(vistel_bundleImage(normal), ui::ControlStateDisabled);
}

// Builds a new picker on each call, fills it with the level flags and the current level, adds it
// to the screen and then moves its rows over the button. A null sender is accepted: the picker
// gets an empty button frame and the rows stay where the picker put them.
void VistelPlayerViewController::switchMovieType(ui::View* sender) {
    _videoTypeViewController = VistelVideoTypeViewController::init();
    _videoTypeViewController->setLevelButtonFrame(sender ? sender->frame() : ui::Rect());
    // The pointer shares ownership with this controller but points at its VistelTableViewDelegate
    // base. It needs the controller to be held by a shared_ptr already, since shared_from_this()
    // throws otherwise.
    _videoTypeViewController->setDelegate(
        std::shared_ptr<VistelTableViewDelegate>(shared_from_this(), static_cast<VistelTableViewDelegate*>(this)));
    std::vector<unsigned> flags;
    const Value levels = call("getMovieDisplayLevelInfo:");
    for (const Value& flag : levels.items()) flags.push_back(flag.uint_value());
    _videoTypeViewController->setMovieLevelsArray(std::move(flags));
    const int level = call("getCurrentDisplayLevel:").int_value();
    // A level of 0 or less becomes 1 before the cast, because a negative number cast to unsigned
    // would turn into a huge level.
    _videoTypeViewController->setMovieLevel(unsigned(level <= 0 ? 1 : level));
    view().addSubview(_videoTypeViewController->viewRef());
    // The rows stand right over the button that opened them, wherever the
    // bar has put it (its panel narrows when a group is hidden).
    if (sender && sender->window()) {
        // The picker's view was added to the screen just above, so the button's rectangle can now
        // be converted into the picker's own coordinates.
        ui::View& picker = _videoTypeViewController->view();
        const ui::Rect button = sender->convertRectToView(sender->bounds(), &picker);
        for (int n = 1; n <= VistelVideoTypeViewController::kLevels; ++n)
            if (ui::View* rows = _videoTypeViewController->contentView(n)) {
                ui::Rect f = rows->frame();
                // Floored at 0 because std::clamp needs its upper bound to be no less than its
                // lower one, and rows wider than the picker would make the difference negative.
                const float most = std::max(0.f, picker.bounds().size.width - f.size.width);
                // Centres the rows on the button but keeps them inside the picker. With a picker
                // 768 wide, rows 200 wide and the button's middle at 700, the wish is 600 and the
                // limit 568, so x becomes 568.
                f.origin.x = std::clamp(button.mid_x() - f.size.width / 2, 0.f, most);
                rows->setFrame(f);
            }
    }
}

// Opens a new subtitle picker with the texts of _arraySubtitleInfo in their order, so a row number
// is also an index into that array. The selection is set last, once the texts are in and the view
// is on the screen.
void VistelPlayerViewController::switchMovieSubtitle() {
    _subtitleViewController = VistelSubtileViewController::initWithNibName(kSubtitleLayout);
    _subtitleViewController->setDelegate(
        std::shared_ptr<VistelTableViewDelegate>(shared_from_this(), static_cast<VistelTableViewDelegate*>(this)));
    std::vector<fnd::UString> texts;
    for (const Value& item : _arraySubtitleInfo.items()) texts.push_back(fnd::UString(item.text()));
    _subtitleViewController->setSubtitlesArray(std::move(texts));
    view().addSubview(_subtitleViewController->viewRef());
    _subtitleViewController->setSelectIndex(int(_subtitleSelectIndex));
}

// Both pickers report their choice here, and the address of the sender tells them apart. The value
// is a level for the definition picker and a row index for the subtitle picker. A picker that is
// no longer held matches neither branch and is ignored.
void VistelPlayerViewController::tableViewSelectRow(ui::ViewController& picker, int value) {
    qnzv_log_info(PAGE_PLAYER, "module:%p start", static_cast<void*>(this));
    if (_videoTypeViewController && &picker == _videoTypeViewController.get()) {
        int current = call("getCurrentDisplayLevel:").int_value();
        // The same floor as in switchMovieType, so picking level 1 while the player reports none
        // counts as no change.
        if (current <= 0) current = 1;
        if (value != current) {
            // While this is set, enableControlsWhenAds leaves the definition button alone, so the
            // end of an ad cannot enable it in the middle of a switch.
            _switchedMovieLevel = true;
            if (vistelProgressSlider) vistelProgressSlider->setUserInteractionEnabled(false);
            call("setPlayerMovieLevel:", Value(value));
            setControlHidden(true);
            if (const char* text = SwitchingText(value)) showActivityView(text);
            if (movieLevelButton) movieLevelButton->setEnabled(false);
            _previousTimeWhenBuffering = 0;
            removePlayerTimeObserver();
        }
        // Runs for an unchanged level too: tapping the current row just closes the picker.
        removePickers();
        if (movieLevelButton) movieLevelButton->setHidden(false);
        return;
    }
    if (_subtitleViewController && &picker == _subtitleViewController.get()) {
        // Choosing the subtitle already in use sends nothing to the player and only closes the
        // picker.
        if (unsigned(value) != _subtitleSelectIndex) {
            _subtitleSelectIndex = unsigned(value);
            call("SelectPlayerMovieSubtitle:", Value(value));
        }
        removePickers();
    }
}

// Acts only for a picker still held, so a late notice from one that has been replaced does not
// close its successor.
void VistelPlayerViewController::tableViewControllerDidDismissPopover(ui::ViewController& picker) {
    if ((_subtitleViewController && &picker == _subtitleViewController.get()) ||
        (_videoTypeViewController && &picker == _videoTypeViewController.get()))
        removePickers();
}

void VistelPlayerViewController::updateMovieModeButton() {
    if (!movieModeButton) return;
    // The mode comes from the player and not from _movieMode. A negative answer is shown as mode
    // 0.
    const int mode = std::max(call("getPlayerMovieMode:").int_value(), 0);
    movieModeButton->setImage(vistel_bundleImage(VistelMovieModeResource::normalImageName(mode)), ui::ControlStateNormal);
    movieModeButton->setImage(vistel_bundleImage(VistelMovieModeResource::highlightImageName(mode)),
                              ui::ControlStateHighlighted);
    movieModeButton->setImage(vistel_bundleImage(VistelMovieModeResource::normalImageName(mode)), ui::ControlStateDisabled);
}

void VistelPlayerViewController::switchMovieMode() {
    // Steps through 0, 1, 2 and back to 0. The player is told before the button is redrawn,
    // because updateMovieModeButton asks the player for the mode.
    _movieMode = (_movieMode + 1) % 3;
    call("setPlayerMovieMode:", Value(_movieMode));
    updateMovieModeButton();
}

// Sizes the video view for the current mode, with L the longer side of the area and S the shorter.
// Mode 0 stretches to L by S, and mode 1 fits the whole picture inside. For a 1280x640 film on
// 1024x768, r is 2, which exceeds 1.33, so mode 1 gives 1024x512.
void VistelPlayerViewController::setVistelVideoViewSize() {
    if (_switchedHMDI || !vistelVideoView) return;
    const Value size = call("getMovieSize:");
    const double pw = size.at(0).double_value(), ph = size.at(1).double_value();
    const ui::Rect area = isSmallLayout() ? view().frame() : ui::Screen::main().bounds();
    const double L = std::max(area.size.width, area.size.height), S = std::min(area.size.width, area.size.height);
    const bool known = pw != 0 && ph != 0;
    // When either side of the film is 0 its shape is unknown. The area's own ratio stands in,
    // which also avoids a division by zero.
    const double r = known ? pw / ph : L / S;
    double w = L, h = S;
    if (_movieMode == 1) {
        if (L / S < r) {
            h = std::ceil(L / r);
        } else {
            w = std::ceil(S * r);
        }
    } else if (_movieMode == 2) {
        // Mode 2 works from the bounds the view has now, so its result depends on the mode before
        // it. After mode 1 left the 1280x640 film at 1024x512, the width equals L, so w becomes
        // 768 * 2 = 1536 with h at 768, and the picture covers the area.
        const ui::Size current = vistelVideoView->bounds().size;
        if (double(current.width) == L) {
            w = std::ceil(S * r);
        } else if (double(current.height) == S) {
            h = known ? std::ceil(L * (ph / pw)) : S;
        }
    }
    vistelVideoView->setBounds(ui::Rect(area.origin, ui::Size{float(w), float(h)}));
    // Centring comes after the resize, so a picture wider than L overhangs by the same amount on
    // the left and right.
    vistelVideoView->setCenter(ui::Point{float(L / 2), float(S / 2)});
}

void VistelPlayerViewController::enableControlView() {
    if (vistelControlView) vistelControlView->setUserInteractionEnabled(true);
}

void VistelPlayerViewController::disableControlView() {
    if (vistelControlView) vistelControlView->setUserInteractionEnabled(false);
}

// Switches the controls of both layouts together; any of them may be absent. The definition button
// is left as it is while a level switch is under way, see tableViewSelectRow.
void VistelPlayerViewController::enableControlsWhenAds(bool enable) {
    if (movieModeButton) movieModeButton->setEnabled(enable);
    if (movieLevelButton && !_switchedMovieLevel) movieLevelButton->setEnabled(enable);
    for (auto* b : {&playButton, &pauseButton, &playButton_s, &pauseButton_s}) if (*b) (*b)->setEnabled(enable);
    for (auto* s : {&vistelProgressSlider, &vistelProgressSlider_s}) if (*s) (*s)->setUserInteractionEnabled(enable);
}

void VistelPlayerViewController::setButtonsHide() {
    for (auto* b : {&subtitleButton, &movieLevelButton, &skipHeaderButton}) if (*b) (*b)->setHidden(true);
    // Hands back the episode button's present state so that only the download entry changes here.
    // A missing button counts as hidden.
    setButtonHiddenOfEpisode(!episodeButton || episodeButton->isHidden(), true);
    const bool online = movieType_ == 0 || movieType_ == 6;
    // Has to follow the loop above, which hid this button for every type. Type 11 gets it as well,
    // since setMovieType stores it as 0.
    if (online && movieLevelButton) movieLevelButton->setHidden(false);
    if (_isIphoneDevice) setProfileButtonHide(!online);
}

void VistelPlayerViewController::setButtonHiddenOfEpisode(bool episodeHidden, bool downloadHidden) {
    // A nonzero _payType hides both entries, whatever the caller asked for.
    if (_payType != 0) episodeHidden = downloadHidden = true;
    setEpisodeButtonHide(episodeHidden);
    setDownloadButtonHide(downloadHidden);
    if (!episodeView || !downloadView) return;
    ui::Rect frame = episodeView->frame();
    // Download takes the episode entry's place only when it is shown alone; otherwise it sits
    // kDownloadViewShift to the left. The position is worked out from episodeView each time, so
    // repeated calls do not add up.
    if (!(episodeHidden && !downloadHidden)) frame.origin.x -= kDownloadViewShift;
    downloadView->setFrame(frame);
}

void VistelPlayerViewController::setEpisodeButtonHide(bool hidden) {
    if (episodeButton) episodeButton->setHidden(hidden);
    if (episodeArrow) episodeArrow->setHidden(hidden);
}

void VistelPlayerViewController::setDownloadButtonHide(bool hidden) {
    if (downloadButton) {
        downloadButton->setHidden(hidden);
        // Only the low byte of canBeDownload_ counts: 0x101 enables the button, 0x100 does not.
        downloadButton->setEnabled((canBeDownload_ & 0xff) != 0);
    }
    // With display type 3 the arrow keeps whatever state it had, even when the button changes.
    if (downloadArrow && _displayType != 3) downloadArrow->setHidden(hidden);
}

namespace {

void SelectEntry(ui::Button* button, ui::ImageView* arrow, bool selected) {
    if (button) button->setSelected(selected);
    if (arrow) arrow->setImage(vistel_bundleImage(selected ? "icon_function_more_selected" : "icon_function_more_normal"));
}

}  // namespace

void VistelPlayerViewController::setEpisodeButtonSelected(bool selected) {
    SelectEntry(episodeButton.get(), episodeArrow.get(), selected);
}

void VistelPlayerViewController::setDownloadButtonSelected(bool selected) {
    SelectEntry(downloadButton.get(), downloadArrow.get(), selected);
}

// Hides or shows the profile group and closes the gap it leaves: the sound group moves into its
// place, and the panel narrows and is centred again. With a panelRect_ 600 wide, a group 70 wide
// and a view width of 1024, hiding gives a width of 530 at x 247.
void VistelPlayerViewController::setProfileButtonHide(bool hidden) {
    if (!profileButtonContainer) return;
    profileButtonContainer->setHidden(hidden);
    // Starts from the stored panelRect_ and not from the panel's present frame, so hiding twice
    // does not narrow the panel twice.
    float W = std::trunc(panelRect_.size.width);
    if (soundButtonContainer) {
        if (hidden) soundButtonContainer->setFrame(profileButtonContainer->frame());
        else soundButtonContainer->setFrame(ui::Rect(210, 0, 65, 50));
    }
    if (hidden) W -= profileButtonContainer->frame().size.width;
    if (controlPanel)
        controlPanel->setFrame(ui::Rect((getVideoViewWidth() - W) / 2, panelRect_.origin.y, W, panelRect_.size.height));
}

float VistelPlayerViewController::getVideoViewWidth() {
    // The longer side is the width in landscape, even when the frame is still reported in
    // portrait.
    const ui::Size size = view().frame().size;
    return std::max(size.width, size.height);
}

void VistelPlayerViewController::addAdsPauseViewController() {
    // Pause ads are requested only for type 0 with a zero _payType, and not while the network is
    // down or ads are skipped.
    if (_isNetworkDisconnect || _enableSkipAds || movieType_ != 0 || _payType != 0) return;
    const Value params = call("getPauseAdsParams:");
    const std::string host = QNLogicSetting(ADS_AD_LIST_HOST_KEY);
    if (host.empty()) return;  // no ad service
    // The ids go into the query as its values, never as more of it.
    const std::string url = "http://" + host + "/adlistrequest?positionid=" + kPauseAdsPosition + "&ipadpause=1&pid=" +
                            qn_urlEncodedString(params.at(0).text()) +
                            "&movieid=" + qn_urlEncodedString(params.at(1).text());
    call("reportWhenClickAds:");
    // Takes down any earlier ad first, so at most one is held and on the screen.
    removeAdsPauseViewController();
    _adsPauseViewController = VistelPauseAdsViewController::init();
    _adsPauseViewController->setVistelDelegate(std::static_pointer_cast<VistelPlayerViewController>(shared_from_this()));
    _adsPauseViewController->setUrl(url);
    view().addSubview(_adsPauseViewController->viewRef());
}

void VistelPlayerViewController::removeAdsPauseViewController() {
    if (!_adsPauseViewController) return;
    if (_adsPauseViewController->isViewLoaded()) _adsPauseViewController->view().removeFromSuperview();
    _adsPauseViewController.reset();
}

void VistelPlayerViewController::setMovieType(unsigned type) {
    // Type 11 is stored as 0, so every later test of movieType_ treats the two alike.
    movieType_ = type == 11 ? 0 : type;
    // Types above 1 drop the selection of both entries and close the side panels, so nothing of
    // the previous film's panels stays open.
    if (movieType_ > 1) {
        setEpisodeButtonSelected(false);
        setDownloadButtonSelected(false);
        hideSidePanels();
    }
    reDrawBackgroundView(!isSmallLayout());
    if (vistelAdsPromptView) vistelAdsPromptView->setHidden(true);
}
