// Runs the kernel frame for a test and lets the test act on the kernel
// thread; records deliveries and waits for them without timing assertions.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/zs_async_frame.h"
#include "support/kernel_loop.h"

using test_support::on_kernel;

struct Delivery {
    uint32_t device_id;
    int result;
    int repeat;
    uint32_t elapsed;
    uint32_t msg_id;
    uint16_t pending_op_count;
};

// A callback's user_data points at one of these.
class Recorder {
public:
    static int callback(zs_device_op* op, int result, int repeat, uint32_t elapsed, uint32_t msg_id) {
        Recorder* self = static_cast<Recorder*>(op->user_data);
        Delivery delivery{op->device_id, result, repeat, elapsed, msg_id, op->pending_op_count};
        if (self->on_delivery) self->on_delivery(delivery);
        // The waiter may destroy the recorder as soon as the lock is released.
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->deliveries_.push_back(delivery);
        self->cond_.notify_all();
        return 0;
    }
    // Waits (generously) until count deliveries arrived.
    bool wait_for(size_t count, int seconds = 60) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cond_.wait_for(lock, std::chrono::seconds(seconds), [&] { return deliveries_.size() >= count; });
    }
    std::vector<Delivery> deliveries() {
        std::lock_guard<std::mutex> lock(mutex_);
        return deliveries_;
    }
    std::function<void(const Delivery&)> on_delivery;  // runs on the kernel thread; set before posting

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<Delivery> deliveries_;
};

using FrameTest = test_support::KernelThreadTest;
