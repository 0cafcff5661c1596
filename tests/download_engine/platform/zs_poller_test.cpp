// Notice pipes and the poller on pipes and a socket pair (suite names
// ZsPollerThreads* run under the thread checker too).
#include "platform/zs_poller.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/zs_pipe.h"
#include "platform/zs_result.h"

namespace {

void* tag(uintptr_t value) { return reinterpret_cast<void*>(value); }

TEST(ZsPipe, NonBlockingNoticePipe) {
    int write_fd = -1;
    int read_fd = -1;
    EXPECT_EQ(zs_create_pipe(nullptr, &read_fd), ZS_ERR_BAD_ARGUMENT);
    EXPECT_EQ(zs_create_pipe(&write_fd, nullptr), ZS_ERR_BAD_ARGUMENT);
    ASSERT_EQ(zs_create_pipe(&write_fd, &read_fd), 0);
    EXPECT_TRUE(fcntl(write_fd, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(fcntl(read_fd, F_GETFL) & O_NONBLOCK);

    EXPECT_EQ(zs_notice_pipe_consume(read_fd), 0);  // empty: not an error
    ASSERT_EQ(zs_notice_pipe_signal(write_fd), 0);
    ASSERT_EQ(zs_notice_pipe_signal(write_fd), 0);
    char bytes[4] = {};
    EXPECT_EQ(read(read_fd, bytes, 1), 1);
    EXPECT_EQ(bytes[0], '0');
    EXPECT_EQ(zs_notice_pipe_consume(read_fd), 0);  // takes exactly the second byte
    EXPECT_EQ(read(read_fd, bytes, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
    zs_close_pipe(write_fd, read_fd);
    EXPECT_EQ(fcntl(write_fd, F_GETFD), -1);
    EXPECT_EQ(fcntl(read_fd, F_GETFD), -1);
}

class PollerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(zs_poll_create(8, &poller_), 0);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair_), 0);
    }
    void TearDown() override {
        zs_poll_destroy(poller_);
        for (int fd : pair_) {
            if (fd >= 0) close(fd);
        }
    }
    uint16_t ready(int32_t index) { return poller_->entries[index].ready; }

    zs_poller* poller_ = nullptr;
    int pair_[2] = {-1, -1};
};

TEST_F(PollerTest, ReadableWritableAndHangUpFlags) {
    ASSERT_EQ(zs_poll_add(poller_, pair_[0], ZS_POLL_WANT_READ | ZS_POLL_WANT_WRITE, tag(7)), 0);
    EXPECT_EQ(poller_->entries[0].interest, ZS_POLL_READ | ZS_POLL_WRITE);

    EXPECT_EQ(zs_poll_wait(poller_, 1000), 1);
    EXPECT_EQ(ready(0), ZS_POLL_WRITABLE);
    EXPECT_TRUE(zs_poll_is_writable(poller_, 0));
    EXPECT_FALSE(zs_poll_is_readable(poller_, 0));

    ASSERT_EQ(write(pair_[1], "x", 1), 1);
    EXPECT_EQ(zs_poll_wait(poller_, 1000), 1);
    EXPECT_EQ(ready(0), ZS_POLL_READABLE | ZS_POLL_WRITABLE);
    EXPECT_FALSE(zs_poll_has_error(poller_, 0));

    // Read interest only: the pending byte, nothing about writing.
    ASSERT_EQ(zs_poll_modify(poller_, 0, pair_[0], ZS_POLL_WANT_READ, tag(8)), 0);
    EXPECT_EQ(zs_poll_wait(poller_, 1000), 1);
    EXPECT_EQ(ready(0), ZS_POLL_READABLE);
    EXPECT_EQ(zs_poll_user_data(poller_, 0), tag(8));

    // The peer goes away: end of file counts as error, not as readable.
    close(pair_[1]);
    pair_[1] = -1;
    EXPECT_EQ(zs_poll_wait(poller_, 1000), 1);
    EXPECT_EQ(ready(0), ZS_POLL_ERROR);
    EXPECT_TRUE(zs_poll_has_error(poller_, 0));
    EXPECT_FALSE(zs_poll_is_readable(poller_, 0));

    // Write interest on the broken socket: writable (so the send finds the error) and error.
    ASSERT_EQ(zs_poll_modify(poller_, -1, pair_[0], ZS_POLL_WANT_WRITE, tag(8)), 0);
    EXPECT_EQ(zs_poll_wait(poller_, 1000), 1);
    EXPECT_TRUE(zs_poll_is_writable(poller_, 0));
    EXPECT_TRUE(zs_poll_has_error(poller_, 0));

    // Without interest the entry stays silent, hang-up included.
    ASSERT_EQ(zs_poll_modify(poller_, 0, pair_[0], 0, tag(8)), 0);
    EXPECT_EQ(zs_poll_wait(poller_, 0), 0);
    EXPECT_EQ(ready(0), 0);
    // And it can be woken up again.
    ASSERT_EQ(zs_poll_modify(poller_, 0, pair_[0], ZS_POLL_WANT_READ, tag(9)), 0);
    EXPECT_EQ(zs_poll_wait(poller_, 1000), 1);
    EXPECT_EQ(ready(0), ZS_POLL_ERROR);
}

TEST_F(PollerTest, TimeOutClearsOldReadyFlags) {
    ASSERT_EQ(zs_poll_add(poller_, pair_[0], ZS_POLL_WANT_READ, nullptr), 0);
    ASSERT_EQ(write(pair_[1], "x", 1), 1);
    EXPECT_EQ(zs_poll_wait(poller_, 1000), 1);
    EXPECT_EQ(ready(0), ZS_POLL_READABLE);
    char byte;
    ASSERT_EQ(read(pair_[0], &byte, 1), 1);
    EXPECT_EQ(zs_poll_wait(poller_, 0), 0);
    EXPECT_EQ(ready(0), 0);
}

TEST_F(PollerTest, UnknownDescriptorsAreNotRegistered) {
    EXPECT_EQ(zs_poll_modify(poller_, -1, pair_[0], ZS_POLL_WANT_READ, nullptr), ZS_ERR_POLLER_NOT_REGISTERED);
    EXPECT_EQ(zs_poll_remove(poller_, -1, pair_[0]), ZS_ERR_POLLER_NOT_REGISTERED);
    ASSERT_EQ(zs_poll_add(poller_, pair_[0], ZS_POLL_WANT_READ, nullptr), 0);
    // An index that holds another descriptor does not match.
    EXPECT_EQ(zs_poll_modify(poller_, 0, pair_[1], ZS_POLL_WANT_READ, nullptr), ZS_ERR_POLLER_NOT_REGISTERED);
    EXPECT_EQ(zs_poll_remove(poller_, 3, pair_[0]), ZS_ERR_POLLER_NOT_REGISTERED);
    EXPECT_EQ(zs_poll_remove(poller_, 0, pair_[0]), 0);
    EXPECT_EQ(zs_poll_remove(poller_, -1, pair_[0]), ZS_ERR_POLLER_NOT_REGISTERED);
}

TEST(ZsPoller, FullTableAndIndexBookkeeping) {
    zs_poller* poller = nullptr;
    ASSERT_EQ(zs_poller_create(&poller), 0);
    ASSERT_EQ(poller->capacity, 64);
    int write_fd;
    int read_fd;
    ASSERT_EQ(zs_create_pipe(&write_fd, &read_fd), 0);
    std::vector<int> fds;
    for (int i = 0; i < 64; ++i) {
        fds.push_back(dup(read_fd));
        ASSERT_EQ(zs_poll_add(poller, fds.back(), ZS_POLL_WANT_READ, tag(i)), 0) << i;
    }
    EXPECT_EQ(poller->highest, 63);
    int extra = dup(read_fd);
    EXPECT_EQ(zs_poll_add(poller, extra, ZS_POLL_WANT_READ, nullptr), ZS_ERR_POLLER_FULL);

    // A freed entry is the next one used.
    ASSERT_EQ(zs_poll_remove(poller, -1, fds[10]), 0);
    EXPECT_EQ(poller->next_free, 10);
    ASSERT_EQ(zs_poll_add(poller, extra, ZS_POLL_WANT_READ, tag(99)), 0);
    EXPECT_EQ(poller->entries[10].fd, extra);
    EXPECT_EQ(zs_poll_add(poller, fds[10], ZS_POLL_WANT_READ, nullptr), ZS_ERR_POLLER_FULL);

    // Removing the highest entries lowers the highest index past free ones.
    ASSERT_EQ(zs_poll_remove(poller, 62, fds[62]), 0);
    EXPECT_EQ(poller->highest, 63);
    ASSERT_EQ(zs_poll_remove(poller, 63, fds[63]), 0);
    EXPECT_EQ(poller->highest, 61);

    // Every duplicate sees the notice; the ready entries come in index order.
    ASSERT_EQ(zs_notice_pipe_signal(write_fd), 0);
    EXPECT_EQ(zs_poll_wait(poller, 1000), 62);
    int32_t index = -1;
    int seen = 0;
    while (zs_poll_next_ready(poller, &index) == 0) {
        EXPECT_EQ(index, seen);
        EXPECT_EQ(zs_poll_user_data(poller, index), index == 10 ? tag(99) : tag(index));
        ++seen;
    }
    EXPECT_EQ(seen, 62);
    EXPECT_EQ(zs_poll_next_ready(poller, &index), ZS_ERR_POLLER_NO_READY);

    zs_poller_destroy(poller);
    for (int fd : fds) close(fd);
    zs_close_pipe(write_fd, read_fd);
}

TEST(ZsPoller, SimpleFormGivesTheReadyDescriptors) {
    zs_poller* poller = nullptr;
    ASSERT_EQ(zs_poller_create(&poller), 0);
    int w1, r1, w2, r2;
    ASSERT_EQ(zs_create_pipe(&w1, &r1), 0);
    ASSERT_EQ(zs_create_pipe(&w2, &r2), 0);
    ASSERT_EQ(zs_poller_add_fd(poller, r1), 0);
    ASSERT_EQ(zs_poller_add_fd(poller, r2), 0);

    int32_t got[4] = {-1, -1, -1, -1};
    int32_t count = -1;
    EXPECT_EQ(zs_poller_wait(poller, 4, got, &count, 0), 0);
    EXPECT_EQ(count, 0);

    zs_notice_pipe_signal(w2);
    EXPECT_EQ(zs_poller_wait(poller, 4, got, &count, 1000), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(got[0], r2);

    zs_notice_pipe_signal(w1);
    EXPECT_EQ(zs_poller_wait(poller, 1, got, &count, 1000), 0);
    EXPECT_EQ(count, 1);  // at most as many as asked for
    EXPECT_EQ(got[0], r1);

    zs_poller_destroy(poller);
    zs_close_pipe(w1, r1);
    zs_close_pipe(w2, r2);
}

// Another thread's notice wakes a wait without a time-out.
TEST(ZsPollerThreads, NoticeFromAnotherThreadWakesTheWait) {
    zs_poller* poller = nullptr;
    ASSERT_EQ(zs_poller_create(&poller), 0);
    int write_fd, read_fd;
    ASSERT_EQ(zs_create_pipe(&write_fd, &read_fd), 0);
    ASSERT_EQ(zs_poller_add_fd(poller, read_fd), 0);
    for (int round = 0; round < 50; ++round) {
        std::thread signaller([&] { zs_notice_pipe_signal(write_fd); });
        int32_t got = -1;
        int32_t count = 0;
        zs_poller_wait(poller, 1, &got, &count, -1);
        signaller.join();
        ASSERT_EQ(count, 1);
        EXPECT_EQ(got, read_fd);
        zs_notice_pipe_consume(read_fd);
    }
    zs_poller_destroy(poller);
    zs_close_pipe(write_fd, read_fd);
}

}  // namespace
