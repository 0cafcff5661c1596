// A loopback FTP server for the network tests: the system's python3 with its
// pyftpdlib package, run from a generated script in a temporary directory.
// It listens on 127.0.0.1 on a free port, serves one directory to anonymous
// users and to one named user, hands out passive ports from a small range on
// 127.0.0.1, and is terminated (and its directory removed) when the object is
// destroyed. Every command it receives is written to a log that tests read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace test_support {

// Whether the system python3 can import pyftpdlib.
bool have_pyftpdlib();

struct FtpOptions {
    std::string root;             // directory served; empty: a fresh empty one (see root())
    std::string user = "tester";  // the named user (full rights on root), besides anonymous
    std::string password = "secret";
    bool refuse_rest = false;     // answer REST with "502" and leave it out of FEAT
    std::string masquerade;       // address named in 227 replies (the socket stays on 127.0.0.1)
    uint32_t rate_limit = 0;      // bytes per second of each data connection; 0: unlimited
    uint64_t hold_after = 0;      // bytes all data connections send before the server holds (see release()); 0: never
};

class FtpServer {
public:
    FtpServer() = default;
    ~FtpServer() { stop(); }
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    // Starts the server and waits until it accepts connections. false with the
    // reason in error().
    bool start(const FtpOptions& options);
    void stop();  // terminates the process and removes the temporary directory

    int port() const { return port_; }
    const std::string& root() const { return root_; }
    const std::string& error() const { return error_; }
    // ftp://[user:password@]127.0.0.1:port + path ("/dir/file").
    std::string url(const std::string& path, bool with_user = false) const;
    // Commands received so far, one a line ("USER anonymous", "REST 8192", ...).
    std::string commands() const;
    // With hold_after set, the server stands still (every connection) once
    // that much was sent, until this is called.
    void release();

private:
    std::string release_file() const;

    pid_t pid_ = -1;
    int port_ = 0;
    FtpOptions options_;
    std::string dir_, root_, log_, error_;
};

}  // namespace test_support
