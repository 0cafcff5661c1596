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

enum {
    EZV_SUB_FOUND_MAX = 100,   // entries of the found list
    EZV_SUB_TEXT_SIZE = 1024,
    EZV_SUB_FOUND_ANY = 1,     // flag: an embedded subtitle or a matching file
    EZV_SUB_FOUND_OTHERS = 2,  // flag: subtitle files that do not match were seen
};

// The subtitles found for a movie: embedded titles first, then full paths of
// matching files, then other subtitle files of the same directories.
typedef struct FoundSubtitleList {
    char name[EZV_SUB_TEXT_SIZE];       // the movie name discovery ran for
    char directory[EZV_SUB_TEXT_SIZE];  // up to its last '/'; "" unless it begins with '/'
    char stem[EZV_SUB_TEXT_SIZE];
    char entries[EZV_SUB_FOUND_MAX][EZV_SUB_TEXT_SIZE];
    int count;           // entries in use, embedded titles included
    int embedded_count;  // the media's subtitle stream count
    uint8_t flags;       // EZV_SUB_FOUND_*
} FoundSubtitleList;

// Appends the titles of the media's embedded subtitle streams to a list.
typedef void (*ezv_sub_embedded_fn)(void* media, FoundSubtitleList* list);

// Discovery for a movie name into a zeroed list: NULL for a web address
// other than the download engine's pseudo-host. Searches the movie's
// directory, then those of "<home>Documents/" and "<config>RWWifi/",
// "<config>RWDownload/", "<config>RWVMRTrans/" that differ from it. With
// `arg` non-zero, files that do not match are not listed.
FoundSubtitleList* ezv_sub_discover_in(FoundSubtitleList* list, const char* name, int arg, const char* home,
                                       const char* config, ezv_sub_embedded_fn embedded, void* media);
// The file name's characters before its first '.', less the last of them;
// the whole name when it begins with '.' or is empty.
void ezv_sub_stem(const char* file_name, char* out, int size);
// Appends "内嵌字幕 - <title>", or "内嵌字幕 - <number>" without a title.
void ezv_sub_add_embedded_title(FoundSubtitleList* list, const char* title, int number);

void ezv_subtitle_global_init(void);
void ezv_subtitle_reset(void* instance);
void ezv_subtitle_release(void* instance);
void ezv_subtitle_stop_search(void* instance);
// Local discovery for a name with the handheld's directories; fills the list.
void ezv_subtitle_discover(const char* name, int arg, FoundSubtitleList* out);
void ezv_subtitle_output(void* instance, int on);
// Fills the item due at a position (microseconds); 0 when none is due.
int ezv_subtitle_frame_at(void* instance, int64_t position, ezv_subtitle_frame* out);

// ---- the process-wide subtitle state ---------------------------------------

struct ezv_sub_file;
struct ezv_vobsub;
struct ezv_spu;

enum {  // subtitle kinds
    EZV_SUB_KIND_NONE = 0,
    EZV_SUB_KIND_EMBEDDED_TEXT = 1,
    EZV_SUB_KIND_EMBEDDED_BITMAP = 2,
    EZV_SUB_KIND_TEXT_FILE = 3,
    EZV_SUB_KIND_VOBSUB = 4,
};

typedef struct ezv_sub_loaded {
    uint8_t output_on;           // subtitles are output
    struct ezv_sub_file* file;   // the loaded text file, or NULL
    struct ezv_vobsub* vobsub;   // the open VobSub set, or NULL
    struct ezv_spu* spu;         // the bitmap decoder, or NULL
    void* current;               // the item shown (an ezv_sub_item), or NULL
    double last_lookup;          // seconds; EZV_SUB_NO_LOOKUP after a reset
    float fps, delay;
    char source[16];             // what was loaded: "in" or the file's extension
    char codec_name[32];
} ezv_sub_loaded;

ezv_sub_loaded* ezv_sub_loaded_get(void);
// Once per process: the OSD and the libass library.
void ezv_sub_global_init(void);
void ezv_sub_reset_state(void);
// Frees the decoder, the text file and the VobSub set; no item is shown.
void ezv_sub_release(void);
// Loads an external subtitle: ".idx" as a VobSub set (kind 4), else a text
// file (kind 3), converted to UTF-8 first. 0 with *kind set, or -1.
int ezv_sub_load_file(int flag, const char* path, int* kind);
