// Web addresses as the web view uses them: the scheme, resolving a link
// against the page's address (RFC 3986 reference resolution, dot segments
// removed), and the path of a file address.
#pragma once

#include <string>

namespace ui {

// The scheme in lower case ("http", "file", "about"); "" when the text has none.
std::string url_scheme(const std::string& url);
// The reference resolved against base; a reference with a scheme stands as
// it is; against a base without a hierarchy ("about:blank") it stays as written.
std::string resolve_url(const std::string& base, const std::string& reference);
// The decoded path of a "file:" address (fnd::file_url_to_path); "" for
// other addresses and for those that name no local path.
std::string file_url_path(const std::string& url);
// The "file://" address of an absolute path.
std::string file_url(const std::string& path);
// The address without its fragment.
std::string url_without_fragment(const std::string& url);

}  // namespace ui
