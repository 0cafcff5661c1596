#include "QN/QNReporter.h"

#include <gtest/gtest.h>

#include "QN/QNFramework.h"

namespace {

using Obj = std::shared_ptr<fnd::Object>;

Obj make_obj() { return std::make_shared<fnd::Object>(); }

// A screen that leaves the framework's tree as it goes, as the app's screens do.
class Screen : public fnd::Subclass<Screen> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Screen>("Screen");
        return cls;
    }
    ~Screen() override { qn_unregQNReporterObj(*this); }
};

class QNReporterTest : public ::testing::Test {
protected:
    // A under the root titled a, B under A titled b, C under B titled c.
    void SetUp() override {
        reporter.addObj(a.get(), "a", nullptr);
        reporter.addObj(b.get(), "b", a.get());
        reporter.addObj(c.get(), "c", b.get());
    }
    QNReporter reporter;
    Obj a = make_obj(), b = make_obj(), c = make_obj();
};

TEST_F(QNReporterTest, PathsJoinTitlesFromBelowTheRoot) {
    EXPECT_EQ(reporter.getObjPath(c.get()), "a/b/c");
    EXPECT_EQ(reporter.getObjPath(b.get()), "a/b");
    EXPECT_EQ(reporter.getObjPath(a.get()), "a");
    EXPECT_TRUE(reporter.isObjExist(b.get()));
    EXPECT_EQ(reporter.findNodeOfObj(b.get())->parentNode.lock(), reporter.findNodeOfObj(a.get()));

    Obj outsider = make_obj();
    EXPECT_EQ(reporter.getObjPath(outsider.get()), "");
    EXPECT_EQ(reporter.getObjPath(nullptr), "");
    EXPECT_FALSE(reporter.isObjExist(outsider.get()));
    EXPECT_EQ(reporter.findNodeOfObj(outsider.get()), nullptr);

    // A parent outside the tree leaves the node without parent: the path
    // is its own title, and the topmost node of such a branch is not part
    // of its children's paths either.
    Obj d = make_obj(), e = make_obj();
    reporter.addObj(d.get(), "d", outsider.get());
    reporter.addObj(e.get(), "e", d.get());
    EXPECT_EQ(reporter.getObjPath(d.get()), "d");
    EXPECT_EQ(reporter.getObjPath(e.get()), "e");
}

TEST_F(QNReporterTest, RemovalMovesChildrenUpToTheParent) {
    reporter.removeObj(b.get());
    EXPECT_EQ(reporter.getObjPath(c.get()), "a/c");
    EXPECT_EQ(reporter.getObjPath(b.get()), "");
    EXPECT_FALSE(reporter.isObjExist(b.get()));

    reporter.removeObj(a.get());
    EXPECT_EQ(reporter.getObjPath(c.get()), "c");
    reporter.removeObj(a.get());  // gone already: nothing changes
    reporter.removeObj(nullptr);
    EXPECT_EQ(reporter.getObjPath(c.get()), "c");

    // B may join again, with a title of its own.
    reporter.addObj(b.get(), "b2", c.get());
    EXPECT_EQ(reporter.getObjPath(b.get()), "c/b2");
}

TEST_F(QNReporterTest, ASecondRegistrationChangesNothingRetitlingDoes) {
    reporter.addObj(a.get(), "other", nullptr);
    reporter.addObj(c.get(), "c", a.get());
    EXPECT_EQ(reporter.getObjPath(c.get()), "a/b/c");

    EXPECT_TRUE(reporter.setTitle("A", a.get()));
    EXPECT_EQ(reporter.getObjPath(c.get()), "A/b/c");
    Obj outsider = make_obj();
    EXPECT_FALSE(reporter.setTitle("x", outsider.get()));
    EXPECT_FALSE(reporter.isObjExist(outsider.get()));
}

TEST_F(QNReporterTest, ReparentingGoesUnderTheParentOrTheRootButNeverBelowItself) {
    EXPECT_TRUE(reporter.setParentObj(a.get(), c.get()));
    EXPECT_EQ(reporter.getObjPath(c.get()), "a/c");
    Obj outsider = make_obj();
    EXPECT_TRUE(reporter.setParentObj(outsider.get(), c.get()));  // not in the tree: the root
    EXPECT_EQ(reporter.getObjPath(c.get()), "c");
    EXPECT_TRUE(reporter.setParentObj(b.get(), c.get()));
    EXPECT_FALSE(reporter.setParentObj(a.get(), outsider.get()));

    // Under itself or its own descendant it would loop: refused, tree unchanged.
    EXPECT_FALSE(reporter.setParentObj(c.get(), a.get()));
    EXPECT_FALSE(reporter.setParentObj(a.get(), a.get()));
    EXPECT_EQ(reporter.getObjPath(c.get()), "a/b/c");
    EXPECT_EQ(reporter.getObjPath(a.get()), "a");

    EXPECT_TRUE(reporter.setParentObj(nullptr, b.get()));
    EXPECT_EQ(reporter.getObjPath(c.get()), "b/c");
}

TEST_F(QNReporterTest, ObjectsGoneFromTheTreeOrStillInItLeaveNoTrace) {
    reporter.removeObj(c.get());
    c.reset();  // destroyed after leaving the tree
    EXPECT_EQ(reporter.getObjPath(b.get()), "a/b");

    // Destroyed while still in the tree: it counts as removed.
    Obj d = make_obj();
    reporter.addObj(d.get(), "d", b.get());
    b.reset();
    EXPECT_EQ(reporter.getObjPath(d.get()), "a/d");

    fnd::Object unowned;  // no shared_ptr: it cannot be held weakly, so it cannot join
    reporter.addObj(&unowned, "u", nullptr);
    EXPECT_FALSE(reporter.isObjExist(&unowned));
    reporter.addObj(nullptr, "n", nullptr);

    reporter.reportActionAtObjParamInfo(a.get(), "版本信息", fnd::Value());
    reporter.reportActionAtObjAds(a.get(), "ads", fnd::Value::array({1, 2}));
}

TEST(QNReporterOfEveryObject, OperationsReachTheFrameworksReporter) {
    QNFramework& framework = QNFramework::getObj();
    ASSERT_TRUE(framework.initPropertyOfType(QNPropertyReporter));
    std::shared_ptr<QNReporter> reporter = framework.reporter();
    ASSERT_NE(reporter, nullptr);

    auto tabs = std::make_shared<Screen>(), page = std::make_shared<Screen>();
    Obj cell = make_obj();
    qn_regQNReporterObj(*tabs, "tabs", nullptr);
    qn_regQNReporterObj(*page, "page", tabs.get());
    qn_regQNReporterObj(*cell, "cell", page.get());
    EXPECT_EQ(reporter->getObjPath(cell.get()), "tabs/page/cell");

    qn_setQNReporterObjTitle(*page, "home");
    EXPECT_EQ(reporter->getObjPath(cell.get()), "tabs/home/cell");
    EXPECT_TRUE(qn_setQNReporterParentObj(*cell, tabs.get()));
    EXPECT_EQ(reporter->getObjPath(cell.get()), "tabs/cell");
    EXPECT_TRUE(qn_setQNReporterParentObj(*cell, page.get()));

    qn_reportQNActionParamInfo(*cell, "版本信息", fnd::Value());
    qn_reportQNActionParam(*cell, "click", fnd::Value(1));
    qn_reportQNActionAds(*cell, "ads", fnd::Value());

    // A screen leaves as it goes; what was below it moves up.
    page.reset();
    EXPECT_EQ(reporter->getObjPath(cell.get()), "tabs/cell");
    qn_unregQNReporterObj(*cell);
    EXPECT_FALSE(reporter->isObjExist(cell.get()));
    EXPECT_FALSE(qn_setQNReporterParentObj(*cell, tabs.get()));
}

}  // namespace
