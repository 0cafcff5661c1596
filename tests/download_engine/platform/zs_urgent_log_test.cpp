#include "platform/zs_urgent_log.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/zs_memory.h"
#include "platform/zs_result.h"

namespace {

class UrgentLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zs_urgent_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        ASSERT_EQ(0, zs_set_urgent_file_path((dir_ + "/log.conf").c_str()));
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::vector<std::string> lines() const {
        std::ifstream in(dir_ + "/" ZS_URGENT_FILE_NAME);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    std::string dir_;
};

// Defined first: the path is process-wide and nothing has set it yet.
TEST(UrgentLogPathTest, NothingIsWrittenWithoutAPath) {
    ASSERT_STREQ("", zs_get_urgent_file_path());
    EXPECT_EQ(-1, zs_write_urgent_log("lost %d", 1));
    EXPECT_EQ(-1, zs_urgent_log_write("lost"));
    print_strace();
}

TEST(UrgentLogPathTest, DirectoryOfTheConfigurationPath) {
    struct Case {
        const char* config;
        const char* path;
    } cases[] = {
        {"/var/app/log.conf", "/var/app/de_urgent_file.txt"},
        {"log.conf", "./de_urgent_file.txt"},
        {"/var/app/", "/var/app/de_urgent_file.txt"},
        {"rel/dir/x", "rel/dir/de_urgent_file.txt"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, zs_set_urgent_file_path(c.config));
        EXPECT_STREQ(c.path, zs_get_urgent_file_path()) << c.config;
    }
    // A directory that leaves no room for the file name is refused.
    std::string too_long = "/" + std::string(500, 'd') + "/";
    EXPECT_EQ(ZS_ERR_OUT_OF_RANGE, zs_set_urgent_file_path(too_long.c_str()));
    EXPECT_STREQ("rel/dir/de_urgent_file.txt", zs_get_urgent_file_path());
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, zs_set_urgent_file_path(nullptr));
}

TEST_F(UrgentLogTest, LinesAreStampedAndAppended) {
    ASSERT_EQ(0, zs_write_urgent_log("first %d %s", 7, "x"));
    ASSERT_EQ(0, zs_urgent_log_write("second %d"));  // plain text, never a format
    std::vector<std::string> got = lines();
    ASSERT_EQ(2u, got.size());
    const std::string pid = std::to_string(getpid());
    std::regex stamp(R"(\[\d{4}-\d{1,2}-\d{1,2} \d{1,2}:\d{1,2}:\d{1,2}:\d{1,3},tid:)" + pid + R"(\]: (.*))");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(got[0], match, stamp)) << got[0];
    EXPECT_EQ("first 7 x", match[1].str());
    ASSERT_TRUE(std::regex_match(got[1], match, stamp)) << got[1];
    EXPECT_EQ("second %d", match[1].str());
}

TEST_F(UrgentLogTest, LongMessagesAreCutTo511) {
    std::string message(700, 'm');
    ASSERT_EQ(0, zs_write_urgent_log("%s", message.c_str()));
    std::vector<std::string> got = lines();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(std::string(511, 'm'), got[0].substr(got[0].find("]: ") + 3));
}

TEST_F(UrgentLogTest, CriticalErrorWritesALineAndAStackTrace) {
    ASSERT_EQ(0, set_critical_error(1025));
    set_critical_error(0);
    std::vector<std::string> got = lines();
    ASSERT_GE(got.size(), 5u);
    EXPECT_NE(std::string::npos, got[0].find("]: set_critical_error:1025 ZS_ERR_NO_MEMORY"));
    EXPECT_EQ("***************print_strace start ********************", got[1]);
    EXPECT_EQ("", got.back());
    EXPECT_EQ("***************print_strace end!********************", got[got.size() - 2]);
    EXPECT_LE(got.size() - 4, 19u);  // at most 20 frames, the trace function's own left out
    for (size_t i = 2; i + 2 < got.size(); ++i) EXPECT_FALSE(got[i].empty());
}

TEST_F(UrgentLogTest, OpenFailureIsReturned) {
    ASSERT_EQ(0, zs_set_urgent_file_path((dir_ + "/missing/log.conf").c_str()));
    EXPECT_EQ(ENOENT, zs_write_urgent_log("lost"));
    print_strace();  // must not crash
}

}  // namespace
