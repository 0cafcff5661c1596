// The decoder back-end interface: one process-wide table of operations, filled
// once from the back-end that suits the system version, and the entry points
// through which the engine calls its slots. The engine never talks to a
// decoder any other way.
#pragma once

#include <stdint.h>

#include "engine/ezv_platform.h"

// Back-end kinds (ezv_decoder_get_kind).
enum {
    EZV_DECODER_KIND_FFMPEG = 3,
    EZV_DECODER_KIND_HW_FALLBACK = 4,  // hardware back-end on its inner FFmpeg context
    EZV_DECODER_KIND_HW = 5,           // hardware back-end decoding itself
};

// Open errors (ezv_decoder_open).
enum {
    EZV_ERR_OPEN_INPUT = 518,  // the input cannot be opened
    EZV_ERR_NO_STREAM = 769,   // no playable stream
};

// Control codes (ezv_decoder_control).
enum {
    EZV_CTL_DECODE_START = 0,  // video decode thread, first playing pass
    EZV_CTL_DECODE_END = 1,    // video decode thread, ending
    EZV_CTL_INTERRUPT = 2,     // a seek or a close begins
    EZV_CTL_ACTIVE = 3,        // playing pass, application active
    EZV_CTL_BACKGROUND = 4,    // playing pass, application in the background
};

// Output picture formats (ezv_decoder_set_output_format); any other code
// means packed RGB. The renderer draws YUV420P, NV12 and RGBA.
enum {
    EZV_PIX_BGR24 = 2,    // packed, 3 bytes a pixel
    EZV_PIX_YUV420P = 3,  // Y plane, then U, then V
    EZV_PIX_RGB24 = 4,    // packed, 3 bytes a pixel
    EZV_PIX_YUYV422 = 5,  // packed 4:2:2
    EZV_PIX_YUV444P = 6,
    EZV_PIX_NV12 = 7,     // Y plane, then one plane of interleaved U and V
    EZV_PIX_RGBA = 8,
    EZV_PIX_BGRA = 9,
    EZV_PIX_ARGB = 10,
    EZV_PIX_ABGR = 11,
};

// Query codes (ezv_decoder_query).
enum {
    EZV_QUERY_FRAME_INFO = 0,  // ezv_video_frame_info
    EZV_QUERY_STATUS = 1,      // int
};

typedef struct ezv_video_frame_info {
    int width, height;
    int y_pitch, u_pitch, v_pitch;
} ezv_video_frame_info;

typedef struct ezv_video_frame {
    uint8_t* data;  // a frame buffer of the engine's pool
    int length;     // bytes of picture written
    int64_t time;   // microseconds from the stream start
} ezv_video_frame;

typedef struct ezv_audio_frame {
    uint8_t* data;          // heap copy of 16-bit interleaved samples
    int length;             // bytes
    int64_t time;           // microseconds from the stream start
    int bytes_per_second;
    int64_t duration;       // microseconds
} ezv_audio_frame;

// The byte-source operations handed to the back-end at init.
typedef struct ezv_source_ops {
    void* (*open)(const char* url);                        // handle, NULL when it cannot open
    void (*close)(void* source);
    void* unused;
    int (*read)(uint8_t* buffer, int size, void* source);  // bytes, 0 end, -1 stopped, -2 task failed
    int64_t (*seek)(int64_t offset, void* source);         // absolute offset -> position reached
    uint64_t (*get_size)(void* source);
} ezv_source_ops;

// Frame-buffer request: (engine instance, out buffer) -> a buffer of the pool.
typedef void* (*ezv_frame_buffer_fn)(void* instance, void** out);
// Buffering handlers: start (handle, seconds or NULL) and end (handle).
typedef void (*ezv_block_in_fn)(void* handle, int* seconds);
typedef void (*ezv_block_out_fn)(void* handle);

typedef void (*ezv_spare_fn)(void);

// The table in slot order (spare slots are never called).
typedef struct ezv_decoder_ops {
    int (*init)(const ezv_source_ops* sources);                      // 1: nonzero on success
    ezv_spare_fn spare2;
    void* (*create)(int container, const char* url, void* instance);  // 3
    void (*destroy)(void* handle);
    int (*get_kind)(void* handle);
    void (*close)(void* handle);
    int (*get_output_format)(void* handle);
    void (*set_output_format)(void* handle, int format);
    ezv_spare_fn spare9;
    int (*open)(void* handle, int a, int b, int* error);  // 10: 1 opened, 0 failed
    void (*suspend)(void* handle);
    void (*resume)(void* handle);
    ezv_spare_fn spare13, spare14, spare15, spare16;
    int (*get_video_width)(void* handle);  // 17
    int (*get_video_height)(void* handle);
    ezv_spare_fn spare19;
    int (*get_audio_sample_rate)(void* handle);  // 20
    int (*get_audio_channels)(void* handle);
    int64_t (*get_duration)(void* handle);  // 22: whole seconds
    ezv_spare_fn spare23;
    void (*get_stream_indexes)(void* handle, int* video, int* audio, int* subtitle);
    int64_t (*seek)(void* handle, int64_t seconds);  // 25: microseconds
    int64_t (*time_of_offset)(void* handle, uint32_t offset);  // ms; -1 no index, -2 beyond
    ezv_spare_fn spare27, spare28, spare29, spare30;
    void (*set_block_in_callback)(void* handle, ezv_block_in_fn fn, void* arg);  // 31
    void (*set_block_out_callback)(void* handle, ezv_block_out_fn fn, void* arg);
    int (*get_buffered_percent)(void* handle);
    ezv_spare_fn spare34;
    ezv_video_frame* (*decode_video)(void* handle, void* packet, ezv_frame_buffer_fn fn, void* instance);  // 35
    ezv_audio_frame* (*decode_audio)(void* handle, void* packet);
    int (*read_packet)(void* handle, ezv_queue* video, ezv_queue* audio, ezv_queue* subtitle);  // 37: 0, -1 end
    void (*free_packet)(void* packet);
    void (*get_packet_time)(void* handle, void* packet, int64_t* out);
    int (*control)(void* handle, int code, int arg);  // 40: 0 done, -2 unsupported
    int (*query)(void* handle, int code, void* out);  // 41: 0 done, -2 unknown
    int (*get_container)(void* handle);                // 42: 0 FLV, 255 other

    // Facts of an FFmpeg back-end context that the engine reads; always
    // answered by the FFmpeg back-end's table, whichever back-end is chosen.
    int (*ignores_audio)(void* context);         // 1 when the context does not decode its audio
    int (*audio_codec_id)(void* context);
    int64_t (*input_size)(void* context);        // bytes, 0 when unknown
} ezv_decoder_ops;

// A back-end offers its table; init picks one by the system version. The
// program registers ff_dec_table() (decoder/ff_dec.h) and
// ios_h264_dec_table() (decoder/ios_h264_dec.h) before the engine starts.
void ezv_decoder_register(const ezv_decoder_ops* ffmpeg, const ezv_decoder_ops* hardware);

// 1 for a version text greater than the other, -1 smaller, 0 equal.
int ezv_version_compare(const char* a, const char* b);
// 1 when the hardware back-end serves this system (4.1 <= version < 8.0).
int ezv_decoder_use_hardware(void);
// Microseconds since 1970; 0 when the clock cannot be read.
int64_t ezv_time_us(void);
// Process-wide flag raised by repeated audio-output failures.
void ezv_decoder_set_output_failed(int flag);
int ezv_decoder_get_output_failed(void);

// Entry points, one per called slot. Without a chosen back-end each logs and
// fails (NULL, 0, -1 or -2 as its type allows).
int ezv_decoder_init(const ezv_source_ops* sources);
void* ezv_decoder_create(int container, const char* url, void* instance);
void ezv_decoder_destroy(void* handle);
int ezv_decoder_get_kind(void* handle);
void ezv_decoder_close(void* handle);
int ezv_decoder_get_output_format(void* handle);
void ezv_decoder_set_output_format(void* handle, int format);
int ezv_decoder_open(void* handle, int a, int b, int* error);
void ezv_decoder_suspend(void* handle);
void ezv_decoder_resume(void* handle);
int ezv_decoder_get_video_width(void* handle);
int ezv_decoder_get_video_height(void* handle);
int ezv_decoder_get_audio_sample_rate(void* handle);
int ezv_decoder_get_audio_channels(void* handle);
int64_t ezv_decoder_get_duration(void* handle);
void ezv_decoder_get_stream_indexes(void* handle, int* video, int* audio, int* subtitle);
int64_t ezv_decoder_seek(void* handle, int64_t seconds);
int64_t ezv_decoder_time_of_offset(void* handle, uint32_t offset);
void ezv_decoder_set_block_in_callback(void* handle, ezv_block_in_fn fn, void* arg);
void ezv_decoder_set_block_out_callback(void* handle, ezv_block_out_fn fn, void* arg);
int ezv_decoder_get_buffered_percent(void* handle);
ezv_video_frame* ezv_decoder_decode_video(void* handle, void* packet, ezv_frame_buffer_fn fn, void* instance);
ezv_audio_frame* ezv_decoder_decode_audio(void* handle, void* packet);
int ezv_decoder_read_packet(void* handle, ezv_queue* video, ezv_queue* audio, ezv_queue* subtitle);
void ezv_decoder_free_packet(void* packet);
void ezv_decoder_get_packet_time(void* handle, void* packet, int64_t* out);
int ezv_decoder_control(void* handle, int code, int arg);
int ezv_decoder_query(void* handle, int code, void* out);
int ezv_decoder_get_container(void* handle);
// The FFmpeg back-end context behind a handle: the handle itself with the
// FFmpeg back-end, the first member of the hardware back-end's record
// otherwise; NULL for no handle.
void* ezv_decoder_get_ffmpeg_context(void* handle);
int ezv_decoder_ignores_audio(void* context);
int ezv_decoder_audio_codec_id(void* context);
int64_t ezv_decoder_input_size(void* context);
