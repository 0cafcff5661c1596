// The on-screen object list that subtitle drawing walks on every video
// update: a status text, the text subtitle, a progress bar, the bitmap (SPU)
// subtitle and a teletext page. Code that changes what an object shows marks
// its type; the next draw refreshes the marked objects (all of them when the
// display size changed) and hands every visible one to the draw callback.
// Only the SPU object can become visible: no glyph font is loaded, so the
// text objects stay invisible and allocate nothing. The list is process-wide
// and has no lock: every call is made under the subtitle mutex.
#pragma once

#include <stdint.h>

#include "subtitle/ezv_spu.h"

// Object types.
#define OSDTYPE_OSD 1
#define OSDTYPE_SUBTITLE 2
#define OSDTYPE_PROGBAR 3
#define OSDTYPE_SPU 4
#define OSDTYPE_TELETEXT 6

// Object flags.
#define OSDFLAG_VISIBLE 0x01
#define OSDFLAG_CHANGED 0x02
#define OSDFLAG_BBOX 0x04
#define OSDFLAG_OLDBBOX 0x08
#define OSDFLAG_FORCE_UPDATE 0x10

typedef struct ezv_osd_obj {
    struct ezv_osd_obj* next;
    uint8_t type;
    uint16_t flags;
    int32_t dxs, dys;            // display size of the last layout
    int32_t bbox[4];             // x1, y1, x2, y2 on that display
    int32_t old_bbox[4];         // the box as last drawn
    int32_t stride;              // text objects' buffers
    int32_t allocated;           // -1: never sized
    uint8_t* alpha_buffer;
    uint8_t* bitmap_buffer;
} ezv_osd_obj;

// Frees an existing list, then creates one object of each type; the list
// runs 6, 4, 3, 2, 1.
void ezv_osd_init(void);
void ezv_osd_free_list(void);
ezv_osd_obj* ezv_osd_first(void);  // the list's head, NULL when none

// The decoder the SPU object shows (the subtitle manager's current one, NULL
// for none). The list never frees it.
void ezv_osd_set_spu(ezv_spu* spu);

// Records type and forces its objects to refresh; answers the type recorded
// by the previous call (0 at first).
int ezv_osd_changed(int type);
// Lays out the objects for dxs x dys; bit (1 << type) for each changed one.
int ezv_osd_update(int dxs, int dys);
// Updates, then draws every visible object and clears the changed flags.
void ezv_osd_draw(void* ctx, int dxs, int dys, ezv_spu_draw_fn draw);
// The same; borders and source size are not used.
void ezv_osd_draw_ext(void* ctx, int dxs, int dys, int left, int top, int right, int bottom, int src_w,
                      int src_h, ezv_spu_draw_fn draw);

// A new 260-byte string: the data-directory prefix (empty in this engine)
// followed by name, cut to 259 characters. The caller frees it with free().
char* ezv_osd_config_path(const char* name);
