// Reading and parsing a request's header block, serving static files (small
// ones from shared memory maps, large ones pumped through the output
// buffer), and the fixed answer texts.
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "http_internal.h"

// Turns the bytes received on a connection into an answer, in steps that can stop and resume.
// http_read_header feeds scan_header, which hands finished lines to parse_request_line or
// parse_header_line; at the end of the block end_of_header_block chooses between the upload and
// serve_file. serve_file either finishes at once or leaves a state that http_pump_file or
// http_send_map carries on. The header pointers kept in http_connection point into header_buf, so
// its contents must stay put while they are in use. The map table is shared by the connections
// without a lock, so these functions must run on one thread, and each successful map_file needs
// one http_release_map.
struct http_map_entry {
    dev_t device;
    ino_t inode;
    off_t size;
    int references;  // connections using the map; 0 when the slot is free
    void* bytes;
};

namespace {

const char kServerLine[] = "Server: Boa/0.94.13\r\n";
const char kErrorType[] = "Content-Type: text/html; charset=ISO-8859-1\r\n";
// Must stay equal to the range of the "& 0xff" start slot in map_file, or the probing no longer
// begins inside the table.
const int kMapSlots = 256;
// Half the slots, so the limit on open maps is reached long before the table is full.
const int kMaxMaps = 128;

// Static storage starts zeroed, so each slot begins with references 0, which is what marks it
// free.
http_map_entry g_maps[kMapSlots];
// Number of slots with references above 0: map_file raises it for a new map only, not for a shared
// one, and http_release_map lowers it with the munmap.
int g_open_maps;

// Bytes that redirect addresses keep as they are.
int keeps_in_address(unsigned char c) {
    // strchr also finds the terminating NUL of its string, so '\0' has to be ruled out first.
    return isalnum(c) || (c != '\0' && strchr("-_.!~*'():@&=+$,/?", c) != nullptr);
}

int hex_value(unsigned char c) { return isdigit(c) ? c - '0' : toupper(c) - 'A' + 10; }

// Writes complete lines but no blank line, so the caller can add more headers and must end the
// block itself.
void write_date_lines(http_connection* conn) {
    char date[64];
    http_time_text(http_now, date, sizeof(date));
    http_write_text(conn, "Date: ");
    http_write_text(conn, date);
    http_write_text(conn, "\r\n");
    http_write_text(conn, kServerLine);
}

// Writes text with "&", "<", ">" and the double quote as HTML entities.
void write_html_escaped(http_connection* conn, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
            case '&': http_write_text(conn, "&amp;"); break;
            case '<': http_write_text(conn, "&lt;"); break;
            case '>': http_write_text(conn, "&gt;"); break;
            case '"': http_write_text(conn, "&quot;"); break;
            default: http_write(conn, p, 1); break;
        }
    }
}

// Judges by the text after the last dot, with case: "/a.min.css" gives text/css, while "/A.PNG",
// "/a." and a name without a dot give text/html. A dot in a directory name, as in "/v1.2/page",
// yields ".2/page", which matches nothing and also ends as text/html.
const char* content_type_of(const char* uri) {
    const char* dot = strrchr(uri, '.');
    if (dot == nullptr || dot[1] == '\0') return "text/html";
    static const struct {
        const char* extension;
        const char* type;
    } kTypes[] = {
        {".js", "application/x-javascript"}, {".swf", "application/x-shockwave-flash"},
        {".css", "text/css"},                {".png", "image/png"},
        {".gif", "image/gif"},               {".xml", "text/xml"},
    };
    for (const auto& entry : kTypes) {
        if (strcmp(dot, entry.extension) == 0) return entry.type;
    }
    return "text/html";
}

// The 301 answer for a directory asked for without its final "/".
void send_redirect(http_connection* conn) {
    conn->status = 301;
    // In the worst case each byte of the URI becomes three characters such as "%20", plus one NUL
    // at the end.
    char escaped[HTTP_MAX_URI * 3 + 1];
    size_t at = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(conn->uri); *p != '\0'; ++p) {
        // isalnum depends on the locale, so the second test makes sure that bytes from 128 up are
        // escaped in any case.
        if (keeps_in_address(*p) && *p < 128) {
            escaped[at++] = static_cast<char>(*p);
        } else {
            // The size 4 covers "%", two hex digits and the NUL; snprintf returns 3, so the next
            // byte overwrites that NUL. "/a b" becomes "/a%20b".
            at += static_cast<size_t>(snprintf(escaped + at, 4, "%%%02X", *p));
        }
    }
    escaped[at] = '\0';
    char address[sizeof(escaped) + 300];
    if (http_port() == 80) {
        snprintf(address, sizeof(address), "http://%s%s/", http_server_name(), escaped);
    } else {
        snprintf(address, sizeof(address), "http://%s:%d%s/", http_server_name(), http_port(), escaped);
    }
    // A simple request, one without an HTTP/1.x version, gets the body alone, with no status line
    // or headers.
    if (!conn->simple) {
        http_write_text(conn, "HTTP/1.0 301 Moved Permanently\r\n");
        write_date_lines(conn);
        http_write_text(conn, "Connection: close\r\n");
        http_write_text(conn, kErrorType);
        http_write_text(conn, "Location: ");
        http_write_text(conn, address);
        http_write_text(conn, "\r\n\r\n");
    }
    // HEAD wants the headers only. The status and the Location line are out by now.
    if (conn->method == HTTP_HEAD) return;
    http_write_text(conn,
                    "<HTML><HEAD><TITLE>301 Moved Permanently</TITLE></HEAD>\n<BODY>\n<H1>301 Moved</H1>The document "
                    "has moved\n<A HREF=\"");
    write_html_escaped(conn, address);
    http_write_text(conn, "\">here</A>.\n</BODY></HTML>\n");
}

// Maps the open small file fd through the shared cache; errno set on failure.
http_map_entry* map_file(int fd, const struct stat* info) {
    // The low byte of the inode number picks the first slot to try, and the search goes on from
    // there with wraparound: inode 0x1ff starts at slot 255 and goes on to slot 0.
    int slot = static_cast<int>(info->st_ino & 0xff);
    int free_slot = -1;
    for (int i = 0; i < kMapSlots; ++i) {
        http_map_entry* entry = &g_maps[(slot + i) % kMapSlots];
        // A free slot does not end the search, because slots are freed in any order and a live map
        // of the same file may sit further on. Its other fields may be left from an earlier map,
        // so they are not compared.
        if (entry->references == 0) {
            if (free_slot < 0) free_slot = (slot + i) % kMapSlots;
            continue;
        }
        // The size is part of the key, so a file that grew or shrank gets a new map instead of one
        // with the old length.
        if (entry->device == info->st_dev && entry->inode == info->st_ino && entry->size == info->st_size) {
            ++entry->references;
            return entry;
        }
    }
    if (free_slot < 0 || g_open_maps >= kMaxMaps) {
        errno = ENOMEM;
        return nullptr;
    }
    // The size must not be 0, since mmap refuses an empty length; serve_file answers empty files
    // before it gets here. On failure the errno of mmap is left for the caller.
    void* bytes = mmap(nullptr, static_cast<size_t>(info->st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (bytes == MAP_FAILED) return nullptr;
    http_map_entry* entry = &g_maps[free_slot];
    entry->device = info->st_dev;
    entry->inode = info->st_ino;
    entry->size = info->st_size;
    entry->references = 1;
    entry->bytes = bytes;
    ++g_open_maps;
    return entry;
}

// Turns a failed open into an answer: the refusals of the openat2 lookup (ELOOP, EXDEV) count as
// forbidden like EACCES, and an error not listed here becomes 400.
int status_of_errno(int error) {
    if (error == EACCES || error == ELOOP || error == EXDEV) return 403;
    if (error == ENOENT) return 404;
    return 400;
}

// 1 when the path ends in a "/." or "/.." segment, which cleaning leaves.
int ends_in_dot_segment(const char* path) {
    // Only the last segment needs a look, since decode_uri has removed the ones followed by "/".
    // "/a/.." gives "/.." and matches; "/a/..b" gives "/..b" and does not.
    const char* last = strrchr(path, '/');
    return last != nullptr && (strcmp(last, "/.") == 0 || strcmp(last, "/..") == 0);
}

// Opens the page file of the path name inside the document root for
// reading: no symlink on the way is followed (ELOOP), nothing outside the
// root is reached (EXDEV), and a FIFO does not block. -1 with errno set.
int open_page_file(const http_connection* conn) {
    // O_PATH gives a handle that serves only as the starting point of the lookup below, not for
    // reading.
    int root = open(http_document_root(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return -1;
    // Relies on path_name beginning with the document root, as end_of_header_block builds it. The
    // slashes after it must go, because RESOLVE_BENEATH rejects an absolute path.
    const char* relative = conn->path_name + strlen(http_document_root());
    while (*relative == '/') ++relative;
    struct open_how how = {};
    how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // For the root itself nothing is left of the path, and "." then opens the root directory.
    int fd = static_cast<int>(syscall(SYS_openat2, root, *relative != '\0' ? relative : ".", &how, sizeof(how)));
    // close may change errno, and the callers choose the status from it, so the value of the
    // lookup is kept and put back.
    int error = errno;
    close(root);
    errno = error;
    return fd;
}

// Fills in the file fields, queues the header and picks the way the body goes: none for HEAD or an
// empty file, http_pump_file above HTTP_SMALL_FILE, a shared map otherwise. HTTP_STEP_DONE means
// nothing is left to produce; HTTP_STEP_MORE means a new state was set that has to be carried on.
int serve_file(http_connection* conn) {
    int fd = open_page_file(conn);
    if (fd < 0) {
        // Saved before the logging call, which could change errno.
        int error = errno;
        http_log_request_error(conn, "document open");
        http_send_error(conn, status_of_errno(error));
        return HTTP_STEP_DONE;
    }
    struct stat info;
    // Asks about the open descriptor rather than the name, so the type and size belong to the very
    // file that will be sent, even if the name is replaced meanwhile.
    if (fstat(fd, &info) != 0) {
        http_log_request_error(conn, "document open");
        close(fd);
        http_send_error(conn, 400);
        return HTTP_STEP_DONE;
    }
    if (S_ISDIR(info.st_mode)) {
        close(fd);
        size_t length = strlen(conn->path_name);
        // Relative links in a page resolve against the last "/", so a directory must be asked for
        // with one; otherwise the client is sent to the address that has it.
        if (length == 0 || conn->path_name[length - 1] != '/') {
            send_redirect(conn);
            return HTTP_STEP_DONE;
        }
        // strcat adds 10 characters and a NUL, so length + 10 has to stay below the size of
        // path_name.
        if (length + strlen("index.html") >= sizeof(conn->path_name)) {
            http_log("uri too long!\n");
            http_send_error(conn, 400);
            return HTTP_STEP_DONE;
        }
        strcat(conn->path_name, "index.html");
        fd = open_page_file(conn);
        if (fd < 0) {
            int error = errno;
            http_log_request_error(conn, "document open");
            // Differs from status_of_errno: the directory exists, so a missing index.html means
            // that its contents may not be listed, which is 403 and not 404.
            http_send_error(conn, error == EACCES || error == ENOENT || error == ELOOP || error == EXDEV ? 403 : 404);
            return HTTP_STEP_DONE;
        }
        // From here on content_type_of sees this name. The change comes after the open, so a
        // failure above still reports the URL the client asked for.
        strcpy(conn->uri, "index.html");
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(fd);
            http_send_error(conn, 403);
            return HTTP_STEP_DONE;
        }
    } else if (!S_ISREG(info.st_mode)) {
        close(fd);
        http_send_error(conn, 403);
        return HTTP_STEP_DONE;
    }
    // These fields must be set before http_send_200_header, which takes Content-Length and
    // Last-Modified from them.
    conn->file_size = static_cast<uint64_t>(info.st_size);
    conn->last_modified = info.st_mtime;
    conn->status = 200;
    if (conn->method == HTTP_HEAD || conn->file_size == 0) {
        close(fd);
        http_send_200_header(conn);
        return HTTP_STEP_DONE;
    }
    if (conn->file_size > HTTP_SMALL_FILE) {
        http_send_200_header(conn);
        // The descriptor now belongs to the connection, so this branch does not close it.
        conn->data_fd = fd;
        http_set_state(conn, HTTP_FILE_READING);
        return HTTP_STEP_MORE;
    }
    conn->map = map_file(fd, &info);
    int error = errno;
    // A mapping outlives its descriptor, so fd can be closed whether or not map_file succeeded;
    // its errno was saved first.
    close(fd);
    if (conn->map == nullptr) {
        http_send_error(conn, error == ENOENT ? 404 : error == EACCES ? 403 : 400);
        return HTTP_STEP_DONE;
    }
    http_send_200_header(conn);
    // Without this check the state set below would overwrite HTTP_CLOSING and revive a connection
    // that is being given up.
    if (conn->state == HTTP_CLOSING) return HTTP_STEP_DONE;
    // Uses the space behind the header for the start of the file. With 200 bytes free, a 150-byte
    // file fits whole and goes to HTTP_FINISHING; of a 500-byte file 200 are copied, position
    // becomes 200 and HTTP_SENDING_MAP goes on from there.
    size_t room = static_cast<size_t>(HTTP_BUFFER_SIZE - conn->out_fill);
    size_t first = conn->file_size < room ? static_cast<size_t>(conn->file_size) : room;
    http_write(conn, static_cast<const char*>(conn->map->bytes), first);
    conn->position = first;
    if (conn->position == conn->file_size) {
        http_set_state(conn, HTTP_FINISHING);
    } else {
        // http_send_map writes straight to the socket, so the bytes buffered here have to be sent
        // before it runs.
        http_set_state(conn, HTTP_SENDING_MAP);
    }
    return HTTP_STEP_MORE;
}

// Decodes the URI in place and cleans the path; 0, or -1 after a 400 answer.
int decode_uri(http_connection* conn) {
    char* in = conn->uri;
    // Decoding never lengthens the text, so the size limit checked in parse_request_line is enough
    // for this buffer too.
    char decoded[HTTP_MAX_URI + 1];
    size_t out = 0;
    conn->query[0] = '\0';
    for (; *in != '\0'; ++in) {
        if (*in == '%') {
            if (in[1] == '\0' || in[2] == '\0') {
                http_log("Problem unescaping uri\n");
                http_send_error(conn, 400);
                return -1;
            }
            // "%41" gives (4 << 4) + 1 = 65, an "A". Decoding happens once: "%2541" becomes the
            // text "%41" and stays so.
            decoded[out++] = static_cast<char>(
                ((hex_value(static_cast<unsigned char>(in[1])) << 4) + hex_value(static_cast<unsigned char>(in[2]))) &
                0xff);
            in += 2;
        } else if (*in == '?') {
            // Only a literal "?" starts the query, which is stored still encoded; "%3F" becomes a
            // "?" within the path.
            snprintf(conn->query, sizeof(conn->query), "%s", in + 1);
            break;
        } else if (*in == '#') {
            break;
        } else {
            decoded[out++] = *in;
        }
        // A NUL would end the path early (/index.html%00.png is not index.html);
        // no file name of the page holds a control byte.
        unsigned char last = static_cast<unsigned char>(decoded[out - 1]);
        // Looks at the byte just stored, so raw and escaped control bytes are both caught. The
        // branches that get here have stored one, so out is at least 1.
        if (last < 0x20 || last == 0x7f) {
            http_log("request from %s: a control byte in the path\n", conn->remote_ip);
            http_send_error(conn, 400);
            return -1;
        }
    }
    decoded[out] = '\0';
    // After each "/" drop further "/", "./" and "../" (never going up).
    size_t length = strlen(decoded);
    // Runs on the decoded text, so "%2e%2e/" is dropped like "../". "//a/.././b" becomes "/a/b":
    // the second slash goes, then "../" and "./" after "a/". The result is never longer than the
    // input and so fits back into uri.
    size_t from = 0, to = 0;
    while (from < length) {
        char c = decoded[from];
        conn->uri[to++] = c;
        ++from;
        if (c != '/') continue;
        for (;;) {
            if (decoded[from] == '/') {
                from += 1;
            } else if (decoded[from] == '.' && decoded[from + 1] == '/') {
                from += 2;
            } else if (decoded[from] == '.' && decoded[from + 1] == '.' && decoded[from + 2] == '/') {
                from += 3;
            } else {
                break;
            }
        }
    }
    conn->uri[to] = '\0';
    // Also turns away an empty URI and one that begins with a scheme or a host name.
    if (conn->uri[0] != '/' || ends_in_dot_segment(conn->uri)) {
        http_send_error(conn, 400);
        return -1;
    }
    return 0;
}

// body_start is the index of the first byte after the header block; what lies between it and
// header_fill already belongs to the body.
int end_of_header_block(http_connection* conn, int body_start) {
    if (conn->length_conflict) {
        // Which one frames the body is anybody's guess: neither is taken.
        http_log("request from %s: Content-Length headers that differ\n", conn->remote_ip);
        http_send_error(conn, 400);
        return HTTP_STEP_DONE;
    }
    if (decode_uri(conn) != 0) return HTTP_STEP_DONE;
    int written = snprintf(conn->path_name, sizeof(conn->path_name), "%s%s", http_document_root(), conn->uri);
    // snprintf returns the length it needed, so a value at the limit or above means the path was
    // cut. The cut path is emptied so that it cannot be taken for a real one.
    if (written < 0 || written >= HTTP_MAX_PATH) {
        http_log("uri too long!\n");
        conn->path_name[0] = '\0';
        http_send_error(conn, 400);
        return HTTP_STEP_DONE;
    }
    if (conn->method == HTTP_POST) {
        // The body bytes that came with the header block move to the output
        // buffer, through which the rest of the body passes.
        int extra = conn->header_fill - body_start;
        memcpy(conn->out_buf, conn->header_buf + body_start, static_cast<size_t>(extra));
        conn->body_fill = extra;
        return http_upload_begin(conn);
    }
    return serve_file(conn);
}

// The request line; 0, or -1 when the request ended (answer buffered).
int parse_request_line(http_connection* conn, char* line) {
    // Points into header_buf, whereas the URI is copied below because decode_uri rewrites it.
    conn->request_line = line;
    const char* rest;
    if (strncmp(line, "GET ", 4) == 0) {
        conn->method = HTTP_GET;
        rest = line + 4;
    } else if (strncmp(line, "HEAD ", 5) == 0) {
        conn->method = HTTP_HEAD;
        rest = line + 5;
    } else if (strncmp(line, "POST ", 5) == 0) {
        conn->method = HTTP_POST;
        rest = line + 5;
    } else {
        http_log("malformed request: \"%s\"\n", line);
        http_send_error(conn, 501);
        return -1;
    }
    while (*rest == ' ') ++rest;
    // Splits at the last blank, so "GET /a b HTTP/1.0" has the URI "/a b". Without a blank the
    // whole rest is the URI and the request stays simple.
    const char* last_blank = strrchr(rest, ' ');
    size_t uri_length = last_blank != nullptr ? static_cast<size_t>(last_blank - rest) : strlen(rest);
    if (uri_length > HTTP_MAX_URI) {
        http_log("URI too long %d: \"%s\"\n", static_cast<int>(uri_length), line);
        http_send_error(conn, 400);
        return -1;
    }
    memcpy(conn->uri, rest, uri_length);
    conn->uri[uri_length] = '\0';
    if (last_blank != nullptr) {
        const char* version = last_blank + 1;
        while (*version == ' ') ++version;
        unsigned major = 0, minor = 0;
        // Accepts major 0 with any minor, 1.0 and 1.1. Major 0 passes but leaves the request
        // simple, so no headers are read or sent.
        if (sscanf(version, "HTTP/%u.%u", &major, &minor) != 2 || major > 1 || (major == 1 && minor > 1)) {
            http_log("bogus HTTP version: \"%s\"\n", version);
            http_send_error(conn, 400);
            return -1;
        }
        if (major == 1) {
            conn->simple = 0;
            conn->version = version;
        }
    }
    // A simple request is answered with a body alone and HEAD with headers alone, so the two
    // together leave nothing to send.
    if (conn->simple && conn->method == HTTP_HEAD) {
        http_send_error(conn, 400);
        return -1;
    }
    return 0;
}

// One header line; 0, or -1 when the request ends without a reply.
int parse_header_line(http_connection* conn, char* line) {
    char* colon = strchr(line, ':');
    if (colon == nullptr) return -1;
    *colon = '\0';
    // "Content-Length" becomes "CONTENT_LENGTH", so the comparisons ignore case, and the extra
    // headers are stored under names of this form. The line is changed in place in header_buf.
    for (char* p = line; *p != '\0'; ++p) *p = *p == '-' ? '_' : static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    char* value = colon + 1;
    while (*value == ' ' || *value == '\t') ++value;
    // The first value is kept. A repeated header fails the nullptr test and falls through to the
    // last branch, where it is stored as an extra one.
    if (strcmp(line, "IF_MODIFIED_SINCE") == 0 && conn->if_modified_since == nullptr) {
        conn->if_modified_since = value;
    } else if (strcmp(line, "CONTENT_TYPE") == 0 && conn->content_type == nullptr) {
        conn->content_type = value;
    } else if (strcmp(line, "CONTENT_LENGTH") == 0 && conn->content_length == nullptr) {
        conn->content_length = value;
    } else if (strcmp(line, "EXPECT") == 0 && strcasecmp(value, "100-continue") == 0) {
        conn->expect_continue = 1;
    } else if (strcmp(line, "CONNECTION") == 0 && conn->keepalive != HTTP_KEEPALIVE_REFUSED) {
        // Once refused, keep-alive stays refused: the condition above keeps later Connection lines
        // away from this assignment.
        conn->keepalive = strncasecmp(value, "Keep-Alive", 10) == 0 ? HTTP_KEEPALIVE_ASKED : HTTP_KEEPALIVE_REFUSED;
    } else if (strcmp(line, "COOKIE") == 0) {
        if (strncmp(value, "KEY=", 4) == 0) conn->cookie = value;
    } else if (strcmp(line, "CONTENT_RANGE") == 0) {
        conn->resume = 1;
        if (conn->content_range == nullptr) conn->content_range = value;
    } else if (strcmp(line, "TRANSFER_ENCODING") == 0) {
        // A coded body (chunked) is not the file's bytes: the upload refuses it.
        if (strcasecmp(value, "identity") != 0) conn->transfer_coded = 1;
    } else if (strcmp(line, "ACCEPT") == 0) {
        // not used
    } else {
        // Only a second Content-Length gets here, so content_length is set. The texts are
        // compared, not the numbers: "10" twice is accepted, "10" and "010" conflict. The answer
        // waits for end_of_header_block.
        if (strcmp(line, "CONTENT_LENGTH") == 0 && strcmp(value, conn->content_length) != 0) conn->length_conflict = 1;
        if (conn->extra_count >= HTTP_MAX_EXTRA_HEADERS) {
            http_log("Unable to generate additional CGI Environmentvariable -- not enough space!\n");
            return -1;
        }
        conn->extra_name[conn->extra_count] = line;
        conn->extra_value[conn->extra_count] = value;
        ++conn->extra_count;
    }
    return 0;
}

// Scans the received bytes; a step result once the header block ended or
// the request did, -2 when more bytes are needed.
int scan_header(http_connection* conn) {
    while (conn->parse_pos < conn->header_fill) {
        // parse_pos is kept in the connection, so a header that arrives in pieces is resumed at
        // the next byte and no byte is scanned twice.
        int at = conn->parse_pos++;
        char c = conn->header_buf[at];
        if (c == '\r') {
            if (conn->state == HTTP_READING_HEAD) http_set_state(conn, HTTP_HEAD_CR);
            if (conn->state == HTTP_HEAD_LF) http_set_state(conn, HTTP_HEAD_CRLF_CR);
            continue;
        }
        if (c == '\0') {
            // A NUL would cut the line short for every later look at it.
            http_log("request from %s: a NUL byte in the header block\n", conn->remote_ip);
            http_send_error(conn, 400);
            return HTTP_STEP_DONE;
        }
        if (c != '\n') {
            if (conn->state != HTTP_READING_HEAD) http_set_state(conn, HTTP_READING_HEAD);
            continue;
        }
        // A line end: the CRs right before the LF belong to it.
        int end = at;
        while (end > conn->line_start && conn->header_buf[end - 1] == '\r') --end;
        conn->header_buf[end] = '\0';
        char* line = conn->header_buf + conn->line_start;
        size_t line_length = static_cast<size_t>(end - conn->line_start);
        // For "GET / HTTP/1.0\r\n\r\n" the first LF is at 15 and line_start becomes 16; the second
        // is at 17, the CR at 16 is trimmed, end equals line_start and the block is over with the
        // body at 18. An empty first line does not count as blank and is parsed as a request line.
        int blank = end == conn->line_start && conn->line_count > 0;
        conn->line_start = at + 1;
        http_set_state(conn, HTTP_HEAD_LF);
        if (blank) return end_of_header_block(conn, conn->parse_pos);
        if (conn->line_count++ == 0) {
            if (parse_request_line(conn, line) != 0) return HTTP_STEP_DONE;
            // No headers follow a simple request, so waiting for a blank line would hang.
            if (conn->simple) return end_of_header_block(conn, conn->parse_pos);
        } else if (memchr(line, '\r', line_length) != nullptr) {
            // A CR inside a header line could end a line of an answer that repeats the value.
            http_log("request from %s: a header line holds a bare CR\n", conn->remote_ip);
            http_send_error(conn, 400);
            return HTTP_STEP_DONE;
        } else if (parse_header_line(conn, line) != 0) {
            return HTTP_STEP_DONE;
        }
    }
    return -2;
}

}  // namespace

// Scans before receiving, so bytes already in the buffer are used up first. The loop goes on until
// a request is decided or recv has nothing more; a later call then continues from the saved
// positions.
int http_read_header(http_connection* conn) {
    for (;;) {
        int result = scan_header(conn);
        if (result != -2) return result;
        // The buffer is full and holds no end of the header block. recv with no room would return
        // 0 and look like a client that hung up.
        if (conn->header_fill >= HTTP_BUFFER_SIZE) {
            http_log("request from %s: header too long, closing\n", conn->remote_ip);
            http_set_state(conn, HTTP_CLOSING);
            return HTTP_STEP_DONE;
        }
        ssize_t got = recv(conn->fd, conn->header_buf + conn->header_fill,
                           static_cast<size_t>(HTTP_BUFFER_SIZE - conn->header_fill), 0);
        if (got < 0) {
            if (errno == EINTR) return HTTP_STEP_MORE;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return HTTP_STEP_BLOCKED;
            http_log_request_error(conn, "header read");
            http_set_state(conn, HTTP_CLOSING);
            return HTTP_STEP_DONE;
        }
        if (got == 0) {
            http_set_state(conn, HTTP_CLOSING);
            return HTTP_STEP_DONE;
        }
        conn->header_fill += static_cast<int>(got);
        // With a full buffer this writes at index HTTP_BUFFER_SIZE, so header_buf needs one byte
        // more than that.
        conn->header_buf[conn->header_fill] = '\0';
    }
}

// Continues at position, where serve_file or an earlier call stopped, and returns
// HTTP_STEP_BLOCKED when the socket is full. HTTP_STEP_DONE covers both the end of the file and a
// failure; the failure also sets HTTP_CLOSING.
int http_send_map(http_connection* conn) {
    while (conn->position < conn->file_size) {
        uint64_t left = conn->file_size - conn->position;
        size_t count = left < HTTP_BUFFER_SIZE ? static_cast<size_t>(left) : static_cast<size_t>(HTTP_BUFFER_SIZE);
        // MSG_NOSIGNAL turns a vanished client into EPIPE; a SIGPIPE would by default end the
        // whole process.
        ssize_t sent = send(conn->fd, static_cast<const char*>(conn->map->bytes) + conn->position, count, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return HTTP_STEP_BLOCKED;
            if (errno != EPIPE && errno != ECONNRESET) http_log_request_error(conn, "write");
            http_set_state(conn, HTTP_CLOSING);
            return HTTP_STEP_DONE;
        }
        // send may take fewer bytes than offered, so only the accepted count moves the position.
        conn->position += static_cast<uint64_t>(sent);
        http_note_traffic(conn);
    }
    return HTTP_STEP_DONE;
}

// Alternates between filling out_buf from data_fd and flushing it. The first round appends behind
// the 200 header still waiting there. If the flush blocks, the state stays HTTP_FILE_SENDING and
// the next call flushes on without reading.
int http_pump_file(http_connection* conn) {
    if (conn->state == HTTP_FILE_READING) {
        if (conn->out_fill < HTTP_BUFFER_SIZE) {
            ssize_t got = read(conn->data_fd, conn->out_buf + conn->out_fill,
                               static_cast<size_t>(HTTP_BUFFER_SIZE - conn->out_fill));
            if (got < 0) {
                if (errno == EINTR) return HTTP_STEP_MORE;
                http_log_request_error(conn, "pipe read");
                http_set_state(conn, HTTP_CLOSING);
                return HTTP_STEP_DONE;
            }
            if (got == 0) return HTTP_STEP_DONE;  // closing flushes what is left
            conn->out_fill += static_cast<int>(got);
            conn->position += static_cast<uint64_t>(got);
        }
        http_set_state(conn, HTTP_FILE_SENDING);
    }
    int result = http_flush(conn);
    if (result == HTTP_STEP_MORE) http_set_state(conn, HTTP_FILE_READING);
    // Here HTTP_STEP_DONE from the flush is treated as a failed write; the normal end of the file
    // is the zero read above.
    if (result == HTTP_STEP_DONE) http_log_request_error(conn, "pipe write");
    return result;
}

// Can be called without a map or twice, since conn->map is cleared first. The last user unmaps,
// and references reaching 0 frees the slot for map_file.
void http_release_map(http_connection* conn) {
    http_map_entry* entry = conn->map;
    conn->map = nullptr;
    if (entry == nullptr || --entry->references > 0) return;
    munmap(entry->bytes, static_cast<size_t>(entry->size));
    entry->bytes = nullptr;
    --g_open_maps;
}

// Needs file_size, last_modified and uri to be final. A POST answer has no body here, so it states
// length 0 and the current time.
void http_send_200_header(http_connection* conn) {
    if (conn->simple) return;
    char line[128];
    http_write_text(conn, "HTTP/1.0 200 OK\r\n");
    write_date_lines(conn);
    // Whatever the client asked, the connection closes after the answer.
    http_write_text(conn, "Connection: close\r\n");
    snprintf(line, sizeof(line), "Content-Length: %llu\r\n",
             conn->method == HTTP_POST ? 0ULL : static_cast<unsigned long long>(conn->file_size));
    http_write_text(conn, line);
    char date[64];
    http_time_text(conn->method == HTTP_POST ? http_now : conn->last_modified, date, sizeof(date));
    http_write_text(conn, "Last-Modified: ");
    http_write_text(conn, date);
    http_write_text(conn, "\r\nContent-Type: ");
    http_write_text(conn, content_type_of(conn->uri));
    http_write_text(conn, "\r\n");
    if (conn->cookie != nullptr) {
        http_write_text(conn, "Cookie: ");
        http_write_text(conn, conn->cookie);
        http_write_text(conn, "\r\n");
    }
    http_write_text(conn, "\r\n");
}

// Sets the status and queues the whole answer, but does not change the connection's state itself;
// ending the request is up to the caller.
void http_send_error(http_connection* conn, int status) {
    if (status == 301) {
        send_redirect(conn);
        return;
    }
    const char* status_line = "HTTP/1.0 400 Bad Request";
    const char* title = "400 Bad Request";
    const char* text_before = "Your client has issued a malformed or illegal request.";
    const char* uri = nullptr;
    const char* text_after = "";
    switch (status) {
        case 403:
            status_line = "HTTP/1.0 403 Forbidden";
            title = "403 Forbidden";
            text_before = "Your client does not have permission to get URL ";
            uri = conn->uri;
            text_after = " from this server.";
            break;
        case 404:
            status_line = "HTTP/1.0 404 Not Found";
            title = "404 Not Found";
            text_before = "The requested URL ";
            uri = conn->uri;
            text_after = " was not found on this server.";
            break;
        case 408:
            status_line = "HTTP/1.0 408 Request Timeout";
            title = "408 Request Timeout";
            text_before = "The client did not send its whole request in time.";
            break;
        case 500:
            status_line = "HTTP/1.0 500 Server Error";
            title = "500 Server Error";
            text_before = "The server encountered an internal error and could not complete your request.";
            break;
        case 501:
            status_line = "HTTP/1.0 501 Not Implemented";
            title = "501 Not Implemented";
            text_before = "POST to non-script is not supported in Boa.";
            break;
        case 503:
            status_line = "HTTP/1.0 503 Service Unavailable";
            title = "503 Service Unavailable";
            text_before = "There are too many connections in use right now.\r\nPlease try again later.\r\n";
            break;
        default:
            // An unlisted status is sent as 400, so the recorded status agrees with the text.
            status = 400;
            break;
    }
    conn->status = status;
    char head[256];
    snprintf(head, sizeof(head), "<HTML><HEAD><TITLE>%s</TITLE></HEAD>\n<BODY><H1>%s</H1>\n", title, title);
    const char* tail = status == 503 ? "</BODY></HTML>\n" : "\n</BODY></HTML>\n";
    if (!conn->simple) {
        http_write_text(conn, status_line);
        http_write_text(conn, "\r\n");
        write_date_lines(conn);
        http_write_text(conn, "Connection: close\r\n");
        if (status == 503) {
            char line[64];
            // The sum is exact because 503 repeats no URI and has an empty text_after. A change to
            // either must be counted here as well.
            snprintf(line, sizeof(line), "Content-Length: %zu\r\n", strlen(head) + strlen(text_before) + strlen(tail));
            http_write_text(conn, line);
        }
        http_write_text(conn, kErrorType);
        http_write_text(conn, "\r\n");
    }
    if (conn->method == HTTP_HEAD) return;
    http_write_text(conn, head);
    http_write_text(conn, text_before);
    // The URI comes from the client, so it is escaped before it goes into the page; "<b>" appears
    // as text and not as markup.
    if (uri != nullptr) write_html_escaped(conn, uri);
    http_write_text(conn, text_after);
    http_write_text(conn, tail);
}
