// Stand-ins for the kernel modules whose tables are not part of the kernel
// yet. Each keeps the kernel running without the module: the resource
// queries and the reporter do nothing. A module that lands replaces its
// table here with its own.
// The data manager's, the connect manager's, the dispatcher's and the
// video-on-demand module's tables live with them; the service table lives
// with the FTP and HTTP client link.
#include "kernel/dk_kernel_ops.h"
#include "kernel/task/dk_task.h"

namespace {

int stub_ok_task(DK_TASK*) { return 0; }
int stub_report_task_stat(DK_TASK*, const int32_t*) { return 0; }
int stub_set_stat_ui_info(const char*, int32_t, int32_t) { return 0; }
int stub_write_stat_start_records(int32_t) { return 0; }

int stub_ok() { return 0; }

}  // namespace

const DK_TASK_QUERY_OPS dk_task_query_ops = {stub_ok_task, stub_ok_task, stub_ok};

const DK_REPORTER_OPS dk_reporter_ops = {
    stub_report_task_stat, stub_ok_task, stub_ok_task, stub_ok_task, stub_ok_task, stub_ok_task,
    stub_set_stat_ui_info, stub_write_stat_start_records,
};
