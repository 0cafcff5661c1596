// The hardware H.264 back-end of the decoder table. It wraps an FFmpeg
// back-end context, which opens, demultiplexes and decodes audio and
// subtitles. When the video is H.264 the platform decoder takes (not in AVI,
// at most 15 reference frames, avcC extradata with 4-byte NAL lengths, 4:2:0
// pictures), a section thread copies the video packets into short MP4
// sections, the platform's asset reader decodes each finished section to
// bi-planar 4:2:0 pictures, and decode hands them out with the packets'
// times. Two section slots alternate: the decoder reads one while the thread
// writes the other. Every other stream takes the software path: each
// operation forwards to the FFmpeg back-end (kind 4).
#pragma once

#include <stdint.h>

#include "decoder/ezv_decoder.h"
#include "decoder/ff_dec.h"

enum {
    IOS_H264_TIMES = 1000,         // sample times a section keeps
    IOS_H264_SECTION_LIMIT = 999,  // a section ends here even without a keyframe
    IOS_H264_BUDGET_START = 50,    // frames per section: first section
    IOS_H264_BUDGET_STEP = 10,     // growth per section
    IOS_H264_BUDGET_MAX = 100,
    IOS_H264_BUDGET_LARGE = 220,   // pictures wider than the screen's long side
    IOS_H264_OPEN_ATTEMPTS = 100,  // platform reader opens of one section
    IOS_H264_PREVIEW_PACKETS = 3,  // video packets copied for the preview picture after a seek
    IOS_H264_MAX_REFS = 15,
};

// Failure status (query code 1): whether the last section opened.
enum { IOS_H264_STATUS_OK = 0, IOS_H264_STATUS_FAILED = 1 };

typedef struct ios_h264_reader ios_h264_reader;  // the platform reader's objects of one section

typedef struct ios_h264_section {
    char path[1024];
    int count;        // samples; -1 once the rest was dropped (shared)
    int next;         // next sample index (decoder side)
    int64_t times[IOS_H264_TIMES];  // microseconds from the stream start, file order
    ios_h264_reader* reader;        // guarded by mutex
    ezv_mutex* mutex;
    int not_ready;    // 1 while written, or when its file or reader failed (shared)
    int end_of_input; // the input ended in this section (shared)
} ios_h264_section;

typedef struct ios_h264_dec_context {
    ff_dec_context* inner;  // first member: the FFmpeg back-end context
    int active;             // the hardware path is in use
    int current;            // slot the decoder reads (shared)
    int stop;               // a seek or close began: the thread leaves (shared)
    ezv_thread* thread;
    uint8_t* avcc;
    int avcc_length;
    uint8_t* luma;          // current picture
    uint8_t* chroma;
    uint8_t* chroma_next;
    int luma_row_bytes, chroma_row_bytes, chroma_row_bytes2;
    int full_range;         // the source is full-range 4:2:0
    int requested_format;   // ezv_pixel_format code asked for (shared)
    int native_format;      // always NV12
    ios_h264_section sections[2];
    int held_packet;        // the inner packet was read and starts the next section
    int switch_request, first_section_pending, app_inactive, write_request, switch_pending, opening;  // shared
    int buffering_percent;  // while a section is written (shared)
    ezv_block_in_fn block_in;
    void* block_in_arg;
    ezv_block_out_fn block_out;
    void* block_out_arg;
    int pool;               // a per-call release pool is held (codes 0 and 1)
    int budget, budget_max, budget_initial;  // frames per section
    int preview_pending;    // the first picture after a seek comes from the software decoder (shared)
    int64_t preview_time;   // microseconds of the preview picture shown; INT64_MIN for none
    int is_avi;
    void* owner;            // the engine instance
    // Section thread state.
    int input_ended;        // the input's end was read (shared)
    int64_t last_video_time;  // microseconds, of the last video packet
    int skip_to_keyframe;   // a section was cut without a keyframe: packets up to the next one are skipped
    int section_packets;    // packets of the section being written
    int64_t section_first_time, section_target_time;  // buffering estimate over an FLV keyframe index
} ios_h264_dec_context;

// The back-end's table for ezv_decoder_register.
const ezv_decoder_ops* ios_h264_dec_table(void);

// 1 when the video stream of an opened FFmpeg context qualifies for the
// hardware path.
int ios_h264_qualifies(const ff_dec_context* inner);
// The frame-skip decision against the owner's video clock: 1 drops the picture.
int ios_h264_skip_late(void* instance, int64_t t);
// The section directory of the process (created on first use, mode 0700);
// NULL when it cannot be made.
const char* ios_h264_section_dir(void);
