// The titles of a media's embedded subtitle streams for the found list.
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "decoder/ff_dec.h"
#include "subtitle/ezv_sub_embedded.h"

void ezv_sub_list_embedded(void* media, FoundSubtitleList* list) {
    ff_dec_context* ctx = static_cast<ff_dec_context*>(media);
    if (ctx == nullptr || ctx->format == nullptr) return;
    AVFormatContext* format = ctx->format;
    // Counts subtitle streams only, so it differs from the stream index: with video, audio and two
    // subtitle streams, the subtitles get 0 and 1.
    int number = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
        const AVDictionaryEntry* title = av_dict_get(stream->metadata, "title", nullptr, 0);
        // An untitled stream is passed with a null title and still uses up a number.
        ezv_sub_add_embedded_title(list, title ? title->value : nullptr, number);
        ++number;
    }
    list->embedded_count = number;
}
