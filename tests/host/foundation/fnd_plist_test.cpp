/*
 * Tests reading and writing property lists as XML. A sample value that covers the supported types
 * is exchanged in both directions with a Python script, so an error shared by the writer and the
 * parser cannot cancel itself out. Other tests feed malformed documents and unwritable values and
 * expect a failure with a reason. The rest pin down exact numbers, line endings, unusual but valid
 * spellings, dates, and what a failed write leaves on disk.
 */
#include "host/foundation/plist.h"

#include <cmath>

#include <gtest/gtest.h>

#include "host/foundation/data_root.h"
#include "host/foundation/object.h"
#include "host/foundation/env_test_support.h"

namespace {

using fnd::Value;

// The same document as SAMPLE in fixtures/plist_oracle.py.
Value sample() {
    // All 256 byte values, so that zero bytes and bytes that are not valid text go through the
    // base64 form as well.
    Value::Bytes all_bytes;
    for (int i = 0; i < 256; ++i) all_bytes.push_back(uint8_t(i));
    // The integers include both ends of the 64-bit ranges: INT64_MIN fits only the signed type and
    // UINT64_MAX only the unsigned one. The strings need escaping in XML, and one date lies before
    // 1970. Any change here has to be made in the script's SAMPLE too, or both exchange tests
    // fail.
    return Value::dictionary({
        {"text", "中文 <&> \"quoted\" 'apos'"},
        {"empty", ""},
        {"multi", "line one\nline two\ttab"},
        {"ints", Value::array({0, -1, 2147483648LL, INT64_MIN, UINT64_MAX, 42})},
        {"reals", Value::array({0.1, -2.5e300, 1e-07, 7.5f, 3.0})},
        {"flags", Value::array({true, false})},
        {"when", fnd::Date{1417619220}},
        {"before1970", fnd::Date{-14182940}},
        {"bytes", Value::bytes(all_bytes)},
        {"nested", Value::dictionary({{"a", Value::array({Value::array({}), Value::dictionary({}),
                                                          Value::dictionary({{"b", Value::array({1, "two", 3.5})}})})},
                                      {"key with spaces & <marks>", "v"}})},
        {"空键", "value under a Chinese key"},
    });
}

std::string oracle() { return envtest::fixture("plist_oracle.py"); }

TEST(Plist, OurDocumentReadsAsTheSameValuesInPython) {
    envtest::TempDir dir;
    std::string path = dir.file("ours.plist"), error;
    ASSERT_TRUE(fnd::plist::write_file(path, sample(), &error)) << error;
    std::string out;
    // The script's exit status is the verdict; its output is kept to explain a failure.
    EXPECT_EQ(envtest::run({"python3", oracle(), "check", path}, &out), 0) << out;
}

TEST(Plist, PythonsDocumentReadsAsTheSameValues) {
    envtest::TempDir dir;
    std::string path = dir.file("python.plist"), error;
    ASSERT_EQ(envtest::run({"python3", oracle(), "write", path}), 0);
    auto v = fnd::plist::read_file(path, &error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(*v, sample()) << v->description();
    // Equality alone may not show the stored type, so the largest value is checked to have come
    // back as unsigned.
    EXPECT_EQ((*v)["ints"].at(4).type(), Value::Type::uint64);
    EXPECT_EQ((*v)["ints"].at(3).int64_value(), INT64_MIN);
    EXPECT_EQ((*v)["when"].type(), Value::Type::date);
}

TEST(Plist, KeepsWhatXmlWouldNormaliseAndNumbersExactly) {
    // An XML parser turns both a CR LF pair and a lone CR into LF, so the writer must escape
    // carriage returns for this text to survive. The float and the double 0.1 are different
    // numbers, and each has to come back exactly.
    Value v = Value::dictionary({{"cr", "a\r\nb\rc"}, {"f", 0.1f}, {"d", 0.1}, {"neg", -7}});
    auto xml = fnd::plist::write(v);
    ASSERT_TRUE(xml);
    auto back = fnd::plist::parse(*xml);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["cr"].text(), "a\r\nb\rc");
    EXPECT_EQ((*back)["f"].float_value(), 0.1f);
    EXPECT_EQ((*back)["d"].double_value(), 0.1);
    EXPECT_EQ((*back)["neg"].int_value(), -7);
}

TEST(Plist, RefusesMalformedDocumentsWithAReason) {
    const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    // The number cases sit one step outside the range: 18446744073709551616 is UINT64_MAX plus one
    // and -9223372036854775809 is INT64_MIN minus one. The entity case must be refused even though
    // its expansion is short.
    const struct {
        const char* what;
        std::string xml;
    } cases[] = {
        {"not xml", "hello"},
        {"empty", ""},
        {"no value", head + "</plist>"},
        {"root is not plist", "<dict/>"},
        {"two values", head + "<true/><false/></plist>"},
        {"unknown element", head + "<dict><key>a</key><float>1</float></dict></plist>"},
        {"key without value", head + "<dict><key>a</key></dict></plist>"},
        {"value without key", head + "<dict><string>a</string></dict></plist>"},
        {"text between values", head + "<array>x<true/></array></plist>"},
        {"element in a string", head + "<string>a<true/></string></plist>"},
        {"bad integer", head + "<integer>12a</integer></plist>"},
        {"integer beyond 64 bits", head + "<integer>18446744073709551616</integer></plist>"},
        {"negative beyond 64 bits", head + "<integer>-9223372036854775809</integer></plist>"},
        {"bad real", head + "<real>1.5x</real></plist>"},
        {"impossible date", head + "<date>2014-02-30T00:00:00Z</date></plist>"},
        {"date without zone", head + "<date>2014-02-03T00:00:00</date></plist>"},
        {"bad base64", head + "<data>ab$d</data></plist>"},
        {"base64 cut short", head + "<data>abc</data></plist>"},
        {"entity expansion",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
         "<plist><string>&b;</string></plist>"},
        {"unclosed", head + "<array><true/></plist>"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(fnd::plist::parse(c.xml, &error)) << c.what;
        // Every refusal carries this common phrase, so the reason can be recognised whichever
        // check raised it.
        EXPECT_NE(error.find("not a property list"), std::string::npos) << c.what << ": " << error;
    }
}

TEST(Plist, ReadsEdgeFormsOfValues) {
    const std::string head = "<plist version=\"1.0\">";
    // Spaces around the number are allowed and hexadecimal is read: 0x1F is 16 + 15 = 31.
    EXPECT_EQ(*fnd::plist::parse(head + "<integer> 0x1F </integer></plist>"), Value(31));
    // Whitespace inside the data is skipped: AAEC decodes to 00 01 02 and Aw== to 03. The expected
    // value passes its length because its first byte is zero.
    EXPECT_EQ(*fnd::plist::parse(head + "<data>\n\tAAEC\n\tAw==\n</data></plist>"),
              Value::bytes("\x00\x01\x02\x03", 4));
    // A self-closed string is an empty string, not a missing value for its key.
    EXPECT_EQ(*fnd::plist::parse(head + "<dict><key>k</key><string/></dict></plist>"),
              Value::dictionary({{"k", ""}}));
    EXPECT_TRUE(std::isinf(fnd::plist::parse(head + "<real>-inf</real></plist>")->double_value()));
}

TEST(Plist, RefusesValuesWithoutAPlistForm) {
    // None of these has a form in the document, and the check must reach into arrays and
    // dictionary keys, not just the top value.
    const struct {
        const char* what;
        Value value;
    } cases[] = {
        {"nil", Value()},
        {"nil in an array", Value::array({1, Value()})},
        {"object", Value(std::make_shared<fnd::Object>())},
        {"control character", Value("bell\x07")},
        {"not utf-8", Value(std::string("\xff\xfe"))},
        {"key not utf-8", Value::dictionary({{std::string("\xc3"), 1}})},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(fnd::plist::write(c.value, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(Plist, AFailedWriteLeavesTheOldFile) {
    envtest::TempDir dir;
    std::string path = dir.file("keep.plist"), text;
    ASSERT_TRUE(fnd::plist::write_file(path, Value::array({1, 2})));
    // The nil makes the write fail after a good file already exists under the same path.
    EXPECT_FALSE(fnd::plist::write_file(path, Value::array({1, Value()})));
    EXPECT_EQ(*fnd::plist::read_file(path), Value::array({1, 2}));
    // One directory entry means that the failed write left no temporary file beside the old one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    EXPECT_FALSE(fnd::plist::write_file(dir.file("missing/dir/x.plist"), Value(1)));
}

TEST(Plist, DateTextsAreUtcSeconds) {
    EXPECT_EQ(fnd::plist::date_text(fnd::Date{0}), "1970-01-01T00:00:00Z");
    // Fractions round down, not towards zero: half a second before the epoch belongs to the last
    // second of 1969.
    EXPECT_EQ(fnd::plist::date_text(fnd::Date{-0.5}), "1969-12-31T23:59:59Z");
    // Day 11016 after the epoch times 86400 seconds gives 951782400, a leap day.
    EXPECT_EQ(fnd::plist::date_text(fnd::Date{951782400}), "2000-02-29T00:00:00Z");
    EXPECT_EQ(fnd::plist::parse_date_text("2000-02-29T00:00:00Z")->seconds, 951782400);
    // 1900 divides by 100 but not by 400, so it had no 29 February, while 2000 did.
    EXPECT_FALSE(fnd::plist::parse_date_text("1900-02-29T00:00:00Z"));
}

}  // namespace
