// Entries 4 to 12 of the task interface table: each works on the calling
// pipe's owner, its task's data manager.
#include "kernel/data/dk_data_manager.h"
#include "kernel/pipes/dk_data_pipe.h"
#include "kernel/pipes/dk_pipe_interface.h"

namespace {

uint64_t get_file_size(DK_DATA_PIPE* pipe) { return pipe->owner ? dk_data_manager_get_file_size(pipe->owner) : 0; }

int set_file_size(DK_DATA_PIPE* pipe, uint64_t size) {
    return pipe->owner ? dk_data_manager_set_file_size(pipe->owner, size) : 0;
}

int alloc_buffer(DK_DATA_PIPE* pipe, uint8_t** out_buffer, uint32_t* length) {
    if (!pipe->owner) return dk_data_buffer_alloc(length, out_buffer);
    return dk_data_manager_alloc_buffer(pipe->owner, out_buffer, length);
}

int free_buffer(DK_DATA_PIPE* pipe, uint8_t** slot, uint32_t length) {
    if (!pipe->owner) return dk_data_buffer_free(length, slot);
    return dk_data_manager_free_buffer(pipe->owner, length, slot);
}

int put_data(DK_DATA_PIPE* pipe, const zs_range* range, uint8_t** slot, uint32_t data_length, uint32_t buffer_length,
             DK_RESOURCE* resource) {
    if (!pipe->owner || !range) return -1;
    return dk_data_manager_put_data(pipe->owner, *range, slot, data_length, buffer_length, resource);
}

int read_data(DK_DATA_PIPE* pipe, DK_RANGE_DATA_BUFFER* record, dk_fm_read_callback callback, void* user_data) {
    if (!pipe->owner || !record) return -1;
    return dk_data_manager_read(pipe->owner, record, callback, user_data);
}

int request_ranges(DK_DATA_PIPE* pipe) {
    return pipe->owner ? dk_data_manager_request_ranges(pipe->owner, pipe) : 0;
}

int check_file_suffix(DK_DATA_PIPE* pipe) {
    return pipe->owner ? dk_data_manager_check_file_suffix(pipe->owner) : 0;
}

zs_range_list* get_verified_ranges(DK_DATA_PIPE* pipe) {
    if (!pipe->owner) return nullptr;
    return const_cast<zs_range_list*>(dk_data_manager_get_verified_list(pipe->owner));
}

const DK_DATA_MANAGER_IF_TABLE kDataSide = {
    nullptr,       nullptr,      nullptr,  get_file_size,  set_file_size,     alloc_buffer,
    free_buffer,   put_data,     read_data, request_ranges, check_file_suffix, get_verified_ranges,
};

}  // namespace

const DK_DATA_MANAGER_IF_TABLE* dk_data_manager_if_data_side() { return &kDataSide; }
