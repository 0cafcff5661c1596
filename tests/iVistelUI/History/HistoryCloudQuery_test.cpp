// The cloud history service's query address, byte for byte.
#include "iVistelUI/History/HistoryCloudQuery.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// A user id past 32 bits goes out whole; each value is encoded on its own.
TEST(HistoryCloudQuery, QueryUrlBytes) {
    const history_cloud::Device device{"iPhone 5s", "7.0", "2.1.3"};
    struct Case {
        history_cloud::Member member;
        const char* url;
    };
    const Case cases[] = {
        {{4294967301ull, "ab12"},
         "http://127.0.0.1:8080/query?userid=4294967301&sessionid=ab12&bussinessid=9&logintype=Client"
         "&devicetype=iPhone%205s&deviceversion=7.0&product=iphonevistel&productversion=2.1.3&format=json"
         "&protocolver=2&size=30"},
        {{18446744073709551615ull, "a&b=c d"},
         "http://127.0.0.1:8080/query?userid=18446744073709551615&sessionid=a%26b%3Dc%20d&bussinessid=9"
         "&logintype=Client&devicetype=iPhone%205s&deviceversion=7.0&product=iphonevistel&productversion=2.1.3"
         "&format=json&protocolver=2&size=30"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(history_cloud::queryUrl("http://127.0.0.1:8080", c.member, device), c.url);
}

// The setting may name the host alone: the scheme and the service's port are added.
TEST(HistoryCloudQuery, ServiceBaseFromTheSetting) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"127.0.0.1", "http://127.0.0.1:8080"},
        {"127.0.0.1:9000", "http://127.0.0.1:9000"},
        {"http://127.0.0.1/", "http://127.0.0.1:8080"},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"http://127.0.0.1/history", "http://127.0.0.1:8080/history"},
    };
    for (const auto& [setting, base] : cases) EXPECT_EQ(history_cloud::serviceBase(setting), base) << setting;
}

}  // namespace
