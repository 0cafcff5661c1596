// Kernel start and supervision: the kernel runs only while the network
// access point is up; it is started lazily with the options of dxe.cfg,
// watched by the one-second tick, stopped when the network is lost and
// restarted after errors at most once a second. Manager thread only.
#pragma once

#include <cstdint>

// Kernel sections of dxe.cfg handed to the kernel's settings table at every
// kernel start (service hosts and ports, the CA file of HTTPS, tunables);
// the "system." keys are handed over one by one by em_apply_kernel_options.
extern const char* const em_kernel_setting_sections[];

void em_kernel_reset();  // engine start: kernel stopped, no restart recorded, no start pending
int em_start_kernel();   // starts the kernel when the network is ready, else marks a start pending
int em_apply_kernel_options();
int em_kernel_stop();    // tasks saved and paused, dk_uninit
int em_kernel_restart(); // DXE_ERR_RESTART_TOO_SOON within 1,000 ms of the last
int em_kernel_recover(); // after a critical error of the kernel
int em_is_dk_running();  // the kernel-running flag, checked against the kernel
int em_kernel_ensure();  // starts the kernel when it does not run (bridge calls that create)
int em_kernel_running_flag();

int em_kernel_start_pending();
void em_kernel_set_start_pending(int pending);
// Statistics start records wait for the next kernel start while set.
void em_kernel_set_stat_records_pending(int pending, int new_version);
