// CDN queries: request text, script scanning, signed URLs checked against an
// MD5 computed by OpenSSL, and whole exchanges with a fake CDN host on 127.0.0.1.
#include "p2p/dk_cdn_query.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_hub.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_memory.h"
#include "platform/zs_settings.h"
#include "support/kernel_loop.h"

namespace {

using test_support::on_kernel;

using fake_hub::Action;
using fake_hub::Request;

const uint8_t kGcid[20] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFE, 0xFF};
const char* kGcidHex = "0123456789ABCDEF00010203040506070809FEFF";

std::string openssl_md5_hex(const std::string& text) {
    unsigned char digest[16];
    unsigned int n = 16;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned char b : digest) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

struct Log {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> events;
    bool wait(size_t count, int seconds = 120) {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return events.size() >= count; });
    }
    std::vector<std::string> get() {
        std::lock_guard<std::mutex> lock(mu);
        return events;
    }
};
Log g_log;

int record(int32_t error, void*, int32_t failed, int32_t last, const char* text, int32_t number) {
    {
        std::lock_guard<std::mutex> lock(g_log.mu);
        g_log.events.push_back(std::to_string(error) + " " + std::to_string(failed) + " " + std::to_string(last) + " " +
                               (text ? text : "(null)") + " " + std::to_string(number));
    }
    g_log.cv.notify_all();
    return 0;
}

std::vector<std::string> scan_common(const std::string& text) {
    g_log.events.clear();
    EXPECT_EQ(0, dk_cdn_scan_common_reply(text.c_str(), record, &g_log));
    return g_log.events;
}

TEST(CdnScanTest, CdnManagerEntries) {
    EXPECT_EQ((std::vector<std::string>{"0 0 0 10.1.2.3 8080", "0 0 1 (null) 0"}),
              scan_common("<script>x={ip:\"10.1.2.3\",port:8080}</script>"));
    EXPECT_EQ((std::vector<std::string>{"0 0 1 (null) 0"}), scan_common("<script>nothing here</script>"));
    // An entry after the closing tag, or one with an over-long address, ends the list.
    EXPECT_EQ((std::vector<std::string>{"0 0 0 a 1", "0 0 1 (null) 0"}),
              scan_common("<script>{ip:\"a\",port:1}</script>{ip:\"b\",port:2}"));
    EXPECT_EQ((std::vector<std::string>{"0 0 0 " + std::string(127, 'h') + " 1", "0 0 1 (null) 0"}),
              scan_common("<script>{ip:\"" + std::string(127, 'h') + "\",port:1}{ip:\"" + std::string(128, 'h') +
                          "\",port:2}{ip:\"c\",port:3}</script>"));
    EXPECT_EQ((std::vector<std::string>{"0 0 1 (null) 0"}), scan_common("<script>{ip:\"a\",port:123456789}</script>"));
    EXPECT_EQ(DK_HUB_ERR_REPLY_TOO_LONG, dk_cdn_scan_common_reply("{ip:\"a\",port:1}</script>", record, &g_log));
}

TEST(CdnScanTest, BuiltInHostEntriesGetSignedUrls) {
    g_log.events.clear();
    ASSERT_EQ(0, dk_cdn_scan_flv_reply("<script>{param1:a,param2:b} s={ip:\"cdn.test\",port:80,path:\"/v/x.flv\"}"
                                       "</script>",
                                       "0123456789", record, &g_log));
    const std::string url = "http://cdn.test/v/x.flv?key=" + openssl_md5_hex("0123456789ab") + "&key1=b&\n";
    EXPECT_EQ((std::vector<std::string>{"0 0 0 " + url + " " + std::to_string(url.size()), "0 0 1 (null) 0"}),
              g_log.events);

    char key[33];
    ASSERT_EQ(0, dk_cdn_sign_key("cdnsignkey", "p1", "p2", key));
    EXPECT_EQ(openssl_md5_hex("cdnsignkeyp1p2"), key);

    // Without the parameter pair, or with a parameter over 15 characters, the reply is refused.
    EXPECT_EQ(DK_HUB_ERR_REPLY_TOO_LONG, dk_cdn_scan_flv_reply("<script>{param1:a}</script>", "x", record, &g_log));
    EXPECT_EQ(DK_HUB_ERR_REPLY_TOO_LONG,
              dk_cdn_scan_flv_reply(("<script>{param1:" + std::string(16, 'a') + ",param2:b}</script>").c_str(), "x",
                                    record, &g_log));
}

class CdnQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(0, zs_memory_init());
        ASSERT_EQ(0, zs_settings_init());
        ASSERT_EQ(0, kernel_.start([] { ASSERT_EQ(0, dk_socket_proxy_init()); }, [] { dk_socket_proxy_uninit(); }));
    }
    static void TearDownTestSuite() { kernel_.stop(); }
    static inline test_support::KernelThread kernel_;
    void SetUp() override {
        std::lock_guard<std::mutex> lock(g_log.mu);
        g_log.events.clear();
    }
    void TearDown() override {
        // The cancelled operations come back before the next case starts.
        on_kernel([] { dk_res_query_uninit(); });
        EXPECT_TRUE(test_support::wait_sockets_idle());
    }
    void start(uint16_t port, int retries) {
        for (const char* name : {"cdn_manager", "cdn_host1", "cdn_host2"}) {
            zs_settings_set_str((std::string("res_query_setting.") + name + "_addr").c_str(), "127.0.0.1");
            zs_settings_set_int((std::string("res_query_setting.") + name + "_port").c_str(), port);
        }
        zs_settings_set_str(DK_CDN_KEY_SIGN_PREFIX, "testprefix");
        zs_settings_set_int(DK_HUB_KEY_RETRY_TIMES, retries);
        zs_settings_set_int(DK_HUB_KEY_RETRY_PAUSE, 20);
        on_kernel([] { ASSERT_EQ(0, dk_res_query_init()); });
    }
};

TEST_F(CdnQueryTest, RequestsAndArgumentChecks) {
    start(80, 3);
    on_kernel([] {
        char out[DK_CDN_REQUEST_SIZE];
        int32_t length = 0;
        ASSERT_EQ(0, dk_cdn_build_request(DK_HUB_TYPE_CDN_MANAGER, kGcid, 0, out, &length));
        EXPECT_EQ(std::string("GET /getCdnresource_common?ver=2000&gcid=") + kGcidHex +
                      " HTTP/1.1\r\nHost: 127.0.0.1:80\r\nUser-Agent: Mozilla/4.0\r\nConnection: Keep-Alive\r\n"
                      "Accept: */*\r\n\r\n",
                  std::string(out, static_cast<size_t>(length)));
        ASSERT_EQ(0, dk_cdn_build_request(DK_HUB_TYPE_CDN_HOST_2, kGcid, DK_HUB_NETWORK_WAP, out, &length));
        EXPECT_EQ(std::string("GET /getCdnresource_flv?&gcid=") + kGcidHex +
                      " HTTP/1.1\r\nX-Online-Host: 127.0.0.1:80\r\nConnection: Close\r\nAccept: */*\r\n\r\n",
                  std::string(out, static_cast<size_t>(length)));
        EXPECT_EQ(DK_HUB_ERR_BAD_CDN_ARGUMENT, dk_res_query_cdn_common(1, nullptr, 0, 0, record, &g_log));
        EXPECT_EQ(DK_HUB_ERR_BAD_CDN_ARGUMENT, dk_res_query_cdn_flv(1, kGcid, 0, 0, nullptr, nullptr));
    });
}

TEST_F(CdnQueryTest, CdnManagerReplySplitOverTwoReceives) {
    const std::string body = "<script>var r=[{ip:\"127.0.0.1\",port:8080}];</script>";
    fake_hub::Server cdn([&](const Request&, int) {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        return Action::reply(head + body, head.size());
    });
    start(cdn.port(), 3);
    char user[] = "u";
    on_kernel([&] { ASSERT_EQ(0, dk_res_query_cdn_common(1, kGcid, 0, 0, record, user)); });
    ASSERT_TRUE(g_log.wait(2));
    EXPECT_EQ((std::vector<std::string>{"0 0 0 127.0.0.1 8080", "0 0 1 (null) 0"}), g_log.get());
    EXPECT_EQ(0u, cdn.requests()[0].head.find(std::string("GET /getCdnresource_common?ver=2000&gcid=") + kGcidHex));
}

TEST_F(CdnQueryTest, BuiltInHostsSignTheirUrlsWithTheSetting) {
    // The second reply is shorter than the first: its text must not run on
    // into what the first left in the buffer.
    fake_hub::Server cdn([](const Request&, int index) {
        if (index == 0)
            return Action::reply("HTTP/1.1 200 OK\r\n\r\n<script>{param1:a,param2:b}"
                                 "{ip:\"h1.test\",port:80,path:\"/one/long/path/file.flv\"}</script>");
        return Action::reply("HTTP/1.1 200 OK\r\n\r\n<script>{param1:a,param2:b}</script>");
    });
    start(cdn.port(), 3);
    char user[] = "u";
    // Both queued at once: the second goes over the same connection into the same buffer.
    on_kernel([&] {
        ASSERT_EQ(0, dk_res_query_cdn_flv(1, kGcid, 0, 0, record, user));
        ASSERT_EQ(0, dk_res_query_cdn_flv(1, kGcid, 0, 0, record, user));
    });
    ASSERT_TRUE(g_log.wait(3));
    EXPECT_EQ(1, cdn.connections());
    const std::string url = "http://h1.test/one/long/path/file.flv?key=" + openssl_md5_hex("testprefixab") + "&key1=b&\n";
    EXPECT_EQ((std::vector<std::string>{"0 0 0 " + url + " " + std::to_string(url.size()), "0 0 1 (null) 0",
                                        "0 0 1 (null) 0"}),
              g_log.get());
}

TEST_F(CdnQueryTest, ReplyWithoutParametersIsRetriedThenGivenUp) {
    fake_hub::Server cdn([](const Request&, int) { return Action::reply("HTTP/1.1 200 OK\r\n\r\n<script></script>"); });
    start(cdn.port(), 1);
    char user[] = "u";
    on_kernel([&] { ASSERT_EQ(0, dk_res_query_cdn_flv2(1, kGcid, 0, 0, record, user)); });
    ASSERT_TRUE(g_log.wait(1));
    EXPECT_EQ(std::vector<std::string>{"8195 255 1 (null) 0"}, g_log.get());
    EXPECT_EQ(2u, cdn.requests().size());
}

TEST_F(CdnQueryTest, ReplyFillingTheBufferFails) {
    fake_hub::Server cdn([](const Request&, int) {
        return Action::reply("HTTP/1.1 200 OK\r\n\r\n<script>" + std::string(2000, 'z'));
    });
    start(cdn.port(), 0);
    char user[] = "u";
    on_kernel([&] { ASSERT_EQ(0, dk_res_query_cdn_flv(1, kGcid, 0, 0, record, user)); });
    ASSERT_TRUE(g_log.wait(1));
    EXPECT_EQ(std::vector<std::string>{"8195 255 1 (null) 0"}, g_log.get());
}

}  // namespace
