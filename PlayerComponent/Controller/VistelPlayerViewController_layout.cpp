// The player screen's layout: the background and video views filling the
// area, the gesture surface over them, the top and bottom bars of the full
// layout and of the small window (the "_s" views, 320 x 180), the title
// labels, the ad countdown and the large pause picture. 480 x 320 points,
// 568 x 320 on a 4-inch phone; the tablet's layout is the same views on
// 1024 x 768.
#include "PlayerComponent/Controller/VistelPlayerViewController.h"

#include "PlayerComponent/VistelAdsPromptView.h"
#include "PlayerComponent/VistelBarViews.h"
#include "PlayerComponent/VistelCoreTextLabel.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "QN/UIDevice+QN.h"
#include "Render/VistelVideoView.h"
#include "host/ui/color.h"

namespace {

constexpr float kHeaderHeight = 44;
constexpr float kControlHeight = 50;
constexpr float kSmallWidth = 320;
constexpr float kSmallHeight = 180;
constexpr float kSmallBarHeight = 30;
constexpr float kButton = 44;

std::shared_ptr<ui::Button> barButton(const char* image, ui::Rect frame) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setImage(vistel_bundleImage(image), ui::ControlStateNormal);
    return button;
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
    pause->setHidden(true);
    root->addSubview(pause);

    auto ads = VistelAdsPromptView::initWithFrame(ui::Rect(w - 60, kHeaderHeight + 8, 50, 30));
    root->addSubview(ads);

    // The full layout's bars.
    auto header = loader.make<VistelHeaderView>();
    header->setFrame(ui::Rect(0, 0, w, kHeaderHeight));
    header->setBackgroundColor(ui::Color::rgba255(0, 0, 0, 0.6f));
    header->setAutoresizingMask(ui::FlexibleWidth);
    root->addSubview(header);
    auto title = loader.make<VistelCoreTextLabel>();
    title->setFrame(ui::Rect(kButton, 0, w - 2 * kButton, kHeaderHeight));
    title->setBackgroundColor(ui::Color::clear());
    header->addSubview(title);

    auto control = loader.make<VistelControlView>();
    control->setFrame(ui::Rect(0, h - kControlHeight, w, kControlHeight));
    control->setBackgroundColor(ui::Color::rgba255(0, 0, 0, 0.6f));
    control->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    root->addSubview(control);
    auto panel = std::make_shared<ui::View>(ui::Rect(0, 0, w, kControlHeight));
    control->addSubview(panel);
    auto play = barButton("player_btn_play", ui::Rect(4, 3, kButton, kButton));
    auto pauseButton = barButton("player_btn_pause", ui::Rect(4, 3, kButton, kButton));
    panel->addSubview(play);
    panel->addSubview(pauseButton);
    auto time = std::make_shared<ui::Label>(ui::Rect());
    time->setFrame(ui::Rect(kButton + 12, 0, 140, kControlHeight));
    time->setTextColor(ui::Color::white());
    time->setBackgroundColor(ui::Color::clear());
    time->setFont(ui::Font::system(12));
    panel->addSubview(time);

    // The small window's bars, shown by its own layout.
    auto header_s = loader.make<VistelHeaderView>();
    header_s->setFrame(ui::Rect(0, 0, kSmallWidth, kSmallBarHeight));
    header_s->setHidden(true);
    root->addSubview(header_s);
    auto title_s = loader.make<VistelCoreTextLabel>();
    title_s->setFrame(ui::Rect(8, 0, kSmallWidth - 16, kSmallBarHeight));
    title_s->setBackgroundColor(ui::Color::clear());
    header_s->addSubview(title_s);
    auto control_s = loader.make<VistelControlView>();
    control_s->setFrame(ui::Rect(0, kSmallHeight - kSmallBarHeight, kSmallWidth, kSmallBarHeight));
    control_s->setHidden(true);
    root->addSubview(control_s);
    auto play_s = barButton("player_btn_play", ui::Rect(0, 0, kSmallBarHeight, kSmallBarHeight));
    auto pause_s = barButton("player_btn_pause", ui::Rect(0, 0, kSmallBarHeight, kSmallBarHeight));
    control_s->addSubview(play_s);
    control_s->addSubview(pause_s);
    auto time_s = std::make_shared<ui::Label>(ui::Rect());
    time_s->setFrame(ui::Rect(kSmallBarHeight + 6, 0, 120, kSmallBarHeight));
    time_s->setTextColor(ui::Color::white());
    time_s->setBackgroundColor(ui::Color::clear());
    time_s->setFont(ui::Font::system(10));
    control_s->addSubview(time_s);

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
    loader.connect("timeLabel_s", time_s);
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
