/*
 * Tests how a list of network interfaces becomes a reachability status and how changes to it are
 * announced. The first test passes fixed lists straight to classify. The second drives a
 * Reachability object from a scripted source and a run loop, counting the notifications that reach
 * the default center. The last starts and stops the system source without expecting a particular
 * result.
 */
#include "host/foundation/reachability.h"

#include <gtest/gtest.h>

#include "host/foundation/notification_center.h"

namespace {

using fnd::NetworkInterface;
using fnd::NetworkStatus;

// The two flags say that the interface is up and that it is not a loopback.
NetworkInterface up(std::string name, std::string ip) { return {std::move(name), std::move(ip), true, false}; }
const NetworkInterface loopback{"lo", "127.0.0.1", true, true};

TEST(Reachability, InterfacesGiveTheStatusAndAddresses) {
    // An interface counts only if it is up, has an address and is not a loopback. When both kinds
    // are present the status is wifi, but the cellular address is still reported.
    const struct {
        const char* what;
        std::vector<NetworkInterface> list;
        NetworkStatus status;
        const char* wifi;
        const char* cellular;
    } cases[] = {
        {"nothing", {}, NetworkStatus::not_reachable, "", ""},
        {"loopback only", {loopback}, NetworkStatus::not_reachable, "", ""},
        {"wifi down", {loopback, {"wlan0", "192.168.1.5", false, false}}, NetworkStatus::not_reachable, "", ""},
        {"wifi without address", {up("wlan0", "")}, NetworkStatus::not_reachable, "", ""},
        {"wifi", {loopback, up("wlan0", "192.168.1.5")}, NetworkStatus::wifi, "192.168.1.5", ""},
        {"wired counts as wifi", {up("eth0", "10.0.0.2")}, NetworkStatus::wifi, "10.0.0.2", ""},
        {"cellular", {up("wwan0", "100.64.3.4")}, NetworkStatus::cellular, "", "100.64.3.4"},
        {"pdp", {up("pdp_ip0", "100.64.3.9")}, NetworkStatus::cellular, "", "100.64.3.9"},
        {"wifi wins", {up("rmnet0", "100.64.3.4"), up("wlan0", "192.168.1.5")}, NetworkStatus::wifi,
         "192.168.1.5", "100.64.3.4"},
    };
    for (const auto& c : cases) {
        fnd::NetworkState s = fnd::classify(c.list);
        EXPECT_EQ(s.status, c.status) << c.what;
        EXPECT_EQ(s.wifi_ipv4, c.wifi) << c.what;
        EXPECT_EQ(s.cellular_ipv4, c.cellular) << c.what;
    }
    EXPECT_STREQ(fnd::network_status_name(NetworkStatus::cellular), "ReachableViaWWAN");
    EXPECT_STREQ(fnd::network_status_name(NetworkStatus::wifi), "ReachableViaWiFi");
    EXPECT_STREQ(fnd::network_status_name(NetworkStatus::not_reachable), "NotReachable");
}

TEST(Reachability, ChangesArePostedOnTheLoopOnlyWhenSomethingChanged) {
    fnd::RunLoop loop;
    auto source = std::make_shared<fnd::ScriptedInterfaces>();
    source->set({loopback});
    fnd::Reachability r(source, &loop);
    std::vector<int> posted;
    // The block writes into a local vector, so it is removed from the shared center before the
    // test ends.
    auto id = fnd::NotificationCenter::default_center().add_observer(
        fnd::reachability_changed, nullptr,
        [&](const fnd::Notification& n) { posted.push_back(n.user_info()["status"].int_value()); });
    ASSERT_TRUE(r.start_notifier());

    source->set({loopback, up("wlan0", "192.168.1.5")});
    EXPECT_TRUE(posted.empty());  // not before the loop runs
    loop.run_once();
    source->set({loopback, up("wlan0", "192.168.1.5")});  // the same again: no notice
    loop.run_once();
    source->set({up("wlan0", "192.168.1.6")});  // a new address
    loop.run_once();
    source->set({up("wwan0", "100.64.3.4")});
    loop.run_once();
    EXPECT_EQ(r.status(), NetworkStatus::cellular);
    EXPECT_EQ(r.local_ipv4(), "100.64.3.4");
    r.stop_notifier();
    // The notifier is stopped by now, so losing all interfaces must not add a fourth entry to
    // posted.
    source->set({});
    loop.run_once();
    fnd::NotificationCenter::default_center().remove(id);
    // Wifi appears (1), its address changes with the status unchanged (1), then cellular replaces
    // it (2); the repeated list adds nothing.
    EXPECT_EQ(posted, (std::vector<int>{1, 1, 2}));
}

TEST(Reachability, TheSystemSourceStartsAndStops) {
    fnd::RunLoop loop;
    fnd::Reachability r(nullptr, &loop);
    // The answer depends on the machine running the test, so the calls merely have to return.
    r.status();  // whatever this machine has
    r.start_notifier();
    r.stop_notifier();
}

}  // namespace
