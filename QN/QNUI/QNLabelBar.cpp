#include "QN/QNUI/QNLabelBar.h"

#include "QN/QNFramework.h"
#include "QN/QNFrameworkConfig.h"
#include "QN/QNUI/QNUIValues.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UILabel+QNUI.h"
#include "host/ui/text.h"

// QNLabelGroup

const fnd::Class& QNLabelGroup::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNLabelGroup, ui::View>("QNLabelGroup");
    return cls;
}

void qn_addLabelToGroup(ui::View& group, const std::shared_ptr<ui::Label>& label, float maxWidth) {
    if (!label) return;
    qn_adjustsWidthToFitText(label.get(), maxWidth);
    ui::Rect f = group.frame();
    const float w = label->frame().size.width;
    label->setFrame(ui::Rect(f.size.width, 0, w, f.size.height));
    group.setFrame(ui::Rect(f.origin, ui::Size{f.size.width + w, f.size.height}));
    group.addSubview(label);
}

void QNLabelGroup::addLabel(const std::shared_ptr<ui::Label>& label, float maxWidth) {
    qn_addLabelToGroup(*this, label, maxWidth);
}

void QNLabelGroup::addText(const fnd::UString& text, const ui::Font& font, const ui::Color& color) {
    auto label = std::make_shared<ui::Label>(ui::Rect());
    label->setBackgroundColor(ui::Color::clear());
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    addLabel(label);
}

// QNLabelBar

const fnd::Class& QNLabelBar::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNLabelBar, ui::ScrollView>("QNLabelBar");
    return cls;
}

QNLabelBar::QNLabelBar(const ui::Rect& frame) : Subclass(frame) {
    setAlwaysBounceHorizontal(true);
    setShowsHorizontalScrollIndicator(false);
}

std::shared_ptr<ui::Button> QNLabelBar::createLabelBtn(const fnd::UString& title) {
    std::shared_ptr<QNFrameworkConfig> config = QNFramework::getConfig();
    const _tagSQNValueConfig v = config->QNVC();
    const ui::Font font = ui::Font::system(kFontSize);
    const float tw = ui::sizeWithFont(title, font).width;
    const ui::Size size{tw + v.sLabelBtnInsets.left, v.fLabelBtnHeight};
    auto button = std::make_shared<ui::Button>(ui::Rect(ui::Point{}, size));
    std::shared_ptr<ui::Image> background =
        config->imgLabelBtnBK.empty() ? nullptr : ui::Image::imageNamed(config->imgLabelBtnBK);
    button->setBackgroundImage(qn_stretchToImageWithCapInsets(background.get(), qn_uiValue(v.sLabelBtnInsets), size),
                               ui::ControlStateNormal);
    button->setTitle(title, ui::ControlStateNormal);
    if (config->clrLabelBarText) button->setTitleColor(qn_uiValue(*config->clrLabelBarText), ui::ControlStateNormal);
    button->titleLabel().setFont(font);
    button->setEnabled(false);  // tags take no taps
    return button;
}

void QNLabelBar::addLabel(const fnd::UString& title) {
    std::shared_ptr<ui::Button> button = createLabelBtn(title);
    float x = 0;
    for (const auto& b : labelArray_) x += b->frame().size.width + kTagGap;
    ui::Rect f = button->frame();
    f.origin.x = x;
    button->setFrame(f);
    labelArray_.push_back(button);
    addSubview(button);
    setContentSize(ui::Size{f.max_x(), f.size.height});
}

void QNLabelBar::clearLabels() {
    while (!labelArray_.empty()) {
        labelArray_.back()->removeFromSuperview();
        labelArray_.pop_back();
    }
}
