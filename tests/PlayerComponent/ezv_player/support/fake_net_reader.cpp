#include "PlayerComponent/ezv_player/support/fake_net_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

struct ezv_net_reader : fake::net::Reader {};

namespace fake {
namespace net {
namespace {

std::mutex g_mutex;
Script g_script;
std::vector<std::unique_ptr<ezv_net_reader>> g_readers;  // the closed ones go at the next create
ezv_net_reader* g_last = nullptr;
int g_created = 0;
ezv_net_failure_fn g_failure_fn = nullptr;
void* g_failure_user = nullptr;

ezv_net_reader* create(const char* url, const ezv_open_record* record) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (url == nullptr || url[0] == '\0' || g_script.create_fails) return nullptr;
    for (auto it = g_readers.begin(); it != g_readers.end();)
        it = (*it)->closed ? g_readers.erase(it) : it + 1;
    g_readers.push_back(std::make_unique<ezv_net_reader>());
    ezv_net_reader* r = g_readers.back().get();
    r->script = g_script;
    r->url = url;
    std::memset(&r->record, 0, sizeof(r->record));
    r->record.task_id = -1;
    if (record != nullptr) r->record = *record;
    r->downloaded = g_script.arrivals.empty() ? g_script.size : g_script.arrivals.front();
    g_last = r;
    ++g_created;
    return r;
}

}  // namespace

uint8_t byte_at(uint64_t offset) { return static_cast<uint8_t>((offset * 31 + 7) >> 3); }

void set_script(const Script& script) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_script = script;
}

Reader* last() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_last;
}

int created() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_created;
}

void fail_task(Reader* reader) {
    ezv_net_failure_fn fn;
    void* user;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        fn = g_failure_fn;
        user = g_failure_user;
    }
    if (fn != nullptr) fn(static_cast<ezv_net_reader*>(reader), user);
}

}  // namespace net
}  // namespace fake

int ezv_net_init(const char*) { return 1; }

void ezv_net_set_failure_handler(ezv_net_failure_fn fn, void* user) {
    std::lock_guard<std::mutex> lock(fake::net::g_mutex);
    fake::net::g_failure_fn = fn;
    fake::net::g_failure_user = user;
}

ezv_net_reader* ezv_net_reader_create(const char* url) { return fake::net::create(url, nullptr); }

ezv_net_reader* ezv_net_reader_create_with_record(const char* url, ezv_open_record* record) {
    return fake::net::create(url, record);
}

void ezv_net_reader_close(ezv_net_reader* r) { r->closed = true; }

void ezv_net_reader_stop(ezv_net_reader* r) {
    r->stops++;
    r->stopped = true;
}

void ezv_net_reader_pause(ezv_net_reader* r) { r->pauses++; }
void ezv_net_reader_resume(ezv_net_reader* r) { r->resumes++; }
void ezv_net_reader_set_active(ezv_net_reader* r, int active) { r->active = active; }
void ezv_net_reader_set_chunk_size(ezv_net_reader* r, int bytes) { r->chunk_size = bytes; }

int ezv_net_reader_read(uint8_t* buffer, int* length, ezv_net_reader* r) {
    int call = ++r->reads;
    const std::vector<uint64_t>& arrivals = r->script.arrivals;
    if (!arrivals.empty()) r->downloaded = arrivals[std::min<size_t>(call, arrivals.size()) - 1];
    int wanted = *length;
    *length = 0;
    if (r->stopped || r->refused) return EZV_NET_STOPPED;
    if (r->script.answer != 0) return r->script.answer;
    uint64_t end = std::min<uint64_t>(r->downloaded, r->script.size);
    uint64_t have = end > r->position ? end - r->position : 0;
    int n = static_cast<int>(std::min<uint64_t>(have, static_cast<uint64_t>(wanted)));
    for (int i = 0; i < n; ++i) buffer[i] = fake::net::byte_at(r->position + i);
    r->position += static_cast<uint64_t>(n);
    *length = n;
    return n < wanted && r->position < r->script.size ? EZV_NET_NOT_YET : n;
}

uint64_t ezv_net_reader_seek(uint64_t offset, ezv_net_reader* r) {
    r->refused = false;
    r->position = std::min(offset, r->script.size);
    return r->position;
}

uint64_t ezv_net_reader_get_size(ezv_net_reader* r) { return r->script.size != 0 ? r->script.size : 1; }
uint64_t ezv_net_reader_get_read_pos(ezv_net_reader* r) { return r->position; }
uint64_t ezv_net_reader_get_download_pos(ezv_net_reader* r) { return r->downloaded; }
uint32_t ezv_net_reader_get_bitrate(ezv_net_reader* r) { return r->bitrate; }
int ezv_net_reader_get_rate(ezv_net_reader* r) { return r->rate; }
int ezv_net_reader_get_block_percent(ezv_net_reader* r) { return r->block_percent; }
int ezv_net_reader_is_complete(ezv_net_reader* r) { return r->complete; }
uint32_t ezv_net_reader_get_task_id(ezv_net_reader* r) { return static_cast<uint32_t>(r->task_id.load()); }
void ezv_net_reader_block_in(ezv_net_reader* r, int seconds) { r->block_in_seconds = seconds; }
void ezv_net_reader_mark_buffering(ezv_net_reader* r) { r->marks++; }

void ezv_net_reader_refuse_reads(ezv_net_reader* r) {
    r->refusals++;
    r->refused = true;
}

void ezv_net_reader_accept_reads(ezv_net_reader* r) {
    r->accepts++;
    r->refused = false;
}

int ezv_net_reader_report(ezv_net_reader* r, const void*, int length) {
    r->report_length = length;
    return length >= 72;
}
