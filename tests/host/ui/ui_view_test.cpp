/*
 * Pins down the behaviour of the view tree: geometry, autoresizing, coordinate conversion, hook
 * order, layer order, layout passes, observers and lookup by class, tag or text. Each test builds
 * its own small tree and compares it with values worked out by hand, in tables where many inputs
 * share one check. Recorder is a view that writes its callbacks to a log owned by the test, so the
 * order of events can be compared as a list of strings. One test also installs a run loop as the
 * main loop, and must take it away again before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/foundation/run_loop.h"
#include "host/ui/image_view.h"
#include "host/ui/view_dump.h"
#include "host/ui/kinds.h"
#include "host/ui/label.h"
#include "host/ui/view.h"

namespace ui {
namespace {

// Compares within 1e-3 because rotated frames go through float sine and cosine and seldom land on
// exact values. The four checks are separate and non-fatal, so a failure names the component that
// is off and still prints the whole rectangle; what identifies the table row.
void expect_rect(const Rect& want, const Rect& got, const char* what) {
    EXPECT_NEAR(want.origin.x, got.origin.x, 1e-3) << what << " " << to_string(got);
    EXPECT_NEAR(want.origin.y, got.origin.y, 1e-3) << what << " " << to_string(got);
    EXPECT_NEAR(want.size.width, got.size.width, 1e-3) << what << " " << to_string(got);
    EXPECT_NEAR(want.size.height, got.size.height, 1e-3) << what << " " << to_string(got);
}

TEST(UiViewGeometry, FrameFollowsCenterBoundsAndTransform) {
    struct Case {
        const char* what;
        Point center;
        Size size;
        AffineTransform transform;
        Rect frame;
    };
    // The frame is the box around the transformed bounds, with the transform applied about the
    // center. Scaling 20 x 10 by two gives 40 x 20 around (50, 40), hence the origin (30, 30). A
    // 10 x 10 square turned by 45 degrees spans its diagonal, 14.1421, half of it on each side of
    // the center.
    const Case cases[] = {
        {"plain", {50, 40}, {20, 10}, {}, {40, 35, 20, 10}},
        {"scaled twice", {50, 40}, {20, 10}, AffineTransform::scaling(2, 2), {30, 30, 40, 20}},
        {"rotated a quarter", {50, 40}, {20, 10}, AffineTransform::rotation(float(M_PI / 2)), {45, 30, 10, 20}},
        {"translated", {50, 40}, {20, 10}, AffineTransform::translation(5, -5), {45, 30, 20, 10}},
        {"rotated 45", {0, 0}, {10, 10}, AffineTransform::rotation(float(M_PI / 4)),
         {-7.0711f, -7.0711f, 14.1421f, 14.1421f}},
    };
    for (const Case& c : cases) {
        View v;
        v.setBounds(Rect(Point{}, c.size));
        v.setCenter(c.center);
        v.setTransform(c.transform);
        expect_rect(c.frame, v.frame(), c.what);
        // Exact equality is meant here: a transform changes only the derived frame, never the
        // stored center or bounds. Even the translated case keeps its center at (50, 40) while its
        // frame shifts by (5, -5).
        EXPECT_EQ(c.center, v.center()) << c.what;
        EXPECT_EQ(c.size, v.bounds().size) << c.what;
    }
    // Setting the frame moves the center and sizes the bounds, keeping their origin.
    View v;
    v.setBounds(Rect(5, 7, 1, 1));
    // The center becomes 10 + 30 / 2 = 25 and 20 + 40 / 2 = 40. The bounds take the size 30 x 40
    // but keep (5, 7), since that origin places the content and not the view.
    v.setFrame(Rect(10, 20, 30, 40));
    EXPECT_EQ(Point({25, 40}), v.center());
    EXPECT_EQ(Rect(5, 7, 30, 40), v.bounds());
}

TEST(UiViewGeometry, EachAutoresizingFlag) {
    // A 100 x 100 superview grows to 200 x 160 around a subview at (10, 20, 30, 40).
    struct Case {
        unsigned mask;
        Rect frame;
    };
    // The superview gains 100 in width and 60 in height. A single flexible part on an axis takes
    // the whole gain, so a flexible left margin goes from 10 to 110 and a flexible height from 40
    // to 100. With no flexible part, or only the right or bottom margin, the frame stays put.
    const Case cases[] = {
        {AutoresizingNone, {10, 20, 30, 40}},
        {FlexibleLeftMargin, {110, 20, 30, 40}},
        {FlexibleWidth, {10, 20, 130, 40}},
        {FlexibleRightMargin, {10, 20, 30, 40}},
        {FlexibleTopMargin, {10, 80, 30, 40}},
        {FlexibleHeight, {10, 20, 30, 100}},
        {FlexibleBottomMargin, {10, 20, 30, 40}},
        // Shared in proportion: left 10 and width 30 of 40 take 25 and 75 of 100.
        {FlexibleLeftMargin | FlexibleWidth, {35, 20, 105, 40}},
        // Left 10, right 60 of 70.
        {FlexibleLeftMargin | FlexibleRightMargin, {10 + 100.f * 10 / 70, 20, 30, 40}},
        // Top 20 and height 40 of 60 take 20 and 40 of 60.
        {FlexibleTopMargin | FlexibleHeight, {10, 40, 30, 80}},
        {FlexibleWidth | FlexibleHeight, {10, 20, 130, 100}},
    };
    for (const Case& c : cases) {
        // A new pair for each mask, because resizing works from the current frame and would
        // otherwise build on the previous case. The child must be added with its mask before the
        // parent's frame changes, as that change is what triggers the resizing.
        auto parent = View::make(Rect(0, 0, 100, 100));
        auto child = View::make(Rect(10, 20, 30, 40));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame(Rect(0, 0, 200, 160));
        expect_rect(c.frame, child->frame(), ("mask " + std::to_string(c.mask)).c_str());
    }
    // No resizing when the superview says so; a shrink goes back.
    auto parent = View::make(Rect(0, 0, 100, 100));
    auto child = View::make(Rect(10, 20, 30, 40));
    child->setAutoresizingMask(FlexibleWidth);
    parent->addSubview(child);
    // The width goes from 30 to 80 and back to 30, so equal growth and shrinkage cancel out.
    parent->setFrame(Rect(0, 0, 150, 100));
    parent->setFrame(Rect(0, 0, 100, 100));
    expect_rect(Rect(10, 20, 30, 40), child->frame(), "back");
    // The child still has its flexible width, which would make it 230 wide at the next step; the
    // superview's switch overrides the mask.
    parent->setAutoresizesSubviews(false);
    parent->setFrame(Rect(0, 0, 300, 100));
    expect_rect(Rect(10, 20, 30, 40), child->frame(), "off");
}

TEST(UiViewGeometry, ConversionAcrossRotatedAndShiftedAncestors) {
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto rotated = View::make(Rect(100, 100, 100, 50));  // center (150, 125)
    rotated->setTransform(AffineTransform::rotation(float(M_PI / 2)));
    auto shifted = View::make(Rect(10, 5, 40, 20));
    shifted->setBounds(Rect(0, 10, 40, 20));  // the content moves up by 10
    window->addSubview(rotated);
    rotated->addSubview(shifted);

    // (0, 10) of shifted is its top-left, (10, 5) in rotated, which sits at
    // (-40, -20) from rotated's centre; a quarter turn takes it to (20, -40).
    Point p = shifted->convertPointToView(Point{0, 10}, nullptr);
    EXPECT_NEAR(170, p.x, 1e-3);
    EXPECT_NEAR(85, p.y, 1e-3);
    Point back = shifted->convertPointFromView(p, nullptr);
    EXPECT_NEAR(0, back.x, 1e-3);
    EXPECT_NEAR(10, back.y, 1e-3);

    // Between siblings' subtrees: a second view of the window.
    auto other = View::make(Rect(20, 30, 10, 10));
    window->addSubview(other);
    // The path goes up to the common window and down into the other view: (170, 85) less its
    // origin (20, 30) is (150, 55).
    Point q = shifted->convertPointToView(Point{0, 10}, other.get());
    EXPECT_NEAR(150, q.x, 1e-3);
    EXPECT_NEAR(55, q.y, 1e-3);
    // The quarter turn swaps the sides, 40 x 20 becoming 20 x 40. Opposite corners land on (170,
    // 85) and (150, 125), so the origin is taken from the smallest x and y, not from the converted
    // top-left corner.
    Rect r = shifted->convertRectToView(Rect(0, 10, 40, 20), nullptr);
    expect_rect(Rect(150, 85, 20, 40), r, "rect");
}

TEST(UiViewTree, ViewWithTagTriesSelfThenDepthFirst) {
    auto root = View::make(Rect());
    auto a = View::make(Rect()), a1 = View::make(Rect()), b = View::make(Rect());
    root->addSubview(a);
    a->addSubview(a1);
    root->addSubview(b);
    a1->setTag(7);
    b->setTag(7);
    EXPECT_EQ(a1.get(), root->viewWithTag(7));  // a's subtree before b
    root->setTag(7);
    EXPECT_EQ(root.get(), root->viewWithTag(7));
    EXPECT_EQ(nullptr, root->viewWithTag(8));
    EXPECT_EQ(root.get(), root->viewWithTag(7));
    // The search starts at the receiver, so b finds itself although a1 comes earlier in the tree.
    EXPECT_EQ(b.get(), b->viewWithTag(7));
}

// Records move hooks and layout calls in order.
class Recorder : public fnd::Subclass<Recorder, View> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Recorder, View>("Recorder");
        return cls;
    }
    using Subclass::Subclass;
    // Not owned, and every hook dereferences it unchecked. It must be set before the view is first
    // added to a superview, and the vector must outlive the hooks; the tests declare it ahead of
    // the views.
    std::vector<std::string>* log = nullptr;
    std::string name;
    void layoutSubviews() override { log->push_back(name + " layout"); }

protected:
    // A null superview means removal; willMoveToWindow follows the same convention.
    void willMoveToSuperview(View* s) override { log->push_back(name + (s ? " will move in" : " will move out")); }
    void didMoveToSuperview() override { log->push_back(name + " did move"); }
    void willMoveToWindow(Window* w) override { log->push_back(name + (w ? " will enter window" : " will leave window")); }
    void didMoveToWindow() override { log->push_back(name + " did window"); }
    void didAddSubview(View*) override { log->push_back(name + " did add"); }
    void willRemoveSubview(View*) override { log->push_back(name + " will remove"); }
};

TEST(UiViewTree, OrderHooksAndLayers) {
    std::vector<std::string> log;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto parent = std::make_shared<Recorder>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<Recorder>(Rect(0, 0, 10, 10));
    parent->log = child->log = &log;
    parent->name = "parent";
    child->name = "child";
    // The parent has no window yet, so this step logs no window hooks. They come when the parent
    // joins the window, and then reach the child as well, parent first.
    parent->addSubview(child);
    window->addSubview(parent);
    EXPECT_EQ((std::vector<std::string>{"child will move in", "child did move", "parent did add",
                                        "parent will move in", "parent will enter window", "child will enter window",
                                        "parent did move", "parent did window", "child did window"}),
              log);
    log.clear();
    window->layoutPass();
    EXPECT_EQ((std::vector<std::string>{"parent layout", "child layout"}), log);
    log.clear();
    window->layoutPass();
    EXPECT_TRUE(log.empty());  // nothing marked

    // Subview order and the layer order under free layers.
    auto a = View::make(Rect()), b = View::make(Rect()), c = View::make(Rect());
    auto free_layer = Layer::layer();
    auto host = View::make(Rect());
    host->addSubview(a);
    host->layer().addSublayer(free_layer);
    host->addSubview(b);
    // The index counts subviews, not layers. The layers stood as a, free_layer, b, and c goes in
    // front of a, leaving free_layer between a and b.
    host->insertSubviewAtIndex(c, 0);
    EXPECT_EQ((std::vector<std::shared_ptr<View>>{c, a, b}), host->subviews());
    EXPECT_EQ((std::vector<std::shared_ptr<Layer>>{c->layerRef(), a->layerRef(), free_layer, b->layerRef()}),
              host->layer().sublayers());
    host->bringSubviewToFront(c.get());
    // After c moves to the front the views are a, b, c and the layers a, free_layer, b, c. The
    // exchange swaps the layers of a and b in their own slots, so free_layer keeps index 1.
    host->exchangeSubviewAtIndex(0, 1);
    EXPECT_EQ((std::vector<std::shared_ptr<View>>{b, a, c}), host->subviews());
    EXPECT_EQ((std::vector<std::shared_ptr<Layer>>{b->layerRef(), free_layer, a->layerRef(), c->layerRef()}),
              host->layer().sublayers());

    log.clear();
    // The child's two "will" hooks run before the parent's willRemoveSubview, and the "did" hooks
    // follow once the child is detached.
    child->removeFromSuperview();
    EXPECT_EQ((std::vector<std::string>{"child will move out", "child will leave window", "parent will remove",
                                        "child did move", "child did window"}),
              log);
    EXPECT_EQ(nullptr, child->window());
    EXPECT_TRUE(parent->subviews().empty());
}

TEST(UiViewTree, LayoutPassRunsInTheNextTurnOfTheMainLoop) {
    auto clock = std::make_shared<fnd::VirtualClock>();
    fnd::RunLoop loop(clock);
    // Installed before any view exists, so that layout requests made while building the tree reach
    // this loop.
    fnd::RunLoop::set_main(&loop);
    std::vector<std::string> log;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    auto v = std::make_shared<Recorder>(Rect(0, 0, 10, 10));
    v->log = &log;
    v->name = "v";
    window->addSubview(v);
    // Drops the entries made by addSubview, leaving only layout calls to compare.
    log.clear();
    loop.run_once();
    EXPECT_EQ((std::vector<std::string>{"v layout"}), log);
    v->setNeedsLayout();
    // Two requests before the same turn merge into one layout. The log is not cleared in between,
    // so the two expected entries are one for each turn.
    v->setNeedsLayout();
    loop.run_once();
    EXPECT_EQ((std::vector<std::string>{"v layout", "v layout"}), log);
    // The loop is a local of this test, so the main-loop pointer has to be cleared before it goes
    // out of scope.
    fnd::RunLoop::set_main(nullptr);
}

TEST(UiViewTree, ObserversSeeOldAndNewValuesUntilTheyGo) {
    auto v = View::make(Rect(0, 0, 10, 10));
    auto observer = std::make_shared<fnd::Object>();
    std::vector<std::string> seen;
    for (std::string key : {"frame", "center", "hidden", "alpha"})
        v->addObserver(observer, key, [&](View&, const std::string& k, const Observed& o, const Observed& n) {
            if (k == "frame") seen.push_back("frame " + to_string(std::get<Rect>(o)) + " -> " + to_string(std::get<Rect>(n)));
            if (k == "center") seen.push_back("center " + to_string(std::get<Point>(n)));
            if (k == "hidden") seen.push_back(std::string("hidden ") + (std::get<bool>(n) ? "yes" : "no"));
            if (k == "alpha") seen.push_back("alpha " + std::to_string(std::get<float>(o)).substr(0, 3));
        });
    // One center change notifies both keys, frame before center, because the frame is derived from
    // the center: 15 - 10 / 2 gives the new x of 10.
    v->setCenter(Point{15, 5});
    v->setHidden(true);
    v->setHidden(true);  // no change, no call
    v->setAlpha(0.5f);
    EXPECT_EQ((std::vector<std::string>{"frame {{0, 0}, {10, 10}} -> {{10, 0}, {10, 10}}", "center {15, 5}",
                                        "hidden yes", "alpha 1.0"}),
              seen);
    // The observer object only marks how long the registrations last. Once it is released, the
    // next move, which would have added a frame and a center entry, leaves the count at 4.
    observer.reset();
    v->setCenter(Point{0, 0});
    EXPECT_EQ(4u, seen.size());
}

TEST(UiViewTree, ClassNamesAndFinders) {
    auto root = View::make(Rect(0, 0, 100, 100));
    auto label = View::make<Label>(Rect(0, 0, 50, 20));
    label->setText(fnd::UString("正在刷新..."));
    auto image_view = std::make_shared<ImageView>(Rect(0, 0, 5, 5));
    image_view->setTag(3);
    root->addSubview(label);
    root->addSubview(image_view);
    EXPECT_TRUE(isKindOfClassNamed(*image_view, "UIView"));
    EXPECT_TRUE(isMemberOfClassNamed(*image_view, "UIImageView"));
    EXPECT_FALSE(isMemberOfClassNamed(*image_view, "UIView"));
    EXPECT_FALSE(isKindOfClassNamed(*label, "UIImageView"));
    // Declared on the class and not on an instance, so the label created earlier conforms at once,
    // while the plain root view does not.
    declareProtocols(Label::class_info(), {"UITextInputTraits"});
    EXPECT_TRUE(conformsToProtocol(*label, "UITextInputTraits"));
    EXPECT_FALSE(conformsToProtocol(*root, "UITextInputTraits"));

    EXPECT_EQ(image_view.get(), findViewByTag(*root, 3));
    EXPECT_EQ(std::vector<View*>{label.get()}, findViewsByText(*root, "正在刷新..."));
    // Matches by kind, so subclasses count and the root itself is included, in tree order.
    EXPECT_EQ((std::vector<View*>{root.get(), label.get(), image_view.get()}), findViewsByClass(*root, "UIView"));
    EXPECT_EQ(std::vector<View*>{label.get()}, findViewsByClass(*root, "UILabel"));
    // Each level is indented by two spaces, and only the label's line carries a text field.
    EXPECT_EQ("UIView tag=0 frame={{0, 0}, {100, 100}} window={0, 0} alpha=1\n"
              "  UILabel tag=0 frame={{0, 0}, {50, 20}} window={0, 0} alpha=1 text=\"正在刷新...\"\n"
              "  UIImageView tag=3 frame={{0, 0}, {5, 5}} window={0, 0} alpha=1\n",
              dump(*root));
}

}  // namespace
}  // namespace ui
