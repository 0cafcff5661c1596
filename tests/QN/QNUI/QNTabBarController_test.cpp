// The kit's tab bar controller and bar, driven on the toolkit's tree: one
// entry per controller, the overlays' frames, the selection table (a
// tapped tab included) with its fades, labels only with a sample, the inert
// item setters, and the snapshot of four image tabs, one selected.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/QNTabBarController.h"
#include "host/ui/kinds.h"
#include "host/ui/navigation.h"
#include "host/ui/view_dump.h"
#include "qnui_fixture.h"

namespace qnui_test {
namespace {

using ui::Rect;

fnd::UString U(const char* s) { return fnd::UString(s); }

// A kit bar whose buttons are 94 x 48, one to a 106-point slot.
class SlotBar : public fnd::Subclass<SlotBar, QNTabBar> {
public:
    // The static is built on the first call and shared afterwards. TabTest::three passes this
    // description to the controller's constructor, so the controller can create its bar without
    // knowing the type.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<SlotBar, QNTabBar>("SlotBar");
        return cls;
    }
    // The base class must lay out first, because it may place the buttons itself and would undo
    // these frames. Button i then starts at 6 + 106 * i, so three start at 6, 112 and 218 and
    // leave 6 points on either side of a button within its slot.
    void layoutSubviews() override {
        QNTabBar::layoutSubviews();
        float x = 6;
        for (const auto& sub : subviews())
            if (ui::isMemberOfClassNamed(*sub, "UITabBarButton")) sub->setFrame(Rect(x, 1, 94, 48)), x += 106;
    }
};

// The two name lists run in parallel, with entry i of both belonging to tab i. looks() relies on
// this, so a test that adds tabs in another order or under other names would read "?".
const char* const kUnselected[] = {"tab_home_nor", "tab_channel_normal", "tab_local_nor", "tab_setting_nor"};
const char* const kSelected[] = {"tab_home_selected", "tab_channel_selected", "tab_local_selected",
                                 "tab_setting_selected"};

// Base of the tab tests. It sets known bar values in the shared configuration, builds controllers,
// and turns the overlays' state into short strings, so that a whole row of tabs is compared at
// once.
class TabTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        auto config = QNFramework::getConfig();
        // The old values are taken before anything is overwritten, as the configuration is shared
        // and TearDown has to hand it back unchanged.
        saved_bk_ = config->imgTabBarBK;
        saved_block_ = config->QNVC();
        config->imgTabBarBK = "tab_bar_bk";
        // QNVC values are edited in a copy and written back whole with setQNVC, so fields not
        // named here keep what they had.
        _tagSQNValueConfig block = saved_block_;
        block.fTabBarDefHeight = 49, block.fTabBarBKLeftCap = 10, block.fTabBarBKTopCap = 20;
        config->setQNVC(block);
        // Both indices are static and outlive a controller. Without the reset, the first tap in a
        // test would fade whichever tab an earlier test had faded last.
        QNTabBarController::setLastFadedIndex(0);
        QNTabBarController::setLastSelectedIndex(0);
    }
    void TearDown() override {
        auto config = QNFramework::getConfig();
        config->imgTabBarBK = saved_bk_;
        config->setQNVC(saved_block_);
        KitTest::TearDown();
    }
    // A null title leaves the controller untitled, which is different from giving it an empty
    // title.
    static std::shared_ptr<ui::ViewController> screen(const char* title) {
        auto vc = std::make_shared<ui::ViewController>();
        if (title) vc->setTitle(U(title));
        return vc;
    }
    // Tabs 首页, 频道 and a navigation stack whose root is 本地, with their names.
    std::shared_ptr<QNTabBarController> three(const fnd::Class& bar = SlotBar::class_info()) {
        // The bar class is a parameter, so a test can swap in another bar. The default is SlotBar,
        // whose button frames are known in advance.
        auto tbc = std::make_shared<QNTabBarController>(ui::LayoutCoder{"test"}, bar);
        tabs = {screen("首页"), screen("频道"), ui::NavigationController::withRoot(screen("本地"))};
        for (size_t i = 0; i < tabs.size(); ++i) tbc->addViewController(tabs[i], kUnselected[i], kSelected[i]);
        return tbc;
    }
    // Which tabs show their selected image, as "S" and "U".
    static std::string looks(const QNTabBarController& tbc, size_t count) {
        std::string s;
        for (size_t i = 0; i < tbc.customViews().size() && i < count; ++i) {
            // Images are compared by address, not by content. That works as long as imageNamed
            // hands out the same object for the same name while the overlay holds it.
            const ui::Image* shown = tbc.customViews()[i]->image().get();
            s += shown == ui::Image::imageNamed(kSelected[i]).get()     ? "S"
                 : shown == ui::Image::imageNamed(kUnselected[i]).get() ? "U"
                                                                        : "?";
        }
        return s;
    }
    // One letter per overlay, "F" while the animation sits on its layer. The answer depends on the
    // moment of asking, since a finished fade reads "-" again.
    static std::string fades(const QNTabBarController& tbc) {
        std::string s;
        for (const auto& v : tbc.customViews()) s += v->layer().animationForKey("FadeAnimation") ? "F" : "-";
        return s;
    }
    // Kept so that tests can name a tab by its controller. three() refills it, so it matches the
    // controller made last.
    std::vector<std::shared_ptr<ui::ViewController>> tabs;

private:
    std::string saved_bk_;
    _tagSQNValueConfig saved_block_;
};

TEST_F(TabTest, ControllersAreListedOnceAndRefreshLaysAnImageViewOverEachButtonSlot) {
    auto tbc = three();
    // The answer 0 is the position tabs[0] already had, not that of a new fourth entry.
    EXPECT_EQ(0, tbc->addViewController(tabs[0], "a", "b"));  // listed: the names change, the place stays
    EXPECT_EQ(3u, tbc->controllers().size());
    // Puts the real image names back after "a" and "b". Otherwise looks() would report "?" for the
    // first tab further down.
    tbc->setViewController(tabs[0].get(), kUnselected[0], kSelected[0]);
    auto stranger = screen("x");
    // Removing or renaming a controller that was never added must leave the list as it is, and
    // renaming must not add it.
    tbc->removeViewController(stranger.get());
    tbc->setViewController(stranger.get(), "a", "b");
    EXPECT_EQ(3u, tbc->controllers().size());

    // Before a refresh: no overlays and selection requests are ignored.
    tbc->setSelectedViewController(tabs[1].get());
    EXPECT_EQ(nullptr, tbc->selectedViewController());
    EXPECT_EQ(nullptr, tbc->getItemView(0));

    // The selected sample alone is not enough. Labels need the plain sample, so labels() is still
    // empty after the refresh below.
    tbc->setSampleLabelSelected(std::make_shared<ui::Label>(Rect(0, 30, 106, 14)));  // no sample: no labels
    ui::setRootViewController(driver.window(), tbc);
    // The tree is settled before the refresh, so that the bar's buttons exist and have their
    // frames when the overlays are laid over them.
    driver.settle();
    tbc->refreshView();
    ASSERT_EQ(3u, tbc->customViews().size());
    auto buttons = ui::findViewsByClass(tbc->tabBar(), "UITabBarButton");
    ASSERT_EQ(3u, buttons.size());
    for (size_t i = 0; i < 3; ++i) {
        // Frames are in the button's own coordinates. A button at (6, 1) with an overlay at (-6,
        // -1) puts the overlay at the slot's corner, where it covers 106 x 49 points, more than
        // the button's 94 x 48.
        EXPECT_EQ(Rect(-6, -1, 106, 49), tbc->customViews()[i]->frame()) << i;
        EXPECT_EQ(buttons[i], tbc->customViews()[i]->superview().get()) << i;
        EXPECT_EQ(tbc->customViews()[i].get(), tbc->getItemView(int(i)));
    }
    EXPECT_EQ("SUU", looks(*tbc, 3));
    // One past the end and a negative index both answer null, so a caller may probe without
    // checking the count first.
    EXPECT_EQ(nullptr, tbc->getItemView(3));
    EXPECT_EQ(nullptr, tbc->getItemView(-1));
    EXPECT_TRUE(tbc->labels().empty());

    // A second refresh replaces the overlays; a removed controller loses its tab.
    std::shared_ptr<ui::ImageView> old = tbc->customViews()[0];
    tbc->removeViewController(tabs[1].get());
    tbc->refreshView();
    EXPECT_EQ(2u, tbc->customViews().size());
    // The test's own reference keeps the old overlay alive, so it can still be asked whether it
    // left its button.
    EXPECT_EQ(nullptr, old->superview());
    EXPECT_EQ(2u, tbc->tabBar().items().size());
}

TEST_F(TabTest, SelectionSwapsLooksAndATappedTabFadesWithTheOneFadedLast) {
    auto tbc = three();
    // The two samples differ in frame, font and colour. The checks below compare frame and font to
    // tell which sample a label was last styled from.
    auto sample = std::make_shared<ui::Label>(Rect(0, 30, 106, 14));
    sample->setTextColor(ui::Color::white(0.6f));
    sample->setFont(ui::Font::system(10));
    auto sample_on = std::make_shared<ui::Label>(Rect(0, 28, 106, 16));
    sample_on->setTextColor(ui::Color::rgba255(44, 161, 241));
    sample_on->setFont(ui::Font::bold_system(11));
    tbc->setSampleLabel(sample);
    tbc->setSampleLabelSelected(sample_on);
    ui::setRootViewController(driver.window(), tbc);
    driver.settle();
    tbc->refreshView();
    ASSERT_EQ(3u, tbc->labels().size());
    EXPECT_EQ(U("首页"), tbc->labels()[0]->text());
    EXPECT_EQ(U("本地"), tbc->labels()[2]->text());  // the stack's root title

    // The buttons are looked up on every tap, so no stale pointer is kept. (47, 24) is the middle
    // of a 94 x 48 button, and the null target turns it into window coordinates, which the driver
    // taps in.
    auto tap_tab = [&](size_t i) {
        auto buttons = ui::findViewsByClass(tbc->tabBar(), "UITabBarButton");
        driver.tap(buttons[i]->convertPointToView(ui::Point{47, 24}, nullptr));
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* looks;
        size_t selected, last_selected;
        const char* fades;
    };
    // The steps share one controller, so their order matters. Selecting in code moves the
    // selection without a fade and leaves the last faded index alone. That is why "tap 1" fades
    // tabs 0 and 1, although tab 2 was the selected one: 0 was still the last faded. "tap 2" then
    // fades 1 and 2. Index 7 is past the three tabs and changes nothing.
    const Step steps[] = {
        {"refresh", [] {}, "SUU", 0, 0, "---"},
        {"index 2", [&] { tbc->setSelectedIndex(2); }, "UUS", 2, 2, "---"},
        {"2 again", [&] { tbc->setSelectedViewController(tabs[2].get()); }, "UUS", 2, 2, "---"},
        {"index 7", [&] { tbc->setSelectedIndex(7); }, "UUS", 2, 2, "---"},
        {"tap 1", [&] { tap_tab(1); }, "USU", 1, 1, "FF-"},
        {"tap 2", [&] { tap_tab(2); }, "UUS", 2, 2, "-FF"},
    };
    for (const Step& s : steps) {
        driver.advance(1);  // earlier fades over
        s.act();
        EXPECT_EQ(s.looks, looks(*tbc, 3)) << s.what;
        EXPECT_EQ(s.selected, tbc->selectedIndex()) << s.what;
        EXPECT_EQ(s.last_selected, QNTabBarController::lastSelectedIndex()) << s.what;
        EXPECT_EQ(s.fades, fades(*tbc)) << s.what;
        for (size_t i = 0; i < 3; ++i) {
            // The expected looks string also decides which sample the label must follow, so image
            // and label cannot drift apart unnoticed.
            bool on = s.looks[i] == 'S';
            const ui::Label& label = *tbc->labels()[i];
            EXPECT_EQ((on ? sample_on : sample)->frame(), label.frame()) << s.what << " " << i;
            EXPECT_EQ((on ? sample_on : sample)->font(), label.font()) << s.what << " " << i;
        }
    }
    EXPECT_EQ(2u, QNTabBarController::lastFadedIndex());
    // The platform's bar has to agree with the kit's own index, not just show the right overlays.
    EXPECT_EQ(&tabs[2]->tabBarItem(), tbc->tabBar().selectedItem());

    // Shown again: the platform passes through another tab and back; the kit's looks stay.
    ui::setRootViewController(driver.window(), std::make_shared<ui::ViewController>());
    ui::setRootViewController(driver.window(), tbc);
    driver.settle();
    // Index, looks and static index are all checked, because a passing selection by the platform
    // could disturb one of them and leave the others right.
    EXPECT_EQ(2u, tbc->selectedIndex());
    EXPECT_EQ("UUS", looks(*tbc, 3));
    EXPECT_EQ(2u, QNTabBarController::lastSelectedIndex());
}

TEST_F(TabTest, ItemTitlesAndImagesCannotBeSetOnceTheKitIsInstalled) {
    auto vc = screen("首页");
    ui::TabBarItem& item = vc->tabBarItem();
    EXPECT_FALSE(item.title());
    // The setters are called with real values and the getters still answer nothing, so the
    // platform draws no title or image of its own under the kit's overlays.
    item.setTitle(U("标题"));
    item.setImage(ui::Image::imageNamed("tab_home_nor"));
    EXPECT_FALSE(item.title());
    EXPECT_EQ(nullptr, item.image());
    item.setBadgeValue("3");  // badges are not the kit's concern
    EXPECT_EQ("3", item.badgeValue().value_or(""));
    // The constructor is covered too: it drops the title just as the setter does, while the tag
    // goes through.
    ui::TabBarItem made(U("频道"), ui::Image::imageNamed("tab_home_nor"), 4);
    EXPECT_FALSE(made.title());
    EXPECT_EQ(4, made.tag());
}

TEST_F(TabTest, TheLayoutMakesAKitControllerWithAKitBarOfTheConfiguredHeight) {
    auto tbc = QNTabBar::createControllerForMe();
    ASSERT_NE(nullptr, tbc);
    auto bar = dynamic_cast<QNTabBar*>(&tbc->tabBar());
    // The cast proves the bar's actual class, since tabBar() would return a plain bar just as
    // readily.
    ASSERT_NE(nullptr, bar);
    ASSERT_NE(nullptr, bar->imgBK());
    EXPECT_EQ(10, bar->imgBK()->leftCapWidth());
    EXPECT_EQ(20, bar->imgBK()->topCapHeight());
    // The asked size of 100 x 10 plays no part in the result: the height is the 49 from SetUp and
    // the width is 320.
    EXPECT_EQ((ui::Size{320, 49}), bar->sizeThatFits(ui::Size{100, 10}));
}

TEST_F(TabTest, FourImageTabsOneSelectedSnapshot) {
    auto tbc = QNTabBar::createControllerForMe();
    ASSERT_NE(nullptr, tbc);
    const ui::Color backs[] = {ui::Color::rgba255(236, 240, 244), ui::Color::rgba255(224, 236, 248),
                               ui::Color::rgba255(240, 236, 228), ui::Color::rgba255(232, 232, 232)};
    for (size_t i = 0; i < 4; ++i) {
        // Untitled screens and no label samples, so the picture shows images alone.
        auto vc = screen(nullptr);
        vc->view().setBackgroundColor(backs[i]);
        tbc->addViewController(vc, kUnselected[i], kSelected[i]);
    }
    ui::setRootViewController(driver.window(), tbc);
    driver.settle();
    tbc->refreshView();
    tbc->setSelectedIndex(1);
    driver.settle();
    // The looks are checked before the picture is written, so a wrong selection fails by name and
    // not only as a changed snapshot.
    EXPECT_EQ("USUU", looks(*tbc, 4));
    EXPECT_FALSE(snapshot("qnui_tab_bar").empty());
}

}  // namespace
}  // namespace qnui_test
