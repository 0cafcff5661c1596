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

class ChannelTest : public screen_test::PhoneOnWifiTest {
protected:
    void TearDown() override {
        ui::setRootViewController(window(), nullptr);
        nav.reset();
        screen.reset();
        ui::unregisterClassByName("iPhoneChannelViewController");
        PhoneOnWifiTest::TearDown();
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
};

}  // namespace channel_test
