/*
 * Dresses an account row's button from one of two constant sets, bound or unbound. A set holds
 * whatever differs between the states, so a switch between them goes through changeButtonState
 * alone.
 */
#include "iVistelUI/UserCenter/SettingShareCell.h"

#include "QN/QNUI/UIImage+QNUI.h"

namespace {

// The pictures carry no words: the caption is the button's title.
struct ButtonDress {
    const char* normal;
    const char* highlighted;
    float x, width;
    const char* caption;
};
const ButtonDress kUnbound = {"usercenter_share_login_normal.png", "usercenter_share_login_down.png",
                              SettingShareCell::kUnboundX, SettingShareCell::kUnboundWidth, "绑定"};
const ButtonDress kBound = {"usercenter_share_logout_normal.png", "usercenter_share_logout_down.png",
                            SettingShareCell::kBoundX, SettingShareCell::kBoundWidth, "解除绑定"};

}  // namespace

const fnd::Class& SettingShareCell::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<SettingShareCell, ui::TableViewCell>("SettingShareCell");
    return cls;
}

void SettingShareCell::changeButtonState(bool bound) {
    if (!imageButton) return;
    // Both sets fill the same properties, so a reused cell keeps nothing of the state it showed
    // before.
    const ButtonDress& dress = bound ? kBound : kUnbound;
    imageButton->setBackgroundImage(qn_imageNamed(dress.normal), ui::ControlStateNormal);
    imageButton->setBackgroundImage(qn_imageNamed(dress.highlighted), ui::ControlStateHighlighted);
    imageButton->setTitle(fnd::UString(dress.caption), ui::ControlStateNormal);
    // The current frame is the starting point, because only x and width belong to the state; y and
    // height come from wherever the button was placed.
    ui::Rect frame = imageButton->frame();
    frame.origin.x = dress.x;
    frame.size.width = dress.width;
    imageButton->setFrame(frame);
}
