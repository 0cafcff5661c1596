// tools/player_play as a child process: a local file through the adapter
// plays headless to its end (load result 0, play type 0, a rising position,
// the close); wrong arguments end it with one line naming the reason.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/wait.h>

#include <regex>
#include <string>
#include <vector>

#include "player_control_harness.h"

namespace {

// A status of -1 means the tool was not started or did not exit normally.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened gives an empty text, the same as an empty file.
std::string slurp(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// popen hands back only standard output, so standard error goes to a file that is read after the
// child has ended. The arguments pass through the shell, which is why callers put paths in single
// quotes.
ToolRun run_tool(const std::string& args) {
    ToolRun run;
#ifdef PLAYER_PLAY_PATH
    const std::string err_path = harness::temp_dir() + "/player_play.err";
    const std::string command = "'" PLAYER_PLAY_PATH "' " + args + " 2>'" + err_path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    // A line longer than the buffer arrives in pieces that are joined again here. Reading to the
    // end before pclose keeps the child from blocking on a full pipe.
    char line[4096];
    while (::fgets(line, sizeof line, pipe) != nullptr) run.out += line;
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = slurp(err_path);
#else
    (void)args;
#endif
    return run;
}

class PlayerPlayTool : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so run_tool's default result is never
    // judged.
    void SetUp() override {
#ifndef PLAYER_PLAY_PATH
        GTEST_SKIP() << "tools/player_play is not built";
#endif
    }
};

TEST_F(PlayerPlayTool, ALocalFilePlaysToItsEndThroughTheAdapter) {
    const std::string clip = harness::media("tone.mkv");
    ASSERT_FALSE(clip.empty());
    const std::string dir = harness::temp_dir() + "/tool_engine";
    const ToolRun run = run_tool("--dir '" + dir + "' 2 '" + clip + "' tone.mkv");
    EXPECT_EQ(run.status, 0) << run.err;
    // The newlines on both sides demand a whole line, so "rspLoadResult: 01" would not match.
    EXPECT_NE(run.out.find("\nrspLoadResult: 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nrspPlayType: 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nrspCloseResult: 0\n"), std::string::npos) << run.out;
    std::vector<long> positions;
    // The lookahead leaves the closing newline unread, because the next match needs it as its
    // opening one. With "\nposition 1 s\nposition 2 s\n" both 1 and 2 are found; consuming the
    // newline would lose the 2.
    const std::regex position("\nposition (\\d+) s(?=\n)");
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), position); it != std::sregex_iterator(); ++it)
        positions.push_back(std::stol((*it)[1]));
    ASSERT_GE(positions.size(), 2u) << run.out;
    EXPECT_GT(positions.back(), positions.front()) << run.out;
    // Equal neighbours are allowed: 0, 1, 1, 2 passes, while 0, 2, 1 fails.
    for (size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i], positions[i - 1]) << run.out;
}

TEST_F(PlayerPlayTool, WrongArgumentsEndWithOneLineNamingTheReason) {
    const struct {
        const char* args;
        const char* err;
    } cases[] = {
        {"", "player_play: usage: player_play [--dir DIRECTORY] [--seconds N] TYPE ITEM...\n"},
        {"x /a.mkv a", "player_play: the play type is not a number: x\n"},
        {"8 /a.mkv a", "player_play: play type 8 does not play\n"},
        {"12 /a.mkv a", "player_play: play type 12 does not play\n"},
        {"--seconds 0 2 /a.mkv a", "player_play: --seconds takes a number above 0\n"},
        {"--speed 2 2 /a.mkv a", "player_play: unknown option --speed\n"},
        {"--dir", "player_play: --dir needs a value\n"},
    };
    // Status 2 is for wrong arguments, against 1 for a failed load. The error text is compared
    // whole, so a second line would fail too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = run_tool(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(PlayerPlayTool, AFileThatIsNotThereFailsTheLoad) {
    const ToolRun run = run_tool("--dir '" + harness::temp_dir() + "/tool_missing' 2 '" + harness::temp_dir() +
                                 "/missing.mkv' missing.mkv");
    EXPECT_EQ(run.status, 1) << run.out;
    // rfind from position 0 is a test of the beginning only. It also catches an empty text, for
    // which the next check would hold, since both of its sides are then npos.
    EXPECT_EQ(run.err.rfind("player_play: the load failed with ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

}  // namespace
