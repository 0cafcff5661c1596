// A small HTTP/1.1 origin server on 127.0.0.1 for demonstrations and local
// runs of the download driver. It serves the regular files directly inside
// one directory, answers GET and HEAD, honours single byte ranges
// ("bytes=a-b", "a-", "-n") with 206 and keeps connections alive.
//
//   demo_origin ROOT [--generate NAME SIZE] [--mirrors N] [--port N] [--port-file PATH]
//
// --mirrors N serves every file also under the paths /m1/NAME to /mN/NAME,
// so that one file has several URLs (mirrors of it for the download driver).
// --generate writes NAME (SIZE bytes of repeatable pseudo-random content,
// suffixes k, m, g allowed) into ROOT before serving. The port is chosen by
// the system unless --port is given; it is printed and, with --port-file,
// written to PATH once the server accepts connections. SIGINT or SIGTERM
// stops it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile sig_atomic_t g_stop = 0;
std::string g_root;
int g_mirrors = 0;  // files are also served under /m1/ .. /mN/

// The file name a request path names: "/NAME", or "/mK/NAME" for a mirror
// path; empty when it names none.
std::string name_of(const std::string& path) {
    if (path.size() < 2 || path[0] != '/') return "";
    std::string rest = path.substr(1);
    const size_t slash = rest.find('/');
    if (slash != std::string::npos && g_mirrors > 0 && rest[0] == 'm') {
        const std::string digits = rest.substr(1, slash - 1);
        const int k = digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos
                          ? 0
                          : std::atoi(digits.c_str());
        if (k >= 1 && k <= g_mirrors) rest = rest.substr(slash + 1);
    }
    return rest;
}

void on_signal(int) { g_stop = 1; }

bool parse_size(const char* text, uint64_t* out) {
    char* end = nullptr;
    errno = 0;
    unsigned long long n = std::strtoull(text, &end, 10);
    if (errno || end == text) return false;
    uint64_t scale = 1;
    if (*end == 'k' || *end == 'K') scale = 1024ull, ++end;
    else if (*end == 'm' || *end == 'M') scale = 1024ull * 1024, ++end;
    else if (*end == 'g' || *end == 'G') scale = 1024ull * 1024 * 1024, ++end;
    if (*end) return false;
    *out = n * scale;
    return true;
}

// Repeatable content: a 64-bit xorshift stream, the same bytes for the same size.
bool generate(const std::string& path, uint64_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<uint64_t> block(1 << 17);  // 1 MiB
    uint64_t x = 0x9E3779B97F4A7C15ull;
    uint64_t left = size;
    while (left > 0) {
        for (auto& word : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            word = x;
        }
        size_t n = left < block.size() * 8 ? static_cast<size_t>(left) : block.size() * 8;
        if (std::fwrite(block.data(), 1, n, f) != n) {
            std::fclose(f);
            return false;
        }
        left -= n;
    }
    return std::fclose(f) == 0;
}

bool send_all(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool send_file_range(int sock, int file, uint64_t offset, uint64_t length) {
    off_t pos = static_cast<off_t>(offset);
    while (length > 0) {
        size_t chunk = length > (1u << 30) ? (1u << 30) : static_cast<size_t>(length);
        ssize_t n = ::sendfile(sock, file, &pos, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        length -= static_cast<uint64_t>(n);
    }
    return true;
}

std::string header_value(const std::string& head, const char* name) {
    const size_t name_length = std::strlen(name);
    size_t line = head.find("\r\n");
    while (line != std::string::npos && line + 2 < head.size()) {
        size_t start = line + 2;
        size_t end = head.find("\r\n", start);
        if (end == std::string::npos) end = head.size();
        if (end - start > name_length && head[start + name_length] == ':' &&
            strncasecmp(head.c_str() + start, name, name_length) == 0) {
            size_t v = start + name_length + 1;
            while (v < end && (head[v] == ' ' || head[v] == '\t')) ++v;
            return head.substr(v, end - v);
        }
        line = end;
    }
    return "";
}

// Parses one "bytes=" range against the size: 1 with [first, last], 0 for no
// usable range (serve everything), -1 when it cannot be satisfied.
int parse_range(const std::string& value, uint64_t size, uint64_t* first, uint64_t* last) {
    if (value.compare(0, 6, "bytes=") != 0 || value.find(',') != std::string::npos) return 0;
    std::string spec = value.substr(6);
    size_t dash = spec.find('-');
    if (dash == std::string::npos) return 0;
    std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    uint64_t x = 0, y = 0;
    if (a.empty()) {
        if (b.empty() || !parse_size(b.c_str(), &y) || y == 0) return b.empty() ? 0 : -1;
        if (size == 0) return -1;
        *first = y >= size ? 0 : size - y;
        *last = size - 1;
        return 1;
    }
    if (!parse_size(a.c_str(), &x)) return 0;
    if (x >= size) return -1;
    *first = x;
    *last = size - 1;
    if (!b.empty()) {
        if (!parse_size(b.c_str(), &y) || y < x) return 0;
        if (y < *last) *last = y;
    }
    return 1;
}

bool reply_plain(int fd, const char* status, bool head_only, bool close_after) {
    std::string body = std::string(status) + "\n";
    std::string reply = std::string("HTTP/1.1 ") + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n" + (close_after ? "Connection: close\r\n" : "") + "\r\n";
    if (!head_only) reply += body;
    return send_all(fd, reply.data(), reply.size());
}

// Answers one request; false when the connection should end.
bool answer(int fd, const std::string& head) {
    size_t sp1 = head.find(' ');
    size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
    if (sp2 == std::string::npos) {
        reply_plain(fd, "400 Bad Request", false, true);
        return false;
    }
    const std::string method = head.substr(0, sp1);
    std::string path = head.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string version = head.substr(sp2 + 1, head.find("\r\n") - sp2 - 1);
    bool keep = version == "HTTP/1.1";
    std::string connection = header_value(head, "Connection");
    if (strcasecmp(connection.c_str(), "close") == 0) keep = false;
    if (strcasecmp(connection.c_str(), "keep-alive") == 0) keep = true;
    const bool head_only = method == "HEAD";
    if (method != "GET" && !head_only) return reply_plain(fd, "405 Method Not Allowed", false, !keep) && keep;

    size_t cut = path.find_first_of("?#");
    if (cut != std::string::npos) path.resize(cut);
    std::string name = name_of(path);
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.')
        return reply_plain(fd, "404 Not Found", head_only, !keep) && keep;
    const std::string file_path = g_root + "/" + name;
    int file = ::open(file_path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (file < 0 || ::fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (file >= 0) ::close(file);
        return reply_plain(fd, "404 Not Found", head_only, !keep) && keep;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    uint64_t first = 0, last = size ? size - 1 : 0;
    int ranged = parse_range(header_value(head, "Range"), size, &first, &last);
    char text[512];
    int n;
    if (ranged < 0) {
        n = std::snprintf(text, sizeof text,
                          "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */%" PRIu64
                          "\r\nContent-Length: 0\r\n%s\r\n",
                          size, keep ? "" : "Connection: close\r\n");
        ::close(file);
        return send_all(fd, text, static_cast<size_t>(n)) && keep;
    }
    const uint64_t length = size == 0 ? 0 : last - first + 1;
    if (ranged > 0) {
        n = std::snprintf(text, sizeof text,
                          "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n"
                          "Accept-Ranges: bytes\r\nContent-Range: bytes %" PRIu64 "-%" PRIu64 "/%" PRIu64
                          "\r\nContent-Length: %" PRIu64 "\r\n%s\r\n",
                          first, last, size, length, keep ? "" : "Connection: close\r\n");
    } else {
        n = std::snprintf(text, sizeof text,
                          "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\n"
                          "Content-Length: %" PRIu64 "\r\n%s\r\n",
                          size, keep ? "" : "Connection: close\r\n");
    }
    bool ok = send_all(fd, text, static_cast<size_t>(n));
    if (ok && !head_only && length > 0) ok = send_file_range(fd, file, first, length);
    ::close(file);
    return ok && keep;
}

void serve(int fd) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
        // Empty lines before a request line are ignored (clients may end a
        // request with an extra CRLF).
        size_t lead = 0;
        while (lead + 1 < buffer.size() && buffer[lead] == '\r' && buffer[lead + 1] == '\n') lead += 2;
        buffer.erase(0, lead);
        size_t end = buffer.find("\r\n\r\n");
        while (end == std::string::npos) {
            if (buffer.size() > 16384) {
                ::close(fd);
                return;
            }
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(fd);
                return;
            }
            buffer.append(chunk, static_cast<size_t>(n));
            lead = 0;
            while (lead + 1 < buffer.size() && buffer[lead] == '\r' && buffer[lead + 1] == '\n') lead += 2;
            buffer.erase(0, lead);
            end = buffer.find("\r\n\r\n");
        }
        std::string head = buffer.substr(0, end + 2);
        buffer.erase(0, end + 4);
        if (!answer(fd, head)) break;
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ROOT [--generate NAME SIZE] [--mirrors N] [--port N] [--port-file PATH]\n",
                     argv[0]);
        return 2;
    }
    g_root = argv[1];
    int port = 0;
    std::string port_file;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--generate" && i + 2 < argc) {
            uint64_t size = 0;
            std::string name = argv[i + 1];
            if (name.find('/') != std::string::npos || !parse_size(argv[i + 2], &size)) {
                std::fprintf(stderr, "bad --generate arguments\n");
                return 2;
            }
            if (!generate(g_root + "/" + name, size)) {
                std::fprintf(stderr, "cannot write %s/%s: %s\n", g_root.c_str(), name.c_str(), std::strerror(errno));
                return 2;
            }
            i += 2;
        } else if (arg == "--mirrors" && i + 1 < argc) {
            g_mirrors = std::atoi(argv[++i]);
            if (g_mirrors < 0 || g_mirrors > 64) {
                std::fprintf(stderr, "--mirrors must be 0..64\n");
                return 2;
            }
        } else if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--port-file" && i + 1 < argc) {
            port_file = argv[++i];
        } else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }

    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 64) != 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        return 1;
    }
    socklen_t addr_length = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &addr_length);
    port = ntohs(addr.sin_port);

    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::printf("serving %s on http://127.0.0.1:%d/\n", g_root.c_str(), port);
    std::fflush(stdout);
    if (!port_file.empty()) {
        // Written under a temporary name and renamed, so a reader never sees half a number.
        std::string temp = port_file + ".tmp";
        FILE* f = std::fopen(temp.c_str(), "w");
        if (!f || std::fprintf(f, "%d\n", port) < 0 || std::fclose(f) != 0 ||
            std::rename(temp.c_str(), port_file.c_str()) != 0) {
            std::fprintf(stderr, "cannot write %s\n", port_file.c_str());
            return 1;
        }
    }
    while (!g_stop) {
        pollfd p{listener, POLLIN, 0};
        int ready = ::poll(&p, 1, 200);
        if (ready <= 0) continue;
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::thread(serve, fd).detach();
    }
    ::close(listener);
    return 0;
}
