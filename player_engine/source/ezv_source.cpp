// The byte-source layer as it stands: the open-record registry; no URL has a
// source yet.
#include "source/ezv_source.h"

#include <map>
#include <mutex>
#include <random>

namespace {

// Guards the record map and both handler pointers below.
std::mutex g_mutex;
std::map<uint64_t, ezv_open_record> g_records;
ezv_closing_check_fn g_closing_check = nullptr;
ezv_task_failed_fn g_task_failed = nullptr;

}  // namespace

int ezv_net_global_init(const char*) { return 1; }

// Sets every callback in the table to null. ff_avio_open checks for a null open callback and then
// returns null.
void ezv_source_fill_ops(ezv_source_ops* ops) { *ops = ezv_source_ops{}; }

void ezv_source_set_abort_check(ezv_closing_check_fn fn) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_closing_check = fn;
}

void ezv_source_set_task_failed_handler(ezv_task_failed_fn fn) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_task_failed = fn;
}

uint64_t ezv_source_register_record(const ezv_open_record* record) {
    // The generator is shared by all callers and is not thread-safe by itself, so numbers are
    // drawn only under the lock.
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard<std::mutex> lock(g_mutex);
    // Zero is never handed out, so it can stand for no record. A token already in use is drawn
    // again.
    uint64_t token = 0;
    while (token == 0 || g_records.count(token) != 0) token = random();
    // The record is stored by value, so the caller may reuse or free its own afterwards.
    g_records[token] = *record;
    return token;
}

void ezv_source_unregister_record(uint64_t token) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Erasing an unknown token does nothing, so removing a record twice is harmless.
    g_records.erase(token);
}

int ezv_source_find_record(uint64_t token, ezv_open_record* out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_records.find(token);
    // An unknown token leaves *out untouched. A found record is copied under the lock, so the
    // caller's copy outlives a later unregister.
    if (it == g_records.end()) return 0;
    *out = it->second;
    return 1;
}

void* ezv_source_find(const char*) { return nullptr; }
void ezv_source_set_block_in_handler(void*, ezv_block_in_fn, void*) {}
void ezv_source_set_block_out_handler(void*, ezv_block_out_fn, void*) {}
int ezv_source_failed_code(void*) { return 0; }
int64_t ezv_source_size(void*) { return 0; }
int64_t ezv_source_read_position(void*) { return 0; }
int64_t ezv_source_downloaded(void*) { return 0; }
int ezv_source_is_complete(void*) { return 0; }
int ezv_source_rate(void*) { return 0; }
int64_t ezv_source_media_bitrate(void*) { return 0; }
int ezv_source_episode_progress(void*) { return 0; }
void ezv_source_start_episode(void*) {}
void ezv_source_block_in(void*, int) {}
void ezv_source_pause(void*) {}
void ezv_source_resume(void*) {}
void ezv_source_stop(void*) {}
void ezv_source_refuse_reads(void*) {}
void ezv_source_accept_reads(void*) {}
void ezv_source_hand_report(void*, const uint32_t*, int) {}
int ezv_source_vod_task(void*) { return 0; }
void ezv_source_set_reader_active(void*, int) {}
int ezv_source_set_read_chunk(void*, int) { return -1; }
