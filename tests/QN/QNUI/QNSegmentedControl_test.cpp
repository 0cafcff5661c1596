// The kit's segmented bar: segment widths (equal, or from their titles),
// divisions in the margins, the arrows and the fitted width as the row
// scrolls, the selection's events and the sliding image, the index badge,
// lookups and clear, the segment class, frame images and widened
// backgrounds; a snapshot of the channel screen's bars.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QN/QNUI/QNSegmentedControl.h"
#include "host/ui/graphics.h"
#include "host/ui/image_view.h"
#include "host/ui/text.h"
#include "qnui_fixture.h"

namespace qnui_test {
namespace {

using ui::Point;
using ui::Rect;

// Builds segmented bars in a hosted view tree and checks their geometry, events and drawing order
// against worked numbers. The usual path is to configure a bar, then let fill make the segments,
// set their titles and request a layout, after which frames can be read. That order matters for
// the division image, which is taken up when the segments are made. The fixture's event log is
// shared by the bars of a test, so tests clear it before the step they measure. The last test puts
// three fully dressed bars into one snapshot.
fnd::UString U(const char* s) { return fnd::UString(s); }

// A button class of a screen's own.
class TestSegment : public fnd::Subclass<TestSegment, ui::Button> {
public:
    // The function-local static makes one class object on the first call and returns the same one
    // afterwards, so the class handed to setSegmentClass and the one asked for in is_member_of are
    // the same object.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<TestSegment, ui::Button>("TestSegment");
        return cls;
    }
    TestSegment() : Subclass(ui::Rect()) {}
};

class SegmentedTest : public HostedKitTest {
protected:
    // Makes a bar that is already in the host and wired to the event log. The host shares
    // ownership, so a test that makes several bars in a loop removes each one itself.
    std::shared_ptr<QNSegmentedControl> bar(const Rect& frame) {
        auto c = std::make_shared<QNSegmentedControl>(frame);
        host->addSubview(c);
        events->listenTo(*c);
        return c;
    }
    // n segments with those titles (the last repeated), laid out.
    void fill(QNSegmentedControl& c, const std::vector<std::optional<fnd::UString>>& titles, int n = -1) {
        // A negative n means one segment per title. With a positive n the list must hold at least
        // one title, because the index below is capped at size() - 1.
        if (n < 0) n = int(titles.size());
        c.setNumberOfSegments(n, true);
        // Capping the index repeats the last title: one title with n = 6 labels six segments
        // alike.
        for (int i = 0; i < n; ++i) c.setImage(nullptr, nullptr, titles[std::min(size_t(i), titles.size() - 1)], unsigned(i));
        // Comes after the titles, because title-sized segments take their widths from them.
        c.requestLayout();
    }
    std::vector<float> widths(const QNSegmentedControl& c) const {
        std::vector<float> out;
        for (const auto& s : c.segments()) out.push_back(s->frame().size.width);
        return out;
    }
    // The selection at each event.
    std::shared_ptr<Events> events = std::make_shared<Events>([](const fnd::Value& sender) {
        // The index is read while the event is being sent, so an entry such as "changed 3" also
        // shows that the selection was already updated when listeners ran. A sender of another
        // type is logged as "?".
        auto control = sender.object_as<QNSegmentedControl>();
        return control ? std::to_string(control->selectedSegmentIndex()) : std::string("?");
    });
};

TEST_F(SegmentedTest, SegmentsAreEquallyWideOrSizedToTheirTitles) {
    struct Case {
        const char* name;
        bool equal;
        // With equal segments segment_width is the width itself; otherwise it is the least width a
        // segment gets. The padding counts on both sides of the title.
        float segment_width, padding;
        std::vector<std::optional<fnd::UString>> titles;
        std::vector<float> widths;
    };
    // Ideographs advance one em: 15 points each at the default size.
    const Case cases[] = {
        {"equal", true, 60, 3, {U("最新"), U("最热播放"), U("x")}, {60, 60, 60}},
        {"titles", false, 10, 10, {U("最新"), U("最热播放")}, {50, 80}},
        {"narrow title", false, 40, 3, {U("热")}, {40}},
        {"no title", false, 0, 3, {std::nullopt}, {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = bar(Rect(0, 10, 320, 29));
        control->setSegmentSizeIsEqual(c.equal);
        control->setSegmentWidth(c.segment_width);
        control->setTitlePadding(c.padding);
        control->setSegmentMargin(5);
        fill(*control, c.titles);
        // Two ideographs with padding 10 give 2 * 15 + 2 * 10 = 50, and four give 80. One
        // ideograph with padding 3 needs only 21, so the minimum of 40 wins. A missing title
        // leaves just the padding, 6.
        EXPECT_EQ(c.widths, widths(*control));
        // Walks the row from the left: each segment starts where the last one ended plus the
        // margin of 5.
        float x = 0;
        for (const auto& s : control->segments()) {
            EXPECT_EQ(Rect(x, 0, s->frame().size.width, 29), s->frame());
            EXPECT_EQ(&control->scrollView(), s->superview().get());
            EXPECT_EQ(15, s->titleLabel().font().size);
            x += s->frame().size.width + 5;
        }
        // The loop added a margin after the last segment too, which the content does not have. The
        // equal case gives 3 * 60 + 2 * 5 = 190.
        EXPECT_EQ((ui::Size{x - 5, 29}), control->scrollView().contentSize());
        control->removeFromSuperview();
    }
}

TEST_F(SegmentedTest, DivisionsAreCentredInTheMarginsBetweenSegments) {
    auto control = bar(Rect(0, 10, 320, 29));
    // Set before fill, since divisions are made together with the segments.
    control->setDivisionImage(solid(ui::Size{4, 40}, ui::Color::rgba255(44, 161, 241)));
    control->setSegmentWidth(50);
    control->setSegmentMargin(6);
    fill(*control, {U("全部"), U("电影"), U("剧集")});
    ASSERT_EQ(2u, control->divisions().size());
    // The first margin runs from 50 to 56 and the second from 106 to 112, so their middles are 53
    // and 109. 14.5 is half the bar's height of 29.
    const Point centres[] = {{53, 14.5f}, {109, 14.5f}};
    for (size_t i = 0; i < 2; ++i) {
        const auto& d = control->divisions()[i];
        EXPECT_EQ((ui::Size{2, 20}), d->frame().size);  // half the image
        EXPECT_EQ(centres[i], d->center());
        EXPECT_EQ(&control->scrollView(), d->superview().get());
    }
    // One segment: no division; an image set after the segments were made: none either.
    fill(*control, {U("全部")});
    EXPECT_TRUE(control->divisions().empty());
    // Without an image the three new segments get no divisions, and setting one afterwards does
    // not add them. A caller has to set the image first or make the segments again.
    control->setDivisionImage(nullptr);
    control->setNumberOfSegments(3);
    control->setDivisionImage(solid(ui::Size{4, 40}, ui::Color::black()));
    EXPECT_TRUE(control->divisions().empty());
}

TEST_F(SegmentedTest, ArrowsShowWhileSegmentsLieBeyondAndTheWidthFitsTheVisibleOnes) {
    struct Case {
        const char* name;
        int segments;
        bool fit_to_segments;
        float offset;
        bool arrows, left, right;
        // The scroll view gives up 13 points for each arrow in sight: 212 - 13 = 199 with one, 212
        // - 26 = 186 with both. It starts at 13 when the left arrow shows and at 0 otherwise.
        Rect scroll;
        float control_width;
    };
    // Segments 50 wide, margin 4, 4 visible (212 points), arrow gap 13.
    const Case cases[] = {
        {"six at the start", 6, false, 0, true, false, true, Rect(0, 0, 199, 29), 212},
        {"six in the middle", 6, false, 50, true, true, true, Rect(13, 0, 186, 29), 212},
        {"six at the end", 6, false, 134, true, true, false, Rect(13, 0, 199, 29), 212},
        {"four: no arrows, width still fitted", 4, false, 0, false, false, false, Rect(0, 0, 212, 29), 212},
        {"filling, overflowing", 6, true, 0, true, false, true, Rect(0, 0, 287, 29), 300},
        {"filling, fitting", 5, true, 0, false, false, false, Rect(0, 0, 300, 29), 300},
    };
    // The bar starts 300 wide. Limited to 4 visible segments it shrinks to 4 * 50 + 3 * 4 = 212;
    // fitted to its segments it keeps the 300. Six segments make a row of 320, which overflows
    // either way, while five make 266, which fits in 300.
    auto arrowed = [this](int segments, bool fit_to_segments) {
        auto control = bar(Rect(10, 10, 300, 29));
        control->setShowMoreArrow(true);
        control->setLeftArrow(ui::Image::imageNamed("channel_classify_bar_left_arrow"));
        control->setRightArrow(ui::Image::imageNamed("channel_classify_bar_right_arrow"));
        // 0 lifts the limit on visible segments, so the bar's own width decides whether the row
        // overflows.
        control->setMaxVisibleSegmnetNumber(fit_to_segments ? 0 : 4);
        control->setSizeToFitSegments(fit_to_segments);
        control->setSegmentWidth(50);
        control->setSegmentMargin(4);
        control->setArrowGap(13);
        fill(*control, {U("电影")}, segments);
        return control;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = arrowed(c.segments, c.fit_to_segments);
        // Offset 0 is left untouched, so those cases check the arrows as the layout alone sets
        // them. 134 is the end of the row: 134 plus the 186 visible between two arrows makes 320,
        // and the right arrow goes away.
        if (c.offset > 0) control->scrollView().setContentOffset(Point{c.offset, 0}, false);
        EXPECT_EQ(c.control_width, control->frame().size.width);
        EXPECT_EQ(c.scroll, control->scrollView().frame());
        ASSERT_NE(nullptr, control->leftArrowView());
        EXPECT_EQ((ui::Size{7, 13}), control->leftArrowView()->frame().size);
        // The arrow views exist even when the row fits; they are then simply not subviews of the
        // bar. Whether an arrow shows therefore depends on both its superview and its hidden flag.
        EXPECT_EQ(c.arrows, control->leftArrowView()->superview() == control);
        EXPECT_EQ(c.arrows, control->rightArrowView()->superview() == control);
        if (c.arrows) {
            EXPECT_EQ(c.left, !control->leftArrowView()->isHidden());
            EXPECT_EQ(c.right, !control->rightArrowView()->isHidden());
            // An arrow is 7 wide and sits flush with its end of the bar, so its centre is 3.5 from
            // the edge, or at 208.5 on the right of a 212-wide bar.
            EXPECT_EQ((Point{3.5f, 14.5f}), control->leftArrowView()->center());
            EXPECT_EQ((Point{c.control_width - 3.5f, 14.5f}), control->rightArrowView()->center());
            // Being last among the subviews puts the right arrow in front of the scroll view.
            EXPECT_EQ(control->subviews().back(), control->rightArrowView()->shared_from_this());
        }
        control->removeFromSuperview();
    }

    // Scrolling a segment into sight updates the arrows too; an index without a segment scrolls nothing.
    auto control = arrowed(6, false);
    control->scrollToSegmentIndex(5, false);
    // At the end just the left arrow takes room, so 199 points are visible and the largest offset
    // is 320 - 199 = 121.
    EXPECT_EQ(320 - 199, control->scrollView().contentOffset().x);
    EXPECT_FALSE(control->leftArrowView()->isHidden());
    EXPECT_TRUE(control->rightArrowView()->isHidden());
    control->scrollToSegmentIndex(0, false);
    EXPECT_EQ(0, control->scrollView().contentOffset().x);
    EXPECT_TRUE(control->leftArrowView()->isHidden());
    // Six segments end at index 5, so 6 is the first index out of range, and the offset stays
    // where the previous call left it.
    control->scrollToSegmentIndex(6, false);
    EXPECT_EQ(0, control->scrollView().contentOffset().x);
}

TEST_F(SegmentedTest, SelectionSendsItsEventsAndSlidesTheImage) {
    auto control = bar(Rect(0, 10, 320, 29));
    control->setAnimatedSlided(true);
    control->setSlidedImage(solid(ui::Size{20, 20}, ui::Color::rgba255(44, 161, 241), 2, 6));
    control->setSegmentWidth(50);
    fill(*control, {U("最新"), U("最热"), U("好评"), U("最早")});
    // The reference stays in use through the whole test, so the bar has to keep this same view
    // while the selection changes.
    ui::ImageView& slide = *control->slidedImageView();
    // Laid out with nothing selected: under the first segment, hidden.
    EXPECT_TRUE(slide.isHidden());
    EXPECT_EQ(Rect(0, 0, 50, 31), slide.frame());
    // First among the subviews means drawn behind the segments, so the titles stay readable over
    // the image.
    EXPECT_EQ(control->scrollView().subviews().front().get(), &slide);

    struct Step {
        int select;
        std::vector<std::string> events;
        bool hidden;
        Rect frame;
        // The slide is animated only from one selected segment to another, as from 1 to 3. Coming
        // from no selection the image is hidden, so it is placed at once. Deselecting hides it
        // where it stands, which is why the frame stays at 150 after -1.
        bool animated;
    };
    const Step steps[] = {
        {1, {"changed 1"}, false, Rect(50, 0, 50, 31), false},  // from none: at once
        {1, {"again 1"}, false, Rect(50, 0, 50, 31), false},    // the same again: it stays
        {3, {"changed 3"}, false, Rect(150, 0, 50, 31), true},
        {-1, {"changed -1"}, true, Rect(150, 0, 50, 31), false},
        {2, {"changed 2"}, false, Rect(100, 0, 50, 31), false},
        {-1, {"changed -1"}, true, Rect(100, 0, 50, 31), false},
        {-1, {"again -1"}, true, Rect(100, 0, 50, 31), false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.select);
        events->log.clear();
        // Lets the previous step's slide run out; otherwise its animation could still be on the
        // layer and be taken for this step's.
        ASSERT_TRUE(driver.settle(1));
        control->setSelectedSegmentIndex(s.select);
        EXPECT_EQ(s.events, events->log);
        EXPECT_EQ(s.select, control->selectedSegmentIndex());
        // Covers the segments left behind as well: the old one must lose its selected state, and
        // -1 must leave none selected.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(i == s.select, control->segmentAtIndex(i)->isSelected()) << i;
        EXPECT_EQ(s.hidden, slide.isHidden());
        // The frame already holds the destination while the animation is still running, so it can
        // be compared without waiting.
        EXPECT_EQ(s.frame, slide.frame());
        const ui::Animation* move = slide.layer().animationForKey("position");
        EXPECT_EQ(s.animated, move != nullptr);
        if (move) {
            EXPECT_EQ(0.15, move->duration);
            EXPECT_TRUE(move->allowsUserInteraction);
        }
    }

    // Taps: a segment is never highlighted; a tap selects it, a second tap says again.
    events->log.clear();
    ASSERT_TRUE(driver.settle(1));
    // x = 25 is the middle of the first 50-point segment. The steps above ended with nothing
    // selected, so this press counts as a change.
    ui::TouchSet finger = driver.touchDown({Point{25, 44}});
    // Keeps the finger down for a moment, so that tracking and highlight are checked in the middle
    // of the press.
    driver.advance(0.2);
    EXPECT_TRUE(control->segmentAtIndex(0)->isTracking());
    EXPECT_FALSE(control->segmentAtIndex(0)->isHighlighted());
    driver.touchUp(finger);
    // Puts time between the two taps, so they arrive as separate presses.
    driver.advance(0.5);
    driver.tap(Point{25, 44});
    EXPECT_EQ((std::vector<std::string>{"changed 0", "again 0"}), events->log);
}

TEST_F(SegmentedTest, TheIndexBadgeNumbersTheSelectedSegmentBelowIt) {
    auto control = bar(Rect(0, 10, 320, 29));
    control->setAnimatedSlided(true);
    control->setEnabledIndexButton(true);
    control->setSegmentControlUnderline(solid(ui::Size{40, 4}, ui::Color::rgba255(44, 161, 241)));
    control->setSegmentWidth(50);
    fill(*control, {U("1-20")}, 4);
    ui::Button& badge = *control->indexButton();
    EXPECT_EQ((ui::Size{24, 24}), badge.frame().size);
    EXPECT_TRUE(badge.isHidden());
    // The badge hangs right below the bar: half its height of 24 added to the bar's 29 gives 41.
    // With no selection it waits, hidden, under the first segment, whose middle is 25.
    EXPECT_EQ((Point{25, 29 + 12}), badge.center());
    ui::ImageView& underline = *control->underlineImageView();
    // The underline takes half the image's height, 2 points, and is centred on y = 41, so it
    // starts at 40.
    EXPECT_EQ(Rect(0, 41 - 1, 320, 2), underline.frame());  // the scroll view's width, at the badge's middle
    const auto& inner = control->scrollView().subviews();
    ASSERT_GE(inner.size(), 2u);
    // The underline comes before the badge, so the badge covers the line where they cross.
    EXPECT_EQ(inner[0].get(), &underline);
    EXPECT_EQ(inner[1].get(), &badge);

    control->setSelectedSegmentIndex(2);
    EXPECT_FALSE(badge.isHidden());
    // The badge counts from 1, so index 2 reads "3". Its centre is at 2 * 50 + 25 = 125.
    EXPECT_EQ(U("3"), badge.titleForState(ui::ControlStateNormal));
    EXPECT_EQ((Point{125, 41}), badge.center());
    auto dot = solid(ui::Size{12, 12}, ui::Color::black());
    control->setIndexButtonImage(dot, dot);
    EXPECT_EQ(dot, badge.imageForState(ui::ControlStateNormal));
    // Images passed while the badge is off are ignored, so the nulls below do not wipe the earlier
    // ones. The badge is still read afterwards, so switching it off must not destroy the button.
    control->setEnabledIndexButton(false);
    control->setIndexButtonImage(nullptr, nullptr);  // only while the badge is on
    EXPECT_EQ(dot, badge.imageForState(ui::ControlStateSelected));
}

TEST_F(SegmentedTest, LookupsClearAndTheSegmentClass) {
    auto control = bar(Rect(0, 10, 320, 29));
    control->setSegmentWidth(50);
    control->setSegmentClass(TestSegment::class_info());
    // Without the second argument the segments are made from the class set above. With true, as in
    // fill, that class is not used.
    control->setNumberOfSegments(3);
    for (const auto& s : control->segments()) EXPECT_TRUE(s->is_member_of(TestSegment::class_info()));
    fill(*control, {U("最新"), U("最热"), U("好评")});  // the custom form: the kit's buttons whatever the class
    for (const auto& s : control->segments()) EXPECT_TRUE(s->is_member_of(SegmentedButton::class_info()));

    EXPECT_EQ(nullptr, control->segmentAtIndex(-1));
    EXPECT_EQ(nullptr, control->segmentAtIndex(3));
    EXPECT_EQ(1, control->indexOfSegmentForTitle(U("最热")));
    EXPECT_EQ(-1, control->indexOfSegmentForTitle(U("最早")));

    control->setSelectedSegmentIndex(1);
    events->log.clear();
    // Unlike setSelectedSegmentIndex(-1), which sends a change event, this drops the selection
    // silently.
    control->unselectSegmentAtIndex(1);
    EXPECT_EQ(-1, control->selectedSegmentIndex());
    EXPECT_FALSE(control->segmentAtIndex(1)->isSelected());
    EXPECT_TRUE(events->log.empty());

    control->setSelectedSegmentIndex(2);
    control->clear();
    EXPECT_EQ(-1, control->selectedSegmentIndex());
    // After clear the count still says 3 while the segment list is empty, so numberOfSegments is
    // no guide to which indexes hold a segment. segmentAtIndex answers null for them.
    EXPECT_EQ(3, control->numberOfSegments());
    EXPECT_TRUE(control->segments().empty());
    EXPECT_TRUE(control->scrollView().subviews().empty());
    control->requestLayout();  // the count stays, but there is nothing to lay out
    EXPECT_EQ(0, control->scrollView().contentSize().width);
    EXPECT_EQ(nullptr, control->segmentAtIndex(0));
}

TEST_F(SegmentedTest, FrameImagesSpanTheBarAndTitleSizedSegmentsWidenTheirBackgrounds) {
    auto control = bar(Rect(16, 10, 160, 29));
    control->setLeftFrame(ui::Image::imageNamed("order_left_normal"));
    control->setMidFrame(ui::Image::imageNamed("order_middle_normal"));
    control->setRightFrame(ui::Image::imageNamed("order_right_normal"));
    EXPECT_EQ(Rect(0, 0, 8, 29), control->leftFrameView().frame());
    // The end images keep their 8 points and the middle one takes the rest: 160 - 8 - 8 = 144.
    EXPECT_EQ(Rect(8, 0, 144, 29), control->midFrameView().frame());
    EXPECT_EQ(Rect(152, 0, 8, 29), control->rightFrameView().frame());
    // Behind the scroll view.
    const auto& parts = control->subviews();
    // Gives a view's position among the bar's subviews, where a lower one is drawn further back. A
    // view that is not there yields the subview count, so a missing frame image would fail the
    // comparison below.
    auto at = [&](const ui::View* v) { return std::find_if(parts.begin(), parts.end(), [&](auto& p) { return p.get() == v; }) - parts.begin(); };
    EXPECT_LT(at(&control->rightFrameView()), at(&control->scrollView()));

    // An "@2x" background narrower than twice the segment: stretched to twice
    // its size at its own scale; a wide one stays as it is.
    auto narrow = solid(ui::Size{20, 29}, ui::Color::rgba255(44, 161, 241), 2, 8);
    auto wide = solid(ui::Size{120, 58}, ui::Color::rgba255(44, 161, 241), 2, 8);
    control->setSegmentSizeIsEqual(false);
    control->setTitlePadding(10);
    // The true matters here: it makes the kit's own buttons, which carry the backgrounds that
    // setImage hands over.
    control->setNumberOfSegments(2, true);
    control->setImage(narrow, narrow, U("最新"), 0);
    control->setImage(wide, wide, U("最热"), 1);
    control->requestLayout();
    auto first = control->segmentAtIndex(0);
    for (unsigned state : {ui::ControlStateNormal, ui::ControlStateHighlighted, ui::ControlStateSelected}) {
        auto widened = first->backgroundImageForState(state);
        ASSERT_NE(nullptr, widened);
        // The segment is 2 * 15 + 2 * 10 = 50 wide and 29 high, so doubled it is 100 by 58. The
        // narrow image's 20 is below 100 and gets stretched; the wide one's 120 is not, so the
        // very same image object stays in place.
        EXPECT_EQ((ui::Size{100, 58}), widened->size()) << state;
        EXPECT_EQ(2, widened->scale());
        EXPECT_EQ(wide, control->segmentAtIndex(1)->backgroundImageForState(state)) << state;
    }
    // Equal segments keep theirs.
    control->setSegmentSizeIsEqual(true);
    control->setSegmentWidth(60);
    // The layout above left a widened image in this segment, so the narrow one is set again before
    // checking that equal segments leave it alone.
    control->setImage(narrow, narrow, U("最新"), 0);
    control->requestLayout();
    EXPECT_EQ(narrow, control->segmentAtIndex(0)->backgroundImageForState(ui::ControlStateNormal));
}

TEST_F(SegmentedTest, TheChannelScreensBarsSnapshot) {
    const ui::Color accent = ui::Color::rgba255(44, 161, 241);
    host->setBackgroundColor(ui::Color::rgba255(236, 240, 244));

    // The sort bar: end caps, divisions, more-arrows and the sliding image.
    auto sort = bar(Rect(16, 10, 160, 29));
    sort->setBackgroundColor(ui::Color::clear());
    sort->setSegmentWidth(10);
    sort->setMaxVisibleSegmnetNumber(4);
    sort->setSegmentSizeIsEqual(false);
    sort->setTitleColor(accent);
    sort->setSelectedTitleColor(ui::Color::white());
    sort->setFontSize(16);
    sort->setTitlePadding(10);
    sort->setArrowGap(10);
    sort->setShowMoreArrow(true);
    sort->setLeftArrow(ui::Image::imageNamed("channel_classify_bar_left_arrow"));
    sort->setRightArrow(ui::Image::imageNamed("channel_classify_bar_right_arrow"));
    sort->setDivisionImage(solid(ui::Size{2, 30}, accent.with_alpha(0.6f)));
    sort->setAnimatedSlided(true);
    sort->setSlidedImage(solid(ui::Size{40, 27}, accent, 2, 8));
    // Five segments against a limit of four, so the row overflows and the more-arrows come into
    // play.
    fill(*sort, {U("最新"), U("最热"), U("好评"), U("最早"), U("片长")});
    sort->setLeftFrame(ui::Image::imageNamed("order_left_normal"));
    sort->setMidFrame(ui::Image::imageNamed("order_middle_normal"));
    sort->setRightFrame(ui::Image::imageNamed("order_right_normal"));
    sort->setSelectedSegmentIndex(1);
    // At font size 16 a segment is 2 * 16 + 2 * 10 = 52 wide, above the minimum of 10. The bar
    // grows from its initial 160 to 208 to fit four of them.
    EXPECT_EQ(4 * 52.f, sort->frame().size.width);  // four titles of two ideographs and their padding

    // A filter bar: titles, more-arrows over a scrolling row.
    auto filter = bar(Rect(0, 60, 320, 44));
    filter->setBackgroundColor(ui::Color::white());
    filter->setSegmentWidth(16);
    filter->setSegmentSizeIsEqual(false);
    filter->setTitleColor(ui::Color::rgba255(81, 81, 81));
    filter->setSelectedTitleColor(accent);
    filter->setSizeToFitSegments(true);
    filter->setShowMoreArrow(true);
    filter->setArrowGap(13);
    filter->setLeftArrow(ui::Image::imageNamed("channel_classify_bar_left_arrow"));
    filter->setRightArrow(ui::Image::imageNamed("channel_classify_bar_right_arrow"));
    filter->setTitlePadding(10);
    fill(*filter, {U("全部"), U("动作"), U("喜剧"), U("爱情"), U("科幻"), U("动画"), U("悬疑"), U("纪录片")});
    filter->setSelectedSegmentIndex(0);
    // Seven titles of 50 and one of 65 make at least 415 points against a bar of 320, so there is
    // more to the right at the start.
    EXPECT_FALSE(filter->rightArrowView()->isHidden());

    // An episode bar with the index badge under the selected segment.
    auto episodes = bar(Rect(10, 130, 300, 30));
    // The badge lies below the bar's 30 points and would be cut off if the bar clipped its
    // content.
    episodes->setClipsToBounds(false);
    episodes->setSegmentWidth(75);
    episodes->setTitleColor(ui::Color::rgba255(81, 81, 81));
    episodes->setSelectedTitleColor(accent);
    episodes->setSegmentItemBackgroundColor(ui::Color::white());
    episodes->setSegmentMargin(0);
    episodes->setAnimatedSlided(true);
    episodes->setEnabledIndexButton(true);
    episodes->setSegmentControlUnderline(solid(ui::Size{600, 2}, accent));
    // Four segments of 75 fill the 300-point bar exactly, so it needs no arrows.
    fill(*episodes, {U("1-20"), U("21-40"), U("41-60"), U("61-80")});
    episodes->setSelectedSegmentIndex(2);
    EXPECT_FALSE(episodes->indexButton()->isHidden());

    // Waits for the interface to come to rest, so the picture does not depend on timing.
    ASSERT_TRUE(driver.settle());
    EXPECT_FALSE(snapshot("qnui_segmented_bars").empty());
}

}  // namespace
}  // namespace qnui_test
