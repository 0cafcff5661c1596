// File URLs as desktops hand them over, decoded into paths: escapes and
// UTF-8 names, "localhost" and the authority-less form, and the URLs that
// name no local path (another host, a malformed or NUL escape); a path
// written as a URL reads back as itself.
#include "host/foundation/file_url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FileUrl, DecodesToAPathOrSaysWhyNot) {
    struct Row {
        const char* url;
        const char* path;  // null: no path
        const char* why;   // a part of the reason when there is no path
    };
    const Row rows[] = {
        {"file:///a%20b.mkv", "/a b.mkv", nullptr},
        {"file:///tmp/%E7%89%87%E5%90%8D.mp4", "/tmp/\xe7\x89\x87\xe5\x90\x8d.mp4", nullptr},  // 片名.mp4
        {"file:///tmp/\xe7\x89\x87.mp4", "/tmp/\xe7\x89\x87.mp4", nullptr},                    // unescaped UTF-8 stays
        {"file://localhost/a.mkv", "/a.mkv", nullptr},
        {"FILE://LocalHost/a%2fb", "/a/b", nullptr},
        {"file:/home/u/clip.flv", "/home/u/clip.flv", nullptr},
        {"file:///100%25.mkv", "/100%.mkv", nullptr},
        {"file:///a.mkv?x=1#t", "/a.mkv", nullptr},
        {"file:///C:%5Cmovies%5Cclip.avi", "/C:\\movies\\clip.avi", nullptr},
        {"file://server.example/a.mkv", nullptr, "the host \"server.example\""},
        {"file://127.0.0.1/a.mkv", nullptr, "the host \"127.0.0.1\""},
        {"file:///a%2.mkv", nullptr, "malformed escape"},
        {"file:///a%zz.mkv", nullptr, "malformed escape"},
        {"file:///a%", nullptr, "malformed escape in the file URL at byte 9"},
        {"file:///a%00.mkv", nullptr, "NUL"},
        {"file://", nullptr, "no absolute path"},
        {"file:relative.mkv", nullptr, "no absolute path"},
        {"http://host/a.mkv", nullptr, "not a file URL"},
        {"", nullptr, "not a file URL"},
    };
    for (const Row& row : rows) {
        std::string path = "untouched", why;
        const bool ok = fnd::file_url_to_path(row.url, &path, &why);
        if (row.path) {
            EXPECT_TRUE(ok) << row.url << ": " << why;
            EXPECT_EQ(row.path, path) << row.url;
        } else {
            EXPECT_FALSE(ok) << row.url;
            EXPECT_EQ("untouched", path) << row.url;
            EXPECT_NE(std::string::npos, why.find(row.why)) << row.url << ": " << why;
        }
    }
}

TEST(FileUrl, APathWrittenAsAURLReadsBackAsItself) {
    const std::string paths[] = {"/tmp/a b/\xe5\xb8\xae.htm", "/100%.mkv", "/a?b#c.mp4", "/x\\y\n\x7f\xff", "/"};
    for (const std::string& path : paths) {
        const std::string url = fnd::file_url(path);
        EXPECT_EQ(0u, url.rfind("file:///", 0)) << url;
        EXPECT_EQ(std::string::npos, url.find_first_of(" ?#\n\x7f", 7)) << url;
        std::string back;
        ASSERT_TRUE(fnd::file_url_to_path(url, &back)) << url;
        EXPECT_EQ(path, back) << url;
    }
    EXPECT_EQ("file:///a%20b.mkv", fnd::file_url("/a b.mkv"));
}

}  // namespace
