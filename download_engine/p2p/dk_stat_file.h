// The statistics record file: "uac" in the statistics directory, a 16-byte
// head (uint64 16, uint64 0) and then small event records back to back
// (engine first start, start and exit; player source opened and closed).
// Written on the kernel thread and directly from the player's threads; one
// mutex serialises every writer and the directory text.
//
// Record (command 9101), little-endian:
//   int32 1, int32 0 (sequence), int32 record length - 12, int32 9101,
//   string version text, string of 16 zero bytes (peer id slot),
//   int32 seconds since 1970, int32 event, int32 source,
//   string payload (length 0 when none), int32 partner id.
// A string is an int32 length followed by that many bytes.
#pragma once

#include <cstdint>

#define DK_STAT_FILE_NAME "uac"
#define DK_STAT_HEAD_SIZE 16              // uint64 16, uint64 0
#define DK_STAT_RECORD_COMMAND 9101
#define DK_STAT_RECORD_MAX 2048           // a record is shorter than this
#define DK_STAT_RECORD_FIXED 44           // record bytes besides the version text and the peer id slot's 16
#define DK_STAT_PEER_SLOT 16              // zero bytes of the peer id slot
#define DK_STAT_FILE_LIMIT 1023999u       // largest file that still takes a record
#define DK_STAT_DIR_MAX 492               // longest directory text (without the added "/")
#define DK_STAT_PATH_SIZE 512             // directory, "/", "uac" and terminator fit

// Sources and their events.
enum {
    DK_STAT_SOURCE_ENGINE = 0,
    DK_STAT_SOURCE_PLAYER = 1,
    DK_STAT_EVENT_FIRST_START = 1,    // engine: first start or a new version
    DK_STAT_EVENT_START = 2,          // engine: start
    DK_STAT_EVENT_EXIT = 3,           // engine: exit
    DK_STAT_EVENT_SOURCE_OPENED = 1,  // player
    DK_STAT_EVENT_SOURCE_CLOSED = 2,  // player
};

// The directory text becomes path[0, length) followed by "/". -1 for a null
// path or a length above DK_STAT_DIR_MAX.
int dk_stat_file_set_stat_dir(const char* path, uint32_t length);
// The record file's path into out; -1 when no directory is set or out is too small.
int dk_stat_file_get_record_path(char* out, uint32_t size);
// Appends one record. -1 when the record would be DK_STAT_RECORD_MAX bytes or
// more, for a payload length without payload, or when no directory is set;
// ZS_ERR_END_OF_FILE when the file is full; file-system codes otherwise. Any thread.
int dk_stat_file_write_stat_record(int32_t source, int32_t event, const void* payload, uint32_t payload_length);
// Appends (engine, exit) when a directory is set; 0 otherwise.
int dk_stat_file_write_exit_record();
// Appends (engine, first start) when the file does not exist yet or new_version
// is set, then (engine, start).
int dk_stat_file_write_start_records(int32_t new_version);
// The partner id written into every later record (0 before).
void dk_stat_file_set_partner_id(int32_t partner_id);
