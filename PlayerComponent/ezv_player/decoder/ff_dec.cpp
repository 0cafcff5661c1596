// The FFmpeg back-end: open, read, decode, convert, seek and close.
#include "decoder/ff_dec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <stdio.h>
#include <string.h>

#include "decoder/ezv_decode_tuning.h"
#include "decoder/ff_dec_avio.h"
#include "engine/ezv_instance.h"

namespace {

// Failed reads in a row that ff_dec_read_packet lets pass. With 40, the first 40 failures return 0
// and the 41st returns -1; a good read, a seek or a close restores the full count.
constexpr int kReadRetries = 40;
// Byte sizes of the sample buffer at open and of each growth step. At 48 kHz, stereo, 16 bits, one
// second takes 48000 * 2 * 2 = 192000 bytes, so the start size holds four seconds and a step adds
// one.
constexpr int kAudioStart = 768000;
constexpr int kAudioStep = 192000;
// The pause when a queue is full, so that a caller reading in a loop does not spin while the
// decoders catch up.
constexpr int64_t kQueueFullSleepUs = 50000;

// The containers a local file may be: no playlists, lists of other files,
// image sequences or devices. "tty" stays so that a text file opens and then
// fails for want of a playable stream.
const char kFormatWhitelist[] =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,flv,avi,asf,mpegts,mpeg,mpegvideo,rm,"
    "ogg,wav,mp3,aac,ac3,eac3,flac,h264,hevc,m4v,dv,nut,swf,amr,ape,wv,tta,mlp,truehd,"
    "caf,aiff,au,dts,dtshd,mpc,mpc8,tak,w64,xwma,tty";

// Time base of the times handed out here; stream time stamps are rescaled to it before they are
// compared or stored.
const AVRational kMicroseconds = {1, 1000000};

// Output picture code -> FFmpeg pixel format.
AVPixelFormat pixel_format_of(int code) {
    // A code without a case of its own becomes RGB24, so convert_picture gets a valid format for
    // any number that was requested.
    switch (code) {
        case EZV_PIX_BGR24: return AV_PIX_FMT_BGR24;
        case EZV_PIX_YUV420P: return AV_PIX_FMT_YUV420P;
        case EZV_PIX_YUYV422: return AV_PIX_FMT_YUYV422;
        case EZV_PIX_YUV444P: return AV_PIX_FMT_YUV444P;
        case EZV_PIX_NV12: return AV_PIX_FMT_NV12;
        case EZV_PIX_RGBA: return AV_PIX_FMT_RGBA;
        case EZV_PIX_BGRA: return AV_PIX_FMT_BGRA;
        case EZV_PIX_ARGB: return AV_PIX_FMT_ARGB;
        case EZV_PIX_ABGR: return AV_PIX_FMT_ABGR;
        default: return AV_PIX_FMT_RGB24;
    }
}

// Codecs that choose_streams takes for still pictures: a stream in one of them is not picked as
// video, even without the attached-picture flag.
int is_cover_codec(int id) {
    return id == AV_CODEC_ID_MJPEG || id == AV_CODEC_ID_MJPEGB || id == AV_CODEC_ID_LJPEG ||
           id == AV_CODEC_ID_JPEGLS || id == AV_CODEC_ID_JPEG2000;
}

// One letter per subtitle family, 0 when the codec is not supported. Keep the cases in step with
// subtitle_codec_name: ff_dec_open_subtitle checks only the name for support and then stores the
// letter unchecked.
char subtitle_kind(const AVCodecParameters* par) {
    // The container tag decides before the codec id, so a c608 track gives 'c' whatever id the
    // demuxer assigned to it.
    if (par->codec_tag == MKTAG('c', '6', '0', '8')) return 'c';
    switch (par->codec_id) {
        case AV_CODEC_ID_DVD_SUBTITLE: return 'v';
        case AV_CODEC_ID_DVB_SUBTITLE: return 'b';
        case AV_CODEC_ID_TEXT:
        case AV_CODEC_ID_SUBRIP:
        case AV_CODEC_ID_WEBVTT: return 't';
        case AV_CODEC_ID_XSUB: return 'x';
        case AV_CODEC_ID_SSA:
        case AV_CODEC_ID_ASS: return 'a';
        case AV_CODEC_ID_MOV_TEXT: return 'm';
        case AV_CODEC_ID_HDMV_PGS_SUBTITLE: return 'p';
        case AV_CODEC_ID_DVB_TELETEXT: return 'd';
        case AV_CODEC_ID_EIA_608: return 'c';
        default: return 0;
    }
}

// Name for the subtitle description; nullptr makes ff_dec_open_subtitle refuse the stream. Text,
// SubRip and WebVTT share one name, just as they share one letter in subtitle_kind.
const char* subtitle_codec_name(const AVCodecParameters* par) {
    if (par->codec_tag == MKTAG('c', '6', '0', '8')) return "C608";
    switch (par->codec_id) {
        case AV_CODEC_ID_DVD_SUBTITLE: return "DVD_SUBTITLE";
        case AV_CODEC_ID_DVB_SUBTITLE: return "DVB_SUBTITLE";
        case AV_CODEC_ID_TEXT:
        case AV_CODEC_ID_SUBRIP:
        case AV_CODEC_ID_WEBVTT: return "TEXT";
        case AV_CODEC_ID_XSUB: return "XSUB";
        case AV_CODEC_ID_SSA:
        case AV_CODEC_ID_ASS: return "SSA";
        case AV_CODEC_ID_MOV_TEXT: return "MOV_TEXT";
        case AV_CODEC_ID_HDMV_PGS_SUBTITLE: return "HDMV_PGS_SUBTITLE";
        case AV_CODEC_ID_DVB_TELETEXT: return "DVB_TELETEXT";
        case AV_CODEC_ID_EIA_608: return "EIA_608";
        default: return nullptr;
    }
}

// The main input opens through here: that one path once, nothing nested.
int guarded_io_open(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
    // ff_dec_open stores the context in opaque before the input is opened. The URL must equal
    // ctx->url exactly and io_opens must still be 0, so a container that refers to a second file
    // gets EPERM for it.
    ff_dec_context* ctx = static_cast<ff_dec_context*>(s->opaque);
    if (ctx == nullptr || ctx->io_opens > 0 || url == nullptr || strcmp(url, ctx->url) != 0 ||
        (flags & AVIO_FLAG_WRITE) != 0) {
        ezv_log("ff_dec: refused to open %s from %s\n", url != nullptr ? url : "(null)", ctx != nullptr ? ctx->url : "");
        return AVERROR(EPERM);
    }
    // Counted before the attempt, so a failed open uses up the one permitted try as well;
    // ff_dec_open sets the count back to 0.
    ++ctx->io_opens;
    // The options are copied because avio_open2 replaces the dictionary it is given with the
    // entries it did not use; the caller's own dictionary stays as it was. The whitelist is set
    // after the copy and so overrides any inherited value.
    AVDictionary* own = nullptr;
    if (options != nullptr) av_dict_copy(&own, *options, 0);
    av_dict_set(&own, "protocol_whitelist", "file", 0);
    int result = avio_open2(pb, url, flags, &s->interrupt_callback, &own);
    av_dict_free(&own);
    return result;
}

// An opened decoder for a stream, NULL when there is none or it cannot open.
AVCodecContext* open_decoder(AVStream* stream) {
    // The returned context belongs to the caller, who releases it with avcodec_free_context. Every
    // failure ends in nullptr, so callers need just one test.
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (c == nullptr) return nullptr;
    if (avcodec_parameters_to_context(c, stream->codecpar) < 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    // Must be set before avcodec_open2: the decoder needs the unit of the packet time stamps,
    // which are passed on in stream ticks and not in microseconds.
    c->pkt_timebase = stream->time_base;
    // avcodec_free_context also sets c to nullptr, which is why the plain return below serves both
    // success and failure.
    if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
    return c;
}

// 0 stands for "unknown", for a missing stream as well as for an unset or non-positive duration.
// Example: 900000 ticks of 1/90000 s give 10000000.
int64_t stream_duration_us(const AVStream* s) {
    if (s == nullptr || s->duration == AV_NOPTS_VALUE || s->duration <= 0) return 0;
    return av_rescale_q(s->duration, s->time_base, kMicroseconds);
}

// The container's start_time is already in microseconds, so it needs no rescaling. An unknown or
// negative start counts as 0.
int64_t start_offset_us(const AVFormatContext* f) {
    return f != nullptr && f->start_time != AV_NOPTS_VALUE && f->start_time > 0 ? f->start_time : 0;
}

// A timestamp of a stream in microseconds from the container's start.
int64_t stream_time_us(const ff_dec_context* ctx, const AVStream* s, int64_t ts) {
    // Example: tick 180000 at 1/90000 s is 2000000 us; with a container start of 1400000 the
    // result is 600000. ff_dec_seek adds the same offset back.
    return av_rescale_q(ts, s->time_base, kMicroseconds) - start_offset_us(ctx->format);
}

// Empties the ring but keeps its AVFrame shells, which receive_pictures fills again. The null test
// is for files without video, where setup_video allocated none.
void drop_pending(ff_dec_context* ctx) {
    for (int i = 0; i < FF_DEC_PENDING_PICTURES; ++i)
        if (ctx->pending[i] != nullptr) av_frame_unref(ctx->pending[i]);
    ctx->pending_first = ctx->pending_count = 0;
}

// Returns 0 only when the frames cannot be allocated. An unusable video stream is instead cleared
// and answered with 1, so that the file can still play its audio.
int setup_video(ff_dec_context* ctx) {
    AVStream* s = ctx->video_stream;
    ctx->video_codec = open_decoder(s);
    // The output width is rounded down to a multiple of 8, for example 1366 to 1360. It also
    // serves as the luma pitch, and its half as the chroma pitch, which therefore divides evenly.
    ctx->out_width = s->codecpar->width & ~7;
    ctx->out_height = s->codecpar->height;
    // A first value only: convert_picture overwrites it with the height of each picture it
    // converts, while out_height stays fixed until close.
    ctx->decoded_height = ctx->out_height;
    if (ctx->video_codec == nullptr || ctx->out_width <= 0 || ctx->out_height <= 0) {
        avcodec_free_context(&ctx->video_codec);
        ctx->video_stream = nullptr;
        ctx->video_index = -1;
        ctx->out_width = ctx->out_height = 0;
        return 1;
    }
    // The ring's frames are allocated once per open and reused. If one fails, those already made
    // stay in ctx->pending until ff_dec_close frees them.
    for (AVFrame*& f : ctx->pending)
        if ((f = av_frame_alloc()) == nullptr) return 0;
    AVCodecContext* c = ctx->video_codec;
    if (!ctx->is_flv) ezv_decoder_tune_skipping(c->codec_id, c->width, c->height, c);
    snprintf(ezv_summary.video_size, sizeof(ezv_summary.video_size), "%dx%d", c->width, c->height);
    snprintf(ezv_summary.video_decoder, sizeof(ezv_summary.video_decoder), "%s", c->codec->name);
    ezv_summary.key_interval = c->keyint_min > c->refs ? c->keyint_min : c->refs;
    return 1;
}

// Like setup_video, this returns 1 after clearing an unusable stream, and 0 only when the buffer
// or the frame cannot be allocated.
int setup_audio(ff_dec_context* ctx) {
    AVStream* s = ctx->audio_stream;
    int id = s->codecpar->codec_id;
    // For these codecs the decoder is still opened, which supplies the sample rate and channel
    // count, but ff_dec_decode_audio returns nothing and t_ignores_audio reports them as ignored.
    ctx->audio_not_decoded = id == AV_CODEC_ID_AC3 || id == AV_CODEC_ID_EAC3 || id == AV_CODEC_ID_MLP;
    ctx->audio_codec = open_decoder(s);
    if (ctx->audio_codec == nullptr || ctx->audio_codec->sample_rate <= 0 ||
        ctx->audio_codec->ch_layout.nb_channels <= 0) {
        avcodec_free_context(&ctx->audio_codec);
        ctx->audio_stream = nullptr;
        ctx->audio_index = -1;
        return 1;
    }
    ctx->sample_rate = ctx->audio_codec->sample_rate;
    ctx->channels = ctx->audio_codec->ch_layout.nb_channels;
    // Anything above two channels is mixed down to stereo by the resampler; mono stays mono.
    ctx->out_channels = ctx->channels > 2 ? 2 : ctx->channels;
    // Two bytes per 16-bit sample: 2 channels at 44100 Hz give 176400. ff_dec_decode_audio divides
    // by this to turn a buffer length into a duration.
    ctx->bytes_per_second = ctx->out_channels * ctx->sample_rate * 2;
    ctx->audio_capacity = kAudioStart;
    ctx->audio_buffer = static_cast<uint8_t*>(av_malloc(ctx->audio_capacity));
    ctx->audio_frame = av_frame_alloc();
    return ctx->audio_buffer != nullptr && ctx->audio_frame != nullptr;
}

// Nothing here can fail the open. Without memory or a known kind there is no record, and
// ff_dec_open_subtitle then answers 0.
void setup_subtitle(ff_dec_context* ctx) {
    const AVCodecParameters* par = ctx->subtitle_stream->codecpar;
    ctx->subtitle_codec_id = par->codec_id;
    char kind = subtitle_kind(par);
    if (kind != 0) {
        ff_dec_subtitle_stream* r = static_cast<ff_dec_subtitle_stream*>(ezv_calloc(1, sizeof(*r)));
        if (r != nullptr) {
            r->stream_number = ctx->subtitle_index;
            r->kind = kind;
            r->is_default = (ctx->subtitle_stream->disposition & AV_DISPOSITION_DEFAULT) != 0;
            // The record gets its own copy of the extradata, since the original belongs to the
            // demuxer and goes away with it. The length is set only once the copy exists.
            if (par->extradata != nullptr && par->extradata_size > 0 &&
                (r->extradata = static_cast<uint8_t*>(ezv_malloc(par->extradata_size))) != nullptr) {
                memcpy(r->extradata, par->extradata, par->extradata_size);
                r->extradata_length = par->extradata_size;
            }
            ctx->subtitle_record = r;
        }
    }
    ctx->subtitle_codec = open_decoder(ctx->subtitle_stream);  // failure leaves the packets undecoded
}

// Clearing the pointer afterwards lets ff_dec_close run more than once on the same context.
void free_subtitle_record(ff_dec_context* ctx) {
    if (ctx->subtitle_record == nullptr) return;
    ezv_free(ctx->subtitle_record->extradata);
    ezv_free(ctx->subtitle_record->text);
    ezv_free(ctx->subtitle_record);
    ctx->subtitle_record = nullptr;
}

// Picks the streams; 0 when there is neither video nor audio.
int choose_streams(ff_dec_context* ctx) {
    AVFormatContext* f = ctx->format;
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        AVStream* s = f->streams[i];
        switch (s->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                // Cover pictures are no video; a real video after one still plays.
                if (ctx->video_stream == nullptr && !is_cover_codec(s->codecpar->codec_id) &&
                    !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                    ctx->video_stream = s;
                    ctx->video_index = static_cast<int>(i);
                }
                break;
            case AVMEDIA_TYPE_AUDIO:
                // The first audio stream wins; later ones are left out, and ff_dec_read_packet
                // discards their packets.
                if (ctx->audio_stream == nullptr) {
                    ctx->audio_stream = s;
                    ctx->audio_index = static_cast<int>(i);
                }
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                // Counts every subtitle stream but keeps the index of the first only.
                // subtitle_index may change later to select another track; first_subtitle stays as
                // the lower bound for the check in ff_dec_open_subtitle.
                if (ctx->subtitle_count++ == 0) {
                    ctx->subtitle_stream = s;
                    ctx->subtitle_index = ctx->first_subtitle = static_cast<int>(i);
                }
                break;
            default: break;
        }
    }
    return ctx->video_stream != nullptr || ctx->audio_stream != nullptr;
}

// The longer of the video and audio durations, else the container's, else
// the FLV index's last keyframe; 0 when none is known.
void compute_duration(ff_dec_context* ctx) {
    // Streams that the setup functions cleared are nullptr by now and give 0, so a track that
    // cannot be decoded does not lengthen the file.
    int64_t video = stream_duration_us(ctx->video_stream);
    int64_t audio = stream_duration_us(ctx->audio_stream);
    // Audio is the reference only when strictly longer; a tie goes to video. In a file with audio
    // alone and no known duration both are 0, so video_index, -1, is taken first and the next line
    // corrects it to the audio index.
    ctx->reference_index = audio > video ? ctx->audio_index : ctx->video_index;
    if (ctx->reference_index < 0) ctx->reference_index = ctx->video_index >= 0 ? ctx->video_index : ctx->audio_index;
    ctx->duration_us = audio > video ? audio : video;
    if (ctx->duration_us <= 0 && ctx->format->duration != AV_NOPTS_VALUE && ctx->format->duration > 0)
        ctx->duration_us = av_rescale_q(ctx->format->duration, AV_TIME_BASE_Q, kMicroseconds);
    if (ctx->duration_us <= 0 && ctx->is_flv && ctx->keyframes.count > 0) {
        double last = ctx->keyframes.times[ctx->keyframes.count - 1];
        // The upper bound keeps the conversion in range: 1e12 seconds times 1000000 is 1e18, below
        // the int64_t limit of about 9.2e18. A NaN fails both comparisons and gives 0.
        ctx->duration_us = last > 0 && last < 1e12 ? static_cast<int64_t>(last * 1000000.0) : 0;
    }
    if (ctx->duration_us < 0) ctx->duration_us = 0;
}

// Sets the error code, if one is wanted, and returns the 0 that ff_dec_open passes on. It releases
// nothing: whatever was already stored in the context waits for ff_dec_close.
int fail_open(int* error, int code) {
    if (error != nullptr) *error = code;
    return 0;
}

// The resampler for a frame's input; rebuilt when the input changes.
int ensure_resampler(ff_dec_context* ctx, const AVFrame* frame) {
    // The resampler is keyed on the input's sample format, rate and channel count. The output
    // side, 16-bit at the rate and channels chosen by setup_audio, stays the same for the whole
    // open.
    int channels = frame->ch_layout.nb_channels;
    if (ctx->resampler != nullptr && ctx->resampler_format == frame->format &&
        ctx->resampler_rate == frame->sample_rate && ctx->resampler_channels == channels)
        return 1;
    // swr_free leaves nullptr behind, so swr_alloc_set_opts2 below allocates a new context, and a
    // failure on the way makes the next frame try again.
    swr_free(&ctx->resampler);
    AVChannelLayout in = {}, out = {};  // a copy into a layout frees what it held first
    // An unspecified or invalid layout is replaced by FFmpeg's default for the channel count, for
    // example stereo for 2.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame->ch_layout) == 0)
        av_channel_layout_default(&in, channels);
    else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0)
        return 0;
    av_channel_layout_default(&out, ctx->out_channels);
    // swr_init runs only if the options were accepted. Both layouts are released on either
    // outcome, because the resampler keeps its own copies.
    int ok = swr_alloc_set_opts2(&ctx->resampler, &out, AV_SAMPLE_FMT_S16, ctx->sample_rate, &in,
                                 static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) >= 0 &&
             swr_init(ctx->resampler) >= 0;
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (!ok) {
        swr_free(&ctx->resampler);
        return 0;
    }
    // The key is recorded only after success, so it describes the resampler that really exists.
    ctx->resampler_format = frame->format;
    ctx->resampler_rate = frame->sample_rate;
    ctx->resampler_channels = channels;
    return 1;
}

// Appends one decoded audio frame to the audio buffer as 16-bit interleaved samples.
void append_audio(ff_dec_context* ctx, const AVFrame* frame) {
    // Appends behind audio_length, which ff_dec_decode_audio resets for each packet. A frame that
    // cannot be converted or stored is left out and the earlier samples stay.
    if (frame->nb_samples <= 0 || frame->ch_layout.nb_channels <= 0 || !ensure_resampler(ctx, frame)) return;
    // An upper bound that includes samples the resampler still holds from earlier frames, so it
    // can exceed the frame's own count when rates differ.
    int room_samples = swr_get_out_samples(ctx->resampler, frame->nb_samples);
    if (room_samples <= 0) return;
    int frame_bytes = ctx->out_channels * 2;
    // Computed in 64 bits so that the sum cannot wrap before it is compared with the int capacity.
    int64_t need = static_cast<int64_t>(ctx->audio_length) + static_cast<int64_t>(room_samples) * frame_bytes;
    if (need > ctx->audio_capacity) {
        // Grows in whole steps: with a capacity of 768000 and a need of 800000, one step gives
        // 960000. A result beyond INT32_MAX would not fit audio_capacity, so the frame is dropped.
        int64_t capacity = ctx->audio_capacity;
        while (capacity < need) capacity += kAudioStep;
        if (capacity > INT32_MAX) return;
        // The result goes into a separate pointer because a failed av_realloc leaves the old block
        // valid and still owned by the context.
        uint8_t* grown = static_cast<uint8_t*>(av_realloc(ctx->audio_buffer, capacity));
        if (grown == nullptr) return;
        ctx->audio_buffer = grown;
        ctx->audio_capacity = static_cast<int>(capacity);
    }
    uint8_t* out = ctx->audio_buffer + ctx->audio_length;
    // extended_data rather than data, since planar audio with more than eight channels has plane
    // pointers that data cannot hold.
    int got = swr_convert(ctx->resampler, &out, room_samples, const_cast<const uint8_t**>(frame->extended_data),
                          frame->nb_samples);
    // swr_convert returns samples per channel, hence the factor frame_bytes: 1024 stereo samples
    // add 4096 bytes. A negative result is an error and leaves the length alone.
    if (got > 0) ctx->audio_length += got * frame_bytes;
}

// Lays out the output planes over the buffer and converts the picture; bytes written.
int convert_picture(ff_dec_context* ctx, const AVFrame* picture, uint8_t* buffer) {
    if (buffer == nullptr || ctx->out_width <= 0 || ctx->out_height <= 0) return 0;
    // Loaded once into a local: t_set_format may store another code at any time, and the plane
    // layout and the conversion must agree on one.
    int code = ezv_load(&ctx->requested_code);
    AVPixelFormat out_format = pixel_format_of(code);
    ctx->current_code = code;
    uint8_t* planes[4];
    int pitches[4];
    // Alignment 1 packs the planes without padding. The buffer must hold the returned size, as its
    // length is not passed in: 1280x720 in YUV420P needs 1280 * 720 * 3 / 2 = 1382400 bytes.
    int size = av_image_fill_arrays(planes, pitches, buffer, out_format, ctx->out_width, ctx->out_height, 1);
    if (size < 0) return 0;
    int w = picture->width, h = picture->height;
    ezv_store(&ctx->decoded_height, h);
    // The picture may be wider than the output because of the rounding in setup_video: from 1366
    // pixels the left 1360 of each row are copied. The height must match exactly. YUVJ420P has the
    // same planes as YUV420P and differs only in its value range.
    if (code == EZV_PIX_YUV420P && (picture->format == AV_PIX_FMT_YUV420P || picture->format == AV_PIX_FMT_YUVJ420P) &&
        w >= ctx->out_width && h == ctx->out_height) {
        // Same size and layout: plane by plane, no scaler.
        av_image_copy_plane(planes[0], pitches[0], picture->data[0], picture->linesize[0], ctx->out_width, h);
        // Rounded up, as an odd height has one more chroma row: 1081 luma rows go with 541.
        int chroma_rows = (h + 1) / 2;
        av_image_copy_plane(planes[1], pitches[1], picture->data[1], picture->linesize[1], pitches[1], chroma_rows);
        av_image_copy_plane(planes[2], pitches[2], picture->data[2], picture->linesize[2], pitches[2], chroma_rows);
        return size;
    }
    // Any other size or layout goes through a scaler built for this picture,
    // into the output size fixed at open: never a row past the buffer.
    ctx->scaler = sws_getCachedContext(ctx->scaler, w, h, static_cast<AVPixelFormat>(picture->format), ctx->out_width,
                                       ctx->out_height, out_format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    // sws_getCachedContext keeps the scaler while the parameters stay the same and otherwise frees
    // it for a new one. Its result must therefore replace the old pointer even when it is nullptr.
    if (ctx->scaler == nullptr) return 0;
    sws_scale(ctx->scaler, picture->data, picture->linesize, 0, h, planes, pitches);
    return size;
}

// Moves decoded pictures from the decoder into the waiting ring.
void receive_pictures(ff_dec_context* ctx) {
    // Stops when the ring is full or the decoder has nothing to give, be it for want of input, at
    // the end or on an error. Pictures that find no room stay in the decoder for a later call.
    while (ctx->pending_count < FF_DEC_PENDING_PICTURES) {
        // The slot after the last waiting picture, wrapping at the end: in a ring of 4 with first
        // 3 and count 2, the next slot is 1.
        AVFrame* slot = ctx->pending[(ctx->pending_first + ctx->pending_count) % FF_DEC_PENDING_PICTURES];
        if (avcodec_receive_frame(ctx->video_codec, slot) < 0) return;
        ++ctx->pending_count;
    }
}

// True only for the chosen video or audio stream. Subtitle packets fail this test, so
// ff_dec_packet_time gives them no time.
int is_stream_packet(const ff_dec_context* ctx, const AVPacket* p) {
    return p != nullptr && ((p->stream_index == ctx->video_index && ctx->video_stream != nullptr) ||
                            (p->stream_index == ctx->audio_index && ctx->audio_stream != nullptr));
}

// Table glue.
ff_dec_context* C(void* handle) { return static_cast<ff_dec_context*>(handle); }
// Fills table slots for which this back-end has no work; t_nothing does the same for slots that
// take a handle.
void spare(void) {}
void* t_create(int container, const char* url, void* instance) { return ff_dec_create(container, url, instance); }
void t_destroy(void* h) { ff_dec_destroy(C(h)); }
int t_kind(void*) { return EZV_DECODER_KIND_FFMPEG; }
void t_close(void* h) { ff_dec_close(C(h)); }
// Reports the preferred code, which ff_dec_create sets, and not the one last requested through
// t_set_format.
int t_get_format(void* h) { return h != nullptr ? C(h)->preferred_code : EZV_PIX_YUV420P; }
void t_set_format(void* h, int code) {
    // Takes effect with the next picture that convert_picture handles; frames already delivered
    // keep their format.
    if (h != nullptr) ezv_store(&C(h)->requested_code, code);
}
// The two integers of the table's signature are not used here.
int t_open(void* h, int, int, int* error) { return ff_dec_open(C(h), error); }
void t_nothing(void*) {}
int t_width(void* h) { return h != nullptr ? C(h)->out_width : 0; }
int t_height(void* h) { return h != nullptr ? C(h)->out_height : 0; }
int t_rate(void* h) { return h != nullptr ? C(h)->sample_rate : 0; }
// The channels of the delivered samples, at most two, not those of the source stream.
int t_channels(void* h) { return h != nullptr ? C(h)->out_channels : 0; }
int64_t t_duration(void* h) { return ff_dec_get_duration(C(h)); }
void t_indexes(void* h, int* video, int* audio, int* subtitle) {
    *video = h != nullptr ? C(h)->video_index : -1;
    *audio = h != nullptr ? C(h)->audio_index : -1;
    *subtitle = h != nullptr ? ezv_load(&C(h)->subtitle_index) : -1;
}
int64_t t_seek(void* h, int64_t seconds) { return ff_dec_seek(C(h), seconds); }
int64_t t_offset(void* h, uint32_t offset) { return ff_dec_time_of_offset(C(h), offset); }
void t_block_in(void*, ezv_block_in_fn, void*) {}
void t_block_out(void*, ezv_block_out_fn, void*) {}
int t_percent(void*) { return 100; }
ezv_video_frame* t_video(void* h, void* packet, ezv_frame_buffer_fn fn, void* instance) {
    return ff_dec_decode_video(C(h), static_cast<AVPacket*>(packet), fn, instance);
}
ezv_audio_frame* t_audio(void* h, void* packet) { return ff_dec_decode_audio(C(h), static_cast<AVPacket*>(packet)); }
int t_read(void* h, ezv_queue* v, ezv_queue* a, ezv_queue* s) { return ff_dec_read_packet(C(h), v, a, s); }
void t_packet_time(void* h, void* packet, int64_t* out) {
    ff_dec_packet_time(C(h), static_cast<const AVPacket*>(packet), out);
}
// Accepts the start and end of decoding without doing anything; other codes get -2, the same
// answer t_query gives for a code it does not know.
int t_control(void*, int code, int) { return code == EZV_CTL_DECODE_START || code == EZV_CTL_DECODE_END ? 0 : -2; }
int t_query(void* h, int code, void* out) {
    // Returns 0 here without writing to out, so a caller with a null handle keeps whatever out
    // held before.
    if (h == nullptr) return 0;
    ff_dec_context* ctx = C(h);
    if (code == EZV_QUERY_FRAME_INFO) {
        ezv_video_frame_info* info = static_cast<ezv_video_frame_info*>(out);
        info->width = ctx->out_width;
        // With a video decoder this is the height of the last converted picture, which can differ
        // from the fixed out_height; hence the atomic load to match the store in convert_picture.
        info->height = ctx->video_codec != nullptr ? ezv_load(&ctx->decoded_height) : ctx->out_height;
        info->y_pitch = ctx->out_width;
        info->u_pitch = info->v_pitch = ctx->out_width / 2;
        return 0;
    }
    if (code == EZV_QUERY_STATUS) {
        *static_cast<int*>(out) = ezv_decoder_use_hardware() ? ezv_decoder_get_output_failed() : 1;
        return 0;
    }
    return -2;
}
int t_container(void* h) { return ff_dec_get_container(C(h)); }
// Nonzero also when there is no handle or no working audio decoder, not just for the codecs that
// setup_audio marks.
int t_ignores_audio(void* h) { return h == nullptr || C(h)->audio_not_decoded || C(h)->audio_codec == nullptr; }
int t_audio_codec(void* h) { return h != nullptr ? C(h)->audio_codec_id : 0; }
int64_t t_size(void* h) { return h != nullptr ? C(h)->file_size : 0; }

// The entries are matched by position with the members of ezv_decoder_ops. A slot added or moved
// there must be added or moved here, and since many share the type of spare, the compiler cannot
// notice every mix-up.
const ezv_decoder_ops kTable = {
    ff_dec_init, spare, t_create, t_destroy, t_kind, t_close, t_get_format, t_set_format, spare, t_open,
    t_nothing, t_nothing, spare, spare, spare, spare, t_width, t_height, spare, t_rate, t_channels, t_duration,
    spare, t_indexes, t_seek, t_offset, spare, spare, spare, spare, t_block_in, t_block_out, t_percent, spare,
    t_video, t_audio, t_read, ff_dec_free_packet, t_packet_time, t_control, t_query, t_container,
    t_ignores_audio, t_audio_codec, t_size,
};

}  // namespace

const ezv_decoder_ops* ff_dec_table(void) { return &kTable; }

int ff_dec_init(const ezv_source_ops* sources) {
    // Network URLs open as the engine's byte sources; local files through
    // FFmpeg's file protocol.
    ff_avio_set_sources(sources);
    // This setting is global to libavutil, so it holds for every decoder in the process.
    av_log_set_level(AV_LOG_ERROR);
    return 1;
}

// Only prepares the context; no file is touched before ff_dec_open. A URL that would not fit with
// its terminator is refused, as a shortened one would name something else.
ff_dec_context* ff_dec_create(int, const char* url, void* instance) {
    if (url == nullptr || strlen(url) >= sizeof(ff_dec_context::url)) return nullptr;
    // Zeroed memory is required: ff_dec_open starts with ff_dec_close, which frees whatever the
    // pointers hold, and on a new context they must be null.
    ff_dec_context* ctx = static_cast<ff_dec_context*>(ezv_calloc(1, sizeof(ff_dec_context)));
    if (ctx == nullptr) return nullptr;
    snprintf(ctx->url, sizeof(ctx->url), "%s", url);
    ctx->owner = instance;
    // -1 means "no such stream" for the indexes and "no earlier time" for the two times, since 0
    // is valid for both.
    ctx->video_index = ctx->audio_index = ctx->subtitle_index = -1;
    ctx->requested_code = ctx->current_code = ctx->preferred_code = EZV_PIX_YUV420P;
    ctx->last_video_time = ctx->last_audio_time = -1;
    ctx->read_retries = kReadRetries;
    return ctx;
}

void ff_dec_destroy(ff_dec_context* ctx) {
    if (ctx == nullptr) return;
    ff_dec_close(ctx);
    ezv_free(ctx);
}

// Returns 1 on success, else 0 with a code in error. The steps depend on each other: streams are
// chosen, then their decoders set up, then the duration is taken from what remained. After a
// failure opened stays 0 and ff_dec_close, from the destroy or the next open, clears up.
int ff_dec_open(ff_dec_context* ctx, int* error) {
    if (ctx == nullptr) return fail_open(error, EZV_ERR_OPEN_INPUT);
    ff_dec_close(ctx);  // a second open starts from nothing
    // The keyframe index and the FLV header are read by us, before any demuxer.
    uint8_t head[9] = {0};
    FILE* file = ezv_fopen(ctx->url, "rb");
    if (file != nullptr) {
        // A file shorter than nine bytes gives a short read and counts as not FLV.
        ctx->is_flv = ezv_fread(head, 1, sizeof(head), file) == sizeof(head) && ff_flv_is_header(head, sizeof(head));
        ezv_fclose(file);
    }
    if (ctx->is_flv) ff_flv_read_index(ctx->url, &ctx->keyframes);

    AVFormatContext* f = avformat_alloc_context();
    if (f == nullptr) return fail_open(error, EZV_ERR_OPEN_INPUT);
    // These must be in place before avformat_open_input, which opens a local file through io_open
    // and finds the context by way of opaque.
    f->opaque = ctx;
    f->io_open = guarded_io_open;
    ctx->io_opens = 0;
    if (ff_avio_is_network_url(ctx->url)) {
        ctx->net_io = ff_avio_open(ctx->url);
        if (ctx->net_io == nullptr) {
            // The format context was never opened, so it is freed directly; avformat_close_input
            // is for opened ones.
            avformat_free_context(f);
            return fail_open(error, EZV_ERR_OPEN_INPUT);
        }
        // A network FLV's keyframe index comes through the same byte source.
        ctx->is_flv = ff_avio_read_flv_index(ctx->net_io, &ctx->keyframes);
        // With pb already set, FFmpeg reads through it and does not open the URL itself. The flag
        // marks pb as the caller's, so closing the format leaves it alone and ff_avio_close has to
        // release it.
        f->pb = ctx->net_io;
        f->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
    // On return options holds the entries that were not used, which still have to be freed,
    // whether the open worked or not.
    int opened = avformat_open_input(&f, ctx->url, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {  // f is freed by the failed open, the byte source is ours
        ff_avio_close(&ctx->net_io);
        return fail_open(error, EZV_ERR_OPEN_INPUT);
    }
    // Stored only after success, because a failed open has freed the context. From here on
    // ff_dec_close is responsible for it.
    ctx->format = f;
    snprintf(ezv_summary.container, sizeof(ezv_summary.container), "%s", f->iformat->name);
    if (avformat_find_stream_info(f, nullptr) < 0) return fail_open(error, EZV_ERR_NO_STREAM);

    if (!choose_streams(ctx)) return fail_open(error, EZV_ERR_NO_STREAM);
    if (ctx->video_stream != nullptr) {
        ctx->video_codec_id = ctx->video_stream->codecpar->codec_id;
        // A text file opened by the tty demuxer carries the ANSI codec and is turned away at this
        // point.
        if (ctx->video_codec_id == AV_CODEC_ID_NONE || ctx->video_codec_id == AV_CODEC_ID_ANSI)
            return fail_open(error, EZV_ERR_NO_STREAM);
    }
    if (ctx->audio_stream != nullptr) ctx->audio_codec_id = ctx->audio_stream->codecpar->codec_id;
    if (ctx->subtitle_stream != nullptr) setup_subtitle(ctx);
    ctx->bit_rate = f->bit_rate;
    // avio_size returns a negative error when the size cannot be told, as with some streams; the
    // next line makes that 0.
    ctx->file_size = f->pb != nullptr ? avio_size(f->pb) : 0;
    if (ctx->file_size < 0) ctx->file_size = 0;

    if (ctx->video_stream != nullptr && !setup_video(ctx)) return fail_open(error, EZV_ERR_NO_STREAM);
    if (ctx->audio_stream != nullptr && !setup_audio(ctx)) return fail_open(error, EZV_ERR_NO_STREAM);
    // Each setup may have cleared its stream without failing, so one working decoder is enough and
    // only the loss of both ends the open.
    if (ctx->video_codec == nullptr && ctx->audio_codec == nullptr) return fail_open(error, EZV_ERR_NO_STREAM);
    ctx->packet = av_packet_alloc();
    if (ctx->packet == nullptr) return fail_open(error, EZV_ERR_NO_STREAM);

    // Comes after the setups, so that a stream without a working decoder neither counts for the
    // duration nor becomes the reference.
    compute_duration(ctx);
    // With four or more indexed keyframes ff_dec_seek uses FFmpeg's own seek; with one to three it
    // goes by file position.
    ctx->flv_stock_seek = ctx->keyframes.count > 3;
    ctx->first_picture = 1;
    ezv_store(&ctx->opened, 1);  // queries from other threads answer from here on
    return 1;
}

void ff_dec_close(ff_dec_context* ctx) {
    if (ctx == nullptr) return;
    // Done first, so that ff_dec_get_duration answers 0 from the start of the teardown.
    ezv_store(&ctx->opened, 0);
    ff_flv_index_free(&ctx->keyframes);
    avcodec_free_context(&ctx->video_codec);
    for (AVFrame*& f : ctx->pending) av_frame_free(&f);
    ctx->pending_first = ctx->pending_count = 0;
    avcodec_free_context(&ctx->audio_codec);
    av_frame_free(&ctx->audio_frame);
    av_freep(&ctx->audio_buffer);
    ctx->audio_length = ctx->audio_capacity = 0;
    avcodec_free_context(&ctx->subtitle_codec);
    free_subtitle_record(ctx);
    // The demuxer reads through net_io, so it is closed before the byte source. The stream
    // pointers reset further down pointed into this context.
    avformat_close_input(&ctx->format);
    ff_avio_close(&ctx->net_io);
    av_packet_free(&ctx->packet);
    // Unlike the other free calls here, this one takes the pointer by value and does not clear it,
    // so the line after does.
    sws_freeContext(ctx->scaler);
    ctx->scaler = nullptr;
    swr_free(&ctx->resampler);
    ctx->video_stream = ctx->audio_stream = ctx->subtitle_stream = nullptr;
    // url, owner and requested_code are left alone, so the same context can be opened again and
    // keeps the chosen picture format.
    ctx->video_index = ctx->audio_index = ctx->subtitle_index = -1;
    ctx->subtitle_count = ctx->first_subtitle = 0;
    ctx->out_width = ctx->out_height = 0;
    ctx->sample_rate = ctx->channels = ctx->out_channels = ctx->bytes_per_second = 0;
    ctx->audio_not_decoded = ctx->is_flv = ctx->flv_stock_seek = 0;
    ctx->video_draining = ctx->audio_draining = ctx->first_picture = 0;
    ctx->duration_us = 0;
    ctx->last_video_time = ctx->last_audio_time = -1;
    ctx->read_retries = kReadRetries;
}

int64_t ff_dec_get_duration(ff_dec_context* ctx) {
    if (ctx == nullptr || !ezv_load(&ctx->opened)) return 0;  // the open fills it on the control thread
    // Rounds to the nearest second: 1499999 us gives 1 and 1500000 gives 2.
    return (ctx->duration_us + 500000) / 1000000;
}

// Reads one packet at most. 0 means "call again", whether or not a packet was queued; -1 means the
// input has ended or an argument is missing.
int ff_dec_read_packet(ff_dec_context* ctx, ezv_queue* video, ezv_queue* audio, ezv_queue* subtitle) {
    if (ctx == nullptr || video == nullptr || audio == nullptr || subtitle == nullptr || ctx->format == nullptr ||
        ctx->packet == nullptr)
        return -1;
    // Tested before reading, because a packet once taken from the demuxer could not be put back.
    // One full queue holds up all three, as the streams come interleaved from one input.
    if (ezv_queue_is_full(video) || ezv_queue_is_full(audio) || ezv_queue_is_full(subtitle)) {
        ezv_usleep(kQueueFullSleepUs);
        return 0;
    }
    // End of file and read errors are treated alike: both use up a retry.
    if (av_read_frame(ctx->format, ctx->packet) < 0) {
        if (ctx->read_retries > 0) {
            --ctx->read_retries;
            return 0;
        }
        // Refilled so that a later call starts a new series instead of failing at once.
        ctx->read_retries = kReadRetries;
        return -1;
    }
    ctx->read_retries = kReadRetries;
    AVPacket* p = ctx->packet;
    ezv_queue* target = nullptr;
    if (p->stream_index == ctx->video_index && ctx->video_index >= 0) target = video;
    else if (p->stream_index == ctx->audio_index && ctx->audio_index >= 0) target = audio;
    else if (int chosen = ezv_load(&ctx->subtitle_index); p->stream_index == chosen && chosen >= 0) {
        ezv_player_instance* owner = static_cast<ezv_player_instance*>(ctx->owner);
        // ff_dec_open_subtitle sets this type to 1 or 2. With any other value the packets of the
        // chosen track are dropped below; without an owner they are passed on.
        int type = owner != nullptr ? ezv_load(&owner->subtitle_type) : 1;
        if (type == 1 || type == 2) target = subtitle;
    }
    if (target != nullptr) {
        // The queued packet takes over the demuxer's data reference: no copy, no second reference.
        AVPacket* queued = av_packet_alloc();
        if (queued != nullptr) {
            av_packet_move_ref(queued, p);
            // A successful push hands the packet to the queue, and its consumer releases it with
            // ff_dec_free_packet. If the push is refused it still belongs here and is freed.
            if (ezv_queue_push(target, queued) != 0) av_packet_free(&queued);
        }
    }
    // Clears packets that no queue took. After av_packet_move_ref the packet is already blank and
    // this does nothing.
    av_packet_unref(p);
    return 0;
}

void ff_dec_free_packet(void* packet) {
    // av_packet_free clears only this local copy, so the caller must not use its own pointer
    // again.
    AVPacket* p = static_cast<AVPacket*>(packet);
    av_packet_free(&p);
}

void ff_dec_packet_time(ff_dec_context* ctx, const AVPacket* p, int64_t* out) {
    // When there is no time to give, out stays untouched; the decode functions therefore preset it
    // to AV_NOPTS_VALUE and can tell.
    if (ctx == nullptr || out == nullptr || !is_stream_packet(ctx, p)) return;
    // The decode time is preferred because it rises from packet to packet, while presentation
    // times jump back and forth where pictures are reordered.
    int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
    if (ts == AV_NOPTS_VALUE) return;
    const AVStream* s = p->stream_index == ctx->video_index ? ctx->video_stream : ctx->audio_stream;
    *out = stream_time_us(ctx, s, ts);
}

int64_t ff_dec_smooth_video_time(int64_t* last, int64_t t) {
    // A time less than 10 ms past the last one, or behind it by under a minute, becomes the last
    // one plus 25 ms. With last 1000000, 1005000 turns into 1025000 and 1040000 stays. A fall from
    // 70000000 to 0 is kept as a real jump. -1 means there is no last time.
    if (*last != -1 && t <= *last + 10000 && *last - t <= 59999999) t = *last + 25000;
    *last = t;
    return t;
}

int ff_dec_drop_late(void* instance, int64_t t) {
    ezv_player_instance* inst = static_cast<ezv_player_instance*>(instance);
    if (inst == nullptr) return 0;
    // Positive when the picture lies behind the audio clock or less than 5 ms ahead of it.
    int64_t late = ezv_load64(&inst->audio_clock) - t + 5000;
    int dropped = ezv_load(&inst->dropped_frames);  // also read by the engine's callers
    // dropped_frames counts drops in a row, and drop_limit ends the row so that a picture still
    // appears now and then. At 1.2 s late with a limit of 1, the first drop raises the limit to 3,
    // two more follow, and the fourth picture is shown.
    if (late > 0 && dropped < inst->drop_limit) {
        inst->drop_limit = late < 500000 ? 1 : late < 1000000 ? 2 : late < 1500000 ? 3 : 4;
        ezv_store(&inst->dropped_frames, dropped + 1);
        return 1;
    }
    // A picture that is shown ends the row; drop_limit keeps its value for the next one.
    ezv_store(&inst->dropped_frames, 0);
    return 0;
}

// Takes one packet and gives back one picture at most; further ones wait in the ring. The packet
// stays the caller's. nullptr can mean that the decoder needs more input, that the picture was
// late or that no frame could be had.
ezv_video_frame* ff_dec_decode_video(ff_dec_context* ctx, AVPacket* packet, ezv_frame_buffer_fn fn, void* instance) {
    if (ctx == nullptr || ctx->video_codec == nullptr) return nullptr;
    ezv_player_instance* owner = static_cast<ezv_player_instance*>(instance);
    // Marks that this call has no picture time yet; it is replaced below as soon as a picture is
    // taken.
    if (owner != nullptr) ezv_store64(&owner->last_video_time, -1);
    int64_t packet_time = AV_NOPTS_VALUE;
    if (packet != nullptr) {
        if (packet->stream_index != ctx->video_index) return nullptr;
        ff_dec_packet_time(ctx, packet, &packet_time);
        if (avcodec_send_packet(ctx->video_codec, packet) < 0) ezv_log("ff_dec: a video packet was refused\n");
    } else if (!ctx->video_draining) {
        avcodec_send_packet(ctx->video_codec, nullptr);  // end of input: the decoder gives what it holds
        // The end signal is sent once per run. Later calls without a packet only collect what is
        // left, until a seek clears the flag.
        ctx->video_draining = 1;
    }
    receive_pictures(ctx);
    if (ctx->pending_count == 0) return nullptr;
    AVFrame* picture = ctx->pending[ctx->pending_first];
    // The slot leaves the ring here although picture still points to it. Nothing refills it before
    // the next call, and by then it has been released below.
    ctx->pending_first = (ctx->pending_first + 1) % FF_DEC_PENDING_PICTURES;
    --ctx->pending_count;

    // The picture's own time comes first, because a decoder that reorders returns a different
    // picture from the one in the packet just sent. The packet's time is the second choice, 0 the
    // last.
    int64_t t = picture->best_effort_timestamp != AV_NOPTS_VALUE
                    ? stream_time_us(ctx, ctx->video_stream, picture->best_effort_timestamp)
                    : packet_time != AV_NOPTS_VALUE ? packet_time : 0;
    // Smoothed before the lateness test, so dropped pictures move last_video_time forward as well.
    t = ff_dec_smooth_video_time(&ctx->last_video_time, t);
    if (owner != nullptr) ezv_store64(&owner->last_video_time, t);
    ezv_video_frame* frame = nullptr;
    // Before the first picture no clock runs that it could be late for: it
    // is the one the video clock starts from.
    if ((ctx->first_picture || !ff_dec_drop_late(instance, t)) && fn != nullptr) {
        void* raw = nullptr;
        // The callback supplies the frame together with its data buffer, which convert_picture
        // fills directly. Without a frame the picture is lost.
        frame = static_cast<ezv_video_frame*>(fn(instance, &raw));
        if (frame != nullptr) {
            frame->length = convert_picture(ctx, picture, frame->data);
            frame->time = t;
            // Cleared only after a frame was delivered; if the callback had none, the next picture
            // skips the lateness test too.
            ctx->first_picture = 0;
        }
    }
    av_frame_unref(picture);
    return frame;
}

// Turns one packet into one buffer holding all the frames it produced. A null packet drains the
// decoder, as in the video path. The result and its data are separate allocations that pass to the
// caller.
ezv_audio_frame* ff_dec_decode_audio(ff_dec_context* ctx, AVPacket* packet) {
    if (ctx == nullptr || ctx->audio_codec == nullptr || ctx->audio_not_decoded) return nullptr;
    int64_t t = AV_NOPTS_VALUE;
    if (packet != nullptr) {
        if (packet->stream_index != ctx->audio_index) return nullptr;
        ff_dec_packet_time(ctx, packet, &t);
        if (avcodec_send_packet(ctx->audio_codec, packet) < 0) ezv_log("ff_dec: an audio packet was refused\n");
    } else if (!ctx->audio_draining) {
        avcodec_send_packet(ctx->audio_codec, nullptr);
        ctx->audio_draining = 1;
    }
    // Only the length is reset; the buffer keeps the size it has grown to.
    ctx->audio_length = 0;
    int64_t first_frame_time = AV_NOPTS_VALUE;
    while (avcodec_receive_frame(ctx->audio_codec, ctx->audio_frame) >= 0) {
        // Remembers the first frame that has a time stamp, for packets that carry none themselves.
        if (first_frame_time == AV_NOPTS_VALUE && ctx->audio_frame->best_effort_timestamp != AV_NOPTS_VALUE)
            first_frame_time = stream_time_us(ctx, ctx->audio_stream, ctx->audio_frame->best_effort_timestamp);
        append_audio(ctx, ctx->audio_frame);
        av_frame_unref(ctx->audio_frame);
    }
    if (ctx->audio_length <= 0) return nullptr;
    // Packet time, then frame time, then 0. The check that follows works like this: after a buffer
    // at 1000000 lasting 21333 us, another stamped 1000000 is moved to 1021333.
    if (t == AV_NOPTS_VALUE) t = first_frame_time != AV_NOPTS_VALUE ? first_frame_time : 0;
    // Timestamps that do not advance follow on from the previous buffer.
    if (ctx->last_audio_time != -1 && t <= ctx->last_audio_time + 1) t = ctx->last_audio_time + ctx->last_audio_duration;
    // Multiplied in 64 bits before dividing: 4096 bytes at 192000 bytes per second last 21333 us.
    int64_t duration = ctx->bytes_per_second > 0
                           ? static_cast<int64_t>(ctx->audio_length) * 1000000 / ctx->bytes_per_second
                           : 0;
    ctx->last_audio_time = t;
    ctx->last_audio_duration = duration;

    ezv_audio_frame* out = static_cast<ezv_audio_frame*>(ezv_calloc(1, sizeof(ezv_audio_frame)));
    if (out == nullptr) return nullptr;
    out->data = static_cast<uint8_t*>(ezv_malloc(ctx->audio_length));
    if (out->data == nullptr) {
        ezv_free(out);
        return nullptr;
    }
    // Copied because audio_buffer is written over by the next packet while this frame may still be
    // waiting to be played.
    memcpy(out->data, ctx->audio_buffer, ctx->audio_length);
    out->length = ctx->audio_length;
    out->time = t;
    out->bytes_per_second = ctx->bytes_per_second;
    out->duration = duration;
    return out;
}

// Takes whole seconds and returns the target in microseconds, also when the seek itself failed; 0
// when nothing is open. Negative input counts as 0.
int64_t ff_dec_seek(ff_dec_context* ctx, int64_t seconds) {
    if (ctx == nullptr || ctx->format == nullptr) return 0;
    ctx->read_retries = kReadRetries;
    AVStream* s = ctx->video_stream != nullptr ? ctx->video_stream : ctx->audio_stream;
    if (s == nullptr) return 0;
    int index = s == ctx->video_stream ? ctx->video_index : ctx->audio_index;
    // Forgotten before any new picture arrives; otherwise a short jump back would be taken for a
    // stalled time stamp and moved forward.
    ctx->last_video_time = ctx->last_audio_time = -1;
    int64_t target = seconds > 0 ? seconds : 0;
    int64_t start = ctx->format->start_time != AV_NOPTS_VALUE && ctx->format->start_time > -1000000
                        ? ctx->format->start_time
                        : 0;
    if (start < 0) start = 0;
    // The container's start is added because stream_time_us subtracts it. Example: 10 s with a
    // start of 1400000 us at 1/90000 s gives tick 1026000.
    int64_t ts = av_rescale_q(target * 1000000 + start, kMicroseconds, s->time_base);
    // After reading to the end this flag would make further reads report the end again.
    if (ctx->format->pb != nullptr) ctx->format->pb->eof_reached = 0;
    int result;
    if (ctx->is_flv && !ctx->flv_stock_seek && ctx->keyframes.count > 0) {
        // A short keyframe index: straight to the keyframe tag's file position.
        // (Without any index FFmpeg's own seek finds the place.)
        int64_t position = ff_flv_seek_position(&ctx->keyframes, target * 1000);
        // The index looks up the target in milliseconds and yields a byte position, so the seek is
        // by byte and names no stream.
        result = av_seek_frame(ctx->format, -1, position, AVSEEK_FLAG_BYTE);
    } else {
        // BACKWARD lands on a keyframe at or before the target, from which decoding can start. A
        // failed seek to 0 gets one more try.
        result = av_seek_frame(ctx->format, index, ts, AVSEEK_FLAG_BACKWARD);
        if (result < 0 && target == 0) result = av_seek_frame(ctx->format, index, ts, AVSEEK_FLAG_BACKWARD);
    }
    if (result >= 0) {
        // Only after a successful seek: the decoders still hold data from the old place, and the
        // ring holds its pictures. After a failure reading goes on where it was, and that data is
        // still needed.
        if (ctx->video_codec != nullptr) avcodec_flush_buffers(ctx->video_codec);
        if (ctx->audio_codec != nullptr) avcodec_flush_buffers(ctx->audio_codec);
        drop_pending(ctx);
        ctx->video_draining = ctx->audio_draining = 0;
        // The next picture restarts the video clock, so it must not be judged late against the old
        // one.
        ctx->first_picture = 1;
    }
    ctx->seek_target = ts;
    return target * 1000000;
}

int64_t ff_dec_time_of_offset(ff_dec_context* ctx, uint32_t offset) {
    return ctx != nullptr ? ff_flv_time_of_offset(&ctx->keyframes, offset) : -1;
}

int ff_dec_get_container(ff_dec_context* ctx) {
    // Goes by the demuxer FFmpeg chose, not by is_flv: 0 for FLV, 255 for anything else or when
    // nothing is open.
    return ctx != nullptr && ctx->format != nullptr && strcmp(ctx->format->iformat->name, "flv") == 0 ? 0 : 255;
}

// Prepares the track now named by subtitle_index, so the index has to be set before the call.
// Returns 1 when the track can be used.
int ff_dec_open_subtitle(ff_dec_context* ctx) {
    if (ctx == nullptr || ctx->owner == nullptr || ctx->format == nullptr || ctx->subtitle_count == 0) return 0;
    int n = ezv_load(&ctx->subtitle_index);
    // Example: first_subtitle 2 and subtitle_count 2 allow 2 and 3. Other streams may lie between
    // the subtitle streams, so the type is tested as well.
    if (n < ctx->first_subtitle || n > ctx->first_subtitle + ctx->subtitle_count - 1 ||
        n >= static_cast<int>(ctx->format->nb_streams))
        return 0;
    const AVCodecParameters* par = ctx->format->streams[n]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_SUBTITLE) return 0;
    // Cleared before the remaining checks, so after a refusal the description does not show the
    // previous track.
    memset(&ctx->subtitle_description, 0, sizeof(ctx->subtitle_description));
    const char* name = subtitle_codec_name(par);
    if (name == nullptr || ctx->subtitle_record == nullptr) return 0;
    snprintf(ctx->subtitle_description.codec_name, sizeof(ctx->subtitle_description.codec_name), "%s", name);
    // setup_subtitle made this record for the first track; its number and kind are changed to
    // those of the chosen one.
    ctx->subtitle_record->stream_number = n;
    ctx->subtitle_record->kind = subtitle_kind(par);
    ezv_player_instance* owner = static_cast<ezv_player_instance*>(ctx->owner);
    // This is what lets ff_dec_read_packet queue the track's packets: 2 for DVD subtitles, 1 for
    // the other kinds.
    ezv_store(&owner->subtitle_type, par->codec_id == AV_CODEC_ID_DVD_SUBTITLE ? 2 : 1);
    snprintf(ctx->subtitle_description.source, sizeof(ctx->subtitle_description.source), "in");
    return 1;
}
