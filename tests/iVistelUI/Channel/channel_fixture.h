// The channel screens on the toolkit's driver: the screen harness's scripted
// protocol centre, the build's artwork and theme, a phone of system 7.0 at
// 320 x 480 points, the framework's modal presenter, and Wi-Fi through the
// host's interface stand-in, read by the assist layer.
#pragma once

#include <cstring>

#include "QN/QNFramework.h"
#include "QN/QNReachability.h"
#include "QN/QNUI/QNUI.h"
#include "host/device_info.h"
#include "host/foundation/reachability.h"
#include "host/ui/navigation.h"
#include "host/ui/screen.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/Channel/iPhoneChannelViewController.h"
#include "iVistelUI/support/screen_harness.h"

namespace channel_test {

class ChannelTest : public screen_test::ScreenTest {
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
        nav.reset();
        screen.reset();
        ui::unregisterClassByName("iPhoneChannelViewController");
        driver->advance(1);  // a loading overlay let go fades out
        delegate->objAssistLayer.reset();
        QNReachability::useInterfaceSource(nullptr);
        ScreenTest::TearDown();
    }

    // The channel screen as the tab container makes it, by its class name, on its navigation controller.
    void MakeScreen() {
        registerChannelScreen();
        screen = std::dynamic_pointer_cast<iPhoneChannelViewController>(makePageOfClass("iPhoneChannelViewController"));
        ASSERT_NE(screen, nullptr);
        nav = std::make_shared<ui::NavigationController>();
        nav->pushViewController(screen, false);
    }

    std::shared_ptr<iPhoneChannelViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<fnd::ScriptedInterfaces> wifi = std::make_shared<fnd::ScriptedInterfaces>();
};

}  // namespace channel_test
