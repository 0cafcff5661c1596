// The channel tab on the toolkit's driver: one grid per channel made by the
// plain init of the tab container's class lookup, the first show taking
// channel 0, jumps by title, the tab-shown notice, the network's return,
// title icons and the search button.
#include "iVistelUI/Channel/iPhoneChannelViewController.h"

#include <cstring>

#include "QN/QNFramework.h"
#include "QN/QNReachability.h"
#include "QN/QNUI/QNUI.h"
#include "host/device_info.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/reachability.h"
#include "host/ui/navigation.h"
#include "host/ui/screen.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/Common/QNWebViewController.h"
#include "iVistelUI/Search/iPhoneSearchViewControllerList.h"
#include "iVistelUI/Channel/channel_fixture.h"

namespace {

using fnd::Value;

Value Channel(const std::string& title, const std::string& type) {
    return Value::array({Value(title), Value("http://127.0.0.1:9/n.png"), Value("http://127.0.0.1:9/s.png"), Value(type)});
}

class ChannelScreenTest : public channel_test::ChannelTest {
protected:
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        return {{"getChannelTitles:", Value::array({Channel("电影", "movie"), Channel("电视剧", "tv"),
                                                     Channel("电影", "Film"), Channel("其他", "../x")})},
                {"requestChannelTitlePoster:", Value()},
                {"reqRefreshChannel:", Value()},
                {"getChannelDisplayInfo:", Value::array({Value(0)})},
                {"getChannelFilters:", Value::array({})},
                {"getChannelOrders:", Value::array({})},
                {"reqChannelMovieList:", Value()},
                {"getSelectedFilterDescrition:", Value("")},
                {"movieHasBookmark:", Value(false)},
                {"reqSearchHotKeywords:", Value()}};
    }
    std::vector<std::string> CentreResponses() const override {
        return {"rspChannelTitlePoster:", "onNetworkChanged:", "rspRefreshChannel:", "rspChannelMovieList:"};
    }
    void SetUp() override {
        ChannelTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeScreen());
    }
    void Show() {
        ui::setRootViewController(window(), nav);
        driver->settle();
    }
    ui::View* GridViewOf(int channel) {
        ChannelContentController* grid = screen->gridOfChannel(channel);
        return grid && grid->isViewLoaded() ? &grid->view() : nullptr;
    }
    // The icon button of the picker's cell for that channel; null when the grid shows none.
    static ui::Button* IconOf(ui::View& root, int channel) {
        if (root.tag() == ChannelTypeViewController::kIconTag && root.superview() && root.superview()->tag() == channel)
            return dynamic_cast<ui::Button*>(&root);
        for (const auto& sub : root.subviews())
            if (ui::Button* found = IconOf(*sub, channel)) return found;
        return nullptr;
    }
    ui::Point CentreOf(ui::View& v) { return v.convertPointToView(ui::Point{v.bounds().mid_x(), v.bounds().mid_y()}, nullptr); }
    bool InContainer(int channel) {
        ui::View* v = GridViewOf(channel);
        return v && v->superview().get() == screen->channelContentContainerView();
    }
};

// The plain init makes a grid per channel and asks each plain type value's
// two icons; a type value that is no plain name asks for none.
TEST_F(ChannelScreenTest, InitMakesOneGridPerChannelAndAsksPlainIcons) {
    ASSERT_EQ(screen->numOfChannelTitles(), 4);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(screen->gridOfChannel(i), nullptr);
        EXPECT_EQ(screen->gridOfChannel(i)->channelIndex(), i);
    }
    EXPECT_EQ(screen->gridOfChannel(2)->reportTitle(), "Film");
    std::vector<Value> icons = centre->callsOf("requestChannelTitlePoster:");
    ASSERT_EQ(icons.size(), 6u);
    EXPECT_EQ(icons[0], Value::array({Value("http://127.0.0.1:9/n.png"), Value("app_bottom_movie_normal.png"), Value(0),
                                      Value(false)}));
    EXPECT_EQ(icons[5].at(1), Value("app_bottom_film_clicked.png"));
    EXPECT_NE(screen->channelTitleAtIndex(3)->normalIconImage, nullptr);  // the fallback icon

    // An icon reply for an index outside the list, or unreadable, changes nothing.
    std::shared_ptr<ui::Image> before = screen->channelTitleAtIndex(1)->normalIconImage;
    ASSERT_TRUE(centre->respond("rspChannelTitlePoster:", Value::array({Value(9), Value(false), Value(0), Value("/nope")})));
    ASSERT_TRUE(centre->respond("rspChannelTitlePoster:", Value::array({Value(1), Value(false), Value(0), Value("/nope")})));
    driver->runPosted();
    EXPECT_EQ(screen->channelTitleAtIndex(1)->normalIconImage, before);
}

// The first show takes channel 0 and the grid asks its set-up 0.4 s later;
// the first tab-shown notice refreshes nothing, a later one is passed on.
TEST_F(ChannelScreenTest, FirstShowTakesChannelZero) {
    Show();
    EXPECT_EQ(screen->currSelectChannel(), 0);
    EXPECT_TRUE(InContainer(0));
    EXPECT_EQ(screen->channelTypeButton()->titleForState(ui::ControlStateNormal)->utf8(), "电影");
    driver->advance(ChannelContentController::kShowDelay);
    EXPECT_EQ(centre->callsOf("reqRefreshChannel:"), std::vector<Value>{Value(0)});
    fnd::NotificationCenter::default_center().post(iPhoneChannelViewController::kTabShownNotification, nav);
    driver->settle();
    EXPECT_EQ(centre->callsOf("reqRefreshChannel:").size(), 1u);
}

// Jumps by title: the later of equal titles, an unknown title changes nothing,
// the grid that goes keeps its view and state.
TEST_F(ChannelScreenTest, JumpsByTitle) {
    EXPECT_TRUE(screen->switchToChannelWithTitle("电影"));  // before the first show
    EXPECT_EQ(screen->currSelectChannel(), 2);
    Show();
    EXPECT_TRUE(InContainer(2));
    EXPECT_FALSE(screen->switchToChannelWithTitle("综艺"));
    EXPECT_EQ(screen->currSelectChannel(), 2);
    EXPECT_TRUE(screen->switchToChannelWithTitle("电视剧"));
    EXPECT_TRUE(InContainer(1));
    EXPECT_EQ(GridViewOf(2)->superview(), nullptr);
    EXPECT_EQ(screen->channelTypeButton()->titleForState(ui::ControlStateNormal)->utf8(), "电视剧");
}

// The network's return reaches the current grid only; the search button pushes the search page.
TEST_F(ChannelScreenTest, NetworkReturnAndSearch) {
    Show();
    driver->advance(ChannelContentController::kShowDelay);
    ASSERT_TRUE(centre->respond("rspRefreshChannel:", Value::array({Value(0), Value(-1)})));  // set-up failed
    driver->runPosted();
    const size_t asked = centre->callsOf("reqRefreshChannel:").size();
    ASSERT_TRUE(centre->respond("onNetworkChanged:", Value::array({Value(0), Value("")})));
    driver->runPosted();
    EXPECT_EQ(centre->callsOf("reqRefreshChannel:").size(), asked);
    ASSERT_TRUE(centre->respond("onNetworkChanged:", Value::array({Value(1), Value("wifi")})));
    driver->runPosted();
    EXPECT_EQ(centre->callsOf("reqRefreshChannel:").back(), Value(0));
    EXPECT_EQ(centre->callsOf("reqRefreshChannel:").size(), asked + 1);

    screen->onSearchClicked();
    driver->settle();
    EXPECT_NE(dynamic_cast<iPhoneSearchViewControllerList*>(nav->topViewController()), nullptr);
}

// A grid's entry of action 1 opens its address as a web page pushed on the tab's navigation controller.
TEST_F(ChannelScreenTest, WebEntryOfAGridIsPushedOnTheTab) {
    Show();
    driver->advance(ChannelContentController::kShowDelay);
    ASSERT_TRUE(centre->respond("rspRefreshChannel:", Value::array({Value(0), Value(0)})));
    driver->runPosted();
    Value::Array entry{Value(5), Value(1), Value("http://127.0.0.1:9/page")};
    for (int i = 3; i < 18; ++i) entry.push_back(i == 11 ? Value(0.f) : Value(""));
    ASSERT_TRUE(centre->respond("rspChannelMovieList:",
                                Value::array({Value(0), Value(1), Value(0), Value(0), Value(1), Value(0), Value(""),
                                              Value::array(std::move(entry))})));
    driver->runPosted();
    ChannelContentController& grid = *screen->gridOfChannel(0);
    ASSERT_EQ(grid.channelContextData().size(), 1u);
    grid.gridViewDidSelectCellAtRowColumn(*grid.channelContentGridView(), 0, 0);
    driver->settle();
    EXPECT_NE(dynamic_cast<QNWebViewController*>(nav->topViewController()), nullptr);
}

// With a network the first show opens the picker on channel 0; an icon
// arriving while it is open shows at once; a tap on an icon switches and
// closes, the channel already shown only closes, a tap beside the grid closes.
TEST_F(ChannelScreenTest, PickerOpensAtFirstShowPicksAndCloses) {
    Show();
    ChannelTypeViewController* picker = screen->channelTypeController();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->view().window());
    EXPECT_EQ(picker->numberCellsInGridView(*picker->channelTypeGridView()), 4);
    EXPECT_EQ(screen->channelTypeButton()->imageForState(ui::ControlStateNormal), screen->channelTypeButton()->imageDownNormal);
    ui::Button* movie = IconOf(picker->view(), 0);
    ui::Button* series = IconOf(picker->view(), 1);
    ASSERT_TRUE(movie && series);
    EXPECT_TRUE(movie->isSelected());
    EXPECT_FALSE(series->isSelected());

    const std::string icon = std::string(QN_RESOURCES_DIR) + "/tab_item_badge.png";
    ASSERT_TRUE(centre->respond("rspChannelTitlePoster:", Value::array({Value(1), Value(false), Value(0), Value(icon)})));
    driver->runPosted();
    series = IconOf(picker->view(), 1);
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->imageForState(ui::ControlStateNormal), screen->channelTitleAtIndex(1)->normalIconImage);

    std::weak_ptr<ui::View> pickerView = std::static_pointer_cast<ui::View>(picker->view().shared_from_this());
    driver->tap(CentreOf(*series));
    driver->settle();
    EXPECT_EQ(screen->currSelectChannel(), 1);
    EXPECT_TRUE(InContainer(1));
    EXPECT_EQ(screen->channelTypeController(), nullptr);
    EXPECT_TRUE(pickerView.expired() || !pickerView.lock()->superview());
    EXPECT_EQ(screen->channelTypeButton()->imageForState(ui::ControlStateNormal), screen->channelTypeButton()->imageUpNormal);

    screen->onChannelTypeClicked();  // the title button
    picker = screen->channelTypeController();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentSelect(), 1);
    driver->tap(CentreOf(*IconOf(picker->view(), 1)));
    driver->settle();
    EXPECT_EQ(screen->channelTypeController(), nullptr);
    EXPECT_TRUE(InContainer(1));

    screen->onChannelTypeClicked();
    picker = screen->channelTypeController();
    ASSERT_NE(picker, nullptr);
    const ui::Rect content = picker->contentView()->frame();
    driver->tap(picker->view().convertPointToView(ui::Point{content.mid_x(), content.max_y() + 20}, nullptr));
    driver->settle();
    EXPECT_EQ(screen->channelTypeController(), nullptr);
    EXPECT_EQ(screen->currSelectChannel(), 1);
}

// A screen made before the module had its channels reads them, and shows
// the first channel's grid, when the tab is shown again.
TEST_F(ChannelScreenTest, AnEmptyChannelListIsReadAgainWhenShown) {
    centre->setAnswer("getChannelTitles:", Value::array({}));
    ASSERT_NO_FATAL_FAILURE(MakeScreen());
    Show();
    EXPECT_EQ(screen->numOfChannelTitles(), 0);
    screen->onTypeBackgroundOneFingerOneTap();  // the picker opened on no channels

    centre->setAnswer("getChannelTitles:", Value::array({Channel("电影", "movie"), Channel("电视剧", "tv")}));
    fnd::NotificationCenter::default_center().post(iPhoneChannelViewController::kTabShownNotification, nav);
    driver->settle();
    ASSERT_EQ(screen->numOfChannelTitles(), 2);
    EXPECT_TRUE(InContainer(0));
    EXPECT_EQ(screen->channelTypeButton()->titleForState(ui::ControlStateNormal)->utf8(), "电影");
    driver->advance(ChannelContentController::kShowDelay);
    EXPECT_EQ(centre->callsOf("reqRefreshChannel:"), std::vector<Value>{Value(0)});
}

// Without a network the first show leaves the picker closed.
TEST_F(ChannelScreenTest, NoPickerAtAFirstShowWithoutNetwork) {
    wifi->set({{"lo", "127.0.0.1", true, true}});
    QNReachability::useInterfaceSource(wifi);
    delegate->objAssistLayer = AssistLayer::create();
    ASSERT_EQ(channel_grid::NetworkStatus(), 0);
    Show();
    EXPECT_EQ(screen->channelTypeController(), nullptr);
    EXPECT_TRUE(InContainer(0));
}

// The picker by itself: the current channel's row is scrolled to the top only
// from the fifth row (the 17th channel) on; no delegate, no cells.
class Channels : public ChannelTypeDelegate {
public:
    explicit Channels(int n) : infos(n) {}
    int numOfChannelTitles() const override { return int(infos.size()); }
    const ChannelTypeInfo* channelTitleAtIndex(int i) const override { return &infos.at(i); }
    void selectedChannelTitle(int) override {}
    void onTypeBackgroundOneFingerOneTap() override {}
    std::vector<ChannelTypeInfo> infos;
};

TEST_F(ChannelScreenTest, PickerScrollsOnlyALaterRowToTheTop) {
    auto channels = std::make_shared<Channels>(40);
    for (const auto& [current, scrolled] : std::vector<std::pair<int, bool>>{{15, false}, {16, true}, {39, true}}) {
        auto picker = std::make_shared<ChannelTypeViewController>();
        picker->setDelegate(channels);
        picker->setCurrentSelect(current);
        window().addSubview(std::static_pointer_cast<ui::View>(picker->view().shared_from_this()));
        driver->settle();
        EXPECT_EQ(picker->channelTypeGridView()->contentOffset().y > 0, scrolled) << current;
        picker->view().removeFromSuperview();
    }
    auto alone = std::make_shared<ChannelTypeViewController>();
    alone->view();
    EXPECT_EQ(alone->numberCellsInGridView(*alone->channelTypeGridView()), 0);
}

}  // namespace
