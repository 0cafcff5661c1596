#include "platform/zs_url.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct ParseCase {
    const char* url;
    bool ok;
    const char* host = "";
    int port = 0;
    const char* full_path = "";
    const char* name = nullptr;  // null: no file name
    const char* suffix = "";
    int dynamic = 0;
    int suffix_known = 0;
};

std::string name_of(const zs_url_object& o) {
    return o.name != nullptr ? std::string(o.name, o.name_len) : std::string("<none>");
}

TEST(Url, ParseVectors) {
    const ParseCase cases[] = {
        {"http://a.bc", true, "a.bc", 80, "/", nullptr, ".html", 0, 0},
        {"http://abc:8080/x", false},
        {"http://abc/x", false},
        {"http://a.bc:81/d/down.php?f=Movie.MP4&x=1", true, "a.bc", 81, "/d/down.php?f=Movie.MP4&x=1", "Movie.MP4",
         ".mp4", 1, 1},
        {"http://1.2.3.4?domain=a.bc/f.mp4", true, "1.2.3.4", 80, "/f.mp4", "f.mp4", ".mp4", 0, 1},
        {"http://a.bc/r/http://d.ef/f.mp4", true, "a.bc", 80, "/r/", nullptr, ".html", 0, 0},
        {"http://a.bc/x/report.docx", true, "a.bc", 80, "/x/report.docx", "report.docx", ".docx", 0, 1},
        {"https://A.bc/v/Clip.MP4", true, "A.bc", 443, "/v/Clip.MP4", "Clip.MP4", ".mp4", 0, 1},
        {"see HTTP://a.bc/v/a.flv \r\n", true, "a.bc", 80, "/v/a.flv", "a.flv", ".flv", 0, 1},
        {"http://a.bc/d/?f=x.flv", true, "a.bc", 80, "/d/?f=x.flv", "x.flv", ".flv", 1, 1},
        {"http://a.bc/d/?movie.qnmv_123", true, "a.bc", 80, "/d/?movie.qnmv_123", "movie.qnmv", ".qnmv", 1, 1},
        {"http://a.bc/d/?plain", true, "a.bc", 80, "/d/?plain", "plain", "", 1, 0},
        {"http://a.bc/d/page.asp?id=7", true, "a.bc", 80, "/d/page.asp?id=7", "page.asp", ".asp", 1, 0},
        {"http://a.bc/d/f.abcdefghijklmnopq", true, "a.bc", 80, "/d/f.abcdefghijklmnopq", "f.abcdefghijklmnopq", "",
         0, 0},
        {"http://user:a.bc/x", true, "a.bc", 80, "/x", "x", "", 0, 0},
        {"ftp://a.bc/d/f?.txt", true, "a.bc", 21, "/d/f?.txt", "f?.txt", ".txt", 0, 1},
        {"http://a.bc?x=1", false},
        {"http://a.bc?x=1?domain=d.ef/f", false},
        {"http://a.bc:8a/x", false},
        {"http://a.bc:99999/x", false},
        {"http://a.bc:0/x", true, "a.bc", 80, "/x", "x", "", 0, 0},
        {"http://a./x", false},
        {"http://.bc/x", false},
        {"mms://a.bc/x", false},
        {"http://a.bc/a\rb", false},
        {"http://a.bc/a\x7f" "b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        zs_url_object o;
        int result = zs_parse_url(c.url, static_cast<int>(strlen(c.url)), &o);
        ASSERT_EQ(c.ok ? 0 : -1, result);
        if (!c.ok) continue;
        EXPECT_STREQ(c.host, o.host);
        EXPECT_EQ(c.port, o.port);
        EXPECT_STREQ(c.full_path, o.full_path);
        EXPECT_EQ(c.name != nullptr ? std::string(c.name) : std::string("<none>"), name_of(o));
        EXPECT_STREQ(c.suffix, o.suffix);
        EXPECT_EQ(c.dynamic, o.dynamic);
        EXPECT_EQ(c.suffix_known, o.suffix_known);
    }
}

TEST(Url, FtpUserPasswordAndDirectoryOnly) {
    zs_url_object o;
    const char url[] = "ftp://u%40x:p%3A@10.0.0.1/d/";
    ASSERT_EQ(0, zs_parse_url(url, sizeof url - 1, &o));
    EXPECT_EQ(ZS_URL_FTP, o.type);
    EXPECT_STREQ("u@x", o.user);
    EXPECT_STREQ("p:", o.password);
    EXPECT_STREQ("10.0.0.1", o.host);
    EXPECT_EQ(21, o.port);
    EXPECT_STREQ("/d/", o.full_path);
    EXPECT_EQ(o.full_path, o.dir);
    EXPECT_EQ(o.full_path, o.name);
    EXPECT_EQ(3, o.dir_len);
    EXPECT_EQ(3u, o.name_len);
    EXPECT_EQ(1, zs_url_has_user(url));
    EXPECT_EQ(0, zs_url_has_user("http://a.bc/x"));
}

TEST(Url, CredentialLimits) {
    zs_url_object o;
    std::string user63 = "http://" + std::string(63, 'u') + "@a.bc/x";
    std::string user64 = "http://" + std::string(64, 'u') + "@a.bc/x";
    EXPECT_EQ(0, zs_parse_url(user63.c_str(), static_cast<int>(user63.size()), &o));
    EXPECT_EQ(-1, zs_parse_url(user64.c_str(), static_cast<int>(user64.size()), &o));
    // A credential that decodes to a control byte would reach USER/PASS or a header.
    for (const char* url : {"ftp://u%0D%0AQUIT@a.bc/f", "ftp://u:p%0A@a.bc/f", "ftp://u%00:p@a.bc/f"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(-1, zs_parse_url(url, static_cast<int>(strlen(url)), &o));
    }
    EXPECT_EQ(-1, zs_parse_url("http://a", 8, &o));
}

std::string base64(const std::string& data) {
    std::vector<unsigned char> out(4 * ((data.size() + 2) / 3) + 1);
    int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(data.data()),
                            static_cast<int>(data.size()));
    return std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(n));
}

TEST(Url, TrovendLinkRoundTrip) {
    const std::string inner = "http://a.bc:8080/v/Clip%20One.mp4?k=1";
    for (const std::string& link : {"trovend://" + base64("AA" + inner + "ZZ"),
                                    "trovend://" + base64("AA" + inner + "ZZ") + "/",
                                    "trovend://" + base64("xy" + inner + "z!")}) {
        SCOPED_TRACE(link);
        zs_url_object o;
        ASSERT_EQ(0, zs_parse_url(link.c_str(), static_cast<int>(link.size()), &o));
        EXPECT_EQ(ZS_URL_HTTP, o.type);
        EXPECT_STREQ("a.bc", o.host);
        EXPECT_EQ(8080, o.port);
        EXPECT_STREQ("/v/Clip%20One.mp4?k=1", o.full_path);
        EXPECT_EQ("Clip%20One.mp4", name_of(o));
        char normal[1024];
        EXPECT_GT(zs_url_normalize(link.c_str(), normal, sizeof normal), 0);
        EXPECT_STREQ("http://a.bc:8080/v/Clip One.mp4?k=1", normal);
    }
    zs_url_object o;
    for (const std::string& bad : {"trovend://" + base64("AAed2k://|file|a.avi|1|0|/ZZ"),
                                   "trovend://" + base64("AAZ"), std::string("trovend://@@@@"),
                                   "trovend://" + base64(std::string("AAhttp://a.bc/\0x", 16) + "ZZ")}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(-1, zs_parse_url(bad.c_str(), static_cast<int>(bad.size()), &o));
    }
}

TEST(Url, TypesAndStart) {
    EXPECT_EQ(ZS_URL_HTTPS, zs_get_url_type("HTTPS://a.bc", 12));
    EXPECT_EQ(ZS_URL_FTP, zs_get_url_type("ftp://a.bc", 10));
    EXPECT_EQ(ZS_URL_HTTP, zs_get_url_type(" http://a.bc", 12));
    EXPECT_EQ(ZS_URL_UNKNOWN, zs_get_url_type("http://a", 8));
    EXPECT_EQ(ZS_URL_UNKNOWN, zs_get_url_type(nullptr, 20));
    const char text[] = "go to http://a.bc/x";
    EXPECT_EQ(text + 6, zs_find_url_start(text, sizeof text - 1));
    EXPECT_EQ(nullptr, zs_find_url_start("xx http://a", 11));  // too close to the end
    EXPECT_EQ(0, zs_is_valid_host("a.b"));
    EXPECT_EQ(-1, zs_is_valid_host("ab."));
    EXPECT_EQ(-1, zs_is_valid_host(".ab"));
}

TEST(Url, SetPathRecomputesParts) {
    zs_url_object o;
    ASSERT_EQ(0, zs_parse_url("http://a.bc/x.avi", 17, &o));
    const char p1[] = "/d/e/down.php?f=a.mp4";
    ASSERT_EQ(0, zs_url_set_path(&o, p1, sizeof p1 - 1));
    EXPECT_EQ(1, o.dynamic);
    EXPECT_EQ(5, o.dir_len);
    EXPECT_EQ("down.php", name_of(o));  // no dynamic-page rule after a redirect
    EXPECT_STREQ(".mp4", o.suffix);
    EXPECT_EQ(1, o.suffix_known);
    ASSERT_EQ(0, zs_url_set_path(&o, "/d/", 3));
    EXPECT_EQ(nullptr, o.name);
    EXPECT_EQ(3, o.dir_len);
    EXPECT_STREQ(".html", o.suffix);
    ASSERT_EQ(0, zs_url_set_path(&o, "/", 1));
    EXPECT_EQ(nullptr, o.dir);
    EXPECT_EQ(nullptr, o.name);
    EXPECT_EQ(0, o.dynamic);
    EXPECT_EQ(-1, zs_url_set_path(&o, "/a\r\nX: y", 8));
    EXPECT_EQ(-1, zs_url_set_path(&o, "/a", 0));
}

TEST(Url, Codecs) {
    char out[64];
    EXPECT_EQ(2, zs_url_encode("a b%zz%41", out, sizeof out));
    EXPECT_STREQ("a%20b%25zz%41", out);
    EXPECT_EQ(4, zs_url_encode("\"<\xe4\r", out, sizeof out));
    EXPECT_STREQ("%22%3C%E4%0D", out);
    EXPECT_EQ(1, zs_url_encode("a b c", out, 6));  // stops at the first piece that no longer fits
    EXPECT_STREQ("a%20b", out);
    EXPECT_EQ(-1, zs_url_encode("abcdef", out, 5));

    EXPECT_EQ(2, zs_url_decode("%41%2f%zz%4", out, sizeof out));
    EXPECT_STREQ("A/%zz%4", out);
    EXPECT_EQ(-1, zs_url_decode("abcd", out, 4));
    EXPECT_STREQ("", out);
    EXPECT_EQ(1, zs_url_decode_unreserved("%41%2F%3F%40%0D%0A%7f", out, sizeof out));
    EXPECT_STREQ("A%2F%3F%40%0D%0A%7f", out);

    char normal[1024];
    EXPECT_GT(zs_url_normalize("http://a.bc:80/a%20b", normal, sizeof normal), 0);
    EXPECT_STREQ("http://a.bc/a b", normal);
    EXPECT_EQ(0, zs_url_normalize("http://a.bc/a", normal, sizeof normal));
    EXPECT_EQ(0, zs_url_normalize("https://a.bc:8443/a%2Fb", normal, sizeof normal));
    EXPECT_EQ(-1, zs_url_normalize("http://abc/a", normal, sizeof normal));
    EXPECT_EQ(-1, zs_url_normalize("http://a.bc/a", normal, 100));
}

TEST(Url, CodePagesAndCandidates) {
    EXPECT_EQ(0u, zs_get_url_code_page("abc", 3));
    EXPECT_EQ(1u, zs_get_url_code_page("%41", 3));
    EXPECT_EQ(7u, zs_get_url_code_page("/%E4%B8%AD", 10));  // UTF-8, escaped
    EXPECT_EQ(2u, zs_get_url_code_page2("\xD6\xD0\xCE\xC4", 4));  // GBK

    // A UTF-8 path: decoded, then as GBK escaped, then as GBK raw, then none.
    const char utf8[] = "/d/%E4%B8%AD.mp4";
    std::vector<std::string> seen;
    std::vector<uint32_t> codes;
    char out[1024];
    uint32_t code = 0;
    while (zs_get_next_url_code(utf8, sizeof utf8 - 1, out, sizeof out, &code) == 0) {
        seen.push_back(out);
        codes.push_back(code);
    }
    EXPECT_EQ(9u, code);
    EXPECT_EQ((std::vector<uint32_t>{1, 5, 6}), codes);
    EXPECT_EQ((std::vector<std::string>{"/d/\xE4\xB8\xAD.mp4", "/d/%D6%D0.mp4", "/d/\xD6\xD0.mp4"}), seen);

    // A GBK path (the two-character word for "Chinese") goes to UTF-8.
    const char gbk[] = "/d/%D6%D0%CE%C4 x.avi";
    code = 1;
    ASSERT_EQ(0, zs_get_next_url_code(gbk, sizeof gbk - 1, out, sizeof out, &code));
    EXPECT_EQ(2u, code);
    EXPECT_STREQ("/d/%D6%D0%CE%C4%20x.avi", out);
    ASSERT_EQ(0, zs_get_next_url_code(gbk, sizeof gbk - 1, out, sizeof out, &code));
    EXPECT_EQ(3u, code);
    EXPECT_STREQ("/d/%E4%B8%AD%E6%96%87%20x.avi", out);

    code = 6;
    EXPECT_EQ(-1, zs_get_next_url_code(utf8, sizeof utf8 - 1, out, sizeof out, &code));
    EXPECT_EQ(9u, code);
    code = 0;
    EXPECT_EQ(-1, zs_get_next_url_code("/plain", 6, out, sizeof out, &code));
    EXPECT_EQ(9u, code);
    EXPECT_EQ(-1, zs_convert_url_code(utf8, sizeof utf8 - 1, out, sizeof out, 9));
}

TEST(Url, SuffixSearch) {
    char text[] = "Report.DOCX";
    char found[16];
    EXPECT_EQ(1, zs_match_file_suffix(text, found));
    EXPECT_STREQ(".doc", found);
    EXPECT_STREQ("report.docx", text);
    char none[] = "readme";
    EXPECT_EQ(0, zs_match_file_suffix(none, nullptr));
}

// No text produced from a URL whose path carries escaped CR LF holds a CR or LF.
TEST(Url, EscapedLineBreaksNeverReachProducedText) {
    const char* urls[] = {"http://a.bc/d%0D%0A/x%0d%0aHost:%20evil%0A.mp4", "ftp://a.bc/x%0D%0AQUIT%0D%0A.txt",
                          "http://a.bc/d/down.php?f=a%0D%0A.mp4", "http://a.bc/d/?n=%0D%0A%0D%0A"};
    auto clean = [](const char* text) {
        return strchr(text, '\r') == nullptr && strchr(text, '\n') == nullptr;
    };
    for (const char* url : urls) {
        SCOPED_TRACE(url);
        zs_url_object o;
        ASSERT_EQ(0, zs_parse_url(url, static_cast<int>(strlen(url)), &o));
        EXPECT_TRUE(clean(o.full_path));
        EXPECT_TRUE(clean(o.suffix));
        char out[1024];
        ASSERT_GE(zs_url_normalize(url, out, sizeof out), 0);
        EXPECT_TRUE(clean(out)) << out;
        ASSERT_GE(zs_url_decode_unreserved(o.full_path, out, sizeof out), 0);
        EXPECT_TRUE(clean(out));
        for (uint32_t code = 1; code <= 8; ++code) {
            if (zs_convert_url_code(o.full_path, static_cast<int>(strlen(o.full_path)), out, sizeof out, code) == 0) {
                EXPECT_TRUE(clean(out)) << code;
            }
        }
        uint32_t code = 0;
        while (zs_get_next_url_code(o.full_path, static_cast<int>(strlen(o.full_path)), out, sizeof out, &code) == 0)
            EXPECT_TRUE(clean(out)) << code;
        char name[ZS_URL_FILE_NAME_SIZE];
        ASSERT_EQ(0, zs_get_file_name_from_url(url, static_cast<int>(strlen(url)), name));
        EXPECT_TRUE(clean(name)) << name;
        EXPECT_EQ(0, zs_url_set_path(&o, o.full_path, static_cast<int>(strlen(o.full_path))));
        EXPECT_TRUE(clean(o.suffix));
    }
}

TEST(Url, FileNamesFromUrls) {
    struct Case { const char* url; const char* name; };
    const Case cases[] = {
        {"http://a.bc/d/movie.mp4", "movie.mp4"},
        {"http://a.bc/", "a.bc.html"},
        {"http://a.bc/d/down.php?f=Movie.MP4&x=1", "Movie.MP4"},
        {"http://a.bc/d/a%20b;jsessionid=1.avi", "a b.avi"},
        {"http://a.bc/d/na%3Ame.avi", "na_me.avi"},
        {"http://a.bc/d/dir%2Fclip.flv", "clip.flv"},
        {"http://a.bc/d/..", "__"},
        {"http://a.bc/d/.", "_"},
        {"http://a.bc/d/%2E%2E", "%2E%2E"},
        {"http://a.bc/d/x%2F..", "x%2F.."},
        {"http://a.bc/d/a%2Fb%5Cc.mp4", "a%2Fb%5Cc.mp4"},
        {"http://a.bc/d/a%5C..", "a%5C.."},
        {"http://a.bc/d/x%01y.avi", "x%01y.avi"},
        {"ftp://a.bc/d/", "_d_"},
        {"http://a.b\\c/", "a.b_c.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        char name[ZS_URL_FILE_NAME_SIZE];
        ASSERT_EQ(0, zs_get_file_name_from_url(c.url, static_cast<int>(strlen(c.url)), name));
        EXPECT_STREQ(c.name, name);
    }
    // A name that would pass the buffer with its suffix keeps the suffix.
    char name[ZS_URL_FILE_NAME_SIZE];
    std::string lng = "http://a.bc/d/" + std::string(700, 'n') + "_x.mp4";
    ASSERT_EQ(0, zs_get_file_name_from_url(lng.c_str(), static_cast<int>(lng.size()), name));
    EXPECT_EQ(503u, strlen(name));
    EXPECT_STREQ(".mp4", name + 499);
    EXPECT_EQ(-1, zs_get_file_name_from_url("http://a.bc/x", 20, name));  // text shorter than length
    EXPECT_EQ(-1, zs_get_file_name_from_url("http://abc/x", 12, name));
}

TEST(Url, FileNameHelpers) {
    char name[ZS_URL_FILE_NAME_SIZE];
    strcpy(name, "a|b");
    EXPECT_EQ(0, zs_make_valid_file_name(name, ".m*4"));
    EXPECT_STREQ("a_b.m_4", name);
    strcpy(name, "");
    EXPECT_EQ(0, zs_make_valid_file_name(name, nullptr));
    EXPECT_STREQ("UNKNOWN_FILE_NAME", name);
    strcpy(name, "x.MP4");
    EXPECT_EQ(0, zs_make_valid_file_name(name, ".mp4"));
    EXPECT_STREQ("x.MP4", name);

    strcpy(name, "clip.ab");
    EXPECT_EQ(1, zs_get_file_name_from_path(name, ".avi"));
    EXPECT_STREQ("clip.ab.avi", name);
    strcpy(name, "clip.rmvb");
    EXPECT_EQ(1, zs_get_file_name_from_path(name, ".mp4"));
    EXPECT_STREQ("clip.rmvb.mp4", name);
    strcpy(name, ".hidden");
    EXPECT_EQ(1, zs_get_file_name_from_path(name, ".mp4"));
    EXPECT_STREQ(".hidden.mp4", name);
    for (const char* refused : {"", "..", "a%2F..", "a%5Cb", "x%0Ay"}) {
        SCOPED_TRACE(refused);
        strcpy(name, refused);
        EXPECT_EQ(0, zs_get_file_name_from_path(name, nullptr));
        EXPECT_STREQ(refused, name);  // unchanged
    }
}

TEST(Url, ContentAndGcidUrls) {
    const std::string gcid = "00112233445566778899AABBCCDDEEFF01234567";
    const std::string cid = "ffeeddccbbaa99887766554433221100fedcba98";
    uint8_t g[20], c[20];
    uint64_t size = 0;
    char name[ZS_URL_FILE_NAME_SIZE];
    std::string url = "http://cdn.example.bc/part/" + gcid + "/" + cid + "/1F4000000zz/x/y/Clip.mp4";
    ASSERT_EQ(0, zs_parse_cid_url(url.c_str(), 0, g, c, &size, name));
    EXPECT_EQ(0x00, g[0]);
    EXPECT_EQ(0x67, g[19]);
    EXPECT_EQ(0xFF, c[0]);
    EXPECT_EQ(0x98, c[19]);
    EXPECT_EQ(0x1F4000000ull, size);
    EXPECT_STREQ("Clip.mp4", name);
    for (const std::string& bad : {
             "https://h.bc/p/" + gcid + "/" + cid + "/10/n.mp4",              // not http
             "http://h.bc/p/" + gcid.substr(1) + "/" + cid + "/10/n.mp4",     // 39 digits
             "http://h.bc/p/" + gcid + "/" + cid + "/10/",                    // no name
             "http://h.bc/p/" + gcid + "/" + cid + "/10/..",                  // not a file name
             "http://h.bc/p/" + gcid + "/" + cid + "/10",                     // no further "/"
             "http://h.bc/p/" + gcid + "/" + cid + "/1234567890ABCDEF0/n.mp4",  // size beyond 64 bits
         }) {
        SCOPED_TRACE(bad);
        size = 0;
        EXPECT_EQ(-1, zs_parse_cid_url(bad.c_str(), 0, g, c, &size, name));
    }

    uint64_t number = 0;
    std::string gname = "http://h.bc/d/" + gcid + "_1234.flv";
    ASSERT_EQ(0, zs_parse_gcid_name(gname.c_str(), g, &number));
    EXPECT_EQ(1234u, number);
    EXPECT_EQ(0x11, g[1]);
    for (const std::string& bad : {"http://h.bc/d/" + gcid + "_1234.PNG", "http://h.bc/d/" + gcid + "_12a.flv",
                                   "http://h.bc/d/" + gcid + "_.flv", "http://h.bc/d/" + gcid + "-1.flv",
                                   "http://h.bc/d/" + std::string(40, '0') + "_1.flv"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(-1, zs_parse_gcid_name(bad.c_str(), g, &number));
    }
}

TEST(Url, LanHosts) {
    EXPECT_EQ(1, zs_url_is_lan("http://192.168.1.5/x"));
    EXPECT_EQ(1, zs_url_is_lan("http://127.0.0.1:8080/x"));
    EXPECT_EQ(1, zs_url_is_lan("ftp://10.1.2.3/f"));
    EXPECT_EQ(0, zs_url_is_lan("http://172.32.0.1/x"));
    EXPECT_EQ(0, zs_url_is_lan("http://a.bc/x"));
    EXPECT_EQ(0, zs_url_is_lan("not a url"));
}

// Mutated URLs go through every entry point; the sanitizers catch any stray
// access, and no produced file name may be unsafe.
TEST(Url, MutatedUrlsStayInBounds) {
    const std::string seeds[] = {"http://u:p@a.bc:81/d/down.php?f=Movie.MP4&x=1",
                                 "http://1.2.3.4?domain=a.bc/f/?x=1_y.mp4", "ftp://u@10.0.0.1/d/%E4%B8%AD.txt",
                                 "https://a.bc/d/?movie.qnmv_123#frag"};
    const char alphabet[] = "/?=_.:@%#\\;&0aF\r\n \x7f\xe4";
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::string url = seeds[round % 4];
        for (int i = 0, edits = 1 + static_cast<int>(rng() % 6); i < edits; ++i) {
            size_t at = rng() % (url.size() + 1);
            char c = alphabet[rng() % (sizeof alphabet - 1)];
            if (rng() % 3 == 0 && at < url.size()) url.erase(at, 1 + rng() % 4);
            else if (rng() % 2 == 0 && at < url.size()) url[at] = c;
            else url.insert(at, std::string(1 + rng() % 3, c));
        }
        if (round % 7 == 0) url += std::string(rng() % 1100, 'n');
        int length = static_cast<int>(url.size());
        zs_url_object o;
        if (zs_parse_url(url.c_str(), length, &o) == 0) {
            ASSERT_LT(strlen(o.host), sizeof o.host);
            ASSERT_LT(strlen(o.suffix), sizeof o.suffix);
            if (o.name != nullptr) {
                ASSERT_LE(o.name + o.name_len, o.full_path + strlen(o.full_path));
            }
            char out[1024];
            uint32_t code = 0;
            while (zs_get_next_url_code(o.full_path, static_cast<int>(strlen(o.full_path)), out, sizeof out, &code) == 0) {
            }
        }
        char normal[1024];
        zs_url_normalize(url.c_str(), normal, sizeof normal);
        char name[ZS_URL_FILE_NAME_SIZE];
        if (zs_get_file_name_from_url(url.c_str(), length, name) == 0) {
            ASSERT_LT(strlen(name), sizeof name);
            ASSERT_NE(std::string("."), name);
            ASSERT_NE(std::string(".."), name);
            ASSERT_EQ(nullptr, strpbrk(name, "/\\\r\n")) << name;
        }
    }
}

}  // namespace
