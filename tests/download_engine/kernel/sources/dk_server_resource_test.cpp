// HTTP and FTP server resources: creation rules, redirects, cookies,
// disposition names and the file name a server URL suggests.
#include "kernel/sources/dk_server_resource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

DK_HTTP_RESOURCE* http(const std::string& url, const std::string& ref = "") {
    DK_HTTP_RESOURCE* r = nullptr;
    EXPECT_EQ(0, dk_http_resource_create(url.c_str(), (uint32_t)url.size(), ref.c_str(), (uint32_t)ref.size(), 0, &r));
    return r;
}

void drop(DK_HTTP_RESOURCE* r) {
    DK_RESOURCE* slot = &r->head;
    EXPECT_EQ(0, dk_http_resource_destroy(&slot));
    EXPECT_EQ(nullptr, slot);
}

TEST(ServerResource, CreationRules) {
    DK_FTP_RESOURCE* ftp = nullptr;
    EXPECT_EQ(DK_ERR_FTP_RESOURCE_REFUSED, dk_ftp_resource_create("ftp://h.test/dir/", 17, 0, &ftp));
    std::string longest = "ftp://h.test/" + std::string(1024 - 13, 'a');
    EXPECT_EQ(DK_ERR_FTP_RESOURCE_REFUSED, dk_ftp_resource_create(longest.c_str(), 1024, 0, &ftp));
    EXPECT_EQ(DK_ERR_FTP_RESOURCE_REFUSED, dk_ftp_resource_create("http://h.test/f.zip", 19, 0, &ftp));
    ASSERT_EQ(0, dk_ftp_resource_create("ftp://h.test/d/f.zip", 20, 1, &ftp));
    EXPECT_EQ(DK_RESOURCE_FTP, ftp->head.type);
    EXPECT_EQ(255u, ftp->head.level);
    EXPECT_EQ(3u, ftp->head.retry_limit);
    DK_RESOURCE* slot = &ftp->head;
    EXPECT_EQ(0, dk_ftp_resource_destroy(&slot));
    EXPECT_EQ(DK_ERR_FTP_NOT_FTP_RESOURCE, dk_ftp_resource_destroy(&slot));

    DK_HTTP_RESOURCE* h = nullptr;
    EXPECT_EQ(DK_ERR_HTTP_RESOURCE_REFUSED, dk_http_resource_create("ftp://h.test/f.zip", 18, "", 0, 0, &h));
    h = http("https://h.test/f.zip", "not a url");
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(nullptr, dk_http_resource_get_referer(h));  // dropped, resource still made
    EXPECT_EQ(1, dk_http_resource_accepts_ranges(h));
    EXPECT_EQ(1, h->keep_alive);
    EXPECT_EQ(0u, h->head.level);
    drop(h);
    h = http("http://h.test/f.zip", "http://ref.test/page.html");
    EXPECT_STREQ("http://ref.test/page.html", dk_http_resource_get_referer(h));
    drop(h);
}

TEST(ServerResource, Redirects) {
    struct Case { const char* base; const char* location; int result; const char* host; const char* path; };
    const Case cases[] = {
        {"http://h.test:8080/a/b.zip", "/x/y.zip", 0, "h.test", "/x/y.zip"},
        {"http://h.test/d/get.php?id=2", "sub/b.rar", 0, "h.test", "/d/sub/b.rar"},
        {"http://h.test/d/file.zip", "sub/b.rar", 0, "h.test", "/sub/b.rar"},
        {"http://h.test/d/file.zip", "nowhere", DK_ERR_HTTP_BAD_REDIRECT, nullptr, nullptr},
        {"http://h.test/d/file.zip", "other:8080/f.zip", 0, "h.test", "/f.zip"},
        {"http://h.test/d/file.zip", "ftp://f.test/pub/g.zip", 0, "f.test", "/pub/g.zip"},
        {"http://h.test/d/file.zip", "bad://x", DK_ERR_HTTP_BAD_REDIRECT, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        DK_HTTP_RESOURCE* r = http(c.base);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(c.result, dk_http_resource_set_redirect(r, c.location, (uint32_t)strlen(c.location)));
        zs_url_object* to = dk_http_resource_get_redirect_url(r);
        if (c.result == 0) {
            ASSERT_NE(nullptr, to);
            EXPECT_STREQ(c.host, to->host);
            EXPECT_STREQ(c.path, to->full_path);
            // The copy owns its pointers: they point into its own path.
            if (to->name) {
                EXPECT_TRUE(to->name >= to->full_path && to->name < to->full_path + sizeof(to->full_path));
            }
        } else {
            EXPECT_EQ(nullptr, to);
        }
        drop(r);
    }
}

TEST(ServerResource, CookieAndDispositionText) {
    DK_HTTP_RESOURCE* r = http("http://h.test/f.zip");
    dk_http_resource_set_cookie(r, "a=1", 3);
    EXPECT_STREQ("a=1\r\n", dk_http_resource_get_cookie(r));
    dk_http_resource_set_cookie(r, "b=2\n", 4);
    EXPECT_STREQ("b=2\n", dk_http_resource_get_cookie(r));
    dk_http_resource_set_cookie(r, "c=3; more", 3);
    EXPECT_STREQ("c=3\r\n", dk_http_resource_get_cookie(r));
    dk_http_resource_set_cookie(r, "", 0);
    EXPECT_EQ(nullptr, dk_http_resource_get_cookie(r));
    std::string name(600, 'n');
    dk_http_resource_set_disposition_name(r, name.c_str(), (uint32_t)name.size());
    EXPECT_EQ(503u, strlen(r->disposition_name));
    drop(r);
}

TEST(ServerResource, FileNames) {
    char out[512];
    DK_HTTP_RESOURCE* root = http("http://h.test/");
    EXPECT_EQ(0, dk_http_resource_get_file_name(root, out, sizeof(out), 0));
    EXPECT_EQ(1, dk_http_resource_get_file_name(root, out, sizeof(out), 1));
    EXPECT_STREQ("h.test.html", out);
    drop(root);

    DK_HTTP_RESOURCE* page = http("http://h.test/get.php?id=7");
    ASSERT_EQ(0, dk_http_resource_set_redirect(page, "http://h.test/files/movie.mp4", 29));
    EXPECT_EQ(1, dk_http_resource_get_file_name(page, out, sizeof(out), 0));
    EXPECT_STREQ("movie.mp4", out);
    dk_http_resource_set_disposition_name(page, "clip.flv", 8);
    EXPECT_EQ(1, dk_http_resource_get_file_name(page, out, sizeof(out), 0));
    EXPECT_STREQ("clip.flv", out);
    EXPECT_EQ(0, dk_http_resource_get_file_name(page, out, 5, 0));  // does not fit
    drop(page);

    DK_FTP_RESOURCE* ftp = nullptr;
    ASSERT_EQ(0, dk_ftp_resource_create("ftp://h.test/pub/readme", 23, 0, &ftp));
    EXPECT_EQ(0, dk_ftp_resource_get_file_name(ftp, out, sizeof(out), 0));
    EXPECT_EQ(1, dk_ftp_resource_get_file_name(ftp, out, sizeof(out), 1));
    EXPECT_STREQ("readme", out);
    DK_RESOURCE* slot = &ftp->head;
    dk_ftp_resource_destroy(&slot);
}

}  // namespace
