// NotificationCenter: observers by notification name and posting object.
// A post calls, on the posting thread and in order of registration, every
// observer whose name and object match (an empty name or a null object
// matches any). Observers are held weakly; one removed during a delivery is
// not called from then on, and one added during it waits for the next post.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/foundation/object.h"

namespace fnd {

class Notification : public Subclass<Notification> {
public:
    Notification(std::string name, Ref object, Value user_info)
        : name_(std::move(name)), object_(std::move(object)), user_info_(std::move(user_info)) {}
    static const Class& class_info();

    const std::string& name() const { return name_; }
    const Ref& object() const { return object_; }  // the poster's object, may be null
    const Value& user_info() const { return user_info_; }
    std::string description() const override;

private:
    std::string name_;
    Ref object_;
    Value user_info_;
};

using ObserverId = uint64_t;  // 0 names no observer

class NotificationCenter {
public:
    using Block = std::function<void(const Notification&)>;

    // The process's centre, made on first use.
    static NotificationCenter& default_center();

    // The observer's operation selector is called with the notification as an object value.
    ObserverId add_observer(const Ref& observer, std::string selector, std::string name,
                            const Object* object = nullptr);
    // A callable observer; owner (any address, may be null) lets remove_observer find it.
    ObserverId add_observer(std::string name, const Object* object, Block block,
                            const void* owner = nullptr);

    void remove(ObserverId id);
    // Every entry of an observer (or of an owner of callable observers).
    void remove_observer(const void* observer);
    // Its entries for a name ("" for any) and an object (null for any).
    void remove_observer(const void* observer, std::string_view name, const Object* object);

    void post(std::string name, const Ref& object = nullptr, Value user_info = Value());
    void post(const std::shared_ptr<Notification>& notification);

private:
    struct Entry {
        ObserverId id = 0;
        const void* key = nullptr;  // the observer or the owner, for removal
        WeakRef observer;           // the selector form
        std::string selector;
        Block block;                // the callable form
        std::string name;           // "" matches every name
        const void* object = nullptr;  // null matches every object
        std::atomic<bool> removed{false};
    };
    template <class Match>
    void remove_where(Match match);

    std::mutex mu_;
    std::vector<std::shared_ptr<Entry>> entries_;
    ObserverId next_id_ = 1;
};

}  // namespace fnd
