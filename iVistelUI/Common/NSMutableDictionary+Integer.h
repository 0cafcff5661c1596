// NSMutableDictionary(Integer): a mutable dictionary used as a sparse array
// indexed by int (only the indexes stored are present), as the detail page
// keeps the episodes it has looked at.
#pragma once

#include <map>

#include "host/foundation/object.h"
#include "host/foundation/value.h"

class NSMutableDictionaryInteger : public fnd::Subclass<NSMutableDictionaryInteger> {
public:
    static const fnd::Class& class_info();  // "NSMutableDictionary"

    // Replaces what the index held; nil removes it.
    void setObject(fnd::Value object, int index);
    // Nil for an index never stored.
    const fnd::Value& objectAtIndex(int index) const;
    size_t count() const { return entries_.size(); }
    void removeAllObjects() { entries_.clear(); }

private:
    std::map<int, fnd::Value> entries_;
};
