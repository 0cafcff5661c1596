// Value: one platform value (nil, a number, a text, bytes, an array, a
// dictionary, a date or an object reference), as the protocol centre's
// parameter arrays and a notification's user info carry them.
//
// Collections are immutable and shared: copying a Value is cheap. Numbers
// convert as the platform's number object does: an int32 read of a uint64
// keeps its low 32 bits, a float read as an integer is cut toward zero and
// held within the target's range (NaN gives 0), texts read as numbers by
// their leading digits. Reads that do not apply answer 0, false, "" or nil.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace fnd {

class Object;

// A point in time: seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double seconds = 0;
    auto operator<=>(const Date&) const = default;
};

class Value {
public:
    // The order is the order of the alternatives in the storage below.
    enum class Type { nil, boolean, int32, uint32, int64, uint64, float32, float64,
                      string, bytes, array, dictionary, date, object };
    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value, std::less<>>;
    using Bytes = std::vector<uint8_t>;

    Value() = default;  // nil
    Value(std::nullptr_t) {}
    Value(bool v) : v_(v) {}
    Value(int v) : v_(int32_t(v)) {}
    Value(unsigned v) : v_(uint32_t(v)) {}
    Value(long v) : v_(int64_t(v)) {}
    Value(unsigned long v) : v_(uint64_t(v)) {}
    Value(long long v) : v_(int64_t(v)) {}
    Value(unsigned long long v) : v_(uint64_t(v)) {}
    Value(float v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(const char* text);  // null gives nil
    Value(std::string_view text) : v_(std::string(text)) {}
    Value(std::string text) : v_(std::move(text)) {}
    Value(Date d) : v_(d) {}
    Value(std::shared_ptr<Object> object);  // null gives nil
    template <class T>
    Value(std::shared_ptr<T> object) : Value(std::shared_ptr<Object>(std::move(object))) {}

    static Value array(Array items);
    static Value array(std::initializer_list<Value> items) { return array(Array(items)); }
    static Value dictionary(Dictionary entries);
    static Value dictionary(std::initializer_list<std::pair<const std::string, Value>> entries) {
        return dictionary(Dictionary(entries));
    }
    static Value bytes(Bytes data);
    static Value bytes(const void* data, size_t size);

    Type type() const { return Type(v_.index()); }
    bool is_nil() const { return type() == Type::nil; }
    bool is_number() const;  // bool and every integer and float type

    // Number reads of every value.
    bool bool_value() const;
    int32_t int_value() const;
    uint32_t uint_value() const;
    int64_t int64_value() const;
    uint64_t uint64_value() const;
    float float_value() const;
    double double_value() const;

    // The text of a string value; "" for any other type.
    const std::string& text() const;
    // The bytes of a bytes value; empty for any other type.
    const Bytes& data() const;
    // The date of a date value; the epoch for any other type.
    Date date() const;
    // The referenced object; null for any other type.
    std::shared_ptr<Object> object() const;
    template <class T>
    std::shared_ptr<T> object_as() const { return std::dynamic_pointer_cast<T>(object()); }

    // Arrays: elements by position; nil past the end or when not an array.
    const Array& items() const;
    const Value& at(size_t index) const;
    // Dictionaries: the value of a key; nil when absent or not a dictionary.
    const Dictionary& entries() const;
    const Value& operator[](std::string_view key) const;
    // Elements of an array, entries of a dictionary, bytes of a bytes value, 0 otherwise.
    size_t count() const;

    // The "%@" text: "(null)" for nil, numbers in decimal (bool as 1 or 0),
    // collections in the platform's indented form.
    std::string description() const;

    // Numbers equal by value across their types, texts by content,
    // collections element by element, objects by their is_equal.
    bool operator==(const Value& other) const;

    static const Value& nil();

private:
    using Storage = std::variant<std::monostate, bool, int32_t, uint32_t, int64_t, uint64_t, float,
                                 double, std::string, std::shared_ptr<const Bytes>,
                                 std::shared_ptr<const Array>, std::shared_ptr<const Dictionary>,
                                 Date, std::shared_ptr<Object>>;
    void describe(std::string& out, int level) const;
    Storage v_;
};

}  // namespace fnd
