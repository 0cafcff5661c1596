// Speed limiter queues and budgets, driven by hand: a fake clock, fake byte
// totals and a recording issue hook stand in for the frame and the reactor.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/pipes/dk_speed_limiter.h"
#include "platform/zs_settings.h"

namespace {

// Everything runs on the test thread and nothing moves until a test says so. A queued operation
// waits until a pump either passes it to record_issue, which stores it in g_issued, or reports it
// as cancelled through its callback, which stores it in g_reports. Timer steps renew the budgets
// from the fake totals. SetUp installs the hooks before the limiter is initialised and resets all
// of this shared state.
uint32_t g_now = 0;
uint32_t g_recv_total = 0;
uint32_t g_send_total = 0;
uint32_t g_pending = 0;  // what the fake proxy reports as pending
// Holds copies, so a test can inspect an operation after the pump has returned. Issued operations
// are not completed here, so callbacks come only from cancellation.
std::vector<DK_SPEED_OP> g_issued;

struct Report {
    int result;
    uint32_t pending;
    uint32_t bytes;
    bool had_sender;
};
std::vector<Report> g_reports;

uint32_t fake_clock() { return g_now; }
uint32_t fake_recv_total() { return g_recv_total; }
uint32_t fake_send_total() { return g_send_total; }
int record_issue(const DK_SPEED_OP* op) {
    g_issued.push_back(*op);
    return 0;
}
// Ignores the socket and type; every query gets the number the test has set.
int fake_pending(int32_t, uint16_t, uint32_t* out) {
    *out = g_pending;
    return 0;
}
void io_done(int result, uint32_t pending, char*, uint32_t bytes, void*) {
    g_reports.push_back({result, pending, bytes, false});
}
void recvfrom_done(int result, uint32_t pending, char*, uint32_t bytes, const zs_sockaddr* sender, void*) {
    // Records only whether a sender was given, which a cancelled receive must not have.
    g_reports.push_back({result, pending, bytes, sender != nullptr});
}

class SpeedLimiterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(0, zs_settings_init());
        g_now = 1000;
        g_recv_total = g_send_total = g_pending = 0;
        g_issued.clear();
        g_reports.clear();
        DK_SPEED_LIMIT_HOOKS hooks = {fake_clock, fake_recv_total, fake_send_total, record_issue, fake_pending, 1};
        dk_speed_limit_set_hooks(&hooks);
        ASSERT_EQ(0, dk_speed_limit_init());
    }
    void TearDown() override {
        // Comes before the hooks are removed, so the limiter is shut down with the same hooks it
        // was started with.
        dk_speed_limit_uninit();
        dk_speed_limit_set_hooks(nullptr);
    }
    // Runs timer steps up to and including the next renewal, one second later.
    void run_to_renewal() {
        // Lands on a renewal only when started right after initialisation or a previous renewal.
        for (int i = 0; i < DK_SPEED_RENEW_STEPS; ++i) {
            g_now += DK_SPEED_TIMER_MS;
            dk_speed_limit_timer_step();
        }
    }
    uint32_t budget(int is_send) {
        DK_SPEED_DIRECTION d = {};
        dk_speed_limit_get_direction(is_send, &d);
        return d.budget;
    }
    // Serves only as an address to queue; no data is moved through it.
    char buffer_[8192] = {};
};

TEST_F(SpeedLimiterTest, LimitsComeFromTheSettingsInKilobytes) {
    // The limits are read during initialisation, so the limiter that SetUp started must go before
    // the setting is changed.
    dk_speed_limit_uninit();
    zs_settings_set_int("system.download_limit_speed", 100);
    ASSERT_EQ(0, dk_speed_limit_init());
    DK_SPEED_DIRECTION down = {}, up = {};
    dk_speed_limit_get_direction(0, &down);
    dk_speed_limit_get_direction(1, &up);
    // 100 * 1024 is 102400, and the first budget equals the limit without the extra tenth.
    EXPECT_EQ(102400u, down.limit);
    EXPECT_EQ(102400u, down.budget);
    EXPECT_EQ(DK_SPEED_NO_LIMIT, up.limit);
    // Put back so that a later initialisation does not read 100.
    zs_settings_set_int("system.download_limit_speed", -1);
}

TEST_F(SpeedLimiterTest, RenewalGivesLimitAndATenthBelowTheLimitElseNothing) {
    // Below the limit the budget becomes 102400 + 10240 = 112640. At 10000000 bytes the second was
    // over the limit, and the budget is 0. Without a limit, 4294967295 + 429496729 passes 32 bits
    // and leaves 429496728.
    struct Case {
        uint32_t limit;
        uint32_t bytes_in_second;  // moved in the second before the renewal
        uint32_t expected;
    } cases[] = {
        {102400, 0, 112640},
        {102400, 50000, 112640},
        {102400, 10000000, 0},
        {DK_SPEED_NO_LIMIT, 10000000, 429496728u},  // the unsigned sum wraps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes_in_second);
        // Called by hand so that each case starts with a fresh limiter and totals of zero.
        TearDown();
        SetUp();
        dk_speed_limit_set_limits(c.limit, c.limit);
        g_recv_total += c.bytes_in_second;
        g_send_total += c.bytes_in_second;
        run_to_renewal();
        EXPECT_EQ(c.expected, budget(0));
        EXPECT_EQ(c.expected, budget(1));
    }
}

TEST_F(SpeedLimiterTest, RenewalHappensOnEveryFifthStepOnly) {
    dk_speed_limit_set_limits(1000, 1000);
    char* b = buffer_;
    ASSERT_EQ(0, dk_speed_limit_queue_send(3, ZS_DEVICE_TCP, b, 600, nullptr, io_done, nullptr));
    dk_speed_limit_pump_send();
    // 600 is below the budget of 1000, so the send goes and leaves 400.
    EXPECT_EQ(400u, budget(1));
    // The fake clock stands still here, so the renewal follows from the number of steps alone.
    for (int i = 0; i < DK_SPEED_RENEW_STEPS - 1; ++i) dk_speed_limit_timer_step();
    EXPECT_EQ(400u, budget(1));
    dk_speed_limit_timer_step();
    // 1000 + 100: the 400 left over is replaced, not carried along.
    EXPECT_EQ(1100u, budget(1));
}

TEST_F(SpeedLimiterTest, OperationOverTheBudgetGoesAfterTenHeldPumpsAndHoldsThoseBehind) {
    dk_speed_limit_set_limits(1000, DK_SPEED_NO_LIMIT);
    ASSERT_EQ(0, dk_speed_limit_queue_recv(5, ZS_DEVICE_TCP, buffer_, 1000, io_done, nullptr, nullptr, 0));
    // Would fit the budget by itself, but must wait behind the first so that the receives keep
    // their order.
    ASSERT_EQ(0, dk_speed_limit_queue_recv(5, ZS_DEVICE_TCP, buffer_, 10, io_done, nullptr, nullptr, 1));
    for (int i = 0; i < DK_SPEED_MAX_WAITS; ++i) {
        dk_speed_limit_pump_recv();
        ASSERT_TRUE(g_issued.empty()) << "pump " << i;  // a length equal to the budget does not fit
    }
    // The pump after the ten held ones lets the first operation through, and the second follows at
    // once: 1000 - 10 leaves 990.
    dk_speed_limit_pump_recv();
    ASSERT_EQ(2u, g_issued.size());
    EXPECT_EQ(1000u, g_issued[0].length);
    EXPECT_EQ(0, g_issued[0].partial);
    EXPECT_EQ(10u, g_issued[1].length);
    EXPECT_EQ(1, g_issued[1].partial);
    EXPECT_EQ(990u, budget(0));  // the held one went without touching the budget
}

TEST_F(SpeedLimiterTest, CancelledOperationsAreReportedAtTheNextPumpAndNeverIssued) {
    dk_speed_limit_set_limits(0, 0);
    // Port and address are given as stored in network order on a little-endian machine; the
    // address is 127.0.0.1.
    zs_sockaddr to = {2, 0x3412, 0x0100007F};
    ASSERT_EQ(0, dk_speed_limit_queue_recv(7, ZS_DEVICE_TCP, buffer_, 777, io_done, nullptr, nullptr, 0));
    ASSERT_EQ(0, dk_speed_limit_queue_recv(7, ZS_DEVICE_UDP, buffer_, 1600, nullptr, recvfrom_done, nullptr, 0));
    ASSERT_EQ(0, dk_speed_limit_queue_send(7, ZS_DEVICE_UDP, buffer_, 33, &to, io_done, nullptr));
    // Cancelling takes one device type at a time, so the socket needs a second call for its
    // datagrams.
    ASSERT_EQ(0, dk_speed_limit_cancel_ops(7, ZS_DEVICE_TCP));
    ASSERT_EQ(0, dk_speed_limit_cancel_ops(7, ZS_DEVICE_UDP));
    EXPECT_TRUE(g_reports.empty());  // nothing is reported by the cancel itself
    uint32_t count = 0;
    dk_speed_limit_count_ops(7, ZS_DEVICE_UDP, &count);
    // Cancelled operations still count until a pump reports them: one receive and one send.
    EXPECT_EQ(2u, count);
    g_pending = 4;
    dk_speed_limit_pump_recv();
    dk_speed_limit_pump_send();
    EXPECT_TRUE(g_issued.empty());
    // The receive pump ran first, so its two reports come before that of the send.
    ASSERT_EQ(3u, g_reports.size());
    EXPECT_EQ(-2, g_reports[0].result);
    EXPECT_EQ(777u, g_reports[0].bytes);
    EXPECT_EQ(4u, g_reports[0].pending);
    EXPECT_EQ(-2, g_reports[1].result);
    EXPECT_EQ(1600u, g_reports[1].bytes);
    EXPECT_FALSE(g_reports[1].had_sender);
    EXPECT_EQ(33u, g_reports[2].bytes);
    dk_speed_limit_count_ops(7, ZS_DEVICE_UDP, &count);
    EXPECT_EQ(0u, count);
}

TEST_F(SpeedLimiterTest, WithoutLimitsEverythingGoesAtOnceInOrder) {
    zs_sockaddr to = {2, 0x3412, 0x0100007F};
    for (uint32_t i = 1; i <= 40; ++i) {  // more than a pool holds
        // Odd numbers go out as TCP without an address and even ones as UDP with one, so index 1
        // below is the first datagram. The growing lengths show the order.
        ASSERT_EQ(0, dk_speed_limit_queue_send(9, i % 2 ? ZS_DEVICE_TCP : ZS_DEVICE_UDP, buffer_, i * 100,
                                               i % 2 ? nullptr : &to, io_done, nullptr));
        dk_speed_limit_pump_send();
    }
    ASSERT_EQ(40u, g_issued.size());
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ((i + 1) * 100, g_issued[i].length);
    EXPECT_EQ(0, g_issued[0].has_addr);
    EXPECT_EQ(1, g_issued[1].has_addr);
    EXPECT_EQ(0x3412, g_issued[1].addr.port);
}

TEST_F(SpeedLimiterTest, CountTakesSendsAndReceivesOfOneSocketAndType) {
    // With both budgets at zero and no pump, everything stays queued to be counted.
    dk_speed_limit_set_limits(0, 0);
    dk_speed_limit_queue_recv(11, ZS_DEVICE_TCP, buffer_, 10, io_done, nullptr, nullptr, 0);
    dk_speed_limit_queue_send(11, ZS_DEVICE_TCP, buffer_, 10, nullptr, io_done, nullptr);
    dk_speed_limit_queue_send(11, ZS_DEVICE_TCP, buffer_, 10, nullptr, io_done, nullptr);
    dk_speed_limit_queue_send(12, ZS_DEVICE_TCP, buffer_, 10, nullptr, io_done, nullptr);
    dk_speed_limit_queue_recv(11, ZS_DEVICE_UDP, buffer_, 10, nullptr, recvfrom_done, nullptr, 0);
    uint32_t count = 0;
    dk_speed_limit_count_ops(11, ZS_DEVICE_TCP, &count);
    // One receive and two sends; the send on socket 12 and the datagram receive are left out.
    EXPECT_EQ(3u, count);
    dk_speed_limit_count_ops(11, ZS_DEVICE_UDP, &count);
    EXPECT_EQ(1u, count);
    dk_speed_limit_count_ops(12, ZS_DEVICE_TCP, &count);
    EXPECT_EQ(1u, count);
    dk_speed_limit_uninit();  // frees the queued items without calling back
    EXPECT_TRUE(g_reports.empty());
}

}  // namespace
