// The layouts of the pop panels.
// "ZVPopPanalController": the timed panel, 260 x 64: a dark rounded box and
// its message label (white, centred, two lines).
// "ZVPopPanalNetAdvice" and "ZVPopPanalWifi": the choice panels, 320 x 190
// on the message box's panel: the check box (tag 100) over the button row,
// OK (tag 101) alone, or cancel (tag 201) and OK (tag 202). The controller
// gives the check box its caption and the buttons their actions.
// "QNPopPanel": the large panel's frame, 546 x 287: a light body and a
// darker strip along its foot, the Chinese and English titles at the
// top left, the cancel button at the top right.
// "QNDownloadPanel": the download style's content, 500 x 100: the download's
// title, the disk bar and its text.
#include "QN/QNUI/QNCheckBox.h"
#include "QN/QNUI/QNProgressView.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "iVistelUI/Common/QNPopPanelController.h"
#include "iVistelUI/Common/ZVPopPanalController.h"

namespace {

const ui::Color kDarkBox = ui::Color::rgba255(20, 24, 30, 0.86f);
const ui::Color kPanelBody = ui::Color::rgba255(244, 246, 249);
const ui::Color kPanelFoot = ui::Color::rgba255(226, 230, 236);
const ui::Color kTitleText = ui::Color::rgba255(40, 44, 52);

std::shared_ptr<ui::Label> label(const ui::Rect& frame, const ui::Font& font, const ui::Color& colour,
                                 ui::TextAlignment alignment = ui::TextAlignment::left) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setBackgroundColor(ui::Color::clear());
    l->setFont(font);
    l->setTextColor(colour);
    l->setTextAlignment(alignment);
    return l;
}

// A panel button on the light key images with its caption in dark grey.
std::shared_ptr<ui::Button> panelButton(const ui::Rect& frame, int tag, const char* caption) {
    std::shared_ptr<ui::Button> b = ui::Button::buttonWithType(ui::ButtonType::custom);
    b->setFrame(frame);
    b->setTag(tag);
    b->setBackgroundImage(qn_imageNamed("page_weibo_sent_btn_normal"), ui::ControlStateNormal);
    b->setBackgroundImage(qn_imageNamed("page_weibo_sent_btn_down"), ui::ControlStateHighlighted);
    b->setTitle(fnd::UString(caption), ui::ControlStateNormal);
    b->setTitleColor(ui::Color::dark_gray(), ui::ControlStateNormal);
    b->titleLabel().setFont(ui::Font::system(17));
    return b;
}

void BuildTimedPanel(ui::LayoutLoader& loader) {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 260, 64));
    root->setBackgroundColor(kDarkBox);
    root->layer().setCornerRadius(10);
    root->setUserInteractionEnabled(false);
    auto message = label(ui::Rect(12, 6, 236, 52), ui::Font::bold_system(15), ui::Color::white(),
                         ui::TextAlignment::center);
    message->setNumberOfLines(2);
    root->addSubview(message);
    loader.connect("messageLabel", message);
    loader.connect("view", root);
}

// The message box's panel stretched over the choice panel, its corners and band kept.
std::shared_ptr<ui::View> choiceRoot() {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 190));
    root->setBackgroundColor(ui::Color::clear());
    std::shared_ptr<ui::Image> panel = qn_imageNamed("msg_wnd_white_bg");
    auto back = std::make_shared<ui::ImageView>(
        panel ? panel->resizableImageWithCapInsets(ui::EdgeInsets{73, 30, 30, 30}, ui::ResizingMode::stretch) : nullptr);
    back->setFrame(root->bounds());
    back->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(back);
    return root;
}

std::shared_ptr<QNCheckButton> checkBox(ui::LayoutLoader& loader) {
    auto check = loader.make<QNCheckButton>();
    check->setFrame(ui::Rect(40, 88, 200, 24));
    check->setTag(ZVPopPanalController::kCheckTag);
    return check;
}

void BuildNetAdvicePanel(ui::LayoutLoader& loader) {
    auto root = choiceRoot();
    root->addSubview(checkBox(loader));
    root->addSubview(panelButton(ui::Rect(100, 132, 120, 40), ZVPopPanalController::kNetAdviceOkTag, "确定"));
    loader.connect("view", root);
}

void BuildWifiPanel(ui::LayoutLoader& loader) {
    auto root = choiceRoot();
    root->addSubview(checkBox(loader));
    root->addSubview(panelButton(ui::Rect(30, 132, 120, 40), ZVPopPanalController::kWifiCancelTag, "取消"));
    root->addSubview(panelButton(ui::Rect(170, 132, 120, 40), ZVPopPanalController::kWifiOkTag, "确定"));
    loader.connect("view", root);
}

void BuildPopPanel(ui::LayoutLoader& loader) {
    const float w = QNPopPanelController::kWidth, h = QNPopPanelController::kMinHeight;
    const float foot = 16;  // a strip under the button row, whatever the content's height
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, w, h));
    root->setBackgroundColor(kPanelBody);
    root->setClipsToBounds(true);
    auto center = std::make_shared<ui::View>(ui::Rect(0, 0, w, h - foot));
    center->setBackgroundColor(kPanelBody);
    center->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    auto bottom = std::make_shared<ui::View>(ui::Rect(0, h - foot, w, foot));
    bottom->setBackgroundColor(kPanelFoot);
    bottom->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    auto title = label(ui::Rect(24, 12, 300, 26), ui::Font::bold_system(20), kTitleText);
    auto titleEn = label(ui::Rect(24, 38, 300, 18), ui::Font::system(12), ui::Color::gray());
    std::shared_ptr<ui::Button> cancel = ui::Button::buttonWithType(ui::ButtonType::custom);
    cancel->setFrame(ui::Rect(w - 64, 14, 48, 32));
    cancel->setTitle(fnd::UString("取消"), ui::ControlStateNormal);
    cancel->setTitleColor(ui::Color::gray(), ui::ControlStateNormal);
    cancel->titleLabel().setFont(ui::Font::system(15));
    cancel->setAutoresizingMask(ui::FlexibleLeftMargin);
    if (loader.owner()) cancel->addTarget(loader.owner(), "onCancelBtnClick:", ui::ControlEventTouchUpInside);
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{center, bottom, title, titleEn, cancel})
        root->addSubview(v);
    loader.connect("bgCenter", center);
    loader.connect("bgBottom", bottom);
    loader.connect("titleLabel", title);
    loader.connect("titleEnLabel", titleEn);
    loader.connect("cancelBtn", cancel);
    loader.connect("view", root);
}

void BuildDownloadPanel(ui::LayoutLoader& loader) {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 500, 100));
    root->setBackgroundColor(ui::Color::clear());
    auto title = label(ui::Rect(0, 4, 500, 24), ui::Font::bold_system(16), kTitleText);
    auto disk = std::make_shared<QNTwoProgressView>();
    disk->setFrame(ui::Rect(0, 44, 500, 14));
    auto text = label(ui::Rect(0, 66, 500, 20), ui::Font::system(13), ui::Color::dark_gray());
    root->addSubview(title);
    root->addSubview(disk);
    root->addSubview(text);
    loader.connect("downloadTitleLabel", title);
    loader.connect("downloadDiskView", disk);
    loader.connect("downloadDiskLabel", text);
    loader.addTopLevel(root);
}

}  // namespace

void registerPopPanelLayouts() {
    static const bool registered = [] {
        ui::registerLayout("ZVPopPanalController", BuildTimedPanel);
        ui::registerLayout("ZVPopPanalNetAdvice", BuildNetAdvicePanel);
        ui::registerLayout("ZVPopPanalWifi", BuildWifiPanel);
        ui::registerLayout("QNPopPanel", BuildPopPanel);
        ui::registerLayout("QNDownloadPanel", BuildDownloadPanel);
        return true;
    }();
    (void)registered;
}
