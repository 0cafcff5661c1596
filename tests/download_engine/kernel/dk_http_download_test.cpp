// Real downloads through the public kernel calls from a loopback nginx: a
// 50 MB file over several connections, a download over TLS against the
// test's own certificate, and a download whose process is killed half-way
// and then continued from its block map, fetching only about what is missing.
// nginx counts what it served in its access log (the combined format ends a
// line with the status and the body bytes sent).
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/pipes/dk_http_pipe.h"
#include "kernel/dk_interface.h"
#include "kernel/pipes/dk_tls.h"
#include "platform/zs_settings.h"
#include "support/test_servers.h"

namespace fs = std::filesystem;
using test_support::NginxOptions;
using test_support::NginxServer;

namespace {

std::string sha1_hex(const std::string& bytes) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    char text[2 * SHA_DIGEST_LENGTH + 1];
    for (int i = 0; i < SHA_DIGEST_LENGTH; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Body bytes per request path (query included) from a combined-format access
// log, from line `first_line` on.
std::map<std::string, uint64_t> served_bytes(const std::string& log, size_t first_line = 0) {
    std::map<std::string, uint64_t> out;
    std::istringstream in(read_all(log));
    std::string line;
    for (size_t n = 0; std::getline(in, line); ++n) {
        if (n < first_line) continue;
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

size_t line_count(const std::string& path) {
    std::string text = read_all(path);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

uint64_t total(const std::map<std::string, uint64_t>& bytes) {
    uint64_t sum = 0;
    for (const auto& [path, n] : bytes) sum += n;
    return sum;
}

// One task from creation to its end; the kernel must be running.
struct TaskRun {
    uint32_t id = 0;
    DK_TASK_RUNNING_STATUS last{};
    int create_rc = -1;
    bool ended = false;
};

// Creates (or continues) the task, adds `mirrors` extra sources of the same
// file (each a further set of connections, told apart by a query parameter),
// starts it and calls `on_status` with each status row until it returns
// false or the task ends.
template <typename OnStatus>
TaskRun run_task(const std::string& url, const std::string& dir, const std::string& name, bool resume, int mirrors,
                 std::chrono::seconds limit, OnStatus on_status) {
    TaskRun run;
    auto create = resume ? dk_create_continue_task_by_url : dk_create_new_task_by_url;
    run.create_rc = create(url.data(), static_cast<uint32_t>(url.size()), nullptr, 0, nullptr, 0, dir.data(),
                           static_cast<uint32_t>(dir.size()), name.data(), static_cast<uint32_t>(name.size()), &run.id);
    if (run.create_rc != 0) return run;
    for (int i = 1; i <= mirrors; ++i) {
        std::string mirror = url + "?pipe=" + std::to_string(i);
        DK_TASK_RESOURCE_INFO info{};
        info.kind = DK_TASK_RES_SERVER;
        info.file_index = -1;
        info.url = mirror.c_str();
        info.url_length = static_cast<uint32_t>(mirror.size());
        EXPECT_EQ(0, dk_add_task_resource(run.id, &info)) << mirror;
    }
    EXPECT_EQ(0, dk_start_task(run.id));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (dk_get_task_running_status(run.id, &run.last) != 0) continue;
        if (run.last.state == 3 || run.last.state == 4) {
            run.ended = true;
            break;
        }
        if (!on_status(run.last)) break;
    }
    dk_stop_task(run.id);
    int deleted = dk_delete_task(run.id);  // the record itself goes once the files are closed
    EXPECT_TRUE(deleted == 0 || deleted == DK_ERR_TASK_DELETED) << deleted;
    return run;
}

TaskRun run_task(const std::string& url, const std::string& dir, const std::string& name, bool resume, int mirrors,
                 std::chrono::seconds limit) {
    return run_task(url, dir, name, resume, mirrors, limit, [](const DK_TASK_RUNNING_STATUS&) { return true; });
}

// Starts the kernel with an optional extra CA file for https.
int start_kernel(const std::string& ca_file = "") {
    zs_settings_init();  // the kernel start-up keeps a table that exists already
    if (!ca_file.empty()) zs_settings_set_str(DK_TLS_CA_FILE_KEY, ca_file.c_str());
    return dk_init(nullptr);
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

    // Serves `content` as /name and logs every request.
    void serve(const std::string& name, const std::string& content, bool tls = false) {
        ASSERT_TRUE(test_support::write_file(root_ + "/" + name, content));
        NginxOptions options;
        options.root = root_;
        options.tls = tls;
        options.extra_server = "    access_log " + log_ + ";\n";
        ASSERT_TRUE(nginx_.start(options)) << nginx_.error();
    }

    std::string work_, root_, out_, log_;
    NginxServer nginx_;
};

TEST_F(HttpDownload, FiftyMegabytesOverSeveralConnections) {
    const std::string content = test_support::make_content(50u * 1024 * 1024 + 4321, 7);
    serve("movie.bin", content);
    ASSERT_EQ(0, start_kernel());
    uint32_t most_pipes = 0;
    TaskRun run = run_task(nginx_.url("/movie.bin"), out_, "movie.bin", false, 2, std::chrono::seconds(50),
                           [&](const DK_TASK_RUNNING_STATUS& st) {
                               most_pipes = std::max(most_pipes, st.server_pipes);
                               return true;
                           });
    EXPECT_EQ(0, dk_uninit());
    ASSERT_EQ(0, run.create_rc);
    ASSERT_TRUE(run.ended) << "state " << run.last.state << ", " << run.last.written_bytes << " bytes written";
    EXPECT_EQ(3u, run.last.state) << "error " << run.last.error_code;
    EXPECT_EQ(content.size(), run.last.file_size);
    EXPECT_EQ(sha1_hex(content), sha1_hex(read_all(out_ + "/movie.bin")));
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
    zs_settings_init();
    zs_settings_set_int("http_data_pipe.receive_ranges_number", 32);
    ASSERT_EQ(0, dk_init(nullptr));
    TaskRun run = run_task(nginx_.url("/pieces.bin"), out_, "pieces.bin", false, 1, std::chrono::seconds(40));
    EXPECT_EQ(0, dk_uninit());
    zs_settings_init();
    zs_settings_set_int("http_data_pipe.receive_ranges_number", DK_HTTP_RECEIVE_RANGES_DEFAULT);
    ASSERT_EQ(0, run.create_rc);
    ASSERT_TRUE(run.ended) << "state " << run.last.state << ", " << run.last.written_bytes << " bytes written";
    EXPECT_EQ(3u, run.last.state) << "error " << run.last.error_code;
    EXPECT_EQ(sha1_hex(content), sha1_hex(read_all(out_ + "/pieces.bin")));
    EXPECT_LT(total(served_bytes(log_)), content.size() * 13 / 10);
}

TEST_F(HttpDownload, HttpsAgainstTheTestCertificate) {
    if (!test_support::have_openssl_tool()) GTEST_SKIP() << "the openssl tool is not installed";
    const std::string content = test_support::make_content(6u * 1024 * 1024 + 99, 11);
    serve("secure.bin", content, true);
    ASSERT_EQ(0, start_kernel(nginx_.ca_file()));
    TaskRun run = run_task(nginx_.url("/secure.bin"), out_, "secure.bin", false, 0, std::chrono::seconds(40));
    EXPECT_EQ(0, dk_uninit());
    ASSERT_EQ(0, run.create_rc);
    ASSERT_TRUE(run.ended) << "state " << run.last.state << ", " << run.last.written_bytes << " bytes written";
    EXPECT_EQ(3u, run.last.state) << "error " << run.last.error_code;
    EXPECT_EQ(sha1_hex(content), sha1_hex(read_all(out_ + "/secure.bin")));
}

TEST_F(HttpDownload, HttpsWithoutTheCertificateFails) {
    if (!test_support::have_openssl_tool()) GTEST_SKIP() << "the openssl tool is not installed";
    const std::string content = test_support::make_content(256u * 1024, 12);
    serve("secure.bin", content, true);
    ASSERT_EQ(0, start_kernel());
    TaskRun run = run_task(nginx_.url("/secure.bin"), out_, "secure.bin", false, 0, std::chrono::seconds(3));
    EXPECT_EQ(0, dk_uninit());
    ASSERT_EQ(0, run.create_rc);
    EXPECT_NE(3u, run.last.state);
    EXPECT_EQ(0u, run.last.written_bytes);
    EXPECT_EQ(0u, total(served_bytes(log_)));
}

// The first run happens in a child process that the test kills once half of
// the file is written; the second, in this process, continues the task.
TEST_F(HttpDownload, KilledDownloadContinuesFromItsBlockMap) {
    const std::string content = test_support::make_content(48u * 1024 * 1024 + 777, 5);
    serve("film.bin", content);
    const std::string url = nginx_.url("/film.bin");

    int progress[2];
    ASSERT_EQ(0, ::pipe(progress));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(progress[0]);
        if (start_kernel() != 0) ::_exit(3);
        run_task(url, out_, "film.bin", false, 0, std::chrono::seconds(60), [&](const DK_TASK_RUNNING_STATUS& st) {
            uint32_t percent = st.file_size ? static_cast<uint32_t>(st.written_bytes * 100 / st.file_size) : 0;
            return ::write(progress[1], &percent, sizeof percent) == sizeof percent;
        });
        ::_exit(4);  // the task ended before the test killed it
    }
    ::close(progress[1]);
    uint32_t percent = 0;
    bool half = false;
    while (::read(progress[0], &percent, sizeof percent) == sizeof percent) {
        if (percent >= 50) {
            half = true;
            ::kill(child, SIGKILL);
            break;
        }
    }
    ::close(progress[0]);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(half) << "the child ended before half of the file: status " << status;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(fs::exists(out_ + "/film.bin.rw"));
    ASSERT_TRUE(fs::exists(out_ + "/film.bin.rw.cfg"));
    // nginx logs a request once it notices the dead connection.
    size_t first_lines = 0;
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        size_t now = line_count(log_);
        if (now > 0 && now == first_lines) break;
        first_lines = now;
    }
    ASSERT_GT(first_lines, 0u);

    ASSERT_EQ(0, start_kernel());
    TaskRun run = run_task(url, out_, "film.bin", true, 0, std::chrono::seconds(50));
    EXPECT_EQ(0, dk_uninit());
    ASSERT_EQ(0, run.create_rc);
    ASSERT_TRUE(run.ended) << "state " << run.last.state << ", " << run.last.written_bytes << " bytes written";
    EXPECT_EQ(3u, run.last.state) << "error " << run.last.error_code;
    EXPECT_EQ(sha1_hex(content), sha1_hex(read_all(out_ + "/film.bin")));
    const uint64_t again = total(served_bytes(log_, first_lines));
    EXPECT_GT(again, 0u);
    EXPECT_LE(again, content.size() * 55 / 100) << "fetched again: " << again << " of " << content.size();
}

}  // namespace
