// Result codes that the task list shares with the engine's public interface.
// Their home is the public interface's header; this header holds the ones
// the task list and its store answer with until both meet in one build, and
// then gives way to it. The codes the link reader owns (DXE_ERR_BAD_URL,
// DXE_ERR_BAD_NAME, DXE_ERR_UNKNOWN_SIZE, DXE_ERR_BUFFER_TOO_SMALL) come
// from its header.
#pragma once

#include "manager/links/dxe_link.h"

enum dt_shared_result {
    DT_ERR_NO_LOCAL_FILE = 6162,         // the file of a local-file task does not exist
    DT_ERR_NO_SELECTION = 15364,         // a torrent selection of 0 indexes
    DXE_ERR_PLAY_TASK_RUNNING = 102407,  // also: the run queue is full and no task can be dropped
    DXE_ERR_TASK_EXIST = 102409,         // the same source is already a task; its id is given back
    DT_ERR_CACHE_FULL = 102412,          // every resident record belongs to a running task
    DT_ERR_NAME_TAKEN = 102416,          // another task writes that file, or no free name was found
    DXE_ERR_TASK_NOT_FOUND = 102433,     // also: the store record at a task's offset is not the task's
    DXE_ERR_NO_SUCH_TASK = 102434,       // unknown task id
    DXE_ERR_BAD_TASK_TYPE = 102435,      // the operation does not apply to the task's kind
    DXE_ERR_BAD_PATH = 102438,           // directory missing, empty, too long or not existing
    DXE_ERR_BAD_TORRENT = 102440,        // torrent path missing or too long
    DXE_ERR_BAD_CID = 102442,            // a content id that is no hex id, or all zero
    DXE_ERR_NO_FILES = 102445,           // a torrent selection that selects nothing it could
    DXE_ERR_BAD_LINK_HASH = 102448,      // the identity key of a URL or content id cannot be computed
};
