// File workers through the kernel frame: open, write, read, close, and a
// size-open cancelled before worker 3 takes it.
#include "platform/zs_file_worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "frame_harness.h"
#include "platform/zs_result.h"

namespace {

// Runs file requests inside the frame that FrameTest sets up. Deliveries are collected in rec, and
// the test body waits on it between steps.
class FileWorkers : public FrameTest {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zs_file_worker_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
        FrameTest::SetUp();
    }
    void TearDown() override {
        // The base teardown comes first, the reverse of SetUp, so the directory outlasts the
        // frame's own teardown.
        FrameTest::TearDown();
        std::system(("rm -rf " + dir).c_str());
    }
    static int open_callback(zs_device_op* op, int result, int repeat, uint32_t elapsed, uint32_t id) {
        // The new descriptor arrives in the operation's device_id. It is stored before the
        // delivery is recorded, so a test that has waited for the delivery can read it.
        opened_fd = op->device_id;
        return Recorder::callback(op, result, repeat, elapsed, id);
    }
    // Returns once the request is posted, not when it is done, so whatever para points to must
    // stay alive until the delivery; the tests declare it outside the lambda.
    void post(uint32_t fd, uint16_t code, void* para, zs_op_callback callback = Recorder::callback,
              uint32_t* id = nullptr) {
        zs_device_op op = {};
        op.device_id = fd;
        op.posting_mark = ZS_POSTING_MARK;
        op.device_type = ZS_DEVICE_FILE;
        op.operation_type = code;
        op.para = para;
        op.user_data = &rec;
        // A failing ASSERT here leaves this helper but not the test that called it.
        ASSERT_EQ(0, zs_post_device_op(&op, callback, 1, 30000, id));
    }
    std::string dir;
    Recorder rec;
    static inline uint32_t opened_fd = 0;
};

TEST_F(FileWorkers, OpenWriteReadClose) {
    std::string path = dir + "/data.rw";
    zs_file_open_para open_para = {const_cast<char*>(path.c_str()), static_cast<uint32_t>(path.size()),
                                   ZS_FILE_OPEN_CREATE, 0, 0};
    // No descriptor exists yet, so the open is posted with 0.
    on_kernel([&] { post(0, ZS_OP_OPEN_FILE, &open_para, open_callback); });
    ASSERT_TRUE(rec.wait_for(1));
    ASSERT_EQ(0, rec.deliveries()[0].result);
    uint32_t fd = opened_fd;
    char text[] = "block of data";
    // Writing 13 bytes at offset 4096 of an empty file makes it 4109 bytes long, with a hole in
    // front.
    zs_file_rw_para write_para = {text, 13, 4096, 0};
    on_kernel([&] { post(fd, ZS_OP_WRITE_FILE, &write_para); });
    // wait_for takes the running total of deliveries, so the totals 1, 2, 4 and 5 put the open at
    // index 0, the write at 1, the reads at 2 and 3, and the close at 4.
    ASSERT_TRUE(rec.wait_for(2));
    char back[13] = {};
    zs_file_rw_para read_para = {back, 13, 4096, 0};
    // Offset 1048576 lies far beyond the 4109 bytes, so this read must report the end of the file
    // and leave the shared buffer alone.
    zs_file_rw_para past_para = {back, 13, 1 << 20, 0};
    on_kernel([&] {
        post(fd, ZS_OP_READ_FILE, &read_para);
        post(fd, ZS_OP_READ_FILE, &past_para);
    });
    ASSERT_TRUE(rec.wait_for(4));
    // Posted only after both reads are back, since a close could otherwise overtake them.
    on_kernel([&] { post(fd, ZS_OP_CLOSE_FILE, nullptr); });
    ASSERT_TRUE(rec.wait_for(5));
    auto got = rec.deliveries();
    EXPECT_EQ(0, got[1].result);
    // The two reads may finish in either order.
    EXPECT_TRUE((got[2].result == 0 && got[3].result == ZS_ERR_END_OF_FILE) ||
                (got[3].result == 0 && got[2].result == ZS_ERR_END_OF_FILE));
    EXPECT_EQ(0, std::memcmp(back, text, 13));
    EXPECT_EQ(0, got[4].result);
    EXPECT_EQ(-1, fcntl(static_cast<int>(fd), F_GETFD));  // closed
}

TEST_F(FileWorkers, SizeOpenCancelledBeforeTakenIsNeverOpened) {
    std::string busy = dir + "/busy.rw";
    std::string never = dir + "/never.rw";
    // The first size-open keeps worker 3 growing a file; the second waits behind it.
    zs_file_open_para busy_para = {const_cast<char*>(busy.c_str()), static_cast<uint32_t>(busy.size()),
                                   ZS_FILE_OPEN_CREATE, 64ull << 20, 0};
    zs_file_open_para never_para = {const_cast<char*>(never.c_str()), static_cast<uint32_t>(never.size()),
                                    ZS_FILE_OPEN_CREATE, 1 << 20, 0};
    uint32_t busy_id = 0, never_id = 0;
    // Both posts and both cancels share one call on the kernel side, and the waiting request is
    // cancelled before the busy one, while worker 3 still has 64 MB to grow.
    on_kernel([&] {
        post(0, ZS_OP_OPEN_FILE, &busy_para, Recorder::callback, &busy_id);
        post(0, ZS_OP_OPEN_FILE, &never_para, Recorder::callback, &never_id);
        zs_cancel_message(never_id);
        zs_cancel_message(busy_id);
    });
    ASSERT_TRUE(rec.wait_for(2));
    // A cancelled request is still delivered once, with result -2.
    for (const Delivery& d : rec.deliveries()) EXPECT_EQ(-2, d.result);
    // The create flag would have made the file, so its absence shows that the open was not carried
    // out.
    EXPECT_NE(0, access(never.c_str(), F_OK));
}

}  // namespace
