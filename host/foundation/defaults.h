// UserDefaults: the app's small persistent settings, one dictionary kept in
// memory and stored as an XML property list (under the data root's
// Library/Preferences by default). A read answers the stored value, else the
// registered default, else nil; registered defaults live for the process
// only. Changes are written by synchronize() (and when the store goes away);
// every change posts user_defaults_changed on the changing thread.
//
// A stored file that cannot be read as a dictionary is moved aside to
// "<file>.unreadable" (so nothing in it is lost) and the store starts empty.
//
// SettingsBundle reads the defaults a settings bundle's Root.plist declares:
// under "PreferenceSpecifiers", dictionaries with "Key" and "DefaultValue".
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "host/foundation/value.h"

namespace fnd {

inline constexpr const char* user_defaults_changed = "UserDefaultsDidChangeNotification";

class UserDefaults {
public:
    explicit UserDefaults(std::string path);
    ~UserDefaults();  // writes what synchronize has not
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process's store: "<bundle id>.plist" in the current data root's
    // Library/Preferences, made on first use.
    static UserDefaults& standard();
    static void set_bundle_id(std::string id);  // before the first standard(); "vod_client" else

    const std::string& path() const { return path_; }
    const std::string& load_error() const { return load_error_; }  // "" when the file was read or absent

    Value object_for_key(std::string_view key) const;  // nil when neither stored nor registered
    bool has_stored(std::string_view key) const;
    // nil removes the key; a value without a plist form (an object) is refused.
    bool set_object(std::string_view key, const Value& value);
    void remove(std::string_view key) { set_object(key, Value()); }
    void set_bool(std::string_view key, bool v) { set_object(key, Value(v)); }
    void set_integer(std::string_view key, int64_t v) { set_object(key, Value(static_cast<long long>(v))); }
    void set_double(std::string_view key, double v) { set_object(key, Value(v)); }
    void set_string(std::string_view key, std::string_view v) { set_object(key, Value(v)); }

    // Typed reads, converted as numbers convert (a text "1" reads as true).
    bool bool_for_key(std::string_view key) const { return object_for_key(key).bool_value(); }
    int64_t integer_for_key(std::string_view key) const { return object_for_key(key).int64_value(); }
    double double_for_key(std::string_view key) const { return object_for_key(key).double_value(); }
    // The text of a string, the description of a number, "" otherwise (nil included).
    std::string string_for_key(std::string_view key) const;
    Value dictionary_for_key(std::string_view key) const;  // nil unless a dictionary
    Value array_for_key(std::string_view key) const;       // nil unless an array

    // Adds (or replaces) registered defaults; a nil entry is ignored.
    void register_defaults(const Value::Dictionary& defaults);
    // Drops every registered default (tests start afresh).
    void clear_registered_defaults();

    // Writes the stored values when they changed; false with error when the write failed.
    bool synchronize(std::string* error = nullptr);

private:
    std::string path_;
    mutable std::mutex mu_;
    Value::Dictionary stored_;
    Value::Dictionary registered_;
    bool dirty_ = false;
    std::string load_error_;
};

class SettingsBundle {
public:
    // Reads "<bundle>/Root.plist"; an unreadable one gives no defaults and error().
    explicit SettingsBundle(const std::string& bundle_dir);

    // The DefaultValue of the last specifier whose Key matches; nil when none does.
    Value default_for(std::string_view key) const;
    // Every Key with its DefaultValue (the last specifier of a Key wins).
    const Value::Dictionary& defaults() const { return defaults_; }
    const std::string& error() const { return error_; }

private:
    Value::Dictionary defaults_;
    std::string error_;
};

}  // namespace fnd
