// The subtitle manager's entry points before the manager exists.
#include "subtitle/ezv_subtitle.h"

#include <string.h>

#include "engine/ezv_platform.h"

void ezv_subtitle_global_init(void) {}
void ezv_subtitle_reset(void*) {}
void ezv_subtitle_release(void*) {}
void ezv_subtitle_stop_search(void*) {}
void ezv_subtitle_discover(const char* name, int arg, FoundSubtitleList* out) {
    // The search gets the platform's home and configuration directories, so callers supply only
    // the name and argument.
    ezv_sub_discover_in(out, name, arg, ezv_get_home_dir(), ezv_get_config_dir(), nullptr, nullptr);
}
void ezv_subtitle_output(void*, int) {}
int ezv_subtitle_frame_at(void*, int64_t, ezv_subtitle_frame* out) {
    // Clears the frame so that a caller ignoring the 0 result does not read uninitialised fields.
    memset(out, 0, sizeof(*out));
    return 0;
}
