#include "kernel/pipes/dk_http_format.h"

#include <cstring>

#include "platform/zs_encoding.h"
#include "platform/zs_format.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "platform/zs_platform.h"
#include "platform/zs_settings.h"
#include "platform/zs_string.h"

namespace {

constexpr uint64_t kAllOnes = ~0ull;
constexpr uint32_t kFirstRequestBuffer = 512;
constexpr uint32_t kStatusLineKept = 31;
constexpr uint32_t kHeaderLineKept = 1023;
constexpr uint32_t kHeaderNameMax = 31;
constexpr uint32_t kChunkLineMax = 11;

// ---------------------------------------------------------------- request

// Writes into a buffer when it has one, and counts in any case, so the same
// pass first measures the request and then writes it.
struct Emitter {
    char* out;
    uint64_t length;

    void put(const void* data, uint64_t n) {
        if (out != nullptr && n != 0) std::memcpy(out + length, data, n);
        length += n;
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    void put_u64(uint64_t value) {
        char digits[24];
        zs_snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
        put(digits);
    }
};

bool has_line_break(const char* text) {
    return text != nullptr && std::strpbrk(text, "\r\n") != nullptr;
}

bool is_empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// A body is sent as form data when, from its second byte on, a "=" is later
// followed by a "&".
bool looks_like_form(const uint8_t* body, uint32_t length) {
    if (body == nullptr || length < 2) return false;
    const void* equals = std::memchr(body + 1, '=', length - 1);
    if (equals == nullptr) return false;
    const uint8_t* after = static_cast<const uint8_t*>(equals) + 1;
    return std::memchr(after, '&', body + length - after) != nullptr;
}

// The resource's cookie without its "Cookie:" prefix and one space, and
// without one trailing line end (our own CR LF follows it).
void cookie_rest(const char* cookie, const char** out_rest, uint64_t* out_length) {
    const char* rest = cookie;
    if (std::strncmp(rest, "Cookie:", 7) == 0) {
        rest += 7;
        if (*rest == ' ') ++rest;
    }
    uint64_t n = std::strlen(rest);
    if (n > 0 && rest[n - 1] == '\n') --n;
    if (n > 0 && rest[n - 1] == '\r') --n;
    *out_rest = rest;
    *out_length = n;
}

bool cookie_is_safe(const char* cookie) {
    const char* rest;
    uint64_t n;
    cookie_rest(cookie, &rest, &n);
    for (uint64_t i = 0; i < n; ++i)
        if (rest[i] == '\r' || rest[i] == '\n') return false;
    return true;
}

// Device texts are informational: a line break in one becomes a space rather
// than failing every request of the device.
void put_device_text(Emitter* e, const char* text, uint32_t size) {
    uint32_t n = static_cast<uint32_t>(strnlen(text, size));
    for (uint32_t i = 0; i < n; ++i) {
        char c = (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
        e->put(&c, 1);
    }
}

int emit_request(Emitter* e, const DK_HTTP_REQUEST_PARAM* p, const DK_HTTP_DEVICE_FACTS* f) {
    const bool wap = (f->network_type & DK_HTTP_WAP_GATEWAY) != 0;

    // Request line.
    e->put(p->post ? "POST " : "GET ");
    if (wap) {
        e->put("http://");
        e->put(p->host);
        if (p->port != 80) {
            e->put(":");
            e->put_u64(p->port);
        }
    }
    e->put(p->path);
    e->put(" HTTP/1.1\r\n");

    // Host, and Basic authorization.
    e->put(wap ? "X-Online-Host: " : "Host: ");
    e->put(p->host);
    if (p->port != 80) {
        e->put(":");
        e->put_u64(p->port);
    }
    e->put("\r\n");
    if (!is_empty(p->user) && !is_empty(p->password)) {
        uint32_t user_len = static_cast<uint32_t>(std::strlen(p->user));
        uint32_t pass_len = static_cast<uint32_t>(std::strlen(p->password));
        uint32_t plain_len = user_len + 1 + pass_len;
        uint32_t coded_size = 4 * ((plain_len + 2) / 3) + 1;
        void* block = nullptr;
        int rc = zs_malloc(plain_len + coded_size, &block);
        if (rc != 0) return rc;
        uint8_t* plain = static_cast<uint8_t*>(block);
        char* coded = reinterpret_cast<char*>(plain + plain_len);
        std::memcpy(plain, p->user, user_len);
        plain[user_len] = ':';
        std::memcpy(plain + user_len + 1, p->password, pass_len);
        rc = zs_base64_encode(plain, plain_len, coded);
        if (rc == 0) {
            e->put("Authorization: Basic ");
            e->put(coded);
            e->put("\r\n");
        }
        zs_free(block);
        if (rc != 0) return rc;
    }

    // Body description, or the byte range (the end is exclusive, the header inclusive).
    if (p->post) {
        e->put("Content-Length: ");
        e->put_u64(p->post_content_length);
        e->put(looks_like_form(p->body, p->body_length)
                   ? "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                   : "\r\nContent-Type: application/octet-stream\r\n");
    } else if (p->range_start != kAllOnes) {
        e->put("Range: bytes=");
        e->put_u64(p->range_start);
        e->put("-");
        if (p->range_end != 0 && p->range_end != kAllOnes) e->put_u64(p->range_end - 1);
        e->put("\r\n");
    }

    if (!is_empty(p->referrer)) {
        e->put("Referer: ");
        e->put(p->referrer);
        e->put("\r\n");
    }

    if (wap)
        e->put("Connection: close\r\n");
    else
        e->put("User-Agent: " DK_HTTP_USER_AGENT "\r\nConnection: Keep-Alive\r\nAccept: */*\r\n");

    if (p->standalone) {
        if (p->accept_gzip) e->put("Accept-Encoding: gzip,deflate\r\n");
        if (p->post && p->send_gzip && !(p->accept_gzip && f->network_type == 0x10001))
            e->put("Content-Encoding: gzip\r\n");
    }

    // The device cookie, then the resource's own cookie pairs after a "&".
    const bool has_cookie = !is_empty(p->cookie);
    if (p->standalone || has_cookie) {
        char size_text[32];
        zs_snprintf(size_text, sizeof size_text, ",%dx%d", f->screen_width, f->screen_height);
        e->put("Cookie: TE=");
        put_device_text(e, f->os_version, sizeof f->os_version);
        e->put(size_text);
        e->put("&");
        put_device_text(e, f->ui_version, sizeof f->ui_version);
        e->put("&");
        put_device_text(e, f->device_name, sizeof f->device_name);
        e->put("&");
        put_device_text(e, f->device_model, sizeof f->device_model);
        e->put("&peerid=");
        put_device_text(e, f->peerid, sizeof f->peerid);
    }
    if (has_cookie) {
        const char* rest;
        uint64_t n;
        cookie_rest(p->cookie, &rest, &n);
        if (n > 0) {
            e->put("&");
            e->put(rest, n);
        }
        e->put("\r\n");
    } else if (p->standalone || !p->post) {
        // A task GET without cookie keeps its historical empty line here; a
        // POST must not, or the blank line would become the body's first bytes.
        e->put("\r\n");
    }

    e->put("\r\n");
    return 0;
}

}  // namespace

int dk_http_format_request(const DK_HTTP_REQUEST_PARAM* param, const DK_HTTP_DEVICE_FACTS* facts,
                           char** request, uint32_t* capacity, uint32_t* out_length) {
    if (param == nullptr || facts == nullptr || request == nullptr || capacity == nullptr ||
        param->path == nullptr || param->host == nullptr)
        return -1;
    if (std::strlen(param->path) > DK_HTTP_MAX_PATH) return DK_HTTP_ERR_PATH_LONG;
    if (has_line_break(param->path) || has_line_break(param->host) || has_line_break(param->referrer) ||
        (param->cookie != nullptr && !cookie_is_safe(param->cookie)))
        return DK_HTTP_UNSAFE_TEXT;
    const uint32_t body_length = (param->post && param->body != nullptr) ? param->body_length : 0;

    Emitter measure = {nullptr, 0};
    int rc = emit_request(&measure, param, facts);
    if (rc != 0) return rc;
    const uint64_t needed = measure.length + body_length + 1;
    if (needed > 0xFFFFFFFFull) return -1;

    if (*request == nullptr || *capacity < needed) {
        uint32_t size = static_cast<uint32_t>(needed);
        if (*request == nullptr && size < kFirstRequestBuffer) size = kFirstRequestBuffer;
        if (*request != nullptr) zs_free(*request);
        *request = nullptr;
        *capacity = 0;
        void* block = nullptr;
        rc = zs_malloc(size, &block);
        if (rc != 0) return rc;
        *request = static_cast<char*>(block);
        *capacity = size;
    }

    Emitter write = {*request, 0};
    rc = emit_request(&write, param, facts);
    if (rc != 0) return rc;
    write.put(param->body, body_length);
    (*request)[write.length] = '\0';
    if (out_length != nullptr) *out_length = static_cast<uint32_t>(write.length);
    return 0;
}

int dk_http_get_device_facts(DK_HTTP_DEVICE_FACTS* f) {
    if (f == nullptr) return -1;
    std::memset(f, 0, sizeof *f);
    f->network_type = zs_get_network_type();
    int rc = zs_get_os_version(f->os_version, sizeof f->os_version);
    if (rc != 0) return rc;
    rc = zs_get_screen_size(&f->screen_width, &f->screen_height);
    if (rc != 0) return rc;
    std::strcpy(f->ui_version, "0");
    zs_settings_get_str("system.ui_version", f->ui_version);
    f->ui_version[sizeof f->ui_version - 1] = '\0';
    zs_get_device_name(f->device_name, sizeof f->device_name);
    zs_get_device_model(f->device_model, sizeof f->device_model);
    // Without a MAC address the fallback id is still copied and used.
    zs_get_peerid(f->peerid, sizeof f->peerid);
    f->peerid[sizeof f->peerid - 1] = '\0';
    return 0;
}

int dk_http_build_request(char** request, uint32_t* capacity, const char* path, const char* referrer,
                          const char* host, uint32_t port, const char* user, const char* password,
                          const char* cookie, uint64_t range_start, uint64_t range_end, int standalone,
                          int post, const uint8_t* body, uint32_t body_length, uint32_t* out_length,
                          int accept_gzip, int send_gzip, uint64_t post_content_length) {
    DK_HTTP_DEVICE_FACTS facts;
    const int rc = dk_http_get_device_facts(&facts);
    if (rc != 0) return rc;
    const DK_HTTP_REQUEST_PARAM param = {path,        referrer,  host,       port,        user,     password,
                                         cookie,      range_start, range_end, standalone, post,     body,
                                         body_length, accept_gzip, send_gzip, post_content_length};
    return dk_http_format_request(&param, &facts, request, capacity, out_length);
}

// ---------------------------------------------------------------- replies

namespace {

// Offset of the first pattern at or after from within [0, length), or -1.
int64_t find(const char* text, uint32_t length, uint32_t from, const char* pattern) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(pattern));
    if (length < n) return -1;
    for (uint32_t i = from; i + n <= length; ++i)
        if (std::memcmp(text + i, pattern, n) == 0) return i;
    return -1;
}

bool is_lws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool starts_with(const char* text, uint32_t length, const char* prefix) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(prefix));
    return length >= n && std::memcmp(text, prefix, n) == 0;
}

bool starts_with_nocase(const char* text, uint32_t length, const char* prefix) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(prefix));
    return length >= n && zs_strnicmp(text, prefix, n) == 0;
}

// A view of a value inside a header line copy.
struct Span {
    uint32_t begin;
    uint32_t end;  // exclusive
    uint32_t size() const { return end - begin; }
};

Span trim_leading(const char* s, Span v) {
    while (v.begin < v.end && is_lws(s[v.begin])) ++v.begin;
    return v;
}
Span trim_trailing(const char* s, Span v) {
    while (v.end > v.begin && is_lws(s[v.end - 1])) --v.end;
    return v;
}
Span trim_both(const char* s, Span v) { return trim_trailing(s, trim_leading(s, v)); }

// All decimal digits (at least one) and no overflow.
bool parse_u64(const char* s, Span v, uint64_t* out) {
    if (v.size() == 0) return false;
    uint64_t value = 0;
    for (uint32_t i = v.begin; i < v.end; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(s[i] - '0');
        if (value > (~0ull - digit) / 10) return false;
        value = value * 10 + digit;
    }
    *out = value;
    return true;
}

// The end of the line that starts at from: the first LF not followed by a
// space or tab (a folded line goes on). end bounds the header.
uint32_t line_end(const char* text, uint32_t from, uint32_t end) {
    for (uint32_t i = from; i < end; ++i) {
        if (text[i] != '\n') continue;
        if (i + 1 >= end || (text[i + 1] != ' ' && text[i + 1] != '\t')) return i;
    }
    return end;
}

// Appends the name=value pair of one Set-Cookie value (what precedes its
// first ";") to the cookie text; a pair holding control characters, or one
// that does not fit, is left out.
void add_cookie_pair(DK_HTTP_RESPONSE_HEADER* h, const char* value, uint32_t length) {
    uint32_t n = 0;
    while (n < length && value[n] != ';') ++n;
    Span pair = trim_both(value, Span{0, n});
    if (pair.size() == 0) return;
    for (uint32_t i = pair.begin; i < pair.end; ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 || c == 0x7F) return;
    }
    const char* joint = h->cookie_len == 0 ? "Cookie: " : "; ";
    const uint32_t joint_len = static_cast<uint32_t>(std::strlen(joint));
    if (h->cookie_len + joint_len + pair.size() >= DK_HTTP_COOKIE_SIZE) return;
    std::memcpy(h->cookie_text + h->cookie_len, joint, joint_len);
    std::memcpy(h->cookie_text + h->cookie_len + joint_len, value + pair.begin, pair.size());
    h->cookie_len += joint_len + pair.size();
    h->cookie_text[h->cookie_len] = '\0';
    h->cookie = h->cookie_text;
}

enum HeaderName {
    kContentType,
    kTransferEncoding,
    kLocation,
    kLocationLower,
    kContentRange,
    kContentLength,
    kAcceptRanges,
    kContentDisposition,
    kConnection,
    kLastModified,
    kSetCookie,
    kContentEncoding,
    kHeaderNameCount
};

const char* const kHeaderNames[kHeaderNameCount] = {
    "Content-Type",  "Transfer-Encoding",   "Location",   "location",      "Content-Range", "Content-Length",
    "Accept-Ranges", "Content-Disposition", "Connection", "Last-Modified", "Set-Cookie",    "Content-Encoding",
};

int header_index(const char* name, uint32_t length) {
    if (length > kHeaderNameMax) return -1;
    for (int i = 0; i < kHeaderNameCount; ++i)
        if (std::strlen(kHeaderNames[i]) == length && zs_strnicmp(name, kHeaderNames[i], length) == 0) return i;
    return -1;
}

// One header line: line is the copy, at is where the line begins in the text.
void read_header_line(DK_HTTP_RESPONSE_HEADER* h, const char* line, uint32_t length, char* at) {
    const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
    if (colon == nullptr || colon == line || colon + 1 == line + length) return;
    const uint32_t name_len = static_cast<uint32_t>(colon - line);
    const int which = header_index(line, name_len);
    if (which < 0) return;
    const Span value = {name_len + 1, length};
    Span v;
    switch (which) {
        case kContentType:
            v = trim_leading(line, value);
            h->not_html = starts_with(line + v.begin, v.size(), "text/html") ? 0 : 1;
            if (find(line + v.begin, v.size(), 0, "vnd.wap.") >= 0) h->wap_page = 1;
            break;
        case kTransferEncoding:
            v = trim_leading(line, value);
            h->chunked = starts_with(line + v.begin, v.size(), "chunked") ? 1 : 0;
            break;
        case kLocation:
        case kLocationLower:
            v = trim_both(line, value);
            h->location = at + v.begin;
            h->location_len = v.size();
            break;
        case kContentRange: {
            v = trim_trailing(line, value);
            uint32_t slash = v.end;
            while (slash > v.begin && line[slash - 1] != '/') --slash;
            uint64_t total = 0;
            if (slash > v.begin && parse_u64(line, Span{slash, v.end}, &total)) {
                h->range_total = total;
                h->has_range_total = 1;
            }
            break;
        }
        case kContentLength: {
            uint64_t n = 0;
            if (parse_u64(line, trim_both(line, value), &n)) {
                h->content_length = n;
                h->has_content_length = 1;
            }
            break;
        }
        case kAcceptRanges:
            v = trim_leading(line, value);
            if (!starts_with(line + v.begin, v.size(), "bytes")) h->accept_ranges = 0;
            break;
        case kContentDisposition: {
            v = trim_both(line, value);
            const int64_t key = find(line + v.begin, v.size(), 0, "filename=");
            if (key < 0) break;
            Span name = trim_leading(line, Span{v.begin + static_cast<uint32_t>(key) + 9, v.end});
            if (name.size() > 0 && line[name.begin] == '"') {
                ++name.begin;
                const char* quote = static_cast<const char*>(std::memchr(line + name.begin, '"', name.size()));
                if (quote != nullptr) name.end = static_cast<uint32_t>(quote - line);
                if (name.size() > DK_HTTP_DISPOSITION_NAME_MAX) name.end = name.begin + DK_HTTP_DISPOSITION_NAME_MAX;
            } else {
                const char* semi = static_cast<const char*>(std::memchr(line + name.begin, ';', name.size()));
                if (semi != nullptr) name.end = static_cast<uint32_t>(semi - line);
            }
            h->disposition_name = at + name.begin;
            h->disposition_name_len = name.size();
            break;
        }
        case kConnection:
            v = trim_leading(line, value);
            if (starts_with(line + v.begin, v.size(), "close")) h->keep_alive = 0;
            break;
        case kLastModified:
            v = trim_both(line, value);
            h->last_modified = at + v.begin;
            h->last_modified_len = v.size();
            break;
        case kContentEncoding:
            v = trim_both(line, value);
            h->content_encoding = at + v.begin;
            h->content_encoding_len = v.size();
            break;
        case kSetCookie:
            v = trim_both(line, value);
            add_cookie_pair(h, line + v.begin, v.size());
            break;
    }
}

// Fields a parse derives from the text, back to their state after a reset
// (the cookie pairs of dropped lines stay).
void clear_parsed(DK_HTTP_RESPONSE_HEADER* h) {
    h->status = 0;
    h->not_html = 1;
    h->chunked = 0;
    h->location = nullptr;
    h->range_total = 0;
    h->content_length = 0;
    h->accept_ranges = 1;
    h->disposition_name = nullptr;
    h->keep_alive = 1;
    h->last_modified = nullptr;
    h->content_encoding = nullptr;
    h->body = nullptr;
    h->body_bytes = 0;
    h->has_range_total = 0;
    h->has_content_length = 0;
    h->location_len = 0;
    h->disposition_name_len = 0;
    h->last_modified_len = 0;
    h->content_encoding_len = 0;
    h->wap_page = 0;
    h->cookie_len = h->cookie_kept;
    h->cookie_text[h->cookie_len] = '\0';
    h->cookie = h->cookie_len != 0 ? h->cookie_text : nullptr;
}

uint32_t text_length(const DK_HTTP_RESPONSE_HEADER* h) {
    return h->length < h->capacity ? h->length : h->capacity;
}

int read_status_line(const char* text, uint32_t length, uint32_t* out_status) {
    char s[kStatusLineKept + 1];
    const uint32_t n = length < kStatusLineKept ? length : kStatusLineKept;
    std::memcpy(s, text, n);
    s[n] = '\0';
    const char* http = std::strstr(s, "HTTP");
    if (http == nullptr) return DK_HTTP_BAD_STATUS_LINE;
    const char* space = std::strchr(http, ' ');
    if (space == nullptr || space[1] == '\0') return DK_HTTP_BAD_STATUS_LINE;
    // A reason phrase may be absent: the code then runs to the CR or, on a line
    // kept whole, to its end.
    const char* after = space + 2;
    if (std::strpbrk(after, " \r") == nullptr && n != length) return DK_HTTP_BAD_STATUS_LINE;
    uint32_t status = 0;
    for (const char* c = space + 1; c < space + 10 && *c >= '0' && *c <= '9'; ++c)
        status = status * 10 + static_cast<uint32_t>(*c - '0');
    if (status == 0) return DK_HTTP_BAD_STATUS_CODE;
    *out_status = status;
    return 0;
}

}  // namespace

int dk_http_parse_response(DK_HTTP_RESPONSE_HEADER* h) {
    if (h == nullptr || h->text == nullptr) return -1;
    char* text = h->text;
    const uint32_t length = text_length(h);
    const int64_t start = find(text, length, 0, "HTTP/");
    if (start < 0) return DK_HTTP_HEADER_INCOMPLETE;
    // The header ends at its first empty line, written CR LF or bare LF.
    const int64_t crlf = find(text, length, static_cast<uint32_t>(start), "\r\n\r\n");
    const int64_t lf = find(text, length, static_cast<uint32_t>(start), "\n\n");
    uint32_t end;
    if (crlf >= 0 && (lf < 0 || crlf < lf))
        end = static_cast<uint32_t>(crlf) + 4;
    else if (lf >= 0)
        end = static_cast<uint32_t>(lf) + 2;
    else
        return DK_HTTP_HEADER_INCOMPLETE;

    clear_parsed(h);
    h->body = text + end;
    h->body_bytes = length - end;

    uint32_t pos = static_cast<uint32_t>(start);
    uint32_t eol = line_end(text, pos, end);
    int rc = read_status_line(text + pos, eol - pos, &h->status);
    if (rc != 0) return rc;

    char line[kHeaderLineKept + 1];
    for (pos = eol + 1; pos < end; pos = eol + 1) {
        eol = line_end(text, pos, end);
        uint32_t n = eol - pos;
        if (n > kHeaderLineKept) n = kHeaderLineKept;
        std::memcpy(line, text + pos, n);
        if (n > 0 && line[n - 1] == '\r') --n;
        line[n] = '\0';
        if (n > 0) read_header_line(h, line, n, text + pos);
    }
    return 0;
}

int dk_http_response_reset(DK_HTTP_RESPONSE_HEADER* h) {
    if (h == nullptr) return -1;
    if (h->text != nullptr && h->text_slab != nullptr) zs_slab_free(h->text_slab, h->text);
    std::memset(h, 0, sizeof *h);
    h->not_html = 1;
    h->accept_ranges = 1;
    h->keep_alive = 1;
    return 0;
}

int dk_http_response_discard_prefix(DK_HTTP_RESPONSE_HEADER* h) {
    if (h == nullptr || h->text == nullptr || h->capacity == 0) return -1;
    char* text = h->text;
    uint32_t length = text_length(h);
    if (length == h->capacity) --length;
    const int64_t start = find(text, length, 0, "HTTP/");
    uint32_t from;
    if (start >= 0) {
        from = static_cast<uint32_t>(start);
    } else {
        // Keep a tail that may be the beginning of "HTTP/".
        uint32_t keep = length < 4 ? length : 4;
        while (keep > 0 && std::memcmp(text + length - keep, "HTTP/", keep) != 0) --keep;
        from = length - keep;
    }
    std::memmove(text, text + from, length - from);
    length -= from;

    if (start >= 0) {
        uint32_t pos = line_end(text, 0, length) + 1;
        while (pos < length) {
            const uint32_t eol = line_end(text, pos, length);
            // A line is complete once the byte after its LF shows it is not folded.
            if (eol + 1 >= length) break;
            if (eol == pos || (eol == pos + 1 && text[pos] == '\r')) break;
            if (starts_with_nocase(text + pos, eol - pos, "Set-Cookie:")) {
                h->cookie_len = h->cookie_kept;
                Span v = trim_both(text, Span{pos + 11, eol});
                add_cookie_pair(h, text + v.begin, v.size());
                h->cookie_kept = h->cookie_len;
                std::memmove(text + pos, text + eol + 1, length - (eol + 1));
                length -= eol + 1 - pos;
            } else {
                pos = eol + 1;
            }
        }
    }
    h->length = length;
    text[length] = '\0';
    return 0;
}

// ---------------------------------------------------------------- chunked bodies

namespace {

uint64_t room_in(const DK_HTTP_CHUNK_TARGET* t) {
    if (t->buffer == nullptr || t->filled >= t->wanted) return 0;
    const uint64_t room = t->wanted - t->filled;
    const uint64_t left = t->requested > t->received ? t->requested - t->received : 0;
    return room < left ? room : left;
}

void place(DK_HTTP_CHUNK_TARGET* t, const uint8_t* data, uint32_t n) {
    if (n == 0) return;
    // memmove: a pipe may read chunk data straight into the buffer and pass it here.
    std::memmove(t->buffer + t->filled, data, n);
    t->filled += n;
    t->received += n;
}

// Chunk data into the target; what has no room there waits in the hold area,
// behind any bytes already held.
int deliver(DK_HTTP_CHUNK_STATE* s, DK_HTTP_CHUNK_TARGET* t, const uint8_t* data, uint32_t n) {
    if (s->held != 0) {
        const uint64_t room = room_in(t);
        const uint32_t moved = room < s->held ? static_cast<uint32_t>(room) : s->held;
        place(t, s->hold, moved);
        std::memmove(s->hold, s->hold + moved, s->held - moved);
        s->held -= moved;
    }
    uint32_t direct = 0;
    if (s->held == 0) {
        const uint64_t room = room_in(t);
        direct = room < n ? static_cast<uint32_t>(room) : n;
        place(t, data, direct);
    }
    const uint32_t rest = n - direct;
    if (rest == 0) return 0;
    if (s->held + rest > sizeof s->hold) return DK_HTTP_ERR_BAD_REPLY;
    std::memcpy(s->hold + s->held, data + direct, rest);
    s->held += rest;
    return 0;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A complete size line: hex digits first; what follows them (blanks, an
// extension) is passed over.
int read_size_line(DK_HTTP_CHUNK_STATE* s) {
    uint32_t n = s->pending;
    s->pending = 0;
    if (n > 0 && s->line[n - 1] == '\r') --n;
    if (n > kChunkLineMax || n == 0 || hex_value(s->line[0]) < 0) return DK_HTTP_ERR_CHUNK;
    uint64_t size = 0;
    for (uint32_t i = 0; i < n && hex_value(s->line[i]) >= 0; ++i) {
        size = size * 16 + static_cast<uint64_t>(hex_value(s->line[i]));
        if (size > 0xFFFFFFFFull) return DK_HTTP_ERR_CHUNK;
    }
    s->chunk_size = static_cast<uint32_t>(size);
    s->taken = 0;
    s->state = size == 0 ? 2 : 1;
    return 0;
}

}  // namespace

int dk_http_chunk_state_create(DK_HTTP_CHUNK_STATE** out_state) {
    if (out_state == nullptr) return -1;
    void* block = nullptr;
    const int rc = zs_malloc(sizeof(DK_HTTP_CHUNK_STATE), &block);
    if (rc != 0) return rc;
    std::memset(block, 0, sizeof(DK_HTTP_CHUNK_STATE));
    *out_state = static_cast<DK_HTTP_CHUNK_STATE*>(block);
    return 0;
}

int dk_http_chunk_state_destroy(DK_HTTP_CHUNK_STATE* state) {
    return state == nullptr ? 0 : zs_free(state);
}

int dk_http_chunk_decode(DK_HTTP_CHUNK_STATE* s, DK_HTTP_CHUNK_TARGET* t, const uint8_t* data, uint32_t length) {
    if (s == nullptr || t == nullptr || (data == nullptr && length != 0)) return -1;
    uint32_t i = 0;
    while (i < length && s->state != 2) {
        if (s->state == 1) {
            const uint32_t left = s->chunk_size - s->taken;
            const uint32_t n = length - i < left ? length - i : left;
            const int rc = deliver(s, t, data + i, n);
            if (rc != 0) return rc;
            s->taken += n;
            i += n;
            if (s->taken == s->chunk_size) {
                s->state = 0;
                s->crlf_due = 2;
            }
            continue;
        }
        const char c = static_cast<char>(data[i++]);
        if (s->crlf_due != 0) {
            // The line end after a chunk's data: CR LF, or a bare LF.
            if (c == '\r' && s->crlf_due == 2)
                s->crlf_due = 1;
            else if (c == '\n')
                s->crlf_due = 0;
            else
                return DK_HTTP_ERR_CHUNK;
            continue;
        }
        if (c == '\n') {
            const int rc = read_size_line(s);
            if (rc != 0) return rc;
            continue;
        }
        if (s->pending >= sizeof s->line) return DK_HTTP_ERR_CHUNK;
        s->line[s->pending++] = c;
    }
    return 0;
}

int dk_http_chunk_flush_hold(DK_HTTP_CHUNK_STATE* s, DK_HTTP_CHUNK_TARGET* t) {
    if (s == nullptr || t == nullptr) return -1;
    if (s->held == 0) return 0;
    if (room_in(t) < s->held) return DK_HTTP_ERR_OVERFLOW;
    place(t, s->hold, s->held);
    s->held = 0;
    return 0;
}

uint32_t dk_http_chunk_next_read(const DK_HTTP_CHUNK_STATE* s) {
    if (s == nullptr || s->state == 2) return 0;
    if (s->state == 1) return s->chunk_size - s->taken;
    if (s->pending == 0) return 8;
    return s->pending < kChunkLineMax ? kChunkLineMax - s->pending : 1;
}
