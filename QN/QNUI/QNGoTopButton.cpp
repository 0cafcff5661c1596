#include "QN/QNUI/QNGoTopButton.h"

#include "QN/QNFramework.h"
#include "QN/QNFrameworkConfig.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIScrollView+QNUI.h"

namespace {
constexpr const char* kPressed = "onButtonPressed:";
}  // namespace

const fnd::Class& QNGoTopButton::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNGoTopButton, ui::Button>("QNGoTopButton", [](auto& ops) {
        ops.def("onButtonPressed:", [](QNGoTopButton& b) { b.onButtonPressed(); });
        ops.def("awakeFromNib", [](QNGoTopButton& b) {
            b.addTarget(b.shared_from_this(), kPressed, ui::ControlEventTouchUpInside);
        });
    });
    return cls;
}

QNGoTopButton::QNGoTopButton(const ui::LayoutCoder&) { setHidden(true); }

std::shared_ptr<QNGoTopButton> QNGoTopButton::init() { return initWithFrame(ui::Rect()); }

std::shared_ptr<QNGoTopButton> QNGoTopButton::initWithFrame(const ui::Rect& frame) {
    auto button = std::make_shared<QNGoTopButton>(frame);
    button->_init();
    return button;
}

void QNGoTopButton::_init() {
    const std::string& name = QNFramework::getConfig()->imgBtnGoTop;
    setImage(name.empty() ? nullptr : qn_imageNamed(name), ui::ControlStateNormal);
    addTarget(shared_from_this(), kPressed, ui::ControlEventTouchUpInside);
    setAlpha(0.5f);
    setHidden(true);
}

void QNGoTopButton::setScroller(const std::shared_ptr<ui::ScrollView>& scroller) {
    scroller_ = scroller;
    if (scroller) scrollViewDidScroll(*scroller);
}

void QNGoTopButton::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (&scrollView != scroller()) return;
    setHidden(scrollView.contentOffset().y <= 0);
}

void QNGoTopButton::onButtonPressed() {
    if (ui::ScrollView* s = scroller()) qn_scrollToTopAnimated(s, true);
}
