// The manager thread: the one thread that owns every state of the download
// manager. Other threads reach it by posting a call, as a rule waiting for
// its answer (em_post_and_wait); the manager's timers run on a 10 ms wheel
// on the same thread. The thread also keeps the manager's critical error,
// which every entry point answers once it is set; the kernel's own critical
// error (dk_get_error_state) is another word.
//
// Waiting calls are serialised by one interface lock, so one wake-up record
// serves them all. A waiting call made on the manager thread itself (a
// callback calling a waiting entry point) is refused with
// DXE_ERR_ON_MANAGER_THREAD; callers still waiting when the thread ends are
// woken with DXE_ERR_THREAD_ENDED.
#pragma once

#include <cstdint>

#include "platform/zs_device_op.h"
#include "platform/zs_sem.h"

#define EM_CALL_RECORDS 16
#define EM_MSG_POOL 64
#define EM_THREAD_STACK 262144
#define EM_RESULT_TIMER (-1)   // a timer fired or ran out
#define EM_RESULT_CANCEL (-2)  // a timer was cancelled

typedef int (*em_handler)(void* message);
typedef int (*em_thread_handler)(void* argument);

// First fields of every message record of a waiting call: the wake-up
// record and the result word; the call's arguments follow.
struct em_wait_head {
    zs_sem sem;      // the engine's wake-up record, filled by em_post_and_wait
    int32_t result;  // written by the handler
};

// Any thread. Start answers the init handler's result (3672 while running).
int em_start_thread(em_thread_handler init, void* init_argument, em_thread_handler exit, void* exit_argument);
int em_stop_thread();
int em_thread_state();       // zs_thread_state
int em_on_manager_thread();  // 1 on the manager thread

// Runs handler(record) on the manager thread and waits for em_answer: the
// handler's result, or the code of the hop (DXE_ERR_LOADING while another
// caller waits, DXE_ERR_ON_MANAGER_THREAD, DXE_ERR_THREAD_ENDED).
int em_post_and_wait(em_handler handler, em_wait_head* record);
// Last step of a waiting call's handler.
void em_answer(em_wait_head* record, int result);
// Runs handler(record) on the manager thread without waiting. The record is
// a zs_malloc block of this one call; the handler frees it, or the thread
// does when it ends before the call ran.
int em_post(em_handler handler, void* record);

// Manager thread only. The callback gets EM_RESULT_TIMER at every firing
// (repeats -1: until cancelled) and EM_RESULT_CANCEL once after a cancel.
// Ids are never 0.
int em_start_timer(zs_op_callback callback, int16_t repeats, uint32_t interval_ms, uint32_t device_id,
                   void* user_data, uint32_t* out_id);
int em_cancel_timer(uint32_t msg_id);  // an id not pending changes nothing

int em_set_critical_error(uint32_t code);  // logged to the urgent log when not 0
uint32_t em_get_critical_error();
