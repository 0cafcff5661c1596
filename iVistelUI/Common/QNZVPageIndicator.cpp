/*
 * Draws a row of equal dots across the view and picks each dot's colour by comparing its position
 * with the stored page index. Both constructors here share one set of default colours, and storing
 * an index asks for the redraw in which the count, gap and colours set before it show.
 */
#include "iVistelUI/Common/QNZVPageIndicator.h"

#include <numbers>
#include <string>

#include "host/ui/graphics.h"

const fnd::Class& QNZVPageIndicator::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNZVPageIndicator, ui::View>("QNZVPageIndicator");
    return cls;
}

QNZVPageIndicator::QNZVPageIndicator() { setDefaults(); }

QNZVPageIndicator::QNZVPageIndicator(const ui::LayoutCoder& coder) {
    (void)coder;
    setDefaults();
}

void QNZVPageIndicator::setDefaults() {
    setBackgroundColor(ui::Color::clear());
    normalColor_ = ui::Color::white(0.5f);
    selectedColor_ = ui::Color::white();
}

void QNZVPageIndicator::setPageIndex(int index) {
    pageIndex_ = index;
    setNeedsDisplay();
}

void QNZVPageIndicator::drawRect(ui::GraphicsContext& context, const ui::Rect&) {
    const int n = pageNumber_;
    if (n <= 0) return;
    const float w = frame().size.width, h = frame().size.height;
    // The gaps come off the width first: 5 pages in 100 points with a gap of 5 leave (100 - 20) /
    // 5 = 16 points a dot, starting at 0, 21, 42, 63 and 84.
    const float d = (w - gap_ * static_cast<float>(n - 1)) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        const std::optional<ui::Color>& color = i == pageIndex_ ? selectedColor_ : normalColor_;
        if (!color) continue;
        const float x = static_cast<float>(i) * (gap_ + d);
        context.set_fill_color(*color);
        context.begin_path();
        context.add_arc(ui::Point{x + d / 2, h / 2}, d / 2, 0, 2 * std::numbers::pi_v<float>, false);
        context.fill_path();
    }
}

std::string QNZVPageIndicator::dumpDetails() const {
    return "page " + std::to_string(pageIndex_) + "/" + std::to_string(pageNumber_);
}
