#include "kernel/dk_modules.h"

#include <cstring>
#include <iterator>

#include "kernel/data/dk_data_manager.h"
#include "kernel/data/dk_file_manager.h"
#include "kernel/pipes/dk_ftp_pipe.h"
#include "kernel/pipes/dk_http_pipe.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "kernel/services/dk_http_client.h"
#include "kernel/sources/dk_connect_manager.h"
#include "kernel/sources/dk_dispatcher.h"
#include "kernel/task/dk_task.h"
#include "kernel/vod/dk_vod_data_manager.h"
#include "platform/zs_memory.h"
#include "platform/zs_range.h"
#include "platform/zs_settings.h"

namespace {

dk_module g_base[] = {
    {"settings", zs_settings_init, zs_settings_uninit, 0, 0},
    {"ranges", zs_range_init, zs_range_uninit, 0, 0},
    {"dispatcher", dk_dispatcher_module_init, dk_dispatcher_module_uninit, 0, 0},
    {"connect_manager", dk_connect_manager_module_init, dk_connect_manager_module_uninit, 0, 0},
    {"data_manager", dk_data_manager_module_init, dk_data_manager_module_uninit, 0, 0},
    {"file_manager", dk_file_manager_init, dk_file_manager_uninit, 0, 0},
    {"socket_proxy", dk_socket_proxy_init, dk_socket_proxy_uninit, 0, 0},
};

dk_module g_net[] = {
    {"p2p", nullptr, nullptr, 0, 0},
    {"hub_query", nullptr, nullptr, 0, 0},
    {"transport", nullptr, nullptr, 0, 0},
    {"http_pipe", dk_http_module_init, dk_http_module_uninit, 0, 0},
    {"ftp_pipe", dk_ftp_module_init, dk_ftp_module_uninit, 0, 0},
    {"reporter", nullptr, nullptr, 0, 0},
    {"task_pool", dk_task_module_init, dk_task_module_uninit, 0, 0},
    {"http_client", dk_http_client_init, dk_http_client_uninit, 0, 0},
};

dk_module g_vod[] = {
    {"vod", dk_vod_module_init, dk_vod_module_uninit, 0, 0},
    {"reserved_slabs", zs_init_reserved_slabs, zs_uninit_reserved_slabs, 1, 0},
    {"http_encap", nullptr, nullptr, 0, 0},
};

struct module_group {
    dk_module* modules;
    int count;
};

const module_group g_groups[DK_MODULE_GROUP_COUNT] = {
    {g_base, static_cast<int>(std::size(g_base))},
    {g_net, static_cast<int>(std::size(g_net))},
    {g_vod, static_cast<int>(std::size(g_vod))},
};

void stop_module(dk_module& module) {
    if (!module.started) return;
    module.started = 0;
    if (module.stop) module.stop();
}

void stop_range(const module_group& group, int end) {
    for (int i = end - 1; i >= 0; --i) stop_module(group.modules[i]);
}

}  // namespace

int dk_modules_start(dk_module_group group) {
    if (group < 0 || group >= DK_MODULE_GROUP_COUNT) return -1;
    const module_group& g = g_groups[group];
    for (int i = 0; i < g.count; ++i) {
        dk_module& module = g.modules[i];
        int result = module.start ? module.start() : 0;
        module.started = 1;
        if (result == 0) continue;
        if (module.optional) {
            stop_module(module);
            continue;
        }
        module.started = 0;
        stop_range(g, i);
        return result;
    }
    return 0;
}

void dk_modules_stop(dk_module_group group) {
    if (group < 0 || group >= DK_MODULE_GROUP_COUNT) return;
    stop_range(g_groups[group], g_groups[group].count);
}

int dk_modules_start_all() {
    for (int group = 0; group < DK_MODULE_GROUP_COUNT; ++group) {
        int result = dk_modules_start(static_cast<dk_module_group>(group));
        if (result == 0) continue;
        for (int earlier = group - 1; earlier >= 0; --earlier) dk_modules_stop(static_cast<dk_module_group>(earlier));
        return result;
    }
    return 0;
}

void dk_modules_stop_all() {
    for (int group = DK_MODULE_GROUP_COUNT - 1; group >= 0; --group) dk_modules_stop(static_cast<dk_module_group>(group));
}

dk_module* dk_modules_find(const char* name) {
    if (!name) return nullptr;
    for (const module_group& g : g_groups) {
        for (int i = 0; i < g.count; ++i) {
            if (std::strcmp(g.modules[i].name, name) == 0) return &g.modules[i];
        }
    }
    return nullptr;
}
