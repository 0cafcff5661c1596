/*
 * Turns name and value pairs into form text and back, and sends such text as a POST. Encoding
 * escapes names and values before joining them, and decoding splits on the separators before
 * unescaping, so a '&' or '=' inside a value survives the round trip. URL queries go through the
 * same decoder as bodies. The share clients keep their HTTP client in a holder that is filled on
 * first use, and pass it to the POST helper.
 */
#include "host/share/form.h"

#include <cctype>

namespace share {

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit; form_unescape() relies on the -1 to
// spot a malformed escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string form_escape(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are read as unsigned: a negative char would be invalid for isalnum and would index
    // outside the hex table. UTF-8 text is escaped byte by byte, so C3 A9 becomes "%C3%A9".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string form_unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            // form_escape() writes a space as "%20" and a plus as "%2B", so its own output never
            // reaches this branch.
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() &&
                   hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, 'A'. An incomplete or malformed escape, such as the end
            // of "100%", falls to the last branch and is kept as it stands.
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string form_encode(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // Even a field with empty name and value writes "=", so out is non-empty from the second
        // field on and no separator is lost. Order and duplicates are kept.
        if (!out.empty()) out.push_back('&');
        out += form_escape(name) + "=" + form_escape(value);
    }
    return out;
}

std::map<std::string, std::string> form_decode(std::string_view body) {
    std::map<std::string, std::string> out;
    while (!body.empty()) {
        size_t amp = body.find('&');
        // Without a '&', amp is npos and substr takes all that is left. "a=1&&b" gives a as "1",
        // skips the empty pair, then gives b an empty value. Only the first '=' splits, so "a=b=c"
        // gives a the value "b=c".
        std::string_view pair = body.substr(0, amp);
        size_t eq = pair.find('=');
        if (!pair.empty())
            out[form_unescape(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : form_unescape(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        body.remove_prefix(amp + 1);
    }
    return out;
}

std::map<std::string, std::string> url_query(std::string_view url) {
    size_t q = url.find('?');
    if (q == std::string_view::npos) return {};
    std::string_view query = url.substr(q + 1);
    // find gives npos when there is no '#', and substr then keeps the whole query.
    return form_decode(query.substr(0, query.find('#')));
}

std::string url_scheme(std::string_view url) {
    size_t colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0) return "";
    for (char c : url.substr(0, colon))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
    return std::string(url.substr(0, colon));
}

// The loop is read only when the client is made; later calls return the same client. The holder
// owns it, so the reference lasts as long as the holder keeps it.
fnd::HttpClient& main_loop_client(std::unique_ptr<fnd::HttpClient>& holder) {
    if (!holder) {
        fnd::HttpClientOptions options;
        options.loop = fnd::RunLoop::main();
        holder = std::make_unique<fnd::HttpClient>(options);
    }
    return *holder;
}

fnd::RequestId post_form(fnd::HttpClient& http, const std::string& url, const FormFields& fields,
                         fnd::HttpClient::Handler done) {
    fnd::HttpRequest request;
    request.url = url;
    request.method = "POST";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = form_encode(fields);
    request.use_cookies = false;
    return http.start(std::move(request), std::move(done));
}

}  // namespace share
