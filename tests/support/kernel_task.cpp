#include "support/kernel_task.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "kernel/task/dk_task.h"
#include "platform/zs_settings.h"
#include "support/progress_wait.h"

namespace test_support {

int start_kernel(const std::function<void()>& configure) {
    zs_settings_init();
    if (configure) configure();
    return dk_init(nullptr);
}

bool task_ended(const TaskStatus& status) {
    return status.state == DK_TASK_FINISHED || status.state == DK_TASK_FAILED;
}

bool task_finished(const TaskStatus& status) { return status.state == DK_TASK_FINISHED; }

uint32_t written_percent(const TaskStatus& status) {
    return status.file_size ? static_cast<uint32_t>(status.written_bytes * 100 / status.file_size) : 0;
}

int create_task(const std::string& url, const std::string& dir, const std::string& name, bool resume, uint32_t* id) {
    auto create = resume ? dk_create_continue_task_by_url : dk_create_new_task_by_url;
    return create(url.data(), static_cast<uint32_t>(url.size()), nullptr, 0, nullptr, 0, dir.data(),
                  static_cast<uint32_t>(dir.size()), name.data(), static_cast<uint32_t>(name.size()), id);
}

void add_server_sources(uint32_t id, const std::vector<std::string>& urls) {
    for (const std::string& url : urls) {
        DK_TASK_RESOURCE_INFO info{};
        info.kind = DK_TASK_RES_SERVER;
        info.file_index = -1;
        info.url = url.c_str();
        info.url_length = static_cast<uint32_t>(url.size());
        EXPECT_EQ(0, dk_add_task_resource(id, &info)) << url;
    }
}

bool wait_task(uint32_t id, std::chrono::seconds limit, TaskStatus* last, const StatusCheck& done) {
    ProgressLimits limits;
    limits.idle = limit;
    limits.total = std::max<std::chrono::milliseconds>(limit, limits.total);
    bool read = false;
    // The kernel raises no event for its rows: the row is read every 20 ms.
    return wait_on_progress(
        [&] {
            read = dk_get_task_running_status(id, last) == 0;
            return read && done(*last);
        },
        [&] { return read ? last->written_bytes : 0; },
        [](ProgressClock::time_point until) {
            std::this_thread::sleep_until(std::min(until, ProgressClock::now() + std::chrono::milliseconds(20)));
        },
        limits);
}

void end_task(uint32_t id) {
    dk_stop_task(id);
    int deleted = dk_delete_task(id);
    EXPECT_TRUE(deleted == 0 || deleted == DK_ERR_TASK_DELETED) << deleted;
}

TaskRun run_task(const TaskSpec& spec, const StatusCheck& go_on) {
    TaskRun run;
    run.create_rc = create_task(spec.url, spec.dir, spec.name, spec.resume, &run.id);
    if (run.create_rc != 0) return run;
    add_server_sources(run.id, spec.sources);
    EXPECT_EQ(0, dk_start_task(run.id));
    wait_task(run.id, spec.limit, &run.last, [&](const TaskStatus& row) {
        if (task_ended(row)) return run.ended = true;
        return go_on && !go_on(row);
    });
    end_task(run.id);
    return run;
}

KilledRun run_killed_at(const TaskSpec& spec, uint32_t percent, const std::function<void()>& configure) {
    KilledRun out;
    int progress[2];
    if (::pipe(progress) != 0) {
        ADD_FAILURE() << "no pipe";
        return out;
    }
    pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "no fork";
        return out;
    }
    if (child == 0) {
        ::close(progress[0]);
        if (start_kernel(configure) != 0) ::_exit(3);
        TaskRun run = run_task(spec, [&](const TaskStatus& row) {
            uint32_t share = written_percent(row);
            return ::write(progress[1], &share, sizeof share) == sizeof share;
        });
        // The task ended (or stalled) before the parent killed it.
        std::fprintf(stderr, "child run: create %d, state %u, error %u, %llu of %llu bytes written\n", run.create_rc,
                     run.last.state, run.last.error_code, static_cast<unsigned long long>(run.last.written_bytes),
                     static_cast<unsigned long long>(run.last.file_size));
        ::_exit(4);
    }
    ::close(progress[1]);
    uint32_t share = 0;
    while (::read(progress[0], &share, sizeof share) == sizeof share) {
        if (share >= percent) {
            out.reached = true;
            ::kill(child, SIGKILL);
            break;
        }
    }
    ::close(progress[0]);
    if (::waitpid(child, &out.status, 0) != child) ADD_FAILURE() << "the child was not reaped";
    return out;
}

}  // namespace test_support
