// The launch of the application module on a virtual clock, for the tests of
// CApp and of the protocol centre: a temporary data root and bundle, the
// engine's store naming the service's bases, the app's protocol centre with
// an observer of the module's answers, and fakes of the catalogue modules
// that note what they are given.
//
// Wall-clock time is the virtual clock plus a base with half a second, so a
// reply delivered "at t" (just before t) counts as arriving at the whole
// second t, ahead of the timers due at t.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNFramework.h"
#include "host/device_info.h"
#include "host/foundation/data_root.h"
#include "host/foundation/date_format.h"
#include "host/foundation/http_client.h"
#include "host/foundation/resources.h"
#include "host/foundation/run_loop.h"
#include "iVistelLogic/App/CApp.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/DataProxy/HttpRequestContext.h"
#include "iVistelLogic/PlayerHost/PlayerLayerState.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "support/logic_home.h"
#include "support/sample_service.h"
#include "support/test_servers.h"

namespace app_test {

constexpr double kWallBase = 1700000000.5;

// What happened to the fakes, in order: "load 2", "rcmmd 首页", ...
inline std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

// The journal's lines that begin with prefix.
inline std::vector<std::string> Noted(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : Journal())
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

inline std::string Text(const qn_buffer& buffer) {
    const char* text = qn_buffer_get(&buffer);
    return text ? text : "";
}

template <int Id>
class FakeModule : public QNWX::IQNModule {
public:
    int initModule() override { return Journal().push_back("load " + std::to_string(Id)), 0; }
    int uninitModule() override { return 0; }
};
class FakePoster : public FakeModule<MODULE_POSTER> {
public:
    void SetAppInfo(const _APP_CONFIG_DATA& c) {
        Journal().push_back("poster " + std::to_string(c.loading_max_timeout) + " " + c.loading_bg);
    }
};
class FakeRcmmd : public FakeModule<MODULE_RCMMD> {
public:
    void SetRcmmdTab(const _MOVIE_DATA_MAIN_FRAME_TAB& tab) { Journal().push_back("rcmmd " + Text(tab.title)); }
};
class FakeChannel : public FakeModule<MODULE_CHANNEL> {
public:
    void ClearChannelTabs() {}
    void AddChannelTab(const _MOVIE_DATA_MAIN_FRAME_TAB& tab) { Journal().push_back("channel " + Text(tab.title)); }
};
class FakeLinkModules : public FakeModule<MODULE_LINKMODULES> {
public:
    void SetLinkModuleTabs(const std::list<tagLinkModuleTabInfo>& tabs) {
        std::string line = "links";
        for (const tagLinkModuleTabInfo& tab : tabs) line += " " + std::to_string(tab.type) + ":" + tab.title;
        Journal().push_back(line);
    }
};

inline const ModuleCenterEntry kModules[] = {
    {MODULE_APP, MakeModuleFactory<CApp>, nullptr},
    {MODULE_POSTER, MakeModuleFactory<FakePoster>, HandOverPoster<FakePoster>},
    {MODULE_RCMMD, MakeModuleFactory<FakeRcmmd>, HandOverRcmmd<FakeRcmmd>},
    {MODULE_CHANNEL, MakeModuleFactory<FakeChannel>, HandOverChannel<FakeChannel>},
    {MODULE_LOCAL, MakeModuleFactory<FakeModule<MODULE_LOCAL>>, nullptr},
    {MODULE_REPORT, MakeModuleFactory<FakeModule<MODULE_REPORT>>, nullptr},
    {MODULE_LINKMODULES, MakeModuleFactory<FakeLinkModules>, HandOverLinkModules<FakeLinkModules>},
};
inline const ModuleCenterTable kTable = {kModules, sizeof kModules / sizeof kModules[0], ReadMainFrame<CApp>};

// One answer as an observer got it.
struct Heard {
    std::string name;
    double at;        // virtual seconds
    fnd::Value value;
};

class Observer : public fnd::Subclass<Observer> {
public:
    static const fnd::Class& class_info();
    static const std::vector<std::string>& Names() {
        static const std::vector<std::string> names = {
            "rspStartPosterLoading:", "rspEndPosterLoading:", "rspCheckAbroadIP:", "rspChannelTitlePoster:",
            "rspUserBackgroundPoster:", "onAppStateChanged:"};
        return names;
    }
    std::vector<Heard> heard;
    const fnd::Clock* clock = nullptr;
    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const Heard& h : heard) n += h.name == name;
        return n;
    }
    std::vector<Heard> of(const std::string& name) const {
        std::vector<Heard> out;
        for (const Heard& h : heard)
            if (h.name == name) out.push_back(h);
        return out;
    }
};

inline const fnd::Class& Observer::class_info() {
    static const fnd::Class cls = fnd::Class::make<Observer>("AppLaunchObserver", [](auto& ops) {
        for (const std::string& name : Names())
            ops.def(name, [name](Observer& self, const fnd::Value& value) {
                self.heard.push_back({name, self.clock->now(), value});
            });
    });
    return cls;
}

class AppLaunch : public ::testing::Test, protected logic_test::LogicHome {
protected:
    void SetUp() override {
        Journal().clear();
        ASSERT_TRUE(MakeRoot("app_launch"));
        std::string bundle = root + "/app";
        std::filesystem::create_directories(bundle + "/Resource");
        std::filesystem::copy_file(std::string(VOD_SOURCE_DIR) + "/iVistelLogic/Resource/main_frame.xml",
                                   bundle + "/Resource/main_frame.xml");
        ASSERT_TRUE(test_support::write_file(
            bundle + "/Info.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>CFBundleVersion</key><string>3.6.1</string></dict></plist>\n"));
        fnd::ResourceBundle::set_main(bundle);
        device = host::read_host_device_info();
        std::strcpy(device.machine, "iPhone5,2");
        std::strcpy(device.model, "iPhone");
        device.frame_width = 320;
        device.frame_height = 568;
        device.screen_scale = 2;
        host::set_device_info(&device);
        AtStop([] {
            host::set_device_info(nullptr);
            setPlayerLayerPlaying(false);
        });
        configDir = root + "/Documents/.config/";
        cacheDir = root + "/Library/Caches/tmp/";
        std::filesystem::create_directories(configDir);

        fnd::set_date_source([c = clock] { return fnd::Date{kWallBase + c->now()}; });
        AtStop([] { fnd::set_date_source(nullptr); });
        StartClient(loop);
        InstallCentre();
        observer->clock = clock.get();
        Listen(observer);
        AtStop([] { CModuleCenter::DestroyInstance(); });  // the modules a launch made
    }
    void TearDown() override {
        StopHome();
        service.stop();
    }

    // The engine's store names base as every service base.
    void UseService(const std::string& base) {
        std::ofstream cfg(configDir + "dxe.cfg");
        for (const char* key : {"ui.service.config", "ui.service.version", "ui.service.picture", "ui.service.region"})
            cfg << key << "=" << base << "\n";
    }
    void UseSampleService() {
        ASSERT_TRUE(service.start()) << service.error();
        UseService("http://127.0.0.1:" + std::to_string(service.port()));
    }
    // A loopback port on which nothing listens.
    void UseNoService() { UseService("http://127.0.0.1:" + std::to_string(test_support::free_port())); }

    bool Launch() {
        CModuleCenter::CreateInstance(kTable);
        return QNWX::CQNModuleManager::GetInstance().LoadModule(MODULE_APP) == 0;
    }
    CApp* App() const { return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CApp>(MODULE_APP); }

    // Runs everything due up to t (virtual seconds since the start).
    void At(double t) { fnd::advance(loop, *clock, t - clock->now()); }

    void Hold(const std::string& path) {
        test_support::SampleReply held;
        held.hold = true;
        service.set_reply(path, held);
    }
    // Lets the held reply of path go just before t and runs its completion there.
    void DeliverAt(const std::string& path, double t) {
        At(t - 0.001);
        service.set_reply(path, {});
        WaitDone(path);
    }
    // Waits until the nth request of path (from 1) has been answered to its module.
    void WaitDone(const std::string& path, size_t nth = 1) { WaitServed(loop, service, path, nth); }
    void WaitHeard(const std::string& name, size_t count = 1) {
        loop.run_until([&] { return observer->count(name) >= count; });
    }

    std::string configDir, cacheDir;
    host::DeviceInfo device;
    std::shared_ptr<fnd::VirtualClock> clock = std::make_shared<fnd::VirtualClock>(0);
    fnd::RunLoop loop{clock};
    std::shared_ptr<Observer> observer = std::make_shared<Observer>();
    test_support::SampleService service;
};

}  // namespace app_test
