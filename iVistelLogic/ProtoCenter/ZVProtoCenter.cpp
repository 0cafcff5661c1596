// The class body: the alert hooks, the network's and the app's events.
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"

#include <atomic>

#include "host/foundation/reachability.h"
#include "host/foundation/run_loop.h"
#include "iVistelLogic/App/CApp.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/PlayerHost/PlayerLayerState.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"

namespace {

// Set at the end of the first activation; never cleared.
std::atomic<bool> g_activatedBefore{false};

// These numbers are the payload of onAppStateChanged:, so they have to agree with what the sender
// posts; reordering them would change which event is handled.
enum AppState { APP_BECAME_ACTIVE = 0, APP_WILL_RESIGN_ACTIVE = 1, APP_WILL_ENTER_FOREGROUND = 2, APP_ENTERED_BACKGROUND = 3 };

CApp* App() { return ZVModule<CApp>(MODULE_APP); }

// The return to the foreground: the region check while a movie plays, else
// the configuration again (which ends in the region check as well).
void ReturnToForeground() {
    // Done before the application module is looked up, so the report goes out even when that
    // module is not loaded.
    if (CHistory* history = ZVModule<CHistory>(MODULE_HISTORY)) history->SendAdDispatchReport();
    CApp* app = App();
    if (!app) return;
    if (isPlayerLayerPlaying())
        app->checkAbroadIp();
    else
        app->requestAppSetting();
}

}  // namespace

// The class is built once, on the first call, and reused afterwards. An operation can be called by
// its selector only if its group's table is added in this list.
const fnd::Class& ZVProtoCenter::class_info() {
    static const fnd::Class cls = fnd::Class::make<ZVProtoCenter, QNProtoCenter>("ZVProtoCenter", [](Ops& ops) {
        addBodyOps(ops);
        addAppMiscOps(ops);
        addPosterOps(ops);
        addRcmmdOps(ops);
        addChannelOps(ops);
        addLinkOps(ops);
        addUserOps(ops);
        addFarcelOps(ops);
        addMovieNotificationOps(ops);
        addSearchOps(ops);
        addSettingOps(ops);
        addReportOps(ops);
        addHistoryOps(ops);
        addCollectionOps(ops);
        addDetailOps(ops);
        addAdsOps(ops);
        addWifiTransOps(ops);
        addLocalOps(ops);
        addShareOps(ops);
    });
    return cls;
}

void ZVProtoCenter::addBodyOps(Ops& ops) {
    ops.def("qn_willShowAlertView:", &ZVProtoCenter::qn_willShowAlertView);
    ops.def("qn_willDismissClickedAlertView:", &ZVProtoCenter::qn_willDismissClickedAlertView);
    ops.def("checkNewIPToUpdateDomain:", &ZVProtoCenter::checkNewIPToUpdateDomain);
    ops.def("onNetworkChanged:", &ZVProtoCenter::onNetworkChanged);
    ops.def("onAppStateChanged:", &ZVProtoCenter::onAppStateChanged);
}

fnd::Value ZVProtoCenter::qn_willShowAlertView(const fnd::Value& alert) { return alert; }

fnd::Value ZVProtoCenter::qn_willDismissClickedAlertView(const fnd::Value& param) { return param; }

void ZVProtoCenter::checkNewIPToUpdateDomain(const fnd::Value& address) {
    // Without an address there is nothing to react to; otherwise the domain settings are checked
    // first and the region after them.
    if (address.is_nil()) return;
    CApp* app = App();
    if (!app) return;
    app->checkDomainSetting();
    app->checkAbroadIp();
}

fnd::Value ZVProtoCenter::onNetworkChanged(const fnd::Value& param) {
    int status = param.at(0).int_value();
    // 1 selects the Wi-Fi address and 2 the cellular one; for any other status the parameter is
    // simply handed back.
    if (status == 1 || status == 2) {
        fnd::NetworkState state = fnd::Reachability().state();
        const std::string& address = status == 1 ? state.wifi_ipv4 : state.cellular_ipv4;
        // An interface may have no IPv4 address at this moment, and the checks are then skipped.
        if (!address.empty()) checkNewIPToUpdateDomain(fnd::Value(address));
    }
    return param;
}

fnd::Value ZVProtoCenter::onAppStateChanged(const fnd::Value& state) {
    switch (state.int_value()) {
    case APP_BECAME_ACTIVE:
        // The flag is set only after this test, so the first activation makes no check. From the
        // second one on the domain settings are checked, unless a movie is playing.
        if (g_activatedBefore.load() && !isPlayerLayerPlaying())
            if (CApp* app = App()) app->checkDomainSetting();
        g_activatedBefore.store(true);
        break;
    case APP_WILL_ENTER_FOREGROUND:
        // Posted from a background queue: the module work runs on the main loop.
        if (fnd::RunLoop* loop = fnd::RunLoop::main()) {
            // Already on the main loop, the work runs before this call returns; from another
            // thread it is queued and runs later.
            if (loop->on_loop_thread())
                ReturnToForeground();
            else
                loop->post(ReturnToForeground);
        }
        break;
    case APP_ENTERED_BACKGROUND:
        // Saved now because the system may end an app in the background without further notice.
        if (CApp* app = App()) app->saveLaunchTimes();
        break;
    default: break;
    }
    return state;
}

void onAppSettingRefreshed(const _APP_CONFIG_DATA*) {}
