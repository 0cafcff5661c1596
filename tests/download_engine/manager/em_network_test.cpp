// Network access point and kernel supervision, through the link-time double
// of the kernel bridge: a refused access point (1727) pauses the waiting
// tasks and leaves the kernel stopped, an operator gateway error (1728)
// restarts the network, and any other error restarts the kernel, at most
// once a second; the options reach the running kernel and every new one.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "manager/dxe_interface.h"
#include "manager/em_network.h"
#include "manager_test_support.h"
#include "platform/zs_network.h"
#include "network_doubles.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

namespace {

using manager_test::on_manager;
using test_support::wait_until;

std::atomic<int> g_notified{0};

class Network : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("network");
        ASSERT_FALSE(dir_.empty());
        // A fast tick; kernel restarts keep their one-second limit.
        ASSERT_TRUE(test_support::write_file(dir_ + "/dxe.cfg", "system.tick_interval_ms=20\n"));
        init();
    }
    void TearDown() override {
        dxe_uninit();
        test_support::remove_tree(dir_);
    }
    void init() {
        ASSERT_EQ(dxe_init(dir_.c_str(), static_cast<uint32_t>(dir_.size())), 0);
        ASSERT_EQ(dxe_set_iap_notify([](uint32_t, int result, uint32_t) {
                      if (result == 0) ++g_notified;
                      return 0;
                  }),
                  0);
    }
    // Brings the network up and makes the manager start the kernel.
    void start_kernel() {
        if (zs_get_network_status() == ZS_NETWORK_IDLE) {
            ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0);
        }
        ASSERT_TRUE(wait_until([] { return dxe_add_host_ip("host.test", "127.0.0.1") == 0; }));
        ASSERT_EQ(doubles().running.load(), 1);
    }
    std::string dir_;
};

class Supervision : public Network {
protected:
    void SetUp() override {
        Network::SetUp();
        start_kernel();
    }
};

TEST_F(Supervision, RefusedAccessPointPausesTheWaitingTasksAndKeepsTheKernelStopped) {
    int inits = doubles().inits;
    doubles().error_state = EM_ERR_NETWORK_REFUSED;
    ASSERT_TRUE(wait_until([] { return doubles().paused_waiting.load() == 1; }));
    EXPECT_EQ(doubles().running.load(), 0);
    EXPECT_EQ(dxe_get_network_status(), DXE_NET_IDLE);
    // No start is kept pending: only the caller brings the network back.
    EXPECT_EQ(on_manager([] { return em_kernel_start_pending(); }), 0);
    EXPECT_EQ(doubles().inits.load(), inits);
    start_kernel();
    EXPECT_EQ(doubles().inits.load(), inits + 1);
}

TEST_F(Supervision, GatewayErrorRestartsTheNetworkThenTheKernel) {
    ASSERT_TRUE(wait_until([] { return g_notified.load() >= 1; }));
    int notified = g_notified;
    int inits = doubles().inits;
    doubles().error_state = ZS_ERR_WAP_GATEWAY;
    ASSERT_TRUE(wait_until([&] { return doubles().inits.load() == inits + 1; }));
    EXPECT_EQ(doubles().uninits.load(), inits);
    // The network was brought up anew, and the notifier told of it.
    ASSERT_TRUE(wait_until([&] { return g_notified.load() == notified + 1; }));
    EXPECT_EQ(dxe_get_network_status(), DXE_NET_CONNECTED);
    EXPECT_EQ(doubles().paused_waiting.load(), 0);
    EXPECT_EQ(doubles().resumed.load(), 1);
}

TEST_F(Supervision, OtherErrorsRestartTheKernelAtMostOnceASecond) {
    int inits = doubles().inits;
    doubles().error_state = 4444;
    ASSERT_TRUE(wait_until([&] { return doubles().inits.load() == inits + 1; }));
    EXPECT_EQ(on_manager([] { return em_kernel_restart(); }), DXE_ERR_RESTART_TOO_SOON);
    doubles().error_state = 4445;
    // The tasks are resumed after the kernel's start returns: wait for both.
    ASSERT_TRUE(wait_until([&] { return doubles().inits.load() == inits + 2 && doubles().resumed.load() >= 2; }));
    std::lock_guard<std::mutex> lock(doubles().mutex);
    const auto& times = doubles().init_times_ms;
    ASSERT_GE(times.size(), 3u);
    EXPECT_GE(times[times.size() - 1] - times[times.size() - 2], 1000u);
    EXPECT_EQ(doubles().resumed.load(), 2);
    EXPECT_EQ(doubles().running.load(), 1);
}

TEST_F(Supervision, AKernelThatStoppedByItselfIsFoundAndStartedAgain) {
    int inits = doubles().inits;
    doubles().running = 0;
    ASSERT_TRUE(wait_until([] { return dxe_add_host_ip("host.test", "127.0.0.1") == 0; }));
    EXPECT_EQ(doubles().inits.load(), inits + 1);
}

TEST_F(Supervision, SetIapIdWhileTheNetworkIsUpChangesNothing) {
    EXPECT_EQ(dxe_set_iap_id(7), -1);
    uint32_t stored = 0;
    ASSERT_EQ(dxe_settings_get_int("system.ui_iap_id", &stored), 0);
    EXPECT_EQ(stored, 0xFFFFFFFFu);
}

TEST_F(Supervision, OptionsReachTheRunningKernelAndEveryNewOne) {
    ASSERT_EQ(dxe_set_max_running_tasks(7), 0);
    ASSERT_EQ(dxe_set_max_task_connection(99), 0);
    // The kernel has them at once, or (when the supervision was restarting
    // it at that moment) from the start in progress.
    EXPECT_TRUE(wait_until([] { return doubles().max_tasks.load() == 7 && doubles().connections.load() == 99; }));
    int inits = doubles().inits;
    doubles().error_state = 4444;
    ASSERT_TRUE(wait_until([&] { return doubles().inits.load() == inits + 1; }));
    EXPECT_EQ(doubles().max_tasks.load(), 7);
    EXPECT_EQ(doubles().connections.load(), 99);
}

TEST_F(Network, AChangedInterfaceVersionIsReportedOnceTheKernelRuns) {
    // First start: a version counts as new, and its records wait for the kernel.
    ASSERT_EQ(dxe_set_ui_version("2.1", 6, 0), 0);
    EXPECT_EQ(doubles().start_records.load(), 0);
    start_kernel();
    EXPECT_EQ(doubles().start_records.load(), 1);
    EXPECT_EQ(doubles().start_flag.load(), 1);
    // The next run with the same version: no change, told to the running kernel at once.
    ASSERT_EQ(dxe_uninit(), 0);
    init();
    start_kernel();
    ASSERT_EQ(dxe_set_ui_version("2.1", 6, 0), 0);
    EXPECT_EQ(doubles().start_records.load(), 2);
    EXPECT_EQ(doubles().start_flag.load(), 0);
    ASSERT_EQ(dxe_set_ui_version("2.2", 6, 0), 0);
    EXPECT_EQ(doubles().start_flag.load(), 1);
    char stored[DXE_SETTING_VALUE_SIZE] = "";
    ASSERT_EQ(dxe_settings_get_str("system.ui_version", stored), 0);
    EXPECT_STREQ(stored, "2.2");
}

TEST_F(Network, SetIapIdRightAfterInitIsTakenByThePendingStart) {
    EXPECT_EQ(dxe_set_iap_id(5), 0);
    ASSERT_TRUE(wait_until([] { return dxe_get_network_status() == DXE_NET_CONNECTED; }));
    ASSERT_TRUE(wait_until([] { return g_notified.load() >= 1; }));
    uint32_t stored = 0;
    ASSERT_EQ(dxe_settings_get_int("system.iap_id", &stored), 0);
    EXPECT_EQ(stored, 5u);
}

}  // namespace
