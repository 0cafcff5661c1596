#include "p2p/dk_p2p_layer.h"

#include <cstring>

#include "kernel/dk_interface.h"
#include "kernel/dk_upper_layer.h"
#include "kernel/dk_modules.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "kernel/task/dk_task.h"
#include "p2p/dk_broker.h"
#include "p2p/dk_http_encap.h"
#include "p2p/dk_hub_client.h"
#include "p2p/dk_p2p_pipe.h"
#include "p2p/dk_ptl_transport.h"
#include "p2p/dk_reporter.h"
#include "p2p/dk_res_query_policy.h"
#include "platform/zs_result.h"

// The names of this layer's result codes, generated from its headers' result
// enums (scripts/gen_result_names.py).
extern const zs_result_names dk_p2p_result_names;

namespace {

// The hub clients' start-up, then the task's resource callbacks, which the
// reply handlers use for every mirror and peer they report.
int hub_query_start() {
    const int rc = dk_res_query_init();
    if (rc != 0) return rc;
    dk_res_query_set_res_callbacks(dk_task_on_server_res, dk_task_on_peer_res);
    return 0;
}

// One module entry this layer fills; `only_if_empty` leaves an entry the
// kernel already filled alone.
struct Hook {
    const char* name;
    int (*start)();
    int (*stop)();
    bool only_if_empty;
};

// In the kernel's start order; the kernel stops them in reverse.
const Hook kHooks[] = {
    {"socket_proxy", dk_socket_proxy_init, dk_socket_proxy_uninit, true},
    {"p2p", dk_p2p_init, dk_p2p_uninit, false},
    {"hub_query", hub_query_start, dk_res_query_uninit, false},
    {"transport", dk_ptl_init, dk_ptl_uninit, false},
    {"reporter", dk_reporter_init, dk_reporter_uninit, false},
    {"http_encap", dk_http_encap_init, dk_http_encap_uninit, false},
};
constexpr int kHookCount = static_cast<int>(sizeof kHooks / sizeof kHooks[0]);

// What an entry held before the install.
struct Saved {
    dk_module* module;
    int (*start)();
    int (*stop)();
    bool replaced;
};

struct Layer {
    bool installed;
    Saved saved[kHookCount];
    const DK_UPPER_LAYER* previous;      // the record before the install
    DK_UPPER_LAYER layer;                // the record installed
    int (*previous_forget)();            // the earlier record's bookkeeping, run after ours
};

Layer g;

// After the kernel thread is gone its sockets are closed by the socket layer;
// the transport, the hub clients and the reporter must not close them again.
// Peer pipes and incoming records that closed while their cancelled
// operations were still out go now: those operations ended with the thread.
int forget_sockets() {
    dk_p2p_release_draining_pipes();
    dk_ptl_forget_sockets();
    dk_res_query_forget_sockets();
    dk_reporter_forget_sockets();
    return g.previous_forget ? g.previous_forget() : 0;
}

void restore_modules(int count) {
    for (int i = count - 1; i >= 0; --i) {
        Saved& s = g.saved[i];
        if (s.module && s.replaced) {
            s.module->start = s.start;
            s.module->stop = s.stop;
        }
        s = Saved{};
    }
}

}  // namespace

int dk_p2p_layer_install() {
    zs_result_register_names(&dk_p2p_result_names);
    if (g.installed) return 0;
    if (dk_is_running()) return DK_P2P_LAYER_ERR_RUNNING;
    // Every entry must exist before anything changes.
    for (const Hook& hook : kHooks) {
        if (dk_modules_find(hook.name) == nullptr) return DK_P2P_LAYER_ERR_NO_MODULE;
    }
    for (int i = 0; i < kHookCount; ++i) {
        dk_module* module = dk_modules_find(kHooks[i].name);
        Saved& s = g.saved[i];
        s = Saved{module, module->start, module->stop, false};
        if (kHooks[i].only_if_empty && (module->start || module->stop)) continue;
        module->start = kHooks[i].start;
        module->stop = kHooks[i].stop;
        s.replaced = true;
    }
    // The transport starts its UDP side (reliable UDP, brokers, super nodes) from dk_ptl_init.
    dk_broker_udp_side_install();
    dk_res_query_set_res_callbacks(dk_task_on_server_res, dk_task_on_peer_res);

    g.previous = dk_upper_layer();
    g.layer = *g.previous;
    g.layer.queries = &dk_res_query_policy_ops;
    // The reporter's table is its own; take it from its registration, then put
    // the whole record in one piece.
    int rc = dk_reporter_register();
    if (rc == 0) {
        g.layer.reporter = dk_upper_layer()->reporter;
        g.previous_forget = g.previous->forget_sockets;
        g.layer.forget_sockets = forget_sockets;
        rc = dk_upper_layer_set(&g.layer);
    }
    if (rc != 0) {
        dk_upper_layer_set(g.previous);
        restore_modules(kHookCount);
        dk_ptl_set_udp_layer(nullptr);
        dk_res_query_set_res_callbacks(nullptr, nullptr);
        return rc;
    }
    g.installed = true;
    return 0;
}

int dk_p2p_layer_uninstall() {
    if (!g.installed) return 0;
    if (dk_is_running()) return DK_P2P_LAYER_ERR_RUNNING;
    dk_upper_layer_set(g.previous);
    restore_modules(kHookCount);
    dk_ptl_set_udp_layer(nullptr);
    dk_res_query_set_res_callbacks(nullptr, nullptr);
    g = Layer{};
    return 0;
}

int dk_p2p_layer_installed() { return g.installed ? 1 : 0; }
