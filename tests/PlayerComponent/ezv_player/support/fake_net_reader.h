// A scripted network reader for the byte-source and engine tests. A reader
// serves a file of `size` bytes whose byte i is fake::net::byte_at(i); the
// script says how far the download reaches at each read call (the last
// entry holds from then on), so a read past it answers "not yet" with a
// short count. Tests change the download facts of a live reader at will and
// count what the byte-source layer asked of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "source/ezv_net_reader.h"
#include "source/ezv_source.h"

namespace fake {
namespace net {

struct Script {
    bool create_fails = false;
    uint64_t size = 1 << 20;
    std::vector<uint64_t> arrivals;  // downloaded bytes at read call 1, 2, ...; empty: all of it
    int answer = 0;                  // nonzero: every read answers it with 0 bytes (-1, -2)
};

// The test's view of one reader; the fields may change while it is in use.
struct Reader {
    Script script;
    std::string url;
    ezv_open_record record;  // the record it was created with (task_id -1 without)
    std::atomic<uint64_t> position{0};  // where the next read starts
    std::atomic<uint64_t> downloaded{0};
    std::atomic<int> rate{0}, block_percent{0}, complete{0}, task_id{0};
    std::atomic<uint32_t> bitrate{0};
    std::atomic<int> reads{0}, stops{0}, pauses{0}, resumes{0}, marks{0}, refusals{0}, accepts{0};
    std::atomic<int> block_in_seconds{-1}, chunk_size{0}, active{-1}, report_length{0};
    std::atomic<bool> stopped{false}, refused{false}, closed{false};
};

uint8_t byte_at(uint64_t offset);
// The script for readers created from now on.
void set_script(const Script& script);
// The reader created last (kept after close, until the next create); null before.
Reader* last();
int created();  // readers created so far
// Calls the network layer's failure handler with the reader, as a failed task would.
void fail_task(Reader* reader);

}  // namespace net
}  // namespace fake
