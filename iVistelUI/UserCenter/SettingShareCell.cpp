#include "iVistelUI/UserCenter/SettingShareCell.h"

#include "QN/QNUI/UIImage+QNUI.h"

namespace {

struct ButtonDress {
    const char* normal;
    const char* highlighted;
    float x, width;
};
const ButtonDress kUnbound = {"usercenter_share_login_normal.png", "usercenter_share_login_down.png",
                              SettingShareCell::kUnboundX, SettingShareCell::kUnboundWidth};
const ButtonDress kBound = {"usercenter_share_logout_normal.png", "usercenter_share_logout_down.png",
                            SettingShareCell::kBoundX, SettingShareCell::kBoundWidth};

}  // namespace

const fnd::Class& SettingShareCell::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<SettingShareCell, ui::TableViewCell>("SettingShareCell");
    return cls;
}

void SettingShareCell::changeButtonState(bool bound) {
    if (!imageButton) return;
    const ButtonDress& dress = bound ? kBound : kUnbound;
    imageButton->setImage(qn_imageNamed(dress.normal), ui::ControlStateNormal);
    imageButton->setImage(qn_imageNamed(dress.highlighted), ui::ControlStateHighlighted);
    ui::Rect frame = imageButton->frame();
    frame.origin.x = dress.x;
    frame.size.width = dress.width;
    imageButton->setFrame(frame);
}
