// Form encoding of the share clients' requests and replies: percent
// escapes (RFC 3986 unreserved characters kept), "a=1&b=2" bodies and the
// parameters of a URL's query.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace share {

using FormFields = std::vector<std::pair<std::string, std::string>>;

std::string form_escape(std::string_view text);
std::string form_unescape(std::string_view text);  // '+' reads as a space
std::string form_encode(const FormFields& fields);
// The fields of "a=1&b=2" (later ones win); a field without '=' has an empty value.
std::map<std::string, std::string> form_decode(std::string_view body);
// The query of a URL (after '?', before '#'), decoded.
std::map<std::string, std::string> url_query(std::string_view url);
// "scheme" of "scheme://rest"; "" when the URL has none.
std::string url_scheme(std::string_view url);

}  // namespace share
