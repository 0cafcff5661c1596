#include "kernel/task/dk_http_task_link.h"

#include <cstring>

#include "kernel/sources/dk_connect_manager.h"
#include "kernel/data/dk_data_manager.h"
#include "kernel/pipes/dk_http_pipe.h"
#include "kernel/task/dk_task.h"
#include "kernel/task/dk_task_manager.h"

namespace {

// A redirect to ftp: the URL becomes a server resource of the task, the
// origin when the redirected resource was the origin. The hand-over comes
// from the task's own server, not from a hub answer, so it is taken for a
// task with a local origin as well (whose query results are dropped).
int add_ftp_resource(DK_TASK* task, int32_t file_index, const char* url, uint32_t url_length, const char* referrer,
                     int32_t origin) {
    (void)file_index;  // a task downloads its own file only
    if (task == nullptr || task->connect_manager == nullptr || url == nullptr || url_length == 0) return 0;
    uint32_t ref_length = referrer ? static_cast<uint32_t>(std::strlen(referrer)) : 0;
    if (!task->lan_origin)
        return dk_task_on_server_res(&task->query_context, url, static_cast<int32_t>(url_length), referrer,
                                     static_cast<int32_t>(ref_length), origin ? 1 : 0, 0);
    if (!origin) {
        dk_connect_manager_add_server_resource(task->connect_manager, DK_FILE_INDEX_SELF, url, url_length, referrer,
                                               ref_length, 0);
        return 0;
    }
    char url_text[DK_URL_MAX] = {};
    char ref_text[DK_URL_MAX] = {};
    if (url_length >= sizeof url_text || ref_length >= sizeof ref_text) return DK_ERR_BAD_URL;
    std::memcpy(url_text, url, url_length);
    if (ref_length) std::memcpy(ref_text, referrer, ref_length);
    int rc = dk_data_manager_set_urls(task->data_manager, url_text, ref_text);
    DK_RESOURCE* resource = nullptr;
    if (rc == 0)
        rc = dk_connect_manager_set_origin_resource(task->connect_manager, DK_FILE_INDEX_SELF, url_text, url_length,
                                                    ref_text, ref_length, &resource);
    if (rc != 0) return rc;
    if (resource) task->origin = resource;
    return dk_data_manager_set_origin_resource(task->data_manager, resource);
}

const DK_HTTP_PIPE_TASK_OPS k_task_ops = {
    dk_http_task_shub_done,
    add_ftp_resource,
    dk_task_set_only_origin,
    dk_task_set_no_insert_report,
    dk_get_limit_block_size,
};

}  // namespace

int dk_http_task_shub_done(DK_TASK* task) {
    if (task == nullptr) return 1;
    return dk_task_size_query_running(task) ? 0 : 1;
}

int dk_http_pipe_kernel_start() {
    int result = dk_http_module_init();
    if (result != 0) return result;
    dk_http_pipe_set_task_ops(&k_task_ops);
    return 0;
}

int dk_http_pipe_kernel_stop() {
    dk_http_pipe_set_task_ops(nullptr);
    return dk_http_module_uninit();
}
