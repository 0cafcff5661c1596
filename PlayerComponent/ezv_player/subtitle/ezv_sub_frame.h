// The pieces of the subtitle frame that need no engine: the due item of a
// text subtitle file (a cached index and a no-subtitle window make forward
// playback constant-time), joining an item's lines for display, and an SPU
// picture turned into premultiplied RGBA and placed in the caller's view.
#pragma once

#include <stdint.h>

#include "subtitle/ezv_sub_reader.h"

enum {
    EZV_SUB_NOTHING = 0,  // frame statuses
    EZV_SUB_CLEAR = 1,
    EZV_SUB_NEW = 2,
    EZV_SUB_SAME = 3,
};

#define EZV_SUB_NO_LOOKUP (-303.0)  // last lookup time after a reset

typedef struct ezv_sub_lookup {
    int32_t cached;              // index the next forward step starts from
    int32_t lo, hi;              // a key strictly between them has no item
    const ezv_sub_file* seen;    // the file of the last lookup
    ezv_sub_item* current;       // the item shown, or NULL
    double last_time;            // seconds of the last lookup
    int32_t text_changed;        // set whenever the text object must be redrawn
} ezv_sub_lookup;

// Process start: cached 0, window (-1, -1), no file, no item, no lookup yet.
void ezv_sub_lookup_init(ezv_sub_lookup* l);
// Makes the item of `file` at `key` (in the file's units) current, or none.
void ezv_sub_find_current(ezv_sub_lookup* l, const ezv_sub_file* file, int32_t key);
void ezv_sub_set_current(ezv_sub_lookup* l, ezv_sub_item* item);
// Gives a multi-line item one line, its lines joined by line feeds, ending
// at the latest end of them. 0, or -1 when memory is missing (item unchanged).
int ezv_sub_join(ezv_sub_item* item);

// A frame request for a loaded text file at t seconds (d = t less the
// subtitle delay): looks up again only when t moved past the last lookup or
// more than 1 s before it. *content is the shown text or NULL; the status.
int ezv_sub_file_frame(ezv_sub_lookup* l, const ezv_sub_file* file, double t, double d, float fps,
                       const char** content);

// Where a picture h rows high goes in a view of view_w x view_h for a video
// of video_w x video_h; *rect: left, top, right, bottom.
void ezv_sub_place(int view_w, int view_h, int video_w, int video_h, int h, int rect[4]);
// Converts planes of w x h into RGBA in `buffer` (capacity bytes); w is cut
// to a multiple of 4. Grey 15 or less is clear; otherwise A is the opacity
// and R, G, B the premultiplied grey. 1 drawn (*drawn_w set), 0 when
// w x h x 4 exceeds the capacity.
int ezv_sub_to_rgba(uint8_t* buffer, long capacity, int w, int h, const uint8_t* grey, const uint8_t* alpha,
                    int stride, int* drawn_w);

// ---- embedded text packets -------------------------------------------------

// A timestamp in stream time base units as whole seconds, rounded to nearest.
int64_t ezv_sub_whole_seconds(int64_t ts, int num, int den);
// Start and end in whole seconds of an SSA "Dialogue:" line (with or without
// its layer number); 1 when all values were there.
int ezv_sub_dialogue_times(const char* text, int64_t* start, int64_t* end);
// Adds the text of one embedded packet of kind 't', 'm' or 'a' to the
// embedded-text item: without an end every shown line goes first and the
// text lasts 4 s. 'm' text follows a 2-byte big-endian length; 'a' text
// follows the Dialogue fields, each "Dialogue: " in it giving a line.
// 1 when a line was added.
int ezv_sub_add_packet_text(ezv_sub_item* item, char kind, const uint8_t* data, int size, int64_t start,
                            int has_end, int64_t end);
