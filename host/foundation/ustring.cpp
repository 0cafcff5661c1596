#include "host/foundation/ustring.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace fnd {

namespace {

constexpr UChar32 replacement = 0xFFFD;

// UTF-8 to UTF-16; substitutions counts the ill-formed sequences replaced.
std::u16string to_utf16(std::string_view utf8, int32_t* substitutions) {
    std::u16string out(utf8.size(), u'\0');  // never more units than bytes
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), int32_t(out.size()), &length, utf8.data(), int32_t(utf8.size()),
                         replacement, substitutions, &status);
    out.resize(U_SUCCESS(status) ? size_t(length) : 0);
    return out;
}

std::string to_utf8(std::u16string_view units) {
    std::string out(units.size() * 3, '\0');  // at most three bytes a unit
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), int32_t(out.size()), &length, units.data(), int32_t(units.size()),
                       replacement, nullptr, &status);
    out.resize(U_SUCCESS(status) ? size_t(length) : 0);
    return out;
}

// One character break iterator per thread: making one loads ICU's rules.
icu::BreakIterator* character_breaks() {
    thread_local std::unique_ptr<icu::BreakIterator> it([] {
        UErrorCode status = U_ZERO_ERROR;
        icu::BreakIterator* made = icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status);
        if (U_FAILURE(status)) {
            delete made;
            made = nullptr;
        }
        return made;
    }());
    return it.get();
}

// The end of the composed character that holds unit index (< size), and its start.
Range cluster_at(const std::u16string& units, size_t index) {
    icu::BreakIterator* it = character_breaks();
    if (!it) {  // no break rules: whole code points
        size_t start = index, end = index + 1;
        if (U16_IS_TRAIL(units[index]) && index > 0 && U16_IS_LEAD(units[index - 1])) start = index - 1;
        else if (U16_IS_LEAD(units[index]) && end < units.size() && U16_IS_TRAIL(units[end])) ++end;
        return Range{start, end - start};
    }
    icu::UnicodeString text(false, units.data(), int32_t(units.size()));
    it->setText(text);
    int32_t end = it->following(int32_t(index));
    int32_t start = it->preceding(end);
    it->setText(icu::UnicodeString());
    return Range{size_t(start), size_t(end - start)};
}

using CaseMap = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, UErrorCode*);

std::u16string map_case(const std::u16string& units, CaseMap map) {
    std::u16string out(units.size() + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = map(out.data(), int32_t(out.size()), units.data(), int32_t(units.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(size_t(length), u'\0');
        status = U_ZERO_ERROR;
        length = map(out.data(), int32_t(out.size()), units.data(), int32_t(units.size()), &status);
    }
    out.resize(U_SUCCESS(status) ? size_t(length) : 0);
    return out;
}

int32_t lower(UChar* d, int32_t c, const UChar* s, int32_t n, UErrorCode* st) {
    return u_strToLower(d, c, s, n, "", st);
}
int32_t upper(UChar* d, int32_t c, const UChar* s, int32_t n, UErrorCode* st) {
    return u_strToUpper(d, c, s, n, "", st);
}
int32_t fold(UChar* d, int32_t c, const UChar* s, int32_t n, UErrorCode* st) {
    return u_strFoldCase(d, c, s, n, U_FOLD_CASE_DEFAULT, st);
}

}  // namespace

UString::UString(std::string_view utf8) : utf16_(to_utf16(utf8, nullptr)) {
    utf8_ = to_utf8(utf16_);
}

std::optional<UString> UString::from_utf8(std::string_view bytes) {
    int32_t substitutions = 0;
    std::u16string units = to_utf16(bytes, &substitutions);
    if (substitutions > 0 || units.size() > bytes.size()) return std::nullopt;
    UString s;
    s.utf8_ = std::string(bytes);
    s.utf16_ = std::move(units);
    return s;
}

UString UString::from_utf16(std::u16string_view units) { return UString(to_utf8(units)); }

UString UString::substr(Range range) const {
    size_t from = std::min(range.location, length());
    size_t count = std::min(range.length, length() - from);
    return from_utf16(std::u16string_view(utf16_).substr(from, count));
}

Range UString::composed_range_at(size_t index) const {
    if (index >= length()) return Range{length(), 0};
    return cluster_at(utf16_, index);
}

Range UString::composed_range(Range range) const {
    if (range.location >= length()) return Range{length(), 0};
    size_t last = range.length == 0 ? range.location : std::min(range.end(), length()) - 1;
    size_t start = cluster_at(utf16_, range.location).location;
    size_t end = cluster_at(utf16_, last).end();
    return Range{start, end - start};
}

UString UString::prefix_composed(size_t max_units) const {
    if (max_units >= length()) return *this;
    size_t cut = cluster_at(utf16_, max_units).location;
    return substr(Range{0, cut});
}

UString UString::trimmed() const {
    size_t start = 0, end = length();
    while (start < end) {
        size_t next = start;
        UChar32 c;
        U16_NEXT(utf16_.data(), next, end, c);
        if (!u_isUWhiteSpace(c)) break;
        start = next;
    }
    while (end > start) {
        size_t prev = end;
        UChar32 c;
        U16_PREV(utf16_.data(), start, prev, c);
        if (!u_isUWhiteSpace(c)) break;
        end = prev;
    }
    return substr(Range{start, end - start});
}

UString UString::lowercased() const { return from_utf16(map_case(utf16_, lower)); }
UString UString::uppercased() const { return from_utf16(map_case(utf16_, upper)); }
UString UString::folded() const { return from_utf16(map_case(utf16_, fold)); }

int UString::compare_ignoring_case(const UString& other) const {
    std::u16string a = map_case(utf16_, fold), b = map_case(other.utf16_, fold);
    return a < b ? -1 : a == b ? 0 : 1;
}

size_t UString::find(const UString& needle, size_t from) const {
    if (needle.empty()) return npos;
    return utf16_.find(needle.utf16_, from);
}

bool UString::has_prefix(const UString& prefix) const {
    return !prefix.empty() && std::u16string_view(utf16_).starts_with(prefix.utf16_);
}

bool UString::has_suffix(const UString& suffix) const {
    return !suffix.empty() && std::u16string_view(utf16_).ends_with(suffix.utf16_);
}

}  // namespace fnd
