/*
 * Keeps a list of weakly held observers and calls them by operation name. addObserver and
 * removeObserver edit the list of wrappers, while notifyObservers works on the strong references
 * that observers() collects. An observer may therefore add or remove entries during a round
 * without disturbing it.
 */
#include "QN/QNModuleObserver.h"

#include <algorithm>

const fnd::Class& QNModuleObserver::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNModuleObserver>("QNModuleObserver");
    return cls;
}

bool QNModuleObserver::is_equal(const fnd::Object& other) const {
    if (!other.is_member_of(class_info())) return false;
    const auto& wrapper = static_cast<const QNModuleObserver&>(other);
    // Compares owners rather than addresses, which still tells two observers apart after one has
    // died and its address has been reused.
    return !m_obj.owner_before(wrapper.m_obj) && !wrapper.m_obj.owner_before(m_obj);
}

const fnd::Class& QNModuleBase::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNModuleBase>("QNModuleBase");
    return cls;
}

void QNModuleBase::addObserver(const fnd::Ref& observer) {
    if (!observer) return;
    auto wrapper = std::make_shared<QNModuleObserver>(observer);
    for (const auto& listed : obervers)
        if (listed->is_equal(*wrapper)) return;
    obervers.push_back(std::move(wrapper));
}

void QNModuleBase::removeObserver(const fnd::Object& observer) {
    // A wrapper whose observer is gone locks to null and so matches nothing here.
    auto it = std::find_if(obervers.begin(), obervers.end(),
                           [&](const auto& wrapper) { return wrapper->obj().get() == &observer; });
    if (it != obervers.end()) obervers.erase(it);
}

void QNModuleBase::notifyObservers(std::string_view selector) {
    notifyObservers(selector, fnd::Value(weak_from_this().lock()));
}

void QNModuleBase::notifyObservers(std::string_view selector, const fnd::Value& object) {
    // An observer removed by an earlier one in the same round is still called.
    for (const fnd::Ref& observer : observers())
        if (observer->responds_to(selector)) observer->perform(selector, object);
}

std::vector<fnd::Ref> QNModuleBase::observers() const {
    std::vector<fnd::Ref> list;
    for (const auto& wrapper : obervers)
        if (fnd::Ref observer = wrapper->obj()) list.push_back(std::move(observer));
    return list;
}
