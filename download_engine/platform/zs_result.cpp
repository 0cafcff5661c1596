#include "platform/zs_result.h"

#include <atomic>

// The platform's own names, generated from the platform headers' result enums.
extern const zs_result_names zs_platform_result_names;

namespace {

// Slots fill once and are never emptied: the tables are static data.
std::atomic<const zs_result_names*> g_tables[ZS_RESULT_NAME_TABLES];

const char* find_name(const zs_result_names* table, int code) {
    int low = 0;
    int high = table->count;
    while (low < high) {
        int middle = low + (high - low) / 2;
        if (table->names[middle].code < code) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < table->count && table->names[low].code == code ? table->names[low].name : nullptr;
}

}  // namespace

const char* zs_result_text(int code) {
    if (const char* name = find_name(&zs_platform_result_names, code)) return name;
    for (const auto& slot : g_tables) {
        const zs_result_names* table = slot.load(std::memory_order_acquire);
        if (!table) break;
        if (const char* name = find_name(table, code)) return name;
    }
    return "unknown";
}

int zs_result_register_names(const zs_result_names* table) {
    if (!table) return ZS_ERR_BAD_ARGUMENT;
    for (auto& slot : g_tables) {
        const zs_result_names* expected = nullptr;
        if (slot.compare_exchange_strong(expected, table, std::memory_order_acq_rel)) return ZS_OK;
        if (expected == table) return ZS_OK;
    }
    return ZS_ERR_OUT_OF_RANGE;
}
