/*
 * Gathers free helpers for text, URLs, integer lists, colours and file paths. They keep no state
 * of their own, but the URL builders read the service hosts and the path builders the current data
 * root on each call, so results follow a change of either. Failure shows in the return value: an
 * empty optional, an empty string, nil, false or QN_NOT_FOUND, depending on the helper.
 */
#include "QN/QNTextUtil.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "QN/QNServiceHosts.h"
#include "host/foundation/data_root.h"
#include "host/foundation/ustring.h"

namespace {

constexpr uint64_t kKB = 1024;
constexpr uint64_t kMB = 1024 * 1024;
constexpr uint64_t kGB = 1024 * 1024 * 1024;

std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

std::string printed_u64(const char* format, unsigned long long value) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string catalogue_api_address() { return "http://" + QNGetServiceHosts().api_host + "/api.php?"; }

// Without a name the directory comes back as it is; an empty name still adds the slash.
std::string path_in(std::string directory, std::optional<std::string_view> name) {
    if (name) {
        directory += "/";
        directory += *name;
    }
    return directory;
}

}  // namespace

std::string qn_stringWithFileSize(uint64_t size) {
    if (size < 1000) return printed_u64("%llu", size);
    // Units change at 1000 while the divisor is 1024, so 1000 already gives 0.98KB and 1024000
    // gives 0.98MB.
    if (size < 1000 * kKB) return printed("%.2fKB", static_cast<double>(size) / kKB);
    if (size < 1000 * kMB) return printed("%.2fMB", static_cast<double>(size) / kMB);
    return printed("%.2fGB", static_cast<double>(size) / kGB);
}

std::string qn_stringWithFileSize2(uint64_t size) {
    if (size < 1000) return printed_u64("%llu", size);
    // Integer division drops the fraction, so 1536 gives 1KB; only the GB form keeps a decimal.
    if (size < 1000 * kKB) return printed_u64("%lluKB", size / kKB);
    if (size < 1000 * kMB) return printed_u64("%lluMB", size / kMB);
    return printed("%.1fGB", static_cast<double>(size) / kGB);
}

bool qn_isEmptyString(std::optional<std::string_view> text) {
    if (!text) return true;
    for (char c : *text)
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') return false;
    return true;
}

// Returns group 1 of the first match when the pattern has a group, otherwise the whole match: on
// "id=42", both id=(\d+) and \d+ give 42. A pattern that does not compile and a text without a
// match give an empty optional.
std::optional<std::string> qn_stringFromWithRegex(std::string_view text, std::string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString upattern = icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(upattern, 0, status));
    if (U_FAILURE(status) || !compiled) return std::nullopt;
    // The matcher refers to this string and to the compiled pattern, so both are declared before
    // it and outlive it.
    icu::UnicodeString utext = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(utext, status));
    if (U_FAILURE(status) || !matcher || !matcher->find()) return std::nullopt;
    int group = matcher->groupCount() > 0 ? 1 : 0;
    // The start is -1 when the group took no part in the match, as with a(b)? on "a"; that gives
    // an empty string, not a failure.
    if (matcher->start(group, status) < 0) return std::string();
    icu::UnicodeString found = matcher->group(group, status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    found.toUTF8String(out);
    return out;
}

std::optional<std::string> qn_urlDecodedString(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the percent sign; anything else is copied
        // unchanged, so "100%" and "%4G" stay as they are. A plus sign is not turned into a space.
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    // Checked on the whole result, because one character may span several escapes; a lone %FF is
    // refused.
    if (!fnd::UString::from_utf8(bytes)) return std::nullopt;
    return bytes;
}

std::string qn_urlEncodedString(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // As a signed char, a byte from 0x80 up would be negative and c >> 4 would index before
        // kHex.
        unsigned char c = static_cast<unsigned char>(ch);
        bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~';
        if (safe) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string qn_urlEncodedWtihDictionary(const fnd::Value::Dictionary& entries) {
    std::vector<std::string> pairs;
    // Encoding both sides keeps = and & in the data apart from the separators: key "a b" with
    // value "1&2" gives a%20b=1%262.
    for (const auto& [key, value] : entries) pairs.push_back(qn_urlEncodedString(key) + "=" + qn_urlEncodedString(value.text()));
    return qn_stringFromArray(pairs, "&");
}

std::string qn_stringFromArray(const std::vector<std::string>& texts, std::string_view delimiter) {
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += delimiter;
        out += texts[i];
    }
    return out;
}

// Sums the digits from the right after an optional 0x. A character that is no hex digit adds
// nothing but keeps its place, so 1G2 gives 2 + 0 + 256 = 258. Values beyond int's range come back
// as 0x7FFFFFFF.
int qn_intValueFromHexString(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    std::string_view digits = lower;
    if (digits.substr(0, 2) == "0x") digits.remove_prefix(2);
    float sum = 0;
    float weight = 1;
    for (size_t i = digits.size(); i-- > 0;) {
        int d = hex_digit(digits[i]);
        // Zero digits are skipped rather than multiplied: from the 33rd place on weight is
        // infinite, and zero times infinity would turn sum into NaN.
        if (d > 0) sum += static_cast<float>(d) * weight;
        weight *= 16;
    }
    // The float is held within int's range before the conversion.
    if (!(sum < 2147483648.0f)) return 0x7FFFFFFF;
    return static_cast<int>(sum);
}

std::string qn_constructDetailUrl(int movie_id, int type) {
    const char* word = type == 103 ? "music" : (type == 101 || type == 102) ? "video" : "movie";
    return catalogue_api_address() + "movieid=" + std::to_string(movie_id) + "&type=" + word + "&mod=detail";
}

std::string qn_constructEpisodeUrl(int movie_id, int type) {
    // Type 101 becomes movie here, while qn_constructDetailUrl makes it video.
    const char* word = type == 103 ? "music" : type == 102 ? "video" : "movie";
    return catalogue_api_address() + "movieid=" + std::to_string(movie_id) + "&type=" + word + "&mod=subdetail";
}

std::string qn_getMoviePosterPath(int movie_id) {
    std::string root = fnd::DataRoot::current().library() + "/Caches/tmp/";
    char path[256];
    int n = std::snprintf(path, sizeof(path), "%s/movie/%d/pic/h_poster.jpg", root.c_str(), movie_id);
    // snprintf returns the length it wanted to write, so 256 or more means the path was cut; the
    // caller then gets an empty string instead of a truncated path.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) return std::string();
    return path;
}

QNColor qn_colorByRGBA(int red, int green, int blue, float alpha) {
    // Components wrap at 256: 255 gives 1.0 and 256 gives 0. Alpha passes through unchanged.
    return {(red % 256) / 255.0f, (green % 256) / 255.0f, (blue % 256) / 255.0f, alpha};
}

int intAtIndex(const fnd::Value::Array& array, size_t index) {
    return index < array.size() ? array[index].int_value() : 0;
}

bool containsInt(const fnd::Value::Array& array, int value) { return indexOfInt(array, value) != QN_NOT_FOUND; }

size_t indexOfInt(const fnd::Value::Array& array, int value) {
    for (size_t i = 0; i < array.size(); ++i)
        if (array[i] == fnd::Value(value)) return i;
    return QN_NOT_FOUND;
}

void addInt(fnd::Value::Array& array, int value) { array.emplace_back(value); }

void removeInt(fnd::Value::Array& array, int value) {
    // Takes out every equal entry, whereas indexOfInt reports just the first.
    std::erase_if(array, [&](const fnd::Value& v) { return v == fnd::Value(value); });
}

bool replaceIntAtIndex(fnd::Value::Array& array, int value, size_t index) {
    // An index equal to the size is refused too, so this never appends.
    if (index >= array.size()) return false;
    array[index] = fnd::Value(value);
    return true;
}

fnd::Value objectAtIndexIfNotBeyond(const fnd::Value::Array& array, size_t index) {
    return index < array.size() ? array[index] : fnd::Value();
}

void addObjectIfNotNil(fnd::Value::Array& array, const fnd::Value& object) {
    if (!object.is_nil()) array.push_back(object);
}

std::string pathInDocuments(std::optional<std::string_view> name) {
    return path_in(fnd::DataRoot::current().documents(), name);
}

std::string pathInLibrary(std::optional<std::string_view> name) {
    return path_in(fnd::DataRoot::current().library(), name);
}

std::string pathInLibraryCaches(std::optional<std::string_view> name) {
    return path_in(fnd::DataRoot::current().caches(), name);
}

bool createFileAtPath(const std::string& path, std::string_view contents, mode_t mode,
                      bool with_intermediate_directories) {
    if (with_intermediate_directories) {
        size_t slash = path.rfind('/');
        // Paths such as "a.txt" and "/a.txt" name no directory to create. When creation fails, the
        // call ends before the file is written.
        if (slash != std::string::npos && slash > 0 && !fnd::make_directories(path.substr(0, slash))) return false;
    }
    return fnd::write_file_atomically(path, contents, mode);
}
