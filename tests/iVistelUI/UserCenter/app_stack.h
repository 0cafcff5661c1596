// The user centre's screens are pushed on the app's navigation stack: a
// QNZVNavigationController from the theme's layout, with a plain screen at
// its root so that a pushed one gets the container's "返回".
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "iVistelUI/Common/QNZVNavigationController.h"
#include "iVistelUI/support/screen_harness.h"

namespace screen_test {

class AppStackTest : public ScreenTest {
protected:
    // After the theme (or the phone) is in use.
    void MakeStack() {
        nav = QNZVNavigationBar::createControllerForMe();
        ASSERT_TRUE(nav);
        nav->pushViewController(std::make_shared<ui::ViewController>(), false);
        ui::setRootViewController(window(), nav);
        driver->settle();
    }
    void TearDown() override {
        ui::setRootViewController(window(), nullptr);
        driver->advance(5);  // a toast or a panel let go fades out
        nav.reset();
        ScreenTest::TearDown();
    }

    std::shared_ptr<QNZVNavigationController> nav;
};

}  // namespace screen_test
