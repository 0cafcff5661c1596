// Common pipe head: state words, the pipe's range lists, and the calls a pipe
// makes on its owner through its record.
#include "kernel/pipes/dk_data_pipe.h"

#include <cstring>

#include "kernel/data/dk_data_manager.h"
#include "platform/zs_urgent_log.h"

namespace {

const DK_DATA_MANAGER_IF_TABLE* table_of(const DK_DATA_PIPE* pipe) {
    return pipe && pipe->interface ? pipe->interface->table : nullptr;
}

// A call that needs the pipe's owner found none.
int no_owner(const DK_DATA_PIPE* pipe, const char* call) {
    zs_write_urgent_log("%s: pipe %p (type %u) has no owner for it", call, static_cast<const void*>(pipe),
                        pipe ? pipe->type : 0u);
    return DK_ERR_PIPE_NO_OWNER;
}

int range_copy(const zs_range* from, zs_range* out) {
    if (!from || !out) return -1;
    *out = *from;
    return 0;
}

// Incoming range in the stored form.
zs_range range_in(const DK_DATA_PIPE* pipe, const zs_range* range) {
    zs_range stored = *range;
    dk_data_pipe_range_in(pipe, range, &stored);
    return stored;
}

// Stored range in the caller's form.
zs_range range_out(const DK_DATA_PIPE* pipe, const zs_range* stored) {
    zs_range out = *stored;
    dk_data_pipe_range_out(pipe, stored, &out);
    return out;
}

}  // namespace

int dk_data_pipe_init(DK_DATA_PIPE* pipe, uint32_t type, DK_RESOURCE* resource, DK_DATA_MANAGER* owner) {
    if (!pipe) return -1;
    std::memset(pipe, 0, sizeof(*pipe));
    pipe->type = type;
    pipe->resource = resource;
    pipe->owner = owner;
    pipe->range_capable = 1;
    pipe->range_closing = 1;
    pipe->state = DK_PIPE_STATE_NEW;
    zs_range_list_init(&pipe->available);
    zs_range_list_init(&pipe->download);
    pipe->last_data_time = DK_PIPE_NO_DATA_TIME;
    return 0;
}

int dk_data_pipe_uninit(DK_DATA_PIPE* pipe) {
    if (!pipe) return -1;
    zs_range_list_clear(&pipe->available);
    zs_range_list_clear(&pipe->download);
    return 0;
}

int dk_data_pipe_set_wait_buffer(DK_DATA_PIPE* pipe, uint32_t flag) {
    pipe->wait_buffer = flag;
    return 0;
}

uint32_t dk_data_pipe_get_wait_buffer(const DK_DATA_PIPE* pipe) { return pipe->wait_buffer; }

int dk_data_pipe_attach_data_manager(DK_DATA_PIPE* pipe, DK_DATA_MANAGER_IF* record) {
    pipe->interface = record;
    return 0;
}

int32_t dk_data_pipe_get_file_index(const DK_DATA_PIPE* pipe) {
    return dk_data_manager_if_get_file_index(pipe ? pipe->interface : nullptr);
}

int dk_data_pipe_get_downloading_range(DK_DATA_PIPE* pipe, zs_range* out) {
    *out = zs_range{0, 0};
    if (pipe->current.num != 0) *out = range_out(pipe, &pipe->current);
    return 0;
}

int dk_data_pipe_set_downloading_range(DK_DATA_PIPE* pipe, const zs_range* range) {
    pipe->current = range_in(pipe, range);
    return 0;
}

int dk_data_pipe_clear_downloading_range(DK_DATA_PIPE* pipe) {
    zs_range empty{0, 0};
    pipe->current = range_in(pipe, &empty);
    return 0;
}

int dk_data_pipe_add_available_range(DK_DATA_PIPE* pipe, const zs_range* range) {
    zs_range stored = range_in(pipe, range);
    return zs_range_list_add_range(&pipe->available, &stored, nullptr, nullptr);
}

uint32_t dk_data_pipe_available_range_count(const DK_DATA_PIPE* pipe) {
    return zs_range_list_size(&pipe->available);
}

int dk_data_pipe_clear_available_ranges(DK_DATA_PIPE* pipe) { return zs_range_list_clear(&pipe->available); }

int dk_data_pipe_add_download_range(DK_DATA_PIPE* pipe, const zs_range* range) {
    zs_range stored = range_in(pipe, range);
    return zs_range_list_add_range(&pipe->download, &stored, nullptr, nullptr);
}

uint32_t dk_data_pipe_download_range_count(const DK_DATA_PIPE* pipe) {
    return zs_range_list_size(&pipe->download);
}

int dk_data_pipe_clear_download_ranges(DK_DATA_PIPE* pipe) { return zs_range_list_clear(&pipe->download); }

int dk_data_pipe_get_first_download_range(DK_DATA_PIPE* pipe, zs_range* out) {
    *out = zs_range{0, 0};
    if (pipe->download.first) {
        zs_range first{pipe->download.first->index, pipe->download.first->num};
        *out = range_out(pipe, &first);
    }
    return 0;
}

int dk_data_pipe_delete_download_range(DK_DATA_PIPE* pipe, const zs_range* range) {
    zs_range stored = range_in(pipe, range);
    return zs_range_list_delete_range(&pipe->download, &stored, nullptr, nullptr);
}

int dk_data_pipe_clip_download_ranges(DK_DATA_PIPE* pipe) {
    return zs_range_list_intersect(&pipe->download, &pipe->available);
}

DK_TASK* dk_data_pipe_get_task(const DK_DATA_PIPE* pipe) {
    if (!pipe || !pipe->interface || pipe->interface->kind != DK_IF_KIND_TASK) return nullptr;
    return pipe->owner ? pipe->owner->task : nullptr;
}

int dk_data_pipe_change_ranges(DK_DATA_PIPE* pipe, const zs_range* range, int cancel) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    if (!t || !t->change_ranges) return no_owner(pipe, "dk_data_pipe_change_ranges");
    return t->change_ranges(pipe, range, cancel);
}

int dk_data_pipe_range_out(const DK_DATA_PIPE* pipe, const zs_range* stored, zs_range* out) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    if (t && t->range_out) return t->range_out(pipe, stored, out);
    return range_copy(stored, out);
}

int dk_data_pipe_range_in(const DK_DATA_PIPE* pipe, const zs_range* range, zs_range* out) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    if (t && t->range_in) return t->range_in(pipe, range, out);
    return range_copy(range, out);
}

uint64_t dk_data_pipe_get_file_size(DK_DATA_PIPE* pipe) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    return t && t->get_file_size ? t->get_file_size(pipe) : 0;
}

int dk_data_pipe_set_file_size(DK_DATA_PIPE* pipe, uint64_t size) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    if (!t || !t->set_file_size) return no_owner(pipe, "dk_data_pipe_set_file_size");
    return t->set_file_size(pipe, size);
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
    if (t && t->put_data) return t->put_data(pipe, range, slot, data_length, buffer_length, resource);
    if (slot && *slot) dk_data_buffer_free(buffer_length, slot);
    return no_owner(pipe, "dk_data_pipe_put_data");
}

int dk_data_pipe_read_data(DK_DATA_PIPE* pipe, DK_RANGE_DATA_BUFFER* record, dk_fm_read_callback callback,
                           void* user_data) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    if (!record || !callback) return -1;
    if (!t || !t->read_data) return no_owner(pipe, "dk_data_pipe_read_data");
    return t->read_data(pipe, record, callback, user_data);
}

int dk_data_pipe_request_ranges(DK_DATA_PIPE* pipe) {
    const DK_DATA_MANAGER_IF_TABLE* t = table_of(pipe);
    if (!t || !t->request_ranges) return no_owner(pipe, "dk_data_pipe_request_ranges");
    return t->request_ranges(pipe);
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
