/*
 * Keeps a small record of scroll state on a scroll view and serves it through free functions.
 * setUserInfo stores the record twice, as a hidden subview and as an owned object under kDataKey,
 * and attached finds it by that key. Every accessor except orginRect goes through userInfo, so
 * even a read such as maxHeight attaches a record when there is none, which adds a subview.
 */
#include "QN/QNUI/UIScrollView+QNUI.h"

#include "host/ui/scroll_view.h"

namespace {

constexpr const char* kDataKey = "QNScrollViewData";

std::shared_ptr<QNScrollViewData> attached(ui::ScrollView* view) {
    return view ? std::dynamic_pointer_cast<QNScrollViewData>(view->ownedObject(kDataKey)) : nullptr;
}

}  // namespace

const fnd::Class& QNScrollViewData::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNScrollViewData, ui::View>("QNScrollViewData");
    return cls;
}

void qn_scrollToTopAnimated(ui::ScrollView* view, bool) {
    if (view) view->setContentOffset(ui::Point{0, 0}, false);
}

std::shared_ptr<QNScrollViewData> userInfo(ui::ScrollView* view) {
    if (!view) return nullptr;
    if (auto data = attached(view)) return data;
    auto data = std::make_shared<QNScrollViewData>(ui::Rect());
    setUserInfo(view, data);
    return data;
}

void setUserInfo(ui::ScrollView* view, std::shared_ptr<QNScrollViewData> data) {
    if (!view) return;
    // The old record leaves the view only when a different one takes its place, so setting the
    // same record again does not take it out and put it back.
    if (auto old = attached(view); old && old != data && old->superview().get() == view) old->removeFromSuperview();
    if (data && data->superview().get() != view) {
        // Hidden before it is added, so the record never shows over the content.
        data->setHidden(true);
        view->addSubview(data);
    }
    view->setOwnedObject(kDataKey, data);
}

float maxHeight(ui::ScrollView* view) { return view ? userInfo(view)->maxHeight : 0; }
void setMaxHeight(ui::ScrollView* view, float h) {
    if (view) userInfo(view)->maxHeight = h;
}
bool hasScrollOffsetY(ui::ScrollView* view) { return view && userInfo(view)->hasOffsetY; }
void setHasScrollOffsetY(ui::ScrollView* view, bool b) {
    if (view) userInfo(view)->hasOffsetY = b;
}
unsigned direction(ui::ScrollView* view) { return view ? userInfo(view)->direction : 0; }
void setDirection(ui::ScrollView* view, unsigned d) {
    if (view) userInfo(view)->direction = d;
}
float lastOffsetY(ui::ScrollView* view) { return view ? userInfo(view)->lastOffsetY : 0; }
void setLastOffsetY(ui::ScrollView* view, float y) {
    if (!view) return;
    std::shared_ptr<QNScrollViewData> data = userInfo(view);
    if (y == data->lastOffsetY) return;
    // Going from 10 to 30 records 1 and from 30 to 5 records 0. An equal offset has already
    // returned above, so direction keeps the last real change.
    data->direction = y - data->lastOffsetY > 0 ? 1 : 0;
    data->lastOffsetY = y;
}
ui::Rect orginRect(ui::ScrollView* view) {
    auto data = attached(view);
    return data ? data->orginRect : ui::Rect();
}
void setOrginRect(ui::ScrollView* view, const ui::Rect& r) {
    if (view) userInfo(view)->orginRect = r;
}
bool hasObserverFinished(ui::ScrollView* view) { return view && userInfo(view)->hasObserverFinished; }
void setHasObserverFinished(ui::ScrollView* view, bool b) {
    if (view) userInfo(view)->hasObserverFinished = b;
}
