// A screen on the view toolkit's driver, for the tests of the screens and
// their shared views: the driver's clock and loop made first, wall-clock
// time following that clock from kWallBase, a temporary data root, a
// scripted protocol centre, and a test AppDelegate whose UI layer records
// what it is asked and whose player layer is the app's own over the
// recording player facade (every operation the player is sent is kept).
//
// ScriptedProtoCenter answers the requests and gets named in its table with
// the table's values, keeps every call in order, and posts responses (each
// reaches its observers unchanged in a later turn of the main loop), so a
// screen test scripts the service's side without modules.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "QN/QNFramework.h"
#include "QN/QNProtoCenter.h"
#include "QN/QNUI/QNUI.h"
#include "host/device_info.h"
#include "host/foundation/date_format.h"
#include "host/foundation/object.h"
#include "host/foundation/resources.h"
#include "host/foundation/value.h"
#include "host/ui/driver.h"
#include "host/ui/image.h"
#include "host/ui/renderer.h"
#include "host/ui/screen.h"
#include "host/ui/view_dump.h"
#include "QN/QNReachability.h"
#include "host/foundation/reachability.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI-HD/recording_player_facade.h"
#include "support/logic_home.h"
#include "support/checked_snapshot.h"

namespace screen_test {

constexpr double kWallBase = 1700000000;

struct ProtoCall {
    std::string selector;
    fnd::Value param;
};

class ScriptedProtoCenter : public QNProtoCenter {
public:
    using Answer = std::function<fnd::Value(const fnd::Value& param)>;

    // The operations the screens may call, with their first answers (nil for
    // a request), and the responses the test will post.
    ScriptedProtoCenter(const std::vector<std::pair<std::string, fnd::Value>>& table,
                        const std::vector<std::string>& responses) {
        for (const auto& [selector, answer] : table) answers_[selector] = [answer](const fnd::Value&) { return answer; };
        cls_ = std::make_unique<fnd::Class>(
            fnd::Class::make<ScriptedProtoCenter, QNProtoCenter>("ScriptedProtoCenter", [&](auto& ops) {
                for (const auto& entry : table) {
                    const std::string selector = entry.first;
                    ops.def(selector, [selector](ScriptedProtoCenter& self, const fnd::Value& param) {
                        return self.call(selector, param);
                    });
                }
                for (const std::string& name : responses)
                    ops.def(name, [](ScriptedProtoCenter&, const fnd::Value& payload) { return payload; });
            }));
    }
    const fnd::Class& object_class() const override { return *cls_; }

    // A new answer of an operation of the table (a test failure for another name).
    void setAnswer(const std::string& selector, fnd::Value answer) {
        setAnswer(selector, [answer](const fnd::Value&) { return answer; });
    }
    void setAnswer(const std::string& selector, Answer answer) {
        std::lock_guard<std::mutex> lock(callsLock_);
        auto it = answers_.find(selector);
        ASSERT_NE(it, answers_.end()) << selector << " is not in the table";
        it->second = std::move(answer);
    }
    // Posts a response of the responses' list to the main loop; false when it is not listed.
    bool respond(const std::string& name, const fnd::Value& value = fnd::Value()) {
        return qn_protoCallRsp(name, value);
    }

    // The parameters of the calls of that name, in order. Screens also call
    // from worker threads (the tab badges' counts), so the record is locked.
    std::vector<fnd::Value> callsOf(const std::string& selector) const {
        std::lock_guard<std::mutex> lock(callsLock_);
        std::vector<fnd::Value> out;
        for (const ProtoCall& c : calls_)
            if (c.selector == selector) out.push_back(c.param);
        return out;
    }
    // Every call so far, in order.
    std::vector<ProtoCall> calls() const {
        std::lock_guard<std::mutex> lock(callsLock_);
        return calls_;
    }
    void clearCalls() {
        std::lock_guard<std::mutex> lock(callsLock_);
        calls_.clear();
    }

private:
    fnd::Value call(const std::string& selector, const fnd::Value& param) {
        Answer answer;
        {
            std::lock_guard<std::mutex> lock(callsLock_);
            calls_.push_back({selector, param});
            answer = answers_.at(selector);
        }
        return answer(param);
    }

    mutable std::mutex callsLock_;
    std::vector<ProtoCall> calls_;

    std::unique_ptr<fnd::Class> cls_;
    std::map<std::string, Answer, std::less<>> answers_;
};

// A UI layer that keeps the form sheets and moves it is asked for.
class RecordingUILayer : public fnd::Subclass<RecordingUILayer, UILayer> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<RecordingUILayer, UILayer>("RecordingUILayer");
        return cls;
    }
    void presentModalFormSheetWith(std::shared_ptr<ui::ViewController> controller, bool) override {
        formSheets.push_back(std::move(controller));
    }
    void dismissModalFormSheetAnimated(bool) override { ++formSheetDismissals; }
    void gotoLocalUIAnimated(bool) override { ++localUIRequests; }

    std::vector<std::shared_ptr<ui::ViewController>> formSheets;
    int formSheetDismissals = 0;
    int localUIRequests = 0;
};

class ScreenTest : public ::testing::Test, protected logic_test::LogicHome {
protected:
    // The centre's table and responses; a test fixture overrides them.
    virtual std::vector<std::pair<std::string, fnd::Value>> CentreTable() const { return {}; }
    virtual std::vector<std::string> CentreResponses() const { return {}; }

    void SetUp() override {
        driver = std::make_unique<ui::Driver>();
        ASSERT_TRUE(MakeRoot("screen"));
        fnd::set_date_source([this] { return fnd::Date{kWallBase + driver->now()}; });
        AtStop([] { fnd::set_date_source(nullptr); });
        centre = std::make_shared<ScriptedProtoCenter>(CentreTable(), CentreResponses());
        QNFramework::getObj().setProtoCenter(centre);
        delegate = std::make_shared<AppDelegate>();
        uiLayer = std::make_shared<RecordingUILayer>();
        player = PlayerLayer::initWithUILayer(uiLayer);
        delegate->objUILayer = uiLayer;
        delegate->objPlayerLayer = player;
        delegate->objProtoCenter = centre;
        ui::setApplicationDelegate(delegate);
        driver->drive(uiLayer->window());
    }
    void TearDown() override {
        ui::setApplicationDelegate(nullptr);
        delegate.reset();
        player.reset();
        uiLayer.reset();
        QNFramework::getObj().setProtoCenter(nullptr);
        StopHome();
        driver.reset();
    }

    ui::Window& window() { return *uiLayer->window(); }
    // The build's artwork (the resources folder) as the main bundle, and
    // theme 0 in the delegate's theme table.
    void UseTheme(const char* resources) {
        fnd::ResourceBundle::set_main(resources);
        ui::Image::clear_named_cache();
        delegate->objThemeLib = std::make_shared<ThemeLib>();
        delegate->objThemeLib->LoadThemeLib(0);
    }
    // The tab pages' phone: a 320 x 480 screen at scale 2 on system 7.0 as
    // the device facts (put back when the test ends), the build's artwork and
    // theme, and the kit with its modal presenter.
    void UsePhoneScreen(const char* resources) {
        device = host::read_host_device_info();
        std::strcpy(device.system_version, "7.0");
        device.frame_width = 320;
        device.frame_height = 480;
        device.screen_scale = 2;
        host::set_device_info(&device);
        ui::Screen::refreshMain();
        AtStop([] { host::set_device_info(nullptr); });
        UseTheme(resources);
        qn_ui_install();
        ASSERT_TRUE(QNFramework::getObj().initPropertyOfType(QNPropertyModalViewControl));
    }
    // The player layer plays a local file through the recording facade
    // (playing from its short start delay on), or the facade ends it.
    void SetPlayerPlaying(bool playing) {
        if (playing) {
            ASSERT_TRUE(player->playVideo(fnd::Value::array({fnd::Value(PLAY_TYPE_LOCAL_FILE), fnd::Value("/tmp/a.mp4")}),
                                          nullptr));
            driver->advance(PlayerLayer::kPlayingDelay);
            ASSERT_TRUE(player->isPlaying());
        } else if (auto f = facade()) {
            f->end(fnd::Value());
        }
    }
    // The facade of the last play request; null before one.
    static std::shared_ptr<shell_test::RecordingPlayerFacade> facade() {
        return shell_test::RecordingPlayerFacade::latest();
    }
    // The window drawn at scale 2 as <name>.png in the snapshot folder, with
    // its tree dump as <name>.txt, for people to look at; the PNG's path, "" on failure.
    std::string Snapshot(const std::string& name) {
        std::shared_ptr<ui::Bitmap> picture = ui::Renderer::renderWindow(window(), 2);
        if (!picture) return "";
        std::ofstream(ui::snapshotDirectory() + "/" + name + ".txt") << driver->dump();
        return vod_test::CheckedSnapshot(window(), *picture, 2, name);
    }

    shell_test::RecordingFacadeClass facadeClass;  // the player facade's class while the test runs
    host::DeviceInfo device;                       // the facts UsePhoneScreen set
    std::unique_ptr<ui::Driver> driver;
    std::shared_ptr<ScriptedProtoCenter> centre;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<RecordingUILayer> uiLayer;
    std::shared_ptr<PlayerLayer> player;
};

#ifdef QN_RESOURCES_DIR
// The tab pages' phone (UsePhoneScreen) on Wi-Fi: the host's interface
// stand-in has a loopback and a wireless interface up, read by the assist
// layer, so the screens see a network; a test may change the interfaces.
// For the tests built with the artwork's folder.
class PhoneOnWifiTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(UsePhoneScreen(QN_RESOURCES_DIR));
        wifi->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
        QNReachability::useInterfaceSource(wifi);
        delegate->objAssistLayer = AssistLayer::create();
    }
    void TearDown() override {
        ui::setRootViewController(window(), nullptr);
        driver->advance(1);  // a loading overlay or a panel let go fades out
        delegate->objAssistLayer.reset();
        QNReachability::useInterfaceSource(nullptr);
        ScreenTest::TearDown();
    }

    std::shared_ptr<fnd::ScriptedInterfaces> wifi = std::make_shared<fnd::ScriptedInterfaces>();
};
#endif

}  // namespace screen_test
