// Share-host search. The loopback tests give an explicit range of 127.0.0.1
// only and never restart (a restart searches the local subnet). The subnet
// test runs the search in a network namespace of its own, bridged to two host
// namespaces that serve fake share hosts on 10.200.0.0/28 (one batch); it is
// skipped where namespaces cannot be made.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel/services/dk_lan_search.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "platform/zs_platform.h"
#include "platform/zs_settings.h"
#include "support/kernel_loop.h"

namespace {

using test_support::on_kernel;

std::mutex g_mu;
std::condition_variable g_cv;

struct Found {
    uint32_t zero;
    uint32_t ip;  // network order
    uint32_t port;
    std::string cookie;
};
std::vector<Found> g_found;
int g_finished = 0;

int on_found(const DK_LAN_FOUND_HOST* host) {
    std::lock_guard<std::mutex> lock(g_mu);
    g_found.push_back({host->zero, host->ip, host->port, host->cookie});
    g_cv.notify_all();
    return 0;
}
int on_finished(int result) {
    std::lock_guard<std::mutex> lock(g_mu);
    if (result == 0) g_finished++;
    g_cv.notify_all();
    return 0;
}

bool wait_finished(int count, int seconds = 120) {
    std::unique_lock<std::mutex> lock(g_mu);
    return g_cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return g_finished >= count; });
}

void reset_log() {
    std::lock_guard<std::mutex> lock(g_mu);
    g_found.clear();
    g_finished = 0;
}

std::vector<Found> found() {
    std::lock_guard<std::mutex> lock(g_mu);
    return g_found;
}

// The kernel pieces the search runs on; started in the process (or the
// namespace child) that searches.
void start_kernel() {
    zs_memory_init();
    zs_settings_init();
    zs_async_frame_start(nullptr, nullptr, nullptr, nullptr);
    on_kernel([] { dk_socket_proxy_init(); });
}
void stop_kernel() {
    on_kernel([] { dk_socket_proxy_uninit(); });
    zs_async_frame_stop();
}

DXE_SHARE_HOST_SEARCH search_param(uint32_t first_ip, uint32_t last_ip, uint32_t first_port, uint32_t last_port) {
    DXE_SHARE_HOST_SEARCH p = {};
    p.first_ip = first_ip;
    p.last_ip = last_ip;
    p.first_port = first_port;
    p.last_port = last_port;
    p.on_found = on_found;
    p.on_finished = on_finished;
    return p;
}

int start_search(const DXE_SHARE_HOST_SEARCH& p) {
    int rc = -99;
    on_kernel([&] { rc = dk_lan_search_on_start(&p); });
    return rc;
}
int stop_search() {
    int rc = -99;
    on_kernel([&] { rc = dk_lan_search_on_stop(); });
    return rc;
}
int restart_search() {
    int rc = -99;
    on_kernel([&] { rc = dk_lan_search_on_restart(); });
    return rc;
}

// ---- a fake share host on a plain socket ------------------------------------

int bound_socket(uint32_t ip, uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ip;
    a.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
uint16_t port_of(int fd) {
    sockaddr_in a = {};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// Reads one request (up to its closing blank lines) and answers with reply.
std::string serve_one(int fd, const std::string& reply) {
    std::string request;
    char buf[2048];
    while (request.find("\r\n\r\n\r\n") == std::string::npos) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) break;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
    }
    if (!reply.empty()) (void)!write(fd, reply.data(), reply.size());
    return request;
}

// Listens on 127.0.0.1; serves each connection with the next reply of the list.
class LoopbackHost {
public:
    explicit LoopbackHost(int fd) : fd_(fd) {
        listen(fd_, 8);
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackHost() {
        stop_ = true;
        release();
        thread_.join();
        close(fd_);
    }
    void add_reply(const std::string& reply) {
        std::lock_guard<std::mutex> lock(mu_);
        replies_.push_back(reply);
    }
    void hold() { held_ = true; }  // the next reply waits for release()
    void release() {
        std::lock_guard<std::mutex> lock(mu_);
        held_ = false;
        cv_.notify_all();
    }
    bool wait_requests(size_t n) {
        std::unique_lock<std::mutex> lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(60), [&] { return requests_.size() >= n; });
    }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> lock(mu_);
        return requests_;
    }
    uint16_t port() const { return port_of(fd_); }

private:
    void run() {
        while (!stop_) {
            pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::string reply;
            {
                std::lock_guard<std::mutex> lock(mu_);
                if (!replies_.empty()) {
                    reply = replies_.front();
                    replies_.erase(replies_.begin());
                }
            }
            std::string request = serve_one(c, "");
            std::unique_lock<std::mutex> lock(mu_);
            requests_.push_back(request);
            cv_.notify_all();
            cv_.wait(lock, [&] { return !held_ || stop_; });
            lock.unlock();
            (void)!write(c, reply.data(), reply.size());
            close(c);
        }
    }
    int fd_;
    std::atomic<bool> stop_{false};
    bool held_ = false;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> replies_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

const uint32_t kLoopbackHost = 0x7F000001;  // host order

// Two consecutive free ports: the first bound but not listening (connects
// are refused), the second returned listening-ready.
bool two_ports(int* refused_fd, int* host_fd) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        int a = bound_socket(htonl(INADDR_LOOPBACK), 0);
        if (a < 0) continue;
        int b = bound_socket(htonl(INADDR_LOOPBACK), static_cast<uint16_t>(port_of(a) + 1));
        if (b >= 0) {
            *refused_fd = a;
            *host_fd = b;
            return true;
        }
        close(a);
    }
    return false;
}

std::string expected_request(uint16_t port) {
    char os[64], name[64], model[64], peerid[17] = {};
    int32_t w = 0, h = 0;
    zs_get_os_version(os, sizeof os);
    zs_get_screen_size(&w, &h);
    zs_get_device_name(name, sizeof name);
    zs_get_device_model(model, sizeof model);
    zs_get_peerid(peerid, sizeof peerid);
    char cookie[1024];
    std::snprintf(cookie, sizeof cookie, "TE=%s,%dx%d&%s&%s&%s&peerid=%s", os, w, h, "ui7", name, model, peerid);
    return "GET /qn_server_info HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUser-Agent: Mozilla/4.0\r\nConnection: Keep-Alive\r\nAccept: */*\r\nCookie: " + cookie +
           "\r\n\r\n\r\n";
}

class LanSearchLoopback : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        start_kernel();
        zs_settings_set_str("system.ui_version", "ui7");
    }
    static void TearDownTestSuite() { stop_kernel(); }
    void SetUp() override { reset_log(); }
};

TEST_F(LanSearchLoopback, RefusesMissingCallbacksARestartBeforeAnyStartAndABusySearch) {
    EXPECT_EQ(DK_LAN_NEVER_STARTED, restart_search());
    DXE_SHARE_HOST_SEARCH p = search_param(kLoopbackHost, kLoopbackHost, 1, 1);
    p.on_finished = nullptr;
    EXPECT_EQ(DK_LAN_NO_CALLBACK, start_search(p));
    p = search_param(kLoopbackHost, kLoopbackHost, 1, 1);
    p.on_found = nullptr;
    EXPECT_EQ(DK_LAN_NO_CALLBACK, start_search(p));

    // A host that takes the request and answers only when told: the search
    // is busy while it waits, and stays busy after a stop until it is done.
    int fd = bound_socket(htonl(INADDR_LOOPBACK), 0);
    ASSERT_GE(fd, 0);
    LoopbackHost host(fd);
    host.add_reply("HTTP/1.1 200 OK\r\nCookie: late=1\r\n\r\n");
    host.hold();
    const DXE_SHARE_HOST_SEARCH q = search_param(kLoopbackHost, kLoopbackHost, host.port(), host.port());
    ASSERT_EQ(0, start_search(q));
    ASSERT_TRUE(host.wait_requests(1));
    EXPECT_EQ(DK_LAN_BUSY, start_search(q));
    EXPECT_EQ(0, stop_search());
    EXPECT_EQ(DK_LAN_BUSY, start_search(q));
    host.release();
    ASSERT_TRUE(wait_finished(1));
    EXPECT_TRUE(found().empty());  // the reply came after the stop
    DK_LAN_SEARCH_STATUS st = {};
    on_kernel([&] { dk_lan_search_get_status(&st); });
    EXPECT_EQ(DK_LAN_FINISHED, st.state);
    EXPECT_EQ(0u, st.open_sockets);
    EXPECT_EQ(0, stop_search());
    on_kernel([&] { dk_lan_search_get_status(&st); });
    EXPECT_EQ(DK_LAN_IDLE, st.state);
}

TEST_F(LanSearchLoopback, SendsTheServerInfoRequestAndTriesTheNextPortAfterARefusedConnect) {
    int refused = -1, fd = -1;
    ASSERT_TRUE(two_ports(&refused, &fd));
    const uint16_t first = port_of(refused);
    LoopbackHost host(fd);
    host.add_reply("HTTP/1.1 200 OK\r\nServer: share\r\nCookie: name=office; id=7\r\nContent-Length: 0\r\n\r\n");
    ASSERT_EQ(0, start_search(search_param(kLoopbackHost, kLoopbackHost, first, first + 2)));
    ASSERT_TRUE(wait_finished(1));
    ASSERT_EQ(1u, host.requests().size());
    EXPECT_EQ(expected_request(host.port()), host.requests()[0]);
    auto f = found();
    ASSERT_EQ(1u, f.size());
    EXPECT_EQ(0u, f[0].zero);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), f[0].ip);
    EXPECT_EQ(host.port(), f[0].port);
    EXPECT_EQ("Cookie: name=office; id=7", f[0].cookie);
    close(refused);
}

TEST_F(LanSearchLoopback, ReportsOnlyRepliesWithACookieLineCutTo255Characters) {
    const std::string long_value(400, 'x');
    struct Case {
        const char* what;
        std::string reply;
        bool reported;
        std::string cookie;
    } cases[] = {
        {"no cookie line", "HTTP/1.1 200 OK\r\nSet-Thing: 1\r\n\r\n", false, ""},
        {"cookie mid-reply", "HTTP/1.1 200 OK\r\nA: b\r\nCookie: k=v\r\nX: y\r\n\r\n", true, "Cookie: k=v"},
        {"no line end", "HTTP/1.1 200 OK\r\nCookie: tail", true, "Cookie: tail"},
        {"long cookie", "HTTP/1.1 200 OK\r\nCookie: " + long_value + "\r\n\r\n", true,
         ("Cookie: " + long_value).substr(0, 255)},
        {"nothing", "", false, ""},
    };
    int fd = bound_socket(htonl(INADDR_LOOPBACK), 0);
    ASSERT_GE(fd, 0);
    LoopbackHost host(fd);
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> lock(g_mu);
            g_found.clear();
        }
        host.add_reply(c.reply);
        ASSERT_EQ(0, start_search(search_param(kLoopbackHost, kLoopbackHost, host.port(), host.port())));
        ASSERT_TRUE(wait_finished(++runs));
        auto f = found();
        ASSERT_EQ(c.reported ? 1u : 0u, f.size());
        if (c.reported) {
            EXPECT_EQ(c.cookie, f[0].cookie);
        }
    }
}

TEST_F(LanSearchLoopback, AnEmptyRangeFinishesAtOnce) {
    ASSERT_EQ(0, start_search(search_param(kLoopbackHost, kLoopbackHost - 1, 1, 1)));
    ASSERT_TRUE(wait_finished(1));
    EXPECT_TRUE(found().empty());
}

// ---- the subnet search inside network namespaces ------------------------------
//
// 10.200.0.0/28 (one batch): the searcher holds .1 on a bridge, two host
// namespaces hang on it. Four addresses run fake share hosts, seven more
// belong to the host namespaces with nothing listening (refused at once), and
// .13 and .14 belong to nobody: with the searcher's neighbour probes cut to
// one of 100 ms those connects fail in a fraction of a second instead of at
// the probe's connect time-out. Nothing leaves the namespaces made here.

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

const char kNsPrefix[] = "dklan";  // namespaces of this test: "dklan<pid>-<role>"

// The pid in the name of a namespace this test made (also the older form
// "lan<pid>" followed by one of s, a, b); 0 for any other name.
pid_t owner_pid(const std::string& name) {
    auto digits_then = [&](size_t from, size_t* end) -> pid_t {
        size_t i = from;
        while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
        if (i == from || i - from > 9) return 0;
        *end = i;
        return static_cast<pid_t>(std::stol(name.substr(from, i - from)));
    };
    size_t end = 0;
    if (name.rfind(kNsPrefix, 0) == 0) {
        const pid_t pid = digits_then(sizeof kNsPrefix - 1, &end);
        if (pid > 0 && end + 1 < name.size() && name[end] == '-') return pid;
        return 0;
    }
    if (name.rfind("lan", 0) == 0) {
        const pid_t pid = digits_then(3, &end);
        if (pid > 0 && end + 1 == name.size() && std::strchr("sab", name[end])) return pid;
    }
    return 0;
}

// Deletes namespaces that an earlier run of this test left behind: only names
// of this test whose process is gone.
void delete_leftover_namespaces() {
    DIR* dir = opendir("/run/netns");
    if (dir == nullptr) return;
    std::vector<std::string> stale;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        const pid_t pid = owner_pid(name);
        if (pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH) stale.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : stale) run("ip netns del " + name);
}

// Namespaces made for one test, deleted again by the destructor.
class Namespaces {
public:
    Namespaces() : prefix_(kNsPrefix + std::to_string(getpid()) + "-") {}
    ~Namespaces() {
        for (pid_t pid : children_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (const std::string& n : made_) run("ip netns del " + n);
    }
    std::string name(const char* role) const { return prefix_ + role; }
    bool add(const char* role) {
        const std::string n = name(role);
        if (!run("ip netns add " + n)) return false;
        made_.push_back(n);
        return run("ip -n " + n + " link set lo up");
    }
    // Enters a namespace in a forked child (before the child starts threads).
    static bool enter(const std::string& n) {
        int fd = open(("/run/netns/" + n).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        bool ok = setns(fd, CLONE_NEWNET) == 0;
        close(fd);
        return ok;
    }
    void adopt(pid_t pid) { children_.push_back(pid); }
    // Waits for a child that is to end by itself; true when it exited with 0.
    bool reap(pid_t pid) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return false;
        children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    std::string prefix_;
    std::vector<std::string> made_;
    std::vector<pid_t> children_;
};

// In a forked child: closes every descriptor but the standard ones and keep,
// so that no child holds another child's pipe ends open.
void keep_only_fds(std::initializer_list<int> keep) {
    for (int fd = 3; fd < 1024; ++fd) {
        if (std::find(keep.begin(), keep.end(), fd) == keep.end()) close(fd);
    }
}

void put_line(int fd, const std::string& line) { (void)!write(fd, (line + "\n").data(), line.size() + 1); }

// One line from fd, waiting until the deadline; "" on end of file or time-out.
std::string read_line(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return "";
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char c;
        if (read(fd, &c, 1) != 1) return "";
        if (c == '\n') return line;
        line += c;
    }
}
std::chrono::steady_clock::time_point in_seconds(int s) { return std::chrono::steady_clock::now() + std::chrono::seconds(s); }

// One fake share host address with its listening port and reply.
struct NsListener {
    std::string ip;
    uint16_t port;
    std::string reply;
};

// Child body: fake share hosts in namespace n until a byte (or end of file)
// arrives on control; then writes "ip port count" per listener and "end".
[[noreturn]] void host_child(const std::string& n, const std::vector<NsListener>& listeners, int control, int out) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    keep_only_fds({control, out});
    if (!Namespaces::enter(n)) _exit(2);
    std::vector<pollfd> fds;
    for (const NsListener& l : listeners) {
        int fd = bound_socket(inet_addr(l.ip.c_str()), l.port);
        if (fd < 0 || listen(fd, 16) != 0) _exit(3);
        fds.push_back({fd, POLLIN, 0});
    }
    fds.push_back({control, POLLIN, 0});
    std::vector<int> counts(listeners.size(), 0);
    put_line(out, "R");
    const auto deadline = in_seconds(90);  // never outlives a stuck test for long
    while (std::chrono::steady_clock::now() < deadline) {
        if (poll(fds.data(), fds.size(), 100) <= 0) continue;
        bool served = false;
        for (size_t i = 0; i < listeners.size(); ++i) {
            if (!fds[i].revents) continue;
            int c = accept(fds[i].fd, nullptr, nullptr);
            if (c < 0) continue;
            counts[i]++;
            served = true;
            serve_one(c, listeners[i].reply);
            close(c);
        }
        if (!served && fds.back().revents) break;  // connections already waiting are served first
    }
    for (size_t i = 0; i < listeners.size(); ++i)
        put_line(out, listeners[i].ip + " " + std::to_string(listeners[i].port) + " " + std::to_string(counts[i]));
    put_line(out, "end");
    _exit(0);
}

void put_found(int out, const char* phase) {
    for (const Found& h : found()) {
        in_addr a = {h.ip};
        put_line(out, std::string(phase) + " found " + inet_ntoa(a) + " " + std::to_string(h.port) + " " + h.cookie);
    }
}

// Child body: the search itself, inside namespace n. Reports results as lines.
[[noreturn]] void search_child(const std::string& n, int go, int out) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    keep_only_fds({go, out});
    if (!Namespaces::enter(n)) _exit(2);
    reset_log();  // a fork may carry the counts of earlier tests
    start_kernel();
    const DXE_SHARE_HOST_SEARCH subnet = search_param(0, 0, 1562, 1564);
    put_line(out, "A start " + std::to_string(start_search(subnet)));
    put_line(out, "A ready");
    if (read_line(go, in_seconds(30)) != "go") _exit(4);

    // Never search anything but the namespace's own /28.
    zs_set_local_ip(0);
    if (zs_get_local_ip() != inet_addr("10.200.0.1") || zs_get_local_netmask() != inet_addr("255.255.255.240")) {
        put_line(out, "unsafe");
        _exit(5);
    }
    put_line(out, "B start " + std::to_string(start_search(subnet)));
    DK_LAN_SEARCH_STATUS st = {};
    on_kernel([&] { dk_lan_search_get_status(&st); });
    put_line(out, "B range " + std::to_string(st.first_ip) + " " + std::to_string(st.last_ip));
    put_line(out, std::string("B finished ") + (wait_finished(1, 30) ? "1" : "0"));
    put_found(out, "B");

    reset_log();
    put_line(out, "C restart " + std::to_string(restart_search()));
    put_line(out, std::string("C finished ") + (wait_finished(1, 30) ? "1" : "0"));
    put_found(out, "C");

    reset_log();
    const uint32_t two = ntohl(inet_addr("10.200.0.2"));
    const DXE_SHARE_HOST_SEARCH one = search_param(two, two, 1562, 1564);
    // Started and stopped in one step on the kernel thread: no completion of
    // the probe can come between them.
    int start_rc = -99, stop_rc = -99;
    on_kernel([&] {
        start_rc = dk_lan_search_on_start(&one);
        stop_rc = dk_lan_search_on_stop();
    });
    put_line(out, "D start " + std::to_string(start_rc));
    put_line(out, "D stop " + std::to_string(stop_rc));
    // Busy until the stopped run's probe has run out; then a new start goes.
    int rc = DK_LAN_BUSY;
    test_support::wait_until([&] { return (rc = start_search(one)) != DK_LAN_BUSY; }, 30);
    put_line(out, "D later " + std::to_string(rc));
    // The stopped run goes idle without a finished callback, so the later
    // run's is the only one (it may have come already); counted once the
    // kernel has stopped and no callback can follow.
    const bool later_finished = wait_finished(1, 30);
    put_found(out, "D");
    stop_kernel();
    int finished = 0;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        finished = g_finished;
    }
    put_line(out, "D finished " + std::to_string(later_finished ? finished : 0));
    put_line(out, "end");
    _exit(0);
}

std::string ns_cmd(const std::string& n, const std::string& rest) { return "ip -n " + n + " " + rest; }

std::string cookie_reply(const char* name) {
    return std::string("HTTP/1.1 200 OK\r\nCookie: host=") + name + "\r\nContent-Length: 0\r\n\r\n";
}

TEST(LanSearchSubnet, FindsTheShareHostsOfTheLocalSubnetInsideNamespaces) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "network namespaces need root (CAP_SYS_ADMIN)";
    }
    delete_leftover_namespaces();
    Namespaces ns;
    if (!ns.add("s")) {
        GTEST_SKIP() << "network namespaces cannot be made here (no CAP_SYS_ADMIN or no ip netns)";
    }
    ASSERT_TRUE(ns.add("a"));
    ASSERT_TRUE(ns.add("b"));
    const std::string s = ns.name("s"), a = ns.name("a"), b = ns.name("b");
    // The searcher holds the bridge; each host namespace hangs on it by a veth pair.
    ASSERT_TRUE(run(ns_cmd(s, "link add br0 type bridge")));
    ASSERT_TRUE(run(ns_cmd(s, "link set br0 up")));
    // Unanswered neighbours fail after one probe of 100 ms.
    EXPECT_TRUE(run(ns_cmd(s, "ntable change name arp_cache dev br0 retrans 100 ucast_probes 1 mcast_probes 1")));
    const std::vector<std::pair<std::string, std::vector<int>>> addresses = {
        {a, {2, 9, 3, 4, 5, 6}}, {b, {10, 12, 7, 8, 11}}};
    for (const auto& [host, last_bytes] : addresses) {
        const std::string port = "v" + host.substr(host.size() - 1);
        ASSERT_TRUE(run(ns_cmd(s, "link add " + port + " type veth peer name eth0 netns " + host)));
        ASSERT_TRUE(run(ns_cmd(s, "link set " + port + " master br0 up")));
        for (int last : last_bytes)
            ASSERT_TRUE(run(ns_cmd(host, "addr add 10.200.0." + std::to_string(last) + "/28 dev eth0")));
        ASSERT_TRUE(run(ns_cmd(host, "link set eth0 up")));
    }

    struct HostSet {
        std::string ns;
        std::vector<NsListener> listeners;
        int control[2];
        int out[2];
        pid_t pid;
    };
    std::vector<HostSet> hosts = {
        {a, {{"10.200.0.2", 1562, cookie_reply("two")}, {"10.200.0.9", 1564, cookie_reply("nine")}}, {}, {}, 0},
        {b, {{"10.200.0.10", 1563, cookie_reply("ten")}, {"10.200.0.12", 1562, "HTTP/1.1 200 OK\r\n\r\n"}}, {}, {}, 0},
    };
    for (HostSet& h : hosts) {
        ASSERT_EQ(0, pipe(h.control));
        ASSERT_EQ(0, pipe(h.out));
        h.pid = fork();
        ASSERT_GE(h.pid, 0);
        if (h.pid == 0) host_child(h.ns, h.listeners, h.control[0], h.out[1]);
        ns.adopt(h.pid);
        close(h.control[0]);
        close(h.out[1]);
        ASSERT_EQ("R", read_line(h.out[0], in_seconds(30)));
    }

    int go[2], out[2];
    ASSERT_EQ(0, pipe(go));
    ASSERT_EQ(0, pipe(out));
    pid_t searcher = fork();
    ASSERT_GE(searcher, 0);
    if (searcher == 0) search_child(s, go[0], out[1]);
    ns.adopt(searcher);
    close(go[0]);
    close(out[1]);

    const auto deadline = in_seconds(50);
    std::vector<std::string> lines;
    for (std::string line; (line = read_line(out[0], deadline)) != "A ready";) {
        ASSERT_FALSE(line.empty()) << "the search child ended early or hangs";
        lines.push_back(line);
    }
    // Only now does the searcher get its address.
    ASSERT_TRUE(run(ns_cmd(s, "addr add 10.200.0.1/28 dev br0")));
    put_line(go[1], "go");
    for (std::string line; (line = read_line(out[0], deadline)) != "end";) {
        ASSERT_FALSE(line.empty()) << "the search child ended early or hangs";
        ASSERT_NE("unsafe", line);
        lines.push_back(line);
    }
    close(go[1]);
    close(out[0]);
    EXPECT_TRUE(ns.reap(searcher));
    std::string all_lines;
    for (const std::string& l : lines) all_lines += l + "\n";
    SCOPED_TRACE(all_lines);
    auto count = [&](const std::string& line) { return std::count(lines.begin(), lines.end(), line); };
    auto found_in = [&](const std::string& phase) {
        std::multiset<std::string> f;
        for (const std::string& l : lines)
            if (l.rfind(phase + " found ", 0) == 0) f.insert(l.substr(phase.size() + 7));
        return f;
    };
    EXPECT_EQ(1, count("A start 25610"));
    EXPECT_EQ(1, count("B start 0"));
    EXPECT_EQ(1, count("B range " + std::to_string(0x0AC80001u) + " " + std::to_string(0x0AC8000Eu)));
    EXPECT_EQ(1, count("B finished 1"));
    const std::multiset<std::string> all = {"10.200.0.2 1562 Cookie: host=two", "10.200.0.10 1563 Cookie: host=ten",
                                            "10.200.0.9 1564 Cookie: host=nine"};
    EXPECT_EQ(all, found_in("B"));
    EXPECT_EQ(1, count("C restart 0"));
    EXPECT_EQ(1, count("C finished 1"));
    EXPECT_EQ(all, found_in("C"));  // re-checked and scanned, reported once each
    EXPECT_EQ(1, count("D start 0"));
    EXPECT_EQ(1, count("D stop 0"));
    EXPECT_EQ(1, count("D later 0"));
    EXPECT_EQ(1, count("D finished 1"));
    EXPECT_EQ((std::multiset<std::string>{"10.200.0.2 1562 Cookie: host=two"}), found_in("D"));

    // Requests per listener: the run, the restart's re-check plus its scan,
    // and for .2 the stopped run and the one after it.
    std::map<std::string, int> requests;
    for (HostSet& h : hosts) {
        put_line(h.control[1], "q");
        close(h.control[1]);
        for (std::string line; (line = read_line(h.out[0], in_seconds(30))) != "end";) {
            ASSERT_FALSE(line.empty()) << "a host child ended early or hangs";
            const size_t space = line.rfind(' ');
            requests[line.substr(0, space)] = std::stoi(line.substr(space + 1));
        }
        close(h.out[0]);
        EXPECT_TRUE(ns.reap(h.pid));
    }
    EXPECT_EQ((std::map<std::string, int>{{"10.200.0.2 1562", 5}, {"10.200.0.10 1563", 3},
                                           {"10.200.0.9 1564", 3}, {"10.200.0.12 1562", 2}}),
              requests);
}

}  // namespace
