/*
 * Passes notifications to observers, synchronously on the posting thread and in order of
 * registration. Registrations form one list guarded by mu_; post() copies the matching ones under
 * the lock and calls them after releasing it, so an observer may add, remove or post in turn.
 * Selector observers are held weakly, while block observers stay until removed.
 */
#include "host/foundation/notification_center.h"

#include <cstdio>

namespace fnd {

const Class& Notification::class_info() {
    static const Class cls = Class::make<Notification>("Notification");
    return cls;
}

std::string Notification::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "Notification " + std::string(address) + " {name = " + name_ +
           "; object = " + Value(object_).description() + "; userInfo = " + user_info_.description() + "}";
}

NotificationCenter& NotificationCenter::default_center() {
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

ObserverId NotificationCenter::add_observer(const Ref& observer, std::string selector, std::string name,
                                            const Object* object) {
    if (!observer) return 0;
    auto e = std::make_shared<Entry>();
    // The raw pointer serves for comparison in remove_observer(); calls go through the weak
    // reference. The object filter is likewise an address to compare.
    e->key = observer.get();
    e->observer = observer;
    e->selector = std::move(selector);
    e->name = std::move(name);
    e->object = object;
    std::lock_guard<std::mutex> lock(mu_);
    e->id = next_id_++;
    entries_.push_back(e);
    return e->id;
}

ObserverId NotificationCenter::add_observer(std::string name, const Object* object, Block block,
                                            const void* owner) {
    if (!block) return 0;
    auto e = std::make_shared<Entry>();
    // With a null owner the entry can be removed only by its id, since remove_observer() ignores
    // null.
    e->key = owner;
    e->block = std::move(block);
    e->name = std::move(name);
    e->object = object;
    std::lock_guard<std::mutex> lock(mu_);
    e->id = next_id_++;
    entries_.push_back(e);
    return e->id;
}

template <class Match>
void NotificationCenter::remove_where(Match match) {
    // Declared before the lock and so destroyed after it: releasing a block may run destructors
    // that call back into the center.
    std::vector<std::shared_ptr<Entry>> dropped;  // released outside the lock
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (match(**it)) {
            (*it)->removed = true;
            dropped.push_back(std::move(*it));
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void NotificationCenter::remove(ObserverId id) {
    remove_where([id](const Entry& e) { return e.id == id; });
}

void NotificationCenter::remove_observer(const void* observer) {
    if (!observer) return;
    remove_where([observer](const Entry& e) { return e.key == observer; });
}

void NotificationCenter::remove_observer(const void* observer, std::string_view name,
                                         const Object* object) {
    if (!observer) return;
    remove_where([&](const Entry& e) {
        return e.key == observer && (name.empty() || e.name == name) && (!object || e.object == object);
    });
}

void NotificationCenter::post(std::string name, const Ref& object, Value user_info) {
    post(std::make_shared<Notification>(std::move(name), object, std::move(user_info)));
}

void NotificationCenter::post(const std::shared_ptr<Notification>& n) {
    if (!n) return;
    std::vector<std::shared_ptr<Entry>> matched;
    {
        std::lock_guard<std::mutex> lock(mu_);
        std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) {
            return !e->block && e->observer.expired();
        });
        // An empty name or null object in an entry matches anything. An observer added during
        // delivery is not in this copy and first hears the next post.
        for (const auto& e : entries_)
            if ((e->name.empty() || e->name == n->name()) && (!e->object || e->object == n->object().get()))
                matched.push_back(e);
    }
    const Value argument(n);
    for (const auto& e : matched) {
        // An observer called earlier in this loop may have removed this one, which the copy still
        // holds.
        if (e->removed) continue;
        if (e->block) {
            e->block(*n);
        } else if (Ref observer = e->observer.lock()) {
            // The reference from lock() keeps the observer alive until perform() returns.
            observer->perform(e->selector, argument);
        }
    }
}

}  // namespace fnd
