// Binds the HTTP data pipe to the kernel task when the kernel starts: the
// pipe module itself, then the task-side calls the pipe makes (shub answer,
// ftp hand-over, only-origin mode, no-insert report, receive block size).
// Kept apart from the pipe so that the pipe's own users need no task code.
#pragma once

struct DK_TASK;

// Kernel module hooks of the "http_pipe" entry.
int dk_http_pipe_kernel_start();  // dk_http_module_init, then the task calls
int dk_http_pipe_kernel_stop();   // the task calls removed, then dk_http_module_uninit

// 0 while the task's shub query runs and has not found the file (see
// dk_task_size_query_running); else 1, also for a null task.
int dk_http_task_shub_done(DK_TASK* task);
