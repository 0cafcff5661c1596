// The task interface table, the pipe-side calls through it, and the
// registries of pipe operations and of the peer layer.
#include "kernel/pipes/dk_pipe_interface.h"

#include <cstring>

#include "kernel/pipes/dk_data_pipe.h"

namespace {

DK_DATA_MANAGER_IF_TABLE g_task_table;
const DK_PIPE_OPS* g_pipe_ops[3];
const DK_PEER_LAYER* g_peer_layer;

// Entry 1: the new range goes to the pipe by its type.
int task_change_ranges(DK_DATA_PIPE* pipe, const zs_range* range, int cancel) {
    const DK_PIPE_OPS* ops = pipe ? dk_pipe_ops_get(pipe->type) : nullptr;
    if (!ops || !ops->change_ranges) return 0;
    return ops->change_ranges(pipe, range, pipe->type == DK_PIPE_P2P ? cancel : 0);
}

// Entries 2 and 3: the stored form is the caller's form.
int task_range_copy(const DK_DATA_PIPE*, const zs_range* from, zs_range* out) {
    if (!from || !out) return -1;
    *out = *from;
    return 0;
}

const DK_DATA_MANAGER_IF_TABLE* table_of(const DK_DATA_PIPE* pipe) {
    return pipe && pipe->interface ? pipe->interface->table : nullptr;
}

int slot_of(uint32_t type) {
    if (type < DK_PIPE_P2P || type > DK_PIPE_FTP) return -1;
    return (int)(type - DK_PIPE_P2P);
}

}  // namespace

int dk_data_manager_if_init() {
    g_task_table.change_ranges = task_change_ranges;
    g_task_table.range_out = task_range_copy;
    g_task_table.range_in = task_range_copy;
    return 0;
}

int dk_data_manager_if_uninit() {
    std::memset(&g_task_table, 0, sizeof(g_task_table));
    return 0;
}

const DK_DATA_MANAGER_IF_TABLE* dk_data_manager_if_get() { return &g_task_table; }

int dk_data_manager_if_set_data_side(const DK_DATA_MANAGER_IF_TABLE* data_side) {
    static const DK_DATA_MANAGER_IF_TABLE empty{};
    const DK_DATA_MANAGER_IF_TABLE* from = data_side ? data_side : &empty;
    g_task_table.get_file_size = from->get_file_size;
    g_task_table.set_file_size = from->set_file_size;
    g_task_table.alloc_buffer = from->alloc_buffer;
    g_task_table.free_buffer = from->free_buffer;
    g_task_table.put_data = from->put_data;
    g_task_table.read_data = from->read_data;
    g_task_table.request_ranges = from->request_ranges;
    g_task_table.check_file_suffix = from->check_file_suffix;
    g_task_table.get_verified_ranges = from->get_verified_ranges;
    return 0;
}

int dk_data_manager_if_record_init(DK_DATA_MANAGER_IF* record, int32_t kind, int32_t file_index, int32_t reserved,
                                   const DK_DATA_MANAGER_IF_TABLE* table) {
    if (!record) return -1;
    record->kind = kind;
    record->file_index = file_index;
    record->reserved = reserved;
    record->table = table;
    return 0;
}

int32_t dk_data_manager_if_get_file_index(const DK_DATA_MANAGER_IF* record) {
    return record ? record->file_index : DK_FILE_INDEX_SELF;
}

int dk_data_pipe_change_ranges(DK_DATA_PIPE* pipe, const zs_range* range, int cancel) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    return t && t->change_ranges ? t->change_ranges(pipe, range, cancel) : 0;
}

int dk_data_pipe_range_out(const DK_DATA_PIPE* pipe, const zs_range* stored, zs_range* out) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    if (t && t->range_out) return t->range_out(pipe, stored, out);
    return task_range_copy(pipe, stored, out);
}

int dk_data_pipe_range_in(const DK_DATA_PIPE* pipe, const zs_range* range, zs_range* out) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    if (t && t->range_in) return t->range_in(pipe, range, out);
    return task_range_copy(pipe, range, out);
}

uint64_t dk_data_pipe_get_file_size(DK_DATA_PIPE* pipe) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    return t && t->get_file_size ? t->get_file_size(pipe) : 0;
}

int dk_data_pipe_set_file_size(DK_DATA_PIPE* pipe, uint64_t size) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    return t && t->set_file_size ? t->set_file_size(pipe, size) : 0;
}

int dk_data_pipe_alloc_buffer(DK_DATA_PIPE* pipe, uint8_t** out_buffer, uint32_t* length) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    if (t && t->alloc_buffer) return t->alloc_buffer(pipe, out_buffer, length);
    return dk_data_buffer_alloc(length, out_buffer);
}

int dk_data_pipe_free_buffer(DK_DATA_PIPE* pipe, uint8_t** slot, uint32_t length) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    if (t && t->free_buffer) return t->free_buffer(pipe, slot, length);
    return dk_data_buffer_free(length, slot);
}

int dk_data_pipe_put_data(DK_DATA_PIPE* pipe, const zs_range* range, uint8_t** slot, uint32_t data_length,
                          uint32_t buffer_length, DK_RESOURCE* resource) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    return t && t->put_data ? t->put_data(pipe, range, slot, data_length, buffer_length, resource) : 0;
}

int dk_data_pipe_read_data(DK_DATA_PIPE* pipe, DK_RANGE_DATA_BUFFER* record, dk_fm_read_callback callback,
                           void* user_data) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    if (!record || !callback) return -1;
    return t && t->read_data ? t->read_data(pipe, record, callback, user_data) : -1;
}

int dk_data_pipe_request_ranges(DK_DATA_PIPE* pipe) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    return t && t->request_ranges ? t->request_ranges(pipe) : 0;
}

int dk_data_pipe_check_file_suffix(DK_DATA_PIPE* pipe) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    return t && t->check_file_suffix ? t->check_file_suffix(pipe) : 0;
}

zs_range_list* dk_data_pipe_get_verified_ranges(DK_DATA_PIPE* pipe) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    if (!pipe || !pipe->owner) return nullptr;
    return t && t->get_verified_ranges ? t->get_verified_ranges(pipe) : nullptr;
}

int32_t dk_data_pipe_get_if_kind(const DK_DATA_PIPE* pipe) {
    return pipe && pipe->interface ? pipe->interface->kind : DK_IF_KIND_NONE;
}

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
