#include "kernel/pipes/dk_http_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/zs_memory.h"
#include "platform/zs_settings.h"

namespace {

constexpr uint64_t kAllOnes = ~0ull;

DK_HTTP_DEVICE_FACTS facts(uint32_t network_type = 0x80000) {
    DK_HTTP_DEVICE_FACTS f = {};
    f.network_type = network_type;
    std::strcpy(f.os_version, "6.1_iPhone_6.1");
    f.screen_width = 640;
    f.screen_height = 960;
    std::strcpy(f.ui_version, "0");
    std::strcpy(f.device_name, "Kim");
    std::strcpy(f.device_model, "iPhone2");
    std::strcpy(f.peerid, "00112233AABB003V");
    return f;
}

const char kDeviceCookie[] = "Cookie: TE=6.1_iPhone_6.1,640x960&0&Kim&iPhone2&peerid=00112233AABB003V";
const char kDirectFixed[] =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)\r\nConnection: Keep-Alive\r\nAccept: */*\r\n";

DK_HTTP_REQUEST_PARAM get(const char* path = "/v/a.mp4", const char* host = "127.0.0.1") {
    DK_HTTP_REQUEST_PARAM p = {};
    p.path = path;
    p.host = host;
    p.port = 80;
    p.range_start = kAllOnes;
    p.range_end = kAllOnes;
    return p;
}

class RequestTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (buffer_ != nullptr) zs_free(buffer_);
    }
    int build(const DK_HTTP_REQUEST_PARAM& p, const DK_HTTP_DEVICE_FACTS& f = facts()) {
        length_ = 0;
        return dk_http_format_request(&p, &f, &buffer_, &capacity_, &length_);
    }
    std::string text() const { return std::string(buffer_, length_); }

    char* buffer_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t length_ = 0;
};

struct RequestCase {
    const char* name;
    DK_HTTP_REQUEST_PARAM param;
    uint32_t network_type;
    std::string expected;
};

TEST_F(RequestTest, TextIsByteExact) {
    const std::string head = "GET /v/a.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    std::vector<RequestCase> cases;

    auto p = get();
    p.range_start = 0;
    cases.push_back({"open range from 0, no cookie: two further CR LF after Accept", p, 0x80000,
                     head + "Range: bytes=0-\r\n" + kDirectFixed + "\r\n\r\n"});

    p = get();
    p.range_start = 8192;
    p.range_end = 16384;
    p.port = 8081;
    p.referrer = "http://127.0.0.1/list";
    cases.push_back({"closed range is inclusive, port and referrer", p, 0x80000,
                     "GET /v/a.mp4 HTTP/1.1\r\nHost: 127.0.0.1:8081\r\nRange: bytes=8192-16383\r\n"
                     "Referer: http://127.0.0.1/list\r\n" +
                         std::string(kDirectFixed) + "\r\n\r\n"});

    p = get();
    cases.push_back({"range start all ones sends no Range", p, 0x80000, head + kDirectFixed + "\r\n\r\n"});

    p = get();
    p.range_start = 100;
    p.range_end = 0;
    cases.push_back({"end 0 is an open end", p, 0x80000, head + "Range: bytes=100-\r\n" + kDirectFixed + "\r\n\r\n"});

    p = get();
    p.port = 8080;
    p.range_start = 0;
    cases.push_back({"WAP gateway", p, 0x10004,
                     "GET http://127.0.0.1:8080/v/a.mp4 HTTP/1.1\r\nX-Online-Host: 127.0.0.1:8080\r\n"
                     "Range: bytes=0-\r\nConnection: close\r\n\r\n\r\n"});

    p = get();
    p.cookie = "Cookie: sid=7; lang=en";
    cases.push_back({"resource cookie follows the device cookie", p, 0x80000,
                     head + kDirectFixed + kDeviceCookie + "&sid=7; lang=en\r\n\r\n"});

    p = get();
    p.cookie = "sid=7\r\n";
    cases.push_back({"cookie without prefix and with its own line end", p, 0x80000,
                     head + kDirectFixed + kDeviceCookie + "&sid=7\r\n\r\n"});

    p = get();
    p.cookie = "Cookie: ";
    cases.push_back({"cookie with nothing after the prefix", p, 0x80000,
                     head + kDirectFixed + kDeviceCookie + "\r\n\r\n"});

    p = get();
    p.user = "Aladdin";
    p.password = "open sesame";
    cases.push_back({"basic authorization", p, 0x80000,
                     head + "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n" + kDirectFixed + "\r\n\r\n"});

    p = get();
    p.user = "Aladdin";
    cases.push_back({"user without password sends none", p, 0x80000, head + kDirectFixed + "\r\n\r\n"});

    static const uint8_t form[] = "a=1&b=2";
    p = get("/q");
    p.post = 1;
    p.standalone = 1;
    p.body = form;
    p.body_length = 7;
    p.post_content_length = 7;
    p.accept_gzip = 1;
    cases.push_back({"standalone form POST asking for gzip", p, 0x80000,
                     "POST /q HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 7\r\n"
                     "Content-Type: application/x-www-form-urlencoded\r\n" +
                         std::string(kDirectFixed) + "Accept-Encoding: gzip,deflate\r\n" + kDeviceCookie +
                         "\r\n\r\na=1&b=2"});

    static const uint8_t single[] = "a=1";
    p = get("/q");
    p.post = 1;
    p.standalone = 1;
    p.body = single;
    p.body_length = 3;
    p.post_content_length = 300;
    p.send_gzip = 1;
    cases.push_back({"single pair is octet-stream; body is sent gzip", p, 0x80000,
                     "POST /q HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 300\r\n"
                     "Content-Type: application/octet-stream\r\n" +
                         std::string(kDirectFixed) + "Content-Encoding: gzip\r\n" + kDeviceCookie + "\r\n\r\na=1"});

    static const uint8_t leading[] = "=x&y";
    p = get("/q");
    p.post = 1;
    p.standalone = 1;
    p.body = leading;
    p.body_length = 4;
    p.post_content_length = 4;
    p.send_gzip = 1;
    p.accept_gzip = 1;
    cases.push_back({"a leading = does not count; gzip body not announced on network 0x10001", p, 0x10001,
                     "POST http://127.0.0.1/q HTTP/1.1\r\nX-Online-Host: 127.0.0.1\r\nContent-Length: 4\r\n"
                     "Content-Type: application/octet-stream\r\nConnection: close\r\n"
                     "Accept-Encoding: gzip,deflate\r\n" +
                         std::string(kDeviceCookie) + "\r\n\r\n=x&y"});

    p = get("/q");
    p.post = 1;
    p.body = form;
    p.body_length = 7;
    p.post_content_length = 7;
    cases.push_back({"task POST without cookie: no blank line before the body", p, 0x80000,
                     "POST /q HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 7\r\n"
                     "Content-Type: application/x-www-form-urlencoded\r\n" +
                         std::string(kDirectFixed) + "\r\na=1&b=2"});

    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, build(c.param, facts(c.network_type)));
        EXPECT_EQ(c.expected, text());
        EXPECT_EQ('\0', buffer_[length_]);
    }
}

TEST_F(RequestTest, OutsideTextCannotBreakTheHead) {
    std::string long_path = "/" + std::string(1023, 'p');
    EXPECT_EQ(0, build(get(long_path.c_str())));
    long_path += "p";
    EXPECT_EQ(DK_HTTP_ERR_PATH_LONG, build(get(long_path.c_str())));

    EXPECT_EQ(DK_HTTP_UNSAFE_TEXT, build(get("/a\r\nX-Evil: 1")));
    EXPECT_EQ(DK_HTTP_UNSAFE_TEXT, build(get("/a", "127.0.0.1\nX: 1")));
    auto p = get();
    p.referrer = "http://127.0.0.1/\r";
    EXPECT_EQ(DK_HTTP_UNSAFE_TEXT, build(p));
    p = get();
    p.cookie = "Cookie: a=1\r\nSet-Cookie: b=2";
    EXPECT_EQ(DK_HTTP_UNSAFE_TEXT, build(p));

    // Device texts are not refused: a line break in them turns into a space.
    DK_HTTP_DEVICE_FACTS f = facts();
    std::strcpy(f.device_name, "K\r\nX: 1");
    p = get();
    p.standalone = 1;
    ASSERT_EQ(0, build(p, f));
    EXPECT_NE(std::string::npos, text().find("&K  X: 1&"));
    EXPECT_EQ(std::string::npos, text().find("\r\nX: 1"));
}

TEST_F(RequestTest, BufferIsReusedAndGrown) {
    ASSERT_EQ(0, build(get("/a")));
    EXPECT_EQ(512u, capacity_);
    char* first = buffer_;
    ASSERT_EQ(0, build(get("/b")));
    EXPECT_EQ(first, buffer_);

    std::string path = "/" + std::string(1000, 'x');
    std::vector<uint8_t> body(2000, 'z');
    auto p = get(path.c_str());
    p.post = 1;
    p.body = body.data();
    p.body_length = 2000;
    p.post_content_length = 2000;
    ASSERT_EQ(0, build(p));
    EXPECT_GE(capacity_, length_ + 1);
    EXPECT_EQ(std::string(2000, 'z'), text().substr(length_ - 2000));
}

// ---------------------------------------------------------------- replies

class ResponseTest : public ::testing::Test {
protected:
    void SetUp() override { dk_http_response_reset(&h_); }
    int parse(const std::string& reply) {
        dk_http_response_reset(&h_);
        std::memcpy(buffer_, reply.data(), reply.size());
        buffer_[reply.size()] = '\0';
        h_.text = buffer_;
        h_.capacity = sizeof buffer_;
        h_.length = static_cast<uint32_t>(reply.size());
        return dk_http_parse_response(&h_);
    }
    static std::string view(const char* p, uint32_t n) { return p == nullptr ? "<null>" : std::string(p, n); }

    DK_HTTP_RESPONSE_HEADER h_ = {};
    char buffer_[1024];
};

TEST_F(ResponseTest, ResetSetsTheYesFlags) {
    EXPECT_EQ(1u, h_.not_html);
    EXPECT_EQ(1u, h_.accept_ranges);
    EXPECT_EQ(1u, h_.keep_alive);
    EXPECT_EQ(0u, h_.chunked);
}

TEST_F(ResponseTest, StatusLines) {
    struct Case {
        std::string reply;
        int result;
        uint32_t status;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", 0, 200},
        {"junk before\r\nHTTP/1.0 206 Partial Content\r\n\r\n", 0, 206},
        {"HTTP/1.1 404\r\n\r\n", 0, 404},
        {"HTTP/1.1 302 Found\n\n", 0, 302},
        {"HTTP/1.1 200\n\n", 0, 200},
        {"HTTP/1.1 ok fine\r\n\r\n", DK_HTTP_BAD_STATUS_CODE, 0},
        {"HTTP/1.1 000 zero\r\n\r\n", DK_HTTP_BAD_STATUS_CODE, 0},
        {"HTTP/1.1\r\n\r\n", DK_HTTP_BAD_STATUS_LINE, 0},
        {"HTTP/1.1 2\r\n\r\n", 0, 2},
        {"HTTP/1.1 2000000000000000000000000000000000\r\n\r\n", DK_HTTP_BAD_STATUS_LINE, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", DK_HTTP_HEADER_INCOMPLETE, 0},
        {"no status at all\r\n\r\n", DK_HTTP_HEADER_INCOMPLETE, 0},
        {"", DK_HTTP_HEADER_INCOMPLETE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(c.result, parse(c.reply));
        if (c.result == 0) {
            EXPECT_EQ(c.status, h_.status);
        }
    }
}

TEST_F(ResponseTest, HeaderValues) {
    const std::string reply =
        "HTTP/1.1 206 Partial Content\r\n"
        "content-length:  1000 \r\n"
        "Content-Range: bytes 0-999/12345\r\n"
        "Content-Type: text/html; charset=utf-8\r\n"
        "Transfer-Encoding: chunked\r\n"
        "Accept-Ranges: none\r\n"
        "Connection: close\r\n"
        "Location:  http://127.0.0.1/b \r\n"
        "Content-Disposition: attachment; filename=\"film one.mp4\"; size=3\r\n"
        "Last-Modified: Tue, 01 Jan 2013 00:00:00 GMT\r\n"
        "Content-Encoding: gzip\r\n"
        "X-Folded: one\r\n two\r\n"
        "NoColonHere\r\n"
        ": no name\r\n"
        "Empty:\r\n"
        "\r\nBODY";
    ASSERT_EQ(0, parse(reply));
    EXPECT_EQ(206u, h_.status);
    EXPECT_EQ(1u, h_.has_content_length);
    EXPECT_EQ(1000u, h_.content_length);
    EXPECT_EQ(1u, h_.has_range_total);
    EXPECT_EQ(12345u, h_.range_total);
    EXPECT_EQ(0u, h_.not_html);
    EXPECT_EQ(0u, h_.wap_page);
    EXPECT_EQ(1u, h_.chunked);
    EXPECT_EQ(0u, h_.accept_ranges);
    EXPECT_EQ(0u, h_.keep_alive);
    EXPECT_EQ("http://127.0.0.1/b", view(h_.location, h_.location_len));
    EXPECT_EQ("film one.mp4", view(h_.disposition_name, h_.disposition_name_len));
    EXPECT_EQ("Tue, 01 Jan 2013 00:00:00 GMT", view(h_.last_modified, h_.last_modified_len));
    EXPECT_EQ("gzip", view(h_.content_encoding, h_.content_encoding_len));
    EXPECT_EQ("BODY", view(h_.body, h_.body_bytes));
    // Pointers lie inside the received text.
    EXPECT_GE(h_.location, h_.text);
    EXPECT_LT(h_.location, h_.text + h_.length);
}

TEST_F(ResponseTest, ValueEdgeCases) {
    ASSERT_EQ(0, parse("HTTP/1.1 206 P\r\nContent-Range: bytes 0-1/*\r\n\r\n"));
    EXPECT_EQ(0u, h_.has_range_total);
    ASSERT_EQ(0, parse("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n"));
    EXPECT_EQ(0u, h_.has_content_length);
    ASSERT_EQ(0, parse("HTTP/1.1 200 OK\r\nContent-Length: 12a\r\n\r\n"));
    EXPECT_EQ(0u, h_.has_content_length);
    ASSERT_EQ(0, parse("HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\n"));
    EXPECT_EQ(~0ull, h_.content_length);
    ASSERT_EQ(0, parse("HTTP/1.1 200 OK\r\nContent-Type: application/vnd.wap.xhtml+xml\r\n\r\n"));
    EXPECT_EQ(1u, h_.wap_page);
    EXPECT_EQ(1u, h_.not_html);
    ASSERT_EQ(0, parse("HTTP/1.1 200 OK\r\nContent-Disposition: inline; filename= a.flv;x=1\r\n\r\n"));
    EXPECT_EQ("a.flv", view(h_.disposition_name, h_.disposition_name_len));
    ASSERT_EQ(0, parse("HTTP/1.1 200 OK\r\nContent-Disposition: inline; filename=\"" + std::string(600, 'n') +
                       "\"\r\n\r\n"));
    EXPECT_EQ(504u, h_.disposition_name_len);
    ASSERT_EQ(0, parse("HTTP/1.1 301 M\r\nlocation: /x\r\n\r\n"));
    EXPECT_EQ("/x", view(h_.location, h_.location_len));
    ASSERT_EQ(0, parse("HTTP/1.1 200 OK\r\nContent-Length-And-A-Very-Long-Name: 5\r\n\r\n"));
    EXPECT_EQ(0u, h_.has_content_length);
    // No length, not chunked: the body runs to the close.
    ASSERT_EQ(0, parse("HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\n\r\nabc"));
    EXPECT_EQ(0u, h_.has_content_length);
    EXPECT_EQ(0u, h_.chunked);
    EXPECT_EQ(1u, h_.not_html);
    EXPECT_EQ(3u, h_.body_bytes);
    // A header ending in bare LFs before a CR LF pair in the body ends at the first blank line.
    ASSERT_EQ(0, parse("HTTP/1.1 200 OK\nContent-Length: 4\n\nab\r\n\r\n"));
    EXPECT_EQ("ab\r\n\r\n", view(h_.body, h_.body_bytes));
}

TEST_F(ResponseTest, SetCookieLinesBecomeOneCookieHeader) {
    ASSERT_EQ(0, parse("HTTP/1.1 302 Found\r\n"
                       "Set-Cookie: sid=abc; Path=/; HttpOnly\r\n"
                       "Location: /next\r\n"
                       "set-cookie:lang=en\r\n"
                       "Set-Cookie: ; Path=/\r\n"
                       "Set-Cookie: bad=1\r\n\tfolded\r\n"
                       "\r\n"));
    EXPECT_EQ("Cookie: sid=abc; lang=en", view(h_.cookie, h_.cookie_len));
    ASSERT_EQ(0, parse("HTTP/1.1 200 OK\r\n\r\n"));
    EXPECT_EQ(nullptr, h_.cookie);
    EXPECT_EQ(0u, h_.cookie_len);
}

TEST_F(ResponseTest, DiscardPrefixKeepsStatusAndCookies) {
    const std::string part = "garbage HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Length: 3\r\nSet-Cookie: b=2\r\nSet-Cook";
    ASSERT_EQ(DK_HTTP_HEADER_INCOMPLETE, parse(part));
    ASSERT_EQ(0, dk_http_response_discard_prefix(&h_));
    EXPECT_EQ("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nSet-Cook", std::string(h_.text, h_.length));
    EXPECT_EQ('\0', h_.text[h_.length]);
    // The rest of the header arrives.
    const std::string more = "ie: c=3\r\n\r\nxyz";
    std::memcpy(h_.text + h_.length, more.data(), more.size());
    h_.length += static_cast<uint32_t>(more.size());
    ASSERT_EQ(0, dk_http_parse_response(&h_));
    EXPECT_EQ(3u, h_.content_length);
    EXPECT_EQ("Cookie: a=1; b=2; c=3", view(h_.cookie, h_.cookie_len));
    EXPECT_EQ("xyz", view(h_.body, h_.body_bytes));

    // Without "HTTP/" only a possible beginning of it is kept.
    ASSERT_EQ(DK_HTTP_HEADER_INCOMPLETE, parse("noise noise HTT"));
    ASSERT_EQ(0, dk_http_response_discard_prefix(&h_));
    EXPECT_EQ("HTT", std::string(h_.text, h_.length));
    ASSERT_EQ(DK_HTTP_HEADER_INCOMPLETE, parse("noise"));
    ASSERT_EQ(0, dk_http_response_discard_prefix(&h_));
    EXPECT_EQ(0u, h_.length);
}

TEST_F(ResponseTest, EveryPrefixOfAReplyIsSafe) {
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nSet-Cookie: k=v\r\nLocation: /l\r\n"
        "Content-Disposition: attachment; filename=\"x\r\n\r\n0123456789";
    for (size_t n = 0; n <= reply.size(); ++n) {
        // An exactly sized heap copy so that ASan sees any read past the text.
        std::vector<char> exact(reply.begin(), reply.begin() + static_cast<long>(n));
        exact.push_back('\0');
        DK_HTTP_RESPONSE_HEADER h = {};
        dk_http_response_reset(&h);
        h.text = exact.data();
        h.capacity = static_cast<uint32_t>(exact.size());
        h.length = static_cast<uint32_t>(n);
        const int rc = dk_http_parse_response(&h);
        EXPECT_TRUE(rc == 0 || rc == DK_HTTP_HEADER_INCOMPLETE) << n;
        if (rc == DK_HTTP_HEADER_INCOMPLETE) {
            EXPECT_EQ(0, dk_http_response_discard_prefix(&h));
        }
    }
}

// ---------------------------------------------------------------- chunked bodies

struct ChunkRun {
    int result = 0;
    std::string data;
    int32_t state = 0;
};

// Feeds the body in two pieces split at `split`, with a roomy target.
ChunkRun decode_split(const std::string& body, size_t split, uint64_t requested = 1 << 20) {
    DK_HTTP_CHUNK_STATE* s = nullptr;
    EXPECT_EQ(0, dk_http_chunk_state_create(&s));
    std::vector<uint8_t> buffer(4096);
    DK_HTTP_CHUNK_TARGET t = {buffer.data(), 4096, 0, requested, 0};
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    ChunkRun run;
    run.result = dk_http_chunk_decode(s, &t, bytes, static_cast<uint32_t>(split));
    if (run.result == 0)
        run.result = dk_http_chunk_decode(s, &t, bytes + split, static_cast<uint32_t>(body.size() - split));
    run.data.assign(reinterpret_cast<char*>(buffer.data()), t.filled);
    EXPECT_EQ(t.filled, t.received);
    run.state = s->state;
    dk_http_chunk_state_destroy(s);
    return run;
}

TEST(ChunkTest, WholeBodyWithTheHeader) {
    ChunkRun run = decode_split("5\r\nhello\r\n0\r\n\r\n", 0);
    EXPECT_EQ(0, run.result);
    EXPECT_EQ("hello", run.data);
    EXPECT_EQ(2, run.state);
}

TEST(ChunkTest, EverySplitGivesTheSameData) {
    const std::string body = "5\r\nhello\r\n1a;name=v\r\nabcdefghijklmnopqrstuvwxyz\n3  \r\nxyz\r\n0\r\nTrailer: 1\r\n\r\n";
    for (size_t split = 0; split <= body.size(); ++split) {
        ChunkRun run = decode_split(body, split);
        ASSERT_EQ(0, run.result) << split;
        EXPECT_EQ("helloabcdefghijklmnopqrstuvwxyzxyz", run.data) << split;
        EXPECT_EQ(2, run.state) << split;
    }
}

TEST(ChunkTest, ByteByByteAsThePipeReadsIt) {
    const std::string body = "A\r\n0123456789\r\n2\r\nab\r\n0\r\n\r\n";
    DK_HTTP_CHUNK_STATE* s = nullptr;
    ASSERT_EQ(0, dk_http_chunk_state_create(&s));
    std::vector<uint8_t> buffer(64);
    DK_HTTP_CHUNK_TARGET t = {buffer.data(), 64, 0, 64, 0};
    size_t at = 0;
    while (at < body.size() && s->state != 2) {
        uint32_t n = dk_http_chunk_next_read(s);
        ASSERT_GT(n, 0u);
        n = std::min<uint32_t>(n, static_cast<uint32_t>(body.size() - at));
        if (s->state == 1) {
            // Inside a chunk the pipe reads straight into the receive buffer.
            std::memcpy(buffer.data() + t.filled, body.data() + at, n);
            ASSERT_EQ(0, dk_http_chunk_decode(s, &t, buffer.data() + t.filled, n));
        } else {
            ASSERT_EQ(0, dk_http_chunk_decode(s, &t, reinterpret_cast<const uint8_t*>(body.data()) + at, n));
        }
        at += n;
    }
    EXPECT_EQ(2, s->state);
    EXPECT_EQ(0u, dk_http_chunk_next_read(s));
    EXPECT_EQ("0123456789ab", std::string(reinterpret_cast<char*>(buffer.data()), t.filled));
    dk_http_chunk_state_destroy(s);
}

TEST(ChunkTest, BadSizeLinesFail) {
    struct Case {
        const char* body;
        int result;
    } cases[] = {
        {"123456789ABC\r\n", DK_HTTP_ERR_CHUNK},     // longer than the line buffer allows
        {"100000000\r\n", DK_HTTP_ERR_CHUNK},        // beyond 32 bits
        {"zz\r\nabc", DK_HTTP_ERR_CHUNK},            // no hex digit: not a silent end of body
        {"\r\n", DK_HTTP_ERR_CHUNK},                 // empty size line
        {"2\r\nabXY3\r\n", DK_HTTP_ERR_CHUNK},       // data not followed by its line end
        {"00000000005\r\nhello\r\n0\r\n\r\n", 0},         // eleven characters fit
    };
    for (const Case& c : cases) {
        const std::string body = c.body;
        for (size_t split = 0; split <= body.size(); ++split)
            EXPECT_EQ(c.result, decode_split(body, split).result) << c.body << " split " << split;
    }
}

TEST(ChunkTest, HoldAreaTakesWhatTheBufferCannot) {
    DK_HTTP_CHUNK_STATE* s = nullptr;
    ASSERT_EQ(0, dk_http_chunk_state_create(&s));
    uint8_t buffer[4];
    DK_HTTP_CHUNK_TARGET t = {buffer, 4, 0, 100, 0};
    const std::string body = "C\r\n0123456789AB\r\n";
    ASSERT_EQ(0, dk_http_chunk_decode(s, &t, reinterpret_cast<const uint8_t*>(body.data()), 17));
    EXPECT_EQ("0123", std::string(reinterpret_cast<char*>(buffer), 4));
    EXPECT_EQ(8u, s->held);
    EXPECT_EQ(4u, t.received);
    // No room yet: the held bytes cannot be placed.
    EXPECT_EQ(DK_HTTP_ERR_OVERFLOW, dk_http_chunk_flush_hold(s, &t));
    uint8_t next[8];
    t = {next, 8, 0, 96, 4};
    ASSERT_EQ(0, dk_http_chunk_flush_hold(s, &t));
    EXPECT_EQ("456789AB", std::string(reinterpret_cast<char*>(next), 8));
    EXPECT_EQ(12u, t.received);
    EXPECT_EQ(0u, s->held);
    dk_http_chunk_state_destroy(s);

    // Nine bytes without a place are more than the hold area.
    ASSERT_EQ(0, dk_http_chunk_state_create(&s));
    t = {nullptr, 0, 0, 100, 0};
    const std::string nine = "9\r\n123456789";
    EXPECT_EQ(DK_HTTP_ERR_BAD_REPLY, dk_http_chunk_decode(s, &t, reinterpret_cast<const uint8_t*>(nine.data()), 12));
    dk_http_chunk_state_destroy(s);

    // Bytes beyond what the request may bring are held, not written.
    ASSERT_EQ(0, dk_http_chunk_state_create(&s));
    uint8_t roomy[16];
    t = {roomy, 16, 0, 3, 0};
    const std::string five = "5\r\nhello\r\n";
    ASSERT_EQ(0, dk_http_chunk_decode(s, &t, reinterpret_cast<const uint8_t*>(five.data()), 10));
    EXPECT_EQ(3u, t.filled);
    EXPECT_EQ(2u, s->held);
    EXPECT_EQ(DK_HTTP_ERR_OVERFLOW, dk_http_chunk_flush_hold(s, &t));
    dk_http_chunk_state_destroy(s);
}

}  // namespace

namespace {

TEST(DeviceFactsTest, BuildRequestUsesTheDeviceAndSettings) {
    ASSERT_EQ(0, zs_settings_init());
    ASSERT_EQ(0, zs_settings_set_str("system.ui_version", "7.2"));
    DK_HTTP_DEVICE_FACTS f;
    ASSERT_EQ(0, dk_http_get_device_facts(&f));
    EXPECT_STREQ("7.2", f.ui_version);
    EXPECT_EQ(16u, std::strlen(f.peerid));

    char* buffer = nullptr;
    uint32_t capacity = 0, length = 0;
    ASSERT_EQ(0, dk_http_build_request(&buffer, &capacity, "/x", nullptr, "127.0.0.1", 80, nullptr, nullptr,
                                       nullptr, kAllOnes, kAllOnes, 1, 0, nullptr, 0, &length, 0, 0, 0));
    const std::string text(buffer, length);
    const std::string cookie = std::string("Cookie: TE=") + f.os_version + "," + std::to_string(f.screen_width) +
                               "x" + std::to_string(f.screen_height) + "&7.2&" + f.device_name + "&" +
                               f.device_model + "&peerid=" + f.peerid + "\r\n\r\n";
    EXPECT_EQ(std::string("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n") + kDirectFixed + cookie, text);
    zs_free(buffer);
    zs_settings_uninit();
}

}  // namespace
