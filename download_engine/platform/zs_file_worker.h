// File worker threads. File operations (device type 0x200) block, so the
// kernel frame hands them to workers: three share the general channel, a
// fourth has a channel of its own for opens that grow a file to a target
// size (many 1 MB steps that must not hold up reads and writes).
#pragma once

#include "platform/zs_device_op.h"

#define ZS_FILE_WORKERS 4      // workers 0..2 general, 3 size-open
#define ZS_FILE_SIZE_WORKER 3

// Starts the channels and the four workers; gives the completion notice
// descriptors of the general and the size-open channel.
int zs_file_workers_start(int* out_general_fd, int* out_size_open_fd);
int zs_file_workers_stop();
int zs_file_post(zs_op_msg* msg);                  // a size-open keeps its request node in msg->link
int zs_file_cancel(zs_op_msg* msg, int new_state);  // 3 or 4; ZS_ERR_BAD_MSG_STATE unless active
int zs_file_get_result(zs_op_msg** out_msg);       // size-open channel first; null when none
int zs_file_take_request(int worker, zs_op_msg** out_msg);
