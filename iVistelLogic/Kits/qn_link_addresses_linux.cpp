// Link-layer addresses from Linux: the interfaces by index, each asked for
// its hardware address; only Ethernet-type addresses count.
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>

#include <cstring>

#include "iVistelLogic/Kits/qn_platform_port.h"

std::vector<QNMacAddress> qn_read_link_addresses(int socket_fd) {
    std::vector<QNMacAddress> addresses;
    struct if_nameindex* names = if_nameindex();
    if (names == nullptr) return addresses;
    for (struct if_nameindex* it = names; it->if_index != 0 && it->if_name != nullptr; ++it) {
        ifreq request;
        std::memset(&request, 0, sizeof(request));
        std::strncpy(request.ifr_name, it->if_name, IFNAMSIZ - 1);
        if (ioctl(socket_fd, SIOCGIFHWADDR, &request) != 0) continue;
        if (request.ifr_hwaddr.sa_family != ARPHRD_ETHER) continue;
        QNMacAddress address;
        std::memcpy(address.data(), request.ifr_hwaddr.sa_data, address.size());
        addresses.push_back(address);
    }
    if_freenameindex(names);
    return addresses;
}
