/*
 * Checks zs_is_wap_page against reply heads: 1 is expected for an HTTP/1.1 200 reply whose
 * finished Content-Type line holds "vnd.wap.", and 0 for near misses and for absent or cut input.
 */
#include "platform/zs_wap_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WapPageTest, RecognisesOperatorPortalResponses) {
    // The space after the colon counts towards the 63 characters: 1 + 54 + 8 = 63 still matches,
    // while 1 + 60 puts the marker at characters 62 to 69.
    struct Case {
        std::string response;
        int wap;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Type: text/vnd.wap.wml\r\n\r\n", 1},
        {"HTTP/1.1 200 OK\r\nServer: x\r\nContent-Type:application/vnd.wap.xhtml+xml\r\n", 1},
        {"HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\n\r\nvnd.wap.", 0},
        {"HTTP/1.1 206 Partial\r\nContent-Type: text/vnd.wap.wml\r\n", 0},
        {"HTTP/1.0 200 OK\r\nContent-Type: text/vnd.wap.wml\r\n", 0},
        {"HTTP/1.1 200 OK\r\ncontent-type: text/vnd.wap.wml\r\n", 0},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/vnd.wap.wml", 0},  // no line end
        {"HTTP/1.1 200 OK\r\nContent-Type: " + std::string(60, ' ') + "vnd.wap.wml\r\n", 0},  // past 63
        {"HTTP/1.1 200 OK\r\nContent-Type: " + std::string(54, ' ') + "vnd.wap.\r\n", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.wap, zs_is_wap_page(c.response.data(), static_cast<uint32_t>(c.response.size())))
            << c.response;
}

TEST(WapPageTest, LooksOnlyWithinTheLength) {
    std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/vnd.wap.wml\r\n";
    // The dropped CRLF still lies in memory behind the given length, so reading past it would give
    // 1.
    EXPECT_EQ(0, zs_is_wap_page(response.data(), static_cast<uint32_t>(response.size() - 2)));
    EXPECT_EQ(0, zs_is_wap_page(nullptr, 10));
    EXPECT_EQ(0, zs_is_wap_page(response.data(), 0));
}

}  // namespace
