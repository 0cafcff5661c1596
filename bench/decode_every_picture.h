// What the player benchmarks' drivers share: every packet of an opened
// back-end handle read, audio and subtitle packets dropped undecoded, and
// every video packet decoded, then the pictures the decoder still holds.
#pragma once

#include "decoder/ezv_decoder.h"

// Hands each picture to take (which answers false for none); the number of
// video packets that gave no picture.
template <class Take>
long decode_every_picture(void* handle, ezv_frame_buffer_fn buffers, void* instance, Take take) {
    ezv_queue* video = ezv_queue_create(200);
    ezv_queue* audio = ezv_queue_create(3000);
    ezv_queue* subtitle = ezv_queue_create(400);
    long lost = 0;
    for (int end = 0; !end;) {
        end = ezv_decoder_read_packet(handle, video, audio, subtitle) != 0;
        void* packet;
        while ((packet = ezv_queue_pop(audio)) != nullptr) ezv_decoder_free_packet(packet);
        while ((packet = ezv_queue_pop(subtitle)) != nullptr) ezv_decoder_free_packet(packet);
        while ((packet = ezv_queue_pop(video)) != nullptr) {
            if (!take(ezv_decoder_decode_video(handle, packet, buffers, instance))) ++lost;
            ezv_decoder_free_packet(packet);
        }
    }
    while (take(ezv_decoder_decode_video(handle, nullptr, buffers, instance))) {
    }
    ezv_queue_destroy(video);
    ezv_queue_destroy(audio);
    ezv_queue_destroy(subtitle);
    return lost;
}
