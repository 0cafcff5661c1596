// Object: the root of the platform-side classes. Objects are owned by
// shared_ptr; delegates and observers are held as weak_ptr, so no cycles.
//
// Every class has a Class record with its operation table by selector name
// ("rspChannelMovieList:"), chained to its base class's: perform finds the
// name in the object's exact class, then in each base in turn. A class
// derives through Subclass and defines its record once:
//
//   class Screen : public fnd::Subclass<Screen> {
//   public:
//       static const fnd::Class& class_info();
//       fnd::Value rsp_list(const fnd::Value& param);
//   };
//   const fnd::Class& Screen::class_info() {
//       static const fnd::Class cls = fnd::Class::make<Screen>("Screen", [](auto& ops) {
//           ops.def("rspChannelMovieList:", &Screen::rsp_list);
//       });
//       return cls;
//   }
//
// A record is complete once made and never changes, so perform may run on
// any thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "host/foundation/value.h"

namespace fnd {

class Object;
using Ref = std::shared_ptr<Object>;
using WeakRef = std::weak_ptr<Object>;

// One named operation: called with its receiver and one argument.
struct Operation {
    std::function<Value(Object&, const Value&)> call;
    bool returns_value = false;  // false: it returns nothing, and its result is nil
};

// What perform answers.
struct Reply {
    enum class Kind { not_implemented, nothing, value };
    Kind kind = Kind::not_implemented;  // not_implemented: nothing was called
    Value value;                        // the result; nil unless kind is value
    bool implemented() const { return kind != Kind::not_implemented; }
};

class Class {
public:
    // Fills a class's table: def(selector, operation), where the operation is
    // a member function or callable taking (T&, const Value&) or (T&) and
    // returning a Value or nothing. A name defined again replaces the first.
    template <class T>
    class Builder {
    public:
        explicit Builder(Class& cls) : cls_(cls) {}
        template <class F>
        Builder& def(std::string selector, F f);

    private:
        Class& cls_;
    };

    // The record of class T, derived from Base; fill defines its operations.
    template <class T, class Base = Object, class Fill = void (*)(Builder<T>&)>
    static Class make(std::string name, Fill fill = [](Builder<T>&) {});

    Class(const Class&) = delete;
    Class(Class&&) = default;
    Class& operator=(const Class&) = delete;

    const std::string& name() const { return name_; }
    const Class* base() const { return base_; }
    // True for this class itself and for every class derived from it.
    bool is_subclass_of(const Class& other) const;
    // The operation of that name in this class or the nearest base; null if none.
    const Operation* find(std::string_view selector) const;
    // A new instance made with the default constructor; null when the class has none.
    Ref create() const;

private:
    Class(std::string name, const Class* base) : name_(std::move(name)), base_(base) {}
    friend class Object;

    std::string name_;
    const Class* base_;
    std::map<std::string, Operation, std::less<>> ops_;
    std::function<Ref()> make_;
};

class Object : public std::enable_shared_from_this<Object> {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    // The root class record, with no operations.
    static const Class& class_info();
    // The object's exact class.
    virtual const Class& object_class() const { return class_info(); }
    bool is_kind_of(const Class& cls) const { return object_class().is_subclass_of(cls); }
    bool is_member_of(const Class& cls) const { return &object_class() == &cls; }

    bool responds_to(std::string_view selector) const;
    // Calls the named operation with one argument; an object owned by a
    // shared_ptr stays alive until the operation returns.
    Reply perform(std::string_view selector, const Value& argument = Value());

    // The "%@" text; "<ClassName: 0x...>" unless a class says more.
    virtual std::string description() const;
    // Identity unless a class compares by content.
    virtual bool is_equal(const Object& other) const { return this == &other; }
};

// Base of a class T derived from Base: answers T's record as the exact class.
template <class T, class Base = Object>
class Subclass : public Base {
public:
    using Base::Base;
    const Class& object_class() const override { return T::class_info(); }
};

template <class T>
template <class F>
Class::Builder<T>& Class::Builder<T>::def(std::string selector, F f) {
    Operation op;
    if constexpr (std::is_invocable_v<F, T&, const Value&>) {
        using R = std::invoke_result_t<F, T&, const Value&>;
        op.returns_value = !std::is_void_v<R>;
        op.call = [f](Object& self, const Value& arg) -> Value {
            if constexpr (std::is_void_v<R>) {
                std::invoke(f, static_cast<T&>(self), arg);
                return Value();
            } else {
                return Value(std::invoke(f, static_cast<T&>(self), arg));
            }
        };
    } else {
        static_assert(std::is_invocable_v<F, T&>, "an operation takes (T&, const Value&) or (T&)");
        using R = std::invoke_result_t<F, T&>;
        op.returns_value = !std::is_void_v<R>;
        op.call = [f](Object& self, const Value&) -> Value {
            if constexpr (std::is_void_v<R>) {
                std::invoke(f, static_cast<T&>(self));
                return Value();
            } else {
                return Value(std::invoke(f, static_cast<T&>(self)));
            }
        };
    }
    cls_.ops_.insert_or_assign(std::move(selector), std::move(op));
    return *this;
}

template <class T, class Base, class Fill>
Class Class::make(std::string name, Fill fill) {
    static_assert(std::is_base_of_v<Base, T>, "T derives from Base");
    Class cls(std::move(name), &Base::class_info());
    if constexpr (std::is_default_constructible_v<T>)
        cls.make_ = [] { return Ref(std::make_shared<T>()); };
    Builder<T> builder(cls);
    fill(builder);
    return cls;
}

}  // namespace fnd
