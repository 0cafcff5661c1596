// zs_result_text and the build's generator of the name tables behind it.
#include "platform/zs_result.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/zs_settings.h"

namespace {

TEST(ResultText, NamesPlatformCodesAndNothingElse) {
    EXPECT_STREQ("ZS_ERR_BAD_ARGUMENT", zs_result_text(ZS_ERR_BAD_ARGUMENT));
    EXPECT_STREQ("ZS_OK", zs_result_text(0));
    EXPECT_STREQ("ZS_ERR_CALLEE", zs_result_text(-1));
    EXPECT_STREQ("ZS_ERR_SETTINGS_NULL_VALUE", zs_result_text(ZS_ERR_SETTINGS_NULL_VALUE));  // another header
    EXPECT_STREQ("unknown", zs_result_text(4120));  // a kernel code: no upper layer registered here
    EXPECT_STREQ("unknown", zs_result_text(123456));
    EXPECT_STREQ("unknown", zs_result_text(-99));
}

TEST(ResultText, RegisteredTablesNameTheirCodes) {
    static const zs_result_name kFirst[] = {{90001, "FIRST_A"}, {90005, "FIRST_B"}, {90009, "FIRST_C"}};
    static const zs_result_names first = {kFirst, 3};
    static const zs_result_name kSecond[] = {{91000, "SECOND_A"}};
    static const zs_result_names second = {kSecond, 1};
    EXPECT_STREQ("unknown", zs_result_text(90005));
    // The same table again takes no further slot: after many repeats another still fits.
    for (int i = 0; i < 2 * ZS_RESULT_NAME_TABLES; ++i) ASSERT_EQ(ZS_OK, zs_result_register_names(&first));
    ASSERT_EQ(ZS_OK, zs_result_register_names(&second));
    EXPECT_STREQ("FIRST_A", zs_result_text(90001));
    EXPECT_STREQ("FIRST_B", zs_result_text(90005));
    EXPECT_STREQ("FIRST_C", zs_result_text(90009));
    EXPECT_STREQ("SECOND_A", zs_result_text(91000));
    EXPECT_STREQ("unknown", zs_result_text(90003));  // between two entries
    EXPECT_STREQ("ZS_ERR_NO_MEMORY", zs_result_text(ZS_ERR_NO_MEMORY));
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, zs_result_register_names(nullptr));
}

// One run of scripts/gen_result_names.py over the fixture headers.
struct Generated {
    int status = -1;     // the script's exit status
    std::string output;  // what it printed
    std::string table;   // the .cpp it wrote, empty when none
};

Generated generate(const std::string& own, const std::string& below) {
    const std::string fixtures = std::string(VOD_TEST_DATA_DIR) + "/result_names/";
    char out_path[] = "/tmp/zs_result_names_XXXXXX";
    int fd = mkstemp(out_path);
    if (fd >= 0) close(fd);
    std::remove(out_path);
    std::string command = std::string("python3 '") + VOD_SOURCE_DIR + "/scripts/gen_result_names.py' --table test_names" +
                          " --out '" + out_path + "' --headers '" + fixtures + own + "'";
    if (!below.empty()) command += " --below '" + fixtures + below + "'";
    command += " 2>&1";
    Generated g;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return g;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) g.output.append(buffer, n);
    int status = pclose(pipe);
    g.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(out_path);
    std::stringstream text;
    text << in.rdbuf();
    g.table = text.str();
    std::remove(out_path);
    return g;
}

TEST(ResultNamesGenerator, WritesTheLayersOwnCodes) {
    Generated g = generate("upper.h", "lower.h");
    ASSERT_EQ(0, g.status) << g.output;
    EXPECT_NE(std::string::npos, g.table.find("{-7, \"UP_LOCAL\"},\n    {200, \"UP_REFUSED\"},")) << g.table;
    EXPECT_NE(std::string::npos, g.table.find("const zs_result_names test_names = {kNames, 2};")) << g.table;
    EXPECT_EQ(std::string::npos, g.table.find("LOW_")) << "lower layers are checked, not written";
    EXPECT_EQ(std::string::npos, g.table.find("UP_IDLE")) << "only result enums are read";
}

TEST(ResultNamesGenerator, OneNumberWithTwoNamesFails) {
    Generated g = generate("clash.h", "lower.h");
    EXPECT_NE(0, g.status);
    EXPECT_NE(std::string::npos, g.output.find("101")) << g.output;
    EXPECT_NE(std::string::npos, g.output.find("LOW_TAKEN")) << g.output;
    EXPECT_NE(std::string::npos, g.output.find("UP_BUSY")) << g.output;
    EXPECT_TRUE(g.table.empty()) << "no table is written";
    // Alone, without the lower layer, the same header is fine.
    EXPECT_EQ(0, generate("clash.h", "").status);
}

}  // namespace
