// The VobSub reader: an external DVD bitmap subtitle set made of a ".idx"
// text index, a ".sub" MPEG program stream with the subtitle packets and
// optionally the title set's ".ifo" (frame size and palette). Opening reads
// all three, creates the SPU decoder from the index text and files the
// packets under their streams; the getter then hands out the packets of the
// selected stream as they fall due. Times are 90 kHz ticks in unsigned
// 32-bit words, EZV_SPU_NO_TIME for a packet without one. No locks: the
// owner calls under the subtitle mutex.
#pragma once

#include <stdint.h>

#include "subtitle/ezv_spu.h"

typedef struct ezv_vobsub ezv_vobsub;

// The manager's opener: (base name, IFO path or NULL, force, out decoder).
typedef void* (*ezv_vobsub_open_fn)(const char* base, const char* ifo, int force, ezv_spu** spu);

// The process-wide selected stream index: -1 at start; the manager sets it
// back to -1 after each subtitle close. A "langidx:" line sets it while -1.
int ezv_vobsub_selected(void);
void ezv_vobsub_select(int index);

// Cuts the extension off path and calls open(base, ifo, 0, spu); answers
// what open answers, NULL for a NULL path.
void* ezv_vobsub_load_for_movie(const char* path, const char* ifo, ezv_spu** spu, ezv_vobsub_open_fn open);
// Reads base + ".idx" (needed unless force), base + ".sub" (needed unless
// force) and ifo or base + ".ifo" (optional). *spu receives the new decoder
// when spu is given (NULL before anything is read). NULL when the set cannot
// be read; the decoder made so far stays with the caller.
ezv_vobsub* ezv_vobsub_open(const char* base, const char* ifo, int force, ezv_spu** spu);
void ezv_vobsub_free(ezv_vobsub* vob);  // NULL ignored

// Selects the first stream whose id is one of the two-letter codes of list
// (separated by spaces and commas): 0, else -1.
int ezv_vobsub_set_from_lang(ezv_vobsub* vob, const char* list);
// The next packet of the selected stream due at seconds: its size with
// *data and *pts set (the data stays the set's), or -1 when none is due.
int ezv_vobsub_get_packet(ezv_vobsub* vob, float seconds, uint8_t** data, unsigned* pts);
// Restarts the selected stream at seconds (streams with an id only).
void ezv_vobsub_seek(ezv_vobsub* vob, float seconds);
