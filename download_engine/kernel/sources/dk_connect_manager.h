// Connection manager: one per download task. It holds the task's sources
// (HTTP and FTP servers, content-delivery sources, peers) in fourteen lists,
// decides which get a data pipe, creates, promotes and closes pipes, counts
// failures and schedules retries. The dispatcher drives it through its tick.
// Resources enter through the intake operations at the end of this header.
//
// Servers are known by their full address (scheme, host, port and path); the
// 31-bit hash of the URL text is only the first, fast check, so two mirrors
// whose texts hash alike are still two sources.
//
// Kernel thread only; nothing is locked. Operations that take a file index
// accept only -1 (the manager itself); any other index names a sub-manager,
// and none exists.
#pragma once

#include <cstdint>

#include "kernel/pipes/dk_pipe_interface.h"
#include "platform/zs_list.h"
#include "platform/zs_map.h"

struct DK_DATA_MANAGER;
struct DK_DATA_PIPE;
struct DK_RESOURCE;

enum dk_connect_manager_result {
    DK_ERR_CM_REFUSED = 7169,            // incoming peer refused (peers off, limit reached, unknown index)
    DK_ERR_CM_PEER_CONNECTED = 7170,     // a pipe to that peer is already up
    DK_ERR_CM_NO_FILE_INDEX = 7171,      // no such file index
    DK_ERR_CM_SERVER_KNOWN = 7172,       // server already known (or removed)
    DK_ERR_CM_PEER_KNOWN = 7173,         // peer already known (or removed)
};

enum {
    DK_RES_FROM_CDN_SERVER = 106,        // "from" of a content-delivery server found by a query
    DK_NET_CELLULAR = 0x40000,           // network types at or above this are cellular or Wi-Fi
    DK_NET_WIFI = 0x80000,
};

// Peer source kinds.
enum dk_peer_from {
    DK_PEER_FROM_TRACKER = 0,
    DK_PEER_FROM_HUB = 1,
    DK_PEER_FROM_HUB_CDN = 2,
    DK_PEER_FROM_PARTNER_CDN = 3,
    DK_PEER_FROM_INCOMING = 4,
    DK_PEER_FROM_NOT_PEER = 5,
    DK_PEER_FROM_OTHER_QUERY = 6,
    DK_PEER_FROM_CALLER = 7,
};

// The fourteen lists, in record order.
enum dk_cm_list {
    DK_CM_NEW_SERVERS, DK_CM_NEW_PEERS, DK_CM_USED_SERVERS, DK_CM_USED_PEERS,
    DK_CM_IDLE_SERVERS, DK_CM_IDLE_PEERS, DK_CM_RETRY_SERVERS, DK_CM_RETRY_PEERS,
    DK_CM_DISCARD_SERVERS, DK_CM_DISCARD_PEERS,
    DK_CM_CONNECTING_SERVER_PIPES, DK_CM_CONNECTING_PEER_PIPES, DK_CM_SERVER_PIPES, DK_CM_PEER_PIPES,
    DK_CM_LIST_COUNT,
};

// The report's resource counters, in report order.
enum dk_cm_stat {
    DK_STAT_RES_SERVER_TOTAL, DK_STAT_RES_SERVER_VALID, DK_STAT_RES_CDN_TOTAL, DK_STAT_RES_CDN_VALID,
    DK_STAT_RES_PARTNER_CDN_TOTAL, DK_STAT_RES_PARTNER_CDN_VALID, DK_STAT_CDN_RES_MAX_NUM,
    DK_STAT_CDN_CONNECT_FAILED_TIMES, DK_STAT_RES_N2I_TOTAL, DK_STAT_RES_N2I_VALID, DK_STAT_RES_N2N_TOTAL,
    DK_STAT_RES_N2N_VALID, DK_STAT_RES_N2S_TOTAL, DK_STAT_RES_N2S_VALID, DK_STAT_RES_I2I_TOTAL,
    DK_STAT_RES_I2I_VALID, DK_STAT_RES_I2N_TOTAL, DK_STAT_RES_I2N_VALID, DK_STAT_HUB_RES_TOTAL,
    DK_STAT_HUB_RES_VALID, DK_STAT_ACTIVE_TRACKER_RES_TOTAL, DK_STAT_ACTIVE_TRACKER_RES_VALID,
    DK_CM_STAT_COUNT,
};

// Module settings ("connect_manager." keys), read once at module start-up and
// then adjusted to the network type (see the .cpp).
struct DK_CM_SETTINGS {
    int32_t max_pipe_num;                  // pipes per manager
    int32_t max_server_pipe_num;           // server pipes, connecting included
    int32_t max_peer_pipe_num;             // peer pipes, connecting included
    int32_t max_connecting_num;            // connecting pipes of both kinds
    int32_t max_connecting_server_pipe_num;
    int32_t max_connecting_peer_pipe_num;
    int32_t max_res_retry_times;           // retry limit after a failure
    int32_t retry_res_init_score;          // retry score when the retry list is empty
    int32_t retry_res_score_ratio;         // bytes per second of best speed per score point
    int32_t max_orgin_res_retry_times;     // retry limit of the origin
    int32_t status_idle_ticks;             // idle ticks before the idle status
    int32_t enable_peer_download, enable_server_download, enable_http_download, enable_ftp_download;
    int32_t enable_p2p_download, enable_p2p_tcp, enable_p2p_same_nat, enable_p2p_tcp_broker;
    int32_t enable_p2p_udp_broker, enable_p2p_udt, enable_p2p_punch_hole;
    int32_t is_only_using_origin_server;   // only-origin flag of new managers
    int32_t clear_hash_map_speed_ratio;    // slow-tick test
    int32_t clear_hash_map_ticks;          // slow ticks before the removed keys are forgotten
    int32_t discard_res_max_use_num;       // discarded resources tried again after that
    int32_t discard_res_use_limit;         // ... only below this many resources
    int32_t filt_max_speed;                // pipes that once went faster get extra chances
    int32_t filt_speed;                    // pipes faster than this are never filtered
    int32_t filt_max_speed_time;           // the number of extra chances
    int32_t pipe_speed_test_time;          // ms a pipe downloads before it can be filtered
    int32_t pipe_retry_interval;           // seconds added to a retry interval per failure
    int32_t task_speed_filter_ratio;       // percent of the total the others must keep
    int32_t pipes_num_low_limit;           // the filter keeps at least this many pipes
    int32_t need_idle_server_res_num;      // need-more-server threshold
    int32_t need_idle_peer_res_num;        // need-more-peer threshold (new peers)
    int32_t need_retry_peer_res_num;       // need-more-peer threshold (peers to retry)
    int32_t refuse_more_res_speed_limit;   // refuse-more threshold, bytes per second
    int32_t choke_res_level_standard;      // peer level for the optimistic estimate
    int32_t choke_res_time_span;           // ms per estimate step
    int32_t choke_res_speed_span;          // bytes per second per estimate step
    int32_t excellent_choke_res_speed;     // starting estimate for good choked peers
    int32_t max_res_num;                   // resources of all managers together
    int32_t min_res_num;                   // a manager may still add while it holds at most this many
    int32_t max_pipe_num_each_server, enable_bt_download, pipe_low_speed_filter, global_normal_speed_ratio;
    int32_t global_task_test_time, global_dispatch_period, global_max_pipe_num, global_test_speed_pipe_num;
    int32_t global_max_filter_pipe_num, global_pipes_num_low_limit, global_max_connecting_pipe_num;
    int32_t is_use_global_strategy, magnet_max_pipe_num, is_slow_speed_core, max_idle_core_ticks;
    int32_t p2p_mode;                      // system.p2p_mode
};

// Process-wide registry of managers.
struct DK_CM_COORDINATOR {
    zs_list registry;         // every DK_CONNECT_MANAGER, in registration order
    uint32_t resource_count;  // resources held by all managers (content-delivery lists excluded)
    uint8_t pause_all;        // every tick returns at once while set
};

typedef int (*dk_cm_drop_callback)(DK_DATA_MANAGER* dm, DK_RESOURCE* resource);  // nonzero: destroy it

struct DK_CONNECT_MANAGER {
    uint32_t mode;                        // 1; selects the tick's server-pipe rule
    DK_DATA_MANAGER* data_manager;        // owner of every pipe
    zs_list lists[DK_CM_LIST_COUNT];      // dk_cm_list
    uint32_t test_total_speed;            // speed test: total at the last test
    uint32_t test_threshold;              // speed test: threshold derived from it
    uint32_t test_time;                   // speed test: ms of the test
    uint32_t resource_count;              // resources outside the content-delivery list
    uint32_t pipe_count;                  // entries of the four pipe lists
    uint32_t only_origin;                 // only the origin resource gets pipes
    uint32_t idle_status;                 // 1 once the task has been idle long enough
    DK_RESOURCE* origin;                  // resource of the task's own URL, or null
    uint32_t idle_ticks;
    uint32_t tick_counter;
    zs_map known_servers;                 // URL hash -> DK_CM_SERVER_KEY chain
    zs_map known_peers;                   // peer hash -> DK_RESOURCE
    zs_map removed_servers;               // URL hash -> DK_CM_SERVER_KEY chain (no resource)
    zs_map removed_peers;                 // peer hash -> null
    uint32_t reserved_word;               // 0
    uint32_t need_more_servers;           // flags set by the tick
    uint32_t need_more_peers;
    uint32_t refuse_more;
    uint32_t server_speed;                // sums of the pipes' speeds at the last tick
    uint32_t peer_speed;
    uint32_t zero_figure;                 // reset to 0, never set otherwise
    uint32_t best_server_speed;
    uint32_t best_peer_speed;
    uint32_t server_slow_ticks;
    uint32_t peer_slow_ticks;
    uint32_t reserved_speed_words[2];     // 0
    uint32_t start_time;                  // ms at init
    uint32_t all_pipes_blocked;           // every pipe waits for a receive buffer
    zs_map sub_managers;                  // file index -> DK_CONNECT_MANAGER; stays empty
    DK_DATA_MANAGER_IF interface;         // handed to every pipe of this manager
    dk_cm_drop_callback drop_callback;    // asked before a discarded resource is destroyed
    zs_list cdn_resources;                // content-delivery resources
    zs_list cdn_pipes;                    // content-delivery pipes
    uint32_t cdn_mode;                    // content-delivery pipes wanted
    uint32_t best_cdn_speed;
    uint32_t cdn_exclusive;               // a content-delivery pipe is the only download
    uint32_t stats[DK_CM_STAT_COUNT];     // dk_cm_stat
    uint32_t paused;
    uint32_t cdn_at_once_other_query;     // always 0
};

// Hooks the host can replace (tests do); a null member keeps the default:
// zs_time_ms, the platform's network type, zs_is_lan_ip(zs_get_local_ip()).
struct DK_CM_ENV {
    uint32_t (*now_ms)();
    uint32_t (*network_type)();
    int (*local_ip_is_private)();
};
void dk_connect_manager_set_env(const DK_CM_ENV* env);  // null restores the defaults
uint32_t dk_cm_now_ms();
uint32_t dk_cm_network_type();
int dk_cm_local_ip_is_private();

// Module.
int dk_connect_manager_module_init();
int dk_connect_manager_module_uninit();
int dk_connect_manager_read_settings();  // the settings part of module init
const DK_CM_SETTINGS* dk_cm_settings();
int dk_connect_manager_set_max_pipe_num(uint32_t n);
DK_CM_COORDINATOR* dk_cm_coordinator();

// Manager life.
// init fills a record in place; its pipes' owner record only routes new
// ranges to the pipes by kind (dk_pipe_change_ranges). create allocates one
// for a task: pipe_owner is the owner's table (kept by pointer) handed to
// every pipe, and a discarded resource is first dropped from dm's records.
int dk_connect_manager_init(DK_CONNECT_MANAGER* cm, DK_DATA_MANAGER* dm, dk_cm_drop_callback drop);
int dk_connect_manager_uninit(DK_CONNECT_MANAGER* cm);
int dk_connect_manager_create(DK_DATA_MANAGER* dm, const DK_DATA_MANAGER_IF_TABLE* pipe_owner,
                              DK_CONNECT_MANAGER** out);
int dk_connect_manager_destroy(DK_CONNECT_MANAGER* cm);  // uninit, then the record freed

// Resource counts of a manager, for a task's failure code.
struct DK_RESOURCE_COUNTS {
    uint32_t servers;  // server resources in all five server lists
    uint32_t cdn;      // content-delivery resources
    uint32_t peers;    // peer resources in all five peer lists
};
int dk_connect_manager_count_resources(DK_CONNECT_MANAGER* cm, DK_RESOURCE_COUNTS* out);
// The resources as block correction reads them (installed with dk_correct_set_resource_ops).
struct DK_RESOURCE_OPS;
const DK_RESOURCE_OPS* dk_connect_manager_resource_view();

// Queries.
int dk_connect_manager_need_more_server_res(DK_CONNECT_MANAGER* cm, int32_t file_index);
int dk_connect_manager_need_more_peer_res(DK_CONNECT_MANAGER* cm, int32_t file_index);
int dk_connect_manager_can_add_resource();
int dk_connect_manager_can_add_cdn_res(DK_CONNECT_MANAGER* cm, int32_t file_index);
zs_list* dk_connect_manager_get_server_pipes(DK_CONNECT_MANAGER* cm);
zs_list* dk_connect_manager_get_connecting_server_pipes(DK_CONNECT_MANAGER* cm);
zs_list* dk_connect_manager_get_peer_pipes(DK_CONNECT_MANAGER* cm);
zs_list* dk_connect_manager_get_connecting_peer_pipes(DK_CONNECT_MANAGER* cm);
zs_list* dk_connect_manager_get_cdn_pipes(DK_CONNECT_MANAGER* cm);
int dk_connect_manager_collect(DK_CONNECT_MANAGER* cm, zs_list* out);
int dk_connect_manager_get_file_name_from_res(DK_CONNECT_MANAGER* cm, char* buffer, uint32_t size);
uint32_t* dk_connect_manager_get_res_stat(DK_CONNECT_MANAGER* cm, int32_t file_index);

// Pipe and resource steps shared with the tick.
// Closes a pipe by its type, keeping the best speed on its resource; the
// resource's pipe count drops, and the manager's unless it is a content-delivery pipe.
int dk_cm_close_pipe(DK_CONNECT_MANAGER* cm, DK_DATA_PIPE* pipe, int content_delivery);
// Forgets a resource: its key moves to the removed keys, counts drop, it is freed.
int dk_cm_destroy_resource(DK_CONNECT_MANAGER* cm, DK_RESOURCE* resource);
uint32_t dk_cm_server_pipe_budget(const DK_CONNECT_MANAGER* cm);
uint32_t dk_cm_peer_pipe_budget(const DK_CONNECT_MANAGER* cm);
// One pipe for a resource, appended to the connecting list of its kind.
int dk_cm_create_server_pipe(DK_CONNECT_MANAGER* cm, DK_RESOURCE* resource);
int dk_cm_create_peer_pipe(DK_CONNECT_MANAGER* cm, DK_RESOURCE* resource);
// Up to budget pipes from the new, idle and retry lists; out_created may be null.
int dk_cm_create_server_pipes(DK_CONNECT_MANAGER* cm, uint32_t budget, uint32_t* out_created);
int dk_cm_create_peer_pipes(DK_CONNECT_MANAGER* cm, uint32_t budget, uint32_t* out_created);
// Reaps failed pipes (working list, then connecting list) and promotes connected ones.
int dk_cm_reap_and_promote_servers(DK_CONNECT_MANAGER* cm);
int dk_cm_reap_and_promote_peers(DK_CONNECT_MANAGER* cm);
// A content-delivery pipe for the resource, appended to the content-delivery pipes.
int dk_cm_create_cdn_pipe(DK_CONNECT_MANAGER* cm, DK_RESOURCE* resource);
// The first pipe of a resource succeeded: its valid counter.
void dk_cm_count_valid(DK_CONNECT_MANAGER* cm, DK_RESOURCE* resource);
// Moves resource from one list to another (appended); ZS_ERR_NOT_PRESENT when it is not in from.
int dk_cm_move_resource(DK_CONNECT_MANAGER* cm, DK_RESOURCE* resource, zs_list* from, zs_list* to);

// Server keys: each map entry is a chain of DK_CM_SERVER_KEY (one per
// distinct address with that hash). forget moves a resource's address from
// known to removed; clear frees every chain and empties the map.
struct DK_CM_SERVER_KEY {
    char* address;               // "<scheme>://<host>:<port><path>", owned
    DK_RESOURCE* resource;       // the resource (null in the removed map)
    DK_CM_SERVER_KEY* next;      // next address with the same hash
};
int dk_cm_keys_forget_server(zs_map* known, zs_map* removed, DK_RESOURCE* resource);
void dk_cm_keys_clear(zs_map* map);
// Bumps the peer counters of stats: by source kind and by local and peer
// address kind (valid 1: the _valid counters, else _total).
void dk_cm_count_peer(uint32_t* stats, uint8_t from, uint8_t capability, int valid);

// Resource intake. Results: 0 (also for silent refusals), DK_ERR_CM_NO_FILE_INDEX,
// DK_ERR_CM_SERVER_KNOWN, DK_ERR_CM_PEER_KNOWN, DK_ERR_BAD_URL or a creation error.
int dk_connect_manager_add_server_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* url,
                                           uint32_t url_length, const char* ref_url, uint32_t ref_length,
                                           uint32_t from);
int dk_connect_manager_set_origin_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* url,
                                           uint32_t url_length, const char* ref_url, uint32_t ref_length,
                                           DK_RESOURCE** out_resource);
int dk_connect_manager_add_cdn_server_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* url,
                                               uint32_t url_length, const char* ref_url, uint32_t ref_length);
int dk_connect_manager_add_caller_server_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* url,
                                                  uint32_t url_length, const char* ref_url, uint32_t ref_length,
                                                  const char* cookie, uint32_t cookie_length);
int dk_connect_manager_add_peer_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* peer_id,
                                         const uint8_t* gcid, uint64_t file_size, uint8_t capability, uint32_t ip,
                                         uint32_t tcp_port, uint32_t udp_port, uint8_t level, uint8_t from);
int dk_connect_manager_add_cdn_peer_resource(DK_CONNECT_MANAGER* cm, int32_t file_index, const char* peer_id,
                                             const uint8_t* gcid, uint64_t file_size, uint8_t capability,
                                             uint32_t ip, uint32_t tcp_port, uint32_t udp_port, uint8_t level,
                                             uint8_t from);
// Adopts a pipe of a peer that connected to us (DK_ERR_CM_REFUSED, DK_ERR_CM_PEER_CONNECTED, DK_ERR_CM_NO_FILE_INDEX).
int dk_connect_manager_add_incoming_pipe(DK_CONNECT_MANAGER* cm, int32_t file_index, DK_RESOURCE* peer,
                                         DK_DATA_PIPE* pipe);
