// Binds the video-on-demand data manager to the kernel: the kernel's VOD
// table (dk_vod_ops) over the module's handlers, and the task side the module
// reaches through its host table (task lookup and figures, content-delivery
// use, pausing the other tasks, the last play end, the reporter). Kept apart
// from the module so that its own tests need no task code.
#pragma once

// Kernel module hooks of the "vod" entry.
int dk_vod_kernel_start();  // the host table installed, then dk_vod_module_init
int dk_vod_kernel_stop();   // dk_vod_module_uninit, then the default host again
