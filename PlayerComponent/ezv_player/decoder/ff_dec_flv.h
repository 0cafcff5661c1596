// The FLV keyframe index: the "times" and "filepositions" arrays of a file's
// first script-data tag (onMetaData), read by our own AMF0 scan before the
// demuxer opens, and the two lookups over them: the file position to seek to
// for a time, and the playable time at a downloaded byte offset.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    FF_FLV_MAX_KEYFRAMES = 32768,  // entries kept of each array
    FF_FLV_MAX_NAME = 253,         // a longer entry name ends the scan
    FF_FLV_MIN_SCRIPT_BODY = 19,   // shorter script tags are not scanned
};

typedef struct ff_flv_index {
    double* times;      // seconds
    double* positions;  // byte offsets of the keyframe tags
    int count;          // the smaller of the two counts; 0: no index, arrays released
    int times_count;
    int positions_count;
} ff_flv_index;

// 1 when the first bytes are an FLV file header.
int ff_flv_is_header(const uint8_t* bytes, size_t length);
// Scans one script-data tag body; replaces (and releases) any index in out.
// Every length is checked against the body; a malformed body keeps what was
// stored before the fault.
void ff_flv_scan_script(const uint8_t* body, size_t length, ff_flv_index* out);
// Reads the index of a local FLV file: the first script-data tag, when its
// timestamp is 0. 1 when an index was found.
int ff_flv_read_index(const char* path, ff_flv_index* out);
void ff_flv_index_free(ff_flv_index* index);
// The file position of the keyframe at or before target_ms (the first one for
// earlier targets); -1 when the index cannot seek (no index, negative target).
int64_t ff_flv_seek_position(const ff_flv_index* index, int64_t target_ms);
// Milliseconds of the first keyframe at or after offset; -1 no index, -2 the
// offset is at or beyond the last keyframe.
int64_t ff_flv_time_of_offset(const ff_flv_index* index, uint64_t offset);
