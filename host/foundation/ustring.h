// UString: an immutable Unicode text kept as UTF-8, measured and indexed in
// UTF-16 units as the platform's strings are (lengths, ranges and indexes
// that callers store or compare are UTF-16 counts). Composed characters
// (a base with its combining marks, a surrogate pair, an emoji sequence) are
// found with ICU's character break rules; case mapping and folding use ICU's
// root locale.
#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// A run of UTF-16 units.
struct Range {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    bool operator==(const Range&) const = default;
};

class UString {
public:
    static constexpr size_t npos = std::string::npos;

    UString() = default;
    // Ill-formed UTF-8 sequences become U+FFFD.
    UString(std::string_view utf8);
    UString(const char* utf8) : UString(std::string_view(utf8 ? utf8 : "")) {}
    // Null when the bytes are not well-formed UTF-8.
    static std::optional<UString> from_utf8(std::string_view bytes);
    // Unpaired surrogates become U+FFFD.
    static UString from_utf16(std::u16string_view units);

    const std::string& utf8() const { return utf8_; }
    const std::u16string& utf16() const { return utf16_; }
    size_t length() const { return utf16_.size(); }  // in UTF-16 units
    bool empty() const { return utf16_.empty(); }
    // The unit at an index; 0 past the end.
    char16_t at(size_t index) const { return index < utf16_.size() ? utf16_[index] : 0; }

    // The units of a range, cut to the text; a cut through a surrogate pair
    // leaves U+FFFD for the lone half.
    UString substr(Range range) const;
    UString substr(size_t from) const { return substr(Range{from, npos}); }

    // The composed character holding the unit at an index; {length(), 0} past the end.
    Range composed_range_at(size_t index) const;
    // A range widened to whole composed characters.
    Range composed_range(Range range) const;
    // The longest head of whole composed characters within max_units units.
    UString prefix_composed(size_t max_units) const;

    // Without white space and line breaks at either end.
    UString trimmed() const;
    UString lowercased() const;
    UString uppercased() const;
    // Case-folded, for comparing without regard to case.
    UString folded() const;
    // <0, 0 or >0, comparing the folded texts unit by unit.
    int compare_ignoring_case(const UString& other) const;

    // The index of the first occurrence at or after from; npos if none.
    size_t find(const UString& needle, size_t from = 0) const;
    bool has_prefix(const UString& prefix) const;
    bool has_suffix(const UString& suffix) const;

    bool operator==(const UString& other) const { return utf16_ == other.utf16_; }
    // Unit by unit, as the platform's literal comparison.
    std::strong_ordering operator<=>(const UString& other) const { return utf16_ <=> other.utf16_; }

private:
    std::string utf8_;
    std::u16string utf16_;
};

}  // namespace fnd
