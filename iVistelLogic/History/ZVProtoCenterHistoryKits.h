// Typed reads of a parameter array's positions for the history and
// favourites operations: false when the array is too short or the element
// is of another class.
#pragma once

#include <cstddef>
#include <string>

#include "host/foundation/value.h"

inline bool ZVIntAt(const fnd::Value& param, size_t index, int* out) {
    const fnd::Value& element = param.at(index);
    if (!element.is_number()) return false;
    *out = element.int_value();
    return true;
}

inline bool ZVTextAt(const fnd::Value& param, size_t index, std::string* out) {
    const fnd::Value& element = param.at(index);
    if (element.type() != fnd::Value::Type::string) return false;
    *out = element.text();
    return true;
}
