#include "kernel/dk_kernel_ops.h"

namespace {

const DK_KERNEL_OPS kDefaultOps = {
    &dk_data_manager_ops, &dk_connect_manager_ops, &dk_dispatcher_ops, &dk_task_query_ops,
    &dk_reporter_ops,     &dk_vod_ops,             &dk_service_ops,
};

const DK_KERNEL_OPS* g_ops = &kDefaultOps;

}  // namespace

const DK_KERNEL_OPS* dk_kernel_ops() { return g_ops; }

int dk_kernel_set_ops(const DK_KERNEL_OPS* ops) {
    if (dk_is_running()) return -1;
    g_ops = ops ? ops : &kDefaultOps;
    return 0;
}
