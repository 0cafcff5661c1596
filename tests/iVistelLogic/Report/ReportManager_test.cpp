// The usage-report manager, the report module and the device model texts,
// against the sample service's recorder: the statistics URLs of every event,
// none while the network is down, the ad queue one URL at a time, routing by
// monitor kind, the report module's ad URL and its handle.
#include "iVistelLogic/Report/ReportManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "iVistelLogic/Report/UIDeviceExtension.h"
#include "iVistelLogic/report_harness.h"
#include "manager/dxe_interface.h"
#include "platform/zs_network.h"
#include "platform/zs_url.h"

namespace {

using fnd::Value;
using report_test::ReportLaunch;
using Keys = std::vector<std::pair<std::string, std::string>>;

const char* const kAd = "/ad/imp.txt";

std::string UiVersion() {
    char text[256] = {};
    dxe_settings_get_str("system.ui_version", text);
    return text;
}

class UsageReports : public ReportLaunch {
protected:
    void SetUp() override {
        ReportLaunch::SetUp();
        std::strcpy(device.system_version, "7.0.4");
        host::set_device_info(&device);
        UseReportService();
        ASSERT_TRUE(LaunchModules());
        manager = ReportManager::sharedInstance();
    }
    Keys Base() const {
        return {{"u1", dxe_get_peerid()}, {"u2", "(null)"}, {"u3", "3.6.1"},
                {"u4", "iPhone5_2"},      {"u5", "0"},      {"u6", "7.0.4"}};
    }
    Keys Tail(int first) const {
        return {{"u" + std::to_string(first), UiVersion()}, {"u" + std::to_string(first + 1), dxe_get_version()}};
    }
    std::string AdUrl(int n) const { return base() + kAd + "?n=" + std::to_string(n); }
    std::vector<std::string> AdTargets() const {
        std::vector<std::string> out;
        for (const auto& r : RequestsOf(kAd)) out.push_back(r.target);
        return out;
    }
    void WaitAdsIdle() {
        loop.run_until([&] { return !manager->adInFlight(); });
    }
    std::shared_ptr<ReportManager> manager;
};

Keys Join(std::initializer_list<Keys> parts) {
    Keys all;
    for (const Keys& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(UsageReports, EveryEventGivesItsStatisticsUrlAndNoneLeavesWhileNotReachable) {
    Value ab = Value::array({Value("a"), Value("b")});
    EXPECT_TRUE(manager->reportLaunch());
    EXPECT_FALSE(manager->reportLaunch());
    EXPECT_TRUE(manager->reportPV(3, ab, Value("ignored")));
    EXPECT_TRUE(manager->reportPV(4, Value::array({}), Value()));
    EXPECT_TRUE(manager->reportPV(7, Value(), Value("p&q")));
    EXPECT_FALSE(manager->reportPV(7, ab, Value()));
    EXPECT_FALSE(manager->reportPV(0, ab, Value()));
    EXPECT_FALSE(manager->reportPV(19, ab, Value()));
    EXPECT_TRUE(manager->reportClick(2, Value::array({Value(5)}), Value(), Value("btn")));
    EXPECT_FALSE(manager->reportClick(2, ab, Value(9), Value()));
    EXPECT_TRUE(manager->reportAction(Value("share&u7=x"), Value("50% off")));
    EXPECT_FALSE(manager->reportAction(Value(), Value("x")));
    EXPECT_TRUE(manager->reportMoviePlay(1, Value(100), Value(2), 3, Value(45), Value("1.5"), 4));
    EXPECT_FALSE(manager->reportMoviePlay(1, Value(100), Value(2), 3, Value(), Value("1.5"), 4));
    EXPECT_TRUE(manager->reportRemoteNotification(Value::array({Value(9), Value(77)})));
    EXPECT_FALSE(manager->reportRemoteNotification(Value::array({Value(9)})));
    qnzv_report_action("app_xml_failed", "mainframe");
    qnzv_report_action("", "dropped");
    qnzv_report_action("no_user_data", "");

    wifi->set({{"lo", "127.0.0.1", true, true}});
    EXPECT_TRUE(manager->reportAction(Value("offline"), Value()));
    wifi->set({{"wlan0", "192.168.1.20", true, false}});
    EXPECT_TRUE(manager->reportAction(Value("online"), Value()));

    const std::map<std::string, Keys> expected = {
        {"iphone_launch", Join({Base(), Tail(7)})},
        {"iphone_pv 3", Join({Base(), {{"u7", "3"}, {"u8", "id1:a,id2:b"}}, Tail(10)})},
        {"iphone_pv 4", Join({Base(), {{"u7", "4"}, {"u8", ""}}, Tail(10)})},
        {"iphone_pv 7", Join({Base(), {{"u7", "7"}, {"u9", "p&q"}}, Tail(10)})},
        {"iphone_click 2", Join({Base(), {{"u7", "2"}, {"u10", "id1:5"}, {"u11", "btn"}}, Tail(12)})},
        {"iphone_action share&u7=x", Join({Base(), {{"u7", "share&u7=x"}, {"u8", "50% off"}}, Tail(9)})},
        {"iphone_action app_xml_failed", Join({Base(), {{"u7", "app_xml_failed"}, {"u8", "mainframe"}}, Tail(9)})},
        {"iphone_action no_user_data", Join({Base(), {{"u7", "no_user_data"}}, Tail(9)})},
        {"iphone_action online", Join({Base(), {{"u7", "online"}}, Tail(9)})},
        {"iphone_vod 1",
         Join({Base(),
               {{"u7", "1"}, {"u8", "100"}, {"u9", "2"}, {"u10", "3"}, {"u11", "45"}, {"u12", "1.5"}, {"u13", "4"}},
               Tail(14)})},
        {"iphone_notification_message", {{"u1", dxe_get_peerid()}, {"u2", "9"}, {"u3", "77"}, {"u4", UiVersion()}}},
    };
    ASSERT_TRUE(WaitRequests("/", expected.size()));
    std::map<std::string, Keys> got;
    for (const test_support::SampleRequest& r : RequestsOf("/")) {
        Keys keys = report_test::Query(r.target);
        ASSERT_FALSE(keys.empty());
        ASSERT_EQ(keys[0].first, "u") << r.target;
        std::string name = keys[0].second;
        if (name == "iphone_pv" || name == "iphone_click" || name == "iphone_action" || name == "iphone_vod")
            name += " " + keys[7].second;
        EXPECT_EQ(got.count(name), 0u) << name;
        got[name] = Keys(keys.begin() + 1, keys.end());
        EXPECT_EQ(r.target.find(' '), std::string::npos) << r.target;
    }
    for (const auto& [name, keys] : expected) EXPECT_EQ(got[name], keys) << name;
    EXPECT_EQ(got.size(), expected.size());  // "offline" never left
}

TEST_F(UsageReports, AdUrlsOfTheServiceLeaveOneAtATimeAndAFailedOneWaitsForTheNext) {
    Hold(kAd);
    for (int n = 1; n <= 3; ++n) manager->reportAdUrl(AdUrl(n), REPORT_AD_SERVICE);
    ASSERT_TRUE(WaitRequests(kAd, 1));
    EXPECT_TRUE(manager->adInFlight());
    EXPECT_EQ(manager->queuedAdCount(), 3u);
    service.set_reply(kAd, {});
    loop.run_until([&] { return manager->queuedAdCount() == 0 && !manager->adInFlight(); });
    EXPECT_EQ(AdTargets(), (std::vector<std::string>{"/ad/imp.txt?n=1", "/ad/imp.txt?n=2", "/ad/imp.txt?n=3"}));

    // A refused reply keeps its URL first; the next URL queued sends it again.
    test_support::SampleReply refused;
    refused.status = 500;
    service.set_reply(kAd, refused);
    manager->reportAdUrl(AdUrl(4), REPORT_AD_SERVICE);
    WaitAdsIdle();
    EXPECT_EQ(manager->queuedAdCount(), 1u);
    service.set_reply(kAd, {});
    manager->reportAdUrl(AdUrl(5), REPORT_AD_SERVICE);
    loop.run_until([&] { return manager->queuedAdCount() == 0 && !manager->adInFlight(); });
    std::vector<std::string> targets = AdTargets();
    EXPECT_EQ(std::vector<std::string>(targets.begin() + 3, targets.end()),
              (std::vector<std::string>{"/ad/imp.txt?n=4", "/ad/imp.txt?n=4", "/ad/imp.txt?n=5"}));

    // Type 0 of a manual report gains the app's and the system's facts.
    manager->reportAdManually(AdUrl(6), 0);
    WaitAdsIdle();
    EXPECT_EQ(AdTargets().back(),
              "/ad/imp.txt?n=6&u1=" + std::string(dxe_get_peerid()) + "&u2=3.6.1&u3=0&u4=7.0.4");
}

TEST_F(UsageReports, AdUrlsGoByMonitorKindAndOnlyHttpIsTaken) {
    ASSERT_TRUE(WaitRequests("/ad/iphone/xml/sdkconfig.xml", 1));  // the tracking client's configuration
    manager->reportAdUrl("ftp://127.0.0.1/ad/imp.txt?n=1", REPORT_AD_SERVICE);
    manager->reportAdUrl("", REPORT_AD_SERVICE);
    manager->reportAdUrl(AdUrl(2), 3);
    EXPECT_EQ(manager->queuedAdCount(), 0u);
    EXPECT_FALSE(manager->adInFlight());
    manager->reportAdUrl(AdUrl(3), REPORT_AD_MONITOR);
    ASSERT_TRUE(WaitRequests(kAd, 1));
    std::strcpy(device.system_version, "5.1.1");
    host::set_device_info(&device);
    manager->reportAdUrl(AdUrl(4), REPORT_AD_TRACKING);  // no tracking before 6.0
    std::strcpy(device.system_version, "6.0");
    host::set_device_info(&device);
    manager->reportAdUrl(AdUrl(5), REPORT_AD_TRACKING);
    ASSERT_TRUE(WaitRequests(kAd, 2));
    EXPECT_EQ(AdTargets(), (std::vector<std::string>{"/ad/imp.txt?n=3", "/ad/imp.txt?n=5"}));
    EXPECT_EQ(manager->queuedAdCount(), 0u);
}

TEST_F(UsageReports, TheReportModuleCompletesTheAdUrlAndHandsOnTheMonitorUrl) {
    auto* report = QNWX::CQNModuleManager::GetInstance().LoadModule(MODULE_REPORT) == 0
                       ? ZVModule<CReport>(MODULE_REPORT)
                       : nullptr;
    ASSERT_NE(report, nullptr);
    char device[256] = {}, encoded[256] = {};
    ASSERT_EQ(zs_get_os_version(device, sizeof device), 0);
    zs_url_encode(device, encoded, sizeof encoded);

    _AdReportInfo info;
    info.clicked = 1;
    info.playLength = 15;
    info.monitorKind = REPORT_AD_MONITOR;
    info.reportUrl = base() + kAd + "?id=5";
    info.monitorUrl = AdUrl(9);
    EXPECT_EQ(report->Report(info), 0);
    ASSERT_TRUE(WaitRequests(kAd, 2));
    WaitAdsIdle();
    std::vector<std::string> targets = AdTargets();
    std::string expected =
        "/ad/imp.txt?id=5&c=1&play_len=15&u1=" + std::string(dxe_get_peerid()) + "&u2=3.6.1&u3=0&u4=" + encoded;
    EXPECT_NE(std::find(targets.begin(), targets.end(), expected), targets.end()) << targets[0] << "\n" << expected;
    EXPECT_NE(std::find(targets.begin(), targets.end(), "/ad/imp.txt?n=9"), targets.end());

    info.clicked = 0;
    info.monitorUrl.clear();
    report->Report(info);
    ASSERT_TRUE(WaitRequests(kAd, 3));
    EXPECT_NE(AdTargets()[2].find("&c=0&play_len=15&"), std::string::npos) << AdTargets()[2];

    // The player's handle: the module's interface, the same each time.
    IReportHost* first = ZVHandleOf<IReportHost>(qn_protoCallGet("getReportHandle:", Value()));
    IReportHost* second = ZVHandleOf<IReportHost>(qn_protoCallGet("getReportHandle:", Value()));
    EXPECT_EQ(first, static_cast<IReportHost*>(report));
    EXPECT_EQ(first, second);
    EXPECT_EQ(qn_protoCallGet("switchReportTypeFromUI:", Value(3)), Value(0));
}

TEST(UIDeviceExtension, ModelCodesAndTextsFollowTheMachineName) {
    struct Case {
        const char* machine;
        int model;
        bool superHD;
        const char* text;
    };
    const Case cases[] = {
        {"iPhone5,2", 10, true, "iPhone5_2"}, {"iPad3,4", 13, true, "iPad3_4"}, {"iPhone6,1", 15, true, "iPhone6_1"},
        {"iPad1,1", 11, false, "iPad1_1"},    {"iPod5,1", 4, false, "iPod5_1"}, {"iPhone1,2", 6, false, "iPhone1_2"},
        {"x86_64", 14, false, "x86_64"},      {"iPhone2,2", 15, true, "iPhone2_2"},
    };
    host::DeviceInfo info = host::read_host_device_info();
    for (const Case& c : cases) {
        std::strcpy(info.machine, c.machine);
        host::set_device_info(&info);
        EXPECT_EQ(UIDeviceExtension::deviceModel(), c.model) << c.machine;
        EXPECT_EQ(UIDeviceExtension::isSupportSuperHD(), c.superHD) << c.machine;
        EXPECT_EQ(UIDeviceExtension::deviceModelStr(), c.text);
    }
    std::strcpy(info.machine, "iPhone5,2");
    info.frame_width = 320, info.frame_height = 568, info.screen_scale = 2;
    host::set_device_info(&info);
    EXPECT_TRUE(UIDeviceExtension::isIphone5());
    info.frame_height = 480;
    host::set_device_info(&info);
    EXPECT_FALSE(UIDeviceExtension::isIphone5());
    host::set_device_info(nullptr);
}

}  // namespace
