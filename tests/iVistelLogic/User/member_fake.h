// A fake member server on loopback for the account module's tests: every
// member host of the engine's store points at it; it answers each login with
// the user below (or the failure code queued) and every other command with
// success, and counts the logins it saw. Its RSA modulus is any odd 128-bit
// number: the server never decrypts the password (the engine's own tests do).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "manager/em_member.h"

namespace user_test {

inline constexpr uint64_t kUserId = 0x1234567890ABull;  // more than 32 bits
inline constexpr char kSession[] = "SID-0123456789";

class MemberFake {
public:
    ~MemberFake() {
        if (fd_ >= 0) shutdown(fd_, SHUT_RDWR), close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    bool start() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return false;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0; close(c)) serve(c);
        });
        return true;
    }
    // The engine's store lines that send every member request here.
    std::string settings() const {
        const std::string port = std::to_string(port_);
        std::string cfg;
        for (const char* k : {"main_server", "portal_server", "vip_portal_server", "vip_info"})
            cfg += std::string("member.") + k + "_host=127.0.0.1\nmember." + k + "_port=" + port + "\n";
        return cfg + "member.rights_host=127.0.0.1:" + port +
               "\nmember.rsa_modulus=C7A3F1E2D4B5968778695A4B3C2D1E0F\n";
    }
    void failNextLogin(uint8_t code) {
        std::lock_guard<std::mutex> lock(mutex_);
        failures_.push_back(code);
    }
    std::vector<std::string> logins() {
        std::lock_guard<std::mutex> lock(mutex_);
        return logins_;
    }

private:
    struct Wire {
        std::string bytes;
        void u8(uint8_t v) { bytes.push_back(static_cast<char>(v)); }
        void u16(uint16_t v) { u8(v & 0xFF), u8(v >> 8); }
        void u32(uint32_t v) { for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i))); }
        void u64(uint64_t v) { for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(v >> (8 * i))); }
        void txt(const std::string& t) { u32(static_cast<uint32_t>(t.size())), bytes += t; }
    };
    static uint64_t Num(const std::string& s, size_t at, int width) {
        uint64_t v = 0;
        for (int i = 0; i < width && at + i < s.size(); ++i)
            v |= static_cast<uint64_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
        return v;
    }
    std::string answer(const std::string& method, const std::string& path, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (method == "GET" && path.rfind("/cache?", 0) == 0)
            return "ret=0&secret=5&isvip=1&isyear=1&level=3&vas_type=3&expire=2027-01-01&payname=Gold";
        if (method == "GET" && path.rfind("/fufei_gate/", 0) == 0)
            return "{\"rtn\":\"0\",\"opalintype\":\"2\",\"OpalinExpireDate\":\"2027-06-30\"}";
        if (method == "GET" && path == "/pic") return "JPEGDATA";
        if (method != "POST" || body.size() < 20) return "";
        const uint16_t command = static_cast<uint16_t>(Num(body, 18, 2));
        Wire w;
        if (command == DXE_MEMBER_CMD_LOGIN) {
            const uint32_t nameLength = static_cast<uint32_t>(Num(body, 20, 4));
            logins_.push_back(body.substr(24, nameLength));
            if (!failures_.empty()) {
                w.u8(failures_.front());
                failures_.pop_front();
                return Reply(command, w.bytes);
            }
            w.u8(0), w.u64(kUserId), w.txt("alice"), w.u64(777), w.u8(1), w.txt(kSession), w.txt("JUMP"),
                w.txt("http://127.0.0.1:" + std::to_string(port_) + "/pic");
        } else if (command == DXE_MEMBER_CMD_USER_INFO) {
            w.u8(0), w.txt("Ali"), w.u32(250), w.u8(2), w.u32(5), w.u8(0), w.txt("a"), w.txt("b"), w.txt("c"),
                w.u8(0), w.u8(0), w.u32(0), w.u32(0), w.txt("d");
        } else if (command == DXE_MEMBER_CMD_QUERY_SERVERS) {
            w.u32(1), w.txt("127.0.0.1"), w.u16(static_cast<uint16_t>(port_));
        } else if (command == DXE_MEMBER_CMD_PING) {
            w.u8(0), w.u64(kUserId), w.u8(0), w.txt("x"), w.u8(0);
        } else {
            w.u8(0);
        }
        return Reply(command, w.bytes);
    }
    static std::string Reply(uint16_t command, const std::string& body) {
        Wire w;
        w.u32(100), w.u32(1), w.u32(static_cast<uint32_t>(body.size() + 8)), w.u32(0), w.u16(0), w.u16(command);
        return w.bytes + body;
    }
    void serve(int c) {
        std::string in;
        char buf[4096];
        size_t head;
        while ((head = in.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.append(buf, static_cast<size_t>(n));
        }
        size_t length = 0;
        size_t cl = in.find("Content-Length: ");
        if (cl != std::string::npos && cl < head) length = std::stoul(in.substr(cl + 16));
        while (in.size() < head + 4 + length) {
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.append(buf, static_cast<size_t>(n));
        }
        size_t sp = in.find(' ');
        std::string body = answer(in.substr(0, sp), in.substr(sp + 1, in.find(' ', sp + 1) - sp - 1),
                                  in.substr(head + 4, length));
        std::string out = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body;
        send(c, out.data(), out.size(), MSG_NOSIGNAL);
    }

    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::deque<uint8_t> failures_;
    std::vector<std::string> logins_;
};

}  // namespace user_test
