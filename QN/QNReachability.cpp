/*
 * Turns the foundation's reachability postings into a notification of each watcher's own. A
 * watcher takes the interface source in force at its construction. startNotifier records a
 * baseline state and subscribes, the handler compares the state at each posting with that
 * baseline, and stopNotifier ends the subscription. g_mu guards only the shared source pointer.
 */
#include "QN/QNReachability.h"

#include <mutex>

#include "host/foundation/notification_center.h"
#include "host/foundation/run_loop.h"

namespace {

std::mutex g_mu;
std::shared_ptr<fnd::InterfaceSource> g_source;

std::shared_ptr<fnd::InterfaceSource> CurrentSource() {
    std::lock_guard<std::mutex> lock(g_mu);
    return g_source;
}

}  // namespace

const fnd::Class& QNReachability::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNReachability>("QNReachability");
    return cls;
}

void QNReachability::useInterfaceSource(std::shared_ptr<fnd::InterfaceSource> source) {
    std::lock_guard<std::mutex> lock(g_mu);
    g_source = std::move(source);
}

std::shared_ptr<QNReachability> QNReachability::reachabilityForInternetConnection() {
    return std::make_shared<QNReachability>();
}

QNReachability::QNReachability()
    : reachability_(std::make_shared<fnd::Reachability>(CurrentSource(), fnd::RunLoop::main())) {}

// The handler captures this, so the subscription has to end before the object does.
QNReachability::~QNReachability() { stopNotifier(); }

bool QNReachability::startNotifier() {
    // observer_ is 0 while unsubscribed; a second start keeps the existing handler and baseline.
    if (!observer_) {
        // The underlying watcher posts on the main loop without naming
        // itself; a change this watcher sees becomes its own notification.
        last_ = reachability_->state();
        observer_ = fnd::NotificationCenter::default_center().add_observer(
            fnd::reachability_changed, nullptr,
            [this](const fnd::Notification&) {
                fnd::NetworkState now = reachability_->state();
                // Postings caused by other watchers arrive here too, and stop at this comparison
                // when the state is the same.
                if (now == last_) return;
                last_ = now;
                // shared_from_this needs a watcher owned by a shared_ptr, as
                // reachabilityForInternetConnection makes it.
                fnd::NotificationCenter::default_center().post(kChangedNotification, shared_from_this());
            },
            this);
    }
    return reachability_->start_notifier();
}

void QNReachability::stopNotifier() {
    reachability_->stop_notifier();
    if (observer_) fnd::NotificationCenter::default_center().remove(observer_);
    observer_ = 0;
}

int QNReachability::currentReachabilityStatus() const { return static_cast<int>(reachability_->status()); }

std::string QNReachability::currentWifiAddress() const { return reachability_->state().wifi_ipv4; }
