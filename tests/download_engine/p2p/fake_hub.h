// A fake hub / CDN server on 127.0.0.1 for tests, and an encoder of hub
// commands and replies of its own: little-endian fields written byte by byte,
// the cipher and key digest straight from OpenSSL, so that a fault shared
// with the engine's codec or cipher cannot hide.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake_hub {

using Bytes = std::vector<uint8_t>;

// Little-endian field writer.
struct Writer {
    Bytes out;
    Writer& u8(uint32_t v) { out.push_back(static_cast<uint8_t>(v)); return *this; }
    Writer& u16(uint32_t v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Writer& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Writer& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
    Writer& raw(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
        return *this;
    }
    Writer& raw(const std::string& s) { return raw(s.data(), s.size()); }
    Writer& raw(const Bytes& b) { return raw(b.data(), b.size()); }
    Writer& str(const std::string& s) { return u32(static_cast<uint32_t>(s.size())).raw(s); }
    Writer& str(const Bytes& b) { return u32(static_cast<uint32_t>(b.size())).raw(b); }
};

inline uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Head of a version 54 command or reply followed by its body (body length filled in).
inline Bytes v54(uint32_t sequence, uint16_t command, const Bytes& body) {
    Writer w;
    w.u32(54).u32(sequence).u32(static_cast<uint32_t>(body.size() + 8)).u32(0).u16(0).u16(command).raw(body);
    return w.out;
}
inline Bytes v65(uint32_t sequence, uint8_t command, const Bytes& body) {
    Writer w;
    w.u32(65).u32(sequence).u32(static_cast<uint32_t>(body.size() + 1)).u8(command).raw(body);
    return w.out;
}

inline void md5_key(const uint8_t* head, uint8_t key[16]) {
    unsigned int n = 16;
    EVP_Digest(head, 8, key, &n, EVP_md5(), nullptr);
}

// Encrypts a plain command or reply as a hub does (AES-128-ECB, PKCS#7 padding).
inline Bytes encrypt(const Bytes& plain) {
    uint8_t key[16];
    md5_key(plain.data(), key);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr);
    Bytes out(plain.begin(), plain.begin() + 12);
    out.resize(12 + plain.size() - 12 + 16);
    int n = 0, m = 0;
    EVP_EncryptUpdate(ctx, out.data() + 12, &n, plain.data() + 12, static_cast<int>(plain.size() - 12));
    EVP_EncryptFinal_ex(ctx, out.data() + 12 + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(12 + n + m));
    const uint32_t body = static_cast<uint32_t>(n + m);
    for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(body >> (8 * i));
    return out;
}

// Decrypts a command that a client sent; empty on bad padding.
inline Bytes decrypt(const Bytes& cipher) {
    if (cipher.size() < 28 || cipher.size() % 16 != 12) return {};
    uint8_t key[16];
    md5_key(cipher.data(), key);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr);
    Bytes out(cipher.begin(), cipher.begin() + 12);
    out.resize(cipher.size() + 16);
    int n = 0, m = 0;
    EVP_DecryptUpdate(ctx, out.data() + 12, &n, cipher.data() + 12, static_cast<int>(cipher.size() - 12));
    const int ok = EVP_DecryptFinal_ex(ctx, out.data() + 12 + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    if (ok != 1) return {};
    out.resize(static_cast<size_t>(12 + n + m));
    return out;
}

inline std::string http_reply(const Bytes& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + std::string(body.begin(), body.end());
}

// One request as the server read it.
struct Request {
    std::string head;  // HTTP head with its blank line
    Bytes body;        // Content-Length bytes after it
};

// What the server does with a request.
struct Action {
    enum Kind { kReply, kSilent, kClose } kind = kReply;
    std::string bytes;            // written for kReply (in pieces when split)
    size_t split = 0;             // write bytes[0, split) first, pause, then the rest
    static Action reply(std::string b, size_t split = 0) { return {kReply, std::move(b), split}; }
    static Action silent() { return {kSilent, {}, 0}; }
    static Action close() { return {kClose, {}, 0}; }
};

// A loopback server answering each request through a handler (called on the
// server thread with the request and its index among all requests).
class Server {
public:
    using Handler = std::function<Action(const Request&, int index)>;

    explicit Server(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 16);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~Server() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    uint16_t port() const { return port_; }
    int connections() const { return connections_; }
    std::vector<Request> requests() {
        std::lock_guard<std::mutex> lock(mu_);
        return requests_;
    }
    // Waits (generously) until count requests arrived.
    bool wait_requests(size_t count, int seconds = 120) {
        std::unique_lock<std::mutex> lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(seconds), [&] { return requests_.size() >= count; });
    }

private:
    bool readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        while (!stop_) {
            if (::poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }
    void run() {
        while (!stop_) {
            if (!readable(listener_)) break;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            ++connections_;
            serve(fd);
            ::close(fd);
        }
    }
    // Serves the requests of one connection in turn until it closes.
    void serve(int fd) {
        std::string in;
        for (;;) {
            size_t head_end;
            while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
                if (!read_some(fd, &in)) return;
            }
            Request request;
            request.head = in.substr(0, head_end + 4);
            size_t length = 0;
            const size_t cl = request.head.find("Content-Length: ");
            if (cl != std::string::npos) length = std::stoul(request.head.substr(cl + 16));
            while (in.size() < head_end + 4 + length) {
                if (!read_some(fd, &in)) return;
            }
            request.body.assign(in.begin() + static_cast<long>(head_end + 4),
                                in.begin() + static_cast<long>(head_end + 4 + length));
            in.erase(0, head_end + 4 + length);
            int index;
            {
                std::lock_guard<std::mutex> lock(mu_);
                index = static_cast<int>(requests_.size());
                requests_.push_back(request);
            }
            cv_.notify_all();
            const Action action = handler_(request, index);
            if (action.kind == Action::kClose) return;
            if (action.kind == Action::kSilent) {
                while (read_some(fd, &in)) {
                }
                return;
            }
            const size_t first = action.split ? action.split : action.bytes.size();
            if (!write_all(fd, action.bytes.data(), first)) return;
            if (first < action.bytes.size()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!write_all(fd, action.bytes.data() + first, action.bytes.size() - first)) return;
            }
        }
    }
    bool read_some(int fd, std::string* in) {
        if (!readable(fd)) return false;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        in->append(buf, static_cast<size_t>(n));
        return true;
    }
    static bool write_all(int fd, const char* p, size_t n) {
        while (n > 0) {
            const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
            if (k <= 0) return false;
            p += k;
            n -= static_cast<size_t>(k);
        }
        return true;
    }

    Handler handler_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Request> requests_;
    std::thread thread_;
};

}  // namespace fake_hub
