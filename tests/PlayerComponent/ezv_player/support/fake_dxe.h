// A scripted double of the download manager's dxe_ calls that the network
// reader makes, and of the statistics record file. One task file of `size`
// bytes whose byte i is fake::dxe::byte_at(i); reads beyond `downloaded`
// answer "not yet"; queued results answer the next calls of their kind.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "manager/dxe_types.h"

namespace fake {
namespace dxe {

struct CreateCall {
    uint32_t type, url_len, block_align, vod_only, extra_len;
    std::string url, cid, extra;
    uint64_t file_size;
};

struct State {
    uint64_t size = 1000;          // the task's size
    bool size_known = true;        // false: the task information gives 0
    uint64_t downloaded = 1000;    // reads ending past it answer 18536
    uint32_t task_state = 1;       // 4 failed
    uint32_t play_only = 0;
    uint32_t existing_id = 0;      // nonzero: the lookup finds this task
    int info_result = 0;           // nonzero: what the task information answers instead
    std::deque<int> create_results, start_results, read_results;  // then 0
    int read_failure = 0;          // nonzero: what reads answer once read_results ran out
    uint64_t part_bytes = 0;       // nonzero: a first-bytes read answers at most this many
    int parts_open = -1;           // >= 0: first-bytes reads past that many wait until it changes
    // A read that shows its bytes shows the downloaded ones first; while hold_shown
    // is set it then waits (shown_held, set before they are shown) before it
    // answers as any read.
    bool hold_shown = false;
    bool shown_held = false;
    uint32_t next_id = 7;
    // Recorded.
    std::vector<CreateCall> creates;
    std::vector<DXE_TASK_KEY> keys;
    std::vector<std::string> key_urls;
    std::vector<uint64_t> read_lengths;  // of reads past the first probe
    std::vector<std::chrono::steady_clock::time_point> read_times;  // of the same reads
    std::vector<std::pair<int, int>> stat_records;  // source, event
    uint64_t served_end = 0;  // the furthest end of a successful read
    int clears = 0, destroys = 0, reports = 0, starts = 0;
};

uint8_t byte_at(uint64_t offset);
// Resets the double; the function runs under the double's lock.
void reset(const State& state = State());
template <typename F> void with(F f);
State& locked_state();  // only inside with()
void lock();
void unlock();

template <typename F> void with(F f) {
    lock();
    f(locked_state());
    unlock();
}

}  // namespace dxe
}  // namespace fake
