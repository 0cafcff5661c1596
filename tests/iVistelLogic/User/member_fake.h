// A fake member server on loopback for the account module's tests: every
// member host of the engine's store points at it; it answers each login with
// the user below (or the failure code queued) and every other command with
// success, and counts the logins it saw. A test may hold the login answers
// until it releases them (the destructor releases them too). Its RSA modulus is any odd 128-bit
// number: the server never decrypts the password (the engine's own tests do).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "manager/em_member.h"
#include "support/member_server.h"

namespace user_test {

inline constexpr uint64_t kUserId = 0x1234567890ABull;  // more than 32 bits
inline constexpr char kSession[] = "SID-0123456789";

class MemberFake {
public:
    ~MemberFake() { releaseLogins(); }
    bool start() {
        return server_.start([this](const std::string& method, const std::string& path, const std::string& body) {
            return answer(method, path, body);
        });
    }
    // The engine's store lines that send every member request here.
    std::string settings() const {
        const std::string port = std::to_string(server_.port());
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
    // Logins from now on get no answer until releaseLogins().
    void holdLogins() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void releaseLogins() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // Waits until count logins have arrived (held or answered).
    void waitForLogins(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return logins_.size() >= count; });
    }

private:
    using Wire = test_support::MemberWire;

    static uint64_t Num(const std::string& s, size_t at, int width) {
        uint64_t v = 0;
        for (int i = 0; i < width && at + i < s.size(); ++i)
            v |= static_cast<uint64_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
        return v;
    }
    std::string answer(const std::string& method, const std::string& path, const std::string& body) {
        std::unique_lock<std::mutex> lock(mutex_);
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
            changed_.notify_all();
            changed_.wait(lock, [&] { return !held_; });
            if (!failures_.empty()) {
                w.u8(failures_.front());
                failures_.pop_front();
                return Wire::reply(command, w.bytes);
            }
            w.u8(0), w.u64(kUserId), w.txt("alice"), w.u64(777), w.u8(1), w.txt(kSession), w.txt("JUMP"),
                w.txt("http://127.0.0.1:" + std::to_string(server_.port()) + "/pic");
        } else if (command == DXE_MEMBER_CMD_USER_INFO) {
            w.u8(0), w.txt("Ali"), w.u32(250), w.u8(2), w.u32(5), w.u8(0), w.txt("a"), w.txt("b"), w.txt("c"),
                w.u8(0), w.u8(0), w.u32(0), w.u32(0), w.txt("d");
        } else if (command == DXE_MEMBER_CMD_QUERY_SERVERS) {
            w.u32(1), w.txt("127.0.0.1"), w.u16(static_cast<uint16_t>(server_.port()));
        } else if (command == DXE_MEMBER_CMD_PING) {
            w.u8(0), w.u64(kUserId), w.u8(0), w.txt("x"), w.u8(0);
        } else {
            w.u8(0);
        }
        return Wire::reply(command, w.bytes);
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::deque<uint8_t> failures_;
    std::vector<std::string> logins_;
    test_support::MemberServer server_;  // last, so that its thread stops first
};

}  // namespace user_test
