/*
 * Checks how objects run operations by name and how their class records describe them. Each test
 * class builds its record in class_info, binding names to member functions or lambdas, and perform
 * looks a name up from the object's own class towards its base. The tests read the Reply kind to
 * tell a returned value, a call that returned nothing and a missing name apart. Further cases
 * cover class identity, creation from a record, and an object whose last owner goes away in the
 * middle of its own operation.
 */
#include "host/foundation/object.h"

#include <gtest/gtest.h>

namespace {

using fnd::Class;
using fnd::Reply;
using fnd::Value;

class Screen : public fnd::Subclass<Screen> {
public:
    static const Class& class_info();
    int calls = 0;
    std::string last;

    Value rsp_list(const Value& param) {
        ++calls;
        last = "screen:" + param.at(0).description();
        return Value(1);
    }
    // The void return is what makes perform answer with the kind nothing and a nil value, where
    // rsp_list gives the kind value.
    void on_tap(const Value& param) {
        ++calls;
        last = "tap:" + param.description();
    }
    Value title() { return Value("screen"); }
};

const Class& Screen::class_info() {
    static const Class cls = Class::make<Screen>("Screen", [](auto& ops) {
        // The trailing colon is part of the name, so onTap: is found and onTap is not.
        ops.def("rspChannelMovieList:", &Screen::rsp_list);
        ops.def("onTap:", &Screen::on_tap);
        ops.def("title", &Screen::title);
    });
    return cls;
}

class ChannelScreen : public fnd::Subclass<ChannelScreen, Screen> {
public:
    static const Class& class_info();
};

const Class& ChannelScreen::class_info() {
    static const Class cls = Class::make<ChannelScreen, Screen>("ChannelScreen", [](auto& ops) {
        // Binding the same name as the base replaces it for this class; the different prefix and
        // the result 2 instead of 1 show which version ran.
        ops.def("rspChannelMovieList:", [](ChannelScreen& self, const Value& param) {
            ++self.calls;
            self.last = "channel:" + param.at(0).description();
            return Value(2);
        });
        // A lambda without a return statement is accepted here too, and this name exists on the
        // subclass alone.
        ops.def("rspChannelTitle:", [](ChannelScreen& self, const Value&) { ++self.calls; });
    });
    return cls;
}

// A class without a default constructor cannot be made from its record.
class Holder : public fnd::Subclass<Holder> {
public:
    // Declaring this constructor removes the implicit default one, so create() on this class has
    // nothing to call and gives null.
    explicit Holder(int v) : v(v) {}
    static const Class& class_info() {
        static const Class cls = Class::make<Holder>("Holder");
        return cls;
    }
    int v;
};

TEST(ObjectOperations, SubclassOverridesAndInherits) {
    auto base = std::make_shared<Screen>();
    auto sub = std::make_shared<ChannelScreen>();
    Value param = Value::array({7});

    Reply r = sub->perform("rspChannelMovieList:", param);
    EXPECT_EQ(r.kind, Reply::Kind::value);
    EXPECT_EQ(r.value, Value(2));
    EXPECT_EQ(sub->last, "channel:7");

    r = sub->perform("onTap:", Value("x"));  // inherited, returns nothing
    EXPECT_EQ(r.kind, Reply::Kind::nothing);
    EXPECT_TRUE(r.value.is_nil());
    EXPECT_EQ(sub->last, "tap:x");
    EXPECT_EQ(sub->perform("title").value, Value("screen"));

    // The base record must be untouched by the subclass's override: the same call gives 1 and
    // screen:7 here.
    EXPECT_EQ(base->perform("rspChannelMovieList:", param).value, Value(1));
    EXPECT_EQ(base->last, "screen:7");
    EXPECT_FALSE(base->responds_to("rspChannelTitle:"));  // a subclass's name is not the base's
    EXPECT_TRUE(sub->responds_to("rspChannelTitle:"));
    EXPECT_TRUE(sub->responds_to("onTap:"));
}

TEST(ObjectOperations, MissingNameAnswersNotImplementedWithoutACall) {
    auto sub = std::make_shared<ChannelScreen>();
    // Near misses: an unknown name, a real name without its colon, an empty one, and an inherited
    // name without its colon.
    for (const char* name : {"rspMissing:", "rspChannelMovieList", "", "onTap"}) {
        Reply r = sub->perform(name, Value(1));
        EXPECT_EQ(r.kind, Reply::Kind::not_implemented) << name;
        EXPECT_FALSE(r.implemented());
        EXPECT_FALSE(sub->responds_to(name));
    }
    // Every bound operation that could be hit by mistake counts its calls, so zero shows that no
    // near miss fell through to a similar name.
    EXPECT_EQ(sub->calls, 0);
}

TEST(ObjectClasses, ExactClassIdentity) {
    auto base = std::make_shared<Screen>();
    auto sub = std::make_shared<ChannelScreen>();
    EXPECT_EQ(&sub->object_class(), &ChannelScreen::class_info());
    EXPECT_TRUE(sub->is_kind_of(Screen::class_info()));
    EXPECT_TRUE(sub->is_kind_of(fnd::Object::class_info()));
    // Kind accepts any ancestor, while member asks for the exact class.
    EXPECT_FALSE(sub->is_member_of(Screen::class_info()));
    EXPECT_TRUE(base->is_member_of(Screen::class_info()));
    EXPECT_FALSE(base->is_kind_of(ChannelScreen::class_info()));
    // Records are compared by address, which works because class_info keeps a single static
    // instance for each class.
    EXPECT_EQ(ChannelScreen::class_info().base(), &Screen::class_info());

    // A record makes an instance of exactly its class.
    fnd::Ref made = ChannelScreen::class_info().create();
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->is_member_of(ChannelScreen::class_info()));
    EXPECT_TRUE(Screen::class_info().create()->is_member_of(Screen::class_info()));
    EXPECT_EQ(Holder::class_info().create(), nullptr);
    EXPECT_EQ(Holder(3).v, 3);

    // rfind with position 0 can match at the start only, so this is a prefix test; the address
    // after 0x varies from run to run.
    EXPECT_EQ(base->description().rfind("<Screen: 0x", 0), 0u) << base->description();
}

// An operation that drops the last owner of its receiver still finishes on a live object.
class SelfReleasing : public fnd::Subclass<SelfReleasing> {
public:
    static std::shared_ptr<SelfReleasing> owner;
    static const Class& class_info() {
        static const Class cls = Class::make<SelfReleasing>("SelfReleasing", [](auto& ops) {
            ops.def("close:", [](SelfReleasing& self, const Value& v) {
                // This drops the last outside reference while the operation runs; the write to
                // self.value below is valid only if perform holds the receiver itself.
                owner.reset();
                self.value = v.int_value();
                return Value(self.value);
            });
        });
        return cls;
    }
    int value = 0;
};
std::shared_ptr<SelfReleasing> SelfReleasing::owner;

TEST(ObjectOperations, ReceiverLivesUntilItsOperationReturns) {
    SelfReleasing::owner = std::make_shared<SelfReleasing>();
    std::weak_ptr<SelfReleasing> weak = SelfReleasing::owner;
    Reply r = SelfReleasing::owner->perform("close:", Value(5));
    EXPECT_EQ(r.value, Value(5));
    // The hold ends with the call: had the reply or the object kept a reference, weak would still
    // be alive here.
    EXPECT_TRUE(weak.expired());
}

}  // namespace
