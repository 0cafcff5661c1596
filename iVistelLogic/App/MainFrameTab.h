// _MOVIE_DATA_MAIN_FRAME_TAB: one tab of the configuration module's main
// frame, one heap record per tab, owned by that module's tab list. The texts
// are bounded buffers; an empty buffer stands for an empty text.
#pragma once

#include <cstdint>

#include "iVistelLogic/Kits/CQNLogicKits.h"

// Tab kinds, and the catalogue module that takes them.
enum MainFrameTabType : int32_t {
    MAIN_FRAME_TAB_RCMMD = 0,         // recommendation page: CRcmmd, the first one
    MAIN_FRAME_TAB_CHANNEL = 1,       // channel: CChannel, those with a url
    MAIN_FRAME_TAB_LINK_MODULE = 2,   // link-module page: CLinkModules
    MAIN_FRAME_TAB_SEARCH = 4,        // search page: CSearch
    MAIN_FRAME_TAB_LINK_MODULE_2 = 5, // link-module page: CLinkModules
};

struct _MOVIE_DATA_MAIN_FRAME_TAB {
    int32_t index;         // position in the reply's tab array, from 0
    int32_t type;          // MainFrameTabType; other kinds are given to nobody
    int32_t selected;      // 0 in records built from the reply
    qn_buffer title;
    qn_buffer url;
    qn_buffer description; // a channel tab's key
    qn_buffer iconUrl;
    qn_buffer iconUrlSelected;
};
