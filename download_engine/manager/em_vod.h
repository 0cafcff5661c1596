// Video-on-demand tasks: how the player reads a remote movie while it
// downloads. A play is one of two kinds:
//   - a VOD task (ids from DXE_VOD_TASK_BASE + 1): a kernel task without a
//     file whose data goes to the kernel's VOD module only, kept in the VOD
//     list below and shared by reference count;
//   - a download task: a hidden VOD task made in the VOD cache directory
//     (ids from DXE_HIDDEN_VOD_BASE + 1), or any download task the player
//     reads; a finished one is read from its file (under its name, or as
//     ".rw" when the kernel stopped before renaming it), and so is a running
//     one once the kernel has written every byte (it then no longer serves
//     ranges it holds no copy of).
// Every handler runs on the manager thread, but em_vod_running_status and
// em_vod_read_settle (any thread).
//
// A read answers DXE_ERR_VOD_PENDING while the data is not there yet, also
// while the file size is not known yet: the player reads again. A read
// never keeps the manager thread waiting: em_vod_read makes its checks and
// answers what needs no wait, or leaves the kernel's read (its wait at most
// EM_VOD_MAX_WAIT_MS) to the caller, who waits on its own thread, without
// the interface lock, and settles the answer itself where it can
// (em_vod_read_settle), else hands it to em_vod_read_done. The entry
// point repeats a read for a caller that asked to wait without a limit.
#pragma once

#include <cstdint>

#include "manager/dxe_types.h"

#define EM_VOD_MAX_WAIT_MS 50           // the longest a read waits in the kernel
#define EM_VOD_FINISHED_BITRATE 524288  // bit rate answered for a finished download task
#define EM_VOD_KEY_SIZE 20
#define EM_VOD_COOKIE_PREFIX "Cookie:"  // an extra text that starts so is sent as a header

// One VOD task.
struct EM_VOD_TASK {
    uint32_t id;                      // kernel task id + DXE_VOD_TASK_BASE
    uint32_t type;                    // the request's task type
    uint32_t kernel_task;             // the kernel task id
    uint32_t block_align;             // the request's block-align flag
    uint32_t vod_only;                // the request's VOD-only flag (1)
    uint8_t key[EM_VOD_KEY_SIZE];     // the request's key: content id, gcid or URL key
    uint32_t refs;                    // open users, 1 at creation
};

int em_vod_init();      // an empty VOD list
void em_vod_uninit();   // ends every VOD task's kernel task, empties the list (also at a kernel stop)

int em_vod_is_vod_id(uint32_t id);  // 1 for an id of the VOD list's range

// Entry-point handlers; each takes both kinds of id.
int em_vod_create_task(const DXE_CREATE_VOD_TASK* req, uint32_t* out_id);
int em_vod_destroy_task(uint32_t id);
// The kernel read a read goes on with, when in_kernel is 1: the caller
// calls em_dk_vod_read_file(kernel_task, start, length, buffer, wait_ms) off
// the manager thread, then em_vod_read_done with its answer.
struct EM_VOD_READ {
    int in_kernel;
    uint32_t kernel_task;
    uint64_t start;
    int32_t wait_ms;
    int size_known;  // the file size was known at the checks
};
int em_vod_read(uint32_t id, uint64_t start, uint64_t length, char* buffer, int wait_value, EM_VOD_READ* next);
int em_vod_read_done(uint32_t id, const EM_VOD_READ* read, int kernel_result);
// The answer of a kernel read settled on the caller's own thread, for the
// answers that need nothing of the manager's state to be settled (their
// code's mapping is that of em_vod_read_done): EM_VOD_SETTLED with the code
// in result; EM_VOD_SETTLED_PLAY when, besides, the play task's bookkeeping
// of em_vod_read_done is due: the caller posts em_vod_read_played to the
// manager thread, where it runs before any later call of the caller;
// EM_VOD_UNSETTLED: the caller hands the answer to em_vod_read_done.
#define EM_VOD_UNSETTLED 0
#define EM_VOD_SETTLED 1
#define EM_VOD_SETTLED_PLAY 2
int em_vod_read_settle(uint32_t id, const EM_VOD_READ* read, int kernel_result, int* result);
// Manager thread: a settled read's task becomes the play task and counts as a play as em_vod_read_done does.
void em_vod_read_played(uint32_t id, int result);
// A read of the task waiting in the kernel at another position than keep is
// answered at once (see dxe_vod_end_read).
int em_vod_end_read(uint32_t id, uint64_t keep);
int em_vod_buffer_percent(uint32_t id, int* percent);
int em_vod_download_position(uint32_t id, uint64_t* position);
int em_vod_download_finished(uint32_t id, int* finished);
int em_vod_bitrate(uint32_t id, int selector, uint32_t* bitrate);
int em_vod_report(uint32_t id, DXE_VOD_REPORT* report);
// Task information of a VOD task from its kernel task's status.
int em_vod_task_info(uint32_t id, DXE_TASK_INFO* out);
// Any thread: the running status of a VOD task from the kernel.
int em_vod_running_status(uint32_t id, DXE_RUNNING_STATUS* out);
// The VOD task of a key, after the download tasks; DXE_ERR_TASK_NOT_FOUND.
int em_vod_find_by_key(const DXE_TASK_KEY* key, uint32_t* out_id);

// Options.
int em_vod_set_cache_path(const char* dir);  // stores it; the hidden VOD tasks move there
int em_vod_clear_cache();                    // deletes the idle hidden VOD tasks with their files
int em_vod_set_buffer_time(int seconds);
int em_vod_set_buffer_size(int kilobytes);
