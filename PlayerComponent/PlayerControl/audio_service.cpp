/*
 * Plays the engine's sound by feeding a ring of buffers to one OpenAL source, and reads the
 * source's progress back as a clock. An open message makes the process-wide device and context,
 * then a record with its source and buffers. Render messages fill the slot at m_head and queue it;
 * played buffers are unqueued and counted at m_tail, from which get_ts finds the last finished
 * one. Closing a record takes the device down too. The media volume is kept in an atomic, so a
 * value set while nothing is open is applied at the next opening.
 */
#include "PlayerControl/audio_service.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "QN/qnzv_log.h"

namespace {

// The process-wide device and context, living exactly as long as the output.
ALCdevice* g_device = nullptr;
ALCcontext* g_context = nullptr;
std::atomic<int> g_device_open{0};
std::atomic<float> g_media_volume{1.0f};

void apply_media_volume() {
    if (g_context != nullptr) alListenerf(AL_GAIN, g_media_volume.load());
}

// Also clears up after an open_device that stopped halfway, hence the null tests. The context is
// made non-current before it is destroyed, and the device goes last because the context belongs to
// it.
void close_device() {
    g_device_open = 0;
    alcMakeContextCurrent(nullptr);
    if (g_context != nullptr) alcDestroyContext(g_context);
    if (g_device != nullptr) alcCloseDevice(g_device);
    g_context = nullptr;
    g_device = nullptr;
}

// On false the flag stays raised and a device or context already made is kept; the caller must
// then run close_device, as audio_output_open does.
bool open_device() {
    g_device_open = 1;
    g_device = alcOpenDevice(nullptr);
    if (g_device == nullptr) return false;
    // No effect slots are ever fed: a context without auxiliary sends. The
    // library makes its voices up front (hundreds of them, whatever source
    // count is asked for), each with room for every send it allows, so the
    // default two sends held about 0.8 MB that nothing used.
    const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
    g_context = alcCreateContext(g_device, attributes);
    if (g_context == nullptr || alcMakeContextCurrent(g_context) != ALC_TRUE) return false;
    apply_media_volume();
    return true;
}

}  // namespace

audio_service_impl* audio_service_impl::create(int frequency, int channels, int bits) {
    audio_service_impl* self = new audio_service_impl();
    self->m_frequency = frequency == 0 ? 44100 : frequency;
    self->m_channels = channels == 1 || channels == 2 ? channels : 1;
    self->m_bits = bits == 8 ? 8 : 16;
    self->m_volume = 100;
    self->set_format();
    self->m_buffers = new unsigned[kTotalBuffers]();
    // OpenAL keeps an error until it is read. This drops one left by earlier calls, which
    // check_error below would otherwise blame on the generation.
    alGetError();
    alGenBuffers(kTotalBuffers, self->m_buffers);
    if (!check_error()) {
        // No buffer names were made, so the pointer becomes null and the destructor skips
        // alDeleteBuffers.
        delete[] self->m_buffers;
        self->m_buffers = nullptr;
        delete self;
        return nullptr;
    }
    alGetError();
    alGenSources(1, &self->m_source);
    if (!check_error()) {
        delete self;  // the destructor deletes the buffers
        return nullptr;
    }
    // Each channel of the data goes to the output channel of its name; a
    // mono source is not spatialised either.
    if (alIsExtensionPresent("AL_SOFT_direct_channels")) alSourcei(self->m_source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alGetError();
    return self;
}

// The source goes before the buffers, since OpenAL will not delete a buffer still queued on a
// source.
audio_service_impl::~audio_service_impl() {
    if (m_source != 0) {
        empty_buffer_queue();
        alDeleteSources(1, &m_source);
    }
    if (m_buffers != nullptr) {
        alDeleteBuffers(m_total_buffers, m_buffers);
        delete[] m_buffers;
    }
    alGetError();
}

// Derives the OpenAL format from m_channels and m_bits, for example 2 and 16 to
// AL_FORMAT_STEREO16. The setters do not call it, so it must follow a change of either before the
// next buffer is filled.
void audio_service_impl::set_format() {
    if (m_channels != 1 && m_channels != 2) return;
    if (m_bits == 16) m_format = m_channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    else if (m_bits == 8) m_format = m_channels == 2 ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    else m_format = AL_FORMAT_MONO16;
}

void audio_service_impl::set_frequency(int frequency) {
    if (frequency == 0) frequency = 44100;
    if (frequency != m_frequency || m_frequency == 0) m_frequency = frequency;
}

void audio_service_impl::set_channels(int channels) {
    if (channels != 1 && channels != 2) channels = 1;
    if (channels != m_channels || m_channels == 0) m_channels = channels;
}

void audio_service_impl::set_bits(int bits) {
    if (bits != 8) bits = 16;
    if (bits != m_bits || m_bits == 0) m_bits = bits;
}

int audio_service_impl::set_volume(int v) {
    if (v < 0) v = 0;
    if (v > 100) v = 100;
    alSourcef(m_source, AL_GAIN, static_cast<float>(v) / 100.0f);
    if (!check_error()) return 1;
    m_volume = v;
    return 0;
}

float audio_service_impl::get_gain() const {
    float gain = -1.0f;
    alGetSourcef(m_source, AL_GAIN, &gain);
    return gain;
}

// With all 100 buffers still queued, m_head points at one in use: alBufferData fails and the call
// returns 1 with the ring unchanged, so the same data can be offered again.
int audio_service_impl::play_audio_buffer(const uint8_t* data, int length, int64_t ts) {
    if (m_buffers == nullptr) return 1;
    release_processed_buffers();
    alBufferData(m_buffers[m_head], m_format, data, length, m_frequency);
    if (!check_error()) return 1;
    alSourceQueueBuffers(m_source, 1, &m_buffers[m_head]);
    if (!check_error()) return 1;
    m_ts[m_head] = ts;
    m_head = (m_head + 1) % kTotalBuffers;
    ALint queued = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    if (!check_error()) return 1;
    // A source that ran dry has stopped by itself and needs a new start. A paused source is not
    // playing either, so a new buffer resumes it too.
    if (!is_playing()) alSourcePlay(m_source);
    return 0;
}

// OpenAL hands buffers back in the order they were queued, which is ring order, so moving m_tail
// by the count is enough: from 98, five played buffers bring it to 103 % 100 = 3.
void audio_service_impl::release_processed_buffers() {
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    if (!check_error() || processed <= 0) return;
    std::vector<ALuint> names(static_cast<size_t>(processed));
    alSourceUnqueueBuffers(m_source, processed, names.data());
    if (!check_error()) return;
    m_tail = (m_tail + static_cast<unsigned>(processed)) % kTotalBuffers;
    m_render_flag = 1;
}

// The slot before m_tail holds the buffer finished last. Adding kTotalBuffers - 1 keeps the
// unsigned index from going below zero: m_tail 3 reads slot 2, m_tail 0 reads slot 99.
int64_t audio_service_impl::get_ts() {
    release_processed_buffers();
    // Until a buffer has played, none: the first queued one has not started
    // sounding just because it sits at index 0.
    const int64_t ts = m_render_flag ? m_ts[(m_tail + kTotalBuffers - 1) % kTotalBuffers] : -1;
    ALint queued = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    if (!check_error()) return -1;
    return ts;
}

int audio_service_impl::get_frame_count() {
    ALint queued = 0, processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    if (!check_error()) {
        std::printf("get_frame_count error 1\n");
        return 1;
    }
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    if (!check_error()) {
        std::printf("get_frame_count error 2\n");
        return 1;
    }
    // Includes the buffer now sounding: 10 queued with 3 processed gives 7.
    return queued - processed;
}

int audio_service_impl::get_play_state() {
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING ? 1 : 0;
}

int audio_service_impl::is_playing() {
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return check_error() && state == AL_PLAYING ? 1 : 0;
}

// The test keeps a sounding source from starting over, since alSourcePlay on a playing source goes
// back to the first queued buffer.
int audio_service_impl::replay() {
    if (!is_playing()) alSourcePlay(m_source);
    return 0;
}

int audio_service_impl::pause() {
    if (is_playing()) alSourcePause(m_source);
    return 0;
}

// Stopping comes first because OpenAL then counts the whole queue as processed and lets it be
// unqueued at once; a playing or paused source would not give up buffers it has yet to play.
int audio_service_impl::empty_buffer_queue() {
    int result = 0;
    alSourceStop(m_source);
    if (!check_error()) result = 1;
    while (is_playing()) {
        alSourceStop(m_source);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ALint queued = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    if (!check_error()) result = 1;
    if (queued > 0) {
        std::vector<ALuint> names(static_cast<size_t>(queued));
        alSourceUnqueueBuffers(m_source, queued, names.data());
        if (!check_error()) result = 1;
    }
    m_used_buffer = 0;
    for (int64_t& ts : m_ts) ts = -1;
    m_head = 0;
    m_tail = 0;
    m_render_flag = 0;
    std::printf("empty_buffer_queue m_head = %d,m_tail = %d,queued_buffers = %d \n", m_head, m_tail, queued);
    return result;
}

// Reading the error flag also clears it, so an error is reported once. Here 1 means no error,
// while play_audio_buffer and set_volume return 0 for success.
int audio_service_impl::check_error() {
    switch (alGetError()) {
    case AL_NO_ERROR: return 1;
    case AL_INVALID_NAME: std::printf("Invalid name passed\n"); break;
    case AL_INVALID_ENUM: std::printf("Invalid enum was passed\n"); break;
    case AL_INVALID_VALUE: std::printf("Invalid buffer value\n"); break;
    case AL_INVALID_OPERATION: std::printf("The requested operation is no valid\n"); break;
    case AL_OUT_OF_MEMORY: std::printf("Not enough memory\n"); break;
    default: break;
    }
    return 0;
}

void audio_output_set_media_volume(float volume) {
    // Written as a negated test so that NaN, which fails the comparison, becomes 0 too.
    if (!(volume >= 0.0f)) volume = 0.0f;
    if (volume > 1.0f) volume = 1.0f;
    g_media_volume = volume;
    if (g_device_open.load()) apply_media_volume();
}

float audio_output_media_volume() { return g_media_volume.load(); }

int audio_output_device_open() { return g_device_open.load(); }

// Creates the output as 44100 Hz mono with 16 bits, then takes rate and channels from the engine;
// a 0 from there falls back to 44100 and one channel. If an output is already open, buffer->result
// stays as it was.
void audio_output_open(audio_service_record** record, int id, ezv_audio_buffer* buffer) {
    if (*record != nullptr) return;
    bool ok = true;
    if (!g_device_open.load()) ok = open_device();
    if (ok) {
        *record = new audio_service_record{0, 0, 16, nullptr};
        (*record)->impl = audio_service_impl::create(0, 0, 16);
        ok = (*record)->impl != nullptr;
    }
    // 1 means success here, whereas audio_output_render reports success as 0 in the same field.
    buffer->result = ok ? 1 : 0;
    if (!ok) {
        QNZV_LOG(PAGE_PLAYER, "create the audio service failed");
        audio_output_close(record);
        // When the device failed to open there is no record, so audio_output_close did nothing and
        // the flag is still raised. When the source or buffers failed, it has already closed the
        // device.
        if (g_device_open.load()) close_device();
        return;
    }
    int frequency = 0, channels = 0;
    ezv_player_get_audio_frequency(id, &frequency);
    (*record)->impl->set_frequency(frequency);
    (*record)->impl->set_format();
    ezv_player_get_audio_channels(id, &channels);
    (*record)->impl->set_channels(channels);
    (*record)->impl->set_format();
}

// The object goes before the device because its destructor makes OpenAL calls that need the
// current context.
void audio_output_close(audio_service_record** record) {
    if (*record == nullptr) return;
    delete (*record)->impl;
    delete *record;
    *record = nullptr;
    close_device();
}

void audio_output_render(audio_service_record* record, ezv_audio_buffer* buffer) {
    if (record == nullptr || buffer->data == nullptr || buffer->length <= 0) return;
    const int result =
        record->impl != nullptr ? record->impl->play_audio_buffer(buffer->data, buffer->length, buffer->time) : 1;
    buffer->result = result;
    if (result != 0) QNZV_LOG(PAGE_PLAYER, "Error in render audio");
}

void audio_output_flush(audio_service_record* record) {
    if (record != nullptr && record->impl != nullptr) record->impl->empty_buffer_queue();
}

void audio_output_replay(audio_service_record* record) {
    if (record != nullptr && record->impl != nullptr) record->impl->replay();
}

void audio_output_pause(audio_service_record* record) {
    if (record != nullptr && record->impl != nullptr) record->impl->pause();
}

void audio_output_get_timestamp(audio_service_record* record, ezv_audio_buffer* buffer) {
    if (record == nullptr) buffer->time = 0;
    else buffer->time = record->impl != nullptr ? record->impl->get_ts() : -1;
}

void audio_output_get_frame_count(audio_service_record* record, ezv_audio_buffer* buffer) {
    if (record == nullptr) buffer->queued = 0;
    else buffer->queued = record->impl != nullptr ? record->impl->get_frame_count() : -1;
}

void audio_output_get_play_state(audio_service_record* record, ezv_audio_buffer* buffer) {
    if (record == nullptr) buffer->play_state = 0;
    else buffer->play_state = record->impl != nullptr ? record->impl->get_play_state() : -1;
}

// Open and close get the address of the record pointer because they set and clear it; the others
// work on the record and accept null.
void audio_output_handle(audio_service_record** record, int message, int id, ezv_audio_buffer* buffer) {
    switch (message) {
    case EZV_RDR_AUDIO_OPEN: audio_output_open(record, id, buffer); break;
    case EZV_RDR_AUDIO_CLOSE: audio_output_close(record); break;
    case EZV_RDR_AUDIO_RENDER: audio_output_render(*record, buffer); break;
    case EZV_RDR_AUDIO_FLUSH: audio_output_flush(*record); break;
    case EZV_RDR_AUDIO_REPLAY: audio_output_replay(*record); break;
    case EZV_RDR_AUDIO_PAUSE: audio_output_pause(*record); break;
    case EZV_RDR_AUDIO_GET_TIMESTAMP: audio_output_get_timestamp(*record, buffer); break;
    case EZV_RDR_AUDIO_GET_FRAME_COUNT: audio_output_get_frame_count(*record, buffer); break;
    case EZV_RDR_AUDIO_GET_PLAY_STATE: audio_output_get_play_state(*record, buffer); break;
    default: break;
    }
}
