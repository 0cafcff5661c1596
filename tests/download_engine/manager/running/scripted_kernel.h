// A link-time double of the manager's kernel bridge whose kernel tasks do
// nothing but report the status rows a test scripts: every creation gives
// a new kernel id, every row starts as "running, nothing received", and
// the free space of every volume is what the test sets; its VOD calls
// answer fixed values. Rows are read on
// the manager thread and written by the test under one mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "kernel/dk_kernel_types.h"

struct ScriptedKernel {
    std::mutex mutex;
    std::map<uint32_t, DK_TASK_RUNNING_STATUS> rows;  // kernel id -> its row
    uint32_t next_id = 1;
    std::atomic<int> creations{0};
    std::atomic<int> running{0};
    std::atomic<uint64_t> free_kb{1ull << 30};
    // Video on demand: every read answers "waited" (the data is not there),
    // the other calls the values below; the calls are counted.
    std::atomic<int> vod_reads{0};
    std::atomic<int> vod_stops{0};
    std::atomic<int> vod_reports{0};
    std::atomic<int32_t> vod_percent{37};
    std::atomic<int32_t> vod_bitrate{800000};

    void set_row(uint32_t id, uint64_t size, uint64_t received, uint32_t state = 1, uint32_t code = 0) {
        std::lock_guard<std::mutex> lock(mutex);
        DK_TASK_RUNNING_STATUS& row = rows[id];
        row.task_id = id;
        row.file_size = size;
        row.received_bytes = received;
        row.state = state;
        row.error_code = code;
    }
    uint32_t last_id() {
        std::lock_guard<std::mutex> lock(mutex);
        return next_id - 1;
    }
};

ScriptedKernel& scripted();
