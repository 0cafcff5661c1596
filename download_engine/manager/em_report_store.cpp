// The report queue's children kept in memory, in the order they were added.
#include "manager/em_report_store.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "manager/dxe_types.h"

namespace {

struct Store {
    bool open = false;
    uint32_t next_id = 2;  // the root is node 1
    std::vector<std::pair<uint32_t, std::string>> children;
};
Store g;

}  // namespace

int em_report_store_open() {
    g.open = true;
    return 0;
}

void em_report_store_close() { g.open = false; }

uint32_t em_report_store_children(uint32_t* ids, uint32_t max) {
    uint32_t count = 0;
    for (const auto& child : g.children) {
        if (count == max) break;
        ids[count++] = child.first;
    }
    return count;
}

int em_report_store_read(uint32_t node, char* buffer, uint32_t size, uint32_t* length) {
    for (const auto& child : g.children) {
        if (child.first != node) continue;
        *length = static_cast<uint32_t>(child.second.size());
        if (child.second.size() > size) return DXE_ERR_BUFFER_TOO_SMALL;
        std::memcpy(buffer, child.second.data(), child.second.size());
        return 0;
    }
    return DXE_ERR_NO_SUCH_NODE;
}

int em_report_store_delete(uint32_t node) {
    for (auto it = g.children.begin(); it != g.children.end(); ++it) {
        if (it->first != node) continue;
        g.children.erase(it);
        return 0;
    }
    return DXE_ERR_NO_SUCH_NODE;
}

int em_report_store_add(const char* data, uint32_t length) {
    if (!g.open) return DXE_ERR_NO_SUCH_TREE;
    g.children.emplace_back(g.next_id++, std::string(data, length));
    return 0;
}
