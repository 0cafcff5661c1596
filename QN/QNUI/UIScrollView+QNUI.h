// What the kit keeps per scroll view (tables and grids included) for code
// that watches its content offset: the last vertical offset and the
// direction of its last change, a maximum height, two flags and the frame a
// view had before it moved with the scroll. The values live in a
// QNScrollViewData attached to the scroll view, made on first use: a hidden
// subview that the scroll view also owns, so that clearing its subviews
// never loses it. Free functions, receiver first. Main thread.
#pragma once

#include <memory>

#include "host/ui/geometry.h"
#include "host/ui/view.h"

namespace ui {
class ScrollView;
}

class QNScrollViewData : public fnd::Subclass<QNScrollViewData, ui::View> {
public:
    static const fnd::Class& class_info();  // "QNScrollViewData"
    QNScrollViewData() = default;
    explicit QNScrollViewData(const ui::Rect& frame) : Subclass(frame) {}

    bool hasOffsetY = false;
    bool hasObserverFinished = true;
    float maxHeight = 0;
    float lastOffsetY = 0;
    unsigned direction = 0;  // 1: the offset grew (content moved up); 0: it shrank
    ui::Rect orginRect;
};

// Content offset (0, 0) at once, whatever animated says.
void qn_scrollToTopAnimated(ui::ScrollView* view, bool animated);

// The attached data, made (zero frame, hidden subview) when there is none.
std::shared_ptr<QNScrollViewData> userInfo(ui::ScrollView* view);
void setUserInfo(ui::ScrollView* view, std::shared_ptr<QNScrollViewData> data);

float maxHeight(ui::ScrollView* view);
void setMaxHeight(ui::ScrollView* view, float h);
bool hasScrollOffsetY(ui::ScrollView* view);
void setHasScrollOffsetY(ui::ScrollView* view, bool b);
unsigned direction(ui::ScrollView* view);
void setDirection(ui::ScrollView* view, unsigned d);
float lastOffsetY(ui::ScrollView* view);
// A new value records the direction of the change; the same value changes nothing.
void setLastOffsetY(ui::ScrollView* view, float y);
// The zero rectangle while no data is attached.
ui::Rect orginRect(ui::ScrollView* view);
void setOrginRect(ui::ScrollView* view, const ui::Rect& r);
bool hasObserverFinished(ui::ScrollView* view);
void setHasObserverFinished(ui::ScrollView* view, bool b);
