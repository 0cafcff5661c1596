// Engine initialisation and options: dxe_init brings up the platform layer
// (when nobody has), the manager thread and its start-up handler;
// dxe_uninit takes them down. The option handlers store each option in
// dxe.cfg and hand it to the kernel when it runs; em_apply_kernel_options
// hands them over again at every kernel start. Also the version text, the
// kernel-version check and the peer id.
#pragma once

#include <cstdint>

// Manager tunables in dxe.cfg, read at engine start.
#define EM_KEY_TICK_MS "system.tick_interval_ms"            // supervision tick, 10..1000 ms (1000)
#define EM_KEY_RESTART_MS "system.kernel_restart_interval_ms"  // least time between kernel restarts (1000)

// Caller's thread.
int em_engine_init(const char* work_dir, uint32_t length);
int em_engine_uninit();
int em_engine_is_init();
const char* em_engine_work_dir();  // the directory dxe_init was given
int em_check_kernel_version(const char* version);  // 0 from 1.3.3 on, else DXE_ERR_KERNEL_TOO_OLD
int em_get_version_text(char* buffer, uint32_t size);  // "1.9.0 -- " and the kernel's version
// The platform's peer id from an identifier of n bytes (n above 22: its hash
// and its last characters).
int em_make_peer_id(const char* id, int n, char* out, uint32_t size);

// Start-up: 28 (no space) with at most 1,024 KB free and no reserve file
// "dxe_disk_cache_file.dat" to delete; deleting it lets the start go on.
int em_disk_reserve_check(const char* work_dir);
#define EM_RESERVE_FILE "dxe_disk_cache_file.dat"  // the disk reserve in the work directory
#define EM_RESERVE_SIZE 1048576u                  // its length, all zeros
#define EM_RESERVE_MIN_KB 1024                    // free space at or below which a start deletes it

// Manager thread.
int em_engine_auto_start();  // system.task_auto_start as read at start
int em_get_peerid(char* out);  // 17 bytes; DXE_ERR_NO_PEER_ID when none
int em_set_peerid(const char* id, int n);
int em_set_encoding_mode(int mode);  // DXE_ERR_BAD_ENCODING outside 0..5
int em_set_download_path(const char* path);
int em_set_max_running_tasks(uint32_t count);
int em_set_download_limit_speed(int kbps);
// A limit for the caller's session (a player): it overrides the stored one
// and is never written to the settings store; -1 ends it.
int em_set_session_download_limit_speed(int kbps);
int em_set_max_task_connection(uint32_t count);
int em_set_ui_version(const char* version, int product, int partner_id);
int em_set_cdn_mode(int enable, int enable_speed, int disable_speed);
