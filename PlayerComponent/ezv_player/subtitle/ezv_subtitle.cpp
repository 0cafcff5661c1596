// The subtitle manager's process-wide state, loading and the entry points
// the engine calls.
#include "subtitle/ezv_subtitle.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <ass/ass.h>

#include "engine/ezv_instance.h"
#include "subtitle/ezv_osd.h"
#include "subtitle/ezv_sub_charset.h"
#include "subtitle/ezv_sub_media.h"
#include "subtitle/ezv_sub_output.h"
#include "subtitle/ezv_vobsub.h"

namespace {

// Only two parts of the zeroed state need another start value: output is on, and the lookup is set
// up by its own function. g_loaded is built from this at static initialisation.
ezv_sub_loaded make_loaded() {
    ezv_sub_loaded loaded{};
    loaded.output_on = 1;
    ezv_sub_lookup_init(&loaded.lookup);
    return loaded;
}

ezv_sub_loaded g_loaded = make_loaded();
ASS_Library* g_ass = nullptr;
const ezv_sub_media_ops* g_media = nullptr;

// Installed in place of libass's default handler, which prints to stderr.
void ass_message(int, const char* fmt, va_list args, void*) {
    char buffer[1024];
    vsnprintf(buffer, sizeof buffer, fmt, args);  // formatted and dropped
}

// The opener that ezv_sub_load_file passes to ezv_vobsub_load_for_movie. It stores the set in
// g_loaded itself, so the caller only tests the returned pointer; a failed open stores NULL.
void* vobsub_opened(const char* base, const char* ifo, int force, ezv_spu** spu) {
    g_loaded.vobsub = ezv_vobsub_open(base, ifo, force, spu);
    return g_loaded.vobsub;
}

}  // namespace

ezv_sub_loaded* ezv_sub_loaded_get(void) { return &g_loaded; }

void ezv_sub_set_media(const ezv_sub_media_ops* ops) { ezv_store_ptr((void**)&g_media, (void*)ops); }
const ezv_sub_media_ops* ezv_sub_media(void) {
    return static_cast<const ezv_sub_media_ops*>(ezv_load_ptr((void* const*)&g_media));
}

void ezv_sub_global_init(void) {
    ezv_osd_init();
    // A repeated call stops here, so one library serves the process. If ass_library_init failed,
    // g_ass is still null and the next call tries again.
    if (g_ass != nullptr) return;
    char* fonts = ezv_osd_config_path("fonts");
    g_ass = ass_library_init();
    if (g_ass != nullptr) {
        ass_set_message_cb(g_ass, ass_message, nullptr);
        ass_set_fonts_dir(g_ass, fonts);
        ass_set_extract_fonts(g_ass, 1);
        ass_set_style_overrides(g_ass, nullptr);
    }
    // libass keeps its own copy of the directory name, so the string can go.
    free(fonts);
}

// Frees nothing; that is the work of ezv_sub_release. Setting the selected stream back to -1
// matters for the next VobSub set, whose "langidx:" line is taken only while the selection is -1.
void ezv_sub_reset_state(void) {
    ezv_vobsub_select(-1);
    g_loaded.lookup.last_time = EZV_SUB_NO_LOOKUP;
    ezv_store(&g_loaded.output_on, 1);
    g_loaded.fps = 0;
}

// At each open: nothing of the previous movie is pending.
static void reset_pending_words(void) {
    // Kept apart from ezv_sub_reset_state, which load_selection also calls during playback: an
    // overflow noted then must stay set until the subtitle thread has flushed for it.
    g_loaded.reset_pending = 0;
    ezv_store(&g_loaded.overflow, 0);
}

void ezv_sub_release(void) {
    ezv_spu_free(g_loaded.spu);
    g_loaded.spu = nullptr;
    // The OSD must not be left with the decoder just freed.
    ezv_osd_set_spu(nullptr);
    ezv_sub_free_file(g_loaded.file);
    g_loaded.file = nullptr;
    ezv_vobsub_free(g_loaded.vobsub);
    g_loaded.vobsub = nullptr;
    ezv_vobsub_select(-1);
    // The current item may belong to the file freed above, so it goes with it.
    g_loaded.lookup.current = nullptr;
    if (g_ass != nullptr) ass_clear_fonts(g_ass);
}

void ezv_sub_free_text_file(void) {
    if (g_loaded.file != nullptr) {
        ezv_sub_free_file(g_loaded.file);
        g_loaded.file = nullptr;
        g_loaded.lookup.current = nullptr;
    }
    // Text already drawn would outlast its file, so the pixels of the visible subtitle objects are
    // zeroed; the objects and their flags stay as they are.
    for (ezv_osd_obj* o = ezv_osd_first(); o != nullptr; o = o->next) {
        if (o->type != OSDTYPE_SUBTITLE || !(o->flags & OSDFLAG_VISIBLE) || o->stride <= 0) continue;
        int rows = o->bbox[3] - o->bbox[1];
        if (rows <= 0) continue;
        // The box gives the rows and the stride the bytes per row: a box from 400 to 440 with a
        // stride of 720 clears 40 * 720 = 28,800 bytes. The bitmap buffer is cleared by the same
        // size.
        if (o->alpha_buffer != nullptr) memset(o->alpha_buffer, 0, (size_t)rows * o->stride);
        if (o->bitmap_buffer != nullptr) memset(o->bitmap_buffer, 0, (size_t)rows * o->stride);
    }
}

int ezv_sub_load_file(int, const char* path, int* kind) {
    g_loaded.source[0] = g_loaded.codec_name[0] = '\0';
    if (path == nullptr || strchr(path, '/') == nullptr) return -1;
    const char* dot = strrchr(path, '.');
    // Only three-character extensions pass: "/a/b.srt" gives "srt" as source and codec name, while
    // "/a/b.json" is refused.
    if (dot == nullptr || strlen(dot + 1) != 3) return -1;
    snprintf(g_loaded.source, sizeof g_loaded.source, "%s", dot + 1);
    snprintf(g_loaded.codec_name, sizeof g_loaded.codec_name, "%s", dot + 1);
    // An index that cannot be opened as a VobSub set is not refused here; it goes on to the text
    // path below.
    if (strcasecmp(dot + 1, "idx") == 0 &&
        ezv_vobsub_load_for_movie(path, nullptr, &g_loaded.spu, vobsub_opened) != nullptr) {
        ezv_vobsub_set_from_lang(g_loaded.vobsub, "");
        *kind = EZV_SUB_KIND_VOBSUB;
        return 0;
    }
    char converted[1024];
    if (ezv_sub_convert_to_utf8(path, converted) != 1) return -1;
    // The old text file is given up only once the conversion has succeeded.
    ezv_sub_free_text_file();
    // The frame rate of 0 matters only to frame-based formats, which use it for default durations.
    g_loaded.file = ezv_sub_read_file(converted, 0);
    if (g_loaded.file == nullptr) return -1;
    *kind = EZV_SUB_KIND_TEXT_FILE;
    return 0;
}

void ezv_subtitle_global_init(void) { ezv_sub_global_init(); }
void ezv_subtitle_reset(void*) {
    ezv_sub_reset_state();
    reset_pending_words();
}
void ezv_subtitle_release(void*) { ezv_sub_release(); }
void ezv_subtitle_stop_search(void*) {}

void ezv_subtitle_discover(void* instance, const char* name, int arg, FoundSubtitleList* out) {
    ezv_player_instance* inst = static_cast<ezv_player_instance*>(instance);
    const ezv_sub_media_ops* media = ezv_sub_media();
    // Without an instance or a media table the search still covers files; only the embedded titles
    // are left out.
    void* context = inst != nullptr ? ezv_decoder_get_ffmpeg_context(ezv_load_ptr(&inst->decoder)) : nullptr;
    ezv_sub_discover_in(out, name, arg, ezv_get_home_dir(), ezv_get_config_dir(),
                        media != nullptr ? media->list_embedded : nullptr, context);
}

// While this is 0 the subtitle thread neither loads nor feeds, so a requested load waits until
// output is on again.
void ezv_subtitle_output(void*, int on) { ezv_store(&g_loaded.output_on, on ? 1 : 0); }

int ezv_subtitle_frame_at(void* instance, int64_t position, ezv_subtitle_frame* out) {
    ezv_sub_get_frame(static_cast<ezv_player_instance*>(instance), position, out);
    return out->content != nullptr;
}
