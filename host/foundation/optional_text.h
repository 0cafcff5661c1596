// Texts that may be nil, as the models keep them, and their Values: a model
// text is null for nil; a Value that holds no text reads as nil.
#pragma once

#include <optional>
#include <string>

#include "host/foundation/ustring.h"
#include "host/foundation/value.h"

namespace fnd {

using OptionalText = std::optional<UString>;

// The text of a text value; nil for every other value.
inline OptionalText optional_text(const Value& v) {
    return v.type() == Value::Type::string ? OptionalText(UString(v.text())) : std::nullopt;
}
// A text value, or nil.
inline Value text_value(const OptionalText& text) { return text ? Value(text->utf8()) : Value(); }
// The UTF-8 bytes; "" for nil.
inline const std::string& utf8_of(const OptionalText& text) {
    static const std::string empty;
    return text ? text->utf8() : empty;
}
// Nil or "".
inline bool is_empty_text(const OptionalText& text) { return !text || text->empty(); }

}  // namespace fnd
