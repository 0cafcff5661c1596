// Counters of the low-disk double of the engine calls (dxe_low_disk_double.cpp).
#pragma once

#include <cstdint>

namespace low_disk {
struct Counts {
    uint32_t knownTask = 0;  // the id a URL lookup finds; 0: none
    const char* peerId = nullptr;  // what dxe_get_peerid answers
    int creates = 0, starts = 0, clears = 0, runs = 0, resumes = 0;
};
Counts& counts();
}  // namespace low_disk
