// The decoder table: the back-end choice by system version and the entry
// points that call its slots.
#include "decoder/ezv_decoder.h"

#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

namespace {

const ezv_decoder_ops* g_ffmpeg = nullptr;
const ezv_decoder_ops* g_hardware = nullptr;
ezv_decoder_ops g_ops;  // written once by init, before any engine thread
int g_chosen = 0;
int g_use_hardware = 0;
int g_output_failed = 0;

// The chosen back-end's slot, or NULL after logging that none serves it.
const ezv_decoder_ops* ops(const char* slot) {
    if (g_chosen && g_ops.create != nullptr) return &g_ops;
    ezv_log("ezv_decoder: no back-end for %s\n", slot);
    return nullptr;
}

// The next component of a dotted version text, and the text after it.
int next_component(const char** text) {
    if (*text == nullptr || **text == '\0') return 0;
    int value = atoi(*text);
    const char* dot = strchr(*text, '.');
    *text = dot != nullptr ? dot + 1 : *text + strlen(*text);
    return value;
}

}  // namespace

void ezv_decoder_register(const ezv_decoder_ops* ffmpeg, const ezv_decoder_ops* hardware) {
    g_ffmpeg = ffmpeg;
    g_hardware = hardware;
}

int ezv_version_compare(const char* a, const char* b) {
    if (a == b) return 0;
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    while (*a != '\0' || *b != '\0') {
        int x = next_component(&a);
        int y = next_component(&b);
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

int ezv_decoder_use_hardware(void) { return ezv_load(&g_use_hardware); }

int64_t ezv_time_us(void) {
    timeval now;
    if (gettimeofday(&now, nullptr) != 0) return 0;
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

void ezv_decoder_set_output_failed(int flag) { ezv_store(&g_output_failed, flag); }
int ezv_decoder_get_output_failed(void) { return ezv_load(&g_output_failed); }

int ezv_decoder_init(const ezv_source_ops* sources) {
    memset(&g_ops, 0, sizeof(g_ops));
    g_chosen = 0;
    const char* version = ezv_get_os_version();
    int hardware = ezv_version_compare(version, "8.0") < 0 && ezv_version_compare(version, "4.1") >= 0;
    ezv_store(&g_use_hardware, hardware);
    const ezv_decoder_ops* chosen = hardware ? g_hardware : g_ffmpeg;
    if (chosen == nullptr || g_ffmpeg == nullptr) {
        ezv_log("ezv_decoder_init: no %s back-end\n", hardware ? "hardware" : "FFmpeg");
        return 0;
    }
    g_ops = *chosen;
    g_ops.free_packet = g_ffmpeg->free_packet;  // every queued packet is an FFmpeg packet
    g_chosen = 1;
    return g_ops.init != nullptr ? g_ops.init(sources) : 0;
}

void* ezv_decoder_create(int container, const char* url, void* instance) {
    const ezv_decoder_ops* o = ops("create");
    return o != nullptr ? o->create(container, url, instance) : nullptr;
}

#define EZV_CALL(slot, fail, ...)                          \
    const ezv_decoder_ops* o = ops(#slot);                 \
    if (o == nullptr || o->slot == nullptr) return fail;   \
    return o->slot(__VA_ARGS__)

void ezv_decoder_destroy(void* handle) { EZV_CALL(destroy, , handle); }
int ezv_decoder_get_kind(void* handle) { EZV_CALL(get_kind, 0, handle); }
void ezv_decoder_close(void* handle) { EZV_CALL(close, , handle); }
int ezv_decoder_get_output_format(void* handle) { EZV_CALL(get_output_format, 3, handle); }
void ezv_decoder_set_output_format(void* handle, int format) { EZV_CALL(set_output_format, , handle, format); }
int ezv_decoder_open(void* handle, int a, int b, int* error) {
    const ezv_decoder_ops* o = ops("open");
    if (o == nullptr || o->open == nullptr) {
        *error = EZV_ERR_OPEN_INPUT;
        return 0;
    }
    return o->open(handle, a, b, error);
}
void ezv_decoder_suspend(void* handle) { EZV_CALL(suspend, , handle); }
void ezv_decoder_resume(void* handle) { EZV_CALL(resume, , handle); }
int ezv_decoder_get_video_width(void* handle) { EZV_CALL(get_video_width, 0, handle); }
int ezv_decoder_get_video_height(void* handle) { EZV_CALL(get_video_height, 0, handle); }
int ezv_decoder_get_audio_sample_rate(void* handle) { EZV_CALL(get_audio_sample_rate, 0, handle); }
int ezv_decoder_get_audio_channels(void* handle) { EZV_CALL(get_audio_channels, 0, handle); }
int64_t ezv_decoder_get_duration(void* handle) { EZV_CALL(get_duration, 0, handle); }
void ezv_decoder_get_stream_indexes(void* handle, int* video, int* audio, int* subtitle) {
    *video = *audio = *subtitle = -1;
    EZV_CALL(get_stream_indexes, , handle, video, audio, subtitle);
}
int64_t ezv_decoder_seek(void* handle, int64_t seconds) { EZV_CALL(seek, seconds * 1000000, handle, seconds); }
int64_t ezv_decoder_time_of_offset(void* handle, uint32_t offset) { EZV_CALL(time_of_offset, -1, handle, offset); }
void ezv_decoder_set_block_in_callback(void* handle, ezv_block_in_fn fn, void* arg) {
    EZV_CALL(set_block_in_callback, , handle, fn, arg);
}
void ezv_decoder_set_block_out_callback(void* handle, ezv_block_out_fn fn, void* arg) {
    EZV_CALL(set_block_out_callback, , handle, fn, arg);
}
int ezv_decoder_get_buffered_percent(void* handle) { EZV_CALL(get_buffered_percent, 0, handle); }
ezv_video_frame* ezv_decoder_decode_video(void* handle, void* packet, ezv_frame_buffer_fn fn, void* instance) {
    EZV_CALL(decode_video, nullptr, handle, packet, fn, instance);
}
ezv_audio_frame* ezv_decoder_decode_audio(void* handle, void* packet) {
    EZV_CALL(decode_audio, nullptr, handle, packet);
}
int ezv_decoder_read_packet(void* handle, ezv_queue* video, ezv_queue* audio, ezv_queue* subtitle) {
    EZV_CALL(read_packet, -1, handle, video, audio, subtitle);
}
void ezv_decoder_free_packet(void* packet) { EZV_CALL(free_packet, , packet); }
void ezv_decoder_get_packet_time(void* handle, void* packet, int64_t* out) {
    EZV_CALL(get_packet_time, , handle, packet, out);
}
int ezv_decoder_control(void* handle, int code, int arg) { EZV_CALL(control, -2, handle, code, arg); }
int ezv_decoder_query(void* handle, int code, void* out) { EZV_CALL(query, -2, handle, code, out); }
int ezv_decoder_get_container(void* handle) { EZV_CALL(get_container, 255, handle); }
void* ezv_decoder_get_ffmpeg_context(void* handle) {
    if (handle == nullptr) return nullptr;
    return ezv_decoder_use_hardware() ? *static_cast<void**>(handle) : handle;
}

// The context facts come from the FFmpeg back-end, which owns every context.
#define EZV_FACT(slot, fail, context)                                         \
    if (!g_chosen || g_ffmpeg == nullptr || g_ffmpeg->slot == nullptr) {     \
        ezv_log("ezv_decoder: no FFmpeg back-end for %s\n", #slot);         \
        return fail;                                                          \
    }                                                                         \
    return g_ffmpeg->slot(context)

int ezv_decoder_ignores_audio(void* context) { EZV_FACT(ignores_audio, 1, context); }
int ezv_decoder_audio_codec_id(void* context) { EZV_FACT(audio_codec_id, 0, context); }
int64_t ezv_decoder_input_size(void* context) { EZV_FACT(input_size, 0, context); }
