/*
 * Converts between file URLs and local paths in both directions. Decoding strips the scheme, the
 * query or fragment and the host in that order, then unescapes what remains into a separate
 * string, so the caller's path is set only on success. Encoding escapes each byte outside a fixed
 * set, including those that decoding would treat as syntax.
 */
#include "host/foundation/file_url.h"

namespace fnd {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool no(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return false;
}

}  // namespace

bool is_file_url(std::string_view url) { return url.size() >= 5 && equals_ignoring_case(url.substr(0, 5), "file:"); }

bool file_url_to_path(std::string_view url, std::string* path, std::string* why) {
    if (!is_file_url(url)) return no(why, "not a file URL");
    std::string_view rest = url.substr(5);
    // Cut before decoding, so that an escaped "%3F" or "%23" stays part of the name while a bare
    // '?' or '#' ends the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !equals_ignoring_case(host, "localhost"))
            return no(why, "the file URL names the host \"" + std::string(host) + "\", not this computer");
        // The slash stays with the path: "//localhost/dir/a.mkv" leaves "/dir/a.mkv". A host with
        // no slash after it leaves nothing and is refused below.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') return no(why, "the file URL names no absolute path");
    std::string out;
    out.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            out.push_back(rest[i]);
            continue;
        }
        // A digit past the end counts as -1, like a character that is not hexadecimal, so a cut
        // escape fails the same test.
        const int high = i + 1 < rest.size() ? hex_digit(rest[i + 1]) : -1;
        const int low = i + 2 < rest.size() ? hex_digit(rest[i + 2]) : -1;
        if (high < 0 || low < 0)
            return no(why, "a malformed escape in the file URL at byte " + std::to_string(rest.data() - url.data() + i));
        // An embedded NUL would end the path early in calls that take C strings.
        if (high == 0 && low == 0) return no(why, "the file URL's path holds an escaped NUL byte");
        out.push_back(char(high * 16 + low));
        i += 2;
    }
    *path = std::move(out);
    return true;
}

std::string file_url(std::string_view path) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    static constexpr std::string_view kKept = "/-._~@!$&'()*+,;=:";
    std::string out = "file://";
    // Read as unsigned so that the shift below gives 0 to 15 for bytes above 127 too: byte C3
    // becomes "%C3".
    for (unsigned char c : path) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (alnum || kKept.find(char(c)) != std::string_view::npos) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(kDigits[c >> 4]);
            out.push_back(kDigits[c & 15]);
        }
    }
    return out;
}

}  // namespace fnd
