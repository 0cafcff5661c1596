// The home page's small views: the window notice of QNCommonView, the logo
// pull header's last-refresh text (once a drag, relative, kept in the user
// defaults) and the guide's dismissal through its host.
#include "iVistelUI/Rcmmd/RcmmdViews.h"

#include "host/foundation/defaults.h"
#include "host/foundation/notification_center.h"
#include "iVistelUI/Rcmmd/rcmmd_fixture.h"

namespace {

using fnd::Value;
using namespace rcmmd_test;

class RcmmdViewsTest : public HomeTest {};

// The notices a view posts as it moves: YES into a window (also from one
// window to another), NO out of it, nothing while it never has one.
TEST_F(RcmmdViewsTest, CommonViewTellsWhenItGetsOrLosesAWindow) {
    std::vector<bool> heard;
    auto view = std::make_shared<QNCommonView>(ui::Rect(0, 0, 10, 10));
    fnd::NotificationCenter::default_center().add_observer(
        rcmmd::kAddWindowNotification, view.get(),
        [&heard, v = view.get()](const fnd::Notification& note) {
            heard.push_back(note.user_info()[rcmmd::kViewAppearKey].bool_value());
            EXPECT_EQ(qnViewAppeared(note, v), heard.back());
        },
        this);
    auto loose = std::make_shared<ui::View>(ui::Rect(0, 0, 50, 50));
    loose->addSubview(view);
    view->removeFromSuperview();
    EXPECT_TRUE(heard.empty()) << "never in a window";

    auto other = std::make_shared<ui::Window>(ui::Rect(0, 0, 100, 100));
    window().addSubview(view);
    other->addSubview(view);
    view->removeFromSuperview();
    EXPECT_EQ(heard, (std::vector<bool>{true, true, false}));
    fnd::NotificationCenter::default_center().remove_observer(this);
}

// The last-refresh line is brought up to date once at the start of a drag,
// reads 125 s as "2分5秒" and is kept in the user defaults.
TEST_F(RcmmdViewsTest, LogoHeaderUpdatesItsLineOncePerDrag) {
    Script(Value::array({Block("精选")}), {List({Item(11, "熊猫")})});
    Load();
    auto* header = dynamic_cast<RefreshTableHeaderLogoView*>(table().updateHeaderView().get());
    ASSERT_NE(header, nullptr);
    table().setUpdateDate();
    driver->advance(125);

    // A drag of a few seconds: the clock moves on between its steps.
    ui::TouchSet finger = FingerOnTitle();
    MoveFinger(finger, -10);
    for (float y : {-20.f, -30.f}) MoveFinger(finger, y, 1);
    EXPECT_TRUE(header->isUpdatedDateLabel());
    const std::string line = "距离上次刷新: 2分5秒";
    EXPECT_EQ(header->lastUpdatedLabel()->text().utf8(), line);
    EXPECT_EQ(fnd::UserDefaults::standard().object_for_key(RefreshTableEndView::kLastRefreshKey).text(), line);
    driver->touchUp(finger);
    driver->settle();
    EXPECT_FALSE(header->isUpdatedDateLabel());
}

// The guide's tap asks its host to take it away.
TEST_F(RcmmdViewsTest, GuideGoesAwayWhenTapped) {
    Show();
    page->showGuide();
    driver->settle();
    ASSERT_NE(page->rcmmdGuideViewController(), nullptr);
    EXPECT_NE(Dump().find("开始体验"), std::string::npos);
    page->rcmmdGuideViewController()->tapBackgroundView();
    driver->settle();
    EXPECT_EQ(page->rcmmdGuideViewController(), nullptr);
    EXPECT_EQ(Dump().find("开始体验"), std::string::npos);
}

}  // namespace
