/*
 * Builds a small network of namespaces with the ip tool and runs fake share hosts inside it. The
 * first share_net_unavailable() call does the building, moves its own thread into the search
 * namespace and keeps the outcome for later callers. A FakeShareHost makes that call itself, then
 * forks its server into the namespace of its role and waits for the word "ready". Test and server
 * share the home folder: the test writes files there and reads the requests back from a log.
 */
#include "support/share_net.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <utility>

#include "support/test_servers.h"

namespace test_support {

namespace {

const char kNsPrefix[] = "vodshare-";

// True only when the shell command exits with 0; its output is discarded, so callers learn that a
// step failed but not why.
bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

struct Net {
    std::string why;  // "" once ready
    std::string prefix;
    std::vector<std::string> made;
};
Net g_net;

std::string NsName(const char* role) { return g_net.prefix + role; }
std::string InNs(const char* role, const std::string& rest) { return "ip -n " + NsName(role) + " " + rest; }

// Namespaces of earlier runs whose process is gone.
void DeleteLeftovers() {
    // With the error code given, a missing /run/netns yields an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ec)) {
        const std::string name = entry.path().filename();
        if (name.rfind(kNsPrefix, 0) != 0) continue;
        // The process id follows the prefix: "vodshare-4321-a" gives 4321, as atoi stops at the
        // dash.
        const pid_t pid = std::atoi(name.c_str() + sizeof kNsPrefix - 1);
        // Signal 0 delivers nothing and only tests for the process. Just ESRCH proves it gone, so
        // the namespaces of a test still running beside this one are kept.
        if (pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH) Run("ip netns del " + name);
    }
}

void DeleteMade() {
    for (const std::string& n : g_net.made) Run("ip netns del " + n);
    g_net.made.clear();
}

bool AddNs(const char* role) {
    if (!Run("ip netns add " + NsName(role))) return false;
    // Noted before the loopback step, so a namespace whose setup stops halfway is still deleted at
    // exit.
    g_net.made.push_back(NsName(role));
    return Run(InNs(role, "link set lo up"));
}

std::string MakeNet() {
    if (geteuid() != 0) return "network namespaces need root (CAP_SYS_ADMIN)";
    DeleteLeftovers();
    g_net.prefix = kNsPrefix + std::to_string(getpid()) + "-";
    // Registered ahead of the first namespace, so an early return below still cleans up what was
    // made.
    std::atexit(DeleteMade);
    if (!AddNs("s") || !AddNs("a") || !AddNs("b"))
        return "network namespaces cannot be made here (no CAP_SYS_ADMIN or no ip netns)";
    bool ok = Run(InNs("s", "link add br0 type bridge")) && Run(InNs("s", "link set br0 up")) &&
              Run(InNs("s", std::string("addr add ") + kShareSearchAddress + "/28 dev br0"));
    // Unanswered neighbours fail after one probe of 100 ms.
    Run(InNs("s", "ntable change name arp_cache dev br0 retrans 100 ucast_probes 1 mcast_probes 1"));
    const std::pair<const char*, const char*> hosts[] = {{"a", kShareHostA}, {"b", kShareHostB}};
    for (const auto& [role, address] : hosts) {
        const std::string port = std::string("v") + role;
        // A veth pair acts as a cable: one end, "va" or "vb", joins the bridge, and the other
        // becomes eth0 in the host's namespace. Once a step has failed, ok keeps the remaining
        // ones from running.
        ok = ok && Run(InNs("s", "link add " + port + " type veth peer name eth0 netns " + NsName(role))) &&
             Run(InNs("s", "link set " + port + " master br0 up")) &&
             Run(InNs(role, std::string("addr add ") + address + "/28 dev eth0")) &&
             Run(InNs(role, "link set eth0 up"));
    }
    if (!ok) return "the namespaces' links cannot be made";
    const int fd = open(("/run/netns/" + NsName("s")).c_str(), O_RDONLY | O_CLOEXEC);
    // setns moves the calling thread alone; threads already running stay in the namespace they
    // had.
    ok = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0) close(fd);
    return ok ? "" : "cannot enter the search namespace";
}

}  // namespace

const std::string& share_net_unavailable() {
    static std::once_flag once;
    std::call_once(once, [] { g_net.why = MakeNet(); });
    return g_net.why;
}

bool share_wait(const std::function<bool()>& done, const std::function<void()>& turn) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (turn) turn();
        else usleep(2000);
    }
    return true;
}

FakeShareHost::FakeShareHost(const char* role, const char* address, std::string home)
    : address_(address), home_(std::move(home)) {
    std::filesystem::create_directories(home_ + "/files");
    std::filesystem::create_directories(home_ + "/pic");
    Write("requests.log", "");
    // The folders and the empty log exist by now, so the file helpers work even without a network;
    // ready() then stays false.
    if (!share_net_unavailable().empty()) return;
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        const std::string ns = NsName(role);
        const std::string script = std::string(VOD_TEST_SUPPORT_DIR) + "/fake_share_host.py";
        execlp("ip", "ip", "netns", "exec", ns.c_str(), "python3", script.c_str(), address, "1562", home_.c_str(),
               static_cast<char*>(nullptr));
        // _exit skips the atexit handlers, so a child whose exec failed does not run DeleteMade on
        // the parent's namespaces.
        _exit(127);
    }
    close(out[1]);
    if (pid_ < 0) {
        close(out[0]);
        return;
    }
    std::string line;
    pollfd p = {out[0], POLLIN, 0};
    char c = 0;
    // Waits up to 20 seconds for each byte and stops at "ready" without needing its newline.
    // Newlines are dropped, so anything printed earlier stays in front of the word and leaves the
    // host not ready.
    while (line != "ready" && poll(&p, 1, 20000) > 0 && read(out[0], &c, 1) == 1)
        if (c != '\n') line += c;
    ready_ = line == "ready";
    out_ = out[0];  // kept open: a host never writes into a closed pipe
}

FakeShareHost::~FakeShareHost() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
}

void FakeShareHost::Write(const std::string& name, const std::string& bytes) const {
    if (!write_file(home_ + "/" + name, bytes)) ADD_FAILURE() << "cannot write " << home_ << "/" << name;
}

void FakeShareHost::Remove(const std::string& name) const { std::filesystem::remove(home_ + "/" + name); }

std::vector<std::string> FakeShareHost::Requests(const std::string& path) const {
    std::vector<std::string> out;
    std::ifstream log(home_ + "/requests.log");
    // The space after the path is compared too, so "/a" does not pick up the requests for "/ab".
    for (std::string line; std::getline(log, line);)
        if (line.compare(0, path.size() + 1, path + " ") == 0) out.push_back(line.substr(path.size() + 1));
    return out;
}

void FakeShareHost::Describe(const std::string& name, const std::string& peerId, bool password, int fileCount) const {
    Write("description.txt", "TE=1&" + name + ";file_num=" + std::to_string(fileCount) + ";peer_id=" + peerId +
                                        ";ip=" + address_ + ";tcp_port=1562;udp_port=1563;peer_capability=7;password=" +
                                        (password ? "1" : "0"));
}

}  // namespace test_support
