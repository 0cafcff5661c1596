// Real FTP downloads through the public kernel calls from a loopback FTP
// server: a 50 MB file from the origin and four extra sources (the same file
// under other paths, one connection each), and an HTTP origin that redirects
// to an ftp URL and is then fetched by the FTP pipe (a killed download
// continued from its block map is in dk_continue_download_test.cpp). The server logs every finished or broken transfer
// with its byte count ("RETR <file> completed=0|1 bytes=<n> ...") in
// server.log beside its root.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/ftp_server.h"
#include "support/kernel_loop.h"
#include "support/kernel_task.h"
#include "support/test_servers.h"

namespace fs = std::filesystem;
using test_support::FtpOptions;
using test_support::FtpServer;
using test_support::start_kernel;
using test_support::TaskRun;

namespace {

struct Transfers {
    uint64_t bytes = 0;     // bytes sent in RETR transfers
    size_t count = 0;       // RETR transfers
    std::map<std::string, uint64_t> by_file;
};

// RETR transfers of the server log.
Transfers retr_transfers(const std::string& log) {
    Transfers out;
    std::istringstream in(test_support::read_file(log));
    std::string line;
    while (std::getline(in, line)) {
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

TaskRun run_task(const std::string& url, const std::vector<std::string>& sources, const std::string& dir,
                 const std::string& name, std::chrono::seconds limit, const test_support::StatusCheck& on_status = {}) {
    test_support::TaskSpec spec;
    spec.url = url;
    spec.dir = dir;
    spec.name = name;
    spec.sources = sources;
    spec.limit = limit;
    return test_support::run_task(spec, on_status);
}

class FtpDownload : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::have_pyftpdlib()) GTEST_SKIP() << "pyftpdlib is not installed";
        work_ = test_support::make_temp_dir("ftpdl");
        out_ = work_ + "/out";
        fs::create_directories(out_);
        // Each data connection is paced, so on loopback the first connections
        // cannot carry the whole file before the other sources have joined.
        FtpOptions options;
        options.rate_limit = 4u * 1024 * 1024;
        ASSERT_TRUE(ftp_.start(options)) << ftp_.error();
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

    // Waits until every RETR the server received has its transfer logged (a
    // broken one is logged once the server notices the dead connection).
    bool all_transfers_logged() {
        return test_support::wait_until([&] {
            const std::string commands = ftp_.commands();
            size_t asked = 0;
            for (size_t at = commands.find("RETR "); at != std::string::npos; at = commands.find("RETR ", at + 1))
                if (at == 0 || commands[at - 1] == '\n') ++asked;
            return asked > 0 && retr_transfers(log_).count >= asked;
        });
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
    TaskRun run = run_task(ftp_.url("/pub/movie.bin"), extra, out_, "movie.bin", std::chrono::seconds(120),
                           [&](const test_support::TaskStatus& st) {
                               most_pipes = std::max(most_pipes, st.server_pipes);
                               return true;
                           });
    EXPECT_EQ(0, dk_uninit());
    ASSERT_EQ(0, run.create_rc);
    ASSERT_TRUE(run.ended) << "state " << run.last.state << ", " << run.last.written_bytes << " bytes written\n"
                           << ftp_.commands();
    EXPECT_TRUE(test_support::task_finished(run.last)) << "error " << run.last.error_code;
    EXPECT_EQ(content.size(), run.last.file_size);
    EXPECT_EQ(test_support::sha1_hex(content), test_support::sha1_hex(test_support::read_file(out_ + "/movie.bin")));
    EXPECT_FALSE(fs::exists(out_ + "/movie.bin.rw"));
    EXPECT_FALSE(fs::exists(out_ + "/movie.bin.rw.cfg"));
    EXPECT_GE(most_pipes, 3u);
    // Every extra source delivered, the named user's as well, and nothing was fetched over and over.
    EXPECT_TRUE(all_transfers_logged());
    Transfers sent = retr_transfers(log_);
    std::string served;
    for (const auto& [file, bytes] : sent.by_file) served += file + " " + std::to_string(bytes) + "\n";
    SCOPED_TRACE(served);
    SCOPED_TRACE(ftp_.commands());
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
    TaskRun run = run_task(http.url("/clip.bin"), {}, out_, "clip.bin", std::chrono::seconds(60));
    EXPECT_EQ(0, dk_uninit());
    http.stop();
    ASSERT_EQ(0, run.create_rc);
    ASSERT_TRUE(run.ended) << "state " << run.last.state << ", " << run.last.written_bytes << " bytes written\n" << ftp_.commands();
    EXPECT_TRUE(test_support::task_finished(run.last)) << "error " << run.last.error_code;
    EXPECT_EQ(test_support::sha1_hex(content), test_support::sha1_hex(test_support::read_file(out_ + "/clip.bin")));
    EXPECT_GE(http.request_count(), 1u);
    EXPECT_TRUE(all_transfers_logged());
    const std::string root = fs::canonical(ftp_.root()).string();
    EXPECT_GE(retr_transfers(log_).by_file[root + "/redirected/clip.bin"], content.size());
}

}  // namespace
