#include "platform/zs_share_board.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/zs_result.h"

namespace {

struct Stats {
    uint64_t first;   // written first
    uint64_t second;  // written last; equal to first whenever the board is free
};

TEST(ShareBoardTest, WriterNeverWaitsForAReader) {
    Stats stats = {0, 0};
    ASSERT_EQ(0, zs_share_board_init(&stats));
    void* data = nullptr;
    ASSERT_EQ(0, zs_share_board_read(&data));
    EXPECT_EQ(&stats, data);
    EXPECT_EQ(ZS_ERR_BOARD_BUSY, zs_share_board_try_write(&data));
    ASSERT_EQ(0, zs_share_board_end_read());
    ASSERT_EQ(0, zs_share_board_try_write(&data));
    EXPECT_EQ(&stats, data);
    ASSERT_EQ(0, zs_share_board_end_write());
    zs_share_board_uninit();
}

TEST(ShareBoardTest, ReaderWaitsWhileTheWriterHoldsIt) {
    Stats stats = {0, 0};
    zs_share_board* board = nullptr;
    ASSERT_EQ(0, zs_share_board_create(&stats, &board));
    void* data = nullptr;
    ASSERT_EQ(0, zs_share_board_obj_try_write(board, &data));
    std::atomic<bool> read_done{false};
    std::thread reader([&] {
        void* seen = nullptr;
        zs_share_board_obj_read(board, &seen);
        read_done = true;
        EXPECT_EQ(2u, static_cast<Stats*>(seen)->second);
        zs_share_board_obj_end_read(board);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(read_done.load());
    stats.first = stats.second = 2;
    zs_share_board_obj_end_write(board);
    reader.join();
    EXPECT_TRUE(read_done.load());
    ASSERT_EQ(0, zs_share_board_destroy(board));
}

// A writer and a reader hammer one board; neither ever sees the other inside,
// so the reader never observes a half-written record.
TEST(ShareBoardTest, WriterAndReaderNeverHoldItTogether) {
    Stats stats = {0, 0};
    zs_share_board* board = nullptr;
    ASSERT_EQ(0, zs_share_board_create(&stats, &board));
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::thread writer([&] {
        for (uint64_t i = 1; !stop.load(); ++i) {
            void* data = nullptr;
            if (zs_share_board_obj_try_write(board, &data) != 0) continue;
            if (inside.fetch_add(1) != 0) ++overlaps;
            Stats* s = static_cast<Stats*>(data);
            s->first = i;
            s->second = i;
            inside.fetch_sub(1);
            zs_share_board_obj_end_write(board);
            ++writes;
        }
    });
    int torn = 0;
    for (int i = 0; i < 3000; ++i) {
        void* data = nullptr;
        zs_share_board_obj_read(board, &data);
        if (inside.fetch_add(1) != 0) ++overlaps;
        const Stats* s = static_cast<const Stats*>(data);
        if (s->first != s->second) ++torn;
        inside.fetch_sub(1);
        zs_share_board_obj_end_read(board);
    }
    while (writes.load() == 0) std::this_thread::yield();
    stop = true;
    writer.join();
    EXPECT_EQ(0, overlaps.load());
    EXPECT_EQ(0, torn);
    zs_share_board_destroy(board);
}

}  // namespace
