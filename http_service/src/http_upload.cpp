// The upload path: a POST body streamed into the upload folder, either a
// browser's multipart form (the file part's data only) or a raw body whose
// name is the request path (marked by a "KEY=" cookie, resumable with a
// Content-Range header), the refusals and the upload events.
#include <errno.h>
#include <stddef.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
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
const int kStepRounds = 64;               // reads and writes of one upload step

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

// A browser upload that ends early loses its partial file.
void drop_partial_form_file(http_connection* conn) {
    if (is_raw(conn) || conn->upload_name[0] == '\0') return;
    char path[1008];
    if (upload_path(conn->upload_name, path, sizeof(path)) == 0) unlink(path);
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

// An answer page after which the connection closes.
int answer(http_connection* conn, int status) {
    conn->body_fill = 0;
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

int enough_space(const http_connection* conn, uint64_t length) {
    return conn->free_kib >= length / 1024 + kSpareKiB;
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
    uint64_t length = conn->file_size;
    // What a stored file is compared with: a form's file data leaves out the
    // part's headers and the closing boundary line (CRLF "--" boundary "--" CRLF).
    uint64_t expected = length;
    uint64_t wrapping = conn->prologue + static_cast<uint64_t>(conn->boundary_len) + 4;
    if (!is_raw(conn) && length > wrapping) expected = length - wrapping;
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    int code = HTTP_UPLOAD_NEW;
    if (fd >= 0) {
        if (!enough_space(conn, length)) {
            close(fd);
            unlink(path);
            return refuse(conn, kRefuseNoSpace, 0);
        }
    } else if (errno == EEXIST) {
        fd = open(path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        struct stat info;
        uint64_t stored = fd >= 0 && fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
        if (fd < 0) return refuse(conn, kRefuseBadName, 0);
        http_resume_hook hook = g_resume_hook.load();
        int resumable = conn->resume && is_raw(conn) && hook != nullptr && hook(name, http_callback_user_data()) == 1;
        if (!resumable) {
            close(fd);
            return refuse(conn, stored < expected ? kRefuseShorter : kRefuseExists, stored);
        }
        if (!enough_space(conn, length)) {
            close(fd);
            return refuse(conn, kRefuseNoSpace, 0);
        }
        conn->file_size = stored + length;
        conn->position = stored;
        code = HTTP_UPLOAD_RESUMED;
    } else {
        return refuse(conn, kRefuseBadName, 0);
    }
    conn->upload_fd = fd;
    memcpy(conn->upload_name, name, strlen(name) + 1);  // at most 255 bytes once cut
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

void consume(http_connection* conn, int count) {
    memmove(conn->out_buf, conn->out_buf + count, static_cast<size_t>(conn->body_fill - count));
    conn->body_fill -= count;
    conn->position += static_cast<uint64_t>(count);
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
    consume(conn, static_cast<int>(conn->prologue));
    return HTTP_STEP_MORE;
}

int complete(http_connection* conn) {
    close(conn->upload_fd);
    conn->upload_fd = -1;
    report(conn, HTTP_UPLOAD_FINISHED);
    conn->status = 200;
    http_send_200_header(conn);
    return HTTP_STEP_DONE;
}

int save_body(http_connection* conn) {
    if (!is_raw(conn) && conn->upload_name[0] == '\0') {
        if (conn->body_fill == 0) {
            http_set_state(conn, HTTP_BODY_READING);
            return HTTP_STEP_MORE;
        }
        int result = name_form_upload(conn);
        if (result != HTTP_STEP_MORE || conn->state != HTTP_BODY_SAVING) return result;
    }
    for (;;) {
        if (conn->body_fill == 0) {
            if (conn->position >= conn->file_size) return complete(conn);
            http_set_state(conn, HTTP_BODY_READING);
            return HTTP_STEP_MORE;
        }
        if (conn->data_ended) {
            consume(conn, conn->body_fill);  // the form's closing part
            continue;
        }
        int count = conn->body_fill;
        int at_end = 0;
        if (!is_raw(conn)) {
            const char* end = find_bytes(conn->out_buf, conn->out_buf + conn->body_fill, conn->boundary,
                                         static_cast<size_t>(conn->boundary_len));
            if (end != nullptr) {
                count = static_cast<int>(end - conn->out_buf);
                at_end = 1;
            } else if (conn->position + static_cast<uint64_t>(conn->body_fill) >= conn->file_size) {
                // The whole body is here and the file part never ended.
                drop_partial_form_file(conn);
                report(conn, HTTP_UPLOAD_FAILED);
                http_log("request from %s: form without its closing boundary\n", conn->remote_ip);
                return answer(conn, 400);
            } else {
                // Hold back what may be the start of the boundary.
                count = conn->body_fill - (conn->boundary_len - 1);
                if (count <= 0) {
                    http_set_state(conn, HTTP_BODY_READING);
                    return HTTP_STEP_MORE;
                }
            }
        }
        if (count == 0) {
            conn->data_ended = at_end;
            continue;
        }
        ssize_t written = write(conn->upload_fd, conn->out_buf, static_cast<size_t>(count));
        if (written < 0) {
            int error = errno;
            if (error == EINTR) return HTTP_STEP_MORE;
            drop_partial_form_file(conn);
            report(conn, HTTP_UPLOAD_WRITE_FAILED);
            errno = error;
            http_log_request_error(conn, "write body");
            return answer(conn, 500);
        }
        consume(conn, static_cast<int>(written));
        if (written == count && at_end) conn->data_ended = 1;
        if (http_now != g_last_progress_second || conn->position - conn->last_reported > kProgressBytes) {
            g_last_progress_second = http_now;
            conn->last_reported = conn->position;
            report(conn, HTTP_UPLOAD_PROGRESS);
        }
        return HTTP_STEP_MORE;
    }
}

int read_body(http_connection* conn) {
    uint64_t wanted = conn->file_size - conn->position - static_cast<uint64_t>(conn->body_fill);
    size_t room = static_cast<size_t>(HTTP_BUFFER_SIZE - conn->body_fill);
    size_t count = wanted < room ? static_cast<size_t>(wanted) : room;
    if (count == 0) {
        http_set_state(conn, HTTP_BODY_SAVING);
        return HTTP_STEP_MORE;
    }
    ssize_t got = recv(conn->fd, conn->out_buf + conn->body_fill, count, 0);
    if (got > 0) {
        conn->body_fill += static_cast<int>(got);
        http_set_state(conn, HTTP_BODY_SAVING);
        return HTTP_STEP_MORE;
    }
    if (got < 0 && errno == EINTR) return HTTP_STEP_MORE;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return HTTP_STEP_BLOCKED;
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

}  // namespace

int http_upload_begin(http_connection* conn) {
    if (conn->content_length == nullptr) {
        http_log("Unknown Content-Length POST!\n");
        return answer(conn, 400);
    }
    uint64_t total = 0;
    if (zs_str2u64(conn->content_length, static_cast<uint32_t>(strlen(conn->content_length)), &total) != 0 ||
        total == 0) {
        http_log("Invalid Content-Length [%s] on POST!\n", conn->content_length);
        return answer(conn, 400);
    }
    conn->file_size = total;
    conn->position = 0;
    uint64_t block_size = 0, blocks = 0;
    http_volume_query query = g_volume_query != nullptr ? g_volume_query : query_volume;
    if (query(http_upload_folder(), &block_size, &blocks) != 0) return answer(conn, 400);
    if (block_size >= 1024) {
        conn->free_kib = block_size / 1024 * blocks;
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
        return open_upload(conn, line + start, end - start);
    }
    set_boundary(conn);
    return HTTP_STEP_MORE;
}

int http_upload_step(http_connection* conn) {
    // A few buffers in a row while the body keeps coming, then the other
    // connections get their turn.
    for (int round = 0; round < kStepRounds; ++round) {
        int result = conn->state == HTTP_BODY_SAVING ? save_body(conn) : read_body(conn);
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

void http_service_set_resume_hook(http_resume_hook hook) { g_resume_hook = hook; }

void http_service_set_volume_query(http_volume_query query) { g_volume_query = query; }
