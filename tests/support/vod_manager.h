// The download manager started for a test's video-on-demand reads.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "manager/dxe_interface.h"
#include "manager/em_engine.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

namespace test_support {

// Starts the download manager in dir (no peer ports, 20 ms ticks, downloads
// into dir) with its VOD cache in cache, and waits for its network.
inline void start_vod_manager(const std::string& dir, const std::string& cache) {
    ASSERT_TRUE(write_file(dir + "/dxe.cfg", "ptl_setting.tcp_port=0\nptl_setting.udp_port=0\n"
                                             "system.tick_interval_ms=20\nsystem.download_path=" + dir + "\n"));
    ASSERT_EQ(dxe_init(dir.c_str(), static_cast<uint32_t>(dir.size())), 0);
    ASSERT_EQ(dxe_set_vod_cache_path(cache.c_str(), static_cast<uint32_t>(cache.size())), 0);
    ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0);
    ASSERT_TRUE(wait_until([] { return dxe_get_network_status() == DXE_NET_CONNECTED; }));
}

// A test of video-on-demand reads over loopback: a temporary directory with
// the origin's root and the VOD cache in it, nginx serving the root, the
// download manager ended and everything removed after the test.
class LoopbackVod : public ::testing::Test {
protected:
    explicit LoopbackVod(const char* dir_prefix) : prefix_(dir_prefix) {}
    void SetUp() override {
        if (!have_nginx()) GTEST_SKIP() << "nginx is not installed";
        dir_ = make_temp_dir(prefix_);
        ASSERT_FALSE(dir_.empty());
        root_ = dir_ + "/root";
        cache_ = dir_ + "/cache";
        ASSERT_EQ(::mkdir(root_.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(cache_.c_str(), 0755), 0);
    }
    void TearDown() override {
        if (em_engine_is_init()) dxe_uninit();
        nginx_.stop();
        if (!dir_.empty()) remove_tree(dir_);
    }
    // Writes content as the root's name and starts nginx at limit_rate a connection.
    void serve_file(const std::string& name, const std::string& content, const std::string& limit_rate) {
        ASSERT_TRUE(write_file(root_ + "/" + name, content));
        NginxOptions options;
        options.root = root_;
        options.limit_rate = limit_rate;
        ASSERT_TRUE(nginx_.start(options)) << nginx_.error();
    }

    std::string dir_, root_, cache_;
    NginxServer nginx_;

private:
    const char* prefix_;
};

}  // namespace test_support
