/*
 * Keeps settings in two in-memory dictionaries, stored values and registered defaults, and writes
 * only the stored ones to a property list. Loading happens once, in the constructor; after that,
 * reads and changes work on memory under the store's mutex, and a dirty flag tells synchronize()
 * whether there is anything to write. The settings bundle reader stands apart: it collects
 * declared defaults, and handing them to a store is left to the caller.
 */
#include "host/foundation/defaults.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/foundation/data_root.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/plist.h"

namespace fnd {

namespace {

std::mutex standard_mu;
std::string bundle_id = "vod_client";

// Looks into containers recursively, so a single nil or object deep inside an array or dictionary
// rules out the whole value.
bool has_plist_form(const Value& v) {
    switch (v.type()) {
    case Value::Type::nil:
    case Value::Type::object: return false;
    case Value::Type::array:
        for (const Value& item : v.items())
            if (!has_plist_form(item)) return false;
        return true;
    case Value::Type::dictionary:
        for (const auto& [key, item] : v.entries())
            if (!has_plist_form(item)) return false;
        return true;
    default: return true;
    }
}

}  // namespace

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {
    std::string text, error;
    if (!read_file(path_, text, &error)) {
        // A missing file is the normal first run and leaves load_error_ empty. The test needs
        // errno as read_file left it, so no other call may come between them.
        if (errno != ENOENT) load_error_ = error;
        return;
    }
    auto v = plist::parse(text, &error);
    if (v && v->type() == Value::Type::dictionary) {
        stored_ = v->entries();
        return;
    }
    load_error_ = v ? path_ + ": not a dictionary" : path_ + ": " + error;
    // Moving the file away frees the path, so the next synchronize() does not write over the
    // content that could not be read.
    std::string aside = path_ + ".unreadable";
    if (std::rename(path_.c_str(), aside.c_str()) != 0)
        load_error_ += std::string("; cannot move it aside: ") + std::strerror(errno);
}

UserDefaults::~UserDefaults() { synchronize(); }

UserDefaults& UserDefaults::standard() {
    static UserDefaults* store = [] {
        std::lock_guard<std::mutex> lock(standard_mu);
        // Path and bundle id are fixed at this moment; a later set_bundle_id or data root does not
        // move the store. It is never deleted, so its destructor does not run at exit and its
        // changes reach the disk only through synchronize().
        return new UserDefaults(DataRoot::current().preferences() + "/" + bundle_id + ".plist");
    }();
    return *store;
}

void UserDefaults::set_bundle_id(std::string id) {
    std::lock_guard<std::mutex> lock(standard_mu);
    bundle_id = std::move(id);
}

Value UserDefaults::object_for_key(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mu_);
    // Stored values hide registered ones without replacing them: with 5 registered and 8 stored
    // the answer is 8, and after remove() it is 5 again.
    if (auto it = stored_.find(key); it != stored_.end()) return it->second;
    if (auto it = registered_.find(key); it != registered_.end()) return it->second;
    return Value();
}

bool UserDefaults::has_stored(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mu_);
    return stored_.find(key) != stored_.end();
}

bool UserDefaults::set_object(std::string_view key, const Value& value) {
    // Checked before anything is touched, so a refused value leaves the old one in place. A nil at
    // the top level means removal and passes; a nil inside a container does not.
    if (!value.is_nil() && !has_plist_form(value)) return false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (value.is_nil()) {
            auto it = stored_.find(key);
            // Removing a key that is not stored changes nothing, so it neither marks the store
            // dirty nor posts a notification.
            if (it == stored_.end()) return true;
            stored_.erase(it);
        } else {
            stored_.insert_or_assign(std::string(key), value);
        }
        dirty_ = true;
    }
    // Posted after the lock is released, because an observer that reads the store on this thread
    // would otherwise deadlock on mu_.
    NotificationCenter::default_center().post(user_defaults_changed);
    return true;
}

std::string UserDefaults::string_for_key(std::string_view key) const {
    Value v = object_for_key(key);
    if (v.type() == Value::Type::string) return v.text();
    return v.is_number() ? v.description() : std::string();
}

Value UserDefaults::dictionary_for_key(std::string_view key) const {
    Value v = object_for_key(key);
    return v.type() == Value::Type::dictionary ? v : Value();
}

Value UserDefaults::array_for_key(std::string_view key) const {
    Value v = object_for_key(key);
    return v.type() == Value::Type::array ? v : Value();
}

void UserDefaults::register_defaults(const Value::Dictionary& defaults) {
    std::lock_guard<std::mutex> lock(mu_);
    // Merges into what is registered already and leaves dirty_ alone, since these values are not
    // written to the file.
    for (const auto& [key, value] : defaults)
        if (!value.is_nil()) registered_.insert_or_assign(key, value);
}

void UserDefaults::clear_registered_defaults() {
    std::lock_guard<std::mutex> lock(mu_);
    registered_.clear();
}

bool UserDefaults::synchronize(std::string* error) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!dirty_) return true;
    size_t slash = path_.find_last_of('/');
    // A bare file name, or a file directly under "/", has no directory to make. A failure here is
    // not reported by itself; it shows when the write below fails.
    if (slash != std::string::npos && slash > 0) make_directories(path_.substr(0, slash));
    // A failed write leaves dirty_ set, so the next call tries again. The lock is held throughout,
    // so no change can slip in between the write and the clearing of the flag.
    if (!plist::write_file(path_, Value::dictionary(stored_), error)) return false;
    dirty_ = false;
    return true;
}

SettingsBundle::SettingsBundle(const std::string& bundle_dir) {
    auto root = plist::read_file(bundle_dir + "/Root.plist", &error_);
    if (!root) return;
    for (const Value& spec : (*root)["PreferenceSpecifiers"].items()) {
        const Value& key = spec["Key"];
        const Value& value = spec["DefaultValue"];
        if (key.type() == Value::Type::string && !value.is_nil())
            defaults_.insert_or_assign(key.text(), value);
    }
}

Value SettingsBundle::default_for(std::string_view key) const {
    auto it = defaults_.find(key);
    return it == defaults_.end() ? Value() : it->second;
}

}  // namespace fnd
