// The Wi-Fi receive tool as a child process in a network namespace of its
// own, joined by a veth pair to a second namespace from which curl uploads:
// the tool shows the address of its default route's interface and stores
// what arrives. Skipped where network namespaces cannot be made.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "support/test_servers.h"

namespace {

struct ShellRun {
    int status;
    std::string output;
};

ShellRun Shell(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, ""};
    std::string output;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0) output.append(chunk, got);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class WifiReceive : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string tag = std::to_string(getpid());
        server_ = "wrs" + tag;
        client_ = "wrc" + tag;
        const std::string a = "wra" + tag, b = "wrb" + tag;
        if (Shell("ip netns add " + server_).status != 0) GTEST_SKIP() << "no network namespaces here";
        made_ = true;
        for (const std::string& step :
             {"ip netns add " + client_,
              "ip link add " + a + " netns " + server_ + " type veth peer name " + b + " netns " + client_,
              In(server_, "ip addr add 10.231.0.1/24 dev " + a), In(server_, "ip link set " + a + " up"),
              In(server_, "ip route add default via 10.231.0.2"), In(client_, "ip addr add 10.231.0.2/24 dev " + b),
              In(client_, "ip link set " + b + " up")}) {
            const ShellRun run = Shell(step);
            ASSERT_EQ(run.status, 0) << step << ": " << run.output;
        }
        root_ = test_support::make_temp_dir("wifi-receive");
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
        }
        if (made_) {
            Shell("ip netns del " + server_);
            Shell("ip netns del " + client_);
        }
        if (!root_.empty()) test_support::remove_tree(root_);
    }
    static std::string In(const std::string& ns, const std::string& command) {
        return "ip netns exec " + ns + " " + command;
    }
    // Waits until the tool's output holds the text (60 s at most).
    bool WaitOutput(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Read(out_).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Waits until the process has ended (60 s at most); it is not our child.
    static bool WaitGone(pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
        for (;;) {
            const std::string line = Read(stat);
            const size_t close = line.rfind(')');
            if (line.empty() || (close != std::string::npos && line.compare(close + 1, 3, " Z ") == 0)) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::string server_, client_, root_, out_;
    bool made_ = false;
    pid_t pid_ = 0;
};

TEST_F(WifiReceive, ABrowserOnTheOtherEndUploadsIntoTheReceivedFolder) {
    out_ = root_ + "/out.txt";
    const ShellRun started =
        Shell(In(server_, WIFI_RECEIVE_PATH " " + root_ + "/data > " + out_ + " 2> " + root_ + "/err.txt & echo $!"));
    ASSERT_EQ(started.status, 0);
    pid_ = std::stoi(started.output);
    ASSERT_TRUE(WaitOutput("receiving into")) << Read(out_) << Read(root_ + "/err.txt");
    const std::string output = Read(out_);
    EXPECT_NE(output.find("address: http://10.231.0.1:15642\n"), std::string::npos) << output;
    EXPECT_NE(output.find("code: 2"), std::string::npos) << output;

    std::string clip(300000, '\0');
    for (size_t i = 0; i < clip.size(); ++i) clip[i] = static_cast<char>(i * 31 + i / 7);
    ASSERT_TRUE(test_support::write_file(root_ + "/clip.mp4", clip));
    const ShellRun sent =
        Shell(In(client_, "curl -sS --max-time 60 -H 'Expect:' -o /dev/null -w '%{http_code}' -F file=@" + root_ +
                              "/clip.mp4 http://10.231.0.1:15642/upload"));
    EXPECT_EQ(sent.output, "200");
    ASSERT_TRUE(WaitOutput("clip.mp4: 传输完成")) << Read(out_);
    EXPECT_NE(Read(out_).find("clip.mp4: 等待传输"), std::string::npos);
    EXPECT_EQ(Read(root_ + "/data/Documents/.config/RWWifi/clip.mp4"), clip);
    const ShellRun page = Shell(In(client_, "curl -sS --max-time 60 http://10.231.0.1:15642/"));
    EXPECT_NE(page.output.find("<html"), std::string::npos) << "the transfer page is served";

    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    EXPECT_TRUE(WaitOutput("stopped\n")) << Read(out_);
    EXPECT_TRUE(WaitGone(pid_));
    pid_ = 0;
}

}  // namespace
