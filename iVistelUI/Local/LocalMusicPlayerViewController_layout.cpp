// The audio page's layout, landscape on the main screen's long side: the
// top bar (back button, the file's name), and at the bottom the position row
// (elapsed time, slider, total time) over the control row (previous, play
// and pause in one place, next; the mute button and the volume slider at the
// right). The images come from the page when it loads.
#include "iVistelUI/Local/LocalMusicPlayerViewController.h"

#include <algorithm>

#include "host/ui/layout.h"
#include "host/ui/screen.h"

namespace {

constexpr float kStatusBar = 20;  // the status bar shows over the top bar
// 20 + 44 = 64: the bar reaches up behind the status bar, and its contents start at kStatusBar.
constexpr float kHeadHeight = kStatusBar + 44;
constexpr float kButton = 44;
constexpr float kTimeWidth = 60;
constexpr float kRowHeight = 30;
constexpr float kVolumeWidth = 100;
constexpr float kVolumeHeight = 18;
constexpr float kGap = 16;

// The button gets no image here; initUI supplies those once the outlets are connected. The action
// name must be one that the page's class table defines.
std::shared_ptr<ui::Button> PageButton(ui::LayoutLoader& loader, const ui::Rect& frame, const char* action) {
    auto button = std::make_shared<ui::Button>(frame);
    button->addTarget(loader.owner(), action, ui::ControlEventTouchUpInside);
    return button;
}

std::shared_ptr<ui::Label> TimeLabel(const ui::Rect& frame, ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::system(12));
    label->setTextColor(ui::Color::white());
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(alignment);
    // Shows "00:00:00" until the first timer tick writes real times.
    label->setText(fnd::UString(LocalMusicPlayerViewController::_formatTime(0)));
    return label;
}

void PageLayout(ui::LayoutLoader& loader) {
    const ui::Size screen = ui::Screen::main().bounds().size;
    // The longer side is taken as the width whichever way the device is held at loading: both 320
    // x 480 and 480 x 320 give w = 480 and h = 320.
    const float w = std::max(screen.width, screen.height), h = std::min(screen.width, screen.height);
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, w, h));
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->setBackgroundColor(ui::Color::rgba255(20, 22, 26));

    auto head = std::make_shared<ui::View>(ui::Rect(0, 0, w, kHeadHeight));
    head->setAutoresizingMask(ui::FlexibleWidth);
    head->setBackgroundColor(ui::Color::rgba255(0, 0, 0, 0.6f));
    auto back = PageButton(loader, ui::Rect(0, kStatusBar, kButton, kButton), "backBtnClicked:");
    head->addSubview(back);
    // 54 points stay free on each side, though only the left has a button, so the name is centred
    // on the screen: 372 wide at w = 480. Its colour is set when a file is opened.
    auto title = std::make_shared<ui::Label>(ui::Rect(kButton + 10, kStatusBar, w - 2 * (kButton + 10), kButton));
    title->setFont(ui::Font::system(16));
    title->setBackgroundColor(ui::Color::clear());
    title->setTextAlignment(ui::TextAlignment::center);
    head->addSubview(title);
    root->addSubview(head);

    // Counted up from the bottom edge: with h = 320 the row covers 234 to 264, and the controls
    // begin at 268.
    const float positionY = h - kButton - 12 - kRowHeight;
    auto elapsed = TimeLabel(ui::Rect(10, positionY, kTimeWidth, kRowHeight), ui::TextAlignment::right);
    root->addSubview(elapsed);
    // The slider sits between the two time labels with 6 points to either: at w = 480 it runs from
    // 76 to 404, the labels ending at 70 and starting at 410.
    auto progress = VistelProgressSlider::make(
        ui::Rect(kTimeWidth + 16, positionY, w - 2 * (kTimeWidth + 16), kRowHeight));
    progress->setAutoresizingMask(ui::FlexibleWidth);
    root->addSubview(progress);
    auto total = TimeLabel(ui::Rect(w - kTimeWidth - 10, positionY, kTimeWidth, kRowHeight), ui::TextAlignment::left);
    root->addSubview(total);

    // The volume at the right; previous, play or pause and next centred in the rest.
    const float controlsY = h - kButton - 8;
    // Placed first because the other controls are measured from it: at w = 480 it starts at 368,
    // which puts the mute button at 368 - 4 - 44 = 320. The lower height is centred on the button
    // row.
    auto volume = std::make_shared<VistelVolumeSlider>(
        ui::Rect(w - kVolumeWidth - 12, controlsY + (kButton - kVolumeHeight) / 2, kVolumeWidth, kVolumeHeight));
    auto mute = PageButton(loader, ui::Rect(volume->frame().origin.x - 4 - kButton, controlsY, kButton, kButton),
                           "muteBtnClicked:");
    // Half of the space to the left of the mute button, 160 in the same example. Previous then
    // covers 78 to 122, play 138 to 182 and next 198 to 242, with kGap between them.
    const float centre = mute->frame().origin.x / 2;
    auto previous = PageButton(loader, ui::Rect(centre - 1.5f * kButton - kGap, controlsY, kButton, kButton),
                               "previousBtnClicked:");
    auto play = PageButton(loader, ui::Rect(centre - kButton / 2, controlsY, kButton, kButton), "playBtnClicked:");
    // Lies exactly over the play button and starts hidden; the page shows one of the two at a
    // time, so a touch there reaches the visible one.
    auto pause = PageButton(loader, play->frame(), "pauseBtnClicked:");
    pause->setHidden(true);
    auto next = PageButton(loader, ui::Rect(centre + kButton / 2 + kGap, controlsY, kButton, kButton), "nextBtnClicked:");
    // The casts give the list a single element type, which a braced list in a range-for needs.
    for (const auto& v : {std::static_pointer_cast<ui::View>(previous), std::static_pointer_cast<ui::View>(play),
                          std::static_pointer_cast<ui::View>(pause), std::static_pointer_cast<ui::View>(next),
                          std::static_pointer_cast<ui::View>(mute), std::static_pointer_cast<ui::View>(volume)})
        root->addSubview(v);

    // Each name pairs with a setter in the page's class table, "headView" with "setHeadView:" for
    // example, so renaming one means renaming the other.
    loader.connect("headView", head);
    loader.connect("backButton", back);
    loader.connect("titleLabel", title);
    loader.connect("currentTimeLabel", elapsed);
    loader.connect("vistelProgressSlider", progress);
    loader.connect("totalTimeLabel", total);
    loader.connect("previousButton", previous);
    loader.connect("playButton", play);
    loader.connect("pauseButton", pause);
    loader.connect("nextButton", next);
    loader.connect("muteButton", mute);
    loader.connect("vistelVolumeSliderH", volume);
    loader.connect("view", root);
}

}  // namespace

void registerLocalMusicPlayerLayout() {
    // The initializer of a local static runs once, so every page's constructor can call this and
    // only the first call registers the layout.
    static const bool registered = [] {
        ui::registerLayout("LocalMusicPlayerViewController", PageLayout);
        return true;
    }();
    (void)registered;
}
