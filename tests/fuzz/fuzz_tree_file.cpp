// Tree files as damage may leave them: the input is the whole file. Whatever
// it holds, the open succeeds, the tree can be walked, every flush finds
// file and memory in step (no critical error), a new node survives a
// reopen, and the second open finds nothing left to mend.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "manager/tree/dxe_tree.h"
#include "platform/zs_file.h"
#include "platform/zs_thread.h"

namespace {

uint32_t tick() {
    uint32_t ms = 0;
    zs_time_ms(&ms);
    return ms;
}

// Every node reachable from the root, each name and data read once.
uint32_t walk(int32_t tree) {
    std::vector<uint32_t> pending(1, static_cast<uint32_t>(tree));
    uint32_t seen = 0;
    while (!pending.empty()) {
        uint32_t node = pending.back();
        pending.pop_back();
        if (++seen > 100000) __builtin_trap();  // a cycle
        char name[DXE_TREE_NAME_SIZE];
        em_tree_get_node_name(tree, node, name);
        uint32_t length = 0;
        em_tree_get_node_data(tree, node, nullptr, &length);
        std::vector<uint8_t> data(length + 1);
        em_tree_get_node_data(tree, node, data.data(), &length);
        uint32_t count = 0;
        em_tree_get_children(tree, node, nullptr, &count);
        std::vector<uint32_t> ids(count + 1);
        if (em_tree_get_children(tree, node, ids.data(), &count) != 0) __builtin_trap();
        pending.insert(pending.end(), ids.begin(), ids.begin() + count);
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    static std::string dir = [] {
        char pattern[] = "/tmp/fuzz_tree_XXXXXX";
        if (mkdtemp(pattern) == nullptr) __builtin_trap();
        return std::string(pattern);
    }();
    std::string file = dir + "/t.dat";
    for (const char* suffix : {"", ".bak", ".old", ".cur", ".tmp"}) zs_delete_file((file + suffix).c_str());
    FILE* out = fopen(file.c_str(), "wb");
    if (out == nullptr) __builtin_trap();
    fwrite(data, 1, size, out);
    fclose(out);

    if (dxe_tree_init(dir.c_str(), [](int) { __builtin_trap(); }) != 0) __builtin_trap();
    int32_t tree = 0;
    if (em_tree_open(file.c_str(), 1, &tree) != 0) __builtin_trap();
    uint32_t nodes = walk(tree);
    if (dxe_tree_maintain_all(tick()) != 0) __builtin_trap();
    uint32_t id = 0;
    if (em_tree_create_node(tree, static_cast<uint32_t>(tree), "n", 1, "d", 1, &id) != 0) __builtin_trap();
    if (em_tree_set_node_data(tree, id, "longer", 6) != 0) __builtin_trap();
    em_tree_close(tree);
    zs_delete_file((file + ".old").c_str());
    if (em_tree_open(file.c_str(), 1, &tree) != 0) __builtin_trap();
    if (walk(tree) != nodes + 1) __builtin_trap();
    if (zs_file_exists((file + ".old").c_str())) __builtin_trap();  // mended once, loaded clean after
    if (dxe_tree_maintain_all(tick()) != 0) __builtin_trap();
    em_tree_close(tree);
    dxe_tree_uninit();
    return 0;
}
