// The layout "iPhoneAppViewController": the page container over the
// 320 x 49 tab bar, whose bottom bar carries the four tab buttons (tags 1 to
// 4 in page order) and the two badges; at the bar's right end, beside the
// tabs, the further button that tells the version information.
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/image_view.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "iVistelUI/App/iPhoneAppViewController.h"

namespace {

// The page container gives up exactly this height and the bar starts where it ends: on a screen
// 480 high, the container takes 0 to 431 and the bar 431 to 480.
constexpr float kBarHeight = 49;
constexpr float kInfoWidth = 32;  // the version button at the bar's right end
constexpr float kBadgeSide = 22;

struct Tab {
    const char* outlet;
    const char* normal;
    const char* selected;
};
// In page order: recommendation, channel, local library, user centre.
const Tab kTabs[] = {{"rcmmdBtn", "tab_home_nor", "tab_home_selected"},
                     {"channelBtn", "tab_channel_normal", "tab_channel_selected"},
                     {"localBtn", "tab_local_nor", "tab_local_selected"},
                     {"userCenterBtn", "tab_setting_nor", "tab_setting_selected"}};

// Builds a badge as a button, which brings a background image and a title in one view. It takes no
// touches, so a tap on it reaches the tab button underneath, and it stays hidden until other code
// shows it. The x is measured within the view that holds the tab buttons.
std::shared_ptr<ui::Button> Badge(float x) {
    auto badge = std::make_shared<ui::Button>(ui::Rect(x, 2, kBadgeSide, kBadgeSide));
    badge->setBackgroundImage(qn_imageNamed("tab_item_badge"), ui::ControlStateNormal);
    badge->titleLabel().setFont(ui::Font::bold_system(11));
    badge->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
    badge->setUserInteractionEnabled(false);
    badge->setHidden(true);
    return badge;
}

}  // namespace

void registerAppViewControllerLayout() {
    ui::registerLayout("iPhoneAppViewController", [](ui::LayoutLoader& loader) {
        const fnd::Ref& owner = loader.owner();
        ui::Size screen = ui::Screen::main().bounds().size;
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, screen.width, screen.height));
        root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->setBackgroundColor(ui::Color::black());

        auto container = std::make_shared<ui::View>(ui::Rect(0, 0, screen.width, screen.height - kBarHeight));
        container->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(container);

        auto tabbar = std::make_shared<ui::View>(ui::Rect(0, screen.height - kBarHeight, screen.width, kBarHeight));
        // The flexible top margin keeps the bar at the bottom edge when the root grows taller,
        // while the height stays fixed.
        tabbar->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
        auto background = std::make_shared<ui::ImageView>(ui::Rect(0, 0, screen.width, kBarHeight));
        background->setImage(qn_imageNamed("tab_bar_bk"));
        background->setAutoresizingMask(ui::FlexibleWidth);
        tabbar->addSubview(background);

        // On a screen 320 wide this gives (320 - 32) / 4 = 72, so the tabs start at 0, 72, 144 and
        // 216 and the version button at 288.
        const float tabWidth = (screen.width - kInfoWidth) / 4;
        auto copyright = std::make_shared<ui::Button>(ui::Rect(screen.width - kInfoWidth, 0, kInfoWidth, kBarHeight));
        // This tag follows on from the tabs' 1 to 4, so the five buttons of the bar stay distinct.
        copyright->setTag(5);
        copyright->setAutoresizingMask(ui::FlexibleLeftMargin);
        copyright->setTitle(fnd::UString("版本"), ui::ControlStateNormal);
        copyright->titleLabel().setFont(ui::Font::system(10));
        copyright->setTitleColor(ui::Color::white(0.7f), ui::ControlStateNormal);
        copyright->addTarget(owner, "onCopyrightBtnClick:", ui::ControlEventTouchUpInside);

        auto bottom = std::make_shared<ui::View>(ui::Rect(0, 0, 4 * tabWidth, kBarHeight));
        bottom->setAutoresizingMask(ui::FlexibleWidth);
        int tag = 1;
        for (const Tab& tab : kTabs) {
            auto button = std::make_shared<ui::Button>(ui::Rect((tag - 1) * tabWidth, 0, tabWidth, kBarHeight));
            // The tag goes up only after the frame above has used it: the first button sits at x 0
            // with tag 1, the second at one tab width with tag 2.
            button->setTag(tag++);
            button->setImage(qn_imageNamed(tab.normal), ui::ControlStateNormal);
            button->setImage(qn_imageNamed(tab.selected), ui::ControlStateSelected);
            // Selected and highlighted together form a state of their own, so it gets the selected
            // picture too and pressing the current tab does not change its look.
            button->setImage(qn_imageNamed(tab.selected), ui::ControlStateSelected | ui::ControlStateHighlighted);
            button->setAdjustsImageWhenHighlighted(false);
            button->addTarget(owner, "onTabbarBtnClick:", ui::ControlEventTouchUpInside);
            bottom->addSubview(button);
            loader.connect(tab.outlet, button);
        }
        // Both badges sit on the local tab: the downloads on its right, the shared computers on its left.
        auto localBadge = Badge(3 * tabWidth - kBadgeSide - 6);
        // With tabs 72 wide this badge covers 150 to 172 and the other one 188 to 210, both inside
        // the third tab, which spans 144 to 216.
        auto shareBadge = Badge(2 * tabWidth + 6);
        // The badges go in after the tab buttons, so they are drawn above them.
        bottom->addSubview(localBadge);
        bottom->addSubview(shareBadge);
        tabbar->addSubview(bottom);
        tabbar->addSubview(copyright);
        root->addSubview(tabbar);

        // The names must match the outlets the owner declares.
        loader.connect("localBadge", localBadge);
        loader.connect("shareBadge", shareBadge);
        loader.connect("vBottomFrame", bottom);
        loader.connect("container", container);
        loader.connect("tabbar", tabbar);
        loader.connect("view", root);
    });
}
