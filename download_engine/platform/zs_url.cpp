#include "platform/zs_url.h"

#include <cctype>
#include <cstring>
#include <strings.h>
#include <string>

#include "platform/zs_charset.h"
#include "platform/zs_encoding.h"
#include "platform/zs_file.h"
#include "platform/zs_format.h"
#include "platform/zs_id.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_number.h"

namespace {

const char* const kSchemes[] = {"http://", "ftp://", "mms://", "https://", "mmst://", "peer://",
                                "rtsp://", "rtspt://", "ftps://", "sftp://", "UNKNOWN"};
const int kDefaultPorts[] = {80, 21, 1755, 443, 1755, 3077, 554, 554, 21, 80, 80};

// Searched in this order; the first one contained in a text wins.
const char* const kKnownSuffixes[] = {
    ".jpg", ".png", ".gif", ".bmp", ".tiff", ".raw", ".chm", ".doc", ".docx", ".pdf", ".txt", ".xls",
    ".xlsx", ".ppt", ".pptx", ".aac", ".ape", ".amr", ".mp3", ".ogg", ".wav", ".wma", ".xv", ".avi",
    ".asf", ".mpeg", ".mpga", ".mpg", ".mp4", ".m3u", ".mov", ".wmv", ".rmvb", ".rm", ".3gp", ".dat",
    ".flv", ".mkv", ".qnmv", ".swf", ".exe", ".msi", ".jar", ".ipa", ".apk", ".img", ".rar", ".zip",
    ".iso", ".bz2", ".tar", ".ra", ".gz", ".7z", ".bin", ".torrent"};

constexpr char kTrovendPrefix[] = "trovend://";
constexpr char kDomainMarker[] = "?domain=";
constexpr int kMaxPart = 1015;  // longest directory or file name
constexpr int kNameRoom = ZS_URL_FILE_NAME_SIZE - 1;

bool is_ctl(unsigned char c) { return c < 0x20 || c == 0x7F; }
bool is_trim_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool has_ctl(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (is_ctl(static_cast<unsigned char>(text[i]))) return true;
    return false;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Value of a %XX escape at text, or -1.
int escape_at(const char* text) {
    if (text[0] != '%') return -1;
    int high = hex_value(text[1]);
    if (high < 0) return -1;
    int low = hex_value(text[2]);
    return low < 0 ? -1 : high * 16 + low;
}

bool has_escaped_ctl(const char* text, size_t length) {
    for (size_t i = 0; i + 2 < length; ++i) {
        int value = escape_at(text + i);
        if (value >= 0 && is_ctl(static_cast<unsigned char>(value))) return true;
    }
    return false;
}

bool is_reserved(int c) { return c != 0 && strchr("$&+,/:;=?@", c) != nullptr; }

bool must_encode(unsigned char c) {
    return c == ' ' || is_ctl(c) || c >= 0x80 || strchr("\"#<>[\\]^`{|}~", c) != nullptr;
}

void lower_ascii(char* text) {
    for (; *text != '\0'; ++text) *text = static_cast<char>(tolower(static_cast<unsigned char>(*text)));
}

// Decoding shared by both decoders; keep_reserved leaves escapes of reserved
// characters and of control bytes as written.
int decode(const char* text, char* out, uint32_t out_size, bool keep_reserved) {
    if (text == nullptr || out == nullptr || out_size == 0) return -1;
    memset(out, 0, out_size);
    uint32_t at = 0;
    int decoded = 0;
    for (size_t i = 0; text[i] != '\0';) {
        int value = escape_at(text + i);
        bool keep = value < 0 || (keep_reserved && (is_reserved(value) || is_ctl(static_cast<unsigned char>(value))));
        uint32_t piece = value >= 0 && keep ? 3 : 1;
        if (at + piece + 1 > out_size) {
            memset(out, 0, out_size);
            return -1;
        }
        if (!keep) {
            out[at++] = static_cast<char>(value);
            decoded += 1;
            i += 3;
        } else {
            memcpy(out + at, text + i, piece);
            at += piece;
            i += piece;
        }
    }
    return decoded;
}

void copy_cut(const char* text, char* out, uint32_t out_size) {
    size_t n = strlen(text);
    if (n > out_size - 1) n = out_size - 1;
    memcpy(out, text, n);
    out[n] = '\0';
}

// Tail of text from its last "." when it has 2..15 characters and could name
// a suffix (no control byte, no path separator); else null.
const char* suffix_tail(const char* text, size_t length) {
    const char* dot = nullptr;
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '.') dot = text + i;
    if (dot == nullptr) return nullptr;
    size_t tail = length - static_cast<size_t>(dot - text);
    if (tail < 2 || tail > 15) return nullptr;
    for (size_t i = 0; i < tail; ++i)
        if (is_ctl(static_cast<unsigned char>(dot[i])) || dot[i] == '/' || dot[i] == '\\') return nullptr;
    return dot;
}

bool ends_with_ci(const char* text, size_t length, const char* tail) {
    size_t n = strlen(tail);
    return length >= n && strncasecmp(text + length - n, tail, n) == 0;
}

// A name that may stand as one file in a directory.
bool is_safe_file_name(const char* name) {
    return zs_is_valid_file_name(name) == 1 && !has_ctl(name, strlen(name)) && strcmp(name, ".") != 0 &&
           strcmp(name, "..") != 0;
}

// Appends suffix to name (a kNameRoom + 1 buffer), shortening the name so
// that both fit; the cut never splits a UTF-8 sequence.
void append_suffix(char* name, const char* suffix) {
    size_t suffix_len = strlen(suffix);
    size_t name_len = strlen(name);
    if (name_len + suffix_len > static_cast<size_t>(kNameRoom)) {
        name_len = static_cast<size_t>(kNameRoom) - suffix_len;
        while (name_len > 0 && (static_cast<unsigned char>(name[name_len]) & 0xC0) == 0x80) name_len -= 1;
        name[name_len] = '\0';
    }
    memcpy(name + name_len, suffix, suffix_len + 1);
}

void set_no_name_http(zs_url_object* object) {
    memset(object->suffix, 0, sizeof object->suffix);
    memcpy(object->suffix, ".html", 6);
    object->suffix_known = 0;
}

// Finds the directory and the file name of full_path. query is the index of
// the "?" that starts the query, or -1. page_rule applies the dynamic-page
// rule (a .php or .htm page whose real file name stands in the query).
// Returns 1 with a file name, 0 without one, -1 when a part is too long.
int locate_dir_and_name(zs_url_object* object, int query, bool page_rule) {
    char* path = object->full_path;
    int length = static_cast<int>(strlen(path));
    int limit = query >= 0 ? query : length;
    int first_slash = -1;
    int last_slash = -1;
    for (int i = 0; i < limit; ++i) {
        if (path[i] != '/') continue;
        if (first_slash < 0) first_slash = i;
        last_slash = i;
    }
    int dir_end = last_slash + 1;
    if (last_slash > first_slash) {
        if (dir_end > kMaxPart) return -1;
        object->dir = path;
        object->dir_len = dir_end;
        object->dir_code = zs_get_url_code_page(path, dir_end);
    }
    if (dir_end >= length) return 0;

    char* name = path + dir_end;
    int name_len = length - dir_end;
    if (query == dir_end) {
        char* text = path + query + 1;
        char* last_eq = strrchr(path, '=');
        char* last_q = strrchr(path, '?');
        char* dot = strchr(text, '.');
        char* underscore = strchr(text, '_');
        if (last_eq != nullptr && last_eq > last_q && last_eq[1] != '\0') {
            name = last_eq + 1;
            name_len = static_cast<int>(strlen(name));
        } else if (dot != nullptr && underscore != nullptr && dot < underscore && underscore != text) {
            name = text;
            name_len = static_cast<int>(underscore - text);
        } else {
            name = text;
            name_len = static_cast<int>(strlen(text));
        }
    } else if (query > dir_end) {
        name_len = query - dir_end;
        if (page_rule && name_len <= kMaxPart &&
            (ends_with_ci(name, static_cast<size_t>(name_len), ".php") ||
             ends_with_ci(name, static_cast<size_t>(name_len), ".htm") ||
             ends_with_ci(name, static_cast<size_t>(name_len), ".html") ||
             ends_with_ci(name, static_cast<size_t>(name_len), ".shtml"))) {
            // The query, lower-cased and cut right after the first known suffix
            // in it; the name is the text after its last "=" up to that suffix.
            const char* text = path + query + 1;
            char lowered[1024];
            copy_cut(text, lowered, sizeof lowered);
            char found[16] = {0};
            if (zs_match_file_suffix(lowered, found) == 1) {
                char* at = strstr(lowered, found);
                size_t end = static_cast<size_t>(at - lowered) + strlen(found);
                char* eq = nullptr;
                for (size_t i = 1; i < end; ++i)
                    if (lowered[i] == '=') eq = lowered + i;
                if (eq != nullptr) {
                    size_t start = static_cast<size_t>(eq - lowered) + 1;
                    name = path + query + 1 + start;
                    name_len = static_cast<int>(end - start);
                }
            }
        }
    }
    if (name_len < 1 || name_len > kMaxPart) return -1;
    object->name = name;
    object->name_len = static_cast<uint32_t>(name_len);
    object->name_code = zs_get_url_code_page(name, name_len);
    zs_url_compute_suffix(object);
    return 1;
}

// Decodes a user or password of fewer than 64 characters; a value that would
// carry a control byte into a command or header is refused.
bool copy_credential(const char* text, size_t length, char* out) {
    if (length >= 64 || has_escaped_ctl(text, length)) return false;
    char raw[64];
    memcpy(raw, text, length);
    raw[length] = '\0';
    return zs_url_decode(raw, out, 64) >= 0;
}

// The working text of a URL: the link body of a "trovend://" link, or the
// text from its scheme on.
bool working_text(const char* url, int length, char* out) {
    char source[1024];
    size_t n = strnlen(url, static_cast<size_t>(length));
    memcpy(source, url, n);
    source[n] = '\0';
    size_t prefix = sizeof kTrovendPrefix - 1;
    if (strncmp(source, kTrovendPrefix, prefix) == 0) {
        char body[1024];
        copy_cut(source + prefix, body, sizeof body);
        size_t body_len = strlen(body);
        if (body_len > 0 && body[body_len - 1] == '/') body[body_len - 1] = '\0';
        uint8_t decoded[1024];
        uint32_t decoded_len = 0;
        if (zs_base64_decode(body, decoded, sizeof decoded - 1, &decoded_len) != 0) return false;
        // Two filler characters stand on either side of the wrapped URL.
        if (decoded_len < 4) return false;
        size_t url_len = decoded_len - 4;
        if (memchr(decoded + 2, 0, url_len) != nullptr) return false;
        memcpy(out, decoded + 2, url_len);
        out[url_len] = '\0';
        return strncmp(out, "ed2k://", 7) != 0;
    }
    const char* start = zs_find_url_start(source, static_cast<int>(n));
    if (start == nullptr) return false;
    memcpy(out, start, strlen(start) + 1);
    return true;
}

// Appends text to out (at *used of size) when it fits with the terminator.
bool append(char* out, uint32_t size, uint32_t* used, const char* text) {
    size_t n = strlen(text);
    if (*used + n + 1 > size) return false;
    memcpy(out + *used, text, n + 1);
    *used += static_cast<uint32_t>(n);
    return true;
}

}  // namespace

int zs_get_url_type(const char* text, int length) {
    if (text == nullptr || length < 9) return ZS_URL_UNKNOWN;
    char head[10];
    size_t n = strnlen(text, 9);
    memcpy(head, text, n);
    head[n] = '\0';
    lower_ascii(head);
    if (strstr(head, "http://") != nullptr) return ZS_URL_HTTP;
    if (strstr(head, "ftp://") != nullptr) return ZS_URL_FTP;
    if (strstr(head, "https://") != nullptr) return ZS_URL_HTTPS;
    return ZS_URL_UNKNOWN;
}

const char* zs_find_url_start(const char* text, int length) {
    if (text == nullptr || length <= 0) return nullptr;
    std::string lowered(text, strnlen(text, static_cast<size_t>(length)));
    for (char& c : lowered) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (const char* scheme : {"http://", "ftp://", "https://"}) {
        size_t at = lowered.find(scheme);
        if (at != std::string::npos && static_cast<size_t>(length) - at > 9) return text + at;
    }
    return nullptr;
}

int zs_is_valid_host(const char* host) {
    if (host == nullptr || host[0] == '\0') return -1;
    for (size_t i = 1; host[i] != '\0'; ++i)
        if (host[i] == '.' && host[i + 1] != '\0') return 0;
    return -1;
}

int zs_parse_url(const char* url, int length, zs_url_object* object) {
    if (url == nullptr || object == nullptr || length < 9 || length > ZS_URL_MAX_LENGTH) return -1;
    char work[1024];
    if (!working_text(url, length, work)) return -1;

    memset(object, 0, sizeof *object);
    object->type = zs_get_url_type(work, static_cast<int>(strlen(work)));
    if (object->type == ZS_URL_UNKNOWN) return -1;
    char* scheme_end = strstr(work, "://");
    if (scheme_end == nullptr) return -1;
    char* rest = scheme_end + 3;

    // The query: a "?" after the first "/", or the "?domain=" form, in which
    // the host stands before the marker and the path follows the domain.
    char* query = nullptr;
    char* domain = nullptr;
    if (object->type != ZS_URL_FTP) {
        char* slash = strchr(rest, '/');
        char* mark = strchr(rest, '?');
        if (mark != nullptr && slash != nullptr && slash < mark) {
            query = mark;
        } else if (mark != nullptr) {
            if (strncmp(mark, kDomainMarker, sizeof kDomainMarker - 1) != 0) return -1;
            domain = mark;
            char* after = domain + sizeof kDomainMarker - 1;
            char* further = strchr(after, '?');
            if (further != nullptr) {
                char* inner_slash = static_cast<char*>(memchr(after, '/', static_cast<size_t>(further - after)));
                if (inner_slash == nullptr) return -1;
                query = further;
            }
        }
    }
    object->dynamic = query != nullptr ? 1 : 0;

    // User and password: up to the last "@" of the authority, or up to a ":"
    // that comes before the authority's last "." (a user name only).
    char* authority_end = domain != nullptr ? domain : strchr(rest, '/');
    if (authority_end == nullptr) authority_end = rest + strlen(rest);
    char* at = nullptr;
    char* colon = nullptr;
    char* last_dot = nullptr;
    for (char* p = rest; p < authority_end; ++p) {
        if (*p == '@') at = p;
        if (*p == ':' && colon == nullptr) colon = p;
        if (*p == '.') last_dot = p;
    }
    char* host_start = rest;
    char* user_end = nullptr;
    if (at != nullptr) {
        user_end = at;
        host_start = at + 1;
    } else if (colon != nullptr) {
        if (last_dot == nullptr) return -1;
        if (colon < last_dot) {
            user_end = colon;
            host_start = colon + 1;
        }
    }
    if (user_end != nullptr) {
        char* split = static_cast<char*>(memchr(rest, ':', static_cast<size_t>(user_end - rest)));
        char* user_stop = split != nullptr ? split : user_end;
        if (!copy_credential(rest, static_cast<size_t>(user_stop - rest), object->user)) return -1;
        if (split != nullptr &&
            !copy_credential(split + 1, static_cast<size_t>(user_end - split - 1), object->password))
            return -1;
    }

    // Without a query an embedded URL after the host ends this one.
    if (query == nullptr) {
        char* embedded = strstr(host_start, "http://");
        if (embedded != nullptr) *embedded = '\0';
    }
    size_t work_len = strlen(work);
    while (work_len > 0 && is_trim_space(work[work_len - 1])) work[--work_len] = '\0';
    char* end = work + work_len;
    // A raw control byte would reach a request line, a header or a command.
    if (host_start > end || has_ctl(rest, strlen(rest))) return -1;
    if (domain != nullptr && strlen(domain) < sizeof kDomainMarker - 1) return -1;

    // Host and port.
    char* host_end = domain;
    if (host_end == nullptr) {
        host_end = strchr(host_start, '/');
        if (host_end == nullptr) host_end = end;
    }
    char* port_mark = static_cast<char*>(memchr(host_start, ':', static_cast<size_t>(host_end - host_start)));
    char* name_end = port_mark != nullptr ? port_mark : host_end;
    size_t host_len = static_cast<size_t>(name_end - host_start);
    if (host_len < 3 || host_len >= sizeof object->host) return -1;
    memcpy(object->host, host_start, host_len);
    object->host[host_len] = '\0';
    if (zs_is_valid_host(object->host) != 0) return -1;
    int port = 0;
    if (port_mark != nullptr) {
        for (char* p = port_mark + 1; p < host_end; ++p) {
            if (*p < '0' || *p > '9') return -1;
            port = port * 10 + (*p - '0');
            if (port > 65535) return -1;
        }
    }
    object->port = port != 0 ? port : kDefaultPorts[object->type];

    // Path, directory and file name.
    char* path = domain != nullptr ? strchr(domain + sizeof kDomainMarker - 1, '/') : strchr(host_start, '/');
    if (path != nullptr) {
        size_t path_len = strlen(path);
        if (path_len < 1 || path_len > ZS_URL_MAX_LENGTH) return -1;
        memcpy(object->full_path, path, path_len + 1);
        int query_index = query != nullptr ? static_cast<int>(query - path) : -1;
        int found = locate_dir_and_name(object, query_index, true);
        if (found < 0) return -1;
        if (found == 1) return 0;
    }
    if (object->full_path[0] == '\0') memcpy(object->full_path, "/", 2);
    if (object->type == ZS_URL_FTP) {
        object->dir = object->full_path;
        object->name = object->full_path;
        object->dir_len = static_cast<int32_t>(strlen(object->full_path));
        object->name_len = static_cast<uint32_t>(object->dir_len);
    } else {
        set_no_name_http(object);
    }
    return 0;
}

int zs_url_set_path(zs_url_object* object, const char* path, int length) {
    if (object == nullptr || path == nullptr || length < 1 || length > ZS_URL_MAX_LENGTH) return -1;
    size_t n = strnlen(path, static_cast<size_t>(length));
    if (n == 0 || has_ctl(path, n)) return -1;
    memcpy(object->full_path, path, n);
    object->full_path[n] = '\0';
    object->dir = nullptr;
    object->dir_len = 0;
    object->dir_code = 0;
    object->name = nullptr;
    object->name_len = 0;
    object->name_code = 0;
    object->dynamic = 0;
    object->suffix_known = 0;
    memset(object->suffix, 0, sizeof object->suffix);
    if (strcmp(object->full_path, "/") == 0) {
        set_no_name_http(object);
        return 0;
    }
    char* query = strchr(object->full_path, '?');
    object->dynamic = query != nullptr ? 1 : 0;
    int found = locate_dir_and_name(object, query != nullptr ? static_cast<int>(query - object->full_path) : -1,
                                    false);
    if (found < 0) return -1;
    if (object->full_path[n - 1] == '/') {
        object->name = nullptr;
        object->name_len = 0;
        object->name_code = 0;
        object->dynamic = 0;
        set_no_name_http(object);
    }
    return 0;
}

int zs_url_normalize(const char* url, char* out, uint32_t out_size) {
    if (url == nullptr || out == nullptr || out_size < 1024) return -1;
    zs_url_object object;
    if (zs_parse_url(url, static_cast<int>(strnlen(url, 1024)), &object) != 0) return -1;
    memset(out, 0, out_size);
    uint32_t used = 0;
    char port[16] = {0};
    if (object.port != kDefaultPorts[object.type]) zs_snprintf(port, sizeof port, ":%d", object.port);
    char path[1024];
    if (zs_url_decode_unreserved(object.full_path, path, sizeof path) < 0) return -1;
    if (!append(out, out_size, &used, kSchemes[object.type]) || !append(out, out_size, &used, object.host) ||
        !append(out, out_size, &used, port) || !append(out, out_size, &used, path)) {
        memset(out, 0, out_size);
        return -1;
    }
    while (used > 0 && is_trim_space(out[used - 1])) out[--used] = '\0';
    return strcmp(out, url) == 0 ? 0 : 1;
}

int zs_url_has_user(const char* url) {
    zs_url_object object;
    if (url == nullptr || zs_parse_url(url, static_cast<int>(strnlen(url, 1024)), &object) != 0) return 0;
    return object.user[0] != '\0' ? 1 : 0;
}

int zs_url_is_lan(const char* url) {
    zs_url_object object;
    if (url == nullptr || zs_parse_url(url, static_cast<int>(strnlen(url, 1024)), &object) != 0) return 0;
    return strcmp(object.host, "127.0.0.1") == 0 || zs_is_lan_ip_str(object.host) == 1 ? 1 : 0;
}

int zs_url_decode(const char* text, char* out, uint32_t out_size) { return decode(text, out, out_size, false); }

int zs_url_decode_unreserved(const char* text, char* out, uint32_t out_size) {
    return decode(text, out, out_size, true);
}

int zs_url_encode(const char* text, char* out, uint32_t out_size) {
    if (text == nullptr || out == nullptr || out_size == 0 || out_size < strlen(text)) return -1;
    memset(out, 0, out_size);
    static const char kHex[] = "0123456789ABCDEF";
    uint32_t at = 0;
    int escapes = 0;
    for (size_t i = 0; text[i] != '\0';) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char piece[3];
        uint32_t piece_len = 1;
        size_t consumed = 1;
        bool escape = false;
        if (c == '%' && escape_at(text + i) >= 0) {
            memcpy(piece, text + i, 3);
            piece_len = 3;
            consumed = 3;
        } else if (c == '%' || must_encode(c)) {
            piece[0] = '%';
            piece[1] = kHex[c >> 4];
            piece[2] = kHex[c & 15];
            piece_len = 3;
            escape = true;
        } else {
            piece[0] = static_cast<char>(c);
        }
        if (at + piece_len + 1 > out_size) break;
        memcpy(out + at, piece, piece_len);
        at += piece_len;
        i += consumed;
        if (escape) escapes += 1;
    }
    return escapes;
}

uint32_t zs_get_url_code_page(const char* text, int length) {
    if (text == nullptr || length <= 0) return ZS_URL_CODE_ASCII;
    char copy[1024];
    size_t n = strnlen(text, static_cast<size_t>(length < ZS_URL_MAX_LENGTH ? length : ZS_URL_MAX_LENGTH));
    memcpy(copy, text, n);
    copy[n] = '\0';
    char decoded[1024];
    int escapes = zs_url_decode_unreserved(copy, decoded, sizeof decoded);
    int charset = zs_get_string_charset(escapes > 0 ? decoded : copy);
    uint32_t code = charset == ZS_CHARSET_GBK    ? ZS_URL_CODE_GBK
                    : charset == ZS_CHARSET_UTF8 ? ZS_URL_CODE_UTF8
                    : charset == ZS_CHARSET_BIG5 ? ZS_URL_CODE_BIG5
                                                 : ZS_URL_CODE_ASCII;
    return code + (escapes > 0 ? 1 : 0);
}

uint32_t zs_get_url_code_page2(const char* text, int length) { return zs_get_url_code_page(text, length); }

int zs_convert_url_code(const char* path, int path_length, char* out, uint32_t out_size, uint32_t code) {
    if (path == nullptr || out == nullptr || out_size == 0 || path_length < 0 || path_length > ZS_URL_MAX_LENGTH ||
        code < ZS_URL_PATH_DECODED || code > ZS_URL_PATH_BIG5_TO_UTF8)
        return -1;
    char source[1024];
    size_t n = strnlen(path, static_cast<size_t>(path_length));
    if (has_ctl(path, n)) return -1;
    memcpy(source, path, n);
    source[n] = '\0';
    if (code == ZS_URL_PATH_ENCODED) return zs_url_encode(source, out, out_size) < 0 ? -1 : 0;
    char decoded[1024];
    if (zs_url_decode_unreserved(source, decoded, sizeof decoded) < 0) return -1;
    if (code == ZS_URL_PATH_DECODED) {
        copy_cut(decoded, out, out_size);
        return 0;
    }
    // GBK or Big5 to UTF-8 takes at most 3 bytes for 2; UTF-8 to GBK shrinks.
    char converted[1600];
    int converted_size = sizeof converted;
    int length = static_cast<int>(strlen(decoded));
    int result;
    if (code <= ZS_URL_PATH_GBK_TO_UTF8)
        result = zs_gbk_to_utf8(decoded, length, converted, &converted_size);
    else if (code <= ZS_URL_PATH_UTF8_TO_GBK)
        result = zs_utf8_to_gbk(decoded, length, converted, &converted_size);
    else
        result = zs_big5_to_utf8(decoded, length, converted, &converted_size);
    if (result != 0 || converted_size <= 0) return -1;
    converted[converted_size < static_cast<int>(sizeof converted) ? converted_size : sizeof converted - 1] = '\0';
    if (code == ZS_URL_PATH_GBK_TO_UTF8_ENCODED || code == ZS_URL_PATH_UTF8_TO_GBK_ENCODED ||
        code == ZS_URL_PATH_BIG5_TO_UTF8_ENCODED) {
        return zs_url_encode(converted, out, out_size) < 0 ? -1 : 0;
    }
    copy_cut(converted, out, out_size);
    return 0;
}

int zs_get_next_url_code(const char* path, int path_length, char* out, uint32_t out_size, uint32_t* code) {
    if (code == nullptr) return -1;
    uint32_t from = *code;
    *code = ZS_URL_PATH_NONE_LEFT;
    if (path == nullptr || out == nullptr || out_size == 0 || path_length < 0 || path_length > ZS_URL_MAX_LENGTH)
        return -1;
    char source[1024];
    size_t n = strnlen(path, static_cast<size_t>(path_length));
    memcpy(source, path, n);
    source[n] = '\0';
    auto produce = [&](uint32_t candidate) {
        if (zs_convert_url_code(source, static_cast<int>(n), out, out_size, candidate) != 0 || out[0] == '\0')
            return false;
        *code = candidate;
        return true;
    };
    char trial[4096];
    switch (from) {
    case ZS_URL_PATH_AS_WRITTEN:
        if (zs_convert_url_code(source, static_cast<int>(n), trial, sizeof trial, ZS_URL_PATH_DECODED) == 0 &&
            strcmp(trial, source) != 0)
            return produce(ZS_URL_PATH_DECODED) ? 0 : -1;
        [[fallthrough]];
    case ZS_URL_PATH_DECODED:
        if (zs_convert_url_code(source, static_cast<int>(n), trial, sizeof trial, ZS_URL_PATH_ENCODED) == 0 &&
            strcmp(trial, source) != 0)
            return produce(ZS_URL_PATH_ENCODED) ? 0 : -1;
        [[fallthrough]];
    case ZS_URL_PATH_ENCODED: {
        char decoded[1024];
        if (zs_url_decode_unreserved(source, decoded, sizeof decoded) < 0) return -1;
        switch (zs_get_string_charset(decoded)) {
        case ZS_CHARSET_UTF8:
            return produce(ZS_URL_PATH_UTF8_TO_GBK_ENCODED) ? 0 : -1;
        case ZS_CHARSET_GBK:
            return produce(ZS_URL_PATH_GBK_TO_UTF8_ENCODED) || produce(ZS_URL_PATH_BIG5_TO_UTF8_ENCODED) ||
                           produce(ZS_URL_PATH_UTF8_TO_GBK_ENCODED)
                       ? 0
                       : -1;
        case ZS_CHARSET_BIG5:
            return produce(ZS_URL_PATH_BIG5_TO_UTF8_ENCODED) || produce(ZS_URL_PATH_UTF8_TO_GBK_ENCODED) ? 0 : -1;
        default:
            return -1;
        }
    }
    case ZS_URL_PATH_GBK_TO_UTF8_ENCODED:
        return produce(ZS_URL_PATH_GBK_TO_UTF8) ? 0 : -1;
    case ZS_URL_PATH_GBK_TO_UTF8:
        return produce(ZS_URL_PATH_BIG5_TO_UTF8_ENCODED) || produce(ZS_URL_PATH_UTF8_TO_GBK_ENCODED) ? 0 : -1;
    case ZS_URL_PATH_UTF8_TO_GBK_ENCODED:
        return produce(ZS_URL_PATH_UTF8_TO_GBK) ? 0 : -1;
    case ZS_URL_PATH_BIG5_TO_UTF8_ENCODED:
        return produce(ZS_URL_PATH_BIG5_TO_UTF8) ? 0 : -1;
    case ZS_URL_PATH_BIG5_TO_UTF8:
        return produce(ZS_URL_PATH_UTF8_TO_GBK_ENCODED) ? 0 : -1;
    default:
        return -1;
    }
}

int zs_match_file_suffix(char* text, char* suffix_out) {
    if (text == nullptr) return 0;
    lower_ascii(text);
    for (const char* suffix : kKnownSuffixes) {
        if (strstr(text, suffix) == nullptr) continue;
        if (suffix_out != nullptr) memcpy(suffix_out, suffix, strlen(suffix) + 1);
        return 1;
    }
    return 0;
}

int zs_url_compute_suffix(zs_url_object* object) {
    if (object == nullptr) return -1;
    memset(object->suffix, 0, sizeof object->suffix);
    object->suffix_known = 0;
    char decoded[1024];
    if (object->dynamic) {
        if (zs_url_decode(object->full_path, decoded, sizeof decoded) < 0) return -1;
        if (zs_match_file_suffix(decoded, object->suffix) == 1) {
            object->suffix_known = 1;
            return 0;
        }
        if (object->name == nullptr) return 0;
        const char* tail = suffix_tail(object->name, object->name_len);
        if (tail != nullptr)
            memcpy(object->suffix, tail, object->name_len - static_cast<uint32_t>(tail - object->name));
        return 0;
    }
    if (object->name == nullptr) return -1;
    if (zs_url_decode(object->name, decoded, sizeof decoded) < 0) return -1;
    const char* tail = suffix_tail(decoded, strlen(decoded));
    if (tail != nullptr) {
        memcpy(object->suffix, tail, strlen(tail));
        object->suffix_known = zs_match_file_suffix(object->suffix, nullptr);
    }
    return 0;
}

int zs_get_file_name_from_path(char* name, const char* suffix) {
    if (name == nullptr || name[0] == '\0') return 0;
    char decoded[1024];
    if (zs_url_decode(name, decoded, sizeof decoded) < 0) return 0;
    // A decoded "/" leaves only the last component, when that is long enough.
    char* result = decoded;
    char* slash = strrchr(decoded, '/');
    if (slash != nullptr && strlen(slash) >= 3) result = slash + 1;
    char* semicolon = strchr(result, ';');
    if (semicolon != nullptr) *semicolon = '\0';
    char candidate[ZS_URL_FILE_NAME_SIZE];
    copy_cut(result, candidate, sizeof candidate);
    if (suffix != nullptr && suffix[0] != '\0') {
        const char* dot = strrchr(candidate, '.');
        if (dot == nullptr || dot == candidate || strlen(dot) < 3 || strcasecmp(dot, suffix) != 0)
            append_suffix(candidate, suffix);
    }
    if (candidate[0] == '\0' || strchr(candidate, '/') != nullptr || strchr(candidate, '\\') != nullptr ||
        has_ctl(candidate, strlen(candidate)) || strcmp(candidate, ".") == 0 || strcmp(candidate, "..") == 0)
        return 0;
    memcpy(name, candidate, strlen(candidate) + 1);
    return 1;
}

int zs_make_valid_file_name(char* name, const char* suffix) {
    if (name == nullptr) return 0;
    auto sanitize = [](char* text) {
        for (char* p = text; *p != '\0'; ++p) {
            char one[2] = {*p, '\0'};
            if (zs_is_valid_file_name(one) != 1 || is_ctl(static_cast<unsigned char>(*p))) *p = '_';
        }
    };
    if (strlen(name) > static_cast<size_t>(kNameRoom)) name[kNameRoom] = '\0';
    sanitize(name);
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        for (char* p = name; *p != '\0'; ++p) *p = '_';
    char clean_suffix[16] = {0};
    if (suffix != nullptr) copy_cut(suffix, clean_suffix, sizeof clean_suffix);
    sanitize(clean_suffix);
    if (strlen(clean_suffix) >= 2) {
        const char* dot = strrchr(name, '.');
        if (dot == nullptr || strcasecmp(dot, clean_suffix) != 0) append_suffix(name, clean_suffix);
    }
    if (name[0] == '\0') memcpy(name, "UNKNOWN_FILE_NAME", sizeof "UNKNOWN_FILE_NAME");
    return 0;
}

int zs_get_file_name_from_url(const char* url, int length, char* out) {
    if (url == nullptr || out == nullptr || length <= 0 || length > 1024 ||
        strnlen(url, static_cast<size_t>(length)) < static_cast<size_t>(length))
        return -1;
    zs_url_object object;
    if (zs_parse_url(url, length, &object) != 0) return -1;
    memset(out, 0, ZS_URL_FILE_NAME_SIZE);
    if (object.name != nullptr && object.name_len > 0) {
        size_t n = object.name_len < static_cast<uint32_t>(kNameRoom) ? object.name_len : kNameRoom;
        memcpy(out, object.name, n);
        if (zs_get_file_name_from_path(out, object.suffix) == 0 || !is_safe_file_name(out))
            zs_make_valid_file_name(out, object.suffix);
    } else {
        zs_snprintf(out, ZS_URL_FILE_NAME_SIZE, "%s.html", object.host);
        if (!is_safe_file_name(out)) zs_make_valid_file_name(out, nullptr);
    }
    return 0;
}

int zs_parse_cid_url(const char* url, int, uint8_t* gcid, uint8_t* cid, uint64_t* size, char* name) {
    if (url == nullptr || gcid == nullptr || cid == nullptr || size == nullptr || name == nullptr) return -1;
    if (strncmp(url, "http://", 7) != 0) return -1;
    // host / one part / gcid / cid / size / ... / name
    const char* parts[5];
    size_t lengths[5];
    const char* p = url + 7;
    for (int i = 0; i < 5; ++i) {
        const char* slash = strchr(p, '/');
        if (slash == nullptr) return -1;
        parts[i] = p;
        lengths[i] = static_cast<size_t>(slash - p);
        p = slash + 1;
    }
    if (lengths[0] == 0 || lengths[0] >= 128 || lengths[1] > 255 || lengths[2] != ZS_CID_HEX_SIZE ||
        lengths[3] != ZS_CID_HEX_SIZE || lengths[4] > 40)
        return -1;
    int result = zs_hex2cid(parts[2], gcid);
    if (result < 0) return result;
    result = zs_hex2cid(parts[3], cid);
    if (result < 0) return result;
    uint64_t value = 0;
    for (size_t i = 0; i < lengths[4]; ++i) {
        int digit = hex_value(parts[4][i]);
        if (digit < 0) break;
        if (value >> 60 != 0) return -1;  // more than 64 bits
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    const char* file = strrchr(p - 1, '/') + 1;
    if (file[0] == '\0' || strchr(file, '\\') != nullptr || has_ctl(file, strlen(file)) ||
        strcmp(file, ".") == 0 || strcmp(file, "..") == 0)
        return -1;
    *size = value;
    memset(name, 0, ZS_URL_FILE_NAME_SIZE);
    copy_cut(file, name, ZS_URL_FILE_NAME_SIZE);
    return 0;
}

int zs_parse_gcid_name(const char* url, uint8_t* gcid, uint64_t* number) {
    if (url == nullptr || gcid == nullptr || number == nullptr) return -1;
    const char* slash = strrchr(url, '/');
    if (slash == nullptr) return -1;
    const char* text = slash + 1;
    if (strlen(text) < ZS_CID_HEX_SIZE + 3 || text[ZS_CID_HEX_SIZE] != '_') return -1;
    if (zs_hex2cid(text, gcid) != 0) return -1;
    const char* digits = text + ZS_CID_HEX_SIZE + 1;
    const char* dot = strrchr(digits, '.');
    if (dot == nullptr || dot == digits || strcasecmp(dot, ".png") == 0) return -1;
    return zs_str2u64(digits, static_cast<uint32_t>(dot - digits), number) == 0 ? 0 : -1;
}
