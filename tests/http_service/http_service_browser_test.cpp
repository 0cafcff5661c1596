// The transfer page in a real browser: headless Chromium opens it, chooses
// two files (one with a Chinese name and a blank) and uploads them.
#include "http_fixture.h"

namespace {

class HttpServiceBrowser : public HttpServiceFixture {};

// A volume with 1 MiB free: every upload is refused for want of room.
int no_room(const char*, uint64_t* block_size, uint64_t* blocks_available) {
    *block_size = 1024;
    *blocks_available = 1024;
    return 0;
}

TEST_F(HttpServiceBrowser, UploadsTwoChosenFilesFromThePage) {
    if (!file_exists("/usr/bin/chromium") || !file_exists("/usr/bin/chromedriver")) {
        GTEST_SKIP() << "chromium and chromium-driver are not installed";
    }
    // The page itself, as shipped.
    resources_ = std::string(VOD_SOURCE_DIR) + "/http_service/";
    start();
    const std::string names[] = {"\xe8\xa7\x86\xe9\xa2\x91 \xe7\x89\x87\xe6\xae\xb5.mp4", "second.mkv"};
    const size_t sizes[] = {3u << 20, 150000};
    std::string sources[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(mkdir((dir_ + "/pick" + std::to_string(i)).c_str(), 0755), 0);
        sources[i] = dir_ + "/pick" + std::to_string(i) + "/" + names[i];
        std::string bytes(sizes[i], '\0');
        for (size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>((at * (i + 3) + at / 4093) & 0xff);
        write_file(sources[i], bytes);
    }
    CommandResult browser = run_command(std::string(python()) + " " + fixture("browser_upload.py") + " " +
                                        std::to_string(port_) + " " + shell_quoted(sources[0]) + " " +
                                        shell_quoted(sources[1]) + " 2>&1");
    ASSERT_EQ(browser.status, 0) << browser.output;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(run_command("cmp " + shell_quoted(sources[i]) + " " + shell_quoted(uploads_ + names[i])).status, 0)
            << names[i];
        std::vector<RecordedEvent> events = EventLog::get().of(names[i]);
        std::vector<int> codes = event_codes(events);
        ASSERT_FALSE(codes.empty()) << names[i];
        EXPECT_EQ(codes.front(), HTTP_UPLOAD_NEW) << names[i];
        EXPECT_EQ(codes.back(), HTTP_UPLOAD_FINISHED) << names[i];
        EXPECT_LE(codes.size(), 3u) << "new, progress, finished: " << names[i];
        EXPECT_EQ(events.back().recv_size, events.back().file_size);
        EXPECT_EQ(events.back().kind, HTTP_UPLOAD_FORM);
    }
    // One after the other: the second file's upload opens after the first finished.
    EXPECT_LT(EventLog::get().of(names[0]).back().conn_id, EventLog::get().of(names[1]).front().conn_id);

    // Refused uploads: the page shows each code with its reason, here a
    // name already stored and a volume without room.
    stop();
    http_service_set_volume_query(no_room);
    start();
    const std::string third = dir_ + "/pick1/third.mp4";
    write_file(third, "third");
    CommandResult refused = run_command(std::string(python()) + " " + fixture("browser_upload.py") + " " +
                                        std::to_string(port_) + " " + shell_quoted(sources[0]) + " " +
                                        shell_quoted(third) + " 2>&1");
    EXPECT_NE(refused.status, 0) << refused.output;
    EXPECT_NE(refused.output.find(names[0] + ": 25604 \xe8\xae\xbe\xe5\xa4\x87\xe4\xb8\x8a\xe5\xb7\xb2\xe6\x9c\x89"
                                  "\xe5\x90\x8c\xe5\x90\x8d\xe6\x96\x87\xe4\xbb\xb6"),  // 设备上已有同名文件
              std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find("third.mp4: 25603 \xe5\x89\xa9\xe4\xbd\x99\xe7\xa9\xba\xe9\x97\xb4\xe4\xb8\x8d"
                                  "\xe8\xb6\xb3\xef\xbc\x81"),  // 剩余空间不足！
              std::string::npos)
        << refused.output;
}

}  // namespace
