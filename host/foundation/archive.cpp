/*
 * Converts value trees to tagged plist items and back. Archiving runs ArchiveCodec::encode over
 * the whole tree, asking each object for its fields through a fresh KeyedArchiver, and wraps the
 * result in a versioned header. Unarchiving checks that header and decodes from the root, but an
 * object's fields stay encoded until its init_with asks for them by key. Classes must be
 * registered before an archive naming them is read; the registry is shared by all threads under
 * its own mutex.
 */
#include "host/foundation/archive.h"

#include <map>
#include <mutex>

#include "host/foundation/data_root.h"
#include "host/foundation/plist.h"

namespace fnd {

namespace {

std::mutex registry_mu;
// Built on first use, so registration from another file's static initialiser works whatever the
// initialisation order. The transparent std::less<> lets codable_class() search by string_view
// without making a string.
std::map<std::string, const Class*, std::less<>>& registry() {
    static std::map<std::string, const Class*, std::less<>> classes;
    return classes;
}

const Class* codable_class(std::string_view name) {
    std::lock_guard<std::mutex> lock(registry_mu);
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second;
}

// The root is depth 0, so an item at depth 256 is still decoded and one at 257 is not.
constexpr int deepest_nesting = 256;  // a deeper archive is refused rather than overflowing the stack

}  // namespace

void register_codable(const Class& cls) {
    std::lock_guard<std::mutex> lock(registry_mu);
    // Keeps only the address, so the class record must live as long as decoding may need it.
    // Registering a name again replaces the earlier record.
    registry().insert_or_assign(cls.name(), &cls);
}

// Turns values into archive items and back.
struct ArchiveCodec {
    static std::optional<Value> encode(const Value& v, std::string& problem) {
        switch (v.type()) {
        // Nil needs an explicit marker in an array, where leaving it out would shift the later
        // elements, and at the root, where unarchive() takes a missing "$root" for a bad archive.
        case Value::Type::nil: return Value::dictionary({{"$null", true}});
        case Value::Type::array: {
            Value::Array items;
            for (const Value& item : v.items()) {
                auto e = encode(item, problem);
                if (!e) return std::nullopt;
                items.push_back(std::move(*e));
            }
            return Value::array(std::move(items));
        }
        case Value::Type::dictionary: {
            auto entries = encode_fields(v.entries(), problem);
            if (!entries) return std::nullopt;
            // The wrapper keeps user keys apart from the codec's own: a dictionary that really
            // holds the key "$null" or "$class" sits one level down and is not mistaken for a
            // marker.
            return Value::dictionary({{"$dict", Value::dictionary(std::move(*entries))}});
        }
        case Value::Type::object: {
            auto object = v.object();
            auto* codable = dynamic_cast<const Codable*>(object.get());
            if (!codable) {
                problem = "an object of class " + object->object_class().name() + " is not codable";
                return std::nullopt;
            }
            KeyedArchiver fields;
            // The object only stores its values here; encode_fields() below then encodes them,
            // which is how nested objects are reached.
            codable->encode_with(fields);
            if (!fields.problem_.empty()) {
                problem = fields.problem_;
                return std::nullopt;
            }
            auto entries = encode_fields(fields.fields_, problem);
            if (!entries) return std::nullopt;
            return Value::dictionary({{"$class", object->object_class().name()},
                                      {"$fields", Value::dictionary(std::move(*entries))}});
        }
        default: return v;
        }
    }

    static std::optional<Value::Dictionary> encode_fields(const Value::Dictionary& in, std::string& problem) {
        Value::Dictionary out;
        for (const auto& [key, item] : in) {
            // Nil entries are dropped, since a missing key reads as nil anyway: {"a": 1, "b": nil}
            // is written as {"$dict": {"a": 1}}, and the count after decoding is 1, not 2.
            if (item.is_nil()) continue;
            auto e = encode(item, problem);
            if (!e) return std::nullopt;
            out.emplace(key, std::move(*e));
        }
        return out;
    }

    // Null for a malformed item; an unknown class decodes as nil, and so does a
    // malformed field of an object (when its class reads it).
    static std::optional<Value> decode(const Value& item, int depth) {
        if (depth > deepest_nesting) return std::nullopt;
        switch (item.type()) {
        case Value::Type::array: {
            Value::Array items;
            for (const Value& e : item.items()) {
                auto d = decode(e, depth + 1);
                if (!d) return std::nullopt;
                items.push_back(std::move(*d));
            }
            return Value::array(std::move(items));
        }
        case Value::Type::dictionary: {
            // The count tests accept just the exact shapes encode() writes. A bare dictionary such
            // as {"a": 1}, or a marker with an extra key beside it, falls through to the malformed
            // result.
            if (item.count() == 1 && item["$null"].bool_value()) return Value();
            if (item.count() == 1 && item["$dict"].type() == Value::Type::dictionary) {
                Value::Dictionary entries;
                for (const auto& [key, e] : item["$dict"].entries()) {
                    auto d = decode(e, depth + 1);
                    if (!d) return std::nullopt;
                    entries.emplace(key, std::move(*d));
                }
                return Value::dictionary(std::move(entries));
            }
            if (item.count() == 2 && item["$class"].type() == Value::Type::string &&
                item["$fields"].type() == Value::Type::dictionary) {
                const Class* cls = codable_class(item["$class"].text());
                Ref object = cls ? cls->create() : nullptr;
                auto* codable = dynamic_cast<Codable*>(object.get());
                // Returning nil instead of failing keeps the rest of the archive readable when one
                // class is unknown; in an array the nil holds the object's place.
                if (!codable) return Value();
                KeyedUnarchiver fields;
                // Carries the nesting count into decode_object(), so objects nested through their
                // fields meet the same limit as arrays. A field past the limit reads as nil and
                // does not fail the whole archive.
                fields.depth_ = depth + 1;
                fields.fields_ = item["$fields"].entries();
                codable->init_with(fields);
                return Value(object);
            }
            return std::nullopt;
        }
        default: return item;
        }
    }
};

void KeyedArchiver::encode_object(std::string_view key, const Value& v) {
    if (v.is_nil()) {
        // Encoding nil removes a value stored earlier under this key, so the last call for a key
        // wins, as it does in put().
        if (auto it = fields_.find(key); it != fields_.end()) fields_.erase(it);
        return;
    }
    put(key, v);
}

std::optional<std::string> KeyedArchiver::archive(const Value& root, std::string* error) {
    std::string problem;
    auto item = ArchiveCodec::encode(root, problem);
    if (!item) {
        if (error) *error = "cannot archive: " + problem;
        return std::nullopt;
    }
    return plist::write(Value::dictionary({{"$archive", "keyed"}, {"$version", 1}, {"$root", *item}}), error);
}

bool KeyedArchiver::archive_to_file(const std::string& path, const Value& root, std::string* error) {
    auto bytes = archive(root, error);
    // A failed archive() stops here, before the file is touched.
    return bytes && write_file_atomically(path, *bytes, 0644, error);
}

Value KeyedUnarchiver::decode_object(std::string_view key) const {
    // Collections and objects need decoding; the typed readers such as decode_int() can use raw()
    // directly because plain values are stored unchanged.
    auto d = ArchiveCodec::decode(raw(key), depth_);
    return d ? *d : Value();
}

const Value& KeyedUnarchiver::raw(std::string_view key) const {
    auto it = fields_.find(key);
    return it == fields_.end() ? Value::nil() : it->second;
}

std::optional<Value> KeyedUnarchiver::unarchive(std::string_view bytes, std::string* error) {
    auto doc = plist::parse(bytes, error);
    if (!doc) return std::nullopt;
    if ((*doc)["$archive"].text() != "keyed" || (*doc)["$version"].int_value() != 1 ||
        (*doc)["$root"].is_nil()) {
        if (error) *error = "not a keyed archive";
        return std::nullopt;
    }
    auto root = ArchiveCodec::decode((*doc)["$root"], 0);
    if (!root && error) *error = "a malformed keyed archive";
    // A non-null result may still hold nil, for a nil root or an object of an unknown class;
    // callers must tell that from the null optional of a failure.
    return root;
}

std::optional<Value> KeyedUnarchiver::unarchive_file(const std::string& path, std::string* error) {
    std::string bytes;
    if (!read_file(path, bytes, error)) return std::nullopt;
    return unarchive(bytes, error);
}

}  // namespace fnd
