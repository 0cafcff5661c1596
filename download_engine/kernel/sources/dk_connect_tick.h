// Connection manager tick: what a manager does every dispatch pass. It reaps
// failed pipes and promotes connected ones, measures speeds, closes pipes that
// bring too little, forgets removed sources when the speed collapses, keeps the
// content-delivery pipes, notices an idle task and creates new pipes, servers
// and peers in turn. Also pausing (one manager, or every manager while a
// stand-alone HTTP request runs), the figures the task reads, and the
// only-origin and content-delivery switches.
//
// Kernel thread only; nothing is locked. The clock and the network type come
// from the connection manager's environment (dk_connect_manager_set_env).
#pragma once

#include <cstdint>

#include "kernel/sources/dk_connect_manager.h"

// Hooks of the tick; a null member keeps the default.
struct DK_CM_TICK_ENV {
    uint32_t (*vod_active_count)();  // plays in progress; default: the kernel's play cache
};
void dk_connect_tick_set_env(const DK_CM_TICK_ENV* env);  // null restores the defaults

// Resources the caller added to a task, for its status.
struct DK_CALLER_RES_INFO {
    uint32_t valid;     // 1 when filled
    uint32_t count;     // caller-added content-delivery resources
    uint64_t bytes;     // bytes received from them (filled by the task)
    uint32_t speed;     // summed speed of their downloading pipes
    uint32_t reserved;  // 0
};

// The tick: 0 or the first list error (the dispatcher goes on regardless).
int dk_connect_tick(DK_CONNECT_MANAGER* cm);

// Pausing.
int dk_connect_tick_pause(DK_CONNECT_MANAGER* cm);
int dk_connect_tick_resume(DK_CONNECT_MANAGER* cm);   // runs a tick at once
int dk_connect_tick_is_paused(DK_CONNECT_MANAGER* cm);
int dk_connect_tick_pause_all();                      // a stand-alone HTTP transfer starts
int dk_connect_tick_resume_all();                     // the last one ended
int dk_connect_tick_is_all_paused();

// Switches.
int dk_connect_tick_set_cdn_mode(DK_CONNECT_MANAGER* cm, int32_t file_index, int on);  // DK_ERR_CM_NO_FILE_INDEX unknown index
int dk_connect_tick_keep_only_resource(DK_CONNECT_MANAGER* cm, DK_RESOURCE* resource);
int dk_connect_tick_set_only_origin(DK_CONNECT_MANAGER* cm, int flag);
int dk_connect_tick_is_only_origin(DK_CONNECT_MANAGER* cm);
int dk_connect_tick_is_idle(DK_CONNECT_MANAGER* cm, int32_t file_index);  // 1 for an unknown index
int dk_connect_tick_clear_idle(DK_CONNECT_MANAGER* cm);

// Figures (bytes per second and pipe counts).
uint32_t dk_connect_tick_get_speed(DK_CONNECT_MANAGER* cm);  // everything, recomputed now
uint32_t dk_connect_tick_get_server_speed(DK_CONNECT_MANAGER* cm);
uint32_t dk_connect_tick_get_peer_speed(DK_CONNECT_MANAGER* cm);
uint32_t dk_connect_tick_get_cdn_speed(DK_CONNECT_MANAGER* cm);  // raises the best content-delivery speed
uint32_t dk_connect_tick_get_connecting_server_pipe_num(DK_CONNECT_MANAGER* cm);
uint32_t dk_connect_tick_get_server_pipe_num(DK_CONNECT_MANAGER* cm);
uint32_t dk_connect_tick_get_connecting_peer_pipe_num(DK_CONNECT_MANAGER* cm);
uint32_t dk_connect_tick_get_peer_pipe_num(DK_CONNECT_MANAGER* cm);
uint32_t dk_connect_tick_get_cdn_pipe_num(DK_CONNECT_MANAGER* cm);
// out {1, count, -, speed}; DK_ERR_CM_NO_FILE_INDEX for an unknown file index.
int dk_connect_tick_get_caller_res_info(DK_CONNECT_MANAGER* cm, int32_t file_index, DK_CALLER_RES_INFO* out);
uint32_t dk_connect_tick_get_zero_figure(DK_CONNECT_MANAGER* cm);

// Steps of the tick, for tests and the dispatcher.
int dk_connect_tick_cdn_pass(DK_CONNECT_MANAGER* cm);
// Refreshes speeds of a pipe list (waiting pipes get an estimate) and sums them.
uint32_t dk_connect_tick_update_pipe_speeds(zs_list* pipes);
// Ranking-speed estimate for a waiting pipe at now.
uint32_t dk_connect_tick_waiting_estimate(const DK_DATA_PIPE* pipe, uint32_t now);
// Speed test and slow-pipe filter.
int dk_connect_tick_filter_slow_pipes(DK_CONNECT_MANAGER* cm);
