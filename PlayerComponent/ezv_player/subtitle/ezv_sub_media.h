// What the subtitle system needs of the FFmpeg back-end beyond the facts of
// its context record (ff_dec_context): the titles of the embedded subtitle
// streams, the description of the stream in use, and the times and bytes of
// a queued subtitle packet. The FFmpeg back-end's library provides the table
// (ezv_sub_ffmpeg_media); the program installs it next to the decoder table.
// Without a table no embedded subtitle is listed or shown.
#pragma once

#include <stdint.h>

#include "subtitle/ezv_subtitle.h"

typedef struct ezv_sub_packet_info {
    const uint8_t* data;
    int size;
    int has_start;
    int64_t start;     // the pts in whole seconds (the stream's time base, rounded)
    int has_duration;  // the packet is a key packet with a positive duration
    int64_t duration;  // whole seconds, converted the same way
} ezv_sub_packet_info;

// The media's subtitle streams: stream numbers of the container.
typedef struct ezv_sub_streams {
    int first, count;  // the first subtitle stream and how many there are
    int current;       // the one the demuxer queues, -1 for none
    char kind;         // the kind letter of the stream in use ('t', 'a', 'v', ...), 0 for none
    int has_video;
} ezv_sub_streams;

typedef struct ezv_sub_media_ops {
    void (*list_embedded)(void* context, FoundSubtitleList* list);
    void (*streams)(void* context, ezv_sub_streams* out);
    // The demuxer queues the packets of this stream from now on.
    void (*select)(void* context, int stream_number);
    // Describes the stream in use to the context's owner (its subtitle type
    // becomes 1, or 2 for DVD bitmaps) and copies the description's source
    // text (16 bytes) and codec name (32 bytes): 1 described, 0 not.
    int (*open_subtitle)(void* context, char* source, char* codec_name);
    void (*packet_info)(void* context, void* packet, ezv_sub_packet_info* out);
} ezv_sub_media_ops;

void ezv_sub_set_media(const ezv_sub_media_ops* ops);  // NULL removes it
const ezv_sub_media_ops* ezv_sub_media(void);          // NULL when none is installed
