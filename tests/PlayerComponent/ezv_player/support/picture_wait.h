// Waits for pictures drawn by the headless video sink while they keep
// coming: fails once no picture was drawn for the idle limit, so a loaded
// machine slows a test down without failing it, while a stalled play fails.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

#include "sinks/headless_sinks.h"
#include "support/progress_wait.h"

namespace engine_events {

// Until video has drawn n pictures, or until ended() holds (sampled at each
// picture and at the idle limit: a play that ends early, as one whose late
// pictures were dropped on a loaded machine, ends the wait there).
inline bool wait_pictures(const ezv_sinks::VideoSink& video, int n, const std::function<bool()>& ended = {},
                          test_support::ProgressLimits limits = {}) {
    using namespace std::chrono;
    return test_support::wait_on_progress(
        [&] { return video.frames() >= n || (ended && ended()); }, [&] { return video.frames(); },
        [&](test_support::ProgressClock::time_point until) {
            auto left = duration_cast<milliseconds>(until - test_support::ProgressClock::now()).count();
            video.wait_frames(video.frames() + 1, static_cast<int>(std::max<decltype(left)>(left, 0)) + 1);
        },
        limits);
}

}  // namespace engine_events
