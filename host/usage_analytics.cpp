/*
 * Keeps one process-wide record, in memory, of what the analytics calls were asked. Every function
 * holds the same mutex for its whole body, so calls from several threads do not mix.
 */
#include "host/usage_analytics.h"

#include <mutex>

namespace host {
namespace {

std::mutex g_mutex;
UsageAnalyticsRecord g_record;

}  // namespace

void usage_analytics_set_log_enabled(bool enabled) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_record.log_enabled = enabled;
}

void usage_analytics_set_app_version(const std::string& version) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_record.app_version = version;
}

// A repeated start overwrites key, policy and channel; only the count shows that there were
// several.
void usage_analytics_start(const std::string& app_key, int report_policy, const std::string& channel_id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_record.app_key = app_key;
    g_record.report_policy = report_policy;
    g_record.channel_id = channel_id;
    ++g_record.starts;
}

void usage_analytics_update_online_config() {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_record.online_config_updates;
}

void usage_analytics_begin_page(const std::string& page) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_record.page_views.push_back("begin " + page);
}

void usage_analytics_end_page(const std::string& page) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_record.page_views.push_back("end " + page);
}

// Returns a copy made under the lock, so later calls do not change it.
UsageAnalyticsRecord usage_analytics_record() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_record;
}

void usage_analytics_reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Clears the log switch and version too.
    g_record = UsageAnalyticsRecord{};
}

}  // namespace host
