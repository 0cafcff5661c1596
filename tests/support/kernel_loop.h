// The kernel thread for tests: start and stop the asynchronous frame (with
// the caller's start-up and teardown on its thread), run a piece of code
// there and wait for it, poll a condition there (or on the test's own
// thread) until it holds, and wait until no socket has an operation out.
// Header-only, so that the platform tests use it without the rest of the
// test support.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/zs_async_frame.h"
#include "platform/zs_device_op.h"

namespace test_support {

// The last guard of every wait below: a stuck test fails instead of hanging.
constexpr int kWaitSeconds = 120;
// Descriptors a test process may hold (sockets_idle looks at each).
constexpr int kMaxTestFd = 4096;

// Runs fn on the kernel thread and returns once it has run. false (and a
// test failure) when the frame does not take the call.
inline bool on_kernel(const std::function<void()>& fn) {
    struct Call {
        const std::function<void()>* fn;
        std::mutex mu;
        std::condition_variable cv;
        bool done = false;
    } call;
    call.fn = &fn;
    auto trampoline = [](void* arg) {
        Call* c = static_cast<Call*>(arg);
        (*c->fn)();
        std::lock_guard<std::mutex> lock(c->mu);
        c->done = true;
        c->cv.notify_all();
    };
    int rc = zs_post_function(+trampoline, &call);
    if (rc != 0) {
        ADD_FAILURE() << "the kernel thread took no call: " << rc;
        return false;
    }
    std::unique_lock<std::mutex> lock(call.mu);
    call.cv.wait(lock, [&] { return call.done; });
    return true;
}

// Polls pred on the calling thread until it holds; false once the limit
// passes. No timing is asserted.
inline bool wait_until(const std::function<bool()>& pred, int seconds = kWaitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The same with pred evaluated on the kernel thread (where kernel state may
// be read).
inline bool wait_on_kernel(const std::function<bool()>& pred, int seconds = kWaitSeconds) {
    return wait_until(
        [&] {
            bool ok = false;
            on_kernel([&] { ok = pred(); });
            return ok;
        },
        seconds);
}

// Kernel thread: whether no socket has an operation out, so that every
// cancelled one has come back to its callback (the socket layer frees its
// records only after that; shutting it down earlier leaves them dangling).
inline bool sockets_idle() {
    for (int fd = 0; fd < kMaxTestFd; ++fd) {
        uint32_t pending = 0;
        if (zs_get_socket_pending_op_count(static_cast<uint32_t>(fd), ZS_DEVICE_TCP, &pending) == 0 && pending > 0)
            return false;
    }
    return true;
}

inline bool wait_sockets_idle(int seconds = kWaitSeconds) { return wait_on_kernel(sockets_idle, seconds); }

// Starts the frame (the kernel thread) and runs the caller's start-up there;
// stop() runs the caller's teardown there and stops the frame.
class KernelThread {
public:
    KernelThread() = default;
    ~KernelThread() { stop(); }
    KernelThread(const KernelThread&) = delete;
    KernelThread& operator=(const KernelThread&) = delete;

    // 0, or the frame's start-up result.
    int start(std::function<void()> on_start = {}, std::function<void()> on_stop = {}) {
        int rc = zs_async_frame_start(nullptr, nullptr, nullptr, nullptr);
        if (rc != 0) return rc;
        running_ = true;
        on_stop_ = std::move(on_stop);
        if (on_start) on_kernel(on_start);
        return 0;
    }
    // Waits until no socket has an operation out, then runs the teardown.
    void stop() {
        if (!running_) return;
        EXPECT_TRUE(wait_sockets_idle());
        if (on_stop_) on_kernel(on_stop_);
        zs_async_frame_stop();
        running_ = false;
    }
    bool running() const { return running_; }

private:
    bool running_ = false;
    std::function<void()> on_stop_;
};

// A test with the kernel thread running around each case.
class KernelThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, kernel_.start()); }
    void TearDown() override { kernel_.stop(); }
    KernelThread kernel_;
};

}  // namespace test_support
