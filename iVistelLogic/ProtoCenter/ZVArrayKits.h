// The array extension through which the catalogue facades build their
// answers: an element is added at the end of the array, and a nil one (a text
// that was not valid UTF-8, a missing object) is added as an empty text, so
// the elements after it keep their positions.
#pragma once

#include "host/foundation/value.h"

inline void addObjectIfNotNil(fnd::Value::Array& array, fnd::Value object) {
    array.push_back(object.is_nil() ? fnd::Value(std::string()) : std::move(object));
}
