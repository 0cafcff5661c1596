// Lets a test act on the kernel thread while the frame runs: run a piece of
// code there and wait for it, or poll a condition there until it holds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/zs_async_frame.h"

namespace test_support {

// Runs fn on the kernel thread and returns once it has run.
inline void on_kernel(std::function<void()> fn) {
    static std::mutex mu;
    static std::condition_variable cv;
    struct Call {
        std::function<void()> fn;
        bool done = false;
    } call{std::move(fn), false};
    auto trampoline = [](void* arg) {
        Call* c = static_cast<Call*>(arg);
        c->fn();
        std::lock_guard<std::mutex> lock(mu);
        c->done = true;
        cv.notify_all();
    };
    ASSERT_EQ(0, zs_post_function(+trampoline, &call));
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return call.done; });
}

// Polls pred on the kernel thread until it holds; false once the (generous)
// limit passes, so a stuck test fails instead of hanging. No timing is asserted.
inline bool wait_on_kernel(std::function<bool()> pred, int seconds = 120) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        bool ok = false;
        on_kernel([&] { ok = pred(); });
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace test_support
