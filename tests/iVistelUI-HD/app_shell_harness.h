// The application shell on the view toolkit's driver, for the tests of the
// UI layer, the tab container and the launch poster: the driver's clock and
// loop made first, then a temporary data root and bundle (with the drawn
// artwork), the application and poster modules over the sample service
// (which is every service host, the statistics and ad hosts too), the report
// manager on the test's HTTP client, and an AppDelegate holding the test's
// UILayer and a recording player layer. Wall-clock time follows the
// driver's clock from kWallBase.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/device_info.h"
#include "host/foundation/app_life.h"
#include "host/foundation/date_format.h"
#include "host/foundation/defaults.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/reachability.h"
#include "host/foundation/resources.h"
#include "host/ui/device.h"
#include "host/ui/driver.h"
#include "host/ui/image.h"
#include "host/ui/renderer.h"
#include "host/ui/screen.h"
#include "host/ui/screen_script.h"
#include "iVistelCommon/poster/PosterViewController.h"
#include "iVistelLogic/App/CApp.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/Poster/CPoster.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "support/logic_home.h"
#include "support/sample_service.h"
#include "support/test_servers.h"
#include "support/checked_snapshot.h"

void ZVPosterUseInterfaceSource(std::shared_ptr<fnd::InterfaceSource> source);

namespace shell_test {

namespace fs = std::filesystem;
constexpr double kWallBase = 1700000000;

// A player layer that keeps what it is asked and plays as the test says.
class RecordingPlayer : public fnd::Subclass<RecordingPlayer, PlayerLayer> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<RecordingPlayer, PlayerLayer>("RecordingPlayer");
        return cls;
    }
    bool isPlaying() const override { return playing; }
    std::shared_ptr<ui::ViewController> ctrlPlayer() const override { return playing ? screen : nullptr; }
    bool pausePlayer() override { return ++pauses, pauseSucceeds; }
    void resumePlayer() override { ++resumes; }
    bool playVideo(const fnd::Value& params, const fnd::Ref&, ui::ViewController* presenter, bool) override {
        plays.push_back(params);
        presenters.push_back(presenter);
        return true;
    }
    bool playing = false;
    bool pauseSucceeds = true;
    int pauses = 0, resumes = 0;
    std::shared_ptr<ui::ViewController> screen = std::make_shared<ui::ViewController>();
    std::vector<fnd::Value> plays;
    std::vector<ui::ViewController*> presenters;
};

inline const ModuleCenterEntry kModules[] = {
    {MODULE_APP, MakeModuleFactory<CApp>, nullptr},
    {MODULE_POSTER, MakeModuleFactory<CPoster>, HandOverPoster<CPoster>},
};
inline const ModuleCenterTable kTable = {kModules, sizeof kModules / sizeof kModules[0], ReadMainFrame<CApp>};

inline const char* const kMainFrame = "/json3_6/main_frame.json";
inline const char* const kAdList = "/adlistrequest";

class ShellTest : public ::testing::Test, protected logic_test::LogicHome {
protected:
    void SetUp() override {
        driver = std::make_unique<ui::Driver>();
        ASSERT_TRUE(MakeRoot("app_shell"));
        bundle = root + "/app";
        fs::create_directories(bundle + "/Resource");
        fs::copy_file(std::string(VOD_SOURCE_DIR) + "/iVistelLogic/Resource/main_frame.xml",
                      bundle + "/Resource/main_frame.xml");
        ASSERT_TRUE(test_support::write_file(
            bundle + "/Info.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>CFBundleVersion</key><string>3.6.1</string></dict></plist>\n"));
        for (const auto& art : fs::directory_iterator(QN_RESOURCES_DIR))
            if (art.is_regular_file()) fs::create_symlink(art.path(), bundle + "/" + art.path().filename().string());
        fnd::ResourceBundle::set_main(bundle);
        ui::Image::clear_named_cache();
        device = host::read_host_device_info();
        std::strcpy(device.machine, "iPhone4,1");
        std::strcpy(device.model, "iPhone");
        std::strcpy(device.system_version, "7.0");
        device.frame_width = 320;
        device.frame_height = 480;
        device.screen_scale = 2;
        host::set_device_info(&device);
        ui::Screen::refreshMain();
        AtStop([] { host::set_device_info(nullptr); });
        configDir = root + "/Documents/.config/";
        cacheDir = root + "/Library/Caches/tmp/";
        fs::create_directories(configDir);
        fs::create_directories(cacheDir + "ads");
        fnd::set_date_source([this] { return fnd::Date{kWallBase + driver->now()}; });
        AtStop([] { fnd::set_date_source(nullptr); });
        for (const char* key : {PosterViewController::kAdsIndexKey, PosterViewController::kAdsShowCountsKey})
            fnd::UserDefaults::standard().remove(key);
        StartClient(driver->loop());
        InstallCentre();
        wifi->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
        ZVPosterUseInterfaceSource(wifi);
        ReportManager::useInterfaceSource(wifi);
        ReportManager::useHttpClient(client.get());
        AtStop([] {
            qn_releaseGlobalClassObject(ReportManager::class_info());
            ReportManager::useHttpClient(nullptr);
            ReportManager::useInterfaceSource(nullptr);
            ZVPosterUseInterfaceSource(nullptr);
        });
        ASSERT_TRUE(service.start()) << service.error();
        std::ofstream cfg(configDir + "dxe.cfg");
        for (const char* key : {"ui.service.config", "ui.service.version", "ui.service.picture", "ui.service.region",
                                "ui.service.stat", "ui.service.ad"})
            cfg << key << "=" << Base() << "\n";
        cfg << POSTER_AD_HOST_KEY << "=127.0.0.1:" << service.port() << "\n";
    }
    void TearDown() override {
        if (layer) DrainCountReads();
        if (delegate) {
            delegate->objUILayer.reset();
            delegate->objPlayerLayer.reset();
        }
        layer.reset();
        ui::setApplicationDelegate(nullptr);
        PosterViewController::resetLaunchState();
        CModuleCenter::DestroyInstance();
        StopHome();
        service.stop();
        driver.reset();
    }

    // The app's whole module table, on a device of that system version (after SetUp).
    void UseSystemModulesOn(const char* systemVersion) {
        std::strcpy(device.system_version, systemVersion);
        host::set_device_info(&device);
        table = &CModuleCenter::SystemModules();
    }

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(service.port()); }

    // The test's own launch-ad list: one ad with these fields, every URL on
    // the service; its report URLs are "/ad/imp.txt?k=" and the report's name.
    void ServeAd(int action, const std::string& actionUrl, const std::string& deleteTime, int holdSeconds = 3,
                 int intervalValid = 1, int interval = 30) {
        test_support::SampleReply reply;
        reply.body_file = service.state_dir() + "/ads.xml";
        reply.content_type = "text/xml";
        std::string del = deleteTime.empty() ? "" : "<materialDelTime>" + deleteTime + "</materialDelTime>";
        ASSERT_TRUE(test_support::write_file(
            reply.body_file,
            "<page><ads><ad_info><ad_url action=\"" + std::to_string(action) + "\" ad_id=\"7\">" + actionUrl +
                "</ad_url><title>开机广告</title>"
                "<url_big_poster>$SERVICE_BASE/ads/launch_2.jpg</url_big_poster>"
                "<ad_click_tj_url>$SERVICE_BASE/ad/imp.txt?k=imp</ad_click_tj_url>"
                "<ad_other_tj_url>$SERVICE_BASE/ad/imp.txt?k=other</ad_other_tj_url>"
                "<ad_other_tj_click_url>$SERVICE_BASE/ad/imp.txt?k=otherclick</ad_other_tj_click_url>"
                "<endPv>$SERVICE_BASE/ad/imp.txt?k=endpv</endPv><endLink>$SERVICE_BASE/ad/imp.txt?k=endlink</endLink>"
                "<holdSeconds>" + std::to_string(holdSeconds) + "</holdSeconds>"
                "<isValidShowAdsInternalWhenActiveApp>" + std::to_string(intervalValid) +
                "</isValidShowAdsInternalWhenActiveApp><showAdsInternalWhenActiveApp>" +
                std::to_string(interval) + "</showAdsInternalWhenActiveApp>" + del + "</ad_info></ads></page>"));
        service.set_reply(kAdList, reply);
    }
    // The ad picture already on the device, as a fetch of an earlier launch
    // left it, and the same picture served (a drawn one, so that it decodes).
    std::string PlaceAdPicture() {
        std::string path = cacheDir + "ads/launch_2.jpg";
        const std::string drawn = std::string(QN_RESOURCES_DIR) + "/Default.png";
        fs::copy_file(drawn, path, fs::copy_options::overwrite_existing);
        test_support::SampleReply reply;
        reply.body_file = drawn;
        reply.content_type = "image/png";
        service.set_reply("/ads/launch_2.jpg", reply);
        return path;
    }
    // Milliseconds since 1970 at the driver's time plus seconds, as text.
    std::string MillisFromNow(double seconds) const {
        return std::to_string(static_cast<long long>((kWallBase + driver->now() + seconds) * 1000));
    }
    void Hold(const std::string& path) {
        test_support::SampleReply held;
        held.hold = true;
        service.set_reply(path, held);
    }

    // URLs the app opens outside go to a script that appends each, one a
    // line, to the file whose path it answers ("" when it cannot be set up).
    std::string UseRecordingOpener() {
        const std::string opened = root + "/opened.txt", opener = root + "/opener.sh";
        if (!test_support::write_file(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + opened + "\n")) return "";
        fs::permissions(opener, fs::perms::owner_all);
        fnd::Application::shared().set_url_opener(opener);
        AtStop([] { fnd::Application::shared().set_url_opener("/usr/bin/xdg-open"); });
        return opened;
    }
    // The shell as the start-up makes it: UI layer, modules, then the UI put up.
    void StartShell() {
        delegate = std::make_shared<AppDelegate>();
        ui::setApplicationDelegate(delegate);
        layer = UILayer::create();
        delegate->objUILayer = layer;
        delegate->objPlayerLayer = player;
        delegate->objProtoCenter = centre;
        driver->drive(layer->window());
        CModuleCenter::CreateInstance(*table);
        ASSERT_EQ(QNWX::CQNModuleManager::GetInstance().LoadModule(MODULE_APP), 0);
        layer->appUIBegin();
        driver->runPosted();
    }
    // Started, with the main frame in: the tab container shows.
    void StartToTabs() {
        Hold(kMainFrame);
        StartShell();
        driver->advance(6);  // the application module asks for the main frame once it has its domains
        service.set_reply(kMainFrame, {});
        WaitServed(driver->loop(), service, kMainFrame);
        AdvanceUntilTabs();
        driver->settle();
        ASSERT_EQ(layer->currentViewCtrl(), layer->ctrlApp().get());
    }
    // The module hands the main frame over no sooner than its shortest showing time.
    void AdvanceUntilTabs() {
        for (int i = 0; i < 80 && layer->currentViewCtrl() != layer->ctrlApp().get(); ++i) driver->advance(0.25);
    }
    // Turns the loop until the condition holds, or a bound of waiting passes;
    // the condition then. The bound is 60 s of real time: a loaded machine's
    // engine threads may take seconds to answer (10,000 turns of the loop
    // were too few there).
    template <class Condition>
    bool Until(Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            driver->runPosted();
            usleep(1000);
        }
        return done();
    }
    // Turns the loop until the UI layer's task-count reads have come back.
    void DrainCountReads() { ASSERT_TRUE(Until([this] { return layer->countReadsInFlight() == 0; })); }
    void WaitDone(const std::string& path, size_t nth = 1) { WaitServed(driver->loop(), service, path, nth); }
    // The UI layer's window, with the alert window over it while an alert
    // shows, drawn at scale 2 into the snapshot folder, for people to look
    // at; the path, "" on failure.
    std::string Snapshot(const std::string& name) {
        std::shared_ptr<ui::Bitmap> picture = ui::renderScreen(*layer->window(), 2);
        return picture ? vod_test::CheckedSnapshot(*layer->window(), *picture, 2, name, true) : "";
    }
    // Waits until path has count requests, turning the loop meanwhile.
    bool WaitRequests(const std::string& path, size_t count) {
        for (int i = 0; i < 10000 && service.request_count(path) < count; ++i) {
            driver->runPosted();
            usleep(1000);
        }
        return service.request_count(path) >= count;
    }
    // The statistics requests (the service's root path) whose query holds the text.
    size_t StatsWith(const std::string& text) const {
        size_t n = 0;
        for (const test_support::SampleRequest& r : service.requests())
            if (r.target.rfind("/?", 0) == 0 && r.target.find(text) != std::string::npos) ++n;
        return n;
    }

    std::unique_ptr<ui::Driver> driver;
    std::string bundle, configDir, cacheDir;
    host::DeviceInfo device;
    std::shared_ptr<fnd::ScriptedInterfaces> wifi = std::make_shared<fnd::ScriptedInterfaces>();
    test_support::SampleService service;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<UILayer> layer;
    std::shared_ptr<RecordingPlayer> player = std::make_shared<RecordingPlayer>();
    const ModuleCenterTable* table = &kTable;  // the modules StartShell registers
};

// Names of the notifications posted, in order, while it lives.
class NotificationLog {
public:
    explicit NotificationLog(std::vector<std::string> names) {
        for (const std::string& name : names)
            fnd::NotificationCenter::default_center().add_observer(
                name, nullptr, [this, name](const fnd::Notification&) { heard.push_back(name); }, this);
    }
    ~NotificationLog() { fnd::NotificationCenter::default_center().remove_observer(this); }
    std::vector<std::string> heard;
};

}  // namespace shell_test
