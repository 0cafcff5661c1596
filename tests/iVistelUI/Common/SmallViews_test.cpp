// The small shared views: the title-then-image button's rectangles and
// image pairs, the touch catcher that lets its ignore view through, the
// four blur backdrops (made in code or from a layout, on 7.0 and on 6.1),
// and the table's swipe mode and observers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common_views_fixture.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/ui/gesture.h"
#include "host/ui/image_view.h"
#include "host/ui/layout.h"
#include "host/ui/navigation.h"
#include "host/ui/table_view.h"
#include "iVistelUI/Common/QNBlurView.h"
#include "iVistelUI/Common/SmallViews.h"
#include "iVistelUI/Common/UITableView+IOS7DeleteTableView.h"

namespace common_views_test {
namespace {

using SmallViewsTest = CommonViewsTest;

// Counts the actions and taps it is sent.
class Hits : public fnd::Subclass<Hits> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Hits>("SmallViewHits", [](auto& ops) {
            ops.def("button:", [](Hits& h) { h.log.push_back("button"); });
            ops.def("catcher:", [](Hits& h) { h.log.push_back("catcher"); });
            ops.def("observeValueForKeyPath:ofObject:change:context:", [](Hits& h, const fnd::Value& v) {
                // The observer's arguments arrive as one list: the key path at 0, the observed
                // object at 1 and the change dictionary at 2. The new offset's y is cut to a whole
                // number, and the last word tells whether the object really is the table, as in
                // "contentOffset 120 table".
                const fnd::Value& now = v.at(2)["new"];
                h.log.push_back(v.at(0).text() + " " + std::to_string(int(now["y"].float_value())) +
                                (v.at(1).object_as<ui::TableView>() ? " table" : " ?"));
            });
        });
        return cls;
    }
    Log log;
};

TEST_F(SmallViewsTest, CustomButtonLaysItsTitleLeftAndItsImageRight) {
    struct Case {
        Size title, image;
        float height;
        Rect title_rect, image_rect, background;
    };
    // In the first case the title is centred at (30 - 20) / 2 = 5, and the image starts 5 points
    // after it, at 40 + 5 = 45, with its top at (30 - 6) / 2 = 12. The background is 40 + 10 = 50
    // wide, so the gap is not counted in it.
    const Case cases[] = {
        {{40, 20}, {10, 6}, 30, Rect(0, 5, 40, 20), Rect(45, 12, 10, 6), Rect(0, 0, 50, 30)},
        {{60, 18}, {10, 6}, 44, Rect(0, 13, 60, 18), Rect(65, 19, 10, 6), Rect(0, 0, 70, 44)},
    };
    // Four separate images are made so that comparing pointers tells which of them the button took
    // for each state.
    auto up = solid(Size{10, 6}, ui::Color::gray()), upLit = solid(Size{10, 6}, ui::Color::white());
    auto down = solid(Size{10, 6}, ui::Color::black()), downLit = solid(Size{10, 6}, ui::Color::dark_gray());
    for (const Case& k : cases) {
        // The frame is 120 wide in both cases, yet no expected rectangle uses that width; only the
        // height takes part in the layout.
        auto button = std::make_shared<CustomButton>(Rect(20, 40, 120, k.height));
        host->addSubview(button);
        button->setSizeTitle(k.title);
        button->setSizeImage(k.image);
        button->setTitle(U("全部"), ui::ControlStateNormal);
        button->setBackgroundImage(solid(Size{4, 4}, ui::Color::light_gray()), ui::ControlStateNormal);
        button->imageUpNormal = up, button->imageUpHighlighted = upLit;
        button->imageDownNormal = down, button->imageDownHighlighted = downLit;
        // True picks the down pair and false the up pair, each for the normal and highlighted
        // states together. The image fields are filled first because the call chooses among them.
        button->resetButtonImage(true);
        EXPECT_EQ(down, button->imageForState(ui::ControlStateNormal));
        EXPECT_EQ(downLit, button->imageForState(ui::ControlStateHighlighted));
        button->resetButtonImage(false);
        EXPECT_EQ(up, button->imageForState(ui::ControlStateNormal));
        EXPECT_EQ(upLit, button->imageForState(ui::ControlStateHighlighted));
        // The rectangles are read after a layout pass, since the sizes and images set above have
        // to be worked into the subviews' frames first.
        button->layoutIfNeeded();
        EXPECT_EQ(k.title_rect, button->titleLabel().frame());
        EXPECT_EQ(k.image_rect, button->imageView().frame());
        EXPECT_EQ(k.background, button->backgroundImageView().frame());
        button->centerImageAndTitle(3);
        // The second inset is the title's width, 40 in the first case. The spacing of 3 passed in
        // shows up in neither set of insets.
        EXPECT_EQ((ui::EdgeInsets{0, k.title.width, 0, 0}), button->imageEdgeInsets());
        EXPECT_EQ(ui::EdgeInsets{}, button->titleEdgeInsets());
        button->removeFromSuperview();
    }
}

TEST_F(SmallViewsTest, TheCatcherSwallowsTouchesButLetsItsIgnoreViewThrough) {
    auto hits = std::make_shared<Hits>();
    auto row = std::make_shared<ui::View>(Rect(0, 100, 320, 44));
    host->addSubview(row);
    auto deleteButton = std::make_shared<ui::Button>(Rect(250, 7, 60, 30));
    deleteButton->addTarget(hits, "button:", ui::ControlEventTouchUpInside);
    row->addSubview(deleteButton);
    // A part of the button that takes touches itself.
    auto badge = std::make_shared<ui::View>(Rect(40, 0, 20, 30));
    // The badge covers x 290 to 310 of the page, so a touch there would normally land on it and
    // not on the button around it.
    deleteButton->addSubview(badge);
    // The call itself puts the catcher on top of host at host's size. Its tap recogniser is added
    // separately, so the catcher alone decides what is hit and the recogniser what is heard.
    auto catcher = QNZVBgTouch::initWithParentView(*host, deleteButton);
    addTapGestureRecognizer(catcher.get(), hits, "catcher:");
    EXPECT_EQ(host->subviews().back(), catcher);
    EXPECT_EQ(host->frame(), catcher->frame());

    struct Case {
        const char* name;
        Point at;  // in the window
        ui::View* hit;
        const char* heard;
    };
    // The button's centre is at 100 + 7 + 15 = 122 in host and 142 in the window. At x 300 the
    // badge lies under the finger, but the hit must still be the button, or its action would not
    // be sent.
    const Case cases[] = {
        {"the button", Point{270, 142}, deleteButton.get(), "button"},
        {"a part of the button", Point{300, 142}, deleteButton.get(), "button"},
        {"elsewhere in the row", Point{100, 142}, catcher.get(), "catcher"},
        {"elsewhere", Point{160, 400}, catcher.get(), "catcher"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The hit view and the action are checked separately: the first shows where the touch
        // goes, the second that it sets off just one handler.
        EXPECT_EQ(k.hit, driver.window().hitTest(k.at, nullptr));
        hits->log.clear();
        driver.tap(k.at);
        driver.settle();
        EXPECT_EQ((Log{k.heard}), hits->log);
    }
}

// The four backdrop views in a layout, each 320 x 44 at y 100.
void BuildBackdrops(ui::LayoutLoader& loader) {
    auto root = std::make_shared<ui::View>(Rect(0, 0, 320, 460));
    // The order of this list matters: the view numbers in the test's cases index the root's
    // subviews, so 0 is the title bar and 3 the share panel.
    std::vector<std::shared_ptr<ui::View>> views = {loader.make<QNTitleCommonView>(), loader.make<QNBottomBlurView>(),
                                                    loader.make<QNBlurView>(), loader.make<QNShareBlurView>()};
    for (auto& v : views) {
        v->setFrame(Rect(0, 100, 320, 44));
        root->addSubview(v);
    }
    loader.addTopLevel(root);
}

TEST_F(SmallViewsTest, BackdropsAreTheToolbarFromSevenElseTheirImageAndKeepTheirFrame) {
    ui::registerLayout("SmallViewsTestBackdrops", BuildBackdrops);
    struct Case {
        const char* name;
        const char* version;
        bool from_layout;
        int view;  // the position in the layout
        const char* image;  // null: the toolbar; "": none
        Rect image_frame;
    };
    // The bottom bar's image begins 13 points above the view and is 44 + 13 = 57 high, so it ends
    // level with the view's lower edge. The version 6.1.3 checks that a third part in the number
    // still counts as older than 7.0.
    const Case cases[] = {
        {"title bar on 7.0", "7.0", true, 0, nullptr, {}},
        {"title bar on 6.1", "6.1", true, 0, "", {}},
        {"bottom bar on 7.0", "7.0", true, 1, nullptr, {}},
        {"bottom bar on 6.1", "6.1", true, 1, "app_bottom_background", Rect(0, -13, 320, 57)},
        {"filter panel on 7.0", "7.0", true, 2, nullptr, {}},
        {"filter panel on 6.1", "6.1.3", true, 2, "channel_type_background", Rect(0, 0, 320, 44)},
        {"share panel on 6.1", "6.1", true, 3, "detail_share_background", Rect(0, 0, 320, 44)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The version has to be set before the layout is loaded, because the backdrop is chosen
        // while the views are being set up.
        host::set_system_version(k.version);
        auto top = ui::loadLayout("SmallViewsTestBackdrops", nullptr);
        ASSERT_TRUE(top && !top->empty());
        auto root = std::dynamic_pointer_cast<ui::View>(top->front());
        ui::View& view = *root->subviews().at(size_t(k.view));
        std::shared_ptr<ui::View> backdrop;
        // The views are held as plain views and each class has its own backgroundView, so the
        // casts find the one that applies. A view that matches none of them would leave backdrop
        // null and fail the cases that expect one.
        if (auto* t = dynamic_cast<QNTitleCommonView*>(&view)) {
            backdrop = t->backgroundView();
            EXPECT_FALSE(t->isUserInteractionEnabled());
        }
        if (auto* b = dynamic_cast<QNBottomBlurView*>(&view)) backdrop = b->backgroundView();
        if (auto* b = dynamic_cast<QNBlurView*>(&view)) backdrop = b->backgroundView();
        if (auto* b = dynamic_cast<QNShareBlurView*>(&view)) backdrop = b->backgroundView();
        EXPECT_EQ(ui::Color::clear(), view.backgroundColor());
        if (!k.image) {
            ASSERT_TRUE(std::dynamic_pointer_cast<ui::Toolbar>(backdrop));
            // The toolbar is attached by its layer only: it is the lowest sublayer, behind the
            // content, but has no superview. The view therefore has to be asked for it, as it is
            // not among the subviews.
            EXPECT_EQ(backdrop->layerRef(), view.layer().sublayers().front());
            EXPECT_EQ(nullptr, backdrop->superview());
            // Later size changes leave the backdrop as it was made.
            view.setFrame(Rect(0, 100, 320, 88));
            EXPECT_EQ(Rect(0, 0, 320, 44), backdrop->frame());
        } else if (!*k.image) {
            // An older system leaves the title bar without a backdrop, while the other three
            // classes fall back to an image.
            EXPECT_EQ(nullptr, backdrop);
            EXPECT_TRUE(view.subviews().empty());
        } else {
            auto image = std::dynamic_pointer_cast<ui::ImageView>(backdrop);
            ASSERT_TRUE(image);
            // This compares pointers, so it depends on imageNamed giving the same object for the
            // same name.
            EXPECT_EQ(ui::Image::imageNamed(std::string(k.image) + ".png"), image->image());
            EXPECT_EQ(k.image_frame, image->frame());
            // The image view must be the first subview, or it would cover the view's content.
            EXPECT_EQ(view.subviews().front(), image);
        }
    }
    // The layout was registered by name for the whole process, so it is taken out again once the
    // cases are done.
    ui::unregisterLayout("SmallViewsTestBackdrops");

    // Made in code: the title bar has no backdrop and takes touches; the
    // blur views set up at once, and only once.
    auto plain = std::make_shared<QNTitleCommonView>(Rect(0, 0, 320, 44));
    EXPECT_EQ(nullptr, plain->backgroundView());
    EXPECT_TRUE(plain->isUserInteractionEnabled());
    host::set_system_version("6.1");
    auto blur = QNBlurView::initWithFrame(Rect(0, 0, 320, 200));
    ASSERT_TRUE(blur->backgroundView());
    // This repeats the set-up call a layout would make. A second set-up would add another image
    // view and bring the count to 2.
    blur->perform("awakeFromNib");
    EXPECT_EQ(1u, blur->subviews().size());
}

TEST_F(SmallViewsTest, TheTableSwipesItsRowsAndTellsItsObservers) {
    // A table that answers the swipes of its rows.
    class FolderTable : public fnd::Subclass<FolderTable, ui::TableView> {
    public:
        static const fnd::Class& class_info() {
            static const fnd::Class cls = fnd::Class::make<FolderTable, ui::TableView>("FolderTable", [](auto& ops) {
                // The handler belongs to the table's own class, so a count here means that the
                // swipe was sent to the table itself.
                ops.def("handleFolderCellSwipe:", [](FolderTable& t) { ++t.swipes; });
            });
            return cls;
        }
        using Subclass::Subclass;
        int swipes = 0;
    };
    class Rows : public ui::TableViewDataSource {
    public:
        int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 30; }
        std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath) override {
            return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "");
        }
    };
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<FolderTable>(Rect(0, 0, 320, 440));
    table->setDataSource(rows);
    // A list in its swipe mode holds still, as the folder list does while its rows are swiped.
    table->setScrollEnabled(false);
    host->addSubview(table);
    // The cells have to be laid out before the next lines, which work on the visible ones.
    driver.settle();
    // The selector passed here is one that nothing in the test answers. The swipes are still
    // expected at handleFolderCellSwipe:, so the argument does not choose the handler.
    addIOS7DeleteMode(table.get(), "ignored:");
    for (ui::TableViewCell* cell : table->visibleCells()) {
        ASSERT_EQ(1u, cell->gestureRecognizers().size());
        auto* swipe = dynamic_cast<ui::SwipeGestureRecognizer*>(cell->gestureRecognizers().front().get());
        ASSERT_NE(nullptr, swipe);
        // A single recogniser covers both directions, so the handler is the same for a left and a
        // right swipe.
        EXPECT_EQ(unsigned(ui::SwipeDirectionLeft | ui::SwipeDirectionRight), swipe->direction());
    }
    // The two swipes cross different rows: with 44-point rows and host 20 points down, y 42 is the
    // middle of the first row and y 86 of the second. One goes left and one right, which makes 2.
    driver.swipe(Point{250, 42}, Point{150, 42}, 0.3);
    driver.settle();
    driver.swipe(Point{100, 86}, Point{200, 86}, 0.3);
    driver.settle();
    EXPECT_EQ(2, table->swipes);

    auto hits = std::make_shared<Hits>();
    qn_addObserver(table.get(), hits, "contentOffset");
    // Only this change falls between adding and removing the observer. The move back to 0 comes
    // after the removal and must leave no second line in the log.
    table->setContentOffset(Point{0, 120}, false);
    qn_removeObserver(table.get(), hits.get(), "contentOffset");
    table->setContentOffset(Point{0, 0}, false);
    EXPECT_EQ((Log{"contentOffset 120 table"}), hits->log);
}

}  // namespace
}  // namespace common_views_test
