// A local network of computers sharing files, for the share module's and the
// share screens' tests, made of network namespaces of the test's own: a
// search namespace whose bridge holds 10.200.0.1/28, which the calling
// thread enters (so every thread it makes afterwards, the engine's among
// them, searches from there), and two host namespaces hanging on it,
// "a" at 10.200.0.2 and "b" at 10.200.0.3. Made once per process and deleted
// at its exit; namespaces an earlier run left behind are deleted first.
// Nothing here searches or reaches any other network.
//
// FakeShareHost runs fake_share_host.py (next to this file) in a host
// namespace on port 1562, serving from a home folder the test fills.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace test_support {

constexpr char kShareHostA[] = "10.200.0.2";
constexpr char kShareHostB[] = "10.200.0.3";
constexpr char kShareSearchAddress[] = "10.200.0.1";
constexpr char kShareNetmask[] = "255.255.255.240";

// Makes the network on the first call, whose thread enters the search namespace.
// "" when it is ready; else why it cannot be made here (for GTEST_SKIP).
const std::string& share_net_unavailable();

// Polls done until it holds, running turn between polls (a turn of the
// test's main loop, or a short sleep without one); false after a minute.
bool share_wait(const std::function<bool()>& done, const std::function<void()>& turn = {});

class FakeShareHost {
public:
    // role "a" or "b" with its address; the host serves home.
    FakeShareHost(const char* role, const char* address, std::string home);
    ~FakeShareHost();
    FakeShareHost(const FakeShareHost&) = delete;
    FakeShareHost& operator=(const FakeShareHost&) = delete;

    bool ready() const { return ready_; }  // it printed "ready"
    const std::string& home() const { return home_; }
    void Write(const std::string& name, const std::string& bytes) const;  // a file under home; a failure fails the test
    void Remove(const std::string& name) const;
    // The request lines ("PATH AUTHORIZATION") of path so far, the path cut off.
    std::vector<std::string> Requests(const std::string& path) const;
    // The host's description as the share host sends it: its name, peer id,
    // file count and whether it asks for a password.
    void Describe(const std::string& name, const std::string& peerId, bool password, int fileCount = 3) const;

private:
    std::string address_, home_;
    pid_t pid_ = -1;
    int out_ = -1;
    bool ready_ = false;
};

}  // namespace test_support
