// The FFmpeg back-end of the decoder table. A context opens one local media
// file with a fixed set of container demuxers and no nested opens, picks one
// video, one audio and the subtitle streams, reads packets into the engine's
// queues, decodes video (late pictures dropped) into the engine's output
// format, decodes audio into 16-bit interleaved samples of at most two
// channels, seeks (FLV files with a short keyframe index by its file
// positions) and answers the stream facts. Our own state lives here, never in
// FFmpeg's records.
#pragma once

#include <stdint.h>

#include "decoder/ezv_decoder.h"
#include "decoder/ff_dec_flv.h"

struct AVFormatContext;
struct AVStream;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

enum { FF_DEC_PENDING_PICTURES = 16 };  // decoded pictures waiting for the next call

// The header the subtitle system keeps for an embedded subtitle stream.
typedef struct ff_dec_subtitle_stream {
    int is_default;  // the stream's disposition marks it as the default
    int stream_number;
    char kind;       // 'v' DVD, 'b' DVB, 't' text, 'x' XSUB, 'a' SSA, 'm' QuickTime, 'p' PGS, 'd' teletext, 'c' EIA-608
    uint8_t* extradata;  // heap copy of the decoder's extra data, or NULL
    int extradata_length;
    char* text;      // the subtitle system's text buffer, freed at close
} ff_dec_subtitle_stream;

// The embedded-subtitle description handed to the owner's summary callback.
typedef struct ff_dec_subtitle_description {
    int reserved;
    char source[16];      // "in"
    char codec_name[32];  // "DVD_SUBTITLE", "TEXT", ...
} ff_dec_subtitle_description;

typedef struct ff_dec_context {
    void* owner;  // the engine instance, NULL for none
    struct AVFormatContext* format;
    struct AVStream *video_stream, *audio_stream, *subtitle_stream;
    int video_index, audio_index, subtitle_index;  // -1 when absent
    int subtitle_count, first_subtitle;
    struct AVCodecContext *video_codec, *audio_codec, *subtitle_codec;
    int video_codec_id, audio_codec_id, subtitle_codec_id;
    ff_dec_subtitle_stream* subtitle_record;
    ff_dec_subtitle_description subtitle_description;
    char url[1024];
    int io_opens;  // inputs opened through our guard (the main input only)
    struct AVIOContext* net_io;  // the byte source of a network URL, NULL for a file

    // Video.
    struct AVFrame* pending[FF_DEC_PENDING_PICTURES];  // ring of decoded pictures
    int pending_first, pending_count;
    int video_draining;
    int first_picture;  // 1 until the first picture after the open or a seek went out: never dropped as late
    int out_width, out_height;  // width a multiple of 8
    int decoded_height;         // of the last picture converted (shared word)
    struct SwsContext* scaler;
    int requested_code;  // ezv_pixel_format set by set_output_format (shared word)
    int current_code;    // the one the last conversion used
    int preferred_code;  // reported by get_output_format: always YUV 4:2:0

    // Audio.
    struct AVFrame* audio_frame;
    int audio_draining;
    struct SwrContext* resampler;
    int resampler_format, resampler_rate, resampler_channels;  // input the resampler is set for
    uint8_t* audio_buffer;
    int audio_length, audio_capacity;
    int sample_rate, channels, out_channels, bytes_per_second;
    int audio_not_decoded;  // AC-3, E-AC-3, MLP: kept for their clock, never decoded

    // Read, time and seek.
    struct AVPacket* packet;
    int read_retries;
    int64_t bit_rate, file_size;
    int64_t duration_us;
    int reference_index;
    int64_t seek_target;  // in the seek stream's time base
    int64_t last_video_time, last_audio_time, last_audio_duration;  // -1 when none
    ff_flv_index keyframes;
    int is_flv;
    int flv_stock_seek;  // 1: FFmpeg's own seek; 0: by the keyframe file positions
    int opened;
} ff_dec_context;

// The back-end's table for ezv_decoder_register.
const ezv_decoder_ops* ff_dec_table(void);

int ff_dec_init(const ezv_source_ops* sources);
ff_dec_context* ff_dec_create(int container, const char* url, void* instance);
void ff_dec_destroy(ff_dec_context* ctx);
int ff_dec_open(ff_dec_context* ctx, int* error);  // 1 opened; 0 with *error 518 or 769
void ff_dec_close(ff_dec_context* ctx);             // also after a failed open
int64_t ff_dec_get_duration(ff_dec_context* ctx);   // whole seconds, rounded
int ff_dec_read_packet(ff_dec_context* ctx, ezv_queue* video, ezv_queue* audio, ezv_queue* subtitle);
void ff_dec_free_packet(void* packet);
void ff_dec_packet_time(ff_dec_context* ctx, const struct AVPacket* packet, int64_t* out);
ezv_video_frame* ff_dec_decode_video(ff_dec_context* ctx, struct AVPacket* packet, ezv_frame_buffer_fn fn,
                                     void* instance);
ezv_audio_frame* ff_dec_decode_audio(ff_dec_context* ctx, struct AVPacket* packet);
int64_t ff_dec_seek(ff_dec_context* ctx, int64_t seconds);  // microseconds of the target
int64_t ff_dec_time_of_offset(ff_dec_context* ctx, uint32_t offset);
int ff_dec_get_container(ff_dec_context* ctx);  // 0 FLV, 255 other
// Describes the subtitle stream in use to the owner: 1 described, 0 not.
int ff_dec_open_subtitle(ff_dec_context* ctx);

// Frame-time smoothing: a time that does not advance past *last + 10 ms
// becomes *last + 25 ms (a jump back of 60 s or more is taken as it is).
int64_t ff_dec_smooth_video_time(int64_t* last, int64_t t);
// Late-picture drop against the owner's audio clock: 1 drops the picture.
int ff_dec_drop_late(void* instance, int64_t t);
