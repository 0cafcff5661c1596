// Text subtitle files: a file is recognised by its first lines as one of the
// formats of ezv_sub_formats, read item by item into a time-sorted array,
// given end times and trimmed where items barely overlap, and for two formats
// merged into stacked screens where items overlap. The embedded-subtitle path
// fills one more item line by line (ezv_sub_add_text, ezv_sub_clear_text).
#pragma once

#include <stdint.h>

#include "subtitle/ezv_stream.h"

enum {
    EZV_SUB_MAX_LINES = 20,          // text lines of one item
    EZV_SUB_LINE_SIZE = 1000,        // a file line: 999 bytes and a NUL
    EZV_SUB_WORK_SIZE = 4001,        // a reader's work line: 4,000 characters and a NUL
    EZV_SUB_EMBEDDED_SIZE = 513,     // an embedded line: 512 bytes and a NUL
    EZV_SUB_DETECT_LINES = 100,      // lines format detection looks at
    EZV_SUB_MAX_FAILURES = 5,        // conversion failures a file may have
};

// The engine's no-timestamp value: a line that never expires.
#define EZV_SUB_NO_PTS (-9223372036854775808.0)

typedef struct ezv_sub_item {
    int32_t lines;                     // text lines in use, 0 to 20
    uint32_t start;                    // hundredths of a second, or a frame number
    uint32_t end;                      // likewise; 0: not given by the file
    char* text[EZV_SUB_MAX_LINES];     // owned by the item
    double end_pts[EZV_SUB_MAX_LINES]; // seconds each embedded line expires at
    uint8_t alignment;                 // 0 not set; 1 to 9 numpad position
} ezv_sub_item;

typedef struct ezv_sub_file {
    ezv_sub_item* items;  // sorted by start
    char* name;           // the path that was read
    int32_t uses_time;    // 1: hundredths of a second, 0: frame numbers
    int32_t count;
    int32_t errors;       // lines that failed character conversion
} ezv_sub_file;

// Reads a file into items; NULL when the path is NULL or cannot be opened, no
// format is recognised, a reader fails, more than EZV_SUB_MAX_FAILURES lines
// fail conversion, memory runs out, or no item was read. `fps` only sets the
// default duration of frame-based items.
ezv_sub_file* ezv_sub_read_file(const char* path, float fps);
void ezv_sub_free_file(ezv_sub_file* file);
void ezv_sub_free_items(ezv_sub_item* items, int count);  // lines and array
void ezv_sub_clear_lines(ezv_sub_item* item);  // frees every line, whatever `lines` says

// Fills missing ends (start + 6 s) and, with `block`, trims overlaps up to
// 0.2 s on both sides and ends every other overlapping item before its next.
void ezv_sub_adjust_times(ezv_sub_item* items, int block, int count, int uses_time, float fps);
// Rebuilds sorted items so that overlapping ones show as stacked screens;
// takes `items` and gives a new array of *count items (NULL, everything
// freed, when memory runs out).
ezv_sub_item* ezv_sub_merge_overlaps(ezv_sub_item* items, int* count);

// Embedded items: appends text (markup stripped, split at "\N", "\n" and
// line ends) as lines expiring at `end_pts`; removes the lines due at `pts`
// (every line for EZV_SUB_NO_PTS): 1 when a line went.
void ezv_sub_add_text(ezv_sub_item* item, const char* text, int length, double end_pts);
int ezv_sub_clear_text(ezv_sub_item* item, double pts);

// ---- shared by the format readers ----------------------------------------

// What a reader answers: the item, NULL (no further entry, or a line failed
// conversion), or this error value (the file cannot be read).
#define EZV_SUB_READ_ERROR ((ezv_sub_item*)-1)

typedef ezv_sub_item* (*ezv_sub_read_fn)(ezv_stream* s, ezv_sub_item* item, int mode);
typedef void (*ezv_sub_post_fn)(ezv_sub_item* item);
typedef struct ezv_sub_reader {
    ezv_sub_read_fn read;
    ezv_sub_post_fn post;  // NULL: none
    const char* name;
} ezv_sub_reader;

// Formats, indexed as the format table ezv_sub_readers.
enum {
    EZV_SUB_MICRODVD, EZV_SUB_SUBRIP, EZV_SUB_SUBVIEWER, EZV_SUB_SAMI, EZV_SUB_VPLAYER,
    EZV_SUB_RT, EZV_SUB_SSA, EZV_SUB_PJS, EZV_SUB_MPSUB, EZV_SUB_AQT, EZV_SUB_SUBVIEWER2,
    EZV_SUB_SUBRIP09, EZV_SUB_JACOSUB, EZV_SUB_MPL2, EZV_SUB_GOOGLE, EZV_SUB_LYRICS, EZV_SUB_PSB,
    EZV_SUB_FORMATS,
    EZV_SUB_UNKNOWN = -1,
};
extern const ezv_sub_reader ezv_sub_readers[EZV_SUB_FORMATS];

// The format the first lines of a stream show in a line-end mode, with
// `uses_time`; EZV_SUB_UNKNOWN when none. Leaves the stream where it stopped.
int ezv_sub_detect(ezv_stream* s, int mode, int* uses_time);

// Reader state that outlives one item; ezv_sub_read_file starts every file
// afresh (ezv_sub_state_reset), so that no file is shifted by the one before.
typedef struct ezv_sub_state {
    uint32_t previous_end;    // end for the item before the next one placed
    int32_t lrc_offset;       // hundredths added to lyrics times
    float mpsub_multiplier;   // 100 for time-based files, 1 for frames
    float mpsub_position;     // MPSub running position, in the file's units
    int32_t jacosub_resolution;  // JACOsub time units per second
    int32_t jacosub_shift;       // JACOsub shift, in those units
    uint32_t sami_slack;      // hundredths the last SAMI item shows
    int32_t sami_scan;        // offset of the next unread byte of sami_line; -1: read a line
    int32_t item_failures;    // conversion failures while reading the current item
    int32_t file_failures;
    char sami_line[EZV_SUB_WORK_SIZE];  // the SAMI line being scanned
} ezv_sub_state;
ezv_sub_state* ezv_sub_state_get(void);
void ezv_sub_state_reset(void);

// A line of the file being read, converted to UTF-8 (room EZV_SUB_LINE_SIZE).
// NULL at the end, or when the line fails conversion (counted as a failure
// of the current item).
char* ezv_sub_read_line(ezv_stream* s, char* line, int mode);

// Copies text up to the first NUL, line feed, carriage return or "|" into a
// new string in *out, skips the line ends and "|" that follow, and returns
// the rest, or NULL when nothing follows (then also when *out could not be
// allocated: *out is NULL).
const char* ezv_sub_take_segment(const char* text, char** out);
// Fills slots from `first` with the segments of text, at most up to slot 19,
// and sets lines; 0, or -1 when a line could not be allocated.
int ezv_sub_split_text(ezv_sub_item* item, const char* text, int first);
void ezv_sub_trim(char* text);
// Ends the line collected in buffer at *end, trims it, adds a copy as the
// item's next line when it is not empty and a slot is free, and sets *end
// back to buffer; 0, or -1 when the copy could not be allocated.
int ezv_sub_sami_add_line(ezv_sub_item* item, char* buffer, char** end);
const char* ezv_sub_find_ci(const char* text, const char* part);
