// Link-time doubles of the manager's kernel bridge and of the later
// modules' hooks, for the network test: a kernel that starts and stops
// at once and reports whatever error state the test scripts, and hooks that
// count their calls. Every field is written on the manager thread and read
// by the test through atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct NetworkDoubles {
    std::atomic<int> running{0};
    std::atomic<int> error_state{0};  // what dk_get_error_state answers while running
    std::atomic<int> inits{0};
    std::atomic<int> uninits{0};
    std::atomic<int> paused_waiting{0};
    std::atomic<int> resumed{0};
    std::atomic<int> max_tasks{0};        // the last dk_set_max_tasks of the running kernel
    std::atomic<int> connections{0};      // the last dk_set_max_task_connection
    std::atomic<int> start_records{0};    // dk_write_stat_start_records calls
    std::atomic<int> start_flag{-1};      // and the flag of the last one
    std::mutex mutex;
    std::vector<uint32_t> init_times_ms;  // zs_time_ms of every dk_init
};

NetworkDoubles& doubles();
