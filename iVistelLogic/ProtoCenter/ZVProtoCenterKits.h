// The facade helpers of ZVProtoCenter's groups: the live module of an id,
// the record a response carries, texts for the screens and typed handles of
// module interfaces.
#pragma once

#include <memory>
#include <string>

#include "QN/QNFramework.h"
#include "QN/QNModuleManager.h"
#include "host/foundation/object.h"
#include "host/foundation/ustring.h"

// The live module of the id as its class T; null when it is not loaded.
template <class T>
T* ZVModule(int moduleId) {
    return QNWX::CQNModuleManager::GetInstance().GetModuleOf<T>(moduleId);
}

// The record a response's payload carries, taken out of it: whoever holds the
// result frees it, and a second take finds nothing.
template <class T>
std::unique_ptr<T> ZVTakePayload(const fnd::Value& payload) {
    return qn_takeRspRecord<T>(payload);
}

// A module's text as the screens get it: an empty text when it is not UTF-8.
inline fnd::Value ZVText(const std::string& text) {
    return fnd::UString::from_utf8(text) ? fnd::Value(text) : fnd::Value(std::string());
}

// A module interface handed to the player layer: an object holding the
// pointer, valid while the module lives.
template <class T>
class ZVHandle : public fnd::Object {
public:
    explicit ZVHandle(T* target) : m_target(target) {}
    T* get() const { return m_target; }

private:
    T* m_target;
};

// nil for a null pointer.
template <class T>
fnd::Value ZVHandleValue(T* target) {
    return target ? fnd::Value(std::make_shared<ZVHandle<T>>(target)) : fnd::Value();
}
// The interface a handle value holds; null for anything else.
template <class T>
T* ZVHandleOf(const fnd::Value& handle) {
    auto holder = handle.object_as<ZVHandle<T>>();
    return holder ? holder->get() : nullptr;
}
