// File URLs and the paths they stand for, as desktops hand files over:
// "file:///dir/a%20b.mkv" or "file://localhost/dir/a.mkv" (also the short
// "file:/dir/a.mkv"). The path is percent-decoded (UTF-8 names arrive as
// their escaped bytes); a query or fragment ends it. A URL naming another
// host, a malformed escape ("%2", "%zz") or an escaped NUL gives no path.
#pragma once

#include <string>
#include <string_view>

namespace fnd {

// True when the URL's scheme is "file" (in any case).
bool is_file_url(std::string_view url);

// The decoded path of a file URL; false (with why, path untouched) when the
// URL is not one or names no local path.
bool file_url_to_path(std::string_view url, std::string* path, std::string* why = nullptr);

// The "file://" URL of an absolute path: every byte but the unreserved
// characters, '/' and a few sub-delimiters percent-escaped.
std::string file_url(std::string_view path);

}  // namespace fnd
