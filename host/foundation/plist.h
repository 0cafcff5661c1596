// Property lists in the standard XML form (<plist version="1.0">), as
// Values: dict, array, string, integer, real, true/false, date and data.
//
// Reading takes any integer from -2^63 to 2^64-1 (int64, or uint64 above
// int64's range), reals in C notation with "nan" and "inf", dates as
// "YYYY-MM-DDTHH:MM:SSZ" (UTC) and data in base64 with white space anywhere.
// Documents that declare entities, nest deeper than 512 levels, hold
// unknown elements or malformed values are refused with an error text. Writing takes the Value types that
// have a plist form (numbers, texts, bytes, dates, arrays and dictionaries);
// nil, objects and texts that XML cannot carry (ill-formed UTF-8, control
// characters other than tab, line feed and carriage return) are refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/foundation/value.h"

namespace fnd::plist {

// The value of a document; null with error set when it is not a valid plist.
std::optional<Value> parse(std::string_view xml, std::string* error = nullptr);
// The document of a value, keys in byte order, one tab per level.
std::optional<std::string> write(const Value& value, std::string* error = nullptr);

std::optional<Value> read_file(const std::string& path, std::string* error = nullptr);
// Written atomically (see data_root.h); the old file stays on failure.
bool write_file(const std::string& path, const Value& value, std::string* error = nullptr,
                unsigned mode = 0644);

// "YYYY-MM-DDTHH:MM:SSZ" of a date, whole seconds (cut toward the past), and back.
std::string date_text(Date date);
std::optional<Date> parse_date_text(std::string_view text);

}  // namespace fnd::plist
