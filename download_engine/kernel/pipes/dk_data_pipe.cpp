// Common pipe head: state words and the pipe's range lists.
#include "kernel/pipes/dk_data_pipe.h"

#include <cstring>

#include "kernel/data/dk_data_manager.h"
#include "kernel/pipes/dk_pipe_interface.h"

namespace {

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
