/*
 * Turns dates into texts and back through ICU, and supplies the settings and the clock that
 * callers fall back on. Each DateFormatter builds two ICU formatters from one pattern, one for
 * output and one for strict input, and keeps them only when the whole setup succeeds. The pinned
 * settings and the replaceable date source are process-wide state under one mutex, which is held
 * only to copy or replace them.
 */
#include "host/foundation/date_format.h"

#include <chrono>
#include <mutex>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace fnd {

namespace {

std::mutex settings_mu;
// Empty means the host's own settings are asked for again on each call; nothing read from the host
// is cached here.
std::optional<DateSettings> pinned_settings;
std::function<Date()> date_source;

}  // namespace

DateSettings device_date_settings() {
    {
        std::lock_guard<std::mutex> lock(settings_mu);
        if (pinned_settings) return *pinned_settings;
    }
    DateSettings host;
    host.locale = icu::Locale::getDefault().getName();
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    zone->getID(id);
    id.toUTF8String(host.time_zone);
    return host;
}

void set_device_date_settings(std::optional<DateSettings> settings) {
    std::lock_guard<std::mutex> lock(settings_mu);
    pinned_settings = std::move(settings);
}

Date date_now() {
    std::function<Date()> source;
    {
        std::lock_guard<std::mutex> lock(settings_mu);
        // Copied out so that the source runs with the lock released. A source that calls
        // set_date_source or device_date_settings itself would otherwise deadlock, since the mutex
        // is not recursive.
        source = date_source;
    }
    if (source) return source();
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return Date{std::chrono::duration<double>(since).count()};
}

void set_date_source(std::function<Date()> source) {
    std::lock_guard<std::mutex> lock(settings_mu);
    date_source = std::move(source);
}

// ICU takes a text that ends inside the pattern's closing literal (" GMT"
// missing) as a match; the parser's pattern ends with a mark that such a
// text cannot reach.
constexpr char16_t end_mark = u'\u001f';

struct DateFormatter::Impl {
    std::unique_ptr<icu::SimpleDateFormat> format;
    std::unique_ptr<icu::SimpleDateFormat> parser;  // the pattern followed by end_mark (not a pattern letter)
};

DateFormatter::DateFormatter(std::string_view pattern, const DateSettings& settings)
    : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(settings.locale.c_str());
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), int32_t(pattern.size())));
    auto f = std::make_unique<icu::SimpleDateFormat>(text, locale, status);
    auto p = std::make_unique<icu::SimpleDateFormat>(text + end_mark, locale, status);
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(settings.time_zone)));
    // ICU calls do nothing once status holds a failure, so one check covers both constructors. An
    // unrecognised zone id sets no status: createTimeZone answers the unknown zone instead, hence
    // the comparison. Returning here leaves both pointers null, which is what valid(), format()
    // and parse() test.
    if (U_FAILURE(status) || *zone == icu::TimeZone::getUnknown()) return;
    f->setTimeZone(*zone);
    p->setTimeZone(*zone);
    // Out-of-range fields are refused instead of carried over: 30 February is no match, where a
    // lenient parser would make it a day in March.
    p->setLenient(false);
    p->setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
    if (U_FAILURE(status)) return;
    impl_->format = std::move(f);
    impl_->parser = std::move(p);
}

DateFormatter::~DateFormatter() = default;

bool DateFormatter::valid() const { return impl_->format != nullptr; }

void DateFormatter::set_am_pm_symbols(std::string_view am, std::string_view pm) {
    if (!impl_->format) return;
    icu::DateFormatSymbols symbols(*impl_->format->getDateFormatSymbols());
    icu::UnicodeString texts[2] = {
        icu::UnicodeString::fromUTF8(icu::StringPiece(am.data(), int32_t(am.size()))),
        icu::UnicodeString::fromUTF8(icu::StringPiece(pm.data(), int32_t(pm.size())))};
    symbols.setAmPmStrings(texts, 2);
    impl_->format->setDateFormatSymbols(symbols);
    // The parser gets the same texts, so that what format() writes with them can be read back by
    // parse().
    impl_->parser->setDateFormatSymbols(symbols);
}

std::string DateFormatter::format(Date date) const {
    if (!impl_->format) return {};
    icu::UnicodeString text;
    // Date counts seconds and UDate milliseconds, so 1.5 becomes 1500; parse() divides by the same
    // factor.
    impl_->format->format(UDate(date.seconds * 1000.0), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<Date> DateFormatter::parse(std::string_view text) const {
    if (!impl_->parser) return std::nullopt;
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    if (input.indexOf(end_mark) >= 0) return std::nullopt;
    input += end_mark;
    icu::ParsePosition pos(0);
    UDate when = impl_->parser->parse(input, pos);
    // ICU stops quietly at the first text it cannot use, so the end position must be checked too.
    // For "yyyy-MM-dd", the text "2024-01-02" is 11 units long with the mark and must be consumed
    // up to 11.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length()) return std::nullopt;
    return Date{when / 1000.0};
}

}  // namespace fnd
