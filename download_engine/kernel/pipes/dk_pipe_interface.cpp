// The registries of pipe operations and of the peer layer.
#include "kernel/pipes/dk_pipe_interface.h"

namespace {

const DK_PIPE_OPS* g_pipe_ops[3];
const DK_PEER_LAYER* g_peer_layer;

int slot_of(uint32_t type) {
    if (type < DK_PIPE_P2P || type > DK_PIPE_FTP) return -1;
    return (int)(type - DK_PIPE_P2P);
}

}  // namespace

int dk_pipe_ops_register(uint32_t type, const DK_PIPE_OPS* ops) {
    int slot = slot_of(type);
    if (slot < 0) return -1;
    g_pipe_ops[slot] = ops;
    return 0;
}

const DK_PIPE_OPS* dk_pipe_ops_get(uint32_t type) {
    int slot = slot_of(type);
    return slot < 0 ? nullptr : g_pipe_ops[slot];
}

uint32_t dk_pipe_type_for_resource(uint32_t resource_type) {
    if (resource_type < 101 || resource_type > 103) return 0;
    return resource_type + 100;
}

int dk_pipe_create(uint32_t type, DK_DATA_MANAGER* owner, DK_RESOURCE* resource, DK_DATA_PIPE** out_pipe) {
    const DK_PIPE_OPS* ops = dk_pipe_ops_get(type);
    if (!ops || !ops->create) return DK_ERR_PIPE_NO_OPS;
    return ops->create(owner, resource, out_pipe);
}

int dk_pipe_open(DK_DATA_PIPE* pipe) {
    const DK_PIPE_OPS* ops = pipe ? dk_pipe_ops_get(pipe->type) : nullptr;
    if (!ops || !ops->open) return DK_ERR_PIPE_NO_OPS;
    return ops->open(pipe);
}

int dk_pipe_close(DK_DATA_PIPE* pipe) {
    const DK_PIPE_OPS* ops = pipe ? dk_pipe_ops_get(pipe->type) : nullptr;
    if (!ops || !ops->close) return DK_ERR_PIPE_NO_OPS;
    return ops->close(pipe);
}

int dk_pipe_change_ranges(DK_DATA_PIPE* pipe, const zs_range* range, int cancel) {
    const DK_PIPE_OPS* ops = pipe ? dk_pipe_ops_get(pipe->type) : nullptr;
    if (!ops || !ops->change_ranges) return 0;
    return ops->change_ranges(pipe, range, pipe->type == DK_PIPE_P2P ? cancel : 0);
}

int dk_pipe_update_speed(DK_DATA_PIPE* pipe) {
    const DK_PIPE_OPS* ops = pipe ? dk_pipe_ops_get(pipe->type) : nullptr;
    if (!ops || !ops->update_speed) return DK_ERR_PIPE_NO_OPS;
    return ops->update_speed(pipe);
}

int dk_peer_layer_register(const DK_PEER_LAYER* layer) {
    g_peer_layer = layer;
    return 0;
}

const DK_PEER_LAYER* dk_peer_layer_get() { return g_peer_layer; }
