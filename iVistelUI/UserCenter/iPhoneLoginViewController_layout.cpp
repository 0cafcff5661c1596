// The login form's layout "iPhoneLoginViewController": a scroll view over
// the page holding the background control, the two framed fields with their
// hint labels over them, the login button and the information line. The
// positions are those of the tall phone screen; the screen moves the form
// up on any other.
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/controls.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "host/ui/scroll_view.h"
#include "host/ui/text_field.h"
#include "iVistelUI/UserCenter/FormPage.h"
#include "iVistelUI/UserCenter/iPhoneLoginViewController.h"

namespace {

// Each field spans x 20 to 300, and the tops leave gaps between the rows: the account field covers
// y 40 to 80, the password field 95 to 135, the button 160 to 200 and the information line starts
// at 212.
constexpr float kFieldLeft = 20, kFieldWidth = 280, kFieldHeight = 40;
constexpr float kAccountTop = 40, kPasswordTop = 95, kButtonTop = 160, kInfoTop = 212;
const ui::Color kHintColour = ui::Color::white(0.6f);

// The three views that make up one input row, returned together so that the layout can connect
// each of them to its own outlet.
struct Field {
    std::shared_ptr<ui::ImageView> frame;
    std::shared_ptr<ui::TextField> text;
    std::shared_ptr<ui::Label> hint;
};

// Adds one row to parent and returns its views. The order of adding matters: later siblings lie on
// top, so the text field comes last to take the touches, with the hint and the frame showing
// beneath it. Hint and text share one rectangle, inset by 10 on both sides (x 30, width 260), so
// that typed text starts where the hint does. The hint's text is not set here.
Field MakeField(ui::View& parent, float top, bool secure) {
    const ui::Rect rect(kFieldLeft, top, kFieldWidth, kFieldHeight);
    Field f;
    f.frame = std::make_shared<ui::ImageView>(rect);
    f.frame->setImage(qn_imageNamed("login_input_normal"));
    parent.addSubview(f.frame);
    f.hint = std::make_shared<ui::Label>(ui::Rect(kFieldLeft + 10, top, kFieldWidth - 20, kFieldHeight));
    f.hint->setFont(ui::Font::system(15));
    f.hint->setTextColor(kHintColour);
    f.hint->setBackgroundColor(ui::Color::clear());
    parent.addSubview(f.hint);
    f.text = std::make_shared<ui::TextField>(ui::Rect(kFieldLeft + 10, top, kFieldWidth - 20, kFieldHeight));
    f.text->setFont(ui::Font::system(15));
    f.text->setSecureTextEntry(secure);
    // secure also picks the return key: the account field offers "next", the password field, being
    // the last one, offers "go".
    f.text->setReturnKeyType(secure ? ui::ReturnKeyType::go : ui::ReturnKeyType::next);
    parent.addSubview(f.text);
    return f;
}

}  // namespace

// Stores a builder under the layout's name. The builder creates the views in the scroll view's
// coordinates and then hands them to the loader, which ties them to the owner's outlets.
void registerLoginLayout() {
    ui::registerLayout(iPhoneLoginViewController::kLayoutName, [](ui::LayoutLoader& loader) {
        const fnd::Ref& owner = loader.owner();
        const auto [root, scroll, background, title] = makeFormPage(owner);

        Field account = MakeField(*scroll, kAccountTop, false);
        Field password = MakeField(*scroll, kPasswordTop, true);
        auto login = std::make_shared<ui::Button>(ui::Rect(kFieldLeft, kButtonTop, kFieldWidth, 40),
                                                  ui::ButtonType::custom);
        login->setBackgroundColor(ui::Color::rgba255(44, 161, 241));
        login->setTitle(fnd::UString("登录"), ui::ControlStateNormal);
        // The action is looked up by this string, so it has to match the selector that the owner's
        // class registers.
        login->addTarget(owner, "loginButtonPressed:", ui::ControlEventTouchUpInside);
        scroll->addSubview(login);
        auto info = std::make_shared<ui::Label>(ui::Rect(kFieldLeft, kInfoTop, kFieldWidth, 40));
        info->setFont(ui::Font::system(12));
        info->setTextColor(ui::Color::white(0.45f));
        info->setBackgroundColor(ui::Color::clear());
        info->setNumberOfLines(2);
        info->setText(fnd::UString("登录后可同步播放记录，使用云空间。"));
        scroll->addSubview(info);

        // Outlet names are plain strings that nothing checks at build time: renaming an outlet
        // means changing it here too. The two Field values have the same type, so take care not to
        // mix up account and password.
        loader.connect("scvAll", scroll);
        loader.connect("ctBK", background);
        loader.connect("txtfAccount", account.text);
        loader.connect("accountInputFrame", account.frame);
        loader.connect("accountLabel", account.hint);
        loader.connect("txtfPassword", password.text);
        loader.connect("passwordInputFrame", password.frame);
        loader.connect("passwordLabel", password.hint);
        loader.connect("btnLogin", login);
        loader.connect("infoLabel", info);
        loader.connect("titleLabel", title);
        // root is connected as the owner's "view" and is also handed over as the top-level object
        // of the layout.
        loader.connect("view", root);
        loader.addTopLevel(root);
    });
}
