// Tasks through the public kernel calls, for the tests that download for
// real: start the kernel, create a task by URL (new, or continued from its
// block map), give it further server sources, start it, follow its status
// row until it ends or reaches a point, then stop and delete it. A run can
// also go on in a forked child that the test kills part-way, leaving the
// task's data file and block map behind as a crash would.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/dk_interface.h"

namespace test_support {

using TaskStatus = DK_TASK_RUNNING_STATUS;
using StatusCheck = std::function<bool(const TaskStatus&)>;

// Fresh settings (the kernel start-up keeps a table that exists already),
// then `configure` (settings the run needs), then dk_init. dk_init's result.
int start_kernel(const std::function<void()>& configure = {});

// Whether the row shows the task finished or failed.
bool task_ended(const TaskStatus& status);
bool task_finished(const TaskStatus& status);
// Written bytes in percent of the file (0 while the size is unknown).
uint32_t written_percent(const TaskStatus& status);

// dk_create_new_task_by_url or, with resume, dk_create_continue_task_by_url.
int create_task(const std::string& url, const std::string& dir, const std::string& name, bool resume, uint32_t* id);
// Adds each URL as a further server source of the task (a test failure for one refused).
void add_server_sources(uint32_t id, const std::vector<std::string>& urls);
// Reads the status row until done(row) holds (true), or until no byte was
// written for the limit (or 10 minutes passed, if longer) (false); *last is
// the last row read.
bool wait_task(uint32_t id, std::chrono::seconds limit, TaskStatus* last, const StatusCheck& done);
// Stops and deletes the task (its record goes once its files are closed).
void end_task(uint32_t id);

// One task from creation to its end.
struct TaskSpec {
    std::string url;
    std::string dir;   // where the file goes
    std::string name;  // the file's name there
    bool resume = false;               // continue from the block map in dir
    std::vector<std::string> sources;  // further server sources
    std::chrono::seconds limit{120};   // the last guard, without a written byte; a run that stops earlier ends by its check
};

struct TaskRun {
    uint32_t id = 0;
    int create_rc = -1;  // the create call's result
    bool ended = false;  // finished or failed before the limit
    TaskStatus last{};   // the last status row read
};

// Creates the task, adds its sources, starts it and reads its status row
// until the task ends, the limit passes without progress (see wait_task),
// or go_on(row) returns false; then
// stops and deletes it. The kernel must be running.
TaskRun run_task(const TaskSpec& spec, const StatusCheck& go_on = {});

// A run in a forked child that the test kills once the written share reaches
// `percent`: the child starts the kernel (with `configure`) and runs the
// task; the parent follows the percentages it reports through a pipe. Call
// while the kernel is not running in this process.
struct KilledRun {
    bool reached = false;  // the share was reached and the child killed then
    int status = 0;        // the child's wait status
};
KilledRun run_killed_at(const TaskSpec& spec, uint32_t percent, const std::function<void()>& configure = {});

}  // namespace test_support
