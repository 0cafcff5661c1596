// The download manager started for a test's video-on-demand reads.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "manager/dxe_interface.h"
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

}  // namespace test_support
