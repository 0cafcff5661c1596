// The kit's two check controls.
//
// QNCheckBox: a button that flips between checked and unchecked on every
// tap and shows the normal, pressed or disabled image of its state.
// QNCheckButton: a square check image at the left and a title label to its
// right; a tap flips the check before any action of its owner runs. Its
// images default to the configured check images. Main thread.
#pragma once

#include <memory>

#include "host/ui/control.h"
#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"

class QNCheckBox : public fnd::Subclass<QNCheckBox, ui::Button> {
public:
    static const fnd::Class& class_info();  // "QNCheckBox"
    using Subclass::Subclass;

    // Once, after the box is made: the six images (unchecked normal, pressed,
    // disabled; checked normal, pressed, disabled), the tap flipping the state.
    void initImages(std::shared_ptr<ui::Image> imgUnChNormal, std::shared_ptr<ui::Image> imgUnChDown,
                    std::shared_ptr<ui::Image> imgUnChDisabled, std::shared_ptr<ui::Image> imgChNormal,
                    std::shared_ptr<ui::Image> imgChDown, std::shared_ptr<ui::Image> imgChDisabled);
    bool isChecked() const { return isChecked_; }
    void setIsChecked(bool checked);
    void toggleCheckState() { setIsChecked(!isChecked_); }

private:
    std::shared_ptr<ui::Image> imgUncheckedNormal, imgUncheckedDown, imgUncheckedDisabled;
    std::shared_ptr<ui::Image> imgCheckedNormal, imgCheckedDown, imgCheckedDisabled;
    bool isChecked_ = false;
};

class QNCheckButton : public fnd::Subclass<QNCheckButton, ui::Button> {
public:
    static const fnd::Class& class_info();  // "QNCheckButton"

    // The button with its image view at (2, 0, H, H), its title label at
    // (H + 4, 0, W - H - 4, H) in "Arial" 14, its own tap action first, unchecked.
    static std::shared_ptr<QNCheckButton> initWithFrame(const ui::Rect& frame);
    // From a layout: the same set-up once it is awoken, with the decoded frame.
    explicit QNCheckButton(const ui::LayoutCoder& coder);
    explicit QNCheckButton(const ui::Rect& frame) : Subclass(frame) {}

    bool checked() const { return checked_; }
    // Missing images come from the configuration first.
    void setChecked(bool checked);
    void clicked() { setChecked(!checked_); }

    ui::ImageView* checkboxImageView() const { return checkboxImageView_.get(); }
    // The kit's title label to the right of the image (it stands in for the button's own).
    ui::Label& titleLabel() const { return *titleLabel_; }
    void setTitleLabel(std::shared_ptr<ui::Label> label) { if (label) titleLabel_ = std::move(label); }
    const std::shared_ptr<ui::Image>& imgChecked() const { return imgChecked_; }
    void setImgChecked(std::shared_ptr<ui::Image> i) { imgChecked_ = std::move(i); }
    const std::shared_ptr<ui::Image>& imgUnchecked() const { return imgUnchecked_; }
    void setImgUnchecked(std::shared_ptr<ui::Image> i) { imgUnchecked_ = std::move(i); }

private:
    void _initWithFrame(const ui::Rect& frame);

    bool checked_ = false;
    std::shared_ptr<ui::ImageView> checkboxImageView_ = std::make_shared<ui::ImageView>();
    std::shared_ptr<ui::Label> titleLabel_ = std::make_shared<ui::Label>();
    std::shared_ptr<ui::Image> imgChecked_, imgUnchecked_;
};
