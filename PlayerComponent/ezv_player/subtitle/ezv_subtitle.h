// The subtitle manager: discovery of a movie's subtitles, the subtitle thread
// that loads the chosen one and feeds bitmap packets, and the process-wide
// subtitle state from which each request for the subtitle frame is answered.
#pragma once

#include <stdint.h>

#include "subtitle/ezv_sub_frame.h"
#include "subtitle/ezv_sub_reader.h"

typedef struct ezv_subtitle_selection {
    int file_number;      // 0 for an embedded subtitle
    int stream_number;    // embedded stream
    char path[1024];
    int flag;
} ezv_subtitle_selection;

// The caller's record of the subtitle frame, kept across requests.
typedef struct ezv_subtitle_frame {
    int32_t status;        // EZV_SUB_NOTHING, _CLEAR, _NEW or _SAME
    void* content;         // UTF-8 text (the engine's, valid until the next request) or the RGBA picture
    uint8_t* picture;      // picture buffer: allocated by the engine when NULL, freed by the caller
    int32_t is_picture;    // 1 for the bitmap kinds, 0 for text
    int32_t top, left, right, bottom;  // the picture's place in the caller's view
    int32_t picture_width, picture_height;  // the width a multiple of 4
    int32_t video_width, video_height;
    int32_t view_width, view_height;   // given by the caller
    int32_t picture_size;  // bytes of the picture buffer, set by the engine when it allocates it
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

// ---- what the engine calls --------------------------------------------------

void ezv_subtitle_global_init(void);
void ezv_subtitle_reset(void* instance);
void ezv_subtitle_release(void* instance);
void ezv_subtitle_stop_search(void* instance);
// Discovery for the instance's movie name with the handheld's directories,
// embedded titles included; fills out.
void ezv_subtitle_discover(void* instance, const char* name, int arg, FoundSubtitleList* out);
void ezv_subtitle_output(void* instance, int on);
// The frame request at a position (microseconds), under the subtitle mutex:
// 1 when the record has content.
int ezv_subtitle_frame_at(void* instance, int64_t position, ezv_subtitle_frame* out);
// The subtitle thread's entry; its argument is the instance's subtitle worker.
void* ezv_subtitle_thread(void* worker);

// ---- the process-wide subtitle state ---------------------------------------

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
    int output_on;               // subtitles are output (shared word)
    struct ezv_sub_file* file;   // the loaded text file, or NULL
    struct ezv_vobsub* vobsub;   // the open VobSub set, or NULL
    struct ezv_spu* spu;         // the bitmap decoder, or NULL
    ezv_sub_lookup lookup;       // the item shown and the text lookup's state
    ezv_sub_item embedded;       // collects the lines of embedded text packets
    float fps, delay;
    char source[16];             // what was loaded: "in" or the file's extension
    char codec_name[32];
    // Set by the subtitle thread while it runs: the FFmpeg back-end context
    // the frame request may read, and the video size.
    void* media;
    int video_width, video_height;
    int reset_pending;           // the next frame request answers "clear"
    int overflow;                // the packet queue was found full (shared word)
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
