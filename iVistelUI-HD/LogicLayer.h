// LogicLayer and AssistLayer, the two small layers the application
// delegate makes at start-up.
//
// LogicLayer makes the module centre and loads the modules that must exist
// before any screen shows: module 0 (the application module, which starts
// the download engine; without it the launch stops), then the user, local,
// history, report, setting and detail modules, whose failures only leave
// them absent. On system 6.0 and later the engine's peer id derives from the
// device's advertising identifier. Destroying the layer tears the module
// system down.
//
// AssistLayer watches the internet connection and turns each change of
// status into the protocol centre's event "onNetworkChanged:" with
// [status, status text] (0 not reachable, 1 Wi-Fi, 2 cellular); a status
// equal to the one reported last is discarded (none is reported before the
// first, so the first is always reported). It owns the push handler.
// Main thread, but getNetworkStatus, which may be read from any thread.
#pragma once

#include <memory>

#include "host/foundation/object.h"

struct ModuleCenterTable;
class QNReachability;
class RemoteNotification;

class LogicLayer : public fnd::Subclass<LogicLayer> {
public:
    static const fnd::Class& class_info();  // "LogicLayer"
    ~LogicLayer() override;

    // False when the launch must stop. Null table: the app's own modules.
    bool createLogicModules(const ModuleCenterTable* table = nullptr);

private:
    bool created_ = false;
};

class AssistLayer : public fnd::Subclass<AssistLayer> {
public:
    static const fnd::Class& class_info();  // "AssistLayer"
    static std::shared_ptr<AssistLayer> create();
    ~AssistLayer() override;

    int getNetworkStatus() const;
    const std::shared_ptr<RemoteNotification>& objRemoteNTF() const { return objRemoteNTF_; }
    void handleNetworkChange(const fnd::Value& notification);

    // The status reported last; -1 before the first (tests start afresh with reset).
    static int lastReportedStatus();
    static void resetLastReportedStatus();

private:
    void init();

    std::shared_ptr<QNReachability> objReachability_;
    std::shared_ptr<RemoteNotification> objRemoteNTF_;
};
