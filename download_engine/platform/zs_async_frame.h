// The kernel's asynchronous frame: the loop of the one kernel thread. Modules
// post device operations and timers as operation messages; the frame hands
// each to its worker (socket reactor, file workers, DNS thread), watches its
// time-out on the timer wheel, and calls the module's callback on the kernel
// thread exactly once per delivery with the operation's result, -1 for a
// time-out or a timer firing, or -2 for a cancel. Other threads reach the
// kernel only through zs_post_function.
#pragma once

#include <cstdint>

#include "platform/zs_device_op.h"

#define ZS_FRAME_MSG_SLAB_ITEMS 512
#define ZS_FRAME_CALL_RECORDS 16
#define ZS_FRAME_NO_TIMEOUT 0xFFFFFFFFu
#define ZS_RESULT_TIMEOUT (-1)  // delivered for a time-out and every timer firing
#define ZS_RESULT_CANCEL (-2)   // delivered for a cancel

// Frame state word: ZS_THREAD_CREATED (starting) .. ZS_THREAD_STOPPED.
typedef int (*zs_frame_handler)(void* argument);  // start-up / teardown on the kernel thread
typedef void (*zs_posted_function)(void* argument);

// Any thread. Start gives the start-up result (ZS_ERR_ALREADY_RUNNING while running).
int zs_async_frame_start(zs_frame_handler init, void* init_argument, zs_frame_handler uninit, void* uninit_argument);
int zs_async_frame_stop();
int zs_async_frame_is_running();
// Runs function(argument) on the kernel thread; ZS_ERR_NO_CALLBACK for null,
// ZS_ERR_NOT_SUPPORTED when the frame is not running.
int zs_post_function(zs_posted_function function, void* argument);

// Kernel thread only.
int zs_post_device_op(const zs_device_op* op, zs_op_callback callback, int16_t repeat, uint32_t timeout_ms,
                      uint32_t* out_msg_id);
int zs_start_timer(zs_op_callback callback, int16_t repeat, uint32_t interval_ms, uint32_t device_id, void* user_data,
                   uint32_t* out_msg_id);
int zs_cancel_message(uint32_t msg_id);
int zs_cancel_timer(uint32_t msg_id);
int zs_cancel_device_ops(uint32_t device_id, uint16_t device_type);  // ZS_ERR_NOT_SUPPORTED unless TCP or UDP
int zs_get_socket_pending_op_count(uint32_t device_id, uint16_t device_type, uint32_t* out_count);
