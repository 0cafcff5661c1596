// Loopback test servers: nginx launcher and scripted fault server.
#include "support/test_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace test_support {

namespace fs = std::filesystem;

// Fills the string from a linear congruential generator whose unsigned arithmetic wraps at 2^32.
// Equal seeds give equal bytes on every run, and a shorter content is a prefix of a longer one
// with the same seed.
std::string make_content(size_t size, uint32_t seed) {
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte, because the low bits of such a generator repeat after short periods.
        out[i] = static_cast<char>(x >> 24);
    }
    return out;
}

std::string make_temp_dir(const std::string& tag) {
    std::string pattern = (fs::temp_directory_path() / ("vodtest_" + tag + "_XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer with its own terminator.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) return "";
    return buf.data();
}

void remove_tree(const std::string& path) {
    // Callers pass the directory they hold even when none was made; an empty path is a no-op.
    if (path.empty()) return;
    std::error_code ec;
    fs::remove_all(path, ec);
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // When the file could not be opened the stream has already failed, the write does nothing and
    // the result is false.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string sha1_hex(const std::string& bytes) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    char text[2 * SHA_DIGEST_LENGTH + 1];
    // Each call writes two digits and a terminator, which the next call overwrites; the last
    // terminator takes the extra byte of text.
    for (int i = 0; i < SHA_DIGEST_LENGTH; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

// Asks the system for an unused loopback port by binding port 0. The socket is closed before
// returning, so another process may take the port before the caller binds it. Returns 0 on
// failure.
int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

namespace {

const char* kNginx = "/usr/sbin/nginx";

bool can_connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// Returns the status from std::system, 0 for success. The command goes through a shell, which
// splits its arguments at spaces.
int run_quiet(const std::string& command) {
    std::string full = command + " >/dev/null 2>&1";
    return std::system(full.c_str());
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

bool have_nginx() { return access(kNginx, X_OK) == 0; }
bool have_openssl_tool() { return run_quiet("openssl version") == 0; }

std::string NginxServer::url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

// Writes a configuration into a fresh directory, forks nginx on it and returns true once that very
// process accepts connections. On failure error() tells why; the stop() calls here leave that text
// alone.
bool NginxServer::start(const NginxOptions& options) {
    stop();
    error_.clear();
    if (!have_nginx()) {
        error_ = "nginx is not installed";
        return false;
    }
    dir_ = make_temp_dir("nginx");
    if (dir_.empty()) {
        error_ = "no temporary directory";
        return false;
    }
    // Must exist before the launch, as the configuration points nginx's temporary files and logs
    // into them.
    for (const char* sub : {"tmp", "logs", "www"}) fs::create_directories(dir_ + "/" + sub);
    root_ = options.root.empty() ? dir_ + "/www" : options.root;
    tls_ = options.tls;
    std::string tls_lines;
    if (tls_) {
        const std::string key = dir_ + "/server.key";
        ca_file_ = dir_ + "/server.pem";
        // The certificate is self-signed, so the same file serves as the server's certificate and
        // as the authority a client has to trust. -nodes leaves the key without a passphrase,
        // which nginx would otherwise ask for.
        const std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                                " -subj /CN=vod-test-server -addext subjectAltName=" + options.tls_san +
                                " -keyout " + key + " -out " + ca_file_;
        if (run_quiet(cmd) != 0) {
            error_ = "openssl could not make a certificate";
            stop();
            return false;
        }
        tls_lines = "    ssl_certificate " + ca_file_ + ";\n    ssl_certificate_key " + key + ";\n";
    }
    // Another process can take the port between free_port() and nginx's bind, so each attempt
    // picks a new port and writes the configuration again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = free_port();
        std::string conf;
        // In the foreground and without a master process, the forked child is itself the server,
        // so pid_ is the process to signal and to wait for.
        conf += "daemon off;\nmaster_process off;\nworker_processes 1;\n";
        conf += "pid " + dir_ + "/nginx.pid;\n";
        conf += "error_log " + dir_ + "/logs/error.log warn;\n";
        conf += "events { worker_connections 128; }\n";
        conf += "http {\n  access_log off;\n  default_type application/octet-stream;\n";
        conf += "  sendfile off;\n  keepalive_requests 10000;\n";
        // Without these lines nginx would use its built-in temporary paths, which a test may have
        // no right to write to.
        for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf += std::string("  ") + t + "_temp_path " + dir_ + "/tmp/" + t + ";\n";
        conf += "  server {\n    listen 127.0.0.1:" + std::to_string(port_) + (tls_ ? " ssl" : "") + ";\n";
        conf += tls_lines;
        conf += "    root " + root_ + ";\n";
        if (!options.limit_rate.empty()) conf += "    limit_rate " + options.limit_rate + ";\n";
        // The caller's text goes inside the server block as it is, so it must be complete
        // directives or locations.
        conf += options.extra_server;
        conf += "    location / { }\n  }\n}\n";
        write_file(dir_ + "/nginx.conf", conf);

        pid_t pid = fork();
        if (pid < 0) {
            error_ = "fork failed";
            stop();
            return false;
        }
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test
            int null_fd = open("/dev/null", O_RDWR);
            if (null_fd >= 0) {
                dup2(null_fd, 0);
                dup2(null_fd, 1);
            }
            std::string err = dir_ + "/logs/stderr.log";
            // Messages from before nginx opens its error log land in this file, which the failure
            // text below quotes.
            int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err_fd >= 0) dup2(err_fd, 2);
            std::string prefix = dir_ + "/";
            std::string conf_path = dir_ + "/nginx.conf";
            std::string log_path = dir_ + "/logs/error.log";
            execl(kNginx, kNginx, "-p", prefix.c_str(), "-c", conf_path.c_str(), "-e", log_path.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        pid_ = pid;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // An nginx that exits early is reaped here, and clearing pid_ keeps the code below
            // from signalling a process id that no longer belongs to it.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            // nginx writes its pid file only once its socket is bound: a
            // server that lost the port to another cannot pass for ours.
            if (read_text(dir_ + "/nginx.pid").find(std::to_string(pid_)) == 0 && can_connect(port_)) return true;
            usleep(20000);
        }
        // Overwritten by each failed attempt, so the caller sees the output of the last one. It
        // must be read before stop() removes the directory with the logs.
        error_ = "nginx did not start: " + read_text(dir_ + "/logs/stderr.log") + read_text(dir_ + "/logs/error.log");
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    stop();
    return false;
}

void NginxServer::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        bool gone = false;
        // Allows 250 polls of 20 ms, about 5 seconds, for an orderly end before SIGKILL.
        for (int i = 0; i < 250 && !gone; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) gone = true;
            else usleep(20000);
        }
        if (!gone) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    // Runs even when no process was started, which clears the directory of a start() that failed
    // halfway.
    remove_tree(dir_);
    dir_.clear();
    ca_file_.clear();
}

// --- fault server ---------------------------------------------------------------

std::string SeenRequest::header(const std::string& name) const {
    std::istringstream in(head);
    std::string line;
    std::getline(in, line);  // request line
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // The colon has to sit right after the name: for "Range" it must be at 5, so "Range-Unit:
        // x", with its colon at 10, does not match. Case is ignored.
        if (strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 && colon == name.size()) {
            size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') ++v;
            return line.substr(v);
        }
    }
    return "";
}

bool SeenRequest::has_header(const std::string& name) const {
    // The leading newline ties the match to the start of a line, so neither a longer header name
    // nor the request line, which has no newline before it, can match.
    std::string needle = "\n" + name + ":";
    // Both sides are lowered since header names ignore case.
    std::string lower_head = head, lower_needle = needle;
    for (auto& c : lower_head) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (auto& c : lower_needle) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return lower_head.find(lower_needle) != std::string::npos;
}

std::string FaultServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Listens on a loopback port chosen by the system and hands the socket to the accept thread.
// Content, handler and recorded requests are left from an earlier run, as stop() does not clear
// them.
bool FaultServer::start() {
    stop();
    stopping_ = false;
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listen_fd_ < 0) return false;
    int one = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_fd_, 64) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(listen_fd_);
        // Reset so that a later stop() takes its early return and does not close the descriptor
        // again.
        listen_fd_ = -1;
        return false;
    }
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
    return true;
}

void FaultServer::stop() {
    if (listen_fd_ < 0 && !acceptor_.joinable()) return;
    stopping_ = true;
    // The accept thread has to end first: it is the one that adds workers, so after this join the
    // list can no longer grow.
    if (acceptor_.joinable()) acceptor_.join();
    if (listen_fd_ >= 0) close(listen_fd_);
    listen_fd_ = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Wakes workers blocked in a send to a client that does not read, which the flag alone
        // would not reach.
        for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
    }
    // Joined without the mutex, because each worker locks it once more on its way out to drop its
    // descriptor.
    for (auto& t : workers_) t.join();
    workers_.clear();
    open_fds_.clear();
}

void FaultServer::set_content(const std::string& content) {
    std::lock_guard<std::mutex> lock(mutex_);
    content_ = content;
}

void FaultServer::set_handler(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

// Hands out a copy taken under the lock, as workers may add requests at any moment.
std::vector<SeenRequest> FaultServer::requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

size_t FaultServer::request_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_.size();
}

void FaultServer::accept_loop() {
    while (!stopping_) {
        pollfd p{listen_fd_, POLLIN, 0};
        // The 50 ms limit lets the loop notice stopping_ without any connection coming in.
        if (poll(&p, 1, 50) <= 0) continue;
        int fd = accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) continue;
        // Held until the worker is stored as well, so a connection that ends at once cannot look
        // for its descriptor before it is listed, and stop() finds a consistent list.
        std::lock_guard<std::mutex> lock(mutex_);
        open_fds_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

namespace {

// One send may take only part of the bytes, so it goes on from where the last one stopped. False
// means that the client is gone or the socket was shut down.
bool send_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// send_all at about rate bytes a second: a twentieth of it every 50 ms.
bool send_paced(int fd, const std::string& bytes, size_t rate, const std::atomic<bool>& stopping) {
    // A rate of 10000 gives slices of 500 bytes, 20 of them a second. Rates below 20 still send
    // one byte each time, since an empty slice would keep the loop from advancing.
    const size_t slice = rate / 20 > 0 ? rate / 20 : 1;
    for (size_t done = 0; done < bytes.size() && !stopping; done += slice) {
        if (!send_all(fd, bytes.substr(done, slice))) return false;
        // No pause follows the last slice, so the reply ends as soon as its bytes are out.
        if (done + slice < bytes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return !stopping;
}

std::string status_text(int code) {
    switch (code) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Every header line passed in must end with its own "\r\n"; the one added here is the blank line
// that closes the head.
std::string head_of(int code, const std::string& headers) {
    return "HTTP/1.1 " + std::to_string(code) + " " + status_text(code) + "\r\n" + headers + "\r\n";
}

// Builds a whole reply with its length, which lets the connection stay open for the next request.
// Lines in extra must end with "\r\n" too.
std::string simple(int code, const std::string& body, const std::string& extra = "",
                   const std::string& type = "text/plain") {
    return head_of(code, "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
                             extra) + body;
}

}  // namespace

// The test's handler goes first; when it returns false, or none is set, the path selects one of
// the built-in behaviours. The path includes the query, so "/file?x=1" is not "/file" and ends in
// the 404.
ScriptedReply FaultServer::answer(const SeenRequest& r) {
    ScriptedReply reply;
    Handler handler;
    std::string content;
    {
        // Handler and content are copied and the lock released before the handler runs, so a
        // handler can call requests() or set_content() without waiting for itself.
        std::lock_guard<std::mutex> lock(mutex_);
        handler = handler_;
        content = content_;
    }
    if (handler && handler(r, &reply)) return reply;
    const std::string& path = r.path;
    auto starts = [&](const char* prefix) { return path.rfind(prefix, 0) == 0; };
    const std::string octet = "Content-Type: application/octet-stream\r\n";
    if (path == "/file") {
        std::string range = r.header("Range");
        unsigned long long a = 0, b = 0;
        // With 1000 bytes of content, "bytes=200-299" gives a = 200 and b = 299, so 100 bytes go
        // out as "bytes 200-299/1000"; "bytes=900-" has no end and keeps b = 999.
        if (!range.empty() && sscanf(range.c_str(), "bytes=%llu-", &a) == 1 && a < content.size()) {
            b = content.size() - 1;
            size_t dash = range.find('-');
            if (dash != std::string::npos && dash + 1 < range.size()) b = std::strtoull(range.c_str() + dash + 1, nullptr, 10);
            // An end beyond the content is cut to the last byte, so "bytes=900-5000" also gets 900
            // to 999.
            if (b >= content.size()) b = content.size() - 1;
            std::string body = content.substr(a, b - a + 1);
            reply.bytes = head_of(206, octet + "Accept-Ranges: bytes\r\nContent-Length: " + std::to_string(body.size()) +
                                           "\r\nContent-Range: bytes " + std::to_string(a) + "-" + std::to_string(b) +
                                           "/" + std::to_string(content.size()) + "\r\n") + body;
        } else if (!range.empty()) {
            // A start at or past the end gets 416 with the full size, as does any range on empty
            // content.
            reply.bytes = simple(416, "", "Content-Range: bytes */" + std::to_string(content.size()) + "\r\n");
        } else {
            reply.bytes = head_of(200, octet + "Accept-Ranges: bytes\r\nContent-Length: " +
                                           std::to_string(content.size()) + "\r\n") + content;
        }
    } else if (path == "/norange") {
        // Ignores a Range header and sends everything with 200, as a server without range support
        // does.
        reply.bytes = head_of(200, octet + "Content-Length: " + std::to_string(content.size()) + "\r\n") + content;
    } else if (path == "/nolength") {
        reply.bytes = head_of(200, octet + "Connection: close\r\n") + content;
        // With no length given, the closing of the connection is the only mark of the body's end.
        reply.close = true;
    } else if (path == "/chunked") {
        std::string body;
        // Content of 2500 bytes goes out as chunks of 1000, 1000 and 500, whose size lines are
        // 3e8, 3e8 and 1f4 in hex.
        for (size_t i = 0; i < content.size(); i += 1000) {
            std::string piece = content.substr(i, 1000);
            char size[16];
            snprintf(size, sizeof size, "%zx\r\n", piece.size());
            body += size + piece + "\r\n";
        }
        // The zero-sized chunk ends the body; without it a client would go on waiting on the open
        // connection.
        body += "0\r\n\r\n";
        reply.bytes = head_of(200, octet + "Transfer-Encoding: chunked\r\n") + body;
    } else if (path == "/cut") {
        // Announces the full length but sends half and closes, so the client sees a transfer
        // broken off midway.
        reply.bytes = head_of(200, octet + "Content-Length: " + std::to_string(content.size()) + "\r\n") +
                      content.substr(0, content.size() / 2);
        reply.close = true;
    } else if (path == "/html") {
        std::string page = "<!DOCTYPE html>\r\n<html><head><title>Error</title></head><body>Sorry</body></html>\r\n";
        reply.bytes = simple(200, page, "", "text/html; charset=utf-8");
    } else if (starts("/status/")) {
        // The number follows the 8 characters of the prefix and becomes the status, so
        // "/status/503" answers 503.
        int code = std::atoi(path.c_str() + 8);
        reply.bytes = simple(code, "status " + std::to_string(code) + "\n");
    } else if (starts("/redirect/")) {
        int n = std::atoi(path.c_str() + 10);
        // Counts down to the file: "/redirect/2" leads to 1, then 0, then "/file", which makes
        // three redirects in all.
        std::string to = n <= 0 ? "/file" : "/redirect/" + std::to_string(n - 1);
        reply.bytes = simple(302, "", "Location: " + to + "\r\n");
    } else if (path == "/loop") {
        reply.bytes = simple(302, "", "Location: /loop\r\n");
    } else if (starts("/setcookie?to=")) {
        // The prefix is 14 characters long; whatever follows is used unchanged as the Location.
        reply.bytes = simple(302, "", "Set-Cookie: sid=s3cr3t\r\nLocation: " + path.substr(14) + "\r\n");
    } else {
        reply.bytes = simple(404, "no such path\n");
    }
    return reply;
}

// Serves one connection on its own thread, request after request, until the client leaves, a reply
// asks for the end or the server stops. Only heads are parsed: bytes after the blank line are
// taken as the start of the next request.
void FaultServer::serve(int fd) {
    std::string pending;
    char buf[4096];
    bool open = true;
    bool reset = false;
    while (open && !stopping_) {
        size_t end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            int ready = poll(&p, 1, 50);
            // Nothing came within 50 ms; going round again rechecks stopping_, so an idle
            // connection does not hold up stop().
            if (ready == 0) continue;
            if (ready < 0) break;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            pending.append(buf, static_cast<size_t>(n));
            continue;
        }
        SeenRequest request;
        request.head = pending.substr(0, end + 4);
        // Just this head is removed, so a further request already received is answered in the next
        // round without another read.
        pending.erase(0, end + 4);
        std::istringstream line(request.head);
        std::string version;
        line >> request.method >> request.path >> version;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before the reply is made, so a client that has its answer can count on the
            // request being listed.
            seen_.push_back(request);
        }
        ScriptedReply reply = answer(request);
        // Read once per reply, so a new rate takes effect with the next reply and not in the
        // middle of one.
        const size_t rate = rate_;
        bool sent = rate > 0 ? send_paced(fd, reply.bytes, rate, stopping_) : send_all(fd, reply.bytes);
        // The second part is asked for only after the first has been sent whole, and it goes out
        // at full speed whatever the rate.
        if (sent && reply.then) sent = send_all(fd, reply.then());
        if (!sent || reply.close || reply.reset) open = false;
        if (reply.reset) {
            // A linger time of zero makes close() drop the connection with a reset instead of the
            // normal ending.
            linger abort_on_close{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
            reset = true;
        }
    }
    // Skipped for a reset, since a shutdown would first send the client an orderly end of stream.
    if (!reset) shutdown(fd, SHUT_RDWR);
    // Taking the descriptor off the list and closing it happen under one lock, so stop() cannot
    // shut down a number that the system has meanwhile given to another file.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = open_fds_.begin(); it != open_fds_.end(); ++it)
        if (*it == fd) {
            open_fds_.erase(it);
            break;
        }
    close(fd);
}

}  // namespace test_support
