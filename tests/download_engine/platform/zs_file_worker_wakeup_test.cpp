// File workers woken for a request another worker took: every general worker
// wakes for one request, and the ones that find none must not swallow the
// wake-up of a request posted meanwhile. A chain of writes, each posted from
// the previous one's completion (as the plain-file writes of a download go,
// one at a time), loses its next request to such a swallowed wake-up and
// never ends; here the whole chain must come back.
#include "platform/zs_file_worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "frame_harness.h"
#include "platform/zs_result.h"

namespace {

constexpr int kWrites = 20000;

struct Chain {
    uint32_t fd = 0;
    char bytes[16] = "one small piece";
    zs_file_rw_para para{};
    std::atomic<int> done{0};
    std::atomic<int> failed{0};
    Recorder finished;  // one delivery once the last write is back
};

int post_write(Chain* chain);

int on_written(zs_device_op* op, int result, int, uint32_t, uint32_t) {
    Chain* chain = static_cast<Chain*>(op->user_data);
    if (result != 0) chain->failed++;
    if (++chain->done < kWrites) {
        if (post_write(chain) != 0) chain->failed++;
        return 0;
    }
    zs_device_op last = {};
    last.user_data = &chain->finished;
    Recorder::callback(&last, 0, 0, 0, 0);
    return 0;
}

int post_write(Chain* chain) {
    chain->para = {chain->bytes, sizeof chain->bytes, 0, 0};
    zs_device_op op = {};
    op.device_id = chain->fd;
    op.posting_mark = ZS_POSTING_MARK;
    op.device_type = ZS_DEVICE_FILE;
    op.operation_type = ZS_OP_WRITE_FILE;
    op.para = &chain->para;
    op.user_data = chain;
    // A time-out far beyond the test's wait: a lost request must not be rescued by it.
    return zs_post_device_op(&op, on_written, 1, 600000, nullptr);
}

class FileWorkerWakeups : public FrameTest {};

TEST_F(FileWorkerWakeups, AChainOfWritesPostedFromTheirCompletionsAllComeBack) {
    char pattern[] = "/tmp/zs_file_wakeup_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string path = std::string(pattern) + "/chain.rw";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // A lost request leaves the chain's writes in flight for good: the chain then
    // outlives the test (reachable, not freed), so a failure is reported as such
    // and never as a completion landing on a dead stack frame.
    static Chain* const chain = new Chain;
    chain->fd = static_cast<uint32_t>(fd);
    on_kernel([&] { ASSERT_EQ(0, post_write(chain)); });
    // The wait only guards against a hang; a loaded machine may take long over the chain.
    EXPECT_TRUE(chain->finished.wait_for(1, 240)) << chain->done.load() << " of " << kWrites << " writes came back";
    EXPECT_EQ(0, chain->failed.load());
    ::close(fd);
    std::system((std::string("rm -rf ") + pattern).c_str());
}

}  // namespace
