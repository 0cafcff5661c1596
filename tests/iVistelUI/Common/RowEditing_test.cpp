// The list rows' editing helper: a swipe's reveal of the delete button
// behind the touch catcher and its cover again, the edit-mode slide, and the
// edit bar's buttons (check pictures, the delete count and its colours,
// the select-all titles).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common_views_fixture.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/control.h"
#include "host/ui/scroll_view.h"
#include "iVistelUI/Common/RowEditing.h"

namespace common_views_test {
namespace {

// Whether the image has the pixels of the named picture (each load is a new image).
bool SamePicture(const std::shared_ptr<const ui::Image>& image, const char* name) {
    // The picture is loaded again here, so pointers would differ even for the same file, and the
    // pixels are compared instead. A failed load on either side gives false, so two missing
    // pictures do not count as a match.
    std::shared_ptr<ui::Image> expected = qn_imageNamed(name);
    return image && expected && image->bitmap().width == expected->bitmap().width &&
           image->bitmap().pixels == expected->bitmap().pixels;
}

// Hears the catcher's recognisers and the delete button.
class Screen : public fnd::Subclass<Screen> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Screen>("RowEditingScreen", [](auto& ops) {
            // Both handlers only log a word, so a touch that is heard leaves the row open. The
            // touch table below relies on that to run its cases one after another on the same row.
            ops.def("handleTapBg:", [](Screen& s) { s.log.push_back("catcher"); });
            ops.def("deleteClicked:", [](Screen& s) { s.log.push_back("delete"); });
        });
        return cls;
    }
    Log log;
};

// One 92-point row at y 100 of the page: poster, title, a mask that stays
// under the delete button, and the delete button (hidden) at the right.
class RowEditingTest : public CommonViewsTest {
protected:
    void SetUp() override {
        CommonViewsTest::SetUp();
        row = std::make_shared<ui::View>(Rect(0, 100, 320, 92));
        host->addSubview(row);
        for (Rect r : {Rect(8, 6, 140, 80), Rect(156, 10, 150, 20)}) {
            auto v = std::make_shared<ui::View>(r);
            row->addSubview(v);
            moving.push_back(v);
        }
        mask = std::make_shared<ui::View>(Rect(0, 0, 320, 92));
        row->addSubview(mask);
        // The button's right edge is at 260 + 60 = 320, the row's own edge, and its width of 60 is
        // the distance the poster and title are expected to slide.
        del = std::make_shared<ui::Button>(Rect(260, 30, 60, 32));
        del->setHidden(true);
        del->addTarget(screen, "deleteClicked:", ui::ControlEventTouchUpInside);
        row->addSubview(del);
    }
    std::vector<float> xs() const {
        std::vector<float> out;
        // The expected lists follow this order: poster, title, mask, button. The cast is needed
        // because a braced list cannot mix View and Button pointers.
        for (const auto& v : {moving[0], moving[1], mask, std::static_pointer_cast<ui::View>(del)})
            out.push_back(v->frame().origin.x);
        return out;
    }

    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    std::shared_ptr<ui::View> row, mask;
    std::vector<std::shared_ptr<ui::View>> moving;
    std::shared_ptr<ui::Button> del;
};

TEST_F(RowEditingTest, ASwipeUncoversTheDeleteButtonBehindACatcherAndCoverPutsTheRowBack) {
    bool slid = false;
    auto catcher = row_editing::revealDeleteButton(*row, *del, *host, screen, "handleTapBg:", {mask.get()},
                                                   [&slid](bool) { slid = true; });
    ASSERT_TRUE(catcher);
    EXPECT_FALSE(del->isHidden());
    // The frames hold their end positions as soon as the call returns, while the slide still
    // plays: 8 - 60 = -52 and 156 - 60 = 96. The mask is passed as an exception, so it stays at 0.
    EXPECT_EQ((std::vector<float>{-52, 96, 0, 260}), xs());
    const ui::Animation* slide = moving[1]->layer().animationForKey("position");
    ASSERT_NE(nullptr, slide);
    EXPECT_DOUBLE_EQ(0.2, slide->duration);
    // The first step stops just short of the 0.2 second slide and the second passes its end, so a
    // completion that runs at once or much too late fails.
    driver.advance(0.19);
    EXPECT_FALSE(slid);
    driver.advance(0.02);
    EXPECT_TRUE(slid);
    // The catcher has to be the page's top subview and as large as the page, or touches outside
    // the row would not reach it.
    EXPECT_EQ(host->subviews().back(), catcher);
    EXPECT_EQ(host->frame(), catcher->frame());

    // Open already: nothing moves and no second catcher.
    EXPECT_FALSE(row_editing::revealDeleteButton(*row, *del, *host, screen, "handleTapBg:", {mask.get()}));
    EXPECT_EQ((std::vector<float>{-52, 96, 0, 260}), xs());
    EXPECT_EQ(host->subviews().back(), catcher);

    struct Touch {
        const char* name;
        Point from, to;  // in the window; a tap where they are equal
        const char* heard;
    };
    // The points allow for host starting 20 points down the window: the button's centre is at 100
    // + 30 + 16 = 146 in host and 166 here. The first case shows that the button still gets its
    // taps although the catcher lies above it.
    const Touch touches[] = {
        {"a tap on the delete button", Point{290, 166}, Point{290, 166}, "delete"},
        {"a tap elsewhere in the row", Point{100, 150}, Point{100, 150}, "catcher"},
        {"a tap on the page", Point{160, 400}, Point{160, 400}, "catcher"},
        {"a left swipe on another row", Point{300, 330}, Point{150, 330}, "catcher"},
        {"a right swipe", Point{50, 330}, Point{250, 330}, "catcher"},
    };
    for (const Touch& t : touches) {
        SCOPED_TRACE(t.name);
        screen->log.clear();
        if (t.from == t.to)
            driver.tap(t.from);
        else
            driver.swipe(t.from, t.to);
        driver.settle();
        // The log must hold exactly one word, so a touch heard twice, or by both the button and
        // the catcher, fails.
        EXPECT_EQ((Log{t.heard}), screen->log);
    }

    row_editing::coverDeleteButton(*row, *del, {mask.get()});
    EXPECT_TRUE(del->isHidden());
    EXPECT_EQ((std::vector<float>{8, 156, 0, 260}), xs());
    // Covered already: nothing moves.
    row_editing::coverDeleteButton(*row, *del, {mask.get()});
    // Without a check for the covered state a second call would add another 60 and leave the views
    // at 68 and 216.
    EXPECT_EQ((std::vector<float>{8, 156, 0, 260}), xs());
    // Covering the row and taking the catcher away are separate calls. This one also empties the
    // caller's pointer, and the row is the page's top subview again.
    row_editing::removeCatcher(catcher);
    EXPECT_FALSE(catcher);
    EXPECT_EQ(host->subviews().back(), row);
}

// On a list taller than its view, the list's scrolling does not take the row's swipe.
TEST_F(RowEditingTest, ARowSwipeReachesTheRowOfAScrollingList) {
    auto list = std::make_shared<ui::ScrollView>(Rect(0, 0, 320, 300));
    // Content of 2000 points in a view of 300 makes the list scrollable, so its own scrolling can
    // compete for the touch.
    list->setContentSize(Size{320, 2000});
    host->addSubview(list);
    auto item = std::make_shared<ui::View>(Rect(0, 92, 320, 92));
    list->addSubview(item);
    item->addGestureRecognizer(row_editing::rowSwipeRecognizer(screen, "handleTapBg:"));
    driver.swipe(Point{280, 158}, Point{120, 158});
    driver.settle();
    EXPECT_EQ((Log{"catcher"}), screen->log);
    // A right swipe is not the row's.
    screen->log.clear();
    driver.swipe(Point{120, 158}, Point{280, 158});
    driver.settle();
    EXPECT_TRUE(screen->log.empty());
}

TEST_F(RowEditingTest, EditModeSlidesTheNamedViewsAndRunsTheCompletionAfterTheSlide) {
    // The result must be the same view objects in the order they were added to the row, with the
    // two named views left out.
    const std::vector<std::shared_ptr<ui::View>> views = row_editing::contentViewsExcept(*row, {mask.get(), del.get()});
    EXPECT_EQ(moving, views);
    int ended = 0;
    // Adding the flag counts only a completion that reports the slide as finished.
    row_editing::slideViews(views, row_editing::kEditSlide, [&ended](bool finished) { ended += finished; });
    // The edit slide goes right, unlike the reveal: 8 + 35 = 43 and 156 + 35 = 191, while the
    // views left out of the list stay where they are.
    EXPECT_EQ((std::vector<float>{43, 191, 0, 260}), xs());
    driver.advance(0.19);
    EXPECT_EQ(0, ended);
    driver.advance(0.02);
    EXPECT_EQ(1, ended);
    row_editing::slideViews(views, -row_editing::kEditSlide);
    EXPECT_EQ((std::vector<float>{8, 156, 0, 260}), xs());
}

TEST_F(RowEditingTest, TheEditBarButtonsShowTheCountTheTicksAndTheSelectAllTitle) {
    struct Count {
        int64_t n;
        bool usable;
        const char* title;
        ui::Color colour;
    };
    const Count counts[] = {
        {0, false, "删除(0)", ui::Color::rgba255(253, 201, 200)},
        {1, true, "删除(1)", ui::Color::rgba255(255, 86, 98)},
        {12, true, "删除(12)", ui::Color::rgba255(255, 86, 98)},
        // A count kept in 32 signed bits and shown unsigned.
        {int64_t(uint32_t(-1)), false, "删除(4294967295)", ui::Color::rgba255(253, 201, 200)},
    };
    // One button serves every case below, so each call must overwrite what the case before it
    // left, such as the enabled state after the count of 12.
    ui::Button button;
    for (const Count& c : counts) {
        SCOPED_TRACE(c.title);
        // Whether the button is usable is passed by the caller and not worked out from the count,
        // which is how the last case shows a large number on a disabled button.
        row_editing::showDeleteButton(button, row_editing::deleteTitle(c.n), c.usable);
        EXPECT_EQ(U(c.title), button.titleForState(ui::ControlStateNormal));
        EXPECT_EQ(U(c.title), button.titleForState(ui::ControlStateHighlighted));
        EXPECT_EQ(c.usable, button.isEnabled());
        EXPECT_EQ(c.colour, button.titleColorForState(ui::ControlStateNormal));
    }

    struct Tick {
        bool ticked;
        const char *normal, *highlighted;
    };
    const Tick ticks[] = {
        {true, "local_item_check_btn_select_normal", "local_item_check_btn_select_down"},
        {false, "local_item_check_btn_normal", "local_item_check_btn_down"},
    };
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.normal);
        row_editing::setCheckImages(button, t.ticked);
        EXPECT_TRUE(SamePicture(button.imageForState(ui::ControlStateNormal), t.normal));
        EXPECT_TRUE(SamePicture(button.imageForState(ui::ControlStateHighlighted), t.highlighted));
    }

    for (bool all : {true, false}) {
        // True means that everything is selected already, so the title offers to undo the
        // selection.
        row_editing::setSelectAllTitle(button, all);
        const char* title = all ? "取消全选" : "全选";
        EXPECT_EQ(U(title), button.titleForState(ui::ControlStateNormal));
        EXPECT_EQ(U(title), button.titleForState(ui::ControlStateHighlighted));
    }
}

}  // namespace
}  // namespace common_views_test
