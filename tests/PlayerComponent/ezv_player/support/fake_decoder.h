// A scripted decoder back-end for the engine's tests: the script says what
// the media is (streams, packets, duration) and how open goes; the counters
// say what the engine asked. Gates hold the control thread inside open or
// seek until the test lets it go.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "decoder/ezv_decoder.h"

namespace fake {

struct Script {
    bool create_fails = false;
    int open_error = 0;          // 0 opens
    int64_t duration = 100;      // seconds
    int video = 0;               // stream indexes, -1 none
    int audio = 1;
    int packets = 0;             // video packets read before the input ends
    int width = 640;
    bool open_source = false;  // open reads the URL through the byte sources, as FFmpeg would
    int read_at_open = 0;      // bytes open reads from the source; a failed read fails the open
};

// A gate the control thread waits at while it is closed.
class Gate {
public:
    void close();
    void open();
    void pass();               // called by the fake: waits while closed
    bool wait_reached(int n);  // the test: n threads have arrived
private:
    std::mutex mutex_;
    std::condition_variable cond_;
    bool closed_ = false;
    int reached_ = 0;
};

struct Counters {
    std::atomic<int> creates{0}, destroys{0}, closes{0}, reads_after_end{0}, live_packets{0};
    std::atomic<int> seeks{0};
    std::atomic<int64_t> last_seek{-1};
};

// Installs the fake as both back-ends (once per process).
void install();
// The script for the next open; resets the counters.
void set_script(const Script& script);
Counters& counters();
Gate& open_gate();
Gate& seek_gate();
// The decoder's own buffered percent (100 unless set).
void set_buffered_percent(int percent);
std::string last_url();
// The decoder's time at a byte offset (-1 no index, -2 beyond it) and the
// input's total size (0 unknown), as the buffered position asks them.
void set_time_of_offset(int64_t ms);
void set_input_size(int64_t bytes);
int last_open_read();  // what the read at open answered
int last_container();  // the container kind create was given

}  // namespace fake
