// Operation steps run directly, parameter copies, and the channel's cancel
// against take.
#include "platform/zs_device_op.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/zs_result.h"

namespace {

// Gives each test a fresh directory and removes it with its contents afterwards, so fixed file
// names cannot clash between runs.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so this must be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/zs_device_op_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    // Creates a file of the given size by ftruncate alone; the contents read as zeros, and no data
    // has to be written for the megabyte cases.
    std::string make_file(const char* name, off_t size) {
        std::string path = dir + "/" + name;
        int fd = open(path.c_str(), O_CREAT | O_RDWR, 0644);
        EXPECT_EQ(0, ftruncate(fd, size));
        close(fd);
        return path;
    }
    std::string dir;
};

struct OpenCase {
    const char* name;
    uint64_t existing_mb;  // 0: no file yet
    int result;
    bool open_after;
    int attempts;  // attempts until finished
};

// Opens files against a target of 10 MB, repeating the step until it reports done. 13 MB is
// refused, while 11 MB is accepted and finished at once. A file of 7 MB needs 3 attempts and a new
// one needs 10, one for each missing megabyte, so the opening step has to grow the file as well.
TEST_F(TempDir, OpenForTargetSize) {
    const uint64_t mb = 1 << 20;
    const OpenCase cases[] = {
        {"too_large", 13, ZS_ERR_FILE_TOO_LARGE, false, 1},
        {"slightly_larger", 11, 0, true, 1},
        {"shorter", 7, 0, true, 3},
        {"new", 0, 0, true, 10},
    };
    for (const OpenCase& c : cases) {
        std::string path = c.existing_mb ? make_file(c.name, static_cast<off_t>(c.existing_mb * mb)) : dir + "/" + c.name;
        zs_file_open_para para = {const_cast<char*>(path.c_str()), static_cast<uint32_t>(path.size()),
                                  ZS_FILE_OPEN_CREATE, 10 * mb, 0};
        zs_device_op op = {};
        op.device_type = ZS_DEVICE_FILE;
        op.operation_type = ZS_OP_OPEN_FILE;
        op.para = &para;
        zs_op_msg msg = {};
        msg.op = op;
        int done = 1, attempts = 0, result = 0;
        // The same message is executed again for each step, so progress carries over in msg and
        // para. The limit of 100 turns a step that never finishes into a failed check rather than
        // an endless loop.
        do {
            uint64_t before = para.current_size;
            result = zs_execute_op(&msg, &done);
            // The first attempt is left out because current_size starts at 0 and may jump to the
            // size of the existing file.
            if (attempts++ > 0) {
                EXPECT_LE(para.current_size - before, mb) << c.name;  // at most 1 MB per step
            }
        } while (!done && attempts < 100);
        EXPECT_EQ(c.result, result) << c.name;
        EXPECT_EQ(c.attempts, attempts) << c.name;
        if (c.open_after) {
            // On success the file descriptor comes back in msg.op.device_id, and the test has to
            // close it.
            ASSERT_NE(ZS_INVALID_DEVICE, msg.op.device_id) << c.name;
            struct stat st;
            ASSERT_EQ(0, stat(path.c_str(), &st));
            EXPECT_GE(static_cast<uint64_t>(st.st_size), 10 * mb) << c.name;
            close(static_cast<int>(msg.op.device_id));
        } else {
            EXPECT_EQ(ZS_INVALID_DEVICE, msg.op.device_id) << c.name;
        }
    }
}

// One message is reused for three operations by swapping its type and parameters. The write stores
// 11 bytes at offset 0; the read takes 5 bytes from offset 6 of "hello world", which is "world".
TEST_F(TempDir, ReadPastTheEndAndWriteBack) {
    std::string path = make_file("data", 0);
    int fd = open(path.c_str(), O_RDWR);
    char text[] = "hello world";
    zs_file_rw_para write_para = {text, 11, 0, 0};
    zs_op_msg msg = {};
    msg.op.device_id = static_cast<uint32_t>(fd);
    msg.op.device_type = ZS_DEVICE_FILE;
    msg.op.operation_type = ZS_OP_WRITE_FILE;
    msg.op.para = &write_para;
    int done = 1;
    EXPECT_EQ(0, zs_execute_op(&msg, &done));
    EXPECT_EQ(11u, write_para.done);
    char back[11] = {};
    zs_file_rw_para read_para = {back, 5, 6, 0};
    msg.op.operation_type = ZS_OP_READ_FILE;
    msg.op.para = &read_para;
    EXPECT_EQ(0, zs_execute_op(&msg, &done));
    EXPECT_EQ(0, std::memcmp(back, "world", 5));
    // Offset 20 lies beyond the 11 bytes in the file. That has to give the end-of-file error and
    // still count as finished.
    zs_file_rw_para past = {back, 4, 20, 0};
    msg.op.para = &past;
    EXPECT_EQ(ZS_ERR_END_OF_FILE, zs_execute_op(&msg, &done));
    EXPECT_EQ(1, done);
    close(fd);
}

TEST(DeviceOpPara, CopiesOwnTheirTextAndRejectUnknownOperations) {
    char host[] = "localhost";
    uint32_t addrs[2];
    zs_dns_para para = {host, 9, addrs, 2};
    zs_device_op source = {};
    source.operation_type = ZS_OP_RESOLVE;
    source.para = &para;
    // The plain assignment leaves both operations pointing at the same para; zs_copy_op_para then
    // gives copy one of its own. Changing host afterwards shows that the text was duplicated too,
    // and the duplicate is released by zs_free_op_para.
    zs_device_op copy = source;
    ASSERT_EQ(0, zs_copy_op_para(&copy, &source));
    host[0] = 'X';
    EXPECT_STREQ("localhost", static_cast<zs_dns_para*>(copy.para)->host);
    EXPECT_EQ(0, zs_free_op_para(&copy));
    source.operation_type = 0x040C;
    EXPECT_EQ(ZS_ERR_OP_NOT_ALLOWED, zs_copy_op_para(&copy, &source));
    EXPECT_EQ(ZS_ERR_OP_NOT_ALLOWED, zs_free_op_para(&source));
}

// Two messages take the two ways a cancel can go: first is cancelled while still waiting, second
// after it was taken. Each must come back exactly once, and the channel must be empty at the end.
TEST(OpChannel, CancelBeforeTakeComesBackOnceThroughTheCancelledList) {
    zs_op_channel channel;
    ASSERT_EQ(0, zs_op_channel_init(&channel));
    zs_op_msg first = {}, second = {};
    zs_queue_node* node_first = nullptr;
    zs_queue_node* node_second = nullptr;
    ASSERT_EQ(0, zs_op_channel_post(&channel, &first, &node_first));
    ASSERT_EQ(0, zs_op_channel_post(&channel, &second, &node_second));
    // first is already queued, so posting it again is refused.
    EXPECT_EQ(ZS_ERR_BAD_MSG_STATE, zs_op_channel_post(&channel, &first, nullptr));
    ASSERT_EQ(0, zs_op_channel_cancel(&channel, &first, ZS_MSG_CANCELLED, node_first));

    zs_op_msg* taken = nullptr;
    ASSERT_EQ(0, zs_op_channel_take_request(&channel, &taken));
    EXPECT_EQ(&second, taken);  // the cancelled entry is skipped
    EXPECT_EQ(ZS_MSG_RUNNING, zs_msg_state(&second));
    // Cancelled after the take: only the state changes; it comes back once, completed.
    ASSERT_EQ(0, zs_op_channel_cancel(&channel, &second, ZS_MSG_CANCELLED, node_second));
    ASSERT_EQ(0, zs_op_channel_complete(&channel, 5, &second));

    // The cancelled message is handed out before the completed one. An empty channel is no error:
    // the call returns 0 and sets the pointer to null, as taking a request does further down.
    zs_op_msg* back = nullptr;
    ASSERT_EQ(0, zs_op_channel_get_completion(&channel, &back));
    EXPECT_EQ(&first, back);
    ASSERT_EQ(0, zs_op_channel_get_completion(&channel, &back));
    EXPECT_EQ(&second, back);
    EXPECT_EQ(5, second.result);
    ASSERT_EQ(0, zs_op_channel_get_completion(&channel, &back));
    EXPECT_EQ(nullptr, back);
    // The queued mark is cleared once a message has come back.
    EXPECT_EQ(0, first.queued);
    EXPECT_EQ(0, second.queued);
    ASSERT_EQ(0, zs_op_channel_take_request(&channel, &taken));
    EXPECT_EQ(nullptr, taken);
    zs_op_channel_uninit(&channel);
}

}  // namespace
