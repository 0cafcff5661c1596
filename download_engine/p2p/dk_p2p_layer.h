// Assembly of the peer-to-peer and hub layer onto the kernel. The kernel
// reaches the modules above it only through its module table and its ops
// bundle; this call fills both with this layer's modules, so that dk_init
// starts them in the kernel's order and its teardown stops them in reverse:
//   base:  socket proxy (when the kernel left its hooks empty)
//   net:   peer pipes, hub clients, transport (with its UDP side), reporter
//   vod:   HTTP encapsulation
// and the task's resource queries, the reporter's table and the services'
// socket bookkeeping in the ops bundle. The engine's assembler (tools, tests,
// the download manager) calls it once, before dk_init.
#pragma once

enum dk_p2p_layer_result {
    DK_P2P_LAYER_ERR_RUNNING = 11520,     // the kernel is running; install and remove only before dk_init
    DK_P2P_LAYER_ERR_NO_MODULE = 11521,   // the kernel's module table lacks an entry this layer fills
};

// Installs the hooks and tables and registers the layer's result names with
// zs_result_text; a second call changes nothing. On an error whatever was set
// is taken back (the names stay).
int dk_p2p_layer_install();
// Restores the module entries and the ops bundle found before the install.
int dk_p2p_layer_uninstall();
// 1 between an install and its removal.
int dk_p2p_layer_installed();
