// Keyed archives: objects written as named fields into our own property-list
// form (only this system reads it back).
//
// A class takes part by deriving from Codable, registering its class record
// once (register_codable) and writing and reading its fields by key. An
// archive is a plist dictionary {"$archive": "keyed", "$version": 1,
// "$root": item}; an item is a plain value (number, text, bytes, date), an
// array of items, {"$dict": {key: item}}, {"$null": true} or an object
// {"$class": name, "$fields": {key: item}}. Decoding makes each object with
// its class's default constructor and hands it its fields; a key missing from
// the archive reads as 0, false or nil, and an object of an unregistered
// class, or one that is not Codable, reads as nil.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/foundation/object.h"

namespace fnd {

class KeyedArchiver;
class KeyedUnarchiver;

class Codable {
public:
    virtual ~Codable() = default;
    virtual void encode_with(KeyedArchiver& archiver) const = 0;
    virtual void init_with(const KeyedUnarchiver& unarchiver) = 0;
};

// Makes a class known to decoding by its name; the class must derive from Codable.
void register_codable(const Class& cls);

class KeyedArchiver {
public:
    void encode_int(std::string_view key, int32_t v) { put(key, Value(v)); }
    void encode_int64(std::string_view key, int64_t v) { put(key, Value(static_cast<long long>(v))); }
    void encode_float(std::string_view key, float v) { put(key, Value(v)); }
    void encode_double(std::string_view key, double v) { put(key, Value(v)); }
    void encode_bool(std::string_view key, bool v) { put(key, Value(v)); }
    // Any value: nil (the key is left out), plain values, collections and Codable objects.
    void encode_object(std::string_view key, const Value& v);

    // The archive of a root value: the plist bytes, null with error when a
    // part cannot be archived (an object that is not Codable).
    static std::optional<std::string> archive(const Value& root, std::string* error = nullptr);
    static bool archive_to_file(const std::string& path, const Value& root, std::string* error = nullptr);

private:
    void put(std::string_view key, Value v) { fields_.insert_or_assign(std::string(key), std::move(v)); }
    friend struct ArchiveCodec;
    Value::Dictionary fields_;
    std::string problem_;
};

class KeyedUnarchiver {
public:
    bool contains(std::string_view key) const { return fields_.find(key) != fields_.end(); }
    int32_t decode_int(std::string_view key) const { return raw(key).int_value(); }
    int64_t decode_int64(std::string_view key) const { return raw(key).int64_value(); }
    float decode_float(std::string_view key) const { return raw(key).float_value(); }
    double decode_double(std::string_view key) const { return raw(key).double_value(); }
    bool decode_bool(std::string_view key) const { return raw(key).bool_value(); }
    Value decode_object(std::string_view key) const;

    // The root value of an archive; null with error when it is not one.
    static std::optional<Value> unarchive(std::string_view bytes, std::string* error = nullptr);
    static std::optional<Value> unarchive_file(const std::string& path, std::string* error = nullptr);

private:
    const Value& raw(std::string_view key) const;
    friend struct ArchiveCodec;
    Value::Dictionary fields_;
    int depth_ = 0;
};

}  // namespace fnd
