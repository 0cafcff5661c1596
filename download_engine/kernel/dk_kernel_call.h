// How a dk_ call reaches the kernel thread (kernel code only; callers see
// dk_interface.h). A waiting call holds the kernel call mutex, posts its
// message and sleeps on the call semaphore until the kernel thread has
// answered. A video-on-demand read sleeps on a semaphore of its own and never
// holds the call mutex while it is pending, so other calls (the stop that
// ends the read included) still get through.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>

#include "platform/zs_sem.h"

enum { DK_CALL_UNANSWERED = INT32_MIN };  // a result slot the kernel thread has not written

// The head of a waiting call's message: the semaphore copy the caller sleeps
// on and the result slot the kernel thread writes before signalling (a caller
// woken before its answer, by a read's shown bytes, looks at the slot).
struct DK_CALL_MESSAGE {
    zs_sem sem;                    // copy of the semaphore record of the waiting caller
    std::atomic<int32_t> result;   // answer written by the kernel thread
    int (*run)(void* args);  // the kernel-thread side of the call
    void* args;              // its arguments, in the caller's stack frame
};

// The kernel call mutex and semaphore, made by the kernel thread's start-up and
// destroyed by its teardown.
int dk_call_lock_init();
int dk_call_lock_uninit();

// Runs run(args) on the kernel thread and sleeps until it has answered; args
// stay in the caller's frame, which lives until then. The posting error, or
// run's answer.
int dk_call_wait(int (*run)(void* args), void* args);

// Answers a waiting call: writes the result slot and wakes the caller. The
// message belongs to the caller again as soon as this returns.
void dk_call_answer(DK_CALL_MESSAGE* message, int result);
// Wakes a waiting caller without answering it (the message stays the kernel's).
void dk_call_wake(DK_CALL_MESSAGE* message);
