// QNModuleBase: the kit's base for a platform-side object that keeps a list
// of observers and notifies them by operation name. QNModuleObserver wraps
// one observer of that list, without owning it: an observer removes itself
// before it goes away (one that does not is skipped from then on).
#pragma once

#include <string_view>
#include <vector>

#include "host/foundation/object.h"

class QNModuleObserver : public fnd::Subclass<QNModuleObserver> {
public:
    static const fnd::Class& class_info();
    explicit QNModuleObserver(const fnd::Ref& obj) : m_obj(obj) {}

    fnd::Ref obj() const { return m_obj.lock(); }
    // Equal to exactly a QNModuleObserver (not a subclass) of the same observer.
    bool is_equal(const fnd::Object& other) const override;

private:
    fnd::WeakRef m_obj;
};

class QNModuleBase : public fnd::Subclass<QNModuleBase> {
public:
    static const fnd::Class& class_info();
    QNModuleBase() { obervers.reserve(3); }

    void addObserver(const fnd::Ref& observer);  // once per observer
    void removeObserver(const fnd::Object& observer);
    // notifyObservers(selector, the receiver).
    void notifyObservers(std::string_view selector);
    // Calls the named operation with the object on every observer that has
    // it, in list order, over the list as it stood when the call began.
    void notifyObservers(std::string_view selector, const fnd::Value& object);
    // A new list of the observers themselves, in order.
    std::vector<fnd::Ref> observers() const;

private:
    std::vector<std::shared_ptr<QNModuleObserver>> obervers;
};
