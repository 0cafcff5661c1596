// Form encoding of the share clients' requests and replies: percent
// escapes (RFC 3986 unreserved characters kept), "a=1&b=2" bodies, the
// parameters of a URL's query, and the clients' form POSTs.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/foundation/http_client.h"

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

// The client kept in holder, made on first use to answer on the main loop of that moment.
fnd::HttpClient& main_loop_client(std::unique_ptr<fnd::HttpClient>& holder);
// A POST of the fields as a form, without cookies; done runs on the client's loop.
fnd::RequestId post_form(fnd::HttpClient& http, const std::string& url, const FormFields& fields,
                         fnd::HttpClient::Handler done);

}  // namespace share
