/*
 * Hangs swipe recognisers on a table's visible cells and turns the toolkit's typed change
 * callbacks into one message performed by name. A change passes through the lambda given to the
 * table, is converted by qn_observedValue and reaches the observer as kObserve. Tables and
 * observers that are null are ignored throughout.
 */
#include "iVistelUI/Common/UITableView+IOS7DeleteTableView.h"

#include <type_traits>

#include "host/ui/gesture.h"

namespace {

constexpr const char* kObserve = "observeValueForKeyPath:ofObject:change:context:";

}  // namespace

void addIOS7DeleteMode(ui::TableView* table, const std::string&) {
    if (!table) return;
    fnd::Ref target = table->shared_from_this();
    // Covers the cells visible at the time of the call; a cell that comes into view later gets no
    // recogniser from it.
    for (ui::TableViewCell* cell : table->visibleCells()) {
        auto swipe = std::make_shared<ui::SwipeGestureRecognizer>(target, "handleFolderCellSwipe:");
        swipe->setDirection(ui::SwipeDirectionLeft | ui::SwipeDirectionRight);
        cell->addGestureRecognizer(swipe);
    }
}

fnd::Value qn_observedValue(const ui::Observed& value) {
    // Bool and float stay plain values and the structs become dictionaries. The last branch takes
    // whatever type remains, so a new alternative without a to ty fails to compile there.
    return std::visit([](const auto& v) -> fnd::Value {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, float>) {
            return fnd::Value(v);
        } else if constexpr (std::is_same_v<T, ui::Point>) {
            return fnd::Value::dictionary({{"x", v.x}, {"y", v.y}});
        } else if constexpr (std::is_same_v<T, ui::Size>) {
            return fnd::Value::dictionary({{"width", v.width}, {"height", v.height}});
        } else if constexpr (std::is_same_v<T, ui::Rect>) {
            return fnd::Value::dictionary(
                {{"x", v.origin.x}, {"y", v.origin.y}, {"width", v.size.width}, {"height", v.size.height}});
        } else {
            return fnd::Value::dictionary({{"a", v.a}, {"b", v.b}, {"c", v.c}, {"d", v.d}, {"tx", v.tx}, {"ty", v.ty}});
        }
    }, value);
}

void qn_addObserver(ui::TableView* table, const fnd::Ref& observer, const std::string& keyPath) {
    if (!table || !observer) return;
    // The table keeps the callback, so a weak capture stops the table from keeping the observer
    // alive.
    fnd::WeakRef weak = observer;
    table->addObserver(observer, keyPath, [weak](ui::View& view, const std::string& key, const ui::Observed&,
                                                 const ui::Observed& now) {
        fnd::Ref who = weak.lock();
        if (!who || !who->responds_to(kObserve)) return;
        // Scrolling to (0, 120) sends {"new": {"x": 0, "y": 120}}; the old value is not passed on.
        fnd::Value change = fnd::Value::dictionary({{"new", qn_observedValue(now)}});
        who->perform(kObserve, fnd::Value::array({fnd::Value(key), fnd::Value(view.shared_from_this()), change}));
    });
}

void qn_removeObserver(ui::TableView* table, const fnd::Object* observer, const std::string& keyPath) {
    if (table && observer) table->removeObserver(observer, keyPath);
}
