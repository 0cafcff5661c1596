// Result codes that the task list shares with the engine's public interface.
// Their home is the public interface's header; this header holds the ones
// the task list and its store answer with until both meet in one build, and
// then gives way to it.
#pragma once

enum dt_shared_result {
    DXE_ERR_PLAY_TASK_RUNNING = 102407,  // also: the run queue is full and no task can be dropped
    DXE_ERR_TASK_NOT_FOUND = 102433,     // also: the store record at a task's offset is not the task's
    DXE_ERR_NO_SUCH_TASK = 102434,       // unknown task id
    DXE_ERR_BAD_TASK_TYPE = 102435,      // the operation does not apply to the task's kind
    DXE_ERR_BAD_URL = 102439,            // URL or referrer too long
};
