// The FFmpeg back-end's side of the subtitle system: the embedded subtitle
// streams of a context as entries of the found list, and the media table of
// ezv_sub_media.h.
#pragma once

#include "subtitle/ezv_sub_media.h"

// media: an ff_dec_context; nothing is added without a demuxer. Sets the
// list's embedded count to the subtitle stream count.
void ezv_sub_list_embedded(void* media, FoundSubtitleList* list);
const ezv_sub_media_ops* ezv_sub_ffmpeg_media(void);
