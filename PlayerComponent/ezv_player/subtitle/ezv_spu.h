// The bitmap (SPU) subtitle decoder of DVD subtitles: reassembles subtitle
// packets from fragments, parses their control sequences into display packets
// with start and end times, decodes the due packet's run-length image into a
// grey and an alpha plane and draws it, scaled to the display, through a
// callback. Times are 90 kHz ticks in unsigned 32-bit words; EZV_SPU_NO_TIME
// marks a missing one. The decoder has no lock: its owner calls it under the
// subtitle mutex.
//
// Planes: a grey byte and an alpha byte per pixel, rows stride bytes apart.
// Alpha 0 is transparent; otherwise it is 256 minus the opacity (255 almost
// transparent, 1 opaque), and a grey value never exceeds the opacity.
#pragma once

#include <stdint.h>

#define EZV_SPU_NO_TIME 0xFFFFFFFFu

typedef struct ezv_spu ezv_spu;

// Receives the image in display coordinates, at most once per draw.
typedef void (*ezv_spu_draw_fn)(void* ctx, int x, int y, int w, int h, uint8_t* grey, uint8_t* alpha,
                                int stride);

// A decoder without palette: grey levels are assigned per image. NULL when
// memory is missing.
ezv_spu* ezv_spu_new(void);
// A decoder for a frame of frame_w x frame_h with a palette of 16 YUV words
// (Y in bits 16-23) or NULL (grey levels per image), configured by the index
// text: exactly 64 bytes are 16 big-endian palette words; otherwise the
// ".idx" text with its "size:", "palette:", "forced subs:" and
// "custom colors:" lines. A frame of at most 720 x 576 becomes 720 wide and
// 480 (from 240 or 480) or 576 high.
ezv_spu* ezv_spu_new_scaled(const uint32_t* palette, unsigned frame_w, unsigned frame_h, const char* index,
                            unsigned index_len);
void ezv_spu_free(ezv_spu* spu);  // NULL ignored

// One fragment of a subtitle packet with the time of the pack it came in.
// A complete packet is parsed into display packets queued for their start.
void ezv_spu_assemble(ezv_spu* spu, const uint8_t* data, int len, unsigned pts);
// Takes every queued packet whose start is at or before now and decodes it.
void ezv_spu_heartbeat(ezv_spu* spu, unsigned now);
int ezv_spu_changed(ezv_spu* spu);  // nonzero: a new image came or the shown one has ended
void ezv_spu_reset(ezv_spu* spu);   // drops the queue and a half-assembled packet (seeks)
int ezv_spu_visible(ezv_spu* spu);  // 1 while start <= now < end and the image has rows

// The image's box {x1, x2, y1, y2} on a display of dxs x dys.
void ezv_spu_calc_bbox(ezv_spu* spu, unsigned dxs, unsigned dys, unsigned bbox[4]);
// Draws the image as it is, or scaled from the frame to the display (the
// vertical scale follows the display width). Images of sequences not
// started as forced are skipped when the index said "forced subs: on".
void ezv_spu_draw(void* ctx, ezv_spu* spu, ezv_spu_draw_fn draw);
void ezv_spu_draw_scaled(void* ctx, ezv_spu* spu, unsigned dxs, unsigned dys, ezv_spu_draw_fn draw);

// Colour words of the ".idx" text: an RGB palette entry and an RGB custom
// colour, each to Y << 16 | U << 8 | V.
uint32_t ezv_vobsub_palette_to_yuv(uint32_t rgb);
uint32_t ezv_vobsub_rgb_to_yuv(uint32_t rgb);
