/*
 * Dresses the platform search bar's own text field and lays a square button over its right end at
 * the first edit. InitQNSearchBar finds the field and hooks its editing-begin event; the two
 * handlers return at once until it has succeeded. The bar must already be held by a shared_ptr,
 * since it makes itself the target of both events.
 */
#include "QN/QNUI/QNSearchBar.h"

#include "QN/QNFramework.h"
#include "QN/QNFrameworkConfig.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/image_view.h"
#include "host/ui/kinds.h"

const fnd::Class& QNSearchBar::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNSearchBar, ui::SearchBar>("QNSearchBar", [](auto& ops) {
        ops.def("textFieldEditingDidBegin:", [](QNSearchBar& bar) { bar.textFieldEditingDidBegin(); });
        ops.def("onExtendedClearBtnPressed:", [](QNSearchBar& bar) { bar.onExtendedClearBtnPressed(); });
    });
    return cls;
}

std::shared_ptr<ui::TextField> QNSearchBar::fetchTextField() {
    searchField();  // the bar's parts are in place
    for (const auto& sub : subviews())
        if (ui::conformsToProtocol(*sub, "UITextInputTraits"))
            if (auto field = std::dynamic_pointer_cast<ui::TextField>(sub)) return field;
    return nullptr;
}

bool QNSearchBar::InitQNSearchBar() {
    myTF_ = fetchTextField();
    if (!myTF_) return false;
    const std::string& icon = QNFramework::getConfig()->imgSearchIcon;
    // With no icon configured the field still gets a left view, an image view without a picture.
    std::shared_ptr<ui::Image> image = icon.empty() ? nullptr : qn_imageNamed(icon);
    auto icon_view = std::make_shared<ui::ImageView>(image);
    // The picture counts 2 pixels to a point: 40 by 40 shows at 20 by 20.
    if (image) icon_view->setFrame(ui::Rect(0, 0, image->size().width / 2, image->size().height / 2));
    myTF_->setLeftView(icon_view);
    myTF_->setLeftViewMode(ui::TextFieldViewMode::always);  // as the platform's search field shows it
    myTF_->addTarget(shared_from_this(), "textFieldEditingDidBegin:", ui::ControlEventEditingDidBegin);
    myTF_->setClearButtonMode(ui::TextFieldViewMode::while_editing);
    return true;
}

void QNSearchBar::textFieldEditingDidBegin() {
    // The button made at the first edit serves the later ones too. A field of 200 by 30 puts it at
    // x 170, 30 by 30.
    if (!myTF_ || _extendedClearBtn) return;
    const ui::Rect f = myTF_->frame();
    _extendedClearBtn = std::make_shared<ui::Button>(
        ui::Rect(f.size.width - f.size.height, 0, f.size.height, f.size.height));
    _extendedClearBtn->setBackgroundColor(ui::Color::clear());
    _extendedClearBtn->addTarget(shared_from_this(), "onExtendedClearBtnPressed:", ui::ControlEventTouchUpInside);
    myTF_->addSubview(_extendedClearBtn);
}

void QNSearchBar::onExtendedClearBtnPressed() {
    if (!myTF_) return;
    if (myTF_->isEditing()) setText(fnd::UString(""));
    else myTF_->becomeFirstResponder();
}
