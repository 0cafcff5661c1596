#include "host/foundation/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include <unicode/ustring.h>

#include "host/foundation/object.h"

namespace fnd {

namespace {

// A number read of any value: a signed or unsigned integer, a real, or none.
struct Number {
    enum Kind { none, sint, uint, real } kind = none;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
};

// Held within T's range, cut toward zero; NaN gives 0.
template <class T>
T saturate(double d) {
    if (std::isnan(d)) return 0;
    if (d <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (d >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return T(d);
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view skip_space(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    return s;
}

// The leading decimal integer of a text (space, a sign, digits), held within
// the int64 range; 0 when the text does not begin with one.
int64_t leading_integer(std::string_view s) {
    s = skip_space(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        magnitude = magnitude * 10 + uint64_t(c - '0');
        if (magnitude > limit) {
            magnitude = limit;
            break;
        }
    }
    if (!negative) return int64_t(magnitude);
    return magnitude == uint64_t(1) << 63 ? std::numeric_limits<int64_t>::min()
                                          : -int64_t(magnitude);
}

double leading_real(std::string_view s) {
    s = skip_space(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double d = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    (void)end;
    return ec == std::errc() ? d : 0;
}

// A text is true when, after space, a sign and zeros, it starts with
// Y, y, T, t or a digit 1 to 9.
bool text_truth(std::string_view s) {
    s = skip_space(s);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    while (!s.empty() && s.front() == '0') s.remove_prefix(1);
    if (s.empty()) return false;
    char c = s.front();
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

void indent(std::string& out, int level) { out.append(size_t(level) * 4, ' '); }

// A text as an element of a collection's description: bare when it is made
// of letters, digits and _$+/:.- only, else quoted with escapes.
void append_quoted(std::string& out, const std::string& text) {
    bool bare = !text.empty();
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '_' || c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
        if (!plain) {
            bare = false;
            break;
        }
    }
    if (bare) {
        out += text;
        return;
    }
    std::u16string units(text.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), int32_t(units.size()), &length, text.data(),
                         int32_t(text.size()), 0xFFFD, nullptr, &status);
    units.resize(U_SUCCESS(status) ? size_t(length) : 0);
    out += '"';
    for (char16_t u : units) {
        switch (u) {
            case u'"': out += "\\\""; break;
            case u'\\': out += "\\\\"; break;
            case u'\n': out += "\\n"; break;
            case u'\t': out += "\\t"; break;
            case u'\r': out += "\\r"; break;
            default:
                if (u >= 0x20 && u < 0x7f) {
                    out += char(u);
                } else {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\U%04x", unsigned(u));
                    out += hex;
                }
        }
    }
    out += '"';
}

std::string format_real(const char* format, double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, d);
    return buf;
}

std::string format_date(Date date) {
    time_t t = time_t(std::floor(date.seconds));
    struct tm tm {};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

template <class T>
const T& empty_of() {
    static const T empty;
    return empty;
}

}  // namespace

Value::Value(const char* text) {
    if (text) v_ = std::string(text);
}

Value::Value(std::shared_ptr<Object> object) {
    if (object) v_ = std::move(object);
}

Value Value::array(Array items) {
    Value v;
    v.v_ = std::make_shared<const Array>(std::move(items));
    return v;
}

Value Value::dictionary(Dictionary entries) {
    Value v;
    v.v_ = std::make_shared<const Dictionary>(std::move(entries));
    return v;
}

Value Value::bytes(Bytes data) {
    Value v;
    v.v_ = std::make_shared<const Bytes>(std::move(data));
    return v;
}

Value Value::bytes(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    return bytes(size ? Bytes(p, p + size) : Bytes());
}

const Value& Value::nil() {
    static const Value nil_value;
    return nil_value;
}

bool Value::is_number() const {
    Type t = type();
    return t >= Type::boolean && t <= Type::float64;
}


bool Value::bool_value() const {
    switch (type()) {
        case Type::boolean: return std::get<bool>(v_);
        case Type::string: return text_truth(std::get<std::string>(v_));
        case Type::float32:
        case Type::float64: return double_value() != 0;
        default: return is_number() && uint64_value() != 0;
    }
}

int32_t Value::int_value() const {
    switch (type()) {
        case Type::float32:
        case Type::float64: return saturate<int32_t>(double_value());
        case Type::string: {
            int64_t i = leading_integer(std::get<std::string>(v_));
            if (i > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
            if (i < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
            return int32_t(i);
        }
        default: return int32_t(uint64_value());
    }
}

uint32_t Value::uint_value() const {
    switch (type()) {
        case Type::float32:
        case Type::float64: return saturate<uint32_t>(double_value());
        default: return uint32_t(uint64_value());
    }
}

int64_t Value::int64_value() const {
    switch (type()) {
        case Type::boolean: return std::get<bool>(v_) ? 1 : 0;
        case Type::int32: return std::get<int32_t>(v_);
        case Type::uint32: return std::get<uint32_t>(v_);
        case Type::int64: return std::get<int64_t>(v_);
        case Type::uint64: return int64_t(std::get<uint64_t>(v_));
        case Type::float32:
        case Type::float64: return saturate<int64_t>(double_value());
        case Type::string: return leading_integer(std::get<std::string>(v_));
        default: return 0;
    }
}

uint64_t Value::uint64_value() const {
    switch (type()) {
        case Type::uint64: return std::get<uint64_t>(v_);
        case Type::float32:
        case Type::float64: return saturate<uint64_t>(double_value());
        default: return uint64_t(int64_value());
    }
}

float Value::float_value() const {
    if (type() == Type::float32) return std::get<float>(v_);
    return float(double_value());
}

double Value::double_value() const {
    switch (type()) {
        case Type::float32: return std::get<float>(v_);
        case Type::float64: return std::get<double>(v_);
        case Type::uint64: return double(std::get<uint64_t>(v_));
        case Type::string: return leading_real(std::get<std::string>(v_));
        default: return double(int64_value());
    }
}

const std::string& Value::text() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    return empty_of<std::string>();
}

const Value::Bytes& Value::data() const {
    if (auto* b = std::get_if<std::shared_ptr<const Bytes>>(&v_)) return **b;
    return empty_of<Bytes>();
}

Date Value::date() const {
    if (auto* d = std::get_if<Date>(&v_)) return *d;
    return Date{};
}

std::shared_ptr<Object> Value::object() const {
    if (auto* o = std::get_if<std::shared_ptr<Object>>(&v_)) return *o;
    return nullptr;
}

const Value::Array& Value::items() const {
    if (auto* a = std::get_if<std::shared_ptr<const Array>>(&v_)) return **a;
    return empty_of<Array>();
}

const Value& Value::at(size_t index) const {
    const Array& a = items();
    return index < a.size() ? a[index] : nil();
}

const Value::Dictionary& Value::entries() const {
    if (auto* d = std::get_if<std::shared_ptr<const Dictionary>>(&v_)) return **d;
    return empty_of<Dictionary>();
}

const Value& Value::operator[](std::string_view key) const {
    const Dictionary& d = entries();
    auto it = d.find(key);
    return it == d.end() ? nil() : it->second;
}

size_t Value::count() const {
    switch (type()) {
        case Type::array: return items().size();
        case Type::dictionary: return entries().size();
        case Type::bytes: return data().size();
        default: return 0;
    }
}

std::string Value::description() const {
    std::string out;
    describe(out, 0);
    return out;
}

// A collection at nesting level L opens with L indents, so that one nested
// in another sits one level further right than its own elements (the
// platform's form); other values describe themselves and are quoted when
// they are elements of a collection (level > 0).
void Value::describe(std::string& out, int level) const {
    std::string plain;
    switch (type()) {
        case Type::array: {
            const Array& a = items();
            indent(out, level);
            out += "(\n";
            for (size_t i = 0; i < a.size(); ++i) {
                indent(out, level + 1);
                a[i].describe(out, level + 1);
                out += i + 1 < a.size() ? ",\n" : "\n";
            }
            indent(out, level);
            out += ")";
            return;
        }
        case Type::dictionary: {
            indent(out, level);
            out += "{\n";
            for (const auto& [key, value] : entries()) {
                indent(out, level + 1);
                append_quoted(out, key);
                out += " = ";
                value.describe(out, level + 1);
                out += ";\n";
            }
            indent(out, level);
            out += "}";
            return;
        }
        case Type::nil: plain = level > 0 ? "<null>" : "(null)"; break;
        case Type::boolean: plain = std::get<bool>(v_) ? "1" : "0"; break;
        case Type::int32:
        case Type::int64: plain = std::to_string(int64_value()); break;
        case Type::uint32:
        case Type::uint64: plain = std::to_string(uint64_value()); break;
        case Type::float32: plain = format_real("%0.7g", double_value()); break;
        case Type::float64: plain = format_real("%0.16g", double_value()); break;
        case Type::string: plain = text(); break;
        case Type::bytes: {
            static const char hex[] = "0123456789abcdef";
            plain = "<";
            const Bytes& b = data();
            for (size_t i = 0; i < b.size(); ++i) {
                if (i > 0 && i % 4 == 0) plain += ' ';
                plain += hex[b[i] >> 4];
                plain += hex[b[i] & 15];
            }
            plain += ">";
            break;
        }
        case Type::date: plain = format_date(date()); break;
        case Type::object: plain = object()->description(); break;
    }
    if (level > 0) {
        append_quoted(out, plain);
    } else {
        out += plain;
    }
}

namespace {

Number number_of(const Value& v) {
    Number n;
    switch (v.type()) {
        case Value::Type::boolean:
        case Value::Type::int32:
        case Value::Type::uint32:
        case Value::Type::int64:
            n.kind = Number::sint;
            n.i = v.int64_value();
            break;
        case Value::Type::uint64:
            n.kind = Number::uint;
            n.u = v.uint64_value();
            break;
        case Value::Type::float32:
        case Value::Type::float64:
            n.kind = Number::real;
            n.d = v.double_value();
            break;
        default:
            break;
    }
    return n;
}

}  // namespace

bool Value::operator==(const Value& other) const {
    if (is_number() && other.is_number()) {
        Number a = number_of(*this), b = number_of(other);
        if (a.kind == Number::real || b.kind == Number::real)
            return double_value() == other.double_value();
        if (a.kind == b.kind) return a.kind == Number::sint ? a.i == b.i : a.u == b.u;
        const Number& s = a.kind == Number::sint ? a : b;
        const Number& u = a.kind == Number::uint ? a : b;
        return s.i >= 0 && uint64_t(s.i) == u.u;
    }
    if (type() != other.type()) return false;
    switch (type()) {
        case Type::nil: return true;
        case Type::string: return text() == other.text();
        case Type::bytes: return data() == other.data();
        case Type::array: return items() == other.items();
        case Type::dictionary: return entries() == other.entries();
        case Type::date: return date() == other.date();
        case Type::object: {
            auto a = object(), b = other.object();
            return a == b || a->is_equal(*b);
        }
        default: return false;
    }
}

}  // namespace fnd
