// The subtitle frame: what the caller shows, answered from the process-wide
// subtitle state. Embedded text packets are taken from the instance's
// subtitle packet queue into the embedded-text item when they fall due;
// DVD bitmap and VobSub packets are fed to the SPU decoder by the subtitle
// thread; the SPU picture is drawn as premultiplied RGBA and placed in the
// caller's view. Every operation runs holding the instance's subtitle mutex.
#pragma once

#include <stdint.h>

#include "subtitle/ezv_subtitle.h"

typedef struct ezv_player_instance ezv_player_instance;

// Fills the record for a position (microseconds): status 1 unless the
// subtitle thread is playing, paused or buffering with a subtitle loaded
// and output on; once "clear" right after a switch.
void ezv_sub_get_frame(ezv_player_instance* inst, int64_t position, ezv_subtitle_frame* frame);
// Takes the due embedded text packets at d seconds into the embedded-text
// item and drops its expired lines; the item is current when it changed.
void ezv_sub_update_embedded_text(ezv_player_instance* inst, double d);
// Feeds bitmap packets (the VobSub set's due ones, or every queued one) to
// the SPU decoder at t seconds and lets it show what is due.
void ezv_sub_feed_bitmaps(ezv_player_instance* inst, double t);
// The draw callback of the SPU picture; ctx is the frame record.
void ezv_sub_draw_bitmap(void* ctx, int x, int y, int w, int h, uint8_t* grey, uint8_t* alpha, int stride);
// Releases every queued subtitle packet and clears what is shown; the
// first takes the subtitle mutex, the second expects it held.
void ezv_sub_flush(ezv_player_instance* inst);
void ezv_sub_flush_locked(ezv_player_instance* inst);
void ezv_sub_reset_output(ezv_player_instance* inst);
// Frees the loaded text file before another is read.
void ezv_sub_free_text_file(void);
