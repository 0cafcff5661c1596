// Real FTP downloads through the public kernel calls from a loopback FTP
// server: a 50 MB file from the origin and four extra sources (the same file
// under other paths, one connection each), a download killed half-way in a
// child process and continued from its block map (reading about the missing
// half again), and an HTTP origin that redirects to an ftp URL and is then
// fetched by the FTP pipe. The server logs every finished or broken transfer
// with its byte count ("RETR <file> completed=0|1 bytes=<n> ...") in
// server.log beside its root.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/dk_interface.h"
#include "platform/zs_device_op.h"
#include "platform/zs_settings.h"
#include "support/ftp_server.h"
#include "support/test_servers.h"

namespace fs = std::filesystem;
using test_support::FtpOptions;
using test_support::FtpServer;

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

struct Transfers {
    uint64_t bytes = 0;     // bytes sent in RETR transfers
    size_t count = 0;       // RETR transfers
    size_t lines = 0;       // log lines read
    std::map<std::string, uint64_t> by_file;
};

// RETR transfers of the server log from line `first_line` on.
Transfers retr_transfers(const std::string& log, size_t first_line = 0) {
    Transfers out;
    std::istringstream in(read_all(log));
    std::string line;
    for (size_t n = 0; std::getline(in, line); ++n) {
        out.lines = n + 1;
        if (n < first_line) continue;
        size_t retr = line.find(" RETR ");
        size_t at = line.find(" bytes=");
        if (retr == std::string::npos || at == std::string::npos) continue;
        size_t name_end = line.find(" completed=", retr);
        std::string file = line.substr(retr + 6, name_end == std::string::npos ? 0 : name_end - retr - 6);
        uint64_t bytes = std::stoull(line.substr(at + 7));
        out.bytes += bytes;
        out.by_file[file] += bytes;
        out.count++;
    }
    return out;
}

struct TaskRun {
    uint32_t id = 0;
    DK_TASK_RUNNING_STATUS last{};
    int create_rc = -1;
    bool ended = false;
};

// Creates (or continues) the task, adds the extra sources, starts it and
// calls `on_status` with each status row until it returns false or the task ends.
template <typename OnStatus>
TaskRun run_task(const std::string& url, const std::vector<std::string>& extra, const std::string& dir,
                 const std::string& name, bool resume, std::chrono::seconds limit, OnStatus on_status) {
    TaskRun run;
    auto create = resume ? dk_create_continue_task_by_url : dk_create_new_task_by_url;
    run.create_rc = create(url.data(), static_cast<uint32_t>(url.size()), nullptr, 0, nullptr, 0, dir.data(),
                           static_cast<uint32_t>(dir.size()), name.data(), static_cast<uint32_t>(name.size()), &run.id);
    if (run.create_rc != 0) return run;
    for (const std::string& source : extra) {
        DK_TASK_RESOURCE_INFO info{};
        info.kind = DK_TASK_RES_SERVER;
        info.file_index = -1;
        info.url = source.c_str();
        info.url_length = static_cast<uint32_t>(source.size());
        EXPECT_EQ(0, dk_add_task_resource(run.id, &info)) << source;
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
    int deleted = dk_delete_task(run.id);
    EXPECT_TRUE(deleted == 0 || deleted == DK_ERR_TASK_DELETED) << deleted;
    return run;
}

TaskRun run_task(const std::string& url, const std::vector<std::string>& extra, const std::string& dir,
                 const std::string& name, bool resume, std::chrono::seconds limit) {
    return run_task(url, extra, dir, name, resume, limit, [](const DK_TASK_RUNNING_STATUS&) { return true; });
}

int start_kernel() {
    zs_settings_init();  // the kernel start-up keeps a table that exists already
    return dk_init(nullptr);
}

class FtpDownload : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::have_pyftpdlib()) GTEST_SKIP() << "pyftpdlib is not installed";
        work_ = test_support::make_temp_dir("ftpdl");
        out_ = work_ + "/out";
        fs::create_directories(out_);
        ASSERT_TRUE(ftp_.start(FtpOptions{})) << ftp_.error();
        log_ = fs::path(ftp_.root()).parent_path().string() + "/server.log";
    }
    void TearDown() override {
        ftp_.stop();
        if (!work_.empty()) test_support::remove_tree(work_);
    }

    // Puts `content` at each of the paths under the server's root.
    void serve(const std::string& content, const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            fs::path file = fs::path(ftp_.root()) / path.substr(1);
            fs::create_directories(file.parent_path());
            ASSERT_TRUE(test_support::write_file(file.string(), content));
        }
    }

    // Waits until the server log stops growing (a broken transfer is logged
    // once the server notices the dead connection); its line count.
    size_t settled_log_lines() {
        size_t lines = 0;
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            size_t now = retr_transfers(log_).lines;
            if (now > 0 && now == lines) break;
            lines = now;
        }
        return lines;
    }

    std::string work_, out_, log_;
    FtpServer ftp_;
};

// The kernel opens one connection to an FTP source, the origin or one the
// caller adds; more connections come from the same file added again under
// other paths. Once a caller's source delivers, the origin's pipe is closed
// (no network is reported as Wi-Fi here), so the caller's sources carry it.
TEST_F(FtpDownload, FiftyMegabytesFromSeveralSources) {
    const std::string content = test_support::make_content(50u * 1024 * 1024 + 1234, 21);
    const std::vector<std::string> mirrors = {"/m1/movie.bin", "/m2/movie.bin", "/m3/movie.bin", "/m4/movie.bin"};
    std::vector<std::string> paths = mirrors;
    paths.push_back("/pub/movie.bin");
    serve(content, paths);
    std::vector<std::string> extra;
    for (size_t i = 0; i < mirrors.size(); ++i) extra.push_back(ftp_.url(mirrors[i], i == 1));  // one as the named user
    ASSERT_EQ(0, start_kernel());
    uint32_t most_pipes = 0;
    TaskRun run = run_task(ftp_.url("/pub/movie.bin"), extra, out_, "movie.bin", false, std::chrono::seconds(120),
                           [&](const DK_TASK_RUNNING_STATUS& st) {
                               most_pipes = std::max(most_pipes, st.server_pipes);
                               return true;
                           });
    EXPECT_EQ(0, dk_uninit());
    ASSERT_EQ(0, run.create_rc);
    ASSERT_TRUE(run.ended) << "state " << run.last.state << ", " << run.last.written_bytes << " bytes written\n"
                           << ftp_.commands();
    EXPECT_EQ(3u, run.last.state) << "error " << run.last.error_code;
    EXPECT_EQ(content.size(), run.last.file_size);
    EXPECT_EQ(sha1_hex(content), sha1_hex(read_all(out_ + "/movie.bin")));
    EXPECT_FALSE(fs::exists(out_ + "/movie.bin.rw"));
    EXPECT_FALSE(fs::exists(out_ + "/movie.bin.rw.cfg"));
    EXPECT_GE(most_pipes, 3u);
    // Every extra source delivered, the named user's as well, and nothing was fetched over and over.
    settled_log_lines();
    Transfers sent = retr_transfers(log_);
    std::string served;
    for (const auto& [file, bytes] : sent.by_file) served += file + " " + std::to_string(bytes) + "\n";
    SCOPED_TRACE(served);
    const std::string root = fs::canonical(ftp_.root()).string();
    for (const std::string& mirror : mirrors) EXPECT_GT(sent.by_file[root + mirror], 0u) << mirror;
    EXPECT_LT(sent.bytes, 3 * content.size());
    const std::string commands = ftp_.commands();
    EXPECT_NE(std::string::npos, commands.find("CWD pub"));  // the origin logged in and walked to its directory
    EXPECT_NE(std::string::npos, commands.find("USER anonymous"));
    EXPECT_NE(std::string::npos, commands.find("USER tester"));
    EXPECT_NE(std::string::npos, commands.find("PASS secret"));
    EXPECT_NE(std::string::npos, commands.find("REST "));
}

// The first run happens in a child process that the test kills once half of
// the file is written; the second, in this process, continues the task.
TEST_F(FtpDownload, KilledDownloadContinuesFromItsBlockMap) {
    const std::string content = test_support::make_content(40u * 1024 * 1024 + 555, 22);
    serve(content, {"/film.bin"});
    const std::string url = ftp_.url("/film.bin");

    int progress[2];
    ASSERT_EQ(0, ::pipe(progress));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(progress[0]);
        if (start_kernel() != 0) ::_exit(3);
        run_task(url, {}, out_, "film.bin", false, std::chrono::seconds(90), [&](const DK_TASK_RUNNING_STATUS& st) {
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
    const size_t first_lines = settled_log_lines();
    ASSERT_GT(first_lines, 0u);
    const size_t first_commands = ftp_.commands().size();

    ASSERT_EQ(0, start_kernel());
    const uint32_t read_before = zs_get_tcp_recv_bytes();
    TaskRun run = run_task(url, {}, out_, "film.bin", true, std::chrono::seconds(90));
    const uint32_t read_again = zs_get_tcp_recv_bytes() - read_before;  // wrapping counter
    EXPECT_EQ(0, dk_uninit());
    ASSERT_EQ(0, run.create_rc);
    ASSERT_TRUE(run.ended) << "state " << run.last.state << ", " << run.last.written_bytes << " bytes written\n" << ftp_.commands();
    EXPECT_EQ(3u, run.last.state) << "error " << run.last.error_code;
    EXPECT_EQ(sha1_hex(content), sha1_hex(read_all(out_ + "/film.bin")));
    // What this process read from its sockets (the data and control
    // connections) is about the missing half. The server counts more: every
    // ABOR of a stream for a range elsewhere drops what it had already
    // pushed into the loopback socket buffers.
    settled_log_lines();
    const Transfers again = retr_transfers(log_, first_lines);
    EXPECT_GT(read_again, 0u);
    EXPECT_LE(read_again, content.size() * 55 / 100)
        << "read again: " << read_again << " of " << content.size() << "; the server sent " << again.bytes << " in "
        << again.count << " transfers\n"
        << ftp_.commands().substr(first_commands);
    // The continued run asked for a range beyond the start.
    const std::string commands = ftp_.commands();
    EXPECT_NE(std::string::npos, commands.find("REST "));
}

// The HTTP origin answers with a redirect to the FTP server; the task goes on
// through the FTP pipe.
TEST_F(FtpDownload, HttpRedirectToFtpIsFetchedByTheFtpPipe) {
    const std::string content = test_support::make_content(3u * 1024 * 1024 + 77, 23);
    serve(content, {"/redirected/clip.bin"});
    test_support::FaultServer http;
    ASSERT_TRUE(http.start());
    const std::string target = ftp_.url("/redirected/clip.bin");
    http.set_handler([&](const test_support::SeenRequest& request, test_support::ScriptedReply* reply) {
        if (request.path != "/clip.bin") return false;
        reply->bytes = "HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n";
        return true;
    });
    ASSERT_EQ(0, start_kernel());
    TaskRun run = run_task(http.url("/clip.bin"), {}, out_, "clip.bin", false, std::chrono::seconds(60));
    EXPECT_EQ(0, dk_uninit());
    http.stop();
    ASSERT_EQ(0, run.create_rc);
    ASSERT_TRUE(run.ended) << "state " << run.last.state << ", " << run.last.written_bytes << " bytes written\n" << ftp_.commands();
    EXPECT_EQ(3u, run.last.state) << "error " << run.last.error_code;
    EXPECT_EQ(sha1_hex(content), sha1_hex(read_all(out_ + "/clip.bin")));
    EXPECT_GE(http.request_count(), 1u);
    settled_log_lines();
    const std::string root = fs::canonical(ftp_.root()).string();
    EXPECT_GE(retr_transfers(log_).by_file[root + "/redirected/clip.bin"], content.size());
}

}  // namespace
