// The usage-analytics client the app starts at launch. The service behind
// it lies outside this system, so the stand-in only records what it was
// asked: its log switch, the app version, each start with its key, report
// policy and channel, each request to update its online configuration, and
// the begin and end of each page view.
// Any thread.
#pragma once

#include <string>
#include <vector>

namespace host {

struct UsageAnalyticsRecord {
    bool log_enabled = false;
    std::string app_version;
    std::string app_key;     // of the last start
    int report_policy = -1;  // of the last start
    std::string channel_id;  // of the last start; "" for none
    int starts = 0;
    int online_config_updates = 0;
    std::vector<std::string> page_views;  // "begin <page>" and "end <page>", in order
};

void usage_analytics_set_log_enabled(bool enabled);
void usage_analytics_set_app_version(const std::string& version);
void usage_analytics_start(const std::string& app_key, int report_policy, const std::string& channel_id);
void usage_analytics_update_online_config();
void usage_analytics_begin_page(const std::string& page);
void usage_analytics_end_page(const std::string& page);
UsageAnalyticsRecord usage_analytics_record();
void usage_analytics_reset();  // tests start afresh

}  // namespace host
