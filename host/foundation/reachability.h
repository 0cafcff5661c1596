// Reachability: whether the device can reach the network, and through what:
// not reachable, Wi-Fi or cellular (the numbers 0, 1 and 2 that callers
// store), with the addresses of those interfaces.
//
// The status is read from an interface list: an interface that is up, not
// loopback and has an IPv4 address gives access; a cellular name ("ww...",
// "rmnet...", "ppp...", "pdp_ip...") counts as cellular, any other (Wi-Fi,
// and a wired LAN, which serves as the local network does) as Wi-Fi, and
// Wi-Fi wins when both are there. The list comes from an InterfaceSource:
// the system's (getifaddrs, with changes heard on a netlink route socket) or
// one a test scripts.
//
// Once its notifier is started, a Reachability posts reachability_changed on
// its run loop whenever the status or one of the addresses changed, with the
// user info {"status": number}.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/foundation/run_loop.h"

namespace fnd {

enum class NetworkStatus { not_reachable = 0, wifi = 1, cellular = 2 };
// "NotReachable", "ReachableViaWiFi", "ReachableViaWWAN".
const char* network_status_name(NetworkStatus status);

inline constexpr const char* reachability_changed = "ReachabilityChangedNotification";

struct NetworkInterface {
    std::string name;
    std::string ipv4;  // dotted quad; "" when it has none
    bool up = false;
    bool loopback = false;
};

class InterfaceSource {
public:
    virtual ~InterfaceSource() = default;
    virtual std::vector<NetworkInterface> interfaces() = 0;
    // Calls changed (on any thread) whenever the list may have changed, until
    // stop_watching; false when changes cannot be heard.
    virtual bool watch(std::function<void()> changed) = 0;
    virtual void stop_watching() = 0;
};

// The system's interfaces; defined in reachability_netlink.cpp.
std::shared_ptr<InterfaceSource> system_interfaces();

// A list set by a test; set() tells the watcher.
class ScriptedInterfaces final : public InterfaceSource {
public:
    void set(std::vector<NetworkInterface> list);
    std::vector<NetworkInterface> interfaces() override;
    bool watch(std::function<void()> changed) override;
    void stop_watching() override;

private:
    std::mutex mu_;
    std::vector<NetworkInterface> list_;
    std::function<void()> changed_;
};

// What a list gives, in the rules above.
struct NetworkState {
    NetworkStatus status = NetworkStatus::not_reachable;
    std::string wifi_ipv4;      // the first Wi-Fi interface's address
    std::string cellular_ipv4;  // the first cellular interface's address
    bool operator==(const NetworkState&) const = default;
};
NetworkState classify(const std::vector<NetworkInterface>& list);

class Reachability {
public:
    // Null source: the system's; null loop: the main loop.
    explicit Reachability(std::shared_ptr<InterfaceSource> source = nullptr, RunLoop* loop = nullptr);
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    NetworkState state() const;  // read now
    NetworkStatus status() const { return state().status; }
    // The address the device is reached at: Wi-Fi's, else cellular's, else "".
    std::string local_ipv4() const;

    // False when changes cannot be heard (the status can still be read).
    bool start_notifier();
    void stop_notifier();

private:
    struct Shared;
    std::shared_ptr<InterfaceSource> source_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace fnd
