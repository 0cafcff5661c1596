// The settings screen and the microblog sign-in page on the toolkit's
// driver: the real settings module (module 15) on the download engine,
// whose store also names the loopback stand-in of the two microblog
// services; a protocol centre that is the app's own but for the account
// module's sign-in state and member info (scripted) and a count of the
// cache clearings it passes on; the sign-in records in a temporary secret
// store; and a recording player layer that also notes, for each change it
// hears, what the user defaults held at that moment.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QN/QNFramework.h"
#include "host/foundation/defaults.h"
#include "host/foundation/secret_store.h"
#include "host/ui/navigation.h"
#include "host/ui/view_dump.h"
#include "host/ui/web_page.h"
#include "host/ui/web_view.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/Setting/CSetting.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI/MyShare/UI/ShareSupport.h"
#include "iVistelUI/MyShare/UI/SinaWeiboManager.h"
#include "iVistelUI/MyShare/UI/TCWeiboMananger.h"
#include "iVistelUI/support/screen_harness.h"
#include "support/share_services.h"

namespace setting_test {

inline constexpr const char* kSinaKey = "5523016478";
inline constexpr const char* kSinaSecret = "9c1e07b3a5d24f68e0b7c3a19d5f2e46";
inline constexpr const char* kTencentKey = "801437265";
inline constexpr const char* kTencentSecret = "3f8a2d6c91e04b7d5a2c8e1f6b9d0a47";
inline constexpr const char* kDefaultsKeys[] = {"enable_jump", "enable_finger"};

// The app's centre with the account module's two gets scripted and the cache clearings counted.
class SettingsCentre : public fnd::Subclass<SettingsCentre, ZVProtoCenter> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls =
            fnd::Class::make<SettingsCentre, ZVProtoCenter>("SettingsCentre", [](auto& ops) {
                ops.def("isLogined:", [](SettingsCentre& c) {
                    return c.accountLoaded ? fnd::Value::array({fnd::Value(c.signedIn ? 1 : 0), fnd::Value("")})
                                           : fnd::Value();
                });
                ops.def("getMemberInfo:", [](SettingsCentre& c) {
                    if (!c.accountLoaded) return fnd::Value();
                    return fnd::Value::array({fnd::Value(""), fnd::Value("诺维会员"), fnd::Value("nick"), fnd::Value(3),
                                              fnd::Value(c.expiry)});
                });
                ops.def("clearAppBuffers:", [](SettingsCentre& c, const fnd::Value& v) {
                    ++c.clearings;
                    c.ZVProtoCenter::clearAppBuffers(v);
                });
            });
        return cls;
    }
    bool accountLoaded = true;
    bool signedIn = false;
    std::string expiry = "0";
    int clearings = 0;
};

struct HeardChange {
    int kind;
    bool enabled;
    std::vector<std::optional<bool>> defaults;  // kDefaultsKeys' values then; none when unset
};

class RecordingPlayerLayer : public fnd::Subclass<RecordingPlayerLayer, PlayerLayer> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<RecordingPlayerLayer, PlayerLayer>("SettingsPlayerLayer");
        return cls;
    }
    void onPlayerSettingsChanged(int kind, bool enabled) override {
        changes.push_back({kind, enabled, Defaults()});
    }
    static std::vector<std::optional<bool>> Defaults() {
        std::vector<std::optional<bool>> values;
        for (const char* key : kDefaultsKeys) {
            fnd::Value v = fnd::UserDefaults::standard().object_for_key(key);
            values.push_back(v.is_nil() ? std::nullopt : std::optional<bool>(v.bool_value()));
        }
        return values;
    }
    std::vector<HeardChange> changes;
};

inline const ModuleCenterEntry kModules[] = {{MODULE_SETTING, MakeModuleFactory<CSetting>, nullptr}};
inline const ModuleCenterTable kTable = {kModules, 1, nullptr};

class SettingStackTest : public screen_test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(UsePhoneScreen(QN_RESOURCES_DIR));
        ASSERT_TRUE(QNFramework::getObj().initPropertyOfType(QNPropertyMessageBox));
        ASSERT_TRUE(services.start());
        std::vector<std::string> lines = services.settings("sina", kSinaKey, kSinaSecret);
        for (const std::string& l : services.settings("tencent", kTencentKey, kTencentSecret)) lines.push_back(l);
        ASSERT_TRUE(StartEngine(lines));
        CreateModules(kTable);
        QNFramework::getObj().setProtoCenter(settingsCentre);
        delegate->objProtoCenter = settingsCentre;
        AtStop([] { QNFramework::getObj().setProtoCenter(nullptr); });
        ASSERT_TRUE(qn_loadLogicModule(MODULE_SETTING));
        store = std::make_unique<fnd::SecretStore>(root + "/setting_secrets.plist");
        setShareSecretStore(store.get());
        for (const char* key : kDefaultsKeys) fnd::UserDefaults::standard().remove(key);
        // Without a tab container the modal pages come over the window's root.
        uiLayer->setCtrlApp(nullptr);
        QNFramework::getObj().setWindow(uiLayer->window());
        recorder = std::make_shared<RecordingPlayerLayer>();
        delegate->objPlayerLayer = recorder;
        nav = std::make_shared<ui::NavigationController>();
        nav->setNavigationBarHidden(true, false);
        nav->pushViewController(std::make_shared<ui::ViewController>(), false);
        ui::setRootViewController(window(), nav);
        driver->settle();
    }
    void TearDown() override {
        ui::setRootViewController(window(), nullptr);
        driver->advance(5);  // a toast fades out
        nav.reset();
        SinaWeiboManager::releaseSharedManager();
        TCWeiboMananger::releaseSharedManager();
        setShareSecretStore(nullptr);
        QNFramework::getObj().setWindow(nullptr);
        for (const char* key : kDefaultsKeys) fnd::UserDefaults::standard().remove(key);
        delegate->objPlayerLayer = player;
        // Whatever reached the stand-in came from the loopback address.
        for (const test_support::ShareRequest& r : services.requests()) EXPECT_EQ(r.peer, "127.0.0.1") << r.path;
        services.stop();
        ScreenTest::TearDown();
    }

    // Turns the loop (the HTTP client answers on it) until the condition holds; 10 s at most.
    bool WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 10000; ++i) {
            driver->runPosted();
            driver->advance(0.01);
            if (done()) return true;
            usleep(1000);
        }
        return done();
    }
    // The service's sign-in page shown in the window, its page loaded; null when none.
    ui::WebView* SignInPage() {
        for (ui::View* v : ui::findViewsByClass(window(), "UIWebView"))
            if (auto* web = dynamic_cast<ui::WebView*>(v); web && !web->isLoading())
                for (ui::View* d : ui::findViewsByClass(*web, "UIWebDocumentView"))
                    for (const ui::WebLink& link : dynamic_cast<ui::WebPageView&>(*d).links())
                        if (link.text == "授权") return web;
        return nullptr;
    }
    bool WaitSignInPage() {
        const bool shown = WaitFor([&] { return SignInPage() != nullptr; });
        driver->settle();
        return shown;
    }
    // A stored record of the second service that will not expire during the test.
    void StoreTencentRecord() {
        store->set(TCWeiboMananger::kAccessTokenItem, "stored-tencent");
        store->set(TCWeiboMananger::kUserIdItem, "1001");
        store->set(TCWeiboMananger::kOpenKeyItem, "open-1001");
        store->set(TCWeiboMananger::kExpireTimeItem, std::to_string(screen_test::kWallBase + 86400));
    }

    test_support::ShareServices services;
    std::unique_ptr<fnd::SecretStore> store;
    std::shared_ptr<SettingsCentre> settingsCentre = std::make_shared<SettingsCentre>();
    std::shared_ptr<RecordingPlayerLayer> recorder;
    std::shared_ptr<ui::NavigationController> nav;
};

}  // namespace setting_test
