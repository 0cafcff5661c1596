// The report queue's children in the tree file "report.data" of the work
// directory: one unnamed child of the root per report URL.
#include "manager/em_report_store.h"

#include "manager/dxe_types.h"
#include "manager/tree/dxe_tree.h"
#include "platform/zs_file.h"

namespace {

int32_t g_tree = 0;  // the open tree's handle, 0 while closed

// The root's node id is the same number as the tree handle, so one value serves both as the tree
// argument and as the parent of the report nodes.
uint32_t root() { return static_cast<uint32_t>(g_tree); }

}  // namespace

// The handle is kept only after a successful open, so a failed one leaves the store closed and the
// next call tries again.
int em_report_store_open() {
    if (g_tree != 0) return 0;
    int32_t handle = 0;
    int result = em_tree_open(EM_REPORT_STORE_NAME, ZS_OPEN_CREATE, &handle);
    if (result == 0) g_tree = handle;
    return result;
}

void em_report_store_close() {
    if (g_tree == 0) return;
    em_tree_close(g_tree);
    g_tree = 0;
}

// Follows the sibling chain from the first child. A failing step ends the walk, and the ids
// gathered until then still count.
uint32_t em_report_store_children(uint32_t* ids, uint32_t max) {
    if (g_tree == 0 || ids == nullptr || max == 0) return 0;
    uint32_t count = 0;
    uint32_t node = 0;
    if (em_tree_get_first_child(g_tree, root(), &node) != 0) return 0;
    while (node != 0 && count < max) {
        ids[count++] = node;
        if (dxe_tree_get_next_sibling(g_tree, node, &node) != 0) break;
    }
    return count;
}

int em_report_store_read(uint32_t node, char* buffer, uint32_t size, uint32_t* length) {
    if (g_tree == 0) return DXE_ERR_NO_SUCH_TREE;
    // Goes in as the buffer's capacity and comes back as the tree store left it. It is handed to
    // the caller on failure too.
    uint32_t room = size;
    int result = em_tree_get_node_data(g_tree, node, buffer, &room);
    if (length != nullptr) *length = room;
    return result;
}

int em_report_store_delete(uint32_t node) {
    return g_tree == 0 ? DXE_ERR_NO_SUCH_TREE : em_tree_delete_node(g_tree, node);
}

int em_report_store_add(const char* data, uint32_t length) {
    if (g_tree == 0) return DXE_ERR_NO_SUCH_TREE;
    uint32_t id = 0;
    return em_tree_create_node(g_tree, root(), nullptr, 0, data, length, &id);
}
