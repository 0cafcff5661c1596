// The player screen's layout: the background and video views filling the
// area, the gesture surface over them, the top and bottom bars of the full
// layout and of the small window (the "_s" views, 320 x 180), the title
// labels, the ad countdown and the large pause picture; the lock button, the
// header skip, the upright volume panel at the right, the state indicators,
// the prompt area; the top bar's subtitle button and episode and download
// entries; the bottom bar's seek row (elapsed time, seek bar, total) over
// the button row: the previous and next episode at its ends, the centred
// panel between them (play, size, mute, the profile group with the
// definition button, the sound group with the pop-up volume's button). Buttons send
// their actions to the screen; the bars lie on the gesture surface, whose
// recognisers leave their buttons and sliders alone. 480 x 320 points,
// 568 x 320 on a 4-inch phone; the tablet's layout is the same views on
// 1024 x 768.
#include "PlayerComponent/Controller/VistelPlayerViewController.h"

#include "PlayerComponent/Slider/VistelSlider.h"
#include "PlayerComponent/Slider/VistelVolumeSliderH.h"
#include "PlayerComponent/VistelAdsPromptView.h"
#include "PlayerComponent/VistelBarViews.h"
#include "PlayerComponent/VistelCoreTextLabel.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "QN/UIDevice+QN.h"
#include "Render/VistelVideoView.h"
#include "host/ui/color.h"
#include "host/ui/controls.h"

namespace {

// The full layout's top bar: the status bar's band (shown with the bars,
// over the bar's top) and under it the row of the close button and title.
constexpr float kStatusBand = 20;
constexpr float kHeaderRow = 44;
constexpr float kHeaderHeight = kStatusBand + kHeaderRow;
constexpr float kSeekRow = 24;
constexpr float kPanelHeight = 50;
constexpr float kControlHeight = kSeekRow + kPanelHeight;
constexpr float kPanelWidth = 275;
constexpr float kGroupWidth = 65;
constexpr float kEntryWidth = 71;
constexpr float kSmallWidth = 320;
constexpr float kSmallBarHeight = 30;
constexpr float kButton = 44;

constexpr float kVolumeWidth = 40;

std::shared_ptr<ui::Button> barButton(const char* image, ui::Rect frame) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setImage(vistel_bundleImage(image), ui::ControlStateNormal);
    return button;
}

// A button of the bars sending its action to the screen.
std::shared_ptr<ui::Button> actionButton(ui::LayoutLoader& loader, const char* image, ui::Rect frame, const char* action) {
    auto button = image ? barButton(image, frame) : std::make_shared<ui::Button>(frame);
    button->addTarget(loader.owner(), action, ui::ControlEventTouchUpInside);
    return button;
}

std::shared_ptr<ui::Label> barLabel(ui::Rect frame, float size) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setTextColor(ui::Color::white());
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::system(size));
    return label;
}

void BuildPlayerScreen(ui::LayoutLoader& loader, ui::Size area) {
    const float w = area.width, h = area.height;
    const unsigned fill = ui::FlexibleWidth | ui::FlexibleHeight;
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, w, h));
    root->setBackgroundColor(ui::Color::black());
    root->setAutoresizesSubviews(true);

    auto background = loader.make<VistelVideoBackgroundView>();
    background->setFrame(ui::Rect(0, 0, w, h));
    background->setAutoresizingMask(fill);
    root->addSubview(background);

    auto video = std::make_shared<VistelVideoView>(ui::Rect(0, 0, w, h));
    video->setAutoresizingMask(fill);
    root->addSubview(video);

    auto swipable = std::make_shared<ui::View>(ui::Rect(0, 0, w, h));
    swipable->setAutoresizingMask(fill);
    root->addSubview(swipable);

    auto pause = std::make_shared<ui::ImageView>(vistel_bundleImage("player_pause_big"));
    pause->setFrame(ui::Rect((w - 80) / 2, (h - 80) / 2, 80, 80));
    // Centred in either layout (in the small window it would lie over the enlarge button).
    pause->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin |
                               ui::FlexibleBottomMargin);
    pause->setHidden(true);
    root->addSubview(pause);

    auto ads = VistelAdsPromptView::initWithFrame(ui::Rect(w - 60, kHeaderHeight + 8, 50, 30));
    root->addSubview(ads);

    // The full layout's bars.
    auto header = loader.make<VistelHeaderView>();
    header->setFrame(ui::Rect(0, 0, w, kHeaderHeight));
    header->setBackgroundColor(ui::Color::rgba255(0, 0, 0, 0.6f));
    header->setAutoresizingMask(ui::FlexibleWidth);
    swipable->addSubview(header);
    auto close = actionButton(loader, "player_btn_close", ui::Rect(0, kStatusBand, kButton, kButton), "close:");
    header->addSubview(close);
    auto title = loader.make<VistelCoreTextLabel>();
    title->setFrame(ui::Rect(kButton, kStatusBand, w - kButton - 220, kHeaderRow));
    title->setTextColor(ui::Color::white());
    title->setBackgroundColor(ui::Color::clear());
    header->addSubview(title);
    auto subtitle = actionButton(loader, nullptr, ui::Rect(w - 214, kStatusBand + 7, 64, 30), "switchMovieSubtitle:");
    subtitle->setTitle(fnd::UString("字幕"), ui::ControlStateNormal);
    subtitle->setAutoresizingMask(ui::FlexibleLeftMargin);
    subtitle->setHidden(true);
    header->addSubview(subtitle);
    // The episode and download entries (a button and its arrow each), shown by the side panels.
    auto entry = [&](float x, const char* text, std::shared_ptr<ui::Button>& button, std::shared_ptr<ui::ImageView>& arrow) {
        auto view = std::make_shared<ui::View>(ui::Rect(x, kStatusBand, kEntryWidth, kHeaderRow));
        view->setAutoresizingMask(ui::FlexibleLeftMargin);
        button = std::make_shared<ui::Button>(ui::Rect(0, 7, 55, 30));
        button->setTitle(fnd::UString(text), ui::ControlStateNormal);
        button->setHidden(true);
        view->addSubview(button);
        arrow = std::make_shared<ui::ImageView>(vistel_bundleImage("icon_function_more_normal"));
        arrow->setFrame(ui::Rect(55, 14, 16, 16));
        arrow->setHidden(true);
        view->addSubview(arrow);
        header->addSubview(view);
        return view;
    };
    std::shared_ptr<ui::Button> episodeButton, downloadButton;
    std::shared_ptr<ui::ImageView> episodeArrow, downloadArrow;
    auto episodeView = entry(w - kEntryWidth - 5, "剧集", episodeButton, episodeArrow);
    auto downloadView = entry(w - 2 * kEntryWidth - 5, "下载", downloadButton, downloadArrow);

    auto lock = actionButton(loader, "player_btn_unlock", ui::Rect(10, (h - kButton) / 2, kButton, kButton), "onLockChanged:");
    lock->setImage(vistel_bundleImage("player_btn_lock"), ui::ControlStateSelected);
    lock->setAutoresizingMask(ui::FlexibleTopMargin | ui::FlexibleBottomMargin);
    swipable->addSubview(lock);
    auto skip = actionButton(loader, nullptr, ui::Rect(w - 110 - kVolumeWidth, kHeaderHeight + 10, 100, 30), "doSkipHeader:");
    skip->setTitle(fnd::UString("跳过片头"), ui::ControlStateNormal);
    skip->setBackgroundColor(ui::Color::rgba255(0, 0, 0, 0.6f));
    skip->setAutoresizingMask(ui::FlexibleLeftMargin);
    skip->setHidden(true);
    swipable->addSubview(skip);
    auto muted = std::make_shared<ui::ImageView>(vistel_bundleImage("volume_wnd_btn_0_normal"));
    muted->setFrame(ui::Rect((w - 40) / 2 + 60, (h - 40) / 2, 40, 40));
    muted->setHidden(true);
    root->addSubview(muted);
    // The state indicators, placed from the tablet's right edge by the screen.
    auto state = std::make_shared<ui::View>(ui::Rect(1024 - 10, kHeaderHeight + 10, 10, 50));
    state->setBackgroundColor(ui::Color::clear());
    root->addSubview(state);

    // The upright volume panel at the right edge.
    const float volumeHeight = h - kHeaderHeight - kControlHeight;
    auto volume = std::make_shared<VistelVolumeView>(ui::Rect(w - kVolumeWidth, kHeaderHeight, kVolumeWidth, volumeHeight));
    volume->setBackgroundColor(ui::Color::rgba255(0, 0, 0, 0.6f));
    volume->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleHeight);
    swipable->addSubview(volume);
    auto percent = barLabel(ui::Rect(0, 0, kVolumeWidth, 20), 10);
    percent->setTextAlignment(ui::TextAlignment::center);
    volume->addSubview(percent);
    const float sliderLength = volumeHeight - 20 - kVolumeWidth - 8;
    auto volumeSlider = std::make_shared<VistelVolumeSlider>(ui::Rect(0, 0, sliderLength, 20));
    volumeSlider->setCenter(ui::Point{kVolumeWidth / 2, 24 + sliderLength / 2});
    volume->addSubview(volumeSlider);
    auto muteH = actionButton(loader, "volume_wnd_btn_1_normal", ui::Rect(0, volumeHeight - kVolumeWidth, kVolumeWidth, kVolumeWidth), "mute:");
    volume->addSubview(muteH);

    auto control = loader.make<VistelControlView>();
    control->setFrame(ui::Rect(0, h - kControlHeight, w, kControlHeight));
    control->setBackgroundColor(ui::Color::rgba255(0, 0, 0, 0.6f));
    control->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    swipable->addSubview(control);
    // The seek row.
    auto speed = barLabel(ui::Rect(4, 2, 56, 20), 12);
    control->addSubview(speed);
    auto progress = VistelProgressSlider::make(ui::Rect(62, 2, w - 124, 20));
    progress->setAutoresizingMask(ui::FlexibleWidth);
    control->addSubview(progress);
    auto time = barLabel(ui::Rect(w - 60, 2, 56, 20), 12);
    time->setAutoresizingMask(ui::FlexibleLeftMargin);
    control->addSubview(time);
    // The button panel, centred under it.
    auto panel = std::make_shared<ui::View>(ui::Rect((w - kPanelWidth) / 2, kSeekRow, kPanelWidth, kPanelHeight));
    panel->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin);
    control->addSubview(panel);
    auto play = actionButton(loader, "player_btn_play", ui::Rect(0, 3, kButton, kButton), "play:");
    auto pauseButton = actionButton(loader, "player_btn_pause", ui::Rect(0, 3, kButton, kButton), "pause:");
    panel->addSubview(play);
    panel->addSubview(pauseButton);
    // The episode steps at the ends of the button row, dim while there is no
    // such episode (none before a load tells).
    auto previous = actionButton(loader, "player_btn_previous", ui::Rect(10, kSeekRow + 3, kButton, kButton),
                                 "advanceToPreviousItem:");
    previous->setImage(vistel_bundleImage("player_btn_previous_disable"), ui::ControlStateDisabled);
    previous->setAutoresizingMask(ui::FlexibleRightMargin);
    previous->setEnabled(false);
    control->addSubview(previous);
    auto next = actionButton(loader, "player_btn_next", ui::Rect(w - 10 - kButton, kSeekRow + 3, kButton, kButton),
                             "advanceToNextItem:");
    next->setImage(vistel_bundleImage("player_btn_next_disable"), ui::ControlStateDisabled);
    next->setAutoresizingMask(ui::FlexibleLeftMargin);
    next->setEnabled(false);
    control->addSubview(next);
    auto mode = actionButton(loader, "controlbar_expand_normal", ui::Rect(50, 9, 40, 32), "switchMovieMode:");
    panel->addSubview(mode);
    auto mute = actionButton(loader, "volume_wnd_btn_1_normal", ui::Rect(96, 3, kButton, kButton), "mute:");
    panel->addSubview(mute);
    auto profile = std::make_shared<ui::View>(ui::Rect(kPanelWidth - 2 * kGroupWidth, 0, kGroupWidth, kPanelHeight));
    panel->addSubview(profile);
    auto level = actionButton(loader, nullptr, ui::Rect(0, 10, kGroupWidth, 30), "switchMovieType:");
    level->setHidden(true);
    profile->addSubview(level);
    // TV-out, left of the panel: shown only while an external screen can take the video.
    auto hmdi = actionButton(loader, "player_btn_tvout", ui::Rect(4, kSeekRow + 3, kButton, kButton), "switchHMDI:");
    hmdi->setImage(vistel_bundleImage("player_btn_tvout_hover"), ui::ControlStateHighlighted);
    hmdi->setHidden(true);
    control->addSubview(hmdi);
    auto sound = std::make_shared<ui::View>(ui::Rect(kPanelWidth - kGroupWidth, 0, kGroupWidth, kPanelHeight));
    panel->addSubview(sound);
    // The pop-up volume's button: level bars, not the mute button's speaker.
    auto volumeButton = actionButton(loader, "player_btn_volume_normal", ui::Rect(10, 3, kButton, kButton), "onVolumeButtonClick:");
    volumeButton->setImage(vistel_bundleImage("player_btn_volume_hover"), ui::ControlStateHighlighted);
    sound->addSubview(volumeButton);

    // The pop-up volume, over the screen (off the gesture surface), placed over its button when opened.
    auto volumePopup = std::make_shared<ui::View>(ui::Rect(0, 0, 140, 36));
    volumePopup->setBackgroundColor(ui::Color::rgba255(0, 0, 0, 0.8f));
    volumePopup->setHidden(true);
    root->addSubview(volumePopup);
    auto volumeControl = std::make_shared<ui::Slider>(ui::Rect(10, 6, 120, 24));
    volumeControl->setMinimumValue(0);
    volumeControl->setMaximumValue(1);
    volumeControl->addTarget(loader.owner(), "sliderVolumeChanged:", ui::ControlEventValueChanged);
    volumePopup->addSubview(volumeControl);

    // The prompt area: the download prompt (its label 110), added to and removed from the favourites.
    auto hub = std::make_shared<ui::View>(ui::Rect((w - 220) / 2, (h - 40) / 2 - 50, 220, 40));
    hub->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin |
                             ui::FlexibleBottomMargin);
    hub->setHidden(true);
    root->addSubview(hub);
    const std::pair<int, const char*> prompts[] = {{VistelPlayerViewController::kHubDownloadTag, "已加入下载列表"},
                                                   {VistelPlayerViewController::kHubFavouredTag, "已添加到收藏"},
                                                   {VistelPlayerViewController::kHubUnfavouredTag, "已取消收藏"}};
    for (const auto& [tag, text] : prompts) {
        auto prompt = std::make_shared<ui::View>(ui::Rect(0, 0, 220, 40));
        prompt->setBackgroundColor(ui::Color::rgba255(0, 0, 0, 0.7f));
        prompt->setTag(tag);
        prompt->setHidden(true);
        auto label = barLabel(ui::Rect(0, 0, 220, 40), 14);
        label->setTextAlignment(ui::TextAlignment::center);
        label->setText(fnd::UString(text));
        if (tag == VistelPlayerViewController::kHubDownloadTag) label->setTag(VistelPlayerViewController::kHubDownloadLabelTag);
        prompt->addSubview(label);
        hub->addSubview(prompt);
    }

    // The small window's bars, shown by its own layout.
    auto header_s = loader.make<VistelHeaderView>();
    header_s->setFrame(ui::Rect(0, 0, kSmallWidth, kSmallBarHeight));
    header_s->setHidden(true);
    swipable->addSubview(header_s);
    // The small header stays up while the bars come and go: at its left the
    // window's way back (it closes the player, and with it the page that
    // shows it), at its right the download button, which hands the tap to
    // that page.
    auto close_s = actionButton(loader, "player_btn_close", ui::Rect(0, 0, kSmallBarHeight, kSmallBarHeight), "close:");
    header_s->addSubview(close_s);
    auto download_s = actionButton(loader, "small_download_normal",
                                   ui::Rect(kSmallWidth - kSmallBarHeight, 0, kSmallBarHeight, kSmallBarHeight),
                                   "s_downloadButtonClicked:");
    download_s->setImage(vistel_bundleImage("small_download_pressed"), ui::ControlStateHighlighted);
    download_s->setImage(vistel_bundleImage("small_download_disable"), ui::ControlStateDisabled);
    header_s->addSubview(download_s);
    auto title_s = loader.make<VistelCoreTextLabel>();
    title_s->setFrame(ui::Rect(kSmallBarHeight + 4, 0, kSmallWidth - 2 * kSmallBarHeight - 8, kSmallBarHeight));
    title_s->setTextColor(ui::Color::white());
    title_s->setBackgroundColor(ui::Color::clear());
    header_s->addSubview(title_s);
    auto control_s = loader.make<VistelControlView>();
    // At the bottom of whatever area the screen's view gets (the window is sized after loading).
    control_s->setFrame(ui::Rect(0, h - kSmallBarHeight, kSmallWidth, kSmallBarHeight));
    control_s->setAutoresizingMask(ui::FlexibleTopMargin);
    control_s->setHidden(true);
    swipable->addSubview(control_s);
    auto play_s = actionButton(loader, "player_btn_play", ui::Rect(0, 0, kSmallBarHeight, kSmallBarHeight), "play:");
    auto pause_s = actionButton(loader, "player_btn_pause", ui::Rect(0, 0, kSmallBarHeight, kSmallBarHeight), "pause:");
    control_s->addSubview(play_s);
    control_s->addSubview(pause_s);
    auto time_s = std::make_shared<ui::Label>(ui::Rect());
    time_s->setFrame(ui::Rect(kSmallBarHeight + 6, 0, 120, kSmallBarHeight));
    time_s->setTextColor(ui::Color::white());
    time_s->setBackgroundColor(ui::Color::clear());
    time_s->setFont(ui::Font::system(10));
    control_s->addSubview(time_s);
    auto progress_s = VistelProgressSlider::make(ui::Rect(160, 5, kSmallWidth - 250, 20));
    control_s->addSubview(progress_s);
    auto volume_s = std::make_shared<VistelVolumeSlider>(ui::Rect(kSmallWidth - 84, 5, 44, 20));
    control_s->addSubview(volume_s);
    // At its right end the button that enlarges the window to full screen.
    auto enlarge_s = actionButton(loader, "small_enlarge_normal",
                                  ui::Rect(kSmallWidth - kSmallBarHeight, 0, kSmallBarHeight, kSmallBarHeight),
                                  "s_enlargeButtonClicked:");
    enlarge_s->setImage(vistel_bundleImage("small_enlarge_pressed"), ui::ControlStateHighlighted);
    control_s->addSubview(enlarge_s);

    loader.connect("vistelBackgroundView", background);
    loader.connect("vistelVideoView", video);
    loader.connect("vistelSwipableView", swipable);
    loader.connect("pauseImageView", pause);
    loader.connect("vistelAdsPromptView", ads);
    loader.connect("vistelHeaderView", header);
    loader.connect("vistelMovieTitle", title);
    loader.connect("vistelControlView", control);
    loader.connect("controlPanel", panel);
    loader.connect("playButton", play);
    loader.connect("pauseButton", pauseButton);
    loader.connect("timeLabel", time);
    loader.connect("vistelHeaderView_s", header_s);
    loader.connect("vistelMovieTitle_s", title_s);
    loader.connect("vistelControlView_s", control_s);
    loader.connect("playButton_s", play_s);
    loader.connect("pauseButton_s", pause_s);
    loader.connect("downloadButton_s", download_s);
    loader.connect("timeLabel_s", time_s);
    loader.connect("vistelProgressSlider_s", progress_s);
    loader.connect("closeButton", close);
    loader.connect("subtitleButton", subtitle);
    loader.connect("movieLevelButton", level);
    loader.connect("lockButton", lock);
    loader.connect("skipHeaderButton", skip);
    loader.connect("muteImageView", muted);
    loader.connect("stateToolbar", state);
    loader.connect("vistelVolumeView", volume);
    loader.connect("percentVolumeLabel", percent);
    loader.connect("vistelVolumeSliderH", volumeSlider);
    loader.connect("muteVolumeButtonH", muteH);
    loader.connect("previousEpisodeButton", previous);
    loader.connect("nextEpisodeButton", next);
    loader.connect("speedLabel", speed);
    loader.connect("vistelProgressSlider", progress);
    loader.connect("movieModeButton", mode);
    loader.connect("muteVolumeButton", mute);
    loader.connect("episodeView", episodeView);
    loader.connect("episodeButton", episodeButton);
    loader.connect("episodeArrow", episodeArrow);
    loader.connect("downloadView", downloadView);
    loader.connect("downloadButton", downloadButton);
    loader.connect("downloadArrow", downloadArrow);
    loader.connect("profileButtonContainer", profile);
    loader.connect("soundButtonContainer", sound);
    loader.connect("volumeButton", volumeButton);
    loader.connect("volumeSlider", volumePopup);
    loader.connect("vistelVolumeSlider", volume_s);
    loader.connect("vistelHubPromptView", hub);
    loader.connect("enlargeButton_s", enlarge_s);
    loader.connect("hmdiButton", hmdi);
    loader.connect("view", root);
}

}  // namespace

void registerVistelPlayerLayouts() {
    static const bool registered = [] {
        ui::registerLayout(VistelPlayerViewController::kPhoneLayout, [](ui::LayoutLoader& l) {
            BuildPlayerScreen(l, ui::Size{UIDeviceQN::isIphone5() ? 568.0f : 480.0f, 320});
        });
        ui::registerLayout(VistelPlayerViewController::kPadLayout,
                           [](ui::LayoutLoader& l) { BuildPlayerScreen(l, ui::Size{1024, 768}); });
        return true;
    }();
    (void)registered;
}
