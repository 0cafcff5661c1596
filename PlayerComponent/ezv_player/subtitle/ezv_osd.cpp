// The OSD object list.
#include "subtitle/ezv_osd.h"

#include <stdlib.h>
#include <string.h>

namespace {

ezv_osd_obj* g_list;
int g_last_changed_type;
ezv_spu* g_spu;

const size_t kConfigPathSize = 260;

void set_flag(ezv_osd_obj* o, uint16_t flag, int on) {
    o->flags = (uint16_t)(on ? o->flags | flag : o->flags & ~flag);
}

// Lays one object out for the display; the SPU object takes the decoder's box.
void update_object(ezv_osd_obj* o, int dxs, int dys) {
    // Taken before the flags change, so the comparison near the end also marks an object that has
    // just disappeared as changed; one that is visible is marked in the SPU branch.
    int was_visible = o->flags & OSDFLAG_VISIBLE;
    set_flag(o, OSDFLAG_BBOX, 0);
    if (o->type == OSDTYPE_SPU && g_spu && ezv_spu_visible(g_spu)) {
        unsigned box[4];  // x1, x2, y1, y2
        // The decoder answers x1, x2, y1, y2 while the object keeps x1, y1, x2, y2, which is why
        // box[2] goes to bbox[1] and box[1] to bbox[2].
        ezv_spu_calc_bbox(g_spu, (unsigned)dxs, (unsigned)dys, box);
        o->bbox[0] = (int32_t)box[0];
        o->bbox[1] = (int32_t)box[2];
        o->bbox[2] = (int32_t)box[1];
        o->bbox[3] = (int32_t)box[3];
        o->flags |= OSDFLAG_BBOX | OSDFLAG_VISIBLE | OSDFLAG_CHANGED;
    } else {
        set_flag(o, OSDFLAG_VISIBLE, 0);  // text objects: no font, never shown
    }
    // Without a decoder box the object covers the whole display. A decoder box is cut to it
    // instead: x2 = 1930 becomes 1920 on a display 1920 wide.
    if (!(o->flags & OSDFLAG_BBOX)) {
        o->bbox[0] = 0;
        o->bbox[1] = 0;
        o->bbox[2] = dxs;
        o->bbox[3] = dys;
        o->flags |= OSDFLAG_BBOX;
    } else {
        if (o->bbox[0] < 0) o->bbox[0] = 0;
        if (o->bbox[1] < 0) o->bbox[1] = 0;
        if (o->bbox[2] > dxs) o->bbox[2] = dxs;
        if (o->bbox[3] > dys) o->bbox[3] = dys;
    }
    if ((o->flags & OSDFLAG_VISIBLE) != was_visible) o->flags |= OSDFLAG_CHANGED;
    o->dxs = dxs;
    o->dys = dys;
    set_flag(o, OSDFLAG_FORCE_UPDATE, 0);
}

}  // namespace

void ezv_osd_free_list(void) {
    while (g_list) {
        ezv_osd_obj* o = g_list;
        g_list = o->next;
        free(o->alpha_buffer);
        free(o->bitmap_buffer);
        free(o);
    }
}

void ezv_osd_init(void) {
    ezv_osd_free_list();
    static const uint8_t types[] = {OSDTYPE_OSD, OSDTYPE_SUBTITLE, OSDTYPE_PROGBAR, OSDTYPE_SPU, OSDTYPE_TELETEXT};
    for (uint8_t type : types) {
        ezv_osd_obj* o = (ezv_osd_obj*)calloc(1, sizeof *o);
        if (!o) return;
        o->type = type;
        o->allocated = -1;
        // Pushing at the head reverses the order of types[]. When calloc fails the list is shorter
        // but still well linked.
        o->next = g_list;
        g_list = o;
    }
}

ezv_osd_obj* ezv_osd_first(void) { return g_list; }

void ezv_osd_set_spu(ezv_spu* spu) { g_spu = spu; }

int ezv_osd_changed(int type) {
    int previous = g_last_changed_type;
    g_last_changed_type = type;
    for (ezv_osd_obj* o = g_list; o; o = o->next)
        if (o->type == type) o->flags |= OSDFLAG_FORCE_UPDATE;
    return previous;
}

int ezv_osd_update(int dxs, int dys) {
    int changed = 0;
    for (ezv_osd_obj* o = g_list; o; o = o->next) {
        // An object skipped here keeps the flags and box of its last layout. CHANGED stays set
        // until a draw clears it, so repeated updates report the same bit, 1 << 4 = 16 for the SPU
        // object.
        if (dxs != o->dxs || dys != o->dys || (o->flags & OSDFLAG_FORCE_UPDATE)) update_object(o, dxs, dys);
        if (o->flags & OSDFLAG_CHANGED) changed |= 1 << o->type;
    }
    return changed;
}

void ezv_osd_draw(void* ctx, int dxs, int dys, ezv_spu_draw_fn draw) {
    ezv_osd_update(dxs, dys);
    for (ezv_osd_obj* o = g_list; o; o = o->next) {
        if (o->flags & OSDFLAG_VISIBLE) {
            if (o->type == OSDTYPE_SPU) {
                // VISIBLE dates from the last layout, so the image may have expired since;
                // ezv_spu_draw_scaled checks the time again and then draws nothing.
                if (g_spu) ezv_spu_draw_scaled(ctx, g_spu, (unsigned)o->dxs, (unsigned)o->dys, draw);
            } else if (o->allocated > 0) {
                draw(ctx, o->bbox[0], o->bbox[1], o->bbox[2] - o->bbox[0], o->bbox[3] - o->bbox[1],
                     o->bitmap_buffer, o->alpha_buffer, o->stride);
            }
            memcpy(o->old_bbox, o->bbox, sizeof o->bbox);
            o->flags |= OSDFLAG_OLDBBOX;
        }
        set_flag(o, OSDFLAG_CHANGED, 0);
    }
}

void ezv_osd_draw_ext(void* ctx, int dxs, int dys, int, int, int, int, int, int, ezv_spu_draw_fn draw) {
    ezv_osd_draw(ctx, dxs, dys, draw);
}

char* ezv_osd_config_path(const char* name) {
    char* path = (char*)calloc(1, kConfigPathSize);
    // At most 259 bytes are copied into zeroed memory, so the last byte stays 0 and ends the
    // string. A null name gives an empty string.
    if (path && name) strncpy(path, name, kConfigPathSize - 1);
    return path;
}
