/*
 * Tests a module's observer list and the equality of the wrapper around one observer. A Listener
 * stores the value its moduleChanged: operation receives and then runs an optional hook, which
 * lets a test change the list in the middle of a notification. Deaf defines no operations, and
 * Wrapper differs from QNModuleObserver in its class alone, so a failure points at one condition.
 */
#include "QN/QNModuleObserver.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

class Listener : public fnd::Subclass<Listener> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Listener>("Listener", [](auto& ops) {
            ops.def("moduleChanged:", [](Listener& l, const fnd::Value& v) {
                l.got.push_back(v);
                // The hook runs inside the delivery, after the value is stored, so what it does to
                // the observer list happens while notifyObservers is still at work.
                if (l.during) l.during();
            });
        });
        return cls;
    }
    std::vector<fnd::Value> got;
    std::function<void()> during;
};

class Deaf : public fnd::Subclass<Deaf> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Deaf>("Deaf");
        return cls;
    }
};

class Wrapper : public fnd::Subclass<Wrapper, QNModuleObserver> {
public:
    using Subclass::Subclass;
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Wrapper, QNModuleObserver>("Wrapper");
        return cls;
    }
};

TEST(QNModuleObserver, WrappersAreEqualOnlyAsExactlyThatClassOfOneObserver) {
    auto a = std::make_shared<Listener>();
    auto b = std::make_shared<Listener>();
    EXPECT_TRUE(QNModuleObserver(a).is_equal(QNModuleObserver(a)));
    EXPECT_FALSE(QNModuleObserver(a).is_equal(QNModuleObserver(b)));
    // Same observer but a derived class: a matching observer is not enough, the class must match
    // exactly.
    EXPECT_FALSE(QNModuleObserver(a).is_equal(Wrapper(a)));
    EXPECT_FALSE(QNModuleObserver(a).is_equal(*a));
}

TEST(QNModuleBase, KeepsOneEntryPerObserverInOrder) {
    auto module = std::make_shared<QNModuleBase>();
    auto a = std::make_shared<Listener>();
    auto b = std::make_shared<Listener>();
    module->addObserver(a);
    module->addObserver(b);
    // Adding a again neither makes a second entry nor moves the first, so the order stays a, b and
    // not b, a.
    module->addObserver(a);
    EXPECT_EQ(module->observers(), (std::vector<fnd::Ref>{a, b}));
    module->removeObserver(*a);
    EXPECT_EQ(module->observers(), (std::vector<fnd::Ref>{b}));
    // One removal already undid both adds of a, so this call finds no entry and must leave the
    // list alone.
    module->removeObserver(*a);
    module->removeObserver(*b);
    EXPECT_TRUE(module->observers().empty());
}

TEST(QNModuleBase, NotifiesOverTheListAsItStoodAndSkipsTheDeaf) {
    auto module = std::make_shared<QNModuleBase>();
    auto a = std::make_shared<Listener>();
    auto deaf = std::make_shared<Deaf>();
    auto b = std::make_shared<Listener>();
    auto late = std::make_shared<Listener>();
    module->addObserver(a);
    module->addObserver(deaf);
    module->addObserver(b);
    a->during = [&] {
        module->removeObserver(*b);
        module->addObserver(late);
    };
    module->notifyObservers("moduleChanged:", fnd::Value(5));
    EXPECT_EQ(a->got, std::vector<fnd::Value>{fnd::Value(5)});
    EXPECT_EQ(b->got, std::vector<fnd::Value>{fnd::Value(5)});  // removed meanwhile, still called
    EXPECT_TRUE(late->got.empty());

    a->during = nullptr;
    module->notifyObservers("moduleChanged:");  // with the module itself
    ASSERT_EQ(a->got.size(), 2u);
    EXPECT_EQ(a->got[1].object(), module);
    // b left the list during the first round and keeps its single value, while late joined in that
    // round and now hears its first one.
    EXPECT_EQ(b->got.size(), 1u);
    EXPECT_EQ(late->got.size(), 1u);
}

}  // namespace
