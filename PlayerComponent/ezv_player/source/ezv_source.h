// Byte sources under the decoder: a local file read with the C library, or a
// network reader over a video-on-demand task. Every open source is kept in
// one process-wide list by URL, so the instance finds the source the decoder
// opened for it. A network read that runs ahead of the download reports a
// buffering start and waits, polling every 100 ms, until the data is there or
// the instance of its URL closes. Open records cross as URLs that name a
// registered copy by token, never by address.
//
// Every handle operation does nothing and answers 0 for a NULL handle.
#pragma once

#include <stdint.h>

#include "decoder/ezv_decoder.h"

// The open record of a source: URL, name, download task and cookie.
typedef struct ezv_open_record {
    char url[1024];
    char name[1024];
    int task_id;       // a video-on-demand task to read instead of the URL
    char cookie[1024];
    int cookie_flag;   // the task's play-only flag
} ezv_open_record;

// The pseudo host under which open records are named in URLs:
// "http://" EZV_RECORD_HOST "/" token "l/" record size "/" name.
#define EZV_RECORD_HOST "ezv-record.invalid"

// Answers of a file source to the rate query (bits per second).
#define EZV_FILE_SOURCE_RATE 16384

typedef int (*ezv_closing_check_fn)(const char* url);  // 1 when the URL's instance is closing or gone
typedef void (*ezv_task_failed_fn)(void* source, void* arg);  // the source's download task failed

// Set-up, once per process, by the engine's global init.
int ezv_net_global_init(const char* dir);  // the network layer; nonzero on success
void ezv_source_fill_ops(ezv_source_ops* ops);
void ezv_source_set_abort_check(ezv_closing_check_fn fn);
// The handler for failed download tasks; the layer's own hook finds the
// handle of the failing reader and calls fn with it.
void ezv_source_set_failure_handler(ezv_task_failed_fn fn, void* arg);

// Open records: a copy registered under a random token until removed.
uint64_t ezv_source_register_record(const ezv_open_record* record);  // 0 when it cannot
void ezv_source_unregister_record(uint64_t token);
int ezv_source_find_record(uint64_t token, ezv_open_record* out);    // 1 found

// The five operations handed to the decoder.
void* ezv_source_open(const char* url);  // NULL when no reader or file opens
void ezv_source_close(void* source);
// Bytes read, 0 at the end, -1 stopped or refused, -2 the download task failed.
int ezv_source_read(uint8_t* buffer, int size, void* source);
int64_t ezv_source_seek(int64_t offset, void* source);  // the position reached
uint64_t ezv_source_get_size(void* source);

// The first source opened for url and not yet closed, NULL for none.
void* ezv_source_find(const char* url);
void ezv_source_set_block_in_handler(void* source, ezv_block_in_fn fn, void* arg);
void ezv_source_set_block_out_handler(void* source, ezv_block_out_fn fn, void* arg);
int ezv_source_failed_code(void* source);  // -1 or -2 when the last read answered so, else 0

// Queries and controls; a file source answers as a complete download.
int64_t ezv_source_get_download_pos(void* source);  // contiguous downloaded bytes; file: its size
int64_t ezv_source_get_read_pos(void* source);
int64_t ezv_source_get_bitrate(void* source);    // media bytes per second, 0 unknown
int ezv_source_get_rate(void* source);           // download bits per second
void ezv_source_mark_buffering(void* source);    // a buffering episode starts
int ezv_source_get_block_percent(void* source);  // progress of the episode; file: 100
void ezv_source_block_in(void* source, int seconds);
int ezv_source_is_complete(void* source);        // file: 1
void ezv_source_stop(void* source);              // reads answer -1 from now on
void ezv_source_refuse_reads(void* source);      // until accepted or a seek
void ezv_source_accept_reads(void* source);
int ezv_source_set_chunk_size(void* source, int bytes);  // -1 for a file source
void ezv_source_set_active(void* source, int active);
int ezv_source_get_task_id(void* source);
// Suspend: the reader thread parks and a waiting read parks at its pause
// point until resume.
void ezv_source_pause(void* source);
void ezv_source_resume(void* source);
// Hands the play statistics (length bytes) to the reader; file: 1.
int ezv_source_report(void* source, const void* record, int length);
