// URL parsing and classification: http, https and ftp URLs (and "trovend://"
// links that wrap one in base64), their path split into directory, file name
// and suffix, the %XX codecs, the path encoding candidates that the data
// pipes try when a server refuses a path, and safe local file names.
// Every function returns -1 on failure unless it says otherwise.
//
// Control bytes (below 0x20, and 0x7F) never reach a request: a URL or path
// that carries one raw is refused, a user or password that decodes to one is
// refused, and %XX escapes of them are never decoded into a path or a
// request candidate (they stay escaped as written). File names made from URLs
// are never "." or "..", and never hold "/", "\" or a control byte.
#pragma once

#include <cstdint>

// URL types; the scheme texts and default ports are in zs_url.cpp.
enum zs_url_type {
    ZS_URL_HTTP = 0,
    ZS_URL_FTP = 1,
    ZS_URL_MMS = 2,
    ZS_URL_HTTPS = 3,
    ZS_URL_MMST = 4,
    ZS_URL_PEER = 5,
    ZS_URL_RTSP = 6,
    ZS_URL_RTSPT = 7,
    ZS_URL_FTPS = 8,
    ZS_URL_SFTP = 9,
    ZS_URL_UNKNOWN = 10,
};

// Encoding classes (zs_get_url_code_page); each plus 1 when the text held %XX escapes.
enum zs_url_code_page {
    ZS_URL_CODE_ASCII = 0,
    ZS_URL_CODE_GBK = 2,
    ZS_URL_CODE_BIG5 = 4,
    ZS_URL_CODE_UTF8 = 6,
};

// Path encoding candidates (zs_get_next_url_code, zs_convert_url_code).
enum zs_url_path_code {
    ZS_URL_PATH_AS_WRITTEN = 0,
    ZS_URL_PATH_DECODED = 1,
    ZS_URL_PATH_ENCODED = 2,
    ZS_URL_PATH_GBK_TO_UTF8_ENCODED = 3,
    ZS_URL_PATH_GBK_TO_UTF8 = 4,
    ZS_URL_PATH_UTF8_TO_GBK_ENCODED = 5,
    ZS_URL_PATH_UTF8_TO_GBK = 6,
    ZS_URL_PATH_BIG5_TO_UTF8_ENCODED = 7,
    ZS_URL_PATH_BIG5_TO_UTF8 = 8,
    ZS_URL_PATH_NONE_LEFT = 9,
};

#define ZS_URL_MAX_LENGTH 1023      // longest URL and path accepted
#define ZS_URL_FILE_NAME_SIZE 504   // buffer of a file name made from a URL

struct zs_url_object {
    int32_t type;              // zs_url_type; 0, 1 or 3 after a successful parse
    char user[64];             // user name, %XX-decoded
    char password[64];         // password, %XX-decoded
    char host[128];            // host name or dotted IPv4 text
    int32_t port;              // the type's default when the URL names none
    char full_path[1024];      // path with its query as written (not decoded); "/" when none
    char* dir;                 // directory part (always full_path), null for a one-level path
    char* name;                // file name inside full_path, null when none
    int32_t dir_len;           // directory length including its last "/"
    uint32_t name_len;         // file name length
    char suffix[16];           // file suffix with its dot (".mp4")
    uint32_t dir_code;         // zs_url_code_page of the directory
    uint32_t name_code;        // zs_url_code_page of the file name
    uint32_t path_code;        // encoding candidates the server accepted (set by the data pipes)
    uint32_t path_code_copy;   // second candidate slot (set by the data pipes)
    int32_t dynamic;           // 1 when the path carries a query
    int32_t suffix_known;      // 1 when the suffix is one of the known suffixes
};

// Parsing. length 9..1023.
int zs_parse_url(const char* url, int length, zs_url_object* object);
// Replaces full_path (after a redirect) and recomputes everything derived from it. length 1..1023.
int zs_url_set_path(zs_url_object* object, const char* path, int length);
int zs_get_url_type(const char* text, int length);        // 0, 1, 3, or 10
const char* zs_find_url_start(const char* text, int length);  // position of the scheme, or null
// Scheme, host, port when not the default, and the decoded path; out_size >= 1024.
// 0 when that equals url, a positive number when it differs.
int zs_url_normalize(const char* url, char* out, uint32_t out_size);
int zs_url_has_user(const char* url);  // 1 when the URL parses and names a user, else 0
int zs_url_is_lan(const char* url);    // 1 when the host is 127.0.0.1 or a private IPv4 address, else 0

// %XX codecs; each returns the number of escapes decoded or written.
int zs_url_decode(const char* text, char* out, uint32_t out_size);  // -1 (out cleared) when it does not fit
// As zs_url_decode, but escapes of $ & + , / : ; = ? @ and of control bytes stay as written.
int zs_url_decode_unreserved(const char* text, char* out, uint32_t out_size);
// Escapes space, control bytes, bytes >= 0x80, " # < > [ \ ] ^ ` { | } ~ and a "%"
// without two hex digits; stops at the first piece that no longer fits.
int zs_url_encode(const char* text, char* out, uint32_t out_size);

// Encoding classes and path candidates.
uint32_t zs_get_url_code_page(const char* text, int length);
uint32_t zs_get_url_code_page2(const char* text, int length);
// Next candidate after *code (0 at first) into out: 0 with *code updated, or -1 with *code 9.
int zs_get_next_url_code(const char* path, int path_length, char* out, uint32_t out_size, uint32_t* code);
int zs_convert_url_code(const char* path, int path_length, char* out, uint32_t out_size, uint32_t code);

// Suffixes. zs_match_file_suffix lower-cases text in place; 1 when a known
// suffix occurs in it (copied to suffix_out, 16 bytes, when given), else 0.
int zs_match_file_suffix(char* text, char* suffix_out);
int zs_url_compute_suffix(zs_url_object* object);
int zs_is_valid_host(const char* host);  // 0 when a "." inside the host has a character after it

// Local file names; out and name are buffers of ZS_URL_FILE_NAME_SIZE bytes.
int zs_get_file_name_from_url(const char* url, int length, char* out);
int zs_get_file_name_from_path(char* name, const char* suffix);  // 1 done, 0 failed (name unchanged)
int zs_make_valid_file_name(char* name, const char* suffix);     // 0

// Content URLs: http://host/part/<40 hex gcid>/<40 hex cid>/<hex size>/.../<name>.
// size must be 0 on entry; name is a ZS_URL_FILE_NAME_SIZE buffer.
int zs_parse_cid_url(const char* url, int unused, uint8_t* gcid, uint8_t* cid, uint64_t* size, char* name);
// File name "<40 hex gcid>_<decimal number>.<tail>" after the last "/" (tail not ".png").
int zs_parse_gcid_name(const char* url, uint8_t* gcid, uint64_t* number);
