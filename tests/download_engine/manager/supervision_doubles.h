// Link-time doubles of the manager's kernel bridge and of the later
// modules' hooks, for the supervision test: a kernel that starts and stops
// at once and reports whatever error state the test scripts, and hooks that
// count their calls. Every field is written on the manager thread and read
// by the test through atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct SupervisionDoubles {
    std::atomic<int> running{0};
    std::atomic<int> error_state{0};  // what dk_get_error_state answers while running
    std::atomic<int> inits{0};
    std::atomic<int> uninits{0};
    std::atomic<int> paused_waiting{0};
    std::atomic<int> resumed{0};
    std::mutex mutex;
    std::vector<uint32_t> init_times_ms;  // zs_time_ms of every dk_init
};

SupervisionDoubles& doubles();
