/*
 * Checks date formatting and parsing across two locales and two time zones, with most results
 * parsed back to the instant they came from. The formatters take their settings either from their
 * constructor or from the process-wide device settings. Those settings and the date source are
 * global, so the tests that change them put them back at the end.
 */
#include "host/foundation/date_format.h"

#include <gtest/gtest.h>

namespace {

using fnd::Date;
using fnd::DateFormatter;
using fnd::DateSettings;

// This is 15:07 in Shanghai (UTC+8) and 02:07 in New York (UTC-5 in December), so the two zones
// fall on different sides of noon.
constexpr double afternoon_in_shanghai = 1417590420;  // 2014-12-03 07:07:00 UTC
// This is 04:00 on January 1 in Shanghai but 15:00 on December 31 in New York, so a wrong zone
// shows up in the date itself.
constexpr double new_year_in_shanghai = 1420056000;   // 2014-12-31 20:00:00 UTC

const DateSettings settings[] = {
    {"en_US", "Asia/Shanghai"},
    {"en_US", "America/New_York"},
    {"zh_CN", "Asia/Shanghai"},
    {"zh_CN", "America/New_York"},
};

// Each pattern at one instant, in the four settings above, in their order.
const struct {
    const char* pattern;
    double when;
    bool chinese_noon;  // AM and PM texts replaced by 上午 and 下午
    const char* expected[4];
} table[] = {
    {"EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'", afternoon_in_shanghai, false,
     {"Wed, 03 Dec 2014 15:07:00 GMT", "Wed, 03 Dec 2014 02:07:00 GMT", "周三, 03 12月 2014 15:07:00 GMT",
      "周三, 03 12月 2014 02:07:00 GMT"}},
    {"yyyy-MM-dd a hh:mm", afternoon_in_shanghai, true,
     {"2014-12-03 下午 03:07", "2014-12-03 上午 02:07", "2014-12-03 下午 03:07", "2014-12-03 上午 02:07"}},
    {"yyyy-MM-dd a hh:mm", afternoon_in_shanghai, false,
     {"2014-12-03 PM 03:07", "2014-12-03 AM 02:07", "2014-12-03 下午 03:07", "2014-12-03 上午 02:07"}},
    {"yyyy-MM-dd HH:mm:ss", afternoon_in_shanghai, false,
     {"2014-12-03 15:07:00", "2014-12-03 02:07:00", "2014-12-03 15:07:00", "2014-12-03 02:07:00"}},
    {"MM-dd", new_year_in_shanghai, false, {"01-01", "12-31", "01-01", "12-31"}},
};

TEST(DateFormat, PatternsInTwoZonesAndTwoLocales) {
    for (const auto& row : table) {
        for (size_t i = 0; i < 4; ++i) {
            // Must come before the formatter is made, since the constructor below names no locale
            // or zone of its own.
            fnd::set_device_date_settings(settings[i]);
            DateFormatter f(row.pattern);  // the device's settings
            ASSERT_TRUE(f.valid()) << row.pattern;
            // The replaced symbols win over the locale, so even the en_US rows show Chinese texts;
            // parsing below has to accept them as well.
            if (row.chinese_noon) f.set_am_pm_symbols("上午", "下午");
            std::string text = f.format(Date{row.when});
            EXPECT_EQ(text, row.expected[i]) << row.pattern << " in " << settings[i].locale << " "
                                             << settings[i].time_zone;
            // "MM-dd" carries neither year nor time, so its text cannot lead back to the original
            // instant.
            if (std::string(row.pattern) != "MM-dd") {
                auto back = f.parse(text);
                ASSERT_TRUE(back) << text;
                // The quoted 'GMT' in the first pattern is literal text, not a zone: "15:07:00
                // GMT" is read as Shanghai time and still gives the same instant.
                EXPECT_EQ(back->seconds, row.when) << text;
            }
        }
    }
    fnd::set_device_date_settings(std::nullopt);
}

TEST(DateFormat, TheServerDateHeaderReadsAsSecondsSince1970) {
    DateFormatter f("EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'", {"en_US", "GMT"});
    auto when = f.parse("Wed, 03 Dec 2014 07:07:00 GMT");
    ASSERT_TRUE(when);
    EXPECT_EQ(when->seconds, afternoon_in_shanghai);
    // Quoted text in a pattern is required in the input, so leaving out "GMT" fails the parse.
    EXPECT_FALSE(f.parse("Wed, 03 Dec 2014 07:07:00"));
    EXPECT_FALSE(f.parse("yesterday"));
}

TEST(DateFormat, ParsingIsStrict) {
    DateFormatter f("yyyy-MM-dd HH:mm:ss", {"en_US", "Asia/Shanghai"});
    EXPECT_FALSE(f.parse("2014-13-01 00:00:00"));
    EXPECT_FALSE(f.parse("2014-12-03 15:07:00 and more"));
    EXPECT_FALSE(f.parse(""));
    // An unknown zone leaves the formatter invalid instead of falling back to another zone.
    EXPECT_FALSE(DateFormatter("yyyy", {"en_US", "Nowhere/Atlantis"}).valid());
}

TEST(DateFormat, TheCurrentDateSourceCanBePinned) {
    fnd::set_date_source([] { return Date{new_year_in_shanghai}; });
    EXPECT_EQ(DateFormatter("MM-dd", {"zh_CN", "Asia/Shanghai"}).format(fnd::date_now()), "01-01");
    // Passing null brings the real clock back; the check below then holds on a machine whose clock
    // is past the end of 2014.
    fnd::set_date_source(nullptr);
    EXPECT_GT(fnd::date_now().seconds, new_year_in_shanghai);
}

}  // namespace
