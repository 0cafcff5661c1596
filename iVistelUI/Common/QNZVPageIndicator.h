// QNZVPageIndicator: a row of dots, one per page, that fill the view's width
// with gap points between them; the current page's dot in the selected
// colour. Made plainly or from a layout it is clear with grey dots and a
// white current one; made with a frame it has no colours until the caller
// sets them (a dot without a colour is not drawn). Main thread.
#pragma once

#include <optional>

#include "host/ui/color.h"
#include "host/ui/layout.h"
#include "host/ui/view.h"

class QNZVPageIndicator : public fnd::Subclass<QNZVPageIndicator, ui::View> {
public:
    static const fnd::Class& class_info();  // "QNZVPageIndicator"

    QNZVPageIndicator();
    explicit QNZVPageIndicator(const ui::Rect& frame) : Subclass(frame) {}
    explicit QNZVPageIndicator(const ui::LayoutCoder& coder);

    int pageNumber() const { return pageNumber_; }
    int pageIndex() const { return pageIndex_; }
    float gap() const { return gap_; }
    // These only store: set the page index last, or ask for a redraw.
    void setPageNumber(int n) { pageNumber_ = n; }
    void setGap(float gap) { gap_ = gap; }
    void setNormalColor(std::optional<ui::Color> c) { normalColor_ = std::move(c); }
    void setSelectedColor(std::optional<ui::Color> c) { selectedColor_ = std::move(c); }
    // Stores and redraws.
    void setPageIndex(int index);

    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) override;
    std::string dumpDetails() const override;

private:
    void setDefaults();

    int pageNumber_ = 0;
    int pageIndex_ = 0;
    float gap_ = 0;
    std::optional<ui::Color> normalColor_;
    std::optional<ui::Color> selectedColor_;
};
