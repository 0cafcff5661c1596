// HTTP data pipe against real loopback servers: nginx (plain and TLS) and the
// scripted fault server. The pipe's owner is a small fake data manager that
// records every byte handed to it and hands out planned ranges on request.
#include "kernel/pipes/dk_http_pipe.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "kernel/data/dk_data_buffer.h"
#include "kernel/pipes/dk_pipe_interface.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "kernel/pipes/dk_tls.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_memory.h"
#include "platform/zs_range.h"
#include "platform/zs_settings.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

using test_support::FaultServer;
using test_support::NginxOptions;
using test_support::NginxServer;
using test_support::on_kernel;
using test_support::wait_on_kernel;

namespace {

// Lets a failed comparison print two short digests instead of whole file images. Each snprintf
// writes two hex digits and a terminator that the next pass overwrites; the last terminator lands
// in the extra byte of the array.
std::string sha1_hex(const std::string& bytes) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
    char out[2 * SHA_DIGEST_LENGTH + 1];
    for (int i = 0; i < SHA_DIGEST_LENGTH; ++i) snprintf(out + 2 * i, 3, "%02x", d[i]);
    return out;
}

// Ranges in the plan and in fake_put count in these units, not in bytes. Tests that write 8192 or
// {0, 7} by hand rely on the unit being 8192 bytes.
uint32_t unit() { return zs_get_data_unit_size(); }

// The fake owner: a file image, the ranges to hand out per pipe, and counters.
struct FakeOwner {
    uint64_t size = 0;                 // what get_file_size answers (0: unknown)
    int suffix = 1;                    // check_file_suffix answer
    std::string image;                 // bytes received, by position
    std::vector<int> unit_hits;        // deliveries per unit
    uint64_t bytes = 0;                // bytes delivered in all
    std::vector<uint64_t> sizes_set;   // set_file_size calls
    // Filled by the tests before the pipes open and drained from the front by fake_request. The
    // key is the pipe pointer, so a plan can only be made after make_pipes.
    std::map<DK_DATA_PIPE*, std::deque<zs_range>> plan;
    bool overlap = false;              // a byte delivered twice
    int refuse_buffers = 0;            // alloc_buffer answers "pool exhausted" this many times
    bool saw_wait_flag = false;        // a retry found the pipe's wait-buffer flag set

    // Stores one delivery and counts each unit it touches. With 8192-byte units, 8192 bytes at
    // 16384 touch unit 2 only, since unit 3 starts at 24576, which is not below the end. Gaps stay
    // zero-filled until their bytes arrive, so a lost unit shows up in the hash.
    void place(uint64_t pos, const uint8_t* data, uint32_t n) {
        if (image.size() < pos + n) image.resize(pos + n);
        for (uint64_t u = pos / unit(); u * unit() < pos + n; ++u) {
            if (unit_hits.size() <= u) unit_hits.resize(u + 1);
            // Overlap is judged per unit: two deliveries that share a unit set it even if their
            // bytes differ, so a unit has to arrive in one piece.
            if (++unit_hits[u] > 1) overlap = true;
        }
        memcpy(&image[pos], data, n);
        // Repeated bytes count again, so reaching the file size does not alone prove a complete
        // image; the tests check the hash as well.
        bytes += n;
    }
};

// The callbacks receive only a pipe, so they find the owner through this pointer. It is set before
// any pipe is created and cleared only when no live pipe is left to call back.
FakeOwner* g_owner = nullptr;

int fake_change_ranges(DK_DATA_PIPE* pipe, const zs_range* range, int) { return dk_http_pipe_change_ranges(pipe, range); }
uint64_t fake_get_size(DK_DATA_PIPE*) { return g_owner->size; }
// Besides recording the call, this makes the size known, so fake_get_size answers it from then on.
int fake_set_size(DK_DATA_PIPE*, uint64_t size) {
    g_owner->sizes_set.push_back(size);
    g_owner->size = size;
    return 0;
}
// The flag is looked at before the refusal, so refused retries are observed too. With
// refuse_buffers at 5, calls one to five fail and leave the outputs untouched, and the sixth gets
// a real buffer.
int fake_alloc(DK_DATA_PIPE* pipe, uint8_t** out, uint32_t* length) {
    if (pipe->wait_buffer) g_owner->saw_wait_flag = true;
    if (g_owner->refuse_buffers > 0) {
        --g_owner->refuse_buffers;
        return 6146;
    }
    return dk_data_buffer_alloc(length, out);
}
int fake_free(DK_DATA_PIPE*, uint8_t** slot, uint32_t length) { return dk_data_buffer_free(length, slot); }
// Takes over the buffer and gives it back to the pool before returning. It must be freed with the
// length it was allocated with, which can be larger than data_length for the short last unit.
int fake_put(DK_DATA_PIPE*, const zs_range* range, uint8_t** slot, uint32_t data_length, uint32_t buffer_length,
             DK_RESOURCE*) {
    // The range index is in units; the cast makes the product 64-bit, so positions beyond 4 GiB do
    // not wrap.
    g_owner->place(uint64_t(range->index) * unit(), *slot, data_length);
    return dk_data_buffer_free(buffer_length, slot);
}
// Hands over one range per request, from within the request itself. An empty queue, which the
// lookup also creates for an unplanned pipe, returns success without assigning anything; the tests
// with unknown size depend on that.
int fake_request(DK_DATA_PIPE* pipe) {
    auto& q = g_owner->plan[pipe];
    if (q.empty()) return 0;
    // Copied and popped before the call, so a request made from inside dk_http_pipe_change_ranges
    // would see the next range and not this one again.
    zs_range r = q.front();
    q.pop_front();
    return dk_http_pipe_change_ranges(pipe, &r);
}
int fake_suffix(DK_DATA_PIPE*) { return g_owner->suffix; }

// The entries are positional. fake_request and fake_suffix have the same signature, so swapping
// them would still compile.
const DK_DATA_MANAGER_IF_TABLE kTable = {fake_change_ranges, nullptr, nullptr, fake_get_size, fake_set_size,
                                         fake_alloc, fake_free, fake_put, nullptr, fake_request, fake_suffix,
                                         nullptr};

// The kernel loop with the socket proxy and the HTTP module, once per process.
class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(zs_memory_init(), 0);
        ASSERT_EQ(zs_settings_init(), 0);
        ASSERT_EQ(zs_range_init(), 0);
        ASSERT_EQ(zs_async_frame_start(nullptr, nullptr, nullptr, nullptr), 0);
        // The modules are set up on the kernel thread, which is possible only once the frame above
        // is running.
        on_kernel([] {
            EXPECT_EQ(dk_data_buffer_init(), 0);
            EXPECT_EQ(dk_socket_proxy_init(), 0);
            EXPECT_EQ(dk_http_module_init(), 0);
        });
    }
    void TearDown() override {
        // Undoes the modules in reverse order while the loop still runs; after zs_async_frame_stop
        // there would be no kernel thread to run this on.
        on_kernel([] {
            dk_http_module_uninit();
            dk_socket_proxy_uninit();
            dk_data_buffer_uninit();
        });
        zs_async_frame_stop();
    }
};

// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// object and deletes it.
const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

class HttpPipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_owner = &owner_;
        dk_data_manager_if_record_init(&record_, DK_IF_KIND_TASK, -1, 0, &kTable);
    }
    // Some tests also call this by hand between cases. They must then clear pipes_ and resource_
    // themselves, or the next TearDown would close and destroy the same objects again.
    void TearDown() override {
        on_kernel([this] {
            for (DK_DATA_PIPE* p : pipes_) dk_http_pipe_close(p);
        });
        // Closing may finish later than the call, so the resource the pipes were created on is
        // destroyed only after the live count reaches zero.
        EXPECT_TRUE(wait_on_kernel([] { return dk_http_pipe_live_count() == 0; }));
        on_kernel([this] {
            if (resource_) {
                DK_RESOURCE* slot = &resource_->head;
                dk_http_resource_destroy(&slot);
            }
        });
        g_owner = nullptr;
    }

    // Makes the resource for url (with an optional cookie) and count pipes on it.
    void make_pipes(const std::string& url, int count, const char* cookie = nullptr) {
        on_kernel([&] {
            // A failed ASSERT leaves only this lambda: the failure is recorded, but make_pipes
            // returns normally to the test.
            ASSERT_EQ(dk_http_resource_create(url.c_str(), static_cast<uint32_t>(url.size()), nullptr, 0, 1,
                                              &resource_), 0);
            if (cookie) dk_http_resource_set_cookie(resource_, cookie, static_cast<uint32_t>(strlen(cookie)));
            for (int i = 0; i < count; ++i) {
                DK_DATA_PIPE* p = nullptr;
                ASSERT_EQ(dk_http_pipe_create(nullptr, &resource_->head, &p), 0);
                dk_data_pipe_attach_data_manager(p, &record_);
                pipes_.push_back(p);
            }
        });
    }
    void open_all() {
        // The pipes are opened in one kernel call. Owner size and plans must be in place by now,
        // because the pipes ask for them through the callbacks.
        on_kernel([&] {
            for (DK_DATA_PIPE* p : pipes_) ASSERT_EQ(dk_http_pipe_open(p), 0);
        });
    }
    // The cast holds only because the pipes in pipes_ come from dk_http_pipe_create.
    DK_HTTP_PIPE* http(size_t i) { return reinterpret_cast<DK_HTTP_PIPE*>(pipes_[i]); }
    // The pipes are the kernel thread's: failed_on_kernel() runs there,
    // any_failed() asks it from the test thread.
    bool failed_on_kernel() {
        for (DK_DATA_PIPE* p : pipes_)
            if (p->state == DK_PIPE_STATE_FAILED) return true;
        return false;
    }
    bool any_failed() {
        bool failed = false;
        on_kernel([&] { failed = failed_on_kernel(); });
        return failed;
    }
    // The first pipe's last error, read on the kernel thread.
    int32_t first_error() {
        int32_t code = 0;
        on_kernel([&] { code = static_cast<int32_t>(http(0)->last_error); });
        return code;
    }
    // Waits until `bytes` arrived (or a pipe failed).
    bool wait_bytes(uint64_t bytes) {
        // A failed pipe also ends the wait with true, so a broken download is reported at once and
        // not after a timeout. Callers therefore still check for failure or compare the content.
        return wait_on_kernel([&] { return owner_.bytes >= bytes || failed_on_kernel(); });
    }
    // Waits for a failed pipe with a nonzero error and returns that code, or 0 if the wait gives
    // up. If several pipes have failed, the last one in the list decides.
    int wait_failure() {
        int code = 0;
        EXPECT_TRUE(wait_on_kernel([&] {
            for (size_t i = 0; i < pipes_.size(); ++i)
                if (pipes_[i]->state == DK_PIPE_STATE_FAILED) code = http(i)->last_error;
            return code != 0;
        }));
        return code;
    }
    // The file split into n contiguous unit ranges, one per pipe.
    void plan_split(uint64_t size, int n) {
        // Rounds up so that a partial last unit is included: 37 * 8192 + 1234 bytes make 38 units
        // of 8192.
        const uint32_t units = static_cast<uint32_t>((size + unit() - 1) / unit());
        uint32_t start = 0;
        for (int i = 0; i < n; ++i) {
            // The first units % n pipes take one extra unit. 38 units over 4 pipes give {0, 10},
            // {10, 10}, {20, 9} and {29, 9}.
            uint32_t count = units / n + (static_cast<uint32_t>(i) < units % n ? 1 : 0);
            owner_.plan[pipes_[i]].push_back({start, count});
            start += count;
        }
    }
    // Stores the path first and then restarts the TLS module, so that it initializes with the new
    // setting. The setting belongs to the process, not to the fixture, so the TLS tests replace it
    // again when they finish.
    static void use_ca_file(const std::string& path) {
        on_kernel([&] {
            zs_settings_set_str(DK_TLS_CA_FILE_KEY, path.c_str());
            dk_tls_module_uninit();
            EXPECT_EQ(dk_tls_module_init(), 0);
        });
    }

    FakeOwner owner_;
    // The pipes are attached to this record by address, so it has to outlive them; TearDown's wait
    // sees to that.
    DK_DATA_MANAGER_IF record_{};
    DK_HTTP_RESOURCE* resource_ = nullptr;
    std::vector<DK_DATA_PIPE*> pipes_;
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, which must be the
// test body.
#define REQUIRE_NGINX()                                                        \
    if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed"

// --- nginx ----------------------------------------------------------------------

TEST_F(HttpPipeTest, SeveralRangedPipesAssembleTheFile) {
    REQUIRE_NGINX();
    NginxServer nginx;
    ASSERT_TRUE(nginx.start(NginxOptions{})) << nginx.error();
    const std::string content = test_support::make_content(37 * 8192 + 1234, 7);
    ASSERT_TRUE(test_support::write_file(nginx.root() + "/movie.bin", content));
    owner_.size = content.size();
    make_pipes(nginx.url("/movie.bin"), 4);
    plan_split(content.size(), 4);
    open_all();
    ASSERT_TRUE(wait_bytes(content.size()));
    on_kernel([&] {
        for (size_t i = 0; i < pipes_.size(); ++i) EXPECT_NE(pipes_[i]->state, (uint32_t)DK_PIPE_STATE_FAILED) << http(i)->last_error;
        for (size_t i = 0; i < pipes_.size(); ++i) {
            // After its last range a pipe may be seen either just finished or already idle, so
            // both states pass.
            EXPECT_TRUE(http(i)->http_state == DK_HTTP_RANGE_DONE || http(i)->http_state == DK_HTTP_IDLE);
            EXPECT_EQ(dk_data_pipe_download_range_count(pipes_[i]), 0u);
        }
    });
    EXPECT_FALSE(owner_.overlap);
    EXPECT_EQ(owner_.bytes, content.size());
    EXPECT_EQ(sha1_hex(owner_.image), sha1_hex(content));
}

TEST_F(HttpPipeTest, UnknownSizeIsLearnedFromTheWholeFileReply) {
    REQUIRE_NGINX();
    NginxServer nginx;
    ASSERT_TRUE(nginx.start(NginxOptions{})) << nginx.error();
    const std::string content = test_support::make_content(5 * 8192 + 17, 3);
    ASSERT_TRUE(test_support::write_file(nginx.root() + "/a.bin", content));
    // Size 0 and no plan leave the pipe without a range, so it has to fetch the whole file and
    // report the length through fake_set_size.
    make_pipes(nginx.url("/a.bin"), 1);
    open_all();
    ASSERT_TRUE(wait_bytes(content.size()));
    EXPECT_FALSE(any_failed()) << first_error();
    ASSERT_FALSE(owner_.sizes_set.empty());
    EXPECT_EQ(owner_.sizes_set.front(), content.size());
    EXPECT_EQ(sha1_hex(owner_.image), sha1_hex(content));
}

TEST_F(HttpPipeTest, TlsWithTheTestCaDownloads) {
    REQUIRE_NGINX();
    NginxServer nginx;
    NginxOptions options;
    options.tls = true;
    ASSERT_TRUE(nginx.start(options)) << nginx.error();
    const std::string content = test_support::make_content(9 * 8192 + 5, 11);
    ASSERT_TRUE(test_support::write_file(nginx.root() + "/s.bin", content));
    // The CA must be in place before the pipes open their connections.
    use_ca_file(nginx.ca_file());
    owner_.size = content.size();
    make_pipes(nginx.url("/s.bin"), 2);
    plan_split(content.size(), 2);
    open_all();
    ASSERT_TRUE(wait_bytes(content.size()));
    EXPECT_FALSE(any_failed());
    EXPECT_EQ(sha1_hex(owner_.image), sha1_hex(content));
    use_ca_file("");
}

TEST_F(HttpPipeTest, TlsRefusesAnUnknownCaAndAWrongName) {
    REQUIRE_NGINX();
    // The first pass leaves the test CA unconfigured. The second configures it but issues the
    // certificate for another name, so only the host name check can refuse it. Both must end in
    // the same code with no byte delivered.
    for (bool wrong_name : {false, true}) {
        SCOPED_TRACE(wrong_name ? "wrong host name" : "no CA");
        NginxServer nginx;
        NginxOptions options;
        options.tls = true;
        if (wrong_name) options.tls_san = "DNS:elsewhere.invalid";
        ASSERT_TRUE(nginx.start(options)) << nginx.error();
        ASSERT_TRUE(test_support::write_file(nginx.root() + "/s.bin", "data"));
        use_ca_file(wrong_name ? nginx.ca_file() : "");
        make_pipes(nginx.url("/s.bin"), 1);
        open_all();
        EXPECT_EQ(wait_failure(), DK_TLS_CERT_REFUSED);
        EXPECT_EQ(owner_.bytes, 0u);
        // Resets the fixture by hand for the next pass. The owner is kept, as nothing was
        // delivered to it.
        TearDown();
        pipes_.clear();
        resource_ = nullptr;
        SetUp();
    }
    use_ca_file("");
}

// --- fault server -------------------------------------------------------------------

class HttpPipeFaultTest : public HttpPipeTest {
protected:
    void SetUp() override {
        HttpPipeTest::SetUp();
        ASSERT_TRUE(server_.start());
        // Six full 8192-byte units and a 300-byte tail, seven units in all, hence the {0, 7}
        // ranges below.
        content_ = test_support::make_content(6 * 8192 + 300, 5);
        server_.set_content(content_);
    }
    FaultServer server_;
    std::string content_;
};

TEST_F(HttpPipeFaultTest, BodiesWithoutLengthEndAsSuccess) {
    for (const char* path : {"/nolength", "/chunked"}) {
        SCOPED_TRACE(path);
        make_pipes(server_.url(path), 1);
        open_all();
        ASSERT_TRUE(wait_bytes(content_.size()));
        on_kernel([&] {
            EXPECT_FALSE(failed_on_kernel()) << http(0)->last_error;
            // With no length announced, the size can only come from counting the body up to its
            // end, which size_from_body records.
            EXPECT_EQ(resource_->server_file_size, content_.size());
            EXPECT_EQ(http(0)->size_from_body, 1u);
        });
        ASSERT_FALSE(owner_.sizes_set.empty());
        // The last report is compared, because the final size is known only when the body ends.
        EXPECT_EQ(owner_.sizes_set.back(), content_.size());
        EXPECT_EQ(sha1_hex(owner_.image), sha1_hex(content_));
        TearDown();
        pipes_.clear();
        resource_ = nullptr;
        owner_ = FakeOwner{};
        // The qualified call resets only the base fixture. The fault server keeps running, and its
        // request log carries on across the passes.
        HttpPipeTest::SetUp();
    }
}

TEST_F(HttpPipeFaultTest, FaultRepliesFailWithTheirCodes) {
    struct Case {
        const char* path;
        bool size_known;
        zs_range range;  // num 0: whole file
        int code;
    };
    const Case cases[] = {
        {"/cut", true, {0, 0}, 2249},                // connection cut mid-body
        {"/norange", true, {2, 3}, DK_HTTP_ERR_NO_RANGES},  // 200 instead of 206
        {"/status/404", false, {0, 0}, 404},
        {"/status/416", true, {1, 2}, DK_HTTP_ERR_RANGE_REFUSED},
        {"/status/500", false, {0, 0}, 500},
        {"/status/503", false, {0, 0}, DK_ERR_SERVER_BUSY},
        {"/html", false, {0, 0}, DK_HTTP_ERR_BAD_REPLY},   // HTML error page for a binary file
        {"/loop", false, {0, 0}, DK_HTTP_ERR_REDIRECT_LIMIT},
        {"/redirect/11", false, {0, 0}, DK_HTTP_ERR_REDIRECT_LIMIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        owner_.size = c.size_known ? content_.size() : 0;
        make_pipes(server_.url(c.path), 1);
        // Three setups result: an explicit range, the whole file as seven units when the size is
        // known, or no plan at all when it is not.
        if (c.range.num != 0) owner_.plan[pipes_[0]].push_back(c.range);
        else if (c.size_known) owner_.plan[pipes_[0]].push_back({0, 7});
        open_all();
        EXPECT_EQ(wait_failure(), c.code);
        on_kernel([&] {
            // The pipe's error must also reach the shared resource.
            EXPECT_EQ(resource_->head.last_error, static_cast<uint32_t>(c.code));
            EXPECT_EQ(http(0)->http_state, DK_HTTP_FAILED);
            if (c.code == DK_HTTP_ERR_NO_RANGES) {
                // A 200 answer to a range request must mark the resource as not supporting ranges.
                EXPECT_EQ(resource_->ranges, 0);
            }
            if (c.code == DK_HTTP_ERR_BAD_REPLY) {
                EXPECT_EQ(resource_->head.state, static_cast<uint32_t>(DK_RESOURCE_GIVEN_UP));
            }
        });
        // Only the cut connection fails after body data may have arrived; the other cases must
        // fail before any byte reaches the owner.
        if (c.code == 2249) EXPECT_LT(owner_.bytes, content_.size());
        else EXPECT_EQ(owner_.bytes, 0u);
        TearDown();
        pipes_.clear();
        resource_ = nullptr;
        // Replaced while no pipe is alive and g_owner is null, so no callback can see the change
        // halfway.
        owner_ = FakeOwner{};
        HttpPipeTest::SetUp();
    }
    // The redirect cap: 11 replies of /loop were followed by no further request.
    size_t loops = 0;
    // The log covers all the cases above, so it is filtered by path. One initial request and ten
    // followed redirects make 11.
    for (const auto& r : server_.requests()) loops += r.path == "/loop";
    EXPECT_EQ(loops, static_cast<size_t>(DK_HTTP_MAX_REDIRECTS + 1));
}

TEST_F(HttpPipeFaultTest, AnExhaustedBufferPoolIsWaitedFor) {
    owner_.size = content_.size();
    owner_.refuse_buffers = 5;
    make_pipes(server_.url("/file"), 1);
    owner_.plan[pipes_[0]].push_back({0, 7});
    open_all();
    ASSERT_TRUE(wait_bytes(content_.size()));
    EXPECT_FALSE(any_failed()) << first_error();
    EXPECT_TRUE(owner_.saw_wait_flag);
    EXPECT_EQ(owner_.refuse_buffers, 0);
    // The flag must be cleared again once a buffer was granted.
    on_kernel([&] { EXPECT_EQ(pipes_[0]->wait_buffer, 0u); });
    EXPECT_EQ(sha1_hex(owner_.image), sha1_hex(content_));
}

TEST_F(HttpPipeFaultTest, RedirectChainWithinTheCapDownloads) {
    make_pipes(server_.url("/redirect/9"), 1);
    open_all();
    ASSERT_TRUE(wait_bytes(content_.size()));
    EXPECT_FALSE(any_failed());
    EXPECT_EQ(sha1_hex(owner_.image), sha1_hex(content_));
}

TEST_F(HttpPipeFaultTest, CookiesStayWithTheirHost) {
    FaultServer other;
    ASSERT_TRUE(other.start());
    other.set_content(content_);
    // Across hosts: neither the task's cookie nor the redirect's cookie goes along.
    make_pipes(server_.url("/setcookie?to=" + other.url("/file")), 1, "Cookie: home=1");
    open_all();
    ASSERT_TRUE(wait_bytes(content_.size()));
    EXPECT_FALSE(any_failed());
    ASSERT_GE(server_.request_count(), 1u);
    // Shows that the cookie was really sent to the first host, so its absence on the other one
    // means it was held back.
    EXPECT_NE(server_.requests()[0].header("Cookie").find("home=1"), std::string::npos);
    ASSERT_GE(other.request_count(), 1u);
    for (const auto& r : other.requests()) EXPECT_FALSE(r.has_header("Cookie")) << r.head;

    // On the same host the redirect's cookie is sent back.
    TearDown();
    pipes_.clear();
    resource_ = nullptr;
    owner_ = FakeOwner{};
    HttpPipeTest::SetUp();
    // The server's log still holds the earlier requests. The new ones start at this index:
    // /setcookie first, then the redirected /file.
    const size_t before = server_.request_count();
    // No task cookie is given this time, so a cookie on the second request can only come from the
    // redirect reply.
    make_pipes(server_.url("/setcookie?to=/file"), 1);
    open_all();
    ASSERT_TRUE(wait_bytes(content_.size()));
    auto seen = server_.requests();
    ASSERT_GE(seen.size(), before + 2);
    EXPECT_EQ(seen[before + 1].path, "/file");
    EXPECT_NE(seen[before + 1].header("Cookie").find("sid=s3cr3t"), std::string::npos) << seen[before + 1].head;
}

}  // namespace
