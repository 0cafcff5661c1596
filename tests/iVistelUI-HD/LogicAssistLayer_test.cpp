// The logic layer over a table of recording modules (the order of loading,
// which failures stop the launch) and over the application module itself
// (the engine's peer id from the advertising identifier by system version),
// and the assist layer over scripted interfaces: each change of status
// reported once through the protocol centre.
#include "iVistelUI-HD/LogicLayer.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "QN/QNReachability.h"
#include "QN/UIDevice+QN.h"
#include "download_engine/manager/dxe_interface.h"
#include "download_engine/manager/em_engine.h"
#include "host/foundation/data_root.h"
#include "iVistelUI-HD/app_shell_harness.h"

namespace {

using fnd::Value;

std::vector<int> g_loaded;
std::set<int> g_failing;

template <int Id>
class RecordingModule : public QNWX::IQNModule {
public:
    int initModule() override {
        g_loaded.push_back(Id);
        return g_failing.count(Id) ? -1 : 0;
    }
    int uninitModule() override { return 0; }
};

template <int Id>
constexpr ModuleCenterEntry Entry() {
    return {Id, MakeModuleFactory<RecordingModule<Id>>, nullptr};
}

// Every module of the app's table that the start-up could load, and some it must not.
const ModuleCenterEntry kRecordingModules[] = {
    Entry<MODULE_APP>(),     Entry<MODULE_POSTER>(),  Entry<MODULE_USER>(),    Entry<MODULE_LOCAL>(),
    Entry<MODULE_HISTORY>(), Entry<MODULE_RCMMD>(),   Entry<MODULE_REPORT>(),  Entry<MODULE_SETTING>(),
    Entry<MODULE_DETAIL>(),  Entry<MODULE_CHANNEL>(),
};
const ModuleCenterTable kRecordingTable = {kRecordingModules,
                                           sizeof kRecordingModules / sizeof kRecordingModules[0], nullptr};

// The answers to "onNetworkChanged:" that reached an observer.
class NetworkHeard : public fnd::Subclass<NetworkHeard> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<NetworkHeard>("NetworkHeard", [](auto& ops) {
            ops.def("onNetworkChanged:", [](NetworkHeard& self, const Value& v) {
                self.heard.push_back(std::to_string(v.at(0).int_value()) + " " + v.at(1).text());
            });
        });
        return cls;
    }
    std::vector<std::string> heard;
};

class LogicAssistLayerTest : public shell_test::ShellTest {
protected:
    void TearDown() override {
        assist.reset();
        QNReachability::useInterfaceSource(nullptr);
        AssistLayer::resetLastReportedStatus();
        UIDeviceQN::setAdvertisingIdentifier("");
        g_loaded.clear();
        g_failing.clear();
        ShellTest::TearDown();
    }
    std::shared_ptr<AssistLayer> assist;
};

TEST_F(LogicAssistLayerTest, StartUpModulesLoadInOrderAndOnlyTheApplicationModuleStopsTheLaunch) {
    const std::vector<int> all = {MODULE_APP, MODULE_USER, MODULE_LOCAL, MODULE_HISTORY, MODULE_REPORT,
                                  MODULE_SETTING, MODULE_DETAIL};
    struct Case {
        std::set<int> failing;
        bool answer;
        std::vector<int> loaded;
    } cases[] = {
        {{}, true, all},
        {{MODULE_APP}, false, {MODULE_APP}},
        {{MODULE_USER, MODULE_DETAIL}, true, all},
        {{MODULE_LOCAL, MODULE_HISTORY, MODULE_REPORT, MODULE_SETTING}, true, all},
    };
    for (const Case& c : cases) {
        g_loaded.clear();
        g_failing = c.failing;
        {
            LogicLayer logic;
            EXPECT_EQ(logic.createLogicModules(&kRecordingTable), c.answer);
            EXPECT_EQ(g_loaded, c.loaded);
        }
        // The layer took the module system down with it.
        EXPECT_EQ(CModuleCenter::GetInstance(), nullptr);
    }
}

TEST_F(LogicAssistLayerTest, EnginePeerIdDerivesFromTheAdvertisingIdentifierFromSystemSixOn) {
    // The identifier is made once and kept in the data root.
    const std::string kept = UIDeviceQN::advertisingIdentifier();
    ASSERT_EQ(kept.size(), 36u);
    EXPECT_EQ(UIDeviceQN::advertisingIdentifier(), kept);
    std::string stored;
    ASSERT_TRUE(fnd::read_file(fnd::DataRoot::current().library() + "/advertising_identifier", stored));
    EXPECT_EQ(stored, kept + "\n");

    const std::string identifier = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    UIDeviceQN::setAdvertisingIdentifier(identifier);
    char derived[64] = {};
    ASSERT_EQ(em_make_peer_id(identifier.c_str(), static_cast<int>(identifier.size()), derived, sizeof derived), 0);
    // Below 6.0 first: the engine keeps a peer id once it has one.
    for (const char* version : {"5.1", "6.0", "7.1"}) {
        std::strcpy(device.system_version, version);
        host::set_device_info(&device);
        {
            LogicLayer logic;
            ASSERT_TRUE(logic.createLogicModules(&shell_test::kTable)) << version;
            // The engine keeps the derived id with its own kind letter after it.
            const std::string peer = dxe_get_peerid();
            EXPECT_EQ(peer.rfind(derived, 0) == 0, std::atof(version) >= 6.0) << version << " " << peer;
        }
    }
}

TEST_F(LogicAssistLayerTest, EachNewStatusIsReportedOnceAndARepeatIsDiscarded) {
    QNReachability::useInterfaceSource(wifi);
    auto heard = std::make_shared<NetworkHeard>();
    qn_protoRegHandlerOf(*heard, "onNetworkChanged:");
    AtStop([heard] { qn_protoUnregHandlerOf(*heard, "onNetworkChanged:"); });
    assist = AssistLayer::create();
    EXPECT_EQ(assist->getNetworkStatus(), 1);
    EXPECT_EQ(AssistLayer::lastReportedStatus(), -1);

    const fnd::NetworkInterface lo{"lo", "127.0.0.1", true, true};
    struct Step {
        std::vector<fnd::NetworkInterface> list;
        int status;
    } steps[] = {
        {{lo}, 0},                                                           // first: reported although 0
        {{lo, {"ww0", "10.64.1.2", true, false}}, 2},                        // cellular
        {{lo, {"ww0", "10.64.1.3", true, false}}, 2},                        // a new address, same status
        {{lo, {"ww0", "10.64.1.3", true, false}, {"wlan0", "192.168.1.21", true, false}}, 1},
    };
    for (const Step& step : steps) {
        wifi->set(step.list);
        for (int i = 0; i < 4; ++i) driver->runPosted();
        EXPECT_EQ(assist->getNetworkStatus(), step.status);
    }
    EXPECT_EQ(heard->heard, (std::vector<std::string>{"0 NotReachable", "2 ReachableViaWWAN", "1 ReachableViaWiFi"}));
    EXPECT_EQ(AssistLayer::lastReportedStatus(), 1);
}

}  // namespace
