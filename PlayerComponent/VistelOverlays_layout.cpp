// The layouts of the player's ad pages and end-of-film page.
// "VistelVideoAdsViewController_iphone" (440 x 280) and
// "VistelPauseAdsViewController" (360 x 240): the frame picture over the
// whole page, the web view inset 10 points and growing with the page, the
// back button at the top left (hidden) and the close button at the top
// right, each 30 x 30.
// "VistelCloseViewController_iPhone" (480 x 320) and
// "VistelCloseViewController" (1024 x 768): a VistelCloseView dimming the
// player, a dark panel in its middle (backgroundView) and, side by side at
// the panel's foot, the grey "返回列表" button (closeButton) and the green
// store button.
#include "PlayerComponent/VistelAdWebPage.h"
#include "PlayerComponent/VistelCloseViewController.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "host/ui/layout.h"

namespace {

constexpr float kPageInset = 10;
constexpr float kPageButton = 30;

// The action is sent to the loader's owner. With no owner the button is still built and drawn, but
// gets no target here.
std::shared_ptr<ui::Button> pageButton(ui::LayoutLoader& loader, const char* image, const char* action, ui::Rect frame) {
    std::shared_ptr<ui::Button> button = ui::Button::buttonWithType(ui::ButtonType::custom);
    button->setFrame(frame);
    button->setImage(vistel_bundleImage(image), ui::ControlStateNormal);
    if (loader.owner()) button->addTarget(loader.owner(), action, ui::ControlEventTouchUpInside);
    return button;
}

// Builds the page back to front, since later subviews lie on top: picture, web view, then the
// buttons. The buttons must follow the web view because they overlap its corners: a button covers
// 0 to 30, while the web view starts at 10.
void BuildAdPage(ui::LayoutLoader& loader, ui::Size size) {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, size.width, size.height));
    root->setBackgroundColor(ui::Color::clear());
    auto frame = std::make_shared<ui::ImageView>(root->bounds());
    frame->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(frame);
    // A 440 x 280 page gives a web view of 420 x 260. Only its width and height flex, so the
    // 10-point margins stay fixed when the page is resized.
    auto browser = std::make_shared<ui::WebView>(
        ui::Rect(kPageInset, kPageInset, size.width - 2 * kPageInset, size.height - 2 * kPageInset));
    browser->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(browser);
    auto back = pageButton(loader, "ad_page_back", "onBackBtnClick:", ui::Rect(0, 0, kPageButton, kPageButton));
    back->setHidden(true);
    root->addSubview(back);
    auto close = pageButton(loader, "ad_page_close", "onCloseBtnClick:",
                            ui::Rect(size.width - kPageButton, 0, kPageButton, kPageButton));
    root->addSubview(close);
    // The owner reaches the views through these names. They are plain strings, so the compiler
    // won't catch a name changed on one side only.
    loader.connect("frameBKImageView", frame);
    loader.connect("browser", browser);
    loader.connect("backButton", back);
    loader.connect("closeButton", close);
    loader.connect("view", root);
}

// The measures of one close page, in points. The initializers below go by position, so the fields
// must keep this order.
struct ClosePageGeometry {
    ui::Size area;
    ui::Size panel;
    ui::Size button;
    float buttonGap, bottomGap, fontSize;
};
const ClosePageGeometry kPhoneClosePage{{480, 320}, {280, 160}, {120, 40}, 16, 20, 16};
const ClosePageGeometry kPadClosePage{{1024, 768}, {400, 240}, {160, 50}, 24, 30, 20};

void BuildClosePage(ui::LayoutLoader& loader, const ClosePageGeometry& g) {
    auto root = loader.make<VistelCloseView>();
    root->setFrame(ui::Rect(0, 0, g.area.width, g.area.height));
    // The dimming is in the background colour's alpha, not the view's, so the panel and buttons
    // are not faded with it.
    root->setBackgroundColor(ui::Color::rgba255(0, 0, 0, 0.6f));
    // Centres the panel: on the phone its origin is (480 - 280) / 2 = 100 across and (320 - 160) /
    // 2 = 80 down.
    auto panel = std::make_shared<ui::View>(ui::Rect((g.area.width - g.panel.width) / 2,
                                                     (g.area.height - g.panel.height) / 2, g.panel.width,
                                                     g.panel.height));
    panel->setBackgroundColor(ui::Color::rgba255(30, 34, 41, 0.95f));
    root->addSubview(panel);

    // Both positions are in the panel's coordinates, as the buttons are its subviews. On the phone
    // y = 160 - 20 - 40 = 100, measured up from the foot.
    const float y = g.panel.height - g.bottomGap - g.button.height;
    // Centres the pair with its gap: (280 - 240 - 16) / 2 = 12 on the phone, (400 - 320 - 24) / 2
    // = 28 on the pad. A panel narrower than the pair would make this negative.
    const float x = (g.panel.width - 2 * g.button.width - g.buttonGap) / 2;
    std::shared_ptr<ui::Button> close = ui::Button::buttonWithType(ui::ButtonType::custom);
    close->setFrame(ui::Rect(x, y, g.button.width, g.button.height));
    close->setBackgroundImage(vistel_bundleImage("msg_wnd_gray_nomarl"), ui::ControlStateNormal);
    close->setBackgroundImage(vistel_bundleImage("msg_wnd_gray_hover"), ui::ControlStateHighlighted);
    close->setTitle(fnd::UString("返回列表"), ui::ControlStateNormal);
    close->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
    close->titleLabel().setFont(ui::Font::bold_system(g.fontSize));
    if (loader.owner()) close->addTarget(loader.owner(), "close:", ui::ControlEventTouchUpInside);
    panel->addSubview(close);

    std::shared_ptr<ui::Button> store = ui::Button::buttonWithType(ui::ButtonType::custom);
    // On the phone this starts at 12 + 120 + 16 = 148 and ends at 268, leaving the same 12 points
    // on the right as on the left.
    store->setFrame(ui::Rect(x + g.button.width + g.buttonGap, y, g.button.width, g.button.height));
    store->setBackgroundImage(vistel_bundleImage("msg_wnd_green_nomarl"), ui::ControlStateNormal);
    store->setBackgroundImage(vistel_bundleImage("msg_wnd_green_hover"), ui::ControlStateHighlighted);
    // The picture stands in place of a title, over the background image, so the font size is used
    // by the other button only.
    store->setImage(vistel_bundleImage("eof_goto_appstore"), ui::ControlStateNormal);
    if (loader.owner()) store->addTarget(loader.owner(), "gotoAppStore:", ui::ControlEventTouchUpInside);
    panel->addSubview(store);

    loader.connect("closeButton", close);
    loader.connect("backgroundView", panel);
    loader.connect("view", root);
}

}  // namespace

// The static's initializer runs on the first call only, so calling this again registers nothing
// twice.
void registerPlayerOverlayLayouts() {
    static const bool registered = [] {
        ui::registerLayout(VistelVideoAdsViewController::kLayout, [](ui::LayoutLoader& l) { BuildAdPage(l, {440, 280}); });
        ui::registerLayout("VistelPauseAdsViewController", [](ui::LayoutLoader& l) { BuildAdPage(l, {360, 240}); });
        ui::registerLayout("VistelCloseViewController_iPhone",
                           [](ui::LayoutLoader& l) { BuildClosePage(l, kPhoneClosePage); });
        ui::registerLayout("VistelCloseViewController", [](ui::LayoutLoader& l) { BuildClosePage(l, kPadClosePage); });
        return true;
    }();
    (void)registered;
}
