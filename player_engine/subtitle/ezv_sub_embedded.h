// The embedded subtitle streams of an FFmpeg back-end context as entries of
// the found list (an ezv_sub_embedded_fn for ezv_sub_discover_in).
#pragma once

#include "subtitle/ezv_subtitle.h"

// media: an ff_dec_context; nothing is added without a demuxer. Sets the
// list's embedded count to the subtitle stream count.
void ezv_sub_list_embedded(void* media, FoundSubtitleList* list);
