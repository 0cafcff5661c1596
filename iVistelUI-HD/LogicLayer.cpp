/*
 * Brings up the module system at launch and turns reachability changes into protocol-centre
 * events. Start-up runs in a fixed order: the module centre, the application module, the peer id,
 * then the remaining modules; a failure in either of the first two ends it early. The watcher
 * registers itself by operation name, so its object must already be shared-owned before its set-up
 * runs, which its factory method ensures. The status reported last is kept outside the objects, so
 * a new watcher compares against what an earlier one reported.
 */
#include "iVistelUI-HD/LogicLayer.h"

#include <atomic>
#include <cstdlib>

#include "QN/QNFramework.h"
#include "QN/QNModuleManager.h"
#include "QN/QNReachability.h"
#include "QN/UIDevice+QN.h"
#include "QN/qnzv_log.h"
#include "download_engine/manager/dxe_interface.h"
#include "host/device_info.h"
#include "host/foundation/notification_center.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelUI-HD/RemoteNotification.h"

namespace {

// Loaded after module 0, in this order; their results are not looked at.
const int kStartupModules[] = {MODULE_USER, MODULE_LOCAL, MODULE_HISTORY, MODULE_REPORT, MODULE_SETTING,
                               MODULE_DETAIL};

// Atomic because it is read and written through static methods as well as by the observer; -1
// equals none of the statuses StatusText knows.
std::atomic<int> g_lastStatus{-1};

const char* StatusText(int status) {
    switch (status) {
        case 2: return "ReachableViaWWAN";
        case 1: return "ReachableViaWiFi";
        case 0: return "NotReachable";
        default: return "";
    }
}

}  // namespace

const fnd::Class& LogicLayer::class_info() {
    static const fnd::Class cls = fnd::Class::make<LogicLayer>("LogicLayer");
    return cls;
}

LogicLayer::~LogicLayer() {
    if (created_) CModuleCenter::DestroyInstance();
}

bool LogicLayer::createLogicModules(const ModuleCenterTable* table) {
    // Any result but 0 is a failure, and created_ then stays false, so the destructor leaves the
    // centre alone.
    if (CModuleCenter::CreateInstance(table ? *table : CModuleCenter::SystemModules()) != 0) {
        qnzv_log_info(PAGE_APP, "Create and init modules failed!");
        return false;
    }
    // Set before the application module loads: if that load fails, the destructor still tears the
    // centre down.
    created_ = true;
    QNWX::CQNModuleManager& modules = QNWX::CQNModuleManager::GetInstance();
    if (modules.LoadModule(MODULE_APP) != 0) return false;
    // atof reads the leading number, so "10.3.1" becomes 10.3 and passes; compared as text, "10"
    // would sort below "6".
    if (std::atof(host::device_info().system_version) >= 6.0) {
        std::string identifier = UIDeviceQN::advertisingIdentifier();
        dxe_set_peerid(identifier.c_str(), static_cast<int>(identifier.size()));
    }
    for (int id : kStartupModules) modules.LoadModule(id);
    return true;
}

const fnd::Class& AssistLayer::class_info() {
    static const fnd::Class cls = fnd::Class::make<AssistLayer>("AssistLayer", [](auto& ops) {
        ops.def("handleNetworkChange:", &AssistLayer::handleNetworkChange);
    });
    return cls;
}

std::shared_ptr<AssistLayer> AssistLayer::create() {
    auto layer = std::make_shared<AssistLayer>();
    layer->init();
    return layer;
}

void AssistLayer::init() {
    fnd::NotificationCenter::default_center().add_observer(shared_from_this(), "handleNetworkChange:",
                                                           QNReachability::kChangedNotification);
    objReachability_ = QNReachability::reachabilityForInternetConnection();
    objReachability_->startNotifier();
    objRemoteNTF_ = RemoteNotification::create();
    objRemoteNTF_->setStrAccountName("iVistel");
    objRemoteNTF_->removeAllRemoteNotifications();
}

AssistLayer::~AssistLayer() {
    fnd::NotificationCenter::default_center().remove_observer(this, QNReachability::kChangedNotification, nullptr);
}

int AssistLayer::getNetworkStatus() const {
    return objReachability_ ? objReachability_->currentReachabilityStatus() : 0;
}

void AssistLayer::handleNetworkChange(const fnd::Value&) {
    int status = getNetworkStatus();
    if (status == g_lastStatus.load()) {
        qnzv_log_info(PAGE_APP, "Changed to the same network state! Discard it!");
        return;
    }
    g_lastStatus = status;
    // The new status is stored before the event goes out, so a handler that asks for the last
    // reported status gets this one. Two changes to Wi-Fi in a row send [1, "ReachableViaWiFi"]
    // once.
    qn_protoCallRsp("onNetworkChanged:", fnd::Value::array({status, StatusText(status)}));
}

int AssistLayer::lastReportedStatus() { return g_lastStatus.load(); }
void AssistLayer::resetLastReportedStatus() { g_lastStatus = -1; }
