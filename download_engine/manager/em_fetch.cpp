#include "manager/em_fetch.h"

#include <cstring>
#include <map>
#include <vector>

#include "manager/em_kernel_bridge.h"
#include "manager/em_network.h"
#include "manager/em_report_store.h"
#include "manager/em_thread.h"
#include "manager/tasks/dt_task_list.h"
#include "platform/zs_file.h"
#include "platform/zs_memory.h"

namespace {

// One started transfer. The kernel thread writes the fields of its events
// and sets done last; the manager reads them once done is set, or after
// dk_http_cancel released the transfer.
struct fetch_request {
    uint32_t transfer_id;
    uint32_t done;            // atomic: set by the end event, or by the manager before it releases the transfer
    int32_t result;           // the kernel's end result
    int32_t file_error;       // atomic: a write into the file failed; the poll ends the request with it
    uint64_t transferred;     // reply bytes written to the file or received into the reply buffer
    uint64_t sent;            // bytes of the upload file handed to the kernel
    int32_t fd;               // the file being written or read, 0 none
    uint32_t created;         // the file of a to-file GET has been replaced
    uint32_t overflow;        // reply bytes past the reply buffer were dropped
    uint32_t has_response;
    DK_HTTP_RESPONSE_INFO response;
    void* piece;              // the upload piece out with the kernel, or null
    uint32_t writes_file;     // a to-file GET
    uint32_t reads_file;      // a to-file POST
    uint32_t get_file;        // a request of dxe_http_get_file
    DXE_HTTP_GET_FILE_CALLBACK file_callback;  // get-file requests
    DXE_FETCH_REQUEST req;    // the description
};

// A report URL being sent; state is written by the kernel thread.
enum report_state { REPORT_SENDING = 1, REPORT_DONE = 3, REPORT_FAILED = 4 };
struct report_record {
    uint32_t transfer_id;
    uint32_t flag;            // always 0
    uint8_t state;            // atomic: report_state
    char url[EM_REPORT_URL_SIZE];
    char reply[EM_REPORT_REPLY_SIZE];
};

struct Service {
    std::map<uint32_t, fetch_request*> requests;  // by transfer id
    uint32_t timer = 0;
    DK_HTTP_RESPONSE_INFO last_response{};  // of the request finished last, read by its callbacks
    std::vector<report_record*> reports;
};
Service g;

uint32_t load(const uint32_t* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }
int32_t load(const int32_t* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }

// dir/name into out (size bytes), with a "/" between them unless dir ends in one.
void file_path(const DXE_FETCH_REQUEST* req, char* out, uint32_t size) {
    uint32_t n = req->dir_len < size - 1 ? req->dir_len : size - 1;
    std::memcpy(out, req->dir, n);
    if (n > 0 && out[n - 1] != '/' && n < size - 1) out[n++] = '/';
    uint32_t m = req->name_len < size - 1 - n ? req->name_len : size - 1 - n;
    std::memcpy(out + n, req->name, m);
    out[n + m] = '\0';
}

bool in_reply_buffer(const fetch_request* r, const void* buffer) {
    const char* start = static_cast<const char*>(r->req.reply_buf);
    const char* b = static_cast<const char*>(buffer);
    return start != nullptr && b >= start && b < start + r->req.reply_size;
}

void free_block(void* block) {
    if (block != nullptr) zs_free(block);
}

// Deletes the file of a to-file GET and opens it anew, empty.
int replace_file(fetch_request* r) {
    char path[DXE_PATH_MAX * 2];
    file_path(&r->req, path, sizeof path);
    zs_delete_file(path);
    int fd = 0;
    int result = zs_open_file(path, ZS_OPEN_CREATE | ZS_OPEN_RDWR, &fd);
    if (result != 0) return result;
    result = zs_truncate_file(fd, 0);
    if (result != 0) {
        zs_close_file(fd);
        return result;
    }
    r->fd = fd;
    r->created = 1;
    return 0;
}

// ---- the kernel's transfer callback (kernel thread) ------------------------------------------

int next_body_piece(fetch_request* r, DK_HTTP_TRANSFER_EVENT* e) {
    if (!r->reads_file || r->sent >= r->req.body_len) return 0;
    if (r->fd == 0) {
        char path[DXE_PATH_MAX * 2];
        file_path(&r->req, path, sizeof path);
        if (!zs_file_exists(path)) return DT_ERR_NO_LOCAL_FILE;
        int result = zs_open_file(path, ZS_OPEN_READ, &r->fd);
        if (result != 0) return result;
    }
    uint64_t left = r->req.body_len - r->sent;
    uint32_t size = left < EM_FETCH_FILE_PIECE ? static_cast<uint32_t>(left) : EM_FETCH_FILE_PIECE;
    void* piece = nullptr;
    int result = zs_malloc(size, &piece);
    if (result != 0) return result;
    uint32_t count = 0;
    result = zs_pread(r->fd, piece, size, r->sent, &count);
    if (result != 0 || count == 0) {
        zs_free(piece);
        return result;  // 0 with no piece: the file is shorter than announced and the kernel fails the transfer
    }
    r->piece = piece;
    r->sent += count;
    *e->body_slot = piece;
    *e->body_length_slot = count;
    return 0;
}

int give_buffer(fetch_request* r, DK_HTTP_TRANSFER_EVENT* e) {
    if (!r->writes_file && r->req.reply_buf != nullptr && r->transferred < r->req.reply_size) {
        *e->buffer_slot = static_cast<char*>(r->req.reply_buf) + r->transferred;
        *e->buffer_length_slot = r->req.reply_size - static_cast<uint32_t>(r->transferred);
        return 0;
    }
    void* buffer = nullptr;
    int result = zs_malloc(EM_FETCH_BUFFER, &buffer);
    if (result != 0) return result;
    *e->buffer_slot = buffer;
    *e->buffer_length_slot = EM_FETCH_BUFFER;
    return 0;
}

int take_data(fetch_request* r, DK_HTTP_TRANSFER_EVENT* e) {
    if (in_reply_buffer(r, e->buffer)) {
        r->transferred += e->data_length;
        return 0;
    }
    int result = 0;
    if (e->data_length != 0) {
        if (r->writes_file) {
            if (!r->created) result = replace_file(r);
            uint32_t written = 0;
            if (result == 0) result = zs_pwrite(r->fd, e->buffer, e->data_length, r->transferred, &written);
            if (result == 0 && written != e->data_length) result = ZS_ERR_NO_SPACE;
            r->transferred += written;
            if (result != 0) __atomic_store_n(&r->file_error, result, __ATOMIC_RELEASE);
        } else if (r->req.reply_buf != nullptr) {
            r->overflow = 1;
        } else {
            r->transferred += e->data_length;
        }
    }
    free_block(e->buffer);
    return result;
}

void end_transfer(fetch_request* r, int32_t result) {
    // A body that came empty still replaces the file.
    if (result == 0 && r->writes_file && !r->created && load(&r->file_error) == 0) {
        int error = replace_file(r);
        if (error != 0) result = error;
    }
    if (r->fd != 0) zs_close_file(r->fd);
    r->fd = 0;
    r->result = result;
    uint32_t expected = 0;
    __atomic_compare_exchange_n(&r->done, &expected, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

int em_fetch_on_transfer(DK_HTTP_TRANSFER_EVENT* e) {
    fetch_request* r = static_cast<fetch_request*>(e->user_data);
    if (r == nullptr) return -1;
    if (load(&r->done) != 0 || load(&r->file_error) != 0) {
        // Ended on our side: the memory handed back is freed, nothing else happens.
        if (e->event == DK_HTTP_EVENT_BODY_SENT && e->body_piece == r->piece) {
            free_block(r->piece);
            r->piece = nullptr;
        }
        if (e->event == DK_HTTP_EVENT_DATA && !in_reply_buffer(r, e->buffer)) free_block(e->buffer);
        return -1;
    }
    switch (e->event) {
    case DK_HTTP_EVENT_HEADER:
        if (e->info != nullptr) {
            r->response = *e->info;
            r->has_response = 1;
        }
        return 0;
    case DK_HTTP_EVENT_BODY_WANTED:
        return next_body_piece(r, e);
    case DK_HTTP_EVENT_BODY_SENT:
        if (r->reads_file && e->body_piece == r->piece) {
            free_block(r->piece);
            r->piece = nullptr;
        }
        return 0;
    case DK_HTTP_EVENT_BUFFER_WANTED:
        return give_buffer(r, e);
    case DK_HTTP_EVENT_DATA:
        return take_data(r, e);
    case DK_HTTP_EVENT_FINISHED:
        end_transfer(r, e->result);
        return 0;
    default:
        return 0;
    }
}

// ---- the manager's side ------------------------------------------------------------------------

int poll(zs_device_op*, int result, int, uint32_t, uint32_t msg_id);

int ensure_timer() {
    if (g.timer != 0) return 0;
    return em_start_timer(poll, -1, EM_FETCH_POLL_MS, 0, nullptr, &g.timer);
}

void stop_timer_when_idle() {
    if (!g.requests.empty() || g.timer == 0) return;
    em_cancel_timer(g.timer);
    g.timer = 0;
}

// Releases the transfer, removes and frees the request, then tells its
// caller. forced is the result of a request whose transfer had not ended;
// with always, it stands whatever the transfer did.
void finish(fetch_request* r, int32_t forced, bool always) {
    const uint32_t was_done = __atomic_exchange_n(&r->done, 1, __ATOMIC_ACQ_REL);
    // After this no event of the transfer runs any more.
    em_dk_http_cancel(r->transfer_id);
    int32_t result = was_done && !always ? r->result : forced;
    if (!always && r->file_error != 0) result = r->file_error;
    if (result == 0 && r->overflow) result = EM_ERR_REPLY_TOO_LONG;
    if (r->fd != 0) zs_close_file(r->fd);
    free_block(r->piece);
    if (r->has_response) {
        g.last_response = r->response;
    } else {
        std::memset(&g.last_response, 0, sizeof g.last_response);
    }
    const bool has_status = r->has_response && r->response.status != 0;
    const uint32_t id = r->transfer_id;
    const uint64_t transferred = r->transferred;
    const uint32_t get_file = r->get_file;
    DXE_HTTP_GET_FILE_CALLBACK file_callback = r->file_callback;
    DXE_FETCH_CALLBACK callback = r->req.callback;
    void* user_data = r->req.user_data;
    void* body = r->req.body;
    void* reply = r->req.reply_buf;
    g.requests.erase(id);
    zs_free(r);
    stop_timer_when_idle();

    if (get_file) {
        if (file_callback == nullptr) return;
        DXE_HTTP_CALL_BACK_PARAM param = {};
        param._http_id = id;
        param.user_data = user_data;
        if (has_status) {
            if (result == 0 && g.last_response.status == 200 && g.last_response.content_length == 0) {
                g.last_response.content_length = transferred;
            }
            param.event = DK_HTTP_EVENT_HEADER;
            param.response = &g.last_response;
            file_callback(&param);
        }
        param.event = DK_HTTP_EVENT_FINISHED;
        param.response = nullptr;
        param.result = result;
        file_callback(&param);
    } else if (callback != nullptr) {
        callback(user_data, result, reply, static_cast<uint32_t>(transferred),
                 has_status ? &g.last_response : nullptr, body);
    }
}

// Finishes the requests picked by take (ids first: a callback may start or end others).
template <class F>
void finish_where(F take, int32_t forced, bool always) {
    std::vector<uint32_t> ids;
    for (const auto& entry : g.requests) {
        if (take(entry.second)) ids.push_back(entry.first);
    }
    for (uint32_t id : ids) {
        auto it = g.requests.find(id);
        if (it != g.requests.end()) finish(it->second, forced, always);
    }
}

int poll(zs_device_op*, int result, int, uint32_t, uint32_t msg_id) {
    if (result == EM_RESULT_CANCEL || msg_id != g.timer) return 0;
    finish_where([](const fetch_request* r) { return load(&r->done) != 0 || load(&r->file_error) != 0; },
                 EM_FETCH_ENDED, false);
    stop_timer_when_idle();
    return 0;
}

int alloc_request(fetch_request** out) {
    void* block = nullptr;
    int result = zs_malloc(sizeof(fetch_request), &block);
    if (result != 0) return result;
    if (block == nullptr) return ZS_ERR_NO_MEMORY;
    *out = static_cast<fetch_request*>(std::memset(block, 0, sizeof(fetch_request)));
    return 0;
}

// Starts the transfer of a request taken already (freed on failure) and enters it into the map.
int start(fetch_request* r, const DK_HTTP_TRANSFER_PARAM* param, bool post) {
    int result = em_kernel_ensure();
    uint32_t id = 0;
    if (result == 0) result = post ? em_dk_http_post(param, &id) : em_dk_http_get(param, &id);
    if (result == 0) {
        r->transfer_id = id;
        g.requests[id] = r;
        result = ensure_timer();
        if (result != 0) {
            g.requests.erase(id);
            em_dk_http_cancel(id);
        }
    }
    if (result != 0) {
        if (r->fd != 0) zs_close_file(r->fd);
        free_block(r->piece);
        zs_free(r);
        return result;
    }
    r->req.transfer_id = id;
    return 0;
}

DK_HTTP_TRANSFER_PARAM transfer_param(fetch_request* r) {
    DK_HTTP_TRANSFER_PARAM p = {};
    p.url = r->req.url;
    p.url_len = r->req.url_len;
    p.callback = em_fetch_on_transfer;
    p.user_data = r;
    p.timeout_s = r->req.timeout;
    p.cookie = r->req.cookie;
    p.cookie_len = r->req.cookie_len;
    p.hold_tasks = 0;
    return p;
}

int fetch(DXE_FETCH_REQUEST* req, bool post) {
    if (req == nullptr || req->url == nullptr || req->url_len == 0) return DXE_ERR_INVALID_ARG;
    fetch_request* r = nullptr;
    int result = alloc_request(&r);
    if (result != 0) return result;
    r->req = *req;
    r->writes_file = req->to_file && !post;
    r->reads_file = req->to_file && post;
    DK_HTTP_TRANSFER_PARAM p = transfer_param(r);
    p.body_len = req->body_len;
    if (!r->reads_file) {
        p.body = req->body;
        p.body_piece_len = req->body_len;
    }
    p.send_gzip = static_cast<int32_t>(req->use_gzip);
    p.accept_gzip = static_cast<int32_t>(req->use_gzip);
    if (!r->writes_file) {
        p.recv_buffer = req->reply_buf;
        p.recv_buffer_len = req->reply_size;
    }
    result = start(r, &p, post);
    if (result == 0) req->transfer_id = r->transfer_id;
    return result;
}

// ---- the report queue ---------------------------------------------------------------------------

int em_report_on_done(DK_HTTP_TRANSFER_EVENT* e) {
    report_record* record = static_cast<report_record*>(e->user_data);
    if (record == nullptr) return -1;
    if (e->event == DK_HTTP_EVENT_BUFFER_WANTED) {
        // The reply is not read: every piece goes into the same buffer.
        *e->buffer_slot = record->reply;
        *e->buffer_length_slot = sizeof record->reply;
    } else if (e->event == DK_HTTP_EVENT_FINISHED) {
        const int32_t r = e->result;
        const bool sent = r == 0 || r == 54 || r == 304 || r == 9247;
        __atomic_store_n(&record->state, static_cast<uint8_t>(sent ? REPORT_DONE : REPORT_FAILED),
                         __ATOMIC_RELEASE);
    }
    return 0;
}

int em_report_get(report_record* record) {
    DK_HTTP_TRANSFER_PARAM p = {};
    p.url = record->url;
    p.url_len = static_cast<uint32_t>(std::strlen(record->url));
    p.recv_buffer = record->reply;
    p.recv_buffer_len = sizeof record->reply;
    p.callback = em_report_on_done;
    p.user_data = record;
    p.timeout_s = EM_REPORT_TIMEOUT_S;
    p.hold_tasks = -1;
    return em_dk_http_get(&p, &record->transfer_id);
}

void put_back(const report_record* record) {
    if (em_report_store_open() == 0) em_report_store_add(record->url, static_cast<uint32_t>(std::strlen(record->url)));
}

}  // namespace

int em_fetch_init() {
    g.requests.clear();
    g.timer = 0;
    std::memset(&g.last_response, 0, sizeof g.last_response);
    g.reports.clear();
    return 0;
}

void em_fetch_uninit() {
    if (g.timer != 0) em_cancel_timer(g.timer);
    g.timer = 0;
    em_fetch_finish_all();
}

int em_http_get_file(const DXE_HTTP_GET_FILE* req, uint32_t* out_id) {
    *out_id = 0;
    if (!em_net_is_ready(1)) return EM_FETCH_NO_NETWORK;
    // A pending fetch into the same file ends first.
    finish_where(
        [req](const fetch_request* r) {
            return r->req.to_file && r->req.dir_len == req->dir_len && r->req.name_len == req->name_len &&
                   std::memcmp(r->req.dir, req->dir, req->dir_len) == 0 &&
                   std::memcmp(r->req.name, req->name, req->name_len) == 0;
        },
        EM_FETCH_ENDED, false);
    fetch_request* r = nullptr;
    int result = alloc_request(&r);
    if (result != 0) return result;
    r->get_file = 1;
    r->writes_file = 1;
    r->file_callback = req->callback;
    r->req.url_len = req->url_len;
    r->req.to_file = 1;
    std::memcpy(r->req.dir, req->dir, req->dir_len);
    r->req.dir_len = req->dir_len;
    std::memcpy(r->req.name, req->name, req->name_len);
    r->req.name_len = req->name_len;
    r->req.user_data = req->user_data;
    r->req.timeout = req->timeout;
    DK_HTTP_TRANSFER_PARAM p = transfer_param(r);
    p.url = req->_url;
    p.ref_url = req->ref_url;
    p.ref_url_len = req->ref_len;
    p.cookie = req->_cookie;
    p.cookie_len = req->cookie_len;
    std::memcpy(p.caller_words, req->pass_through, sizeof p.caller_words);
    p.accept_gzip = static_cast<int32_t>(req->accept_gzip);
    result = start(r, &p, false);
    if (result == 0) *out_id = r->transfer_id;
    return result;
}

int em_http_get_file_cancel(uint32_t request_id) {
    auto it = g.requests.find(request_id);
    if (it != g.requests.end() && it->second->get_file) finish(it->second, EM_FETCH_CANCELLED, true);
    return 0;
}

int em_fetch_get(DXE_FETCH_REQUEST* req) { return fetch(req, false); }
int em_fetch_post(DXE_FETCH_REQUEST* req) { return fetch(req, true); }
uint32_t em_fetch_pending() { return static_cast<uint32_t>(g.requests.size()); }

void em_report_queue_reap(int flush) {
    std::vector<report_record*> kept;
    for (report_record* record : g.reports) {
        const uint8_t state = __atomic_load_n(&record->state, __ATOMIC_ACQUIRE);
        if (state != REPORT_DONE && state != REPORT_FAILED && !flush) {
            kept.push_back(record);
            continue;
        }
        em_dk_http_cancel(record->transfer_id);
        if (__atomic_load_n(&record->state, __ATOMIC_ACQUIRE) != REPORT_DONE) put_back(record);
        zs_free(record);
    }
    g.reports.swap(kept);
}

void em_report_queue_step() {
    em_report_queue_reap(0);
    if (em_report_store_open() != 0) return;
    uint32_t ids[EM_REPORTS_PER_STEP];
    const uint32_t count = em_report_store_children(ids, EM_REPORTS_PER_STEP);
    for (uint32_t i = 0; i < count; ++i) {
        void* block = nullptr;
        if (zs_malloc(sizeof(report_record), &block) != 0 || block == nullptr) return;
        report_record* record = static_cast<report_record*>(std::memset(block, 0, sizeof(report_record)));
        uint32_t length = 0;
        if (em_report_store_read(ids[i], record->url, sizeof record->url - 1, &length) != 0 || length == 0) {
            em_report_store_delete(ids[i]);
            zs_free(record);
            continue;
        }
        record->url[length] = '\0';
        record->state = REPORT_SENDING;
        if (em_report_get(record) != 0) {
            zs_free(record);
            continue;
        }
        g.reports.push_back(record);
        em_report_store_delete(ids[i]);
    }
}

uint32_t em_report_queue_ended() {
    uint32_t count = 0;
    for (const report_record* record : g.reports) {
        if (__atomic_load_n(&record->state, __ATOMIC_ACQUIRE) != REPORT_SENDING) ++count;
    }
    return count;
}

// The hooks of the engine's start, stop and tick.
void em_fetch_finish_all() {
    while (!g.requests.empty()) finish(g.requests.begin()->second, EM_FETCH_ENDED, false);
}

void em_fetch_flush_reports() {
    em_report_queue_reap(1);
    em_report_store_close();
}

void em_fetch_report_step() { em_report_queue_step(); }
