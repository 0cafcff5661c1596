/*
 * Reads and writes the service's date texts and words the time between two dates. For an elapsed
 * time, each date is formatted in the device's zone and scanned back into a day and a second of
 * that day; whole years are counted off first and the rest is split into smaller units. Since wall
 * times are compared, noon to noon across a clock change is exactly one day, even if 23 or 25
 * hours went by.
 */
#include "iVistelUI/Common/NSDate+Extension.h"

#include <chrono>
#include <cstdio>

#include "host/foundation/date_format.h"
#include "host/foundation/format.h"

namespace {

constexpr const char* kServiceFormat = "yyyy-MM-dd HH:mm:ss";
constexpr const char* kDayKeyFormat = "MM-dd";

// The POSIX locale (Gregorian, 24-hour, Latin digits) in the device's zone.
fnd::DateSettings fixedSettings() { return {"en_US_POSIX", fnd::device_date_settings().time_zone}; }

// A wall-clock time of the device's zone, in the Gregorian calendar.
struct WallTime {
    std::chrono::sys_days day;
    long long secondOfDay = 0;
    // A scale for comparing and subtracting two wall times; it ignores the zone offset, so it is
    // not a Unix timestamp.
    long long seconds() const { return day.time_since_epoch().count() * 86400LL + secondOfDay; }
};

WallTime wallTime(fnd::Date date) {
    const std::string text = fnd::DateFormatter(kServiceFormat, fixedSettings()).format(date);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // A text that does not yield six numbers becomes the zero value, midnight of 1970-01-01.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return {};
    return {std::chrono::sys_days(std::chrono::year(y) / mo / d), h * 3600LL + mi * 60LL + s};
}

// The same wall time years later; the 29th of February becomes the 28th in a common year.
WallTime addYears(const WallTime& t, int years) {
    std::chrono::year_month_day ymd(t.day);
    std::chrono::year_month_day later = (ymd.year() + std::chrono::years(years)) / ymd.month() / ymd.day();
    if (!later.ok()) later = later.year() / later.month() / std::chrono::last;
    return {std::chrono::sys_days(later), t.secondOfDay};
}

struct Elapsed {
    long long years = 0, days = 0, hours = 0, minutes = 0, seconds = 0;
};

// The components from → to, from not after to: whole years first, then the rest.
Elapsed elapsedForward(const WallTime& from, const WallTime& to) {
    // Each try adds years to the original date, not to the last result, so a leap day is kept
    // where it exists: 2020-02-29 plus four years is 2024-02-29, not the 28th.
    Elapsed e;
    while (addYears(from, int(e.years) + 1).seconds() <= to.seconds()) ++e.years;
    // From 2023-01-31 10:00:00 to 2024-02-02 12:30:05, one year is taken off and 181805 seconds
    // remain: 2 days, 2 hours, 30 minutes and 5 seconds.
    long long rest = to.seconds() - addYears(from, int(e.years)).seconds();
    e.days = rest / 86400, rest %= 86400;
    e.hours = rest / 3600, rest %= 3600;
    e.minutes = rest / 60;
    e.seconds = rest % 60;
    return e;
}

std::optional<fnd::Date> readServiceText(std::string_view text) {
    return fnd::DateFormatter(kServiceFormat, fixedSettings()).parse(text);
}

}  // namespace

std::optional<fnd::Date> qn_dateFromString(std::string_view text) {
    std::string plain;
    for (char c : text)
        if (c != '"') plain += c;
    return readServiceText(plain);
}

std::string qn_stringFromCurrentDate() {
    return fnd::DateFormatter(kDayKeyFormat, fixedSettings()).format(fnd::date_now());
}

std::string leftDaysFrom(std::string_view toText, std::string_view fromText) {
    // Only an empty text means now. One that is present but unreadable gives none, which
    // leftDaysFromDate handles as a missing date.
    auto read = [](std::string_view text) { return text.empty() ? std::optional(fnd::date_now()) : readServiceText(text); };
    // The order flips here: this function takes the end first, leftDaysFromDate the start first.
    return leftDaysFromDate(read(fromText), read(toText));
}

std::string leftDaysFromDate(std::optional<fnd::Date> from, std::optional<fnd::Date> to) {
    if (!from) return "0秒";
    // A missing end date counts as the start, which gives "0秒".
    const WallTime a = wallTime(*from), b = wallTime(to.value_or(*from));
    Elapsed e;
    if (a.seconds() <= b.seconds()) {
        e = elapsedForward(a, b);
    } else {
        // elapsedForward needs the earlier time first, so the parts are measured that way and then
        // negated. None of them can reach 1, so the text falls to the seconds form below.
        e = elapsedForward(b, a);
        for (long long* part : {&e.years, &e.days, &e.hours, &e.minutes, &e.seconds}) *part = -*part;
    }
    auto n = [](long long v) { return fnd::Value(int(v)); };
    if (e.years >= 1) return fnd::format("%d年%d天%d小时%d分", {n(e.years), n(e.days), n(e.hours), n(e.minutes)});
    // Seconds are dropped from an hour upwards: 90061 seconds give "1天1小时1分".
    if (e.days >= 1) return fnd::format("%d天%d小时%d分", {n(e.days), n(e.hours), n(e.minutes)});
    if (e.hours >= 1) return fnd::format("%d小时%d分", {n(e.hours), n(e.minutes)});
    if (e.minutes >= 1) return fnd::format("%d分%d秒", {n(e.minutes), n(e.seconds)});
    return fnd::format("%d秒", {n(e.seconds)});
}
