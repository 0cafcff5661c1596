// The layout "QNWebView" of the in-app web page, the size of the screen:
// the web view filling it, the top bar (66 points, its content in the 46
// below the status bar's band): the title label centred in bold 18 and a
// one-point underline at its foot; over both the back button ("返回" on the
// theme's back image), which sends "back:" to the page.
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/control.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "iVistelUI/Common/QNWebViewController.h"

namespace {

constexpr float kBandTop = 20;           // the status bar's band at the bar's top
constexpr float kBackLeftCap = 32;       // the back image's arrow end
const ui::Rect kBackFrame(6, 25, 52, 36);  // centred in the band below the status bar

std::shared_ptr<ui::Button> BackButton(const fnd::Ref& owner) {
    std::shared_ptr<ui::Button> back = ui::Button::buttonWithType(ui::ButtonType::custom);
    back->setFrame(kBackFrame);
    back->setTag(QNWebViewController::kBackButtonTag);
    for (auto [name, state] : {std::pair{"navi_back_normal", ui::ControlStateNormal},
                               std::pair{"navi_back_pressdown", ui::ControlStateHighlighted}})
        if (std::shared_ptr<ui::Image> image = qn_imageNamed(name))
            back->setBackgroundImage(image->stretchableImageWithLeftCapWidth(int(kBackLeftCap), 0), state);
    back->setTitle(fnd::UString("返回"), ui::ControlStateNormal);
    back->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
    back->titleLabel().setFont(ui::Font::system(13));
    back->setTitleEdgeInsets(ui::EdgeInsets{0, 8, 0, 0});
    back->addTarget(owner, "back:", ui::ControlEventTouchUpInside);
    return back;
}

void BuildWebPage(ui::LayoutLoader& loader) {
    const ui::Size size = ui::Screen::main().bounds().size;
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, size.width, size.height));
    root->setBackgroundColor(ui::Color::white());
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);

    auto web = std::make_shared<ui::WebView>(ui::Rect(0, 0, size.width, size.height));
    web->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);

    const float height = QNWebViewController::kTopBarHeight;
    auto bar = std::make_shared<ui::View>(ui::Rect(0, 0, size.width, height));
    bar->setAutoresizingMask(ui::FlexibleWidth);
    auto title = std::make_shared<ui::Label>(ui::Rect(64, kBandTop, size.width - 128, height - kBandTop));
    title->setAutoresizingMask(ui::FlexibleWidth);
    title->setBackgroundColor(ui::Color::clear());
    title->setTextAlignment(ui::TextAlignment::center);
    title->setTextColor(ui::Color::white(0.2f));
    title->setFont(ui::Font::bold_system(18));
    auto underline = std::make_shared<ui::View>(ui::Rect(0, height - 1, size.width, 1));
    underline->setAutoresizingMask(ui::FlexibleWidth);
    underline->setBackgroundColor(ui::Color::white(0.75f));
    bar->addSubview(title);
    bar->addSubview(underline);

    std::shared_ptr<ui::Button> back = BackButton(loader.owner());
    root->addSubview(web);
    root->addSubview(bar);
    root->addSubview(back);

    loader.connect("webView", web);
    loader.connect("topBar", bar);
    loader.connect("topBarLabel", title);
    loader.connect("topBarUnderLine", underline);
    loader.connect("backBtn", back);
    loader.connect("view", root);
}

}  // namespace

void registerQNWebViewLayout() {
    static const bool registered = [] {
        ui::registerLayout(QNWebViewController::kLayoutName, BuildWebPage);
        return true;
    }();
    (void)registered;
}
