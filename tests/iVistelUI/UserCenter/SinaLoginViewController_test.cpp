// The first microblog service's sign-in page over the services' loopback
// stand-in: presented modally, it hands itself to the service's manager,
// whose sign-in page comes over it; a success tells its delegate once and
// closes it, a refusal or a closed page closes it without a word, and once
// closed it hears the manager no more. Snapshot "sina-login", with its dump.
#include "iVistelUI/UserCenter/SinaLoginViewController.h"

#include <gtest/gtest.h>

#include <string>

#include "QN/QNCommonKits.h"
#include "setting_stack.h"

namespace {

// Counts the page's successes.
class SignInListener : public fnd::Subclass<SignInListener> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<SignInListener>("SignInListener", [](auto& ops) {
            ops.def("engineDidLogIn:", [](SignInListener& l, const fnd::Value& v) {
                ++l.told;
                l.nilArgument = v.is_nil();
            });
        });
        return cls;
    }
    int told = 0;
    bool nilArgument = false;
};

class SinaLoginTest : public setting_test::SettingStackTest {
protected:
    void Present() {
        page = std::make_shared<SinaLoginViewController>();
        page->setDelegate(listener);
        ASSERT_NE(nullptr, QNCommonKits::presentModalViewController1(page, "", false, nullptr, true));
        ASSERT_TRUE(WaitSignInPage());
    }
    bool Closed() {
        return WaitFor([&] { return nav->presentedViewController() == nullptr; }) && driver->settle();
    }
    void TearDown() override {
        page.reset();
        SettingStackTest::TearDown();
    }

    std::shared_ptr<SignInListener> listener = std::make_shared<SignInListener>();
    std::shared_ptr<SinaLoginViewController> page;
};

TEST_F(SinaLoginTest, ASuccessTellsTheDelegateOnceAndCloses) {
    Present();
    EXPECT_EQ(page.get(), SinaWeiboManager::sharedManager().delegate().lock().get());
    EXPECT_TRUE(page->navigationController()->isNavigationBarHidden());
    ASSERT_FALSE(Snapshot("sina-login").empty());
    ASSERT_TRUE(driver->tapLink(*SignInPage(), "授权"));
    ASSERT_TRUE(Closed());
    EXPECT_EQ(1, listener->told);
    EXPECT_TRUE(listener->nilArgument);
    EXPECT_TRUE(SinaWeiboManager::isBoundToApplication());
    // Closed, it is the manager's delegate no more.
    EXPECT_EQ(nullptr, SinaWeiboManager::sharedManager().delegate().lock());
    SinaWeiboManager::sharedManager().engineDidLogIn();
    EXPECT_EQ(1, listener->told);
}

TEST_F(SinaLoginTest, ARefusedOrClosedSignInClosesSilently) {
    for (bool refuse : {true, false}) {
        SCOPED_TRACE(refuse ? "refused" : "closed");
        services.setRefuseSignIn(refuse);
        Present();
        if (refuse) ASSERT_TRUE(driver->tapLink(*SignInPage(), "授权"));
        else ASSERT_TRUE(driver->tapText("取消"));
        ASSERT_TRUE(Closed());
        EXPECT_EQ(0, listener->told);
        EXPECT_FALSE(SinaWeiboManager::isBoundToApplication());
        driver->advance(2.1);  // the refusal's notice goes
    }
    EXPECT_TRUE(services.requestsTo("/sina/token").empty());
}

}  // namespace
