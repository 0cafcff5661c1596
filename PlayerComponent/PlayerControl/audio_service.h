// The player's sound output on OpenAL: one source fed from a ring of 100
// buffers, each remembered with the media time of its first sample, so the
// engine can ask which time the device has reached (its audio clock). The
// process-wide device and context are opened with the first output and
// closed with it. The audio_output_* functions serve the engine's audio
// render callbacks 12 to 20 for one owner's output record.
#pragma once

#include <stdint.h>

#include "engine/ezv_player.h"

class audio_service_impl {
public:
    enum { kTotalBuffers = 100 };

    // Frequency 0 gives 44100, channels other than 1 or 2 give 1, bits other
    // than 8 give 16. null when the buffers or the source cannot be made.
    static audio_service_impl* create(int frequency, int channels, int bits);
    ~audio_service_impl();
    audio_service_impl(const audio_service_impl&) = delete;
    audio_service_impl& operator=(const audio_service_impl&) = delete;

    void set_format();
    void set_frequency(int frequency);
    void set_channels(int channels);
    void set_bits(int bits);
    int get_frequency() const { return m_frequency; }
    int get_channels() const { return m_channels; }
    int get_bits() const { return m_bits; }
    int get_volume() const { return m_volume; }
    int get_format() const { return m_format; }
    // Clamps to 0..100 and sets the source's gain to v / 100; 0, or 1 on an OpenAL error.
    int set_volume(int v);

    // Queues one buffer of data with the media time of its first sample (µs); 0, or 1.
    int play_audio_buffer(const uint8_t* data, int length, int64_t ts);
    void release_processed_buffers();
    // The time of the most recently finished buffer; -1 (none) until one has
    // played since the creation or the last emptying, and on an OpenAL error.
    int64_t get_ts();
    // Buffers queued and not yet played; 1 when the queries fail.
    int get_frame_count();
    int get_play_state();
    int is_playing();
    int replay();
    int pause();
    // Stops the source and takes every buffer back; the clock becomes -1. 0, or 1.
    int empty_buffer_queue();
    // 1 when OpenAL reports no error; otherwise logs the error and answers 0.
    static int check_error();
    float get_gain() const;

private:
    audio_service_impl() = default;

    unsigned* m_buffers = nullptr;
    int64_t m_ts[kTotalBuffers] = {};
    unsigned m_source = 0;
    unsigned m_used_buffer = 0;
    unsigned m_head = 0;          // next buffer to fill
    unsigned m_tail = 0;          // oldest buffer not yet taken back
    unsigned m_render_flag = 0;   // a played buffer was taken back since the last emptying
    int m_frequency = 0;
    int m_channels = 0;
    int m_bits = 0;
    int m_volume = 100;
    int m_format = 0;
    int m_total_buffers = kTotalBuffers;
};

// One owner's output: the format it was created with and its object.
struct audio_service_record {
    int frequency, channels, bits;
    audio_service_impl* impl;
};

// The host's media volume (0 to 1), heard as the listener gain of every
// output; kept for outputs opened later.
void audio_output_set_media_volume(float volume);
float audio_output_media_volume();
// 1 while the process-wide device is open.
int audio_output_device_open();

// The engine's audio render callbacks for one output (*record null: none).
void audio_output_open(audio_service_record** record, int id, ezv_audio_buffer* buffer);
void audio_output_close(audio_service_record** record);
void audio_output_render(audio_service_record* record, ezv_audio_buffer* buffer);
void audio_output_flush(audio_service_record* record);
void audio_output_replay(audio_service_record* record);
void audio_output_pause(audio_service_record* record);
void audio_output_get_timestamp(audio_service_record* record, ezv_audio_buffer* buffer);
void audio_output_get_frame_count(audio_service_record* record, ezv_audio_buffer* buffer);
void audio_output_get_play_state(audio_service_record* record, ezv_audio_buffer* buffer);
// One engine audio render message (EZV_RDR_AUDIO_*) to the output above; others are ignored.
void audio_output_handle(audio_service_record** record, int message, int id, ezv_audio_buffer* buffer);
