/*
 * Holds one process-wide set of hosts; the mutex and whole-struct copies keep readers from seeing
 * a half-written set.
 */
#include "QN/QNServiceHosts.h"

#include <mutex>

namespace {

std::mutex g_mutex;
QNServiceHosts g_hosts;

}  // namespace

QNServiceHosts QNGetServiceHosts() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_hosts;
}

void QNSetServiceHosts(const QNServiceHosts& hosts) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hosts = hosts;
}
