// The download driver as a user runs it, against origins that behave as real
// servers do: every case runs tools/dxe_download as a child process against
// the scripted loopback server (or nginx for https) and checks its exit
// status, its one-line reason and the file it leaves. Each case must end on
// its own, well within its deadline.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/data/dk_block_map.h"
#include "support/test_servers.h"

namespace {

using test_support::FaultServer;
using test_support::ScriptedReply;
using test_support::SeenRequest;

constexpr size_t kUnit = 16384;  // the kernel's data unit

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The share of a file of size bytes that its saved block map records as
// written, in percent: what a continued download starts from. -1 while no
// map is saved (a map is replaced whole, so a running download's map reads
// either before or after a save).
int saved_percent(const std::string& map_path, uint64_t size) {
    DK_BLOCK_MAP map{};
    if (dk_block_map_load(map_path.c_str(), &map) != 0) return -1;
    uint64_t units = 0;
    for (uint32_t i = 0; i < map.range_count; ++i) units += map.ranges[i].num;
    const uint64_t bytes = std::min<uint64_t>(units * map.unit_size, size);
    dk_block_map_free(&map);
    return static_cast<int>(bytes * 100 / size);
}

struct DriverRun {
    bool ended = false;   // the driver exited by itself before the deadline
    int exit_code = -1;
    double seconds = 0;
    std::string out, err;
};

// The peer listeners take any free port, so that drivers run side by side.
const char* const kAnyPeerPort[] = {"--set", "ptl_setting.tcp_port=0", "--set", "ptl_setting.udp_port=0"};

// Runs the driver with args and waits for it to exit, killing it at the deadline.
DriverRun run_driver(const std::vector<std::string>& args, const std::string& work,
                     std::chrono::seconds deadline = std::chrono::seconds(20)) {
    DriverRun run;
    const std::string out_path = work + "/driver.out", err_path = work + "/driver.err";
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        if (chdir(work.c_str()) != 0) _exit(126);  // the driver's log goes beside its output
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(DXE_DOWNLOAD_PATH));
        for (const char* any_port : kAnyPeerPort) argv.push_back(const_cast<char*>(any_port));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(DXE_DOWNLOAD_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            run.ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() - started > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (run.ended && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    run.out = read_all(out_path);
    run.err = read_all(err_path);
    return run;
}

// How the scripted origin answers "/file" (content: the case's size).
enum class Origin {
    file,             // the built-in ranged file
    status,           // path gives the status ("/status/404")
    fail_first_500,   // one 500, then the file
    busy,             // 503 on every request
    longer_body,      // 200 whose body runs 1,000 bytes past its Content-Length
    reset_midway,     // the first reply is reset after half the body, then the file
};

struct OriginCase {
    const char* name;
    size_t size;              // content size
    const char* path;         // requested path
    Origin origin;
    int exit_code;            // 0: the file must be complete and identical
    const char* reason;       // a text the failure line must hold
    std::vector<std::string> settings;  // --set values
};

void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }

bool script(Origin origin, const std::string& content, std::atomic<int>* requests, const SeenRequest& r,
            ScriptedReply* reply) {
    const int nth = (*requests)++;
    const std::string length = "Content-Length: " + std::to_string(content.size()) + "\r\n";
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    switch (origin) {
    case Origin::fail_first_500:
        if (nth > 0) return false;
        reply->bytes = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
        return true;
    case Origin::busy:
        reply->bytes = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n";
        return true;
    case Origin::longer_body:
        reply->bytes = head + length + "\r\n" + content + std::string(1000, 'x');
        return true;
    case Origin::reset_midway:
        if (nth > 0 || !r.header("Range").empty()) return false;
        reply->bytes = head + "Accept-Ranges: bytes\r\n" + length + "\r\n" + content.substr(0, content.size() / 2);
        reply->reset = true;
        return true;
    default:
        return false;
    }
}

class DriverOrigins : public ::testing::TestWithParam<OriginCase> {
protected:
    void SetUp() override { work_ = test_support::make_temp_dir("dxedl"); }
    void TearDown() override { test_support::remove_tree(work_); }

    // The driver's verdict matches the case and leaves the file only when complete.
    void check(const OriginCase& c, const DriverRun& run, const std::string& content, const std::string& file) {
        ASSERT_TRUE(run.ended) << "the driver did not end within its deadline\n" << run.out << run.err;
        EXPECT_LT(run.seconds, 10.0) << run.out;
        EXPECT_EQ(c.exit_code, run.exit_code) << run.out << run.err;
        if (c.exit_code == 0) {
            EXPECT_TRUE(read_all(file) == content) << "the file is not the origin's content";
            EXPECT_FALSE(exists(file + ".rw"));
            EXPECT_NE(std::string::npos, run.out.find("done: ")) << run.out;
            return;
        }
        EXPECT_FALSE(exists(file)) << "a failed download left a file under the final name";
        // One line naming the reason.
        EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.reason)) << run.err;
    }

    std::string work_;
};

TEST_P(DriverOrigins, EndsWithTheRightVerdict) {
    const OriginCase& c = GetParam();
    const std::string content = test_support::make_content(c.size, 7);
    std::atomic<int> requests{0};
    FaultServer server;
    server.set_content(content);
    server.set_handler([&](const SeenRequest& r, ScriptedReply* reply) {
        return script(c.origin, content, &requests, r, reply);
    });
    ASSERT_TRUE(server.start());
    std::vector<std::string> args;
    for (const std::string& s : c.settings) {
        args.push_back("--set");
        args.push_back(s);
    }
    const std::string out = work_ + "/out";
    args.push_back(server.url(c.path));
    args.push_back(out);
    const DriverRun run = run_driver(args, work_);
    const std::string path = c.path;
    std::string name = path.substr(path.rfind('/') + 1);
    check(c, run, content, out + "/" + name);
}

// Transient faults get two retries of the origin, so that running out of them is quick.
const std::vector<std::string> kFewRetries = {"connect_manager.max_orgin_res_retry_times=2"};

INSTANTIATE_TEST_SUITE_P(
    Table, DriverOrigins,
    ::testing::Values(
        OriginCase{"Empty", 0, "/file", Origin::file, 1, "9247 DK_HTTP_ERR_BAD_REPLY", {}},
        OriginCase{"OneByte", 1, "/file", Origin::file, 0, "", {}},
        OriginCase{"HundredBytes", 100, "/file", Origin::file, 0, "", {}},
        OriginCase{"BelowSmallLimit", 8191, "/file", Origin::file, 0, "", {}},
        OriginCase{"AtSmallLimit", 8192, "/file", Origin::file, 0, "", {}},
        OriginCase{"AboveSmallLimit", 8193, "/file", Origin::file, 0, "", {}},
        OriginCase{"UnitsPlusOne", 5 * kUnit + 1, "/file", Origin::file, 0, "", {}},
        OriginCase{"ManyUnitsPlusOne", 300 * kUnit + 1, "/file", Origin::file, 0, "", {}},
        OriginCase{"NotFound", 1000, "/status/404", Origin::status, 1, "HTTP 404", {}},
        OriginCase{"Gone", 1000, "/status/410", Origin::status, 1, "HTTP 410", {}},
        OriginCase{"Forbidden", 1000, "/status/403", Origin::status, 1, "HTTP 403", {}},
        OriginCase{"ServerErrorThenFile", 40000, "/file", Origin::fail_first_500, 0, "", {}},
        OriginCase{"AlwaysBusy", 1000, "/file", Origin::busy, 1, "9262 DK_ERR_SERVER_BUSY", kFewRetries},
        OriginCase{"TenRedirects", 40000, "/redirect/9", Origin::file, 0, "", {}},
        OriginCase{"ElevenRedirects", 40000, "/redirect/10", Origin::file, 1, "9254 DK_HTTP_ERR_REDIRECT_LIMIT", {}},
        OriginCase{"RedirectLoop", 1000, "/loop", Origin::file, 1, "9254 DK_HTTP_ERR_REDIRECT_LIMIT", {}},
        OriginCase{"CloseDelimited", 3 * kUnit + 5, "/nolength", Origin::file, 0, "", {}},
        OriginCase{"Chunked", 3 * kUnit + 5, "/chunked", Origin::file, 0, "", {}},
        OriginCase{"ShorterThanLength", 3 * kUnit + 5, "/cut", Origin::file, 1, "error", kFewRetries},
        OriginCase{"LongerThanLength", 100, "/file", Origin::longer_body, 1, "9239 DK_HTTP_ERR_OVERFLOW", kFewRetries},
        OriginCase{"ResetMidway", 40 * kUnit + 5, "/file", Origin::reset_midway, 0, "", {}}),
    [](const ::testing::TestParamInfo<OriginCase>& info) { return std::string(info.param.name); });

// https from nginx with a self-signed certificate: refused by default,
// accepted once the CA-file setting names it.
class DriverTls : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::have_nginx() || !test_support::have_openssl_tool())
            GTEST_SKIP() << "nginx or openssl is not installed";
        work_ = test_support::make_temp_dir("dxetls");
        content_ = test_support::make_content(3 * kUnit + 11, 9);
        test_support::NginxOptions options;
        options.tls = true;
        ASSERT_TRUE(nginx_.start(options)) << nginx_.error();
        ASSERT_TRUE(test_support::write_file(nginx_.root() + "/f.bin", content_));
    }
    void TearDown() override {
        if (!work_.empty()) test_support::remove_tree(work_);
    }
    test_support::NginxServer nginx_;
    std::string work_, content_;
};

TEST_F(DriverTls, SelfSignedCertificateIsRefusedUnlessItsCaFileIsSet) {
    const std::string out = work_ + "/out";
    const DriverRun refused = run_driver({nginx_.url("/f.bin"), out}, work_);
    ASSERT_TRUE(refused.ended) << refused.out;
    EXPECT_EQ(1, refused.exit_code) << refused.err;
    EXPECT_NE(std::string::npos, refused.err.find("9272 DK_TLS_CERT_REFUSED")) << refused.err;
    EXPECT_FALSE(exists(out + "/f.bin"));

    const DriverRun accepted =
        run_driver({"--set", "http_data_pipe.tls_ca_file=" + nginx_.ca_file(), nginx_.url("/f.bin"), out}, work_);
    ASSERT_TRUE(accepted.ended) << accepted.out;
    EXPECT_EQ(0, accepted.exit_code) << accepted.out << accepted.err;
    EXPECT_TRUE(read_all(out + "/f.bin") == content_);
}

// A disk too small for the file: a clear reason, and only the data file left.
TEST(DriverDisk, AFullDiskFailsWithItsReasonAndLeavesNoCompleteFile) {
    const std::string work = test_support::make_temp_dir("dxefull");
    const std::string disk = work + "/disk";
    ASSERT_EQ(0, ::mkdir(disk.c_str(), 0755));
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
        test_support::remove_tree(work);
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    }
    const std::string content = test_support::make_content(3u * 1024 * 1024, 5);
    FaultServer server;
    server.set_content(content);
    ASSERT_TRUE(server.start());
    const DriverRun run = run_driver({server.url("/file"), disk}, work);
    EXPECT_TRUE(run.ended) << run.out;
    EXPECT_EQ(1, run.exit_code) << run.out << run.err;
    EXPECT_NE(std::string::npos, run.err.find("DK_DM_STATE_NO_SPACE")) << run.err;
    EXPECT_FALSE(exists(disk + "/file"));
    ::umount(disk.c_str());
    test_support::remove_tree(work);
}

// A port where nothing listens: retried as the origin's retry limit says, then over.
TEST(DriverRefused, ARefusedConnectionEndsOnceItsRetriesRunOut) {
    const std::string work = test_support::make_temp_dir("dxerefused");
    const std::string url = "http://127.0.0.1:" + std::to_string(test_support::free_port()) + "/file";
    const DriverRun run = run_driver({"--set", kFewRetries[0], url, work + "/out"}, work);
    ASSERT_TRUE(run.ended) << run.out;
    EXPECT_EQ(1, run.exit_code) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("error 111 ")) << run.err;
    EXPECT_FALSE(exists(work + "/out/file"));
    test_support::remove_tree(work);
}

// What the driver says before any byte is fetched.
TEST(DriverArguments, BadUrlAndUnwritableDirectoryEndAtOnceWithAMessage) {
    const std::string work = test_support::make_temp_dir("dxeargs");
    const DriverRun bad_url = run_driver({"gopher://127.0.0.1/x", work + "/out"}, work);
    ASSERT_TRUE(bad_url.ended);
    EXPECT_EQ(2, bad_url.exit_code);
    EXPECT_NE(std::string::npos, bad_url.err.find("DK_ERR_BAD_URL")) << bad_url.err;

    const DriverRun no_dir = run_driver({"http://127.0.0.1:1/x", "/proc/self/no/such"}, work);
    ASSERT_TRUE(no_dir.ended);
    EXPECT_EQ(2, no_dir.exit_code);
    EXPECT_NE(std::string::npos, no_dir.err.find("cannot create")) << no_dir.err;

    const DriverRun read_only = run_driver({"http://127.0.0.1:1/x", "/proc"}, work);
    ASSERT_TRUE(read_only.ended);
    EXPECT_EQ(2, read_only.exit_code);
    EXPECT_NE(std::string::npos, read_only.err.find("cannot write to /proc")) << read_only.err;
    test_support::remove_tree(work);
}

}  // namespace

namespace {

// The driver killed with SIGKILL at about half of a throttled 50 MB
// download: the next run finds the task in its list and continues it from
// the block map, and a third run reports it done at once.
TEST(DriverRestart, AKilledDownloadContinuesInTheNextRunAndIsThenReportedDone) {
    if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
    const std::string work = test_support::make_temp_dir("dxerestart");
    const std::string content = test_support::make_content(50u * 1000 * 1000, 21);
    test_support::NginxServer nginx;
    test_support::NginxOptions options;
    options.limit_rate = "6m";
    ASSERT_TRUE(nginx.start(options)) << nginx.error();
    ASSERT_TRUE(test_support::write_file(nginx.root() + "/big.bin", content));
    const std::string out = work + "/out";
    const std::string url = nginx.url("/big.bin");

    // First run, killed once 45 % or more of the file is saved. A progress
    // line counts the bytes received, a little ahead of those written and
    // recorded in the block map; what was only received dies with the process.
    const std::string out_path = work + "/first.out";
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        if (chdir(work.c_str()) != 0) _exit(126);
        std::vector<char*> argv = {const_cast<char*>(DXE_DOWNLOAD_PATH)};
        for (const char* any_port : kAnyPeerPort) argv.push_back(const_cast<char*>(any_port));
        argv.push_back(const_cast<char*>(url.c_str()));
        argv.push_back(const_cast<char*>(out.c_str()));
        argv.push_back(nullptr);
        execv(DXE_DOWNLOAD_PATH, argv.data());
        _exit(127);
    }
    const std::string map_path = out + "/big.bin.rw.cfg";
    int saved = -1;
    const auto started = std::chrono::steady_clock::now();
    while (saved < 45 && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        saved = saved_percent(map_path, content.size());
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_GE(saved, 45) << read_all(out_path);
    saved = saved_percent(map_path, content.size());  // a save may have followed the last look
    ASSERT_LT(saved, 100) << "the download ended before it could be killed";

    const DriverRun second = run_driver({url, out}, work, std::chrono::seconds(60));
    ASSERT_TRUE(second.ended) << second.out;
    EXPECT_EQ(0, second.exit_code) << second.out << second.err;
    EXPECT_NE(std::string::npos, second.out.find("continuing ")) << second.out;
    // The first progress line of the second run starts at least where the
    // saved state stood, 45 % or more in: at most 55 % is fetched again.
    int first_percent = -1;
    std::istringstream lines(second.out);
    for (std::string line; first_percent < 0 && std::getline(lines, line);) {
        int p = 0;
        if (std::sscanf(line.c_str(), "%d%%", &p) == 1) first_percent = p;
    }
    EXPECT_GE(first_percent, saved) << second.out;
    EXPECT_GE(first_percent, 45) << second.out;
    EXPECT_TRUE(read_all(out + "/big.bin") == content) << "the continued file is not the origin's content";

    const DriverRun third = run_driver({url, out}, work);
    ASSERT_TRUE(third.ended);
    EXPECT_EQ(0, third.exit_code) << third.out << third.err;
    EXPECT_NE(std::string::npos, third.out.find("finished in an earlier run")) << third.out;
    EXPECT_LT(third.seconds, 5.0);
    test_support::remove_tree(work);
}

}  // namespace
