// When a kernel download task asks the resource hubs, and what it does with
// their answers: the shub (by content id or by URL, retried with other URL
// encodings) for server mirrors, the file's gcid, size and block hashes; the
// phub and the tracker for peers; for play tasks the content-delivery manager
// and the two built-in content-delivery hosts. Two repeating retry timers
// (shub, peers) ask again while the task wants more sources. The answer times
// are kept in the task's hub statistics. Everything runs on the kernel thread.
#pragma once

#include <cstdint>

#include "kernel/dk_upper_layer.h"

struct DK_TASK;
struct DK_DATA_MANAGER;
struct DK_CONNECT_MANAGER;
struct zs_device_op;

// Query states, one word per query in the task.
enum dk_query_state {
    DK_QUERY_NOT_STARTED = 0,
    DK_QUERY_RUNNING = 1,
    DK_QUERY_ANSWERED = 2,
    DK_QUERY_FAILED = 3,
    DK_QUERY_ENDED = 4,  // cancelled, not applicable, or answered after the data side stopped
};

enum dk_res_query_policy_result {
    DK_QUERY_ERR_BAD_URL = 4221,        // the origin URL cannot be normalised
};

#define DK_QUERY_BONUS_DEFAULT 20
#define DK_QUERY_MAX_RESOURCES 20
#define DK_QUERY_MODE 1
#define DK_QUERY_PHUB_ACCESS_CODE 4
#define DK_QUERY_TRACKER_MAX_PEERS 20
#define DK_QUERY_SHUB_RETRY_MAX 2
#define DK_QUERY_RETRY_INTERVAL_MS 120000
#define DK_QUERY_ONLY_ORIGIN_SIZE 10485760ULL  // files above this leave the only-origin mode
#define DK_QUERY_URL_SIZE 1024                 // encoded URL buffer
#define DK_QUERY_LAST_ENCODING_STEP 3          // the shub is asked by URL again up to this step
#define DK_QUERY_PLACEHOLDER_ORIGIN "http://127.0.0.1"

#define DK_QUERY_KEY_BONUS "res_query._bonus_res_num"
#define DK_QUERY_KEY_SHUB_RETRY_MAX "res_query.max_query_shub_retry_count"
#define DK_QUERY_KEY_SHUB_INTERVAL "res_query.shub_retry_interval_ms"
#define DK_QUERY_KEY_PEER_INTERVAL "res_query.peer_retry_interval_ms"

// Hub types given to dk_res_query_cancel.
enum {
    DK_QUERY_HUB_SHUB = 0,
    DK_QUERY_HUB_PHUB = 1,
    DK_QUERY_HUB_PARTNER = 2,
    DK_QUERY_HUB_TRACKER = 3,
    DK_QUERY_HUB_CDN_MANAGER = 9,
    DK_QUERY_HUB_CDN_HOST_1 = 11,
    DK_QUERY_HUB_CDN_HOST_2 = 12,
};

// What the queries read of and do to a task's modules. The default uses the
// kernel; tests put their own in its place. get_cid and get_gcid give 1 when
// the id is known; the others give 0 or an error code.
struct DK_QUERY_ENV {
    uint32_t (*now_ms)();
    uint32_t (*dm_state)(DK_DATA_MANAGER* dm);
    int (*dm_get_cid)(DK_DATA_MANAGER* dm, uint8_t out[20]);
    int (*dm_get_gcid)(DK_DATA_MANAGER* dm, uint8_t out[20]);
    int (*dm_set_cid)(DK_DATA_MANAGER* dm, const uint8_t cid[20]);
    int (*dm_set_gcid)(DK_DATA_MANAGER* dm, const uint8_t gcid[20]);
    uint64_t (*dm_file_size)(DK_DATA_MANAGER* dm);
    int (*dm_get_urls)(DK_DATA_MANAGER* dm, const char** url, const char** ref_url);
    int (*dm_confirm_size)(DK_DATA_MANAGER* dm);
    int (*dm_set_file_suffix)(DK_DATA_MANAGER* dm, const char* suffix);
    int (*dm_is_data_reset)(DK_DATA_MANAGER* dm);
    int (*dm_is_hash_list_valid)(DK_DATA_MANAGER* dm);
    int (*dm_set_hash_list)(DK_DATA_MANAGER* dm, uint32_t level, const uint8_t* hashes, uint32_t count,
                            uint32_t block_size, uint64_t file_size);
    int (*cm_can_add_resource)();
    int (*cm_can_add_cdn_res)(DK_CONNECT_MANAGER* cm);
    int (*cm_need_more_server_res)(DK_CONNECT_MANAGER* cm);
    int (*cm_need_more_peer_res)(DK_CONNECT_MANAGER* cm);
    int (*cm_tick)(DK_CONNECT_MANAGER* cm);
    int (*cm_add_cdn_peer)(DK_CONNECT_MANAGER* cm, const uint8_t gcid[20], uint64_t file_size, uint32_t ip,
                           uint32_t tcp_port);
    int (*cm_add_cdn_server)(DK_CONNECT_MANAGER* cm, const char* url, uint32_t url_length);
    void (*task_set_failed)(DK_TASK* task, uint32_t error);
    int (*task_set_only_origin)(DK_TASK* task, int on);
};
void dk_query_set_env(const DK_QUERY_ENV* env);  // null restores the default

// A query whose hub has no host setting is not sent: it ends at once
// (DK_QUERY_ENDED) and the task goes on without it.
int dk_res_query_policy_start_queries(DK_TASK* task);
int dk_res_query_policy_start_peer_queries(DK_TASK* task, const uint8_t cid[20], const uint8_t gcid[20],
                                           uint64_t file_size, uint8_t bonus);
// Drops every running query and cancels both retry timers.
int dk_res_query_policy_cancel_queries(DK_TASK* task);
// Next encoding of the origin URL into out (DK_QUERY_URL_SIZE bytes): 0 with
// one, -1 when none is left, DK_QUERY_ERR_BAD_URL when the URL cannot be normalised.
int dk_res_query_policy_next_url_encoding(uint32_t* step, const char* url, char* out);

// Answers of the hub queries (user data: the task's query context).
int dk_res_query_policy_on_shub_reply(void* user, int32_t result, int32_t not_found, uint32_t size_low,
                                      uint32_t size_high, const uint8_t* cid, const uint8_t* gcid, int32_t level,
                                      const uint8_t* hashes, int32_t hash_length, int32_t block_size,
                                      uint8_t extra_byte, const char* suffix, int32_t control_value);
int dk_res_query_policy_on_phub_reply(void* user, int32_t result, int32_t reply_result, int32_t value);
int dk_res_query_policy_on_tracker_reply(void* user, int32_t result, int32_t reply_result, int32_t value,
                                         int32_t tracker_value);
int dk_res_query_policy_on_cdn_reply(int32_t error, void* user, int32_t failed, int32_t last, const char* text,
                                     int32_t number);
int dk_res_query_policy_on_cdn_url_reply(int32_t error, void* user, int32_t failed, int32_t last, const char* text,
                                         int32_t number);  // host 1
int dk_res_query_policy_on_cdn_url2_reply(int32_t error, void* user, int32_t failed, int32_t last, const char* text,
                                          int32_t number);  // host 2
int dk_res_query_policy_on_shub_timer(zs_device_op* op, int result, int repeat, uint32_t elapsed_ms, uint32_t msg_id);
int dk_res_query_policy_on_peer_timer(zs_device_op* op, int result, int repeat, uint32_t elapsed_ms, uint32_t msg_id);

// The kernel's table of task queries.
extern const DK_TASK_QUERY_OPS dk_res_query_policy_ops;
// Installs that table into the kernel and the task's resource callbacks into
// the hub clients (before the kernel starts).
int dk_res_query_policy_register();
