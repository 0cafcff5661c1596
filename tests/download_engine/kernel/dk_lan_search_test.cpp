// Share-host search. The loopback tests give an explicit range of 127.0.0.1
// only and never restart (a restart searches the local subnet). The subnet
// test runs the search in a network namespace of its own, bridged to two host
// namespaces that serve fake share hosts on 10.200.0.0/25 (two batches); it is skipped where
// namespaces cannot be made.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

#include "kernel/dk_lan_search.h"
#include "kernel/dk_socket_proxy.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "platform/zs_platform.h"
#include "platform/zs_settings.h"

namespace {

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

void on_kernel(const std::function<void()>& fn) {
    struct Call {
        const std::function<void()>* fn;
        bool done;
    } call{&fn, false};
    auto trampoline = [](void* arg) {
        Call* c = static_cast<Call*>(arg);
        (*c->fn)();
        std::lock_guard<std::mutex> lock(g_mu);
        c->done = true;
        g_cv.notify_all();
    };
    if (zs_post_function(+trampoline, &call) != 0) return;
    std::unique_lock<std::mutex> lock(g_mu);
    g_cv.wait(lock, [&] { return call.done; });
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

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// One fake share host address with its listening port and reply.
struct NsListener {
    const char* ip;
    uint16_t port;
    const char* reply;
};

// Namespaces made for one test, deleted again by the destructor.
class Namespaces {
public:
    Namespaces() : prefix_("lan" + std::to_string(getpid())) {}
    ~Namespaces() {
        for (pid_t pid : children_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (const std::string& n : made_) run("ip netns del " + n);
    }
    std::string name(const char* suffix) const { return prefix_ + suffix; }
    bool add(const char* suffix) {
        const std::string n = name(suffix);
        run("ip netns del " + n);
        if (!run("ip netns add " + n)) return false;
        made_.push_back(n);
        return run("ip -n " + n + " link set lo up");
    }
    // Enters a namespace in a forked child (before the child starts threads).
    static bool enter(const std::string& n) {
        int fd = open(("/run/netns/" + n).c_str(), O_RDONLY);
        if (fd < 0) return false;
        bool ok = setns(fd, CLONE_NEWNET) == 0;
        close(fd);
        return ok;
    }
    void adopt(pid_t pid) { children_.push_back(pid); }

private:
    std::string prefix_;
    std::vector<std::string> made_;
    std::vector<pid_t> children_;
};

// Child body: fake share hosts in namespace n; counts requests per listener
// and writes "ip port count" lines to out when control closes.
[[noreturn]] void host_child(const std::string& n, std::vector<NsListener> listeners, int control, int out) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!Namespaces::enter(n)) _exit(2);
    std::vector<pollfd> fds;
    for (const NsListener& l : listeners) {
        int fd = bound_socket(inet_addr(l.ip), l.port);
        if (fd < 0 || listen(fd, 16) != 0) _exit(3);
        fds.push_back({fd, POLLIN, 0});
    }
    fds.push_back({control, POLLIN, 0});
    std::vector<int> counts(listeners.size(), 0);
    (void)!write(out, "R\n", 2);
    for (int rounds = 0; rounds < 6000; ++rounds) {  // 10 minutes at most
        if (poll(fds.data(), fds.size(), 100) <= 0) continue;
        if (fds.back().revents) break;
        for (size_t i = 0; i < listeners.size(); ++i) {
            if (!fds[i].revents) continue;
            int c = accept(fds[i].fd, nullptr, nullptr);
            if (c < 0) continue;
            counts[i]++;
            serve_one(c, listeners[i].reply);
            close(c);
        }
    }
    std::string report;
    for (size_t i = 0; i < listeners.size(); ++i)
        report += std::string(listeners[i].ip) + " " + std::to_string(listeners[i].port) + " " +
                  std::to_string(counts[i]) + "\n";
    (void)!write(out, report.data(), report.size());
    _exit(0);
}

void put_line(int fd, const std::string& line) { (void)!write(fd, (line + "\n").data(), line.size() + 1); }

std::string read_line(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

void put_found(int out, const char* phase) {
    auto f = found();
    for (const Found& h : f) {
        in_addr a = {h.ip};
        put_line(out, std::string(phase) + " found " + inet_ntoa(a) + " " + std::to_string(h.port) + " " + h.cookie);
    }
}

// Child body: the search itself, inside namespace n. Reports results as lines.
[[noreturn]] void search_child(const std::string& n, int go, int out) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!Namespaces::enter(n)) _exit(2);
    // Unanswered neighbours fail in 100 ms instead of 3 s.
    for (const char* f : {"retrans_time_ms", "mcast_solicit", "ucast_solicit"}) {
        FILE* file = std::fopen((std::string("/proc/sys/net/ipv4/neigh/br0/") + f).c_str(), "w");
        if (file) {
            std::fputs(std::strcmp(f, "retrans_time_ms") == 0 ? "100" : "1", file);
            std::fclose(file);
        }
    }
    reset_log();  // a fork may carry the counts of earlier tests
    start_kernel();
    const DXE_SHARE_HOST_SEARCH subnet = search_param(0, 0, 1562, 1564);
    put_line(out, "A start " + std::to_string(start_search(subnet)));
    put_line(out, "A ready");
    if (read_line(go) != "go") _exit(4);

    // Never search anything but the namespace's own subnet.
    zs_set_local_ip(0);
    if (zs_get_local_ip() != inet_addr("10.200.0.1")) {
        put_line(out, "unsafe");
        _exit(5);
    }
    put_line(out, "B start " + std::to_string(start_search(subnet)));
    DK_LAN_SEARCH_STATUS st = {};
    on_kernel([&] { dk_lan_search_get_status(&st); });
    put_line(out, "B range " + std::to_string(st.first_ip) + " " + std::to_string(st.last_ip));
    put_line(out, std::string("B finished ") + (wait_finished(1) ? "1" : "0"));
    put_found(out, "B");

    reset_log();
    put_line(out, "C restart " + std::to_string(restart_search()));
    put_line(out, std::string("C finished ") + (wait_finished(1) ? "1" : "0"));
    put_found(out, "C");

    reset_log();
    const DXE_SHARE_HOST_SEARCH one = search_param(ntohl(inet_addr("10.200.0.2")), ntohl(inet_addr("10.200.0.2")),
                                                   1562, 1564);
    put_line(out, "D start " + std::to_string(start_search(one)));
    put_line(out, "D stop " + std::to_string(stop_search()));
    // Busy until the stopped run's probe has run out (the loopback test
    // pins that down); then a new start goes.
    int rc = DK_LAN_BUSY;
    for (int i = 0; i < 3000 && rc == DK_LAN_BUSY; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        rc = start_search(one);
    }
    int finished_before = 0;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        finished_before = g_finished;  // the stopped run may have finished
    }
    put_line(out, "D later " + std::to_string(rc));
    put_line(out, std::string("D finished ") + (wait_finished(finished_before + 1) ? "1" : "0"));
    put_found(out, "D");
    stop_kernel();
    put_line(out, "end");
    _exit(0);
}

std::string ns_cmd(const std::string& n, const std::string& rest) { return "ip -n " + n + " " + rest; }

TEST(LanSearchSubnet, FindsTheShareHostsOfTheLocalSubnetInsideNamespaces) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "network namespaces need root (CAP_SYS_ADMIN)";
    }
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
    for (const auto& [host, addrs] : std::vector<std::pair<std::string, std::vector<const char*>>>{
             {a, {"10.200.0.2/25", "10.200.0.70/25"}}, {b, {"10.200.0.100/25", "10.200.0.120/25"}}}) {
        const std::string port = "v" + host.substr(host.size() - 1);
        ASSERT_TRUE(run(ns_cmd(s, "link add " + port + " type veth peer name eth0 netns " + host)));
        ASSERT_TRUE(run(ns_cmd(s, "link set " + port + " master br0 up")));
        for (const char* addr : addrs) ASSERT_TRUE(run(ns_cmd(host, std::string("addr add ") + addr + " dev eth0")));
        ASSERT_TRUE(run(ns_cmd(host, "link set eth0 up")));
    }

    const char* kCookieReply = "HTTP/1.1 200 OK\r\nCookie: host=%s\r\nContent-Length: 0\r\n\r\n";
    auto reply = [&](const char* name) {
        static std::vector<std::string> keep;
        char text[256];
        std::snprintf(text, sizeof text, kCookieReply, name);
        keep.push_back(text);
        return keep.back().c_str();
    };
    struct HostSet {
        std::string ns;
        std::vector<NsListener> listeners;
        int control[2];
        int out[2];
    };
    std::vector<HostSet> hosts = {
        {a, {{"10.200.0.2", 1562, reply("two")}, {"10.200.0.70", 1564, reply("seventy")}}, {}, {}},
        {b, {{"10.200.0.100", 1563, reply("hundred")}, {"10.200.0.120", 1562, "HTTP/1.1 200 OK\r\n\r\n"}}, {}, {}},
    };
    for (HostSet& h : hosts) {
        ASSERT_EQ(0, pipe(h.control));
        ASSERT_EQ(0, pipe(h.out));
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) host_child(h.ns, h.listeners, h.control[0], h.out[1]);
        ns.adopt(pid);
        close(h.control[0]);
        close(h.out[1]);
        ASSERT_EQ("R", read_line(h.out[0]));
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

    std::vector<std::string> lines;
    for (std::string line; (line = read_line(out[0])) != "A ready";) {
        ASSERT_FALSE(line.empty()) << "the search child ended early";
        lines.push_back(line);
    }
    // Only now does the searcher get its address.
    ASSERT_TRUE(run(ns_cmd(s, "addr add 10.200.0.1/25 dev br0")));
    put_line(go[1], "go");
    for (std::string line; (line = read_line(out[0])) != "end";) {
        ASSERT_FALSE(line.empty()) << "the search child ended early";
        ASSERT_NE("unsafe", line);
        lines.push_back(line);
    }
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
    EXPECT_EQ(1, count("B range " + std::to_string(0x0AC80001u) + " " + std::to_string(0x0AC8007Eu)));
    EXPECT_EQ(1, count("B finished 1"));
    const std::multiset<std::string> all = {"10.200.0.2 1562 Cookie: host=two", "10.200.0.100 1563 Cookie: host=hundred",
                                            "10.200.0.70 1564 Cookie: host=seventy"};
    EXPECT_EQ(all, found_in("B"));
    EXPECT_EQ(1, count("C restart 0"));
    EXPECT_EQ(1, count("C finished 1"));
    EXPECT_EQ(all, found_in("C"));  // re-checked and scanned, reported once each
    EXPECT_EQ(1, count("D start 0"));
    EXPECT_EQ(1, count("D stop 0"));
    EXPECT_EQ(1, count("D later 0"));
    EXPECT_EQ(1, count("D finished 1"));
    EXPECT_EQ((std::multiset<std::string>{"10.200.0.2 1562 Cookie: host=two"}), found_in("D"));
    int status = 0;
    EXPECT_EQ(searcher, waitpid(searcher, &status, 0));

    // Requests per listener: the run, the restart's re-check plus its scan,
    // and for .2 the stopped run and the one after it.
    std::map<std::string, int> requests;
    for (HostSet& h : hosts) {
        close(h.control[1]);
        for (std::string line; !(line = read_line(h.out[0])).empty();) {
            const size_t space = line.rfind(' ');
            requests[line.substr(0, space)] = std::stoi(line.substr(space + 1));
        }
    }
    EXPECT_EQ((std::map<std::string, int>{{"10.200.0.2 1562", 5}, {"10.200.0.100 1563", 3},
                                           {"10.200.0.70 1564", 3}, {"10.200.0.120 1562", 2}}),
              requests);
}

}  // namespace
