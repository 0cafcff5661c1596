// The upload path: a POST body streamed into the upload folder, either a
// browser's multipart form (the file part's data only) or a raw body whose
// name is the request path (marked by a "KEY=" cookie, resumable with a
// Content-Range header), the refusals and the upload events.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>

#include "http_internal.h"
#include "platform/zs_number.h"

namespace {

const char kRefuseNoSpace[] = "25603";
const char kRefuseExists[] = "25604";
const char kRefuseBadName[] = "25605";
const char kRefuseShorter[] = "25607";
const uint64_t kProgressBytes = 2097152;  // a progress event at least every this many bytes
const uint64_t kSpareKiB = 102400;        // free space an upload must leave
const int kStepRounds = 16;               // reads of one upload step
const char kPartialPrefix[] = ".partial-";  // a form upload's temporary name: this and its connection id

int32_t g_next_conn_id;
time_t g_last_progress_second;
http_upload_event g_event;
std::atomic<http_resume_hook> g_resume_hook{nullptr};  // set by the owner while the server runs
http_volume_query g_volume_query;

int query_volume(const char* folder, uint64_t* block_size, uint64_t* blocks_available) {
    struct statvfs figures;
    if (statvfs(folder, &figures) != 0) return -1;
    *block_size = figures.f_frsize != 0 ? figures.f_frsize : figures.f_bsize;
    *blocks_available = figures.f_bavail;
    return 0;
}

int is_raw(const http_connection* conn) { return conn->cookie != nullptr; }

void report(http_connection* conn, int code) {
    http_upload_callback callback = http_callback();
    if (callback == nullptr) return;
    g_event.event = code;
    g_event.conn_id = conn->conn_id;
    snprintf(g_event.file_name, sizeof(g_event.file_name), "%s", conn->upload_name);
    g_event.file_size = conn->file_size;
    g_event.recv_size = conn->position;
    g_event.upload_kind = is_raw(conn) ? HTTP_UPLOAD_RAW : HTTP_UPLOAD_FORM;
    g_event.user_data = http_callback_user_data();
    callback(&g_event);
}

// The upload's path in the upload folder; -1 when it does not fit.
int upload_path(const char* name, char* out, size_t room) {
    int written = snprintf(out, room, "%s/%s", http_upload_folder(), name);
    return written < 0 || static_cast<size_t>(written) >= room ? -1 : 0;
}

// A browser upload that ends early loses its temporary file.
void drop_partial_form_file(http_connection* conn) {
    if (conn->partial_name[0] == '\0') return;
    char path[1008];
    if (upload_path(conn->partial_name, path, sizeof(path)) == 0) unlink(path);
    conn->partial_name[0] = '\0';
    if (conn->upload_fd >= 0) close(conn->upload_fd);
    conn->upload_fd = -1;
}

// The 400 form of a refusal.
int refuse(http_connection* conn, const char* code, uint64_t stored_size) {
    char body[64];
    if (code == kRefuseShorter) {
        char size[24];
        zs_u64tostr(stored_size, size, sizeof(size));
        snprintf(body, sizeof(body), "%s, received bytes=%s", code, size);
    } else {
        snprintf(body, sizeof(body), "%s", code);
    }
    conn->status = 400;
    conn->body_fill = 0;
    if (!conn->simple) {
        char date[64];
        char head[256];
        http_time_text(http_now, date, sizeof(date));
        snprintf(head, sizeof(head),
                 "HTTP/1.0 400 Bad Request\r\nDate: %s\r\nServer: Boa/0.94.13\r\nConnection: close\r\n"
                 "Content-Length: %zu\r\nContent-Type: HTML \r\n\r\n",
                 date, strlen(body));
        http_write_text(conn, head);
    }
    http_write_text(conn, body);
    http_write_text(conn, "\n");
    return HTTP_STEP_DONE;
}

// An answer page after which the connection closes; an upload it ends lets
// its name go at once, not when the client has left.
int answer(http_connection* conn, int status) {
    conn->body_fill = 0;
    http_upload_release(conn);
    http_send_error(conn, status);
    return HTTP_STEP_DONE;
}

// Cuts a name longer than 255 bytes: the extension stays, the part before
// it keeps the longest run of whole UTF-8 characters that fits. -1 when it
// cannot be cut.
int cut_long_name(char* name) {
    size_t length = strlen(name);
    if (length <= HTTP_MAX_STORED_NAME) return 0;
    char* dot = strrchr(name, '.');
    if (dot == nullptr) return -1;
    size_t extension = strlen(dot);
    if (extension >= HTTP_MAX_STORED_NAME) return -1;
    size_t room = HTTP_MAX_STORED_NAME - extension;
    size_t base_end = static_cast<size_t>(dot - name);
    size_t kept = 0;
    while (kept < base_end) {
        unsigned char lead = static_cast<unsigned char>(name[kept]);
        size_t width = 1;
        if ((lead & 0xC0) == 0xC0) {
            width = 0;
            for (unsigned char bit = 0x80; (lead & bit) != 0 && width < 8; bit >>= 1) ++width;
        }
        if (kept + width > room || kept + width > base_end) break;
        kept += width;
    }
    if (kept == 0) return -1;
    memmove(name + kept, dot, extension + 1);
    return 0;
}

// 1 when the name can be stored as given (after cutting).
int usable_name(char* name) {
    if (name[0] == '\0' || name[0] == '.' || strchr(name, '/') != nullptr) return 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != '\0'; ++p) {
        if (*p < 0x20 || *p == 0x7f) return 0;
    }
    return cut_long_name(name) == 0;
}

// The table of open names: every upload that holds a name, from the opening
// of its file to its end (its answer, or the close of its connection). A
// name in it is not opened again. Room for every connection of the server.
http_connection** g_open;
int g_open_room;
int g_open_count;

int name_is_open(const char* name) {
    for (int i = 0; i < g_open_count; ++i) {
        if (strcmp(g_open[i]->upload_name, name) == 0) return 1;
    }
    return 0;
}

void hold_name(http_connection* conn) {
    if (g_open_count >= g_open_room) return;  // cannot happen: one upload a connection
    conn->open_slot = g_open_count;
    g_open[g_open_count++] = conn;
}

void release_name(http_connection* conn) {
    if (conn->open_slot < 0) return;
    http_connection* last = g_open[--g_open_count];
    g_open[conn->open_slot] = last;
    last->open_slot = conn->open_slot;
    conn->open_slot = -1;
}

// Room for length more bytes beside what every running upload still has to
// write, and the spare the volume keeps. A sum past 64 bits is no room.
int enough_space(const http_connection* conn, uint64_t length) {
    uint64_t coming = length;
    for (int i = 0; i < g_open_count; ++i) {
        const http_connection* other = g_open[i];
        uint64_t left = other->file_size > other->position ? other->file_size - other->position : 0;
        if (left > UINT64_MAX - coming) return 0;
        coming += left;
    }
    return conn->free_kib >= coming / 1024 + kSpareKiB;
}

const int64_t kRangeOtherForm = -1;        // no "bytes N-" value
const int64_t kRangeUnrepresentable = -2;  // a start that is no file offset

// The start offset of a "bytes N-..." Content-Range, or one of the two above.
int64_t range_start(const char* value) {
    if (value == nullptr || strncasecmp(value, "bytes", 5) != 0) return kRangeOtherForm;
    const char* digits = value + 5;
    while (*digits == ' ' || *digits == '=') ++digits;
    size_t length = strspn(digits, "0123456789");
    if (length == 0 || digits[length] != '-') return kRangeOtherForm;
    uint64_t start = 0;
    if (zs_str2u64(digits, static_cast<uint32_t>(length), &start) != 0 || start > INT64_MAX) {
        return kRangeUnrepresentable;
    }
    return static_cast<int64_t>(start);
}

// The upload file at path opened for writing without blocking and without
// following a symlink, and only when it is a regular file (a FIFO or a
// device under the name would stall the server or swallow the data); -1
// with errno set (EINVAL for another kind of file).
int open_regular(const char* path, int flags, mode_t mode) {
    int fd = open(path, flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// A raw upload's file: created (*code HTTP_UPLOAD_NEW), or opened to be
// resumed at its stored size (HTTP_UPLOAD_RESUMED); the descriptor, or -1
// after a refusal.
int open_raw_file(http_connection* conn, const char* name, const char* path, uint64_t length, int* code) {
    *code = HTTP_UPLOAD_NEW;
    int64_t start = range_start(conn->content_range);
    int fd;
    if (conn->resume && start > 0) {
        // The rest of a file is never stored as a whole one: without the
        // partial file the client learns it has to send from the start.
        fd = open_regular(path, O_WRONLY, 0);
        if (fd < 0) {
            refuse(conn, errno == ENOENT ? kRefuseShorter : kRefuseBadName, 0);
            return -1;
        }
    } else {
        fd = open_regular(path, O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            if (enough_space(conn, length)) return fd;
            close(fd);
            unlink(path);
            refuse(conn, kRefuseNoSpace, 0);
            return -1;
        }
        // Written with explicit offsets: the data goes where the stored size says.
        if (errno == EEXIST) fd = open_regular(path, O_WRONLY, 0);
        if (fd < 0) {
            refuse(conn, kRefuseBadName, 0);
            return -1;
        }
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        close(fd);
        refuse(conn, kRefuseBadName, 0);
        return -1;
    }
    uint64_t stored = static_cast<uint64_t>(info.st_size);
    http_resume_hook hook = g_resume_hook.load();
    int resumable = conn->resume && hook != nullptr && hook(name, http_callback_user_data()) == 1;
    if (!resumable || (start >= 0 && static_cast<uint64_t>(start) != stored)) {
        // Without a resume, or one that asks for another offset: the client learns the stored size.
        close(fd);
        refuse(conn, stored < length || resumable ? kRefuseShorter : kRefuseExists, stored);
        return -1;
    }
    if (length > static_cast<uint64_t>(INT64_MAX) - stored) {
        // The whole would be no file size.
        close(fd);
        http_log("Invalid Content-Length [%s] on POST!\n", conn->content_length);
        answer(conn, 400);
        return -1;
    }
    if (!enough_space(conn, length)) {
        close(fd);
        refuse(conn, kRefuseNoSpace, 0);
        return -1;
    }
    conn->file_size = stored + length;
    conn->position = stored;
    conn->file_offset = stored;
    *code = HTTP_UPLOAD_RESUMED;
    return fd;
}

// A form upload's file: its name must be free, and its data goes to a
// temporary file beside it; the descriptor, or -1 after a refusal.
int open_form_file(http_connection* conn, const char* path, uint64_t expected) {
    struct stat info;
    if (lstat(path, &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            refuse(conn, kRefuseBadName, 0);
            return -1;
        }
        uint64_t stored = static_cast<uint64_t>(info.st_size);
        refuse(conn, stored < expected ? kRefuseShorter : kRefuseExists, stored);
        return -1;
    }
    if (errno != ENOENT) {
        refuse(conn, kRefuseBadName, 0);
        return -1;
    }
    if (!enough_space(conn, conn->file_size)) {
        refuse(conn, kRefuseNoSpace, 0);
        return -1;
    }
    char partial[sizeof(conn->partial_name)];
    snprintf(partial, sizeof(partial), "%s%d", kPartialPrefix, static_cast<int>(g_next_conn_id));
    char partial_path[1008];
    int fd = upload_path(partial, partial_path, sizeof(partial_path)) == 0
                 ? open_regular(partial_path, O_RDWR | O_CREAT | O_TRUNC, 0666)
                 : -1;
    if (fd < 0) {
        refuse(conn, kRefuseBadName, 0);
        return -1;
    }
    memcpy(conn->partial_name, partial, sizeof(partial));
    return fd;
}

// Opens the upload's file under the given name; HTTP_STEP_MORE to go on
// saving, or HTTP_STEP_DONE after a refusal.
int open_upload(http_connection* conn, const char* given, size_t given_length) {
    char name[HTTP_BUFFER_SIZE + 1];
    memcpy(name, given, given_length);
    name[given_length] = '\0';
    if (strlen(name) != given_length || !usable_name(name)) return refuse(conn, kRefuseBadName, 0);
    char path[1008];
    if (upload_path(name, path, sizeof(path)) != 0) return refuse(conn, kRefuseBadName, 0);
    // One connection at a time writes a name, whether it resumes or not.
    if (name_is_open(name)) return refuse(conn, kRefuseExists, 0);
    uint64_t length = conn->file_size;
    int fd;
    int code = HTTP_UPLOAD_NEW;
    if (is_raw(conn)) {
        fd = open_raw_file(conn, name, path, length, &code);
    } else {
        // What a stored file is compared with: a form's file data leaves out the
        // part's headers and the closing boundary line (CRLF "--" boundary "--" CRLF).
        uint64_t expected = length;
        uint64_t wrapping = conn->prologue + static_cast<uint64_t>(conn->boundary_len) + 4;
        if (length > wrapping) expected = length - wrapping;
        fd = open_form_file(conn, path, expected);
    }
    if (fd < 0) return HTTP_STEP_DONE;
    conn->upload_fd = fd;
    memcpy(conn->upload_name, name, strlen(name) + 1);  // at most 255 bytes once cut
    hold_name(conn);
    conn->conn_id = g_next_conn_id++;
    conn->last_reported = conn->position;
    report(conn, code);
    return HTTP_STEP_MORE;
}

const char* find_bytes(const char* from, const char* end, const char* what, size_t length) {
    if (end - from < static_cast<ptrdiff_t>(length)) return nullptr;
    return static_cast<const char*>(memmem(from, static_cast<size_t>(end - from), what, length));
}

// The end of the file part's data: CRLF "--" and the boundary of the
// Content-Type, or else of the body's first line.
void set_boundary(http_connection* conn) {
    const char* type = conn->content_type;
    const char* at = type != nullptr ? strstr(type, "boundary=") : nullptr;
    const char* value = nullptr;
    size_t length = 0;
    if (at != nullptr) {
        value = at + strlen("boundary=");
        if (*value == '"') {
            ++value;
            const char* close = strchr(value, '"');
            length = close != nullptr ? static_cast<size_t>(close - value) : strlen(value);
        } else {
            length = strcspn(value, "; \t");
        }
    }
    if (length == 0 || length + 4 >= sizeof(conn->boundary)) return;
    memcpy(conn->boundary, "\r\n--", 4);
    memcpy(conn->boundary + 4, value, length);
    conn->boundary_len = static_cast<int>(length + 4);
}

// The boundary line that ends the file's data in bytes[0, count): CRLF "--"
// boundary, then CRLF or "--". Null when there is none, or when the only
// candidate lies too close to the end to tell (the caller holds those bytes back).
const char* find_closing_boundary(const http_connection* conn, const char* bytes, size_t count) {
    const char* end = bytes + count;
    size_t length = static_cast<size_t>(conn->boundary_len);
    for (const char* from = bytes;;) {
        const char* at = find_bytes(from, end, conn->boundary, length);
        if (at == nullptr || static_cast<size_t>(end - at) < length + 2) return nullptr;
        const char* after = at + length;
        if ((after[0] == '\r' && after[1] == '\n') || (after[0] == '-' && after[1] == '-')) return at;
        from = at + 1;
    }
}

enum form_search { FORM_FOUND, FORM_NEED_MORE, FORM_BROKEN };

// Finds the file part's name and the start of its data in the buffered body.
int find_form_name(http_connection* conn, const char** name, size_t* name_length) {
    const char* start = conn->out_buf;
    const char* end = start + conn->body_fill;
    const char* first_end = find_bytes(start, end, "\r\n", 2);
    if (first_end == nullptr) return FORM_NEED_MORE;
    if (conn->boundary_len == 0) {
        size_t length = static_cast<size_t>(first_end - start);
        if (length == 0 || length + 2 >= sizeof(conn->boundary)) return FORM_BROKEN;
        memcpy(conn->boundary, "\r\n", 2);
        memcpy(conn->boundary + 2, start, length);
        conn->boundary_len = static_cast<int>(length + 2);
    }
    const char* key = find_bytes(first_end + 2, end, "filename", 8);
    if (key == nullptr) return FORM_NEED_MORE;
    const char* line_end = find_bytes(key, end, "\r\n", 2);
    if (line_end == nullptr) return FORM_NEED_MORE;
    const char* headers_end = find_bytes(line_end, end, "\r\n\r\n", 4);
    if (headers_end == nullptr) return FORM_NEED_MORE;
    const char* first = key + 10;
    const char* last = line_end - 1;
    if (last < first) return FORM_BROKEN;
    *name = first;
    *name_length = static_cast<size_t>(last - first);
    conn->prologue = static_cast<uint64_t>(headers_end + 4 - start);
    return FORM_FOUND;
}

// A browser upload that names its file: open it and skip the part's headers.
int name_form_upload(http_connection* conn) {
    const char* name = nullptr;
    size_t length = 0;
    int found = find_form_name(conn, &name, &length);
    if (found == FORM_NEED_MORE && conn->body_fill < HTTP_BUFFER_SIZE &&
        conn->position + static_cast<uint64_t>(conn->body_fill) < conn->file_size) {
        http_set_state(conn, HTTP_BODY_READING);
        return HTTP_STEP_MORE;
    }
    if (found != FORM_FOUND) {
        http_log("request from %s: no file in the form, closing\n", conn->remote_ip);
        http_set_state(conn, HTTP_CLOSING);
        return HTTP_STEP_DONE;
    }
    int result = open_upload(conn, name, length);
    if (result != HTTP_STEP_MORE) return result;
    int skipped = static_cast<int>(conn->prologue);
    memmove(conn->out_buf, conn->out_buf + skipped, static_cast<size_t>(conn->body_fill - skipped));
    conn->body_fill -= skipped;
    conn->position += conn->prologue;
    return HTTP_STEP_MORE;
}

// The body's end: a form's data takes its own name, then the success answer.
int complete(http_connection* conn) {
    if (conn->partial_name[0] != '\0') {
        char from[1008], to[1008];
        int moved = upload_path(conn->partial_name, from, sizeof(from)) == 0 &&
                    upload_path(conn->upload_name, to, sizeof(to)) == 0 &&
                    (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ||
                     (errno == EINVAL && link(from, to) == 0 && unlink(from) == 0));
        if (!moved) {
            int error = errno;
            drop_partial_form_file(conn);
            report(conn, HTTP_UPLOAD_WRITE_FAILED);
            errno = error;
            http_log_request_error(conn, "rename body");
            return answer(conn, 500);
        }
        conn->partial_name[0] = '\0';
    }
    http_upload_release(conn);
    report(conn, HTTP_UPLOAD_FINISHED);
    conn->status = 200;
    http_send_200_header(conn);
    return HTTP_STEP_DONE;
}

// A read of the socket that ended the upload: event 4 and the answer.
int fail_read(http_connection* conn, ssize_t got) {
    int error = errno;
    drop_partial_form_file(conn);
    report(conn, HTTP_UPLOAD_FAILED);
    if (got == 0) {
        http_log("%s:%d - Premature end of body!!\n", __FILE__, __LINE__);
        return answer(conn, 400);
    }
    errno = error;
    http_log_request_error(conn, "read body");
    return answer(conn, 500);
}

// Writes count data bytes at the upload's offset; 0, or -1 with errno set.
int write_data(http_connection* conn, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = pwrite(conn->upload_fd, bytes, count, static_cast<off_t>(conn->file_offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
        conn->file_offset += static_cast<uint64_t>(written);
    }
    return 0;
}

// Stores what bytes[0, count) holds of the file (all of a raw body; a form's
// data up to its closing boundary) and returns how many body bytes that used
// up; the rest, which may start the boundary, waits for more. -1 once the
// upload ended with an answer.
ssize_t store_body(http_connection* conn, const char* bytes, size_t count) {
    size_t data = count;
    size_t used = count;
    if (!is_raw(conn)) {
        int whole = conn->position + count >= conn->file_size;
        const char* end = conn->data_ended ? bytes : find_closing_boundary(conn, bytes, count);
        if (end != nullptr) {
            data = static_cast<size_t>(end - bytes);  // what follows is the form's closing part
            conn->data_ended = 1;
        } else if (whole) {
            drop_partial_form_file(conn);
            report(conn, HTTP_UPLOAD_FAILED);
            http_log("request from %s: form without its closing boundary\n", conn->remote_ip);
            answer(conn, 400);
            return -1;
        } else {
            size_t held = static_cast<size_t>(conn->boundary_len) + 1;
            data = used = count > held ? count - held : 0;
        }
    }
    if (data > 0 && write_data(conn, bytes, data) != 0) {
        // No room, a file-size limit, a failing disk: this upload ends, the
        // server goes on. A raw upload keeps what it wrote, for a resume.
        int error = errno;
        drop_partial_form_file(conn);
        report(conn, HTTP_UPLOAD_WRITE_FAILED);
        errno = error;
        http_log_request_error(conn, "write body");
        http_upload_release(conn);
        refuse(conn, kRefuseBadName, 0);
        return -1;
    }
    conn->position += used;
    if (data > 0 && (http_now != g_last_progress_second || conn->position - conn->last_reported > kProgressBytes)) {
        g_last_progress_second = http_now;
        conn->last_reported = conn->position;
        report(conn, HTTP_UPLOAD_PROGRESS);
    }
    return static_cast<ssize_t>(used);
}

// One move of the body: the bytes held back and one read of the socket go
// through the loop's read buffer into the file before the step returns, so
// that the buffer is free again for the next connection.
int pump_body(http_connection* conn) {
    static char buffer[HTTP_BODY_BUFFER_SIZE];
    size_t held = static_cast<size_t>(conn->body_fill);
    int unseen = conn->state == HTTP_BODY_SAVING;  // the held bytes came with the header block
    memcpy(buffer, conn->out_buf, held);
    uint64_t coming = conn->file_size - conn->position - held;
    size_t wanted = coming < sizeof(buffer) - held ? static_cast<size_t>(coming) : sizeof(buffer) - held;
    ssize_t got = 0;
    if (wanted > 0) {
        got = recv(conn->fd, buffer + held, wanted, 0);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            // The body ends early; a raw upload keeps what came with its header block.
            int error = errno;
            if (unseen && held > 0 && store_body(conn, buffer, held) < 0) return HTTP_STEP_DONE;
            errno = error;
            return fail_read(conn, got);
        }
        if (got < 0) {
            if (!unseen) {
                http_set_state(conn, HTTP_BODY_READING);
                return errno == EINTR ? HTTP_STEP_MORE : HTTP_STEP_BLOCKED;
            }
            got = 0;
        } else {
            http_note_traffic(conn);
        }
    }
    size_t count = held + static_cast<size_t>(got);
    ssize_t used = store_body(conn, buffer, count);
    if (used < 0) return HTTP_STEP_DONE;
    conn->body_fill = static_cast<int>(count - static_cast<size_t>(used));
    memcpy(conn->out_buf, buffer + used, static_cast<size_t>(conn->body_fill));
    if (conn->position >= conn->file_size) return complete(conn);
    http_set_state(conn, HTTP_BODY_READING);
    return HTTP_STEP_MORE;
}

// A form upload before its name: the body's first bytes gather in the
// output buffer until the file part's headers are there.
int read_form_head(http_connection* conn) {
    uint64_t wanted = conn->file_size - conn->position - static_cast<uint64_t>(conn->body_fill);
    size_t room = static_cast<size_t>(HTTP_BUFFER_SIZE - conn->body_fill);
    size_t count = wanted < room ? static_cast<size_t>(wanted) : room;
    if (count == 0) {
        http_set_state(conn, HTTP_BODY_SAVING);
        return HTTP_STEP_MORE;
    }
    ssize_t got = recv(conn->fd, conn->out_buf + conn->body_fill, count, 0);
    if (got > 0) {
        http_note_traffic(conn);
        conn->body_fill += static_cast<int>(got);
        http_set_state(conn, HTTP_BODY_SAVING);
        return HTTP_STEP_MORE;
    }
    if (got < 0 && errno == EINTR) return HTTP_STEP_MORE;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return HTTP_STEP_BLOCKED;
    return fail_read(conn, got);
}

// "100 Continue" to a client that waits for it before its body; HTTP_STEP_MORE,
// or HTTP_STEP_DONE when not even those few bytes could go.
int send_continue(http_connection* conn) {
    if (!conn->expect_continue || conn->simple || strcmp(conn->version, "HTTP/1.1") != 0) return HTTP_STEP_MORE;
    static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    ssize_t sent = send(conn->fd, kContinue, sizeof(kContinue) - 1, MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(sizeof(kContinue) - 1)) return HTTP_STEP_MORE;
    http_log_request_error(conn, "100 Continue");
    http_upload_release(conn);
    http_set_state(conn, HTTP_CLOSING);
    return HTTP_STEP_DONE;
}

int upload_round(http_connection* conn) {
    if (is_raw(conn) || conn->upload_name[0] != '\0') return pump_body(conn);
    if (conn->state == HTTP_BODY_READING) return read_form_head(conn);
    if (conn->body_fill == 0) {
        http_set_state(conn, HTTP_BODY_READING);
        return HTTP_STEP_MORE;
    }
    int result = name_form_upload(conn);
    if (result == HTTP_STEP_MORE && conn->upload_name[0] != '\0') http_set_state(conn, HTTP_BODY_SAVING);
    return result;
}

}  // namespace

int http_upload_begin(http_connection* conn) {
    if (conn->content_length == nullptr) {
        http_log("Unknown Content-Length POST!\n");
        return answer(conn, 400);
    }
    if (conn->transfer_coded) {
        http_log("Transfer-Encoding on POST is not supported\n");
        return answer(conn, 400);
    }
    uint64_t total = 0;
    // A length past the largest file offset is no file's, and could wrap the sums of sizes.
    if (zs_str2u64(conn->content_length, static_cast<uint32_t>(strlen(conn->content_length)), &total) != 0 ||
        total == 0 || total > static_cast<uint64_t>(INT64_MAX)) {
        http_log("Invalid Content-Length [%s] on POST!\n", conn->content_length);
        return answer(conn, 400);
    }
    if (is_raw(conn) && conn->resume && range_start(conn->content_range) == kRangeUnrepresentable) {
        http_log("Invalid Content-Range [%s] on POST!\n", conn->content_range);
        return answer(conn, 400);
    }
    conn->file_size = total;
    conn->position = 0;
    uint64_t block_size = 0, blocks = 0;
    http_volume_query query = g_volume_query != nullptr ? g_volume_query : query_volume;
    if (query(http_upload_folder(), &block_size, &blocks) != 0) return answer(conn, 400);
    if (block_size >= 1024) {
        uint64_t kib_per_block = block_size / 1024;
        conn->free_kib = blocks > UINT64_MAX / kib_per_block ? UINT64_MAX : kib_per_block * blocks;
    } else if (blocks >= 1024) {
        conn->free_kib = block_size * (blocks / 1024);
    } else {
        http_set_state(conn, HTTP_CLOSING);
        return HTTP_STEP_DONE;
    }
    if (static_cast<uint64_t>(conn->body_fill) > total) conn->body_fill = static_cast<int>(total);
    http_set_state(conn, HTTP_BODY_SAVING);
    if (is_raw(conn)) {
        // The name as sent: from after "POST /" to the line's last blank.
        const char* line = conn->request_line;
        const char* last_blank = strrchr(line, ' ');
        size_t start = strlen("POST /");
        size_t end = last_blank != nullptr ? static_cast<size_t>(last_blank - line) : strlen(line);
        if (end < start) end = start;
        if (strlen(line) < start) return refuse(conn, kRefuseBadName, 0);
        int result = open_upload(conn, line + start, end - start);
        return result == HTTP_STEP_MORE ? send_continue(conn) : result;
    }
    set_boundary(conn);
    return send_continue(conn);
}

int http_upload_step(http_connection* conn) {
    // A few reads in a row while the body keeps coming, then the other
    // connections get their turn.
    for (int round = 0; round < kStepRounds; ++round) {
        int result = upload_round(conn);
        if (result != HTTP_STEP_MORE || (conn->state != HTTP_BODY_SAVING && conn->state != HTTP_BODY_READING)) {
            return result;
        }
    }
    return HTTP_STEP_MORE;
}

int http_upload_in_progress(const http_connection* conn) {
    return conn->method == HTTP_POST && conn->upload_name[0] != '\0' && conn->upload_fd >= 0;
}

void http_upload_fail(http_connection* conn) {
    if (conn->position < conn->file_size) drop_partial_form_file(conn);
    report(conn, HTTP_UPLOAD_FAILED);
}

void http_upload_release(http_connection* conn) {
    drop_partial_form_file(conn);
    if (conn->upload_fd >= 0) close(conn->upload_fd);
    conn->upload_fd = -1;
    release_name(conn);
}

void http_upload_sweep() {
    DIR* folder = opendir(http_upload_folder());
    if (folder == nullptr) return;
    while (struct dirent* entry = readdir(folder)) {
        if (strncmp(entry->d_name, kPartialPrefix, strlen(kPartialPrefix)) != 0) continue;
        if (unlinkat(dirfd(folder), entry->d_name, 0) == 0) {
            http_log("removed %s, left by an upload that did not end\n", entry->d_name);
        }
    }
    closedir(folder);
}

int http_upload_setup(int connections) {
    g_open = static_cast<http_connection**>(calloc(static_cast<size_t>(connections), sizeof(http_connection*)));
    g_open_room = g_open != nullptr ? connections : 0;
    g_open_count = 0;
    return g_open != nullptr ? 0 : -1;
}

void http_upload_teardown() {
    free(g_open);
    g_open = nullptr;
    g_open_room = g_open_count = 0;
}

void http_service_set_resume_hook(http_resume_hook hook) { g_resume_hook = hook; }

void http_service_set_volume_query(http_volume_query query) { g_volume_query = query; }
