// CReport: logic module 12, the player's ad report host. Report completes an
// ad's report URL with the click flag, the play length and the client's ids
//   <report URL>&c=<0|1>&play_len=<n>&u1=<peer id>&u2=<app version>&u3=0&u4=<device text, %-encoded>
// and queues it for the service (ReportManager, kind 0); a monitor URL goes
// to ReportManager unchanged with its monitor kind. No requests of its own.
// Main thread only.
#pragma once

#include <string>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/PlayerHost/IReportHost.h"

class CReport : public QNWX::IQNModule, public IReportHost {
public:
    int initModule() override;  // keeps the engine's peer id; 0
    int uninitModule() override { return 0; }
    int Report(const _AdReportInfo& info) override;  // 0

    // The service URL Report queues for info ("" for an empty report URL).
    std::string BuildReportUrl(const _AdReportInfo& info) const;

private:
    std::string m_peerId;
};
