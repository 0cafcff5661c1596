/*
 * Dispatches operations by selector name along the chain of class records: responds_to and perform
 * both ask the object's exact class, whose find moves from base to base until a table holds the
 * name, so a derived definition hides a base's.
 */
#include "host/foundation/object.h"

#include <cstdio>

namespace fnd {

bool Class::is_subclass_of(const Class& other) const {
    for (const Class* c = this; c; c = c->base_)
        if (c == &other) return true;
    return false;
}

const Operation* Class::find(std::string_view selector) const {
    for (const Class* c = this; c; c = c->base_) {
        auto it = c->ops_.find(selector);
        if (it != c->ops_.end()) return &it->second;
    }
    return nullptr;
}

Ref Class::create() const { return make_ ? make_() : nullptr; }

const Class& Object::class_info() {
    static const Class cls("Object", nullptr);
    return cls;
}

bool Object::responds_to(std::string_view selector) const {
    return object_class().find(selector) != nullptr;
}

Reply Object::perform(std::string_view selector, const Value& argument) {
    const Operation* op = object_class().find(selector);
    if (!op) return Reply();
    // Keeps the receiver alive if the operation drops the last outside reference to it. For an
    // object that no shared_ptr owns, lock gives null and the call goes ahead without that hold.
    Ref keep = weak_from_this().lock();
    Value result = op->call(*this, argument);
    if (!op->returns_value) return Reply{Reply::Kind::nothing, Value()};
    return Reply{Reply::Kind::value, std::move(result)};
}

std::string Object::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, ": %p>", static_cast<const void*>(this));
    return "<" + object_class().name() + buf;
}

}  // namespace fnd
