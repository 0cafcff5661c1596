// The layouts of the share sheet and the post editor.
// "DetailShareViewController": the sheet, the screen's size: a dimming
// cover with, along its foot, the light 320 x 200 panel with a caption, the
// four service buttons in a row (picture over caption) and the cancel button.
// "WeiboPublishViewController": the editor, 320 x 460: a dark bar with back,
// the service's title and publish, the white text view below it and the
// counter under the text, right-aligned.
#include "host/ui/control.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "host/ui/text_view.h"
#include "iVistelUI/MyShare/UI/DetailShareViewController.h"

namespace {

const ui::Color kSheetBody = ui::Color::rgba255(244, 246, 249);
const ui::Color kBarColour = ui::Color::rgba255(40, 44, 52);
const ui::Color kCaption = ui::Color::rgba255(80, 84, 92);
// Grey level 0 at half opacity: black that lets the page show through.
const ui::Color kDimming = ui::Color::white(0, 0.5f);
// Holds the lowest control, cancel, which ends at 140 + 44 = 184 and so leaves 16 points beneath
// it.
constexpr float kSheetHeight = 200;

// Sets the look but no text: the caller fills it in, or connects the label so that its controller
// can.
std::shared_ptr<ui::Label> label(const ui::Rect& frame, const ui::Font& font, const ui::Color& colour,
                                 ui::TextAlignment alignment) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setBackgroundColor(ui::Color::clear());
    l->setFont(font);
    l->setTextColor(colour);
    l->setTextAlignment(alignment);
    return l;
}

// The tag is the button's only link to its controller; no action is attached here.
std::shared_ptr<ui::Button> imageButton(const ui::Rect& frame, int tag, const char* normal, const char* down) {
    std::shared_ptr<ui::Button> b = ui::Button::buttonWithType(ui::ButtonType::custom);
    b->setFrame(frame);
    b->setTag(tag);
    b->setImage(ui::Image::imageNamed(normal), ui::ControlStateNormal);
    b->setImage(ui::Image::imageNamed(down), ui::ControlStateHighlighted);
    return b;
}

// For the editor's bar. These buttons are not connected by name either, so the tag is what
// identifies them.
std::shared_ptr<ui::Button> barButton(const ui::Rect& frame, int tag, const char* caption) {
    std::shared_ptr<ui::Button> b = ui::Button::buttonWithType(ui::ButtonType::custom);
    b->setFrame(frame);
    b->setTag(tag);
    b->setTitle(fnd::UString(caption), ui::ControlStateNormal);
    b->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
    b->titleLabel().setFont(ui::Font::system(15));
    return b;
}

void BuildShareSheet(ui::LayoutLoader& loader) {
    // The sheet covers the page it slides up over: the page shows dimmed
    // behind it and the panel stands on its foot.
    const ui::Size screen = ui::Screen::main().bounds().size;
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, screen.width, screen.height));
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->setBackgroundColor(kDimming);
    auto panel = std::make_shared<ui::View>(ui::Rect(0, screen.height - kSheetHeight, screen.width, kSheetHeight));
    // The flexible top margin keeps the panel on the foot at its fixed height when the root is
    // resized: if the root grows from 480 to 568 points, the panel's top moves from 280 to 368.
    panel->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    panel->setBackgroundColor(kSheetBody);
    root->addSubview(panel);
    panel->addSubview(label(ui::Rect(0, 8, 320, 24), ui::Font::system(15), kCaption, ui::TextAlignment::center));
    // The cast is unchecked and relies on the label being the last subview added. Adding another
    // view between these two lines would make it treat that view as a label.
    static_cast<ui::Label&>(*panel->subviews().back()).setText(fnd::UString("分享到"));
    struct Target {
        int tag;
        const char* picture;
        const char* caption;
    };
    const Target targets[] = {{DetailShareViewController::kWechatTag, "share_btn_wechat", "微信好友"},
                              {DetailShareViewController::kFriendTag, "share_btn_moments", "朋友圈"},
                              {DetailShareViewController::kTencentTag, "share_btn_tencent", "腾讯微博"},
                              {DetailShareViewController::kSinaTag, "share_btn_sina", "新浪微博"}};
    // The bound must match the number of targets. Steps of 76 put the buttons at x 16, 92, 168 and
    // 244; the last ends at 304, which leaves the same 16-point margin on the right of a 320-point
    // panel.
    for (int i = 0; i < 4; ++i) {
        const float x = 16 + 76 * i;
        // The pressed picture is found by name: "share_btn_wechat" needs a "share_btn_wechat_down"
        // beside it.
        const std::string down = std::string(targets[i].picture) + "_down";
        panel->addSubview(imageButton(ui::Rect(x, 40, 60, 60), targets[i].tag, targets[i].picture, down.c_str()));
        // Starting 8 points to the left and being 16 wider than the button centres the caption
        // under it. Neighbouring captions touch without overlapping: the first spans 8 to 84, the
        // second starts at 84.
        auto caption = label(ui::Rect(x - 8, 104, 76, 20), ui::Font::system(12), kCaption, ui::TextAlignment::center);
        caption->setText(fnd::UString(targets[i].caption));
        panel->addSubview(caption);
    }
    std::shared_ptr<ui::Button> cancel = ui::Button::buttonWithType(ui::ButtonType::custom);
    cancel->setFrame(ui::Rect(16, 140, 288, 44));
    cancel->setTag(DetailShareViewController::kCancelTag);
    // A background picture, unlike the plain image of the service buttons, lies behind the title,
    // so the caption can be drawn over it.
    cancel->setBackgroundImage(ui::Image::imageNamed("share_btn_cancel"), ui::ControlStateNormal);
    cancel->setBackgroundImage(ui::Image::imageNamed("share_btn_cancel_down"), ui::ControlStateHighlighted);
    cancel->setTitle(fnd::UString("取消"), ui::ControlStateNormal);
    cancel->setTitleColor(ui::Color::dark_gray(), ui::ControlStateNormal);
    cancel->titleLabel().setFont(ui::Font::system(17));
    panel->addSubview(cancel);
    loader.connect("view", root);
}

// The root's size is only a starting value: showPublishViewController sets the frame to the free
// area of the page. The children are placed from the top left, so they keep their places when the
// height changes.
void BuildPublishEditor(ui::LayoutLoader& loader) {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 460));
    root->setBackgroundColor(kSheetBody);
    auto bar = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 44));
    bar->setBackgroundColor(kBarColour);
    bar->addSubview(barButton(ui::Rect(6, 7, 56, 30), WeiboPublishViewController::kBackTag, "返回"));
    bar->addSubview(barButton(ui::Rect(258, 7, 56, 30), WeiboPublishViewController::kPublishTag, "发送"));
    // Left empty because one editor serves both services. It fits between the buttons with 4
    // points to spare on each side: back ends at 62, the title spans 66 to 254, publish starts at
    // 258.
    auto title = label(ui::Rect(66, 0, 188, 44), ui::Font::bold_system(17), ui::Color::white(), ui::TextAlignment::center);
    bar->addSubview(title);
    root->addSubview(bar);
    auto content = std::make_shared<ui::TextView>(ui::Rect(10, 54, 300, 150));
    content->setBackgroundColor(ui::Color::white());
    content->setFont(ui::Font::system(15));
    root->addSubview(content);
    // Starts 4 points below the text view, which ends at 54 + 150 = 204, and shares its left and
    // right edges.
    auto remind = label(ui::Rect(10, 208, 300, 20), ui::Font::system(13), kCaption, ui::TextAlignment::right);
    root->addSubview(remind);
    // These names are the contract with the editor's controller; renaming one here means renaming
    // it there.
    loader.connect("content", content);
    loader.connect("titleLabel", title);
    loader.connect("remindLabel", remind);
    loader.connect("view", root);
}

}  // namespace

void registerShareLayouts() {
    // The initialiser of a static local runs once, so the controllers can call this from every
    // constructor. Both layouts are registered together, whichever caller comes first, and the
    // names must equal the layout names the controllers ask for.
    static const bool registered = [] {
        ui::registerLayout("DetailShareViewController", BuildShareSheet);
        ui::registerLayout("WeiboPublishViewController", BuildPublishEditor);
        return true;
    }();
    (void)registered;
}
