// QNReachability: the kit's watcher of the internet connection. It reads
// the network status (0 not reachable, 1 Wi-Fi, 2 cellular) from the
// device's interface list and, once its notifier runs, posts
// "qnNetworkReachabilityChangedNotification" (object: the watcher) on the
// main loop whenever the status or an address changes. The interface list
// is the system's unless useInterfaceSource put another in place (before
// the watcher is made). The status may be read from any thread.
#pragma once

#include <memory>
#include <string>

#include "host/foundation/notification_center.h"
#include "host/foundation/object.h"
#include "host/foundation/reachability.h"

class QNReachability : public fnd::Subclass<QNReachability> {
public:
    static const fnd::Class& class_info();  // "QNReachability"
    static constexpr const char* kChangedNotification = "qnNetworkReachabilityChangedNotification";

    // The interfaces that watchers made from now on read; null: the system's.
    static void useInterfaceSource(std::shared_ptr<fnd::InterfaceSource> source);

    // A watcher of the internet connection (no particular host).
    static std::shared_ptr<QNReachability> reachabilityForInternetConnection();
    QNReachability();
    ~QNReachability() override;

    // False when changes cannot be heard.
    bool startNotifier();
    void stopNotifier();
    int currentReachabilityStatus() const;
    // The device's Wi-Fi IPv4 address, read now; "" without Wi-Fi.
    std::string currentWifiAddress() const;

private:
    std::shared_ptr<fnd::Reachability> reachability_;
    fnd::ObserverId observer_ = 0;
    fnd::NetworkState last_;  // main thread
};
