// tools/ezv_play over a throttled loopback nginx: a clip faster than its
// origin plays to the end through buffering on the FFmpeg back-end by
// default; with the system version "7.1" an H.264 clip plays to the end on
// the hardware back-end from a local file and from the origin; a file the
// origin does not have ends the tool with one line naming the reason.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "PlayerComponent/ezv_player/support/media_fixtures.h"
#include "support/test_servers.h"

namespace {

// The tool beside the tests in the build tree.
std::string tool_path() {
    char self[PATH_MAX] = {};
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    std::string dir(self, static_cast<size_t>(n));
    dir.resize(dir.rfind('/'));
    return dir + "/../tools/ezv_play";
}

struct ToolRun {
    int status = -1;
    std::string out, err;
};

ToolRun run_tool(const std::string& args, const std::string& dir) {
    ToolRun run;
    const std::string err_path = dir + "/stderr.txt";
    const std::string command = "'" + tool_path() + "' " + args + " 2>'" + err_path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char line[512];
    while (::fgets(line, sizeof line, pipe) != nullptr) run.out += line;
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = test_support::read_file(err_path);
    return run;
}

class EzvPlayTool : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
        struct stat st;
        ASSERT_EQ(::stat(tool_path().c_str(), &st), 0) << "build tools/ezv_play first";
        dir_ = test_support::make_temp_dir("ezvplay");
        ASSERT_FALSE(dir_.empty());
        root_ = dir_ + "/root";
        ASSERT_EQ(::mkdir(root_.c_str(), 0755), 0);
    }
    void TearDown() override {
        nginx_.stop();
        if (!dir_.empty()) test_support::remove_tree(dir_);
    }
    void serve(const std::string& name, const std::string& content) {
        ASSERT_TRUE(test_support::write_file(root_ + "/" + name, content));
        test_support::NginxOptions options;
        options.root = root_;
        options.limit_rate = "300k";
        ASSERT_TRUE(nginx_.start(options)) << nginx_.error();
    }
    std::string dir_, root_;
    test_support::NginxServer nginx_;
};

TEST_F(EzvPlayTool, PlaysAThrottledUrlToTheEndThroughBuffering) {
    const std::string clip = media::fixture("high_rate.mp4");
    ASSERT_FALSE(clip.empty());
    serve("movie.mp4", test_support::read_file(clip));
    ToolRun run = run_tool("--dir '" + dir_ + "/engine' '" + nginx_.url("/movie.mp4") + "'", dir_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("state buffering position"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("state playing position 5/6 s"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("end of stream: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("opened on the FFmpeg back-end\n"), std::string::npos) << run.out;
}

TEST_F(EzvPlayTool, WithSystemVersion71ALocalFileAndAThrottledUrlPlayOnTheHardwareBackEnd) {
    // 4:2:0 H.264 (the high-rate clip is 4:4:4, which the hardware back-end
    // leaves to the software path).
    const std::string local = media::fixture("h264_aac.mp4");
    ASSERT_FALSE(local.empty());
    serve("movie.mp4", test_support::read_file(local));
    for (const std::string& target : {local, nginx_.url("/movie.mp4")}) {
        SCOPED_TRACE(target);
        ToolRun run = run_tool("--dir '" + dir_ + "/engine' --system-version 7.1 '" + target + "'", dir_);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("opened on the hardware back-end\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("end of stream: "), std::string::npos) << run.out;
    }
}

TEST_F(EzvPlayTool, AFileTheOriginDoesNotHaveEndsWithTheReason) {
    serve("other.mp4", "x");
    ToolRun run = run_tool("--dir '" + dir_ + "/engine' '" + nginx_.url("/missing.mp4") + "'", dir_);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "ezv_play: the download task failed before the open ended\n");
}

}  // namespace
