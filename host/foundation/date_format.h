// Dates as texts through ICU: a DateFormatter holds one pattern (the
// platform's pattern letters: "yyyy-MM-dd HH:mm:ss", "EEE',' dd MMM yyyy
// HH':'mm':'ss 'GMT'", ...) with a locale and a time zone. Formatters take
// the device's settings unless given their own; the device's settings are
// themselves a setting here (never the process's TZ), so a test pins them.
// Parsing is strict: the whole text must match the pattern.
//
// The current date comes from date_now(), whose source a test may replace.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/foundation/value.h"

namespace fnd {

struct DateSettings {
    std::string locale;     // ICU locale id: "en_US", "zh_CN"
    std::string time_zone;  // Olson id or "GMT": "Asia/Shanghai"
};

// The device's locale and time zone: those set, else the host's.
DateSettings device_date_settings();
void set_device_date_settings(std::optional<DateSettings> settings);  // null goes back to the host's

// The current wall-clock date; source null goes back to the system clock.
Date date_now();
void set_date_source(std::function<Date()> source);

class DateFormatter {
public:
    explicit DateFormatter(std::string_view pattern, const DateSettings& settings = device_date_settings());
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    // False when ICU refused the pattern, locale or zone; format then gives "" and parse null.
    bool valid() const;
    // Replaces the locale's "AM" and "PM" texts (pattern letter "a").
    void set_am_pm_symbols(std::string_view am, std::string_view pm);

    std::string format(Date date) const;
    std::optional<Date> parse(std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fnd
