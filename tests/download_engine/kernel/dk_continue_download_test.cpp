// A download whose process is killed half-way continues from its block map:
// the first run goes on in a child process that the test kills once half of
// the file is written; the second, in this process, continues the task and
// fetches about the missing half again. The same for each origin kind: a
// loopback nginx over HTTP and a loopback FTP server over FTP. Both origins
// are throttled so that the download takes seconds: the child's status row
// is refreshed once a second, and on an unthrottled loopback it lags by
// most of the file. The FTP server, the faster of the two, also stands still
// once it has sent three quarters of the file, until the child is killed, so
// that the child can never finish before its row shows half.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/zs_device_op.h"
#include "support/ftp_server.h"
#include "support/kernel_task.h"
#include "support/test_servers.h"

namespace fs = std::filesystem;

namespace {

enum class OriginKind { nginx_http, ftp_server };

struct ContinueCase {
    const char* name;
    OriginKind origin;
    uint64_t size;  // the file's size (not a whole number of blocks)
    uint32_t seed;
    uint32_t rate;  // bytes per second of each of the origin's connections
};

void PrintTo(const ContinueCase& c, std::ostream* out) { *out << c.name; }

const ContinueCase kCases[] = {
    {"NginxOverHttp", OriginKind::nginx_http, 48u * 1024 * 1024 + 777, 5, 6u << 20},
    {"FtpServerOverFtp", OriginKind::ftp_server, 40u * 1024 * 1024 + 555, 22, 8u << 20},
};

class ContinueDownload : public ::testing::TestWithParam<ContinueCase> {
protected:
    void SetUp() override {
        if (GetParam().origin == OriginKind::nginx_http && !test_support::have_nginx())
            GTEST_SKIP() << "nginx is not installed";
        if (GetParam().origin == OriginKind::ftp_server && !test_support::have_pyftpdlib())
            GTEST_SKIP() << "pyftpdlib is not installed";
        work_ = test_support::make_temp_dir("continue");
        out_ = work_ + "/out";
        fs::create_directories(out_);
    }
    void TearDown() override {
        nginx_.stop();
        ftp_.stop();
        test_support::remove_tree(work_);
    }

    // Serves content as /film.bin from the case's origin; its URL.
    std::string serve(const std::string& content) {
        if (GetParam().origin == OriginKind::nginx_http) {
            test_support::NginxOptions options;
            options.root = work_ + "/root";
            options.limit_rate = std::to_string(GetParam().rate);
            fs::create_directories(options.root);
            EXPECT_TRUE(test_support::write_file(options.root + "/film.bin", content));
            EXPECT_TRUE(nginx_.start(options)) << nginx_.error();
            return nginx_.url("/film.bin");
        }
        test_support::FtpOptions options;
        options.rate_limit = GetParam().rate;
        options.hold_after = GetParam().size * 3 / 4;
        EXPECT_TRUE(ftp_.start(options)) << ftp_.error();
        EXPECT_TRUE(test_support::write_file(ftp_.root() + "/film.bin", content));
        return ftp_.url("/film.bin");
    }

    std::string work_, out_;
    test_support::NginxServer nginx_;
    test_support::FtpServer ftp_;
};

TEST_P(ContinueDownload, KilledDownloadContinuesFromItsBlockMap) {
    const ContinueCase& c = GetParam();
    const std::string content = test_support::make_content(c.size, c.seed);
    test_support::TaskSpec spec;
    spec.url = serve(content);
    ASSERT_FALSE(HasFailure());
    spec.dir = out_;
    spec.name = "film.bin";

    test_support::KilledRun killed = test_support::run_killed_at(spec, 50);
    ASSERT_TRUE(killed.reached) << "the child ended before half of the file: status " << killed.status;
    ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL);
    ASSERT_TRUE(fs::exists(out_ + "/film.bin.rw"));
    ASSERT_TRUE(fs::exists(out_ + "/film.bin.rw.cfg"));
    ftp_.release();
    const size_t first_commands = ftp_.commands().size();

    ASSERT_EQ(0, test_support::start_kernel());
    spec.resume = true;
    const uint32_t read_before = zs_get_tcp_recv_bytes();
    // What the block map held: the written bytes of the continued task's
    // first status row (the child's row, refreshed once a second, and the
    // map it last saved need not agree; on a loaded machine either trails).
    uint64_t kept = 0;
    bool first_row = true;
    test_support::TaskRun run = test_support::run_task(spec, [&](const test_support::TaskStatus& row) {
        if (first_row) kept = row.written_bytes;
        first_row = false;
        return true;
    });
    const uint32_t read_again = zs_get_tcp_recv_bytes() - read_before;  // wrapping counter
    EXPECT_EQ(0, dk_uninit());
    ASSERT_EQ(0, run.create_rc);
    ASSERT_TRUE(run.ended) << "state " << run.last.state << ", " << run.last.written_bytes << " bytes written";
    EXPECT_TRUE(test_support::task_finished(run.last)) << "error " << run.last.error_code;
    EXPECT_EQ(test_support::sha1_hex(content), test_support::sha1_hex(test_support::read_file(out_ + "/film.bin")));
    // The map kept a good part of what the child wrote, and what this
    // process read from its sockets in the continued run is about what the
    // map lacked. (An origin counts more than that: what it had pushed into
    // the loopback socket buffers of a connection it was told to drop.)
    EXPECT_GE(kept, content.size() / 4) << "the block map kept " << kept << " of " << content.size();
    EXPECT_GT(read_again, 0u);
    EXPECT_LE(read_again, content.size() - kept + content.size() / 20)
        << "read again: " << read_again << " of " << content.size() << ", the map held " << kept;
    if (c.origin == OriginKind::ftp_server) {
        // The continued run asked for a range beyond the start.
        EXPECT_NE(std::string::npos, ftp_.commands().find("REST ", first_commands)) << ftp_.commands();
    }
}

INSTANTIATE_TEST_SUITE_P(Origins, ContinueDownload, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ContinueCase>& info) { return info.param.name; });

}  // namespace
