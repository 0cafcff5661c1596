// The engine over the real kernel: the kernel starts lazily once the
// access point is up, with the options and the deployment's kernel settings
// of dxe.cfg; a lost access point stops it and it starts again; nothing of
// it is left after dxe_uninit; a full disk ends the start.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "manager/dxe_interface.h"
#include "manager/em_network.h"
#include "manager_test_support.h"
#include "platform/zs_network.h"
#include "platform/zs_settings.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

namespace {

using manager_test::on_manager;
using test_support::wait_until;

int count_entries(const char* dir) {
    DIR* d = opendir(dir);
    if (d == nullptr) return -1;
    int n = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') ++n;
    }
    closedir(d);
    return n;
}

// A kernel setting as the kernel's table holds it now; "" when absent or
// while the kernel does not run. Read on the manager thread, where the
// kernel starts and stops.
std::string kernel_setting(const char* key) {
    static char value[ZS_SETTINGS_TEXT_SIZE];
    int found = on_manager([key] {
        if (!dk_is_running()) return 0;
        std::strcpy(value, "");
        return zs_settings_get_str(key, value) == 0 ? 1 : 0;
    });
    return found == 1 ? value : "";
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("engine");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        dxe_uninit();
        test_support::remove_tree(dir_);
    }
    // The peer transport binds ports the system picks, so that tests run side by side.
    void init(const std::string& cfg) {
        ASSERT_TRUE(test_support::write_file(dir_ + "/dxe.cfg", "ptl_setting.tcp_port=0\nptl_setting.udp_port=0\n" + cfg));
        ASSERT_EQ(dxe_init(dir_.c_str(), static_cast<uint32_t>(dir_.size())), 0);
    }
    // Asks for something that needs the kernel until the kernel takes it.
    void bring_up() {
        ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0);
        ASSERT_TRUE(wait_until([] { return dxe_add_host_ip("host.test", "127.0.0.1") == 0; }));
        ASSERT_EQ(dk_is_running(), 1);
    }
    std::string dir_;
};

TEST_F(Engine, TheKernelStartsOnlyOnceTheNetworkIsUpAndTakesTheDeploymentsSettings) {
    init("res_query_setting.shub_addr=127.0.0.1\n"
         "res_query_setting.shub_port=4321\n"
         "http_data_pipe.tls_ca_file=/etc/ssl/certs/ca-certificates.crt\n"
         "system.max_cmwap_range=999\n");
    // No network yet: the call brings it up, marks a start and answers -1;
    // the kernel starts once the network is up.
    EXPECT_EQ(dxe_add_host_ip("host.test", "127.0.0.1"), -1);
    EXPECT_EQ(dk_is_running(), 0);
    ASSERT_TRUE(wait_until([] { return dk_is_running() == 1; }));
    EXPECT_EQ(kernel_setting("res_query_setting.shub_addr"), "127.0.0.1");
    EXPECT_EQ(kernel_setting("res_query_setting.shub_port"), "4321");
    EXPECT_EQ(kernel_setting("http_data_pipe.tls_ca_file"), "/etc/ssl/certs/ca-certificates.crt");
    // "system." keys reach the kernel only as the options hand them over.
    EXPECT_EQ(kernel_setting("system.max_cmwap_range"), "");
    EXPECT_EQ(kernel_setting("system.enable_cdn_speed"), "10");
    EXPECT_EQ(dxe_set_cdn_mode(1, 33, 44), 0);
    EXPECT_EQ(kernel_setting("system.enable_cdn_speed"), "33");
}

TEST_F(Engine, AHundredNetworkFlapsStopAndRestartTheKernelWithItsOptions) {
    // A fast tick and no pause between restarts, so that the flaps do not
    // take minutes; the kernel is the real one.
    init("system.tick_interval_ms=20\nsystem.kernel_restart_interval_ms=0\n");
    ASSERT_EQ(dxe_set_cdn_mode(1, 33, 44), 0);
    bring_up();
    for (int flap = 0; flap < 100; ++flap) {
        // A mark in the kernel's table goes with the kernel that holds it.
        ASSERT_EQ(on_manager([] { return zs_settings_set_str("test.flap", "1"); }), 0);
        ASSERT_EQ(kernel_setting("test.flap"), "1");
        zs_uninit_network();
        // A new kernel: running, without the mark, with the options applied again.
        ASSERT_TRUE(wait_until([] {
            return on_manager([] {
                       char mark[ZS_SETTINGS_TEXT_SIZE] = "";
                       char speed[ZS_SETTINGS_TEXT_SIZE] = "";
                       return dk_is_running() && zs_settings_get_str("test.flap", mark) == 0 && mark[0] == '\0' &&
                              zs_settings_get_str("system.enable_cdn_speed", speed) == 0 &&
                              std::strcmp(speed, "33") == 0;
                   }) == 1;
        })) << "flap " << flap;
        EXPECT_EQ(dxe_get_network_status(), DXE_NET_CONNECTED);
    }
    EXPECT_EQ(dxe_add_host_ip("host.test", "127.0.0.1"), 0);
}

TEST_F(Engine, NoThreadOrDescriptorIsLeftAfterUninit) {
    // A first run lets the runtime start what it keeps for the process (a
    // sanitizer's own thread); what a later run leaves is the engine's.
    init("");
    bring_up();
    ASSERT_EQ(dxe_uninit(), 0);
    int threads = count_entries("/proc/self/task");
    int fds = count_entries("/proc/self/fd");
    init("");
    bring_up();
    EXPECT_GT(count_entries("/proc/self/task"), threads);
    ASSERT_EQ(dxe_uninit(), 0);
    EXPECT_EQ(count_entries("/proc/self/task"), threads);
    EXPECT_EQ(count_entries("/proc/self/fd"), fds);
}

TEST_F(Engine, AStartWithoutFreeSpaceAndWithoutReserveAnswersNoSpace) {
    // A megabyte file system of the test's own, in a mount namespace of a child.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
        if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=1024k") != 0) _exit(77);
        uint32_t length = static_cast<uint32_t>(dir_.size());
        if (dxe_init(dir_.c_str(), length) != ENOSPC) _exit(10);
        std::string reserve = dir_ + "/dxe_disk_cache_file.dat";
        if (!test_support::write_file(reserve, std::string(4096, '\0'))) _exit(11);
        if (dxe_init(dir_.c_str(), length) != 0) _exit(12);
        if (access(reserve.c_str(), F_OK) == 0) _exit(13);
        if (dxe_uninit() != 0) _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no small file system could be mounted";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
