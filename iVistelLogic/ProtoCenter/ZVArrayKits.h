// The array extension through which the catalogue facades build their
// answers (the array category "assert"): an element is added at the end of
// the array, and a nil one (a text that was not valid UTF-8, a missing
// object) is added as an empty text, so the elements after it keep their
// positions. The framework's addObjectIfNotNil (QNTextUtil.h) skips a nil
// object instead; the two are told apart by the namespace.
#pragma once

#include "host/foundation/value.h"

namespace zv_assert {

inline void addObjectIfNotNil(fnd::Value::Array& array, fnd::Value object) {
    array.push_back(object.is_nil() ? fnd::Value(std::string()) : std::move(object));
}

}  // namespace zv_assert
