// The report manager made afresh to send through a test's HTTP client and
// to read the network from a test's interfaces; the returned step puts the
// shipped ones back (hand it to the home's AtStop).
#pragma once

#include <functional>
#include <memory>

#include "QN/QNFramework.h"
#include "host/foundation/http_client.h"
#include "host/foundation/reachability.h"
#include "iVistelLogic/Report/ReportManager.h"

namespace test_support {

inline std::function<void()> RouteReports(std::shared_ptr<fnd::InterfaceSource> interfaces, fnd::HttpClient* client) {
    qn_releaseGlobalClassObject(ReportManager::class_info());
    ReportManager::useInterfaceSource(std::move(interfaces));
    ReportManager::useHttpClient(client);
    return [] {
        qn_releaseGlobalClassObject(ReportManager::class_info());
        ReportManager::useHttpClient(nullptr);
        ReportManager::useInterfaceSource(nullptr);
    };
}

}  // namespace test_support
