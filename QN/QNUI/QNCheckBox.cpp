#include "QN/QNUI/QNCheckBox.h"

#include "QN/QNFramework.h"
#include "QN/QNFrameworkConfig.h"

namespace {

std::shared_ptr<ui::Image> named(const std::string& name) {
    return name.empty() ? nullptr : ui::Image::imageNamed(name);
}

}  // namespace

// QNCheckBox

const fnd::Class& QNCheckBox::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNCheckBox, ui::Button>("QNCheckBox", [](auto& ops) {
        ops.def("toggleCheckState:", [](QNCheckBox& box) { box.toggleCheckState(); });
    });
    return cls;
}

void QNCheckBox::initImages(std::shared_ptr<ui::Image> imgUnChNormal, std::shared_ptr<ui::Image> imgUnChDown,
                            std::shared_ptr<ui::Image> imgUnChDisabled, std::shared_ptr<ui::Image> imgChNormal,
                            std::shared_ptr<ui::Image> imgChDown, std::shared_ptr<ui::Image> imgChDisabled) {
    addTarget(shared_from_this(), "toggleCheckState:", ui::ControlEventTouchUpInside);
    imgUncheckedNormal = std::move(imgUnChNormal);
    imgUncheckedDown = std::move(imgUnChDown);
    imgUncheckedDisabled = std::move(imgUnChDisabled);
    imgCheckedNormal = std::move(imgChNormal);
    imgCheckedDown = std::move(imgChDown);
    imgCheckedDisabled = std::move(imgChDisabled);
    setIsChecked(isChecked_);
}

void QNCheckBox::setIsChecked(bool checked) {
    isChecked_ = checked;
    setImage(checked ? imgCheckedNormal : imgUncheckedNormal, ui::ControlStateNormal);
    setImage(checked ? imgCheckedDown : imgUncheckedDown, ui::ControlStateHighlighted);
    setImage(checked ? imgCheckedDisabled : imgUncheckedDisabled, ui::ControlStateDisabled);
}

// QNCheckButton

const fnd::Class& QNCheckButton::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNCheckButton, ui::Button>("QNCheckButton", [](auto& ops) {
        ops.def("clicked", [](QNCheckButton& b) { b.clicked(); });
        ops.def("awakeFromNib", [](QNCheckButton& b) { b._initWithFrame(b.frame()); });
    });
    return cls;
}

QNCheckButton::QNCheckButton(const ui::LayoutCoder&) {}

std::shared_ptr<QNCheckButton> QNCheckButton::initWithFrame(const ui::Rect& frame) {
    auto button = std::make_shared<QNCheckButton>(frame);
    button->_initWithFrame(frame);
    return button;
}

void QNCheckButton::_initWithFrame(const ui::Rect& frame) {
    const float W = frame.size.width, H = frame.size.height;
    setBackgroundColor(ui::Color::clear());
    checkboxImageView_->setFrame(ui::Rect(2, 0, H, H));
    addSubview(checkboxImageView_);
    titleLabel_->setFrame(ui::Rect(H + 4, 0, W - H - 4, H));
    titleLabel_->setBackgroundColor(ui::Color::clear());
    titleLabel_->setFont(ui::Font{"Arial", 14, false, false});
    titleLabel_->setTextAlignment(ui::TextAlignment::left);
    addSubview(titleLabel_);
    // Its own action first, so the owner's sees the new state.
    addTarget(shared_from_this(), "clicked", ui::ControlEventTouchUpInside);
    setChecked(false);
}

void QNCheckButton::setChecked(bool checked) {
    checked_ = checked;
    std::shared_ptr<QNFrameworkConfig> config = QNFramework::getConfig();
    if (!imgChecked_) imgChecked_ = named(config->imgCheckButtonChecked);
    if (!imgUnchecked_) imgUnchecked_ = named(config->imgCheckButtonUnchecked);
    checkboxImageView_->setImage(checked ? imgChecked_ : imgUnchecked_);
}
