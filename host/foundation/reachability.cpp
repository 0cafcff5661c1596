/*
 * Derives a network state from a list of interfaces and announces its changes. A query classifies
 * the source's current list at once. The notifier has the source's change callback post a check to
 * the run loop; the check classifies the list again, compares it with the last state under a mutex
 * and posts a notification only when they differ. Queued checks hold weak references, so they keep
 * neither the shared state nor the source alive.
 */
#include "host/foundation/reachability.h"

#include "host/foundation/notification_center.h"

namespace fnd {

namespace {

struct StatusName {
    NetworkStatus status;
    const char* name;
};
constexpr StatusName status_names[] = {
    {NetworkStatus::not_reachable, "NotReachable"},
    {NetworkStatus::wifi, "ReachableViaWiFi"},
    {NetworkStatus::cellular, "ReachableViaWWAN"},
};

bool is_cellular_name(const std::string& name) {
    for (const char* prefix : {"ww", "rmnet", "ppp", "pdp_ip"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

const char* network_status_name(NetworkStatus status) {
    for (const auto& s : status_names)
        if (s.status == status) return s.name;
    return "";
}

void ScriptedInterfaces::set(std::vector<NetworkInterface> list) {
    std::function<void()> changed;
    {
        std::lock_guard<std::mutex> lock(mu_);
        list_ = std::move(list);
        changed = changed_;
    }
    // Called after the lock is released, because the callback may ask for interfaces(), which
    // takes the same mutex and would deadlock.
    if (changed) changed();
}

std::vector<NetworkInterface> ScriptedInterfaces::interfaces() {
    std::lock_guard<std::mutex> lock(mu_);
    return list_;
}

bool ScriptedInterfaces::watch(std::function<void()> changed) {
    std::lock_guard<std::mutex> lock(mu_);
    changed_ = std::move(changed);
    return true;
}

void ScriptedInterfaces::stop_watching() {
    std::lock_guard<std::mutex> lock(mu_);
    changed_ = nullptr;
}

NetworkState classify(const std::vector<NetworkInterface>& list) {
    NetworkState state;
    for (const auto& i : list) {
        if (!i.up || i.loopback || i.ipv4.empty()) continue;
        // A name without a cellular prefix counts as Wi-Fi, so eth0 does too. The first usable
        // address of each kind is kept, which makes the list's order matter.
        std::string& slot = is_cellular_name(i.name) ? state.cellular_ipv4 : state.wifi_ipv4;
        if (slot.empty()) slot = i.ipv4;
    }
    state.status = !state.wifi_ipv4.empty()       ? NetworkStatus::wifi
                   : !state.cellular_ipv4.empty() ? NetworkStatus::cellular
                                                  : NetworkStatus::not_reachable;
    return state;
}

// What the notifier's posted checks share with the Reachability.
struct Reachability::Shared {
    // Guards notifying and last; loop is set in the constructor and only read afterwards.
    std::mutex mu;
    RunLoop* loop = nullptr;
    bool notifying = false;
    NetworkState last;
};

Reachability::Reachability(std::shared_ptr<InterfaceSource> source, RunLoop* loop)
    : source_(source ? std::move(source) : system_interfaces()), shared_(std::make_shared<Shared>()) {
    shared_->loop = loop ? loop : RunLoop::main();
}

Reachability::~Reachability() { stop_notifier(); }

NetworkState Reachability::state() const { return classify(source_->interfaces()); }

std::string Reachability::local_ipv4() const {
    NetworkState s = state();
    return s.wifi_ipv4.empty() ? s.cellular_ipv4 : s.wifi_ipv4;
}

bool Reachability::start_notifier() {
    if (!shared_->loop) return false;
    {
        std::lock_guard<std::mutex> lock(shared_->mu);
        if (shared_->notifying) return true;
        shared_->notifying = true;
        // The starting state is the baseline, so a callback that brings no real change posts
        // nothing.
        shared_->last = state();
    }
    std::weak_ptr<Shared> weak = shared_;
    std::weak_ptr<InterfaceSource> source = source_;
    RunLoop* loop = shared_->loop;
    return source_->watch([weak, source, loop] {
        loop->post([weak, source] {
            auto s = weak.lock();
            auto src = source.lock();
            if (!s || !src) return;
            NetworkState now = classify(src->interfaces());
            {
                std::lock_guard<std::mutex> lock(s->mu);
                // A check still queued when the notifier stops ends here. Several checks queued
                // for one change post once, since the first of them updates last.
                if (!s->notifying || now == s->last) return;
                s->last = now;
            }
            // The mutex is free by now, so an observer may call stop_notifier, which locks it.
            NotificationCenter::default_center().post(
                reachability_changed, nullptr, Value::dictionary({{"status", int(now.status)}}));
        });
    });
}

void Reachability::stop_notifier() {
    {
        std::lock_guard<std::mutex> lock(shared_->mu);
        if (!shared_->notifying) return;
        shared_->notifying = false;
    }
    source_->stop_watching();
}

}  // namespace fnd
