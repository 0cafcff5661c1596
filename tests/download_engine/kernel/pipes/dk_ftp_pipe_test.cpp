// FTP data pipe against a real FTP server on 127.0.0.1 (python3-pyftpdlib),
// on a running kernel frame with the socket proxy. A fake data manager
// interface records every delivered byte at its file position and hands out
// ranges from a queue when the pipe asks; SHA-1 (OpenSSL) checks the result.
#include <gtest/gtest.h>

#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/data/dk_data_buffer.h"
#include "kernel/pipes/dk_ftp_pipe.h"
#include "kernel/pipes/dk_pipe_interface.h"
#include "kernel/sources/dk_server_resource.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_debug_log.h"
#include "platform/zs_memory.h"
#include "platform/zs_range.h"
#include "platform/zs_settings.h"
#include "support/ftp_server.h"
#include "support/kernel_loop.h"

using test_support::on_kernel;

namespace {

constexpr uint32_t kUnit = 8192;

std::string sha1(const std::string& bytes) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
    return std::string(reinterpret_cast<char*>(d), sizeof d);
}

std::string content(size_t size, uint32_t seed) {
    std::string s(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

// ---- the fake owner ----------------------------------------------------------
// Kernel thread only, except where the test reads it after the pipe is done.
struct FakeOwner {
    DK_DATA_MANAGER_IF record{};
    uint64_t file_size = 0;               // what get_file_size answers
    std::vector<uint64_t> sizes_set;      // set_file_size calls
    std::map<uint64_t, std::string> got;  // delivered bytes by file position
    std::deque<zs_range> queue;           // ranges handed out on request
    int requests = 0;
    uint64_t bytes = 0;
};
std::map<const DK_DATA_PIPE*, FakeOwner*> g_owners;
FakeOwner* owner_of(DK_DATA_PIPE* pipe) { return g_owners.at(pipe); }

uint64_t fake_get_size(DK_DATA_PIPE* pipe) { return owner_of(pipe)->file_size; }
int fake_set_size(DK_DATA_PIPE* pipe, uint64_t size) {
    owner_of(pipe)->sizes_set.push_back(size);
    owner_of(pipe)->file_size = size;
    return 0;
}
int fake_alloc(DK_DATA_PIPE*, uint8_t** out, uint32_t* length) { return dk_data_buffer_alloc(length, out); }
int fake_free(DK_DATA_PIPE*, uint8_t** slot, uint32_t length) { return dk_data_buffer_free(length, slot); }
int fake_put(DK_DATA_PIPE* pipe, const zs_range* range, uint8_t** slot, uint32_t data_length, uint32_t buffer_length,
             DK_RESOURCE*) {
    FakeOwner* o = owner_of(pipe);
    o->got[static_cast<uint64_t>(range->index) * kUnit] = std::string(reinterpret_cast<char*>(*slot), data_length);
    o->bytes += data_length;
    return dk_data_buffer_free(buffer_length, slot);
}
int fake_request(DK_DATA_PIPE* pipe) {
    FakeOwner* o = owner_of(pipe);
    o->requests++;
    if (o->queue.empty()) return 0;
    zs_range r = o->queue.front();
    o->queue.pop_front();
    return dk_ftp_pipe_change_ranges(pipe, &r);
}

const DK_DATA_MANAGER_IF_TABLE kFakeTable = {
    nullptr, nullptr, nullptr, fake_get_size, fake_set_size, fake_alloc, fake_free,
    fake_put, nullptr, fake_request, nullptr, nullptr,
};

// Assembles the delivered pieces; "" when they overlap inconsistently or leave gaps.
std::string assembled(const FakeOwner& o, uint64_t from, uint64_t length) {
    std::string out;
    uint64_t at = from;
    for (const auto& [pos, bytes] : o.got) {
        if (pos + bytes.size() <= at) continue;
        if (pos > at) break;
        out += bytes.substr(static_cast<size_t>(at - pos));
        at = pos + bytes.size();
    }
    return out.substr(0, static_cast<size_t>(length));
}

// The process-wide pieces both suites stand on, started once.
bool platform_ready() {
    static const bool ready = zs_memory_init() == 0 && zs_settings_init() == 0 && zs_range_init() == 0 &&
                              dk_data_buffer_init() == 0;
    return ready;
}

int g_dummy_owner;
DK_DATA_MANAGER* dummy_owner() { return reinterpret_cast<DK_DATA_MANAGER*>(&g_dummy_owner); }

class FtpPipeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(platform_ready());
        ASSERT_EQ(0, zs_async_frame_start(nullptr, nullptr, nullptr, nullptr));
        on_kernel([] {
            ASSERT_EQ(0, dk_socket_proxy_init());
            ASSERT_EQ(0, dk_ftp_module_init());
        });
    }
    static void TearDownTestSuite() {
        on_kernel([] {
            dk_ftp_module_uninit();
            dk_socket_proxy_uninit();
        });
        zs_async_frame_stop();
    }
    void SetUp() override {
        if (!test_support::have_pyftpdlib()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
        zs_settings_set_int(DK_FTP_RECEIVE_RANGES_KEY, 1);
    }
    void TearDown() override {
        on_kernel([&] {
            for (auto& [pipe, owner] : pipes_) {
                g_owners.erase(pipe);
                dk_ftp_pipe_close(pipe);
            }
            pipes_.clear();
            for (DK_FTP_RESOURCE* r : resources_) {
                DK_RESOURCE* head = &r->head;
                dk_ftp_resource_destroy(&head);
            }
            resources_.clear();
        });
        // The closes finish before the pools go.
        EXPECT_TRUE(test_support::wait_on_kernel([] { return dk_ftp_pipe_closed_count() == 0; }));
    }

    DK_FTP_RESOURCE* resource(const std::string& url) {
        DK_FTP_RESOURCE* r = nullptr;
        on_kernel([&] { EXPECT_EQ(0, dk_ftp_resource_create(url.c_str(), url.size(), 1, &r)); });
        if (r) resources_.push_back(r);
        return r;
    }
    // A pipe on r with its fake owner; opened, with the range given (num 0: none).
    DK_FTP_PIPE* pipe(DK_FTP_RESOURCE* r, FakeOwner* o, zs_range given = {0, 0}) {
        DK_DATA_PIPE* p = nullptr;
        on_kernel([&] {
            ASSERT_EQ(0, dk_ftp_pipe_create(dummy_owner(), &r->head, &p));
            // Kind 1: the pipe finds no task behind this owner.
            dk_data_manager_if_record_init(&o->record, 1, 0, 0, &kFakeTable);
            dk_data_pipe_attach_data_manager(p, &o->record);
            g_owners[p] = o;
            pipes_.emplace_back(p, o);
            ASSERT_EQ(0, dk_ftp_pipe_open(p));
            if (given.num) {
                ASSERT_EQ(0, dk_ftp_pipe_change_ranges(p, &given));
            }
        });
        return reinterpret_cast<DK_FTP_PIPE*>(p);
    }
    // Waits until done() holds on the kernel thread, or the pipe fails.
    bool wait_for(DK_FTP_PIPE* p, std::function<bool()> done) {
        for (int i = 0; i < 3000; ++i) {
            bool ok = false, failed = false;
            on_kernel([&] {
                ok = done();
                failed = p->head.state == DK_PIPE_STATE_FAILED;
            });
            if (ok) return true;
            if (failed) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool wait_failed(DK_FTP_PIPE* p) {
        return wait_for(p, [p] { return p->head.state == DK_PIPE_STATE_FAILED; }) ||
               p->head.state == DK_PIPE_STATE_FAILED;
    }

    std::vector<std::pair<DK_DATA_PIPE*, FakeOwner*>> pipes_;
    std::vector<DK_FTP_RESOURCE*> resources_;
};

std::string write_in(const std::string& dir, const std::string& name, const std::string& bytes) {
    mkdir(dir.c_str(), 0755);
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    return dir + "/" + name;
}

// ---- whole files -------------------------------------------------------------

TEST_F(FtpPipeTest, DownloadsAWholeFileAnonymouslyAndAsNamedUser) {
    test_support::FtpServer server;
    ASSERT_TRUE(server.start({})) << server.error();
    const std::string file = content(300001, 7);
    write_in(server.root() + "/pub", "movie.bin", file);
    struct Case {
        bool with_user;
        int units_per_piece;
        const char* user_line;
        const char* pass_line;
    } cases[] = {
        {false, 1, "USER anonymous", "PASS " DK_FTP_ANONYMOUS_PASSWORD},
        {true, 4, "USER tester", "PASS secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user_line);
        zs_settings_set_int(DK_FTP_RECEIVE_RANGES_KEY, c.units_per_piece);
        DK_FTP_RESOURCE* r = resource(server.url("/pub/movie.bin", c.with_user));
        ASSERT_NE(nullptr, r);
        FakeOwner o;
        o.queue.push_back({0, (300001 + kUnit - 1) / kUnit});
        DK_FTP_PIPE* p = pipe(r, &o);
        ASSERT_TRUE(wait_for(p, [&] { return o.bytes == file.size() && p->ftp_state == DK_FTP_NO_WORK; }))
            << "state " << p->ftp_state << " error " << p->last_error;
        EXPECT_EQ(sha1(file), sha1(assembled(o, 0, file.size())));
        EXPECT_EQ(std::vector<uint64_t>{300001}, o.sizes_set);
        EXPECT_EQ(300001u, r->server_file_size);
        EXPECT_EQ(1, r->resumable);  // FEAT listed REST
        std::string log = server.commands();
        EXPECT_NE(std::string::npos, log.find(std::string(c.user_line) + "\n"));
        EXPECT_NE(std::string::npos, log.find(std::string(c.pass_line) + "\n"));
        EXPECT_NE(std::string::npos, log.find("CWD pub\n"));
        EXPECT_NE(std::string::npos, log.find("SIZE movie.bin\n"));
        EXPECT_EQ(std::string::npos, log.find("REST"));  // a start at byte 0 needs none
    }
}

// ---- ranges and REST ---------------------------------------------------------

TEST_F(FtpPipeTest, SeveralPipesFetchRangesWithRestAndAGapStartsANewTransfer) {
    test_support::FtpServer server;
    ASSERT_TRUE(server.start({})) << server.error();
    const uint32_t units = 128;  // 1 MiB
    const std::string file = content(units * kUnit, 3);
    write_in(server.root(), "big.bin", file);
    DK_FTP_RESOURCE* r = resource(server.url("/big.bin"));
    ASSERT_NE(nullptr, r);
    zs_settings_set_int(DK_FTP_RECEIVE_RANGES_KEY, 2);
    // Pipe 0: units 0..7, then (on request) 40..47, a gap that needs a new RETR.
    FakeOwner owners[4];
    owners[0].queue = {{40, 8}};
    DK_FTP_PIPE* pipes[4];
    pipes[0] = pipe(r, &owners[0], {0, 8});
    pipes[1] = pipe(r, &owners[1], {8, 32});
    pipes[2] = pipe(r, &owners[2], {48, 40});
    pipes[3] = pipe(r, &owners[3], {88, 40});
    uint64_t expected[4] = {16 * kUnit, 32 * kUnit, 40 * kUnit, 40 * kUnit};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(wait_for(pipes[i], [&, i] {
            return owners[i].bytes >= expected[i] && pipes[i]->ftp_state == DK_FTP_NO_WORK;
        })) << "error " << pipes[i]->last_error;
    }
    FakeOwner all;
    for (FakeOwner& o : owners) all.got.insert(o.got.begin(), o.got.end());
    EXPECT_EQ(sha1(file), sha1(assembled(all, 0, file.size())));
    std::string log = server.commands();
    for (uint64_t start : {40, 8, 48, 88}) {
        std::string line = "REST " + std::to_string(start * kUnit) + "\n";
        EXPECT_NE(std::string::npos, log.find(line)) << line;
    }
    EXPECT_NE(std::string::npos, log.find("ABOR\n"));
    EXPECT_EQ(1, r->resumable);
}

TEST_F(FtpPipeTest, RestSendsTheFull64BitOffset) {
    test_support::FtpServer server;
    ASSERT_TRUE(server.start({})) << server.error();
    const uint64_t size = 6000000000ull;
    const uint32_t index = 610352;  // byte 5,000,003,584
    const uint64_t at = static_cast<uint64_t>(index) * kUnit;
    const std::string piece = content(2 * kUnit, 11);
    std::string path = server.root() + "/huge.bin";
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(size)));  // sparse
    ASSERT_EQ(static_cast<ssize_t>(piece.size()), pwrite(fd, piece.data(), piece.size(), static_cast<off_t>(at)));
    close(fd);
    DK_FTP_RESOURCE* r = resource(server.url("/huge.bin"));
    ASSERT_NE(nullptr, r);
    FakeOwner o;
    DK_FTP_PIPE* p = pipe(r, &o, {index, 2});
    ASSERT_TRUE(wait_for(p, [&] { return o.bytes == piece.size() && p->ftp_state == DK_FTP_NO_WORK; }))
        << "error " << p->last_error;
    EXPECT_EQ(sha1(piece), sha1(assembled(o, at, piece.size())));
    EXPECT_EQ(size, r->server_file_size);
    EXPECT_NE(std::string::npos, server.commands().find("REST 5000003584\n"));
}

TEST_F(FtpPipeTest, ServerWithoutRestServesFromZeroButRefusesAResume) {
    test_support::FtpOptions options;
    options.refuse_rest = true;
    test_support::FtpServer server;
    ASSERT_TRUE(server.start(options)) << server.error();
    const std::string file = content(20 * kUnit + 100, 5);
    write_in(server.root(), "f.bin", file);
    DK_FTP_RESOURCE* r = resource(server.url("/f.bin"));
    ASSERT_NE(nullptr, r);

    FakeOwner resume;
    DK_FTP_PIPE* p = pipe(r, &resume, {5, 4});
    ASSERT_TRUE(wait_failed(p));
    on_kernel([&] {
        EXPECT_EQ(DK_FTP_ERR_NO_RESUME, p->last_error);
        EXPECT_EQ(0u, p->head.range_capable);
        EXPECT_EQ(0, r->resumable);
        EXPECT_EQ(static_cast<uint32_t>(DK_FTP_ERR_NO_RESUME), r->head.last_error);
        zs_range later = {9, 1};
        EXPECT_EQ(DK_FTP_ERR_BAD_STATE, dk_ftp_pipe_change_ranges(&p->head, &later));
    });
    EXPECT_NE(std::string::npos, server.commands().find("REST 40960\n"));

    FakeOwner whole;
    whole.queue.push_back({0, 21});
    DK_FTP_PIPE* q = pipe(r, &whole);
    ASSERT_TRUE(wait_for(q, [&] { return whole.bytes == file.size() && q->ftp_state == DK_FTP_NO_WORK; }))
        << "error " << q->last_error;
    EXPECT_EQ(sha1(file), sha1(assembled(whole, 0, file.size())));
    EXPECT_EQ(0, r->resumable);  // FEAT named no REST
}

// ---- refusals ----------------------------------------------------------------

TEST_F(FtpPipeTest, RefusedDirectoryOrFileFailsAndNoControlBytesReachACommand) {
    test_support::FtpServer server;
    ASSERT_TRUE(server.start({})) << server.error();
    write_in(server.root() + "/pub", "here.bin", content(100, 1));
    struct Case {
        const char* path;
        int error;
    } cases[] = {
        {"/missing/here.bin", DK_FTP_ERR_CWD_REFUSED},
        {"/pub/absent.bin", DK_FTP_ERR_RETR_REFUSED},
        // Escaped line ends stay escaped in every encoding candidate.
        {"/pub%0D%0ADELE%20here.bin/x.bin", DK_FTP_ERR_CWD_REFUSED},
        {"/pub/x%0D%0ADELE%20here.bin", DK_FTP_ERR_RETR_REFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        DK_FTP_RESOURCE* r = resource(server.url(c.path));
        ASSERT_NE(nullptr, r);
        FakeOwner o;
        o.queue.push_back({0, 1});
        DK_FTP_PIPE* p = pipe(r, &o);
        ASSERT_TRUE(wait_failed(p));
        on_kernel([&] { EXPECT_EQ(c.error, p->last_error); });
    }
    std::string log = server.commands();
    EXPECT_EQ(std::string::npos, log.find("\nDELE")) << log;
    struct stat st;
    EXPECT_EQ(0, stat((server.root() + "/pub/here.bin").c_str(), &st));
}

TEST_F(FtpPipeTest, DataConnectionGoesToTheControlPeerWhateverThe227ReplyNames) {
    test_support::FtpOptions options;
    options.masquerade = "10.0.0.5";
    test_support::FtpServer server;
    ASSERT_TRUE(server.start(options)) << server.error();
    const std::string file = content(3 * kUnit + 7, 9);
    write_in(server.root(), "m.bin", file);
    DK_FTP_RESOURCE* r = resource(server.url("/m.bin"));
    ASSERT_NE(nullptr, r);
    FakeOwner o;
    o.queue.push_back({0, 4});
    DK_FTP_PIPE* p = pipe(r, &o);
    ASSERT_TRUE(wait_for(p, [&] { return o.bytes == file.size(); })) << "error " << p->last_error;
    EXPECT_EQ(sha1(file), sha1(assembled(o, 0, file.size())));
    on_kernel([&] { EXPECT_STREQ("10.0.0.5", p->data_host); });
}

// ---- the phases -------------------------------------------------------------------

// Records the phase changes of one pipe from the debug log (kernel thread).
struct PhaseTrail {
    std::string prefix;               // "ftp pipe <address> "
    std::vector<std::string> states;  // the phase each change led to
};
void record_phase(const char* line, void* user) {
    PhaseTrail* t = static_cast<PhaseTrail*>(user);
    std::string s = line;
    if (s.compare(0, t->prefix.size(), t->prefix) != 0 || s.find(" data ") != std::string::npos) return;
    std::string to = s.substr(s.rfind(' ') + 1);
    // A buffer wait depends on the pool, not on the conversation.
    if (to == "WAIT_BUFFER" || (to == "TRANSFER" && !t->states.empty() && t->states.back() == "WAIT_BUFFER")) {
        if (to == "TRANSFER") t->states.pop_back();
        else t->states.push_back(to);
        return;
    }
    t->states.push_back(to);
}

TEST_F(FtpPipeTest, WalksOnePhasePerAwaitedReply) {
#ifdef NDEBUG
    GTEST_SKIP() << "phase changes are logged in debug builds only";
#endif
    const std::string login = "CONNECTING USER PASS FEAT READY CWD TYPE MDTM SIZE PASV ";
    struct Case {
        const char* name;
        bool refuse_rest;
        zs_range range;
        const char* phases;  // after IDLE
    } cases[] = {
        {"from byte 0", false, {0, 3}, "DATA_CONNECT RETR TRANSFER ABOR NO_WORK"},
        {"resumed", false, {1, 2}, "REST DATA_CONNECT RETR TRANSFER ABOR NO_WORK"},
        {"no resume", true, {1, 2}, "REST FAILED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::FtpOptions options;
        options.refuse_rest = c.refuse_rest;
        test_support::FtpServer server;
        ASSERT_TRUE(server.start(options)) << server.error();
        const std::string file = content(3 * kUnit, 13);
        write_in(server.root(), "p.bin", file);
        DK_FTP_RESOURCE* r = resource(server.url("/p.bin"));
        ASSERT_NE(nullptr, r);
        FakeOwner o;
        PhaseTrail trail;
        // The sink goes on the kernel thread, whatever ends the case.
        struct SinkGuard {
            ~SinkGuard() { on_kernel([] { zs_debug_log_set_sink(nullptr, nullptr); }); }
        } guard;
        DK_DATA_PIPE* p = nullptr;
        on_kernel([&] {
            ASSERT_EQ(0, dk_ftp_pipe_create(dummy_owner(), &r->head, &p));
            dk_data_manager_if_record_init(&o.record, 1, 0, 0, &kFakeTable);
            dk_data_pipe_attach_data_manager(p, &o.record);
            g_owners[p] = &o;
            pipes_.emplace_back(p, &o);
            char prefix[64];
            std::snprintf(prefix, sizeof prefix, "ftp pipe %p ", static_cast<void*>(p));
            trail.prefix = prefix;
            zs_debug_log_set_sink(record_phase, &trail);
            ASSERT_EQ(0, dk_ftp_pipe_open(p));
            ASSERT_EQ(0, dk_ftp_pipe_change_ranges(p, &c.range));
        });
        DK_FTP_PIPE* ftp = reinterpret_cast<DK_FTP_PIPE*>(p);
        const uint64_t want = static_cast<uint64_t>(c.range.num) * kUnit;
        if (c.refuse_rest) {
            EXPECT_TRUE(wait_failed(ftp));
        } else {
            EXPECT_TRUE(wait_for(ftp, [&] { return o.bytes == want && ftp->ftp_state == DK_FTP_NO_WORK; }))
                << "error " << ftp->last_error;
        }
        std::string walked;
        on_kernel([&] {
            for (const std::string& s : trail.states) walked += (walked.empty() ? "" : " ") + s;
        });
        EXPECT_EQ(login + c.phases, walked);
    }
}

// ---- arguments -----------------------------------------------------------------

TEST_F(FtpPipeTest, CreateChecksItsArgumentsAndBufferWaitsFollowTheSpeed) {
    DK_FTP_RESOURCE* r = resource("ftp://127.0.0.1:21/a/b.bin");
    ASSERT_NE(nullptr, r);
    on_kernel([&] {
        DK_DATA_PIPE* p = nullptr;
        DK_DATA_PIPE* taken = reinterpret_cast<DK_DATA_PIPE*>(&g_dummy_owner);
        EXPECT_EQ(DK_FTP_ERR_SLOT_TAKEN, dk_ftp_pipe_create(dummy_owner(), &r->head, &taken));
        EXPECT_EQ(DK_FTP_ERR_NO_RESOURCE, dk_ftp_pipe_create(dummy_owner(), nullptr, &p));
        EXPECT_EQ(DK_FTP_ERR_NO_OWNER, dk_ftp_pipe_create(nullptr, &r->head, &p));
        DK_DATA_PIPE other = {};
        other.type = DK_PIPE_HTTP;
        EXPECT_EQ(DK_FTP_ERR_NOT_FTP_PIPE, dk_ftp_pipe_open(&other));
        EXPECT_EQ(dk_pipe_ops_get(DK_PIPE_FTP)->create, &dk_ftp_pipe_create);
    });
    struct Case {
        uint32_t speed, ms;
    } cases[] = {{0, 300}, {20000, 300}, {20001, 200}, {30000, 200}, {50001, 100}, {100000, 100}, {100001, 50}};
    for (const Case& c : cases) EXPECT_EQ(c.ms, dk_ftp_pipe_buffer_retry_ms(c.speed)) << c.speed;
}

// ---- the kernel stops ---------------------------------------------------------
// Runs after FtpPipeTest, whose suite has stopped its kernel thread again.

struct StopCase {
    DK_DATA_PIPE* pipe = nullptr;
    DK_FTP_RESOURCE* resource = nullptr;
    uint32_t closed_before = 0;  // closed pipes waiting when the module stops
    uint32_t closed_after = 0;
};
StopCase g_stop;

// What the kernel's stop does once its socket thread has ended: the task
// closes its pipe (the receive it cancels never comes back now), the FTP
// module goes, then the socket proxy.
int stop_pipe_modules(void*) {
    g_owners.erase(g_stop.pipe);
    dk_ftp_pipe_close(g_stop.pipe);
    DK_RESOURCE* head = &g_stop.resource->head;
    dk_ftp_resource_destroy(&head);
    g_stop.closed_before = dk_ftp_pipe_closed_count();
    dk_ftp_module_uninit();
    g_stop.closed_after = dk_ftp_pipe_closed_count();
    dk_socket_proxy_uninit();
    return 0;
}

// A pipe closed by the kernel's stop while its data receive is out is freed
// with its receive buffer and reply by the module's stop (the sanitizer
// build's leak checker sees any byte left behind).
TEST(FtpPipeStop, APipeClosedWhileItsReceiveIsOutIsFreedWhenTheKernelStops) {
    if (!test_support::have_pyftpdlib()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
    test_support::FtpOptions options;
    options.rate_limit = 64 * 1024;  // the transfer is still going at the stop
    ASSERT_TRUE(platform_ready());
    test_support::FtpServer server;
    ASSERT_TRUE(server.start(options)) << server.error();
    const std::string file = content(2 << 20, 3);
    write_in(server.root() + "/pub", "slow.bin", file);
    zs_settings_set_int(DK_FTP_RECEIVE_RANGES_KEY, 1);
    ASSERT_EQ(0, zs_async_frame_start(nullptr, nullptr, stop_pipe_modules, nullptr));
    FakeOwner o;
    o.queue.push_back({0, static_cast<uint32_t>(file.size() / kUnit)});
    const std::string url = server.url("/pub/slow.bin", false);
    on_kernel([&] {
        ASSERT_EQ(0, dk_socket_proxy_init());
        ASSERT_EQ(0, dk_ftp_module_init());
        ASSERT_EQ(0, dk_ftp_resource_create(url.c_str(), url.size(), 1, &g_stop.resource));
        ASSERT_EQ(0, dk_ftp_pipe_create(dummy_owner(), &g_stop.resource->head, &g_stop.pipe));
        dk_data_manager_if_record_init(&o.record, 1, 0, 0, &kFakeTable);
        dk_data_pipe_attach_data_manager(g_stop.pipe, &o.record);
        g_owners[g_stop.pipe] = &o;
        ASSERT_EQ(0, dk_ftp_pipe_open(g_stop.pipe));
    });
    ASSERT_NE(nullptr, g_stop.pipe);
    ASSERT_TRUE(test_support::wait_on_kernel([&] { return o.bytes > 0; }));
    zs_async_frame_stop();
    EXPECT_EQ(1u, g_stop.closed_before);
    EXPECT_EQ(0u, g_stop.closed_after);
}

}  // namespace
