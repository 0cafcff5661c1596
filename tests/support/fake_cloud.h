// The cloud service's loopback stand-in
// (tests/download_engine/manager/fixtures/fake_cloud.py) as a child process
// on a work folder, where its mode, user and mismatch files live. start()
// returns once the stand-in has written its port; the object's end stops it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/kernel_loop.h"
#include "support/test_servers.h"

namespace test_support {

class FakeCloud {
public:
    FakeCloud() = default;
    FakeCloud(const FakeCloud&) = delete;
    FakeCloud& operator=(const FakeCloud&) = delete;
    ~FakeCloud() { stop(); }

    bool start(const std::string& work) {
        std::filesystem::create_directories(work);
        const std::string portFile = work + "/port";
        pid_ = fork();
        if (pid_ == 0) {
            const std::string script = std::string(VOD_SOURCE_DIR) + "/tests/download_engine/manager/fixtures/fake_cloud.py";
            execlp("python3", "python3", script.c_str(), portFile.c_str(), work.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0) return false;
        if (!wait_until([&] { return !read_file(portFile).empty(); })) return false;
        port_ = read_file(portFile);
        return true;
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    const std::string& port() const { return port_; }

private:
    pid_t pid_ = -1;
    std::string port_;
};

}  // namespace test_support
