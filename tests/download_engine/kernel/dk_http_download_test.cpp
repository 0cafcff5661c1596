// Real downloads through the public kernel calls from a loopback nginx: a
// 50 MB file over several connections, pieces larger than the pool's
// buffers, and downloads over TLS with and without the test's own
// certificate (a killed download continued from its block map is in
// dk_continue_download_test.cpp). nginx counts what it served in its access
// log (the combined format ends a line with the status and the body bytes sent).
// What it counts is what it handed to its sockets, not what the client read:
// against an unthrottled loopback origin a busy client leaves megabytes in the
// socket buffers of every request it cuts or splits, so the served bytes say
// something about the engine only where the origin is the slow side (the
// throttled download below).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "kernel/pipes/dk_http_pipe.h"
#include "kernel/dk_interface.h"
#include "kernel/pipes/dk_tls.h"
#include "platform/zs_settings.h"
#include "support/kernel_task.h"
#include "support/test_servers.h"

namespace fs = std::filesystem;
using test_support::NginxOptions;
using test_support::NginxServer;
using test_support::start_kernel;
using test_support::TaskRun;

namespace {

// Body bytes per request path (query included) from a combined-format access log.
std::map<std::string, uint64_t> served_bytes(const std::string& log) {
    std::map<std::string, uint64_t> out;
    std::istringstream in(test_support::read_file(log));
    std::string line;
    while (std::getline(in, line)) {
        size_t q1 = line.find('"');
        size_t q2 = q1 == std::string::npos ? q1 : line.find('"', q1 + 1);
        if (q2 == std::string::npos) continue;
        std::istringstream request(line.substr(q1 + 1, q2 - q1 - 1));
        std::string method, path;
        request >> method >> path;
        std::istringstream tail(line.substr(q2 + 1));
        unsigned status = 0;
        unsigned long long bytes = 0;
        tail >> status >> bytes;
        out[path] += bytes;
    }
    return out;
}

uint64_t total(const std::map<std::string, uint64_t>& bytes) {
    uint64_t sum = 0;
    for (const auto& [path, n] : bytes) sum += n;
    return sum;
}

// Creates the task with `mirrors` extra sources of the same file (each a
// further set of connections, told apart by a query parameter) and runs it.
TaskRun run_task(const std::string& url, const std::string& dir, const std::string& name, int mirrors,
                 std::chrono::seconds limit, const test_support::StatusCheck& on_status = {}) {
    test_support::TaskSpec spec;
    spec.url = url;
    spec.dir = dir;
    spec.name = name;
    spec.limit = limit;
    for (int i = 1; i <= mirrors; ++i) spec.sources.push_back(url + "?pipe=" + std::to_string(i));
    return test_support::run_task(spec, on_status);
}

class HttpDownload : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
        work_ = test_support::make_temp_dir("httpdl");
        root_ = work_ + "/root";
        out_ = work_ + "/out";
        fs::create_directories(root_);
        fs::create_directories(out_);
        log_ = work_ + "/access.log";
    }
    void TearDown() override {
        nginx_.stop();
        if (!work_.empty()) test_support::remove_tree(work_);
    }

    // Serves `content` as /name (each connection at most `limit_rate`, an
    // nginx value; empty: unlimited) and logs every request.
    void serve(const std::string& name, const std::string& content, bool tls = false,
               const std::string& limit_rate = "") {
        ASSERT_TRUE(test_support::write_file(root_ + "/" + name, content));
        NginxOptions options;
        options.root = root_;
        options.tls = tls;
        options.limit_rate = limit_rate;
        options.extra_server = "    access_log " + log_ + ";\n";
        ASSERT_TRUE(nginx_.start(options)) << nginx_.error();
    }

    std::string work_, root_, out_, log_;
    NginxServer nginx_;
};

TEST_F(HttpDownload, FiftyMegabytesOverSeveralConnections) {
    const std::string content = test_support::make_content(50u * 1024 * 1024 + 4321, 7);
    // Each connection is throttled, so that the download lasts while the
    // connections to all three sources are opened one by one (on an
    // unthrottled loopback the origin's first few carry the file alone).
    serve("movie.bin", content, false, "4m");
    ASSERT_EQ(0, start_kernel());
    uint32_t most_pipes = 0;
    TaskRun run = run_task(nginx_.url("/movie.bin"), out_, "movie.bin", 2, std::chrono::seconds(50),
                           [&](const test_support::TaskStatus& st) {
                               most_pipes = std::max(most_pipes, st.server_pipes);
                               return true;
                           });
    EXPECT_EQ(0, dk_uninit());
    ASSERT_EQ(0, run.create_rc);
    ASSERT_TRUE(run.ended) << "state " << run.last.state << ", " << run.last.written_bytes << " bytes written";
    EXPECT_TRUE(test_support::task_finished(run.last)) << "error " << run.last.error_code;
    EXPECT_EQ(content.size(), run.last.file_size);
    EXPECT_EQ(test_support::sha1_hex(content), test_support::sha1_hex(test_support::read_file(out_ + "/movie.bin")));
    EXPECT_FALSE(fs::exists(out_ + "/movie.bin.rw"));
    EXPECT_FALSE(fs::exists(out_ + "/movie.bin.rw.cfg"));
    // Several sources delivered, over at least six connections at once. The
    // origin's pipes may be closed once the extra content-delivery sources run
    // (on a network that is not Wi-Fi), so which sources carry the file varies.
    std::map<std::string, uint64_t> bytes = served_bytes(log_);
    int delivering = 0;
    for (const char* path : {"/movie.bin", "/movie.bin?pipe=1", "/movie.bin?pipe=2"})
        if (bytes[path] > 0) ++delivering;
    EXPECT_GE(delivering, 2);
    EXPECT_GE(most_pipes, 6u);
    // Before the size is known one connection alone fetches from the start;
    // the others wait for it and then fetch only their own shares, so nginx
    // serves little more than the file (what a cut connection had in flight).
    EXPECT_LT(total(bytes), content.size() * 13 / 10) << "served " << total(bytes) << " of " << content.size();
}

// A piece setting larger than the pool's largest receive buffer: each piece
// is cut to the buffer the pool gives, and the download still completes.
TEST_F(HttpDownload, PiecesLargerThanTheLargestPoolBuffer) {
    const std::string content = test_support::make_content(6u * 1024 * 1024 + 123, 13);
    serve("pieces.bin", content);
    ASSERT_EQ(0, start_kernel([] { zs_settings_set_int("http_data_pipe.receive_ranges_number", 32); }));
    TaskRun run = run_task(nginx_.url("/pieces.bin"), out_, "pieces.bin", 1, std::chrono::seconds(40));
    EXPECT_EQ(0, dk_uninit());
    zs_settings_init();
    zs_settings_set_int("http_data_pipe.receive_ranges_number", DK_HTTP_RECEIVE_RANGES_DEFAULT);
    ASSERT_EQ(0, run.create_rc);
    ASSERT_TRUE(run.ended) << "state " << run.last.state << ", " << run.last.written_bytes << " bytes written";
    EXPECT_TRUE(test_support::task_finished(run.last)) << "error " << run.last.error_code;
    EXPECT_EQ(test_support::sha1_hex(content), test_support::sha1_hex(test_support::read_file(out_ + "/pieces.bin")));
}

// The bulk download's settings: pieces of 64 units into a 6 MiB pool, hashed
// from the kernel loop after each receive and written in batches of what is
// hashed, shares split at 2 MiB multiples. The file arrives whole and verified.
TEST_F(HttpDownload, PiecesHashedFromTheLoopAfterEachReceive) {
    const std::string content = test_support::make_content(20u * 1024 * 1024 + 777, 17);
    serve("bulk.bin", content);
    const std::pair<const char*, int> bulk[] = {
        {"http_data_pipe.receive_ranges_number", 64}, {"data_buffer.max_block", 64},
        {"data_buffer.max_alloc_buffer_size", 6 << 20}, {"data_buffer.max_cache_buffer_size", 6 << 20},
        {"data_receiver.max_flush_unit_num", 512},     {"data_receiver.hashed_flush_unit_num", 256},
        {"data_receiver.hash_in_loop", 1},             {"dispatcher.share_align_units", 256},
    };
    ASSERT_EQ(0, start_kernel([&] {
        for (const auto& kv : bulk) zs_settings_set_int(kv.first, kv.second);
    }));
    TaskRun run = run_task(nginx_.url("/bulk.bin"), out_, "bulk.bin", 0, std::chrono::seconds(40));
    EXPECT_EQ(0, dk_uninit());
    zs_settings_init();  // the defaults back for the tests after this one
    const std::pair<const char*, int> defaults[] = {
        {"http_data_pipe.receive_ranges_number", DK_HTTP_RECEIVE_RANGES_DEFAULT}, {"data_buffer.max_block", 5},
        {"data_buffer.max_alloc_buffer_size", 2 << 20}, {"data_buffer.max_cache_buffer_size", 1 << 20},
        {"data_receiver.max_flush_unit_num", 128},     {"data_receiver.hashed_flush_unit_num", 0},
        {"data_receiver.hash_in_loop", 0},             {"dispatcher.share_align_units", 1},
    };
    for (const auto& kv : defaults) zs_settings_set_int(kv.first, kv.second);
    ASSERT_EQ(0, run.create_rc);
    ASSERT_TRUE(run.ended) << "state " << run.last.state << ", " << run.last.written_bytes << " bytes written";
    EXPECT_TRUE(test_support::task_finished(run.last)) << "error " << run.last.error_code;
    EXPECT_EQ(test_support::sha1_hex(content), test_support::sha1_hex(test_support::read_file(out_ + "/bulk.bin")));
}

TEST_F(HttpDownload, HttpsAgainstTheTestCertificate) {
    if (!test_support::have_openssl_tool()) GTEST_SKIP() << "the openssl tool is not installed";
    const std::string content = test_support::make_content(6u * 1024 * 1024 + 99, 11);
    serve("secure.bin", content, true);
    ASSERT_EQ(0, start_kernel([&] { zs_settings_set_str(DK_TLS_CA_FILE_KEY, nginx_.ca_file().c_str()); }));
    TaskRun run = run_task(nginx_.url("/secure.bin"), out_, "secure.bin", 0, std::chrono::seconds(40));
    EXPECT_EQ(0, dk_uninit());
    ASSERT_EQ(0, run.create_rc);
    ASSERT_TRUE(run.ended) << "state " << run.last.state << ", " << run.last.written_bytes << " bytes written";
    EXPECT_TRUE(test_support::task_finished(run.last)) << "error " << run.last.error_code;
    EXPECT_EQ(test_support::sha1_hex(content), test_support::sha1_hex(test_support::read_file(out_ + "/secure.bin")));
}

TEST_F(HttpDownload, HttpsWithoutTheCertificateFails) {
    if (!test_support::have_openssl_tool()) GTEST_SKIP() << "the openssl tool is not installed";
    const std::string content = test_support::make_content(256u * 1024, 12);
    serve("secure.bin", content, true);
    ASSERT_EQ(0, start_kernel());
    TaskRun run = run_task(nginx_.url("/secure.bin"), out_, "secure.bin", 0, std::chrono::seconds(3));
    EXPECT_EQ(0, dk_uninit());
    ASSERT_EQ(0, run.create_rc);
    EXPECT_FALSE(test_support::task_finished(run.last));
    EXPECT_EQ(0u, run.last.written_bytes);
    EXPECT_EQ(0u, total(served_bytes(log_)));
}

}  // namespace
