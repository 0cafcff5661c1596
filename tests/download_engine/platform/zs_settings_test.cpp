#include "platform/zs_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, zs_settings_init()); }
    void TearDown() override { ASSERT_EQ(0, zs_settings_uninit()); }

    static std::string get(const char* key, const char* fallback) {
        char value[ZS_SETTINGS_TEXT_SIZE];
        strcpy(value, fallback);
        EXPECT_EQ(0, zs_settings_get_str(key, value));
        return value;
    }
};

TEST_F(SettingsTest, FirstReaderDefaultWinsForEveryLaterReader) {
    int value = 7;
    ASSERT_EQ(0, zs_settings_get_int("pipe.max_count", &value));
    EXPECT_EQ(7, value);
    value = 9;
    ASSERT_EQ(0, zs_settings_get_int("pipe.max_count", &value));
    EXPECT_EQ(7, value);
    EXPECT_EQ("7", get("pipe.max_count", "x"));
}

TEST_F(SettingsTest, WriteReplacesAndReadSeesIt) {
    ASSERT_EQ(0, zs_settings_set_int("a.b", -42));
    int value = 0;
    ASSERT_EQ(0, zs_settings_get_int("a.b", &value));
    EXPECT_EQ(-42, value);
    ASSERT_EQ(0, zs_settings_set_str("a.b", "12"));
    EXPECT_EQ("12", get("a.b", "0"));
    // A second init while the table exists keeps it.
    ASSERT_EQ(0, zs_settings_init());
    EXPECT_EQ("12", get("a.b", "0"));
}

TEST_F(SettingsTest, KeysAreExactAndCaseSensitive) {
    ASSERT_EQ(0, zs_settings_set_str("range.x", "1"));
    EXPECT_EQ("2", get("Range.x", "2"));
    EXPECT_EQ("1", get("range.x", "3"));
}

TEST_F(SettingsTest, IntegerAndFlagReading) {
    struct Case {
        const char* stored;
        int as_int;
        int as_bool;
    } cases[] = {
        {"abc", 0, 0}, {"12abc", 12, 1}, {"  -5", -5, 1}, {"2", 2, 1}, {"0", 0, 0}, {"+3", 3, 1},
        {"99999999999", 2147483647, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(0, zs_settings_set_str("k.n", c.stored));
        int number = 77;
        ASSERT_EQ(0, zs_settings_get_int("k.n", &number));
        EXPECT_EQ(c.as_int, number);
        int flag = 1;
        ASSERT_EQ(0, zs_settings_get_bool("k.n", &flag));
        EXPECT_EQ(c.as_bool, flag);
    }
    // A missing flag is stored normalised to "1".
    int flag = 5;
    ASSERT_EQ(0, zs_settings_get_bool("k.flag", &flag));
    EXPECT_EQ(1, flag);
    EXPECT_EQ("1", get("k.flag", "x"));
    ASSERT_EQ(0, zs_settings_set_bool("k.flag", 0));
    EXPECT_EQ("0", get("k.flag", "x"));
}

TEST_F(SettingsTest, NewEntriesAreTrimmedReplacedValuesAreNot) {
    ASSERT_EQ(0, zs_settings_set_str(" \tk.trim\r\n", "  v1 \n"));
    EXPECT_EQ("v1", get("k.trim", "none"));
    ASSERT_EQ(0, zs_settings_set_str("k.trim", "  v2 "));
    EXPECT_EQ("  v2 ", get("k.trim", "none"));
    // A missing key read with a blank default stores the trimmed text but the
    // caller keeps its own buffer.
    EXPECT_EQ(" 5 ", get("k.read", " 5 "));
    EXPECT_EQ("5", get("k.read", "0"));
}

TEST_F(SettingsTest, LongTextIsCutTo255) {
    std::string long_value(300, 'v');
    ASSERT_EQ(0, zs_settings_set_str("k.long", long_value.c_str()));
    EXPECT_EQ(std::string(255, 'v'), get("k.long", ""));
    std::string long_key(300, 'k');
    ASSERT_EQ(0, zs_settings_set_str(long_key.c_str(), "x"));
    EXPECT_EQ("x", get(std::string(255, 'k').c_str(), "y"));
    ASSERT_EQ(0, zs_settings_set_str("k.long", std::string(256, 'w').c_str()));
    EXPECT_EQ(std::string(255, 'w'), get("k.long", ""));
}

TEST_F(SettingsTest, NullArgumentsAreRefusedAndChangeNothing) {
    char value[ZS_SETTINGS_TEXT_SIZE] = "d";
    int number = 0;
    EXPECT_EQ(ZS_ERR_SETTINGS_NULL_KEY, zs_settings_get_str(nullptr, value));
    EXPECT_EQ(ZS_ERR_SETTINGS_NULL_VALUE, zs_settings_get_str("k.null", nullptr));
    EXPECT_EQ(ZS_ERR_SETTINGS_NULL_KEY, zs_settings_set_str(nullptr, "1"));
    EXPECT_EQ(ZS_ERR_SETTINGS_NULL_VALUE, zs_settings_set_str("k.null", nullptr));
    EXPECT_EQ(ZS_ERR_SETTINGS_NULL_KEY, zs_settings_get_int(nullptr, &number));
    EXPECT_EQ(ZS_ERR_SETTINGS_NULL_VALUE, zs_settings_get_int("k.null", nullptr));
    EXPECT_EQ("fresh", get("k.null", "fresh"));
}

TEST_F(SettingsTest, ManyEntriesBeyondOneSlab) {
    for (int i = 0; i < 300; ++i) ASSERT_EQ(0, zs_settings_set_int(("k." + std::to_string(i)).c_str(), i));
    for (int i = 0; i < 300; ++i) {
        int value = -1;
        ASSERT_EQ(0, zs_settings_get_int(("k." + std::to_string(i)).c_str(), &value));
        EXPECT_EQ(i, value);
    }
}

TEST(SettingsLifecycleTest, OutsideTheTableNothingIsRead) {
    char value[ZS_SETTINGS_TEXT_SIZE] = "d";
    EXPECT_NE(0, zs_settings_get_str("k", value));
    EXPECT_STREQ("d", value);
    ASSERT_EQ(0, zs_settings_init());
    ASSERT_EQ(0, zs_settings_set_str("k", "1"));
    ASSERT_EQ(0, zs_settings_uninit());
    // The table is forgotten at the end and starts empty again.
    ASSERT_EQ(0, zs_settings_init());
    strcpy(value, "2");
    ASSERT_EQ(0, zs_settings_get_str("k", value));
    EXPECT_STREQ("2", value);
    ASSERT_EQ(0, zs_settings_uninit());
}

// Readers on several threads race a writer that flips whole values; every
// reader must see one of the two complete texts, never a torn mix, and all
// first readers of a missing key must agree on a single default.
TEST_F(SettingsTest, ConcurrentReadersAndWriterSeeWholeValues) {
    const std::string a(200, 'a');
    const std::string b(150, 'b');
    ASSERT_EQ(0, zs_settings_set_str("k.shared", a.c_str()));
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::string> first_seen(4);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            char value[ZS_SETTINGS_TEXT_SIZE];
            strcpy(value, std::to_string(t).c_str());
            zs_settings_get_str("k.raced", value);
            first_seen[t] = value;
            for (int i = 0; i < 2000 && !stop.load(); ++i) {
                strcpy(value, "default");
                if (zs_settings_get_str("k.shared", value) != 0) ++torn;
                if (value != a && value != b) ++torn;
            }
        });
    }
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) zs_settings_set_str("k.shared", (i % 2 ? a : b).c_str());
        stop.store(true);
    });
    writer.join();
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(0, torn.load());
    for (int t = 1; t < 4; ++t) EXPECT_EQ(first_seen[0], first_seen[t]);
}

}  // namespace
