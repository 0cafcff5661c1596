/*
 * Defines the download manager's functions under their real names, so a test linked with this file
 * reaches one shared in-memory state instead of real tasks. Calls that use the state take its
 * lock, record what they were given and answer from queued results or fixed fields. Tests change
 * the state through reset or with(), and both wake the reads that wait for a change. The partial
 * and the shown read settle their own conditions first and then hand over to dxe_vod_read_file,
 * which decides the result.
 */
#include "fake_dxe.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "manager/dxe_interface.h"
#include "p2p/dk_stat_file.h"

namespace fake {
namespace dxe {
namespace {
// Not recursive: a function run by with() already holds it, so it must not call reset or a dxe_
// function that locks.
std::mutex g_mutex;
std::condition_variable g_changed;  // the state was reset or changed in with()
State g_state;

// The caller holds g_mutex. Queued results go out in order and then 0 follows: a queue of {5}
// answers 5, 0, 0.
int next(std::deque<int>& results) {
    if (results.empty()) return 0;
    int r = results.front();
    results.pop_front();
    return r;
}
}  // namespace

// The second term keeps the pattern from repeating every 256 bytes, so data read from a wrong
// offset shows: byte 0 is 0, while byte 256 is 1793 & 0xFF, which is 1.
uint8_t byte_at(uint64_t offset) { return static_cast<uint8_t>((offset * 7 + offset / 251) & 0xFF); }
void reset(const State& state) {
    std::lock_guard<std::mutex> hold(g_mutex);
    // Replaces the recorded calls as well as the settings, so counts start again from those in the
    // given state.
    g_state = state;
    g_changed.notify_all();
}
State& locked_state() { return g_state; }
void lock() { g_mutex.lock(); }
void unlock() {
    // Notifies on each unlock, because the function run by with() may have changed parts_open or
    // hold_shown; woken reads get the mutex once it is released below.
    g_changed.notify_all();
    g_mutex.unlock();
}

}  // namespace dxe
}  // namespace fake

using fake::dxe::g_changed;
using fake::dxe::g_mutex;
using fake::dxe::g_state;

int dk_stat_file_write_stat_record(int32_t source, int32_t event, const void*, uint32_t) {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_state.stat_records.emplace_back(source, event);
    return 0;
}

int dxe_set_vod_buffer_size(int) { return 0; }
int dxe_set_vod_buffer_time(int) { return 0; }
int dxe_clear_vod_cache() {
    std::lock_guard<std::mutex> hold(g_mutex);
    ++g_state.clears;
    return 0;
}
int dxe_settings_get_bool(const char*, int* value) {
    *value = 0;
    return 0;
}

int dxe_get_task_id_by_url(const DXE_TASK_KEY* key, uint32_t* out_id) {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_state.keys.push_back(*key);
    // Copied by length, because the pointer kept in keys may no longer be valid when the test
    // looks at it.
    g_state.key_urls.emplace_back(key->url != nullptr ? std::string(key->url, key->url_len) : std::string());
    if (g_state.existing_id == 0) return DXE_ERR_TASK_NOT_FOUND;
    *out_id = g_state.existing_id;
    return 0;
}

int dxe_start_task(uint32_t) {
    std::lock_guard<std::mutex> hold(g_mutex);
    ++g_state.starts;
    return fake::dxe::next(g_state.start_results);
}

int dxe_create_vod_task(const DXE_CREATE_VOD_TASK* req, uint32_t* out_id) {
    std::lock_guard<std::mutex> hold(g_mutex);
    fake::dxe::CreateCall call{req->type, req->url_len, req->block_align, req->vod_only, req->extra_len, {}, {}, {},
                               req->file_size};
    if (req->url != nullptr) call.url.assign(req->url, req->url_len);
    // A DXE_TASK_CID_URL request has exactly 40 characters taken, with no terminator needed; for
    // other types the text must end in a null character.
    if (req->cid != nullptr) call.cid = req->type == DXE_TASK_CID_URL ? std::string(req->cid, 40) : std::string(req->cid);
    if (req->extra != nullptr) call.extra.assign(static_cast<const char*>(req->extra), req->extra_len);
    g_state.creates.push_back(call);
    // Comes after the call is recorded, so failed creates appear in creates too. They use up no
    // id: by default the first two successes get 7 and 8.
    int r = fake::dxe::next(g_state.create_results);
    if (r == 0) {
        *out_id = g_state.next_id++;
        g_state.play_only = req->vod_only == 1 ? 1 : 0;
    }
    return r;
}

int dxe_destroy_vod_task(uint32_t) {
    std::lock_guard<std::mutex> hold(g_mutex);
    ++g_state.destroys;
    return 0;
}

int dxe_get_task_info(uint32_t id, DXE_TASK_INFO* out) {
    std::lock_guard<std::mutex> hold(g_mutex);
    // Cleared before the scripted failure is checked, so a failing call leaves zeros in *out.
    std::memset(out, 0, sizeof *out);
    if (g_state.info_result != 0) return g_state.info_result;
    out->task_id = id;
    out->state = g_state.task_state;
    out->file_size = g_state.size_known ? g_state.size : 0;
    out->play_only = g_state.play_only;
    return 0;
}

int dxe_get_task_running_info(uint32_t, DXE_RUNNING_STATUS* out) {
    std::lock_guard<std::mutex> hold(g_mutex);
    std::memset(out, 0, sizeof *out);
    out->file_size = g_state.size_known ? g_state.size : 0;
    out->downloaded = g_state.downloaded;
    out->speed = 128 * 40;
    return 0;
}

int dxe_vod_read_file(uint32_t, uint64_t start, uint64_t length, char* buf, int wait) {
    std::lock_guard<std::mutex> hold(g_mutex);
    // Answers before anything is recorded or taken from read_results, and leaves buf untouched.
    if (wait == 1 && start == 0 && length == 16) return 0;  // the probe
    g_state.read_lengths.push_back(length);
    g_state.read_times.push_back(std::chrono::steady_clock::now());
    // A queued result comes before read_failure and the range check, and goes out without filling
    // buf.
    if (!g_state.read_results.empty()) return fake::dxe::next(g_state.read_results);
    if (g_state.read_failure != 0) return g_state.read_failure;
    // The whole range has to be there. With 1000 bytes downloaded, 100 bytes from 900 are served,
    // but 101 are answered as not yet available, with nothing copied.
    if (start + length > g_state.downloaded || start + length > g_state.size) return DK_VOD_ERR_WAITED;
    for (uint64_t i = 0; i < length; ++i) buf[i] = static_cast<char>(fake::dxe::byte_at(start + i));
    // Kept as a maximum, so rereading an earlier range does not lower it.
    if (start + length > g_state.served_end) g_state.served_end = start + length;
    return 0;
}

// The leading run is the whole read, or its first part_bytes; a read past
// the parts_open ones waits (its bytes are on the way) until that changes.
int dxe_vod_read_part(uint32_t id, uint64_t start, uint64_t length, char* buf, int wait, uint64_t* answered) {
    *answered = 0;
    {
        std::unique_lock<std::mutex> hold(g_mutex);
        // The default of -1 lets reads through without a limit. A value of 2 lets two pass,
        // counting down to 0, and the third waits here until reset or with() changes it.
        g_changed.wait(hold, [] { return g_state.parts_open != 0; });
        if (g_state.parts_open > 0) --g_state.parts_open;
        // With part_bytes at 100, a read of 400 becomes one of 100, and *answered reports 100 if
        // it succeeds.
        if (g_state.part_bytes != 0 && length > g_state.part_bytes) length = g_state.part_bytes;
    }
    // Called after the block has released g_mutex, which this function takes itself.
    const int result = dxe_vod_read_file(id, start, length, buf, wait);
    if (result == 0) *answered = length;
    return result;
}

int dxe_vod_read_shown(uint32_t id, uint64_t start, uint64_t length, char* buf, int wait, dxe_vod_show_fn show,
                       void* user) {
    uint64_t there = 0;
    {
        std::lock_guard<std::mutex> hold(g_mutex);
        // The part of the range already downloaded: with 1000 bytes there, a read of 300 from 900
        // gives 100. The comparison comes first because the unsigned subtraction would wrap for a
        // start beyond the downloaded bytes.
        if (g_state.downloaded > start) there = g_state.downloaded - start < length ? g_state.downloaded - start : length;
        for (uint64_t i = 0; i < there; ++i) buf[i] = static_cast<char>(fake::dxe::byte_at(start + i));
        if (there < length) g_state.shown_held = g_state.hold_shown;
    }
    if (there > 0 && there < length) {
        // Runs without the lock, so the callback may use with() or make other calls to the double.
        show(user, there);
        std::unique_lock<std::mutex> hold(g_mutex);
        g_changed.wait(hold, [] { return !g_state.hold_shown; });
        g_state.shown_held = false;
    }
    // Judges the full range again, so bytes added to downloaded during the hold count. If none
    // were added, the read answers as not yet available although its first bytes were shown.
    return dxe_vod_read_file(id, start, length, buf, wait);
}

int dxe_vod_end_read(uint32_t, uint64_t) { return 0; }
int dxe_vod_get_buffer_percent(uint32_t, int* percent) {
    *percent = 0;
    return 0;
}
int dxe_vod_get_bitrate(uint32_t, int, uint32_t* bitrate) {
    *bitrate = 0;
    return 0;
}
int dxe_vod_get_download_position(uint32_t, uint64_t* position) {
    // The downloaded bytes form a single run from the start of the file, so their count is also
    // the position.
    std::lock_guard<std::mutex> hold(g_mutex);
    *position = g_state.downloaded;
    return 0;
}
int dxe_vod_report(uint32_t, DXE_VOD_REPORT*) {
    std::lock_guard<std::mutex> hold(g_mutex);
    ++g_state.reports;
    return 0;
}
