// Loopback servers for the network tests: an nginx instance started from the
// system package with a generated configuration in a temporary directory,
// and a scripted fault server (a thread in the test process) whose replies
// misbehave in the ways real servers do. Both listen on 127.0.0.1 only, on a
// free port, and are gone when their object is destroyed.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// Deterministic file content (the same bytes for the same size and seed).
std::string make_content(size_t size, uint32_t seed = 1);
// A fresh temporary directory (removed by remove_tree).
std::string make_temp_dir(const std::string& tag);
void remove_tree(const std::string& path);
bool write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);  // the whole file; "" when unreadable
std::string sha1_hex(const std::string& bytes);   // lower-case hex
// A TCP port on 127.0.0.1 that was free a moment ago.
int free_port();
// Whether nginx and the openssl tool are installed.
bool have_nginx();
bool have_openssl_tool();

struct NginxOptions {
    std::string root;          // directory served at "/"; empty: a fresh empty directory (see root())
    bool tls = false;          // serve https with a self-signed certificate made at start
    std::string tls_san = "IP:127.0.0.1";  // subjectAltName of that certificate
    std::string limit_rate;    // nginx limit_rate value ("64k"); empty: none
    std::string extra_server;  // further directives inside the server block
};

class NginxServer {
public:
    NginxServer() = default;
    ~NginxServer() { stop(); }
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Starts nginx in the foreground (daemon off, master_process off) and waits
    // until it accepts connections. false with the reason in error().
    bool start(const NginxOptions& options);
    void stop();  // terminates the process and removes the temporary directory

    int port() const { return port_; }
    const std::string& root() const { return root_; }
    const std::string& ca_file() const { return ca_file_; }  // the certificate (empty without TLS)
    const std::string& error() const { return error_; }
    std::string url(const std::string& path) const;  // http(s)://127.0.0.1:port + path

private:
    pid_t pid_ = -1;
    int port_ = 0;
    bool tls_ = false;
    std::string dir_, root_, ca_file_, error_;
};

// One request as the fault server saw it.
struct SeenRequest {
    std::string method;
    std::string path;     // with the query
    std::string head;     // the whole request head
    std::string header(const std::string& name) const;  // value of a header (case-insensitive), "" when absent
    bool has_header(const std::string& name) const;
};

// What the fault server writes back: the bytes, then the connection is kept
// or closed.
struct ScriptedReply {
    std::string bytes;
    bool close = false;
    bool reset = false;  // close with a reset (RST) instead of an orderly close
    // Called on the connection's thread once bytes are out (it may wait for
    // the test); what it returns follows on the same connection.
    std::function<std::string()> then;
};

// Scripted loopback server. Built-in paths (content: set_content):
//   /file             the content, honouring "Range: bytes=a-b" and "a-" (206) or the whole (200)
//   /norange          the whole content with 200 whatever the Range
//   /nolength         the whole content, no Content-Length, then the connection closes
//   /chunked          the whole content in chunks of 1,000 bytes (Range ignored)
//   /cut              200 with the full Content-Length, half the body, then a close
//   /html             200 text/html, an HTML error page
//   /status/<code>    that status with a short text body
//   /redirect/<n>     302 to /redirect/<n-1>; /redirect/0 to /file
//   /loop             302 to /loop
//   /setcookie?to=<url>  302 to <url> with "Set-Cookie: sid=s3cr3t"
// Anything else: 404. A handler installed with set_handler answers first
// when it returns true. Requests are recorded as they arrive.
class FaultServer {
public:
    using Handler = std::function<bool(const SeenRequest&, ScriptedReply*)>;

    FaultServer() = default;
    ~FaultServer() { stop(); }
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    bool start();
    void stop();
    int port() const { return port_; }
    std::string url(const std::string& path) const;

    void set_content(const std::string& content);
    void set_handler(Handler handler);
    // Replies go out at about this many bytes a second (0, the default: at once).
    void set_rate(size_t bytes_per_second) { rate_ = bytes_per_second; }
    std::vector<SeenRequest> requests();  // every request so far, in arrival order
    size_t request_count();

private:
    void accept_loop();
    void serve(int fd);
    ScriptedReply answer(const SeenRequest& request);

    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<size_t> rate_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<int> open_fds_;
    std::vector<SeenRequest> seen_;
    std::string content_;
    Handler handler_;
};

}  // namespace test_support
