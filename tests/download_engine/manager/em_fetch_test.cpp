// The fetch service over the real kernel and loopback servers: fetches into
// files complete once each with the body in the file, follow redirects, end
// with -2 when cancelled and with -1 when a later fetch takes their file;
// the member client's GET and POST bring their replies; a report URL that
// fails goes back to the queue.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "manager/dxe_interface.h"
#include "manager/em_fetch.h"
#include "manager/em_report_store.h"
#include "manager_test_support.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

namespace {

using manager_test::on_manager;
using test_support::wait_until;

// What the callbacks of one fetch said, by user data.
struct Calls {
    std::mutex mutex;
    struct One {
        std::vector<uint32_t> events;
        uint32_t status = 0;
        uint64_t content_length = 0;
        int32_t result = 1;
        uint32_t id = 0;
    };
    std::map<uintptr_t, One> by_key;
    int finished = 0;

    One get(uintptr_t key) {
        std::lock_guard<std::mutex> lock(mutex);
        return by_key[key];
    }
    int finished_count() {
        std::lock_guard<std::mutex> lock(mutex);
        return finished;
    }
};
Calls* g_calls = nullptr;

int on_file(const DXE_HTTP_CALL_BACK_PARAM* p) {
    std::lock_guard<std::mutex> lock(g_calls->mutex);
    Calls::One& one = g_calls->by_key[reinterpret_cast<uintptr_t>(p->user_data)];
    one.events.push_back(p->event);
    one.id = p->_http_id;
    if (p->event == 0) {
        one.status = p->response->status;
        one.content_length = p->response->content_length;
    } else {
        one.result = p->result;
        ++g_calls->finished;
    }
    return 0;
}

class Fetch : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls = &calls_;
        dir_ = test_support::make_temp_dir("fetch");
        ASSERT_FALSE(dir_.empty());
        out_ = dir_ + "/out";
        ASSERT_EQ(0, mkdir(out_.c_str(), 0755));
        ASSERT_TRUE(test_support::write_file(dir_ + "/dxe.cfg", "ptl_setting.tcp_port=0\nptl_setting.udp_port=0\n"));
        ASSERT_EQ(dxe_init(dir_.c_str(), static_cast<uint32_t>(dir_.size())), 0);
        ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0);
        ASSERT_TRUE(wait_until([] { return dxe_add_host_ip("host.test", "127.0.0.1") == 0; }));
    }
    void TearDown() override {
        dxe_uninit();
        g_calls = nullptr;
        test_support::remove_tree(dir_);
    }
    bool start_nginx(const std::string& extra = "", const std::string& rate = "") {
        if (!test_support::have_nginx()) return false;
        test_support::NginxOptions options;
        options.extra_server = extra;
        options.limit_rate = rate;
        return nginx_.start(options);
    }
    void serve(const std::string& name, const std::string& body) {
        ASSERT_TRUE(test_support::write_file(nginx_.root() + "/" + name, body));
    }
    // dxe_http_get_file of url into out_/name, user data key.
    int get_file(const std::string& url, const std::string& name, uintptr_t key, uint32_t* id) {
        DXE_HTTP_GET_FILE req = {};
        req._url = url.c_str();
        req.url_len = static_cast<uint32_t>(url.size());
        std::memcpy(req.dir, out_.data(), out_.size());
        req.dir_len = static_cast<uint32_t>(out_.size());
        std::memcpy(req.name, name.data(), name.size());
        req.name_len = static_cast<uint32_t>(name.size());
        req.callback = on_file;
        req.user_data = reinterpret_cast<void*>(key);
        return dxe_http_get_file(&req, id);
    }
    std::string out_file(const std::string& name) { return test_support::read_file(out_ + "/" + name); }

    Calls calls_;
    std::string dir_, out_;
    test_support::NginxServer nginx_;
};

TEST_F(Fetch, AHundredParallelFetchesEachCompleteOnceWithTheBodyInTheirFile) {
    if (!start_nginx()) GTEST_SKIP() << "no nginx: " << nginx_.error();
    const int n = 100;
    std::vector<std::string> bodies;
    for (int i = 0; i < n; ++i) {
        bodies.push_back(test_support::make_content(static_cast<size_t>(i) * 977 + (i % 7) * 8192 + 1, i + 1));
        serve("f" + std::to_string(i), bodies.back());
    }
    // An older, longer file of the same name is replaced, not written over.
    ASSERT_TRUE(test_support::write_file(out_ + "/r0", std::string(50000, 'x')));
    std::vector<uint32_t> ids(n);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(0, get_file(nginx_.url("/f" + std::to_string(i)), "r" + std::to_string(i),
                              static_cast<uintptr_t>(i + 1), &ids[i]));
        ASSERT_NE(0u, ids[i]);
    }
    ASSERT_TRUE(wait_until([&] { return calls_.finished_count() == n; }));
    EXPECT_EQ(0u, static_cast<uint32_t>(on_manager([] { return static_cast<int>(em_fetch_pending()); })));
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        Calls::One one = calls_.get(static_cast<uintptr_t>(i + 1));
        EXPECT_EQ((std::vector<uint32_t>{0, 5}), one.events);
        EXPECT_EQ(0, one.result);
        EXPECT_EQ(200u, one.status);
        EXPECT_EQ(bodies[i].size(), one.content_length);
        EXPECT_EQ(ids[i], one.id);
        EXPECT_TRUE(out_file("r" + std::to_string(i)) == bodies[i]);
    }
}

TEST_F(Fetch, RedirectsAreFollowedToTheBody) {
    if (!start_nginx("location = /once { return 302 /target; }\n"
                     "location = /twice { return 301 /once; }\n"))
        GTEST_SKIP() << "no nginx: " << nginx_.error();
    const std::string body = test_support::make_content(30000, 9);
    serve("target", body);
    uint32_t id = 0;
    ASSERT_EQ(0, get_file(nginx_.url("/once"), "once.bin", 1, &id));
    ASSERT_EQ(0, get_file(nginx_.url("/twice"), "twice.bin", 2, &id));
    ASSERT_TRUE(wait_until([&] { return calls_.finished_count() == 2; }));
    for (uintptr_t key : {1u, 2u}) {
        Calls::One one = calls_.get(key);
        EXPECT_EQ((std::vector<uint32_t>{0, 5}), one.events);
        EXPECT_EQ(0, one.result);
        EXPECT_EQ(200u, one.status);
    }
    EXPECT_TRUE(out_file("once.bin") == body);
    EXPECT_TRUE(out_file("twice.bin") == body);
}

TEST_F(Fetch, ACancelEndsTheFetchWithMinusTwoAndAnUnknownIdChangesNothing) {
    if (!start_nginx("", "4k")) GTEST_SKIP() << "no nginx: " << nginx_.error();
    serve("slow", test_support::make_content(2 << 20, 3));
    uint32_t id = 0;
    ASSERT_EQ(0, get_file(nginx_.url("/slow"), "slow.bin", 1, &id));
    // Once data flows the response has come: event 0 comes before event 5.
    ASSERT_TRUE(wait_until([&] { return test_support::read_file(out_ + "/slow.bin").size() > 0; }));
    EXPECT_EQ(0, dxe_http_get_file_cancel(id + 1000));
    EXPECT_EQ(0, calls_.finished_count());
    EXPECT_EQ(0, dxe_http_get_file_cancel(id));
    Calls::One one = calls_.get(1);  // the callbacks ran on the manager thread within the cancel
    EXPECT_EQ((std::vector<uint32_t>{0, 5}), one.events);
    EXPECT_EQ(-2, one.result);
    EXPECT_EQ(0, on_manager([] { return static_cast<int>(em_fetch_pending()); }));
    EXPECT_EQ(0, dxe_http_get_file_cancel(id));
    EXPECT_EQ(1, calls_.finished_count());
}

TEST_F(Fetch, ALaterFetchIntoTheSameFileEndsTheEarlierOneWithMinusOneMatchingTheWholeName) {
    if (!start_nginx("", "4k")) GTEST_SKIP() << "no nginx: " << nginx_.error();
    serve("slow", test_support::make_content(2 << 20, 4));
    uint32_t part = 0, first = 0, second = 0;
    ASSERT_EQ(0, get_file(nginx_.url("/slow"), "a.srt.part", 1, &part));
    ASSERT_EQ(0, get_file(nginx_.url("/slow"), "a.srt", 2, &first));
    EXPECT_EQ(0, calls_.finished_count());  // "a.srt" is not "a.srt.part"
    ASSERT_EQ(0, get_file(nginx_.url("/slow"), "a.srt", 3, &second));
    EXPECT_EQ(1, calls_.finished_count());
    EXPECT_EQ(-1, calls_.get(2).result);
    EXPECT_EQ(5u, calls_.get(2).events.back());
    // The other two go on (their reply heads may have come already).
    EXPECT_EQ(1, calls_.get(1).result);
    EXPECT_EQ(1, calls_.get(3).result);
    EXPECT_EQ(0, dxe_http_get_file_cancel(part));
    EXPECT_EQ(0, dxe_http_get_file_cancel(second));
    EXPECT_EQ(-2, calls_.get(1).result);
    EXPECT_EQ(-2, calls_.get(3).result);
}

TEST_F(Fetch, NamesThatAreNoSinglePathComponentAreRefused) {
    uint32_t id = 0;
    for (const char* name : {"..", ".", "a/b", "../up", "a\\b", "tab\tname"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(DXE_ERR_BAD_NAME, get_file("http://127.0.0.1:1/x.srt", name, 1, &id));
    }
    EXPECT_EQ(0, calls_.finished_count());
}

TEST_F(Fetch, AnUnfinishedFetchEndsWithMinusOneAtUninit) {
    if (!start_nginx("", "4k")) GTEST_SKIP() << "no nginx: " << nginx_.error();
    serve("slow", test_support::make_content(2 << 20, 5));
    uint32_t id = 0;
    ASSERT_EQ(0, get_file(nginx_.url("/slow"), "slow.bin", 1, &id));
    ASSERT_EQ(0, dxe_uninit());
    EXPECT_EQ(1, calls_.finished_count());
    EXPECT_EQ(-1, calls_.get(1).result);
}

// The member client's side: em_fetch_get and em_fetch_post on the manager thread.
struct MemberReply {
    std::mutex mutex;
    bool done = false;
    int result = 1;
    uint32_t bytes = 0;
    uint32_t status = 0;
    void* body = nullptr;
};

int on_member(void* user_data, int result, void*, uint32_t bytes, const DK_HTTP_RESPONSE_INFO* response,
              void* body) {
    MemberReply* reply = static_cast<MemberReply*>(user_data);
    std::lock_guard<std::mutex> lock(reply->mutex);
    reply->done = true;
    reply->result = result;
    reply->bytes = bytes;
    reply->status = response != nullptr ? response->status : 0;
    reply->body = body;
    return 0;
}

class MemberFetch : public Fetch {
protected:
    // Starts a GET or POST of url with the reply buffer; the start's result.
    int start(bool post, const std::string& url, std::string* body, std::vector<char>* reply_buffer,
              MemberReply* reply) {
        static std::string held_url;
        held_url = url;
        return on_manager([&] {
            DXE_FETCH_REQUEST req = {};
            req.url = held_url.data();
            req.url_len = static_cast<uint32_t>(held_url.size());
            if (body != nullptr) {
                req.body = body->data();
                req.body_len = static_cast<uint32_t>(body->size());
            }
            req.reply_buf = reply_buffer->data();
            req.reply_size = static_cast<uint32_t>(reply_buffer->size());
            req.callback = on_member;
            req.user_data = reply;
            int result = post ? em_fetch_post(&req) : em_fetch_get(&req);
            if (result == 0 && req.transfer_id == 0) return -100;
            return result;
        });
    }
    bool finished(MemberReply* reply) {
        return wait_until([reply] {
            std::lock_guard<std::mutex> lock(reply->mutex);
            return reply->done;
        });
    }
    test_support::FaultServer server_;
};

TEST_F(MemberFetch, PostSendsItsBodyAndTheReplyFillsTheBuffer) {
    ASSERT_TRUE(server_.start());
    const std::string answer = test_support::make_content(12000, 7);  // more than one receive piece
    server_.set_handler([&](const test_support::SeenRequest& request, test_support::ScriptedReply* out) {
        if (request.method != "POST") return false;
        out->bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size()) + "\r\n\r\n" + answer;
        return true;
    });
    std::string body = "user=alpha&pass=beta";
    std::vector<char> buffer(16384);
    MemberReply reply;
    ASSERT_EQ(0, start(true, server_.url("/login"), &body, &buffer, &reply));
    ASSERT_TRUE(finished(&reply));
    EXPECT_EQ(0, reply.result);
    EXPECT_EQ(answer.size(), reply.bytes);
    EXPECT_EQ(200u, reply.status);
    EXPECT_EQ(body.data(), reply.body);
    EXPECT_TRUE(std::string(buffer.data(), answer.size()) == answer);
    ASSERT_EQ(1u, server_.request_count());
    EXPECT_NE(std::string::npos, server_.requests()[0].head.find("Content-Length: 20"));
}

TEST_F(MemberFetch, AReplyLongerThanTheBufferIsAnErrorNotASuccess) {
    ASSERT_TRUE(server_.start());
    server_.set_content(test_support::make_content(40000, 8));
    std::vector<char> buffer(16384);
    MemberReply reply;
    ASSERT_EQ(0, start(false, server_.url("/file"), nullptr, &buffer, &reply));
    ASSERT_TRUE(finished(&reply));
    EXPECT_EQ(EM_ERR_REPLY_TOO_LONG, reply.result);
    EXPECT_EQ(16384u, reply.bytes);
    EXPECT_TRUE(std::string(buffer.data(), buffer.size()) == test_support::make_content(40000, 8).substr(0, 16384));
}

TEST_F(MemberFetch, AToFilePostSendsTheFileAndAMissingFileIsRefused) {
    ASSERT_TRUE(server_.start());
    server_.set_handler([](const test_support::SeenRequest& request, test_support::ScriptedReply* out) {
        if (request.method != "POST") return false;
        out->bytes = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        return true;
    });
    const std::string upload = test_support::make_content(40000, 12);
    ASSERT_TRUE(test_support::write_file(out_ + "/up.bin", upload));
    static std::string url;
    url = server_.url("/upload");
    std::vector<char> buffer(64);
    MemberReply reply;
    auto post_file = [&](const char* name) {
        return on_manager([&] {
            DXE_FETCH_REQUEST req = {};
            req.url = url.data();
            req.url_len = static_cast<uint32_t>(url.size());
            req.to_file = 1;
            std::memcpy(req.dir, out_.data(), out_.size());
            req.dir_len = static_cast<uint32_t>(out_.size());
            std::memcpy(req.name, name, std::strlen(name));
            req.name_len = static_cast<uint32_t>(std::strlen(name));
            req.body_len = static_cast<uint32_t>(upload.size());
            req.reply_buf = buffer.data();
            req.reply_size = static_cast<uint32_t>(buffer.size());
            req.callback = on_member;
            req.user_data = &reply;
            return em_fetch_post(&req);
        });
    };
    EXPECT_EQ(6162, post_file("missing.bin"));
    ASSERT_EQ(0, post_file("up.bin"));
    ASSERT_TRUE(finished(&reply));
    EXPECT_EQ(0, reply.result);
    EXPECT_EQ(2u, reply.bytes);
    EXPECT_EQ("ok", std::string(buffer.data(), 2));
    ASSERT_EQ(1u, server_.request_count());
    EXPECT_NE(std::string::npos, server_.requests()[0].head.find("Content-Length: 40000"));
    EXPECT_TRUE(test_support::read_file(out_ + "/up.bin") == upload);  // the reply does not touch the upload
}

TEST_F(MemberFetch, AReplyWithoutLengthReportsTheBytesReceivedAsItsLength) {
    ASSERT_TRUE(server_.start());
    const std::string body = test_support::make_content(25000, 13);
    server_.set_content(body);
    uint32_t id = 0;
    ASSERT_EQ(0, get_file(server_.url("/nolength"), "nolength.bin", 1, &id));
    ASSERT_TRUE(wait_until([&] { return calls_.finished_count() == 1; }));
    Calls::One one = calls_.get(1);
    EXPECT_EQ((std::vector<uint32_t>{0, 5}), one.events);
    EXPECT_EQ(0, one.result);
    EXPECT_EQ(body.size(), one.content_length);
    EXPECT_TRUE(out_file("nolength.bin") == body);
}

// The report queue: step, the transfer's end, the next step.
class Reports : public MemberFetch {
protected:
    // The queue outlives an engine run in this process: each test starts it empty.
    void SetUp() override {
        MemberFetch::SetUp();
        on_manager([] {
            em_report_store_open();
            uint32_t ids[64];
            uint32_t n = em_report_store_children(ids, 64);
            for (uint32_t i = 0; i < n; ++i) em_report_store_delete(ids[i]);
            return 0;
        });
    }
    void add(const std::string& url) {
        ASSERT_EQ(0, on_manager([&] {
            int r = em_report_store_open();
            return r != 0 ? r : em_report_store_add(url.data(), static_cast<uint32_t>(url.size()));
        }));
    }
    std::vector<std::string> stored() {
        static std::vector<std::string> urls;
        urls.clear();
        on_manager([] {
            em_report_store_open();
            uint32_t ids[64];
            uint32_t n = em_report_store_children(ids, 64);
            for (uint32_t i = 0; i < n; ++i) {
                char url[EM_REPORT_URL_SIZE];
                uint32_t length = 0;
                if (em_report_store_read(ids[i], url, sizeof url, &length) == 0) urls.emplace_back(url, length);
            }
            return 0;
        });
        return urls;
    }
    void step() {
        on_manager([] {
            em_report_queue_step();
            return 0;
        });
    }
    bool ended(uint32_t count) {
        return wait_until([count] { return on_manager([] { return static_cast<int>(em_report_queue_ended()); }) ==
                                           static_cast<int>(count); });
    }
};

TEST_F(Reports, AFailedReportIsBackInTheQueueAfterTheNextStepAndASentOneIsGone) {
    ASSERT_TRUE(server_.start());
    const std::string failing = server_.url("/status/500");
    const std::string sent = server_.url("/status/200");
    add(failing);
    add(sent);
    step();
    EXPECT_TRUE(stored().empty());  // both are being sent
    ASSERT_TRUE(ended(2));
    // The step puts the failed one back and sends it again at once.
    step();
    ASSERT_TRUE(ended(1));
    size_t failing_requests = 0;
    for (const auto& request : server_.requests()) failing_requests += request.path == "/status/500";
    EXPECT_EQ(2u, failing_requests);
    EXPECT_EQ(3u, server_.request_count());
    on_manager([] {
        em_report_queue_reap(0);
        return 0;
    });
    EXPECT_EQ(std::vector<std::string>{failing}, stored());
    // The queue is "report.data" of the work directory: the next engine run has it.
    ASSERT_EQ(dxe_uninit(), 0);
    struct stat st;
    EXPECT_EQ(stat((dir_ + "/report.data").c_str(), &st), 0);
    ASSERT_EQ(dxe_init(dir_.c_str(), static_cast<uint32_t>(dir_.size())), 0);
    EXPECT_EQ(std::vector<std::string>{failing}, stored());
}

TEST_F(Reports, AReportStillBeingSentIsPutBackByTheFlush) {
    ASSERT_TRUE(server_.start());
    server_.set_handler([](const test_support::SeenRequest&, test_support::ScriptedReply*) {
        return true;  // no reply at all: the report stays in flight
    });
    // A handler that answers true with empty bytes sends nothing and keeps the connection.
    const std::string url = server_.url("/hang");
    add(url);
    step();
    ASSERT_TRUE(wait_until([&] { return server_.request_count() == 1; }));
    EXPECT_TRUE(stored().empty());
    on_manager([] {
        em_report_queue_reap(1);
        return 0;
    });
    EXPECT_EQ(std::vector<std::string>{url}, stored());
}

}  // namespace
