/*
 * Exercises the notification center through a listener that logs what it hears as the note's name
 * and the value under key k. The tests register listeners and blocks with different name and
 * sender filters, post notes, and read the logs back to see who was reached and in what order.
 * They then change the registrations between and during deliveries, and let one listener die while
 * still registered. The last test posts from a second thread on the shared default center, so it
 * has to take its own observer out again.
 */
#include "host/foundation/notification_center.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using fnd::Notification;
using fnd::NotificationCenter;
using fnd::Value;

class Listener : public fnd::Subclass<Listener> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Listener>("Listener", [](auto& ops) {
            ops.def("onNote:", [](Listener& self, const Value& v) {
                auto n = v.object_as<Notification>();
                self.heard.push_back(n->name() + ":" + n->user_info()["k"].description());
                // The note is logged before the hook runs, so a hook that removes this listener
                // still leaves the current note counted.
                if (self.on_hear) self.on_hear();
            });
        });
        return cls;
    }
    std::vector<std::string> heard;
    std::function<void()> on_hear;
};

using Heard = std::vector<std::string>;

TEST(NotificationCenter, ObserversByNameAndObject) {
    NotificationCenter center;
    auto sender_a = std::make_shared<Listener>(), sender_b = std::make_shared<Listener>();
    auto by_name = std::make_shared<Listener>(), by_object = std::make_shared<Listener>(),
         everything = std::make_shared<Listener>(), no_such_operation = std::make_shared<Listener>();
    center.add_observer(by_name, "onNote:", "net");
    // Both filters must match: the post from sender_a arrives as net:1, while the one from
    // sender_b has the right name but the wrong sender.
    center.add_observer(by_object, "onNote:", "net", sender_a.get());
    center.add_observer(everything, "onNote:", "");
    // Listener defines no onOther: operation, so a matching post has to pass this entry by without
    // disturbing the others.
    center.add_observer(no_such_operation, "onOther:", "net");

    center.post("net", sender_a, Value::dictionary({{"k", 1}}));
    center.post("net", sender_b, Value::dictionary({{"k", 2}}));
    center.post("app", nullptr, Value::dictionary({{"k", 3}}));
    EXPECT_EQ(by_name->heard, (Heard{"net:1", "net:2"}));
    EXPECT_EQ(by_object->heard, (Heard{"net:1"}));
    EXPECT_EQ(everything->heard, (Heard{"net:1", "net:2", "app:3"}));
    EXPECT_TRUE(no_such_operation->heard.empty());

    // A removal names the entries it removes: one made for any name is not one for "net".
    center.remove_observer(by_name.get(), "other", nullptr);
    center.remove_observer(everything.get(), "net", nullptr);
    // The sender is part of what identifies an entry: this one was added for sender_a, so it
    // survives and hears net:4 below.
    center.remove_observer(by_object.get(), "net", sender_b.get());
    center.post("net", sender_a, Value::dictionary({{"k", 4}}));
    EXPECT_EQ(by_name->heard.back(), "net:4");
    EXPECT_EQ(by_object->heard.back(), "net:4");
    EXPECT_EQ(everything->heard.back(), "net:4");

    center.remove_observer(everything.get(), "", nullptr);
    center.remove_observer(by_object.get(), "net", sender_a.get());
    center.post("net", sender_a, Value::dictionary({{"k", 5}}));
    // Four are net:1, net:2, app:3 and net:4; note 5 came after the removal.
    EXPECT_EQ(everything->heard.size(), 4u);
    EXPECT_EQ(by_object->heard.size(), 2u);
    EXPECT_EQ(by_name->heard.back(), "net:5");
}

TEST(NotificationCenter, ObserversAreHeldWeakly) {
    NotificationCenter center;
    auto listener = std::make_shared<Listener>();
    std::weak_ptr<Listener> weak = listener;
    center.add_observer(listener, "onNote:", "net");
    listener.reset();  // gone without removing itself
    EXPECT_TRUE(weak.expired());
    // The dead entry still matches by name; the post must skip it rather than call through it.
    center.post("net");
}

TEST(NotificationCenter, RemovalAndAdditionDuringADelivery) {
    NotificationCenter center;
    auto first = std::make_shared<Listener>(), second = std::make_shared<Listener>(),
         late = std::make_shared<Listener>();
    std::vector<std::string> blocks;
    // The last argument is an owner address that can serve for removal; here the returned id is
    // used instead.
    fnd::ObserverId block_id = center.add_observer("net", nullptr, [&](const Notification&) {
        blocks.push_back("block");
    }, &blocks);
    center.add_observer(first, "onNote:", "net");
    center.add_observer(second, "onNote:", "net");
    first->on_hear = [&] {
        center.remove_observer(first.get());   // itself
        center.remove_observer(second.get());  // one later in this delivery
        center.add_observer(late, "onNote:", "net");
    };
    center.post("net");
    EXPECT_EQ(first->heard.size(), 1u);
    EXPECT_TRUE(second->heard.empty());
    EXPECT_TRUE(late->heard.empty());  // added during the delivery: the next one

    first->on_hear = nullptr;
    // By now the block and late are the registered observers, so first stays at one note, late
    // gets its first and the block reaches two.
    center.post("net");
    EXPECT_EQ(first->heard.size(), 1u);
    EXPECT_EQ(late->heard.size(), 1u);
    EXPECT_EQ(blocks.size(), 2u);
    center.remove(block_id);
    center.post("net");
    EXPECT_EQ(blocks.size(), 2u);
}

TEST(NotificationCenter, DeliveryIsOnThePostingThread) {
    NotificationCenter& center = NotificationCenter::default_center();
    std::thread::id heard_on;
    int owner = 0;
    center.add_observer("bg", nullptr, [&](const Notification& n) {
        heard_on = std::this_thread::get_id();
        EXPECT_EQ(n.user_info().at(0).int_value(), 5);
    }, &owner);
    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        center.post("bg", nullptr, Value::array({5}));
    });
    // The join must come before the comparison, since both thread ids are written on the other
    // thread.
    t.join();
    EXPECT_EQ(heard_on, poster);
    // The block refers to locals of this test and the default center outlives them, so a later bg
    // post would write into a dead frame if the entry stayed.
    center.remove_observer(&owner);
}

}  // namespace
