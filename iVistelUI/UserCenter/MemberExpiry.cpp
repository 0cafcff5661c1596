/*
 * Reads the number in the text, splits it into year, month and day, and compares now with 00:00 of
 * that day to fill the remaining fields.
 */
#include "iVistelUI/UserCenter/MemberExpiry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "iVistelUI/Common/NSDate+Extension.h"

namespace {

constexpr double kDay = 86400;

}  // namespace

MemberExpiry qn_memberExpiry(std::string_view text, fnd::Date now) {
    MemberExpiry expiry;
    const long value = std::strtol(std::string(text).c_str(), nullptr, 10);
    if (value <= 0) return expiry;
    expiry.opened = true;
    // 20240315 gives 2024, then 315 / 100 = 3, then 15.
    expiry.year = int(value / 10000);
    expiry.month = int(value % 10000 / 100);
    expiry.day = int(value % 100);
    char midnight[40];
    std::snprintf(midnight, sizeof midnight, "%04d-%02d-%02d 00:00:00", expiry.year, expiry.month, expiry.day);
    // A text that names no day of the calendar counts as past.
    std::optional<fnd::Date> start = qn_dateFromString(midnight);
    if (!start) return expiry;
    const double left = start->seconds - now.seconds;
    expiry.daysLeft = int(left / kDay);
    // At noon of the expiry day left is -43200: above -86400, so still valid, and -0.5 days cut to
    // 0.
    expiry.valid = left > -kDay;
    return expiry;
}
