/*
 * Routes a named response through the centre's own operation and on to the objects registered for
 * that name. registerObj and unregisterObj maintain one list of weak references per name, under
 * m_mutex. internalRspProc converts the payload, copies the live observers out under the same
 * mutex and calls them after releasing it, so an observer may register or unregister from inside
 * its call.
 */
#include "QN/QNProtoCenter.h"

#include <algorithm>

const fnd::Class& QNProtoCenter::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNProtoCenter>("QNProtoCenter");
    return cls;
}

bool QNProtoCenter::registerObj(fnd::Object& obj, std::string_view selector) {
    fnd::WeakRef entry = obj.weak_from_this();
    if (entry.expired()) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = dictRspObjs.find(selector);
    // The map's std::less<> lets find take the string_view; a key string is built only for a new
    // name.
    if (it == dictRspObjs.end()) it = dictRspObjs.emplace(std::string(selector), std::vector<fnd::WeakRef>()).first;
    std::vector<fnd::WeakRef>& list = it->second;
    // Entries of observers that went away without unregistering are dropped here.
    std::erase_if(list, [](const fnd::WeakRef& w) { return w.expired(); });
    bool listed = std::any_of(list.begin(), list.end(), [&](const fnd::WeakRef& w) { return w.lock().get() == &obj; });
    if (!listed) list.push_back(std::move(entry));
    return true;
}

void QNProtoCenter::unregisterObj(const fnd::Object& obj, std::string_view selector) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = dictRspObjs.find(selector);
    if (it == dictRspObjs.end()) return;
    std::vector<fnd::WeakRef>& list = it->second;
    auto found = std::find_if(list.begin(), list.end(), [&](const fnd::WeakRef& w) { return w.lock().get() == &obj; });
    if (found != list.end()) list.erase(found);
    // An object already in its destructor no longer locks, so the search above misses it and this
    // purge takes its entry out.
    std::erase_if(list, [](const fnd::WeakRef& w) { return w.expired(); });
    if (list.empty()) dictRspObjs.erase(it);
}

fnd::Value QNProtoCenter::internalRspProc(const fnd::Value& record) {
    const std::string& name = record.at(0).text();
    const fnd::Value& argument = record.count() >= 2 ? record.at(1) : fnd::Value::nil();

    fnd::Reply own = perform(name, argument);
    // An operation that gives no value leaves nil, and the observers are still called with it.
    fnd::Value response = own.kind == fnd::Reply::Kind::value ? own.value : fnd::Value();

    // Looked up only now: what the centre's operation registered is in effect.
    std::vector<fnd::Ref> snapshot;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = dictRspObjs.find(name);
        if (it == dictRspObjs.end()) return response;
        for (const fnd::WeakRef& w : it->second)
            if (fnd::Ref observer = w.lock()) snapshot.push_back(std::move(observer));
    }
    fnd::Value result;
    for (const fnd::Ref& observer : snapshot) {
        // A reply without a value keeps the earlier result: 5 followed by no value answers 5.
        fnd::Reply reply = observer->perform(name, response);
        if (reply.kind == fnd::Reply::Kind::value) result = reply.value;
    }
    return result;
}
