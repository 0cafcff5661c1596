// The demuxer's road to the network: an "http://" or "https://" URL opens as
// an engine byte source (the decoder's source operations), and the demuxer
// reads it through a read-only AVIO context over that source. FFmpeg itself
// never opens a connection.
#pragma once

#include <stdint.h>

#include "decoder/ezv_decoder.h"
#include "decoder/ff_dec_flv.h"

struct AVIOContext;

// The byte-source operations, kept for the process (the back-end's init).
void ff_avio_set_sources(const ezv_source_ops* sources);
int ff_avio_is_network_url(const char* url);  // 1 for "http://" and "https://"
// An AVIO context over a new byte source for url; NULL when it cannot open.
AVIOContext* ff_avio_open(const char* url);
void ff_avio_close(AVIOContext** io);  // closes the byte source too
// Reads an FLV file's keyframe index through io (the header and the first
// script-data tag at timestamp 0, as for a local file) and seeks io back to
// the start; 1 when io holds an FLV file, which out then describes.
int ff_avio_read_flv_index(AVIOContext* io, ff_flv_index* out);
