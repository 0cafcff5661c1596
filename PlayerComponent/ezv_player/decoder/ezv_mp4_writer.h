// The MP4 section writer: one small self-contained MP4 file with one H.264
// video track, written front to back. The file-type header and the media data
// header go out at creation, each sample is written as it arrives (4-byte
// start codes turned into NAL lengths), and finish appends the movie box built
// from the tables kept in memory, then patches the media data size. Every
// integer of the file is big-endian. The file is written for the platform's
// asset reader, which takes sections of the hardware H.264 path.
#pragma once

#include <stdint.h>

// Results.
enum {
    EZV_MP4_OK = 0,
    EZV_MP4_ERR_NO_MEMORY = -2,
    EZV_MP4_ERR_CREATE = -3,        // the file cannot be created
    EZV_MP4_ERR_FULL = -4,          // the sample tables hold their capacity; the sample is not written
    EZV_MP4_ERR_BAD_ARGUMENT = -5,
    EZV_MP4_ERR_WRITE = -6,         // a write or the final seek failed; the file is incomplete
};

enum {
    EZV_MP4_DEFAULT_CAPACITY = 1000,  // samples, for a capacity of 0
    EZV_MP4_MDAT_OFFSET = 40,         // file offset of the media data box
    EZV_MP4_FIRST_SAMPLE = 48,        // file offset of the first sample
    EZV_MP4_TIMESCALE = 1000,         // media and movie timescale: times are milliseconds
    EZV_MP4_FIRST_DURATION = 40,      // milliseconds counted for the first sample
};

typedef struct ezv_mp4_writer ezv_mp4_writer;

// Seconds since 1970, the time the file's creation and modification times
// are taken from; NULL goes back to the system's clock.
typedef int64_t (*ezv_mp4_clock_fn)(void);
void ezv_mp4_writer_set_clock(ezv_mp4_clock_fn now);

// Creates the file at path (an existing file there is replaced, a symbolic
// link is never followed; mode 0600) with room for capacity samples (0: 1000)
// of a width x height picture described by the avcC bytes, and writes its first
// 48 bytes. 0, or EZV_MP4_ERR_NO_MEMORY / EZV_MP4_ERR_CREATE /
// EZV_MP4_ERR_BAD_ARGUMENT with nothing left allocated.
int ezv_mp4_writer_create(ezv_mp4_writer** out, const char* path, int capacity, int width, int height,
                          const uint8_t* avcc, int avcc_length);
// Appends one sample; times in milliseconds. A sample that begins with a
// 4-byte start code has each 4-byte start code replaced in place by the length
// of the NAL unit after it; others are taken as length-prefixed. 0, or
// EZV_MP4_ERR_FULL / EZV_MP4_ERR_BAD_ARGUMENT with nothing written.
int ezv_mp4_writer_add_sample(ezv_mp4_writer* writer, uint8_t* data, int size, int keyframe, int64_t dts_ms,
                              int64_t pts_ms);
// Samples added so far.
int ezv_mp4_writer_sample_count(const ezv_mp4_writer* writer);
// Ends the file: with abort nonzero nothing more is written (the media data
// size stays 0 and there is no movie box). The file is closed and the writer
// freed in every case. 0, or EZV_MP4_ERR_WRITE when any write of the file
// failed (the file is then not a usable section).
int ezv_mp4_writer_finish(ezv_mp4_writer* writer, int abort);
