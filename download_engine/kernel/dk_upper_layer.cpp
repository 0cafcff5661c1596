// The record the layer above installs, and what stands in for it before.
#include "kernel/dk_upper_layer.h"

namespace {

int none_task(DK_TASK*) { return 0; }
int none_task_stat(DK_TASK*, const int32_t*) { return 0; }
int none_ui_info(const char*, int32_t, int32_t) { return 0; }
int none_start_records(int32_t) { return 0; }
int none() { return 0; }

const DK_TASK_QUERY_OPS kNoQueries = {none_task, none_task, none};
const DK_REPORTER_OPS kNoReporter = {
    none_task_stat, none_task, none_task, none_task, none_task, none_task, none_ui_info, none_start_records,
};
const DK_UPPER_LAYER kNone = {&kNoQueries, &kNoReporter, nullptr};

const DK_UPPER_LAYER* g_layer = &kNone;

}  // namespace

const DK_UPPER_LAYER* dk_upper_layer() { return g_layer; }

int dk_upper_layer_set(const DK_UPPER_LAYER* layer) {
    g_layer = layer ? layer : &kNone;
    return 0;
}
