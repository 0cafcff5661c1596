// Byte sources under the decoder: the engine's view of the file and network
// sources behind a URL, the open-record registry, and the network layer's
// entry points. Until the byte sources and the network reader land, no URL
// has a source: every lookup answers NULL and every call on a NULL source
// does nothing, so the engine's paths "with a byte source" are not taken.
#pragma once

#include <stdint.h>

#include "decoder/ezv_decoder.h"

// The open record of a source: URL, name, download task and cookie.
typedef struct ezv_open_record {
    char url[1024];
    char name[1024];
    int task_id;
    char cookie[1024];
    int cookie_flag;
} ezv_open_record;

// The pseudo host under which open records are named in URLs.
#define EZV_RECORD_HOST "ezv-record.invalid"

typedef int (*ezv_closing_check_fn)(const char* url);  // 1 when the URL's instance is closing
typedef void (*ezv_task_failed_fn)(void* source);        // the source's download task failed

int ezv_net_global_init(const char* dir);  // nonzero on success
void ezv_source_fill_ops(ezv_source_ops* ops);
void ezv_source_set_abort_check(ezv_closing_check_fn fn);
void ezv_source_set_task_failed_handler(ezv_task_failed_fn fn);

// Open records: a copy registered under a random token until removed.
uint64_t ezv_source_register_record(const ezv_open_record* record);  // 0 when it cannot
void ezv_source_unregister_record(uint64_t token);
int ezv_source_find_record(uint64_t token, ezv_open_record* out);    // 1 found

void* ezv_source_find(const char* url);  // the source opened for a URL, NULL for none
void ezv_source_set_block_in_handler(void* source, ezv_block_in_fn fn, void* arg);
void ezv_source_set_block_out_handler(void* source, ezv_block_out_fn fn, void* arg);
int ezv_source_failed_code(void* source);  // -1 or -2 on failure, else 0
int64_t ezv_source_size(void* source);
int64_t ezv_source_read_position(void* source);
int64_t ezv_source_downloaded(void* source);  // contiguous downloaded bytes
int ezv_source_is_complete(void* source);
int ezv_source_rate(void* source);            // bits per second
int64_t ezv_source_media_bitrate(void* source);  // bytes per second, 0 unknown
int ezv_source_episode_progress(void* source);   // percent of the buffering episode
void ezv_source_start_episode(void* source);
void ezv_source_block_in(void* source, int seconds);
void ezv_source_pause(void* source);
void ezv_source_resume(void* source);
void ezv_source_stop(void* source);
void ezv_source_refuse_reads(void* source);
void ezv_source_accept_reads(void* source);
void ezv_source_hand_report(void* source, const uint32_t* report, int words);
int ezv_source_vod_task(void* source);
void ezv_source_set_reader_active(void* source, int active);
int ezv_source_set_read_chunk(void* source, int bytes);  // -1 without a network source
