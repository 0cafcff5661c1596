#include "platform/zs_share_board.h"

#include <new>

#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_thread.h"

namespace {

zs_share_board g_board{{0}, {0}, nullptr};

}  // namespace

int zs_share_board_obj_try_write(zs_share_board* board, void** out_data) {
    if (board == nullptr || out_data == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (board->reading.load() != 0) return ZS_ERR_BOARD_BUSY;
    board->writing.store(1);
    // The reader may have raised its flag between the test and the store.
    if (board->reading.load() != 0) {
        board->writing.store(0);
        return ZS_ERR_BOARD_BUSY;
    }
    *out_data = board->data;
    return 0;
}

int zs_share_board_obj_end_write(zs_share_board* board) {
    if (board == nullptr) return ZS_ERR_BAD_ARGUMENT;
    board->writing.store(0);
    return 0;
}

int zs_share_board_obj_read(zs_share_board* board, void** out_data) {
    if (board == nullptr || out_data == nullptr) return ZS_ERR_BAD_ARGUMENT;
    for (;;) {
        while (board->writing.load() != 0) zs_sleep(1);
        board->reading.store(1);
        // The writer may have raised its flag between the test and the store;
        // it withdraws when it sees ours, so step back and wait for that.
        if (board->writing.load() == 0) break;
        board->reading.store(0);
        zs_sleep(1);
    }
    *out_data = board->data;
    return 0;
}

int zs_share_board_obj_end_read(zs_share_board* board) {
    if (board == nullptr) return ZS_ERR_BAD_ARGUMENT;
    board->reading.store(0);
    return 0;
}

int zs_share_board_create(void* data, zs_share_board** out_board) {
    if (out_board == nullptr) return ZS_ERR_BAD_ARGUMENT;
    *out_board = nullptr;
    void* block = nullptr;
    int result = zs_malloc(sizeof(zs_share_board), &block);
    if (result != 0) return result;
    *out_board = new (block) zs_share_board{{0}, {0}, data};
    return 0;
}

int zs_share_board_destroy(zs_share_board* board) {
    if (board == nullptr) return ZS_ERR_BAD_ARGUMENT;
    board->~zs_share_board();
    return zs_free(board);
}

int zs_share_board_init(void* data) {
    g_board.reading.store(0);
    g_board.writing.store(0);
    g_board.data = data;
    return 0;
}

int zs_share_board_uninit() {
    g_board.reading.store(0);
    g_board.writing.store(0);
    return 0;
}

int zs_share_board_try_write(void** out_data) { return zs_share_board_obj_try_write(&g_board, out_data); }

int zs_share_board_end_write() { return zs_share_board_obj_end_write(&g_board); }

int zs_share_board_read(void** out_data) { return zs_share_board_obj_read(&g_board, out_data); }

int zs_share_board_end_read() { return zs_share_board_obj_end_read(&g_board); }
