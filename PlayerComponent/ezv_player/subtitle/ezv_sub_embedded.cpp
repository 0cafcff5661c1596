// The FFmpeg back-end's side of the subtitle system.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <stdio.h>
#include <string.h>

#include "decoder/ff_dec.h"
#include "subtitle/ezv_sub_embedded.h"

void ezv_sub_list_embedded(void* media, FoundSubtitleList* list) {
    ff_dec_context* ctx = static_cast<ff_dec_context*>(media);
    if (ctx == nullptr || ctx->format == nullptr) return;
    AVFormatContext* format = ctx->format;
    // Counts subtitle streams only, from 0: with video, audio and two subtitle streams, the
    // subtitles get 0 and 1, not 2 and 3.
    int number = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
        const AVDictionaryEntry* title = av_dict_get(stream->metadata, "title", nullptr, 0);
        ezv_sub_add_embedded_title(list, title ? title->value : nullptr, number);
        ++number;
    }
    // Can exceed the entries added, because a full list drops a title while the loop goes on
    // counting.
    list->embedded_count = number;
}

namespace {

void streams(void* context, ezv_sub_streams* out) {
    memset(out, 0, sizeof(*out));
    // Set before the context is checked, so that a missing context or demuxer reads as no current
    // stream instead of stream 0.
    out->current = -1;
    const ff_dec_context* ctx = static_cast<const ff_dec_context*>(context);
    if (ctx == nullptr || ctx->format == nullptr) return;
    out->first = ctx->first_subtitle;
    out->count = ctx->subtitle_count;
    out->current = ezv_load(&ctx->subtitle_index);
    out->kind = ctx->subtitle_record != nullptr ? ctx->subtitle_record->kind : 0;
    out->has_video = ctx->video_stream != nullptr;
}

// Only stores the number, without a range check; opening the stream is left to open_subtitle.
void select_stream(void* context, int number) {
    ff_dec_context* ctx = static_cast<ff_dec_context*>(context);
    if (ctx != nullptr) ezv_store(&ctx->subtitle_index, number);
}

// Both buffers must be at least as large as the matching description fields, whose sizes bound the
// copies. On failure they are left untouched.
int open_subtitle(void* context, char* source, char* codec_name) {
    ff_dec_context* ctx = static_cast<ff_dec_context*>(context);
    if (!ff_dec_open_subtitle(ctx)) return 0;
    snprintf(source, sizeof(ctx->subtitle_description.source), "%s", ctx->subtitle_description.source);
    snprintf(codec_name, sizeof(ctx->subtitle_description.codec_name), "%s", ctx->subtitle_description.codec_name);
    return 1;
}

void packet_info(void* context, void* packet, ezv_sub_packet_info* out) {
    memset(out, 0, sizeof(*out));
    const ff_dec_context* ctx = static_cast<const ff_dec_context*>(context);
    const AVPacket* p = static_cast<const AVPacket*>(packet);
    if (p == nullptr) return;
    // Borrowed from the packet, not copied, so it must not be used after the packet is released.
    out->data = p->data;
    out->size = p->size;
    // The time base comes from the packet's stream, so without a valid index the caller gets data
    // and size but no times.
    if (ctx == nullptr || ctx->format == nullptr || p->stream_index < 0 ||
        p->stream_index >= static_cast<int>(ctx->format->nb_streams))
        return;
    const AVRational tb = ctx->format->streams[p->stream_index]->time_base;
    // AV_NOPTS_VALUE marks a missing time and must not be converted as a number.
    if (p->pts != AV_NOPTS_VALUE) {
        out->has_start = 1;
        out->start = ezv_sub_whole_seconds(p->pts, tb.num, tb.den);
    }
    // A duration is reported only for key packets with a positive value; otherwise has_duration
    // stays 0 from the memset.
    if ((p->flags & AV_PKT_FLAG_KEY) && p->duration > 0) {
        out->has_duration = 1;
        out->duration = ezv_sub_whole_seconds(p->duration, tb.num, tb.den);
    }
}

// Filled by position, so the order must follow the fields of ezv_sub_media_ops.
const ezv_sub_media_ops kMedia = {ezv_sub_list_embedded, streams, select_stream, open_subtitle, packet_info};

}  // namespace

const ezv_sub_media_ops* ezv_sub_ffmpeg_media(void) { return &kMedia; }
