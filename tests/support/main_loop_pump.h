// Running a main loop of a test until something it waits for happened.
#pragma once

#include <chrono>
#include <functional>

#include "host/foundation/run_loop.h"

namespace test_support {

// Runs loop until done answers true, at most seconds; whether it did. What
// was seen counts: a state left again at once was still reached. A 5 ms tick
// keeps the loop turning while nothing else is due.
inline bool pump_main_loop(fnd::RunLoop& loop, const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const fnd::TimerId tick = loop.schedule_timer(0.005, true, [](fnd::TimerId) {});
    bool reached = false;
    loop.run_until([&] { return (reached = done()) || std::chrono::steady_clock::now() > end; });
    loop.invalidate(tick);
    return reached;
}

}  // namespace test_support
