// The subtitle manager's entry points as the engine calls them. Until the
// manager lands they keep no subtitle: discovery finds nothing, a load is
// remembered by the engine only, and no frame has an item.
#pragma once

#include <stdint.h>

typedef struct ezv_subtitle_selection {
    int file_number;      // 0 for an embedded subtitle
    int stream_number;    // embedded stream
    char path[1024];
    int flag;
} ezv_subtitle_selection;

typedef struct ezv_subtitle_frame {
    int32_t words[2];     // the second is nonzero when an item is due
    void* item;
} ezv_subtitle_frame;

typedef struct FoundSubtitleList {
    int count;
    char paths[8][1024];
} FoundSubtitleList;

void ezv_subtitle_global_init(void);
void ezv_subtitle_reset(void* instance);
void ezv_subtitle_release(void* instance);
void ezv_subtitle_stop_search(void* instance);
// Local discovery for a name; fills the list (none found yet).
void ezv_subtitle_discover(const char* name, int arg, FoundSubtitleList* out);
void ezv_subtitle_output(void* instance, int on);
// Fills the item due at a position (microseconds); 0 when none is due.
int ezv_subtitle_frame_at(void* instance, int64_t position, ezv_subtitle_frame* out);
