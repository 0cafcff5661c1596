// DNS cache on a given clock, and the DNS thread through the kernel frame
// with a counting resolver (only "localhost" and literal addresses).
#include "platform/zs_dns.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "frame_harness.h"
#include "platform/zs_result.h"

namespace {

// Builds an entry with a single address. The zero fill leaves the rest of host and the other
// address slots at 0, and name must fit in host because the copy takes its length from name.
zs_dns_cache_entry entry_for(const std::string& name, uint32_t made, uint32_t address, uint32_t ttl = ZS_DNS_TTL_OK_MS) {
    zs_dns_cache_entry entry = {};
    std::memcpy(entry.host, name.data(), name.size());
    entry.name_len = static_cast<uint32_t>(name.size());
    entry.addrs[0] = address;
    entry.ttl[0] = ttl;
    entry.count = 1;
    entry.made = made;
    return entry;
}

// Works on the cache directly, with no thread. Each call is given the current tick, so expiry can
// be tested without waiting.
class DnsCache : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, zs_dns_cache_init(&cache)); }
    int add(const zs_dns_cache_entry& entry, uint32_t now) { return zs_dns_cache_add_at(&cache, &entry, now); }
    // Reduces a lookup to hit or miss; address is written only on a hit. A lookup is not a neutral
    // check, since a hit also counts as a use when a slot has to be freed.
    bool has(const std::string& name, uint32_t now, uint32_t* address = nullptr) {
        zs_dns_cache_entry out;
        int result = zs_dns_cache_lookup_at(&cache, name.c_str(), now, &out);
        if (result == 0 && address != nullptr) *address = out.addrs[0];
        return result == 0;
    }
    zs_dns_cache cache;
};

TEST_F(DnsCache, HitWithinTheTimeToLiveOnly) {
    // t0 is 4096 ms before the 32-bit tick wraps, so t0 + 10000 is the small number 5904. The
    // entry is found there only if its age is taken as an unsigned difference, not by comparing
    // ticks.
    const uint32_t t0 = 0xFFFFF000u;  // the tick wraps in between
    ASSERT_EQ(0, add(entry_for("a.example", t0, 11), t0));
    uint32_t address = 0;
    EXPECT_TRUE(has("a.example", t0 + 10000, &address));
    EXPECT_EQ(11u, address);
    EXPECT_FALSE(has("a.example", t0 + 40000));
    EXPECT_FALSE(has("a.example.org", t0 + 10));  // longer name: not this entry
    EXPECT_FALSE(has("a.exampl", t0 + 10));
    zs_dns_cache_entry out;
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, zs_dns_cache_lookup_at(&cache, nullptr, t0, &out));
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, zs_dns_cache_add_at(&cache, nullptr, t0));
}

// Adding a name that is still live succeeds but changes nothing, so address 1 remains. At tick
// 40000 the entry is 39 s old, past its 30 s, and the new one takes over the same slot; used
// therefore stays at 1.
TEST_F(DnsCache, LiveEntryStaysExpiredOneIsOverwritten) {
    ASSERT_EQ(0, add(entry_for("h", 1000, 1), 1000));
    ASSERT_EQ(0, add(entry_for("h", 2000, 2), 2000));
    uint32_t address = 0;
    ASSERT_TRUE(has("h", 3000, &address));
    EXPECT_EQ(1u, address);
    ASSERT_EQ(0, add(entry_for("h", 40000, 3), 40000));
    ASSERT_TRUE(has("h", 40001, &address));
    EXPECT_EQ(3u, address);
    EXPECT_EQ(1u, cache.used);
}

TEST_F(DnsCache, ThirtiethNameTakesAnExpiredSlotElseTheLeastRecentlyUsed) {
    for (uint32_t i = 0; i < 29; ++i) {
        // Name 5 lives only 1 s; every other one 30 s.
        uint32_t ttl = i == 5 ? 1000 : ZS_DNS_TTL_OK_MS;
        // The rising tick gives the names different times of use. All were made at 100, so n5
        // expires around 1100, well before the next add at 5000.
        ASSERT_EQ(0, add(entry_for("n" + std::to_string(i), 100, i + 1, ttl), 100 + i));
    }
    ASSERT_EQ(0, add(entry_for("thirty", 5000, 30), 5000));
    EXPECT_FALSE(has("n5", 5001));
    // These lookups also refresh the 28 remaining names, which decides what the add at 6000 throws
    // out. Dropping the loop would change the outcome below.
    for (uint32_t i = 0; i < 29; ++i) {
        if (i != 5) {
            EXPECT_TRUE(has("n" + std::to_string(i), 5001)) << i;
        }
    }
    // Now nothing has expired; "thirty" was added before the others were
    // looked up, so it is the least recently used.
    ASSERT_EQ(0, add(entry_for("thirty-one", 6000, 31), 6000));
    EXPECT_FALSE(has("thirty", 6001));
    EXPECT_TRUE(has("thirty-one", 6001));
    for (uint32_t i = 0; i < 29; ++i) {
        if (i != 5) {
            EXPECT_TRUE(has("n" + std::to_string(i), 6001)) << i;
        }
    }
}

// The DNS thread behind the frame, with a resolver that counts its calls.
std::atomic<int> g_resolves{0};
// Tick in milliseconds that stands in for the real clock. The tests move it forward while the DNS
// side reads it, hence the atomic. It is not reset between tests, so they may rely only on
// differences.
std::atomic<uint32_t> g_now{100000};

// Knows a single name and answers without any network access. For other names it leaves out
// untouched and returns the resolve error.
int counting_resolver(const char* host, uint32_t* out) {
    ++g_resolves;
    if (std::strcmp(host, "localhost") == 0) {
        *out = inet_addr("127.0.0.1");
        return 0;
    }
    return ZS_ERR_RESOLVE_FAILED;
}
uint32_t test_clock() { return g_now.load(); }

// Installs the counting resolver and the test clock before the base fixture starts and removes
// them after it has stopped, so the hooks do not change between the two.
class DnsThread : public FrameTest {
protected:
    void SetUp() override {
        g_resolves = 0;
        zs_dns_set_hooks(counting_resolver, test_clock);
        FrameTest::SetUp();
    }
    void TearDown() override {
        FrameTest::TearDown();
        zs_dns_set_hooks(nullptr, nullptr);
    }
    // Resolves name on the kernel thread; gives the result and the first address.
    int resolve(const char* name, uint32_t* out_address, uint32_t* out_count) {
        Recorder rec;
        uint32_t addresses[4] = {};
        zs_dns_para para = {const_cast<char*>(name), static_cast<uint32_t>(std::strlen(name)), addresses, 4};
        uint32_t count = 0;
        // The operation refers to locals of this function (para, addresses, rec), so resolve must
        // not return before the delivery has arrived.
        on_kernel([&] {
            zs_device_op op = {};
            op.posting_mark = ZS_POSTING_MARK;
            op.operation_type = ZS_OP_RESOLVE;
            op.para = &para;
            op.user_data = &rec;
            EXPECT_EQ(0, zs_post_device_op(&op, count_callback, 1, 10000, nullptr));
        });
        EXPECT_TRUE(rec.wait_for(1));
        count = last_count;
        *out_address = addresses[0];
        *out_count = count;
        return rec.deliveries()[0].result;
    }
    // Notes the address count, then passes the delivery on to the recorder. In this order the
    // count is already stored when wait_for sees the delivery.
    static int count_callback(zs_device_op* op, int result, int repeat, uint32_t elapsed, uint32_t id) {
        last_count = static_cast<zs_dns_para*>(op->para)->addr_count;
        return Recorder::callback(op, result, repeat, elapsed, id);
    }
    static inline uint32_t last_count = 0;
};

// The resolver counter tells a cached answer from a fresh one, as both give the same result. After
// 10 s it still stands at 1; after 40 s the 30 s lifetime has passed and it becomes 2.
TEST_F(DnsThread, SecondLookupWithinTenSecondsComesFromTheCache) {
    uint32_t address = 0, count = 0;
    EXPECT_EQ(0, resolve("localhost", &address, &count));
    EXPECT_EQ(inet_addr("127.0.0.1"), address);
    EXPECT_EQ(1u, count);
    g_now += 10000;
    EXPECT_EQ(0, resolve("localhost", &address, &count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(1, g_resolves.load());
    g_now += 30000;  // 40 s after the first: asked again
    EXPECT_EQ(0, resolve("localhost", &address, &count));
    EXPECT_EQ(2, g_resolves.load());
}

// A failure is cached too, but for less time. The repeat after 1 s gets the stored error without a
// resolver call; at 6 s the entry has expired and the resolver is asked again.
TEST_F(DnsThread, FailureIsRememberedForFiveSeconds) {
    uint32_t address = 0, count = 9;
    EXPECT_EQ(ZS_ERR_RESOLVE_FAILED, resolve("no-such-host.invalid", &address, &count));
    EXPECT_EQ(0u, count);
    g_now += 1000;
    EXPECT_EQ(ZS_ERR_RESOLVE_FAILED, resolve("no-such-host.invalid", &address, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(1, g_resolves.load());
    g_now += 5000;
    EXPECT_EQ(ZS_ERR_RESOLVE_FAILED, resolve("no-such-host.invalid", &address, &count));
    EXPECT_EQ(2, g_resolves.load());
}

// Installs no hooks, so the lookup does not go through the counting resolver.
class DnsSystem : public FrameTest {};

TEST_F(DnsSystem, LiteralAddressThroughTheSystemResolver) {
    Recorder rec;
    uint32_t addresses[2] = {};
    char name[] = "127.0.0.1";
    zs_dns_para para = {name, 9, addresses, 2};
    on_kernel([&] {
        zs_device_op op = {};
        op.operation_type = ZS_OP_RESOLVE;
        op.para = &para;
        op.user_data = &rec;
        // A failed ASSERT here leaves only the lambda, and the test body carries on to the wait
        // below.
        ASSERT_EQ(0, zs_post_device_op(&op, Recorder::callback, 1, 10000, nullptr));
    });
    ASSERT_TRUE(rec.wait_for(1));
    EXPECT_EQ(0, rec.deliveries()[0].result);
    EXPECT_EQ(inet_addr("127.0.0.1"), addresses[0]);
}

}  // namespace
