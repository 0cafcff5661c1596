// The system's interface list from getifaddrs; changes are heard on a
// netlink route socket (links, IPv4 addresses and routes) by one thread.
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <map>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "host/foundation/reachability.h"

namespace fnd {

namespace {

class SystemInterfaces final : public InterfaceSource {
public:
    ~SystemInterfaces() override { stop_watching(); }

    std::vector<NetworkInterface> interfaces() override {
        std::map<std::string, NetworkInterface> by_name;
        std::vector<std::string> order;
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0) return {};
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_name) continue;
            auto [it, added] = by_name.try_emplace(a->ifa_name);
            if (added) order.push_back(a->ifa_name);
            NetworkInterface& i = it->second;
            i.name = a->ifa_name;
            i.up = i.up || ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING));
            i.loopback = i.loopback || (a->ifa_flags & IFF_LOOPBACK);
            if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET && i.ipv4.empty()) {
                char text[INET_ADDRSTRLEN] = {};
                auto* sin = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
                if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) i.ipv4 = text;
            }
        }
        ::freeifaddrs(list);
        std::vector<NetworkInterface> out;
        for (const auto& name : order) out.push_back(by_name[name]);
        return out;
    }

    bool watch(std::function<void()> changed) override {
        stop_watching();
        int sock = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (sock < 0) return false;
        sockaddr_nl addr{};
        addr.nl_family = AF_NETLINK;
        addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
        if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(sock);
            return false;
        }
        stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
        if (stop_fd_ < 0) {
            ::close(sock);
            return false;
        }
        sock_ = sock;
        watcher_ = std::thread([this, changed = std::move(changed)] { listen(changed); });
        return true;
    }

    void stop_watching() override {
        if (!watcher_.joinable()) return;
        uint64_t one = 1;
        (void)!::write(stop_fd_, &one, sizeof one);
        watcher_.join();
        ::close(sock_);
        ::close(stop_fd_);
        sock_ = stop_fd_ = -1;
    }

private:
    void listen(const std::function<void()>& changed) {
        pollfd fds[2] = {{sock_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        char buf[8192];
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            bool any = false;
            while (::recv(sock_, buf, sizeof buf, 0) > 0) any = true;  // one check for a burst
            if (any) changed();
        }
    }

    int sock_ = -1;
    int stop_fd_ = -1;
    std::thread watcher_;
};

}  // namespace

std::shared_ptr<InterfaceSource> system_interfaces() { return std::make_shared<SystemInterfaces>(); }

}  // namespace fnd
