// Binds the FTP data pipe and the standalone HTTP client to the kernel when
// the kernel starts: each module itself, then its task-side hooks (the FTP
// pipe's only-origin switch and receive block size; the client's report of a
// finished transfer that held the task pipes). Also holds the kernel's
// service table, whose HTTP entries are the client's. Kept apart from the
// modules so that their own users need no task code.
#pragma once

// Kernel module hooks of the "ftp_pipe" entry.
int dk_ftp_pipe_kernel_start();  // dk_ftp_module_init, then the task calls
int dk_ftp_pipe_kernel_stop();   // the task calls removed, then dk_ftp_module_uninit

// Kernel module hooks of the "http_client" entry.
int dk_http_client_kernel_start();  // dk_http_client_init, then the done hook
int dk_http_client_kernel_stop();   // the done hook removed, then dk_http_client_uninit
