// NSDate(Extension): the date texts the screens share: the "yyyy-MM-dd
// HH:mm:ss" texts of the service, the elapsed-time text of the pull-to-
// refresh headers and the per-day key "MM-dd". Every text is read and
// written in the POSIX locale with the Gregorian calendar, in the device's
// time zone, whatever the device's locale, calendar or 12-hour setting.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/foundation/value.h"

// The text with every '"' removed, as "yyyy-MM-dd HH:mm:ss"; none when it does not parse.
std::optional<fnd::Date> qn_dateFromString(std::string_view text);
// Today's date on the device as "MM-dd".
std::string qn_stringFromCurrentDate();
// Both texts as "yyyy-MM-dd HH:mm:ss" (an empty one is now); the elapsed
// text from the second to the first.
std::string leftDaysFrom(std::string_view toText, std::string_view fromText);
// The time from → to in years, days (up to a year), hours and minutes, by
// its largest unit of at least 1: "%d年%d天%d小时%d分", "%d天%d小时%d分",
// "%d小时%d分", "%d分%d秒", else "%d秒" (0 or negative when to is not after
// from); "0秒" without a from date.
std::string leftDaysFromDate(std::optional<fnd::Date> from, std::optional<fnd::Date> to);
