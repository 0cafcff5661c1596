// The member client against a fake member server on loopback with an RSA
// key made here: the server decrypts the protected password back to the
// digest; a login that needs the server query uses three sequence numbers;
// the ping's kick ends the session; bad replies end a login cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "manager/dxe_interface.h"
#include "manager/em_member.h"
#include "manager_test_support.h"
#include "platform/zs_inet.h"
#include "support/kernel_loop.h"
#include "support/member_server.h"
#include "support/test_servers.h"

namespace {

using manager_test::on_manager;
using test_support::MemberServer;
using test_support::wait_until;
using Wire = test_support::MemberWire;
using u128 = unsigned __int128;

// Test RSA key: two 64-bit primes whose product has 128 bits ---------------------------------

uint64_t mulmod64(uint64_t a, uint64_t b, uint64_t m) { return static_cast<uint64_t>(static_cast<u128>(a) * b % m); }
uint64_t powmod64(uint64_t b, uint64_t e, uint64_t m) {
    uint64_t r = 1 % m;
    b %= m;
    for (; e != 0; e >>= 1, b = mulmod64(b, b, m))
        if (e & 1) r = mulmod64(r, b, m);
    return r;
}
bool is_prime(uint64_t n) {
    if (n < 2 || n % 2 == 0) return n == 2;
    uint64_t d = n - 1;
    int s = 0;
    while (d % 2 == 0) d /= 2, ++s;
    for (uint64_t a : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) {
        uint64_t x = powmod64(a, d, n);
        if (x == 1 || x == n - 1) continue;
        bool composite = true;
        for (int i = 1; i < s && composite; ++i) {
            x = mulmod64(x, x, n);
            if (x == n - 1) composite = false;
        }
        if (composite) return false;
    }
    return true;
}
uint64_t inverse(uint64_t a, uint64_t m) {
    __int128 t = 0, nt = 1, r = m, nr = a % m;
    while (nr != 0) {
        __int128 q = r / nr, x = t - q * nt;
        t = nt, nt = x;
        x = r - q * nr;
        r = nr, nr = x;
    }
    return static_cast<uint64_t>(t < 0 ? t + m : t);
}

struct TestKey {
    uint64_t p = 0, q = 0, dp = 0, dq = 0, qinv = 0;
    std::string modulus_hex;
    TestKey() {
        std::mt19937_64 rng(std::random_device{}());
        auto prime = [&] {
            for (;;) {
                uint64_t c = rng() | 0xC000000000000001ull;  // two top bits: the product has 128 bits
                if (is_prime(c) && (c - 1) % 65537 != 0) return c;
            }
        };
        p = prime();
        do q = prime(); while (q == p);
        dp = inverse(65537, p - 1);
        dq = inverse(65537, q - 1);
        qinv = inverse(q % p, p);
        modulus_hex = hex(static_cast<u128>(p) * q, 32);
    }
    static std::string hex(u128 v, int digits) {
        std::string s(digits, '0');
        for (int i = digits - 1; i >= 0; --i, v >>= 4) s[i] = "0123456789abcdef"[static_cast<int>(v & 15)];
        return s;
    }
    // The plain block of a 32-digit cipher block, as 24 lower-case digits.
    std::string decrypt(const std::string& block) const {
        u128 c = 0;
        for (char ch : block) c = c * 16 + static_cast<u128>(std::stoi(std::string(1, ch), nullptr, 16));
        uint64_t mp = powmod64(static_cast<uint64_t>(c % p), dp, p);
        uint64_t mq = powmod64(static_cast<uint64_t>(c % q), dq, q);
        uint64_t h = mulmod64(static_cast<uint64_t>((static_cast<u128>(mp) + p - mq % p) % p), qinv, p);
        return hex(static_cast<u128>(h) * q + mq, 24);
    }
};

// Member wire: an independent reader of the commands (MemberWire writes them) -----------------------

struct Cursor {
    const std::string& s;
    size_t at = 0;
    uint64_t num(int width) {
        uint64_t v = 0;
        for (int i = 0; i < width; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(s.at(at + i))) << (8 * i);
        at += width;
        return v;
    }
    std::string txt() {
        uint32_t n = static_cast<uint32_t>(num(4));
        std::string t = s.substr(at, n);
        at += n;
        return t;
    }
};

std::mutex g_mutex;
std::vector<std::pair<int, int>> g_events;
int on_event(int event, int code) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.emplace_back(event, code);
    return 0;
}
bool saw(int event, int code) {
    return wait_until([=] {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto& e : g_events)
            if (e.first == event && e.second == code) return true;
        return false;
    });
}

const uint64_t kUserId = 0x1234567890ABull;  // more than 32 bits
const char kSession[] = "SID-0123456789";
const char kPassword[] = "correct horse";

class Member : public ::testing::Test {
protected:
    void SetUp() override {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_events.clear();
        }
        ASSERT_TRUE(server_.start([this](const std::string& m, const std::string& p, const std::string& b) {
            return answer(m, p, b);
        }));
        dir_ = test_support::make_temp_dir("member");
        ASSERT_FALSE(dir_.empty());
        std::string port = std::to_string(server_.port());
        std::string cfg = "ptl_setting.tcp_port=0\nptl_setting.udp_port=0\n";
        for (const char* k : {"main_server", "portal_server", "vip_portal_server", "vip_info"})
            cfg += std::string("member.") + k + "_host=127.0.0.1\nmember." + k + "_port=" + port + "\n";
        cfg += "member.rights_host=127.0.0.1:" + port + "\nmember.rsa_modulus=" + key_.modulus_hex + "\n";
        ASSERT_TRUE(test_support::write_file(dir_ + "/dxe.cfg", cfg));
        ASSERT_EQ(dxe_init(dir_.c_str(), static_cast<uint32_t>(dir_.size())), 0);
        ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0);
        ASSERT_EQ(0, dxe_member_set_callback(on_event));
        dxe_member_md5_hex(kPassword, sizeof kPassword - 1, digest_);
    }
    void TearDown() override {
        dxe_uninit();
        test_support::remove_tree(dir_);
    }

    // The fake member server's answers.
    std::string answer(const std::string& method, const std::string& path, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.push_back(path);
        if (method == "GET" && path.rfind("/cache?", 0) == 0) return vip_reply_;
        if (method == "GET" && path.rfind("/fufei_gate/", 0) == 0) return "{\"rtn\":\"0\",\"opalintype\":\"2\",\"OpalinExpireDate\":\"2027-06-30\"}";
        if (method == "GET" && path == "/pic") return "JPEGDATA";
        if (method != "POST" || body.size() < 20) return "";
        Cursor c{body};
        EXPECT_EQ(100u, c.num(4));
        sequences_.push_back(static_cast<uint32_t>(c.num(4)));
        EXPECT_EQ(body.size() - 12, c.num(4));
        c.num(4), c.num(2);
        uint16_t command = static_cast<uint16_t>(c.num(2));
        commands_.push_back(command);
        Wire w;
        if (command == DXE_MEMBER_CMD_LOGIN) {
            user_names_.push_back(c.txt());
            EXPECT_EQ(0u, c.num(1));
            EXPECT_EQ(0u, c.num(4));
            EXPECT_EQ(9u, c.num(1));
            c.txt();
            std::string protected_password = c.txt();
            EXPECT_EQ(16u, c.txt().size());
            std::string inner = c.txt();
            EXPECT_EQ(64u, protected_password.size());
            if (protected_password.size() == 64) {
                std::string a = key_.decrypt(protected_password.substr(0, 32));
                std::string b = key_.decrypt(protected_password.substr(32));
                decrypted_.push_back(a.substr(0, 16) + b.substr(0, 16));
            }
            inner_.push_back(inner);
            if (login_results_.size() > 0) {
                uint8_t result = login_results_.front();
                login_results_.erase(login_results_.begin());
                if (result == 0xFF) return "garbage";
                if (result != 0) return w.u8(result), Wire::reply(command, w.bytes);
            }
            w.u8(0), w.u64(kUserId), w.txt("alice"), w.u64(777), w.u8(1), w.txt(kSession), w.txt("JUMP"),
                w.txt("http://127.0.0.1:" + std::to_string(server_.port()) + "/pic");
        } else if (command == DXE_MEMBER_CMD_USER_INFO) {
            EXPECT_EQ(kUserId, c.num(8));
            EXPECT_EQ(kSession, c.txt());
            w.u8(0), w.txt("Ali"), w.u32(250), w.u8(2), w.u32(5), w.u8(0), w.txt("a"), w.txt("b"), w.txt("c"), w.u8(0),
                w.u8(0), w.u32(0), w.u32(0), w.txt("d");
        } else if (command == DXE_MEMBER_CMD_QUERY_SERVERS) {
            w.u32(static_cast<uint32_t>(servers_.size()));
            for (auto& s : servers_) w.txt(s), w.u16(static_cast<uint16_t>(server_.port()));
        } else if (command == DXE_MEMBER_CMD_PING) {
            EXPECT_EQ(kUserId, c.num(8));
            EXPECT_EQ(kSession, c.txt());
            w.u8(0), w.u64(kUserId), w.u8(0), w.txt("x"), w.u8(kick_);
        } else {
            w.u8(0);
        }
        return Wire::reply(command, w.bytes);
    }
    int login(const char* name = "alice") {
        return dxe_member_login(name, digest_);
    }
    std::vector<uint16_t> commands() {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }

    TestKey key_;
    std::string dir_;
    char digest_[33] = {};
    std::mutex mutex_;
    std::vector<std::string> paths_, decrypted_, inner_, user_names_;
    std::vector<std::string> servers_ = {"127.0.0.1"};
    std::vector<uint32_t> sequences_;
    std::vector<uint16_t> commands_;
    std::vector<uint8_t> login_results_;
    std::string vip_reply_ = "ret=0&secret=5&isvip=1&isyear=1&level=3&vas_type=3&expire=2027-01-01&payname=Gold";
    uint8_t kick_ = 0;
    // Last, so that it goes first: its thread answers from the members above
    // until its destructor joins it.
    MemberServer server_;
};

TEST_F(Member, ALoginThroughTheServerQueryUsesThreeSequenceNumbersAndTheServerReadsTheDigest) {
    login_results_ = {6};
    ASSERT_EQ(0, login());
    EXPECT_EQ(DXE_ERR_MEMBER_STATE, login());
    ASSERT_TRUE(saw(DXE_MEMBER_EVENT_LOGGED_IN, 0));
    ASSERT_TRUE(saw(DXE_MEMBER_EVENT_PICTURE_READY, 0));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ASSERT_GE(sequences_.size(), 4u);
        EXPECT_EQ(1u, sequences_[0]);  // the first command of the process
        EXPECT_EQ(2u, sequences_[1]);
        EXPECT_EQ(3u, sequences_[2]);
        EXPECT_EQ((std::vector<uint16_t>{1, 23, 1, 3}), commands_);
        std::string d(digest_);
        char inner[33];
        dxe_member_md5_hex(d.data(), 32, inner);
        ASSERT_EQ(2u, decrypted_.size());
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(inner, decrypted_[i]);
            EXPECT_EQ(inner, inner_[i]);
        }
        bool vip = false, rights = false;
        for (auto& p : paths_) {
            if (p == "/cache?userid=" + std::to_string(kUserId) + "&secure=false&sessionid=" + kSession) vip = true;
            if (p == "/fufei_gate/getUserMovieInfoById?userid=" + std::to_string(kUserId)) rights = true;
        }
        EXPECT_TRUE(vip);
        EXPECT_TRUE(rights);
    }
    DXE_MEMBER_INFO info = {};
    ASSERT_EQ(0, dxe_member_get_info(&info));
    EXPECT_EQ(kUserId, info.user_id);
    EXPECT_EQ(0u, info.username_is_number);
    EXPECT_STREQ("alice", info.username);
    EXPECT_STREQ("Ali", info.nickname);
    EXPECT_STREQ("少尉", info.level_title);
    EXPECT_EQ(1u, info.isvip);
    EXPECT_EQ(1u, info.vas_flag);
    EXPECT_EQ(3u, info.viprank);
    EXPECT_STREQ("2027-01-01", info.expire);
    EXPECT_EQ(900u, info.next_level_growth);
    EXPECT_EQ(2u, info.rights_type);
    EXPECT_STREQ(kSession, info.session_id);
    EXPECT_EQ(std::string(dir_ + "/" + std::to_string(kUserId) + ".jpg"), info.picture_path);
    EXPECT_EQ("JPEGDATA", test_support::read_file(info.picture_path));
    // Nothing of the session or the digest reaches the work directory.
    for (const char* f : {"/dxe.cfg"}) {
        std::string text = test_support::read_file(dir_ + f);
        EXPECT_EQ(std::string::npos, text.find(kSession));
        EXPECT_EQ(std::string::npos, text.find(digest_));
    }
}

TEST_F(Member, APingKeepsTheSessionOnKickZeroAndKickTwoEndsItWithEventFour) {
    ASSERT_EQ(0, login());
    ASSERT_TRUE(saw(DXE_MEMBER_EVENT_LOGGED_IN, 0));
    on_manager([] { em_member_ping(); return 0; });
    ASSERT_TRUE(wait_until([this] {
        auto c = commands();
        return std::count(c.begin(), c.end(), DXE_MEMBER_CMD_PING) == 1;
    }));
    DXE_MEMBER_INFO info = {};
    ASSERT_TRUE(wait_until([] { return on_manager([] { return static_cast<int>(em_member_state()); }) == 2; }));
    EXPECT_EQ(0, dxe_member_get_info(&info));
    kick_ = 2;
    on_manager([] { em_member_ping(); return 0; });
    ASSERT_TRUE(saw(DXE_MEMBER_EVENT_KICKED, DXE_ERR_MEMBER_KICKED));
    EXPECT_EQ(DXE_ERR_MEMBER_STATE, dxe_member_get_info(&info));
    EXPECT_EQ(DXE_ERR_MEMBER_STATE, dxe_member_logout());
    EXPECT_EQ(0, login());  // accepted again after the session ended
    ASSERT_TRUE(wait_until([] { return on_manager([] { return static_cast<int>(em_member_state()); }) == 2; }));
    EXPECT_EQ(0, dxe_member_logout());
    EXPECT_EQ(DXE_ERR_MEMBER_STATE, dxe_member_get_info(&info));
}

TEST_F(Member, BadRepliesFailTheLoginWithTheirCode) {
    struct Case {
        std::vector<uint8_t> login;
        std::vector<std::string> servers;
        std::string vip;
        int code;
    } cases[] = {
        {{0xFF}, {"127.0.0.1"}, "", DXE_ERR_SHORT_REPLY},
        {{7}, {"127.0.0.1"}, "", 7},
        {{6}, {"0.0.0.0", "255.255.255.255", "224.0.0.1"}, "", DXE_ERR_MEMBER_NO_SERVER},
        {{6}, {"127.0.0.one"}, "", ZS_ERR_NOT_IPV4},
        {{8, 6}, {"127.0.0.1"}, "", DXE_ERR_MEMBER_NO_SERVER},  // the list of one is used up
        {{}, {"127.0.0.1"}, "isvip=1&ret=5", 5},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_events.clear();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            login_results_ = c.login;
            servers_ = c.servers;
            if (!c.vip.empty()) vip_reply_ = c.vip;
        }
        ASSERT_EQ(0, login());
        EXPECT_TRUE(saw(DXE_MEMBER_EVENT_LOGIN_FAILED, c.code)) << c.code;
    }
    EXPECT_EQ(DXE_ERR_INVALID_ARG, login(""));
}

TEST_F(Member, ALongUserNameIsSentAsItsFirst63Bytes) {
    std::string name(70, 'n');
    ASSERT_EQ(0, login(name.c_str()));
    ASSERT_TRUE(saw(DXE_MEMBER_EVENT_LOGGED_IN, 0));
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(std::string(63, 'n'), user_names_.at(0));
}

TEST(MemberRules, LevelsAndDays) {
    EXPECT_EQ(200u, em_member_next_level_growth(0));
    EXPECT_EQ(159500u, em_member_next_level_growth(54));
    EXPECT_EQ(99999999u, em_member_next_level_growth(55));
    EXPECT_EQ(1u, em_member_days_to_next_level(150, 0));
    EXPECT_EQ(4u, em_member_days_to_next_level(250, 0));
    EXPECT_EQ(3u, em_member_days_to_next_level(500, 9));
    EXPECT_STREQ("列兵", em_member_level_title(1));
    EXPECT_STREQ("大校", em_member_level_title(11));
    EXPECT_STREQ("联军司令", em_member_level_title(90));
}

TEST(MemberReplies, KeysAreMatchedWholeAndLongValuesAreCutOnACharacter) {
    char v[64];
    const std::string reply = "secret=9&ret=0&name=" + std::string(62, 'a') + "é";
    ASSERT_EQ(1, em_member_vip_value(reply.data(), static_cast<uint32_t>(reply.size()), "ret", v));
    EXPECT_STREQ("0", v);
    ASSERT_EQ(1, em_member_vip_value(reply.data(), static_cast<uint32_t>(reply.size()), "name", v));
    EXPECT_EQ(std::string(62, 'a'), v);
    EXPECT_EQ(0, em_member_vip_value("secret=1", 8, "ret", v));
}

TEST(MemberReplies, RandomRepliesNeverCrashTheParsers) {
    std::mt19937 rng(12345);
    Wire w;
    w.u32(3), w.txt("10.0.0.1"), w.u16(80), w.txt("10.0.0.2"), w.u16(81);
    std::vector<std::string> seeds = {Wire::reply(23, w.bytes), Wire::reply(1, std::string(60, '\x05')), "ret=0&a=1",
                                      "{\"rtn\":\"0\"}"};
    for (int i = 0; i < 20000; ++i) {
        std::string s = seeds[i % seeds.size()];
        int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits && !s.empty(); ++e) {
            size_t at = rng() % s.size();
            switch (rng() % 3) {
                case 0: s[at] = static_cast<char>(rng()); break;
                case 1: s.erase(at, 1 + rng() % 4); break;
                default: s.insert(at, 1, static_cast<char>(rng())); break;
            }
        }
        em_member_parse_all(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size()));
    }
}

}  // namespace
