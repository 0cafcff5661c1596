/*
 * Keeps values by int in an ordered map, where storing nil erases the entry, so count() covers
 * only indexes that hold something.
 */
#include "iVistelUI/Common/NSMutableDictionary+Integer.h"

const fnd::Class& NSMutableDictionaryInteger::class_info() {
    static const fnd::Class cls = fnd::Class::make<NSMutableDictionaryInteger>("NSMutableDictionary");
    return cls;
}

void NSMutableDictionaryInteger::setObject(fnd::Value object, int index) {
    if (object.is_nil())
        entries_.erase(index);
    else
        entries_.insert_or_assign(index, std::move(object));
}

const fnd::Value& NSMutableDictionaryInteger::objectAtIndex(int index) const {
    auto it = entries_.find(index);
    // A found value is a reference into the map, good only until that index is erased or the map
    // cleared.
    return it == entries_.end() ? fnd::Value::nil() : it->second;
}
