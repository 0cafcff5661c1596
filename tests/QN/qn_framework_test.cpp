#include "QN/QNFramework.h"

#include <gtest/gtest.h>

#include "QN/QNCTimer.h"
#include "QN/QNFrameworkConfig.h"

namespace {

class Shared : public fnd::Subclass<Shared> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Shared>("Shared");
        return cls;
    }
};

class SharedChild : public fnd::Subclass<SharedChild, Shared> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<SharedChild, Shared>("SharedChild");
        return cls;
    }
};

// A class without a default constructor: no shared instance can be made of it.
class Unmakeable : public fnd::Subclass<Unmakeable> {
public:
    explicit Unmakeable(int) {}
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Unmakeable>("Unmakeable");
        return cls;
    }
};

// Nothing else in this program draws a number, so this is the process's first draw.
TEST(QNFramework, UniqueNumbersStartAtOneAndFollowEachOther) {
    EXPECT_EQ(qn_getUniqueNumber(), 1u);
    EXPECT_EQ(qn_getUniqueNumber(), 2u);
}

// What the application delegate does at launch: the services in its order,
// then the look settings, the alert insets by read, change and write back.
void configQNFramework() {
    QNFramework& framework = QNFramework::getObj();
    framework.setProtoCenter(std::make_shared<QNProtoCenter>());
    for (int type : {1, 2, 4, 5, 3}) framework.initPropertyOfType(type);
    QNFrameworkConfig& config = *QNFramework::getConfig();
    config.imgLoadingAnimateLogo = "loading_ani_logo";
    config.imgLoadingAnimateGray = "loading_ani_gray";
    config.imgLoadingAnimateWhite = "loading_ani_white";
    config.imgCheckButtonChecked = "check_down";
    config.imgCheckButtonUnchecked = "check_normal";
    config.imgAlertBK = "msg_wnd_white_bg";
    config.imgNaviBackBtnNormal = "navi_back_normal";
    config.imgNaviBackBtnDown = "navi_back_pressdown";
    _tagSQNValueConfig block = config.QNVC();
    block.sAlertInsets = {73, 30, 30, 30};
    config.setQNVC(block);
}

TEST(QNFramework, TheConfigurationStartsWithItsDefaults) {
    const QNFrameworkConfig& config = *QNFramework::getConfig();
    const _tagSQNValueConfig& vc = config.QNVC();
    EXPECT_EQ(vc.fNaviDefHeight, 44);
    EXPECT_EQ(vc.fQNTableCellDefHeight, 44);
    EXPECT_EQ(vc.fBarShadowHeight, 4);
    EXPECT_EQ(vc.fQNActivityIndicatorViewFontSize, 13);
    EXPECT_EQ(vc.fNaviBackBtnMaxWidth, 150);
    EXPECT_EQ(vc.fTabBarDefHeight, 0);
    EXPECT_EQ(vc.sAlertInsets.top, 0);
    EXPECT_EQ(vc.fQNTableHeaderDefHeight, 0);
    EXPECT_EQ(config.imgNaviBK, "navi_bk");
    EXPECT_EQ(config.imgRefreshHeaderDefaultArrow, "refresh_arrow_down");
    EXPECT_TRUE(config.imgAlertBK.empty());
    ASSERT_TRUE(config.clrNaviBtnText.has_value());
    EXPECT_FLOAT_EQ(config.clrNaviBtnText->red, 225 / 255.0f);
    EXPECT_FLOAT_EQ(config.clrNaviBtnText->alpha, 0.95f);
    EXPECT_FALSE(config.clrQNTableBK.has_value());
    EXPECT_FALSE(config.fontNaviButton.has_value());
}

TEST(QNFramework, StartUpMakesTheServicesOnceAndNeverTheObjectRegister) {
    QNFramework& framework = QNFramework::getObj();
    configQNFramework();
    EXPECT_EQ(framework.objRegister(), nullptr);
    ASSERT_NE(framework.procMsgBox(), nullptr);
    ASSERT_NE(framework.cTimer(), nullptr);
    EXPECT_TRUE(framework.cTimer()->is_member_of(QNCTimer::class_info()));
    EXPECT_NE(framework.messageBox(), nullptr);
    EXPECT_NE(framework.modalViewControl(), nullptr);
    EXPECT_NE(framework.reporter(), nullptr);
    EXPECT_NE(framework.procMsgBox(), framework.messageBox());
    EXPECT_EQ(QNFramework::getConfig()->QNVC().sAlertInsets.top, 73);
    EXPECT_EQ(QNFramework::getConfig()->QNVC().sAlertInsets.right, 30);
    EXPECT_EQ(QNFramework::getConfig()->QNVC().fNaviDefHeight, 44);  // the rest of the block kept

    fnd::Ref box = framework.procMsgBox();
    std::shared_ptr<QNCTimer> timers = framework.cTimer();
    EXPECT_TRUE(framework.initPropertyOfType(1));
    EXPECT_EQ(framework.procMsgBox(), box);
    for (int type : {6, 7, -1}) EXPECT_TRUE(framework.initPropertyOfType(type));
    EXPECT_EQ(framework.objRegister(), nullptr);
    EXPECT_EQ(framework.cTimer(), timers);
    framework.setProtoCenter(nullptr);
}

TEST(QNFramework, TheWindowIsNotOwned) {
    QNFramework& framework = QNFramework::getObj();
    auto window = std::make_shared<Shared>();
    framework.setWindow(window);
    EXPECT_EQ(framework.window(), window);
    window.reset();
    EXPECT_EQ(framework.window(), nullptr);
}

TEST(QNFramework, OneSharedObjectPerExactClass) {
    QNFramework& framework = QNFramework::getObj();
    EXPECT_EQ(framework.getGlobalClassObj(Shared::class_info()), nullptr);
    EXPECT_FALSE(framework.removeGlobalClassObj(Shared::class_info()));
    EXPECT_FALSE(framework.addGlobalClassObj(nullptr));

    auto first = std::make_shared<Shared>();
    EXPECT_TRUE(framework.addGlobalClassObj(first));
    EXPECT_FALSE(framework.addGlobalClassObj(std::make_shared<Shared>()));
    EXPECT_EQ(framework.getGlobalClassObj(Shared::class_info()), first);
    EXPECT_EQ(framework.getGlobalClassObj(SharedChild::class_info()), nullptr);  // a subclass does not match

    // The class form makes a subclass its own instance.
    std::shared_ptr<SharedChild> child = qn_globalClassObject<SharedChild>();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->is_member_of(SharedChild::class_info()));
    EXPECT_EQ(qn_globalClassObject<SharedChild>(), child);
    EXPECT_EQ(qn_globalClassObject<Shared>(), first);

    qn_releaseGlobalClassObject(SharedChild::class_info());
    std::shared_ptr<SharedChild> again = qn_globalClassObject<SharedChild>();
    EXPECT_NE(again, child);
    EXPECT_EQ(qn_globalClassObject(Unmakeable::class_info()), nullptr);

    EXPECT_TRUE(framework.removeGlobalClassObj(Shared::class_info()));
    EXPECT_TRUE(framework.removeGlobalClassObj(SharedChild::class_info()));
    EXPECT_EQ(framework.getGlobalClassObj(Shared::class_info()), nullptr);
}

}  // namespace
