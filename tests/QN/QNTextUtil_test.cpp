// The kit's text, colour, array and file helpers.
#include "QN/QNTextUtil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/foundation/data_root.h"

namespace {

namespace fs = std::filesystem;

TEST(QNTextUtil, SizeTextsSwitchUnitsAtAThousand) {
    struct Case {
        uint64_t size;
        const char* two_decimals;
        const char* short_form;
    };
    const Case cases[] = {
        {0, "0", "0"},
        {999, "999", "999"},
        {1000, "0.98KB", "0KB"},
        {1023999, "1000.00KB", "999KB"},
        {1024000, "0.98MB", "0MB"},
        {1500000, "1.43MB", "1MB"},
        {1048575999, "1000.00MB", "999MB"},
        {1048576000, "0.98GB", "1.0GB"},
        {2147483648ull, "2.00GB", "2.0GB"},
        {UINT64_MAX, "17179869184.00GB", "17179869184.0GB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qn_stringWithFileSize(c.size), c.two_decimals) << c.size;
        EXPECT_EQ(qn_stringWithFileSize2(c.size), c.short_form) << c.size;
    }
}

TEST(QNTextUtil, EmptyTextsAndRegexMatches) {
    EXPECT_TRUE(qn_isEmptyString(std::nullopt));
    EXPECT_TRUE(qn_isEmptyString(""));
    EXPECT_TRUE(qn_isEmptyString(" \t\r\n "));
    EXPECT_FALSE(qn_isEmptyString(" a "));

    EXPECT_EQ(qn_stringFromWithRegex("id=123&x=4", "id=([0-9]+)"), "123");
    EXPECT_EQ(qn_stringFromWithRegex("电影：星际", "：(.+)"), "星际");
    EXPECT_EQ(qn_stringFromWithRegex("abc42", "[0-9]+"), "42");
    EXPECT_EQ(qn_stringFromWithRegex("abc", "[0-9]+"), std::nullopt);
    EXPECT_EQ(qn_stringFromWithRegex("abc", "(["), std::nullopt);
    EXPECT_EQ(qn_stringFromWithRegex("b", "(a)?b"), "");
}

TEST(QNTextUtil, UrlDecodingIsUtf8Aware) {
    EXPECT_EQ(qn_urlDecodedString("%E7%94%B5%E5%BD%B1"), "电影");
    EXPECT_EQ(qn_urlDecodedString("a+b%20c"), "a+b c");
    EXPECT_EQ(qn_urlDecodedString("电影%2F1"), "电影/1");  // unescaped text stays as it is
    EXPECT_EQ(qn_urlDecodedString("%e7%94%b5"), "电");
    // A percent sign without two hex digits stays.
    EXPECT_EQ(qn_urlDecodedString("100%"), "100%");
    EXPECT_EQ(qn_urlDecodedString("%zz%4"), "%zz%4");
    EXPECT_EQ(qn_urlDecodedString("%FF%FE"), std::nullopt);
    EXPECT_EQ(qn_urlDecodedString("%E7%94"), std::nullopt);
}

TEST(QNTextUtil, UrlEncodingCoversTheReservedCharacters) {
    EXPECT_EQ(qn_urlEncodedString("a/b?c"), "a%2Fb%3Fc");
    EXPECT_EQ(qn_urlEncodedString("!*'();:@&=+$,/?%#[]"),
              "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    EXPECT_EQ(qn_urlEncodedString("A-z_0.9~ 电"), "A-z_0.9~%20%E7%94%B5");
    EXPECT_EQ(qn_urlDecodedString(qn_urlEncodedString("星际 穿越/?&")), "星际 穿越/?&");
    EXPECT_EQ(qn_urlEncodedWtihDictionary({{"q", fnd::Value("a b")}, {"k&", fnd::Value("电")}}),
              "k%26=%E7%94%B5&q=a%20b");
    EXPECT_EQ(qn_stringFromArray({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(qn_stringFromArray({}, ","), "");
}

TEST(QNTextUtil, HexValuesSumAsFloat) {
    EXPECT_EQ(qn_intValueFromHexString("0x1F"), 31);
    EXPECT_EQ(qn_intValueFromHexString("ff"), 255);
    EXPECT_EQ(qn_intValueFromHexString("0XAbC"), 0xABC);
    EXPECT_EQ(qn_intValueFromHexString("1g1"), 0x101);  // "g" counts nothing but takes its place
    EXPECT_EQ(qn_intValueFromHexString(""), 0);
    EXPECT_EQ(qn_intValueFromHexString("1000001"), 0x1000000);  // past 2^24 the lowest bit is lost
    EXPECT_EQ(qn_intValueFromHexString("ffffffffff"), 0x7FFFFFFF);
}

TEST(QNTextUtil, ColourComponentsWrapAt256) {
    QNColor c = qn_colorByRGBA(255, 256, -1, 0.5f);
    EXPECT_FLOAT_EQ(c.red, 1.0f);
    EXPECT_FLOAT_EQ(c.green, 0.0f);
    EXPECT_FLOAT_EQ(c.blue, -1 / 255.0f);
    EXPECT_FLOAT_EQ(c.alpha, 0.5f);
}

TEST(QNTextUtil, NumberArraysAndGuardedAccess) {
    fnd::Value::Array a;
    addInt(a, 3);
    addInt(a, 7);
    addInt(a, 3);
    a.emplace_back(7.0);
    EXPECT_EQ(intAtIndex(a, 1), 7);
    EXPECT_EQ(intAtIndex(a, 9), 0);
    EXPECT_TRUE(containsInt(a, 7));
    EXPECT_EQ(indexOfInt(a, 3), 0u);
    EXPECT_EQ(indexOfInt(a, 5), QN_NOT_FOUND);
    removeInt(a, 7);  // the int and the equal real both go
    ASSERT_EQ(a.size(), 2u);
    EXPECT_TRUE(replaceIntAtIndex(a, 9, 1));
    EXPECT_FALSE(replaceIntAtIndex(a, 9, 2));
    EXPECT_EQ(intAtIndex(a, 1), 9);

    EXPECT_TRUE(objectAtIndexIfNotBeyond(a, 2).is_nil());
    EXPECT_EQ(objectAtIndexIfNotBeyond(a, 0).int_value(), 3);
    addObjectIfNotNil(a, fnd::Value());
    addObjectIfNotNil(a, fnd::Value("x"));
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[2].text(), "x");
}

class QNTextUtilFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qn_text_util_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_TRUE(fnd::DataRoot::set_current(root_));
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string root_;
};

TEST_F(QNTextUtilFiles, DirectoryPathsAndThePosterPath) {
    EXPECT_EQ(pathInDocuments(), root_ + "/Documents");
    EXPECT_EQ(pathInDocuments("a.dat"), root_ + "/Documents/a.dat");
    EXPECT_EQ(pathInLibrary("x"), root_ + "/Library/x");
    EXPECT_EQ(pathInLibraryCaches(), root_ + "/Library/Caches");
    // The cache root's own slash and the pattern's make a double slash.
    EXPECT_EQ(qn_getMoviePosterPath(1234), root_ + "/Library/Caches/tmp//movie/1234/pic/h_poster.jpg");
}

TEST_F(QNTextUtilFiles, PosterPathThatDoesNotFitIsEmpty) {
    std::string deep = root_ + "/" + std::string(200, 'd');
    ASSERT_TRUE(fnd::DataRoot::set_current(deep));
    EXPECT_EQ(qn_getMoviePosterPath(1), "");
    ASSERT_TRUE(fnd::DataRoot::set_current(root_));
}

TEST_F(QNTextUtilFiles, CreateFileMakesItsDirectoriesWhenAsked) {
    std::string path = root_ + "/a/b/c.txt";
    EXPECT_FALSE(createFileAtPath(path, "x", 0600, false));
    EXPECT_TRUE(createFileAtPath(path, "电影", 0600, true));
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "电影");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
