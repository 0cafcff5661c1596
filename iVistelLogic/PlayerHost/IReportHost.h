// IReportHost: how the player control reports the ads it plays (a pre-roll ad
// started, an ad clicked) to the report module.
#pragma once

#include <string>

struct _AdReportInfo {
    int clicked = 0;          // 1 writes "&c=1", any other value "&c=0"
    int playLength = 0;       // seconds, after "&play_len="
    int monitorKind = 0;      // kind of monitorUrl: 0 the service, 1 the ad-monitoring client, 2 the ad-tracking client
    std::string reportUrl;    // the ad's own report URL on the service; may be empty
    std::string clickUrl;     // not read by the report module
    std::string monitorUrl;   // an outside party's monitor URL; may be empty
};

class IReportHost {
public:
    virtual int Report(const _AdReportInfo& info) = 0;

protected:
    ~IReportHost() = default;  // never deleted through this interface
};
