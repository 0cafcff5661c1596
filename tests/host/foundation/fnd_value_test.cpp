/*
 * Covers a variant value that holds nil, numbers, text, bytes, dates, objects and collections. One
 * table drives the numeric conversions and another the printed form; the remaining tests check
 * equality and access. Reads do not throw: a wrong type, a missing key or an index past the end
 * gives nil, zero or empty text, so lookups can be chained without checks.
 */
#include "host/foundation/value.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "host/foundation/object.h"

namespace {

using fnd::Value;

// One input and what each numeric reader must return for it. The columns differ on purpose,
// because signed, unsigned, 64-bit, bool and double reads follow different rules.
struct Conversion {
    const char* what;
    Value value;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
    bool b;
    double d;
};

constexpr int32_t i32_max = std::numeric_limits<int32_t>::max();
constexpr int32_t i32_min = std::numeric_limits<int32_t>::min();
constexpr uint64_t u64_max = std::numeric_limits<uint64_t>::max();

TEST(ValueConversions, AsThePlatformNumberReadsThem) {
    // Integers wrap to their low bits, while doubles are clamped to the target's range:
    // 0x100000005 reads as 5, but 1e12 reads as the int32 maximum, and -3.7 reads as 0 when
    // unsigned. Text is clamped for int32 yet wraps for uint32. Bool does not go through the
    // integer: 2^32 and 0.5 are true although their int32 is 0. Text parses a leading number, so "
    // 3.5e2x" is 3 as an integer and 350 as a double.
    const Conversion cases[] = {
        {"nil", Value(), 0, 0, 0, 0, false, 0},
        {"true", Value(true), 1, 1, 1, 1, true, 1},
        {"false", Value(false), 0, 0, 0, 0, false, 0},
        {"int32 -1", Value(-1), -1, 0xFFFFFFFFu, -1, u64_max, true, -1},
        {"uint32 max", Value(0xFFFFFFFFu), -1, 0xFFFFFFFFu, 0xFFFFFFFFll, 0xFFFFFFFFull, true, 4294967295.0},
        {"uint64 keeps its low 32 bits", Value(uint64_t(0x100000005ull)), 5, 5, 0x100000005ll,
         0x100000005ull, true, 4294967301.0},
        {"uint64 max", Value(u64_max), -1, 0xFFFFFFFFu, -1, u64_max, true, 18446744073709551616.0},
        {"uint64 2^32 is zero as int32 but true", Value(uint64_t(1) << 32), 0, 0, int64_t(1) << 32,
         uint64_t(1) << 32, true, 4294967296.0},
        {"int64 low bits", Value(int64_t(-4294967296ll - 2)), -2, 0xFFFFFFFEu, -4294967298ll,
         uint64_t(-4294967298ll), true, -4294967298.0},
        {"float cut toward zero", Value(3.7f), 3, 3, 3, 3, true, double(3.7f)},
        {"negative double cut toward zero", Value(-3.7), -3, 0, -3, 0, true, -3.7},
        {"half is true", Value(0.5), 0, 0, 0, 0, true, 0.5},
        {"double past int32", Value(1e12), i32_max, 0xFFFFFFFFu, 1000000000000ll, 1000000000000ull, true, 1e12},
        {"double below int32", Value(-1e12), i32_min, 0, -1000000000000ll, 0, true, -1e12},
        {"NaN", Value(std::nan("")), 0, 0, 0, 0, true, std::nan("")},
        {"text digits", Value(" 42abc"), 42, 42, 42, 42, true, 42},
        {"text negative", Value("-17"), -17, uint32_t(-17), -17, uint64_t(-17), true, -17},
        {"text past int32", Value("99999999999"), i32_max, uint32_t(99999999999ull), 99999999999ll,
         99999999999ull, true, 99999999999.0},
        {"text real", Value("  3.5e2x"), 3, 3, 3, 3, true, 350},
        {"text word", Value("abc"), 0, 0, 0, 0, false, 0},
        {"text YES", Value("YES"), 0, 0, 0, 0, true, 0},
        {"text no", Value("no"), 0, 0, 0, 0, false, 0},
        {"text zeros then digit", Value("007"), 7, 7, 7, 7, true, 7},
        {"text zero", Value("0"), 0, 0, 0, 0, false, 0},
        {"text signed t", Value(" -t"), 0, 0, 0, 0, true, 0},
        {"array", Value::array({1}), 0, 0, 0, 0, false, 0},
    };
    for (const Conversion& c : cases) {
        // Adds the row's name to a failure, since the checks below are the same lines for each
        // row.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.int_value(), c.i32);
        EXPECT_EQ(c.value.uint_value(), c.u32);
        EXPECT_EQ(c.value.int64_value(), c.i64);
        EXPECT_EQ(c.value.uint64_value(), c.u64);
        EXPECT_EQ(c.value.bool_value(), c.b);
        // NaN is unequal to itself, so an equality check could not pass for that row.
        if (std::isnan(c.d)) {
            EXPECT_TRUE(std::isnan(c.value.double_value()));
        } else {
            EXPECT_EQ(c.value.double_value(), c.d);
        }
    }
}

// A small object with its own text and equality, used to show that a Value hands both questions to
// the object it holds.
class Tagged : public fnd::Subclass<Tagged> {
public:
    explicit Tagged(int tag) : tag(tag) {}
    static const fnd::Class& class_info() {
        // Built on the first call and then shared, so each call returns the same Class object.
        static const fnd::Class cls = fnd::Class::make<Tagged>("Tagged");
        return cls;
    }
    std::string description() const override { return "tag " + std::to_string(tag); }
    bool is_equal(const fnd::Object& other) const override {
        // The cast gives null for an object of another class, which makes the two unequal rather
        // than an error.
        auto* o = dynamic_cast<const Tagged*>(&other);
        return o && o->tag == tag;
    }
    int tag;
};

TEST(ValueDescription, PrintsAsFormatAtDoes) {
    // Bytes print in groups of four. The date is 365 days plus 3661.5 seconds after the start of
    // 1970; 3661 seconds are 1 h 1 min 1 s, and the half second is dropped. Text is bare at the
    // top level but quoted inside a collection unless it is plain, and nil changes from (null) to
    // a quoted <null> there.
    const std::pair<Value, const char*> cases[] = {
        {Value(), "(null)"},
        {Value(true), "1"},
        {Value(-5), "-5"},
        {Value(u64_max), "18446744073709551615"},
        {Value(0.1f), "0.1"},
        {Value(0.1), "0.1"},
        {Value(1.0 / 3), "0.3333333333333333"},
        {Value(2.0), "2"},
        {Value("a b"), "a b"},
        {Value::bytes({1, 2, 3, 4, 0xab}), "<01020304 ab>"},
        {Value::bytes({}), "<>"},
        {Value(fnd::Date{86400 * 365.0 + 3661.5}), "1971-01-01 01:01:01 +0000"},
        {Value(std::make_shared<Tagged>(4)), "tag 4"},
        {Value::array({}), "(\n)"},
        // A nested collection opens one indent further than its own elements.
        {Value::array({1, Value::array({2, "a b"}), "x"}),
         "(\n    1,\n        (\n        2,\n        \"a b\"\n    ),\n    x\n)"},
        {Value::dictionary({{"k", 1}, {"list", Value::array({1, 2})}, {"two words", "v"}}),
         "{\n    k = 1;\n    list =     (\n        1,\n        2\n    );\n    \"two words\" = v;\n}"},
        // Elements are quoted unless plain; other characters are escaped.
        {Value::array({"\xE4\xB8\xAD", "say \"hi\"\n", Value(), "a-b.c/d:e_f$+", -1.5,
                       Value(std::make_shared<Tagged>(1))}),
         "(\n    \"\\U4e2d\",\n    \"say \\\"hi\\\"\\n\",\n    \"<null>\",\n    a-b.c/d:e_f$+,\n"
         "    -1.5,\n    \"tag 1\"\n)"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(value.description(), text);
}

TEST(ValueEquality, NumbersByValueAndCollectionsByElement) {
    // The stored number type does not matter, only the value, and true counts as 1. Text never
    // equals a number.
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(true), Value(1));
    EXPECT_EQ(Value(5u), Value(int64_t(5)));
    EXPECT_EQ(Value(uint64_t(7)), Value(7));
    // Both have the same 64 bits, so a comparison of raw bits would wrongly call them equal.
    EXPECT_NE(Value(u64_max), Value(int64_t(-1)));
    EXPECT_NE(Value(1), Value("1"));
    EXPECT_NE(Value(), Value(0));
    EXPECT_EQ(Value(), Value(nullptr));
    // A null C string becomes nil, not empty text.
    EXPECT_EQ(Value(static_cast<const char*>(nullptr)), Value());
    // Elements are compared by the same rules at each depth, so 1 matches 1.0 and the inner 2.0
    // matches 2.
    EXPECT_EQ(Value::array({1, "a", Value::array({2.0})}), Value::array({1.0, "a", Value::array({2})}));
    EXPECT_NE(Value::array({1, 2}), Value::array({1}));
    EXPECT_EQ(Value::dictionary({{"a", 1}}), Value::dictionary({{"a", true}}));
    EXPECT_NE(Value::dictionary({{"a", 1}}), Value::dictionary({{"b", 1}}));
    EXPECT_EQ(Value::bytes("ab", 2), Value::bytes({'a', 'b'}));
    // Two separate objects: equality comes from is_equal and not from the pointers.
    EXPECT_EQ(Value(std::make_shared<Tagged>(3)), Value(std::make_shared<Tagged>(3)));
    EXPECT_NE(Value(std::make_shared<Tagged>(3)), Value(std::make_shared<Tagged>(4)));
}

TEST(ValueAccess, OutOfRangeAndWrongTypeReadAsNil) {
    // Mixed on purpose: a number, a text and a dictionary, so that each reader can be tried on the
    // wrong type.
    Value params = Value::array({3, "text", Value::dictionary({{"id", uint64_t(9)}})});
    EXPECT_EQ(params.count(), 3u);
    EXPECT_EQ(params.at(0).int_value(), 3);
    EXPECT_EQ(params.at(1).text(), "text");
    EXPECT_EQ(params.at(2)["id"].uint64_value(), 9u);
    EXPECT_TRUE(params.at(3).is_nil());
    // The nil from a bad index converts like any other nil, here to 0.
    EXPECT_EQ(params.at(3).int_value(), 0);
    EXPECT_TRUE(params.at(2)["missing"].is_nil());
    // Indexing a number, or asking an array for a key, also gives nil.
    EXPECT_TRUE(params.at(0).at(0).is_nil());
    EXPECT_TRUE(params["id"].is_nil());
    EXPECT_EQ(params.at(0).text(), "");
    EXPECT_EQ(params.object(), nullptr);
    // A null object pointer collapses to nil, so a Value of object type need not be checked for a
    // null inside.
    EXPECT_EQ(Value(std::shared_ptr<Tagged>()).type(), Value::Type::nil);
    auto tagged = std::make_shared<Tagged>(2);
    // The typed read shares the same object; it does not make a copy.
    EXPECT_EQ(Value(tagged).object_as<Tagged>(), tagged);
}

}  // namespace
