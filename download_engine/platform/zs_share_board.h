// The statistics board: a lock-free hand-over of one published record between
// a single writer (the kernel thread) and a single reader (the manager's
// status query). The writer never waits: while the reader holds the board a
// write attempt fails with ZS_ERR_BOARD_BUSY and the update is skipped. The reader waits,
// 1 ms at a time, only while the writer holds it. Each side raises its own
// flag and then tests the other's, so both never hold the board at once.
#pragma once

#include <atomic>
#include <cstdint>

struct zs_share_board {
    std::atomic<uint16_t> reading;  // 1 while the reader holds the board
    std::atomic<uint16_t> writing;  // 1 while the writer holds the board
    void* data;                     // the published record
};

// The process-wide board of the kernel's task statistics.
int zs_share_board_init(void* data);  // clears both flags and publishes data
int zs_share_board_uninit();
int zs_share_board_try_write(void** out_data);  // 0, or ZS_ERR_BOARD_BUSY while the reader holds it
int zs_share_board_end_write();
int zs_share_board_read(void** out_data);  // waits while the writer holds it
int zs_share_board_end_read();

// Further boards as objects, taken from the engine's allocator.
int zs_share_board_create(void* data, zs_share_board** out_board);
int zs_share_board_destroy(zs_share_board* board);
int zs_share_board_obj_try_write(zs_share_board* board, void** out_data);
int zs_share_board_obj_end_write(zs_share_board* board);
int zs_share_board_obj_read(zs_share_board* board, void** out_data);
int zs_share_board_obj_end_read(zs_share_board* board);
