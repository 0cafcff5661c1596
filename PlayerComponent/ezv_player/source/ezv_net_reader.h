// The network reader: the byte source behind every URL that is not a local
// file. It reads a video-on-demand task of the download engine into a ring
// and serves sequential reads and seeks from it; a read that finds the ring
// dry before the end of the file answers EZV_NET_NOT_YET with what it had.
// Every operation takes the reader that a create operation returned.
#pragma once

#include <stdint.h>

struct ezv_open_record;

// Results of ezv_net_reader_read besides a byte count.
enum {
    EZV_NET_STOPPED = -1,      // stopped, or reads refused until the next seek
    EZV_NET_TASK_FAILED = -2,  // the download task failed
    EZV_NET_NOT_YET = -3,      // the rest of the range is not downloaded yet
};

typedef struct ezv_net_reader ezv_net_reader;
// Called on the reader's thread when a read of its task failed for good.
typedef void (*ezv_net_failure_fn)(ezv_net_reader* reader, void* user);

// The network layer: ready once initialised with the engine's directory;
// nonzero on success.
int ezv_net_init(const char* dir);
void ezv_net_set_failure_handler(ezv_net_failure_fn fn, void* user);

// A reader for a URL, or for an open record (borrowed: it must outlive the
// reader); NULL when the URL is empty, the layer is not ready or no task starts.
ezv_net_reader* ezv_net_reader_create(const char* url);
ezv_net_reader* ezv_net_reader_create_with_record(const char* url, struct ezv_open_record* record);
void ezv_net_reader_close(ezv_net_reader* reader);
void ezv_net_reader_stop(ezv_net_reader* reader);  // reads answer EZV_NET_STOPPED from now on
void ezv_net_reader_pause(ezv_net_reader* reader);  // parks the reader thread
void ezv_net_reader_resume(ezv_net_reader* reader);
void ezv_net_reader_set_active(ezv_net_reader* reader, int active);  // 0 suspends fetching
void ezv_net_reader_set_chunk_size(ezv_net_reader* reader, int bytes);

// On entry *length is the count wanted, on return the count copied. Result:
// the count, EZV_NET_NOT_YET with a short count, EZV_NET_STOPPED or
// EZV_NET_TASK_FAILED with 0, or 0 with 0 when there is nothing to read.
int ezv_net_reader_read(uint8_t* buffer, int* length, ezv_net_reader* reader);
uint64_t ezv_net_reader_seek(uint64_t offset, ezv_net_reader* reader);  // the offset clamped to the size
uint64_t ezv_net_reader_get_size(ezv_net_reader* reader);               // 1 while unknown
uint64_t ezv_net_reader_get_read_pos(ezv_net_reader* reader);
uint64_t ezv_net_reader_get_download_pos(ezv_net_reader* reader);  // end of the contiguous download
uint64_t ezv_net_reader_get_fetch_pos(ezv_net_reader* reader);     // end of the bytes held for reads
uint32_t ezv_net_reader_get_bitrate(ezv_net_reader* reader);       // bits per second, 0 unknown
int ezv_net_reader_get_rate(ezv_net_reader* reader);               // the task's speed / 128
int ezv_net_reader_get_block_percent(ezv_net_reader* reader);      // 0..100 of the buffering episode
int ezv_net_reader_is_complete(ezv_net_reader* reader);
uint32_t ezv_net_reader_get_task_id(ezv_net_reader* reader);

// Buffering and seeking support for the control thread.
void ezv_net_reader_block_in(ezv_net_reader* reader, int seconds);  // a buffering episode for seconds of media
void ezv_net_reader_mark_buffering(ezv_net_reader* reader);         // the episode counts from here
void ezv_net_reader_refuse_reads(ezv_net_reader* reader);
void ezv_net_reader_accept_reads(ezv_net_reader* reader);
// Hands the play statistics to the task; 1 when length >= 72 and they were taken.
int ezv_net_reader_report(ezv_net_reader* reader, const void* record, int length);
