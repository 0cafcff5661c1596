// The kernel's modules in their start order, each with its start and stop
// hook. The kernel start-up starts the three groups one after the other; a
// failing start stops the modules already started, in reverse order, and the
// teardown stops everything in reverse. A module whose code is not part of the
// kernel yet has null hooks and starts as nothing.
#pragma once

enum dk_module_group {
    DK_MODULES_BASE = 0,  // settings, ranges, dispatcher, connect manager, data manager, file manager, socket proxy
    DK_MODULES_NET = 1,   // P2P, hub queries, transport, HTTP, FTP, reporter, task pool, standalone HTTP client
    DK_MODULES_VOD = 2,   // VOD module, reserved slabs, HTTP encapsulation
    DK_MODULE_GROUP_COUNT = 3,
};

struct dk_module {
    const char* name;    // short name, unique among all groups
    int (*start)();      // null: nothing to start
    int (*stop)();       // null: nothing to stop
    int optional;        // 1: a failed start is undone and the start-up goes on
    int started;         // 1 between a successful start and its stop
};

// Starts the group's modules in order; on a failure stops the started ones in
// reverse order and returns the failure.
int dk_modules_start(dk_module_group group);
// Stops the group's started modules in reverse order.
void dk_modules_stop(dk_module_group group);
// All three groups, with the undo of the earlier groups when a later one fails.
int dk_modules_start_all();
void dk_modules_stop_all();
// The table entry of a module (null when unknown), so its hooks can be replaced.
dk_module* dk_modules_find(const char* name);
