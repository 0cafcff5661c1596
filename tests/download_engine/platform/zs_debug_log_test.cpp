// The debug log: silent unless asked for, and a sink takes its lines whole.
#include "platform/zs_debug_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void keep_line(const char* line, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line); }

TEST(DebugLog, SilentByDefaultAndASinkTakesEveryLineCut) {
    unsetenv(ZS_DEBUG_LOG_ENV);  // read once, at the first line
    testing::internal::CaptureStderr();
    zs_debug_log("pipe %d %s -> %s", 1, "IDLE", "CONNECTING");
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0, zs_debug_log_enabled());

    std::vector<std::string> lines;
    zs_debug_log_set_sink(keep_line, &lines);
    EXPECT_EQ(1, zs_debug_log_enabled());
    zs_debug_log("pipe %d %s -> %s", 1, "IDLE", "CONNECTING");
    zs_debug_log("%s", std::string(2000, 'x').c_str());
    zs_debug_log_set_sink(nullptr, nullptr);
    zs_debug_log("after the sink");
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("pipe 1 IDLE -> CONNECTING", lines[0]);
    EXPECT_EQ(std::string(ZS_DEBUG_MESSAGE_MAX, 'x'), lines[1]);
}

}  // namespace
